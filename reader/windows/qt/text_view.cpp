#include "reader/windows/qt/text_view.h"
#include "reader/core/reader_ids.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/controls/menu_qt.h"
#include "reader/core/language.h"
#include "reader/windows/qt/main_menu.h"
#include "reader/windows/qt/tray_dialog.h"

namespace {

using plat::WM_COMMAND;
// The word's commands in its context menu, whose texts show the word.
// A word longer than this is cut in the menu's captions.
constexpr int kMenuWordLength = 30;
// The text's left margin, as the formatting rectangle had it.
constexpr int kLeftMargin = 5;
// The widest the text's column grows, in average characters: lines much
// longer than this are hard to follow from one to the next (a maximised
// window on a wide screen); the column is centred in the wider view.
constexpr int kMeasureChars = 80;
// Where the line being read is kept while the view follows the reading:
// once it leaves the band between these fractions of the view's height, the
// view scrolls to bring it back to the upper one.
constexpr double kReadingBandTop = 0.1, kReadingBandBottom = 0.66, kReadingLineAt = 0.33;
// The log channel that shows what the view highlights (LECTAVO_LOG=highlight).
constexpr char kHighlightChannel[] = "highlight";
// Qt's word wrapping looks for a word boundary across the whole rest of a
// run of characters without a blank for every line it makes of the run, so
// a run of a few hundred thousand characters takes minutes to lay out, with
// the interface frozen meanwhile. A text with a run longer than this is
// wrapped anywhere instead, which lays out in time linear in its length;
// the text and its offsets stay as they are.
constexpr int kLongestWordWrappedRun = 4000;

// The longest run without a blank among those that touch [from, to) of
// `text`; counting stops a little past the limit.
int LongestRunAround(QStringView text, qsizetype from, qsizetype to) {
  qsizetype start = std::clamp<qsizetype>(from, 0, text.size());
  qsizetype end = std::clamp<qsizetype>(to, start, text.size());
  while (start > 0 && !text[start - 1].isSpace() && from - start <= kLongestWordWrappedRun) --start;
  while (end < text.size() && !text[end].isSpace() && end - to <= kLongestWordWrappedRun) ++end;
  int longest = 0, run = 0;
  for (qsizetype i = start; i < end && longest <= kLongestWordWrappedRun; ++i) {
    run = text[i].isSpace() ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

bool IsNavigationKey(int key) {
  switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      return true;
  }
  return false;
}

// Dragged data that holds files (local file addresses).
bool CarriesFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return true;
  return false;
}

}  // namespace

std::function<void(CTextSelRichEdit*)> g_onWordShown;

QString ToViewText(const std::u16string& text) {
  QString s = QString::fromStdU16String(text);
  s.replace(QChar(u'\r'), QChar(u'\n'));
  return s;
}

std::u16string FromViewText(const QString& text) {
  std::u16string s = text.toStdU16String();
  for (char16_t& c : s)
    if (c == 0x2029 || c == u'\n') c = u'\r';
  return s;
}

CTextSelRichEdit::CTextSelRichEdit(CReadingPanelModel* panel, plat::HWND dialog, QWidget* parent)
    : QPlainTextEdit(parent), panel_(panel), dialog_(dialog) {
  // The model holds the undo steps (the reading mark moves with them).
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(kLeftMargin, 0, 0, 0);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Text, Qt::black);
  // The margin left of the text belongs to this widget, not to its
  // viewport: it is filled white with the text's background.
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  connect(document(), &QTextDocument::contentsChange, this,
          [this](int position, int removed, int added) { OnContentsChange(position, removed, added); });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { OnCursorMoved(); });
  connect(this, &QPlainTextEdit::selectionChanged, this, [this] { OnCursorMoved(); });
  panel_->SetObserver(this);
  ApplyModel(CReadingPanelModel::kChangedAll);
}

CTextSelRichEdit::~CTextSelRichEdit() {
  if (panel_->Observer() == this) panel_->SetObserver(nullptr);
}

// ---- The model shown -------------------------------------------------------------

void CTextSelRichEdit::OnPanelChanged(CReadingPanelModel&, unsigned what) { ApplyModel(what); }

void CTextSelRichEdit::ApplyModel(unsigned what) {
  ++applying_;
  if (what & CReadingPanelModel::kChangedText) ApplyText();
  if (what & CReadingPanelModel::kChangedFlags) setReadOnly(panel_->IsReadOnly());
  if (what & (CReadingPanelModel::kChangedSelection | CReadingPanelModel::kChangedText)) ApplySelection();
  if (what & (CReadingPanelModel::kChangedHighlight | CReadingPanelModel::kChangedText)) ApplyHighlight();
  if (what & CReadingPanelModel::kChangedReadMark) viewport()->update();
  --applying_;
}

void CTextSelRichEdit::ApplyText() {
  const PanelTextChange& change = panel_->LastChange();
  // The view's own edit is in the document already.
  if (collecting_) return;
  const std::u16string& text = panel_->Text();
  if (change.whole || document()->characterCount() - 1 + change.inserted.size() - change.removed !=
                          size_t(panel_->GetTextLength())) {
    // A new text is wrapped by words again unless it has a run too long for that.
    WrapAnywhere(LongestRunAround(text, 0, qsizetype(text.size())) > kLongestWordWrappedRun);
    setPlainText(ToViewText(text));
    return;
  }
  // The model's text has the change already: the runs it joins are looked at.
  if (LongestRunAround(text, change.position, change.position + qsizetype(change.inserted.size())) >
      kLongestWordWrappedRun)
    WrapAnywhere(true);
  QTextCursor c(document());
  c.setPosition(change.position);
  c.setPosition(change.position + change.removed, QTextCursor::KeepAnchor);
  c.insertText(ToViewText(change.inserted));
}

void CTextSelRichEdit::ApplySelection() {
  int start = 0, end = 0;
  panel_->GetSelection(&start, &end);
  const int length = document()->characterCount() - 1;
  QTextCursor c = textCursor();
  // The caret is at the end the model moved last: the highlight puts it at
  // the end of the word being read.
  c.setPosition(std::min(start, length));
  c.setPosition(std::min(end, length), QTextCursor::KeepAnchor);
  if (c.anchor() == textCursor().anchor() && c.position() == textCursor().position()) return;
  // Unless the view follows the reading, it stays where the user left it;
  // while it follows, the line read is kept well inside the view.
  QScrollBar* bar = verticalScrollBar();
  const int scroll = bar->value();
  setTextCursor(c);
  const bool reading = panel_->FollowsReading() && panel_->HighlightStart() >= 0;
  bar->setValue(scroll);
  if (reading) KeepInReadingBand(c.position());
  setCursorWidth(panel_->CaretHidden() ? 0 : 1);
}

void CTextSelRichEdit::KeepInReadingBand(int position) {
  QTextCursor at(document());
  at.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
  const QRect r = cursorRect(at);
  const int h = viewport()->height();
  if (h <= 0 || (r.top() >= int(h * kReadingBandTop) && r.bottom() <= int(h * kReadingBandBottom))) return;
  // The view scrolls by lines.
  const int line = std::max(1, fontMetrics().lineSpacing());
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + (r.top() - int(h * kReadingLineAt)) / line);
}

void CTextSelRichEdit::UpdateMeasure() {
  const int measure = fontMetrics().averageCharWidth() * kMeasureChars;
  const int room = width() - verticalScrollBar()->sizeHint().width() - kLeftMargin;
  const int side = room > measure ? (room - measure) / 2 : 0;
  setViewportMargins(kLeftMargin + side, 0, side, 0);
}

void CTextSelRichEdit::resizeEvent(QResizeEvent* e) {
  UpdateMeasure();
  QPlainTextEdit::resizeEvent(e);
}

void CTextSelRichEdit::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) UpdateMeasure();
  QPlainTextEdit::changeEvent(e);
}

void CTextSelRichEdit::ApplyHighlight() {
  const int start = panel_->HighlightStart(), end = panel_->HighlightEnd();
  if (start == lastHighlightStart_ && end == lastHighlightEnd_ &&
      !extraSelections().isEmpty() == (start >= 0))
    return;
  lastHighlightStart_ = start;
  lastHighlightEnd_ = end;
  QList<QTextEdit::ExtraSelection> list;
  if (start >= 0 && end > start) {
    QTextEdit::ExtraSelection s;
    s.cursor = QTextCursor(document());
    s.cursor.setPosition(start);
    s.cursor.setPosition(end, QTextCursor::KeepAnchor);
    s.format.setBackground(kHighlightColour);
    list.push_back(s);
    // The spoken word stays well inside the view.
    if (panel_->FollowsReading()) KeepInReadingBand(end);
    if (plat::LogChannelOn(kHighlightChannel))
      plat::LogDebug(kHighlightChannel, "view highlights %d..%d \"%s\"", start, end,
                     plat::U16ToUtf8(panel_->GetText(start, end)).c_str());
  }
  setExtraSelections(list);
  if (!list.isEmpty() && g_onWordShown) g_onWordShown(this);
}

// ---- The user's edits --------------------------------------------------------------

void CTextSelRichEdit::UserEdit(EditKind kind, const std::function<void()>& edit) {
  if (collecting_) {
    edit();
    return;
  }
  kind_ = kind;
  oldLength_ = length_ = panel_->GetTextLength();
  head_ = oldLength_;
  tail_ = oldLength_;
  collecting_ = true;
  bool changed = false;
  {
    // Only changes the document reports count.
    const int before = document()->revision();
    edit();
    changed = document()->revision() != before || head_ < oldLength_ || tail_ < oldLength_;
  }
  collecting_ = false;
  if (changed && (head_ < oldLength_ || length_ != oldLength_ || tail_ < oldLength_))
    Commit();
  else
    OnCursorMoved();  // a key that only moved the caret or the selection: the model follows
  drop_ = -1;
  ReportCaret();
}

void CTextSelRichEdit::OnContentsChange(int position, int removed, int added) {
  if (applying_) return;
  if (!collecting_) {
    // A change outside the edits the view knows of: one step of its own.
    UserEdit(EditKind::kUnknown, [&] { OnContentsChange(position, removed, added); });
    return;
  }
  // Qt counts a document's final paragraph mark; the model has none.
  removed = std::min(removed, length_ - position);
  head_ = std::min(head_, position);
  tail_ = std::min(tail_, length_ - (position + removed));
  length_ += added - removed;
  if (length_ < 0) length_ = 0;
}

void CTextSelRichEdit::Commit() {
  const int newLength = document()->characterCount() - 1;
  length_ = newLength;
  const int head = std::min(head_, std::min(oldLength_, newLength));
  const int tail = std::max(0, std::min(tail_, std::min(oldLength_, newLength) - head));
  QTextCursor seg(document());
  seg.setPosition(head);
  seg.setPosition(newLength - tail, QTextCursor::KeepAnchor);
  const std::u16string inserted = FromViewText(seg.selectedText());
  const QTextCursor c = textCursor();
  ++applying_;
  collecting_ = true;  // the model's notice of this edit is not applied back
  const bool taken =
      panel_->ApplyUserEdit(kind_, head, oldLength_ - tail - head, inserted, c.anchor(), c.position(), drop_);
  collecting_ = false;
  --applying_;
  if (!taken) {
    // A text the model does not take (read-only): the view shows the model's.
    ++applying_;
    setPlainText(ToViewText(panel_->Text()));
    --applying_;
  }
  viewport()->update();
}

void CTextSelRichEdit::OnCursorMoved() {
  if (applying_ || collecting_) return;
  const QTextCursor c = textCursor();
  ++applying_;
  panel_->SetSelection(c.anchor() < c.position() ? c.anchor() : c.position(),
                       c.anchor() < c.position() ? c.position() : c.anchor());
  --applying_;
}

void CTextSelRichEdit::ReportCaret() {
  const QTextCursor c = textCursor();
  if (c.hasSelection() || !dialog_) return;
  // Paragraph breaks are one character here, so the caret's place is the
  // position itself.
  plat::SendMessage(dialog_, kMsgCaretMoved, plat::WPARAM(c.position()), 0);
}

void CTextSelRichEdit::PostCommand(unsigned id) {
  // Posted: a command may close the tab of this view.
  if (dialog_) plat::PostMessage(dialog_, WM_COMMAND, id, 0);
}

void CTextSelRichEdit::OnClipboardAction(CReadingPanelModel&, int action) {
  switch (action) {
    case CReadingPanelModel::kActionCut:
      if (!isReadOnly()) UserEdit(EditKind::kCut, [this] { cut(); });
      break;
    case CReadingPanelModel::kActionCopy:
      copy();
      break;
    case CReadingPanelModel::kActionPaste:
      if (!isReadOnly()) UserEdit(EditKind::kPaste, [this] { paste(); });
      break;
  }
}

// ---- Keys and the mouse ------------------------------------------------------------

bool CTextSelRichEdit::FilterWhileReadOnly(QKeyEvent* e) {
  // While a panel is read, the caret stays where the reading is.
  return panel_->IsReadOnly() && ((e->modifiers() & Qt::ShiftModifier) || IsNavigationKey(e->key()));
}

void CTextSelRichEdit::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier,
             shift = mods & Qt::ShiftModifier;
  keyboardMenu_ = e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && shift);
  if (panel_->IsReadOnlyLocked()) {
    // A text locked for good takes no key; a key without Shift beeps unless
    // it is Ctrl with a non-letter.
    const bool letter = e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z;
    if (!shift && !(ctrl && !letter)) QApplication::beep();
    if (ctrl && e->key() == Qt::Key_C) copy();
    return;
  }
  if (FilterWhileReadOnly(e)) return;
  if (keyboardMenu_) {
    ShowContextMenu(cursorRect().bottomLeft(), true);
    return;
  }
  if (e->key() == Qt::Key_Escape) return;
  if (e->key() == Qt::Key_Insert && !ctrl && !shift) {
    setOverwriteMode(!overwriteMode());
    panel_->SetOverwrite(overwriteMode());
    return;
  }
  if (ctrl && !alt) {
    switch (e->key()) {
      case Qt::Key_Z:
        panel_->Undo();
        ReportCaret();
        return;
      case Qt::Key_Y:
        panel_->Redo();
        ReportCaret();
        return;
      case Qt::Key_V:
        if (!isReadOnly()) UserEdit(EditKind::kPaste, [this] { paste(); });
        return;
      case Qt::Key_X:
        if (!isReadOnly()) UserEdit(EditKind::kCut, [this] { cut(); });
        return;
      case Qt::Key_C:
        copy();
        return;
      case Qt::Key_A:
        selectAll();
        return;
    }
    // The reader's own shortcuts (Ctrl + key) belong to its windows.
    if (e->key() != Qt::Key_Left && e->key() != Qt::Key_Right && e->key() != Qt::Key_Home &&
        e->key() != Qt::Key_End && e->key() != Qt::Key_Up && e->key() != Qt::Key_Down &&
        e->key() != Qt::Key_Backspace && e->key() != Qt::Key_Delete) {
      e->ignore();
      return;
    }
  }
  if (e->key() == Qt::Key_Tab && !alt) {
    if (!isReadOnly()) UserEdit(EditKind::kTyping, [this] { insertPlainText(QStringLiteral("\t")); });
    return;
  }
  const bool deleting = e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete;
  UserEdit(deleting ? EditKind::kDelete : EditKind::kTyping, [&] { QPlainTextEdit::keyPressEvent(e); });
}

void CTextSelRichEdit::inputMethodEvent(QInputMethodEvent* e) {
  UserEdit(EditKind::kTyping, [&] { QPlainTextEdit::inputMethodEvent(e); });
}

void CTextSelRichEdit::mousePressEvent(QMouseEvent* e) {
  if (panel_->IsReadOnly() && !panel_->IsReadOnlyLocked()) return;  // no caret moves while read
  if (e->button() == Qt::RightButton) {
    // A right click on text without a selection first puts the caret there.
    if (!textCursor().hasSelection()) setTextCursor(cursorForPosition(e->pos()));
    return;
  }
  QPlainTextEdit::mousePressEvent(e);
  if (panel_->IsReadOnlyLocked()) setTextCursor(cursorForPosition(e->pos()));
}

void CTextSelRichEdit::mouseReleaseEvent(QMouseEvent* e) {
  QPlainTextEdit::mouseReleaseEvent(e);
  ReportCaret();
}

void CTextSelRichEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  if (panel_->IsReadOnly() && !panel_->IsReadOnlyLocked()) return;
  QPlainTextEdit::mouseDoubleClickEvent(e);
}

void CTextSelRichEdit::contextMenuEvent(QContextMenuEvent* e) {
  ShowContextMenu(e->pos(), e->reason() == QContextMenuEvent::Keyboard);
}

void CTextSelRichEdit::dragEnterEvent(QDragEnterEvent* e) {
  if (CarriesFiles(e->mimeData())) {
    e->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragEnterEvent(e);
}

void CTextSelRichEdit::dragMoveEvent(QDragMoveEvent* e) {
  if (CarriesFiles(e->mimeData())) {
    e->acceptProposedAction();
    return;
  }
  drop_ = cursorForPosition(e->position().toPoint()).position();
  QPlainTextEdit::dragMoveEvent(e);
}

void CTextSelRichEdit::dropEvent(QDropEvent* e) {
  // Files go to the window, which has the main dialog open them; a file
  // manager offers their paths as text too, which is not typed in.
  if (CarriesFiles(e->mimeData())) {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* face = dynamic_cast<CIconTrayDialog*>(w)) {
        face->OpenDroppedFiles(e->mimeData());
        break;
      }
    e->acceptProposedAction();
    return;
  }
  if (isReadOnly()) return;
  UserEdit(EditKind::kDragDrop, [&] { QPlainTextEdit::dropEvent(e); });
}

bool CTextSelRichEdit::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void CTextSelRichEdit::insertFromMimeData(const QMimeData* source) {
  // Plain Unicode text only, whatever was offered.
  if (!source->hasText()) return;
  const QString pasted = source->text();
  // The pasted text with the characters it joins on either side: a run too
  // long for wrapping by words is wrapped anywhere before it is laid out.
  const QTextCursor c = textCursor();
  QString before, after;
  for (int at = c.selectionStart() - 1; at >= 0 && before.size() <= kLongestWordWrappedRun; --at) {
    const QChar ch = document()->characterAt(at);
    if (ch.isSpace() || ch == QChar(QChar::ParagraphSeparator)) break;
    before.prepend(ch);
  }
  const int length = document()->characterCount() - 1;
  for (int at = c.selectionEnd(); at < length && after.size() <= kLongestWordWrappedRun; ++at) {
    const QChar ch = document()->characterAt(at);
    if (ch.isSpace() || ch == QChar(QChar::ParagraphSeparator)) break;
    after.append(ch);
  }
  const QString joined = before + pasted + after;
  if (LongestRunAround(joined, 0, joined.size()) > kLongestWordWrappedRun) WrapAnywhere(true);
  insertPlainText(pasted);
}

void CTextSelRichEdit::WrapAnywhere(bool anywhere) {
  const QTextOption::WrapMode mode =
      anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (wordWrapMode() != mode) setWordWrapMode(mode);
}

QMimeData* CTextSelRichEdit::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  QString text = textCursor().selectedText();
  text.replace(QChar(0x2029), QChar(u'\n'));
  data->setText(text);
  return data;
}

// ---- The context menu ---------------------------------------------------------------

void CTextSelRichEdit::ShowContextMenu(QPoint at, bool byKeyboard) {
  CNewMenu menu;
  if (!menu.LoadMenuById(kContextMenuId)) return;
  AttachMenuIcons(menu);
  QTextCursor c = textCursor();
  std::u16string word;
  int position = c.position();
  if (c.hasSelection()) {
    const QTextCursor under = cursorForPosition(at);
    const bool inside = under.position() >= c.selectionStart() && under.position() <= c.selectionEnd();
    if (byKeyboard || inside) {
      const std::u16string selected = FromViewText(c.selectedText());
      const QString trimmed = QString::fromStdU16String(selected).trimmed();
      if (!trimmed.isEmpty() && !trimmed.contains(QChar(u' ')) && !trimmed.contains(QChar(u'\t')))
        word = trimmed.toStdU16String();
    }
  } else {
    if (!byKeyboard) position = cursorForPosition(at).position();
    const std::u16string text = panel_->GetText(position, position + 1);
    if (!text.empty() && QChar(text[0]).isLetter()) word = panel_->WordAt(position);
  }
  CMenu* sub = menu.GetSubMenu(word.empty() ? kSubMenuText : kSubMenuWord);
  auto* popup = dynamic_cast<CNewMenu*>(sub);
  if (!popup) return;
  if (!word.empty()) {
    panel_->SetCurrentWord(word);
    std::u16string shown =
        word.size() <= size_t(kMenuWordLength) ? word : plat::FormatU16(u"%.30s ...", word.c_str());
    // An "&" of the word is shown, not taken for the item's key.
    for (size_t at = shown.find(u'&'); at != std::u16string::npos; at = shown.find(u'&', at + 2))
      shown.insert(at, 1, u'&');
    for (unsigned id : {kCmdChangeWordMeaning, kCmdSpellWord}) {
      std::u16string caption;
      if (popup->GetMenuText(id, caption, 0))
        popup->SetMenuText(id, plat::FormatU16(caption.c_str(), shown.c_str()), 0);
    }
  }
  if (const ReaderWindowsContext* context = ReaderContextOf(this)) PrepareReaderMenu(popup, *context);
  const QPoint global = viewport()->mapToGlobal(word.empty() ? at : cursorRect().bottomLeft());
  const unsigned id =
      ctl::TrackPopupMenu(popup, ctl::TPM_RIGHTBUTTON | ctl::TPM_RETURNCMD, global.x(), global.y(), this);
  if (id) PostCommand(id);
}

// ---- The reading mark ----------------------------------------------------------------

bool CTextSelRichEdit::MarkGeometry(int* top, int* lineHeight) const {
  const int mark = panel_->GetReadPosition();
  if (mark < 0 || mark > document()->characterCount() - 1) return false;
  QTextCursor at(document());
  at.setPosition(mark);
  const QRect r = cursorRect(at);
  if (r.bottom() < 0 || r.top() > viewport()->height()) return false;
  *top = r.top();
  *lineHeight = r.height();
  return true;
}

void CTextSelRichEdit::paintEvent(QPaintEvent* e) {
  QPlainTextEdit::paintEvent(e);
  int top = 0, height = 0;
  const bool shown = MarkGeometry(&top, &height);
  if (shown) {
    const int mark = panel_->GetReadPosition();
    QTextCursor at(document());
    at.setPosition(mark);
    const QRect r = cursorRect(at);
    // Two small red triangles above and below the mark's character.
    int s = height / 4;
    if (s % 2) --s;
    s = std::max(s, 4);
    QTextCursor next(document());
    next.setPosition(std::min(mark + 1, document()->characterCount() - 1));
    const int width = cursorRect(next).left() - r.left();
    int x = r.left();
    if (width > 0) x += (width - s) / 2 - 1;
    const int y = r.top();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::red, 1));
    p.setBrush(Qt::red);
    const QPoint upper[] = {{x, y}, {x + s, y}, {x + s / 2, y + s / 2}};
    const QPoint lower[] = {{x, y + height}, {x + s, y + height}, {x + s / 2, y + height - s / 2}};
    p.drawPolygon(upper, 3);
    p.drawPolygon(lower, 3);
  }
  if (onMarkMoved) onMarkMoved(shown ? top : 0, shown ? height : 0);
}
