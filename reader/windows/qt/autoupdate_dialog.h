// The update dialog on the screen: the offered and the installed version,
// the change list, and the setup download with its progress. It shows the
// update logic's model (reader/windows/autoupdate.h) and follows the
// download on a 20 ms timer; the update check runs it modally through
// CQtUpdateUi, which also shows the status bar's update notice.
#pragma once

#include <QTimer>

#include "reader/controls/grad_dialog.h"
#include "reader/controls/png_resource.h"
#include "reader/windows/autoupdate.h"

class CMainWindowModel;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Controls of the dialog.
inline constexpr int kUpdInstalled = 1003;
inline constexpr int kUpdOffered = 1004;
inline constexpr int kUpdProgressText = 1011;
inline constexpr int kUpdProgressBar = 1010;
inline constexpr int kUpdChanges = 1244;
inline constexpr int kUpdDownload = 6;
inline constexpr int kUpdLater = 7;
inline constexpr int kUpdTemplate = 526;
inline constexpr int kUpdPicture = 436;
inline constexpr int kUpdTimerMs = 20;

class CAutoupdateDialog : public CGradDialog {
 public:
  CAutoupdateDialog(UpdateJob* job, std::string downloadFolder, QWidget* parent);

  CAutoupdateModel& Model() { return model_; }
  QPushButton* DownloadButton() const { return download_; }
  QPushButton* LaterButton() const { return later_; }
  QPushButton* CancelButton() const { return cancel_; }
  QProgressBar* ProgressBar() const { return bar_; }
  QLabel* ProgressLabel() const { return progress_; }
  QPlainTextEdit* ChangeList() const { return changes_; }

  // The download button's work (also for tests).
  void OnDownload();
  // One tick of the timer: the progress, and the end once the download is over.
  void OnTimer();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override;
  void paintEvent(QPaintEvent* e) override;

 private:
  CAutoupdateModel model_;
  CPngResource picture_;
  QLabel* heading_ = nullptr;
  QLabel* installed_ = nullptr;
  QLabel* offered_ = nullptr;
  QPlainTextEdit* changes_ = nullptr;
  QLabel* progress_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* download_ = nullptr;
  QPushButton* later_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer timer_;
};

// The update check's windows: the dialog over the reader's visible window,
// and the main window's update notice.
class CQtUpdateUi : public CUpdateUi {
 public:
  // `owner` returns the window the dialog belongs to (null: none shown).
  CQtUpdateUi(CMainWindowModel* main, std::function<QWidget*()> owner, std::string downloadFolder);
  int RunUpdateDialog(UpdateJob& job) override;
  void ShowUpdateNotice(bool show, int kind) override;

 private:
  CMainWindowModel* main_;
  std::function<QWidget*()> owner_;
  std::string folder_;
};
