// The reader's two faces as its logic works with them: the full main window
// (with the reading tabs, status bar, bars and menus) and the compact window.
// The models hold what the logic sets and reads back (placement, presence,
// shown state, the values the bars and status displays show, the tray
// icon's animation); the windows observe them, draw them and report the
// user's moves back. Messages the faces send go to the main dialog's window.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/messages.h"
#include "reader/core/menu_items.h"
#include "reader/core/reader_ids.h"
#include "reader/core/xml_config.h"
#include "reader/windows/bar_layout.h"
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

// Messages of the faces go to the main dialog's window; the codes of its
// status message (kStatus...) say what a status display shows.

// The tray icon's pictures (icon resources) while speaking, in turn; the
// last is the idle icon.
inline constexpr std::array<int, 4> kTrayAnimationIcons{508, 537, 513, 516};
inline constexpr int kTrayIdleIcon = 516;
inline constexpr unsigned kTrayAnimationMs = 500;
inline constexpr char16_t kReaderProductName[] = u"Lectavo";

// What changed, for the windows that show a face.
enum FaceChange : unsigned {
  kFaceShow = 1,
  kFacePlacement = 2,
  kFacePresence = 4,
  kFaceEnabled = 8,
  kFaceCursor = 16,
  kFaceVolume = 32,
  kFaceStatus = 64,
  kFaceTitle = 128,
  kFaceButtons = 256,
  kFacePlayState = 512,
  kFaceBars = 1024,
  kFaceMenus = 2048,
  kFaceTrayIcon = 4096,
  kFaceTopmost = 8192,
  kFaceAll = 0x3FFF,
  // Not a state but a request: the window comes to the front (and takes the
  // focus when it is enabled and not minimised).
  kFaceRaise = 16384,
};

class CReaderFaceModel;

class IFaceObserver {
 public:
  virtual ~IFaceObserver() = default;
  virtual void OnFaceChanged(CReaderFaceModel& face, unsigned what) = 0;
};

class CReaderFaceModel {
 public:
  virtual ~CReaderFaceModel() = default;

  // The main dialog's window (what the face reports to) and the in-memory
  // "speakSettings" element (which tab is read, which document).
  void SetOwner(plat::HWND owner) { owner_ = owner; }
  plat::HWND Owner() const { return owner_; }
  void SetSpeakSettings(const XmlConfigElement& speakSettings) { speakSettings_ = speakSettings; }

  const FaceRect& Rect() const { return rect_; }
  void SetRect(const FaceRect& rect);
  void MoveTo(int left, int top);
  // The window's own account of where the user put it (no change told back).
  void NoteRect(const FaceRect& rect) { rect_ = rect; }

  // Hidden, or shown in its placement (normal, minimised, maximised). Hiding
  // keeps the placement, as a window keeps it while hidden.
  FaceShow ShowState() const { return visible_ ? placement_ : FaceShow::Hidden; }
  void Show(FaceShow state);
  // Shows the window in the placement it has.
  void ShowKeepingPlacement();
  // Shows it as the frame's restore command does: a minimised window comes
  // back in the placement it had before (maximised or normal), any other
  // becomes normal.
  void Restore();
  // The window's own account of its placement (the window manager changed it).
  void NotePlacement(FaceShow state);
  bool IsVisible() const { return visible_; }
  bool IsMinimized() const { return placement_ == FaceShow::Minimized; }
  bool IsMaximized() const { return placement_ == FaceShow::Maximized; }
  // Made topmost for a moment when shown, so it comes up in front.
  void RaiseToFront() { Changed(kFaceRaise); }

  bool IsEnabled() const { return enabled_; }
  void Enable(bool on);

  // Bit 0 a tray icon, bit 1 a taskbar button; a value with neither becomes 2.
  int Presence() const { return presence_; }
  void SetPresence(int presence);
  bool HasTrayIcon() const { return (presence_ & 1) != 0; }
  // Removes the tray icon only.
  void RemoveTrayIcon();
  // Whether the desktop has a notification area to hold a tray icon (the
  // windows watch for one coming and going). Without one, a face that would
  // live in the tray alone keeps its taskbar button, so that minimising or
  // closing it to the tray never leaves the reader out of reach.
  void SetTrayAvailable(bool available);
  bool IsTrayAvailable() const { return trayAvailable_; }
  // The taskbar button the window shows: bit 1 of the presence, or the tray
  // icon's stand-in while no tray is available.
  bool HasTaskbarButton() const { return (presence_ & 2) != 0 || (HasTrayIcon() && !trayAvailable_); }

  bool BusyCursor() const { return busy_; }
  void SetBusyCursor(bool busy);

  void SetVolumeAndSpeed(int volume, int speed);
  int Volume() const { return volume_; }
  int Speed() const { return speed_; }

  // Message 1044: the reading state and progress. The tray part runs first
  // (the icon's animation), then the face's own display.
  virtual void ShowStatus(int code, int value);
  int StatusCode() const { return statusCode_; }
  int StatusValue() const { return statusValue_; }

  // ---- The tray icon ----
  // 1, 3 and 7 start the animation, 2, 5 and 8 stop it.
  void OnSpeechState(int state);
  bool IsAnimating() const { return animating_; }
  // One tick of the animation timer: the next picture.
  void OnAnimationTick();
  // The icon resource the tray shows now.
  int TrayIconId() const;

  void SetObserver(IFaceObserver* observer) { observer_ = observer; }

 protected:
  void Changed(unsigned what);
  // The speaking tab ("speakTab") and document ("fileName") of the reading.
  int SpeakTab() const;
  std::u16string SpeakFileName() const;

  plat::HWND owner_ = nullptr;
  XmlConfigElement speakSettings_;

 private:
  FaceRect rect_;
  bool visible_ = false;
  FaceShow placement_ = FaceShow::Normal;
  bool restoreMaximized_ = false;  // it was maximised when it was minimised
  bool enabled_ = true;
  int presence_ = 2;
  bool trayAvailable_ = true;
  bool busy_ = false;
  int volume_ = 0, speed_ = 0;
  int statusCode_ = 0, statusValue_ = 0;
  bool animating_ = false;
  int animationFrame_ = int(kTrayAnimationIcons.size()) - 1;
  IFaceObserver* observer_ = nullptr;
};

// The main window's status bar: the state icon, the position slider and
// percentage, the popup and follow-reading toggles, the busy animation and
// the update notice.
struct StatusBarState {
  // The state icon's cell (14 x 14 at x 0) in its picture: 0 speaking, 14
  // paused, 28 stopped.
  int iconCellY = 28;
  int sliderValue = 0;  // 0 .. 1000, tenths of a percent
  std::u16string percentText = u"0 %";
  // Popups start on, as the popup stack does: nothing turns them off before
  // the user does.
  bool popupEnabled = true;
  bool readTrackPressed = true;
  bool readTrackControls = false;
  bool busy = false;
  int busyPlays = 0;  // how often the busy animation was started
  bool noticeShown = false;
  int noticeTooltip = 0;  // language string, 0 = none
  bool noticeIconOn = false;
};

// A menu's item list that tells its face of every change, so the window
// shows the items the reader put in (the recent documents).
class CFaceMenuItems : public CMenuItemList {
 public:
  explicit CFaceMenuItems(std::function<void()> changed) : changed_(std::move(changed)) {}
  bool InsertItem(int position, MenuItem item) override;
  bool DeleteItemAt(int position) override;

 private:
  std::function<void()> changed_;
};

class CMainWindowModel : public CReaderFaceModel {
 public:
  CMainWindowModel();

  CReadingTabsModel& Tabs() { return tabs_; }

  const std::u16string& DocumentTitle() const { return title_; }
  void SetDocumentTitle(std::u16string title);
  // The window's caption: the product name, two blanks and the title; the
  // name alone without a title.
  std::u16string Caption() const;

  // Buttons of the main window; every one starts enabled.
  bool IsButtonEnabled(unsigned id) const;
  void EnableButton(unsigned id, bool on);

  // Buttons bar: the play button shows 1 speaking or 3 stopped; other values
  // are refused.
  bool SetPlayState(int state);
  int PlayState() const { return playState_; }

  // ---- Status bar ----
  // Message 1044: progress of a panel that is not the selected one is not shown.
  void ShowStatus(int code, int value) override;
  const StatusBarState& Status() const { return status_; }
  void SetReadTrackPressed(bool pressed);
  bool IsReadTrackPressed() const { return status_.readTrackPressed; }
  void ShowReadTrackControls(bool show);
  bool ReadTrackControlsShown() const { return status_.readTrackControls; }
  void SetPopupEnabled(bool enabled);
  // The language string the popup toggle's tool tip shows.
  int PopupTooltip() const;
  // Nothing when the state is already that; counts each start of the animation.
  void SetBusy(bool busy);
  // Kind 0: checking, 1: a newer version waits; the notice blinks.
  void ShowUpdateNotice(bool show, int kind);
  // One blink of the update notice (every 400 ms while shown).
  void OnNoticeTick();
  // The user's moves on the status bar, told to the main dialog.
  void OnReadTrackClicked(bool nowChecked);
  void OnPopupToggleClicked(bool nowChecked);
  void OnPositionReleased(int sliderValue);
  void OnBusyPaneDoubleClicked();

  // ---- Rebar ----
  CBarLayout& Bars() { return bars_; }
  // The buttons bar's style (1 icons with text, 2 icons only).
  int GetButtonsBarStyle() const { return bars_.ButtonsStyle(); }
  void SetButtonsBarStyle(int style);
  bool IsButtonsBarTextShown() const { return bars_.ButtonsStyle() == 1; }
  // Orders the bands by `ids` (missing ids appended in ascending order) and,
  // when given, applies the widths (0 hides a band).
  void SetBarLayout(const int* ids, const int* widths, int count);
  bool GetBarLayout(int* ids, int* widths) const { return bars_.GetBarLayout(ids, widths); }
  void ToggleBand(int id);
  // A command of the rebar's context menu: false for any other id. Its item
  // is checked while the band is shown or the buttons show their captions.
  bool OnRebarCommand(unsigned id);
  bool IsRebarCommandChecked(unsigned id) const;
  // The commands the rebar's context menu runs.
  static const std::vector<unsigned>& RebarCommands();
  // The rebar's width, for the row breaks.
  void SetRebarWidth(int width);

  // The recent documents the reader puts into the menu, and how many to
  // show. (The plug-ins' menu is the text sources' own model.)
  CMenuItemList& RecentMenu() { return recentMenu_; }
  void SetRecentCount(int count);
  int RecentCount() const { return recentCount_; }
  // The menus changed; the windows rebuild theirs.
  void MenusChanged() { Changed(kFaceMenus); }

 private:
  CReadingTabsModel tabs_;
  std::u16string title_;
  std::array<bool, 3> buttons_{true, true, true};
  int playState_ = 3;
  StatusBarState status_;
  CBarLayout bars_;
  int rebarWidth_ = 630;
  CFaceMenuItems recentMenu_{[this] { MenusChanged(); }};
  int recentCount_ = 5;
};

// The compact window: the same state in a small bar.
class CAppletModel : public CReaderFaceModel {
 public:
  CAppletModel();

  const std::u16string& DocumentName() const { return name_; }
  // The name label, and the window text "Lectavo  [name]" ("Lectavo" without one).
  void SetDocumentName(std::u16string name);
  std::u16string WindowText() const;
  bool SetPlayState(int state);
  int PlayState() const { return playState_; }
  // The reading position slider and its label.
  int PositionValue() const { return position_; }
  const std::u16string& PositionText() const { return positionText_; }
  // The speaking indicator's cell: y 0 speaking, 12 stopped.
  int IndicatorCellY() const { return indicatorY_; }
  void ShowStatus(int code, int value) override;

  bool IsStayOnTop() const { return stayOnTop_; }
  void ToggleStayOnTop();

  // The user's moves: the volume slider (every movement) and the position
  // slider (when released), told to the main dialog.
  void OnVolumeMoved(int volume);
  void OnPositionReleased(int value);
  // The window minimises itself.
  void OnMinimize() { Show(FaceShow::Minimized); }

 private:
  std::u16string name_;
  int playState_ = 3;
  int position_ = 0;
  std::u16string positionText_ = u"0 %";
  int indicatorY_ = 12;
  bool stayOnTop_ = false;
};

// A float in percent as the bits of message 1091's wParam.
plat::WPARAM PercentBits(float percent);
