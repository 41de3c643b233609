/*
 * Turns the report of a mail check into popup markup and starts the account's mail client when
 * such a popup is clicked. Handle picks the popup from the sub-code and the report, a Build method
 * joins language texts into escaped markup lines, and show_ receives the result. A new-mail popup
 * whose client can be started gets a click id, kept in popupIds_ with the client's id.
 * OnPopupClick looks that id up, and OnPopupClosed, called with the id one higher, removes it.
 * Worker and host threads share the map, so it is touched only under popupIdsLock_.
 */
#include "plugins/mail/notifications.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "plugins/mail/header_decode.h"
#include "plugins/mail/mail_texts.h"
#include "plugins/mail/mime_reader.h"
#include "plugins/mail/mime_text.h"

namespace postolan {
namespace {

// The registry key of each mail client's start command, by mailAppID.
constexpr const char16_t* kClientKeys[] = {
    nullptr,
    u"SOFTWARE\\Clients\\Mail\\Outlook Express\\shell\\open\\command",
    u"SOFTWARE\\Clients\\Mail\\Mozilla Thunderbird\\shell\\open\\command",
    u"SOFTWARE\\Clients\\Mail\\Microsoft Outlook\\shell\\open\\command",
    u"SOFTWARE\\Clients\\Mail\\Windows Mail\\shell\\open\\command",
};
// The command is read into at most this many bytes, and expands to at most
// this many characters.
constexpr size_t kMaxCommandBytes = 1000;
constexpr size_t kMaxExpandedCommand = 32768;

// The search goes on behind the inserted text, so a value that itself holds `what` is not expanded
// again and the loop ends. `what` must not be empty.
std::u16string Replace(std::u16string text, std::u16string_view what, const std::u16string& with) {
  for (size_t p = text.find(what); p != std::u16string::npos; p = text.find(what, p + with.size()))
    text.replace(p, what.size(), with);
  return text;
}

std::u16string ReplaceFirst(std::u16string text, std::u16string_view what, const std::u16string& with) {
  const size_t p = text.find(what);
  if (p != std::u16string::npos) text.replace(p, what.size(), with);
  return text;
}

// Builds one self-closing element. Attribute values are escaped here, so callers pass plain text;
// element, attribute names and `end` go in as they are and must already be valid markup.
std::u16string Line(const char16_t* element,
                    const std::vector<std::pair<const char16_t*, std::u16string>>& attrs,
                    const char16_t* end) {
  std::u16string line = u"<";
  line += element;
  for (const auto& [name, value] : attrs) {
    line += u' ';
    line += name;
    line += u"=\"";
    line += plat::EscapeMarkup(value, plat::MarkupBlanks::Fold);
    line += u'"';
  }
  line += u"/>";
  line += end;
  return line;
}

// %NAME% replaced by the variable's value; unknown names stay as written.
std::u16string ExpandEnvironment(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone percent sign, or two in a row, names nothing and is copied. After an unknown name
    // only its first percent sign is consumed, so the closing one may open the next name: with
    // only B set, "%A%B%" keeps "%A" and replaces "%B%".
    const size_t close = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string::npos;
    if (close != std::u16string::npos && close > i + 1) {
      const std::string name = plat::U16ToUtf8(text.substr(i + 1, close - i - 1));
      if (const char* value = getenv(name.c_str())) {
        out += plat::Utf8ToU16(value);
        // The loop's own step then moves past the closing percent sign. The inserted value is not
        // scanned again.
        i = close;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Parameters split at blanks, double quotes grouping.
std::vector<std::string> SplitParameters(const std::u16string& parameters) {
  // A quote only switches grouping and may stand inside a word: a "b c"d gives the two parameters
  // a and b cd. `any` records that a parameter has begun, so "" yields an empty parameter while a
  // run of blanks yields none. Backslashes have no special meaning.
  std::vector<std::string> out;
  std::u16string current;
  bool quoted = false, any = false;
  for (const char16_t c : parameters) {
    if (c == u'"') {
      quoted = !quoted;
      any = true;
    } else if ((c == u' ' || c == u'\t') && !quoted) {
      if (any) out.push_back(plat::U16ToUtf8(current));
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  // The last parameter has no blank after it. One whose quote was left open is kept too.
  if (any) out.push_back(plat::U16ToUtf8(current));
  return out;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  // By convention the first entry of argv is the program itself; the parameters follow it.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string error;
  if (plat::Process::Start(argv, {}, &error)) return true;
  plat::LogWarning(kLog, "the mail client %s did not start: %s", program.c_str(), error.c_str());
  return false;
}

}  // namespace

std::u16string LoadErrorText(int32_t errorNr, uint16_t language) {
  static constexpr int kIds[] = {kStrErrOk,     kStrErrConnect,    kStrErrLogin,
                                 kStrErrServer, kStrErrNotChecked, kStrErrImported};
  // The error number is the index into kIds, so the order of that table is the meaning of the
  // numbers. The range test must come before the lookup.
  if (errorNr < 0 || errorNr >= int32_t(std::size(kIds))) return {};
  return LoadStringForLanguage(kIds[errorNr], language);
}

// The first "From:" and the first "Subject:" line count; later ones are ignored, and the loop
// stops once both are found.
SenderAndSubject ExtractSenderAndSubject(const MimePart& top) {
  SenderAndSubject r;
  const int codePage = top.charset ? top.charset->codePage : plat::AnsiCodePage();
  bool haveFrom = false, haveSubject = false;
  for (const std::string& line : top.headerLines) {
    if (!haveFrom && StartsWithNoCase(line, "From:")) {
      // The whole line is decoded, and only then are the five characters of "From:" cut off. The
      // cut is limited to the decoded length because substr throws on a start beyond the end.
      const std::u16string decoded = DecodeHeaderWords(line, codePage);
      const SplitAddressResult split =
          SplitAddress(std::u16string_view(decoded).substr(std::min<size_t>(5, decoded.size())));
      r.name = split.name.value_or(u"");
      r.address = split.address.value_or(u"");
      haveFrom = true;
    } else if (!haveSubject && StartsWithNoCase(line, "Subject:")) {
      std::u16string decoded = DecodeHeaderWords(line, codePage);
      // "Subject:", one blank and the line end are not part of the subject;
      // a short line gives what there is.
      decoded.erase(0, std::min<size_t>(8, decoded.size()));
      if (!decoded.empty() && decoded[0] == u' ') decoded.erase(0, 1);
      while (!decoded.empty() && (decoded.back() == u'\r' || decoded.back() == u'\n')) decoded.pop_back();
      r.subject = decoded;
      haveSubject = true;
    }
    if (haveFrom && haveSubject) break;
  }
  return r;
}

SenderAndSubject ExtractSenderAndSubject(const std::string& headerBlock) {
  const std::unique_ptr<MimePart> top = ParseMessage(headerBlock);
  return top ? ExtractSenderAndSubject(*top) : SenderAndSubject();
}

// Use `command` only when the result is true: a failure after the expansion leaves text in it.
bool GetMailClientCommand(int32_t mailAppID, std::u16string* command, plat::Registry& registry) {
  command->clear();
  // Entry 0 of the table is null, so valid ids start at 1.
  if (mailAppID < 1 || mailAppID >= int32_t(std::size(kClientKeys))) return false;
  std::u16string value;
  if (registry.GetString(plat::RegRoot::LocalMachine, kClientKeys[mailAppID], u"", value) != 0) return false;
  // Counts two bytes per character and the terminator: 499 characters make 1000 bytes and pass,
  // 500 make 1002 and fail.
  if ((value.size() + 1) * 2 > kMaxCommandBytes) return false;
  *command = ExpandEnvironment(value);
  if (command->size() > kMaxExpandedCommand || command->empty()) return false;
  std::u16string program, parameters;
  SplitCommandLine(*command, &program, &parameters);
  struct stat st {};
  // Only the program's existence is tested, not whether it can be run; a failed start shows up
  // later, in the launcher.
  return stat(plat::ToNativePath(program).c_str(), &st) == 0;
}

// `command` must not be the same string as either output, since both are cleared before it is
// read.
void SplitCommandLine(const std::u16string& command, std::u16string* program, std::u16string* parameters) {
  program->clear();
  parameters->clear();
  if (!command.empty() && command[0] == u'"') {
    const size_t close = command.find(u'"', 1);
    if (close == std::u16string::npos) {
      *program = command.substr(1);
      return;
    }
    *program = command.substr(1, close - 1);
    // Skips the closing quote and one blank. In "a b" -m the quote is at 4 and the size is 8, so
    // the parameters start at 6 with -m. When the quote ends the command, close + 2 exceeds the
    // size and substr would throw, hence the test.
    if (close + 2 <= command.size()) *parameters = command.substr(close + 2);
    return;
  }
  const size_t blank = command.find(u' ');
  *program = command.substr(0, blank);
  if (blank != std::u16string::npos) *parameters = command.substr(blank + 1);
}

// The registry is held by reference, so one passed in must outlive the notifier; null selects the
// default one. `show` must be callable, because it is called without a test.
MailNotifier::MailNotifier(ShowPopup show, plat::Registry* registry)
    : show_(std::move(show)),
      registry_(registry ? *registry : plat::Registry::Default()),
      launcher_(StartProgram) {}

std::u16string MailNotifier::Text(int id) const { return LoadStringForLanguage(id, language_); }

void MailNotifier::Handle(int subCode, NewMailReport& report, bool informAboutErrors) {
  // With u set and a block for each message, n = 3 and c = 2 give two popups, while n = 2 and c =
  // 2 give one with the count. A user's check also needs c != 0 here: with no mail it must reach
  // the branch below, or the user would get no answer.
  const bool u = report.useCommonMessages;
  const int32_t n = report.nrOfCommonMessages, c = report.count;
  switch (subCode) {
    case kNotifyScheduledDone:
    case kNotifyUserCheckDone: {
      // One popup per message only when each one's header block came (a
      // check whose blocks were cut off reports the count alone).
      const bool eachMessage = report.headerBlocks.size() == size_t(std::max(c, 0)) &&
                               (subCode == kNotifyScheduledDone ? (u && n > c) : (u && n > c && c != 0));
      if (eachMessage) {
        for (size_t i = 0; i < report.headerBlocks.size(); ++i) show_(BuildNewMailPopup(int(i), report));
      } else if (c != 0 || subCode == kNotifyUserCheckDone) {
        // A scheduled check that found nothing stays silent; one the user asked for reports zero
        // as well.
        show_(BuildNewMailPopup(-1, report));
      }
      // Cleared only after the popups are built, since they read the report's blocks and count.
      report.Clear();
      break;
    }
    case kNotifyCheckError:
      if (informAboutErrors) show_(BuildErrorPopup(report));
      break;
    case kNotifyUserCheckOver:
      // close_ stays empty until SetCloser is called, and calling an empty std::function throws.
      if (close_) close_(kCheckingPopupTag);
      break;
    default:
      break;
  }
}

void MailNotifier::ShowChecking(bool haveAccounts) {
  if (haveAccounts) show_(BuildCheckingPopup());
}

// Returns nothing when a click could not start a client. The command found here serves only as
// that test; OnPopupClick looks it up again.
std::u16string MailNotifier::ClickPart(const NewMailReport& report) {
  std::u16string command;
  if (report.account.mailAppID == kAppNone || report.count <= 0 ||
      !GetMailClientCommand(report.account.mailAppID, &command, registry_))
    return {};
  int id;
  {
    std::lock_guard<std::mutex> hold(popupIdsLock_);
    // Two above the greatest id in use: the first popup gets 202 and its close event 203, the next
    // 204 and 205. Click ids thus stay even and leave the odd number above them free. Reading the
    // last entry needs a map that is never empty, which the seed entry ensures.
    id = popupIds_.rbegin()->first + 2;
    popupIds_[id] = report.account.mailAppID;
  }
  return Line(u"CONTENT",
              {{u"text", Text(kStrStartClient)}, {u"OnClickId", plat::Utf8ToU16(std::to_string(id))}},
              u"\n") +
         Line(u"EVENT", {{u"OnCloseId", plat::Utf8ToU16(std::to_string(id + 1))}}, u"\n");
}

// A negative index builds the popup with the count; any other index names one message's header
// block, and an index past the blocks gives empty texts.
std::u16string MailNotifier::BuildNewMailPopup(int index, const NewMailReport& report) {
  const std::u16string caption = Text(kStrAccountPrefix) + report.accountName;
  std::u16string markup;
  if (index < 0) {
    const int32_t c = report.count;
    const std::u16string count = plat::Utf8ToU16(std::to_string(c));
    // The wording depends on the count: 0, 1, up to 4, and above, so 3 takes the "few" texts and 5
    // the "many" texts.
    const auto [titleId, spokenId] = c == 0   ? std::pair{kStrNoneTitle, kStrNoneSpoken}
                                     : c == 1 ? std::pair{kStrOneTitle, kStrOneSpoken}
                                     : c <= 4 ? std::pair{kStrFewTitle, kStrFewSpoken}
                                              : std::pair{kStrManyTitle, kStrManySpoken};
    // The count goes in before the account name, so a name that happens to contain "%ile" is left
    // as it is.
    const std::u16string title = Replace(Text(titleId), u"%ile", count);
    const std::u16string spoken =
        Replace(Replace(Text(spokenId), u"%ile", count), u"%konto", report.accountName);
    markup = Line(u"CAPTION", {{u"text", caption}}, u"\n") + Line(u"TITLE", {{u"text", title}}, u"\n") +
             Line(u"READ_TEXT", {{u"text", spoken}, {u"replayButton", u"1"}}, u"\n");
  } else {
    // The header block is parsed where it is, in memory.
    const SenderAndSubject found = size_t(index) < report.headerBlocks.size()
                                       ? ExtractSenderAndSubject(report.headerBlocks[size_t(index)])
                                       : SenderAndSubject();
    const std::u16string text =
        Replace(Replace(Replace(Text(kStrSingleMessage), u"%enter", u""), u"%nadawca", found.Sender()),
                u"%tresc", found.subject);
    markup = Line(u"CAPTION", {{u"text", caption}}, u"\n") + Line(u"TITLE", {{u"text", text}}, u"\r\n") +
             Line(u"READ_TEXT", {{u"text", text}, {u"replayButton", u"1"}}, u"\r\n");
  }
  // Each popup gets its own click id, also when several are built from one report.
  return markup + ClickPart(report);
}

// An error number without a text still gives a popup, with the content left blank.
std::u16string MailNotifier::BuildErrorPopup(const NewMailReport& report) {
  const std::u16string header = ReplaceFirst(Text(kStrErrorPopupTitle), u"%s", report.account.accountName);
  const std::u16string error = LoadErrorText(report.account.errorNr, language_);
  return Line(u"CAPTION", {{u"text", Text(kStrErrorCaption)}}, u"\n") +
         Line(u"TITLE", {{u"text", header + u" "}}, u"\n") +
         Line(u"CONTENT", {{u"text", error + u" "}}, u"\n") +
         Line(u"READ_TEXT", {{u"text", header + u". " + error + u" "}, {u"replayButton", u"1"}}, u"\n");
}

// The click id written here must equal kImportPopupClickId. It lies below the seed of popupIds_,
// so OnPopupClick finds no client for it and does nothing.
std::u16string MailNotifier::BuildImportPromptPopup() {
  return Line(u"CAPTION", {{u"text", Text(kStrImportCaption)}}, u"\n") +
         Line(u"TITLE", {{u"text", Text(kStrImportTitle)}}, u"\n") +
         Line(u"CONTENT", {{u"text", Text(kStrImportContent)}, {u"OnClickId", u"99"}}, u"\n") +
         Line(u"READ_TEXT", {{u"text", Text(kStrImportContent)}, {u"replayButton", u"1"}}, u"\n");
}

// The TAG line carries the name by which Handle takes this popup off the screen when the user's
// check is over.
std::u16string MailNotifier::BuildCheckingPopup() {
  return Line(u"CAPTION", {{u"text", Text(kStrCheckingCaption)}}, u"\n") +
         Line(u"TITLE", {{u"text", Text(kStrChecking) + u"..."}}, u"\n") +
         Line(u"READ_TEXT", {{u"text", Text(kStrChecking)}}, u"\n") +
         Line(u"TAG", {{u"name", kCheckingPopupTag}}, u"\n");
}

void MailNotifier::OnPopupClick(int id) {
  plat::LogDebug(kLog, "OTWIERAM !!!!");
  int32_t app;
  {
    // The lock covers only the lookup; the registry is read and the client started after its
    // release, so a slow start does not hold up the worker thread. The entry stays until the popup
    // is closed.
    std::lock_guard<std::mutex> hold(popupIdsLock_);
    const auto it = popupIds_.find(id);
    if (it == popupIds_.end()) return;
    app = it->second;
  }
  std::u16string command, program, parameters;
  // Read afresh, as the client may have been removed since the popup was built. The seed's entry
  // holds 0, which is refused here.
  if (!GetMailClientCommand(app, &command, registry_)) return;
  SplitCommandLine(command, &program, &parameters);
  launcher_(plat::ToNativePath(program), SplitParameters(parameters));
}

void MailNotifier::OnPopupClosed(int id) {
  std::lock_guard<std::mutex> hold(popupIdsLock_);
  // The close id is one above the click id: 203 removes 202. The seed must survive even a close id
  // of 201, because ClickPart reads the map's last entry.
  if (id - 1 != kPopupSeedId) popupIds_.erase(id - 1);
}

std::map<int, int32_t> MailNotifier::PopupIds() {
  std::lock_guard<std::mutex> hold(popupIdsLock_);
  // Returns a copy, made while the lock is still held.
  return popupIds_;
}

}  // namespace postolan
