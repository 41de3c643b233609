/*
 * The items that make up a list row: they place themselves, draw themselves and react to mouse and
 * keys. Layout works from the rectangles of neighbours and anchor, so those items must be laid out
 * first; auto-sized items measure themselves through CalcSize on the way. A press followed by a
 * release runs OnClick, where derived items do their own work and then call the base, which sends
 * UWM_ILB_CHANGED to the list. An accelerator key takes the other path, through Activate, which
 * posts UWM_ILB_COMMAND with the item's id.
 */
#include "reader/controls/list_items.h"

#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "platform/log.h"
#include "platform/process.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"
#include "reader/controls/image_list.h"
#include "reader/controls/items_list.h"
#include "reader/controls/sys_colors.h"

using namespace ctl;

// A distinct address that is never an item.
CILB_Control* const CILB_Control::kAnchorRightEdge = reinterpret_cast<CILB_Control*>(intptr_t{-3});

// The owner may be null: Invalidate then does nothing and EffectiveFont falls back to a default
// font.
CILB_Control::CILB_Control(CItemsListBox* owner) : m_pOwner(owner) {}

// kAnchorRightEdge is only an address with no object behind it, so it must be turned away before
// the count is touched. The last reference deletes the item.
void CILB_Control::Release(CILB_Control* item) {
  if (!item || item == kAnchorRightEdge) return;
  if (--item->m_nRefCount <= 0) delete item;
}

// Takes no reference, so the neighbour must stay alive as long as this item may be laid out.
void CILB_Control::PlaceRightOf(CILB_Control* item) {
  if (item) m_leftNeighbours.push_back(item);
}

void CILB_Control::PlaceBelow(CILB_Control* item) {
  if (item) m_upperNeighbours.push_back(item);
}

// Each call adds one more key; a key of -1 removes them all instead.
void CILB_Control::AddAccelerator(int virtualKey, bool shift, bool ctrl, bool alt) {
  if (virtualKey == -1) {
    m_accelerators.clear();
    return;
  }
  m_accelerators.push_back({virtualKey, shift, ctrl, alt});
}

// The list's font is looked up on every call, so an item without its own font follows a change of
// the list's.
QFont CILB_Control::EffectiveFont() const {
  if (m_pFont) return *m_pFont;
  return m_pOwner ? m_pOwner->ListFont() : QFont();
}

void CILB_Control::Invalidate() {
  if (m_pOwner) m_pOwner->InvalidateList();
}

// Fits the item into R in a fixed order: into the area, then sideways, then down, then the width.
// Left neighbours take precedence, and the anchor counts only when there are none.
void CILB_Control::Layout(const Rect& R) {
  Rect rc = m_rc;
  // Onto the area when it lies left of or above it.
  if (rc.left < R.left) rc = rc.Offset(R.left - rc.left, 0);
  if (rc.top < R.top) rc = rc.Offset(0, R.top - rc.top);
  m_rc = rc;
  CILB_Control* widest = nullptr;
  if (!m_leftNeighbours.empty()) {
    // After every left neighbour.
    for (CILB_Control* n : m_leftNeighbours) {
      // Moves the item only as far as needed: a neighbour ending at 50 with a gap of 4 pushes an
      // item from 10..30 to 54..74, while one starting at 80 stays. widest remembers the neighbour
      // reaching furthest right, for the overflow step below.
      const int minLeft = n->m_rc.right + m_hGap;
      if (m_rc.left < minLeft) m_rc = m_rc.Offset(minLeft - m_rc.left, 0);
      if (!widest || n->m_rc.right > widest->m_rc.right) widest = n;
    }
  } else if (m_pAnchor) {
    // Right edge at the anchor.
    const int X = m_pAnchor == kAnchorRightEdge ? R.right - (m_bRightEdgeGap ? m_anchorGap : 0)
                                                : m_pAnchor->m_rc.left + m_anchorGap;
    // The gap is subtracted from the right edge but added to an anchor item's left. With R.right
    // at 200 and a gap of 5, a fixed item 20 wide lies at 175..195; beside an item at 100, a gap
    // of -4 makes X 96.
    const int w = m_rc.Width();
    if (!m_bAutoSize) {
      m_rc.left = X - w;
      m_rc.right = X;
    } else {
      // CalcSize measures within m_rc, so the rectangle set here decides the room: from R.left
      // when the old width does not fit before X, otherwise from 0 with no height.
      if (X - w < 1)
        m_rc = Rect(R.left, m_rc.top, X, m_rc.bottom);
      else
        m_rc = Rect(0, m_rc.top, X, m_rc.top);  // keeps the row's top margin
      CalcSize();
      // Only the measured width counts; the item is moved to end at X. With X at 190 and a width
      // of 60 it lies at 130..190. If that would start below 0, it is measured again between
      // R.left and X.
      const int sized = m_rc.Width();
      m_rc.left = X - sized;
      m_rc.right = X;
      if (m_rc.left < 0) {
        m_rc.left = R.left;
        m_rc.right = X;
        CalcSize();
      }
    }
  }
  // Below every upper neighbour.
  if (!m_upperNeighbours.empty()) {
    // The lowest neighbour counts: bottoms at 20 and 34 with a gap of 2 give a top of 36. Unlike
    // the sideways step, this can also move the item up.
    int bottom = m_upperNeighbours.front()->m_rc.bottom;
    for (CILB_Control* n : m_upperNeighbours) bottom = std::max(bottom, n->m_rc.bottom);
    const int h = m_rc.Height();
    m_rc.top = bottom + m_vGap;
    m_rc.bottom = m_rc.top + h;
  }
  if (m_bAutoSize && !m_pAnchor) {
    // The text wraps in the room left.
    m_rc.right = R.right;
    CalcSize();
  } else if (!m_bAutoSize && m_rc.right > R.right && widest) {
    // Make room by walking back through the left neighbours.
    const int D = m_rc.right - R.right + (widest->m_rc.right + m_hGap - m_rc.left);
    for (CILB_Control* n = widest; n;) {
      // The first auto-sized neighbour absorbs the shift by giving up width, so nothing left of it
      // moves: 20..180 becomes 20..166 and is measured again. Fixed ones slide left by D, and the
      // walk goes on through each one's first left neighbour only.
      if (n->m_bAutoSize) {
        n->m_rc.right -= D;
        n->CalcSize();
        break;
      }
      n->m_rc = n->m_rc.Offset(-D, 0);
      n = n->m_leftNeighbours.empty() ? nullptr : n->m_leftNeighbours.front();
    }
    m_rc = m_rc.Offset(-D, 0);
  }
}

// A disabled item still answers true but records no press, so the release does not click it.
bool CILB_Control::OnLButtonDown() {
  if (m_bEnabled) {
    m_bPressed = true;
    Invalidate();
  }
  return true;
}

bool CILB_Control::OnLButtonUp() {
  if (m_bEnabled && m_bPressed) OnClick();
  m_bPressed = false;
  Invalidate();
  return true;
}

// The message carries no id. Overrides change their own state first and call this last.
void CILB_Control::OnClick() { SendCtlMessage(m_pOwner, UWM_ILB_CHANGED, 0, 0); }

bool CILB_Control::OnKey(int virtualKey, int, int) {
  if (!m_bEnabled) return false;
  // The modifiers stored with an accelerator are not compared.
  for (const Accelerator& a : m_accelerators)
    if (a.key == virtualKey) {
      Activate();
      return true;
    }
  return false;
}

void CILB_Control::Activate() { PostCtlMessage(m_pOwner, UWM_ILB_COMMAND, static_cast<WPARAM>(m_nId), 0); }

// ---- Check box --------------------------------------------------------------

int CheckBoxThemeState(int check, bool enabled, bool hot, bool pressed) {
  // Disabled is tested before hover, so such a box stays at 4 or 8 whatever the mouse does. Hot
  // and pressed gives 3 unchecked and 7 checked.
  if (!check) {
    if (!enabled) return 4;
    if (!hot) return 1;
    return pressed ? 3 : 2;
  }
  if (!enabled) return 8;
  if (!hot) return pressed ? 1 : 5;
  return pressed ? 7 : 6;
}

void CILB_CheckBox::Draw(QPainter& p) {
  if (ctl::Display().visualStyles && m_pOwner) {
    const int state = CheckBoxThemeState(m_nCheck, m_bEnabled, m_bHot, m_bPressed);
    QStyleOptionButton opt;
    opt.rect = m_rc.ToQRect();
    opt.state = QStyle::State_None;
    if (state != 4 && state != 8) opt.state |= QStyle::State_Enabled;
    // Turns the state number into style flags: 6 becomes enabled, on and hovered, and 7 adds
    // sunken.
    opt.state |= state >= 5 ? QStyle::State_On : QStyle::State_Off;
    if (state == 2 || state == 6) opt.state |= QStyle::State_MouseOver;
    if (state == 3 || state == 7) opt.state |= QStyle::State_Sunken | QStyle::State_MouseOver;
    m_pOwner->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, m_pOwner);
    return;
  }
  // Classic: while pressed it shows the coming state, greyed.
  bool checked = m_nCheck != 0, inactive = !m_bEnabled;
  if (m_bPressed) {
    checked = !checked;
    inactive = true;
  }
  // The box is always 13 pixels, centred in the height: in an item 21 high it starts 4 pixels
  // down.
  const Rect box = Rect::Sized(m_rc.left, m_rc.top + (m_rc.Height() - 13) / 2, 13, 13);
  DrawEdge(p, box, true);
  FillSolid(p, box.Deflate(2, 2), GetSysColor(inactive ? COLOR_BTNFACE : COLOR_WINDOW));
  if (checked)
    DrawGlyph(p, box, Glyph::kCheck, GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT), true);
}

bool CILB_CheckBox::OnMouseEnter() {
  m_bHot = true;
  Invalidate();
  return true;
}

// Dropping the press here means that a release after the mouse has left is no click.
void CILB_CheckBox::OnMouseLeave() {
  m_bHot = false;
  m_bPressed = false;
  Invalidate();
}

// The value flips before the message goes out, so the list's handler already sees the new one.
void CILB_CheckBox::OnClick() {
  m_nCheck = m_nCheck ? 0 : 1;
  CILB_Control::OnClick();
}

// ---- Text and hyperlink -----------------------------------------------------

CILB_Text::CILB_Text(CItemsListBox* owner) : CILB_Control(owner) { m_bAutoSize = true; }

// Measures within the present rectangle, or within the list's client area when it is narrower than
// 6 pixels. Empty text shrinks to nothing at its top left corner. Otherwise the measured size is
// taken if the item had no size yet or the text fits.
void CILB_Text::CalcSize() {
  const Rect bounds = m_rc.Width() >= 6 ? m_rc : (m_pOwner ? m_pOwner->ListClientRect() : m_rc);
  if (m_text.isEmpty()) {
    m_rc = Rect(m_rc.left, m_rc.top, m_rc.left, m_rc.top);
    return;
  }
  const bool wasEmpty = m_rc.IsEmpty();
  const Rect measured = MeasureText(EffectiveFont(), m_text, bounds, m_format);
  if (wasEmpty || m_rc.Width() >= measured.Width()) {
    m_rc = measured;
  } else {
    // Too wide for its place: one line ending in an ellipsis.
    m_format = (m_format & ~DT_WORDBREAK) | DT_END_ELLIPSIS;
    // The width stays and only the height becomes that of one line: a 55-pixel word in a place of
    // 40 keeps the 40. The changed flags are stored in m_format because Draw must use the same
    // ones.
    const Rect line = MeasureText(EffectiveFont(), m_text, bounds, m_format);
    m_rc.top = measured.top;
    m_rc.bottom = measured.top + line.Height();
  }
}

void CILB_Text::Draw(QPainter& p) {
  Rect r = m_rc;
  DrawTextW(&p, EffectiveFont(), m_text, r, m_format, m_bEnabled ? m_color : GetSysColor(COLOR_GRAYTEXT));
}

CILB_Hyperlink::CILB_Hyperlink(CItemsListBox* owner) : CILB_Text(owner) { m_color = 0xFF0000; }

// Null keeps the address set before.
void CILB_Hyperlink::SetUrl(const char16_t* url) {
  if (url) m_url = QString::fromUtf16(url);
}

void CILB_Hyperlink::Draw(QPainter& p) { CILB_Text::Draw(p); }

// False for a disabled link, whose cursor is left alone.
bool CILB_Hyperlink::OnSetCursor() {
  if (!m_bEnabled) return false;
  if (m_pOwner) m_pOwner->SetItemCursor(Qt::PointingHandCursor);
  return true;
}

// The list is told of the click in any case: without an address, and also when opening fails,
// which is only logged.
void CILB_Hyperlink::OnClick() {
  if (!m_url.isEmpty()) {
    std::string error;
    if (!plat::OpenWithDesktop(m_url.toStdString(), &error))
      plat::LogWarning("controls", "link %s: %s", m_url.toUtf8().constData(), error.c_str());
  }
  CILB_Control::OnClick();
}

// ---- PNG button, icon, image ------------------------------------------------

void CILB_PngButton::Draw(QPainter& p) {
  if (!m_pImage || m_pImage->isNull()) return;
  // The image holds three cells below each other at m_stripX: normal, pressed, hot. With a height
  // of 16 they start at 0, 16 and 32. The pressed cell shows only while the mouse is over the
  // button.
  const int w = m_rc.Width(), h = m_rc.Height();
  const Point at{m_rc.left, m_rc.top};
  if (!m_bHot) {
    DrawImageCell(p, *m_pImage, at, Rect::Sized(m_stripX, 0, w, h));
  } else if (m_bPressed) {
    DrawImageCell(p, *m_pImage, at, Rect::Sized(m_stripX, h, w, h));
  } else {
    // Drawn twice over itself, as the original did.
    DrawImageCell(p, *m_pImage, at, Rect::Sized(m_stripX, 2 * h, w, h));
    DrawImageCell(p, *m_pImage, at, Rect::Sized(m_stripX, 2 * h, w, h));
  }
}

bool CILB_PngButton::OnMouseEnter() {
  m_bHot = true;
  Invalidate();
  return true;
}

// As with the check box, leaving the button also cancels a press.
void CILB_PngButton::OnMouseLeave() {
  m_bHot = false;
  m_bPressed = false;
  Invalidate();
}

void CILB_Icon::Draw(QPainter& p) {
  if (!m_icon.isNull())
    m_icon.paint(&p, m_rc.ToQRect(), Qt::AlignCenter, m_bEnabled ? QIcon::Normal : QIcon::Disabled);
}

// A list that is not owned is left alone, so it must outlive the item's last drawing.
CILB_Image::~CILB_Image() {
  if (m_bOwnsList) delete m_pImageList;
}

// Only the corner of the item's rectangle is used; its size does not scale the image.
void CILB_Image::Draw(QPainter& p) {
  if (m_pImageList) m_pImageList->Draw(p, m_nImage, {m_rc.left, m_rc.top}, !m_bEnabled);
}
