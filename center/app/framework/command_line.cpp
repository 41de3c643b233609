/*
 * Turns command lines from text into arguments and back, and reads arguments as named options.
 * SplitCommandLine and QuoteArgument are inverses, and both must change together.
 * GetProcessCommandLine joins the process's arguments into one text, which ParseCommandLine splits
 * again and stores as properties of a node. SplitOption takes a single argument apart for both
 * ParseCommandLine and OptionAsTyped, so the two agree on what an option's name is.
 */
#include "center/app/framework/command_line.h"

#include <fstream>
#include <iterator>

#include "center/app/framework/text.h"
#include "center/app/framework/xml_object.h"
#include "platform/text.h"

namespace center {

std::optional<std::vector<std::u16string>> SplitCommandLine(std::u16string_view text, int* openArgument) {
  // Set first, so that a text refused for its length leaves -1 and not a stale index.
  if (openArgument) *openArgument = -1;
  if (text.size() > kMaxCommandLineLength) return std::nullopt;
  std::vector<std::u16string> arguments;
  size_t at = 0;
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  for (;;) {
    while (at < text.size() && blank(text[at])) ++at;
    if (at == text.size()) break;
    std::u16string argument;
    bool quoted = false;
    // One pass per run of backslashes with the character after it. Quotes may open and close in
    // mid-argument: a" "b is the single argument "a b" without its quotes, and a lone pair of
    // quotes gives an empty argument.
    while (at < text.size() && (quoted || !blank(text[at]))) {
      size_t backslashes = 0;
      while (at < text.size() && text[at] == u'\\') {
        ++backslashes;
        ++at;
      }
      if (at < text.size() && text[at] == u'"') {
        argument.append(backslashes / 2, u'\\');
        // An odd run escapes the quote: three backslashes and a quote give one backslash and a
        // literal quote, and the quoted state stays as it was.
        if (backslashes % 2) {
          argument += u'"';
          ++at;
        } else if (quoted && at + 1 < text.size() && text[at + 1] == u'"') {
          argument += u'"';  // "" inside quotes
          at += 2;
        } else {
          quoted = !quoted;
          ++at;
        }
      } else {
        argument.append(backslashes, u'\\');
        // The test is repeated because the backslash run may have ended at a blank, which outside
        // quotes ends the argument.
        if (at < text.size() && (quoted || !blank(text[at]))) argument += text[at++];
      }
    }
    if (quoted) {
      // The unfinished argument has not been pushed yet, so the count so far is its index.
      if (openArgument) *openArgument = static_cast<int>(arguments.size());
      return std::nullopt;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::u16string QuoteArgument(std::u16string_view argument) {
  // An empty argument must be quoted, or it would vanish when split. Backslashes alone need no
  // quoting, as no quote follows them.
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos) {
    return std::u16string(argument);
  }
  std::u16string quoted = u"\"";
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are only special before a quote: double them there.
    quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, u'\\');  // before the closing quote
  quoted += u'"';
  return quoted;
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments) {
  std::u16string text;
  for (const std::u16string& argument : arguments) {
    if (!text.empty()) text += u' ';
    text += QuoteArgument(argument);
  }
  return text;
}

std::u16string GetProcessCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::u16string> arguments;
  // Arguments end in a zero byte. Two in a row mark an empty argument, which is kept so that later
  // indexes do not shift; a last argument without the byte runs to the end of the data.
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\0', at);
    const size_t stop = end == std::string::npos ? all.size() : end;
    // An argument is bytes: what is no UTF-8 is kept as it is, so that it
    // comes back unchanged where it is handed on.
    arguments.push_back(plat::BytesToU16Lossless(std::string_view(all).substr(at, stop - at)));
    at = stop + 1;
  }
  return JoinCommandLine(arguments);
}

namespace {

constexpr const char16_t* kCommandLineNode = u"CommandLine";

size_t PrefixLength(std::u16string_view argument) {
  // Tested before the single dash, which would leave the second dash in the name.
  if (argument.size() >= 2 && argument.substr(0, 2) == u"--") return 2;
  if (!argument.empty() && (argument[0] == u'-' || argument[0] == u'\\' || argument[0] == u'/')) return 1;
  return 0;
}

// One trimmed argument taken apart: the option's name (not yet lower-cased),
// its value, and how much of the argument the name takes with its prefix.
struct OptionParts {
  std::u16string name;
  std::u16string value;
  // Tells "quiet", a valid option without a value, from "quiet=", which ParseCommandLine refuses.
  bool separated = false;
  size_t typedLength = 0;
};

OptionParts SplitOption(const std::u16string& argument) {
  OptionParts parts;
  const size_t prefix = PrefixLength(argument);
  // An "=" wins over an earlier ":", so a:b=c names a:b.
  size_t separator = argument.find(u'=');
  if (separator == std::u16string::npos) separator = argument.find(u':');
  if (separator == std::u16string::npos) {
    parts.name = TrimLeft(std::u16string_view(argument).substr(prefix));
    parts.typedLength = argument.size();
  } else {
    // With nothing between prefix and separator, as in -=x, the name comes out empty and the
    // caller refuses it. Only the first "=" separates, so a=b=c has the value b=c.
    parts.name =
        Trim(std::u16string_view(argument).substr(prefix, separator > prefix ? separator - prefix : 0));
    parts.value = Trim(std::u16string_view(argument).substr(separator + 1));
    parts.separated = true;
    parts.typedLength = separator;
  }
  return parts;
}

}  // namespace

std::shared_ptr<ObjectNode> ParseCommandLine(std::u16string_view text,
                                             std::shared_ptr<ParseCommandLineResult>* result) {
  auto outcome = std::make_shared<ParseCommandLineResult>();
  // Handed out before parsing, so the caller shares the record that each exit below fills in.
  if (result) *result = outcome;
  const auto fail = [&](const char* code, std::u16string argument, int index) {
    outcome->errorCode = code;
    outcome->argument = std::move(argument);
    outcome->index = index;
    return nullptr;
  };
  int openArgument = -1;
  const std::optional<std::vector<std::u16string>> arguments = SplitCommandLine(text, &openArgument);
  if (!arguments) return fail(kCommandLineInvalid, {}, openArgument);

  std::shared_ptr<ObjectNode> node = ObjectNode::create(kCommandLineNode);
  // Starts at 1 to pass over the program path. Blank arguments are skipped but still counted, so a
  // reported index matches the position in the split line.
  for (size_t i = 1; i < arguments->size(); ++i) {
    const std::u16string argument = Trim((*arguments)[i]);
    if (argument.empty()) continue;
    const int index = static_cast<int>(i);
    OptionParts parts = SplitOption(argument);
    // The value is checked before the name, so a lone "=" is reported as an invalid value.
    if (parts.separated && parts.value.empty()) return fail(kParameterValueInvalid, argument, index);
    if (parts.name.empty()) return fail(kParameterNameInvalid, argument, index);
    ToLower(parts.name);
    node->setProperty(parts.name, std::move(parts.value), false);
  }
  outcome->success = true;
  return node;
}

std::u16string OptionAsTyped(std::u16string_view text, const std::u16string& name) {
  const std::optional<std::vector<std::u16string>> arguments = SplitCommandLine(text);
  if (!arguments) return {};
  for (size_t i = 1; i < arguments->size(); ++i) {
    const std::u16string argument = Trim((*arguments)[i]);
    if (argument.empty()) continue;
    OptionParts parts = SplitOption(argument);
    ToLower(parts.name);
    // Compared after lower-casing, so `name` must be in lower case to match. For --Baloon-Icon=x
    // the typed length is 13, the position of the "=", which leaves prefix and name.
    if (parts.name == name) return Trim(std::u16string_view(argument).substr(0, parts.typedLength));
  }
  return {};
}

std::shared_ptr<ObjectNode> ParseCommandLine(std::shared_ptr<ParseCommandLineResult>* result) {
  return ParseCommandLine(GetProcessCommandLine(), result);
}

}  // namespace center
