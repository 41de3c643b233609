// A tree whose items show icons cut from a PNG strip (PNG 485: 22 x 22
// icons side by side, icon n at x = n * 22) and that behaves as an
// accordion: opening one top-level branch closes the others. The options
// dialog lists its pages in it.
#pragma once

#include <QTreeWidget>

#include "reader/controls/png_resource.h"

class CPngTreeCtrl : public QTreeWidget {
 public:
  static constexpr int kIconPng = 485;
  static constexpr int kIconSize = 22;

  explicit CPngTreeCtrl(QWidget* parent = nullptr);

  // An item's icon by its index in the strip.
  static void SetItemImage(QTreeWidgetItem* item, int image);
  static int ItemImage(const QTreeWidgetItem* item);
  // Closes every top-level branch but the item's own and opens the item
  // when it has children (null: the selected item).
  void ExpandOnly(QTreeWidgetItem* item);
  const QImage& Strip() const { return png_.image(); }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  CPngResource png_;
};
