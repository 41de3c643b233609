/*
 * Shows a selection reader model as a small popup of three tool buttons and a wait area. Clicks
 * and countdown ticks go into the model, and its onChanged callback leads back to Refresh, which
 * sets the read button's picture, the bar and the window's height from the model's state. The
 * constructor makes the widgets; OnInitDialog lays them out and works out the folded and grown
 * heights. The model must outlive the popup, whose destructor still writes to it.
 */
#include "reader/windows/qt/selection_popup.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"
#include "reader/controls/tool_button.h"
#include "reader/sources/sources_common.h"
#include "reader/windows/qt/qt_text.h"

namespace {

// The popup's layout in its client area: the first button's place, the gap
// between the buttons and around them, the countdown bar's height and the
// room the bar leaves beside the cancel button.
constexpr int kFirstX = 10, kFirstY = 5;
constexpr int kGap = 10;
constexpr int kBarHeight = 10;
constexpr int kBarRoom = 30;
constexpr int kIconSize = 24;

// The order is shared with buttons_, the texts and the first three pictures in the constructor:
// one index stands for the same button in each.
const int kButtonIds[3] = {kSelReadButton, kSelAddButton, kSelReadPanelButton};

}  // namespace

CSelReaderDlg::CSelReaderDlg(CSelectionReaderModel* model, QWidget* parent)
    : CGradDialog(kSelTemplate, parent), model_(model) {
  SetWindowStyle(ctl::WS_CAPTION | ctl::WS_SYSMENU, ctl::WS_EX_TOOLWINDOW);
  setWindowTitle(SourcesText(kStrSelCaption, u"Read selected text"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  const int ids[4] = {kSelPngRead, kSelPngAdd, kSelPngReadPanel, kSelPngReading};
  for (int i = 0; i < 4; ++i) pngs_[i].Load(ids[i]);
  const struct {
    int textId;
    const char16_t* text;
  } texts[3] = {{kStrSelRead, u"Read"}, {kStrSelAdd, u"Add to panel"}, {kStrSelReadPanel, u"Read panel"}};
  for (int i = 0; i < 3; ++i) {
    auto* b = new CToolButton(this);
    ctl::SetCtlId(b, kButtonIds[i]);
    b->setText(SourcesText(texts[i].textId, texts[i].text));
    b->setFont(ctl::MessageFont());
    b->m_pImage = pngs_[i].IsLoaded() ? &pngs_[i].image() : nullptr;
    b->m_nIconX = 0;
    b->m_nIconWidth = b->m_nIconHeight = kIconSize;
    b->m_bShowCaption = true;
    b->m_clrText = 0x000000;
    b->m_clrHighlightText = 0xFFFFFF;
    const int id = kButtonIds[i];
    connect(b, &QAbstractButton::clicked, this, [this, id] { model_->OnButton(id); });
    buttons_[i] = b;
  }
  wait_ = new QLabel(SourcesText(kStrSelWaiting, u"Copy the text you want read now."), this);
  wait_->setFont(ctl::MessageFont());
  bar_ = new QProgressBar(this);
  ctl::SetCtlId(bar_, kSelCountdownBar);
  bar_->setRange(0, kSelCountdownSeconds);
  bar_->setTextVisible(false);
  cancel_ = new QPushButton(SourcesText(kStrSelCancel, u"Cancel"), this);
  ctl::SetCtlId(cancel_, kSelCancelButton);
  connect(cancel_, &QPushButton::clicked, this, [this] { model_->OnButton(kSelCancelButton); });
  countdown_.setInterval(int(kSelCountdownMs));
  connect(&countdown_, &QTimer::timeout, this, [this] { model_->OnCountdownTick(); });
  // The listener found here is kept and called first, so that whoever set it still hears of
  // changes.
  previousOnChanged_ = model_->onChanged;
  model_->onChanged = [this] {
    if (previousOnChanged_) previousOnChanged_();
    Refresh();
  };
}

// Puts back the listener found at construction: the lambda set there holds this popup's address
// and must not be called once it is gone.
CSelReaderDlg::~CSelReaderDlg() { model_->onChanged = previousOnChanged_; }

CToolButton* CSelReaderDlg::Button(int id) const {
  for (int i = 0; i < 3; ++i)
    if (kButtonIds[i] == id) return buttons_[i];
  return nullptr;
}

bool CSelReaderDlg::OnInitDialog() {
  CGradDialog::OnInitDialog();
  int width = 0;
  for (CToolButton* b : buttons_) {
    b->SizeToContent();
    width = std::max(width, b->width());
  }
  const ctl::Rect c0 = ClientRect();
  int x = kFirstX;
  for (CToolButton* b : buttons_) {
    // All three take the widest button's width and the first one's height; the state images are
    // built once that size is set.
    b->resize(width, buttons_[0]->height());
    b->BuildStateImages();
    b->move(c0.left + x, c0.top + kFirstY);
    // With a width of 100 the buttons stand at 10, 120 and 230, and x ends at 340.
    x += width + kGap;
  }
  const int buttonsBottom = kFirstY + buttons_[0]->height();
  const int clientWidth = x;  // the third button's right edge + 10
  // The client area's size decides the window's: caption and frame around it.
  const int extraW = this->width() - ClientRect().Width();
  const int extraH = height() - ClientRect().Height();
  // Both heights are the whole window's, caption and frame included, because Refresh compares them
  // with height().
  folded_ = buttonsBottom + kGap + extraH;
  // What the wait shows below the buttons: the hint, the bar and cancel.
  cancel_->resize(cancel_->sizeHint());
  // The hint wraps when it is wider than the buttons' row.
  wait_->setWordWrap(true);
  wait_->resize(clientWidth - 2 * kFirstX, wait_->heightForWidth(clientWidth - 2 * kFirstX));
  wait_->move(c0.left + kFirstX, c0.top + buttonsBottom + kGap);
  const int barTop = buttonsBottom + kGap + wait_->height() + 6;
  // The bar is centred on the cancel button: a button 26 pixels high puts it 8 pixels lower. The
  // 30 pixels kept free are the left margin, the gap before the button and the right margin, 10
  // each.
  bar_->setGeometry(c0.left + kFirstX, c0.top + barTop + (cancel_->height() - kBarHeight) / 2,
                    clientWidth - cancel_->width() - kBarRoom, kBarHeight);
  cancel_->move(bar_->geometry().right() + 1 + kGap, c0.top + barTop);
  grown_ = barTop + cancel_->height() + kGap + extraH;
  resize(clientWidth + extraW, folded_);
  for (CToolButton* b : buttons_) SendParentBkgndTo(b);
  Refresh();
  return true;
}

void CSelReaderDlg::Refresh() {
  // Before the layout both heights are still 0, and the resize below would use them.
  if (!IsInitialized()) return;
  // The read button shows "stop" while text read from here is spoken.
  const int image = model_->ReadButtonImage();
  // State images are built again only when the picture differs from the last one shown, not at
  // each change of the model.
  if (image != shownImage_) {
    shownImage_ = image;
    const CPngResource& png = pngs_[image == kSelPngReading ? 3 : 0];
    buttons_[0]->m_pImage = png.IsLoaded() ? &png.image() : nullptr;
    buttons_[0]->BuildStateImages();
    buttons_[0]->update();
  }
  const bool waiting = model_->IsWaiting();
  wait_->setVisible(waiting);
  bar_->setVisible(waiting);
  cancel_->setVisible(waiting);
  if (waiting) {
    // start() on a running timer begins its interval again, so at the full count the first step is
    // as long as the others.
    bar_->setValue(model_->SecondsLeft());
    // A new wait starts the countdown afresh.
    if (!countdown_.isActive() || model_->SecondsLeft() == kSelCountdownSeconds) countdown_.start();
    if (height() != grown_) resize(width(), grown_);
  } else {
    countdown_.stop();
    if (height() != folded_) resize(width(), folded_);
  }
}
