// The run's own home (build/run/home) as the job takes it: the run folder
// resolved and refused where its home would be the user's own (the root,
// the user's home or a folder that holds it, a home the job did not make),
// or where its sockets would not fit; the home made, and marked as the
// job's, which alone it removes; what the desktop offers named by full path
// before the home's folders replace the user's, the home's variables in the
// job itself, and the programs of the run still running in it.
#pragma once

#include <string>
#include <vector>

namespace run {

// The folder's path as the system reaches it once the job makes what is
// missing: every link resolved, ".." taken from where a link led, a part that
// does not exist yet kept as written and a ".." after it taking it away. No
// trailing slash.
std::string Resolved(const std::string& path);

// The file the job puts in a run's home as it makes it: a home there without
// it is none of the job's, and is neither removed nor used.
inline constexpr char kHomeMark[] = ".lectavo-run-home";

// The user's homes (HOME, and the account's), resolved; read before the job
// takes the run's home.
std::vector<std::string> UserHomes();

// Why `out`, resolved, cannot be a run folder, as run: lines; none when it
// can. The run's home, out/home, would be a folder of the user's or every
// user's: `out` is the root, or one of `userHomes` or a folder that holds it.
std::vector<std::string> RefusedRunFolder(const std::string& out, const std::vector<std::string>& userHomes);

// Why the run folder `out` is too long for the reader's instance socket in
// the run-time folder of its home (a Unix socket's path holds 107 bytes), as
// run: lines; none when it fits.
std::vector<std::string> TooLongForTheSockets(const std::string& out);

// Why `home` is not the job's to use, as run: lines: it is there and is no
// folder that carries the job's mark (a folder of the user's, a link, a
// file). None when it is not there or is the job's.
std::vector<std::string> NotTheJobsHome(const std::string& home);

// Makes the run's home, with the job's mark, where none is; `anew`: the
// job's home there is removed first. The home appears with its mark in it
// (made aside and moved into place). False with the reason in `error`.
bool MakeTheHome(const std::string& home, bool anew, std::string* error);

// What the desktop offers lives in the user's own run-time folder and home
// (the sound server, the Wayland display, the session bus, the X authority
// file): named by full path before the programs get folders of their own.
void NameTheDesktopByFullPath();

// This process takes the run's home too, as lectavo-test-home --home lays it
// out for the programs the job starts (HOME, every XDG folder, TMPDIR) and
// the registry there: whatever the job itself does (the voices it loads to
// find one among them) meets no folder of the user's. Nothing is made.
void EnterTheRunsHome(const std::string& home);

// The programs of the run still running, each as "PID COMMAND LINE": those
// whose HOME is `home`, under whatever spelling (a link to it, a path with
// "..").
std::vector<std::string> ProgramsOfTheRun(const std::string& home);

// How to end a program of the run, as the program is: the reader from its
// tray menu when it has windows, with kill when it has none (the reader of a
// main job without windows whose job is gone); the control center as the
// script asks it to; any other with kill.
std::string HowToEnd(pid_t pid);

}  // namespace run
