// Two report-view lists of the options pages. CBtListCtrl puts push buttons
// into chosen columns of every row, keeps a check box per row and has a
// context menu; a button (clicked or reached by its key) and a menu command
// reach the parent as message 3181 (row, column or command value).
// CColorListCtrl marks some rows as headings: bold, never selected, without
// a context menu. GetSelectedListItem reads a list's selection.
#pragma once

#include <QTreeWidget>
#include <map>
#include <vector>

#include "reader/controls/ctl_defs.h"

class QPushButton;

// The index of the first selected row, -1 when none.
int GetSelectedListItem(const QTreeWidget* list);

class CBtListCtrl : public QTreeWidget {
 public:
  explicit CBtListCtrl(QWidget* parent = nullptr);
  ~CBtListCtrl() override;

  // -1 once the list has rows. With a caption the column gets a button in
  // every row and reacts to the first letter of its heading.
  int InsertButtonColumn(int column, const QString& heading, const char16_t* caption, Qt::Alignment format,
                         int width);
  // Appends a row (rows come in order): its text, its buttons, its check box.
  int InsertRow(int row, const QString& text, bool checked);
  int RowCheck(int row) const;
  void SetRowCheck(int row, bool checked);
  QPushButton* Button(int row, int column) const;
  // The button id of a cell: row * 100 + column.
  static int ButtonId(int row, int column) { return row * 100 + column; }

  // Runs a command of the context menu opened on `MenuRow`.
  bool OnMenuCommand(int id);
  int MenuRow() const { return menuRow_; }

  // Context menu, set directly by the owner.
  int m_menuId = -1;
  int m_subMenu = -1;
  int m_toggleCommand = -1;
  std::map<int, int> m_commandValues;  // command id -> value for the parent

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  struct Column {
    QString caption;  // empty: no buttons
    QString key;      // the heading of a button column
  };
  struct Row {
    std::vector<QPushButton*> buttons;
    int check = 0;
  };
  void PlaceButtons();
  void OpenMenu(int row, QPoint global);

  std::vector<Column> columns_;
  std::vector<Row> rows_;
  int menuRow_ = -1;
};

class CColorListCtrl : public QTreeWidget {
 public:
  explicit CColorListCtrl(QWidget* parent = nullptr);

  void CreateBoldFont();
  // -1 when the row does not exist.
  int SetRowMark(int row, bool marked);
  bool IsMarked(int row) const;
  int InsertRow(int row, const QString& text);
  void DeleteAllRows();

  int m_menuId = -1;
  int m_subMenu = -1;
  QWidget* m_pMenuTarget = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  // The first unmarked row from `from` in direction `step`, -1 when none.
  int Unmarked(int from, int step) const;
  void ApplyMark(int row);

  std::vector<bool> marks_;
  QFont bold_;
};
