// The reading tabs: a skinned tab strip over the reader's tab model, one
// panel per tab below it (or the loading panel while a document loads), the
// close button, the tab context menu, Ctrl+Tab, and the modeless Find
// dialog. The tab model (reader/windows) holds titles, paths and panels; the
// main dialog drives it; this window shows it and hands the user's choices
// back to the model and to the main dialog.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "platform/messages.h"
#include "reader/controls/image_buttons.h"
#include "reader/controls/image_list.h"
#include "reader/controls/loading_panel.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/skin_tabs.h"
#include "reader/core/reader_ids.h"
#include "reader/windows/qt/panel_view.h"
#include "reader/windows/reading_tabs.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

class CRichEditTabCtrl;

// The modeless Find dialog: finds the text in the selected tab, down or up,
// whole words or not, letter case or not.
class CFindDialog : public QDialog {
 public:
  explicit CFindDialog(CRichEditTabCtrl* tabs);
  void FindNext();

 private:
  CRichEditTabCtrl* tabs_;
  QLineEdit* what_;
  QCheckBox* wholeWord_;
  QCheckBox* matchCase_;
  QRadioButton* down_;
  int lastStart_ = -1, lastEnd_ = -1;
};

// Finds `what` in `text` from `from` (down) or before it (up); -1 when it is
// not there. Whole words: the match has no letter or digit on either side.
int FindInText(const std::u16string& text, const std::u16string& what, int from, bool down, bool wholeWord,
               bool matchCase);

class CRichEditTabCtrl : public CSkinTabCtrl, public IReadingTabsObserver {
 public:
  CRichEditTabCtrl(CReadingTabsModel* tabs, plat::HWND dialog, QWidget* parent);
  ~CRichEditTabCtrl() override;

  CReadingTabsModel* Model() const { return tabs_; }
  CSmoothRichEdit* PanelView(int tab) const;
  CSmoothRichEdit* ActivePanelView() const { return PanelView(tabs_->GetCurSel()); }
  // Makes the widget a start page shows in its panel (the start page's window).
  void SetStartPageFactory(std::function<QWidget*(CReadingPanelModel*)> make) {
    makeStartPage_ = std::move(make);
  }
  QWidget* StartPageWidget() const;
  void ShowFindDialog();
  CFindDialog* FindDialog() const { return find_; }
  CLoadingFileInProgressDlg* LoadingPanel() const { return loading_; }
  CPngButton* CloseButton() const { return close_; }
  void FitActivePanel();

  void OnTabsChanged(Change change, int tab) override;

 protected:
  void OnSelChange() override;
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  // Fills the tabs' image list at the screen's pixel density.
  void LoadIcons();
  void AddView(int tab);
  void ShowSelected();
  void Relabel(int tab);
  void PostCommand(unsigned id);
  QFont PanelsFont() const;

  CReadingTabsModel* tabs_;
  plat::HWND dialog_;
  // The panels' windows in the order of the tabs.
  std::vector<CSmoothRichEdit*> panels_;
  CPngResource closePng_, defaultIcon_, pageIcon_;
  CImageList images_{16, 16};
  qreal iconsRatio_ = 0;  // the density the image list was filled at
  CPngButton* close_ = nullptr;
  CLoadingFileInProgressDlg* loading_ = nullptr;
  QPointer<CFindDialog> find_;
  std::function<QWidget*(CReadingPanelModel*)> makeStartPage_;
  bool syncing_ = false;
  // The tab whose panel takes the focus once it shows (-1: none).
  int focusWanted_ = -1;
};

// The container the main window places its reading tabs in.
class CSmoothTabCtrl : public QWidget {
 public:
  CSmoothTabCtrl(CReadingTabsModel* tabs, plat::HWND dialog, QWidget* parent);
  CRichEditTabCtrl* Tabs() const { return tabs_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  CRichEditTabCtrl* tabs_;
};
