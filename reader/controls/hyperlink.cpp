/*
 * Paints two widgets by hand: a text that looks and clicks like a link, and a push button that
 * combines a picture with a caption. The link draws with whichever of its two fonts current_
 * points to; Init creates both, hover events move the pointer, and until Init runs the widget's
 * own font is used. Link and fit settings should be made before Init, which reads them to choose
 * the cursor and size. The button derives its state and picture place on each paint, and asks the
 * theme loader whether to draw a styled or a classic background.
 */
#include "reader/controls/hyperlink.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"
#include "reader/controls/sys_colors.h"

using namespace ctl;

// qApp is null until the application object exists, and testing it first keeps the style from
// being requested too early.
bool CThemeLoader::IsAppThemed() { return qApp && QApplication::style(); }
bool CThemeLoader::IsThemeActive() { return IsAppThemed() && ctl::Display().visualStyles; }

// ---- CHyperlinkStatic -------------------------------------------------------

CHyperlinkStatic::CHyperlinkStatic(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_Hover, true); }

// Before Init the text is only stored, as Init does the fitting itself. Later changes refit at
// once, so height and line count follow the new text.
void CHyperlinkStatic::setText(const QString& text) {
  text_ = text;
  if (m_bFit && fontsCreated_) {
    FitLines();
    FitWidth();
  }
  update();
}

UINT CHyperlinkStatic::Format() const {
  UINT format = m_align;
  if (m_bFit) format |= DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS;
  return format;
}

// The fonts are copied once, so a second call keeps the first call's fonts and underline choice.
// kLinkAlwaysUnderlined works by turning hover switching off, which leaves current_ on link_ for
// good; together with kLinkNoUnderline the text therefore stays without an underline.
void CHyperlinkStatic::Init(int flags) {
  if (!fontsCreated_) {
    normal_ = font();
    link_ = font();
    link_.setUnderline(!(flags & kLinkNoUnderline));
    fontsCreated_ = true;
  }
  if (m_bLink && (flags & kLinkAlwaysUnderlined)) m_bUnderlineOnHover = false;
  current_ = m_bUnderlineOnHover ? &normal_ : &link_;
  if (m_bLink) setCursor(Qt::PointingHandCursor);
  if (m_bFit) {
    FitLines();
    FitWidth();
  }
  update();
}

// Compares the wrapped height with the height of one line at the present width. With 16-pixel
// lines and a maximum of 3, a wrapped height of 40 fits within 48, giving height 40 and 40 / 16 =
// 2 lines; a wrapped height of 80 is cut to 48 and 3 lines.
void CHyperlinkStatic::FitLines() {
  const QFont f = current_ ? *current_ : font();
  const int h1 =
      MeasureText(f, QStringLiteral("one line"), Rect(0, 0, width(), 1000), DT_SINGLELINE).Height();
  const int h = MeasureText(f, text_, Rect(0, 0, width(), 1000), DT_WORDBREAK).Height();
  const int lines = std::max(1, m_nMaxLines);
  // Guards the division below; height and line count then stay as they were.
  if (h1 <= 0) return;
  if (h <= h1 * lines) {
    setFixedHeight(std::max(h, h1));
    m_nLines = std::max(1, h / h1);
  } else {
    setFixedHeight(h1 * lines);
    m_nLines = lines;
  }
}

// Only ever widens the control, up to a sample string's width in the current font; a wider control
// is left alone.
void CHyperlinkStatic::FitWidth() {
  const QFont f = current_ ? *current_ : font();
  const int minimum =
      MeasureText(f, QStringLiteral("wwwwwwwwwwwwwwwwwwww"), Rect(0, 0, 10000, 1000), DT_SINGLELINE).Width();
  if (width() < minimum) resize(minimum, height());
}

void CHyperlinkStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFont f = current_ ? *current_ : font();
  Rect r(0, 0, width(), height());
  const UINT format = Format() | DT_NOPREFIX;
  if (!isEnabled()) {
    // The white copy lies one pixel down and right and is drawn first, so the grey text on top
    // looks engraved.
    Rect shadow = r.Offset(1, 1);
    DrawTextW(&p, f, text_, shadow, format, RGB(255, 255, 255));
    DrawTextW(&p, f, text_, r, format, GetSysColor(COLOR_GRAYTEXT));
    return;
  }
  // A COLORREF holds blue in its high byte, so 0xFF0000 is blue, not red.
  const COLORREF colour = m_bLink ? 0xFF0000 : FromQColor(palette().color(QPalette::WindowText));
  DrawTextW(&p, f, text_, r, format, colour);
}

void CHyperlinkStatic::enterEvent(QEnterEvent* e) {
  tracking_ = true;
  // Without the fontsCreated_ test, hovering before Init would select a default-constructed font
  // instead of the widget's own.
  if (m_bUnderlineOnHover && m_bLink && fontsCreated_) {
    current_ = &link_;
    update();
  }
  QWidget::enterEvent(e);
}

void CHyperlinkStatic::leaveEvent(QEvent* e) {
  tracking_ = false;
  if (m_bUnderlineOnHover && m_bLink && fontsCreated_) {
    current_ = &normal_;
    update();
  }
  QWidget::leaveEvent(e);
}

void CHyperlinkStatic::mouseReleaseEvent(QMouseEvent* e) {
  // A release outside the control sends nothing, so a click can be abandoned by dragging away.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && notify_ && isEnabled())
    SendCtlMessage(parentWidget(), WM_COMMAND, MakeWParam(static_cast<unsigned>(CtlId(this)), 0),
                   reinterpret_cast<LPARAM>(this));
  QWidget::mouseReleaseEvent(e);
}

// ---- CImageButtonWithStyle --------------------------------------------------

CImageButtonWithStyle::CImageButtonWithStyle(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_Hover, true);
  setFocusPolicy(Qt::StrongFocus);
}

void CImageButtonWithStyle::SetIcon(const QIcon& icon) {
  icon_ = icon;
  isBitmap_ = false;
  update();
}

void CImageButtonWithStyle::SetBitmap(const QImage& image) {
  bitmap_ = image;
  isBitmap_ = true;
  update();
}

// The order of tests sets the priority: a pressed button under the mouse gives 3, not 2, and a
// focused one under the mouse gives 2, not 5.
int CImageButtonWithStyle::ThemeState() const {
  if (!isEnabled()) return 4;
  if (isDown()) return 3;
  if (hover_) return 2;
  if (default_) return 5;
  if (hasFocus()) return 5;
  return 1;
}

// A 100 x 30 button leaves an area from (4, 3) to (96, 27). A 16 x 16 icon is centred at x = 4 +
// (92 - 16) / 2 = 42 and y = 3 + (24 - 16) / 2 = 7; BS_LEFT moves it to x = 4 and BS_RIGHT to 80.
// A picture wider than the area starts at its left edge, so that centring can't push it out on
// that side.
Rect CImageButtonWithStyle::PictureRect(int w, int h) const {
  const Rect area = Rect(0, 0, w, h).Deflate(4, 3);
  QSize size = isBitmap_ ? bitmap_.size() : (icon_.isNull() ? QSize() : icon_.actualSize(QSize(16, 16)));
  // The empty rectangle still has a position: paintEvent then starts the caption at 4 + 5 = 9.
  if (size.isEmpty()) return Rect(area.left, area.top, area.left, area.top);
  const int pw = size.width(), ph = std::min(size.height(), area.Height());
  int x = area.left + (area.Width() - pw) / 2;
  if ((style_ & BS_LEFT) || area.Width() < pw)
    x = area.left;
  else if (style_ & BS_RIGHT)
    x = area.right - pw;
  int y = area.top + (area.Height() - ph) / 2;
  if (style_ & BS_TOP)
    y = area.top;
  else if (style_ & BS_BOTTOM)
    y = area.bottom - ph;
  return Rect::Sized(x, y, pw, ph);
}

QSize CImageButtonWithStyle::sizeHint() const {
  const Rect caption = MeasureText(font(), text(), Rect(0, 0, 1000, 100), DT_SINGLELINE);
  const int picture = isBitmap_ ? bitmap_.width() : 16;
  // A 40 x 13 caption beside an icon asks for 16 + 45 + 16 = 77 by max(24, 23) = 24. The 5-pixel
  // gap is dropped when there is no caption.
  return QSize(picture + (caption.Width() > 0 ? caption.Width() + 5 : 0) + 16,
               std::max(24, caption.Height() + 10));
}

void CImageButtonWithStyle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Rect item(0, 0, width(), height());
  if (CThemeLoader::IsAppThemed() && CThemeLoader::IsThemeActive()) {
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = rect();
    const int state = ThemeState();
    // initFrom sets flags from the widget itself. They are cleared so that ThemeState alone
    // decides between hot and pressed, and focus is shown by the rectangle drawn below.
    opt.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_HasFocus);
    if (state == 2) opt.state |= QStyle::State_MouseOver;
    if (state == 3) opt.state |= QStyle::State_Sunken;
    if (default_) opt.features |= QStyleOptionButton::DefaultButton;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, this);
    if (hasFocus()) DrawFocusRect(p, item.Deflate(3, 3));
  } else {
    FillSolid(p, item, GetSysColor(COLOR_BTNFACE));
    Rect edge = item;
    if (default_ || hasFocus()) {
      FrameRect(p, item, RGB(0, 0, 0));
      // The edge moves inside the black frame, which it would otherwise paint over.
      edge = item.Deflate(1, 1);
    }
    DrawEdge(p, edge, isDown());
    if (hasFocus()) DrawFocusRect(p, item.Deflate(4, 4));
  }
  const Rect pic = PictureRect(width(), height());
  if (isBitmap_) {
    if (!bitmap_.isNull()) {
      // The saved state keeps the reduced opacity away from the caption drawn afterwards.
      p.save();
      if (!isEnabled()) p.setOpacity(0.4);
      p.drawImage(QPoint(pic.left, pic.top), bitmap_);
      p.restore();
    }
  } else if (!icon_.isNull()) {
    icon_.paint(&p, pic.ToQRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
  }
  if (!text().isEmpty()) {
    // Only the measured height is used, to centre the caption vertically.
    const Rect measured = MeasureText(font(), text(), item, DT_SINGLELINE | DT_CENTER);
    const int x = isBitmap_ ? 5 : pic.right + 5;
    Rect r(x, (height() - measured.Height()) / 2, width(), height());
    if (!isEnabled()) {
      Rect shadow = r.Offset(1, 1);
      DrawTextW(&p, font(), text(), shadow, DT_SINGLELINE, GetSysColor(COLOR_INACTIVECAPTION));
      DrawTextW(&p, font(), text(), r, DT_SINGLELINE, GetSysColor(COLOR_INACTIVECAPTIONTEXT));
    } else {
      DrawTextW(&p, font(), text(), r, DT_SINGLELINE, GetSysColor(COLOR_WINDOWTEXT));
    }
  }
}

void CImageButtonWithStyle::enterEvent(QEnterEvent* e) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void CImageButtonWithStyle::leaveEvent(QEvent* e) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}
