#include "reader/app/program_parts.h"

#include <algorithm>
#include <filesystem>

#include "converter.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/module.h"
#include "platform/text.h"
#include "reader/app/main_dialog_standin.h"
#include "reader/windows/integration.h"

CProgramParts::CProgramParts(std::string programDir) : programDir_(std::move(programDir)) {
  env_.programDir = programDir_;
  env_.appDataDir = plat::GetKnownFolder(plat::KnownFolder::AppData);
  env_.languageString = [](int id) { return LoadLanguageString(id); };
  env_.uiLanguageCode = [] { return GetUiLanguageCode(); };
}

CProgramParts::~CProgramParts() = default;

void CProgramParts::SelectMenuTheme(int) {
  // The skinned menus come with the control toolkit; the program has no menu yet.
}

std::u16string CProgramParts::GetConverterExtensionList() {
  // Every converter module in "conv/" names its extensions; they are joined
  // with ";" in the order of the module files' names.
  std::vector<std::string> modules;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(plat::JoinPath(programDir_, "conv"), ec))
    if (entry.path().extension() == ".so") modules.push_back(entry.path().string());
  std::sort(modules.begin(), modules.end());
  std::u16string list;
  for (const auto& path : modules) {
    std::string error;
    auto module = plat::Module::Open(path, &error);
    auto getInfo = module ? module->Function<ConverterGetInfoFn>(CONVERTER_GETINFO_EXPORT) : nullptr;
    const ConverterInfo* info = getInfo ? getInfo(0) : nullptr;
    if (!info || !info->extensions || !*info->extensions) {
      plat::LogWarning("converter", "%s: %s", path.c_str(), error.empty() ? "no GetInfo" : error.c_str());
      continue;
    }
    if (!list.empty()) list += u";";
    list += info->extensions;
  }
  return list;
}

bool CProgramParts::ApplyIntegration(const IntegrationRequest& request, std::u16string& caption,
                                     std::u16string& text) {
  int code = 0;
  return CIntegr(request).Apply(programDir_, GetConverterExtensionList(), &code, &caption, &text);
}

bool CProgramParts::SetAutostart(bool enabled) { return ::SetAutostart(enabled); }

void CProgramParts::SetLanguageByCode(const std::u16string& code) {
  if (!languageManager_) languageManager_ = std::make_unique<CLanguageManager>(env_);
  languageManager_->SetLanguageByCode(code, false);
}

void CProgramParts::LoadDictionary() {
  if (languageManager_) languageManager_->LoadDictionary(false);
}

void CProgramParts::SaveDictionary() {
  if (languageManager_) languageManager_->SaveDictionary();
}

void CProgramParts::RunMainDialog(CKalemoHomeApp& app) {
  env_.config = &app.Config();
  env_.data = &app.Data();
  CMainDialogStandIn::Run(app.CommandLine());
}
