// The configuration dialog (CDlgConfig) in the template of the interface
// language: the event list with a check box per row and the editable
// template ("Format") column, the three switches, and the link status of
// the connection thread, kept current while the dialog is open. What it
// does is the model's (config_model.h); the window shows it and passes the
// user's input on.
#pragma once

#include <QDialog>
#include <QImage>
#include <string>

#include "plugins/skype/callumo_app.h"
#include "plugins/skype/config_model.h"
#include "reader/controls/grad_dialog.h"
#include "reader/controls/hyperlink.h"

#include <QTableWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace callumo {

// Control ids of the templates. The templates also hold three controls that
// stay hidden and have no handlers: an edit (kEditor, the id the template
// cell's editor takes too), an icon button (kIconButton, given icon 2065)
// and a push button (kHiddenButton), with a hidden label before the last two.
namespace ids {
constexpr int kList = 2014, kAwayOnly = 2017, kShortMode = 2018, kStartClient = 2011, kStatus = 2007,
              kConnect = 2010, kHelp = 3, kDefaults = 2016, kOk = 1, kCancel = 2, kApply = 2020,
              kEditor = 2015, kIconButton = 2021, kHiddenButton = 2022;
}

// The plug-in's picture: a speech bubble with a handset (drawn by us).
QImage PluginIcon(int size);
// Icon 2065, the icon button's picture: a handset with sound waves (drawn
// by us).
constexpr int kButtonIconId = 2065;
QImage ButtonIcon(int size);
const std::string& PluginIconPng();

// The event list: says whether a cell editor is open.
class CMyListCtrl : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
};

class CDlgConfig : public CGradDialog {
 public:
  CDlgConfig(ConfigDialogModel& model, CCallumoApp& app, QWidget* parent = nullptr);
  ~CDlgConfig() override;

  ConfigDialogModel& Model() { return model_; }
  CMyListCtrl* List() const { return list_; }
  CImageButtonWithStyle* IconButton() const { return iconButton_; }
  // The list again from the model, and the link status.
  void FillEventList();
  void ShowLinkStatus();
  // The controls into the model (Apply's first half).
  void TakeValues();
  QPushButton* ApplyButton() const { return apply_; }
  void OnApply();
  void OnDefaultSettings();
  void OnConnect();
  void OnHelp();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  // Closing, whichever way, ends the status reports to the window.
  void done(int result) override;

 private:
  void Unregister();
  // The controls' values into the model, as they are now.
  void ReadControls();
  // Apply is enabled exactly while the values differ from the settings.
  void UpdateApply();

  ConfigDialogModel& model_;
  CCallumoApp& app_;
  CMyListCtrl* list_;
  QCheckBox *awayOnly_, *shortMode_, *startClient_;
  QLabel* status_;
  QPushButton* connect_;
  QPushButton* apply_ = nullptr;
  bool filling_ = false;
  CImageButtonWithStyle* iconButton_;
  bool registered_ = false;
};

// Runs the dialog on the interface thread (the QApplication's) and blocks
// the plug-in thread until it ends; without one the dialog counts as
// cancelled.
class QtConfigDialogRunner : public ConfigDialogRunner {
 public:
  bool Run(CCallumoApp& app, intptr_t parent) override;
};

}  // namespace callumo
