// The keys handed over by scripts/run: the script starts the job with Ctrl+C
// and Ctrl+\ ignored, so that a key typed while the job starts (the shell,
// the program's loading) cannot end it unsaid, and meanwhile a watcher of the
// script's in the terminal's foreground job, which the key ends, keeps it.
#pragma once

namespace run {

// The variable that hands the watcher over: "PID FROM TO", the process id of
// its keeper (a child of this process, which the script was), the end of the
// keeper's output, and the end of the watcher's input.
constexpr char kKeysVariable[] = "LECTAVO_RUN_KEYS";

// Takes the keys from the watcher: called with the job's signals already
// held back, it gives Ctrl+C and Ctrl+\ their default back, closes the
// watcher's input and reads from its keeper how it ended, and raises here the
// key that ended it, held back as any other until the job looks for it.
// Without the variable it changes nothing.
void TakeTheKeysFromTheScript();

}  // namespace run
