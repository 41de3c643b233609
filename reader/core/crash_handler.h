// The crash handler and its problem report.
//
// When the reader fails (a fatal signal, or a C++ exception that nothing
// catches), the handler writes a problem report: a text file with the system
// lines (section A), the signal with its registers and the call stacks of
// every thread (section B), and a signature line (section C). It then starts
// the report sender, which lists the reports and uploads them, and lets the
// process end with its signal, so that a core dump is written where the user
// allows them. No dump file of our own is written: the core dump is this
// system's own full picture of the failed process.
//
// The handler is a chain of four filters, each installed with sigaction for
// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an alternate signal stack.
// Each filter does its part and hands the signal to the filter (or handler)
// installed before it; the last one restores the default action and raises
// the signal again. Installed in this order, they run in the reverse one:
//   InstallExitFilter             ExitOnCrash: the default action, raised again
//   InstallReportSendFilter       ReportSendFilter: starts the signer process
//   InstallExceptionReportFilter  ExceptionReportFilter: section B
//   InstallSystemInfoFilter       SystemInfoFilter: section A
// What runs inside the handler is safe there: fixed buffers, plain system
// calls. Signing needs big numbers and a digest, so the handler starts a new
// process of the running program (see report_sign.h), which signs the report
// on disk and then becomes the report sender.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CrashHandlerSettings {
  // Where reports are written; empty: "Lectavo" in the application-data
  // folder. Made private when installed (see SecureReportFolder).
  std::string reportFolder;
  // The report sender; empty: "report" beside the running program.
  std::string senderProgram;
  // The processor speed of the system lines takes 1 to 5 seconds to measure.
  bool measureCpuSpeed = true;
};

namespace CrashHandler {

// False in builds whose sanitizers own the fatal signals; Install then does
// nothing.
bool Supported();
// Prepares the report and installs the four filters in order, the alternate
// signal stack of the calling thread (and of every thread the platform
// starts from then on, see plat::SetThreadStartHook) and the handler of
// uncaught C++ exceptions. Once per process; false when not supported or already done.
bool Install(const CrashHandlerSettings& settings = {});
bool Installed();

// Values of the report's first lines that the program learns after start-up.
void SetLanguageCode(std::u16string_view code);
void SetVoiceDescriptor(std::string_view descriptor);

// The folder the reports go to (valid once installed).
std::string ReportFolder();

}  // namespace CrashHandler

// Makes the report folder private, for the reports hold what was in the
// process's memory: made with mode 0700 when missing; an existing one that
// lets anyone else in (group or other rights, set-id or sticky bits) gets mode
// 0700. False, with the reason, when it is no folder, belongs to another user
// or cannot be narrowed: the crash handler then writes no report there.
bool SecureReportFolder(const std::string& folder, std::string* error = nullptr);

// The four installers, for callers that install them one by one; each
// prepares the report with the default settings when Install has not.
void InstallExitFilter();
void InstallReportSendFilter();
void InstallExceptionReportFilter();
void InstallSystemInfoFilter();

// The report's name for a time: "%.10d" of the seconds since 1970 cut to a
// signed 32-bit number, then ".rpt".
std::string ReportFileName(int64_t secondsSince1970);

// The exception codes the report names: the code the failure would carry as
// an exception of the reader's first system, so that reports from everywhere
// read alike, and its name. ExceptionCodeName is null for codes outside the
// table; the report then names the signal in words.
uint32_t ExceptionCodeOfSignal(int signal, int signalCode, bool stackOverflow, bool uncaughtException);
const char* ExceptionCodeName(uint32_t code);
// The kernel's name of a signal's code ("SEGV_MAPERR"); null when unknown.
const char* SignalCodeName(int signal, int signalCode);
