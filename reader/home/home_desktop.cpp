#include "reader/home/home_desktop.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/text.h"
#include "reader/core/app.h"
#include "reader/core/desktop_open.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"
#include "reader/core/sys_info.h"
#include "reader/home/home_dependencies.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_window.h"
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

constexpr char kDocumentsFolder[] = "Lectavo Documents";
// A folder among the user's own: its mode is what the user's umask gives.
constexpr unsigned kUserFolderMode = 0777;

}  // namespace

CHomeDesktop::CHomeDesktop(const HomeDependencies& deps, IHomeWindow& home, CHomeFaces& faces)
    : deps_(deps), home_(home), faces_(faces) {}

void CHomeDesktop::Open(const std::string& target) {
  if (deps_.openWithDesktop) {
    deps_.openWithDesktop(target);
    return;
  }
  OpenWithDesktopOrTell(target, "main dialog");
}

void CHomeDesktop::OpenTabFile(int tab) {
  const std::u16string path = faces_.Tabs().GetTabFilePath(tab);
  if (!path.empty()) Open(plat::ToNativePath(path));
}

void CHomeDesktop::OpenHelp() { Open(HelpTopicPath(deps_.programDir, nullptr)); }

void CHomeDesktop::OpenDocumentsFolder() {
  OpenFolder(plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::Documents), kDocumentsFolder));
}

void CHomeDesktop::OpenFolder(const std::string& folder) {
  // A folder the reader has not needed yet is made when the user asks for it.
  if (!plat::MakeDirs(folder, kUserFolderMode)) {
    plat::LogWarning("main dialog", "the folder %s cannot be made", folder.c_str());
    Prompter().Show(
        CPrompt::String(kStrFolderNotMade, plat::MB_OK | plat::MB_ICONERROR, plat::Utf8ToU16(folder)));
    return;
  }
  if (deps_.openWithDesktop) {
    deps_.openWithDesktop(folder);
    return;
  }
  // The opener (xdg-open) answers whether the desktop has a program for
  // folders only by how it ends: it is watched for a while.
  std::optional<plat::Process> opener = StartDesktopOpenerOrTell(folder, "main dialog");
  if (!opener) return;
  openers_.push_back({std::move(*opener), folder, kOpenerWatchTimes});
  if (home_.Window()) plat::SetTimer(home_.Window(), kTimerOpenerWatch, kOpenerWatchMs);
}

void CHomeDesktop::WatchOpeners() {
  for (auto it = openers_.begin(); it != openers_.end();) {
    const std::optional<int> code = it->opener.Wait(std::chrono::milliseconds(0));
    if (!code && --it->looksLeft > 0) {
      ++it;
      continue;
    }
    if (code && *code != 0) {
      plat::LogWarning("main dialog", "the desktop did not open %s (its opener ended with %d)",
                       it->folder.c_str(), *code);
      // Told after the watch lets go of it: the box's loop may run this timer again.
      const std::string folder = it->folder;
      it = openers_.erase(it);
      if (openers_.empty() && home_.Window()) plat::KillTimer(home_.Window(), kTimerOpenerWatch);
      Prompter().Show(
          CPrompt::String(kStrFolderNotOpened, plat::MB_OK | plat::MB_ICONWARNING, plat::Utf8ToU16(folder)));
      return;
    }
    it = openers_.erase(it);
  }
  if (openers_.empty() && home_.Window()) plat::KillTimer(home_.Window(), kTimerOpenerWatch);
}

void CHomeDesktop::OpenWebPage(unsigned command) {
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
  Open(address);
}

void CHomeDesktop::StartReportSender() {
  // Without a folder the sender lists the reader's own report folder.
  const std::string sender = plat::JoinPath(deps_.programDir, kReportSender);
  std::string error;
  if (!plat::Process::Start({sender}, {}, &error))
    plat::LogWarning("main dialog", "the report sender did not start: %s", error.c_str());
}

void CHomeDesktop::OpenSoundFilesFolder() {
  SpeakToFileSettings settings =
      DefaultSpeakToFileSettings(plat::GetKnownFolder(plat::KnownFolder::Documents));
  LoadSpeakToFileSettings(*deps_.config, settings);
  if (settings.destDir.empty()) return;
  OpenFolder(plat::ToNativePath(settings.destDir));
}
