// report: the report sender. Lists the reader's problem reports (keeping the
// newest four), shows their text, takes a comment and uploads both.
//
//   report [REPORT-PATH]
// REPORT-PATH is the report folder (the crash handler passes it) or one
// report file; without it, or with more than one argument, the reader's
// report folder is used.
#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/ui_thread.h"
#include "platform/usage.h"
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

// Whether anyone can see the window: not on Qt's platforms without a screen,
// where the window would wait for ever for a user who cannot reach it.
bool HasScreen() {
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForHelp(argc, argv))
    return plat::PrintHelp(
        "usage: report [REPORT-PATH]\n"
        "  Lists the reader's problem reports (the newest four are kept), shows them, takes a comment\n"
        "  and uploads both. REPORT-PATH is the report folder or one report file (default: the\n"
        "  reader's report folder).\n");
  QApplication app(argc, argv);
  plat::ui::InstallUiThread();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::optional<std::u16string> languageValue = report::ReadLanguageValue();
  const std::unique_ptr<LanguagePack> skins = OpenSkins(languageValue);
  SetCurrentLanguagePack(skins.get());

  const report::LanguageChoice language = report::ChooseLanguage(languageValue);
  // Qt's own texts (the file dialogs, the boxes' buttons) in the window's language.
  plat::ui::InstallQtTranslations(language.language == report::kLangPolish     ? "pl"
                                  : language.language == report::kLangRomanian ? "ro"
                                  : language.language == report::kLangJapanese ? "ja"
                                                                               : "en");
  const std::string reportPath = report::ReportPathOfArguments(arguments);
  // Without a screen the window can only be answered by the headless policy.
  if (!HasScreen() && !plat::HeadlessAnswer(language.dialogTemplate)) {
    std::fprintf(stderr,
                 "report: there is no screen to show the problem reports on (Qt platform \"%s\"), and "
                 "LECTAVO_ANSWERS does not answer the window (%d); the reports stay in %s\n",
                 QGuiApplication::platformName().toUtf8().constData(), language.dialogTemplate,
                 reportPath.c_str());
    SetCurrentLanguagePack(nullptr);
    plat::ui::UninstallUiThread();
    return 1;
  }
  report::CReportModel model(reportPath);
  {
    report::CReportDlg dialog(language, model);
    dialog.SetUploader(report::PostForm);
    dialog.SetUploadAddress(report::UploadAddress());
    dialog.DoModal();
  }
  report::WaitForUploads();
  SetCurrentLanguagePack(nullptr);
  plat::ui::UninstallUiThread();
  return 0;
}
