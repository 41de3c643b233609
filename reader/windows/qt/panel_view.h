// One reading tab's panel: the mark strip at the left and the text control,
// or an embedded page (the start page) in their place. The mark strip shows
// the mark's picture at the height of the reading mark; a click beside a
// line puts the caret at its start and the reading mark there (command
// 32777), a double click on the picture removes the mark (message 1107).
#pragma once

#include <QWidget>

#include "platform/messages.h"
#include "reader/controls/png_resource.h"
#include "reader/windows/qt/text_view.h"

class CSmoothRichEdit;

class CSREMarkStatic : public QWidget {
 public:
  CSREMarkStatic(CSmoothRichEdit* panel, const QImage* image, QWidget* parent);
  void SetMark(int top, int lineHeight);
  bool IsShown() const { return visible_; }
  int MarkTop() const { return top_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QRect ImageRect() const;

  CSmoothRichEdit* panel_;
  const QImage* image_;
  int top_ = 20, height_ = 0;
  bool visible_ = false;
  bool hit_ = false;
};

class CSmoothRichEdit : public QWidget {
 public:
  static constexpr int kStripWidth = 17;

  CSmoothRichEdit(CReadingPanelModel* panel, plat::HWND dialog, QWidget* parent);
  CReadingPanelModel* Panel() const { return panel_; }
  CTextSelRichEdit* Text() const { return text_; }
  CSREMarkStatic* Strip() const { return strip_; }
  plat::HWND Dialog() const { return dialog_; }
  // Hosts `page` instead of the text; with `own` the panel deletes it.
  void AttachDialog(QWidget* page, bool own);
  QWidget* EmbeddedDialog() const { return page_; }
  void FocusPanel();
  void SetTextFont(const QFont& font);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  CReadingPanelModel* panel_;
  plat::HWND dialog_;
  CPngResource markImage_;
  CSREMarkStatic* strip_ = nullptr;
  CTextSelRichEdit* text_ = nullptr;
  QWidget* page_ = nullptr;
};
