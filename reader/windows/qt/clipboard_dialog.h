// The clipboard monitor's window: the monitoring switch, the default action
// for new texts (three check buttons: nothing, read it, add it to the
// temporary panel) and the history, newest first, each row with its preview
// and three buttons (add to the temporary panel and read, read, insert into
// the current tab). A fourth caption button folds the window up to the
// controls above the history and unfolds it. The window shows the clipboard
// monitor's model (reader/windows/clipboard_monitor.h) and keeps its place
// and size in the model's settings.
#pragma once

#include <functional>

#include "reader/controls/grad_dialog.h"
#include "reader/controls/items_list.h"
#include "reader/controls/png_resource.h"
#include "reader/windows/clipboard_monitor.h"
#include "reader/windows/selection_reader.h"

class CToolButton;
class QCheckBox;
class QLabel;

inline constexpr int kClipTemplate = 560;
inline constexpr int kClipList = 1130;
inline constexpr int kClipActionsLabel = 1141;
inline constexpr int kClipFoldButton = 110;
inline constexpr int kClipHitFold = 40;
// The context menu of a history row (its first submenu).
inline constexpr int kClipRowMenu = 542;
// The fold button's cells in the tool caption strip: folding up while
// unfolded, unfolding while folded.
inline constexpr int kClipFoldStripX = 0;
inline constexpr int kClipUnfoldStripX = 14;
// Pictures: the rows' buttons and the three action icons.
inline constexpr int kClipPngRowButtons = 477;
inline constexpr int kClipPngNothing = 428;
inline constexpr int kClipPngRead = 429;
inline constexpr int kClipPngAdd = 431;
// Strings of the window.
enum ClipboardStrings {
  kStrClipReadTip = 341,
  kStrClipAddAndReadTip = 343,
  kStrClipInsertTip = 467,
  kStrClipCaption = 730,
  kStrClipMonitor = 731,
  kStrClipWhenCopied = 732,
  kStrClipNothing = 733,
  kStrClipRead = 734,
  kStrClipAdd = 735,
};

// Hands every change of the desktop's clipboard to the monitor and the
// selection reader (either may be null) while `context` lives.
void ListenToClipboard(CClipboardMonitorModel* monitor, CSelectionReaderModel* selection, QObject* context);

// The history list: a click on a row's button reports (row, column).
class CClipboardListBox : public CItemsListBox {
 public:
  explicit CClipboardListBox(QWidget* parent);
  // Rows for the texts (newest first), each with the model's history index.
  void Fill(const CClipboardMonitorModel& model, const QImage* buttons);
  std::function<void(int row, int column)> onRowAction;

 protected:
  void OnItemNotify(int row, int id) override;
  bool WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam, ctl::LRESULT* result) override;
};

class CClipboardDialog : public CGradDialog {
 public:
  CClipboardDialog(CClipboardMonitorModel* model, QWidget* parent = nullptr);
  ~CClipboardDialog() override;

  CClipboardListBox* List() const { return list_; }
  QCheckBox* MonitorCheck() const { return check_; }
  CToolButton* ActionButton(int id) const;
  const ctl::CCaptionButton& FoldButton() const { return fold_; }
  // The height with the history shown.
  int FullHeight() const { return fullHeight_; }
  // Folds or unfolds as the model says.
  void ApplySize();
  // The model changed: rows, switch and buttons again.
  void Refresh();

 protected:
  bool OnInitDialog() override;
  void LayoutCaptionButtons() override;
  void OnNcMouseMoveHook(int hit, int x, int y) override;
  void OnNcMouseLeaveHook() override;
  void OnNcLButtonDownHook(int hit, int x, int y) override;
  void OnNcLButtonUpHook(int hit, int x, int y) override;
  int HitTestHook(int x, int y) override;
  void OnCaptionButtonHook(int id, ctl::LPARAM lParam) override;
  void DrawCaptionExtra(QPainter& p) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void OnCancel() override;
  void OnOK() override {}

 private:
  void LayoutControls();
  void ShowButtons();

  CClipboardMonitorModel* model_;
  std::function<void()> previousOnChanged_;
  CPngResource rowButtons_, foldStrip_, icons_[3];
  ctl::CCaptionButton fold_{kClipFoldButton};
  QCheckBox* check_ = nullptr;
  QLabel* label_ = nullptr;
  CToolButton* actions_[3] = {};
  CClipboardListBox* list_ = nullptr;
  int fullHeight_ = 0;
  bool shownRows_ = false;
};
