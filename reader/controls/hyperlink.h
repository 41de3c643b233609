// A static text drawn as a link (blue, hand cursor, underlined while the
// mouse is over it), which can fit its height to its wrapped text; a push
// button with a picture and its caption beside it over the styled button
// background; and the visual-style loader both of them ask.
#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QWidget>

#include "reader/controls/ctl_defs.h"

// Whether controls draw with the application's visual style (the Qt style)
// or in the classic look.
class CThemeLoader {
 public:
  static bool IsAppThemed();
  static bool IsThemeActive();
};

// Init flags.
constexpr int kLinkNoUnderline = 1;  // the link font is not underlined
constexpr int kLinkAlwaysUnderlined = 2;

class CHyperlinkStatic : public QWidget {
 public:
  explicit CHyperlinkStatic(QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }
  // Called once the control exists: makes the two fonts from the control's
  // font, picks the current one, fits lines and width when asked.
  void Init(int flags = 0);
  // A click then reaches the parent as WM_COMMAND (control id, notification
  // 0) as a static control with SS_NOTIFY sends it.
  void SetNotify(bool on) { notify_ = on; }
  void SetLink(bool on) { m_bLink = on; }
  // Fit the height to the wrapped text (at most `maxLines`) and keep a
  // minimum width.
  void SetFit(bool on, int maxLines) {
    m_bFit = on;
    m_nMaxLines = maxLines;
  }
  // The low two bits of a text format (0 left, 1 centre, 2 right).
  void SetAlignment(ctl::UINT alignment) { m_align = alignment & 3; }
  int LinesInUse() const { return m_nLines; }
  bool IsUnderlinedNow() const { return current_ && current_->underline(); }
  // The text format the control draws with.
  ctl::UINT Format() const;

  bool m_bUnderlineOnHover = true;
  bool m_bLink = true;
  bool m_bFit = false;
  int m_nMaxLines = 1;
  int m_nLines = 1;
  ctl::UINT m_align = 0;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void FitLines();
  void FitWidth();

  QString text_;
  QFont normal_, link_;
  const QFont* current_ = nullptr;
  bool fontsCreated_ = false;
  bool tracking_ = false;
  bool notify_ = false;
};

class CImageButtonWithStyle : public QAbstractButton {
 public:
  explicit CImageButtonWithStyle(QWidget* parent = nullptr);

  // The picture: an icon, or (with `bitmap`) a picture drawn at its size.
  void SetIcon(const QIcon& icon);
  void SetBitmap(const QImage& image);
  const QIcon& Icon() const { return icon_; }
  // BS_LEFT / BS_RIGHT / BS_TOP / BS_BOTTOM placement of the picture.
  void SetButtonStyle(ctl::DWORD style) { style_ = style; }
  void SetDefault(bool on) {
    default_ = on;
    update();
  }
  bool IsHover() const { return hover_; }
  // The visual-style state the button is drawn in now (1 normal, 2 hot,
  // 3 pressed, 4 disabled, 5 default or focused).
  int ThemeState() const;
  // Where the picture and the caption go in a w x h button.
  ctl::Rect PictureRect(int w, int h) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  QIcon icon_;
  QImage bitmap_;
  bool isBitmap_ = false;
  bool hover_ = false;
  bool default_ = false;
  ctl::DWORD style_ = 0;
};
