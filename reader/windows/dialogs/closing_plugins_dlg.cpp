/*
 * Shows the state of a CClosingPluginsModel in a modal window while a timer drives it.
 * OnInitDialog opens the model, shows its first state and starts the timer; each timeout then runs
 * OnTick, which advances the model, redraws and ends the dialog once the model is done. The model
 * is held by reference and must outlive the dialog.
 */
#include "reader/windows/dialogs/closing_plugins_dlg.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "reader/sources/sources_common.h"
#include "reader/windows/qt/qt_text.h"

namespace {

// The caption of the closing dialog (its template's caption, kept as a string).
constexpr int kStrClosingTitle = 950;

}  // namespace

CClosingPluginsDlg::CClosingPluginsDlg(CClosingPluginsModel& model, QWidget* parent)
    : CGradDialog(kClosingPluginsTemplate, parent), model_(model) {
  setWindowTitle(Q(SourcesString(kStrClosingTitle, u"Lectavo - closing plug-ins")));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  list_ = new QListWidget(this);
  // The list only informs, so its rows can be neither selected nor focused.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(list_);
  progress_ = new QProgressBar(this);
  // The bar counts in ticks, so the model's Position() needs no scaling.
  progress_->setRange(0, kClosingDialogTicks);
  progress_->setTextVisible(false);
  layout->addWidget(progress_);
  auto* row = new QHBoxLayout();
  seconds_ = new QLabel(this);
  row->addWidget(seconds_, 1);
  close_ = new QPushButton(QStringLiteral("OK"), this);
  row->addWidget(close_);
  layout->addLayout(row);
  connect(close_, &QPushButton::clicked, this, [this] { EndDialog(plat::IDOK); });
  timer_.setInterval(int(kClosingDialogTickMs));
  connect(&timer_, &QTimer::timeout, this, [this] { OnTick(); });
  resize(360, 240);
}

bool CClosingPluginsDlg::OnInitDialog() {
  if (!CGradDialog::OnInitDialog()) return false;
  model_.Open();
  Refresh();
  timer_.start();
  return true;
}

void CClosingPluginsDlg::Refresh() {
  // Rebuilt at each refresh, so names the model no longer gives disappear.
  list_->clear();
  for (const std::u16string& name : model_.Names()) list_->addItem(Q(name));
  progress_->setValue(model_.Position());
  seconds_->setText(Q(model_.SecondsText()));
}

void CClosingPluginsDlg::OnTick() {
  const bool done = model_.Tick();
  Refresh();
  if (done) {
    // Stopped first, so no further tick reaches a dialog that has ended.
    timer_.stop();
    EndDialog(plat::IDOK);
  }
}

void RunClosingPluginsDialog(CClosingPluginsModel& model) {
  CClosingPluginsDlg dialog(model);
  // The countdown's end and the button both give IDOK, so the result would tell nothing.
  dialog.DoModal();
}
