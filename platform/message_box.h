// One message box function for every program of the suite. A box is shown by
// the installed presenter (the Qt one in platform/ui), unless the headless
// policy LECTAVO_ANSWERS answers it: "265:yes,*:ok" answers the box whose text
// is string 265 with Yes and every other box with OK. Every headless answer
// is logged on stderr, so tests and scripted runs can see which boxes came up.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_constants.h"

namespace plat {

struct MessageBoxRequest {
  void* owner = nullptr;  // the owning window, or none
  std::u16string text;
  std::u16string caption;
  unsigned type = MB_OK;
  int textId = 0;  // the string number of the text; 0 when it has none
};

// Shows the box (or answers it headlessly) and returns the button chosen.
int MessageBox(const MessageBoxRequest& request);
int MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type, int textId = 0);

// The presenter that really shows boxes; without one (no display, no Qt
// application) an unanswered box takes its default button and is logged.
using MessageBoxPresenter = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The buttons of a box type, in order, as results (MB_YESNO: IDYES, IDNO).
std::vector<int> ButtonsOf(unsigned type);
// The result of the default button (MB_DEFBUTTONn, else the first).
int DefaultButtonOf(unsigned type);

// The headless answer configured for an id ("yes", "ok", ...), from
// LECTAVO_ANSWERS; "*" matches every id. Also used by modal dialogs, whose
// answers are their own words.
std::optional<std::string> HeadlessAnswer(int id);
// "ok" -> IDOK ... "no" -> IDNO; 0 for any other word.
int ResultOfAnswer(const std::string& answer);

}  // namespace plat
