// The panel the reading tabs show in place of a document while it is being
// loaded or converted: a waiting face (an animation and a message) and a
// progress face (another message, a progress bar running to 1000 and a
// Cancel button). The loader reports progress and learns of a cancel.
#pragma once

#include <QTimer>

#include "reader/controls/grad_dialog.h"
#include "reader/controls/png_resource.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The animation: frames of a PNG strip, one after the other, repeating.
class CAnimationCtrl : public QWidget {
 public:
  explicit CAnimationCtrl(QWidget* parent = nullptr);
  // The frames: a strip of square cells as high as the picture.
  bool Open(int pngId);
  void Play();
  void Stop();
  bool IsPlaying() const { return timer_.isActive(); }
  int Frame() const { return frame_; }
  int FrameCount() const;
  void NextFrame();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  CPngResource png_;
  QTimer timer_;
  int frame_ = 0;
};

class CLoadingFileInProgressDlg : public CGradDialog {
 public:
  static constexpr int kTemplate = 239;
  static constexpr int kAnimation = 1095, kWaitingText = 1094, kProgressText = 1096, kProgressBar = 1162,
                       kCancel = 1161;
  static constexpr int kAnimationPng = 243;

  CLoadingFileInProgressDlg(int mode, QWidget* parent);

  // 0 waiting, 1 progress; other values change nothing.
  void SetMode(int mode);
  int Mode() const { return mode_; }
  // Position 0 .. 1000; switches to the progress face when needed. True once
  // the user pressed Cancel.
  bool SetProgress(int position);
  // Clears the cancel flag, shows or hides the panel, returns to the waiting
  // face and plays the animation while visible.
  virtual void ShowAndReset(bool show);
  bool IsCancelled() const { return cancelled_; }
  void SetTexts(const QString& waiting, const QString& progress, const QString& cancel);

  CAnimationCtrl* Animation() const { return animation_; }
  QProgressBar* ProgressBar() const { return bar_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* WaitingText() const { return waiting_; }
  QLabel* ProgressText() const { return progress_; }

 protected:
  bool OnInitDialog() override;

 private:
  int mode_;
  bool cancelled_ = false;
  CAnimationCtrl* animation_;
  QLabel* waiting_;
  QLabel* progress_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};
