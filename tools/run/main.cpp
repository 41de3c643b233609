// lectavo-run: the main job of scripts/run on a made build (scripts/main-job
// runs it), job.h.
#include "platform/usage.h"
#include "tools/run/job.h"

namespace {

constexpr char kUsage[] =
    "Usage: lectavo-run --build DIR --sample FILE -- [FILE | PROGRAM ARGS...]\n"
    "The main job of scripts/run on a made build DIR (scripts/main-job runs it): the reader reads FILE\n"
    "(default the sample FILE) aloud in the run's own home, or runs a staged program or developer tool\n"
    "PROGRAM by name there. See docs/running.md.\n";

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  return run::MainJob(argc - 1, argv + 1);
}
