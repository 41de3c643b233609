// The mail client add-in's logic: three buttons in the main window hand the
// selected messages to the reader as one mail file, three in a message window
// hand the message's selected (or whole) text. The mail client and the plug-in
// framework it needs exist only on Windows: what the add-in needs of them is
// the two interfaces below, and the only back end here says so.
#pragma once

#include <optional>
#include <string>

#include "addins/common/handover.h"
#include "addins/common/module_strings.h"

namespace addins {

inline constexpr char kOeFilePrefix[] = "OEX";
// The store's answer for "no message".
inline constexpr long kNoMessage = -1;

// The main window: its selection and its message store.
class IMailClient {
 public:
  virtual ~IMailClient() = default;
  // The first selected message and the ones after it; kNoMessage at the end.
  virtual long FirstSelectedMessage() = 0;
  virtual long NextSelectedMessage() = 0;
  // The message shown when none is selected; kNoMessage when there is none.
  virtual long CurrentMessage() = 0;
  // Has the store save message `id` as a mail file at `path` (replacing it).
  // False when the store gives no such message.
  virtual bool SaveMessage(long id, const std::string& path) = 0;
};

// A message window's document.
class IMessageDocument {
 public:
  virtual ~IMessageDocument() = default;
  virtual std::u16string SelectionText() = 0;
  virtual void SelectAll() = 0;
  virtual void Unselect() = 0;
};

// The mail client of a system that has none.
class UnavailableMailClient : public IMailClient {
 public:
  long FirstSelectedMessage() override { return kNoMessage; }
  long NextSelectedMessage() override { return kNoMessage; }
  long CurrentMessage() override { return kNoMessage; }
  bool SaveMessage(long, const std::string&) override { return false; }
  static const char* Reason() { return "Outlook Express is not available on this system"; }
};

// The action of button 0, 1, 2 (read aloud, add, save); nullopt otherwise.
std::optional<HandOverAction> OeButtonAction(int button);
std::u16string OeTooltip(int button, uint16_t language);

struct OeOutcome {
  std::string file;  // the file handed over; empty when the command ended early
  int messages = 0;  // messages in it (main window)
  bool started = false;
};

// Main window: one message is handed over as its own mail file; several are
// joined into one file, each behind a "From -" line and separated by CR LF.
// The reader gets the action and the file after the end of its switches. A
// message the store cannot give ends the command without starting the reader.
OeOutcome RunMainWindowCommand(IMailClient& client, int button);

// Message window: the selected text, or all of it when nothing is selected
// (selected, read and unselected again), as UTF-16LE with its byte-order mark.
OeOutcome RunMessageWindowCommand(IMessageDocument* document, int button);

}  // namespace addins
