// The signature of a problem report and the process that writes it.
//
// The signature is the MD5 digest of the report's text (read in text mode,
// every ASCII white-space byte removed) raised to the power 65537 modulo the
// project's public modulus, as lower-case hexadecimal without leading zeros.
// The receiver of reports, who holds the private key, recovers the digest
// from it and compares it with the report it got; changes to blanks and line
// ends do not count as changes.
//
// The crash handler cannot do this work itself (it may not allocate), so it
// starts a new process of the running program with kSignReportSwitch. That
// process appends the signature line to the report and then becomes the
// report sender with the report folder as its argument.
#pragma once

#include <string>
#include <string_view>

// The public modulus, 309 decimal digits.
extern const char kReportSigningModulus[];
constexpr unsigned long kReportSigningExponent = 65537;

// The first argument of the signer process; then the report path (empty
// when no report could be written), the report folder and the sender.
inline constexpr char kSignReportSwitch[] = "--lectavo-sign-report";
// Environment seam: the program to start as the report sender instead of
// the one the crash handler named (tests record the start with it).
inline constexpr char kReportSenderVariable[] = "LECTAVO_REPORT_SENDER";

// The digest the signature covers: MD5 of `text` without its white space,
// as 32 lower-case hexadecimal digits.
std::string ReportDigestHex(std::string_view text);
// The signature of a text, in lower-case hexadecimal.
std::string ReportSignatureHex(std::string_view text);

// The report with the C++ function names of its call stacks made readable:
// the signer names the frames (NameCallStacks) with the names as the symbol
// tables hold them ("_ZN3foo3barEv"). Frame lines ("ADDRESS\tFRAME\tSEG:OFFSET
// MODULE NAME+0xN") after an "Address\tFrame" line, up to the next empty
// line, get "foo::bar()+0xN"; every other byte stays as it was, and so does a
// name that does not demangle.
std::string DemangleCallStacks(std::string_view report);
// Rewrites the report file with its frames named and demangled (through a
// new file put in its place); nothing is written when nothing changes. False
// with the reason in `error` when the report cannot be read or replaced.
bool MakeReportReadable(const std::string& path, std::string* error = nullptr);

// Reads the report, computes its signature and appends "sign:" + signature
// and two line ends, as a text-mode stream writes them. False with the
// reason in `error` when the report cannot be read or written.
bool SignReportFile(const std::string& path, std::string* error = nullptr);

// The signer process's work when `argv` asks for it (argv[1] is
// kSignReportSwitch): names the report's frames and makes them readable, signs the
// report, then replaces this process with the
// report sender. Returns the exit code when the sender could not be started;
// -1 when argv does not ask for signing. Programs that install the crash
// handler call it first thing in main.
int RunReportSignerIfAsked(int argc, char** argv);
