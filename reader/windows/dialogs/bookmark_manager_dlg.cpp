/*
 * Shows the bookmarks of a store as rows of icon, texts and links, and lets the user open or
 * remove one. The constructor builds the widgets, and OnInitDialog fills the list from the model's
 * Rows(). A link, its key or the row's menu then reaches OnAction through the list's onAction
 * callback, and OnAction changes the model first and the list or dialog after it. A list row's
 * number is also the bookmark's index in the store, so both sides must gain and lose rows
 * together.
 */
#include "reader/windows/dialogs/bookmark_manager_dlg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/windows/dialogs/dialog_strings.h"
#include "reader/windows/dialogs/list_menus.h"
#include "reader/windows/qt/qt_text.h"
#include "reader/windows/reader_dialogs.h"

namespace {

// The list's colours.
constexpr ctl::COLORREF kWhite = ctl::RGB(255, 255, 255);
constexpr ctl::COLORREF kSelected = ctl::RGB(140, 145, 151);
constexpr size_t kQuotationChars = 60;
constexpr int kStrHelp = 620;

// A small sheet of paper with a folded corner, for files the icon theme
// does not know.
QIcon PlainDocumentIcon() {
  QPixmap pix(16, 16);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  // At 16 pixels the outline has to fall on whole pixels; smoothing would blur it.
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPolygon sheet({QPoint(2, 0), QPoint(10, 0), QPoint(14, 4), QPoint(14, 15), QPoint(2, 15)});
  p.setPen(QColor(96, 104, 116));
  p.setBrush(QColor(250, 250, 252));
  p.drawPolygon(sheet);
  // The outline cuts the corner from (10, 0) to (14, 4); these two strokes add the other sides of
  // the fold.
  p.drawLine(10, 0, 10, 4);
  p.drawLine(10, 4, 14, 4);
  p.setPen(QColor(150, 160, 175));
  // y takes 7, 9 and 11, which gives three lines of text.
  for (int y = 7; y <= 12; y += 2) p.drawLine(4, y, 12, y);
  return QIcon(pix);
}

// The icon of a file type, from the desktop's icon theme by the name alone
// (the file need not exist).
QIcon FileTypeIcon(const QString& fileName) {
  // Drawn at the first call and shared afterwards. It cannot be a global, because a QPixmap needs
  // the GUI application to exist.
  static const QIcon plain = PlainDocumentIcon();
  const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  // The exact type's icon is preferred, then the icon of its general kind, then the drawn sheet.
  return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), plain));
}

}  // namespace

// The limit counts the text alone: 60 characters with the quotes and dots make 65. The dots follow
// even when the quotation was short enough to fit whole.
std::u16string BookmarkQuotationText(const std::u16string& quotation) {
  return u"\"" + CollapseWhitespace(quotation, kQuotationChars) + u"...\"";
}

// Element i describes the bookmark at store index i; Open and Remove take row numbers on that
// footing.
std::vector<BookmarkRow> CBookmarkManagerModel::Rows() const {
  std::vector<BookmarkRow> rows;
  for (int i = 0; i < store_.GetCount(); ++i) {
    BookmarkInfo b;
    store_.GetAt(i, &b);
    rows.push_back(
        {b.filename, plat::Utf8ToU16(std::to_string(b.percent) + " %"), BookmarkQuotationText(b.quotation)});
  }
  return rows;
}

// A row outside the store is refused and leaves chosen_ as it was, so the caller can keep the
// dialog open.
bool CBookmarkManagerModel::Open(int row) {
  if (row < 0 || row >= store_.GetCount()) return false;
  store_.Touch(row);
  chosen_ = row;
  return true;
}

// The result tells the caller whether a bookmark really went, and so whether the visible row may
// go too.
bool CBookmarkManagerModel::Remove(int row) {
  if (row < 0 || row >= store_.GetCount()) return false;
  store_.RemoveAt(row);
  return true;
}

// ---- The list ---------------------------------------------------------------

void CBookmarkListCtrl::OnItemNotify(int row, int id) {
  // Here the row comes with the call, so the selection plays no part.
  if (onAction) onAction(row, id);
}

// Only the action's id is known here, so the selected row is taken; with no selection the command
// is dropped.
void CBookmarkListCtrl::OnItemCommand(int id) {
  const int row = GetCurSel();
  if (row >= 0 && onAction) onAction(row, id);
}

// ---- The dialog -------------------------------------------------------------

CBookmarkMngrDlg::CBookmarkMngrDlg(BookmarkStore& store, QWidget* parent)
    : CGradDialog(kTemplateBookmarkManager, parent), model_(store) {
  setWindowTitle(S(kStrBookmarkTitle));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  list_ = new CBookmarkListCtrl(this);
  layout->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout();
  auto* help = new QPushButton(S(kStrHelp), this);
  auto* close = new QPushButton(S(kStrDlgCancel), this);
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(kHelpBookmarks); });
  connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
  list_->onAction = [this](int row, int action) { OnAction(row, action); };
  resize(560, 420);
}

bool CBookmarkMngrDlg::OnInitDialog() {
  if (!CGradDialog::OnInitDialog()) return false;
  list_->EnableItemTooltips();
  list_->SetSelectionStyle(true, ctl::RGB(228, 234, 243), ctl::RGB(192, 199, 207), ctl::RGB(192, 192, 192));
  list_->SetColors(kWhite, kWhite, kWhite, ctl::RGB(0, 0, 0), kSelected, kWhite);
  // The rows' items keep pointers to these two fonts, so they are members and must be ready before
  // the first AddRow.
  bold_ = list_->font();
  bold_.setBold(true);
  link_ = list_->font();
  link_.setUnderline(true);
  // Numbering has to start at 0 on an empty list to match the store's indexes.
  list_->ResetContent();
  for (const BookmarkRow& row : model_.Rows()) AddRow(row);
  return true;
}

// Items are placed relative to earlier ones, so an anchor must be created before whatever hangs on
// it. The icon leads; the file label stands right of it, the read label below that, and the
// quotation below the read label.
void CBookmarkMngrDlg::AddRow(const BookmarkRow& row) {
  std::vector<CILB_Control*> items;
  auto* icon = new CILB_Icon(list_);
  icon->m_icon = FileTypeIcon(Q(row.fileName));
  icon->m_rc = ctl::Rect::Sized(8, 8, 16, 16);
  items.push_back(icon);
  auto text = [&](const QString& s, const QFont* font, CILB_Control* rightOf, CILB_Control* below) {
    auto* t = new CILB_Text(list_);
    t->m_text = s;
    t->m_pFont = font;
    t->m_format = ctl::DT_SINGLELINE;
    // The left and top are a starting position, which the anchors given replace; without an anchor
    // for a direction it stays.
    t->m_rc = ctl::Rect::Sized(30, 8, 10, 10);
    if (rightOf) t->PlaceRightOf(rightOf);
    if (below) t->PlaceBelow(below);
    t->m_hGap = 5;
    items.push_back(t);
    return t;
  };
  CILB_Text* fileLabel = text(S(kStrBookmarkFile), &bold_, icon, nullptr);
  CILB_Text* file = text(Q(row.fileName), nullptr, fileLabel, nullptr);
  CILB_Text* readLabel = text(S(kStrBookmarkRead), &bold_, icon, fileLabel);
  text(Q(row.percent), nullptr, readLabel, fileLabel);
  CILB_Text* quote = text(Q(row.quotation), nullptr, icon, readLabel);
  // The tooltip holds the same shortened text as the line, not the store's full quotation.
  quote->m_tooltip = Q(row.quotation);
  (void)file;
  // The two links at the right, one above the other; each also answers the
  // first letter of its text on the selected row.
  const int linkIds[] = {kBookmarkActionOpen, kBookmarkActionRemove};
  // Runs parallel to linkIds: the text at i belongs to the action at i, so both must keep one
  // order.
  const int linkTexts[] = {kStrBookmarkOpen, kStrBookmarkRemove};
  CILB_Control* above = nullptr;
  for (int i = 0; i < 2; ++i) {
    auto* link = new CILB_Hyperlink(list_);
    link->m_text = S(linkTexts[i]);
    link->m_nId = linkIds[i];
    link->m_pFont = &link_;
    link->m_format = ctl::DT_SINGLELINE;
    link->m_rc = ctl::Rect::Sized(460, 8, 10, 10);
    if (above) link->PlaceBelow(above);
    // An empty string has no first character to read, so such a link gets no key. A text starting
    // with "o" answers to O.
    if (!link->m_text.isEmpty()) link->AddAccelerator(link->m_text.at(0).toUpper().unicode());
    items.push_back(link);
    above = link;
  }
  ItemsListRowInfo info;
  // The row's menu runs the same actions as its two links.
  info.menuId = kListMenus;
  info.subMenu = kListMenuBookmark;
  info.commandMap = {{kCmdBookmarkOpen, kBookmarkActionOpen}, {kCmdBookmarkRemove, kBookmarkActionRemove}};
  const std::u16string listText = row.fileName + u" " + row.quotation;
  list_->AddRow(items.data(), int(items.size()), &info, listText.c_str());
}

// Each branch acts on the window only after the model has agreed. Removing row 1 of three makes
// the old row 2 row 1 in the store and in the list alike.
void CBookmarkMngrDlg::OnAction(int row, int action) {
  if (action == kBookmarkActionOpen) {
    if (model_.Open(row)) EndDialog(plat::IDOK);
  } else if (action == kBookmarkActionRemove) {
    if (model_.Remove(row)) list_->DeleteRow(row);
  }
}

// If the bookmark at index 2 was opened, the dialog ends with IDOK and 2 is returned; any other
// ending gives -1.
int CBookmarkMngrDlg::Run() {
  const int result = DoModal();
  return result == plat::IDOK ? model_.Chosen() : -1;
}
