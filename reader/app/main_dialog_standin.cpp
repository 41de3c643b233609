/*
 * Keeps a message window open until it is destroyed, logging command lines meanwhile. Run
 * publishes the window as the hand-over endpoint, then blocks in a message loop. Records arrive in
 * StandInProc as WM_COPYDATA and go through the same LogRecord as the starting command line;
 * WM_DESTROY posts the quit message.
 */
#include "reader/app/main_dialog_standin.h"

#include <QApplication>

#include "platform/log.h"
#include "platform/text.h"
#include "platform/ui/ui_thread.h"
#include "reader/core/app.h"

namespace {

// Everything the stand-in tells goes to the log under this name.
constexpr const char* kStandIn = "main dialog (stand-in)";

plat::LRESULT StandInProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
  switch (message) {
    case plat::WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const plat::COPYDATASTRUCT*>(lParam);
      CCmdLine received;
      // Only a whole command-line record of the hand-over is taken.
      if (!cds || cds->dwData != kCmdLineCopyDataId || !received.Assign(cds->lpData, cds->cbData)) {
        plat::LogWarning("hand-over", "a frame that is not a command-line record was dropped");
        return 0;
      }
      CMainDialogStandIn::LogRecord("received", received);
      return 1;
    }
    case plat::WM_DESTROY:
      plat::PostQuitMessage(0);
      return 0;
  }
  return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void CMainDialogStandIn::LogRecord(const char* what, const CCmdLine& cmd) {
  const CmdLineRecord& r = cmd.Record();
  std::string line = std::string(what) + ":";
  const std::pair<const char*, uint8_t> flags[] = {
      {"f", r.f}, {"t", r.t}, {"a", r.a}, {"q", r.q}, {"r", r.r}, {"c", r.c}, {"k", r.k},
      {"l", r.l}, {"p", r.p}, {"x", r.x}, {"nosplash", r.nosplash}, {"request", r.request}};
  for (const auto& [name, set] : flags)
    if (set) line += std::string(" -") + name;
  // The separate flag lets a given zero show: sxGiven with sx 0 adds " -sx 0".
  if (r.sxGiven) line += " -sx " + std::to_string(r.sx);
  if (r.syGiven) line += " -sy " + std::to_string(r.sy);
  for (int i = 0; i < r.fileCount; ++i) line += " file=\"" + plat::U16ToUtf8(cmd.File(i)) + "\"";
  // The line is passed as an argument, not as the format, so a % in a file name is logged as it
  // stands.
  plat::LogInfo(kStandIn, "%s", line.c_str());
}

void CMainDialogStandIn::Run(const CCmdLine* startCommandLine) {
  // Declared first, so destroyed last: the endpoint and the signal hook below are made with its
  // handle.
  plat::MsgWindow window(StandInProc);
  std::string error;
  auto endpoint = plat::CopyDataEndpoint::Publish(kReaderInstanceName, window.hwnd(), sizeof(CmdLineRecord), &error);
  // A failure is only logged; the window still runs, without the hand-over.
  if (!endpoint) plat::LogError("hand-over endpoint", "%s", error.c_str());
  auto closeOnSignals = plat::CloseOnSignals::Install(window.hwnd(), &error);
  if (!closeOnSignals) plat::LogError("signals", "%s", error.c_str());
  if (startCommandLine) LogRecord("started", *startCommandLine);
  plat::LogInfo(kStandIn, "running");
  if (plat::ui::UiThreadId()) QApplication::exec();
  else plat::RunMessageLoop();
  plat::LogInfo(kStandIn, "closed");
}
