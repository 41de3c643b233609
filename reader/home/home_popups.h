// Popups as the main dialog runs them: the markup the plug-ins, the news
// and the reader's own speak-to-file jobs show (message 1055), the switch
// that turns popups off and on (the menu, the status bar), whether popups
// are read aloud (kept in the settings), and a plug-in's quiet time that
// mutes them for a while.
#pragma once

#include <string>

#include "platform/messages.h"

class CHomeFaces;
class CHomeReading;
class IReaderWindows;
class XmlConfig;

class CHomePopups {
 public:
  CHomePopups(IReaderWindows& windows, XmlConfig& config, CHomeFaces& faces, CHomeReading& reading);

  // The start: popups stay unread from one run to the next when the user muted them.
  void RestoreMute();
  // 1 when the popup was shown or queued; `own` for the reader's own markup,
  // whose links may open a local folder.
  int Show(const char16_t* markup, bool own);
  // The popups of plug-in `owner` named `tag` go; how many went.
  int Close(int owner, const char16_t* tag);
  // Popups off (waiting ones go) or on; the status bar's switch and the
  // start page show it.
  void Switch(bool off);
  void ToggleSwitch();
  bool IsOff() const;
  // Reading popups aloud on or off, kept in the settings.
  void ToggleMute();
  bool IsMuted() const;
  // Message 1118: 0 asks whether muted, 1 sets (lParam 1 mutes).
  plat::LRESULT OnPopupReading(plat::WPARAM wParam, plat::LPARAM lParam);
  // Message 1119: a plug-in's quiet time begins (1) or ends (0): popups are
  // muted meanwhile, and the user's own choice comes back at its end.
  plat::LRESULT OnQuietMode(plat::WPARAM wParam);

 private:
  IReaderWindows& windows_;
  XmlConfig& config_;
  CHomeFaces& faces_;
  CHomeReading& reading_;
  // -1 before any quiet time, 0 during one, 1 after its end.
  int quietState_ = -1;
  bool mutedBeforeQuiet_ = false;
};
