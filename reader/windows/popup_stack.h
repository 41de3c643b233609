// Placing popups on the screen. A frame slides in from below the screen,
// waits for its turn, counts down its lifetime while its text is read, and
// slides out; the stack keeps at most three frames on the screen, stacked
// upwards from the taskbar 2 pixels apart, and a waiting list for the rest.
// Only the lowest frame counts down and reads, so several popups are read
// one after the other. The frames here are logic: their rectangles, timers
// and flags; the popup windows follow them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reader/core/reader_ids.h"
#include "reader/windows/popup_markup.h"
#include "reader/windows/reader_faces.h"

class XmlConfig;

inline constexpr int kPopupsOnScreen = 3;
inline constexpr int kPopupGap = 2;
inline constexpr int kPopupDefaultLifetime = 8;
inline constexpr unsigned kPopupSoundIntervalMs = 5000;
inline constexpr unsigned kPopupSlideMs = 10;
inline constexpr unsigned kPopupCountdownMs = 1000;
inline constexpr double kPopupPhaseStep = 0.07;
inline constexpr double kPopupQuarterTurn = 1.57079632675;

// The screen as popups see it: its size and the taskbar (the desktop's
// panels), if there is one.
struct PopupScreen {
  int cx = 1280, cy = 1024;
  bool hasTaskbar = false;
  FaceRect taskbar;
  // Where popups stack: left of the taskbar's left edge when it lies right
  // of 0, else at the screen's right edge; above its top edge when that lies
  // below 16, else at the screen's bottom (30 above it without a taskbar).
  int TaskbarLeft() const;
  int TaskbarTop() const;
};

class CPopupStack;

class CPopupFrameModel : public IPopupFrameLink {
 public:
  CPopupFrameModel(CPopupStack& stack, std::unique_ptr<CPopupContentModel> content, int width, int height);
  ~CPopupFrameModel() override;

  CPopupContentModel& Content() { return *content_; }
  const PopupMarkup& Markup() const { return content_->Markup(); }
  const FaceRect& Window() const { return window_; }
  const FaceRect& Target() const { return target_; }
  const std::u16string& Title() const { return title_; }
  bool IsSliding() const { return slideTimer_; }
  bool IsCounting() const { return counting_; }
  bool IsActive() const { return active_; }
  bool IsArmed() const { return armed_; }
  bool InStack() const { return inStack_; }
  bool IsVisible() const { return visible_; }
  bool IsClosed() const { return closed_; }
  int Lifetime() const { return lifetime_; }
  bool SlideTimerRunning() const { return slideTimer_; }
  bool CountdownTimerRunning() const { return countdownTimer_; }

  // Starts a slide to (x, y): the top of the target, screen coordinates;
  // the frame takes part in the turn-taking again.
  void MoveTo(int x, int y);
  // The same slide for a frame that keeps its place in the stack but not
  // its turn: a stopped frame moves down without counting down again.
  void SlideTo(int x, int y);
  // The frame holds a place in the stack's layout: it is in the stack (not
  // dragged away or closed) and not sliding out below the screen. Stopped
  // frames hold their place too, so nothing is put over them.
  bool HoldsPlace() const;
  void PlaceAt(int x, int y);
  void ShowNoActivate();
  // Timers of the window: 8442 every 10 ms while sliding, 8439 every second
  // while counting down.
  void OnSlideTick();
  void OnCountdownTick();
  void StartCountdown();             // 1056
  void StopCountdown(bool repaint);  // 1057
  void Arm();                        // 1059
  // The user dragged the frame away: it leaves the stack's turn-taking.
  void OnUserDrag();
  // The caption was pressed.
  void OnCaptionPressed() { StopCountdown(false); }
  // The close button (with Shift: every popup on the screen).
  void OnCloseButton(bool shift);
  // WM_CLOSE: the frame goes away (unless closing all through the owner).
  void OnClose();

  // IPopupFrameLink, for the content.
  void StopCountdown() override { StopCountdown(true); }
  void SetLifetime(int seconds) override;
  void RequestClose() override { closeRequested_ = true; }
  bool IsReadingMuted() override;
  void ShowOptionsMenu() override;
  // The stack's switches the options menu shows checked.
  bool ArePopupsDisabled() const;
  bool IsPopupReadingMuted() const;
  void SetTitle(const std::u16string& title) override { title_ = title; }

  // A close the window carries out when it next gets the chance (posted WM_CLOSE).
  bool TakeCloseRequest() {
    const bool r = closeRequested_;
    closeRequested_ = false;
    return r;
  }
  // Told whenever the rectangle, visibility or timers changed.
  std::function<void()> onChanged;
  // Asked to show the options menu (the window does).
  std::function<void()> onOptionsMenu;

 private:
  void Changed() {
    if (onChanged) onChanged();
  }

  CPopupStack& stack_;
  std::unique_ptr<CPopupContentModel> content_;
  FaceRect window_, target_;
  std::u16string title_ = u"Lectavo popup";
  int distance_ = 0;
  double phase_ = 0;
  bool counting_ = false;
  int lifetime_ = 0;
  bool armed_ = false;
  bool active_ = true;
  bool inStack_ = true;
  bool slideTimer_ = false;
  bool countdownTimer_ = false;
  bool closeAll_ = false;
  bool visible_ = false;
  bool closed_ = false;
  bool closeRequested_ = false;
};

class CPopupStack {
 public:
  CPopupStack();
  ~CPopupStack();

  // The main dialog's window (the options menu's commands, close-all); the
  // configuration ("sounds"); the screen; the clock in milliseconds; the
  // sound player.
  void SetOwner(plat::HWND owner) { owner_ = owner; }
  plat::HWND Owner() const { return owner_; }
  void SetConfig(XmlConfig* config) { config_ = config; }
  void SetScreen(std::function<PopupScreen()> screen) { screen_ = std::move(screen); }
  void SetClock(std::function<uint64_t()> clock) { clock_ = std::move(clock); }
  void SetSoundPlayer(std::function<void(const std::string&)> play) { playSound_ = std::move(play); }
  // A new frame gets a window (the popup windows set this).
  void SetFrameCreated(std::function<void(CPopupFrameModel&)> created) { frameCreated_ = std::move(created); }
  // A frame is about to go (its window goes with it).
  void SetFrameDestroyed(std::function<void(CPopupFrameModel&)> destroyed) {
    frameDestroyed_ = std::move(destroyed);
  }

  // -2 when popups are off, -1 without content; 0 shown or waiting. `width`
  // and `height` are the frame's size around the content.
  int Show(std::unique_ptr<CPopupContentModel> content, int width, int height);
  void Remove(CPopupFrameModel* frame, bool destroy);
  void OnPopupClosed(CPopupFrameModel* frame);
  void ArmLowest();
  // Stores the off switch and drops every waiting popup.
  void DiscardWaiting(bool disabled);
  void DestroyAll();
  // Closes every popup on the screen (command 32945).
  void CloseAll();
  // Closes the popups of `owner` named `tag` (TAG), on the screen and
  // waiting; the number closed.
  int CloseTagged(int owner, const std::u16string& tag);

  bool IsDisabled() const { return disabled_; }
  bool IsReadingMuted() const { return readingMuted_; }
  void SetReadingMuted(bool muted) { readingMuted_ = muted; }
  uint64_t EmptiedAt() const { return emptiedAt_; }
  PopupScreen Screen() const;

  const std::vector<std::unique_ptr<CPopupFrameModel>>& OnScreen() const { return onScreen_; }
  const std::vector<std::unique_ptr<CPopupFrameModel>>& Waiting() const { return waiting_; }
  int SoundsPlayed() const { return soundsPlayed_; }

 private:
  // Where a frame of this size goes next: left of the taskbar, on top of the
  // highest popup that holds a place.
  void NextPosition(int width, int height, int* x, int* y) const;
  void PlaySoundIfDue();
  uint64_t Now() const;
  void Destroy(std::unique_ptr<CPopupFrameModel> frame);

  std::vector<std::unique_ptr<CPopupFrameModel>> onScreen_, waiting_;
  uint64_t emptiedAt_ = 0;
  bool disabled_ = false;
  bool readingMuted_ = false;
  plat::HWND owner_ = nullptr;
  XmlConfig* config_ = nullptr;
  std::function<PopupScreen()> screen_;
  std::function<uint64_t()> clock_;
  std::function<void(const std::string&)> playSound_;
  std::function<void(CPopupFrameModel&)> frameCreated_, frameDestroyed_;
  int soundsPlayed_ = 0;
};
