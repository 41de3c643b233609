/*
 * Shows a reading panel as a text view with a narrow strip on its left that carries the reading
 * mark. The text view reports where the mark's line is through onMarkMoved, and the strip draws
 * the picture there. Clicks on the strip set the caret through the panel's model and send commands
 * to the dialog. An attached page can take the place of both.
 */
#include "reader/windows/qt/panel_view.h"
#include "reader/core/reader_ids.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

using plat::WM_COMMAND;
constexpr int kPngMark = 255;

}  // namespace

// ---- The mark strip -----------------------------------------------------------------

CSREMarkStatic::CSREMarkStatic(CSmoothRichEdit* panel, const QImage* image, QWidget* parent)
    : QWidget(parent), panel_(panel), image_(image) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// A line height of 0 or less hides the mark. An unchanged call returns early and causes no
// repaint.
void CSREMarkStatic::SetMark(int top, int lineHeight) {
  const bool visible = lineHeight > 0;
  if (top == top_ && lineHeight == height_ && visible == visible_) return;
  top_ = top;
  height_ = lineHeight;
  visible_ = visible;
  update();
}

QRect CSREMarkStatic::ImageRect() const {
  if (!image_ || image_->isNull()) return {};
  // Centred on the line: with top 40, height 20 and a picture 12 high, it starts at y 44.
  return QRect((width() - image_->width()) / 2, top_ + (height_ - image_->height()) / 2, image_->width(),
               image_->height());
}

void CSREMarkStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (visible_ && image_ && !image_->isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(ImageRect().topLeft(), *image_);
  }
}

void CSREMarkStatic::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  CTextSelRichEdit* text = panel_->Text();
  // The caret goes to the start of the line at that height.
  const QPoint inText(0, e->position().toPoint().y());
  QTextCursor c = text->cursorForPosition(inText);
  // A block is a whole paragraph, so in wrapped text the caret goes to the paragraph's first
  // character.
  c.movePosition(QTextCursor::StartOfBlock);
  CReadingPanelModel* model = panel_->Panel();
  model->ResetUndo();
  model->SetCaret(c.position());
  // Noted before the command is sent, because that may move the mark under the pointer. The double
  // click that may follow relies on where the mark was at this first press.
  hit_ = visible_ && ImageRect().contains(e->position().toPoint());
  if (panel_->Dialog()) plat::SendMessage(panel_->Dialog(), WM_COMMAND, kCmdSetReadingPosition, 0);
}

void CSREMarkStatic::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && hit_ && panel_->Dialog())
    plat::SendMessage(panel_->Dialog(), kMsgRemoveReadingMark, 0, 0);
  hit_ = false;
}

// ---- The panel ------------------------------------------------------------------------

CSmoothRichEdit::CSmoothRichEdit(CReadingPanelModel* panel, plat::HWND dialog, QWidget* parent)
    : QWidget(parent), panel_(panel), dialog_(dialog) {
  markImage_.Load(kPngMark);
  setAttribute(Qt::WA_OpaquePaintEvent);
  strip_ = new CSREMarkStatic(this, &markImage_.image(), this);
  text_ = new CTextSelRichEdit(panel, dialog, this);
  text_->onMarkMoved = [this](int top, int height) { strip_->SetMark(top, height); };
}

void CSmoothRichEdit::AttachDialog(QWidget* page, bool own) {
  text_->hide();
  strip_->hide();
  page_ = page;
  // Changing the parent hides a widget, hence the show() below.
  page->setParent(this);
  if (!own) page->setAttribute(Qt::WA_DeleteOnClose, false);
  page->setGeometry(rect());
  page->show();
}

void CSmoothRichEdit::FocusPanel() {
  if (page_)
    page_->setFocus();
  else
    text_->setFocus();
}

void CSmoothRichEdit::SetTextFont(const QFont& font) { text_->setFont(font); }

void CSmoothRichEdit::resizeEvent(QResizeEvent*) {
  // An attached page fills the whole panel, and the hidden strip and text are no longer laid out.
  if (page_) {
    page_->setGeometry(rect());
    return;
  }
  strip_->setGeometry(0, 0, kStripWidth, height());
  text_->setGeometry(kStripWidth, 0, width() - kStripWidth, height());
}
