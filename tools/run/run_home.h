// The run's own home (build/run/home) as the job takes it: the run folder
// resolved, what the desktop offers named by full path before the home's
// folders replace the user's, the home's variables in the job itself, and the
// programs of the run still running in it.
#pragma once

#include <string>
#include <vector>

namespace run {

// The folder's path as the system reaches it once the job makes what is
// missing: every link resolved, ".." taken from where a link led, a part that
// does not exist yet kept as written and a ".." after it taking it away. No
// trailing slash.
std::string Resolved(const std::string& path);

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
