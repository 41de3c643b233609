// The mail add-in's logic: the mails selected in the mail program's main
// window are written into one mail file (headers as RFC 2047 encoded words,
// bodies quoted-printable in UTF-8) and handed to the reader. The mail
// program exists only on Windows: what the add-in needs of it is the
// explorer interface below, and the only back end here says so.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "addins/common/handover.h"
#include "addins/common/module_strings.h"

namespace addins {

inline constexpr char kOutlookFilePrefix[] = "OTL";
// Quoted-printable lines hold at most this many characters before the soft
// break's "=" (RFC 2045 allows 76 with it).
inline constexpr int kQpLineLimit = 75;

struct MailFields {
  std::u16string senderName, senderAddress, subject, body;
};

// One item of the selection: a mail, another kind of item (skipped), or one
// that cannot be read.
struct ExplorerItem {
  enum Kind { Mail, Other, Unreadable } kind = Mail;
  MailFields mail;
};

// The active explorer window.
class IMailExplorer {
 public:
  virtual ~IMailExplorer() = default;
  // The selected items; nullopt when there is no explorer or no selection.
  virtual std::optional<std::vector<ExplorerItem>> Selection() = 0;
};

class UnavailableMailExplorer : public IMailExplorer {
 public:
  std::optional<std::vector<ExplorerItem>> Selection() override { return std::nullopt; }
  static const char* Reason() { return "Microsoft Outlook is not available on this system"; }
};

// The Q encoding of RFC 2047 over the text's UTF-8 bytes: a blank as "_",
// printable ASCII but "=", "?", "_" and '"' as itself, every other byte as
// "=" and two uppercase hexadecimal digits.
std::string EncodeHeaderWord(std::u16string_view text);

// The text's UTF-8 bytes quoted-printable: bytes above 0x7E, "=", and a blank
// or tab that ends a line as "=XX"; CR LF kept as the line break; a soft
// break "=\r\n" before a line would pass kQpLineLimit characters.
std::string EncodeBodyQuotedPrintable(std::u16string_view text);

// One mail as the file holds it; `single` leaves out the "From -" line in
// front and the closing blank line.
std::string WriteMailItem(const MailFields& mail, bool single);

// The buttons: 0 read aloud, 1 save to a sound file, 2 add to the panel.
std::optional<HandOverAction> OutlookButtonAction(int button);
std::u16string OutlookTooltip(int button, uint16_t language);

struct ExportOutcome {
  std::string file;  // empty when the command ended before or removed it
  int mails = 0;
  bool started = false;
};

// Writes the selected mails into one new ".eml" file and, when at least one
// was written, starts the reader with the action and the file. An item
// that cannot be read removes the file and ends the command.
ExportOutcome ExportSelectedMails(IMailExplorer& explorer, HandOverAction action);

// The command bar's remembered visibility (shown unless "Visible" is a DWORD
// other than 1) and its saving, under the reader's key of the user.
bool LoadBarVisibility();
bool SaveBarVisibility(bool visible);

}  // namespace addins
