// The main dialog's small commands: the maker's web pages, the problem-report
// sender, the folder of the sound files, the popups' reading switch and the
// messages that mute popups for a while or show the task monitor.
#include <cstdio>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/text.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/core/language.h"
#include "reader/core/sys_info.h"
#include "reader/sources/http.h"
#include "reader/sources/update_check.h"
#include "reader/speech/tofile/tofile_settings.h"

using namespace home;

namespace {

// The report sender beside the reader.
constexpr char kReportSender[] = "report";

// The system as the support page is told of it: "name, major.minor (Build
// n) (64-bit)", percent-encoded.
std::string EncodedOsVersion() {
  CSysInfo os;
  os.Read();
  char text[2048];
  std::snprintf(text, sizeof text, "%s, %d.%d (Build %d) (%s)", os.description, os.major, os.minor, os.build,
                os.is64Bit ? "64-bit" : "32-bit");
  return UrlEncode(text);
}

}  // namespace

void CKalemoHomeDlg::OpenWebPage(unsigned command) {
  const std::u16string language = InterfaceLanguageName();
  std::string address;
  switch (command) {
    case kCmdAddOnsPage:
      address = AddOnsPageAddress(language);
      break;
    case kCmdEBooksPage:
      address = EBooksPageAddress(language);
      break;
    case kCmdForumPage:
      address = ForumPageAddress(language);
      break;
    case kCmdSupportPage:
      address = SupportPageAddress(language, kReaderVersion, EncodedOsVersion());
      break;
    default:
      return;
  }
  OpenOnDesktop(address);
}

void CKalemoHomeDlg::StartReportSender() {
  // Without a folder the sender lists the reader's own report folder.
  const std::string sender = plat::JoinPath(m_deps.programDir, kReportSender);
  std::string error;
  if (!plat::Process::Start({sender}, {}, &error))
    plat::LogWarning("main dialog", "the report sender did not start: %s", error.c_str());
}

void CKalemoHomeDlg::OpenSoundFilesFolder() {
  SpeakToFileSettings settings =
      DefaultSpeakToFileSettings(plat::GetKnownFolder(plat::KnownFolder::Documents));
  LoadSpeakToFileSettings(Config(), settings);
  if (settings.destDir.empty()) return;
  const std::string folder = plat::ToNativePath(settings.destDir);
  // The default folder may not have been made yet: it is made when asked for.
  if (!plat::MakeDirs(folder)) {
    plat::LogWarning("main dialog", "the sound files folder %s cannot be made", folder.c_str());
    return;
  }
  OpenOnDesktop(folder);
}

void CKalemoHomeDlg::ToggleMutePopups() {
  CPopupStack& popups = Windows().Popups();
  popups.SetReadingMuted(!popups.IsReadingMuted());
  XmlConfigElement element = Config().GetRoot().GetElement(u"infWnd", false);
  if (element.IsValid()) element.SetInt(u"mute", popups.IsReadingMuted() ? 1 : 0);
  Windows().NotifyStartPage(0);
}

plat::LRESULT CKalemoHomeDlg::OnPopupReading(plat::WPARAM wParam, plat::LPARAM lParam) {
  CPopupStack& popups = Windows().Popups();
  if (wParam == 0) return popups.IsReadingMuted() ? 1 : 0;
  if (wParam == 1) popups.SetReadingMuted(lParam == 1);
  return 1;
}

plat::LRESULT CKalemoHomeDlg::OnQuietMode(plat::WPARAM wParam) {
  CPopupStack& popups = Windows().Popups();
  if (wParam == 1) {
    m_tempMuteState = 0;
    m_mutedBeforeTempMute = popups.IsReadingMuted();
    StopIfSpeaking();
    popups.SetReadingMuted(true);
    return 1;
  }
  if (m_tempMuteState == 1) return 1;
  // An end with no beginning before it leaves the user's own choice alone.
  const bool begun = m_tempMuteState == 0;
  m_tempMuteState = 1;
  if (begun && popups.IsReadingMuted() && !m_mutedBeforeTempMute) popups.SetReadingMuted(false);
  return 1;
}

plat::LRESULT CKalemoHomeDlg::OnTaskMonitorRequest(plat::WPARAM wParam) {
  if (wParam != 0)
    m_deps.speakToFile->ShowMonitor();
  else
    m_deps.speakToFile->HideMonitor();
  return 0;
}
