// Small helpers the reader's windows share: texts of the language pack with
// a fallback, pictures and icons by number, fonts from the settings' font
// record, and passing the toolkit's WM_COMMAND on to the main dialog.
#pragma once

#include <QFont>
#include <QObject>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/messages.h"
#include "reader/controls/png_resource.h"
#include "reader/speech/voices/language_names.h"
#include "reader/windows/reading_tabs.h"

// The program's icon among the language pack's icons.
inline constexpr int kIconProgram = 101;

// Language string `id`, or `fallback` when the pack has none.
std::u16string UiString(int id, const char16_t* fallback);
QString UiText(int id, const char16_t* fallback);
// Names in the order the interface language sorts them (its collation,
// letter case ignored).
NameLess UiNameOrder();
// Where a window that wants `wanted` goes within `area` (the free part of
// the screen it opens on): no larger than the area, not below `minimum`
// unless the area is smaller still, and moved inside it, so its caption is
// never off the screen.
QRect FitIntoArea(const QRect& wanted, const QRect& area, const QSize& minimum = {});
// The free part of the screen `wanted` lies on most (the primary screen's
// when none holds it).
QRect ScreenAreaFor(const QRect& wanted);
// Icon resource `id` of the language pack ("icon/N.png", with its sharp
// drawing "icon/N@2x.png" when there is one).
bool LoadIconResource(int id, CPngResource* out);
// The font a settings font record describes.
QFont FontOfRecord(const LogFontRecord& font);
// Hands a file or address to the desktop's opener once the current event is
// handled (OpenWithDesktopOrTell): the box that says there is no opener runs
// a loop of its own, in which the window that asked (a popup sliding away, a
// link's page) may go.
void OpenWithDesktopSoon(const std::string& target, const char* component);

// Closes the open menus, then the modal windows, innermost first, as the
// Escape key would (a message box takes its Escape button, a dialog is
// rejected), so that the loops they run return.
void CloseMenusAndModalWindows();

// Passes WM_COMMAND messages of the toolkit's controls inside `watched` (and
// of `watched` itself) on to the main dialog's window, posted, unless
// `filter` keeps them (answering true).
class CommandForwarder : public QObject {
 public:
  CommandForwarder(QWidget* watched, plat::HWND dialog,
                   std::function<bool(unsigned id, unsigned code)> filter = {});
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  plat::HWND dialog_;
  std::function<bool(unsigned, unsigned)> filter_;
};

// A window moved by dragging a part of itself (a caption, a background):
// the window manager is asked to move it only once the pressed pointer has
// really moved, so that a double click on that part still reaches the window
// (the window manager holds the pointer while it moves a window).
class CWindowDrag {
 public:
  // A press of the left button on the part that moves the window.
  void Press(QPoint global) {
    pressedAt_ = global;
    pending_ = true;
  }
  // The pointer moved with `buttons` held: true when the move began now.
  bool Move(QWidget* window, QPoint global, Qt::MouseButtons buttons);
  void Release() { pending_ = false; }

 private:
  QPoint pressedAt_;
  bool pending_ = false;
};
