/*
 * Shows the open documents as a strip of tabs with one text view per tab, and offers a Find dialog
 * over the active one. The tabs model decides: user actions are passed to it or posted to the main
 * dialog, and its notices arrive in OnTabsChanged, which updates the views and usually ends in
 * ShowSelected. The views in panels_, the items on the strip and the model's tabs share the same
 * numbering, which must hold after every insertion and removal. syncing_ marks changes made to the
 * strip by this code, so that they are not taken for the user's.
 */
#include "reader/windows/qt/tabs_view.h"
#include "reader/core/reader_ids.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/text.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/menu_qt.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"
#include "reader/windows/qt/main_menu.h"
#include "reader/windows/qt/window_util.h"

namespace {

using plat::WM_COMMAND;
constexpr int kCloseButtonId = 1122;
constexpr int kPngTabClose = 510;
constexpr int kIconDefault = 547;
// Language strings of the Find dialog.
constexpr int kStrNotFound = 466, kStrFindCaption = 446;
constexpr int kStrFindWhat = 927, kStrFindNext = 928, kStrWholeWord = 929, kStrMatchCase = 930, kStrUp = 931,
              kStrDown = 932, kStrFindTitle = 933, kStrLoading = 934, kStrConverting = 935, kStrCancel = 618,
              kStrClose = 926;

// Only letters and digits belong to a word. An underscore ends one, so "foo" counts as a whole
// word in "foo_bar".
bool IsWordChar(char16_t c) { return QChar(c).isLetterOrNumber(); }

}  // namespace

// Returns the match's start in UTF-16 units, or -1. Going down, `from` is the first start allowed;
// going up, a match must start before it. Candidates that fail the whole-word test are stepped
// over: in "cat concat cat", looking down from 1 for the word "cat", 7 is refused because of the
// "n" before it, and 11 is returned.
int FindInText(const std::u16string& text, const std::u16string& what, int from, bool down, bool wholeWord,
               bool matchCase) {
  if (what.empty() || what.size() > text.size()) return -1;
  const QString hay = QString::fromStdU16String(text), needle = QString::fromStdU16String(what);
  const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // Qt counts a negative position from the end of the string, so an upward search with `from` 0
  // begins at the end of the text.
  int at = down ? hay.indexOf(needle, std::max(from, 0), cs) : hay.lastIndexOf(needle, from - 1, cs);
  while (at >= 0) {
    const int end = at + int(needle.size());
    // The start and the end of the text count as word boundaries; testing them first also keeps
    // the index inside the string.
    const bool startOk = at == 0 || !IsWordChar(text[size_t(at - 1)]);
    const bool endOk = end >= int(text.size()) || !IsWordChar(text[size_t(end)]);
    if (!wholeWord || (startOk && endOk)) return at;
    // The next try is one position on, so overlapping matches are seen. At 0 an upward search must
    // stop by itself: -1 would mean the end of the text, and the loop could go round for ever.
    at = down ? hay.indexOf(needle, at + 1, cs) : (at == 0 ? -1 : hay.lastIndexOf(needle, at - 1, cs));
  }
  return -1;
}

// ---- Find ------------------------------------------------------------------------------

CFindDialog::CFindDialog(CRichEditTabCtrl* tabs) : QDialog(tabs->window()), tabs_(tabs) {
  setWindowTitle(QString::fromStdU16String(UiString(kStrFindTitle, u"Find")));
  // Closing deletes the dialog and with it the remembered match, so a newly opened one starts from
  // the panel's selection.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QString::fromStdU16String(UiString(kStrFindWhat, u"Find what:"))), 0, 0);
  what_ = new QLineEdit;
  grid->addWidget(what_, 0, 1, 1, 2);
  auto* next = new QPushButton(QString::fromStdU16String(UiString(kStrFindNext, u"Find next")));
  next->setDefault(true);
  // Room around the caption, which is long in some languages.
  next->setMinimumWidth(next->sizeHint().width() + 16);
  grid->addWidget(next, 0, 3);
  wholeWord_ = new QCheckBox(QString::fromStdU16String(UiString(kStrWholeWord, u"Whole words only")));
  matchCase_ = new QCheckBox(QString::fromStdU16String(UiString(kStrMatchCase, u"Match case")));
  grid->addWidget(wholeWord_, 1, 0, 1, 2);
  grid->addWidget(matchCase_, 2, 0, 1, 2);
  // Not kept in a member: radio buttons with the same parent exclude each other, so down_ alone
  // tells the direction.
  auto* up = new QRadioButton(QString::fromStdU16String(UiString(kStrUp, u"Up")));
  down_ = new QRadioButton(QString::fromStdU16String(UiString(kStrDown, u"Down")));
  down_->setChecked(true);
  grid->addWidget(up, 1, 2);
  grid->addWidget(down_, 2, 2);
  connect(next, &QPushButton::clicked, this, [this] { FindNext(); });
}

// Searches the active panel once, selects what it finds and remembers it, so that the next press
// goes on from there.
void CFindDialog::FindNext() {
  CReadingPanelModel* panel = tabs_->Model()->GetActivePanel();
  // A panel that shows an embedded page has no text of its own to search.
  if (!panel || panel->HasEmbeddedPage()) return;
  const std::u16string what = what_->text().toStdU16String();
  if (what.empty()) return;
  int start = 0, end = 0;
  panel->GetSelection(&start, &end);
  // A kept match the user moved away from is forgotten.
  if (lastStart_ != -1 && start != lastStart_ && end != lastEnd_) lastStart_ = lastEnd_ = -1;
  const bool down = down_->isChecked();
  // Without a remembered match the search starts at the caret, or at 0 if something is selected.
  // With one, at 11 to 14 say, it goes on from 14 downwards, or upwards with starts below 11.
  int from = lastStart_ == -1 ? (start == end ? start : 0) : (down ? lastEnd_ : lastStart_);
  const int at =
      FindInText(panel->Text(), what, from, down, wholeWord_->isChecked(), matchCase_->isChecked());
  // After a failure the remembered match and the selection stay, so the user can turn the
  // direction round and go on from the same place.
  if (at < 0) {
    CPrompt prompt = CPrompt::String(kStrNotFound, plat::MB_OK | plat::MB_ICONWARNING);
    prompt.captionId = kStrFindCaption;
    Prompter().Show(prompt);
    what_->setFocus();
    return;
  }
  lastStart_ = at;
  lastEnd_ = at + int(what.size());
  panel->SetSelection(lastStart_, lastEnd_);
  // A dialog that covers the match moves out of its way.
  if (CSmoothRichEdit* view = tabs_->ActivePanelView()) {
    // A cursor of its own measures the place, so the view's cursor is not moved. The rectangle is
    // that of a caret at the match's start, which is the spot kept uncovered.
    QTextCursor c(view->Text()->document());
    c.setPosition(lastStart_);
    const QRect r = view->Text()->cursorRect(c);
    const QPoint g = view->Text()->viewport()->mapToGlobal(r.topLeft());
    const QRect match(g, r.size());
    if (frameGeometry().intersects(match)) {
      const QRect screen =
          QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
      // Right, left, above and below are tried in this order, with a gap of 20. A match ending at
      // 500 and a dialog 400 wide on a 1920 screen give 920, which fits, so the dialog goes to
      // 520. If no side has room it stays.
      QPoint to = pos();
      if (match.right() + 20 + width() < screen.width())
        to = QPoint(match.right() + 20, y());
      else if (match.left() - width() - 20 >= 0)
        to = QPoint(match.left() - width() - 20, y());
      else if (match.top() - height() - 20 >= 0)
        to = QPoint(x(), match.top() - height() - 20);
      else if (match.bottom() + 20 + height() < screen.height())
        to = QPoint(x(), match.bottom() + 20);
      move(to);
    }
  }
}

// ---- The tab control -------------------------------------------------------------------

CRichEditTabCtrl::CRichEditTabCtrl(CReadingTabsModel* tabs, plat::HWND dialog, QWidget* parent)
    : CSkinTabCtrl(parent), tabs_(tabs), dialog_(dialog) {
  ctl::SetCtlId(this, 1001);
  InitFonts();
  closePng_.Load(kPngTabClose);
  LoadIconResource(kIconDefault, &defaultIcon_);
  LoadIconResource(kIconProgram, &pageIcon_);
  LoadIcons();
  // The strip is given the list once; LoadIcons later empties and refills this same list.
  SetImageList(&images_);
  close_ = new CPngButton(this);
  ctl::SetCtlId(close_, kCloseButtonId);
  close_->m_pPng = &closePng_.image();
  close_->m_pSharpPng = &closePng_.image(2);
  close_->SetFrameLayout(14, 14, 14, 14, 3);
  close_->SetColumn(0);
  close_->SizeToCell(true);
  close_->setToolTip(QString::fromStdU16String(UiString(kStrClose, u"Close")));
  close_->hide();
  loading_ = new CLoadingFileInProgressDlg(0, this);
  loading_->MakeChild();
  loading_->SetTexts(QString::fromStdU16String(UiString(kStrLoading, u"Loading the document...")),
                     QString::fromStdU16String(UiString(kStrConverting, u"Converting the document...")),
                     QString::fromStdU16String(UiString(kStrCancel, u"Cancel")));
  loading_->EnsureInitialized();
  loading_->hide();
  tabs_->SetObserver(this);
  // The observer hears only of changes from now on, so the tabs the model already has get their
  // views here.
  for (int i = 0; i < tabs_->GetItemCount(); ++i) AddView(i);
  ShowSelected();
}

CRichEditTabCtrl::~CRichEditTabCtrl() {
  // The dialog belongs to the window and not to this control, yet it points back to it, so it must
  // not stay open longer.
  if (find_) find_->close();
  // The model is not owned here and may live on; it must not send notices to a control that is
  // gone.
  tabs_->SetObserver(nullptr);
}

CSmoothRichEdit* CRichEditTabCtrl::PanelView(int tab) const {
  // Numbers outside the list, negative ones included, give null, so callers can pass on the
  // model's answer untested.
  return tab >= 0 && tab < int(panels_.size()) ? panels_[size_t(tab)] : nullptr;
}

QWidget* CRichEditTabCtrl::StartPageWidget() const {
  const int tab = tabs_->GetStartPageTab();
  CSmoothRichEdit* view = PanelView(tab);
  return view ? view->EmbeddedDialog() : nullptr;
}

QFont CRichEditTabCtrl::PanelsFont() const { return FontOfRecord(tabs_->GetPanelsFont()); }

// The model must already hold the tab, because its panel and label are read from there. Inserting
// at `tab` moves the later views up by one, as on the strip.
void CRichEditTabCtrl::AddView(int tab) {
  CReadingPanelModel* panel = tabs_->GetTabPanel(tab);
  auto* view = new CSmoothRichEdit(panel, dialog_, this);
  view->SetTextFont(PanelsFont());
  // The page's widget is made only if makeStartPage_ is set by this time; otherwise the view is
  // added without one.
  if (panel->HasEmbeddedPage() && makeStartPage_) view->AttachDialog(makeStartPage_(panel), true);
  view->hide();
  panels_.insert(panels_.begin() + tab, view);
  // Inserting an item may change the strip's selection. With the flag set OnSelChange ignores
  // that, and the model is not told of a choice nobody made.
  syncing_ = true;
  InsertItem(tab, QString::fromStdU16String(tabs_->GetTabLabel(tab)), panel->HasEmbeddedPage() ? 1 : 0);
  syncing_ = false;
}

void CRichEditTabCtrl::Relabel(int tab) {
  SetItem(tab, QString::fromStdU16String(tabs_->GetTabLabel(tab)),
          tabs_->GetTabPanel(tab) && tabs_->GetTabPanel(tab)->HasEmbeddedPage() ? 1 : 0);
  update();
}

// Changes that can alter what is visible go on to ShowSelected. A new title or font returns early,
// since the same panel stays in view.
void CRichEditTabCtrl::OnTabsChanged(Change change, int tab) {
  switch (change) {
    case kAdded:
      AddView(tab);
      break;
    case kRemoved:
      // The view and the strip's item go together, which keeps the numbering equal. The view is
      // deleted at once, so this must not run from inside one of its own event handlers.
      if (tab >= 0 && tab < int(panels_.size())) {
        delete panels_[size_t(tab)];
        panels_.erase(panels_.begin() + tab);
        syncing_ = true;
        DeleteItem(tab);
        syncing_ = false;
      }
      break;
    case kRetitled:
      Relabel(tab);
      return;
    case kFont:
      for (CSmoothRichEdit* v : panels_) v->SetTextFont(PanelsFont());
      return;
    case kSelected:
    case kFocus:
      // The panel takes the keyboard focus now, or once its document shows.
      focusWanted_ = tab;
      break;
    // Nothing to record: ShowSelected replaces the loading panel with the view and hands over a
    // focus that was waiting.
    case kShown:
      break;
  }
  ShowSelected();
}

// Brings the screen in line with the model: the strip's selection, the one visible view or the
// loading panel in its place, and the keyboard focus. It starts from the model's state each time,
// so repeated calls do no harm.
void CRichEditTabCtrl::ShowSelected() {
  const int sel = tabs_->GetCurSel();
  // The model's selection may be none, or may not be on the strip yet, so it is checked against
  // the strip before use.
  if (sel != GetCurSel() && sel >= 0 && sel < GetItemCount()) {
    syncing_ = true;
    SetCurSel(sel);
    syncing_ = false;
  }
  CSmoothRichEdit* view = PanelView(sel);
  const bool loading = sel >= 0 && tabs_->IsTabHidden(sel);
  // A panel that goes out of sight while it has the focus leaves it to the
  // tabs, not to the next control of the window (a bar's slider would take
  // the keys typed meanwhile).
  const bool focusInPanels = std::any_of(panels_.begin(), panels_.end(), [](const CSmoothRichEdit* p) {
    return p->isAncestorOf(QApplication::focusWidget());
  });
  // This has to come before the views are hidden, because Qt passes the focus on as soon as the
  // widget that has it disappears.
  if (focusInPanels && (!view || loading || !view->isAncestorOf(QApplication::focusWidget()))) setFocus();
  for (size_t i = 0; i < panels_.size(); ++i)
    if (int(i) != sel) panels_[i]->hide();
  if (view && !loading) {
    loading_->ShowAndReset(false);
    view->show();
    view->raise();
    // A resize fits only the active view, so one that was hidden meanwhile still has its old size.
    FitActivePanel();
    // The wish is cleared once fulfilled, or each later refresh would pull the focus back. While
    // the document loads it stays, and is met when the view appears.
    if (focusWanted_ == sel) {
      view->FocusPanel();
      focusWanted_ = -1;
    }
  } else if (view) {
    view->hide();
  }
  if (loading) {
    loading_->ShowAndReset(true);
    loading_->move((width() - loading_->width()) / 2, (height() - loading_->height()) / 2);
    loading_->raise();
  } else {
    loading_->ShowAndReset(false);
  }
  close_->setVisible(GetItemCount() > 0);
  // The view was raised above its siblings just now, so the close button has to be brought back on
  // top.
  close_->raise();
  DropPicture();
  update();
}

void CRichEditTabCtrl::FitActivePanel() {
  if (CSmoothRichEdit* view = ActivePanelView()) {
    const ctl::Rect d = DisplayRect();
    // The view reaches 2 pixels past the display area on the left, the right and the bottom: left
    // 5 and width 300 become 3 and 304.
    view->setGeometry(d.left - 2, d.top, d.Width() + 4, d.Height() + 2);
  }
}

void CRichEditTabCtrl::OnSelChange() {
  // The change came from this code, and the model already knows of it.
  if (syncing_) return;
  // The user chose a tab on the strip: the model selects it and tells the
  // main dialog; the panel follows through the model's notice.
  tabs_->ActivateTab(GetCurSel());
  if (CSmoothRichEdit* view = ActivePanelView()) view->FocusPanel();
}

void CRichEditTabCtrl::PostCommand(unsigned id) {
  // Posted: closing a tab removes views of this control.
  if (dialog_) plat::PostMessage(dialog_, WM_COMMAND, id, 0);
}

void CRichEditTabCtrl::LoadIcons() {
  // Remembered so that paintEvent loads the icons again only when the density has really changed.
  iconsRatio_ = devicePixelRatioF();
  images_.Clear();
  // The order is the picture number used for the tabs: 0 for a document, 1 for an embedded page.
  for (const CPngResource* icon : {&defaultIcon_, &pageIcon_}) {
    // On a high-density screen the icon's sharp drawing, or a plain drawing
    // that already has the pixels (the program's 32-pixel icon in a 16-pixel
    // cell), taken at the screen's density rather than blown up.
    QImage image = icon->image(iconsRatio_);
    // At ratio 2 a plain image 32 wide has the 16 * 2 pixels needed and is marked as dense, so it
    // is drawn 16 wide. One of 16 falls short and stays as it is.
    if (iconsRatio_ > image.devicePixelRatio() && image.width() >= qRound(images_.Width() * iconsRatio_))
      image.setDevicePixelRatio(iconsRatio_);
    images_.Add(image);
  }
}

void CRichEditTabCtrl::paintEvent(QPaintEvent* e) {
  // The window may have moved to a screen of another density.
  if (devicePixelRatioF() != iconsRatio_) LoadIcons();
  CSkinTabCtrl::paintEvent(e);
}

bool CRichEditTabCtrl::event(QEvent* e) {
  if (e->type() == ctl::MessageEvent::EventType()) {
    auto* m = static_cast<ctl::MessageEvent*>(e);
    if (m->message == WM_COMMAND && ctl::LoWord(m->wParam) == unsigned(kCloseButtonId)) {
      // The close button closes the selected tab, asking to save a changed text.
      PostCommand(kCmdCloseActiveTab);
      m->handled = true;
      return true;
    }
  }
  return CSkinTabCtrl::event(e);
}

void CRichEditTabCtrl::resizeEvent(QResizeEvent* e) {
  CSkinTabCtrl::resizeEvent(e);
  close_->setGeometry(width() - 22, 5, 14, 14);
  FitActivePanel();
  loading_->move((width() - loading_->width()) / 2, (height() - loading_->height()) / 2);
}

void CRichEditTabCtrl::mousePressEvent(QMouseEvent* e) {
  // The base class goes first, as it may change the selection; the active view asked for below is
  // then the newly chosen one.
  CSkinTabCtrl::mousePressEvent(e);
  // The strip takes a click's focus; the tab chosen (or clicked again) gives
  // the keyboard to its panel, as choosing it any other way does.
  if (hasFocus())
    if (CSmoothRichEdit* view = ActivePanelView(); view && view->isVisible()) view->FocusPanel();
}

void CRichEditTabCtrl::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Tab && (e->modifiers() & Qt::ControlModifier)) {
    tabs_->SelectAdjacent(+1);
    return;
  }
  // Qt reports Tab with Shift held as Key_Backtab, so Ctrl+Shift+Tab arrives here and not in the
  // test above.
  if (e->key() == Qt::Key_Backtab && (e->modifiers() & Qt::ControlModifier)) {
    tabs_->SelectAdjacent(-1);
    return;
  }
  CSkinTabCtrl::keyPressEvent(e);
}

void CRichEditTabCtrl::contextMenuEvent(QContextMenuEvent* e) {
  const QPoint at = e->pos();
  // No menu opens over the close button or the scroll buttons, nor when there are no tabs.
  if (close_->geometry().contains(at) ||
      (Scroller() && Scroller()->isVisible() && Scroller()->geometry().contains(at)) || GetItemCount() == 0)
    return;
  // Stays -1 when the click hits no tab; the menu then holds only the list of tabs.
  int under = -1;
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetItemRect(i).Contains(at.x(), at.y())) under = i;
  CNewMenu menu;
  menu.Attach(ctl::CreatePopupMenu());
  if (under >= 0) {
    CNewMenu commands;
    // The commands are copied from the menu resource, so each can be greyed to suit the tab under
    // the pointer. If the resource does not load, the list of tabs is still offered.
    if (commands.LoadMenuById(kContextMenuId))
      if (auto* sub = dynamic_cast<CNewMenu*>(commands.GetSubMenu(kSubMenuTab))) {
        for (int i = 0; i < sub->GetMenuItemCount(); ++i) {
          // The skinned menu keeps its items' texts in their records.
          std::u16string text;
          sub->GetMenuText(ctl::UINT(i), text, ctl::MF_BYPOSITION);
          const bool separator =
              (sub->GetMenuState(ctl::UINT(i), ctl::MF_BYPOSITION) & ctl::MF_SEPARATOR) != 0;
          const unsigned id = sub->GetMenuItemID(i);
          bool grayed = false;
          CReadingPanelModel* panel = tabs_->GetTabPanel(under);
          // Opening the file needs a path, which a tab without a file does not have.
          if (id == kTabCmdOpenFile) grayed = tabs_->GetTabFilePath(under).empty();
          if (id == kTabCmdSaveAsText)
            grayed = !panel || panel->IsReadOnlyLocked() || panel->HasEmbeddedPage();
          // An entry with no id or no text cannot be chosen, so it is added as a separator.
          if (separator || id == 0 || text.empty())
            menu.AppendMenuItem(ctl::MF_SEPARATOR, 0, nullptr);
          else
            menu.AppendMenuItem(ctl::MF_STRING | (grayed ? ctl::MF_GRAYED : 0), id, text.c_str());
        }
        menu.AppendMenuItem(ctl::MF_SEPARATOR, 0, nullptr);
      }
  }
  for (int i = 0; i < GetItemCount(); ++i) {
    // A title's "&" is shown as it is, not taken for a key of the menu.
    QString label = QString::fromStdU16String(tabs_->GetTabLabel(i));
    label.replace(QLatin1Char('&'), QLatin1String("&&"));
    // The tab's number is carried in the command id. The check mark shows the tab that was
    // clicked, which need not be the selected one.
    menu.AppendMenuItem(ctl::MF_STRING | (i == under ? ctl::MF_CHECKED : 0), kTabCmdActivateFirst + i,
                        label.toStdU16String().c_str());
  }
  const QPoint global = mapToGlobal(at);
  // The choice comes back as the return value instead of a message, and is 0 when the menu is
  // dismissed.
  const unsigned id = ctl::TrackPopupMenu(&menu, ctl::TPM_RETURNCMD, global.x(), global.y(), this);
  // With three tabs the ids from kTabCmdActivateFirst to that plus 2 select a tab, so the ids of
  // the menu's own commands must lie outside this range.
  if (id >= kTabCmdActivateFirst && id < kTabCmdActivateFirst + unsigned(GetItemCount())) {
    tabs_->ActivateTab(int(id - kTabCmdActivateFirst));
  } else if (id != 0 && under >= 0 && dialog_) {
    // The menu's own commands, for the tab it was opened on (posted, as a
    // menu's command is).
    plat::PostMessage(dialog_, kMsgTabCommand, id, plat::LPARAM(under));
  }
}

void CRichEditTabCtrl::ShowFindDialog() {
  // One dialog at a time: asking again brings the open one forward, and without tabs none is
  // opened.
  if (find_ || GetItemCount() == 0) {
    if (find_) find_->raise();
    return;
  }
  find_ = new CFindDialog(this);
  find_->show();
}

// ---- The container ------------------------------------------------------------------------

CSmoothTabCtrl::CSmoothTabCtrl(CReadingTabsModel* tabs, plat::HWND dialog, QWidget* parent)
    : QWidget(parent) {
  tabs_ = new CRichEditTabCtrl(tabs, dialog, this);
}

// The container has no layout, so this is what keeps the tab control as large as the container.
void CSmoothTabCtrl::resizeEvent(QResizeEvent*) { tabs_->setGeometry(rect()); }
