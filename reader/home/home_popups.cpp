/*
 * Switches popups and their reading aloud for the main dialog. Whether they are off or muted is
 * held by the popup stack and asked there each time; only the quiet time keeps fields here.
 * RestoreMute and ToggleMute use the stored setting, while the two message handlers change the
 * stack alone.
 */
#include "reader/home/home_popups.h"

#include "platform/log.h"
#include "reader/core/xml_config.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_reading.h"
#include "reader/windows/reader_windows.h"

CHomePopups::CHomePopups(IReaderWindows& windows, XmlConfig& config, CHomeFaces& faces, CHomeReading& reading)
    : windows_(windows), config_(config), faces_(faces), reading_(reading) {}

void CHomePopups::RestoreMute() {
  // Stays 0, so popups are read, unless the stored value is exactly 1.
  int mute = 0;
  config_.GetRoot().GetElement(u"infWnd", false).GetInt(u"mute", &mute);
  windows_.Popups().SetReadingMuted(mute == 1);
}

int CHomePopups::Show(const char16_t* markup, bool own) {
  const int shown = markup ? windows_.ShowPopup(markup, own) : 0;
  plat::LogDebug("popups", "popup %s%s", shown ? "shown" : "refused", own ? " (the reader's own)" : "");
  return shown;
}

int CHomePopups::Close(int owner, const char16_t* tag) {
  const int closed = tag ? windows_.Popups().CloseTagged(owner, tag) : 0;
  plat::LogDebug("popups", "%d popup(s) of %d closed by name", closed, owner);
  return closed;
}

void CHomePopups::Switch(bool off) {
  windows_.Popups().DiscardWaiting(off);
  faces_.Main().SetPopupEnabled(!off);
  windows_.NotifyStartPage(0);
}

void CHomePopups::ToggleSwitch() { Switch(!windows_.Popups().IsDisabled()); }

bool CHomePopups::IsOff() const { return windows_.Popups().IsDisabled(); }

bool CHomePopups::IsMuted() const { return windows_.Popups().IsReadingMuted(); }

void CHomePopups::ToggleMute() {
  CPopupStack& popups = windows_.Popups();
  popups.SetReadingMuted(!popups.IsReadingMuted());
  XmlConfigElement element = config_.GetRoot().GetElement(u"infWnd", false);
  // With no infWnd element the toggle still works but is not stored.
  if (element.IsValid()) element.SetInt(u"mute", popups.IsReadingMuted() ? 1 : 0);
  windows_.NotifyStartPage(0);
}

plat::LRESULT CHomePopups::OnPopupReading(plat::WPARAM wParam, plat::LPARAM lParam) {
  CPopupStack& popups = windows_.Popups();
  if (wParam == 0) return popups.IsReadingMuted() ? 1 : 0;
  // Any lParam but 1 unmutes; a wParam above 1 changes nothing and still answers 1.
  if (wParam == 1) popups.SetReadingMuted(lParam == 1);
  return 1;
}

plat::LRESULT CHomePopups::OnQuietMode(plat::WPARAM wParam) {
  CPopupStack& popups = windows_.Popups();
  if (wParam == 1) {
    quietState_ = 0;
    // Taken before the mute below, which would otherwise be remembered as the user's choice.
    mutedBeforeQuiet_ = popups.IsReadingMuted();
    reading_.StopIfSpeaking();
    popups.SetReadingMuted(true);
    return 1;
  }
  if (quietState_ == 1) return 1;
  // An end with no beginning before it leaves the user's own choice alone.
  const bool begun = quietState_ == 0;
  quietState_ = 1;
  // Unmuted before, begin then end: false was remembered, so reading returns. Muted before: it
  // stays muted.
  if (begun && popups.IsReadingMuted() && !mutedBeforeQuiet_) popups.SetReadingMuted(false);
  return 1;
}
