/*
 * Paints a tree's rows with icons cut from one horizontal strip and closes the other top-level
 * branches when the user moves to an item. The icon number is stored in column 0 under a role of
 * its own; the delegate reads it back while painting and cuts the cell from the tree's strip.
 * Mouse releases and the Up and Down keys go to the base class first, so the selection has already
 * moved when ExpandOnly runs.
 */
#include "reader/controls/png_tree.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include "reader/controls/drawing.h"
#include "reader/controls/fonts.h"

namespace {

constexpr int kImageRole = Qt::UserRole + 485;

// Draws the item as usual, then its icon from the strip in a square left of
// the text, filled first with the item's background.
class PngIconDelegate : public QStyledItemDelegate {
 public:
  // The const_cast only lets the tree become the delegate's parent, which deletes it;
  // setItemDelegate takes no ownership.
  explicit PngIconDelegate(const CPngTreeCtrl* tree)
      : QStyledItemDelegate(const_cast<CPngTreeCtrl*>(tree)), tree_(tree) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    // The text moves right by 24 pixels, 22 for the icon and 2 of gap. sizeHint adds the same 24,
    // so change the two together.
    opt.rect.setLeft(opt.rect.left() + CPngTreeCtrl::kIconSize + 2);
    QStyledItemDelegate::paint(p, opt, index);
    const int image = index.data(kImageRole).isValid() ? index.data(kImageRole).toInt() : 0;
    const int s = CPngTreeCtrl::kIconSize;
    QImage cell(s, s, QImage::Format_ARGB32_Premultiplied);
    // The square takes the row's own background (the highlight when the
    // row is selected).
    const bool selected = option.state & QStyle::State_Selected;
    const QColor background =
        selected ? option.palette.color(QPalette::Highlight) : option.palette.color(QPalette::Base);
    cell.fill(background);
    QPainter c(&cell);
    // The whole cell has to fit: in a strip 220 wide, icon 9 ends at 220 and is drawn, while icon
    // 10 would need 242. A picture that failed to load is 0 wide, so no icon is drawn at all.
    const QImage& strip = tree_->Strip();
    // An index past the strip leaves the square empty.
    if (image >= 0 && (image + 1) * s <= strip.width())
      ctl::DrawImageCell(c, strip, {0, 0}, ctl::Rect::Sized(image * s, 0, s, s));
    c.end();
    p->fillRect(QRect(option.rect.left(), option.rect.top(), s + 2, option.rect.height()), background);
    p->drawImage(QPoint(option.rect.left(), option.rect.top() + (option.rect.height() - s) / 2), cell);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return QSize(s.width() + CPngTreeCtrl::kIconSize + 2, std::max(s.height(), CPngTreeCtrl::kIconSize + 4));
  }

 private:
  const CPngTreeCtrl* tree_;
};

}  // namespace

CPngTreeCtrl::CPngTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  png_.Load(kIconPng, "PNG");
  setHeaderHidden(true);
  setFont(ctl::MessageFont());
  setExpandsOnDoubleClick(false);
  setItemDelegate(new PngIconDelegate(this));
  setMouseTracking(true);
}

void CPngTreeCtrl::SetItemImage(QTreeWidgetItem* item, int image) {
  if (item) item->setData(0, kImageRole, image);
}

int CPngTreeCtrl::ItemImage(const QTreeWidgetItem* item) {
  return item && item->data(0, kImageRole).isValid() ? item->data(0, kImageRole).toInt() : 0;
}

void CPngTreeCtrl::ExpandOnly(QTreeWidgetItem* item) {
  if (!item) item = currentItem();
  if (!item) return;
  // The top-level ancestor is spared too, since closing it would hide a nested item.
  QTreeWidgetItem* top = item;
  while (top->parent()) top = top->parent();
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* t = topLevelItem(i);
    if (t != item && t != top) t->setExpanded(false);
  }
  if (item->childCount() > 0 && !item->isExpanded()) item->setExpanded(true);
}

void CPngTreeCtrl::mouseReleaseEvent(QMouseEvent* e) {
  QTreeWidget::mouseReleaseEvent(e);
  // A release over empty space falls back to the current item.
  QTreeWidgetItem* hit = itemAt(e->position().toPoint());
  ExpandOnly(hit ? hit : currentItem());
}

void CPngTreeCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  // No expanding or collapsing on a double click.
  e->accept();
}

void CPngTreeCtrl::keyPressEvent(QKeyEvent* e) {
  QTreeWidget::keyPressEvent(e);
  if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) ExpandOnly(nullptr);
}
