/*
 * Lets the user view and change keyboard shortcuts: a read-only edit field turns Qt key events
 * into accelerator flags and a virtual key, a dialog joins them with a command and a global mark,
 * and a page lists the results. The page changes nothing itself. It hands additions, edits,
 * removals and resets to its model, then rebuilds the list from the model's rows. The row array
 * kept from the last rebuild maps a list row to an entry index, so it must match the list whenever
 * a handler runs. The dialog asks the model, through a callback, whether a combination is
 * acceptable before it closes.
 */
#include "reader/windows/options/hot_keys_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "reader/controls/ctl_message.h"
#include "reader/controls/list_ctrls.h"
#include "reader/core/key_names.h"
#include "reader/core/language.h"
#include "reader/windows/dialogs/dialog_strings.h"
#include "reader/windows/dialogs/list_menus.h"
#include "reader/windows/options/options_pages.h"
#include "reader/windows/qt/qt_text.h"
#include "reader/windows/qt/tray_dialog.h"

namespace {

constexpr int kStrEditAccelTitle = 741, kStrCommandLabel = 742, kStrKeysLabel = 743, kStrGlobalBox = 744,
              kStrRestoreDefaults = 745;
// The list's columns: width in pixels (the command column takes what is left).
constexpr int kColumnWidths[] = {200, 150, 70};

}  // namespace

// ---- The key control --------------------------------------------------------

CHotKeyEdit::CHotKeyEdit(QWidget* parent) : QLineEdit(parent) {
  // Read-only keeps typed characters out of the text, so the field only ever shows what SetKeys
  // puts there.
  setReadOnly(true);
  setContextMenuPolicy(Qt::NoContextMenu);
}

void CHotKeyEdit::SetKeys(uint8_t flags, uint16_t key) {
  // A zero key drops the flags too, so an empty control never holds modifiers without a key.
  if (key == 0) {
    flags_ = 0;
    key_ = 0;
    clear();
    return;
  }
  // FVIRTKEY is added before the rules run, so callers may leave it out. The flags kept are the
  // ones the rules return, which may differ from those passed in, and the text is made from them,
  // so what is shown agrees with Flags() and Key().
  flags_ = ApplyKeyRules(uint8_t(flags | ctl::FVIRTKEY));
  key_ = key;
  setText(Q(FormatHotKeyText(ctl::ACCEL{flags_, key_, 0})));
}

// Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut.
// Accepting it makes Qt deliver the combination as an ordinary key press, which is handled here
// without QLineEdit's own editing keys. Without this, pressing a combination already used as a
// shortcut would run that shortcut instead of recording it.
bool CHotKeyEdit::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    if (PassesOn(*static_cast<QKeyEvent*>(e))) return QLineEdit::event(e);
    // Every other combination belongs to the control while it has the focus.
    if (e->type() == QEvent::ShortcutOverride) {
      e->accept();
      return true;
    }
    keyPressEvent(static_cast<QKeyEvent*>(e));
    return true;
  }
  return QLineEdit::event(e);
}

bool CHotKeyEdit::PassesOn(const QKeyEvent& k) {
  // Tab, Shift+Tab and a plain Esc move on or close the dialog.
  if (k.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  // Qt reports Shift+Tab as Key_Backtab, so Shift needs a test only for Esc. Ctrl+Tab and
  // Shift+Esc are therefore recorded as combinations, while Tab and plain Esc are passed on.
  return k.key() == Qt::Key_Tab || k.key() == Qt::Key_Backtab ||
         (k.key() == Qt::Key_Escape && !(k.modifiers() & Qt::ShiftModifier));
}

void CHotKeyEdit::keyPressEvent(QKeyEvent* e) {
  // The base class's event() can lead back here for a key that is passed on, such as Esc. Ignoring
  // it lets the parent widget receive it.
  if (PassesOn(*e)) {
    e->ignore();
    return;
  }
  const int k = e->key();
  // A modifier pressed alone leaves the former combination in place until a main key follows.
  if (k == Qt::Key_Control || k == Qt::Key_Shift || k == Qt::Key_Alt || k == Qt::Key_Meta) return;
  // Only a bare Backspace clears; with Ctrl, Alt or Shift it goes on below and is taken as a key
  // like the others.
  if (k == Qt::Key_Backspace &&
      !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
    SetKeys(0, 0);
    return;
  }
  const unsigned vk = VirtualKeyOfQtKey(k);
  // A key without a virtual key code gives 0 here and leaves the former combination as it was.
  if (vk) SetKeys(AccelFlagsOfQt(e->modifiers()), uint16_t(vk));
}

// ---- The edit dialog --------------------------------------------------------

CEditAccelDlg::CEditAccelDlg(QWidget* parent) : CGradDialog(kTemplateEditAccel, parent) {
  setWindowTitle(S(kStrEditAccelTitle));
  auto* form = new QFormLayout(this);
  form->setContentsMargins(14, 12, 14, 12);
  command_ = new QComboBox(this);
  // The row chosen here later indexes GetHotKeyCommandTable(), so the choices must come in the
  // order of that table.
  for (const std::u16string& c : HotKeyCommandChoices()) command_->addItem(Q(c));
  // A combo box selects its first item as soon as it is filled. Clearing that makes the user
  // choose a command, and OnOK refuses a row of -1.
  command_->setCurrentIndex(-1);
  form->addRow(S(kStrCommandLabel), command_);
  keys_ = new CHotKeyEdit(this);
  form->addRow(S(kStrKeysLabel), keys_);
  global_ = new QCheckBox(S(kStrGlobalBox), this);
  form->addRow(QString(), global_);
  auto* buttons = new QHBoxLayout();
  auto* ok = new QPushButton(S(kStrDlgOk), this);
  auto* cancel = new QPushButton(S(kStrDlgCancel), this);
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  form->addRow(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  setMinimumWidth(420);
}

bool CEditAccelDlg::OnInitDialog() {
  if (!CGradDialog::OnInitDialog()) return false;
  // editMode and entry are read only here, so the caller must set them before the dialog runs. A
  // command row outside the list is brought to the nearest end, so -1 selects row 0.
  if (editMode) {
    global_->setChecked(entry.global != 0);
    keys_->SetKeys(entry.accel.fVirt, entry.accel.key);
    command_->setCurrentIndex(std::clamp(entry.commandRow, 0, kHotKeyCommandCount - 1));
  }
  return true;
}

void CEditAccelDlg::SelectCommand(int row) { command_->setCurrentIndex(row); }
void CEditAccelDlg::SetGlobal(bool on) { global_->setChecked(on); }

// Checks the command, then the key, then the callback, and puts the focus on the control to
// correct. The result is built in a separate entry and copied to the public one only when
// everything has passed, so a refused attempt leaves the old value there.
void CEditAccelDlg::OnOK() {
  const int row = command_->currentIndex();
  if (row < 0) {
    CPrompt p = CPrompt::String(kStrHotKeyNoCommand, plat::MB_OK | plat::MB_ICONERROR);
    p.captionId = kStrSettingsCaption;
    Prompter().Show(p);
    command_->setFocus();
    return;
  }
  if (keys_->IsEmpty()) {
    CPrompt p = CPrompt::String(kStrHotKeyNoKey, plat::MB_OK | plat::MB_ICONERROR);
    p.captionId = kStrSettingsCaption;
    Prompter().Show(p);
    keys_->setFocus();
    return;
  }
  HotKeyEntry made;
  made.accel.fVirt = keys_->Flags();
  made.accel.key = keys_->Key();
  made.accel.cmd = GetHotKeyCommandTable()[row].command;
  made.global = global_->isChecked() ? 1 : 0;
  made.commandRow = row;
  // The callback is optional; without one the combination is accepted as it is.
  if (check) {
    const COutcome checked = check(made);
    if (!checked.ok()) {
      Prompter().Show(checked.prompt);
      keys_->setFocus();
      return;
    }
  }
  entry = made;
  EndDialog(plat::IDOK);
}

// ---- The page ---------------------------------------------------------------

CTCAccelDlg::CTCAccelDlg(OptionsDialogParams& params)
    : CSAPrefsSubDlg(kTemplateHotKeysPage, u"klawisze_skrotu.htm"), model_(*params.hotKeys, params.sources) {}

void CTCAccelDlg::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  list_ = new CColorListCtrl(this);
  list_->setColumnCount(3);
  list_->setHeaderLabels({S(kStrHotKeyColumnCommand), S(kStrHotKeyColumnKeys), S(kStrHotKeyColumnKind)});
  for (int c = 0; c < 3; ++c) list_->header()->resizeSection(c, kColumnWidths[c]);
  list_->header()->setStretchLastSection(false);
  // The command column stretches instead of the last one, which is why the last section's
  // stretching is switched off first.
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->headerItem()->setTextAlignment(2, Qt::AlignCenter);
  list_->m_menuId = kListMenus;
  list_->m_subMenu = kListMenuHotKey;
  // Commands of the list's context menu come back to this page and are handled in event().
  list_->m_pMenuTarget = this;
  layout->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout();
  add_ = new QPushButton(S(kStrDlgAdd), this);
  edit_ = new QPushButton(S(kStrDlgEdit), this);
  delete_ = new QPushButton(S(kStrDlgRemove), this);
  restore_ = new QPushButton(S(kStrRestoreDefaults), this);
  for (QPushButton* b : {add_, edit_, delete_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(restore_);
  layout->addLayout(buttons);
  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(restore_, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
  // The model is opened only after the controls exist, because Fill writes to the list and sets
  // the state of the buttons.
  model_.Open();
  Fill();
}

bool CTCAccelDlg::event(QEvent* e) {
  if (e->type() != ctl::MessageEvent::EventType()) return CSAPrefsSubDlg::event(e);
  auto* m = static_cast<ctl::MessageEvent*>(e);
  if (m->message != ctl::WM_COMMAND) return CSAPrefsSubDlg::event(e);
  // The low word of wParam holds the command id. The menu commands run the same handlers as the
  // buttons; an unknown id goes to the base class and is not marked as handled.
  switch (int(m->wParam & 0xFFFF)) {
    case kCmdHotKeyAdd:
      OnAdd();
      break;
    case kCmdHotKeyEdit:
      OnEdit();
      break;
    case kCmdHotKeyDelete:
      OnDelete();
      break;
    case kCmdHotKeyDefaults:
      OnRestoreDefaults();
      break;
    default:
      return CSAPrefsSubDlg::event(e);
  }
  m->handled = true;
  return true;
}

// Rebuilds the list so that list row i shows rows_[i]. A row with a negative entry is a heading,
// marked and tinted; the others are indented by four spaces. The old items are gone afterwards, so
// a caller that wants a selection must set it after this call.
void CTCAccelDlg::Fill() {
  rows_ = model_.Rows();
  list_->setUpdatesEnabled(false);
  list_->DeleteAllRows();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const HotKeyListRow& r = rows_[i];
    const int row =
        list_->InsertRow(int(i), r.entry < 0 ? Q(r.command) : QStringLiteral("    ") + Q(r.command));
    QTreeWidgetItem* item = list_->topLevelItem(row);
    item->setText(1, Q(r.keys));
    item->setText(2, Q(r.kind));
    item->setTextAlignment(2, Qt::AlignCenter);
    if (r.entry < 0) {
      list_->SetRowMark(row, true);
      item->setBackground(0, QColor(228, 234, 243));
      item->setBackground(1, QColor(228, 234, 243));
      item->setBackground(2, QColor(228, 234, 243));
    }
  }
  // The keys column grows to its longest text: keys named in words ("Alt +
  // Ctrl + Strzałka w dół") are long in some languages.
  const int keysWidth = static_cast<QAbstractItemView*>(list_)->sizeHintForColumn(1);
  // The column never gets narrower than its fixed width: a hint of 90 gives 150, a hint of 180
  // gives 180. The hint is asked through QAbstractItemView because QTreeView declares that method
  // protected.
  list_->header()->resizeSection(1, std::max(kColumnWidths[1], keysWidth));
  list_->setUpdatesEnabled(true);
  UpdateButtons();
}

void CTCAccelDlg::UpdateButtons() {
  const int row = GetSelectedListItem(list_);
  // Edit and Delete need a real entry: no selection, a row past the array or a heading disables
  // both.
  const bool entry = row >= 0 && row < int(rows_.size()) && rows_[size_t(row)].entry >= 0;
  edit_->setEnabled(entry);
  delete_->setEnabled(entry);
}

int CTCAccelDlg::RowOfEntry(int entry) const {
  // Headings also carry a negative entry, so the test for entry >= 0 keeps a search for -1 from
  // finding one.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].entry == entry && entry >= 0) return int(i);
  return -1;
}

void CTCAccelDlg::SelectRow(int row) {
  list_->clearSelection();
  // A row of -1 has no item, so the call then only clears the selection.
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
    list_->setCurrentItem(item);
    item->setSelected(true);
  }
  UpdateButtons();
}

int CTCAccelDlg::RunEdit(CEditAccelDlg& dialog) {
  // The check is set on both paths, so a dialog driven through runEdit meets the same key rules as
  // a modal one.
  dialog.check = [this](const HotKeyEntry& e) { return model_.CheckKey(e); };
  return runEdit ? runEdit(dialog) : dialog.DoModal();
}

void CTCAccelDlg::OnAdd() {
  CEditAccelDlg dialog(this);
  if (RunEdit(dialog) != plat::IDOK) return;
  if (model_.Add(dialog.entry)) {
    Fill();
    // The new entry is looked up at the last index of the working list. Fill must come first,
    // since RowOfEntry searches the rows it has just read.
    SelectRow(RowOfEntry(model_.Working().GetCount() - 1));
    SetModified(true);
  }
}

void CTCAccelDlg::OnEdit() {
  const int row = GetSelectedListItem(list_);
  // A double click on a heading also ends up here and is dropped.
  if (row < 0 || row >= int(rows_.size()) || rows_[size_t(row)].entry < 0) return;
  const int index = rows_[size_t(row)].entry;
  CEditAccelDlg dialog(this);
  dialog.editMode = true;
  model_.Working().GetAt(index, dialog.entry);
  if (RunEdit(dialog) != plat::IDOK) return;
  if (!model_.Edit(index, dialog.entry)) return;
  Fill();
  // The entry keeps its place in the list unless an entry before it lost its keys to it.
  HotKeyEntry now;
  // The entry is found by its keys, not by its old index: if it was entry 3 and an earlier one
  // dropped out, it is now entry 2.
  for (int i = 0; i < model_.Working().GetCount(); ++i)
    if (model_.Working().GetAt(i, now) && now.SameKeys(dialog.entry)) SelectRow(RowOfEntry(i));
  SetModified(true);
  list_->setFocus();
}

void CTCAccelDlg::OnDelete() {
  const int row = GetSelectedListItem(list_);
  // The Delete button is disabled without an entry, but the menu command can still arrive, so the
  // user is told that nothing is selected.
  if (row < 0 || row >= int(rows_.size()) || rows_[size_t(row)].entry < 0) {
    CPrompt p = CPrompt::String(kStrHotKeyNoSelection, plat::MB_OK | plat::MB_ICONERROR);
    p.captionId = kStrHotKeyNoSelectionCaption;
    Prompter().Show(p);
    return;
  }
  if (model_.Remove(rows_[size_t(row)].entry)) {
    Fill();
    SetModified(true);
  }
  list_->setFocus();
}

void CTCAccelDlg::OnRestoreDefaults() {
  if (!model_.RestoreDefaults()) return;
  Fill();
  SetModified(true);
  list_->setFocus();
}

void CTCAccelDlg::ApplySettings() {
  model_.Apply();
  // The list is read again after applying, so it shows the model's state from then on.
  Fill();
}

// Replaces the base class's OnOK, which would call ApplySettings and refill a list that is about
// to close. The dialog calls this only for created pages, so the model has been opened by then.
void CTCAccelDlg::OnOK() { model_.Close(); }

void CTCAccelDlg::OnCancel() { model_.Cancel(); }

std::unique_ptr<CSAPrefsSubDlg> MakeHotKeysPage(OptionsDialogParams& params) {
  // The page's constructor dereferences this pointer, so without hot keys no page is made, and the
  // caller must cope with null.
  if (!params.hotKeys) return nullptr;
  return std::make_unique<CTCAccelDlg>(params);
}
