// Where a frameless top-level window really is. On X11 a window manager
// may move such a window while it maps it (openbox puts it into a frame of
// its own and moves the frame) without telling the toolkit, which then
// takes the window for being at the screen's corner: everything placed from
// the window's position (a drop-down list, a menu, a tooltip) opens far
// from where it belongs. The toolkit's idea is put right from the X
// server's answer.
#pragma once

#include <QPoint>
#include <optional>

class QWidget;

namespace ctl {

// The top-left corner of a top-level window on the screen as the X server
// has it; nullopt off X11 or before the window is made.
std::optional<QPoint> ServerPosition(const QWidget* window);

// Makes the toolkit's position of a frameless top-level window the one the
// X server has, when they differ; true when it had to.
bool SyncWindowPosition(QWidget* window);

// Keeps the position of a frameless top-level window true from its showing
// on: it is checked once the window manager has placed it (just after it is
// shown, and when it becomes active).
void KeepWindowPositionTrue(QWidget* window);

}  // namespace ctl
