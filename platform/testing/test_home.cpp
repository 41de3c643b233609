// lectavo-test-home: runs a test program with a private home. CTest starts
// every test through it (the build sets it as the test programs' launcher), so
// the program and whatever it starts read and write their settings, data,
// caches and documents in a fresh folder, never in the home of the person who
// runs the tests. The folder is removed when the program ends; the exit
// status (or the signal that ended it) is the program's.
//
// What the program started and left running (a server of a test that failed
// before it ended it, the children of a program that crashed, a program a
// desktop launcher started for it) is ended too: the launcher is the
// subreaper of everything below it, so such processes become its children
// instead of init's, and it ends them once the program has ended. CTest ends
// a test that ran out of time with its whole tree of processes (SIGKILL, from
// the launcher down): the leftovers are in that tree as the launcher's
// children.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/processes.h"
#include "platform/usage.h"
#include "platform/user_folders.h"
#include "sanitizer_options.h"

namespace {

constexpr char kUsage[] =
    "Usage: lectavo-test-home PROGRAM [ARGUMENTS...]\n"
    "       lectavo-test-home --home FOLDER PROGRAM [ARGUMENTS...]\n"
    "Runs PROGRAM with HOME and every XDG folder (settings, data, cache, state, run-time files,\n"
    "documents and the other user folders) and TMPDIR in a new private folder under $TMPDIR\n"
    "(default /tmp), and removes that folder when PROGRAM ends. The tests run through it.\n"
    "With --home, HOME, the XDG folders and TMPDIR are laid out under FOLDER (made when missing)\n"
    "and kept, and PROGRAM takes the launcher's place (scripts/run).\n"
    "\n"
    "Exit status: PROGRAM's; 127 when it cannot be started, 125 when the folder cannot be made.\n";

pid_t g_child = 0;

// A request to end the launcher goes on to the program, which then ends and
// is waited for, so the folder is still removed.
void PassOn(int signal) {
  if (g_child > 0) kill(g_child, signal);
}

// The processes whose parent this launcher is now.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  const pid_t self = getpid();
  for (pid_t pid : plat::RunningProcesses())
    if (plat::ProcessParent(pid) == self) children.push_back(pid);
  return children;
}

// Reaps the children that have ended; true when none is left.
bool ReapEnded() {
  for (;;) {
    const pid_t pid = waitpid(-1, nullptr, WNOHANG);
    if (pid > 0) continue;
    return pid < 0 && errno == ECHILD;
  }
}

// Ends what the program left running: each is asked to end (SIGTERM, so that
// a server removes what it made) and given two seconds, then killed. A
// leftover's own children come to the launcher as it ends, and are ended in
// turn.
void EndLeftovers() {
  if (ReapEnded()) return;
  for (pid_t pid : Children()) kill(pid, SIGTERM);
  for (int slice = 0; slice < 200 && !ReapEnded(); ++slice) {
    const timespec tenMs{0, 10 * 1000 * 1000};
    nanosleep(&tenMs, nullptr);
  }
  for (int round = 0; round < 100 && !ReapEnded(); ++round) {
    for (pid_t pid : Children()) kill(pid, SIGKILL);
    const timespec tenMs{0, 10 * 1000 * 1000};
    nanosleep(&tenMs, nullptr);
  }
}

void RemoveAll(const std::string& root) {
  std::error_code ec;
  // Folders a test made unreadable are opened again first.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root, ec);
}

// --home: the folders under `folder`, kept; the program replaces the
// launcher, so its process id, signals and exit status are the caller's to see.
int RunInHome(const char* folder, char** program) {
  std::error_code ec;
  // A relative HOME is no home at all: the programs would take the user's own
  // from the password database.
  std::filesystem::path root = std::filesystem::absolute(folder, ec).lexically_normal();
  if (ec) {
    fprintf(stderr, "lectavo-test-home: %s: %s\n", folder, ec.message().c_str());
    return 125;
  }
  if (!root.has_filename() && root != root.root_path()) root = root.parent_path();
  const plat::UserFolders folders(root.string());
  std::string error;
  if (!folders.MakeKept(&error)) {
    fprintf(stderr, "lectavo-test-home: %s\n", error.c_str());
    return 125;
  }
  folders.ApplyKept();
  execvp(program[0], program);
  fprintf(stderr, "lectavo-test-home: cannot run %s: %s\n", program[0], strerror(errno));
  return 127;
}

// The sanitizers' options of this build (their suppressions among them), each
// where the environment gives none: a test run by hand in a sanitizer build
// sees what it sees under scripts/test.
void SetSanitizerOptions() {
  for (const char* const* option = kSanitizerOptions; *option; ++option) {
    const std::string text = *option;
    const size_t equals = text.find('=');
    setenv(text.substr(0, equals).c_str(), text.substr(equals + 1).c_str(), 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || plat::IsHelpSwitch(argv[1])) {
    fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (strcmp(argv[1], "--home") == 0) {
    if (argc < 4) {
      fputs(kUsage, stderr);
      return 2;
    }
    SetSanitizerOptions();
    return RunInHome(argv[2], argv + 3);
  }
  SetSanitizerOptions();
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lectavo-home-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    perror("lectavo-test-home: mkdtemp");
    return 125;
  }
  const std::string root = pattern;
  const plat::UserFolders folders(root);
  folders.Make();
  folders.Apply();
  // Temporary files too: what a program puts in the shared temporary folder
  // (its private "lectavo-<uid>" folder there among them) would outlive it.
  // The folder is open to all like /tmp, and the home may be passed through
  // (not listed): tests run as root hand folders in it to an unprivileged
  // user (a mail server, a program started as another user).
  const std::string tmpDir = root + "/tmp";
  if (mkdir(tmpDir.c_str(), 0700) != 0 || chmod(tmpDir.c_str(), 01777) != 0 ||
      chmod(root.c_str(), 0711) != 0) {
    perror("lectavo-test-home: the temporary folder");
    RemoveAll(root);
    return 125;
  }
  setenv("TMPDIR", tmpDir.c_str(), 1);
  // Orphans below the launcher become its children (see above).
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
    perror("lectavo-test-home: the program's leftovers stay unended");

  // A request to end that comes before the launcher knows its program waits
  // until it does: the program may already run (and say it is ready) before
  // the launcher's own code goes on after the fork.
  constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (int s : kEnding) sigaddset(&ending, s);
  sigprocmask(SIG_BLOCK, &ending, &previous);
  struct sigaction passOn {};
  passOn.sa_handler = PassOn;
  for (int s : kEnding) sigaction(s, &passOn, nullptr);

  g_child = fork();
  if (g_child < 0) {
    perror("lectavo-test-home: fork");
    RemoveAll(root);
    return 125;
  }
  if (g_child == 0) {
    for (int s : kEnding) signal(s, SIG_DFL);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    execvp(argv[1], argv + 1);
    fprintf(stderr, "lectavo-test-home: cannot run %s: %s\n", argv[1], strerror(errno));
    _exit(127);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);

  int status = 0;
  while (waitpid(g_child, &status, 0) < 0 && errno == EINTR) {
  }
  g_child = 0;
  EndLeftovers();
  RemoveAll(root);
  if (WIFSIGNALED(status)) {
    // Ended the same way, so that CTest reports the program's crash.
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
