// Lectavo, the reader.
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lectavo_version.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/ui/toolkit_start.h"
#include "platform/ui/ui_thread.h"
#include "platform/usage.h"
#include "platform/version_note.h"
#include "reader/app/program_parts.h"
#include "reader/controls/grad_dialog.h"
#include "reader/core/app.h"
#include "reader/core/cmd_line.h"
#include "reader/core/crash_handler.h"
#include "reader/core/language_pack.h"
#include "reader/core/report_sign.h"

LECTAVO_READER_VERSION_BLOCK();

namespace {

// A display (or an explicit Qt platform) is needed for real windows; without
// one the reader still runs, its message boxes answered headlessly or by
// their default buttons, so it can serve scripts and tests on a server.
bool HaveDisplay() {
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* s = std::getenv(v); s && *s) return true;
  return false;
}

struct SwitchesAsked {
  bool help = false;      // the help of the command line
  bool rejected = false;  // a command line the reader does not understand
};

// "-h", "-?" or "--help" first, or -h anywhere among the reader's switches
// (it wins over every other switch), or switches not understood.
SwitchesAsked LookAtSwitches(int argc, char** argv) {
  SwitchesAsked asked;
  asked.help = plat::AsksForHelp(argc, argv);
  if (asked.help) return asked;
  std::vector<std::u16string> args;
  for (int i = 0; i < argc; ++i) args.push_back(plat::FromNativePath(argv[i]));
  const auto line = std::make_unique<CCmdLine>();
  line->ParseArguments(args);
  asked.help = line->Record().h != 0;
  asked.rejected = !asked.help && line->Record().error != 0;
  return asked;
}

}  // namespace

int main(int argc, char** argv) {
  // The help of the command line needs no display: the start-up runs
  // without one and prints it on standard output ("-?" and "--help" stand
  // for the reader's -h).
  const SwitchesAsked asked = LookAtSwitches(argc, argv);
  const bool help = asked.help;
  // A new process of the reader that signs a problem report and becomes the
  // report sender (started by the crash handler).
  if (const int code = RunReportSignerIfAsked(argc, argv); code >= 0) return code;
  // The crash filters come before anything else of the program.
  CrashHandler::Install();
  // Whoever reads its output may go (the main job of scripts/run killed
  // outright, a pipe closed): what it writes there is then lost, and the
  // reader ends as it is asked to, saving what it saves, rather than at the
  // first line it logs. The programs it starts get the default back.
  signal(SIGPIPE, SIG_IGN);
  // Speech makes and frees the same buffers for every sentence.
  plat::KeepFreedMemory();
  // Qt takes its own options (-platform NAME, -reverse, -style ...) out of
  // the arguments it is given. The files after "--" are no options of
  // anybody's: Qt sees only what comes before, and they are kept aside as
  // they are. Qt keeps the count it was given for the application's life.
  static int qtArgc = 0;
  while (qtArgc < argc && std::strcmp(argv[qtArgc], "--") != 0) ++qtArgc;
  const std::vector<std::string> afterQt(argv + qtArgc, argv + argc);
  std::unique_ptr<QApplication> qt;
  const plat::ui::DisplayCheck display =
      help ? plat::ui::DisplayCheck{} : plat::ui::CheckDisplay(qtArgc, argv);
  // A command line not understood where no window opens is said on
  // standard error by the start-up, which then ends.
  if (!help && HaveDisplay() && (display.canStart || !asked.rejected)) {
    // A display named that does not open: one line and an exit status, no
    // crash and no problem report.
    qt = plat::ui::StartToolkit<QApplication>(qtArgc, argv, "Lectavo");
    // The reader goes on in the tray with no window shown; the main dialog
    // alone decides when it ends.
    QApplication::setQuitOnLastWindowClosed(false);
    plat::ui::InstallUiThread();
    // Message boxes look as the reader's other dialogs do (its plug-ins'
    // boxes too: they share the program's interface thread).
    plat::ui::SetMessageBoxDresser([](QDialog& box) { ctl::SkinAsGradDialog(&box); });
  }
  // Names are bytes: one that is not UTF-8 still names its file.
  std::vector<std::u16string> args;
  for (int i = 0; i < qtArgc; ++i) args.push_back(plat::FromNativePath(argv[i]));
  for (const std::string& a : afterQt) args.push_back(plat::FromNativePath(a));
  if (help) args = {args.front(), u"-h"};
  const std::string programDir = plat::ProgramDir();
  int code = 0;
  {
    CProgramParts parts(programDir, display);
    CKalemoHomeApp app({programDir, plat::GetKnownFolder(plat::KnownFolder::AppData)}, parts);
    app.InitInstance(args);
    code = app.ExitInstance();
  }
  if (qt) plat::ui::UninstallUiThread();
  // The start-up prints the help on a terminal; a script or a pipe gets it
  // on standard output too.
  if (help && !isatty(STDOUT_FILENO)) {
    const auto pack = LanguagePack::Open(plat::JoinPath(programDir, "lang"), "english");
    if (!pack) {
      std::fputs("Lectavo: the English language pack is not installed beside the program\n", stderr);
      return 1;
    }
    return plat::PrintHelp((plat::U16ToUtf8(pack->String(kStrCommandLineHelp)) + "\n").c_str());
  }
  // A thread that did not stop in time at shutdown (a speak-to-file job
  // still loading its voice, a stuck plug-in) may still run and use the
  // program's static objects. Everything is saved by now: the process ends
  // without destroying them under it.
  if (plat::Thread::AbandonedCount() > 0) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
