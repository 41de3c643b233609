/*
 * Runs two dialogs for a speech dictionary: a sheet with pages for words, skipped characters and
 * phrases, and a small form that changes one word's replacement. The pages share one
 * CDictionaryEditorSession, and each reads its part when first shown. Edits in the word table go
 * into the session's CDictWordList as each cell is committed, while the check marks of the other
 * two pages are collected only at OK, before the session's Accept(). The Run functions at the end
 * own the session or form and turn the dialog's end code into the caller's result.
 */
#include "reader/windows/dialogs/dict_editor_dlg.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "platform/message_box.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/hyperlink.h"
#include "reader/controls/menu_qt.h"
#include "reader/core/language.h"
#include "reader/windows/qt/qt_text.h"

using namespace dict_strings;

namespace {

// Control ids the editor's parts answer to.
constexpr int kIdSkipLink = 1075;
constexpr int kListRowHeight = 20;
// The word column's width is a minimum; FitWordColumn widens it for a long placeholder.
constexpr int kWordColumnWidth = 135, kSpeakerColumnWidth = 22;
constexpr int kSpeakerPictureSize = 13;
constexpr int kSkipColumnWidth = 290;

// The help topics of the pages, in page order.
constexpr const char16_t* kHelpTopics[] = {u"zakl_mowa.htm#01", u"zakl_mowa.htm#02", u"zakl_mowa.htm#04"};

// Shows a refusal of the word list; the list's commits wait while it is up.
void ShowListMessage(const CPrompt& prompt) {
  // The message takes the focus from the cell editor. While this object lives, the FocusOut branch
  // of CDictListCtrl::eventFilter stays out, which would otherwise commit the same text again and
  // raise a second message.
  CDictWordList::MessageOpen open;
  Prompter().Show(prompt);
}

}  // namespace

QPixmap DictSpeakerPicture(int size) {
  // A loudspeaker facing right with two sound arcs, drawn on a 13-unit grid.
  QPixmap pixmap(size, size);
  // A new QPixmap has undefined contents, so it is cleared before anything is drawn.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The coordinates below are grid units: at size 26 each unit becomes 2 pixels.
  p.scale(size / 13.0, size / 13.0);
  QPainterPath body;
  body.moveTo(1, 4.5);
  body.lineTo(3.5, 4.5);
  body.lineTo(7, 1.5);
  body.lineTo(7, 11.5);
  body.lineTo(3.5, 8.5);
  body.lineTo(1, 8.5);
  body.closeSubpath();
  p.setPen(QPen(QColor(40, 60, 110), 0.8));
  p.setBrush(QColor(70, 110, 190));
  p.drawPath(body);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(40, 60, 110), 1.1, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting at
  // -50 degrees and sweeping 100 ends at +50, so the arc bulges to the right.
  p.drawArc(QRectF(5.5, 4, 4, 5), -50 * 16, 100 * 16);
  p.drawArc(QRectF(5, 2, 7, 9), -55 * 16, 110 * 16);
  return pixmap;
}

QPixmap DictHelpPicture(int size) {
  // A white question mark on a blue disc.
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 70, 150), size / 16.0));
  p.setBrush(QColor(60, 120, 210));
  // At size 16 the pen is 1 pixel wide, and the half-pixel inset keeps the whole outline inside
  // the picture.
  p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
  QFont f;
  f.setBold(true);
  // Whole-number arithmetic: size 16 gives letters of 12 pixels.
  f.setPixelSize(size * 3 / 4);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
  return pixmap;
}

QPixmap DictBookPicture(int size) {
  // An open book: two pages with lines of text, on a 32-unit grid.
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  p.setPen(QPen(QColor(90, 50, 20), 1.2));
  p.setBrush(QColor(150, 80, 30));
  p.drawRoundedRect(QRectF(2, 6, 28, 22), 2, 2);
  p.setBrush(QColor(250, 248, 235));
  p.setPen(QPen(QColor(120, 110, 90), 0.8));
  // The pages are drawn over the cover, which stays visible as a brown rim around them.
  p.drawRect(QRectF(4, 5, 11.5, 20));
  p.drawRect(QRectF(16.5, 5, 11.5, 20));
  p.setPen(QPen(QColor(110, 110, 130), 1));
  // y runs 9, 12, 15, 18, 21: five lines on each page.
  for (int y = 9; y <= 21; y += 3) {
    p.drawLine(QPointF(6, y), QPointF(14, y));
    p.drawLine(QPointF(18.5, y), QPointF(26, y));
  }
  return pixmap;
}

// ---- The list's model ---------------------------------------------------------

CDictListModel::CDictListModel(CDictWordList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), placeholder_(LoadLanguageString(kNewEntryPlaceholder)) {}

// The table is flat: Qt also asks for the children of a cell, and a valid parent must answer 0.
int CDictListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.RowCount();
}

int CDictListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

// Nothing is cached here: each answer is read from list_ at the time of the call. After the list
// changes, the view therefore needs a Refresh() to ask again.
QVariant CDictListModel::data(const QModelIndex& index, int role) const {
  const int row = index.row(), column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return Q(list_.CellText(row, column, placeholder_));
    case Qt::DecorationRole:
      if (column == kDictColumnSpeaker && list_.IsWordRow(row))
        return DictSpeakerPicture(kSpeakerPictureSize);
      break;
    case Qt::ToolTipRole:
      if (column == kDictColumnSpeaker && list_.IsWordRow(row)) return S(kSpeakerTip);
      break;
    case Qt::ForegroundRole:
      if (list_.IsNewEntryRow(row)) return QColor(Qt::gray);
      break;
    case Qt::FontRole:
      if (list_.IsNewEntryRow(row)) return NewEntryFont();
      break;
  }
  // An empty QVariant leaves the role to the view's default.
  return {};
}

QVariant CDictListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == kDictColumnWord) return S(kWordHeading);
  if (section == kDictColumnReplacement) return S(kReplacementHeading);
  return QString();
}

// Shared by data() and FitWordColumn, so the placeholder is measured in the font it is drawn in.
QFont CDictListModel::NewEntryFont() {
  QFont f;
  f.setItalic(true);
  return f;
}

// A full reset, since rows may have come, gone or changed. The view loses its selection with it,
// so callers that need a row selected must select it again afterwards.
void CDictListModel::Refresh() {
  beginResetModel();
  endResetModel();
}

// ---- The word list --------------------------------------------------------------

CDictListCtrl::CDictListCtrl(CDictWordList& list, QWidget* parent)
    : QTableView(parent), list_(list), model_(new CDictListModel(list, this)) {
  // The model comes first: the columns sized below do not exist without it.
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Qt's own cell editing is switched off, because BeginEdit places a separate line edit over the
  // cell.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  // Tab moves the focus out of the table; going from cell to cell by Tab is handled in eventFilter
  // while a cell is edited.
  setTabKeyNavigation(false);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(kListRowHeight);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FitWordColumn();
  setColumnWidth(kDictColumnSpeaker, kSpeakerColumnWidth);
  horizontalHeader()->setSectionResizeMode(kDictColumnReplacement, QHeaderView::Stretch);
  horizontalHeader()->setSectionResizeMode(kDictColumnSpeaker, QHeaderView::Fixed);
  horizontalHeader()->setStretchLastSection(false);
  // As a child of the viewport the editor shares the coordinates of visualRect, so PlaceEditor can
  // use them unchanged.
  editor_ = new QLineEdit(viewport());
  editor_->setFont(font());
  editor_->hide();
  // Lets eventFilter see the editor's keys and its loss of focus before the editor does.
  editor_->installEventFilter(this);
  // A column that changes its width takes the editor along, with the text
  // typed so far.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
    if (Editing()) PlaceEditor();
  });
}

// The row is tested first, so editor_ is not touched while editRow_ is -1.
bool CDictListCtrl::Editing() const { return editRow_ >= 0 && !editor_->isHidden(); }

int CDictListCtrl::CurrentRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

// A row outside the table is ignored, so callers may pass a computed number without checking it.
void CDictListCtrl::SelectRow(int row) {
  if (row < 0 || row >= list_.RowCount()) return;
  selectRow(row);
  scrollTo(model_->index(row, 0));
}

void CDictListCtrl::Refresh() { model_->Refresh(); }

void CDictListCtrl::updateGeometries() {
  QTableView::updateGeometries();
  // The list was laid out anew (shown, resized, scrolled): the editor
  // follows its cell.
  if (Editing()) PlaceEditor();
}

void CDictListCtrl::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  if (Editing()) PlaceEditor();
}

void CDictListCtrl::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  // The placeholder's width depends on the font, so the column is measured again.
  if (event->type() == QEvent::FontChange) FitWordColumn();
}

void CDictListCtrl::FitWordColumn() {
  // The placeholder stands whole in its cell in every language: the cell's
  // text keeps the style's margin on either side, and the grid takes a line.
  const QFont font = CDictListModel::NewEntryFont().resolve(this->font());
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int grid = showGrid() ? 1 : 0;
  const int placeholder = QFontMetrics(font).horizontalAdvance(model_->Placeholder()) + 2 * margin + grid;
  // With a margin of 3 on either side and a grid line, a placeholder 120 pixels wide needs 127 and
  // the column stays at 135; one of 140 needs 147 and gets it.
  setColumnWidth(kDictColumnWord, std::max(kWordColumnWidth, placeholder));
}

// Needs a valid edited cell: callers check Editing() first or, like BeginEdit, have just set it.
void CDictListCtrl::PlaceEditor() {
  QRect r = visualRect(model_->index(editRow_, editColumn_));
  // The edit stands a little above and below the cell so its frame does not
  // hide the text.
  r.adjust(0, -2, 0, 1);
  editor_->setGeometry(r);
}

// Opens the editor over a cell, or returns false and changes nothing when the list does not allow
// it. The order matters: the cell is recorded before PlaceEditor reads it, the row is scrolled
// into view before its place is measured, and the editor is shown before it is given the focus.
bool CDictListCtrl::BeginEdit(int row, int column) {
  if (!list_.CanEdit(row, column)) return false;
  editRow_ = row;
  editColumn_ = column;
  SelectRow(row);
  PlaceEditor();
  editor_->setText(Q(list_.EditText(row, column)));
  editor_->selectAll();
  editor_->show();
  editor_->setFocus();
  return true;
}

// Offers the typed text to the list. False means it was not taken: nothing was being edited, the
// list was busy, or it refused and the user has seen why. True means it is stored and the table
// redrawn. The editor stays open either way, so callers close it themselves after a true.
bool CDictListCtrl::CommitEditor() {
  if (editRow_ < 0) return false;
  CPrompt refusal;
  const int result = list_.CommitEdit(editRow_, editColumn_, editor_->text().toStdU16String(), &refusal);
  if (result == kEditBusy) return false;
  if (result == kEditRefused) {
    ShowListMessage(refusal);
    // The user's text stays in the editor to be put right.
    if (!editor_->isHidden()) editor_->setFocus();
    return false;
  }
  // The cell is kept across the refresh and put back, because callers still read it: the Tab key
  // passes it to NextCell before closing the editor.
  const int row = editRow_, column = editColumn_;
  model_->Refresh();
  // The refresh forgets the selection; the edited row stays chosen.
  editRow_ = row;
  editColumn_ = column;
  selectRow(row);
  return true;
}

void CDictListCtrl::CloseEditor() {
  // Asked before hiding, since a hidden widget loses the focus. The table takes it over only if
  // the editor had it, so a click elsewhere keeps its target.
  const bool hadFocus = editor_->hasFocus();
  // Cleared before hide(): hiding sends a FocusOut, and with editRow_ at -1 Editing() is false
  // there, so a cancelled text is not committed after all.
  editRow_ = editColumn_ = -1;
  editor_->hide();
  editor_->clear();
  if (hadFocus) setFocus();
}

// Handles the editor's keys and its loss of focus. A result of true consumes the event, so neither
// the line edit nor the dialog sees the key. When the focus goes, a text that is not blank is
// committed and the editor closed; with a blank or refused text it stays open.
bool CDictListCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_) return QTableView::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // A refused text leaves the editor open. The key is consumed in that case too, so Enter
        // does not go on to a button of the dialog.
        if (CommitEditor()) CloseEditor();
        return true;
      case Qt::Key_Escape:
      case Qt::Key_F2:
        // Leaves the cell as it was.
        CloseEditor();
        // Consumed, so Escape ends the edit and does not also cancel the whole dialog.
        return true;
      case Qt::Key_Tab: {
        if (!CommitEditor()) return true;
        // Worked out before CloseEditor, which sets both cell numbers to -1.
        const auto [row, column] = CDictWordList::NextCell(editRow_, editColumn_);
        CloseEditor();
        // If the next cell cannot be edited, BeginEdit does nothing and the editor simply stays
        // closed.
        BeginEdit(row, column);
        return true;
      }
      default:
        break;
    }
  } else if (event->type() == QEvent::FocusOut && Editing() && !CDictWordList::MessageOpen::IsOpen()) {
    // Leaving the editor keeps a typed text when it can be kept.
    if (!TrimDictText(editor_->text().toStdU16String()).empty() && CommitEditor()) CloseEditor();
  }
  return QTableView::eventFilter(watched, event);
}

// During an edit a press only settles that edit and is not passed to the table. Otherwise the
// table selects the row first, and a left click on a word's speaker cell then speaks its
// replacement.
void CDictListCtrl::mousePressEvent(QMouseEvent* event) {
  // Looked up before the base class acts, so a scroll caused by the new selection cannot change
  // which cell was meant.
  const QModelIndex at = indexAt(event->position().toPoint());
  if (Editing()) {
    if (!TrimDictText(editor_->text().toStdU16String()).empty()) {
      if (CommitEditor()) CloseEditor();
    } else {
      // An empty cell is not left by a click: the user is told why.
      CPrompt p = CPrompt::String(kEmptyEntry, plat::MB_OK | plat::MB_ICONINFORMATION);
      p.captionId = kEmptyEntryCaption;
      ShowListMessage(p);
      // Asked again, because the edit may have ended while the message was up.
      if (Editing()) {
        editor_->setFocus();
        selectRow(editRow_);
      }
    }
    return;
  }
  QTableView::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && at.isValid() && at.column() == kDictColumnSpeaker &&
      list_.IsWordRow(at.row()) && speak)
    speak(list_.Word(at.row()).to);
}

void CDictListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  // No check of the column is needed: BeginEdit asks the list whether the cell may be edited.
  if (at.isValid()) BeginEdit(at.row(), at.column());
}

// Carries out a command of the row's menu or of the page's buttons. The result says whether it was
// done; a command that does not fit the row, or an unknown one, gives false.
bool CDictListCtrl::RunCommand(int command, int row) {
  switch (command) {
    case kCmdSpeak:
      if (!list_.IsWordRow(row) || !speak) return false;
      // The replacement is spoken, not the word itself, so the user hears what the entry leads to.
      speak(list_.Word(row).to);
      return true;
    case kCmdEditWord:
      return BeginEdit(row, kDictColumnWord);
    case kCmdEditReplacement:
      return BeginEdit(row, kDictColumnReplacement);
    case kCmdAdd:
      // The given row is not used: adding means editing the row after the last word. With three
      // words in rows 0 to 2 the editor opens in row 3.
      return BeginEdit(list_.WordCount(), kDictColumnWord);
    case kCmdDelete: {
      if (!list_.IsWordRow(row)) return false;
      // Closed before the deletion, since the edited row's number could belong to another word
      // afterwards.
      if (Editing()) CloseEditor();
      const int count = list_.DeleteRow(row);
      model_->Refresh();
      // The row that moved up into the gap is selected: deleting row 1 with a count of 3 selects
      // row 1 again. The count caps the number when the last word goes. It has to follow the
      // refresh, which clears the selection.
      SelectRow(std::min(row, count));
      setFocus();
      return true;
    }
  }
  return false;
}

// Loads the list menus into the caller's menu object and returns the word list's submenu, or
// nullptr if it cannot be had. The submenu is part of `menu`, so the caller keeps that object
// alive while the submenu is in use.
CNewMenu* CDictListCtrl::LoadMenu(int row, CNewMenu& menu) const {
  if (!menu.LoadMenuById(kListMenus)) return nullptr;
  auto* sub = dynamic_cast<CNewMenu*>(menu.GetSubMenu(kListMenuDictWord));
  if (!sub) return nullptr;
  // The new-entry row has nothing to speak, change or delete yet.
  const bool word = list_.IsWordRow(row);
  // kCmdEditWord is not among them, because it also works on the new-entry row, where it starts a
  // new word.
  for (int command : {kCmdSpeak, kCmdEditReplacement, kCmdDelete})
    ctl::EnableMenuItem(sub->GetSafeHmenu(), ctl::UINT(command), word ? ctl::MF_ENABLED : ctl::MF_GRAYED);
  return sub;
}

void CDictListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  int row = CurrentRow();
  QPoint at = event->globalPos();
  if (event->reason() == QContextMenuEvent::Mouse) {
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    // A click below the last row belongs to no word, so no menu opens.
    if (!index.isValid()) return;
    row = index.row();
    // The row under the pointer is selected first, so the user sees which word the menu is for.
    SelectRow(row);
  } else if (row >= 0) {
    // From the keyboard the menu opens under the selected row.
    at = viewport()->mapToGlobal(visualRect(model()->index(row, 0)).bottomLeft());
  }
  // Reached with -1 when the menu key is pressed and no row is selected.
  if (row < 0) return;
  CNewMenu menu;
  CNewMenu* sub = LoadMenu(row, menu);
  if (!sub) return;
  // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed,
  // instead of sending a message.
  const ctl::UINT command = ctl::TrackPopupMenu(sub, ctl::TPM_RETURNCMD, at.x(), at.y(), this);
  if (command) RunCommand(int(command), row);
}

// ---- Words page --------------------------------------------------------------------

namespace {

// The words page answers its link's click (a static's WM_COMMAND).
class LinkFilter : public QObject {
 public:
  LinkFilter(QObject* parent, std::function<void()> onLink) : QObject(parent), onLink_(std::move(onLink)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != ctl::MessageEvent::EventType()) return false;
    auto* m = static_cast<ctl::MessageEvent*>(event);
    // The low 16 bits of wParam hold the control's id; the mask drops the notification code above
    // them. Other messages and other controls pass on untouched.
    if (m->message != ctl::WM_COMMAND || (m->wParam & 0xFFFF) != kIdSkipLink) return false;
    m->handled = true;
    if (onLink_) onLink_();
    return true;
  }

 private:
  std::function<void()> onLink_;
};

}  // namespace

// Builds the page without reading any words; Open() does that when the page is first shown.
CDictExceptionDlg::CDictExceptionDlg(CDictionaryEditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  intro_ = new QLabel(this);
  intro_->setWordWrap(true);
  layout->addWidget(intro_);
  list_ = new CDictListCtrl(session.Words(), this);
  list_->speak = [this](const std::u16string& text) { SpeakExample(text); };
  layout->addWidget(list_, 1);
  auto* row = new QHBoxLayout();
  link_ = new CHyperlinkStatic(this);
  // The id, the notification and the LinkFilter below belong together: a click arrives at this
  // page as a WM_COMMAND with this id, and with a different one the filter would let it pass.
  ctl::SetCtlId(link_, kIdSkipLink);
  link_->setText(S(kSkipLink));
  link_->SetNotify(true);
  link_->Init();
  // The link's width is its text's: a static has no size of its own.
  const QFontMetrics metrics(link_->font());
  link_->setMinimumSize(metrics.horizontalAdvance(link_->text()) + 6, metrics.height() + 4);
  link_->setCursor(Qt::PointingHandCursor);
  row->addWidget(link_);
  row->addStretch();
  add_ = new QPushButton(S(kAdd), this);
  delete_ = new QPushButton(S(kDelete), this);
  row->addWidget(add_);
  row->addWidget(delete_);
  layout->addLayout(row);
  // The page filters its own events and owns the filter as its parent. nextPage is tested at the
  // click, since the sheet sets it only after the page is constructed.
  installEventFilter(new LinkFilter(this, [this] {
    if (nextPage) nextPage();
  }));
  connect(add_, &QPushButton::clicked, this, [this] { PressAdd(); });
  connect(delete_, &QPushButton::clicked, this, [this] { PressDelete(); });
}

// The session loads the words first; the intro, with the language code filled in, and the table
// are then drawn from it.
void CDictExceptionDlg::Open() {
  session_.OpenWords();
  intro_->setText(Q(FillIn(LoadLanguageString(kWordsIntro), session_.LanguageCode())));
  list_->Refresh();
}

void CDictExceptionDlg::SpeakExample(const std::u16string& text) { session_.Speaker().Speak(text); }

// -1 stands for no row, which kCmdAdd does not need.
void CDictExceptionDlg::PressAdd() { list_->RunCommand(CDictListCtrl::kCmdAdd, -1); }

// Without a selection nothing happens; on the new-entry row RunCommand declines.
void CDictExceptionDlg::PressDelete() {
  const int row = list_->CurrentRow();
  if (row >= 0) list_->RunCommand(CDictListCtrl::kCmdDelete, row);
}

// ---- Special characters page -------------------------------------------------------

namespace {

// Used by the two pages with check marks. The boxes themselves come from the flags each page's
// Open() sets on its items.
QTreeWidget* MakeCheckList(QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setAlternatingRowColors(false);
  return list;
}

}  // namespace

CDictRulesDlg::CDictRulesDlg(CDictionaryEditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  auto* intro = new QLabel(S(kSkipIntro), this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  list_ = MakeCheckList(this);
  list_->setHeaderLabels({S(kSkipCharacterHeading)});
  list_->setColumnWidth(0, kSkipColumnWidth);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Courier New is tried first, with the system's fixed-width font as the fallback.
  fixed.setFamilies({QStringLiteral("Courier New"), fixed.family()});
  // pointSize() is -1 for a font sized in pixels; the fixed font then keeps its own size.
  fixed.setPointSize(font().pointSize() > 0 ? font().pointSize() : fixed.pointSize());
  list_->setFont(fixed);
  layout->addWidget(list_, 1);
}

// Item i of the tree stands for row i of the skip list, and Collect() relies on that order when it
// reads the marks back.
void CDictRulesDlg::Open() {
  session_.OpenSkip();
  list_->clear();
  const CDictSkipList& skip = session_.Skip();
  for (int i = 0; i < skip.RowCount(); ++i) {
    auto* item = new QTreeWidgetItem(list_, {Q(skip.RowText(i))});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, skip.Checked(i) ? Qt::Checked : Qt::Unchecked);
  }
}

// Copies the marks from the boxes into the session. Until this runs, a changed mark exists only in
// the tree, so closing with Cancel drops it.
void CDictRulesDlg::Collect() {
  for (int i = 0; i < list_->topLevelItemCount() && i < session_.Skip().RowCount(); ++i)
    session_.Skip().SetChecked(i, list_->topLevelItem(i)->checkState(0) == Qt::Checked);
}

// ---- Phrases page ------------------------------------------------------------------

CDictPhrases::CDictPhrases(CDictionaryEditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  auto* intro = new QLabel(S(kPhrasesIntro), this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  list_ = MakeCheckList(this);
  list_->setHeaderHidden(true);
  list_->setColumnWidth(0, kSkipColumnWidth);
  layout->addWidget(list_, 1);
}

// Works like the skip page: item i stands for phrase i, which Collect() needs for reading the
// marks back.
void CDictPhrases::Open() {
  session_.OpenPhrases();
  list_->clear();
  const CDictPhraseList& phrases = session_.Phrases();
  for (int i = 0; i < phrases.RowCount(); ++i) {
    auto* item = new QTreeWidgetItem(list_, {Q(phrases.DisplayName(i))});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, phrases.At(i).on ? Qt::Checked : Qt::Unchecked);
  }
}

// The loop stops at the shorter of the tree and the phrase list, so no index goes past either.
void CDictPhrases::Collect() {
  for (int i = 0; i < list_->topLevelItemCount() && i < session_.Phrases().RowCount(); ++i)
    session_.Phrases().SetOn(i, list_->topLevelItem(i)->checkState(0) == Qt::Checked);
}

// ---- The sheet ---------------------------------------------------------------------

CDictionarySheet::CDictionarySheet(CDictionaryEditorSession& session, QWidget* parent)
    : CGradDialog(kTemplateDictionaryEditor, parent), session_(session) {
  setWindowTitle(Q(session.Title()));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 10, 10, 10);
  tabs_ = new QTabWidget(this);
  words_ = new CDictExceptionDlg(session, tabs_);
  skip_ = new CDictRulesDlg(session, tabs_);
  phrases_ = new CDictPhrases(session, tabs_);
  // The order is fixed: OpenPage and HelpTopic take 0 for words, 1 for skipped characters and 2
  // for phrases.
  tabs_->addTab(words_, S(kWordsPage));
  tabs_->addTab(skip_, S(kSkipPage));
  tabs_->addTab(phrases_, S(kPhrasesPage));
  outer->addWidget(tabs_, 1);
  // The words page's link leads to the following tab; ShowPage ignores a number past the last one.
  words_->nextPage = [this] { ShowPage(tabs_->currentIndex() + 1); };
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  help_ = new CImageButtonWithStyle(this);
  help_->setText(S(kSheetHelp));
  help_->SetIcon(QIcon(DictHelpPicture(16)));
  help_->SetButtonStyle(ctl::BS_LEFT);
  ok_ = new QPushButton(S(kOk), this);
  cancel_ = new QPushButton(S(kSheetCancel), this);
  // Enter finishes a cell in the word table, so neither OK nor Cancel may become the automatic
  // default button.
  ok_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  // The three buttons stand equally tall.
  help_->setFixedHeight(ok_->sizeHint().height());
  setWindowIcon(QIcon(DictBookPicture(32)));
  // Help, OK, Cancel from left to right at the right edge.
  buttons->addWidget(help_);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  outer->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] { PressOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { PressCancel(); });
  connect(help_, &QAbstractButton::clicked, this, [this] { PressHelp(); });
  // Connected after the tabs were added: the first added tab becomes current and would otherwise
  // load its page already during construction.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { OpenPage(index); });
  resize(460, 460);
}

bool CDictionarySheet::OnInitDialog() {
  if (!CGradDialog::OnInitDialog()) return false;
  // The page already showing sends no change signal, so it is loaded here.
  OpenPage(tabs_->currentIndex());
  return true;
}

// May be called repeatedly for one page. The session's flags keep it from being read again, which
// would overwrite marks the user has changed but not yet confirmed.
void CDictionarySheet::OpenPage(int index) {
  // Each page reads the documents when it is first shown.
  if (index == 0 && !session_.WordsOpened()) words_->Open();
  if (index == 1 && !session_.SkipOpened()) skip_->Open();
  if (index == 2 && !session_.PhrasesOpened()) phrases_->Open();
}

void CDictionarySheet::ShowPage(int index) {
  if (index < 0 || index >= tabs_->count()) return;
  tabs_->setCurrentIndex(index);
  // Changing the tab already opens the page through the signal, but not if that tab was current. A
  // second call does nothing.
  OpenPage(index);
}

const char16_t* CDictionarySheet::HelpTopic() const {
  const int index = tabs_->currentIndex();
  // The bound matches the number of entries in kHelpTopics; with no current tab the index is -1
  // and there is no topic.
  return index >= 0 && index < 3 ? kHelpTopics[index] : nullptr;
}

void CDictionarySheet::PressHelp() {
  if (const char16_t* topic = HelpTopic()) ShowHelpTopic(topic);
}

void CDictionarySheet::PressOK() {
  // A word being typed is kept first; when it cannot be, the user stays.
  CDictListCtrl* list = words_->List();
  if (list->Editing()) {
    // A blank text does not hold the user back: it is dropped with the editor. Any other text must
    // be accepted by the list first.
    if (!TrimDictText(list->Editor()->text().toStdU16String()).empty() && !list->CommitEditor()) return;
    list->CloseEditor();
  }
  // A page that was never shown has no items, so there are marks to collect only from opened
  // pages. This must come before Accept().
  if (session_.SkipOpened()) skip_->Collect();
  if (session_.PhrasesOpened()) phrases_->Collect();
  // Any answer other than 1 closes the sheet as if cancelled, and the caller is told 2.
  EndDialog(session_.Accept() == 1 ? plat::IDOK : plat::IDCANCEL);
}

void CDictionarySheet::PressCancel() {
  // An example may still be sounding when the user leaves.
  session_.Speaker().Stop();
  EndDialog(plat::IDCANCEL);
}

// ---- Change-word dialog ------------------------------------------------------------

CChangeWordMeaningDlg::CChangeWordMeaningDlg(const DictionaryEditorContext& context, CChangeWordForm& form,
                                             QWidget* parent)
    : CGradDialog(kTemplateWordMeaning, parent),
      form_(form),
      speaker_(context.speechThread, context.set, context.config) {
  setWindowTitle(S(kChangeTitle));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(14, 12, 14, 12);
  auto* grid = new QGridLayout();
  grid->addWidget(new QLabel(S(kChangeWord), this), 0, 0);
  wordEdit_ = new QLineEdit(this);
  // The word is shown for reference only; the dialog changes its replacement.
  wordEdit_->setReadOnly(true);
  grid->addWidget(wordEdit_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(S(kChangeReplacement), this), 1, 0);
  replacementEdit_ = new QLineEdit(this);
  grid->addWidget(replacementEdit_, 1, 1);
  listen_ = new QPushButton(S(kChangeListen), this);
  listen_->setAutoDefault(false);
  grid->addWidget(listen_, 1, 2);
  grid->setColumnStretch(1, 1);
  outer->addLayout(grid);
  auto* buttons = new QHBoxLayout();
  remove_ = new QPushButton(S(kChangeRemove), this);
  remove_->setAutoDefault(false);
  buttons->addWidget(remove_);
  buttons->addStretch();
  ok_ = new QPushButton(S(kOk), this);
  cancel_ = new QPushButton(S(kSheetCancel), this);
  // Enter in the replacement field presses OK; the other buttons have autoDefault off so that they
  // cannot take over that role.
  ok_->setDefault(true);
  cancel_->setAutoDefault(false);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  outer->addLayout(buttons);
  connect(listen_, &QPushButton::clicked, this, [this] { PressListen(); });
  connect(remove_, &QPushButton::clicked, this, [this] { PressRemove(); });
  connect(ok_, &QPushButton::clicked, this, [this] { PressOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    speaker_.Stop();
    OnCancel();
  });
  resize(420, 130);
}

bool CChangeWordMeaningDlg::OnInitDialog() {
  if (!CGradDialog::OnInitDialog()) return false;
  remove_->setEnabled(form_.RemoveEnabled());
  wordEdit_->setText(Q(form_.word));
  if (!form_.replacement.empty()) {
    replacementEdit_->setText(Q(form_.replacement));
    // An existing replacement is selected whole, so typing replaces it at once.
    replacementEdit_->selectAll();
  }
  replacementEdit_->setFocus();
  return true;
}

// Speaks the field as it stands, so a replacement can be heard before it is accepted.
void CChangeWordMeaningDlg::PressListen() { speaker_.Speak(replacementEdit_->text().toStdU16String()); }

void CChangeWordMeaningDlg::PressRemove() {
  speaker_.Stop();
  // A code of its own, which RunWordMeaningDialog hands on so its caller can tell removal from OK
  // and Cancel.
  EndDialog(kWordMeaningRemove);
}

void CChangeWordMeaningDlg::PressOK() {
  CPrompt refusal;
  // The form judges the text. On refusal the dialog stays open with the text in place; on success
  // the form's replacement is what RunWordMeaningDialog copies out.
  if (!form_.Accept(replacementEdit_->text().toStdU16String(), &refusal)) {
    Prompter().Show(refusal);
    replacementEdit_->setFocus();
    return;
  }
  speaker_.Stop();
  EndDialog(plat::IDOK);
}

// ---- Running them ------------------------------------------------------------------

int RunDictionaryEditorDialog(const DictionaryEditorContext& context,
                              const std::function<void(CDictionarySheet&)>& prepare) {
  CDictionaryEditorSession session(context);
  // 2 also stands for a cancelled editor, so the caller cannot tell the two apart.
  if (!session.CanOpen()) return 2;
  // Declared after the session, so it is destroyed first: the sheet and its pages hold references
  // to the session.
  CDictionarySheet sheet(session);
  int result;
  if (prepare) {
    // With `prepare` no modal loop runs: the sheet is initialized, the callback works on it
    // directly, and the result it left is read.
    sheet.EnsureInitialized();
    prepare(sheet);
    result = sheet.result();
  } else {
    result = sheet.DoModal();
  }
  return result == plat::IDOK ? 1 : 2;
}

int RunWordMeaningDialog(const DictionaryEditorContext& context, const std::u16string& word,
                         std::u16string& replacement, bool wordExists,
                         const std::function<void(CChangeWordMeaningDlg&)>& prepare) {
  CChangeWordForm form(word, replacement, wordExists);
  CChangeWordMeaningDlg dialog(context, form);
  int result;
  if (prepare) {
    dialog.EnsureInitialized();
    prepare(dialog);
    result = dialog.result();
  } else {
    result = dialog.DoModal();
  }
  if (result == plat::IDOK) {
    // The caller's text changes only on OK; after removal or Cancel it is as it was.
    replacement = form.replacement;
    return plat::IDOK;
  }
  // Any end code other than OK and removal is reported as Cancel.
  return result == kWordMeaningRemove ? kWordMeaningRemove : plat::IDCANCEL;
}
