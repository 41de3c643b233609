// The clipboard monitor's window side: it hears every change of the
// clipboard (Qt's clipboard signal, which stands in for the viewer chain),
// hands the text to the monitor's logic, runs the proposal dialog, and posts
// the analysis to itself so that it runs after the change has been taken.
#pragma once

#include <QDateEdit>
#include <QObject>
#include <QPointer>
#include <memory>

#include "plugins/clock/clipboard_monitor.h"
#include "plugins/clock/hour_ctrl.h"
#include "reader/controls/grad_dialog.h"

class QCheckBox;
class QComboBox;

namespace chronotal {

class CChronotalApp;

// The dialog that asks about a task found in a copied text.
class CCbmonNewTaskDlg : public CGradDialog {
 public:
  CCbmonNewTaskDlg(uint16_t language, QWidget* parent = nullptr);
  void SetProposal(int minutes, Time now);
  std::vector<std::u16string> proposals;
  int selectedProposal = 0;
  ClipboardAnswer GetResult() const;
  QComboBox* combo() const { return combo_; }
  CHourCtrl& hour() { return hour_; }
  QCheckBox* autoAdd() const { return autoAdd_; }
  QDateEdit* date() const { return date_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  int minutesOfDay_ = 0;
  Time day_ = 0;
  bool autoAddNext_ = false;
  std::u16string text_;
  QComboBox* combo_;
  CHourEdit* edit_;
  CHourSpinButton* spin_;
  CHourCtrl hour_;
  QDateEdit* date_;
  QCheckBox* autoAdd_;
};

enum ClipboardDialogIds {
  kIdProposals = 3088,
  kIdProposalDate = 3091,
  kIdProposalHour = 3092,
  kIdProposalSpin = 3019,
  kIdAutoAdd = 3083,
};

class CClipbrdMonWnd : public QObject {
 public:
  explicit CClipbrdMonWnd(CChronotalApp& app);
  ~CClipbrdMonWnd() override;
  // Copies the reminder settings into the monitor.
  void Configure();
  void SetInViewerChain(bool join);
  ClipboardMonitor& monitor() { return monitor_; }
  CCbmonNewTaskDlg* proposalDialog() const { return dialog_; }

 private:
  void OnDrawClipboard();
  CChronotalApp& app_;
  ClipboardMonitor monitor_;
  bool inChain_ = false;
  QPointer<CCbmonNewTaskDlg> dialog_;
};

}  // namespace chronotal
