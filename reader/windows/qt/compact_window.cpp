/*
 * Builds a small bar of picture buttons, sliders and labels and keeps it in step with its model.
 * The constructor creates the controls, then Layout puts them at fixed pixel positions, fixes the
 * window's size and hands the background to the children. Changes in the model arrive through
 * ApplyFace, whose bits name the parts to renew. Input comes back through event, which passes
 * button commands to OnCommand and slider values to the model. Commands without a case in
 * OnCommand are posted to the main dialog.
 */
#include "reader/windows/qt/compact_window.h"
#include "reader/core/reader_ids.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>

#include "reader/controls/ctl_message.h"
#include "reader/controls/grad_dialog.h"
#include "reader/windows/qt/window_util.h"

namespace {

using plat::SC_CLOSE;
using plat::SC_MINIMIZE;
using plat::WM_COMMAND;
constexpr int kPngTools = 511, kPngSmall = 212, kPngSliders = 213, kPngVolume = 214, kPngIndicator = 386;
constexpr int kPngTexture = 496, kPngShine = 499;
// Controls of the window.
constexpr unsigned kMenuButton = 1018, kPlay = 1114, kPin = 1023, kMinimize = 1021, kMain = 1019,
                   kClose = 1017, kVolume = 1000, kPosition = 1024;
// The x values are offsets into the tool strip, whose 23 pixel cells start 27 apart; a tooltip of
// 0 means none.
struct Tool {
  unsigned id;
  int iconX, checkedX, tooltip;
};
// The order is that of the buttons from left to right. One row has to carry kPlay and one
// kMenuButton, because play_ and menu_ are set from them and used without a null check.
constexpr Tool kTools[] = {{kMenuButton, 0, 0, 0},
                           {kAppletPlayerCommands[0], 27, 0, 321},
                           {kAppletPlayerCommands[1], 54, 0, 323},
                           {kAppletPlayerCommands[2], 81, 108, 378},
                           {kAppletPlayerCommands[3], 135, 0, 324},
                           {kAppletPlayerCommands[4], 162, 0, 322},
                           {kAppletPlayerCommands[5], 189, 0, 333}};
// The one extra row is the menu button. A player command added to the shared list stops the build
// until it gets a row here.
static_assert(std::size(kTools) == std::size(kAppletPlayerCommands) + 1);
constexpr int kPinOff = 93, kPinOn = 116;
constexpr int kVolumeIconHeight = 13;

}  // namespace

// ---- The background -----------------------------------------------------------------

CAppletBrush2::CAppletBrush2() {
  texture_.Load(kPngTexture);
  shine_.Load(kPngShine);
}

void CAppletBrush2::SetRect(const QRect& r) {
  // An unchanged rectangle returns at once, so paintEvent can call this on every paint; an empty
  // one could not hold an image to paint on.
  if (r == rect_ || r.isEmpty()) return;
  rect_ = r;
  QImage pattern(r.size(), QImage::Format_RGB32);
  // Black shows wherever the pictures are translucent or did not load.
  pattern.fill(Qt::black);
  QPainter p(&pattern);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Stretched in width only; the picture keeps its own height.
  if (shine_.IsLoaded()) p.drawImage(QRect(0, 0, r.width(), shine_.image().height()), shine_.image());
  if (texture_.IsLoaded()) {
    const QImage& t = texture_.image();
    // Tiles run past the right and bottom edges and are clipped there: 64 pixel tiles on a width
    // of 300 start at 0, 64, 128, 192 and 256.
    for (int x = 0; x < r.width(); x += t.width())
      for (int y = 0; y < r.height(); y += t.height()) p.drawImage(x, y, t);
  }
  // A 2 pixel pen is centred on its line, so a rectangle at 1 covers pixels 0 and 1, and the black
  // one at 3 covers 2 and 3, right inside the white.
  p.setPen(QPen(Qt::white, 2));
  p.drawRect(QRectF(1, 1, r.width() - 2, r.height() - 2));
  p.setPen(QPen(Qt::black, 2));
  p.drawRect(QRectF(3, 3, r.width() - 6, r.height() - 6));
  brush_ = QBrush(pattern);
}

// ---- The window ----------------------------------------------------------------------

CKHAppletDlg::CKHAppletDlg(CAppletModel* model, const ReaderWindowsContext& context)
    : CIconTrayDialog(model, context), model_(model) {
  setObjectName(QStringLiteral("compactWindow"));
  // Qt no longer clears the window before painting, so paintEvent has to fill all of it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  tools_.Load(kPngTools);
  small_.Load(kPngSmall);
  sliders_.Load(kPngSliders);
  volumeIcon_.Load(kPngVolume);
  indicator_.Load(kPngIndicator);
  font_ = QFont(QStringLiteral("DejaVu Sans"));
  font_.setPixelSize(11);
  font_.setBold(true);
  CPngResource programIcon;
  if (LoadIconResource(101, &programIcon)) setWindowIcon(QIcon(QPixmap::fromImage(programIcon.image())));

  for (const Tool& t : kTools) {
    auto* b = new CToolButton(this);
    ctl::SetCtlId(b, int(t.id));
    // The controls point into the window's own pictures, which therefore have to stay loaded as
    // long as the controls exist.
    b->m_pImage = &tools_.image();
    b->m_pSharpImage = &tools_.image(2);
    b->m_nIconX = t.iconX;
    b->m_nIconWidth = b->m_nIconHeight = 23;
    b->m_nCheckedIconX = t.checkedX;
    b->m_bShowCaption = false;
    b->m_bShowFocus = false;
    if (t.tooltip) b->SetTooltip(UiString(t.tooltip, u"").c_str());
    // Sized now, because Layout derives each position from the width of the button before.
    b->SizeToContent();
    if (t.id == kPlay) {
      b->m_bAutoToggleOff = true;
      b->SetCheckable(true, false);
      play_ = b;
    }
    if (t.id == kMenuButton) menu_ = b;
    tools.push_back(b);
  }
  auto small = [&](unsigned id, int width, int column, int tooltip) {
    auto* b = new CPngButton(this);
    ctl::SetCtlId(b, int(id));
    b->m_pPng = &small_.image();
    b->m_pSharpPng = &small_.image(2);
    b->SetFrameLayout(width, 22, 15, 14, 3);
    b->SetColumn(column);
    b->SizeToCell(true);
    b->setToolTip(UiText(tooltip, u""));
    return b;
  };
  // The pin starts as off; ApplyFace swaps its column between kPinOff and kPinOn.
  pin_ = small(kPin, 15, kPinOff, 616);
  minimize_ = small(kMinimize, 21, 0, 328);
  main_ = small(kMain, 21, 45, 329);
  close_ = small(kClose, 21, 67, 330);
  auto slider = [&](unsigned id, int filledY, int tooltip) {
    auto* s = new CPngClodSliderCtrl(this);
    ctl::SetCtlId(s, int(id));
    s->m_pPng = &sliders_.image();
    s->m_pSharpPng = &sliders_.image(2);
    // The model's volume and position are set into the sliders unscaled, so both have to be within
    // 0 to 100.
    s->SetRange(0, 100);
    s->SetChannelSource(2, 5, 1, 5, 2, 5);
    s->SetThumbSource(17, 2, 9, 9);
    s->m_nMargin = 4;
    s->m_nFilledY = filledY;
    s->SetTooltipText(UiString(tooltip, u"").c_str());
    return s;
  };
  volume_ = slider(kVolume, -1, 331);
  position_ = slider(kPosition, 8, 332);
  auto label = [&](int id, int alignment) {
    auto* l = new CTranspStaticText(this);
    ctl::SetCtlId(l, id);
    l->m_pFont = &font_;
    l->SetTextColor(ctl::RGB(255, 255, 255));
    l->SetAlignment(alignment);
    return l;
  };
  positionLabel_ = label(1025, 2);
  positionLabel_->SetText(QStringLiteral("0 %"));
  name_ = label(1079, 0);
  volumeIconLabel_ = new CTranspStaticText(this);
  volumeIconLabel_->m_pImage = &volumeIcon_.image();
  volumeIconLabel_->m_pSharpImage = &volumeIcon_.image(2);
  // Without a cell the label would draw nothing: the picture's middle rows,
  // as many as the label is high (see Layout).
  volumeIconLabel_->m_cellWidth = volumeIcon_.image().width();
  volumeIconLabel_->m_cellHeight = kVolumeIconHeight;
  // A picture 19 high starts at (19 - 13) / 2 = 3 and shows rows 3 to 15; one lower than the label
  // starts at 0.
  volumeIconLabel_->m_cellY = std::max(0, (volumeIcon_.image().height() - kVolumeIconHeight) / 2);
  speaking_ = new CTranspStaticText(this);
  speaking_->m_pImage = &indicator_.image();
  speaking_->m_pSharpImage = &indicator_.image(2);
  // The indicator's states are 12 pixel cells, one below the other; ApplyFace picks the cell by
  // its y.
  speaking_->m_cellWidth = speaking_->m_cellHeight = 12;
  speaking_->m_cellY = 12;
  Layout();
  // Comes last, since it fills controls that all have to exist by now.
  ApplyFace(kFaceAll);
}

void CKHAppletDlg::Layout() {
  int x = 5;
  for (CToolButton* b : tools) {
    b->move(x, 5);
    x = b->geometry().right() + 1;
  }
  const int lastTool = x;
  // The window buttons start at a fixed place, not after the tools. With widths of 15, 21, 21 and
  // 21 they stand at 230, 245, 266 and 287 and end at 308, which makes the window 313 wide.
  int sx = 230;
  for (CPngButton* b : {pin_, minimize_, main_, close_}) {
    b->move(sx, 5);
    sx = b->geometry().right() + 1;
  }
  const int right = close_->geometry().right() + 1;
  volumeIconLabel_->setGeometry(lastTool + 2, 23, 16, kVolumeIconHeight);
  volume_->setGeometry(volumeIconLabel_->geometry().right() + 1, 23,
                       right - volumeIconLabel_->geometry().right() - 1, 15);
  position_->setGeometry(3, 40, right - 3, 11);
  // Comes to 40 + 10 + 4 = 54. The name then ends at 66, and the window is 66 + 1 + 5 = 72 high.
  const int below = position_->y() + 10 + 4;
  name_->setGeometry(5, below, 210, 13);
  positionLabel_->setGeometry(227, below, 45, 13);
  speaking_->setGeometry(278, below + 1, 12, 12);
  resize(right + 5, name_->geometry().bottom() + 1 + 5);
  setFixedSize(size());
  // The pattern has to match the final size before HandDown gives it to the children.
  brush_.SetRect(rect());
  HandDown();
}

void CKHAppletDlg::HandDown() {
  for (QObject* o : children())
    if (auto* w = qobject_cast<QWidget*>(o)) ctl::SendParentBkgnd(&brush_.Brush(), this, w);
}

void CKHAppletDlg::ApplyFace(unsigned what) {
  // speaking_ is the last control the constructor makes; while it is null, others may be missing
  // too.
  if (!speaking_) return;
  if (what & kFaceTitle) {
    setWindowTitle(QString::fromStdU16String(model_->WindowText()));
    name_->SetText(QString::fromStdU16String(model_->DocumentName()));
    name_->update();
  }
  if (what & kFacePlayState) play_->SetCheck(model_->PlayState() == 1, true);
  if (what & kFaceStatus) {
    // A slider is set only when its value differs, here and for the volume, so a value the user
    // has just sent to the model is not set a second time.
    if (position_->GetValue() != model_->PositionValue()) position_->SetValue(model_->PositionValue());
    positionLabel_->SetText(QString::fromStdU16String(model_->PositionText()));
    positionLabel_->update();
    speaking_->m_cellY = model_->IndicatorCellY();
    speaking_->update();
  }
  if (what & kFaceVolume && volume_->GetValue() != model_->Volume()) volume_->SetValue(model_->Volume());
  if (what & kFaceTopmost) {
    const bool top = model_->IsStayOnTop();
    pin_->SetColumn(top ? kPinOn : kPinOff);
    // Changing a window flag makes Qt hide the window, so its visibility is noted first and
    // restored after. A hidden window stays hidden.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, top);
    if (visible) show();
    pin_->update();
  }
}

// Receives the control ids that event takes from WM_COMMAND. The ones meant for the main dialog
// are dropped when there is none.
void CKHAppletDlg::OnCommand(unsigned id) {
  switch (id) {
    case kMenuButton: {
      const QPoint at = menu_->mapToGlobal(QPoint(0, menu_->height()));
      ShowTrayMenu(at);
      break;
    }
    case kPin:
      model_->ToggleStayOnTop();
      break;
    case kMinimize:
      PostSysCommand(SC_MINIMIZE);
      break;
    case kClose:
      PostSysCommand(SC_CLOSE);
      break;
    case kMain:
      if (dialog_) plat::PostMessage(dialog_, kMsgSwitchFaces, 0, 0);
      break;
    default:
      // The player's commands are the main dialog's.
      if (dialog_) plat::PostMessage(dialog_, WM_COMMAND, id, 0);
      break;
  }
}

bool CKHAppletDlg::event(QEvent* e) {
  if (e->type() == ctl::MessageEvent::EventType()) {
    auto* m = static_cast<ctl::MessageEvent*>(e);
    if (m->message == WM_COMMAND) {
      OnCommand(ctl::LoWord(m->wParam));
      m->handled = true;
      return true;
    }
    if (m->message == ctl::WM_HSCROLL) {
      const unsigned code = ctl::LoWord(m->wParam);
      // The sender's address is only compared with the two sliders, never followed. Scroll
      // messages count as handled whoever sent them.
      const auto* from = reinterpret_cast<const QWidget*>(m->lParam);
      // The volume follows every move; the position is taken when released.
      if (from == volume_ && volume_->GetValue() != model_->Volume())
        model_->OnVolumeMoved(volume_->GetValue());
      if (from == position_ && code == ctl::TB_ENDTRACK) model_->OnPositionReleased(position_->GetValue());
      m->handled = true;
      return true;
    }
  }
  return CIconTrayDialog::event(e);
}

void CKHAppletDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Costs nothing while the size is the same, and makes sure that the fill covers the whole
  // window.
  brush_.SetRect(rect());
  p.fillRect(rect(), brush_.Brush());
}

void CKHAppletDlg::mousePressEvent(QMouseEvent* e) {
  // The whole background moves the window, once it is dragged.
  if (e->button() == Qt::LeftButton) drag_.Press(e->globalPosition().toPoint());
}

void CKHAppletDlg::mouseMoveEvent(QMouseEvent* e) {
  // Global coordinates are needed because the window moves under the pointer, which would shift
  // local ones.
  drag_.Move(this, e->globalPosition().toPoint(), e->buttons());
}

void CKHAppletDlg::mouseReleaseEvent(QMouseEvent*) { drag_.Release(); }

void CKHAppletDlg::mouseDoubleClickEvent(QMouseEvent*) {
  // The same message as the kMain button: a double click on the background goes back to the main
  // window.
  if (dialog_) plat::PostMessage(dialog_, kMsgSwitchFaces, 0, 0);
}

void CKHAppletDlg::keyPressEvent(QKeyEvent* e) {
  // Escape ends here and does not reach the base class; other keys do.
  if (e->key() == Qt::Key_Escape) return;
  CIconTrayDialog::keyPressEvent(e);
}
