/*
 * Keeps the state of the full and the compact window as plain values and tells one observer, by
 * bit mask, what changed; the observer reads the values back through the getters. The reader's
 * logic comes in through the setters and ShowStatus, while status bar clicks and slider moves
 * leave as messages to the owner window and are dropped when no owner is set. Both windows'
 * ShowStatus run the base version first, which drives the tray animation.
 */
#include "reader/windows/reader_faces.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/text.h"

namespace {

// Sizes of the faces before any placement is applied.
constexpr FaceRect kMainWindowStart{0, 0, 760, 640};
constexpr FaceRect kAppletStart{0, 0, 297, 80};

// The state icon's cells in the status bar's picture.
constexpr int kCellSpeaking = 0;
constexpr int kCellPaused = 14;
constexpr int kCellStopped = 28;
// The compact window's speaking indicator cells.
constexpr int kIndicatorSpeaking = 0;
constexpr int kIndicatorStopped = 12;
// The popup toggle's tool tips: popups on, popups off; the update notice's.
constexpr int kStrPopupsOn = 605;
constexpr int kStrPopupsOff = 505;
constexpr int kStrNoticeChecking = 536;
constexpr int kStrNoticeNewVersion = 335;
// The status bar's slider counts tenths of a percent.
constexpr int kSliderPerPercent = 10;

std::mutex g_screenLock;
std::function<ScreenSize()> g_screenSource;

// Maps a button's command to its index in buttons_, which has exactly these three slots. Any other
// id gives -1, so callers must test the result before the cast to size_t.
int ButtonSlot(unsigned id) {
  switch (id) {
    case kCmdSetReadingPosition:
      return 0;
    case kCmdGoToReadingPosition:
      return 1;
    case kCmdSaveSelectionAsSpeechButton:
      return 2;
  }
  return -1;
}

std::u16string PercentText(int value) { return plat::FormatU16(u"%d %%", value); }

// The cast turns a negative value into a very large one, so a single comparison refuses both -1
// and 101.
bool IsPercent(int value) { return unsigned(value) <= 100u; }

}  // namespace

// Runs the source while the lock is held, so a source must not call GetScreenSize or
// SetScreenSizeSource itself: one thread cannot lock a std::mutex twice.
ScreenSize GetScreenSize() {
  std::lock_guard<std::mutex> hold(g_screenLock);
  return g_screenSource ? g_screenSource() : kHeadlessScreen;
}

void SetScreenSizeSource(std::function<ScreenSize()> source) {
  std::lock_guard<std::mutex> hold(g_screenLock);
  g_screenSource = std::move(source);
}

plat::WPARAM PercentBits(float percent) {
  uint32_t bits = 0;
  std::memcpy(&bits, &percent, sizeof bits);
  return plat::WPARAM(bits);
}

// ---- A face ---------------------------------------------------------------------

void CReaderFaceModel::Changed(unsigned what) {
  if (observer_) observer_->OnFaceChanged(*this, what);
}

void CReaderFaceModel::SetRect(const FaceRect& rect) {
  rect_ = rect;
  Changed(kFacePlacement);
}

void CReaderFaceModel::MoveTo(int left, int top) {
  rect_.left = left;
  rect_.top = top;
  Changed(kFacePlacement);
}

void CReaderFaceModel::Show(FaceShow state) {
  visible_ = state != FaceShow::Hidden;
  // NotePlacement also records whether a minimised window was maximised before, which Restore
  // needs; hiding skips it so that placement_ survives.
  if (visible_) NotePlacement(state);
  Changed(kFaceShow);
}

void CReaderFaceModel::ShowKeepingPlacement() {
  visible_ = true;
  Changed(kFaceShow);
}

// After Maximized then Minimized, the first call gives Maximized; a second finds the window no
// longer minimised and gives Normal.
void CReaderFaceModel::Restore() {
  Show(IsMinimized() && restoreMaximized_ ? FaceShow::Maximized : FaceShow::Normal);
}

// Sends no change, since the report comes from the window. A shown state leaves visible_ alone: a
// hidden face that gets Normal here stays hidden.
void CReaderFaceModel::NotePlacement(FaceShow state) {
  if (state == FaceShow::Hidden) {
    visible_ = false;
    return;
  }
  // A second Minimized in a row must not touch the flag, or it would compare against Minimized and
  // forget that the window was maximised.
  if (state == FaceShow::Minimized && placement_ != FaceShow::Minimized)
    restoreMaximized_ = placement_ == FaceShow::Maximized;
  placement_ = state;
}

void CReaderFaceModel::Enable(bool on) {
  enabled_ = on;
  Changed(kFaceEnabled);
}

void CReaderFaceModel::SetPresence(int presence) {
  // Higher bits are dropped: 5 becomes 1, while 4 and 0 leave neither bit and become 2.
  const int value = (presence & 3) ? (presence & 3) : 2;
  if (value == presence_) return;
  presence_ = value;
  Changed(kFacePresence | kFaceTrayIcon);
}

// Clears the bit directly instead of through SetPresence, so a face that had the tray icon alone
// ends with presence 0, not 2.
void CReaderFaceModel::RemoveTrayIcon() {
  if (!(presence_ & 1)) return;
  presence_ &= ~1;
  Changed(kFacePresence | kFaceTrayIcon);
}

void CReaderFaceModel::SetTrayAvailable(bool available) {
  if (available == trayAvailable_) return;
  trayAvailable_ = available;
  // HasTaskbarButton depends on the tray's availability, so the taskbar button may change although
  // presence_ does not.
  Changed(kFacePresence | kFaceTrayIcon);
}

void CReaderFaceModel::SetBusyCursor(bool busy) {
  busy_ = busy;
  Changed(kFaceCursor);
}

void CReaderFaceModel::SetVolumeAndSpeed(int volume, int speed) {
  if (volume == volume_ && speed == speed_) return;
  volume_ = volume;
  speed_ = speed;
  Changed(kFaceVolume);
}

void CReaderFaceModel::ShowStatus(int code, int value) {
  OnSpeechState(code);
  statusCode_ = code;
  statusValue_ = value;
}

// A start rewinds to the first picture even when the animation already runs; a stop jumps to the
// last, the idle icon. Any other code leaves the animation as it is.
void CReaderFaceModel::OnSpeechState(int state) {
  switch (state) {
    case 1:
    case 3:
    case 7:
      animating_ = true;
      animationFrame_ = 0;
      Changed(kFaceTrayIcon);
      break;
    case 2:
    case 5:
    case 8:
      animating_ = false;
      animationFrame_ = int(kTrayAnimationIcons.size()) - 1;
      Changed(kFaceTrayIcon);
      break;
  }
}

void CReaderFaceModel::OnAnimationTick() {
  if (!animating_) return;
  // With four pictures 3 wraps to 0, so the idle icon is part of the cycle. The frame advances
  // without a tray icon too.
  animationFrame_ = (animationFrame_ + 1) % int(kTrayAnimationIcons.size());
  if (HasTrayIcon()) Changed(kFaceTrayIcon);
}

int CReaderFaceModel::TrayIconId() const { return kTrayAnimationIcons[size_t(animationFrame_)]; }

int CReaderFaceModel::SpeakTab() const {
  int tab = -1;
  if (!speakSettings_.IsValid() || !speakSettings_.GetInt(u"speakTab", &tab)) return -1;
  return tab;
}

std::u16string CReaderFaceModel::SpeakFileName() const {
  std::u16string name;
  speakSettings_.GetString(u"fileName", &name);
  return name;
}

// ---- The main window --------------------------------------------------------------

bool CFaceMenuItems::InsertItem(int position, MenuItem item) {
  const bool done = CMenuItemList::InsertItem(position, std::move(item));
  if (done && changed_) changed_();
  return done;
}

bool CFaceMenuItems::DeleteItemAt(int position) {
  const bool done = CMenuItemList::DeleteItemAt(position);
  if (done && changed_) changed_();
  return done;
}

CMainWindowModel::CMainWindowModel() { SetRect(kMainWindowStart); }

void CMainWindowModel::SetDocumentTitle(std::u16string title) {
  title_ = std::move(title);
  Changed(kFaceTitle);
}

std::u16string CMainWindowModel::Caption() const {
  // With no tab in front the caption is the product's name alone.
  if (title_.empty()) return kReaderProductName;
  return plat::FormatU16(u"%s  %s", kReaderProductName, title_.c_str());
}

bool CMainWindowModel::IsButtonEnabled(unsigned id) const {
  const int slot = ButtonSlot(id);
  return slot >= 0 && buttons_[size_t(slot)];
}

void CMainWindowModel::EnableButton(unsigned id, bool on) {
  const int slot = ButtonSlot(id);
  if (slot < 0 || buttons_[size_t(slot)] == on) return;
  buttons_[size_t(slot)] = on;
  Changed(kFaceButtons);
}

bool CMainWindowModel::SetPlayState(int state) {
  if (state != 1 && state != 3) return false;
  playState_ = state;
  Changed(kFacePlayState);
  return true;
}

void CMainWindowModel::ShowStatus(int code, int value) {
  CReaderFaceModel::ShowStatus(code, value);
  if (code == kStatusReadShare) {
    // Progress of a reading in another tab is not the visible panel's.
    const int speakTab = SpeakTab();
    CReadingPanelModel* speaking = speakTab == -1 ? nullptr : tabs_.GetTabPanel(speakTab);
    // -1 fails the IsPercent test below, so the slider and text keep their last values. The base
    // call already stored the real progress for StatusValue.
    if (speaking != tabs_.GetActivePanel()) value = -1;
  }
  switch (code) {
    case kStatusStarted:
    case kStatusResumed:
      status_.iconCellY = kCellSpeaking;
      break;
    case kStatusPaused:
      status_.iconCellY = kCellPaused;
      break;
    case kStatusEnded:
      status_.iconCellY = kCellStopped;
      break;
    case kStatusReadShare:
    case kStatusCaretShare:
      if (!IsPercent(value)) return;
      status_.sliderValue = value * kSliderPerPercent;
      status_.percentText = PercentText(value);
      break;
    default:
      return;
  }
  Changed(kFaceStatus);
}

void CMainWindowModel::SetReadTrackPressed(bool pressed) {
  status_.readTrackPressed = pressed;
  Changed(kFaceStatus);
}

void CMainWindowModel::ShowReadTrackControls(bool show) {
  status_.readTrackControls = show;
  Changed(kFaceStatus);
}

void CMainWindowModel::SetPopupEnabled(bool enabled) {
  status_.popupEnabled = enabled;
  Changed(kFaceStatus);
}

int CMainWindowModel::PopupTooltip() const { return status_.popupEnabled ? kStrPopupsOn : kStrPopupsOff; }

void CMainWindowModel::SetBusy(bool busy) {
  if (status_.busy == busy) return;
  status_.busy = busy;
  if (busy) ++status_.busyPlays;
  Changed(kFaceStatus);
}

void CMainWindowModel::ShowUpdateNotice(bool show, int kind) {
  status_.noticeShown = show;
  if (show) {
    // Any kind other than 0 or 1 shows the notice without a tool tip. Hiding keeps the last tool
    // tip and blink phase.
    status_.noticeTooltip = kind == 0 ? kStrNoticeChecking : kind == 1 ? kStrNoticeNewVersion : 0;
    status_.noticeIconOn = true;
  }
  Changed(kFaceStatus);
}

void CMainWindowModel::OnNoticeTick() {
  if (!status_.noticeShown) return;
  status_.noticeIconOn = !status_.noticeIconOn;
  Changed(kFaceStatus);
}

void CMainWindowModel::OnReadTrackClicked(bool nowChecked) {
  // Stored before the message, so a handler that asks IsReadTrackPressed gets the new value; the
  // observer hears of it last.
  status_.readTrackPressed = nowChecked;
  if (owner_) plat::SendMessage(owner_, kMsgReadTrack, nowChecked ? 1 : 0, 0);
  Changed(kFaceStatus);
}

void CMainWindowModel::OnPopupToggleClicked(bool nowChecked) {
  status_.popupEnabled = nowChecked;
  // The toggle is checked while popups are on; the main dialog's switch
  // takes 1 for "off".
  if (owner_) plat::SendMessage(owner_, kMsgPopupSwitch, nowChecked ? 0 : 1, 0);
  Changed(kFaceStatus);
}

// Converting to float before dividing keeps the tenths: 375 becomes 37.5, where integer division
// would give 37.
void CMainWindowModel::OnPositionReleased(int sliderValue) {
  if (owner_)
    plat::PostMessage(owner_, kMsgMoveReadingPoint, PercentBits(float(sliderValue) / kSliderPerPercent), 0);
}

void CMainWindowModel::OnBusyPaneDoubleClicked() {
  if (status_.busy && owner_) plat::SendMessage(owner_, kMsgTaskMonitor, 1, 0);
}

void CMainWindowModel::SetButtonsBarStyle(int style) {
  if (style == bars_.ButtonsStyle() || !bars_.SetButtonsStyle(style)) return;
  Changed(kFaceBars);
}

void CMainWindowModel::SetBarLayout(const int* ids, const int* widths, int count) {
  bars_.SetBarLayout(ids, widths, count, rebarWidth_);
  Changed(kFaceBars);
}

void CMainWindowModel::ToggleBand(int id) {
  bars_.ToggleBand(id);
  // Recomputed before the change goes out, so the window reads rows that match the bands now
  // shown.
  bars_.ComputeBreaks(rebarWidth_);
  Changed(kFaceBars);
}

namespace {

struct RebarBand {
  unsigned command;
  int band;
};
// Running, checking and listing the band commands all read this table, so a new band's command
// needs an entry only here.
constexpr RebarBand kRebarBands[] = {{kCmdToggleButtonsBar, kBandButtons},
                                     {kCmdToggleVolumeBar, kBandVolume},
                                     {kCmdToggleSpeedBar, kBandSpeed},
                                     {kCmdToggleVoiceBar, kBandVoice}};

}  // namespace

bool CMainWindowModel::OnRebarCommand(unsigned id) {
  for (const RebarBand& b : kRebarBands)
    if (b.command == id) {
      ToggleBand(b.band);
      return true;
    }
  if (id != kCmdButtonsCaptions) return false;
  SetButtonsBarStyle(GetButtonsBarStyle() == 1 ? 2 : 1);
  return true;
}

bool CMainWindowModel::IsRebarCommandChecked(unsigned id) const {
  for (const RebarBand& b : kRebarBands)
    if (b.command == id) return bars_.IsVisible(b.band);
  return id == kCmdButtonsCaptions && IsButtonsBarTextShown();
}

const std::vector<unsigned>& CMainWindowModel::RebarCommands() {
  static const std::vector<unsigned> ids = [] {
    std::vector<unsigned> out;
    for (const RebarBand& b : kRebarBands) out.push_back(b.command);
    out.push_back(kCmdButtonsCaptions);
    return out;
  }();
  return ids;
}

// Announces nothing, unlike ToggleBand and SetBarLayout, which both use the width kept here to
// break the rows.
void CMainWindowModel::SetRebarWidth(int width) {
  rebarWidth_ = width;
  bars_.ComputeBreaks(width);
}

void CMainWindowModel::SetRecentCount(int count) {
  recentCount_ = count;
  Changed(kFaceMenus);
}

// ---- The compact window ------------------------------------------------------------

CAppletModel::CAppletModel() { SetRect(kAppletStart); }

void CAppletModel::SetDocumentName(std::u16string name) {
  name_ = std::move(name);
  Changed(kFaceTitle);
}

std::u16string CAppletModel::WindowText() const {
  if (name_.empty()) return kReaderProductName;
  return plat::FormatU16(u"%s  [%s]", kReaderProductName, name_.c_str());
}

bool CAppletModel::SetPlayState(int state) {
  if (state != 1 && state != 3) return false;
  playState_ = state;
  Changed(kFacePlayState);
  return true;
}

// Shows progress without comparing the speaking tab to the active panel. Pause and resume fall to
// the default and leave the play button and indicator as they were.
void CAppletModel::ShowStatus(int code, int value) {
  CReaderFaceModel::ShowStatus(code, value);
  switch (code) {
    case kStatusStarted: {
      SetPlayState(1);
      const std::u16string name = SpeakFileName();
      if (!name.empty()) SetDocumentName(name);
      indicatorY_ = kIndicatorSpeaking;
      break;
    }
    case kStatusReadShare:
    case kStatusCaretShare:
      position_ = value;
      positionText_ = PercentText(value);
      break;
    case kStatusEnded:
      SetPlayState(3);
      indicatorY_ = kIndicatorStopped;
      break;
    default:
      return;
  }
  Changed(kFaceStatus);
}

void CAppletModel::ToggleStayOnTop() {
  stayOnTop_ = !stayOnTop_;
  Changed(kFaceTopmost);
}

// Does not touch the stored volume; Volume() changes only once SetVolumeAndSpeed is called.
void CAppletModel::OnVolumeMoved(int volume) {
  if (owner_) plat::PostMessage(owner_, kMsgSetVolume, plat::WPARAM(volume), 0);
}

// This slider counts whole percent, so the value goes out undivided: 42 is sent as 42.0.
void CAppletModel::OnPositionReleased(int value) {
  if (owner_) plat::PostMessage(owner_, kMsgMoveReadingPoint, PercentBits(float(value)), 0);
}
