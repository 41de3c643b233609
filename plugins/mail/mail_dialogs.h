// The plug-in's windows on the control toolkit: the settings dialog
// (CConfigDialog), the account dialog (CAddAccountDlg), the import dialog
// (CImportAccDlg) and the About box (CMNAbout), each in the template of the
// interface language. What they do is the models' (dialog_models.h); the
// windows show them and pass the user's input on.
//
// Plug-in windows live on the reader's interface thread: QtDialogRunner
// runs them there and blocks the calling plug-in thread until they end.
#pragma once

#include <QImage>
#include <QTimer>
#include <string>

#include "plugins/mail/dialog_models.h"
#include "plugins/mail/mail_texts.h"
#include "plugins/mail/postolan_app.h"
#include "reader/controls/grad_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace postolan {

// Control ids of the templates.
namespace ids {
constexpr int kAdd = 8001, kEdit = 8002, kDelete = 8003, kImport = 8004, kPeriod = 8006, kPeriodSpin = 8007,
              kReportErrors = 8008, kAccountList = 8022, kAbout = 8028;
constexpr int kName = 8010, kUser = 8011, kPassword = 8012, kServer = 8013, kNone = 8016, kSsl = 8017,
              kTls = 8018, kPort = 8019, kDefaultPort = 8020, kCount = 8021;
constexpr int kImportList = 8023;
constexpr int kLinkOpenSsl = 8024, kLinkLicence = 8025, kIcon = 8003;
constexpr int kOk = 1, kCancel = 2;
}  // namespace ids

// The settings dialog's timer, which brings check results into the list.
constexpr int kResultsTimerId = 5000;
constexpr int kResultsTimerMs = 15000;

// The plug-in's picture: an envelope with a speech wave (drawn by us).
QImage MailIcon(int size);
// Its PNG bytes (the information record's icon).
const std::string& MailIconPng();

class CAddAccountDlg : public CGradDialog {
 public:
  CAddAccountDlg(AccountDialogModel& model, uint16_t language, QWidget* parent = nullptr);
  AccountDialogModel& Model() { return model_; }
  // The controls into the model and back.
  void TakeValues();
  void PutValues();

 protected:
  void OnOK() override;

 private:
  AccountDialogModel& model_;
  uint16_t language_;
  QLineEdit *name_, *user_, *password_, *server_, *port_;
  QSpinBox* count_;
  QRadioButton *none_, *ssl_, *tls_;
  QCheckBox* defaultPort_;
};

class CImportAccDlg : public CGradDialog {
 public:
  CImportAccDlg(ImportDialogModel& model, uint16_t language, QWidget* parent = nullptr);
  QTreeWidget* List() const { return list_; }

 protected:
  void OnOK() override;

 private:
  ImportDialogModel& model_;
  QTreeWidget* list_;
};

class CMNAbout : public CGradDialog {
 public:
  CMNAbout(uint16_t language, QWidget* parent = nullptr);

 protected:
  bool WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam, ctl::LRESULT* result) override;

 private:
  AboutDialogTexts texts_;
};

class CConfigDialog : public CGradDialog {
 public:
  CConfigDialog(SettingsDialogModel& model, uint16_t language, QWidget* parent = nullptr);

  // The list again from the model: rebuilt (full) or only its rows' texts,
  // colours and check boxes.
  void RefreshAccountList(bool full);
  QTreeWidget* List() const { return list_; }
  QSpinBox* PeriodEdit() const { return period_; }
  SettingsDialogModel& Model() { return model_; }

  // The buttons' work (tests call them; an account dialog they open is run
  // by `runAccount`, which the tests may replace).
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnImport();
  void OnAbout();
  std::function<bool(CAddAccountDlg&)> runAccount;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  int SelectedRow() const;
  void UpdateButtons();
  int Tell(int textId, int captionId, unsigned type) const;

  SettingsDialogModel& model_;
  uint16_t language_;
  QTreeWidget* list_;
  QSpinBox* period_;
  QPushButton* edit_ = nullptr;
  QPushButton* remove_ = nullptr;
  QCheckBox* reportErrors_;
  QTimer timer_;
};

// Runs the dialogs on the interface thread (the QApplication's); without a
// QApplication nothing is shown and the dialogs count as cancelled.
class QtDialogRunner : public DialogRunner {
 public:
  explicit QtDialogRunner(PostolanApp& app) : app_(app) {}
  bool RunSettings(SettingsDialogModel& model) override;
  bool RunImport(ImportDialogModel& model) override;

 private:
  PostolanApp& app_;
};

}  // namespace postolan
