// Which of the two faces is shown, how it is present in the tray and the
// taskbar, where it goes when the user switches, what minimising and
// closing mean, and the first show after start-up.
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"

using namespace home;

CReaderFaceModel& CKalemoHomeDlg::VisibleFace() {
  if (IntOr(m_home, u"visibleWindow", 0) == 1) return m_applet;
  return m_mainWnd;
}

int CKalemoHomeDlg::ShowReaderWindow(int which, bool recentre, int presence, bool savePresence) {
  if (which != 0 && which != 1) which = 0;
  const int tray = IntOr(m_home, u"stayInTray", 0);
  const int taskbar = IntOr(m_home, u"stayInTaskBar", 0);
  const ScreenSize screen = GetScreenSize();
  CReaderFaceModel& face = which == 1 ? static_cast<CReaderFaceModel&>(m_applet) : m_mainWnd;
  CReaderFaceModel& old = which == 1 ? static_cast<CReaderFaceModel&>(m_mainWnd) : m_applet;
  const FaceRect oldRect = old.Rect();

  const bool oldMinimized = old.IsMinimized();
  old.Show(FaceShow::Hidden);
  old.RemoveTrayIcon();

  if (presence == -1) {
    presence = (face.Presence() & ~3) | (tray != 0 ? 1 : 0) | (taskbar != 0 ? 2 : 0);
    if (!oldMinimized && tray == 1 && taskbar == 0) presence = 3;
  } else if (savePresence) {
    m_home.SetInt(u"stayInTray", (presence & 1) ? 1 : 0);
    m_home.SetInt(u"stayInTaskBar", (presence & 2) ? 1 : 0);
  }
  face.SetPresence(presence);

  if (which == 0 && m_mainWnd.IsMaximized()) recentre = false;
  if (recentre) {
    FaceRect r = face.Rect();
    r.left = oldRect.left + (oldRect.width - r.width) / 2;
    r.top = oldRect.top;
    if (r.right() > screen.cx) r.left -= r.right() - screen.cx;
    if (r.left < 0) r.left = 0;
    if (r.bottom() > screen.cy) r.top -= r.bottom() - screen.cy;
    if (r.top < 0) r.top = 0;
    face.MoveTo(r.left, r.top);
    const XmlConfigElement place = m_home.GetElement(which == 1 ? u"appletWindow" : u"mainWindow", true);
    place.SetInt(u"posX", r.left);
    place.SetInt(u"posY", r.top);
  }
  m_home.SetInt(u"visibleWindow", which);
  face.ShowKeepingPlacement();
  face.RaiseToFront();
  ApplyVolumeAndSpeed(false);
  return 0;
}

void CKalemoHomeDlg::OnFaceCommand(unsigned command) {
  const int tray = IntOr(m_home, u"stayInTray", 1);
  const int taskbar = IntOr(m_home, u"stayInTaskBar", 1);
  const int visible = IntOr(m_home, u"visibleWindow", 0);
  const int presence = (taskbar == 1 ? 2 : 0) + (tray == 1 ? 1 : 0);
  switch (command) {
    case SC_MINIMIZE:
      VisibleFace().Show(FaceShow::Minimized);
      ShowReaderWindow(visible, false, presence, false);
      break;
    case SC_CLOSE:
      if (tray == 1) {
        // The reader goes on in the tray.
        SaveWindowPositions();
        VisibleFace().Show(FaceShow::Minimized);
        ShowReaderWindow(visible, false, 1, false);
      } else {
        WindowProc(plat::WM_CLOSE, 0, 0);
      }
      break;
    case SC_RESTORE:
      if (tray == 1) ShowReaderWindow(visible, false, 3, false);
      VisibleFace().Restore();
      break;
  }
}

void CKalemoHomeDlg::FirstShow() {
  ShowReaderWindow(IntOr(m_home, u"visibleWindow", 0), false, m_startHidden, true);
  Windows().FirstShow(IntOr(m_clipboardMonitorElement, u"visible", 0) != 0);
}
