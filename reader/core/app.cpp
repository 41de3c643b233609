/*
 * Runs the program from start to exit. InitInstance loads the languages, reads the command line,
 * tries for the single-instance lock and loads or rebuilds the settings, then takes one way: help,
 * system integration, handing the request to a running reader, or the main dialog. It returns
 * false on all of them, as the work is done by then. ExitInstance afterwards saves the settings
 * and picks up an installer path, which the destructor uses to start the installer.
 */
#include "reader/core/app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "lectavo_version.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "reader/core/crash_handler.h"
#include "reader/core/prompter.h"

namespace {

// Language strings of start-up.
constexpr int kStrSettingsCaption = 259;
constexpr int kStrResetQuestion = 260;
constexpr int kStrResetCaption = 261;
constexpr int kStrBrokenSettings = 444;
constexpr int kStrVersion = 449;

constexpr int kMenuTheme = 13;
constexpr plat::DWORD kHandOverTimeoutMs = 30000;

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

CPrompt BrokenSettingsPrompt(const std::u16string& error) {
  CPrompt p =
      CPrompt::String(kStrBrokenSettings, plat::MB_YESNO | plat::MB_TOPMOST | plat::MB_ICONWARNING, error);
  p.captionId = kStrSettingsCaption;
  return p;
}

CPrompt ResetQuestionPrompt() {
  CPrompt p = CPrompt::String(kStrResetQuestion, plat::MB_YESNO | plat::MB_TOPMOST | plat::MB_ICONQUESTION);
  p.captionId = kStrResetCaption;
  return p;
}

// UTC keeps the tags in order when the local clock is set back for winter time.
std::string UtcTag() {
  char buf[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Keeps an unreadable settings file beside itself; an earlier kept file of the
// same second is never replaced.
void KeepAside(const std::string& path) {
  if (!FileExists(path)) return;
  std::string error;
  const std::string aside = plat::KeepAside(path, ".broken-" + UtcTag(), plat::AsideMode::Move, &error);
  if (!aside.empty())
    plat::LogWarning("settings", "%s could not be read and was kept as %s", path.c_str(), aside.c_str());
  else
    plat::LogError("settings", "%s could not be read nor kept aside: %s", path.c_str(), error.c_str());
}

// Copies the installed defaults over the user's file and loads `doc` from it.
// Without a readable defaults file the user's file is left as it is and the
// document starts empty in memory with the root "LECTAVO".
void CopyDefaultsAndLoad(const std::string& source, const std::string& target, XmlConfig& doc) {
  // On a first start the folder may not exist yet, and the write below needs it.
  plat::MakeDirs(plat::DirName(target));
  // The check has to come before doc.Load below, which replaces the state left by the failed load.
  // A document without an error is a wanted reset, and its file is not kept.
  if (doc.HasError()) KeepAside(target);
  std::string bytes, error;
  // The first step that fails skips the rest, so the user's file is not written unless the
  // defaults could be read. A failure in any of the three leads to the empty document below.
  if (plat::ReadWholeFile(source, bytes, 64 << 20, &error) && plat::WriteFileAtomic(target, bytes, &error) &&
      doc.Load(plat::Utf8ToU16(target)))
    return;
  if (!error.empty()) plat::LogError("settings", "%s", error.c_str());
  doc.Create(u"LECTAVO");
}

}  // namespace

// Uninstalling sets each target to 0 and ignores the bits. Otherwise bit i sets target i to 1, so
// bits 5 choose targets 0 and 2; a target whose bit is clear keeps the initial value of
// IntegrationRequest.
IntegrationRequest MakeIntegrationRequest(bool uninstall, int bits) {
  IntegrationRequest r;
  for (int i = 0; i < kIntegrTargetCount; ++i) {
    if (uninstall)
      r.targets[i] = 0;
    else if (bits & (1 << i))
      r.targets[i] = 1;
  }
  return r;
}

int GetExePath(std::u16string& folder, std::u16string& fileName) {
  const std::string exe = plat::ProgramPath();
  folder = plat::FromNativePath(plat::DirName(exe)) + u"/";
  fileName = plat::FromNativePath(plat::BaseName(exe));
  return 0;
}

std::u16string GetVersionText() {
  return LoadLanguageString(kStrVersion) + u": " + plat::Utf8ToU16(LECTAVO_VERSION_SHORT) + u" " +
         plat::Utf8ToU16(__DATE__) + u" " + plat::Utf8ToU16(__TIME__);
}

// ---- CKalemoHomeApp -------------------------------------------------------------

CKalemoHomeApp::CKalemoHomeApp(AppPaths paths, CReaderParts& parts)
    : paths_(std::move(paths)), parts_(parts), languages_(paths_.programDir) {
  // Both the settings and the data file live under this folder, so the fallback has to be in place
  // before configPath_ is built.
  if (paths_.appDataDir.empty()) {
    char cwd[4096];
    paths_.appDataDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  }
  configPath_ = plat::Utf8ToU16(plat::JoinPath(paths_.appDataDir, "Lectavo/LectavoCfg.xml"));
}

CKalemoHomeApp::~CKalemoHomeApp() {
  // ExitInstance fills the path when an update is waiting; empty means there is nothing to start.
  if (installerPath_.empty()) return;
  std::string error;
  // The installer replaces this program: start it and do not wait.
  if (!plat::Process::Start({plat::ToNativePath(installerPath_), "/au=1"}, {}, &error))
    plat::LogError("update", "%s", error.c_str());
}

std::u16string CKalemoHomeApp::DataPath() const {
  return plat::Utf8ToU16(plat::JoinPath(paths_.appDataDir, "Lectavo/LectavoData.xml"));
}

std::u16string CKalemoHomeApp::DefaultConfigPath() const {
  return plat::Utf8ToU16(
      plat::JoinPath(paths_.programDir, "defaults" + plat::U16ToUtf8(GetDefaultsSuffix()) + ".xml"));
}

std::u16string CKalemoHomeApp::DefaultDataPath() const {
  return plat::Utf8ToU16(plat::JoinPath(paths_.programDir, "defaultData.xml"));
}

bool CKalemoHomeApp::CreateDataFile() {
  CopyDefaultsAndLoad(plat::ToNativePath(DefaultDataPath()), plat::ToNativePath(DataPath()), data_);
  return true;
}

bool CKalemoHomeApp::RebuildConfigFile() {
  CopyDefaultsAndLoad(plat::ToNativePath(DefaultConfigPath()), plat::ToNativePath(configPath_), config_);
  // The system's autostart entry has to follow the settings just restored, or it would keep the
  // old choice. Only the value 1 turns it on.
  XmlConfigElement home = config_.GetRoot().GetElement(u"home", false);
  if (home.IsValid()) {
    int autostart = 0;
    home.GetInt(u"autostart", &autostart);
    parts_.SetAutostart(autostart == 1);
  }
  return true;
}

void CKalemoHomeApp::WriteInstallInfo() {
  std::u16string folder, file;
  GetExePath(folder, file);
  // The first write also serves as the test of the store: if it fails, the second is not tried.
  auto& reg = plat::Registry::Default();
  // Without a writable store the information is skipped, as without rights.
  if (reg.SetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"exe-path", folder + file) != 0) return;
  reg.SetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"root-path", folder);
}

bool CKalemoHomeApp::RunIntegration() {
  // memory_ needs its root by now; InitInstance creates it just before coming here.
  XmlConfigElement home = memory_.GetRoot().GetElement(u"home", true);
  home.SetString(u"init_extension_list", parts_.GetConverterExtensionList());
  const CmdLineRecord& r = cmd_->Record();
  const IntegrationRequest request = MakeIntegrationRequest(r.u != 0, r.install);
  std::u16string caption, text;
  while (!parts_.ApplyIntegration(request, caption, text)) {
    // Retry while the user asks to; a failure that does not go away (no
    // integration tool installed) must not keep the program in a loop.
    CPrompt retry = CPrompt::Text(text, plat::MB_RETRYCANCEL | plat::MB_ICONERROR | plat::MB_DEFBUTTON2);
    retry.captionId = 0;
    retry.caption = caption;
    if (Prompter().Show(retry) != plat::IDRETRY) break;
  }
  config_.SaveAs(configPath_);
  return false;
}

void CKalemoHomeApp::HandOver() {
  // A faulty command line holds no request worth passing on, and the user has already seen the
  // usage box.
  if (cmd_->Record().error) return;
  plat::LRESULT reply = 0;
  std::string error;
  // The record travels as raw bytes, so it has to stay free of pointers and have the same layout
  // in both programs. The wait for an answer ends after 30 seconds.
  if (!plat::SendCopyData(kReaderInstanceName, kCmdLineCopyDataId, &cmd_->Record(), sizeof(CmdLineRecord),
                          kHandOverTimeoutMs, &reply, &error))
    plat::LogError("hand-over", "the running reader did not take the request: %s", error.c_str());
}

bool CKalemoHomeApp::InitInstance(const std::vector<std::u16string>& args) {
  if (!languages_.Load()) return false;
  CrashHandler::SetLanguageCode(GetUiLanguageCode());
  parts_.UseInterfaceLanguage(GetUiLanguageCode());
  parts_.SelectMenuTheme(kMenuTheme);

  cmd_ = std::make_unique<CCmdLine>();
  cmd_->ParseArguments(args);
  const CmdLineRecord& rec = cmd_->Record();
  if (rec.error && !parts_.HasDisplay()) {
    // Nobody would see the usage box, and a reader started without a
    // request would run unseen and take every later start's request: the
    // usage goes to standard error and the start ends as it ends wherever
    // no window can open, before the settings, the lock or the registry.
    cmd_->PrintUsageError();
    earlyExit_ = parts_.TellNoDisplay();
    return false;
  }

  // Either this start gets the lock, or another reader holds it and HandOver follows further down,
  // or taking it failed for some other reason and the start goes on as if alone.
  auto lock = plat::NamedMutex::TryAcquire(kReaderInstanceName);
  if (lock.mutex) mutex_ = std::move(lock.mutex);
  otherInstance_ = lock.heldElsewhere;
  if (!mutex_ && !lock.heldElsewhere)
    plat::LogWarning("single instance", "%s; starting as the only reader", lock.error.c_str());

  WriteInstallInfo();

  if (rec.error) cmd_->ShowUsageError();

  // A missing file is replaced by the defaults without a question. One that exists but does not
  // load is replaced after a Yes, or at once with rec.q; another answer ends the start and leaves
  // the file untouched.
  if (!config_.Load(configPath_)) {
    if (FileExists(plat::ToNativePath(configPath_))) {
      if (!rec.q && Prompter().Show(BrokenSettingsPrompt(config_.ErrorText())) != plat::IDYES) return false;
    }
    configRebuilt_ = RebuildConfigFile();
  }
  if (!data_.Load(DataPath())) CreateDataFile();

  // Settings rebuilt a moment ago are already the defaults, so the reset question is left out
  // then.
  if (rec.r && !configRebuilt_ && Prompter().Show(ResetQuestionPrompt()) == plat::IDYES)
    configRebuilt_ = RebuildConfigFile();

  memory_.Create(u"LECTAVO");

  if (rec.h) {
    cmd_->ShowHelp();
    return false;
  }
  // Comes before the hand-over, so integration is done by this process even while another reader
  // runs.
  if (rec.u || rec.install != 0) return RunIntegration();

  if (otherInstance_) {
    HandOver();
    return false;
  }

  parts_.SetLanguageByCode(GetUiLanguageCode());
  parts_.LoadDictionary();
  parts_.RunMainDialog(*this);
  config_.SaveAs(configPath_);
  parts_.SaveDictionary();
  // Let go after the saves above, so a reader that gets the lock next finds them done.
  mutex_.reset();
  return false;
}

int CKalemoHomeApp::ExitInstance() {
  // Set when the start ended for want of a display, before the settings were loaded or memory_ was
  // created, so neither may be used or saved here.
  if (earlyExit_) return earlyExit_;
  XmlConfigElement update = memory_.GetRoot().GetElement(u"autoupdate", false);
  if (update.IsValid()) update.GetString(u"instpath", &installerPath_);
  config_.Save();
  return 0;
}
