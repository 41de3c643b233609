// The control toolkit's vocabulary: colours as COLORREF (0x00BBGGRR),
// rectangles with exclusive right and bottom edges, and the numbers the
// reader's windows share with the toolkit (messages, item states, text
// formats, menu flags, window styles). The numbers keep their Windows values
// so that stored data and the reader's message tables stay meaningful.
#pragma once

#include <QRect>
#include <algorithm>
#include <cstdint>

#include "platform/win_constants.h"

namespace ctl {

// The system's numbers (messages, keys, menu flags, owner-draw states, text
// formats, styles) as the toolkit speaks of them.
using namespace plat::win;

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

// ---- Owner-draw item states beyond the system's ----------------------------

// A menu-bar item whose popup is open (the system's private bit).
constexpr UINT ODS_MENUOPEN = 0x0800;
// An item on a vertical menu bar.
constexpr UINT ODS_VERTICALBAR = 0x8000;

}  // namespace ctl
