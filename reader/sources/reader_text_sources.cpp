#include "reader/sources/reader_text_sources.h"

#include "platform/files.h"
#include "platform/log.h"
#include "reader/sources/sources_common.h"
#include "reader/sources/tips.h"

CReaderTextSources::CReaderTextSources(std::string programDir) : programDir_(std::move(programDir)) {}

CReaderTextSources::~CReaderTextSources() {
  // The main dialog has stopped them already; this is for a dialog that ended early.
  StopRemoteControl();
  UnloadPlugins();
  updates_.reset();
}

void CReaderTextSources::SetReaderShortcuts(std::vector<AccelKey> keys) {
  shortcuts_ = std::move(keys);
  if (plugins_) plugins_->SetAccelerators(shortcuts_);
}

void CReaderTextSources::SetPluginWindows(std::function<void(CClosingPluginsModel&)> closingDialog,
                                          std::function<bool()> serveEvents) {
  closingDialog_ = std::move(closingDialog);
  serveEvents_ = std::move(serveEvents);
}

void CReaderTextSources::LoadPlugins(const TextSourcesContext& context, bool reset) {
  context_ = context;
  dialog_.store(context.dialog);
  plugins_ = std::make_unique<CPluginManager>(context.config, context.memory, programDir_);
  // Before the plug-ins start: they register their actions' keys at once.
  plugins_->SetAccelerators(shortcuts_);
  plugins_->SetSpeechThread(context.speechThread);
  plugins_->SetSpeechContext(context.dictionary, context.abbreviations);
  plugins_->SetUiLanguage(SourcesUiLanguageId());
  // With windows, the slow plug-ins are waited for in the closing dialog.
  plugins_->SetClosingDialog(closingDialog_);
  plugins_->SetEventServer(serveEvents_);
  if (!plugins_->LoadAll(context.dialog, reset)) plat::LogInfo("plugins", "no plug-in folder");
  menu_.SetSources(context.memory, plugins_.get());
  menu_.Attach(&pluginMenu_, true);
  menu_.SetAccelTarget(&pluginAccelerators_);
  // Built once the plug-ins are loaded; those that register their actions
  // later mark the list changed and send 1048.
  plugins_->TakeMenuChanged();
  RebuildMenu();
}

void CReaderTextSources::RebuildMenu() {
  menu_.Rebuild();
  menu_.RefreshMuteChecks();
}

bool CReaderTextSources::OnPluginMenuChanged() {
  // Only a marked change hands out new command ids.
  if (!plugins_ || !plugins_->TakeMenuChanged()) return false;
  RebuildMenu();
  return true;
}

bool CReaderTextSources::ExecutePluginCommand(unsigned id) {
  if (!menu_.IsPluginCommand(int(id)) || !menu_.ExecuteCommand(int(id))) return false;
  // A mute item switched its plug-in: its check mark follows.
  menu_.RefreshMuteChecks();
  return true;
}

unsigned CReaderTextSources::PluginCommandOfKey(uint8_t flags, uint16_t key) {
  return plugins_ ? unsigned(menu_.CommandOfKey(flags, key)) : 0;
}

bool CReaderTextSources::PluginActionName(unsigned id, std::u16string* plugin, std::u16string* action) {
  return plugins_ && menu_.GetPluginName(int(id), plugin, action);
}

bool CReaderTextSources::UpdatePluginCommandUI(unsigned id, bool* checked) {
  return plugins_ && menu_.IsPluginCommand(int(id)) && menu_.UpdateCommandUI(int(id), checked);
}

void CReaderTextSources::UnloadPlugins() {
  if (!plugins_) return;
  plugins_->UnloadAll();
  menu_.RemoveAll();
  pluginAccelerators_.reset();
  menu_.SetSources(context_.memory, nullptr);
  plugins_.reset();
}

int CReaderTextSources::CountBlockedPlugins() { return plugins_ ? plugins_->CountBlocked() : 0; }

void CReaderTextSources::StartRemoteControl(const TextSourcesContext& context) {
  context_ = context;
  dialog_.store(context.dialog);
  remote_ = std::make_unique<CRemoteControlServer>(
      context.speechThread, context.config, RemoteSpeechContext{context.dictionary, context.abbreviations});
  remote_->Start(context.dialog);
}

void CReaderTextSources::StopRemoteControl() { remote_.reset(); }

bool CReaderTextSources::LaunchUpdateCheck(int mode) {
  if (!updates_) {
    CUpdateUi* ui = updateUi_;
    if (!ui) {
      headlessUpdateUi_ = std::make_unique<CHeadlessUpdateUi>(plat::PrivateTempDir());
      ui = headlessUpdateUi_.get();
    }
    updates_ = std::make_unique<CUpdateChecker>(context_.dialog, context_.config, context_.memory, ui);
  }
  return updates_->LaunchUpdateCheck(mode);
}

void CReaderTextSources::SetUpdateUi(CUpdateUi* ui) {
  // The checker keeps its windows for its life: a new one is made with the
  // next check.
  updates_.reset();
  updateUi_ = ui;
}

int CReaderTextSources::ShowPopup(const std::u16string& markup) {
  const plat::HWND dialog = dialog_.load();
  if (!dialog || markup.empty()) return 0;
  return plat::SendMessage(dialog, kMsgShowPopup, reinterpret_cast<plat::WPARAM>(markup.c_str()), 0) == 1 ? 1
                                                                                                          : 0;
}

void CReaderTextSources::EndTips() { GetTipsProvider(true); }
