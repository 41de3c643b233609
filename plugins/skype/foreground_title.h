// The title of the window in front, read from the X server: the root
// window's _NET_ACTIVE_WINDOW names the window, its _NET_WM_NAME (UTF-8)
// holds the title. Without an X display (Wayland alone, no display) there is
// no title, and the announcements use their full templates.
#pragma once

#include <string>

namespace callumo {

// False when there is no display, no active window or no title.
bool ReadForegroundTitle(std::u16string* title);

}  // namespace callumo
