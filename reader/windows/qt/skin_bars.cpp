#include "reader/windows/qt/skin_bars.h"

#include <QPainter>
#include <QVariant>
#include <algorithm>

#include "reader/controls/ctl_message.h"

namespace {

constexpr int kPngGrip = 216, kPngStatusPattern = 497;
// The rebar's height beyond its bands' children.
constexpr int kReBarMargin = 4;
// The colour under the bars while nothing was handed down (or the pattern is
// missing).
const QColor kNoBackground(40, 40, 40);
// Where a child of the status bar stood when it was last told its background.
constexpr char kToldAtProperty[] = "lectavo_background_at";

}  // namespace

// ---- The rebar ------------------------------------------------------------------------

CSkinReBar::CSkinReBar(QWidget* parent) : QWidget(parent) {
  grip_.Load(kPngGrip);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

int CSkinReBar::OnReBarNotify(int code) {
  switch (code) {
    case kRbnAutoSize:
      cache_ = QPixmap();
      break;
    case kRbnHeightChange:
    case kRbnChildSize:
      cache_ = QPixmap();
      FitHeightToBands();
      break;
  }
  return 0;
}

int CSkinReBar::BandsHeight() const {
  int top = 0, bottom = 0;
  bool any = false;
  for (const Band& band : VisibleBands()) {
    if (!band.child) continue;
    const QRect r(band.child->mapToGlobal(QPoint(0, 0)), band.child->size());
    top = any ? std::min(top, r.top()) : r.top();
    bottom = any ? std::max(bottom, r.bottom() + 1) : r.bottom() + 1;
    any = true;
  }
  return bottom - top + kReBarMargin;
}

void CSkinReBar::FitHeightToBands() {
  const int h = BandsHeight();
  if (h != height()) resize(width(), h);
}

void CSkinReBar::HandDownBackground() {
  if (!parent_.IsSet()) return;
  for (const Band& band : VisibleBands()) {
    if (!band.child) continue;
    // The child's rectangle relative to the brush's origin: the rebar's own
    // place under the brush and the child's place in the rebar.
    ctl::Rect r =
        ctl::Rect::FromQRect(band.child->geometry()).Offset(parent_.offset.left, parent_.offset.top);
    ctl::SendCtlMessage(band.child, ctl::UWM_PARENTBKGND, reinterpret_cast<ctl::WPARAM>(parent_.brush),
                        reinterpret_cast<ctl::LPARAM>(&r));
  }
}

bool CSkinReBar::event(QEvent* e) {
  if (e->type() == ctl::MessageEvent::EventType()) {
    auto* m = static_cast<ctl::MessageEvent*>(e);
    if (parent_.OnMessage(*m)) {
      cache_ = QPixmap();
      HandDownBackground();
      update();
      return true;
    }
  }
  return QWidget::event(e);
}

void CSkinReBar::MakeBackground() {
  cache_ = QPixmap(size());
  QPainter p(&cache_);
  const ctl::Rect all = ctl::Rect::FromQRect(rect());
  if (!parent_.Fill(p, all)) p.fillRect(rect(), kNoBackground);
  if (!grip_.IsLoaded()) return;
  const QImage& grip = grip_.image();
  for (const Band& band : VisibleBands()) {
    // At the band's left edge: centred when the grip is lower than the band.
    const int y = grip.height() < band.rect.height()
                      ? band.rect.top() + (band.rect.height() - grip.height()) / 2
                      : band.rect.top();
    p.drawImage(band.rect.left(), y, grip);
  }
}

void CSkinReBar::paintEvent(QPaintEvent*) {
  // A window not shown yet hears of no resize: the size is looked at here.
  if (!HasCachedBackground()) MakeBackground();
  QPainter p(this);
  p.drawPixmap(0, 0, cache_);
}

void CSkinReBar::resizeEvent(QResizeEvent* e) {
  cache_ = QPixmap();
  QWidget::resizeEvent(e);
}

// ---- The status bar ------------------------------------------------------------------

CSkinStatusBar::CSkinStatusBar(QWidget* parent) : QWidget(parent) {
  pattern_.Load(kPngStatusPattern);
  brush_ = pattern_.IsLoaded() ? QBrush(pattern_.image()) : QBrush(kNoBackground);
  setAttribute(Qt::WA_OpaquePaintEvent);
  InitBrushOrigin();
}

void CSkinStatusBar::InitBrushOrigin() { own_.Set(&brush_, ctl::Rect::FromQRect(rect())); }

void CSkinStatusBar::HandBackgroundTo(QWidget* child) {
  if (!child || child->parentWidget() != this) return;
  // A child told again where it stands repaints, and a child that is not
  // opaque makes the bar paint under it: it is told only when it moved.
  const QVariant told = child->property(kToldAtProperty);
  if (told.isValid() && told.toRect() == child->geometry()) return;
  child->setProperty(kToldAtProperty, child->geometry());
  ctl::SendParentBkgnd(own_.brush, this, child);
}

bool CSkinStatusBar::event(QEvent* e) {
  if (e->type() == ctl::MessageEvent::EventType()) {
    auto* m = static_cast<ctl::MessageEvent*>(e);
    // A background handed down from the parent is not taken: the bar has
    // its own pattern.
    if (m->message == ctl::UWM_PARENTBKGND) {
      m->result = 1;
      m->handled = true;
      return true;
    }
  }
  return QWidget::event(e);
}

void CSkinStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawChildBackgrounds(p);
  if (!HasCachedBackground()) {
    cache_ = QPixmap(size());
    QPainter c(&cache_);
    own_.Fill(c, ctl::Rect::FromQRect(rect()));
  }
  p.drawPixmap(0, 0, cache_);
}

void CSkinStatusBar::resizeEvent(QResizeEvent* e) {
  cache_ = QPixmap();
  QWidget::resizeEvent(e);
}
