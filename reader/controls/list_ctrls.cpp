/*
 * Two flat lists built on QTreeWidget, one with real push buttons lying over its cells and one
 * whose marked rows act as headings. In the button list, columns_ is the pattern from which
 * InsertRow makes a row's buttons, so the columns must be set up before the first row. Clicks,
 * heading letters and menu commands all end as UWM_BTLIST to the parent, with the row in wParam.
 * The buttons are not part of the tree's model, so PlaceButtons has to run again whenever cells
 * move. The heading list keeps marks_ parallel to its rows, and its key, mouse and menu handlers
 * consult it.
 */
#include "reader/controls/list_ctrls.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>

#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/new_menu.h"

using namespace ctl;

namespace {
// PlaceButtons takes one pixel off each edge, so a 24-pixel cell holds a button 22 pixels high.
constexpr int kButtonRowHeight = 24;
}  // namespace

// Reads the selected flag and not the current item, so a row that merely has the focus does not
// count. A null list gives -1 like an empty one.
int GetSelectedListItem(const QTreeWidget* list) {
  if (!list) return -1;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->isSelected()) return i;
  return -1;
}

// ---- CBtListCtrl ------------------------------------------------------------

CBtListCtrl::CBtListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Qt then measures one row for all, which holds because InsertRow gives every row the same
  // height hint.
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  // QTreeWidget starts with one column; starting from zero keeps the column count equal to the
  // size of columns_.
  setColumnCount(0);
  setFont(MessageFont());
  header()->setStretchLastSection(false);
  // Buttons follow their cells when a column changes.
  connect(header(), &QHeaderView::sectionResized, this, [this] { PlaceButtons(); });
  // Copies the check box of column 0 into rows_, for a user's click as well as for SetRowCheck.
  // The range test covers an item that has no entry in rows_ yet.
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column != 0) return;
    const int row = indexOfTopLevelItem(item);
    if (row >= 0 && row < static_cast<int>(rows_.size()))
      rows_[static_cast<size_t>(row)].check = item->checkState(0) == Qt::Checked ? 1 : 0;
  });
}

// Deleting a button also detaches it from the viewport, so the viewport does not delete it a
// second time.
CBtListCtrl::~CBtListCtrl() {
  for (size_t r = rows_.size(); r-- > 0;)
    for (QPushButton* b : rows_[r].buttons) delete b;
}

// Returns the position really used: with two columns, 5 becomes 2 and -1 becomes 0. A null caption
// leaves caption and key empty, and the other methods skip such a column for buttons and keys.
// Rows block the change because their buttons were made for the old columns and carry column
// numbers in their ids.
int CBtListCtrl::InsertButtonColumn(int column, const QString& heading, const char16_t* caption,
                                    Qt::Alignment format, int width) {
  if (topLevelItemCount() > 0) return -1;
  Column c;
  if (caption) {
    c.caption = QString::fromUtf16(caption);
    c.key = heading;
  }
  const int count = static_cast<int>(columns_.size());
  column = std::clamp(column, 0, count);
  columns_.insert(columns_.begin() + column, c);
  // The header needs its new last section before the texts move. They move from the right so that
  // none is overwritten: inserting at 0 before A and B copies B to 2, then A to 1.
  setColumnCount(static_cast<int>(columns_.size()));
  QTreeWidgetItem* head = headerItem();
  // Headings move along when a column is inserted before them.
  for (int i = static_cast<int>(columns_.size()) - 1; i > column; --i) head->setText(i, head->text(i - 1));
  head->setText(column, heading);
  head->setTextAlignment(column, format);
  setColumnWidth(column, width);
  return column;
}

// The first parameter is ignored; use the returned index, which is the end of the list.
int CBtListCtrl::InsertRow(int, const QString& text, bool checked) {
  auto* item = new QTreeWidgetItem;
  item->setText(0, text);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  // Rows as high as a push button needs.
  item->setSizeHint(0, QSize(1, kButtonRowHeight));
  // Keeps itemChanged quiet while the row is built, since rows_ gets its entry only further down.
  const QSignalBlocker block(this);
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  addTopLevelItem(item);
  const int row = indexOfTopLevelItem(item);
  Row r;
  r.check = checked ? 1 : 0;
  // Only captioned columns add a button, in column order. With buttons in columns 1 and 3,
  // buttons[0] belongs to column 1 and buttons[1] to column 3; PlaceButtons counts the same way.
  for (size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].caption.isEmpty()) continue;
    auto* b = new QPushButton(columns_[c].caption, viewport());
    // Row 3, column 2 gets id 302, and the click handler gets the row back as 302 / 100 = 3. This
    // needs column numbers below 100.
    SetCtlId(b, ButtonId(row, static_cast<int>(c)));
    b->setFont(font());
    // A click leaves the keyboard focus with the list, so heading letters still reach
    // keyPressEvent.
    b->setFocusPolicy(Qt::NoFocus);
    const int column = static_cast<int>(c);
    connect(b, &QPushButton::clicked, this, [this, b, column] {
      const int id = CtlId(b);
      SendCtlMessage(parentWidget(), UWM_BTLIST, static_cast<WPARAM>(id / 100), column);
      b->setDefault(false);
    });
    r.buttons.push_back(b);
  }
  rows_.push_back(r);
  // Has to follow the push_back, because PlaceButtons walks rows_ and would miss the new row.
  PlaceButtons();
  return row;
}

// Fits each button to its cell's present rectangle in viewport coordinates, and hides it when the
// cell has none. It keeps no state of its own, so calling it once too often does no harm.
void CBtListCtrl::PlaceButtons() {
  for (size_t r = 0; r < rows_.size(); ++r) {
    QTreeWidgetItem* item = topLevelItem(static_cast<int>(r));
    size_t k = 0;
    for (size_t c = 0; c < columns_.size() && k < rows_[r].buttons.size(); ++c) {
      if (columns_[c].caption.isEmpty()) continue;
      QPushButton* b = rows_[r].buttons[k++];
      const QRect cell = visualRect(indexFromItem(item, static_cast<int>(c)));
      b->setGeometry(cell.adjusted(1, 1, -1, -1));
      b->setVisible(cell.isValid());
    }
  }
  viewport()->update();
}

// An unknown row reads as unchecked.
int CBtListCtrl::RowCheck(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)].check : 0;
}

// Changes only the item; the itemChanged handler then brings rows_ up to date. With signals
// blocked, RowCheck would keep the old value. An unknown row is ignored.
void CBtListCtrl::SetRowCheck(int row, bool checked) {
  if (QTreeWidgetItem* item = topLevelItem(row))
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Compares ids because a position in the vector is not a column number. A column without buttons
// gives null.
QPushButton* CBtListCtrl::Button(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  for (QPushButton* b : rows_[static_cast<size_t>(row)].buttons)
    if (CtlId(b) == ButtonId(row, column)) return b;
  return nullptr;
}

// A message event counts as handled even when the command is unknown; the sender learns the
// outcome from result. On Show and Resize the buttons are placed again after the base class has
// run, when its own layout work is done.
bool CBtListCtrl::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize) PlaceButtons();
  if (e->type() == MessageEvent::EventType()) {
    auto* m = static_cast<MessageEvent*>(e);
    if (m->message == WM_COMMAND) m->result = OnMenuCommand(static_cast<int>(LoWord(m->wParam))) ? 1 : 0;
    return true;
  }
  const bool done = QTreeWidget::event(e);
  if (e->type() == QEvent::Show || e->type() == QEvent::Resize) PlaceButtons();
  return done;
}

// A letter acts like a click on that column's button in the selected row, in either case. When two
// headings share a first letter, the leftmost column wins. Keys without text, such as the arrows,
// go on to the tree.
void CBtListCtrl::keyPressEvent(QKeyEvent* e) {
  const QString typed = e->text().toUpper();
  if (!typed.isEmpty()) {
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c].key.isEmpty() || columns_[c].key.at(0).toUpper() != typed.at(0)) continue;
      // The key is the column's even without a selection.
      const int row = GetSelectedListItem(this);
      if (row >= 0)
        SendCtlMessage(parentWidget(), UWM_BTLIST, static_cast<WPARAM>(row), static_cast<LPARAM>(c));
      e->accept();
      return;
    }
  }
  QTreeWidget::keyPressEvent(e);
  // The base may have scrolled to another row, which moves the cells away from under the buttons.
  PlaceButtons();
}

// Works only while menuRow_ names a row. The toggle id is tested before m_commandValues, so an id
// in both only toggles. The row is copied first because menuRow_ is cleared before the parent
// hears of the command. An unknown id leaves menuRow_ as it is.
bool CBtListCtrl::OnMenuCommand(int id) {
  if (menuRow_ < 0) return false;
  const int row = menuRow_;
  if (id == m_toggleCommand) {
    SetRowCheck(row, RowCheck(row) == 0);
    menuRow_ = -1;
    return true;
  }
  const auto it = m_commandValues.find(id);
  if (it == m_commandValues.end()) return false;
  menuRow_ = -1;
  SendCtlMessage(parentWidget(), UWM_BTLIST, static_cast<WPARAM>(row), it->second);
  return true;
}

// menuRow_ is set just for the length of TrackPopupMenu, and OnMenuCommand refuses a command that
// comes outside it. The menu is loaded afresh each time, so the toggle's check mark must be set on
// every opening. An m_subMenu of -1 means the first submenu.
void CBtListCtrl::OpenMenu(int row, QPoint global) {
  CNewMenu menu;
  if (!menu.LoadMenuById(static_cast<UINT>(m_menuId))) return;
  auto* sub = dynamic_cast<CNewMenu*>(menu.GetSubMenu(std::max(0, m_subMenu)));
  if (!sub) return;
  if (m_toggleCommand != -1)
    CheckMenuItem(sub->m_hMenu, static_cast<UINT>(m_toggleCommand),
                  RowCheck(row) ? MF_CHECKED : MF_UNCHECKED);
  menuRow_ = row;
  TrackPopupMenu(sub, TPM_LEFTBUTTON, global.x(), global.y(), this);
  menuRow_ = -1;
}

// The keyboard opens the menu under the selected row, the mouse for the row it points at, selected
// or not.
void CBtListCtrl::contextMenuEvent(QContextMenuEvent* e) {
  if (m_menuId == -1) return;
  if (e->reason() == QContextMenuEvent::Keyboard) {
    const int row = GetSelectedListItem(this);
    if (row < 0) return;
    const QRect r = visualItemRect(topLevelItem(row));
    OpenMenu(row, viewport()->mapToGlobal(r.bottomLeft()));
    return;
  }
  QTreeWidgetItem* item = itemAt(viewport()->mapFrom(this, e->pos()));
  if (!item) return;
  OpenMenu(indexOfTopLevelItem(item), e->globalPos());
}

// ---- CColorListCtrl ---------------------------------------------------------

CColorListCtrl::CColorListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setFont(MessageFont());
  // Must follow setFont, as the bold font is a copy of the list's font at that moment.
  CreateBoldFont();
}

void CColorListCtrl::CreateBoldFont() {
  bold_ = font();
  bold_.setBold(true);
}

// Reads the mark from marks_, so that must be updated first. Unmarking restores both the normal
// font and the selectable flag; the item's other flags are kept.
void CColorListCtrl::ApplyMark(int row) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return;
  const bool marked = IsMarked(row);
  for (int c = 0; c < columnCount(); ++c) item->setFont(c, marked ? bold_ : font());
  // A heading row can never be selected.
  item->setFlags(marked ? (item->flags() & ~Qt::ItemIsSelectable) : (item->flags() | Qt::ItemIsSelectable));
}

// Returns 0 for success, so the result must not be read as a truth value.
int CColorListCtrl::SetRowMark(int row, bool marked) {
  if (row < 0 || row >= topLevelItemCount() || row >= static_cast<int>(marks_.size())) return -1;
  marks_[static_cast<size_t>(row)] = marked;
  ApplyMark(row);
  return 0;
}

bool CColorListCtrl::IsMarked(int row) const {
  return row >= 0 && row < static_cast<int>(marks_.size()) && marks_[static_cast<size_t>(row)];
}

// Appends whatever position is passed. The mark is added first, so the row already has its entry
// when the tree learns of it.
int CColorListCtrl::InsertRow(int, const QString& text) {
  marks_.push_back(false);
  auto* item = new QTreeWidgetItem;
  item->setText(0, text);
  addTopLevelItem(item);
  return indexOfTopLevelItem(item);
}

// Both must be emptied together: InsertRow appends to marks_, so leftover entries would put later
// marks on the wrong rows.
void CColorListCtrl::DeleteAllRows() {
  marks_.clear();
  clear();
}

// A start outside the list simply gives -1, which lets keyPressEvent pass current - 1 or current +
// 1 unchecked.
int CColorListCtrl::Unmarked(int from, int step) const {
  for (int i = from; i >= 0 && i < topLevelItemCount(); i += step)
    if (!IsMarked(i)) return i;
  return -1;
}

// With headings at 0 and 3, Down from 2 starts at 3 and lands on 4, while Up from 1 finds only the
// heading and gives -1. Without a selection, Up starts at the last row and Down at row 0.
void CColorListCtrl::keyPressEvent(QKeyEvent* e) {
  const int current = GetSelectedListItem(this);
  int target = -1;
  switch (e->key()) {
    case Qt::Key_Up:
      target = Unmarked(current < 0 ? topLevelItemCount() - 1 : current - 1, -1);
      break;
    case Qt::Key_Down:
      target = Unmarked(current + 1, +1);
      break;
    case Qt::Key_Home:
      target = Unmarked(0, +1);
      break;
    case Qt::Key_End:
      target = Unmarked(topLevelItemCount() - 1, -1);
      break;
    default:
      QTreeWidget::keyPressEvent(e);
      return;
  }
  // Heading rows are skipped; with none beyond them the selection stays.
  if (target >= 0) {
    setCurrentItem(topLevelItem(target));
    topLevelItem(target)->setSelected(true);
  }
  e->accept();
}

void CColorListCtrl::mousePressEvent(QMouseEvent* e) {
  QTreeWidgetItem* item = itemAt(e->position().toPoint());
  // A click on a heading keeps the selection where it was.
  if (item && IsMarked(indexOfTopLevelItem(item))) {
    e->accept();
    return;
  }
  QTreeWidget::mousePressEvent(e);
}

// Headings and empty space offer no menu. Commands go to m_pMenuTarget, not to the list itself as
// in CBtListCtrl.
void CColorListCtrl::contextMenuEvent(QContextMenuEvent* e) {
  if (m_menuId == -1) return;
  int row = -1;
  QPoint global = e->globalPos();
  if (e->reason() == QContextMenuEvent::Keyboard) {
    row = GetSelectedListItem(this);
    if (row >= 0) global = viewport()->mapToGlobal(visualItemRect(topLevelItem(row)).bottomLeft());
  } else if (QTreeWidgetItem* item = itemAt(viewport()->mapFrom(this, e->pos()))) {
    row = indexOfTopLevelItem(item);
  }
  if (row < 0 || IsMarked(row)) return;
  CNewMenu menu;
  if (!menu.LoadMenuById(static_cast<UINT>(m_menuId))) return;
  if (auto* sub = dynamic_cast<CNewMenu*>(menu.GetSubMenu(std::max(0, m_subMenu))))
    TrackPopupMenu(sub, TPM_LEFTBUTTON, global.x(), global.y(), m_pMenuTarget);
}
