// The reader's two faces as the main dialog shows them: the main window and
// the compact window over their models, which of them is shown and how it
// is present in the tray and the taskbar, where it goes when the user
// switches, what the frame's minimise, close and restore do, where both
// stand and how the main window's bars are laid out, and the values both
// show (volume and speed, status, the document's title).
#pragma once

#include "reader/core/cmd_line.h"
#include "reader/core/xml_config.h"
#include "reader/home/home_window.h"
#include "reader/windows/reader_faces.h"

class IReaderWindows;

class CHomeFaces {
 public:
  CHomeFaces(IHomeWindow& home, IReaderWindows& windows, XmlConfig& config);

  CMainWindowModel& Main() { return main_; }
  CAppletModel& Applet() { return applet_; }
  CReadingTabsModel& Tabs() { return main_.Tabs(); }
  // The face the settings show ("visibleWindow").
  CReaderFaceModel& Visible();

  // The start: both faces report to the dialog's window and read the
  // in-memory "speakSettings"; then they take their places, and the bars
  // their layout, from the settings.
  void Attach(plat::HWND owner, const XmlConfigElement& speakSettings);
  void PlaceFromSettings();
  // The window options of the command line (-a, -f, -t, -sx, -sy, a
  // restore for a request or a start without switches); -1 for a faulty record.
  int ApplyCommandLine(const CmdLineRecord& record);
  // The first show after the start, in the tray when the start asked for it.
  void FirstShow();

  // Shows face 0 (main) or 1 (compact), the other hidden; `presence` (tray
  // 1, taskbar 2) -1 takes the settings', and is saved when asked.
  int Show(int which, bool recentre, int presence, bool savePresence);
  void SwitchFaces();
  // plat::SC_MINIMIZE, plat::SC_CLOSE or plat::SC_RESTORE from either frame.
  void OnFaceCommand(unsigned command);
  // Both faces are enabled or not (a plug-in's modal window).
  void Enable(bool enabled);
  void ShowStatus(int code, int value);
  // The status shown once the dialog's window has handled what is queued
  // for it (the events that led to it).
  void PostStatus(int code, int value);
  // The configured volume and speed on the faces' bars: on both with
  // `force`, else on the visible ones.
  void ShowVolumeAndSpeed(bool force);
  void SetBusyCursor(bool busy);

  // The shutdown: the faces hide and leave the tray; their places and the
  // bars' layout are kept.
  void Hide();
  void SaveWindowPositions();
  void ApplyToolbarLayout();
  void SaveToolbarLayout();

 private:
  int Setting(const char16_t* name, int fallback) const;

  IHomeWindow& home_;
  IReaderWindows& windows_;
  XmlConfig& config_;
  CMainWindowModel main_;
  CAppletModel applet_;
  // A start in the tray (-t) keeps the main window there at the first show.
  int startHidden_ = -1;
};
