// lectavo-run: what scripts/run does once the build is made (the script
// scripts/main-job is this program): the reader's main job in the run's own
// home, or a staged program or developer tool by name. See docs/running.md.
#pragma once

namespace run {

// argv (without the program's name): --build DIR --sample FILE -- [FILE |
// PROGRAM ARGS...]. Returns the exit status; a program by name replaces this
// process.
int MainJob(int argc, char** argv);

}  // namespace run
