/*
 * Looks up interface texts, icons and fonts for the reader's windows, places those windows on a
 * screen and steers some of their events. The placing functions work as a pair: ScreenAreaFor
 * picks a free area and FitIntoArea moves a wanted rectangle into it, or leaves it alone if the
 * area is empty. Work that could destroy the window asking for it is put off through a timer or a
 * posted message.
 */
#include "reader/windows/qt/window_util.h"
#include "reader/core/reader_ids.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCollator>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "reader/controls/ctl_message.h"
#include "reader/core/desktop_open.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"

namespace {
using plat::WM_COMMAND;
// More menus or modal windows over one another than anyone opens.
constexpr int kMostNestedWindows = 32;
}  // namespace

// An empty string counts as missing, so `fallback` must not be null.
std::u16string UiString(int id, const char16_t* fallback) {
  std::u16string s = LoadLanguageString(id);
  return s.empty() ? std::u16string(fallback) : s;
}

QString UiText(int id, const char16_t* fallback) { return QString::fromStdU16String(UiString(id, fallback)); }

// The collator is captured by value, so the returned order outlives this call and keeps the
// language that was set when it was made. Names that differ only in case compare as equal.
NameLess UiNameOrder() {
  const std::u16string code = GetUiLanguageCode();
  QCollator collator(code.empty() ? QLocale(QLocale::English) : QLocale(QString::fromStdU16String(code)));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return [collator](const std::u16string& a, const std::u16string& b) {
    return collator.compare(QString::fromStdU16String(a), QString::fromStdU16String(b)) < 0;
  };
}

// The area's size is applied last, so it wins over `minimum` and the clamp's upper bound cannot
// fall below its lower one. QRect's right() is left + width - 1, hence the + 1: in an area from 0
// to 1919, a window 400 wide wanted at 1800 lands at 1520.
QRect FitIntoArea(const QRect& wanted, const QRect& area, const QSize& minimum) {
  if (area.isEmpty()) return wanted;
  const int width = std::min(std::max(wanted.width(), minimum.width()), area.width());
  const int height = std::min(std::max(wanted.height(), minimum.height()), area.height());
  const int left = std::clamp(wanted.left(), area.left(), area.right() + 1 - width);
  const int top = std::clamp(wanted.top(), area.top(), area.bottom() + 1 - height);
  return QRect(left, top, width, height);
}

// Overlap is measured on the whole screen, panels included, but the free part is returned. On
// equal shares the screen listed first wins; with no screen at all the result is empty.
QRect ScreenAreaFor(const QRect& wanted) {
  const QScreen* best = nullptr;
  int bestShare = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->geometry().intersected(wanted);
    const int share = common.isEmpty() ? 0 : common.width() * common.height();
    if (share > bestShare) {
      best = screen;
      bestShare = share;
    }
  }
  if (!best) best = QGuiApplication::primaryScreen();
  return best ? best->availableGeometry() : QRect();
}

bool LoadIconResource(int id, CPngResource* out) {
  const LanguagePack* pack = CurrentLanguagePack();
  return pack && out->LoadAsset(*pack, "icon", id);
}

// A height of -16 gives 16 pixels and a height of 16 gives 12; the floor of 1 is there because Qt
// takes only positive pixel sizes. Weights collapse to two, bold from 600 up.
QFont FontOfRecord(const LogFontRecord& f) {
  QFont font(QString::fromStdU16String(f.facename));
  // Heights are pixel heights of the character cell (negative: of the
  // character itself), as the settings keep them.
  font.setPixelSize(std::max(1, f.height < 0 ? -f.height : f.height * 3 / 4));
  font.setWeight(f.weight >= 600 ? QFont::Bold : QFont::Normal);
  font.setItalic(f.italic != 0);
  font.setUnderline(f.underline != 0);
  font.setStrikeOut(f.strikeout != 0);
  return font;
}

// The target is copied into the timer's lambda but `component` is kept as a pointer, so it must
// still be valid when the timer fires, as a string literal is.
void OpenWithDesktopSoon(const std::string& target, const char* component) {
  QTimer::singleShot(0, qApp, [target, component] { OpenWithDesktopOrTell(target, component); });
}

// The watched widget becomes the parent and so deletes the forwarder with itself.
CommandForwarder::CommandForwarder(QWidget* watched, plat::HWND dialog,
                                   std::function<bool(unsigned, unsigned)> filter)
    : QObject(watched), dialog_(dialog), filter_(std::move(filter)) {
  watched->installEventFilter(this);
}

bool CommandForwarder::eventFilter(QObject*, QEvent* e) {
  if (e->type() != ctl::MessageEvent::EventType()) return false;
  auto* m = static_cast<ctl::MessageEvent*>(e);
  if (m->message != WM_COMMAND) return false;
  // The low word is the command id and the high word the notification code: 0x00010065 is id 101,
  // code 1. Only the filter sees the code; the posted message carries the id alone.
  const unsigned id = ctl::LoWord(m->wParam), code = ctl::HiWord(m->wParam);
  if (filter_ && filter_(id, code)) {
    m->handled = true;
    return true;
  }
  // Posted: the command runs after the control's own event handling has
  // returned, so it may rebuild or destroy the window that sent it.
  if (dialog_) plat::PostMessage(dialog_, WM_COMMAND, plat::WPARAM(id), 0);
  m->handled = true;
  return true;
}

bool CWindowDrag::Move(QWidget* window, QPoint global, Qt::MouseButtons buttons) {
  if (!pending_ || !(buttons & Qt::LeftButton)) return false;
  if ((global - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return false;
  // Cleared before the move is asked for, so one press starts at most one move, and a refused one
  // is not retried until the next press.
  pending_ = false;
  return window->windowHandle() && window->windowHandle()->startSystemMove();
}

void CloseMenusAndModalWindows() {
  // A menu may be open over a modal window: menus first.
  for (int n = 0; n < kMostNestedWindows; ++n) {
    // Asked afresh on each pass, since closing one menu may uncover or close others.
    QWidget* menu = QApplication::activePopupWidget();
    if (!menu) break;
    menu->close();
    if (QApplication::activePopupWidget() == menu) break;  // it would not go
  }
  for (int n = 0; n < kMostNestedWindows; ++n) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) break;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box && box->escapeButton())
      box->escapeButton()->click();
    else if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    // The same window still being active means it refused to close; asking again would only repeat
    // that.
    if (QApplication::activeModalWidget() == modal) break;
  }
}
