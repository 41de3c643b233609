// New-mail notifications: the popups the plug-in hands to the host (new
// mail, a failed check, a check running, the import offer), the ids of the
// popups whose click starts the account's mail client, and the start of
// that client. Texts put into the popup markup are escaped, and CR, LF and
// TAB become blanks, so a subject or a sender can never break the markup.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/mail/check_engine.h"

namespace plat {
class Registry;
}

namespace postolan {

struct MimePart;

// The first click id handed out is 202: the map starts with 200.
constexpr int kPopupSeedId = 200;
// The click id of the import prompt (MAIL_POPUP_IMPORT).
constexpr int kImportPopupClickId = 99;
// The name (TAG) of the popup shown while a check the user asked for runs.
constexpr char16_t kCheckingPopupTag[] = u"check";

// The error text of a check result (errorNr 0 to 5); empty for others.
std::u16string LoadErrorText(int32_t errorNr, uint16_t language);

struct SenderAndSubject {
  std::u16string name, address, subject;
  // What the popup names: the display name, else the address.
  std::u16string Sender() const { return name.empty() ? address : name; }
};
// The sender and subject of a message's top part, decoded in the part's
// charset (the ANSI code page when it has none).
SenderAndSubject ExtractSenderAndSubject(const MimePart& top);
// The same from a header block's bytes; empty texts when it cannot be read.
SenderAndSubject ExtractSenderAndSubject(const std::string& headerBlock);

// The command that starts a mail client (HKLM "SOFTWARE\Clients\Mail\<name>
// \shell\open\command", environment variables expanded); false when the id
// has no client or its program does not exist.
bool GetMailClientCommand(int32_t mailAppID, std::u16string* command, plat::Registry& registry);
// Splits a command into its program (quoted or up to the first blank) and
// the rest.
void SplitCommandLine(const std::u16string& command, std::u16string* program, std::u16string* parameters);

class MailNotifier {
 public:
  using ShowPopup = std::function<void(const std::u16string& markup)>;
  // Takes the plug-in's popups of a name (TAG) off the screen.
  using ClosePopups = std::function<void(const std::u16string& name)>;
  // Starts a program with its arguments; true when it started.
  using Launcher = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;

  MailNotifier(ShowPopup show, plat::Registry* registry = nullptr);

  void SetLanguage(uint16_t language) { language_ = language; }
  uint16_t Language() const { return language_; }
  void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
  void SetCloser(ClosePopups close) { close_ = std::move(close); }

  // A worker notification (sub-codes 1 to 3 and 5), on the worker thread.
  void Handle(int subCode, NewMailReport& report, bool informAboutErrors);
  // The "checking" popup (sub-code 4), on the host thread.
  void ShowChecking(bool haveAccounts);

  std::u16string BuildNewMailPopup(int index, const NewMailReport& report);
  std::u16string BuildErrorPopup(const NewMailReport& report);
  std::u16string BuildImportPromptPopup();
  std::u16string BuildCheckingPopup();

  // Popup events of the host: a click (even id) starts the client, a close
  // (odd id) forgets the click id.
  void OnPopupClick(int id);
  void OnPopupClosed(int id);
  std::map<int, int32_t> PopupIds();

 private:
  std::u16string Text(int id) const;
  // The click and close lines, when the account's client can be started.
  std::u16string ClickPart(const NewMailReport& report);

  ShowPopup show_;
  ClosePopups close_;
  plat::Registry& registry_;
  Launcher launcher_;
  uint16_t language_ = 1033;
  std::mutex popupIdsLock_;  // PopupIdsLock
  std::map<int, int32_t> popupIds_{{kPopupSeedId, 0}};
};

}  // namespace postolan
