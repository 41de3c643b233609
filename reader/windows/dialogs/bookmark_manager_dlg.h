// The bookmark manager: every bookmark of the reader in storage order, each
// row with its file's icon, its name, how far it was read, the quotation at
// the reading position and two links, Open (the dialog ends and the reader
// opens the document) and Remove (the bookmark goes at once).
//
// The chosen bookmark is kept apart from the dialog's own result: a row
// number returned through the dialog's end code would be taken for Cancel
// (code 2) or OK (code 1).
#pragma once

#include <QFont>
#include <functional>
#include <string>
#include <vector>

#include "reader/controls/grad_dialog.h"
#include "reader/controls/items_list.h"
#include "reader/windows/bookmarks.h"

inline constexpr int kStrBookmarkOpen = 419;
inline constexpr int kStrBookmarkRemove = 420;
inline constexpr int kStrBookmarkFile = 500;
inline constexpr int kStrBookmarkRead = 501;
inline constexpr int kStrBookmarkTitle = 746;
// The links' actions, and the message the list sends its dialog (row, action).
inline constexpr int kBookmarkActionOpen = 100;
inline constexpr int kBookmarkActionRemove = 101;
inline constexpr char16_t kHelpBookmarks[] = u"zakl_zakladki.htm";

// What a row shows.
struct BookmarkRow {
  std::u16string fileName;
  std::u16string percent;    // "42 %"
  std::u16string quotation;  // "\"collapsed text...\""
};

// The quotation as a row shows it: white space collapsed, at most 60
// characters, in quotes with "..." after it.
std::u16string BookmarkQuotationText(const std::u16string& quotation);

class CBookmarkManagerModel {
 public:
  explicit CBookmarkManagerModel(BookmarkStore& store) : store_(store) {}
  std::vector<BookmarkRow> Rows() const;
  // The user opens a row: the bookmark counts as used now and is chosen.
  bool Open(int row);
  // The bookmark of a row is removed from the store; rows after it move up.
  bool Remove(int row);
  // The chosen bookmark's index, -1 when none was opened.
  int Chosen() const { return chosen_; }

 private:
  BookmarkStore& store_;
  int chosen_ = -1;
};

// The list: each link's action (clicked, or its key on the selected row)
// reaches the dialog with its row.
class CBookmarkListCtrl : public CItemsListBox {
 public:
  explicit CBookmarkListCtrl(QWidget* parent) : CItemsListBox(parent) {}
  std::function<void(int row, int action)> onAction;

 protected:
  void OnItemNotify(int row, int id) override;
  void OnItemCommand(int id) override;
};

class CBookmarkMngrDlg : public CGradDialog {
 public:
  explicit CBookmarkMngrDlg(BookmarkStore& store, QWidget* parent = nullptr);
  CBookmarkManagerModel& Model() { return model_; }
  CBookmarkListCtrl* List() const { return list_; }
  // A link of a row, as the user clicks it.
  void OnAction(int row, int action);
  // Runs the dialog: the chosen bookmark, or -1 when cancelled.
  int Run();

 protected:
  bool OnInitDialog() override;

 private:
  void AddRow(const BookmarkRow& row);

  CBookmarkManagerModel model_;
  CBookmarkListCtrl* list_;
  QFont bold_, link_;
};
