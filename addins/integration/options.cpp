/*
 * Reads the tool's arguments in one pass from left to right and hands back a CommandLine of type
 * Work, Help or Bad. A pointer to the install or the uninstall set is the scan's state: -i and -u
 * move it, and a target letter marks its target in the set it points at. The scan stops at the
 * first mistake or request for help, so a later mistake is not reported. The usage text is built
 * here too and names the same letters as the table.
 */
#include "addins/integration/options.h"

#include <algorithm>
#include <cstring>

#include "platform/usage.h"

namespace integr {

namespace {

// The target of each switch letter.
constexpr struct {
  // Found by letter, not by position, so the order of the rows need not follow the Target enum.
  char letter;
  Target target;
} kTargetLetters[] = {{'e', kInternetExplorer}, {'f', kFirefox}, {'t', kThunderbird},
                      {'l', kShellVerbs},       {'s', kSendTo},  {'o', kOutlookExpress},
                      {'k', kOutlook},          {'w', kWord}};

// Plain ASCII ranges keep the answer independent of the locale. A dot is refused, so neither
// ".pdf" nor "tar.gz" passes; 32 characters pass, 33 do not.
bool ValidExtension(const std::string& e) {
  if (e.empty() || e.size() > kMaxExtensionLength) return false;
  for (char c : e)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '+' || c == '-'))
      return false;
  return true;
}

// Starts from a fresh CommandLine, so targets gathered before the mistake do not reach the caller.
CommandLine Bad(std::string why) {
  CommandLine line;
  line.result = CommandLine::Bad;
  line.error = std::move(why);
  return line;
}

}  // namespace

bool TargetSet::Any() const {
  for (bool t : targets)
    if (t) return true;
  return false;
}

// Letters may share one argument: "-ifl pdf -us" puts Firefox and the file actions for pdf into
// install, and SendTo into uninstall.
CommandLine ParseOptions(const std::vector<std::string>& args) {
  CommandLine line;
  TargetSet* current = nullptr;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (plat::IsHelpSwitch(arg)) {
      line.result = CommandLine::Help;
      return line;
    }
    if (arg == "--") break;
    // A lone "-" or a plain word ends the scan, and what follows is not read: "-i -f x -t" selects
    // Firefox alone.
    if (arg.size() < 2 || arg[0] != '-') break;
    // A long option is none of the tool's: named whole, not by its "-".
    if (arg[1] == '-') return Bad("unknown option " + arg);
    for (size_t at = 1; at < arg.size(); ++at) {
      const char letter = arg[at];
      if (letter == 'h') {
        line.result = CommandLine::Help;
        return line;
      }
      if (letter == 'i' || letter == 'u') {
        current = letter == 'i' ? &line.install : &line.uninstall;
        continue;
      }
      const auto* known = std::find_if(std::begin(kTargetLetters), std::end(kTargetLetters),
                                       [&](const auto& t) { return t.letter == letter; });
      if (known == std::end(kTargetLetters)) return Bad(std::string("unknown option -") + letter);
      if (!current) return Bad(std::string("-") + letter + " comes before -i or -u");
      current->targets[known->target] = true;
      if (letter != 'l') continue;
      std::string list;
      // The list is the rest of this argument ("-lpdf;doc") or else the whole next one, taken even
      // when it begins with "-".
      if (at + 1 < arg.size()) {
        list = arg.substr(at + 1);
      } else if (i + 1 < args.size()) {
        list = args[++i];
      } else {
        return Bad("-l needs a list of extensions");
      }
      std::vector<std::string> extensions;
      // For "doc;;pdf" start goes 0, 4, 5, 9: "doc", an empty item, "pdf", then 9 is past the size
      // of 8. The min turns "no more semicolons" into the end of the list.
      for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(';', start), list.size());
        const std::string item = list.substr(start, end - start);
        if (!item.empty()) {
          if (!ValidExtension(item)) return Bad("not an extension: \"" + item + "\"");
          extensions.push_back(item);
        }
        start = end + 1;
      }
      if (extensions.empty()) return Bad("-l needs a list of extensions");
      // A second -l for the same set replaces the first list instead of adding to it.
      current->extensions = std::move(extensions);
      break;  // the rest of the argument was the list
    }
  }
  // Catches "-i" or "-u" with no target after it as well as an empty command line.
  if (!line.install.Any() && !line.uninstall.Any()) return Bad("no target given");
  line.result = CommandLine::Work;
  return line;
}

std::string UsageText(const std::string& program) {
  return "Integrate Lectavo with the desktop: file managers, Mozilla Firefox, Mozilla Thunderbird and\n"
         "other programs\n\n" +
         program +
         " -i [GROUP_EXTENSION_FOR_APP] -u [GROUP_EXTENSION_FOR_APP]\n\n"
         "\t-h : usage information (this text)\n\n"
         "INSTALL/UNINSTALL OPTIONS\n"
         "\t-i : install extension/extensions\n"
         "\t-u : uninstall extension/extensions\n\n"
         "EXTENSION_FOR_APP\n"
         "\t-e : Internet Explorer (32 and 64 bit; Windows only)\n"
         "\t-f : Mozilla Firefox\n"
         "\t-t : Mozilla Thunderbird\n"
         "\t-s : file managers' scripts menu (SendTo)\n"
         "\t-o : Outlook Express (Windows only)\n"
         "\t-k : MS Outlook from MS Office (Windows only)\n"
         "\t-w : MS Word from MS Office (Windows only)\n"
         "\t-l EXTENSION_LIST : file managers' context menu, with the extension list separated by "
         "semicolons\n"
         "\t\t eg. -l doc;pdf;eml\n\n"
         "Example:\n"
         "\t" +
         program +
         " -i -e -l pdf -f -u -s -t\n"
         "This adds the extension for Internet Explorer, Mozilla Firefox and the context menu\n"
         "for PDF files and removes the SendTo menu entry and the extension for Mozilla Thunderbird\n"
         "\nExit status: 0 done, 1 no usable language pack, 2 the command line was not understood,\n"
         "3 a step failed.\n";
}

}  // namespace integr
