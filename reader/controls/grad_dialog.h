// The skinned dialog most secondary windows of the reader derive from: a
// frameless window with the toolkit's own caption (a dark two-band gradient,
// a white title and three image caption buttons) and a client area painted
// with a horizontal grey gradient that skinned children continue through the
// parent-background protocol (message 1104). The window moves and resizes
// through the window manager (QWindow::startSystemMove / startSystemResize),
// so window managers keep working.
//
// Also here: the gradient pattern brush, the caption button, the caption
// rectangle helpers, the parent-background record and the reader's skinned
// message box.
#pragma once

#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <array>
#include <functional>
#include <initializer_list>
#include <string>

#include "reader/controls/ctl_defs.h"
#include "reader/controls/dialog_base.h"
#include "reader/controls/png_resource.h"

class QLabel;
class QPushButton;

namespace ctl {

class MessageEvent;

// Non-client hit-test codes.
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTMINBUTTON = 8;
constexpr int HTMAXBUTTON = 9;
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;
constexpr int HTBORDER = 18;
constexpr int HTCLOSE = 20;
// The caption buttons' own codes, outside the system's range so that default
// handling never acts on them.
constexpr int kHitCloseButton = 34;
constexpr int kHitMaxButton = 35;
constexpr int kHitMinButton = 36;

// Caption button ids.
constexpr int kCaptionClose = 102;
constexpr int kCaptionMaximize = 103;
constexpr int kCaptionMinimize = 104;

// The skin pictures of captions.
constexpr int kPngCaptionStrip = 512;
constexpr int kPngToolCaptionStrip = 514;

// ---- Parent background ------------------------------------------------------

// What a skinned control keeps of message 1104: the brush under it and its
// own rectangle relative to the brush's origin.
struct CParentBkgnd {
  const QBrush* brush = nullptr;  // the parent's, not owned
  Rect offset;
  int mode = 2;  // 1: shift the brush horizontally only, 2: both ways

  void Set(const QBrush* b, const Rect& r) {
    brush = b;
    offset = r;
  }
  bool IsSet() const { return brush != nullptr; }
  // Fills `r` with the brush shifted so the parent's pattern continues;
  // false without a brush (the control paints its own background then).
  bool Fill(QPainter& p, const Rect& r) const;
  // Stores a 1104 message; false for any other message.
  bool OnMessage(MessageEvent& m);
};

// The origin of a widget's client area in its own coordinates (inside a
// gradient dialog's caption and frame; (0, 0) for other widgets).
QPoint ClientOrigin(const QWidget* w);
// Tells `child` which brush lies under it: its rectangle in the parent's
// client coordinates, plus (unless parentOnly) the parent's own position in
// its parent's client area and `extra`. Nothing without a parent or brush.
void SendParentBkgnd(const QBrush* brush, QWidget* parent, QWidget* child, Point extra = {},
                     bool parentOnly = true);

// ---- Gradient brush ---------------------------------------------------------

// A horizontal gradient as a pattern one pixel high and as wide as the
// rectangle, so it repeats vertically and spans the width once.
class CGradientBrush {
 public:
  void SetGradient(const Rect& r, COLORREF left, COLORREF right);
  // Rebuilds only when the rectangle differs from the stored one and is not
  // empty.
  void Resize(const Rect& r);
  bool IsCreated() const { return created_; }
  const QBrush& Brush() const { return brush_; }
  const Rect& Bounds() const { return rect_; }
  // 16-bit vertex channels of the two colours (c * 65280 / 255).
  std::array<int, 3> Vertex(int index) const;
  int BuildCount() const { return builds_; }

 private:
  void Rebuild();
  Rect rect_;
  COLORREF left_ = 0, right_ = 0;
  QBrush brush_;
  bool created_ = false;
  int builds_ = 0;
};

// ---- Caption button ---------------------------------------------------------

class CCaptionButton {
 public:
  explicit CCaptionButton(int id = 0) : id_(id) {}

  void SetStrip(int stripX, int columnWidth, int rowPitch, int cellWidth, int cellHeight, int disabledX);
  void SetStripX(int x) { stripX_ = x; }
  void ResetState() { hover_ = pressed_ = false; }
  // 0 hides, 5 shows; other values leave the button as it is.
  void SetVisible(int cmd);
  void SetEnabled(bool on) { enabled_ = on; }
  void MoveTo(int x, int y) { rect_ = Rect(x, y, x + cellWidth_, y + cellHeight_); }
  void OnMouseMove(int x, int y) { hover_ = rect_.Contains(x, y); }
  void OnButtonDown(int x, int y) {
    if (rect_.Contains(x, y)) pressed_ = true;
  }
  // Clears pressed; true (a click) when the point is inside, the button was
  // pressed and it is enabled.
  bool OnButtonUp(int x, int y);
  // 0 normal (or disabled), 1 hovered and pressed, 2 hovered.
  int CellState() const;
  // The strip rectangle of the cell to draw now.
  Rect SourceCell() const;
  void Draw(QPainter& p, const QImage& strip) const;

  int Id() const { return id_; }
  const Rect& GetRect() const { return rect_; }
  int StripX() const { return stripX_; }
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  bool IsHover() const { return hover_; }
  bool IsPressed() const { return pressed_; }
  bool IsVisible() const { return visible_; }
  bool IsEnabled() const { return enabled_; }

 private:
  int id_;
  Rect rect_;
  int stripX_ = 0, columnWidth_ = 0, rowPitch_ = 0, cellWidth_ = 0, cellHeight_ = 0, disabledX_ = -1;
  bool hover_ = false, pressed_ = false, visible_ = true, enabled_ = true;
};

// ---- Caption geometry -------------------------------------------------------

struct WindowFrame {
  DWORD style = WS_CAPTION | WS_SYSMENU;
  DWORD exStyle = 0;
  int width = 0, height = 0;

  bool HasCaption() const { return (style & WS_CAPTION) == WS_CAPTION; }
  bool IsToolWindow() const { return (exStyle & WS_EX_TOOLWINDOW) != 0; }
  // The frame thickness: a sizing border, a dialog frame, or none.
  int FrameX() const;
  int FrameY() const;
  int CaptionHeight() const;
  // The caption: `inner` the title band inside the frame, else the outer
  // form from the window's top down to the caption's bottom.
  Rect CaptionRect(bool inner) const;
  Rect ClientRect() const;
  // The menu bar's rectangle under the caption.
  Rect MenuBarRect() const;
};

Rect OffsetRectInverse(const Rect& r, int x, int y);

// Places the caption buttons: close 3 pixels from the caption's right edge,
// vertically centred in the caption (top frame included); maximize and
// minimize one close-button width plus 3 pixels further left each.
void LayoutCaptionButtons(const WindowFrame& frame, CCaptionButton& close, CCaptionButton& maximize,
                          CCaptionButton& minimize);

// The caption's colours by the active flag: upper band from/to, lower
// band from/to (COLORREF).
std::array<COLORREF, 4> CaptionColours(bool active);

// Paints a gradient dialog's caption and frame into `p` (the window's
// size): the two-band caption with the window's icon and title, the caption
// buttons from `strip`, then `extra` (what a dialog adds to its caption),
// and the frame around the client area. `ratio` is the screen's pixel
// density.
void PaintCaptionAndFrame(QPainter& p, const WindowFrame& f, bool active, const QString& title,
                          const QIcon& icon, const QFont& font, const CPngResource& strip,
                          std::initializer_list<const CCaptionButton*> buttons, qreal ratio,
                          const std::function<void(QPainter&)>& extra = {});

// Gives a dialog of another kind (a message box of the toolkit's library)
// the gradient dialog's look, so that every dialog of the program looks
// alike: no frame of the window manager, the dark caption with its title
// and a close button, the grey gradient behind its controls. The caption
// moves the window and the close button closes it. Call before the dialog
// is first shown; the skin lives as long as the dialog.
void SkinAsGradDialog(QWidget* dialog);
// Whether SkinAsGradDialog dressed the dialog.
bool IsSkinnedAsGradDialog(const QWidget* dialog);

}  // namespace ctl

// ---- The dialog -------------------------------------------------------------

class CGradDialog : public CDialogBase {
 public:
  CGradDialog(int templateId, QWidget* parent);
  ~CGradDialog() override;

  // The window style words the caption follows (WS_*); set before the first
  // show. Without WS_CAPTION the dialog has no caption (a child panel).
  void SetWindowStyle(ctl::DWORD style, ctl::DWORD exStyle = 0);
  ctl::DWORD Style() const { return frame_.style; }
  ctl::DWORD ExStyle() const { return frame_.exStyle; }
  // Makes the dialog a child panel inside `parent` (no caption, no frame).
  void MakeChild();

  ctl::WindowFrame Frame() const;
  ctl::Rect ClientRect() const { return Frame().ClientRect(); }
  const QBrush& GradientBrush() const { return brush_.Brush(); }
  const ctl::CGradientBrush& GradientBrushObject() const { return brush_; }
  // Hands the gradient to a skinned child (message 1104).
  void SendParentBkgndTo(QWidget* child);

  const std::u16string& CaptionText() const { return caption_; }
  ctl::CCaptionButton& CaptionButton(int id);
  bool IsActiveCaption() const { return active_; }
  // The answer to a non-client hit test at a point in window coordinates.
  int HitTest(int x, int y);

  // Renders caption, frame and client background into `p` (window size).
  void PaintFrame(QPainter& p);

 protected:
  bool OnInitDialog() override;
  bool WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam, ctl::LRESULT* result) override;

  // Hooks for derived dialogs (window coordinates).
  virtual void LayoutCaptionButtons();
  virtual void RedrawCaptionButtons();
  virtual void OnPaintBackground(QPainter&) {}
  virtual void OnNcMouseMoveHook(int, int, int) {}
  virtual void OnNcMouseLeaveHook() {}
  virtual void OnNcLButtonDownHook(int, int, int) {}
  virtual void OnNcLButtonUpHook(int, int, int) {}
  virtual int HitTestHook(int, int) { return 0; }
  virtual void OnCaptionButtonHook(int, ctl::LPARAM) {}
  virtual void DrawCaptionExtra(QPainter&) {}
  virtual void OnNcPaint(QPainter& p);

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void ApplyFrame();
  void NcMouseLeave();
  bool InNonClient(int x, int y) const;
  void OnCaptionButton(int id, ctl::LPARAM lParam);

  ctl::CGradientBrush brush_;
  bool active_ = false;
  std::u16string caption_;
  QFont captionFont_;
  CPngResource strip_;
  ctl::CCaptionButton close_{ctl::kCaptionClose}, maximize_{ctl::kCaptionMaximize},
      minimize_{ctl::kCaptionMinimize};
  bool tracking_ = false;
  ctl::WindowFrame frame_;
  bool child_ = false;
};

// The reader's skinned message box (template 1247): the caption and the
// message (static control 1185) on the gradient, with an OK button.
class CExMsgBox : public CGradDialog {
 public:
  static constexpr int kTemplate = 1247;
  static constexpr int kMessageControl = 1185;
  CExMsgBox(const std::u16string& caption, const std::u16string& message, QWidget* parent);

 protected:
  bool OnInitDialog() override;

 private:
  std::u16string captionText_, messageText_;
  QLabel* message_ = nullptr;
  QPushButton* ok_ = nullptr;
};

// Shows the box with texts of the language pack by number, modally; headless
// runs answer it by the message's number.
int ShowExMsgBox(int captionId, int messageId, QWidget* parent);
