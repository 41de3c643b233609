// The control toolkit's vocabulary: colours as COLORREF (0x00BBGGRR),
// rectangles with exclusive right and bottom edges, and the numbers the
// reader's windows share with the toolkit (messages, item states, text
// formats, menu flags, window styles). The numbers keep their Windows values
// so that stored data and the reader's message tables stay meaningful.
#pragma once

#include <QRect>
#include <algorithm>
#include <cstdint>

#include "platform/win_types.h"

namespace ctl {

using plat::DWORD;
using plat::LPARAM;
using plat::LRESULT;
using plat::UINT;
using plat::UINT_PTR;
using plat::WPARAM;

// ---- Colours ----------------------------------------------------------------

using COLORREF = uint32_t;
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
constexpr COLORREF CLR_DEFAULT = 0xFF000000;
// The transparent colour of colour-keyed image strips (magenta).
constexpr COLORREF kColourKey = 0xFF00FF;

// ---- Rectangles -------------------------------------------------------------

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// A rectangle as the drawing rules are written: right and bottom are one past
// the last pixel, so width = right - left.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;

  constexpr Rect() = default;
  constexpr Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  static Rect FromQRect(const QRect& q) { return {q.x(), q.y(), q.x() + q.width(), q.y() + q.height()}; }
  static constexpr Rect Sized(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  // PtInRect: left and top edges inside, right and bottom outside.
  constexpr bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  constexpr bool Contains(Point p) const { return Contains(p.x, p.y); }
  constexpr Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  constexpr Rect Inflate(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
  constexpr Rect Deflate(int dx, int dy) const { return Inflate(-dx, -dy); }
  constexpr Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom)};
    return r.IsEmpty() ? Rect{} : r;
  }
  constexpr Rect Union(const Rect& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
  QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
  constexpr bool operator==(const Rect&) const = default;
};

// ---- Messages shared by the toolkit and its users ---------------------------

constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_USER = 0x0400;
// Parent -> skinned control: two background colours (wParam: COLORREF[2]).
constexpr UINT UWM_SETCOLORS = 1094;
// Parent -> image-strip button: a snapshot of the painted background
// (wParam: const QImage* of the parent's client area).
constexpr UINT UWM_BKGND_SNAPSHOT = 1095;
// Parent -> skinned child: the brush under it (wParam: const QBrush*,
// lParam: const Rect* of the child relative to the brush origin).
constexpr UINT UWM_PARENTBKGND = 1104;
// Item controls -> items list box, and the list box's own notices.
constexpr UINT UWM_ILB_CHANGED = 1124;
constexpr UINT UWM_ILB_COMMAND = 1125;
constexpr UINT UWM_ILB_NOTIFY = 1126;
constexpr UINT UWM_ILB_SELCHANGE = 4124;
constexpr UINT UWM_ILB_ROWCOMMAND = 4125;
// Button list -> parent: wParam row, lParam column or command value.
constexpr UINT UWM_BTLIST = 3181;
// Caption button -> owner: wParam button id.
constexpr UINT UWM_CAPTIONBUTTON = 5347;

// Button notifications carried in the high word of WM_COMMAND's wParam.
constexpr UINT BN_CLICKED = 0;
constexpr UINT BN_DOUBLECLICKED = 5;
constexpr WPARAM MakeWParam(unsigned low, unsigned high) {
  return static_cast<WPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr unsigned LoWord(WPARAM w) { return static_cast<unsigned>(w & 0xFFFF); }
constexpr unsigned HiWord(WPARAM w) { return static_cast<unsigned>((w >> 16) & 0xFFFF); }

// ---- Owner-draw item states -------------------------------------------------

constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_DEFAULT = 0x0020;
constexpr UINT ODS_HOTLIGHT = 0x0040;
constexpr UINT ODS_INACTIVE = 0x0080;
constexpr UINT ODS_NOACCEL = 0x0100;
// A menu-bar item whose popup is open (the system's private bit).
constexpr UINT ODS_MENUOPEN = 0x0800;
// An item on a vertical menu bar.
constexpr UINT ODS_VERTICALBAR = 0x8000;

constexpr UINT ODA_DRAWENTIRE = 0x1;
constexpr UINT ODA_SELECT = 0x2;
constexpr UINT ODA_FOCUS = 0x4;

// ---- Text formats (DrawText) ------------------------------------------------

constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_EDITCONTROL = 0x2000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_RTLREADING = 0x20000;
constexpr UINT DT_HIDEPREFIX = 0x100000;

// ---- Window styles the toolkit reads ----------------------------------------

constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;

// Button styles of the image button's picture placement.
constexpr DWORD BS_LEFT = 0x100;
constexpr DWORD BS_RIGHT = 0x200;
constexpr DWORD BS_TOP = 0x400;
constexpr DWORD BS_BOTTOM = 0x800;

// Virtual keys the toolkit reacts to.
constexpr int VK_RETURN = 0x0D;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SPACE = 0x20;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_F1 = 0x70;

// The tab and window-system numbers of system-menu commands.
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

}  // namespace ctl
