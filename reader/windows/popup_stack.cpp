#include "reader/windows/popup_stack.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"

namespace {

// Frames start just below the screen's right end.
constexpr int kStartRight = 22;
constexpr int kTaskbarMinTop = 16;
constexpr int kNoTaskbarMargin = 30;

}  // namespace

int PopupScreen::TaskbarLeft() const { return hasTaskbar && taskbar.left > 0 ? taskbar.left : cx; }

int PopupScreen::TaskbarTop() const {
  if (!hasTaskbar) return cy - kNoTaskbarMargin;
  return taskbar.top > kTaskbarMinTop ? taskbar.top : cy;
}

// ---- A frame ---------------------------------------------------------------------

CPopupFrameModel::CPopupFrameModel(CPopupStack& stack, std::unique_ptr<CPopupContentModel> content, int width,
                                   int height)
    : stack_(stack), content_(std::move(content)) {
  const PopupScreen screen = stack.Screen();
  window_ = FaceRect{screen.cx - kStartRight, screen.cy, width, height};
  target_ = window_;
  content_->SetFrame(this);
}

CPopupFrameModel::~CPopupFrameModel() {
  // The content goes first: it may still tell its plug-in (close id).
  content_.reset();
}

void CPopupFrameModel::PlaceAt(int x, int y) {
  window_.left = x;
  window_.top = y;
  Changed();
}

void CPopupFrameModel::ShowNoActivate() {
  visible_ = true;
  Changed();
}

void CPopupFrameModel::MoveTo(int x, int y) {
  active_ = true;
  SlideTo(x, y);
}

void CPopupFrameModel::SlideTo(int x, int y) {
  target_ = window_;
  target_.left = x;
  target_.top = y;
  distance_ = y - window_.top;
  phase_ = distance_ < 0 ? 0 : kPopupQuarterTurn;
  if (lifetime_ <= 0) lifetime_ = kPopupDefaultLifetime;
  slideTimer_ = true;
  Changed();
}

bool CPopupFrameModel::HoldsPlace() const { return inStack_ && !closed_ && target_.top < stack_.Screen().cy; }

void CPopupFrameModel::OnSlideTick() {
  if (!slideTimer_) return;
  double offset;
  if (distance_ < 0) {
    phase_ += kPopupPhaseStep;
    offset = (1 - std::sin(phase_)) * distance_;
  } else {
    phase_ -= kPopupPhaseStep;
    offset = std::sin(phase_) * distance_;
  }
  bool ended = false;
  if (phase_ <= 0 || phase_ >= kPopupQuarterTurn) {
    slideTimer_ = false;
    offset = 0;
    ended = true;
    // A slide below the screen's bottom is the way out.
    if (target_.top >= stack_.Screen().cy) closeRequested_ = true;
  }
  window_.left = target_.left;
  window_.top = int(target_.top - offset);
  if (ended && armed_ && !closeRequested_) StartCountdown();
  Changed();
}

void CPopupFrameModel::StartCountdown() {
  if (counting_) return;
  armed_ = false;
  if (lifetime_ <= 0) lifetime_ = kPopupDefaultLifetime;
  countdownTimer_ = true;
  counting_ = active_ = true;
  Changed();
  content_->ReadAloud(false);
  // A pinned popup (an alarm) is read at its turn and then stays until the
  // user closes it, as after its replay button; the next popup takes the turn.
  if (content_->Markup().pinned) {
    StopCountdown(true);
    stack_.ArmLowest();
  }
}

void CPopupFrameModel::StopCountdown(bool repaint) {
  countdownTimer_ = false;
  counting_ = false;
  active_ = false;
  if (repaint) Changed();
}

void CPopupFrameModel::Arm() {
  armed_ = true;
  // A frame that is not sliding has no slide to wait for: its turn is now.
  if (!slideTimer_ && !counting_) StartCountdown();
}

void CPopupFrameModel::OnCountdownTick() {
  if (!countdownTimer_) return;
  if (lifetime_ > 0) {
    --lifetime_;
    return;
  }
  // The text is read to its end before the popup leaves.
  if (!content_->MayClose()) return;
  countdownTimer_ = false;
  MoveTo(window_.left, stack_.Screen().cy);
}

void CPopupFrameModel::OnUserDrag() {
  if (!(slideTimer_ || counting_ || active_ || inStack_)) return;
  slideTimer_ = countdownTimer_ = false;
  counting_ = active_ = false;
  Changed();
  // The gap closes first, so the popup that takes the turn counts down
  // once it has moved down (the removal arms the lowest).
  stack_.Remove(this, false);
  inStack_ = false;
}

void CPopupFrameModel::OnCloseButton(bool shift) {
  if (shift && stack_.Owner()) {
    closeAll_ = true;
    plat::PostMessage(stack_.Owner(), plat::WM_COMMAND, kCmdCloseAllPopups, 0);
  }
  closeRequested_ = true;
  Changed();
}

void CPopupFrameModel::OnClose() {
  inStack_ = false;
  if (closeAll_ && stack_.Owner()) return;
  closed_ = true;
  stack_.OnPopupClosed(this);  // destroys this frame
}

void CPopupFrameModel::SetLifetime(int seconds) {
  if (seconds > 0) lifetime_ = seconds;
}

bool CPopupFrameModel::IsReadingMuted() { return stack_.IsReadingMuted(); }
bool CPopupFrameModel::ArePopupsDisabled() const { return stack_.IsDisabled(); }
bool CPopupFrameModel::IsPopupReadingMuted() const { return stack_.IsReadingMuted(); }

void CPopupFrameModel::ShowOptionsMenu() {
  if (!stack_.Owner()) return;
  StopCountdown(true);
  if (onOptionsMenu) onOptionsMenu();
}

// ---- The stack -------------------------------------------------------------------

CPopupStack::CPopupStack() = default;

CPopupStack::~CPopupStack() { DestroyAll(); }

PopupScreen CPopupStack::Screen() const {
  if (screen_) return screen_();
  const ScreenSize s = GetScreenSize();
  PopupScreen p;
  p.cx = s.cx;
  p.cy = s.cy;
  return p;
}

uint64_t CPopupStack::Now() const {
  if (clock_) return clock_();
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

void CPopupStack::NextPosition(int width, int height, int* x, int* y) const {
  // Above every popup that holds a place, stopped ones included: a popup
  // that waits for the user (an alarm, one whose replay was pressed) is not
  // covered by the next.
  const PopupScreen screen = Screen();
  int baseY = screen.TaskbarTop();
  for (const auto& p : onScreen_)
    if (p->HoldsPlace()) baseY = std::min(baseY, p->Target().top);
  *x = screen.TaskbarLeft() - width - kPopupGap;
  *y = baseY - height - kPopupGap;
}

int CPopupStack::Show(std::unique_ptr<CPopupContentModel> content, int width, int height) {
  if (disabled_) return -2;
  if (!content) return -1;
  auto frame = std::make_unique<CPopupFrameModel>(*this, std::move(content), width, height);
  CPopupFrameModel* f = frame.get();
  if (frameCreated_) frameCreated_(*f);
  int x = 0, y = 0;
  NextPosition(width, height, &x, &y);
  if (int(onScreen_.size()) < kPopupsOnScreen) {
    // Whether a popup on the screen has the turn (counts down or waits for
    // its slide to end to do so); stopped ones have given it up.
    const bool turnTaken = std::any_of(onScreen_.begin(), onScreen_.end(),
                                       [](const auto& p) { return p->IsCounting() || p->IsArmed(); });
    onScreen_.push_back(std::move(frame));
    f->PlaceAt(x, f->Window().top);
    f->MoveTo(x, y);
    f->ShowNoActivate();
    if (onScreen_.size() == 1) PlaySoundIfDue();
    if (!turnTaken) ArmLowest();
  } else {
    waiting_.push_back(std::move(frame));
  }
  return 0;
}

void CPopupStack::PlaySoundIfDue() {
  if (Now() - emptiedAt_ < kPopupSoundIntervalMs || readingMuted_ || !config_) return;
  const XmlConfigElement sounds = config_->GetRoot().GetElement(u"sounds", false);
  const XmlConfigElement info = sounds.GetElement(u"infoWnd", false);
  int on = 0, infoOn = 0;
  std::u16string file;
  if (!sounds.GetInt(u"on", &on) || on != 1 || !info.GetInt(u"on", &infoOn) || infoOn != 1 ||
      !info.GetString(u"file", &file) || file.empty())
    return;
  ++soundsPlayed_;
  if (playSound_) playSound_(plat::U16ToUtf8(file));
}

void CPopupStack::Remove(CPopupFrameModel* frame, bool destroy) {
  const PopupScreen screen = Screen();
  int baseY = screen.TaskbarTop();
  bool above = false;
  for (const auto& p : onScreen_) {
    if (p.get() == frame) {
      above = true;
      continue;
    }
    // The popups above the one that went close the gap, stopped ones too
    // (keeping their state); popups on their way out and popups the user
    // dragged away stay where they are.
    if (!p->HoldsPlace()) continue;
    if (above)
      p->SlideTo(screen.TaskbarLeft() - p->Window().width - kPopupGap,
                 baseY - p->Window().height - kPopupGap);
    baseY = p->Target().top;
  }
  if (destroy) {
    const auto at =
        std::find_if(onScreen_.begin(), onScreen_.end(), [&](const auto& p) { return p.get() == frame; });
    if (at != onScreen_.end()) {
      std::unique_ptr<CPopupFrameModel> gone = std::move(*at);
      onScreen_.erase(at);
      Destroy(std::move(gone));
    }
  }
  if (!waiting_.empty()) {
    CPopupFrameModel* next = waiting_.front().get();
    int x = 0, y = 0;
    NextPosition(next->Window().width, next->Window().height, &x, &y);
    // A waiting popup comes in only where it fits below the screen's top.
    if (y > 0) {
      onScreen_.push_back(std::move(waiting_.front()));
      waiting_.erase(waiting_.begin());
      next->PlaceAt(x, next->Window().top);
      next->MoveTo(x, y);
      next->ShowNoActivate();
    }
  }
  if (!onScreen_.empty()) ArmLowest();
}

void CPopupStack::OnPopupClosed(CPopupFrameModel* frame) {
  Remove(frame, true);
  if (onScreen_.empty() && waiting_.empty()) emptiedAt_ = Now();
}

void CPopupStack::ArmLowest() {
  CPopupFrameModel* lowest = nullptr;
  for (const auto& p : onScreen_)
    if (p->IsActive() && (!lowest || p->Target().bottom() > lowest->Target().bottom())) lowest = p.get();
  if (lowest) lowest->Arm();
}

void CPopupStack::Destroy(std::unique_ptr<CPopupFrameModel> frame) {
  if (frameDestroyed_) frameDestroyed_(*frame);
  frame.reset();
}

void CPopupStack::DiscardWaiting(bool disabled) {
  disabled_ = disabled;
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& f : waiting) Destroy(std::move(f));
}

void CPopupStack::DestroyAll() {
  auto all = std::move(onScreen_);
  onScreen_.clear();
  for (auto& f : waiting_) all.push_back(std::move(f));
  waiting_.clear();
  for (auto& f : all) Destroy(std::move(f));
}

void CPopupStack::CloseAll() {
  std::vector<CPopupFrameModel*> frames;
  for (const auto& p : onScreen_) frames.push_back(p.get());
  for (CPopupFrameModel* f : frames) {
    const bool still =
        std::any_of(onScreen_.begin(), onScreen_.end(), [&](const auto& p) { return p.get() == f; });
    if (still) OnPopupClosed(f);
  }
}

int CPopupStack::CloseTagged(int owner, const std::u16string& tag) {
  if (tag.empty()) return 0;
  const auto named = [&](const CPopupFrameModel& f) {
    return f.Markup().owner == owner && f.Markup().tag == tag;
  };
  int closed = 0;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (!named(**it)) {
      ++it;
      continue;
    }
    std::unique_ptr<CPopupFrameModel> gone = std::move(*it);
    it = waiting_.erase(it);
    Destroy(std::move(gone));
    ++closed;
  }
  std::vector<CPopupFrameModel*> frames;
  for (const auto& p : onScreen_)
    if (named(*p)) frames.push_back(p.get());
  for (CPopupFrameModel* f : frames) {
    OnPopupClosed(f);
    ++closed;
  }
  return closed;
}
