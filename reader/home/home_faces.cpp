/*
 * Keeps one of the reader's two windows on the screen and the other hidden. Which one is shown is
 * stored in the settings entry "visibleWindow" and not in a field: Show writes it, and Visible,
 * SwitchFaces and OnFaceCommand read it back on each call. Tray and taskbar presence travels as
 * bits, 1 and 2, and reaches the face through Show. ApplyCommandLine has to run before FirstShow,
 * because it sets startHidden_, which FirstShow passes on as the presence.
 */
#include "reader/home/home_faces.h"

#include <algorithm>

#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/windows/reader_windows.h"

using namespace home;

CHomeFaces::CHomeFaces(IHomeWindow& home, IReaderWindows& windows, XmlConfig& config)
    : home_(home), windows_(windows), config_(config) {}

// An invalid "home" element gives the fallback too, since IntOr tests the element before it reads
// the attribute.
int CHomeFaces::Setting(const char16_t* name, int fallback) const {
  return IntOr(config_.GetRoot().GetElement(u"home", false), name, fallback);
}

CReaderFaceModel& CHomeFaces::Visible() {
  if (Setting(u"visibleWindow", 0) == 1) return applet_;
  return main_;
}

void CHomeFaces::Attach(plat::HWND owner, const XmlConfigElement& speakSettings) {
  Tabs().SetOwner(owner);
  Tabs().SetReady(true);
  main_.SetOwner(owner);
  applet_.SetOwner(owner);
  main_.SetSpeakSettings(speakSettings);
  applet_.SetSpeakSettings(speakSettings);
}

void CHomeFaces::PlaceFromSettings() {
  const XmlConfigElement home = config_.GetRoot().GetElement(u"home", true);
  const XmlConfigElement mainPlace = home.GetElement(u"mainWindow", false);
  FaceRect rect;
  mainPlace.GetInt(u"posX", &rect.left);
  mainPlace.GetInt(u"posY", &rect.top);
  mainPlace.GetInt(u"sizeX", &rect.width);
  mainPlace.GetInt(u"sizeY", &rect.height);
  main_.SetRect(rect);
  ApplyToolbarLayout();
  // The compact window keeps its place on the screen, centred when it has none.
  const ScreenSize screen = GetScreenSize();
  const XmlConfigElement appletPlace = home.GetElement(u"appletWindow", false);
  const FaceRect applet = applet_.Rect();
  int x = 0, y = 0;
  // A stored edge left of the screen becomes 0, and one at or beyond the right border puts the
  // window flush with it: on a screen 1920 wide, x = 2000 with a width of 300 becomes 1620. The
  // two axes are handled separately, so one may be restored while the other is centred.
  if (appletPlace.GetInt(u"posX", &x)) {
    x = std::max(x, 0);
    if (x >= screen.cx) x = screen.cx - applet.width;
  } else {
    x = (screen.cx - applet.width) / 2;
  }
  if (appletPlace.GetInt(u"posY", &y)) {
    y = std::max(y, 0);
    if (y >= screen.cy) y = screen.cy - applet.height;
  } else {
    y = (screen.cy - applet.height) / 2;
  }
  applet_.MoveTo(x, y);
}

int CHomeFaces::ApplyCommandLine(const CmdLineRecord& r) {
  // A faulty record is refused before anything is shown or moved.
  if (r.error) return -1;
  if (r.a) Show(1, false, -1, false);
  // With both switches the main window wins, since its Show runs last and overwrites
  // "visibleWindow".
  if (r.f) Show(0, false, -1, false);
  const bool anySwitch = r.f || r.t || r.a || r.q || r.r || r.sxGiven || r.syGiven || r.c || r.k || r.l ||
                         r.p || r.x || r.nosplash || r.fileCount > 0;
  if (!r.q && (r.request || !anySwitch)) OnFaceCommand(plat::SC_RESTORE);
  // Read only now, because the Show calls above may have changed it.
  const int visible = Setting(u"visibleWindow", 0);
  if (r.t) {
    if (visible == 1) {
      applet_.OnMinimize();
    } else if (visible == 0) {
      // This is a presence value, tray bit only, which FirstShow hands to Show.
      startHidden_ = 1;
      main_.Show(FaceShow::Minimized);
    }
  }
  const ScreenSize screen = GetScreenSize();
  if (r.sxGiven && visible == 0) {
    FaceRect rect = main_.Rect();
    // The screen's limit is applied last and so beats the minimum: on a screen 1920 wide, 500
    // becomes 630 and 3000 becomes 1920.
    rect.width = std::min(std::max(int(r.sx), 630), screen.cx);
    rect.left = (screen.cx - rect.width) / 2;
    main_.SetRect(rect);
  }
  if (r.syGiven && visible == 0) {
    FaceRect rect = main_.Rect();
    rect.height = std::min(std::max(int(r.sy), 250), screen.cy);
    rect.top = (screen.cy - rect.height) / 2;
    main_.SetRect(rect);
  }
  return 0;
}

int CHomeFaces::Show(int which, bool recentre, int presence, bool savePresence) {
  if (which != 0 && which != 1) which = 0;
  const XmlConfigElement home = config_.GetRoot().GetElement(u"home", true);
  const int tray = IntOr(home, u"stayInTray", 0);
  const int taskbar = IntOr(home, u"stayInTaskBar", 0);
  const ScreenSize screen = GetScreenSize();
  CReaderFaceModel& face = which == 1 ? static_cast<CReaderFaceModel&>(applet_) : main_;
  CReaderFaceModel& old = which == 1 ? static_cast<CReaderFaceModel&>(main_) : applet_;
  const FaceRect oldRect = old.Rect();

  // Taken before the old face is hidden, as the presence chosen below depends on its state until
  // then.
  const bool oldMinimized = old.IsMinimized();
  old.Show(FaceShow::Hidden);
  old.RemoveTrayIcon();

  if (presence == -1) {
    // Bits above the lowest two stay as the face had them; only tray and taskbar come from the
    // settings.
    presence = (face.Presence() & ~3) | (tray != 0 ? 1 : 0) | (taskbar != 0 ? 2 : 0);
    // A tray-only setting still gets a taskbar button here, unless the face being left was
    // minimized.
    if (!oldMinimized && tray == 1 && taskbar == 0) presence = 3;
  } else if (savePresence) {
    home.SetInt(u"stayInTray", (presence & 1) ? 1 : 0);
    home.SetInt(u"stayInTaskBar", (presence & 2) ? 1 : 0);
  }
  face.SetPresence(presence);

  if (which == 0 && main_.IsMaximized()) recentre = false;
  if (recentre) {
    FaceRect r = face.Rect();
    // The new face is centred under the old one's top edge: from left 100 and width 800, a face
    // 300 wide goes to 350. The tests for 0 come after those for the far borders, so a face larger
    // than the screen keeps its top left corner visible.
    r.left = oldRect.left + (oldRect.width - r.width) / 2;
    r.top = oldRect.top;
    if (r.right() > screen.cx) r.left -= r.right() - screen.cx;
    if (r.left < 0) r.left = 0;
    if (r.bottom() > screen.cy) r.top -= r.bottom() - screen.cy;
    if (r.top < 0) r.top = 0;
    face.MoveTo(r.left, r.top);
    const XmlConfigElement place = home.GetElement(which == 1 ? u"appletWindow" : u"mainWindow", true);
    place.SetInt(u"posX", r.left);
    place.SetInt(u"posY", r.top);
  }
  home.SetInt(u"visibleWindow", which);
  face.ShowKeepingPlacement();
  face.RaiseToFront();
  ShowVolumeAndSpeed(false);
  return 0;
}

// 0 and 1 swap; a stray setting such as 5 gives -4, which Show turns into 0.
void CHomeFaces::SwitchFaces() { Show(1 - Setting(u"visibleWindow", 0), true, -1, false); }

void CHomeFaces::OnFaceCommand(unsigned command) {
  const int tray = Setting(u"stayInTray", 1);
  const int taskbar = Setting(u"stayInTaskBar", 1);
  const int visible = Setting(u"visibleWindow", 0);
  const int presence = (taskbar == 1 ? 2 : 0) + (tray == 1 ? 1 : 0);
  switch (command) {
    case plat::SC_MINIMIZE:
      Visible().Show(FaceShow::Minimized);
      Show(visible, false, presence, false);
      break;
    case plat::SC_CLOSE:
      if (tray == 1) {
        // The reader goes on in the tray.
        SaveWindowPositions();
        Visible().Show(FaceShow::Minimized);
        // Presence 1 leaves the tray icon alone. It is not saved, so the configured taskbar choice
        // survives.
        Show(visible, false, 1, false);
      } else {
        home_.Close();
      }
      break;
    case plat::SC_RESTORE:
      if (tray == 1) Show(visible, false, 3, false);
      Visible().Restore();
      break;
  }
}

void CHomeFaces::FirstShow() {
  // With -1 the settings decide and nothing is saved; with 1 the tray-only presence is also
  // written to the settings.
  Show(Setting(u"visibleWindow", 0), false, startHidden_, true);
  windows_.FirstShow(IntOr(config_.GetRoot().GetElement(u"clipboardMonitor", true), u"visible", 0) != 0);
}

void CHomeFaces::Enable(bool enabled) {
  // The main window goes first when disabled and last when enabled again.
  if (enabled) {
    applet_.Enable(true);
    main_.Enable(true);
  } else {
    main_.Enable(false);
    applet_.Enable(false);
  }
}

void CHomeFaces::ShowStatus(int code, int value) {
  main_.ShowStatus(code, value);
  applet_.ShowStatus(code, value);
}

void CHomeFaces::PostStatus(int code, int value) {
  plat::PostMessage(home_.Window(), kMsgStatus, plat::WPARAM(code), plat::LPARAM(value));
}

void CHomeFaces::ShowVolumeAndSpeed(bool force) {
  const XmlConfigElement synth = config_.GetRoot().GetElement(u"synth", true);
  int speed = 0, volume = 0;
  if (!synth.GetInt(u"speed", &speed)) synth.SetInt(u"speed", 0);
  synth.GetInt(u"volume", &volume);
  // Without `force` a hidden face is passed over, which is why Show calls this after it has shown
  // the new one.
  if (force || main_.IsVisible()) main_.SetVolumeAndSpeed(volume, speed);
  if (force || applet_.IsVisible()) applet_.SetVolumeAndSpeed(volume, speed);
}

void CHomeFaces::SetBusyCursor(bool busy) {
  main_.SetBusyCursor(busy);
  applet_.SetBusyCursor(busy);
}

// Hides both directly and not through Show, so "visibleWindow" still names the face to show at the
// next start.
void CHomeFaces::Hide() {
  main_.Show(FaceShow::Hidden);
  applet_.Show(FaceShow::Hidden);
  main_.RemoveTrayIcon();
  applet_.RemoveTrayIcon();
}
