// report: the report sender. Lists the reader's problem reports (keeping the
// newest four), shows their text, takes a comment and uploads both.
//
//   report [REPORT-PATH]
// REPORT-PATH is the report folder (the crash handler passes it) or one
// report file; without it, or with more than one argument, the reader's
// report folder is used.
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui/ui_thread.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "tools/report/report_dlg.h"

namespace {

// The caption buttons of the toolkit's dialogs are skin pictures of the
// reader's language packs, installed beside this program.
std::unique_ptr<LanguagePack> OpenSkins(const std::optional<std::u16string>& language) {
  const std::string langDir = plat::JoinPath(plat::ProgramDir(), "lang");
  if (language)
    if (auto pack = LanguagePack::Open(langDir, plat::U16ToUtf8(*language))) return pack;
  return LanguagePack::Open(langDir, "english");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  plat::ui::InstallUiThread();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::optional<std::u16string> languageValue = report::ReadLanguageValue();
  const std::unique_ptr<LanguagePack> skins = OpenSkins(languageValue);
  SetCurrentLanguagePack(skins.get());

  report::CReportModel model(report::ReportPathOfArguments(arguments));
  {
    report::CReportDlg dialog(report::ChooseLanguage(languageValue), model);
    dialog.SetUploader(report::PostForm);
    dialog.SetUploadAddress(report::UploadAddress());
    dialog.DoModal();
  }
  report::WaitForUploads();
  SetCurrentLanguagePack(nullptr);
  plat::ui::UninstallUiThread();
  return 0;
}
