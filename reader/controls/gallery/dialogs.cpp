// Gallery shots of the gradient dialog: caption and caption buttons in their
// states, a tool window, the skinned message box.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "reader/controls/gallery/gallery.h"
#include "reader/controls/grad_dialog.h"
#include "reader/controls/sys_colors.h"

using namespace ctl;

namespace gallery {

namespace {

// Mouse events straight to the widget (the window is never on a screen).
void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
  // The first value is the button that caused the event, the second the buttons down after it: a
  // press has the left button in both, a move has none in either.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Sends the activation event directly, so the caption's active or inactive look does not depend on
// the window system giving this window the focus.
void Activate(QWidget* w, bool active) {
  QEvent e(active ? QEvent::WindowActivate : QEvent::WindowDeactivate);
  QApplication::sendEvent(w, &e);
}

// A dialog with a few ordinary controls on the gradient.
void Populate(CGradDialog& d) {
  // The layout is installed on the dialog and the controls are its children, so they are all
  // deleted when the caller's dialog goes out of scope.
  auto* layout = new QVBoxLayout(&d);
  layout->setContentsMargins(14, 12, 14, 12);
  auto* label = new QLabel(QStringLiteral("Name of the voice set:"), &d);
  layout->addWidget(label);
  layout->addWidget(new QLineEdit(QStringLiteral("Lirae, 16 kHz"), &d));
  auto* check = new QCheckBox(QStringLiteral("Read new documents at once"), &d);
  check->setChecked(true);
  layout->addWidget(check);
  // The stretch takes up the spare height, which keeps the OK button at the bottom.
  layout->addStretch();
  auto* ok = new QPushButton(QStringLiteral("OK"), &d);
  layout->addWidget(ok, 0, Qt::AlignRight);
}

enum class Pose { kActive, kInactive, kHoverClose, kPressMax, kHoverMin };

// Builds a fresh dialog for one picture, so no state carries over between poses. The order
// matters: show, settle, set the activation, send the mouse events, settle again so the new state
// is painted, and only then grab.
QImage DialogShot(DWORD style, DWORD exStyle, Pose pose, const QString& title) {
  CGradDialog d(100, nullptr);
  d.setAttribute(Qt::WA_DontShowOnScreen);
  d.SetWindowStyle(style, exStyle);
  d.setWindowTitle(title);
  Populate(d);
  d.resize(340, 200);
  d.show();
  Settle();
  // Sent after the first Settle, so activation events caused by show itself have been handled and
  // cannot undo the pose.
  Activate(&d, pose != Pose::kInactive);
  auto centre = [&](int id) {
    // The button rectangle is used in the dialog's own coordinates, as Mouse expects. A button
    // from 300 to 320 gives x = 300 + 20 / 2 = 310.
    const Rect r = d.CaptionButton(id).GetRect();
    return QPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
  };
  if (pose == Pose::kHoverClose) Mouse(&d, QEvent::MouseMove, centre(kCaptionClose));
  if (pose == Pose::kHoverMin) Mouse(&d, QEvent::MouseMove, centre(kCaptionMinimize));
  if (pose == Pose::kPressMax) {
    Mouse(&d, QEvent::MouseMove, centre(kCaptionMaximize));
    // The press follows a move to the same point, as with a real mouse, and no release is sent, so
    // the button is still down when the picture is taken.
    Mouse(&d, QEvent::MouseButtonPress, centre(kCaptionMaximize));
  }
  Settle();
  const QImage image = d.grab().toImage();
  // Stands in for the release that was never sent; it comes after the grab so that the picture
  // keeps the pressed look.
  if (pose == Pose::kPressMax) d.CaptionButton(kCaptionMaximize).ResetState();
  d.hide();
  return OnBackdrop(image);
}

}  // namespace

std::vector<Shot> DialogShots() {
  // The lambdas below copy this value, because they run after DialogShots has returned and its
  // locals are gone.
  const DWORD full = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  return {
      {QStringLiteral("dialog-active"), QStringLiteral("Gradient dialog, active"),
       [=] { return DialogShot(full, 0, Pose::kActive, QStringLiteral("Voice settings")); }},
      {QStringLiteral("dialog-inactive"), QStringLiteral("Gradient dialog, inactive"),
       [=] { return DialogShot(full, 0, Pose::kInactive, QStringLiteral("Voice settings")); }},
      {QStringLiteral("dialog-hover-close"), QStringLiteral("Close button under the mouse"),
       [=] { return DialogShot(full, 0, Pose::kHoverClose, QStringLiteral("Voice settings")); }},
      {QStringLiteral("dialog-hover-minimize"), QStringLiteral("Minimize button under the mouse"),
       [=] { return DialogShot(full, 0, Pose::kHoverMin, QStringLiteral("Voice settings")); }},
      {QStringLiteral("dialog-pressed-maximize"), QStringLiteral("Maximize button pressed"),
       [=] { return DialogShot(full, 0, Pose::kPressMax, QStringLiteral("Voice settings")); }},
      {QStringLiteral("dialog-no-maximize"), QStringLiteral("Minimize box without maximize: greyed maximize"),
       [] {
         return DialogShot(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, Pose::kActive,
                           QStringLiteral("Bookmarks"));
       }},
      {QStringLiteral("dialog-close-only"), QStringLiteral("Dialog without minimize box"),
       [] { return DialogShot(WS_CAPTION | WS_SYSMENU, 0, Pose::kActive, QStringLiteral("Find")); }},
      {QStringLiteral("dialog-tool-window"), QStringLiteral("Tool window"),
       [=] { return DialogShot(full, WS_EX_TOOLWINDOW, Pose::kHoverClose, QStringLiteral("Clipboard")); }},
      {QStringLiteral("message-box"), QStringLiteral("Skinned message box"),
       [] {
         // Shown with show, which returns at once, so the lambda can go on to grab it. GrabShown
         // does not fit here, as the activation event has to go between the showing and the grab.
         CExMsgBox box(u"Lectavo",
                       u"The document could not be opened: the file is damaged or of another kind.", nullptr);
         box.setAttribute(Qt::WA_DontShowOnScreen);
         box.show();
         Settle();
         Activate(&box, true);
         Settle();
         const QImage image = box.grab().toImage();
         box.hide();
         return OnBackdrop(image);
       }},
  };
}

}  // namespace gallery
