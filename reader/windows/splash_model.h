// The splash window and the About box (they are one window) and the credits
// window, as logic: the fade that ends them, the hidden click that opens the
// credits from the About box, and the display time; and the credits of the
// libraries the suite is built on, which the About box lists.
#pragma once

#include <string>
#include <vector>

// The splash shows at start-up for 3 seconds; as built, for 10 seconds.
inline constexpr int kSplashDefaultMs = 10000;
inline constexpr int kSplashStartupMs = 3000;
inline constexpr unsigned kSplashFadeMs = 40;
// The About box ends with this when the credits are asked for.
inline constexpr int kSplashShowCredits = 20;
// The hidden spot of the About box: Shift or Ctrl and a click this close.
inline constexpr int kSplashSecretX = 198, kSplashSecretY = 183, kSplashSecretDistance2 = 200;
inline constexpr int kSplashWidth = 408, kSplashHeight = 378;

// A fade out: each tick doubles the step and lowers the level by it, down
// to 0, where the window ends.
class CFadeModel {
 public:
  void Start() { running_ = true; }
  bool Running() const { return running_; }
  // One tick; true when the level reached 0 (the window ends).
  bool Tick();
  int Level() const { return level_; }
  // The window's opacity for the level (1.0 at 100).
  double Opacity() const { return level_ / 100.0; }
  int Ticks() const { return ticks_; }

 private:
  int level_ = 100;
  int step_ = 1;
  int ticks_ = 0;
  bool running_ = false;
};

class CSplashModel {
 public:
  // 0: at start-up; 1: the About box.
  void SetMode(int mode) { mode_ = mode; }
  int Mode() const { return mode_; }
  void SetText(std::u16string text) { text_ = std::move(text); }
  const std::u16string& Text() const { return text_; }
  // -1 keeps the window until it is clicked.
  void SetTimeout(int ms) { timeoutMs_ = ms; }
  int Timeout() const { return timeoutMs_; }
  bool HasTimer() const { return timeoutMs_ != -1; }
  void EnableButtons(bool on) { buttonsEnabled_ = on; }
  bool ButtonsEnabled() const { return buttonsEnabled_; }

  // A click in the window's client area: the fade starts, and the result
  // becomes 20 when Shift or Ctrl was held near the hidden spot.
  void OnClick(int x, int y, bool shiftOrCtrl);
  int Result() const { return result_; }
  CFadeModel& Fade() { return fade_; }

 private:
  int mode_ = 0;
  std::u16string text_;
  int timeoutMs_ = kSplashDefaultMs;
  bool buttonsEnabled_ = false;
  int result_ = 0;
  CFadeModel fade_;
};

// One library the suite uses, as the About box credits it.
struct LibraryCredit {
  const char* name;
  const char* holder;  // who holds the copyright (the first of them)
  bool andOthers;      // ... and other contributors
  const char* licence;
  const char* package;  // the Debian package that brings it
};
// Every library the programs of the suite link, by name.
const std::vector<LibraryCredit>& LibraryCredits();
// Where a Debian system keeps the licence's text: the package's copyright
// file.
std::string LicenceTextPath(const LibraryCredit& credit);
