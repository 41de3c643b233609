// The clock plug-in's window and thread messages (the reader's WM_USER
// range). 1037 and 1039 are thread messages of the plug-in's main thread;
// the others are sent or posted between the plug-in's windows on that thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/messages.h"

namespace chronotal {

constexpr unsigned WM_CLOCK_CELL_EDITED = plat::WM_USER + 11;        // 1035: an in-place editor ended
constexpr unsigned WM_CLOCK_MOVE_DAY = plat::WM_USER + 12;           // 1036: the grid moves the calendar
constexpr unsigned WM_CLOCK_HOST_EVENT = plat::WM_USER + 13;         // 1037: a host event for the main thread
constexpr unsigned WM_CLOCK_CLIPBOARD_CHANGED = plat::WM_USER + 14;  // 1038: the clipboard monitor's notice
constexpr unsigned WM_CLOCK_CATEGORY_UPDATED = plat::WM_USER + 15;   // 1039: a category's fetch finished
constexpr unsigned WM_CLOCK_GET_CATEGORY = plat::WM_USER + 16;       // 1040: the selected category
constexpr unsigned WM_CLOCK_CATEGORY_ITEM_CHANGED = plat::WM_USER + 17;  // 1041
constexpr unsigned WM_CLOCK_HOUR_CHANGED = plat::WM_USER + 18;           // 1042: an hour control's value
constexpr unsigned WM_CLOCK_HOUR_EDITED = plat::WM_USER + 19;        // 1043: an hour control's text changed
constexpr unsigned WM_CLOCK_TASK_ITEM_CHANGED = plat::WM_USER + 21;  // 1045
// A key forwarded to the parent (Enter, Escape), as WM_CHAR.
constexpr unsigned WM_CHAR_FORWARDED = plat::WM_CHAR;
constexpr unsigned kKeyEnter = plat::VK_RETURN;
constexpr unsigned kKeyEscape = plat::VK_ESCAPE;

// The end-of-edit record of WM_CLOCK_CELL_EDITED, laid out as the list view's
// display-info record (the header, then the item); it lives on the sender's
// stack while the message is sent.
struct CellEditRecord {
  const void* hwndFrom = nullptr;  // the grid
  int idFrom = 0;                  // the editor's control id
  int code = plat::LVN_ENDLABELEDITW;
  unsigned mask = plat::LVIF_TEXT;
  int iItem = 0;     // the row
  int iSubItem = 0;  // the column
  std::u16string text;
  int cchTextMax = 0;
  intptr_t lParam = 0;  // the editor's flags
};

}  // namespace chronotal
