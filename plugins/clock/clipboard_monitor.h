// The clipboard monitor: short copied texts that name a time of day (H:MM or
// HH:MM) become one-time reminders for today, after asking the user (mode 1)
// or at once with a popup (mode 2). This is its logic; the window that hears
// the clipboard and the proposal dialog are given to it as functions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/clock/clock_time.h"

namespace chronotal {

class HostApiClient;

// What the proposal dialog is given and what it answers.
struct ClipboardProposal {
  int minutesOfDay = 0;
  Time now = 0;
  std::vector<std::u16string> proposals;
  int selected = 0;  // an index past the last selects nothing
};
struct ClipboardAnswer {
  bool ok = false;
  int minutes = 0;
  Time day = 0;
  bool autoAdd = false;
  std::u16string text;
};

// The words of a text that ends in a blank, as the monitor counts them.
int CountWords(const std::u16string& text);

class ClipboardMonitor {
 public:
  explicit ClipboardMonitor(HostApiClient* host, uint16_t language) : host_(host), language_(language) {}

  // Settings copied from the plug-in's reminder settings.
  int mode = 1;  // 1 ask, 2 add automatically, anything else nothing
  int maxWords = 20;
  bool useUserCategory = false;
  std::u16string userCategory;

  // The proposal dialog, run modally; `proposalOpen` tells whether one is on screen.
  std::function<ClipboardAnswer(const ClipboardProposal&)> askUser;
  std::function<bool()> proposalOpen;
  // Stores the automatic mode in the settings.
  std::function<void(int)> setMode;

  // The clipboard changed: its Unicode text, or null when it has none. True
  // when the change is to be analysed (a notice is posted to the monitor).
  bool OnDrawClipboard(const std::u16string* text);
  // The posted notice: the first one (the text on the clipboard when the
  // monitor started) is swallowed; the others analyse the last text.
  void OnClipboardChanged();
  // True when a task was added.
  bool AnalyzeClipboardText(std::u16string text);

  const std::u16string& clipText() const { return clipText_; }
  bool analysing() const { return analysing_; }

 private:
  void ShowTaskAddedPopup(const std::u16string& text);

  HostApiClient* host_;
  uint16_t language_;
  std::u16string clipText_;
  bool skipNextNotice_ = true;
  bool analysing_ = false;
};

}  // namespace chronotal
