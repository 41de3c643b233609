// The "crash" command of lectavo-dev: fails on purpose with the reader's
// crash handler installed, so that the problem report, its signature and the
// start of the report sender can be seen (and tested) without crashing the
// reader.
//
//   lectavo-dev crash [options] KIND
//     --folder DIR   where the report goes (default: the reader's report folder)
//     --sender PROG  the report sender to start (default: the one given below)
//     --lang CODE    the interface language of the report's first line
//     --voice TEXT   the voice descriptor of the report's "ttsName" line
//     --no-speed     leave out the processor speed (saves 1 to 5 seconds)
//     --no-core      no core dump for this run
//
// KIND: segv, bus, fpe, ill, abort, throw (a C++ exception nothing catches),
// thread (a memory fault on a second thread while the main thread waits for
// it), overflow (the main thread runs out of stack), thread-overflow (a
// plat::Thread does) or worker-overflow (a plat::StartThread worker does).
// Before failing it starts one idle thread, so that the report lists more
// than the failing thread.
//
// A program offering the command calls RunReportSignerIfAsked first thing in
// main: the crash handler signs the report through a new process of the
// running program.
#pragma once

#include <cstdio>
#include <string>

// `argv` holds the arguments after "crash". Returns only when nothing failed:
// 2 for a usage error, 3 when this build leaves the fatal signals to its
// sanitizers, 1 when the process survived its failure.
int RunCrashCommand(int argc, char** argv, const std::string& defaultSender);
// The command's usage lines, as lectavo-dev prints its own.
void PrintCrashUsage(std::FILE* out);
