/*
 * Draws and runs the reader's main window: a hand-painted caption and frame around a menu bar, a
 * rebar of four bands, the tabs and a status bar. Changes in the window model arrive at ApplyFace
 * as a set of bits, and each bit refreshes its part of the window. Input goes the other way: the
 * mouse handlers work out a caption button, a frame edge or a drag, and minimising and closing are
 * passed on as system commands. LayoutChildren and LayoutCaptionButtons place everything from the
 * window's size, and painting and hit testing rely on those positions. Menu rebuilds are gathered
 * and run later from the event loop.
 */
#include "reader/windows/qt/main_window.h"
#include "reader/core/reader_ids.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include "platform/text.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"
#include "reader/controls/fonts.h"
#include "reader/controls/menu_theme.h"
#include "reader/windows/control_center.h"
#include "reader/windows/qt/window_util.h"

namespace {

using plat::SC_CLOSE;
using plat::SC_MINIMIZE;
using plat::SC_RESTORE;
using plat::WM_COMMAND;
constexpr int kPngCaptionStrip = 512, kPngIconLeft = 503, kPngIconRight = 505;
// The frame: its border, the caption's height.
constexpr int kFrameBorder = 4, kCaptionHeight = 26;
// Caption buttons: strip x of each, column width, row pitch, cell.
constexpr int kStripMinimize = 0, kStripMaximize = 81, kStripRestore = 27, kStripClose = 54;
// The strip offsets 0, 27, 54 and 81 are multiples of the column width. A cell is one pixel
// smaller than its pitch both ways (26 of 27, 16 of 17), which leaves a gap between neighbouring
// pictures.
constexpr int kColumnWidth = 27, kRowPitch = 17, kCaptionCellWidth = 26, kCaptionCellHeight = 16;
// The frame's colour below the caption and the line over the menu bar's bottom.
constexpr ctl::COLORREF kFrameActive = 0x151413, kFrameInactive = 0x4C4C4C, kMenuLine = 0xDDDDDD;

// A COLORREF keeps red in its lowest byte, so 0x151413 becomes red 0x13, green 0x14 and blue 0x15.
QColor Colour(ctl::COLORREF c) { return QColor(ctl::GetRValue(c), ctl::GetGValue(c), ctl::GetBValue(c)); }

}  // namespace

CMainWndDlg::CMainWndDlg(CMainWindowModel* model, const ReaderWindowsContext& context)
    : CIconTrayDialog(model, context), model_(model) {
  setObjectName(QStringLiteral("mainWindow"));
  // Qt no longer clears the background with this set, so paintEvent has to cover the whole window
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking Qt reports moves only while a button is held, and the buttons' hover look and
  // the resize cursors need the others too.
  setMouseTracking(true);
  captionStrip_.Load(kPngCaptionStrip);
  icon503_.Load(kPngIconLeft);
  icon505_.Load(kPngIconRight);
  captionFont_ = ctl::CaptionFont();
  for (auto* b : {&minimize_, &maximize_, &close_})
    b->SetStrip(0, kColumnWidth, kRowPitch, kCaptionCellWidth, kCaptionCellHeight, -1);
  minimize_.SetStripX(kStripMinimize);
  maximize_.SetStripX(kStripMaximize);
  close_.SetStripX(kStripClose);
  CPngResource programIcon;
  if (LoadIconResource(101, &programIcon)) setWindowIcon(QIcon(QPixmap::fromImage(programIcon.image())));

  // The menu bar, without the control center's item when it is not installed.
  std::u16string center;
  // When the menu cannot be loaded menuBar_ stays null, and the window works without a bar; code
  // that uses menuBar_ has to allow for that.
  if (mainMenu_.Load(FindControlCenter(center))) {
    menuBar_ = new ctl::CNewMenuBar(&mainMenu_.Menu(), this, this);
    WatchMenuStates();
  }
  new CommandForwarder(this, dialog_);

  // The rebar comes first because the four bars take it as their parent. All of them must exist
  // before status_ is set: ApplyFace takes a non-null status_ as the sign that it may use them.
  rebar_ = new CContextMenuReBar(model_, this);
  volume_ = new CTarnMainSliders(dialog_, rebar_);
  voice_ = new CVoiceBarDlg(dialog_, rebar_);
  speed_ = new CSpeedBarDlg(dialog_, rebar_);
  buttons_ = new CButtonsBarDlg(dialog_, rebar_);
  rebar_->AddBand(buttons_, kBandButtons);
  rebar_->AddBand(volume_, kBandVolume);
  rebar_->AddBand(speed_, kBandSpeed);
  rebar_->AddBand(voice_, kBandVoice);
  VoiceBarContext voices;
  voices.speech = context.speech;
  voices.voices = context.voices;
  voices.config = context.config;
  voices.currentLanguage = context.currentLanguage;
  voices.stopReading = context.stopReading;
  voices.readingInterrupted = context.readingOwnText;
  voice_->SetContext(voices);

  status_ = new CTarnMainStatusBar(model_, this);
  tabs_ = new CSmoothTabCtrl(&model_->Tabs(), dialog_, this);
  setMinimumSize(kMainMinWidth, kMainMinHeight);
  RefreshAccelerators();
  const FaceRect& r = model_->Rect();
  // A model rectangle smaller than the minimum is enlarged: 400 by 200 opens as 630 by 250.
  resize(std::max(r.width, kMainMinWidth), std::max(r.height, kMainMinHeight));
  move(r.left, r.top);
  ApplyFace(kFaceAll);
}

CMainWndDlg::~CMainWndDlg() = default;

// 30 pixels high over the full width, so it includes the top frame border. A point there is both
// caption and resize edge, and mousePressEvent settles this by testing the edge first.
QRect CMainWndDlg::CaptionRect() const { return QRect(0, 0, width(), kFrameBorder + kCaptionHeight); }

// With a menu bar 20 pixels high, a window of 630 by 250 has its client area at (4, 50), 622 wide
// and 196 high.
QRect CMainWndDlg::ClientArea() const {
  const int top = kFrameBorder + kCaptionHeight + (menuBar_ ? menuBar_->height() : 0);
  return QRect(kFrameBorder, top, width() - 2 * kFrameBorder, height() - top - kFrameBorder);
}

QString CMainWndDlg::CaptionText() const { return QString::fromStdU16String(model_->Caption()); }

void CMainWndDlg::RefreshAccelerators() {
  if (!context_.hotKeys) return;
  // The labels take a copy of the table's entries, so this has to run again after a shortcut
  // changes. The new texts go into the menu model first and reach the screen when the bar is
  // rebuilt.
  labels_.SetAccelTable(context_.hotKeys->GetAccelTable());
  labels_.Attach(&mainMenu_.Menu(), {kMainSubMenuPlugins}, kMenuKeepLabels);
  labels_.Refresh();
  if (menuBar_) RebuildMenuBar();
}

void CMainWndDlg::RefreshMenuBar() {
  if (!menuBar_) return;
  ctl::UpdateMenuBackground(mainMenu_.Menu().m_hMenu);
  RebuildMenuBar();
}

void CMainWndDlg::RebuildMenuBar() {
  if (!menuBar_) return;
  menuBar_->Rebuild();
  // The connections belong to the popups the bar holds now, so they are made again after each
  // rebuild.
  WatchMenuStates();
}

void CMainWndDlg::WatchMenuStates() {
  // Each menu grays and checks its items as it opens, then shows them.
  for (QAction* top : menuBar_->actions()) {
    // An action without a menu, or with a menu of another type, gives null here and is skipped.
    auto* popup = dynamic_cast<ctl::CNewMenuPopup*>(top->menu());
    if (!popup) continue;
    // States are asked for at the moment of opening, so nobody has to report a change of state to
    // the menu. The states are written to the model, and the popup's Rebuild then shows them.
    // Without a commandState function the items stay as they are.
    connect(popup, &QMenu::aboutToShow, this, [this, popup] {
      if (!context_.commandState) return;
      CMainMenuModel::ApplyCommandStates(popup->Model(), context_.commandState);
      popup->Rebuild();
    });
  }
}

void CMainWndDlg::SetPluginMenu(const IMenuItems* menu) {
  CIconTrayDialog::SetPluginMenu(menu);
  model_->MenusChanged();
}

void CMainWndDlg::RebuildMenus() {
  // The model must be filled before the bar is rebuilt from it. The plug-in menu may be null here.
  mainMenu_.Rebuild(model_->RecentMenu(), pluginMenu_);
  if (menuBar_) RebuildMenuBar();
}

void CMainWndDlg::ApplyFace(unsigned what) {
  if (!status_) return;  // still being built
  if (what & kFaceTitle) {
    setWindowTitle(CaptionText());
    update(CaptionRect());
  }
  if (what & kFacePlayState) buttons_->SetPlayState(model_->PlayState());
  if (what & kFaceStatus) status_->Apply();
  // One bit covers both sliders: a change of speed alone also comes in as kFaceVolume.
  if (what & kFaceVolume) {
    volume_->SetVolume(model_->Volume());
    speed_->SetSpeed(model_->Speed());
  }
  if (what & kFaceButtons) {
    // The button is looked up each time and may be null, in which case there is nothing to enable.
    if (CToolButton* b = buttons_->Button(1088))
      b->setEnabled(model_->IsButtonEnabled(kCmdGoToReadingPosition));
    if (CToolButton* b = buttons_->Button(1252))
      b->setEnabled(model_->IsButtonEnabled(kCmdSaveSelectionAsSpeechButton));
  }
  if (what & kFaceBars) {
    if (buttons_->Style() != model_->GetButtonsBarStyle()) buttons_->SetStyle(model_->GetButtonsBarStyle());
    // The minimum width follows the buttons: a bar 700 wide asks for 717, while a bar of 613 or
    // less leaves the minimum at 630.
    setMinimumWidth(std::max(kMainMinWidth, buttons_->BarWidth() + 17));
    LayoutChildren();
  }
  // The reader changes a menu item by item: the menus are built again once
  // it is done.
  if ((what & kFaceMenus) && !menusPending_) {
    // Ten menu notices before the event loop runs again lead to one rebuild. The flag is cleared
    // before RebuildMenus, so a change that arrives during the rebuild schedules another one
    // instead of being lost.
    menusPending_ = true;
    QTimer::singleShot(0, this, [this] {
      menusPending_ = false;
      RebuildMenus();
    });
  }
}

void CMainWndDlg::LayoutChildren() {
  const QRect client = ClientArea();
  if (menuBar_)
    menuBar_->setGeometry(kFrameBorder, kFrameBorder + kCaptionHeight, width() - 2 * kFrameBorder,
                          menuBar_->sizeHint().height());
  // The stripes are laid out over the whole window, not the client area, so that the window and
  // the rebar can paint from one common pattern.
  stripes_.SetRect(ctl::Rect::FromQRect(QRect(QPoint(0, 0), size())));
  // The first call finds the height the bands need at this width; the second lays them out again
  // once the rebar has its new geometry.
  const int rebarHeight = rebar_->Layout(client.width());
  rebar_->setGeometry(client.left(), client.top(), client.width(), rebarHeight);
  rebar_->Layout(client.width());
  // The rebar paints the window's stripes from where it stands.
  ctl::SendParentBkgnd(&stripes_.Brush(), this, rebar_);
  // QRect's bottom() is the last row inside the rectangle, so 1 is added to get the row below it.
  // The tabs take what is left between rebar and status bar.
  status_->setGeometry(client.left(), client.bottom() + 1 - kStatusBarHeight, client.width(),
                       kStatusBarHeight);
  tabs_->setGeometry(client.left(), client.top() + rebarHeight, client.width(),
                     client.height() - rebarHeight - kStatusBarHeight);
  update();
}

// Places the buttons from right to left with 3 pixels between them. In a window 630 wide with
// cells of 26, close starts at x 597, maximise at 568 and minimise at 539, all at y 8.
void CMainWndDlg::LayoutCaptionButtons() {
  const int top = (kFrameBorder + kCaptionHeight - kCaptionCellHeight) / 2 + 1;
  int right = width() - kFrameBorder - 3;
  for (auto* b : {&close_, &maximize_, &minimize_}) {
    b->MoveTo(right - b->CellWidth(), top);
    right -= b->CellWidth() + 3;
  }
  maximize_.SetStripX(isMaximized() ? kStripRestore : kStripMaximize);
}

void CMainWndDlg::resizeEvent(QResizeEvent* e) {
  CIconTrayDialog::resizeEvent(e);
  LayoutChildren();
  LayoutCaptionButtons();
}

// Two gradients meet at 40 percent of the height: of 30 rows the upper takes 12 and the lower 18.
// Then x moves right past each icon that is loaded, and the title gets the space up to the
// minimise button.
void CMainWndDlg::PaintCaption(QPainter& p) {
  const bool active = isActiveWindow();
  const std::array<ctl::COLORREF, 4> c = ctl::CaptionColours(active);
  const int h = kFrameBorder + kCaptionHeight;
  const int split = int(h * 0.4);
  QLinearGradient upper(0, 0, 0, split), lower(0, split, 0, h);
  upper.setColorAt(0, Colour(c[0]));
  upper.setColorAt(1, Colour(c[1]));
  lower.setColorAt(0, Colour(c[2]));
  lower.setColorAt(1, Colour(c[3]));
  p.fillRect(QRect(0, 0, width(), split), upper);
  p.fillRect(QRect(0, split, width(), h - split), lower);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  int x = 3;
  if (icon503_.IsLoaded()) {
    p.drawImage(x, (h - icon503_.image().height()) / 2, icon503_.image(devicePixelRatioF()));
    x += icon503_.image().width() + 3;
  } else {
    x = 6;
  }
  if (icon505_.IsLoaded()) {
    p.drawImage(x, (h - icon505_.image().height()) / 2 + 1, icon505_.image(devicePixelRatioF()));
    x += icon505_.image().width();
  }
  x += 10;
  p.setFont(captionFont_);
  p.setPen(Qt::white);
  const int right = minimize_.GetRect().left - 4;
  // In a narrow window the icons may reach past the buttons; the width is then held at 0 rather
  // than going negative.
  const QRect text(x, 0, std::max(0, right - x), h);
  // The caption draws the title alone: the logo beside it names the
  // program (the window's text, for the window lists, carries the name too).
  const QString title = QString::fromStdU16String(model_->DocumentTitle());
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(captionFont_).elidedText(title, Qt::ElideRight, text.width()));
  for (const auto* b : {&close_, &maximize_, &minimize_})
    b->Draw(p, captionStrip_.image(devicePixelRatioF()));
}

void CMainWndDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool active = isActiveWindow();
  // The frame below the caption takes the caption's last colour.
  p.fillRect(rect(), Colour(active ? kFrameActive : kFrameInactive));
  PaintCaption(p);
  // The client's stripes, where no child covers them.
  p.fillRect(ClientArea(), stripes_.Brush());
  if (menuBar_) {
    p.setPen(Colour(kMenuLine));
    const int y = menuBar_->geometry().bottom() - 1;
    p.drawLine(kFrameBorder, y, width() - kFrameBorder, y);
  }
  if (!isMaximized()) {
    p.setPen(QColor(255, 255, 255, 200));
    p.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect reaches one pixel beyond the given width and height, so the
    // outline runs one pixel inside the window on all four sides.
    p.drawRect(QRect(1, 1, width() - 3, height() - 3));
  }
}

bool CMainWndDlg::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) update();
  // The state can change without a click on the caption button, so the maximise or restore picture
  // is chosen again here.
  if (e->type() == QEvent::WindowStateChange) LayoutCaptionButtons();
  return CIconTrayDialog::event(e);
}

// A corner answers with two edges: in a window of 630 by 250 the point (2, 2) gives left and top,
// and (627, 100) gives right alone.
Qt::Edges CMainWndDlg::EdgesAt(QPoint p) const {
  if (isMaximized()) return {};
  Qt::Edges edges;
  if (p.x() < kFrameBorder) edges |= Qt::LeftEdge;
  if (p.x() >= width() - kFrameBorder) edges |= Qt::RightEdge;
  if (p.y() < kFrameBorder) edges |= Qt::TopEdge;
  if (p.y() >= height() - kFrameBorder) edges |= Qt::BottomEdge;
  return edges;
}

void CMainWndDlg::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() != Qt::LeftButton) return;
  // The order decides who gets the press: a caption button, then a frame edge, then the caption
  // for dragging.
  for (auto* b : {&close_, &maximize_, &minimize_}) b->OnButtonDown(at.x(), at.y());
  if (close_.IsPressed() || maximize_.IsPressed() || minimize_.IsPressed()) {
    update(CaptionRect());
    return;
  }
  if (const Qt::Edges edges = EdgesAt(at); edges && windowHandle()) {
    windowHandle()->startSystemResize(edges);
    return;
  }
  // The drag works in screen coordinates, since window coordinates shift as the window moves.
  if (CaptionRect().contains(at)) drag_.Press(e->globalPosition().toPoint());
}

void CMainWndDlg::mouseReleaseEvent(QMouseEvent* e) {
  drag_.Release();
  const QPoint at = e->position().toPoint();
  int clicked = 0;
  for (auto* b : {&close_, &maximize_, &minimize_})
    if (b->OnButtonUp(at.x(), at.y())) clicked = b->Id();
  update(CaptionRect());
  // Acted on only after all three buttons have seen the release, because the action can change the
  // window's state and move the buttons.
  if (clicked) OnCaptionButton(clicked);
}

void CMainWndDlg::mouseMoveEvent(QMouseEvent* e) {
  if (drag_.Move(this, e->globalPosition().toPoint(), e->buttons())) return;
  const QPoint at = e->position().toPoint();
  for (auto* b : {&close_, &maximize_, &minimize_}) b->OnMouseMove(at.x(), at.y());
  const Qt::Edges edges = EdgesAt(at);
  // Corners are tested before single edges, as a corner would also pass the single-edge tests.
  // Away from the edges the cursor is reset only if the model shows no busy cursor, which would
  // otherwise vanish at the first move.
  if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge))
    setCursor(Qt::SizeFDiagCursor);
  else if ((edges & Qt::RightEdge && edges & Qt::TopEdge) || (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
    setCursor(Qt::SizeBDiagCursor);
  else if (edges & (Qt::LeftEdge | Qt::RightEdge))
    setCursor(Qt::SizeHorCursor);
  else if (edges & (Qt::TopEdge | Qt::BottomEdge))
    setCursor(Qt::SizeVerCursor);
  else if (!model_->BusyCursor())
    unsetCursor();
  update(CaptionRect());
}

void CMainWndDlg::leaveEvent(QEvent*) {
  for (auto* b : {&close_, &maximize_, &minimize_}) b->ResetState();
  update(CaptionRect());
}

// The base handler is not called: QWidget's would treat the second click as another press and
// could start a drag.
void CMainWndDlg::mouseDoubleClickEvent(QMouseEvent* e) {
  // A double click on the caption switches to the compact window; it does
  // not maximise.
  if (CaptionRect().contains(e->position().toPoint()) && dialog_)
    plat::PostMessage(dialog_, kMsgSwitchFaces, 0, 0);
}

void CMainWndDlg::OnCaptionButton(int id) {
  switch (id) {
    case kMainCaptionMinimize:
      PostSysCommand(SC_MINIMIZE);
      break;
    case kMainCaptionMaximize:
      // Maximising and restoring are carried out here and noted in face_, while minimising and
      // closing are only posted for others to decide.
      if (isMaximized()) {
        PostSysCommand(SC_RESTORE);
        showNormal();
        face_->NotePlacement(FaceShow::Normal);
      } else {
        showMaximized();
        face_->NotePlacement(FaceShow::Maximized);
      }
      LayoutCaptionButtons();
      break;
    case kMainCaptionClose:
      PostSysCommand(SC_CLOSE);
      break;
  }
  for (auto* b : {&close_, &maximize_, &minimize_}) b->ResetState();
  update(CaptionRect());
}
