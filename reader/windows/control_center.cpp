#include "reader/windows/control_center.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

// The control center's registry keys and the oldest version the reader uses.
constexpr char16_t kCenterKey[] = u"Software\\Kalemo\\Kalemo RerizadOdizuz";
constexpr char16_t kFamilyKey[] = u"Software\\Kalemo";
constexpr char16_t kCenterOldest[] = u"1.0.2";
constexpr char kCenterProgram[] = "KalemoCenter";
constexpr int kStrCenterMissing = 615;
constexpr int kStrCenterNotStarted = 616;

}  // namespace

void ParseVersion(int parts[4], const std::u16string& text) {
  for (int i = 0; i < 4; ++i) parts[i] = 0;
  int n = 0;
  size_t start = 0;
  while (start <= text.size() && n < 4) {
    const size_t end = std::min(text.find(u'.', start), text.size());
    if (end > start) {
      long value = 0;
      for (size_t i = start; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<long>(value * 10 + (text[i] - u'0'), 0x7FFFFFFF);
      parts[n++] = int(value);
    }
    start = end + 1;
  }
}

int CompareVersionParts(const int a[4], const int b[4]) {
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

bool FindControlCenter(std::u16string& path) {
  plat::Registry& reg = plat::Registry::Default();
  std::u16string version;
  if (reg.GetString(plat::RegRoot::LocalMachine, kCenterKey, u"install_dir", path) != plat::ERROR_SUCCESS) {
    // Not registered yet (it registers itself when it first runs): the
    // control center installed beside the reader is of the same build.
    const std::string beside = plat::ProgramDir() + "/" + kCenterProgram;
    if (access(beside.c_str(), X_OK) != 0) return false;
    path = plat::Utf8ToU16(beside);
    return true;
  }
  if (reg.GetString(plat::RegRoot::LocalMachine, kCenterKey, u"version", version) != plat::ERROR_SUCCESS)
    return false;
  int installed[4], oldest[4];
  ParseVersion(installed, version);
  ParseVersion(oldest, kCenterOldest);
  return CompareVersionParts(installed, oldest) >= 0;
}

COutcome LaunchControlCenter(int action, const std::u16string& languageName,
                             const std::function<void()>& pump) {
  std::u16string path;
  if (action != 1 || !FindControlCenter(path))
    return COutcome::Failure(kStrCenterMissing,
                             CPrompt::String(kStrCenterMissing, plat::MB_OK | plat::MB_ICONINFORMATION));
  plat::Registry& reg = plat::Registry::Default();
  if (reg.KeyExists(plat::RegRoot::LocalMachine, kFamilyKey))
    reg.SetString(plat::RegRoot::LocalMachine, kFamilyKey, u"language", languageName);
  std::string error;
  auto process = plat::Process::Start({plat::U16ToUtf8(path), "action=check-updates"}, {}, &error);
  if (!process) {
    return COutcome::Failure(
        kStrCenterNotStarted,
        CPrompt::String(kStrCenterNotStarted, plat::MB_OK | plat::MB_ICONERROR, plat::Utf8ToU16(error)));
  }
  // The control center is a tray program that keeps running: the reader
  // lets it go, and only a start that ends at once with a failure counts.
  // The watch goes in slices, serving the caller between them, so its
  // windows keep painting and answering meanwhile.
  std::optional<int> early;
  for (auto waited = std::chrono::milliseconds(0); !early && waited < kControlCenterStartCheck;
       waited += kControlCenterPumpSlice) {
    early = process->Wait(std::min(kControlCenterPumpSlice, kControlCenterStartCheck - waited));
    if (early) break;
    if (pump)
      pump();
    else
      plat::PumpWaitingMessages();
  }
  if (early && *early != 0)
    return COutcome::Failure(kStrCenterNotStarted,
                             CPrompt::String(kStrCenterNotStarted, plat::MB_OK | plat::MB_ICONERROR,
                                             plat::Utf8ToU16("exit code " + std::to_string(*early))));
  return COutcome::Success();
}
