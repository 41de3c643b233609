// lectavo-test-home: runs a test program with a private home. CTest starts
// every test through it (the build sets it as the test programs' launcher), so
// the program and whatever it starts read and write their settings, data,
// caches and documents in a fresh folder, never in the home of the person who
// runs the tests. The folder is removed when the program ends; the exit
// status (or the signal that ended it) is the program's.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/testing/user_folders.h"
#include "platform/usage.h"

namespace {

constexpr char kUsage[] =
    "Usage: lectavo-test-home PROGRAM [ARGUMENTS...]\n"
    "Runs PROGRAM with HOME and every XDG folder (settings, data, cache, state, run-time files,\n"
    "documents and the other user folders) and TMPDIR in a new private folder under $TMPDIR\n"
    "(default /tmp), and removes that folder when PROGRAM ends. The tests run through it.\n"
    "\n"
    "Exit status: PROGRAM's; 127 when it cannot be started, 125 when the folder cannot be made.\n";

pid_t g_child = 0;

// A request to end the launcher goes on to the program, which then ends and
// is waited for, so the folder is still removed.
void PassOn(int signal) {
  if (g_child > 0) kill(g_child, signal);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || plat::IsHelpSwitch(argv[1])) {
    fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lectavo-home-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    perror("lectavo-test-home: mkdtemp");
    return 125;
  }
  const std::string root = pattern;
  plat::test::UserFolders(root).Apply();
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

  g_child = fork();
  if (g_child < 0) {
    perror("lectavo-test-home: fork");
    RemoveAll(root);
    return 125;
  }
  if (g_child == 0) {
    execvp(argv[1], argv + 1);
    fprintf(stderr, "lectavo-test-home: cannot run %s: %s\n", argv[1], strerror(errno));
    _exit(127);
  }
  struct sigaction passOn {};
  passOn.sa_handler = PassOn;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &passOn, nullptr);

  int status = 0;
  while (waitpid(g_child, &status, 0) < 0 && errno == EINTR) {
  }
  RemoveAll(root);
  if (WIFSIGNALED(status)) {
    // Ended the same way, so that CTest reports the program's crash.
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
