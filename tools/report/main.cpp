// report: the report sender. Lists the reader's problem reports (keeping the
// newest four), shows their text, takes a comment and uploads both.
//
//   report [REPORT-PATH]
//   report --send [--comment TEXT] [REPORT-PATH]
// REPORT-PATH is the report folder (the crash handler passes it) or one
// report file; without it, or with more than one argument, the reader's
// report folder is used. Without a display the reports are listed on the
// terminal; "--send" uploads them from there, without a window.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/toolkit_start.h"
#include "platform/ui/ui_thread.h"
#include "platform/usage.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/sources/http.h"
#include "tools/report/report_dlg.h"
#include "tools/report/report_terminal.h"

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

constexpr char kUsage[] =
    "usage: report [REPORT-PATH]\n"
    "       report --send [--comment TEXT] [REPORT-PATH]\n"
    "  Lists the reader's problem reports (the newest four are kept), shows them, takes a comment\n"
    "  and uploads both. REPORT-PATH is the report folder or one report file (default: the\n"
    "  reader's report folder).\n"
    "  Without a display the reports are listed here, on the terminal, and nothing is deleted.\n"
    "  --send            upload the reports (the newest four) from the terminal, without a window;\n"
    "                    they are deleted once the server has taken them\n"
    "  --comment TEXT    the comment sent with them\n"
    "Exit status: 0, 1 when the upload failed or no window could be shown, 2 for a command line\n"
    "that was not understood.\n"
    "Environment:\n"
    "  LECTAVO_TEST_CA_FILE  for tests only: a PEM file of the authorities trusted in place of the\n"
    "                        system's store\n";

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  const report::TerminalRequest request =
      report::ParseTerminalRequest(std::vector<std::string>(argv + 1, argv + argc));
  if (!request.error.empty()) {
    std::fprintf(stderr, "report: %s\n%s", request.error.c_str(), kUsage);
    return 2;
  }
  if (const char* ca = std::getenv("LECTAVO_TEST_CA_FILE"); ca && *ca) SetHttpCaFile(ca);
  if (request.send)
    return report::SendReportsFromTerminal(request.path, request.comment, report::UploadAddress(), stdout,
                                           stderr);
  // Without a display Qt could not start: the reports are listed instead.
  const plat::ui::DisplayCheck display = plat::ui::CheckDisplay(argc, argv);
  if (!display.canStart)
    return report::ListReportsOnTerminal(request.path,
                                         display.why + " (Qt platform \"" + display.platform + "\")", stdout);
  const auto app = plat::ui::StartToolkit<QApplication>(argc, argv, "report");
  plat::ui::InstallUiThread();
  const std::optional<std::u16string> languageValue = report::ReadLanguageValue();
  const std::unique_ptr<LanguagePack> skins = OpenSkins(languageValue);
  SetCurrentLanguagePack(skins.get());

  const report::LanguageChoice language = report::ChooseLanguage(languageValue);
  // Qt's own texts (the file dialogs, the boxes' buttons) in the window's language.
  plat::ui::InstallQtTranslations(language.language == report::kLangPolish     ? "pl"
                                  : language.language == report::kLangRomanian ? "ro"
                                  : language.language == report::kLangJapanese ? "ja"
                                                                               : "en");
  const std::string& reportPath = request.path;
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
