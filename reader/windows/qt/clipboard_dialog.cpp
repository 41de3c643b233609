/*
 * Shows the clipboard monitor's model in a window and sends the user's choices back to it.
 * ListenToClipboard feeds copied text to the model; when the model calls onChanged, Refresh sets
 * the switch and the action buttons and builds the history rows anew. Clicks go the other way: a
 * row carries its index in the model's history, and the row handler turns that into the model's
 * own row number. The constructor hooks onChanged and the destructor puts the earlier callback
 * back, so the model has to outlive the window. Whether the window is folded is read from the
 * model, never kept here.
 */
#include "reader/windows/qt/clipboard_dialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"
#include "reader/controls/tool_button.h"
#include "reader/sources/sources_common.h"
#include "reader/windows/qt/qt_text.h"

namespace {

// The history's colours (0xBBGGRR).
constexpr ctl::COLORREF kListBackground = 0xEEF3F4;
constexpr ctl::COLORREF kListEven = 0xE1D9D2;
constexpr ctl::COLORREF kListOdd = 0xF3EAE4;
constexpr ctl::COLORREF kListText = 0x000000;
constexpr ctl::COLORREF kListSelected = 0x97918C;
constexpr ctl::COLORREF kListSelectedText = 0xFFFFFF;

// The window's geometry: the margin around the history (and the controls
// above it), the gap between the action buttons, the width they share at
// least, the width of the window, and its height with the history shown.
constexpr int kMargin = 8;
constexpr int kButtonGap = 3;
constexpr int kMinButtonWidth = 45;
// Room beside the widest caption, so that no caption meets its frame.
constexpr int kButtonPadding = 12;
constexpr int kWindowWidth = 380;
constexpr int kFullHeight = 440;

// The row buttons: 20 x 21 cells of the strip, and where each column's is.
constexpr int kRowButtonWidth = 20;
constexpr int kRowButtonHeight = 21;
// stripX is the left edge of a cell in the strip, so 40 is the third 20 pixel cell.
struct RowButton {
  int column, stripX, tooltipId;
  const char16_t* tooltip;
  int command;  // the same action in the row's context menu
};
// The order is that of placing, from the right edge leftwards, and not that of the columns: Fill
// anchors the first entry to the edge and each later one to the entry before it.
constexpr RowButton kRowButtons[] = {
    {kClipColumnInsert, 40, kStrClipInsertTip, u"Insert into the current tab", 32955},
    {kClipColumnAddAndRead, 0, kStrClipAddAndReadTip, u"Add to the temporary panel and read", 32954},
    {kClipColumnRead, 20, kStrClipReadTip, u"Read aloud", 32953},
};

// Index i here, in actions_ and in icons_ means the same action; the constructor's tables have to
// keep this order too, or ShowButtons checks the wrong button.
const int kActionIds[3] = {kClipActionNothing, kClipActionRead, kClipActionAdd};

}  // namespace

// The connection ends with `context`, but the lambda keeps both models as plain pointers, so they
// have to live at least as long as it does.
void ListenToClipboard(CClipboardMonitorModel* monitor, CSelectionReaderModel* selection, QObject* context) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  QObject::connect(clipboard, &QClipboard::dataChanged, context, [monitor, selection] {
    // dataChanged carries no data, so the text is fetched here. A clipboard without text gives an
    // empty string, which is handed on like any other.
    const std::u16string text = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdU16String();
    if (monitor) monitor->OnClipboardChanged(text);
    if (selection) selection->OnClipboardChanged(text);
  });
}

// ---- The history list -----------------------------------------------------------

CClipboardListBox::CClipboardListBox(QWidget* parent) : CItemsListBox(parent) {
  ctl::SetCtlId(this, kClipList);
  setFont(ctl::MessageFont());
  SetColors(kListBackground, kListEven, kListOdd, kListText, kListSelected, kListSelectedText);
  SetSelectionStyle(false, 0, 0, 0);
  EnableItemTooltips();
}

// Rebuilds the list from nothing. The buttons keep the pointer `buttons` itself, so the picture
// has to live as long as the rows; null is passed when it could not be loaded.
void CClipboardListBox::Fill(const CClipboardMonitorModel& model, const QImage* buttons) {
  SetRedraw(false);
  ResetContent();
  const std::vector<std::u16string>& history = model.History();
  // Walks from the last entry back, so that three texts become rows 0, 1, 2 with entries 2, 1, 0.
  // The cast to int comes before the subtraction: an empty history starts at -1 and adds no row.
  for (int entry = int(history.size()) - 1; entry >= 0; --entry) {
    const std::u16string& text = history[size_t(entry)];
    auto* preview = new CILB_Text(this);
    preview->m_text = QString::fromStdU16String(ClipboardPreview(text));
    preview->m_bAutoSize = true;
    preview->m_rc = ctl::Rect::Sized(0, 0, 10, 10);
    // The preview takes slot 0 and each button the slot of its column, so the columns in
    // kRowButtons have to be distinct and lie between 1 and 3.
    CILB_Control* items[4] = {preview, nullptr, nullptr, nullptr};
    CILB_Control* anchor = CILB_Control::kAnchorRightEdge;
    for (const RowButton& b : kRowButtons) {
      auto* button = new CILB_PngButton(this);
      button->m_pImage = buttons;
      button->m_stripX = b.stripX;
      button->m_rc = ctl::Rect::Sized(0, 0, kRowButtonWidth, kRowButtonHeight);
      button->m_tooltip = SourcesText(b.tooltipId, b.tooltip);
      button->SetAnchor(anchor);
      // The next button ends 3 pixels left of this one.
      if (anchor != CILB_Control::kAnchorRightEdge) button->m_anchorGap = -kButtonGap;
      button->PlaceBelow(preview);
      items[b.column] = button;
      anchor = button;
    }
    // Kept in a named variable because info.tooltip points into it and has to stay valid until
    // AddRow returns.
    const std::u16string tooltip = ClipboardTooltip(text);
    ItemsListRowInfo info;
    info.tooltip = tooltip.c_str();
    info.menuId = kClipRowMenu;
    info.subMenu = 0;
    // Ties each menu command to the column of the button with the same action, so 32953 stands for
    // the read column.
    for (const RowButton& b : kRowButtons) info.commandMap[b.command] = b.column;
    const int row = AddRow(items, 4, &info, preview->m_text.toStdU16String().c_str());
    // The row remembers its history index, which the window's row handler needs to find the text
    // again.
    SetRowData(row, entry);
  }
  SetRedraw(true);
  RecalcRows(true);
  InvalidateList();
}

void CClipboardListBox::OnItemNotify(int row, int id) {
  if (onRowAction) onRowAction(row, id);
}

bool CClipboardListBox::WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam,
                                   ctl::LRESULT* result) {
  // A new selection is a row notice without a column: nothing runs.
  if (message == ctl::UWM_ILB_SELCHANGE && onRowAction) onRowAction(GetCurSel(), 0);
  return CItemsListBox::WindowProc(message, wParam, lParam, result);
}

// ---- The window --------------------------------------------------------------------

CClipboardDialog::CClipboardDialog(CClipboardMonitorModel* model, QWidget* parent)
    : CGradDialog(kClipTemplate, parent), model_(model) {
  SetWindowStyle(ctl::WS_CAPTION | ctl::WS_SYSMENU, ctl::WS_EX_TOOLWINDOW);
  setWindowTitle(SourcesText(kStrClipCaption, u"Clipboard monitor"));
  rowButtons_.Load(kClipPngRowButtons);
  foldStrip_.Load(ctl::kPngToolCaptionStrip);
  const int pngs[3] = {kClipPngNothing, kClipPngRead, kClipPngAdd};
  for (int i = 0; i < 3; ++i) icons_[i].Load(pngs[i]);

  check_ = new QCheckBox(SourcesText(kStrClipMonitor, u"Catch copied text"), this);
  ctl::SetCtlId(check_, kClipCheckMonitor);
  check_->setFont(ctl::MessageFont());
  // clicked comes from the user only; setChecked in Refresh does not raise it, so showing the
  // model's state never switches the monitor again.
  connect(check_, &QCheckBox::clicked, this, [this](bool on) { model_->EnableMonitor(on, true, false); });
  label_ = new QLabel(SourcesText(kStrClipWhenCopied, u"With copied text:"), this);
  ctl::SetCtlId(label_, kClipActionsLabel);
  label_->setFont(ctl::MessageFont());
  const struct {
    int id, textId;
    const char16_t* text;
  } actions[3] = {{kClipActionNothing, kStrClipNothing, u"Nothing"},
                  {kClipActionRead, kStrClipRead, u"Read"},
                  {kClipActionAdd, kStrClipAdd, u"Add"}};
  for (int i = 0; i < 3; ++i) {
    auto* b = new CToolButton(this);
    ctl::SetCtlId(b, actions[i].id);
    b->setText(SourcesText(actions[i].textId, actions[i].text));
    b->setFont(ctl::MessageFont());
    // Points into the window's own icons_, or is null when the picture did not load.
    b->m_pImage = icons_[i].IsLoaded() ? &icons_[i].image() : nullptr;
    b->m_nIconX = 0;
    b->m_nIconWidth = b->m_nIconHeight = 24;
    b->m_bShowCaption = true;
    // Black on the light gradient; white on the dark pressed and checked look.
    b->m_clrText = 0x000000;
    b->m_clrHighlightText = 0xFFFFFF;
    b->m_bAutoToggleOff = true;
    const int id = actions[i].id;
    connect(b, &QAbstractButton::clicked, this, [this, id] { model_->OnActionButton(id); });
    actions_[i] = b;
  }
  list_ = new CClipboardListBox(this);
  list_->onRowAction = [this](int row, int column) {
    // The stored index counts from the oldest text, the model's rows from the newest. With three
    // texts and EntryOfRow(0) giving 2, the row that carries entry 0 becomes 2 - 0 = 2, the last
    // row.
    const int entry = list_->GetRowData(row);
    model_->OnRowAction(model_->EntryOfRow(0) - entry, column);
  };
  // The callback already set is kept and runs first, so that another listener of the model goes on
  // working.
  previousOnChanged_ = model_->onChanged;
  model_->onChanged = [this] {
    if (previousOnChanged_) previousOnChanged_();
    Refresh();
  };
}

CClipboardDialog::~CClipboardDialog() {
  // A window that was never initialised has no place worth saving and would overwrite the stored
  // one.
  if (IsInitialized()) model_->StorePosition(x(), y());
  // The hook holds `this` and must not outlast the window. What is put back is the callback found
  // at construction, so windows that chain themselves here have to go in reverse order.
  model_->onChanged = previousOnChanged_;
}

CToolButton* CClipboardDialog::ActionButton(int id) const {
  for (int i = 0; i < 3; ++i)
    if (kActionIds[i] == id) return actions_[i];
  return nullptr;
}

bool CClipboardDialog::OnInitDialog() {
  CGradDialog::OnInitDialog();
  fold_.SetStrip(kClipFoldStripX, 14, 14, 14, 14, -1);
  // The action buttons share the width of the widest (45 at least).
  int buttonWidth = kMinButtonWidth;
  // Two passes, since the common width is known only after all three are measured. A widest button
  // of 61 gives 61 + 12 = 73 for each; one of 30 gives 42, which the minimum raises to 45.
  for (CToolButton* b : actions_) {
    b->SizeToContent();
    buttonWidth = std::max(buttonWidth, b->width() + kButtonPadding);
  }
  for (CToolButton* b : actions_) {
    b->resize(buttonWidth, b->height());
    b->BuildStateImages();
    b->SetCheckable(true, false);
  }
  // With buttons of 73 and a label of 150 the controls need 16 + 150 + 3 * 76 = 394 pixels, more
  // than the usual 380; with a label of 90 they need 334 and 380 stays.
  resize(std::max(kWindowWidth, 2 * kMargin + label_->sizeHint().width() + 3 * (buttonWidth + kButtonGap)),
         kFullHeight);
  fullHeight_ = kFullHeight;
  // Has to run before ApplySize, which takes the folded height from the list's top. The resize
  // above cannot do it, as fullHeight_ was not set yet.
  LayoutControls();
  // The saved place, or the middle of the primary screen.
  QRect virtualScreen(0, 0, 1024, 768), primary = virtualScreen;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    virtualScreen = screen->virtualGeometry();
    primary = screen->geometry();
  }
  // QRect's right() and bottom() name the last pixel inside, so a screen 1920 wide at 0 gives
  // 1919, and 1 is added to get the edge.
  const ClipboardWindowPlace place =
      model_->WindowPlace(virtualScreen.right() + 1, virtualScreen.bottom() + 1, primary.width(),
                          primary.height(), width(), fullHeight_);
  move(place.x, place.y);
  ApplySize();
  // Only a setting of exactly 1 turns monitoring on.
  model_->EnableMonitor(model_->SettingOn() == 1, true, true);
  Refresh();
  return true;
}

// Works from top to bottom: the switch, then the label and the buttons in one row, then the list
// in what is left. The + 1 after bottom() and right() steps past QRect's last inner pixel.
void CClipboardDialog::LayoutControls() {
  const ctl::Rect c = ClientRect();
  check_->move(c.left + kMargin, c.top + kMargin);
  check_->resize(check_->sizeHint());
  const int rowTop = check_->geometry().bottom() + 1 + 6;
  const int buttonsHeight = actions_[0]->height();
  label_->resize(label_->sizeHint());
  // Centred on the buttons: a label 16 high beside buttons 30 high starts 7 pixels lower.
  label_->move(c.left + kMargin, rowTop + (buttonsHeight - label_->height()) / 2);
  int x = label_->geometry().right() + 1 + kButtonGap;
  for (CToolButton* b : actions_) {
    b->move(x, rowTop);
    SendParentBkgndTo(b);
    x += b->width() + kButtonGap;
  }
  const int listTop = rowTop + buttonsHeight + kMargin;
  // The height is held at 0 or more for a client area that ends above the list.
  list_->setGeometry(c.left + kMargin, listTop, c.Width() - 2 * kMargin,
                     std::max(0, c.bottom - kMargin - listTop));
}

void CClipboardDialog::ApplySize() {
  const bool expanded = model_->Expanded();
  fold_.SetStripX(expanded ? kClipFoldStripX : kClipUnfoldStripX);
  if (expanded) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : fullHeight_;
    // The top is worked out from the height the window is about to get. Without a screen the
    // window's own full height stands in for the screen's.
    move(x(), ExpandedWindowTop(y(), fullHeight_, screenHeight));
    resize(width(), fullHeight_);
    list_->show();
  } else {
    // Only the caption and the controls above the history stay.
    list_->hide();
    // The list keeps its geometry while hidden, so its top still marks where the controls above it
    // end.
    resize(width(), list_->geometry().top());
  }
  update();
}

void CClipboardDialog::Refresh() {
  // The model may call onChanged as soon as the constructor has hooked it. Such early calls are
  // dropped, and the Refresh in OnInitDialog catches up.
  if (!IsInitialized()) return;
  check_->setChecked(model_->IsMonitoring());
  ShowButtons();
  list_->Fill(*model_, rowButtons_.IsLoaded() ? &rowButtons_.image() : nullptr);
}

void CClipboardDialog::ShowButtons() {
  const bool on = model_->IsMonitoring();
  for (int i = 0; i < 3; ++i) {
    CToolButton* b = actions_[i];
    // While monitoring is off the buttons are greyed: their checked look is
    // the grey icon.
    b->m_nCheckedIconX = on ? 0 : 24;
    b->m_clrText = on ? 0x000000 : 0x808080;
    b->setEnabled(on);
    // Colours and icon offsets are set before the state images are built. The check follows the
    // model even while monitoring is off, so the chosen action stays visible in grey.
    b->BuildStateImages();
    b->SetCheck(model_->IsActionChecked(kActionIds[i]), true);
  }
}

void CClipboardDialog::resizeEvent(QResizeEvent* e) {
  CGradDialog::resizeEvent(e);
  // Folded or in-between heights are left alone: the list has to keep its full-height place, from
  // which ApplySize reads the folded height.
  if (IsInitialized() && model_->Expanded() && height() == fullHeight_) LayoutControls();
}

void CClipboardDialog::showEvent(QShowEvent* e) {
  CGradDialog::showEvent(e);
  model_->OnWindowShown(true);
}

// Closing only hides. The ignored event keeps the window object, and with it the hook in the
// model, ready to be shown again.
void CClipboardDialog::closeEvent(QCloseEvent* e) {
  model_->OnWindowShown(false);
  hide();
  e->ignore();
}

void CClipboardDialog::OnCancel() { close(); }

// ---- The fold button in the caption --------------------------------------------------

void CClipboardDialog::LayoutCaptionButtons() {
  // The base class goes first, because the fold button is placed from the close button's
  // rectangle: one close cell and 3 pixels to its left.
  CGradDialog::LayoutCaptionButtons();
  const ctl::CCaptionButton& close = CaptionButton(ctl::kCaptionClose);
  fold_.MoveTo(close.GetRect().left - close.CellWidth() - 3, close.GetRect().top);
}

void CClipboardDialog::OnNcMouseMoveHook(int, int x, int y) { fold_.OnMouseMove(x, y); }

void CClipboardDialog::OnNcMouseLeaveHook() { fold_.ResetState(); }

void CClipboardDialog::OnNcLButtonDownHook(int, int x, int y) { fold_.OnButtonDown(x, y); }

void CClipboardDialog::OnNcLButtonUpHook(int, int x, int y) {
  // A completed click is sent as a caption message; the folding itself happens in
  // OnCaptionButtonHook.
  if (fold_.OnButtonUp(x, y)) ctl::SendCtlMessage(this, ctl::UWM_CAPTIONBUTTON, kClipFoldButton, 0);
}

int CClipboardDialog::HitTestHook(int x, int y) { return fold_.GetRect().Contains(x, y) ? kClipHitFold : 0; }

void CClipboardDialog::OnCaptionButtonHook(int id, ctl::LPARAM) {
  if (id != kClipFoldButton) return;
  fold_.ResetState();
  // The model is flipped first, since ApplySize reads the new state from it.
  model_->SetExpanded(!model_->Expanded());
  ApplySize();
}

void CClipboardDialog::DrawCaptionExtra(QPainter& p) {
  // Without the picture the button is not drawn, though its rectangle still takes clicks.
  if (foldStrip_.IsLoaded()) fold_.Draw(p, foldStrip_.image());
}
