/*
 * Adds two kinds of tooltip to a combo's drop list and guards the combo's selection. CTTListBox
 * filters the list's events: a mouse move sets the pending row and restarts a timer, which shows
 * the description once the mouse rests, while a cut-off text shows at once in place. CTTComboBox
 * owns the descriptions the helper reads through a pointer, and tracked_ holds the selection that
 * focusOutEvent restores.
 */
#include "reader/controls/tt_combo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>

#include "reader/controls/fonts.h"
#include "reader/core/language.h"

namespace {
// The string the combo shows as its own tooltip.
constexpr int kComboTooltipString = 338;
// The system's tooltip delays (initial, reshow).
constexpr int kInitialDelayMs = 500;
constexpr int kReshowDelayMs = 100;

QLabel* MakeTip(QWidget* parent) {
  auto* tip = new QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint);
  // An activated tip could take the focus from the open list.
  tip->setAttribute(Qt::WA_ShowWithoutActivating);
  tip->setWordWrap(false);
  tip->setMargin(2);
  tip->setFrameStyle(QFrame::Box | QFrame::Plain);
  QPalette pal = tip->palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 225));
  pal.setColor(QPalette::WindowText, Qt::black);
  tip->setPalette(pal);
  tip->setAutoFillBackground(true);
  tip->hide();
  return tip;
}
}  // namespace

CTTListBox::CTTListBox(QAbstractItemView* view, const std::vector<QString>* descriptions, QObject* parent)
    : QObject(parent), view_(view), descriptions_(descriptions) {
  inPlace_ = MakeTip(view);
  description_ = MakeTip(view);
  inPlace_->setFont(view->font());
  description_->setFont(view->font());
  if (QScreen* screen = QApplication::primaryScreen()) description_->setMaximumWidth(screen->size().width());
  descriptionTimer_.setSingleShot(true);
  descriptionTimer_.setInterval(kInitialDelayMs);
  connect(&descriptionTimer_, &QTimer::timeout, this, [this] { ShowPendingDescription(); });
  inPlaceTimer_.setInterval(kReshowDelayMs);
  // Looks ten times a second whether the mouse is still over the list and takes the in-place text
  // away once it is not, without waiting for an event.
  connect(&inPlaceTimer_, &QTimer::timeout, this, [this] {
    if (!view_->viewport()->rect().contains(view_->viewport()->mapFromGlobal(QCursor::pos()))) {
      inPlaceTimer_.stop();
      inPlace_->hide();
    }
  });
  view->viewport()->installEventFilter(this);
  // Without tracking, moves would arrive only while a mouse button is held, and no tip would show
  // on plain hovering.
  view->viewport()->setMouseTracking(true);
  view->installEventFilter(this);
}

bool CTTListBox::IsTruncated(int row) const {
  const QModelIndex index = view_->model()->index(row, 0);
  const QRect r = view_->visualRect(index);
  // The 8 allows for the space around the text: in a row 100 wide, a text of 92 still fits and one
  // of 93 counts as truncated.
  const int needed = view_->fontMetrics().horizontalAdvance(index.data().toString()) + 8;
  return needed > r.width();
}

void CTTListBox::HideTips() {
  inPlace_->hide();
  description_->hide();
  descriptionTimer_.stop();
  pending_ = -1;
}

void CTTListBox::ShowPendingDescription() {
  descriptionTimer_.stop();
  if (pending_ < 0 || !view_->isVisible()) return;
  // A list with more items than descriptions shows none for the extra ones.
  if (!descriptions_ || pending_ >= static_cast<int>(descriptions_->size())) return;
  const QString text = (*descriptions_)[static_cast<size_t>(pending_)];
  if (text.isEmpty()) return;
  description_->setText(text);
  description_->adjustSize();
  // Below and right of the mouse, as tooltips show.
  description_->move(view_->viewport()->mapToGlobal(last_ + QPoint(12, 20)));
  description_->show();
  description_->raise();
}

void CTTListBox::OnMove(QPoint at) {
  const QModelIndex index = view_->indexAt(at);
  if (!view_->isVisible() || !index.isValid()) {
    HideTips();
    last_ = at;
    return;
  }
  const int row = index.row();
  if (descriptions_) {
    if (at != last_) description_->hide();
    pending_ = row;
    // Starting a running timer begins its delay anew, so the description waits until the mouse has
    // rested for 500 ms.
    descriptionTimer_.start();
  }
  if (IsTruncated(row)) {
    const QRect r = view_->visualRect(index);
    inPlace_->setText(index.data().toString());
    inPlace_->adjustSize();
    inPlace_->move(view_->viewport()->mapToGlobal(QPoint(r.left() - 1, r.top())));
    inPlace_->show();
    inPlace_->raise();
    inPlaceTimer_.start();
  } else {
    inPlace_->hide();
  }
  last_ = at;
}

bool CTTListBox::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
      if (watched == view_->viewport()) OnMove(static_cast<QMouseEvent*>(event)->position().toPoint());
      break;
    case QEvent::Hide:
    case QEvent::Wheel:
    case QEvent::Leave:
      HideTips();
      break;
    default:
      break;
  }
  // The filter only watches; false lets the list handle the event as usual.
  return false;
}

CTTComboBox::CTTComboBox(QWidget* parent) : QComboBox(parent) {
  setFont(ctl::MessageFont());
  list_ = new CTTListBox(view(), &descriptions_, this);
  const std::u16string tip = LoadLanguageString(kComboTooltipString);
  if (!tip.empty()) setToolTip(QString::fromStdU16String(tip));
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    // Only a choice made in the drop list is kept.
    if (fromList_) tracked_ = index;
    fromList_ = false;
  });
}

int CTTComboBox::AddStringWithTip(const char16_t* text, const char16_t* description) {
  if (!text || !description) return -1;
  // Description i belongs to item i. Both are appended together here and cleared together in
  // ResetContentWithTips, since an item added or removed alone would shift the tips of those after
  // it.
  descriptions_.push_back(QString::fromUtf16(description));
  addItem(QString::fromUtf16(text));
  return count() - 1;
}

void CTTComboBox::ResetContentWithTips() {
  descriptions_.clear();
  clear();
}

void CTTComboBox::SetCurSelTracked(int index) {
  // A selection made with plain setCurrentIndex would be undone when the focus leaves; setting
  // tracked_ too makes it last.
  tracked_ = index;
  setCurrentIndex(index);
}

QString CTTComboBox::Description(int index) const {
  return index >= 0 && index < static_cast<int>(descriptions_.size())
             ? descriptions_[static_cast<size_t>(index)]
             : QString();
}

void CTTComboBox::showPopup() {
  fromList_ = false;
  QComboBox::showPopup();
}

void CTTComboBox::hidePopup() {
  // A choice in the list (mouse or keys) is activated right after the list
  // closes; Escape closes it without one.
  fromList_ = true;
  QComboBox::hidePopup();
  list_->HideTips();
  // Runs once control is back in the event loop, after the activation that follows a choice. When
  // the list closed without a choice, this clears the flag, so a later wheel or key change is not
  // taken for one.
  QTimer::singleShot(0, this, [this] { fromList_ = false; });
}

void CTTComboBox::focusOutEvent(QFocusEvent* e) {
  QComboBox::focusOutEvent(e);
  // Opening the list can itself take the focus, and the selection must not jump back then.
  // Otherwise a change made on the closed combo is dropped: with item 2 chosen in the list and the
  // wheel turned to 5, leaving the combo shows 2 again.
  if (view()->isVisible()) return;
  setCurrentIndex(tracked_);
}
