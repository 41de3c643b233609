/*
 * Runs the loading panel's two faces and the strip animation beside them. The constructor builds
 * the widgets and puts both messages in one grid cell, and SetMode decides which of them is
 * visible. A loader calls ShowAndReset to start a wait, then SetProgress repeatedly; the Cancel
 * button only sets a flag, which SetProgress hands back as its result. The animation control steps
 * through square cells of a PNG on its own timer.
 */
#include "reader/controls/loading_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"
#include "reader/controls/fonts.h"

using namespace ctl;

namespace {
// The animation's pace.
constexpr int kFrameMs = 80;
constexpr int kProgressMax = 1000;
}  // namespace

CAnimationCtrl::CAnimationCtrl(QWidget* parent) : QWidget(parent) {
  connect(&timer_, &QTimer::timeout, this, [this] { NextFrame(); });
}

// The widget takes the size of one square cell. When loading fails the previous size stays, but
// the animation still goes back to frame 0.
bool CAnimationCtrl::Open(int pngId) {
  const bool ok = png_.Load(pngId, "PNG");
  if (ok) setFixedSize(png_.image().height(), png_.image().height());
  frame_ = 0;
  update();
  return ok;
}

// Cells are square, so a 320 x 32 strip has 10 frames; 0 for an empty picture also keeps callers
// from dividing by zero.
int CAnimationCtrl::FrameCount() const {
  const QImage& img = png_.image();
  return img.isNull() || img.height() == 0 ? 0 : img.width() / img.height();
}

void CAnimationCtrl::NextFrame() {
  if (FrameCount() > 0) frame_ = (frame_ + 1) % FrameCount();
  update();
}

void CAnimationCtrl::Play() {
  frame_ = 0;
  timer_.start(kFrameMs);
  update();
}

void CAnimationCtrl::Stop() { timer_.stop(); }

void CAnimationCtrl::paintEvent(QPaintEvent*) {
  if (FrameCount() == 0) return;
  QPainter p(this);
  const int s = png_.image().height();
  // Frame 3 of a strip 32 high is the cell starting at x = 96.
  DrawImageCell(p, png_.image(), {0, 0}, Rect::Sized(frame_ * s, 0, s, s));
}

CLoadingFileInProgressDlg::CLoadingFileInProgressDlg(int mode, QWidget* parent)
    : CGradDialog(kTemplate, parent), mode_(mode) {
  if (parent) MakeChild();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(24, 24, 24, 24);
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(10);
  animation_ = new CAnimationCtrl(this);
  waiting_ = new QLabel(QStringLiteral("Opening the document, please wait..."), this);
  progress_ = new QLabel(QStringLiteral("Converting the document to text..."), this);
  bar_ = new QProgressBar(this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  SetCtlId(animation_, kAnimation);
  SetCtlId(waiting_, kWaitingText);
  SetCtlId(progress_, kProgressText);
  SetCtlId(bar_, kProgressBar);
  SetCtlId(cancel_, kCancel);
  for (QLabel* l : {waiting_, progress_}) {
    l->setFont(MessageFont());
    l->setWordWrap(true);
  }
  bar_->setRange(0, kProgressMax);
  bar_->setTextVisible(false);
  grid->addWidget(animation_, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(waiting_, 0, 1);
  // Shares its cell with the waiting text; this works because SetMode hides one of the two.
  grid->addWidget(progress_, 0, 1);
  grid->addWidget(bar_, 1, 1);
  grid->addWidget(cancel_, 2, 1, Qt::AlignRight);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);
  // Cancel only asks: the loader decides when SetProgress reports it.
  connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
  SetMode(mode_);
}

bool CLoadingFileInProgressDlg::OnInitDialog() {
  CGradDialog::OnInitDialog();
  animation_->Open(kAnimationPng);
  SetMode(mode_);
  return true;
}

void CLoadingFileInProgressDlg::SetTexts(const QString& waiting, const QString& progress,
                                         const QString& cancel) {
  waiting_->setText(waiting);
  progress_->setText(progress);
  cancel_->setText(cancel);
}

void CLoadingFileInProgressDlg::SetMode(int mode) {
  if (mode != 0 && mode != 1) return;
  mode_ = mode;
  waiting_->setVisible(mode == 0);
  progress_->setVisible(mode == 1);
  bar_->setVisible(mode == 1);
  cancel_->setVisible(mode == 1);
  if (mode == 1) bar_->setRange(0, kProgressMax);
}

// The cancel flag stays set until ShowAndReset clears it, so later calls keep answering true.
// Positions are clamped: 1200 shows as 1000.
bool CLoadingFileInProgressDlg::SetProgress(int position) {
  if (mode_ != 1) SetMode(1);
  bar_->setValue(std::clamp(position, 0, kProgressMax));
  return cancelled_;
}

void CLoadingFileInProgressDlg::ShowAndReset(bool show) {
  EnsureInitialized();
  cancelled_ = false;
  setVisible(show);
  SetMode(0);
  // isHidden() tells whether the panel itself was hidden, so the animation also starts when a
  // parent window is not on screen yet.
  if (!isHidden())
    animation_->Play();
  else
    animation_->Stop();
}
