/*
 * Shows the speak-to-file jobs of a list model as rows with a title, status, progress bar and
 * folder icon, and turns buttons, keys, clicks and menu items into commands on the selected row.
 * The model is either made here, then loaded, listened to and saved by the window, or shared and
 * left to its owner. User input passes through OnCommand, which acts on the model and then brings
 * the widgets back in line with Sync. Reports from an owned model arrive at OnTaskChanged, which
 * refreshes one row at once and puts off the full match. Services may be absent, so they are
 * tested before use.
 */
#include "reader/windows/dialogs/task_monitor_dlg.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/tool_button.h"
#include "reader/core/language.h"
#include "reader/core/xml_config.h"
#include "reader/speech/tofile/settings_form.h"
#include "reader/speech/tofile/tofile_settings.h"
#include "reader/speech/tofile/tofile_strings.h"
#include "reader/windows/dialogs/file_dialogs.h"
#include "reader/windows/dialogs/tofile_settings_dlg.h"
#include "reader/windows/qt/qt_text.h"
#include "reader/windows/qt/window_util.h"
#include "reader/windows/reader_dialogs.h"

using namespace taskmon;

namespace {

// Headings of the columns and their widths.
constexpr int kStrColumnTask = 510, kStrColumnStatus = 511, kStrColumnProgress = 512;
// Indexed by column, so the order must follow the headings set in Build. The status column's width
// gives way to the stretch mode set there.
constexpr int kColumnWidths[] = {150, 160, 80, 20};
// The folder icon's tooltip.
constexpr int kStrOpenFolderTip = 573;
// Labels of the buttons, the box and the menu.
constexpr int kStrAddFiles = 687, kStrToggle = 688, kStrRemove = 689, kStrRemoveFinished = 690,
              kStrDefaults = 691, kStrShowSettings = 692, kStrMenuSettings = 693, kStrMenuOpenFolder = 694,
              kStrMenuOpenSource = 695, kStrMenuShowText = 696;
// The buttons' pictures: a strip of 24 x 24 cells (PNG 530), and the folder
// icon of the list (PNG 544).
constexpr int kPngButtons = 530, kPngFolder = 544, kIconSize = 24;
// imageX is the left edge of the picture inside the strip, a multiple of the cell width: 24 is the
// second cell, 72 (3 x 24) the fourth.
struct ButtonSpec {
  int command, label, imageX;
};
// Build makes the buttons in this order and UpdateButtons pairs buttons_[i] with kButtons[i], so
// the two must keep the same order and length.
constexpr ButtonSpec kButtons[] = {{kCmdAddFiles, kStrAddFiles, 0},
                                   {kCmdToggle, kStrToggle, 24},
                                   {kCmdRemove, kStrRemove, 72},
                                   {kCmdRemoveFinished, kStrRemoveFinished, 120},
                                   {kCmdDefaults, kStrDefaults, 168}};
// The box's key in the "speak2file" element.
constexpr char16_t kShowSettings[] = u"showSettings";
constexpr char16_t kElement[] = u"synth\\speak2file";

// A job's folder or file, opened by the desktop (the user hears when it has
// no opener) once the click on its row is handled.
void OpenWithTheDesktop(const std::u16string& path) {
  OpenWithDesktopSoon(plat::ToNativePath(path), "task monitor");
}

}  // namespace

// Makes a window with a list model of its own. The window title is set first because the model is
// given it, and Build comes last, when model_ is in place for the handlers it connects.
CTaskMonitorDlg::CTaskMonitorDlg(TaskMonitorServices services, QWidget* parent)
    : CGradDialog(kTemplateTaskMonitor, parent), services_(std::move(services)) {
  setWindowTitle(S(tofile::kStrMonitorTitle));
  if (!services_.open) services_.open = OpenWithTheDesktop;
  CTaskListModel::Listener listener;
  // The listener holds this window's address, so the model must not outlive the window; the
  // destructor sees to that by dropping the model itself.
  listener.rowChanged = [this](int row) { OnTaskChanged(row); };
  listener.popup = [this](const std::u16string& markup) {
    if (services_.popup) services_.popup(markup);
  };
  owned_ = std::make_unique<CTaskListModel>(services_.speech, services_.converter, std::move(listener));
  owned_->SetTitle(windowTitle().toStdU16String());
  model_ = owned_.get();
  Build();
}

// Shows a list that belongs to someone else. owned_ stays empty, which is what keeps this window
// from loading, saving or destroying the list, and no listener is installed here.
CTaskMonitorDlg::CTaskMonitorDlg(TaskMonitorServices services, CTaskListModel& shared, QWidget* parent)
    : CGradDialog(kTemplateTaskMonitor, parent), services_(std::move(services)), model_(&shared) {
  setWindowTitle(S(tofile::kStrMonitorTitle));
  if (!services_.open) services_.open = OpenWithTheDesktop;
  Build();
}

// Creates the widgets and connects them. It reads no jobs: the rows appear with the first Sync, in
// OnInitDialog.
void CTaskMonitorDlg::Build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 8, 10, 10);
  auto* bar = new QHBoxLayout();
  bar->setSpacing(2);
  CPngResource png;
  if (png.Load(kPngButtons, "PNG")) strip_ = png.image();
  for (const ButtonSpec& spec : kButtons) {
    auto* b = new CToolButton(this);
    b->setText(S(spec.label));
    // The buttons share one image by address and differ only in the offset into it, so strip_ has
    // to stay in place while they paint.
    b->m_pImage = &strip_;
    b->m_nIconX = spec.imageX;
    b->m_nIconWidth = b->m_nIconHeight = kIconSize;
    // Dark text: the monitor's client area is a light grey gradient.
    b->m_clrText = b->m_clrHighlightText = ctl::RGB(24, 28, 36);
    b->SizeToContent();
    b->setFixedSize(b->size());  // the layout keeps the size the content asks for
    connect(b, &QAbstractButton::clicked, this, [this, command = spec.command] { OnCommand(command); });
    buttons_.push_back(b);
    // The default settings sit apart, at the right.
    if (spec.command == kCmdDefaults) bar->addStretch();
    bar->addWidget(b);
  }
  layout->addLayout(bar);

  list_ = new QTreeWidget(this);
  list_->setColumnCount(4);
  list_->setHeaderLabels(
      {S(kStrColumnTask), S(kStrColumnStatus), S(kStrColumnProgress), QStringLiteral(" ")});
  for (int c = 0; c < 4; ++c) list_->setColumnWidth(c, kColumnWidths[c]);
  list_->header()->setStretchLastSection(false);
  // The status column takes the spare width; the last section's own stretch is turned off above so
  // that the narrow folder column stays narrow.
  list_->header()->setSectionResizeMode(kColumnStatus, QHeaderView::Stretch);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAllColumnsShowFocus(true);
  list_->setContextMenuPolicy(Qt::DefaultContextMenu);
  // Both objects are watched because key presses go to the list while a right click lands on its
  // viewport.
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  layout->addWidget(list_, 1);
  // Selecting a row decides which buttons can be used, so the buttons follow the selection as well
  // as the model.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnCommand(kCmdOpenDestination); });
  connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int column) {
    if (column == kColumnFolder) OnCommand(kCmdOpenDestination);
  });

  showSettings_ = new QCheckBox(S(kStrShowSettings), this);
  layout->addWidget(showSettings_);
  connect(showSettings_, &QCheckBox::toggled, this, [this](bool on) {
    if (!services_.config) return;
    XmlConfigElement e = services_.config->GetRoot().GetElement(kElement, false);
    // Stored at once as 1 or 0, the form ShowSettingsStored reads back. Without a valid element
    // the tick lasts only as long as the window.
    if (e.IsValid()) e.SetInt(kShowSettings, on ? 1 : 0);
  });
  resize(560, 340);
}

CTaskMonitorDlg::~CTaskMonitorDlg() {
  // A shared list is its owner's to keep; this window only lets it go.
  if (!owned_) return;
  // Must come before the reset below, as the model is the source of what is written.
  SaveTaskList();
  // The rows go before the widgets: the model's listener calls back here.
  owned_.reset();
  model_ = nullptr;
}

// Fills the window once the base dialog is ready. The stored jobs are loaded before Sync so that
// their rows are made, and the busy state is then reported for whatever was loaded.
bool CTaskMonitorDlg::OnInitDialog() {
  if (!CGradDialog::OnInitDialog()) return false;
  for (CToolButton* b : buttons_) SendParentBkgndTo(b);
  showSettings_->setChecked(ShowSettingsStored());
  if (services_.config && owned_) model_->LoadTaskList(*services_.config);
  Sync();
  UpdateBusy();
  return true;
}

// True only for a stored value of exactly 1. Without a configuration the answer is no, and show
// starts at 0 so that a lookup that delivers nothing also counts as no.
bool CTaskMonitorDlg::ShowSettingsStored() const {
  if (!services_.config) return false;
  int show = 0;
  services_.config->GetRoot().GetElement(kElement, false).GetInt(kShowSettings, &show);
  return show == 1;
}

void CTaskMonitorDlg::SaveTaskList() {
  if (services_.config && owned_) owned_->SaveTaskList(*services_.config);
}

// Gives -1 when nothing is selected. Callers pass that straight to TaskAt and take a null task as
// "no row to act on".
int CTaskMonitorDlg::SelectedRow() const {
  const QList<QTreeWidgetItem*> items = list_->selectedItems();
  return items.isEmpty() ? -1 : list_->indexOfTopLevelItem(items.front());
}

// A row outside the list only clears the selection, since topLevelItem gives null for it.
void CTaskMonitorDlg::SelectRow(int row) {
  list_->clearSelection();
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
    item->setSelected(true);
    list_->setCurrentItem(item);
  }
}

// Brings the widgets in line with the model. Rows are rebuilt only when the counts differ;
// otherwise the existing items stay and just take new contents. Because the refresh below runs
// over all rows in either case, a job that moved to another row is still shown correctly.
void CTaskMonitorDlg::Sync() {
  // Read before the list is cleared, which loses the selection.
  const int selected = SelectedRow();
  const int count = model_->RowCount();
  if (list_->topLevelItemCount() != count) {
    list_->clear();
    const QIcon folder = [] {
      CPngResource png;
      return png.Load(kPngFolder, "PNG") ? QIcon(QPixmap::fromImage(png.image())) : QIcon();
    }();
    for (int row = 0; row < count; ++row) {
      auto* item = new QTreeWidgetItem(list_);
      item->setIcon(kColumnFolder, folder);
      item->setToolTip(kColumnFolder, S(kStrOpenFolderTip));
      auto* bar = new QProgressBar(list_);
      bar->setTextVisible(false);
      bar->setMaximumHeight(14);
      // The list takes ownership of the bar, so clearing the rows deletes the bars with them.
      list_->setItemWidget(item, kColumnProgress, bar);
    }
    // The row now at the removed one's place keeps the selection.
    if (selected >= 0 && count > 0) SelectRow(std::min(selected, count - 1));
  }
  for (int row = 0; row < count; ++row) UpdateRow(row);
  UpdateButtons();
}

// Copies one job's state into its row. The list and the model can differ for a moment, for
// instance when a report comes before Sync has made the row, so a missing item or task ends it
// quietly.
void CTaskMonitorDlg::UpdateRow(int row) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  SpeakToFileTask* task = model_->TaskAt(row);
  if (!item || !task) return;
  item->setText(kColumnTitle, Q(task->GetTitle()));
  item->setText(kColumnStatus, Q(task->StatusText()));
  std::u16string description;
  const QString tip = task->Describe(description) ? Q(description) : QString();
  item->setToolTip(kColumnTitle, tip);
  item->setToolTip(kColumnStatus, tip);
  if (auto* bar = qobject_cast<QProgressBar*>(list_->itemWidget(item, kColumnProgress))) {
    // The range goes first because QProgressBar ignores a value outside its current range: on a
    // new bar of 0 to 100, a position of 150 out of 200 would be lost.
    bar->setRange(task->Minimum(), task->Maximum());
    bar->setValue(task->Position());
  }
}

// Handles a report from the model. Only existing items are touched here; rebuilding rows waits for
// the event loop.
void CTaskMonitorDlg::OnTaskChanged(int row) {
  UpdateRow(row);
  UpdateButtons();
  // A finished job may leave the list right after this report: the rows are
  // matched to the model once the report is handled.
  QTimer::singleShot(0, this, [this] {
    if (!model_) return;
    Sync();
    UpdateBusy();
  });
}

// Toggle and remove need a selected row, and removing finished jobs needs at least one finished
// job. The other buttons keep their state.
void CTaskMonitorDlg::UpdateButtons() {
  const bool selected = SelectedRow() >= 0;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const int command = kButtons[i].command;
    if (command == kCmdToggle || command == kCmdRemove) buttons_[i]->setEnabled(selected);
    if (command == kCmdRemoveFinished) buttons_[i]->setEnabled(model_->HasFinishedTasks());
  }
}

// Tells the service whether at least one job is active. It is called after steps that can change
// that number, such as loading, adding, toggling or removing.
void CTaskMonitorDlg::UpdateBusy() {
  if (services_.busy) services_.busy(model_->CountActiveTasks() > 0);
}

// Lets a callable set in runSettings stand in for the modal run, with the same result codes. The
// settings dialogs of this window all go through here.
int CTaskMonitorDlg::RunSettings(CTaskMonitorSettingsDlg& dialog) {
  if (runSettings) return runSettings(dialog);
  return dialog.DoModal();
}

// Runs a command on the selected row, which is looked up now and not when a menu or button was
// made. Returns false only for an unknown command; a known one with nothing to act on still
// returns true, and eventFilter uses that answer to decide whether a key is used up.
bool CTaskMonitorDlg::OnCommand(int command) {
  const int row = SelectedRow();
  SpeakToFileTask* task = model_->TaskAt(row);
  switch (command) {
    case kCmdAddFiles:
      AddFilesFromDialog();
      break;
    case kCmdToggle:
      if (!task) break;
      model_->ToggleTask(row);
      UpdateBusy();
      Sync();
      break;
    case kCmdRemove:
      if (!task) break;
      model_->RemoveRow(row, true);
      Sync();
      UpdateBusy();
      break;
    case kCmdRemoveFinished:
    case kCmdRemoveFinishedRow:
      // Goes from the bottom up because a removal shifts the rows after it. With rows 1 and 2
      // finished, an upward count would remove 1, see the old row 2 move to 1, and go on to 2 past
      // it.
      for (int r = model_->RowCount() - 1; r >= 0; --r)
        if (model_->TaskAt(r)->State() == kTaskFinished) model_->RemoveRow(r, true);
      Sync();
      break;
    case kCmdDefaults: {
      if (!services_.config || !services_.memory) break;
      CSpeakToFileSettingsForm form(*services_.config, *services_.memory, services_.dictionary, true);
      CTaskMonitorSettingsDlg dialog(form, services_.voices, this);
      // The result is not looked at, since there is no job here to take the form's settings,
      // unlike in EditTaskSettings.
      RunSettings(dialog);
      break;
    }
    case kCmdTaskSettings:
      if (task) EditTaskSettings(row);
      break;
    case kCmdOpenDestination:
      if (task && services_.open) services_.open(task->GetDestination());
      break;
    case kCmdOpenSource:
      // A job without a file name has no source to open.
      if (task && services_.open && !task->GetFileName().empty()) services_.open(task->GetFileName());
      break;
    case kCmdShowText:
      if (task && services_.showDocument) {
        std::u16string title;
        // The monitor makes only jobs that convert their documents.
        auto* job = dynamic_cast<ConvertToSpeechTask*>(task);
        // The title is taken over only when the document was shown and the call reports success.
        if (job && services_.showDocument(job->GetDocumentInfo(), title)) task->SetDocumentTitle(title);
      }
      break;
    default:
      return false;
  }
  UpdateButtons();
  return true;
}

// Edits the settings of one job through a form filled from the job, and writes them back only on
// the two accepting results.
void CTaskMonitorDlg::EditTaskSettings(int row) {
  SpeakToFileTask* task = model_->TaskAt(row);
  if (!task || !services_.config || !services_.memory) return;
  // A copy, needed after SetSettings has replaced the job's own, to judge whether the change calls
  // for a restart.
  const SpeakToFileSettings old = task->GetSettings();
  CSpeakToFileSettingsForm form(*services_.config, *services_.memory, services_.dictionary, false);
  form.SetSettings(old);
  form.SetName(task->GetTitle(), false);
  CTaskMonitorSettingsDlg dialog(form, services_.voices, this);
  const int result = RunSettings(dialog);
  if (result != kSettingsOk && result != kSettingsKeep) return;
  // The task may have left the list while the dialog was open.
  if (model_->TaskAt(row) != task) return;
  const SpeakToFileSettings changed = form.Settings();
  task->SetSettings(changed);
  if (SettingsNeedRestart(old, changed)) task->Restart();
  UpdateRow(row);
}

// Adds the chosen files as jobs, asking for settings per file when the box's stored value says so.
// The settings carry over: what is accepted for one file is the starting point for the next.
void CTaskMonitorDlg::AddFilesFromDialog() {
  std::vector<std::u16string> files;
  if (services_.dialogs) {
    if (!services_.dialogs->OpenFiles(services_.openFilter, true, files)) return;
  } else if (!RunOpenFileDialog(this, services_.openFilter, true, files)) {
    return;
  }
  if (!services_.config || !services_.memory) return;
  SpeakToFileSettings settings;
  LoadSpeakToFileSettings(*services_.config, settings);
  // A value of 0 here means the settings are taken from the reader's current ones instead of those
  // just loaded.
  if (settings.synthSettings == 0) FillSettingsFromReader(*services_.config, services_.dictionary, settings);
  // A local copy, so "OK for all" stops the questions for this batch without changing the stored
  // choice.
  bool show = ShowSettingsStored();
  for (const std::u16string& path : files) {
    const QFileInfo info(Q(path));
    if (info.isDir()) continue;
    if (show) {
      CSpeakToFileSettingsForm form(*services_.config, *services_.memory, services_.dictionary, false);
      form.showApplyToAll = true;
      form.SetName(info.fileName().toStdU16String(), false);
      form.SetSettings(settings);
      CTaskMonitorSettingsDlg dialog(form, services_.voices, this);
      const int result = RunSettings(dialog);
      // Cancel ends the whole batch: with three files, cancelling at the second keeps the first
      // job and adds neither of the others.
      if (result == kSettingsCancel) break;
      // With three files and "OK for all" at the second, the third is added unasked with the
      // second's settings. Results other than these two leave the settings as they were.
      if (result == kSettingsOk || result == kSettingsOkForAll) settings = form.Settings();
      if (result == kSettingsOkForAll) show = false;
    }
    const int added = model_->AddTask(path, settings, nullptr, nullptr);
    // The row must exist in the list before it can be selected.
    Sync();
    if (added >= 0) SelectRow(added);
  }
  UpdateBusy();
  UpdateButtons();
}

// Adds one job from a path, with an optional text and title. It asks for settings when the stored
// choice or alwaysAsk demands it.
void CTaskMonitorDlg::AddFileTask(const std::u16string& path, const std::u16string* text,
                                  const std::u16string* title, bool alwaysAsk) {
  // The settings dialog runs its own event loop, in which another request can arrive. That request
  // is not queued: it only brings the window forward.
  if (asking_) {
    raise();
    activateWindow();
    return;
  }
  if (!services_.config || !services_.memory) return;
  SpeakToFileSettings settings;
  LoadSpeakToFileSettings(*services_.config, settings);
  if (!ShowSettingsStored() && !alwaysAsk) {
    if (settings.synthSettings == 0)
      FillSettingsFromReader(*services_.config, services_.dictionary, settings);
  } else {
    asking_ = true;
    CSpeakToFileSettingsForm form(*services_.config, *services_.memory, services_.dictionary, false);
    form.loadFromConfiguration = true;
    const QFileInfo info(Q(path));
    // An existing file is shown by its bare name; otherwise the path text is used as it is.
    form.SetName(info.exists() ? info.fileName().toStdU16String() : path, true);
    // A hidden monitor cannot serve as the dialog's visible owner, so its parent takes that place.
    CTaskMonitorSettingsDlg dialog(form, services_.voices, isVisible() ? this : parentWidget());
    const int result = RunSettings(dialog);
    // Cleared before the Cancel return, or later requests would be turned away for good.
    asking_ = false;
    if (result == kSettingsCancel) return;
    if (result == kSettingsOk) settings = form.Settings();
  }
  const int added = model_->AddTask(path, settings, text, title);
  Sync();
  if (added >= 0) SelectRow(added);
  UpdateBusy();
}

// Builds the menu for the present selection: a short form without a job, the full one with it. The
// caller owns the result.
std::unique_ptr<QMenu> CTaskMonitorDlg::BuildContextMenu() {
  auto menu = std::make_unique<QMenu>(this);
  const int row = SelectedRow();
  SpeakToFileTask* task = model_->TaskAt(row);
  auto add = [&](int label, int command, bool enabled) {
    QAction* a = menu->addAction(S(label), this, [this, command] { OnCommand(command); });
    // Keeps the command id on the action, so an item can be identified without its translated
    // label.
    a->setData(command);
    a->setEnabled(enabled);
  };
  const bool finished = model_->HasFinishedTasks();
  add(kStrAddFiles, kCmdAddFiles, true);
  if (!task) {
    add(kStrRemoveFinished, kCmdRemoveFinished, finished);
    menu->addSeparator();
    add(kStrDefaults, kCmdDefaults, true);
    return menu;
  }
  add(kStrToggle, kCmdToggle, true);
  add(kStrRemove, kCmdRemove, true);
  add(kStrRemoveFinished, kCmdRemoveFinishedRow, finished);
  menu->addSeparator();
  add(kStrMenuSettings, kCmdTaskSettings, true);
  add(kStrMenuOpenFolder, kCmdOpenDestination, true);
  const std::u16string source = task->GetFileName();
  // Offered only while the source is still on disk.
  add(kStrMenuOpenSource, kCmdOpenSource, !source.empty() && QFileInfo::exists(Q(source)));
  add(kStrMenuShowText, kCmdShowText, task->HasText());
  return menu;
}

void CTaskMonitorDlg::keyPressEvent(QKeyEvent* event) {
  // Enter does not close the monitor.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  CGradDialog::keyPressEvent(event);
}

// Takes the list's shortcut keys and its context menu before the list sees them. Returning true
// uses the event up; false lets the list handle it.
bool CTaskMonitorDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == list_) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Plus and minus count only from the keypad; the main keys' signs stay with the list.
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    if (key->key() == Qt::Key_Insert || (keypad && key->key() == Qt::Key_Plus))
      return OnCommand(kCmdAddFiles);
    if (key->key() == Qt::Key_Delete || (keypad && key->key() == Qt::Key_Minus))
      return SelectedRow() >= 0 && OnCommand(kCmdRemove);
    // Used up even with no row selected, since OnCommand returns true for a known command.
    if (key->key() == Qt::Key_Space) return OnCommand(kCmdToggle);
  }
  if (event->type() == QEvent::ContextMenu && (watched == list_ || watched == list_->viewport())) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    QPoint at = menuEvent->globalPos();
    if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
      // From the keyboard: below the selected row, or at the list's corner.
      QTreeWidgetItem* item = list_->topLevelItem(SelectedRow());
      at = item ? list_->viewport()->mapToGlobal(list_->visualItemRect(item).bottomLeft())
                : list_->mapToGlobal(QPoint(0, 0));
    }
    // exec returns once the menu has closed, and the temporary pointer keeps the menu alive until
    // then.
    BuildContextMenu()->exec(at);
    return true;
  }
  return CGradDialog::eventFilter(watched, event);
}
