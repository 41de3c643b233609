// The reader's two faces as its logic works with them: the full main window
// (with the reading tabs, status bar, bars and menus) and the compact window.
// The models hold what the logic sets and reads back (placement, presence,
// shown state, the values the bars display); the windows draw from them.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "reader/controls/menu_items.h"
#include "reader/windows/reading_tabs.h"

struct FaceRect {
  int left = 0, top = 0, width = 0, height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
};

struct ScreenSize {
  int cx = 0, cy = 0;
};

// The size of the primary screen: the toolkit's when a display is up, else
// kHeadlessScreen. Tests and the program may set another source.
inline constexpr ScreenSize kHeadlessScreen{1280, 1024};
ScreenSize GetScreenSize();
void SetScreenSizeSource(std::function<ScreenSize()> source);

enum class FaceShow { Hidden, Normal, Minimized, Maximized };

class CReaderFaceModel {
 public:
  virtual ~CReaderFaceModel() = default;

  const FaceRect& Rect() const { return rect_; }
  void SetRect(const FaceRect& rect) { rect_ = rect; }
  void MoveTo(int left, int top) {
    rect_.left = left;
    rect_.top = top;
  }

  // Hidden, or shown in its placement (normal, minimised, maximised). Hiding
  // keeps the placement, as a window keeps it while hidden.
  FaceShow ShowState() const { return visible_ ? placement_ : FaceShow::Hidden; }
  void Show(FaceShow state) {
    visible_ = state != FaceShow::Hidden;
    if (visible_) placement_ = state;
  }
  // Shows the window in the placement it has.
  void ShowKeepingPlacement() { visible_ = true; }
  bool IsVisible() const { return visible_; }
  bool IsMinimized() const { return placement_ == FaceShow::Minimized; }
  bool IsMaximized() const { return placement_ == FaceShow::Maximized; }

  bool IsEnabled() const { return enabled_; }
  void Enable(bool on) { enabled_ = on; }

  // Bit 0 a tray icon, bit 1 a taskbar button; a value with neither becomes 2.
  int Presence() const { return presence_; }
  void SetPresence(int presence) { presence_ = (presence & 3) ? (presence & 3) : 2; }
  bool HasTrayIcon() const { return (presence_ & 1) != 0; }
  // Removes the tray icon only.
  void RemoveTrayIcon() { presence_ &= ~1; }

  bool BusyCursor() const { return busy_; }
  void SetBusyCursor(bool busy) { busy_ = busy; }

  void SetVolumeAndSpeed(int volume, int speed) {
    volume_ = volume;
    speed_ = speed;
  }
  int Volume() const { return volume_; }
  int Speed() const { return speed_; }

  // Message 1044: the reading state and progress shown by the status display.
  void ShowStatus(int code, int value) {
    statusCode_ = code;
    statusValue_ = value;
  }
  int StatusCode() const { return statusCode_; }
  int StatusValue() const { return statusValue_; }

 private:
  FaceRect rect_;
  bool visible_ = false;
  FaceShow placement_ = FaceShow::Normal;
  bool enabled_ = true;
  int presence_ = 2;
  bool busy_ = false;
  int volume_ = 0, speed_ = 0;
  int statusCode_ = 0, statusValue_ = 0;
};

// Command ids of the main window's buttons that the reader's logic enables.
inline constexpr unsigned kButtonSetReadingPosition = 32777;
inline constexpr unsigned kButtonGoToReadingPosition = 32850;
inline constexpr unsigned kButtonSaveAsSpeech = 1252;

// Toolbar bands: 1 buttons bar, 2 volume bar, 3 speed bar, 4 voice bar.
inline constexpr int kBandCount = 4;

class CMainWindowModel : public CReaderFaceModel {
 public:
  CMainWindowModel();

  CReadingTabsModel& Tabs() { return tabs_; }

  const std::u16string& DocumentTitle() const { return title_; }
  void SetDocumentTitle(std::u16string title) { title_ = std::move(title); }

  // Buttons of the main window; every one starts enabled.
  bool IsButtonEnabled(unsigned id) const;
  void EnableButton(unsigned id, bool on);

  // Buttons bar: the play button shows 1 speaking or 3 stopped; other values are ignored.
  void SetPlayState(int state) {
    if (state == 1 || state == 3) playState_ = state;
  }
  int PlayState() const { return playState_; }

  // Status bar: the read-track toggle, and the controls of reading tracking.
  void SetReadTrackPressed(bool pressed) { readTrackPressed_ = pressed; }
  bool IsReadTrackPressed() const { return readTrackPressed_; }
  void ShowReadTrackControls(bool show) { readTrackControls_ = show; }
  bool ReadTrackControlsShown() const { return readTrackControls_; }

  // Rebar: the buttons bar's style (1 icons with text, 2 icons only, 0 no band).
  int GetButtonsBarStyle() const { return buttonsStyle_; }
  void SetButtonsBarStyle(int style) { buttonsStyle_ = style; }
  bool IsButtonsBarTextShown() const { return buttonsStyle_ == 1; }
  // Orders the bands by `ids` (count of them; missing ids appended in
  // ascending order) and, when given, applies the widths (0 hides a band).
  void SetBarLayout(const int* ids, const int* widths, int count);
  // The bands in their order with their widths (0 for a hidden band).
  bool GetBarLayout(int* ids, int* widths) const;

  // The menus' parts the reader fills: the recent documents and the plug-ins,
  // and how many recent documents to show.
  CMenuItemList& RecentMenu() { return recentMenu_; }
  CMenuItemList& PluginMenu() { return pluginMenu_; }
  void SetRecentCount(int count) { recentCount_ = count; }
  int RecentCount() const { return recentCount_; }

 private:
  CReadingTabsModel tabs_;
  std::u16string title_;
  std::array<bool, 3> buttons_{true, true, true};
  int playState_ = 3;
  bool readTrackPressed_ = false;
  bool readTrackControls_ = false;
  int buttonsStyle_ = 1;
  std::array<int, kBandCount> bandIds_{1, 2, 3, 4};
  std::array<int, kBandCount> bandWidths_;
  CMenuItemList recentMenu_, pluginMenu_;
  int recentCount_ = 5;
};

class CAppletModel : public CReaderFaceModel {
 public:
  CAppletModel();
  const std::u16string& DocumentName() const { return name_; }
  void SetDocumentName(std::u16string name) { name_ = std::move(name); }
  // The window minimises itself to the tray.
  void OnMinimize() { Show(FaceShow::Minimized); }

 private:
  std::u16string name_;
};
