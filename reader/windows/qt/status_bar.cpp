/*
 * Lays out and runs the strip of small controls at the bottom of the main window. State flows one
 * way: Apply copies the model's status into the child controls, while their messages come back
 * through event, which hands them to the model or its owner window. Panes is the single source of
 * geometry, used both for placing the children and for finding the pane under a double click. The
 * pictures and the font are members because the children keep pointers to them.
 */
#include "reader/windows/qt/status_bar.h"
#include "reader/core/reader_ids.h"

#include <QMouseEvent>
#include <QPainter>

#include "reader/controls/ctl_message.h"
#include "reader/controls/grad_dialog.h"
#include "reader/windows/qt/window_util.h"

namespace {

using plat::WM_COMMAND;
constexpr int kIdPercent = 7260, kIdSlider = 7261, kIdReadTrack = 7262, kIdPopup = 7263, kIdNotice = 32810,
              kIdState = 504;
constexpr int kPngStates = 229, kPngPopup = 486, kPngNotice = 228, kPngTrack = 247, kPngSlider = 224,
              kPngBusy = 541;
constexpr int kStrReadTrackTip = 334, kStrSliderTip = 332, kStrBusyTip = 569;
constexpr unsigned kNoticeBlinkMs = 400;
// The panes: width (-1 the rest).
constexpr int kPaneWidths[] = {25, -1, 45, 12, 20, 20, 30};
// Positions in kPaneWidths, and so in the list Panes returns. A pane added or moved there needs
// these changed with it.
constexpr int kPaneTrack = 0, kPaneSlider = 1, kPanePercent = 2, kPaneState = 3, kPaneBusy = 4,
              kPanePopup = 5, kPaneNotice = 6;
// The slider runs from 0 to 1000, so 455 stands for 45.5 percent.
constexpr int kSliderPerPercent = 10;

}  // namespace

CTarnMainStatusBar::CTarnMainStatusBar(CMainWindowModel* model, QWidget* parent)
    : CSkinStatusBar(parent), model_(model) {
  InitBrushOrigin();
  // The pictures are loaded before the controls are made, since the controls take the addresses of
  // these images.
  stateIcons_.Load(kPngStates);
  popupPng_.Load(kPngPopup);
  noticePng_.Load(kPngNotice);
  trackPng_.Load(kPngTrack);
  sliderPng_.Load(kPngSlider);
  percentFont_ = QFont(QStringLiteral("DejaVu Sans"));
  // The size is in pixels, not points, so the text keeps fitting its box of 14 pixels at any font
  // resolution.
  percentFont_.setPixelSize(11);
  percentFont_.setBold(true);

  // Makes one picture button. `checkedX` is where the pressed picture starts in the image: 18 for
  // an icon 18 wide means right beside the normal one. With 0 the button cannot be checked, as for
  // the notice.
  auto toggle = [&](int id, const CPngResource& png, int w, int h, int checkedX, int tip,
                    const char16_t* fallback) {
    auto* b = new CToolButton(this);
    ctl::SetCtlId(b, id);
    b->m_pImage = &png.image();
    b->m_pSharpImage = &png.image(2);
    b->m_nIconWidth = w;
    b->m_nIconHeight = h;
    b->m_nCheckedIconX = checkedX;
    b->m_bShowCaption = false;
    b->m_bShowFocus = false;
    b->SetTooltip(UiString(tip, fallback).c_str());
    b->SizeToContent();
    if (checkedX > 0) b->SetCheckable(true, false);
    return b;
  };
  readTrack_ = toggle(kIdReadTrack, trackPng_, 18, 16, 18, kStrReadTrackTip, u"Follow the reading");
  readTrack_->SetCheck(true, false);
  popup_ = toggle(kIdPopup, popupPng_, 17, 16, 17, 505, u"Popups");
  notice_ = toggle(kIdNotice, noticePng_, 16, 16, 0, 335, u"Update");
  notice_->hide();
  slider_ = new CPngClodSliderCtrl(this);
  ctl::SetCtlId(slider_, kIdSlider);
  slider_->m_pPng = &sliderPng_.image();
  slider_->m_pSharpPng = &sliderPng_.image(2);
  slider_->SetRange(0, 1000);
  slider_->m_nDivisor = kSliderPerPercent;
  slider_->SetChannelSource(0, 3, 1, 4, 0, 6);
  slider_->SetThumbSource(13, 2, 16, 16);
  slider_->m_nMargin = 10;
  slider_->m_nFilledY = 8;
  slider_->SetTooltipText(UiString(kStrSliderTip, u"Reading position").c_str());
  percent_ = new CTranspStaticText(this);
  ctl::SetCtlId(percent_, kIdPercent);
  percent_->SetText(QStringLiteral("0 %"));
  percent_->m_pFont = &percentFont_;
  percent_->SetTextColor(ctl::RGB(255, 255, 255));
  percent_->SetAlignment(2);
  state_ = new CTranspStaticText(this);
  ctl::SetCtlId(state_, kIdState);
  state_->m_pImage = &stateIcons_.image();
  state_->m_pSharpImage = &stateIcons_.image(2);
  // The picture is a column of 14-pixel cells, so 28 is the third one. Apply replaces it with the
  // model's cell straight away.
  state_->m_cellWidth = state_->m_cellHeight = 14;
  state_->m_cellY = 28;
  state_->resize(14, 14);
  busy_ = new CAnimationCtrl(this);
  busy_->Open(kPngBusy);
  busy_->resize(16, 16);
  busy_->setToolTip(UiText(kStrBusyTip, u"Sound files are being made"));
  // A tick only tells the model. Whether the icon is in its lit phase is read back from
  // noticeIconOn in Apply.
  connect(&blink_, &QTimer::timeout, this, [this] { model_->OnNoticeTick(); });
  setFixedHeight(kStatusBarHeight);
  // Apply touches every child, so it comes after all of them exist.
  Apply();
}

// Worked out from the current size on each call. The fixed panes add up to 152, so a bar 800 wide
// gives the slider 800 - 152 - 4 = 644, and the last pane ends at 796.
std::vector<QRect> CTarnMainStatusBar::Panes() const {
  std::vector<QRect> out;
  int fixed = 0;
  for (int w : kPaneWidths)
    if (w > 0) fixed += w;
  int x = 0;
  for (int w : kPaneWidths) {
    // Below a width of 196 the slider pane stays at 40 and the panes after it run past the right
    // edge.
    const int width = w > 0 ? w : std::max(40, this->width() - fixed - 4);
    out.push_back(QRect(x, 0, width, height()));
    x += width;
  }
  return out;
}

void CTarnMainStatusBar::LayoutPanes() {
  const std::vector<QRect> p = Panes();
  // Centres vertically only; `dx` is the distance from the pane's left edge. A child 16 high in
  // the bar of 26 is put at 5.
  auto centred = [&](QWidget* w, const QRect& pane, int dx) {
    w->move(pane.left() + dx, pane.top() + (pane.height() - w->height()) / 2);
  };
  centred(readTrack_, p[kPaneTrack], 1);
  slider_->setGeometry(p[kPaneSlider].left() + 4, (height() - 20) / 2 + 1, p[kPaneSlider].width() - 8, 20);
  percent_->setGeometry(p[kPanePercent].left(), (height() - 14) / 2, p[kPanePercent].width() - 2, 14);
  centred(state_, p[kPaneState], 0);
  centred(busy_, p[kPaneBusy], 2);
  centred(popup_, p[kPanePopup], 1);
  centred(notice_, p[kPaneNotice], 4);
  // Done after the moves, because the background a child is handed belongs to the place where it
  // stands.
  for (QWidget* w :
       {static_cast<QWidget*>(readTrack_), static_cast<QWidget*>(slider_), static_cast<QWidget*>(percent_),
        static_cast<QWidget*>(state_), static_cast<QWidget*>(popup_), static_cast<QWidget*>(notice_)})
    HandBackgroundTo(w);
}

void CTarnMainStatusBar::DrawChildBackgrounds(QPainter&) {
  for (QWidget* w :
       {static_cast<QWidget*>(readTrack_), static_cast<QWidget*>(slider_), static_cast<QWidget*>(percent_),
        static_cast<QWidget*>(state_), static_cast<QWidget*>(busy_), static_cast<QWidget*>(popup_),
        static_cast<QWidget*>(notice_)})
    if (w->isVisible()) HandBackgroundTo(w);
}

// Can be called after any change and as often as wanted: it reads the complete status, and the
// animation and the timer are left alone when they already run as they should.
void CTarnMainStatusBar::Apply() {
  const StatusBarState& s = model_->Status();
  state_->m_cellY = s.iconCellY;
  state_->update();
  if (slider_->GetValue() != s.sliderValue) slider_->SetValue(s.sliderValue);
  percent_->SetText(QString::fromStdU16String(s.percentText));
  percent_->update();
  readTrack_->SetCheck(s.readTrackPressed, true);
  // The three reading controls come and go together; the other panes keep their places, as Panes
  // does not depend on what is visible.
  for (QWidget* w :
       {static_cast<QWidget*>(readTrack_), static_cast<QWidget*>(slider_), static_cast<QWidget*>(percent_)})
    w->setVisible(s.readTrackControls);
  popup_->SetCheck(s.popupEnabled, true);
  popup_->SetTooltip(UiString(model_->PopupTooltip(), u"Popups").c_str());
  if (s.busy && !busy_->IsPlaying())
    busy_->Play();
  else if (!s.busy && busy_->IsPlaying())
    busy_->Stop();
  // The animation says that sound files are being made: without a job it is
  // not shown at all (a still first frame would look like one).
  busy_->setVisible(s.busy);
  // While a notice is up, the icon alternates with noticeIconOn, but the tooltip and the timer
  // follow noticeShown and last through the dark phase too.
  notice_->setVisible(s.noticeShown && s.noticeIconOn);
  if (s.noticeShown) {
    notice_->SetTooltip(s.noticeTooltip ? UiString(s.noticeTooltip, u"Update").c_str() : u"");
    // Starting a running QTimer begins its interval again, so without this test frequent calls
    // could put the tick off without end.
    if (!blink_.isActive()) blink_.start(kNoticeBlinkMs);
  } else {
    blink_.stop();
  }
  update();
}

// The children report here by message. Every WM_COMMAND counts as handled, even one whose id
// matches none of the tests.
bool CTarnMainStatusBar::event(QEvent* e) {
  if (e->type() == ctl::MessageEvent::EventType()) {
    auto* m = static_cast<ctl::MessageEvent*>(e);
    if (m->message == WM_COMMAND) {
      const unsigned id = ctl::LoWord(m->wParam);
      if (id == unsigned(kIdReadTrack)) model_->OnReadTrackClicked(readTrack_->GetCheck() == 1);
      if (id == unsigned(kIdPopup)) model_->OnPopupToggleClicked(popup_->GetCheck() == 1);
      // The notice is the owner window's business and not the model's. It is sent, not posted, so
      // the owner has dealt with it before this returns.
      if (id == unsigned(kIdNotice) && model_->Owner())
        plat::SendMessage(model_->Owner(), WM_COMMAND, kIdNotice, 0);
      m->handled = true;
      return true;
    }
    // Only the end of a drag is reported, so the reading position is moved once, on release, and
    // not at each step on the way.
    if (m->message == ctl::WM_HSCROLL && ctl::LoWord(m->wParam) == ctl::TB_ENDTRACK &&
        reinterpret_cast<const QWidget*>(m->lParam) == slider_) {
      model_->OnPositionReleased(slider_->GetValue());
      m->handled = true;
      return true;
    }
  }
  return CSkinStatusBar::event(e);
}

void CTarnMainStatusBar::paintEvent(QPaintEvent* e) {
  // The base class paints first; the line would otherwise be covered by the bar's pattern.
  CSkinStatusBar::paintEvent(e);
  // A thin light line parts the bar from the tabs above it.
  QPainter p(this);
  p.setPen(QColor(0x6A, 0x6A, 0x6A));
  p.drawLine(0, 0, width(), 0);
}

void CTarnMainStatusBar::resizeEvent(QResizeEvent* e) {
  CSkinStatusBar::resizeEvent(e);
  // At 201 the slider pane still gets 45, so all panes fit. In a narrower bar the children stay
  // where they were last put.
  if (width() > 200) LayoutPanes();
}

void CTarnMainStatusBar::mouseDoubleClickEvent(QMouseEvent* e) {
  // The test uses the pane and not the animation, so a double click there counts even while the
  // animation is hidden.
  if (Panes()[kPaneBusy].contains(e->position().toPoint())) model_->OnBusyPaneDoubleClicked();
}
