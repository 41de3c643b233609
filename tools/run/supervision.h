// The reader's run, watched: the signals that end the job, held back from
// the start so that none ends it behind its back; the reader started in the
// run's home in a process group of its own, to end with the job however the
// job ends, its output followed, ended with its group when the document has
// been read (without windows), when it cannot read, when its speech cannot be
// heard or written, or when the job is asked to end (killed at once at a
// second Ctrl+C); and how it ended, said in run: lines: a reader ended by
// another's signal before the document was read has not read it. Ctrl+Z
// stops the reader with the job.
#pragma once

#include <signal.h>

#include <string>

namespace run {

// The signals that end the job: Ctrl+C, Ctrl+\, SIGTERM, SIGHUP.
sigset_t EndingSet();
// Those and Ctrl+Z (SIGTSTP), held back from the job's start: the job stops
// the reader with itself.
sigset_t HeldBackSet();

// What the reader is to read, and where.
struct ReaderRun {
  std::string build;     // the build: its bin/lectavo-test-home
  std::string stage;     // the staged installation: its Lectavo
  std::string document;  // the document's full path
  std::string out;       // the run folder: the reader's log, the default speech file
  std::string home;      // the run's home
};

// Runs the reader over the document and supervises it; the job's exit status.
int RunTheReader(const ReaderRun& run);

}  // namespace run
