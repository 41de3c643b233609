/*
 * Draws and operates dialogs whose caption, frame and background belong to the program, not the
 * window manager. WindowFrame turns style words and a size into rectangles, and painting, hit
 * testing and button layout work from these, so they agree. CGradDialog gets the look by
 * inheritance, GradSkin puts it on another dialog as an event filter, and both paint through
 * PaintCaptionAndFrame. Mouse events update the caption buttons' state, and a completed click
 * becomes a caption command. Strip geometry must be set before the buttons are laid out, because
 * their rectangles take their size from it.
 */
#include "reader/controls/grad_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/log.h"
#include "platform/message_box.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"
#include "reader/controls/fonts.h"
#include "reader/controls/sys_colors.h"
#include "reader/controls/window_place.h"
#include "reader/core/language.h"

namespace ctl {

// ---- Parent background ------------------------------------------------------

bool CParentBkgnd::Fill(QPainter& p, const Rect& r) const {
  if (!brush) return false;
  p.save();
  // A control at x = 40 in the parent's client area gets origin -40, so its own column 0 shows the
  // pattern's column 40 and no seam appears. Save and restore keep the shifted origin from leaking
  // into the caller's later fills.
  p.setBrushOrigin(-offset.left, mode == 1 ? 0 : -offset.top);
  p.fillRect(r.ToQRect(), *brush);
  p.restore();
  return true;
}

bool CParentBkgnd::OnMessage(MessageEvent& m) {
  if (m.message != UWM_PARENTBKGND) return false;
  // The rectangle is copied because the sender passes the address of a local variable. The brush
  // is kept as a bare pointer, so its owner must outlive this record or send again.
  const auto* rect = reinterpret_cast<const Rect*>(m.lParam);
  Set(reinterpret_cast<const QBrush*>(m.wParam), rect ? *rect : Rect());
  m.result = 1;
  m.handled = true;
  return true;
}

QPoint ClientOrigin(const QWidget* w) {
  if (auto* d = dynamic_cast<const CGradDialog*>(w)) {
    // Widget coordinates of a gradient dialog start at the window's corner, caption included, so
    // its client area begins at a nonzero offset.
    const Rect c = d->ClientRect();
    return QPoint(c.left, c.top);
  }
  return QPoint(0, 0);
}

void SendParentBkgnd(const QBrush* brush, QWidget* parent, QWidget* child, Point extra, bool parentOnly) {
  if (!parent || !child || !brush) return;
  const QPoint origin = ClientOrigin(parent);
  const QRect g = child->geometry();
  // geometry() counts from the parent's widget corner. With a client area starting at (3, 23), a
  // child at (20, 50) becomes (17, 27), which is its place on the brush.
  Rect r = Rect::FromQRect(g).Offset(-origin.x(), -origin.y());
  if (!parentOnly) {
    // Here the brush belongs to the grandparent, so the parent's own position is added. A parent
    // without a parent contributes nothing, but `extra` still counts.
    if (QWidget* grand = parent->parentWidget()) {
      const QPoint go = ClientOrigin(grand);
      r = r.Offset(parent->x() - go.x(), parent->y() - go.y());
    }
    r = r.Offset(extra.x, extra.y);
  }
  // `r` lives only until this call returns, so a receiver must copy it and not keep the pointer.
  SendCtlMessage(child, UWM_PARENTBKGND, reinterpret_cast<WPARAM>(brush), reinterpret_cast<LPARAM>(&r));
}

// ---- Gradient brush ---------------------------------------------------------

void CGradientBrush::SetGradient(const Rect& r, COLORREF left, COLORREF right) {
  rect_ = r;
  left_ = left;
  right_ = right;
  // Rebuilds even for an unchanged rectangle, since the colours may differ; Resize compares the
  // rectangle alone.
  Rebuild();
}

void CGradientBrush::Resize(const Rect& r) {
  // An empty rectangle, as from a window squeezed to nothing, leaves the last usable pattern in
  // place.
  if (r == rect_ || r.IsEmpty()) return;
  rect_ = r;
  Rebuild();
}

std::array<int, 3> CGradientBrush::Vertex(int index) const {
  // Index 0 is the left colour and any other index the right. A channel of 235 comes out as 235 *
  // 65280 / 255 = 60160.
  const COLORREF c = index == 0 ? left_ : right_;
  return {VertexChannel(GetRValue(c)), VertexChannel(GetGValue(c)), VertexChannel(GetBValue(c))};
}

void CGradientBrush::Rebuild() {
  // Nothing is built for an empty rectangle, so created_ stays false until a first rectangle with
  // an area arrives.
  if (rect_.IsEmpty()) return;
  QImage row(rect_.Width(), 1, QImage::Format_RGB32);
  QPainter p(&row);
  DrawGradient(p, Rect(0, 0, rect_.Width(), 1), left_, right_, true);
  // Painting has to finish before the image is handed to the brush.
  p.end();
  // Assigns into the same QBrush object, so pointers to it that children hold stay valid and show
  // the new pattern.
  brush_ = QBrush(row);
  created_ = true;
  ++builds_;
}

// ---- Caption button ---------------------------------------------------------

void CCaptionButton::SetStrip(int stripX, int columnWidth, int rowPitch, int cellWidth, int cellHeight,
                              int disabledX) {
  stripX_ = stripX;
  columnWidth_ = columnWidth;
  rowPitch_ = rowPitch;
  cellWidth_ = cellWidth;
  cellHeight_ = cellHeight;
  disabledX_ = disabledX;
}

void CCaptionButton::SetVisible(int cmd) {
  if (cmd == 0)
    visible_ = false;
  else if (cmd == 5)
    visible_ = true;
}

bool CCaptionButton::OnButtonUp(int x, int y) {
  // The click is decided before pressed_ is cleared. A release outside the button still clears it,
  // which is how a user cancels a press by dragging away.
  const bool click = rect_.Contains(x, y) && pressed_ && enabled_;
  pressed_ = false;
  return click;
}

int CCaptionButton::CellState() const {
  // A pressed button that the pointer has left shows the normal cell, since hover is tested first.
  if (!enabled_ || !hover_) return 0;
  return pressed_ ? 1 : 2;
}

Rect CCaptionButton::SourceCell() const {
  // A hovered close button of the normal strip has x = 54 and state 2 with pitch 17, so its cell
  // starts at (54, 34) and measures 26 by 16. A disabled button uses row 0 of its own column.
  const int x = enabled_ ? stripX_ : disabledX_;
  return Rect::Sized(x, CellState() * rowPitch_, cellWidth_, cellHeight_);
}

void CCaptionButton::Draw(QPainter& p, const QImage& strip) const {
  // A cell width of 0 means SetStrip was never called, as for the hidden buttons of a plain
  // dialog.
  if (!visible_ || strip.isNull() || cellWidth_ <= 0) return;
  const Rect src = SourceCell();
  // A disabled column of -1 means there is no such picture, so a disabled button of that kind
  // draws nothing.
  if (src.left < 0) return;
  DrawImageCell(p, strip, {rect_.left, rect_.top}, src);
}

// ---- Caption geometry -------------------------------------------------------

int WindowFrame::FrameX() const {
  // The sizing border wins over the dialog frame. Either WS_CAPTION or WS_BORDER bits give the
  // dialog frame, whereas HasCaption needs the whole WS_CAPTION mask, so a bordered window may
  // have a frame and no caption.
  if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
  if (style & (WS_CAPTION | WS_BORDER)) return GetSystemMetrics(SM_CXDLGFRAME);
  return 0;
}

int WindowFrame::FrameY() const {
  if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CYFRAME);
  if (style & (WS_CAPTION | WS_BORDER)) return GetSystemMetrics(SM_CYDLGFRAME);
  return 0;
}

int WindowFrame::CaptionHeight() const {
  if (!HasCaption()) return 0;
  return GetSystemMetrics(IsToolWindow() ? SM_CYSMCAPTION : SM_CYCAPTION);
}

Rect WindowFrame::CaptionRect(bool inner) const {
  const int fx = FrameX(), fy = FrameY(), ch = CaptionHeight();
  // For width 400, frame 3, caption 20 and border 1, the outer form is (0, 0, 400, 23) and the
  // inner one (3, 3, 397, 22).
  if (!inner) return Rect(0, 0, width, fy + ch);
  return Rect(fx, fy, width - fx, fy + ch - GetSystemMetrics(SM_CYBORDER));
}

Rect WindowFrame::ClientRect() const {
  const int fx = FrameX(), fy = FrameY();
  // With the same metrics and a height of 300 this gives (3, 23, 397, 297). A window smaller than
  // its frame yields an inverted rectangle, so callers that need a real size clamp it.
  return Rect(fx, fy + CaptionHeight(), width - fx, height - fy);
}

Rect WindowFrame::MenuBarRect() const {
  const int fx = FrameX(), fy = FrameY();
  // Two border heights separate the menu from the caption: frame 3, caption 20 and border 1 put
  // the top at 25.
  const int top = fy + CaptionHeight() + 2 * GetSystemMetrics(SM_CYBORDER);
  return Rect(fx, top, width - fx, top + GetSystemMetrics(SM_CYMENU) - GetSystemMetrics(SM_CYBORDER));
}

Rect OffsetRectInverse(const Rect& r, int x, int y) { return r.Offset(-x, -y); }

void LayoutCaptionButtons(const WindowFrame& frame, CCaptionButton& close, CCaptionButton& maximize,
                          CCaptionButton& minimize) {
  const Rect caption = frame.CaptionRect(false);
  // The cell sizes must already be set. In a caption 400 wide and 23 high with cells of 26 by 16,
  // the step is 29, the top is 3, and the buttons start at x = 371, 342 and 313.
  const int step = close.CellWidth() + 3;
  const int top = (caption.Height() - close.CellHeight()) / 2;
  const int x = caption.right - 3 - close.CellWidth();
  close.MoveTo(x, top);
  maximize.MoveTo(x - step, top);
  minimize.MoveTo(x - 2 * step, top);
}

std::array<COLORREF, 4> CaptionColours(bool active) {
  // A COLORREF holds red in its lowest byte, so 0x4A4948 has red 0x48 and blue 0x4A.
  if (active) return {0x878786, 0x4A4948, 0x1F1D1B, 0x151413};
  return {0xA7A7A6, 0x848382, 0x61605F, 0x4C4C4C};
}

void PaintCaptionAndFrame(QPainter& p, const WindowFrame& f, bool active, const QString& title,
                          const QIcon& icon, const QFont& font, const CPngResource& strip,
                          std::initializer_list<const CCaptionButton*> buttons, qreal ratio,
                          const std::function<void(QPainter&)>& extra) {
  const std::array<COLORREF, 4> c = CaptionColours(active);
  const Rect outer = f.CaptionRect(false);
  if (f.HasCaption() && !outer.IsEmpty()) {
    // Composed at the screen's pixel density: on a high-density screen the
    // title and the buttons (their "@2x" drawing) stay sharp.
    QImage caption(qRound(outer.Width() * ratio), qRound(outer.Height() * ratio),
                   QImage::Format_ARGB32_Premultiplied);
    // Must precede the painter, so that everything below is drawn in logical units. At ratio 2 a
    // caption of 400 by 23 is an image of 800 by 46 pixels.
    caption.setDevicePixelRatio(ratio);
    QPainter cp(&caption);
    // The upper band takes 40 percent, rounded down: a height of 23 splits at row 9, and the lower
    // band begins on that same row, leaving no gap.
    const int split = static_cast<int>(outer.Height() * 0.4);
    DrawGradient(cp, Rect(0, 0, outer.Width(), split), c[0], c[1], false);
    DrawGradient(cp, Rect(0, split, outer.Width(), outer.Height()), c[2], c[3], false);
    int textX = 10;
    if (!icon.isNull()) {
      icon.paint(&cp, QRect(10, (outer.Height() - 16) / 2, 16, 16));
      // Past the icon: 10 of margin, 16 of picture and 5 of space.
      textX = 31;
    }
    // The text is measured first because only its top is shifted to centre it; the rectangle's
    // bottom stays at the caption's height.
    const Rect measured =
        MeasureText(font, title, Rect(0, 0, outer.Width(), outer.Height()), DT_SINGLELINE | DT_NOPREFIX);
    Rect text(textX, (outer.Height() - measured.Height()) / 2, outer.Width(), outer.Height());
    DrawTextW(&cp, font, title, text, DT_SINGLELINE | DT_NOPREFIX, RGB(255, 255, 255));
    for (const CCaptionButton* b : buttons) b->Draw(cp, strip.image(ratio));
    // Runs last, so what a dialog adds lies over the title and buttons, in the caption's
    // coordinates.
    if (extra) extra(cp);
    cp.end();
    p.drawImage(QPoint(0, 0), caption);
  }
  // The frame around the client area, in the lower band's last colour.
  const Rect client = f.ClientRect();
  const QColor edge = ToQColor(c[3]);
  // The side strips start under the caption so as not to paint over it. Without a caption they
  // start at 0, and the last fill adds the top edge.
  const int top = f.HasCaption() ? outer.bottom : 0;
  p.fillRect(QRect(0, top, client.left, f.height - top), edge);
  p.fillRect(QRect(client.right, top, f.width - client.right, f.height - top), edge);
  p.fillRect(QRect(0, client.bottom, f.width, f.height - client.bottom), edge);
  if (!f.HasCaption()) p.fillRect(QRect(0, 0, f.width, client.top), edge);
}

}  // namespace ctl

using namespace ctl;

// ---- CGradDialog ------------------------------------------------------------

namespace {
// The client background's two grays (left, right).
constexpr COLORREF kClientLeft = 0xEBEBEB;
constexpr COLORREF kClientRight = 0xC7C7C7;
// Geometry of the caption strips: strip x, column width, row pitch, cell
// width, cell height, disabled strip x.
struct StripGeometry {
  // The pitch may exceed the cell height: 17 against 16 leaves one unused row between states. A
  // disabledX of -1 marks a button without a disabled picture.
  int x, column, pitch, w, h, disabledX;
};
constexpr StripGeometry kClose{54, 27, 17, 26, 16, -1};
constexpr StripGeometry kMaximize{81, 27, 17, 26, 16, 135};
constexpr StripGeometry kMinimize{0, 27, 17, 26, 16, -1};
constexpr StripGeometry kToolClose{28, 14, 14, 14, 14, -1};
constexpr int kRestoreX = 27;
// Repeats kMaximize.x, and the two must stay equal, or the button would change its picture after
// one maximize and restore.
constexpr int kMaximizeX = 81;
}  // namespace

CGradDialog::CGradDialog(int templateId, QWidget* parent) : CDialogBase(templateId, parent) {
  // Without tracking, Qt reports moves only while a button is held, and the caption buttons would
  // not light up on hover.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover, true);
  ApplyFrame();
}

CGradDialog::~CGradDialog() = default;

void CGradDialog::SetWindowStyle(DWORD style, DWORD exStyle) {
  frame_.style = style;
  frame_.exStyle = exStyle;
  // Refreshes the flags and margins only. The strip and the set of buttons are chosen once in
  // OnInitDialog, so a later style change does not reach them.
  ApplyFrame();
}

void CGradDialog::MakeChild() {
  // Set before ApplyFrame, which would otherwise turn the panel back into a top-level dialog.
  child_ = true;
  frame_.style &= ~(WS_CAPTION | WS_THICKFRAME | WS_BORDER);
  setWindowFlags(Qt::Widget);
  ApplyFrame();
}

void CGradDialog::ApplyFrame() {
  // Replaces only the window type and keeps hints such as staying on top. Qt hides a window whose
  // flags change, so a visible dialog would need showing again.
  if (!child_) setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog | Qt::FramelessWindowHint);
  const WindowFrame f = Frame();
  const Rect c = f.ClientRect();
  // Keeps layouts out of the caption and frame. The margins depend on the style but not on the
  // size, so they can be set before the dialog has its final size.
  setContentsMargins(c.left, c.top, f.FrameX(), f.FrameY());
}

WindowFrame CGradDialog::Frame() const {
  WindowFrame f = frame_;
  // frame_ holds the styles only; the size is read afresh each time, so no resize can leave it
  // stale.
  f.width = width();
  f.height = height();
  return f;
}

CCaptionButton& CGradDialog::CaptionButton(int id) {
  if (id == kCaptionMaximize) return maximize_;
  if (id == kCaptionMinimize) return minimize_;
  // An unknown id also yields the close button.
  return close_;
}

bool CGradDialog::OnInitDialog() {
  captionFont_ = CaptionFont();
  const bool tool = frame_.IsToolWindow();
  strip_.Load(tool ? kPngToolCaptionStrip : kPngCaptionStrip, "PNG");
  if (tool) {
    close_.SetStrip(kToolClose.x, kToolClose.column, kToolClose.pitch, kToolClose.w, kToolClose.h,
                    kToolClose.disabledX);
    maximize_.SetVisible(0);
    minimize_.SetVisible(0);
  } else {
    close_.SetStrip(kClose.x, kClose.column, kClose.pitch, kClose.w, kClose.h, kClose.disabledX);
    // The minimize style decides whether the pair appears at all, and the maximize style only
    // enables its button. A dialog with WS_MINIMIZEBOX alone therefore shows maximize in its
    // disabled column, 135.
    if (frame_.style & WS_MINIMIZEBOX) {
      maximize_.SetStrip(kMaximize.x, kMaximize.column, kMaximize.pitch, kMaximize.w, kMaximize.h,
                         kMaximize.disabledX);
      minimize_.SetStrip(kMinimize.x, kMinimize.column, kMinimize.pitch, kMinimize.w, kMinimize.h,
                         kMinimize.disabledX);
      maximize_.SetEnabled((frame_.style & WS_MAXIMIZEBOX) != 0);
    } else {
      maximize_.SetVisible(0);
      minimize_.SetVisible(0);
    }
  }
  // Clamped to 1 because an empty rectangle would leave the brush without a pattern.
  brush_.SetGradient(Rect(0, 0, std::max(1, ClientRect().Width()), std::max(1, ClientRect().Height())),
                     kClientLeft, kClientRight);
  caption_ = windowTitle().toStdU16String();
  // Comes after the SetStrip calls, whose cell sizes it reads.
  LayoutCaptionButtons();
  return true;
}

void CGradDialog::LayoutCaptionButtons() { ctl::LayoutCaptionButtons(Frame(), close_, maximize_, minimize_); }

void CGradDialog::RedrawCaptionButtons() { update(Frame().CaptionRect(false).ToQRect()); }

// The child receives its place as of this call, so it has to be sent again once the child moves
// within the dialog.
void CGradDialog::SendParentBkgndTo(QWidget* child) { SendParentBkgnd(&brush_.Brush(), this, child); }

int CGradDialog::HitTest(int x, int y) {
  // Buttons come first because they lie inside the caption, which would otherwise claim the point.
  if (close_.IsVisible() && close_.GetRect().Contains(x, y)) return kHitCloseButton;
  if (maximize_.IsVisible() && maximize_.GetRect().Contains(x, y)) return kHitMaxButton;
  if (minimize_.IsVisible() && minimize_.GetRect().Contains(x, y)) return kHitMinButton;
  // Any nonzero answer of a derived dialog wins, even over the client area and the sizing edges.
  if (int hook = HitTestHook(x, y)) return hook;
  const WindowFrame f = Frame();
  if (!Rect(0, 0, f.width, f.height).Contains(x, y)) return HTNOWHERE;
  if (f.ClientRect().Contains(x, y)) return HTCLIENT;
  if (frame_.style & WS_THICKFRAME) {
    // Corners reach 8 pixels beyond the frame to make them easier to grab. With a frame of 4, the
    // point (9, 2) is on the top edge and left of 12, so it counts as top left.
    const int fx = f.FrameX(), fy = f.FrameY(), corner = fx + 8;
    const bool left = x < fx, right = x >= f.width - fx, top = y < fy, bottom = y >= f.height - fy;
    const bool nearLeft = x < corner, nearRight = x >= f.width - corner;
    const bool nearTop = y < corner, nearBottom = y >= f.height - corner;
    // Corners are tested before plain edges, since a corner point also satisfies an edge test.
    if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  // Tested after the sizing edges, because the outer caption rectangle begins at the window's top
  // and covers the upper border.
  if (f.HasCaption() && f.CaptionRect(false).Contains(x, y)) return HTCAPTION;
  return HTBORDER;
}

bool CGradDialog::InNonClient(int x, int y) const {
  const WindowFrame f = Frame();
  return Rect(0, 0, f.width, f.height).Contains(x, y) && !f.ClientRect().Contains(x, y);
}

void CGradDialog::NcMouseLeave() {
  tracking_ = false;
  // Clears the pressed state as well as hover, so a press dragged into the client area no longer
  // counts as a click.
  close_.ResetState();
  maximize_.ResetState();
  minimize_.ResetState();
  OnNcMouseLeaveHook();
  RedrawCaptionButtons();
}

void CGradDialog::mouseMoveEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
  if (!InNonClient(x, y)) {
    // tracking_ records that the pointer was last over the caption or frame, so the leave handling
    // runs once per crossing and not on every client move.
    if (tracking_) NcMouseLeave();
    QDialog::mouseMoveEvent(e);
    return;
  }
  tracking_ = true;
  close_.OnMouseMove(x, y);
  maximize_.OnMouseMove(x, y);
  minimize_.OnMouseMove(x, y);
  OnNcMouseMoveHook(HitTest(x, y), x, y);
  RedrawCaptionButtons();
}

void CGradDialog::mousePressEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
  if (e->button() != Qt::LeftButton || !InNonClient(x, y)) {
    QDialog::mousePressEvent(e);
    return;
  }
  // Each button checks its own rectangle, so at most the one under the pointer becomes pressed.
  close_.OnButtonDown(x, y);
  maximize_.OnButtonDown(x, y);
  minimize_.OnButtonDown(x, y);
  const int hit = HitTest(x, y);
  OnNcLButtonDownHook(hit, x, y);
  RedrawCaptionButtons();
  // The window manager moves and sizes the frameless window.
  QWindow* w = window()->windowHandle();
  // There is no native handle before the window is created, and a child panel must not drag the
  // window that contains it.
  if (!w || child_) return;
  // The caption buttons' codes fall to the default, so pressing one does not start a move.
  switch (hit) {
    case HTCAPTION:
      w->startSystemMove();
      break;
    case HTLEFT:
      w->startSystemResize(Qt::LeftEdge);
      break;
    case HTRIGHT:
      w->startSystemResize(Qt::RightEdge);
      break;
    case HTTOP:
      w->startSystemResize(Qt::TopEdge);
      break;
    case HTBOTTOM:
      w->startSystemResize(Qt::BottomEdge);
      break;
    case HTTOPLEFT:
      w->startSystemResize(Qt::TopEdge | Qt::LeftEdge);
      break;
    case HTTOPRIGHT:
      w->startSystemResize(Qt::TopEdge | Qt::RightEdge);
      break;
    case HTBOTTOMLEFT:
      w->startSystemResize(Qt::BottomEdge | Qt::LeftEdge);
      break;
    case HTBOTTOMRIGHT:
      w->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
      break;
    default:
      break;
  }
}

void CGradDialog::mouseReleaseEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
  if (e->button() != Qt::LeftButton) {
    QDialog::mouseReleaseEvent(e);
    return;
  }
  // Every visible button gets the release wherever it happens, to clear its pressed state. A click
  // travels as UWM_CAPTIONBUTTON and WindowProc passes it to OnCaptionButton.
  for (CCaptionButton* b : {&close_, &maximize_, &minimize_})
    if (b->IsVisible() && b->OnButtonUp(x, y)) SendCtlMessage(this, UWM_CAPTIONBUTTON, b->Id(), 0);
  OnNcLButtonUpHook(HitTest(x, y), x, y);
  RedrawCaptionButtons();
}

void CGradDialog::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  // HitTest has already ruled out the buttons and sizing edges, so only the bare caption toggles
  // the size, and only where the maximize button could do so.
  if (HitTest(pt.x(), pt.y()) == HTCAPTION && maximize_.IsVisible() && maximize_.IsEnabled()) {
    OnCaptionButton(kCaptionMaximize, 0);
    return;
  }
  QDialog::mouseDoubleClickEvent(e);
}

void CGradDialog::leaveEvent(QEvent* e) {
  if (tracking_) NcMouseLeave();
  QDialog::leaveEvent(e);
}

void CGradDialog::OnCaptionButton(int id, LPARAM lParam) {
  switch (id) {
    case kCaptionClose:
      close_.ResetState();
      close();
      break;
    case kCaptionMaximize:
      // The state is reset first because the window changes size and the button moves from under
      // the pointer.
      maximize_.ResetState();
      if (isMaximized()) {
        showNormal();
        // The picture names the next action: a restored window offers maximize, a maximized one
        // offers restore.
        maximize_.SetStripX(kMaximizeX);
      } else {
        showMaximized();
        maximize_.SetStripX(kRestoreX);
      }
      break;
    case kCaptionMinimize:
      minimize_.ResetState();
      showMinimized();
      break;
    default:
      break;
  }
  // Derived dialogs are told after the standard action has run, and for unknown ids too.
  OnCaptionButtonHook(id, lParam);
  RedrawCaptionButtons();
}

bool CGradDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == UWM_CAPTIONBUTTON) {
    OnCaptionButton(static_cast<int>(wParam), lParam);
    *result = 1;
    return true;
  }
  return CDialogBase::WindowProc(message, wParam, lParam, result);
}

bool CGradDialog::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::WindowTitleChange:
      // The caption shows the title; the system never draws its own.
      caption_ = windowTitle().toStdU16String();
      update(Frame().CaptionRect(false).ToQRect());
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      active_ = e->type() == QEvent::WindowActivate;
      update(Frame().CaptionRect(false).ToQRect());
      break;
    default:
      break;
  }
  // The cases above only note the change; the event still goes on to the base class.
  return CDialogBase::event(e);
}

void CGradDialog::resizeEvent(QResizeEvent* e) {
  const Rect c = ClientRect();
  // The pattern spans the client width once, so it has to follow the new size before the repaint.
  brush_.Resize(Rect(0, 0, c.Width(), c.Height()));
  CDialogBase::resizeEvent(e);
  // The buttons are placed from the right edge, so a new width moves them.
  LayoutCaptionButtons();
  update();
}

void CGradDialog::moveEvent(QMoveEvent* e) {
  CDialogBase::moveEvent(e);
  LayoutCaptionButtons();
}

void CGradDialog::OnNcPaint(QPainter& p) {
  PaintCaptionAndFrame(p, Frame(), active_, QString::fromStdU16String(caption_), windowIcon(), captionFont_,
                       strip_, {&close_, &maximize_, &minimize_}, devicePixelRatioF(),
                       [this](QPainter& cp) { DrawCaptionExtra(cp); });
}

void CGradDialog::PaintFrame(QPainter& p) {
  OnNcPaint(p);
  const Rect client = ClientRect();
  OnPaintBackground(p);
  if (brush_.IsCreated()) {
    p.save();
    // Aligns the pattern with the client corner, the same point from which SendParentBkgnd
    // measures children, so both gradients meet.
    p.setBrushOrigin(client.left, client.top);
    p.fillRect(client.ToQRect(), brush_.Brush());
    p.restore();
  }
}

void CGradDialog::paintEvent(QPaintEvent*) {
  EnsureInitialized();
  QPainter p(this);
  PaintFrame(p);
}

// ---- The skin of other dialogs ----------------------------------------------------

namespace {

// The look of a gradient dialog on a dialog of another kind, as an event
// filter of that dialog: it paints the caption, the frame and the client
// background before the dialog paints, and takes the caption's mouse.
class GradSkin : public QObject {
 public:
  // Being a child of the dialog, the skin is deleted with it, and IsSkinnedAsGradDialog can find
  // it among the children.
  explicit GradSkin(QWidget* dialog) : QObject(dialog), dialog_(dialog) {
    font_ = CaptionFont();
    strip_.Load(kPngCaptionStrip, "PNG");
    close_.SetStrip(kClose.x, kClose.column, kClose.pitch, kClose.w, kClose.h, kClose.disabledX);
    maximize_.SetVisible(0);
    minimize_.SetVisible(0);
    const Qt::WindowFlags keep = dialog->windowFlags() & Qt::WindowStaysOnTopHint;
    // Drops every former flag except staying on top. As this hides a visible window, the skin
    // belongs on the dialog before it is shown.
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | keep);
    const WindowFrame f = Frame();
    const Rect c = f.ClientRect();
    dialog->setContentsMargins(c.left, c.top, f.FrameX(), f.FrameY());
    dialog->setMouseTracking(true);
    dialog->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != dialog_) return false;
    switch (e->type()) {
      case QEvent::Paint: {
        // The painter is local to this case, so it has ended by the time the dialog opens its own
        // for the same event.
        QPainter p(dialog_);
        const WindowFrame f = Frame();
        PaintCaptionAndFrame(p, f, active_, dialog_->windowTitle(), dialog_->windowIcon(), font_, strip_,
                             {&close_}, dialog_->devicePixelRatioF());
        const Rect client = f.ClientRect();
        const Rect area(0, 0, std::max(1, client.Width()), std::max(1, client.Height()));
        // The gradient is made at the first paint, when the size is known; afterwards Resize
        // rebuilds it only for a new size.
        if (brush_.IsCreated())
          brush_.Resize(area);
        else
          brush_.SetGradient(area, kClientLeft, kClientRight);
        p.setBrushOrigin(client.left, client.top);
        p.fillRect(client.ToQRect(), brush_.Brush());
        return false;  // the dialog paints its own on top
      }
      case QEvent::Resize:
      case QEvent::Show:
        LayoutCaptionButtons(Frame(), close_, maximize_, minimize_);
        break;
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        active_ = e->type() == QEvent::WindowActivate;
        Redraw();
        break;
      case QEvent::WindowTitleChange:
        Redraw();
        break;
      case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
        // Updated before the caption test, so a move out of the caption also clears the hover
        // state.
        close_.OnMouseMove(at.x(), at.y());
        Redraw();
        return InCaption(at);
      }
      case QEvent::Leave:
        close_.ResetState();
        Redraw();
        break;
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint at = m->position().toPoint();
        // Presses outside the caption go on to the dialog's own controls.
        if (m->button() != Qt::LeftButton || !InCaption(at)) return false;
        if (close_.GetRect().Contains(at.x(), at.y())) {
          close_.OnButtonDown(at.x(), at.y());
          Redraw();
        } else if (QWindow* w = dialog_->windowHandle()) {
          w->startSystemMove();
        }
        // Swallowed even when there is no native window to move.
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint at = m->position().toPoint();
        if (m->button() != Qt::LeftButton) return false;
        // Asked for any left release, inside the caption or not, so that a press never stays
        // pending.
        const bool clicked = close_.OnButtonUp(at.x(), at.y());
        Redraw();
        if (clicked) dialog_->close();
        // After a click the right-hand test is skipped, so the dialog is not used again once it
        // was told to close.
        return clicked || InCaption(at);
      }
      default:
        break;
    }
    return false;
  }

 private:
  WindowFrame Frame() const {
    // Uses the default style, a caption without a sizing border, so skinned dialogs can be moved
    // but not resized by their edges.
    WindowFrame f;
    f.width = dialog_->width();
    f.height = dialog_->height();
    return f;
  }
  bool InCaption(const QPoint& at) const { return Frame().CaptionRect(false).Contains(at.x(), at.y()); }
  void Redraw() { dialog_->update(Frame().CaptionRect(false).ToQRect()); }

  QWidget* dialog_;
  QFont font_;
  CPngResource strip_;
  CCaptionButton close_{kCaptionClose}, maximize_{kCaptionMaximize}, minimize_{kCaptionMinimize};
  CGradientBrush brush_;
  bool active_ = false;
};

}  // namespace

bool ctl::IsSkinnedAsGradDialog(const QWidget* dialog) {
  if (!dialog) return false;
  // Direct children are enough, as the skin's parent is the dialog itself.
  for (const QObject* child : dialog->children())
    if (dynamic_cast<const GradSkin*>(child)) return true;
  return false;
}

void ctl::SkinAsGradDialog(QWidget* dialog) {
  // A second skin would paint and handle the mouse twice, and a CGradDialog already draws its own
  // caption.
  if (!dialog || dynamic_cast<CGradDialog*>(dialog) || IsSkinnedAsGradDialog(dialog)) return;
  new GradSkin(dialog);
  KeepWindowPositionTrue(dialog);
}

// ---- CExMsgBox --------------------------------------------------------------

CExMsgBox::CExMsgBox(const std::u16string& caption, const std::u16string& message, QWidget* parent)
    : CGradDialog(kTemplate, parent), captionText_(caption), messageText_(message) {
  auto* layout = new QVBoxLayout(this);
  // Counted inside the margins set by ApplyFrame, so the content starts 16 pixels from the frame,
  // not from the window's edge.
  layout->setContentsMargins(16, 14, 16, 12);
  layout->setSpacing(12);
  message_ = new QLabel(this);
  SetCtlId(message_, kMessageControl);
  message_->setWordWrap(true);
  message_->setFont(MessageFont());
  // A wrapping label has no natural width, so this keeps short messages from folding into a narrow
  // column.
  message_->setMinimumWidth(260);
  layout->addWidget(message_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  SetCtlId(ok_, plat::IDOK);
  ok_->setDefault(true);
  ok_->setMinimumWidth(80);
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  buttons->addWidget(ok_);
  layout->addLayout(buttons);
}

bool CExMsgBox::OnInitDialog() {
  CGradDialog::OnInitDialog();
  // The title change reaches CGradDialog::event, which copies it into the painted caption.
  setWindowTitle(QString::fromStdU16String(captionText_));
  message_->setText(QString::fromStdU16String(messageText_));
  // Comes after the text is set, because the message decides the size.
  adjustSize();
  return true;
}

int ShowExMsgBox(int captionId, int messageId, QWidget* parent) {
  // Answered before any widget is built, so a headless run opens no window.
  if (auto answer = plat::HeadlessAnswer(messageId)) {
    plat::LogInfo("controls", "message box %d answered headlessly: %s", messageId, answer->c_str());
    const int result = plat::ResultOfAnswer(*answer);
    // An answer that maps to 0 counts as OK, so the caller does not get 0 from this path.
    return result ? result : plat::IDOK;
  }
  CExMsgBox box(LoadLanguageString(captionId), LoadLanguageString(messageId), parent);
  return box.DoModal();
}
