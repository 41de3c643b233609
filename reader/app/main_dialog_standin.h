// STAND-IN for the reader's main dialog, which is not built yet: a hidden
// window on the UI thread that publishes the single-instance hand-over
// endpoint, logs the command line it starts with and every record a second
// instance hands over, and ends on WM_CLOSE (SIGTERM and SIGINT post one).
// The real main dialog replaces it; nothing else depends on it.
#pragma once

#include <memory>

#include "platform/instance.h"
#include "platform/messages.h"
#include "platform/signals.h"
#include "reader/core/cmd_line.h"

class CMainDialogStandIn {
public:
  // Returns when the window has been closed.
  static void Run(const CCmdLine* startCommandLine);

  // Logs a record as one line: the flags set, the numbers and the files.
  static void LogRecord(const char* what, const CCmdLine& cmd);
};
