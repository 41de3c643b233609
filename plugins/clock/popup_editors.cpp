/*
 * Implements the editors that lie over a grid cell, each a single widget built on first use and
 * moved to whichever grid opens it. Opening stores the cell, the old value and a cleared cancel
 * flag, then fills, places and focuses the editor. Enter, Tab or Escape gives the focus back to
 * the grid and ends the edit, Escape with the cancel flag set; in the category pop-up, Enter and
 * Escape arrive as messages from its combo boxes. The editor then hides and SendEdit hands the
 * grid the new value, or the old one if cancelled, together with the stored row and column.
 */
#include "plugins/clock/popup_editors.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "plugins/clock/clock_messages.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/modal.h"
#include "plugins/clock/task_list.h"
#include "plugins/clock/text_utils.h"
#include "reader/controls/ctl_message.h"

namespace chronotal {

namespace {

// An opened editor is a child of the grid and is deleted with it. The QPointers then turn null, so
// the next Instance() builds a new editor instead of returning a dangling one.
QPointer<CInPlaceEdit> g_edit;
QPointer<CClockPopup> g_clock;
QPointer<CTypePopup> g_type;

// Control ids of the editors.
constexpr int kInPlaceEditId = 0;
constexpr int kClockPopupId = 3126;
constexpr int kTypePopupId = 3127;
constexpr int kCategoryList = 3077;
constexpr int kRepeatList = 3078;

bool IsEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// The record is a local passed by address, so the receiver must copy what it wants to keep. The
// two pop-ups mark a cancelled edit in bit 0 of lParam; the text editor sends 0 even then, and the
// grid just gets the old text.
void SendEdit(QWidget* grid, int id, int row, int column, const std::u16string& text, intptr_t flags) {
  CellEditRecord record;
  record.hwndFrom = grid;
  record.idFrom = id;
  record.iItem = row;
  record.iSubItem = column;
  record.text = text;
  record.cchTextMax = int(text.size());
  record.lParam = flags;
  ctl::SendCtlMessage(grid, WM_CLOCK_CELL_EDITED, reinterpret_cast<plat::WPARAM>(&record), 0);
}

}  // namespace

QWidget* EditorParent(QWidget* grid) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(grid)) return area->viewport();
  return grid;
}

// Enter does not reach QLineEdit, so returnPressed is not emitted. If the owner is unset or
// already deleted, the parent gets the message.
void CRtrnEdit::keyPressEvent(QKeyEvent* e) {
  if (IsEnter(e)) {
    ctl::SendCtlMessage(owner_ ? owner_.data() : parentWidget(), WM_CHAR_FORWARDED, kKeyEnter, 0);
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void CRtrnComboBox::keyPressEvent(QKeyEvent* e) {
  if (IsEnter(e) || e->key() == Qt::Key_Escape) {
    ctl::SendCtlMessage(parentWidget(), WM_CHAR_FORWARDED, IsEnter(e) ? kKeyEnter : kKeyEscape, 0);
    return;
  }
  QComboBox::keyPressEvent(e);
}

// ---- CInPlaceEdit ------------------------------------------------------------------

CInPlaceEdit& CInPlaceEdit::Instance() {
  if (!g_edit) g_edit = new CInPlaceEdit();
  return *g_edit;
}

void CInPlaceEdit::DestroyInstance() { delete g_edit.data(); }

bool CInPlaceEdit::Open(const QRect& rect, QWidget* grid, int row, int column, const std::u16string& text) {
  row_ = row;
  column_ = column;
  opened_ = text;
  cancelled_ = false;
  grid_ = grid;
  // setParent hides a widget and is only needed when the grid has changed; the show() below makes
  // the editor visible either way.
  if (parentWidget() != EditorParent(grid)) setParent(EditorParent(grid));
  setFrame(false);
  setFont(grid->font());
  setGeometry(rect);
  setText(QString::fromStdU16String(text));
  show();
  selectAll();
  setFocus();
  return true;
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* e) {
  // Must be set before the focus moves below, because losing the focus already runs Finish, which
  // reads it.
  if (e->key() == Qt::Key_Escape) cancelled_ = true;
  // Tab is the grid's: it remembers it and opens the next cell's editor once
  // this edit has ended.
  if (e->key() == Qt::Key_Tab && grid_) {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(grid_, &tab);
  }
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Tab || IsEnter(e)) {
    // Moving the focus normally ends the edit through focusOutEvent. The check on the next line
    // then finds the editor hidden and does not send twice; it finishes the edit itself when the
    // focus did not move.
    if (grid_) grid_->setFocus();
    if (isVisible()) Finish();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (isVisible()) Finish();
}

// An unaccepted wheel event would pass to the parent and could scroll the list away under the
// editor.
void CInPlaceEdit::wheelEvent(QWheelEvent* e) { e->accept(); }

void CInPlaceEdit::Finish() {
  // The message box below can take the focus while the edit is still visible, which calls Finish
  // again; only the outer call may send.
  if (finishing_) return;
  finishing_ = true;
  std::u16string result = text().toStdU16String();
  // Clearing a cell that had text is refused and the old text restored; a cell that was opened
  // empty may stay empty.
  if (!cancelled_ && result.empty() && !opened_.empty()) {
    const uint16_t language = property("language").toInt();
    ModalTracker::Instance().MessageBox(LoadString(kStrTaskNeedsContent, language),
                                        LoadString(kStrErrorCaption, language),
                                        plat::MB_OK | plat::MB_ICONERROR, kStrTaskNeedsContent);
    result = opened_;
  }
  // Hidden before sending, since the grid may reopen this same widget on another cell while
  // handling the message, and a later hide() would close it again.
  hide();
  SendEdit(grid_, kInPlaceEditId, row_, column_, cancelled_ ? opened_ : result, 0);
  finishing_ = false;
}

// ---- CClockPopup --------------------------------------------------------------------

CClockPopup& CClockPopup::Instance() {
  if (!g_clock) g_clock = new CClockPopup();
  return *g_clock;
}

void CClockPopup::DestroyInstance() { delete g_clock.data(); }

CClockPopup::CClockPopup() {
  ctl::SetCtlId(this, kClockPopupId);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  edit_ = new CHourEdit(this);
  spin_ = new CHourSpinButton(this);
  edit_->setFixedWidth(48);
  layout->addWidget(edit_);
  layout->addWidget(spin_);
  hour_.Attach(edit_, spin_);
  // Keys go to the focused child edit, not to this widget; the filter sees them first.
  edit_->installEventFilter(this);
  setAutoFillBackground(true);
  hide();
}

bool CClockPopup::Show(const QRect& rect, QWidget* grid, int row, int column, const std::u16string& text) {
  row_ = row;
  column_ = column;
  opened_ = text;
  cancelled_ = false;
  grid_ = grid;
  if (parentWidget() != EditorParent(grid)) setParent(EditorParent(grid));
  adjustSize();
  // QRect::right() is left + width - 1, hence the + 1. A cell from 100 to 159 and a pop-up 80 wide
  // give (100 + 159 + 1 - 80) / 2 = 90, so it overhangs by 10 on each side. The size must be
  // settled by adjustSize() beforehand.
  move((rect.left() + rect.right() + 1 - width()) / 2, (rect.top() + rect.bottom() + 1 - height()) / 2);
  hour_.SetMinutes(ParseClockText(text));
  show();
  raise();
  edit_->setFocus();
  return true;
}

bool CClockPopup::eventFilter(QObject* watched, QEvent* e) {
  if (watched == edit_ && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Escape) cancelled_ = true;
    if (key->key() == Qt::Key_Tab && grid_) {
      QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
      QApplication::sendEvent(grid_, &tab);
    }
    if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab || IsEnter(key)) {
      if (grid_) grid_->setFocus();
      Commit();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void CClockPopup::Commit() {
  // A second call after the pop-up has closed does nothing, so each Show sends at most one result.
  if (!isVisible()) return;
  hide();
  SendEdit(grid_, kClockPopupId, row_, column_, cancelled_ ? opened_ : edit_->text().toStdU16String(),
           cancelled_ ? 1 : 0);
}

// ---- CTypePopup -----------------------------------------------------------------------

CTypePopup& CTypePopup::Instance() {
  if (!g_type) g_type = new CTypePopup();
  return *g_type;
}

void CTypePopup::DestroyInstance() { delete g_type.data(); }

CTypePopup::CTypePopup() {
  ctl::SetCtlId(this, kTypePopupId);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 3, 4, 3);
  layout->setSpacing(2);
  // Label and box are taken by reference to the pointers, so the helper both creates the widgets
  // and stores them for the caller.
  auto row = [&](QLabel*& label, CRtrnComboBox*& box, int id) {
    auto* line = new QHBoxLayout;
    label = new QLabel(this);
    label->setFixedWidth(62);
    box = new CRtrnComboBox(this);
    ctl::SetCtlId(box, id);
    box->setMinimumWidth(150);
    line->addWidget(label);
    line->addWidget(box, 1);
    layout->addLayout(line);
  };
  QLabel* categoryLabel;
  QLabel* repeatLabel;
  row(categoryLabel, categories_, kCategoryList);
  row(repeatLabel, repeats_, kRepeatList);
  // FillLists finds the labels by these names, as no member holds them; a changed name must be
  // changed there too.
  categoryLabel->setObjectName("categoryLabel");
  repeatLabel->setObjectName("repeatLabel");
  setAutoFillBackground(true);
  hide();
}

void CTypePopup::FillLists(uint16_t language) {
  findChild<QLabel*>("categoryLabel")
      ->setText(QString::fromStdU16String(LoadString(kStrCategoryColumn, language)));
  findChild<QLabel*>("repeatLabel")
      ->setText(QString::fromStdU16String(LoadString(kStrRepeatLabel, language)));
  categories_->clear();
  for (const auto& c : CTaskList::Instance().categories())
    if (c->imported == kUserCategory) categories_->addItem(QString::fromStdU16String(c->name));
  // A category that is not offered, such as an imported one, gives index -1 and leaves the box
  // without a selection; Commit then sends an empty name unless cancelled.
  categories_->setCurrentIndex(categories_->findText(QString::fromStdU16String(categoryName_)));
  repeats_->clear();
  // Relies on the preset names having consecutive string ids starting at kStrRepeatNone.
  for (int i = 0; i < kPresetCount; ++i)
    repeats_->addItem(QString::fromStdU16String(LoadString(kStrRepeatNone + i, language)));
  repeats_->setCurrentIndex(repeatIndex_ >= 0 && repeatIndex_ < kPresetCount ? repeatIndex_ : -1);
}

bool CTypePopup::ShowAt(const QRect& cell, QWidget* grid, int row, int column,
                        const std::u16string& categoryName, int repeatIndex, bool lockRepeat,
                        uint16_t language) {
  row_ = row;
  column_ = column;
  categoryName_ = categoryName;
  repeatIndex_ = repeatIndex;
  cancelled_ = false;
  grid_ = grid;
  if (parentWidget() != EditorParent(grid)) setParent(EditorParent(grid));
  // Reads the category name and repeat index stored above, so it has to come after them, and
  // before adjustSize(), which measures the filled boxes.
  FillLists(language);
  repeats_->setEnabled(!lockRepeat);
  adjustSize();
  int top = cell.bottom() + 1;
  // With the cell from 180 to 199, a pop-up 60 high and the parent's bottom at 239, 200 + 60
  // passes it, so the top becomes 180 - 60 = 120.
  if (top + height() > parentWidget()->rect().bottom()) top = cell.top() - height();
  move(cell.right() + 1 - width(), top);
  show();
  lower();
  raise();
  categories_->setFocus();
  return true;
}

bool CTypePopup::event(QEvent* e) {
  if (e->type() == ctl::MessageEvent::EventType()) {
    auto* m = static_cast<ctl::MessageEvent*>(e);
    if (m->message == WM_CHAR_FORWARDED && (m->wParam == kKeyEnter || m->wParam == kKeyEscape)) {
      if (m->wParam == kKeyEscape) cancelled_ = true;
      if (grid_) grid_->setFocus();
      Commit();
      m->handled = true;
      return true;
    }
  }
  return QWidget::event(e);
}

void CTypePopup::Commit() {
  if (!isVisible()) return;
  hide();
  const std::u16string name =
      cancelled_ ? categoryName_
                 : (categories_->currentIndex() < 0 ? std::u16string()
                                                    : categories_->currentText().toStdU16String());
  const int repeat = cancelled_ ? repeatIndex_ : repeats_->currentIndex();
  // Bit 0 says cancelled and the repeat index sits above it: index 3 is sent as 6, or as 7 when
  // cancelled. The receiver has to shift it back by one.
  SendEdit(grid_, kTypePopupId, row_, column_, name, intptr_t(cancelled_ ? 1 : 0) | (intptr_t(repeat) << 1));
}

}  // namespace chronotal
