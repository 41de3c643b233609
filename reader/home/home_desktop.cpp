#include "reader/home/home_desktop.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/text.h"
#include "reader/core/app.h"
#include "reader/core/desktop_open.h"
#include "reader/core/language.h"
#include "reader/core/sys_info.h"
#include "reader/home/home_dependencies.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_ids.h"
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

}  // namespace

CHomeDesktop::CHomeDesktop(const HomeDependencies& deps, CHomeFaces& faces) : deps_(deps), faces_(faces) {}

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
  const std::string documents = plat::GetKnownFolder(plat::KnownFolder::Documents);
  if (documents.empty()) return;
  Open(plat::JoinPath(documents, kDocumentsFolder));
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
  const std::string folder = plat::ToNativePath(settings.destDir);
  // The default folder may not have been made yet: it is made when asked for.
  if (!plat::MakeDirs(folder)) {
    plat::LogWarning("main dialog", "the sound files folder %s cannot be made", folder.c_str());
    return;
  }
  Open(folder);
}
