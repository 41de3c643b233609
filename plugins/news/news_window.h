// The news plug-in's windows on the control toolkit: the news window
// (Crss_radozoDlg: a skinned tab control with one item list per tab) and
// the configuration dialog (CCfgDlg), in the interface language. What they
// show and do is the logic's (news_model.h, config_model.h); the windows
// present it and pass the user's input on. They live on the reader's
// interface thread; QtNewsWindows reaches them there from the plug-in's
// threads.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/news/config_model.h"
#include "plugins/news/news_model.h"
#include "plugins/news/news_texts.h"
#include "plugins/news/radozo_app.h"
#include "reader/controls/grad_dialog.h"
#include "reader/controls/image_list.h"
#include "reader/controls/items_list.h"
#include "reader/controls/skin_tabs.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace radozo {

// A text of the plug-in as the windows show it.
inline QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// Control ids.
namespace ids {
constexpr int kTabs = 1122, kFirstList = 200;
constexpr int kList = 1000, kEdit = 1001, kAdd = 1006, kDelete = 1007, kPopups = 1008, kChange = 1012,
              kUp = 1028, kDown = 1029, kReadTitle = 1034, kReadContent = 1035, kClose = 1;
constexpr int kItemTitle = 10, kItemSpeak = 11, kItemMore = 12;
// The texts of a failed channel's row.
constexpr int kFailedName = 20, kFailedError = 21, kFailedAddress = 22;
}  // namespace ids

// The plug-in's picture (drawn by us) and its PNG bytes.
QImage NewsIcon(int size);
const std::string& NewsIconPng();
// ICO, PNG or BMP bytes as a 16x16 PNG; false when they are no picture.
bool DecodeIcon(std::string_view bytes, std::string* png);

// The window's commands, in the order of its buttons and its context menu
// (0: the menu's separator).
inline constexpr int kNewsCommands[] = {kCmdRead, kCmdStop, 0, kCmdRefresh, kCmdConfiguration};

class CRSSListBox : public CItemsListBox {
 public:
  CRSSListBox(RadozoApp& app, uint16_t language, QWidget* parent);
  // The tab's failed channels (rows that cannot be selected), then its items.
  void FillItems(const NewsTab& tab);
  const NewsTab& Tab() const { return tab_; }
  // The selected item's index in the tab's items, -1 for none.
  int ItemRow() const;
  void SelectItemRow(int item);

 protected:
  void OnItemNotify(int row, int id) override;

 private:
  RadozoApp& app_;
  uint16_t language_;
  NewsTab tab_;
  QFont underlined_, bold_;
  QImage speak_;
  // Each icon of the shown items decoded once, its rows sharing the picture
  // (the items hold their icons, so the keys stay valid while shown).
  std::map<const FeedIcon*, QIcon> icons_;
};

// The tab control: tooltips with a shortened tab's full title, and the
// page shown follows the selection.
class CRSSTabCtrl : public CSkinTabCtrl {
 public:
  explicit CRSSTabCtrl(QWidget* parent) : CSkinTabCtrl(parent) {}
  std::function<void()> onChange;
  std::vector<QString> tooltips;

 protected:
  void OnSelChange() override {
    if (onChange) onChange();
  }
  bool event(QEvent* e) override;
};

class Crss_radozoDlg : public CGradDialog {
 public:
  Crss_radozoDlg(RadozoApp& app, uint16_t language);
  // The tabs again from the store, keeping the selected channel.
  void OnFeedsUpdated();
  // Selects the tab of `address` and the row of `item` (null: keep).
  void SelectItem(const std::u16string* address, const FeedItem* item);
  int CurrentTab() const;
  int CurrentRow() const;
  const std::vector<NewsTab>& Tabs() const { return tabs_; }
  CRSSTabCtrl* TabControl() const { return tabCtrl_; }
  CRSSListBox* List(int tab) const;
  // The menu commands.
  void OnCommand(int command);
  // The button of a command (its control id is the command).
  QPushButton* Button(int command) const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // The tabs brought up to date with the store in place.
  void Rebuild();
  void InsertTab(size_t index, const NewsTab& tab);
  void RemoveTab(size_t index);
  void UpdateTab(size_t index, const NewsTab& tab);
  // The image list's index of a tab's icon (added to the list), -1 for none.
  int TabImage(const NewsTab& tab, size_t index);
  void ShowTab(int index);
  // The commands' menu at a screen point.
  void ShowCommandMenu(const QPoint& global);

  RadozoApp& app_;
  uint16_t language_;
  CRSSTabCtrl* tabCtrl_;
  CImageList images_{16, 16};
  std::vector<NewsTab> tabs_;
  std::vector<CRSSListBox*> lists_;
  std::vector<int> tabImages_;
  std::vector<QPushButton*> buttons_;
};

class CCfgDlg : public CGradDialog {
 public:
  CCfgDlg(RadozoApp& app, uint16_t language, QWidget* parent = nullptr);
  ConfigModel& Model() { return model_; }
  // The rows again from the model (after the worker's news, reloaded).
  void FillChannelList(bool reload);
  QTreeWidget* List() const { return list_; }
  QLineEdit* Edit() const { return edit_; }
  void OnAdd();
  void OnDelete();
  void OnChange();
  void OnMove(bool up);
  void ApplyPopupChecks();
  void UpdateButtons();
  QCheckBox* PopupCheck() const { return popups_; }
  QCheckBox* TitleCheck() const { return readTitle_; }
  QCheckBox* ContentCheck() const { return readContent_; }
  int SelectedRow() const;
  void Select(int row);

 private:
  RadozoApp& app_;
  uint16_t language_;
  ConfigModel model_;
  QTreeWidget* list_;
  QLineEdit* edit_;
  QPushButton *add_, *delete_, *change_, *up_, *down_;
  QCheckBox *popups_, *readTitle_, *readContent_;
  bool filling_ = false;
};

class QtNewsWindows : public NewsWindows {
 public:
  explicit QtNewsWindows(RadozoApp& app) : app_(app) {}
  void OpenNewsWindow(const std::u16string* address, const FeedItem* item) override;
  bool RunConfigDialog() override;
  void FeedsUpdated(bool listChanged) override;
  void DialogUpdated() override;
  void DestroyAll() override;
  // On the interface thread only.
  Crss_radozoDlg* Window() const { return window_; }
  CCfgDlg* Dialog() const { return dialog_; }

 private:
  RadozoApp& app_;
  Crss_radozoDlg* window_ = nullptr;
  CCfgDlg* dialog_ = nullptr;
};

// The module's one set of windows.
QtNewsWindows& ModuleWindows();

}  // namespace radozo
