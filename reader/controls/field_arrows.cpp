#include "reader/controls/field_arrows.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace ctl {
namespace {

// Keeps the arrows at the edit's inner right end.
class ArrowsKeeper : public QObject {
 public:
  ArrowsKeeper(QLineEdit* edit, QWidget* arrows) : QObject(edit), edit_(edit), arrows_(arrows) {
    edit->installEventFilter(this);
    Place();
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == edit_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show ||
                             e->type() == QEvent::StyleChange || e->type() == QEvent::LayoutRequest))
      Place();
    return false;
  }

  void Place() {
    if (!edit_ || !arrows_) return;
    QStyleOptionFrame option;
    option.initFrom(edit_);
    const int frame =
        edit_->hasFrame() ? edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit_) : 0;
    // As high as the field inside its frame, at its right end.
    const int width = arrows_->width();
    const int height = std::max(0, edit_->height() - 2 * frame);
    arrows_->setGeometry(edit_->width() - frame - width, frame, width, height);
    arrows_->raise();
  }

 private:
  QPointer<QLineEdit> edit_;
  QPointer<QWidget> arrows_;
};

}  // namespace

void PutArrowsInside(QLineEdit* edit, QWidget* arrows) {
  if (!edit || !arrows) return;
  // Arrows of a fixed size keep it; others take the size they ask for.
  const QSize size =
      arrows->minimumSize() == arrows->maximumSize() ? arrows->minimumSize() : arrows->sizeHint();
  // Leaving its layout, the arrows keep the width they were made with and
  // take the field's height.
  arrows->setParent(edit);
  arrows->setMinimumHeight(0);
  arrows->setMaximumHeight(QWIDGETSIZE_MAX);
  arrows->resize(size);
  arrows->setCursor(Qt::ArrowCursor);
  arrows->show();
  const QMargins text = edit->textMargins();
  edit->setTextMargins(text.left(), text.top(), text.right() + size.width(), text.bottom());
  if (edit->minimumWidth() == edit->maximumWidth() && edit->minimumWidth() > 0)
    edit->setFixedWidth(edit->minimumWidth() + size.width());
  else
    edit->setMinimumWidth(std::max(edit->minimumWidth(), edit->minimumSizeHint().width()));
  new ArrowsKeeper(edit, arrows);
}

}  // namespace ctl
