// scripts/run as a person runs it from a home that is already lived in (the
// script scripts/run runs once the build is made): the main job and the
// programs run by name keep to the run's own home (HOME, every XDG folder, the
// registry, the run-time folder), and the person's own folders stay exactly
// as they were; the run's registry holds the staged products as their
// installers record them, so that the control center lists them. Their own
// home only when asked for by name.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "center/app/configuration.h"
#include "center/app/products.h"
#include "converters/testgen/sample_documents.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/testing/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/small_filesystem.h"
#include "platform/testing/timing.h"
#include "platform/testing/user_folders.h"
#include "platform/testing/x_desktop.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using plat::RegRoot;

// What a folder holds, entry by entry: its kind, size, permissions and time
// of last change, so that anything made, removed, written or touched in it
// shows.
std::map<std::string, std::string> Listing(const std::string& root) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    entries[fs::relative(it->path(), root).string()] =
        std::string(S_ISDIR(st.st_mode)   ? "folder"
                    : S_ISLNK(st.st_mode) ? "link"
                                          : "file") +
        " " + std::to_string(st.st_size) + " bytes, mode " + std::to_string(st.st_mode & 07777) +
        ", changed " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return entries;
}

// The differences between two listings, one a line.
std::string Changes(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
  std::string changes;
  for (const auto& [path, entry] : before) {
    const auto now = after.find(path);
    if (now == after.end())
      changes += "removed: " + path + "\n";
    else if (now->second != entry)
      changes += "changed: " + path + " (" + entry + " -> " + now->second + ")\n";
  }
  for (const auto& [path, entry] : after)
    if (!before.count(path)) changes += "made: " + path + " (" + entry + ")\n";
  return changes;
}

// The version of a staged file as its version block says, "1.5.1.0".
std::u16string StagedVersion(const std::string& file) {
  const auto info = plat::GetFileVersion(LECTAVO_STAGE "/" + file);
  if (!info) return u"(no version block in " + plat::Utf8ToU16(file) + u")";
  std::string text;
  for (int part : info->fixed) text += (text.empty() ? "" : ".") + std::to_string(part);
  return plat::Utf8ToU16(text);
}

// How a job is started beyond its arguments: more variables, and those it
// does not get; a process group of its own, as a terminal's foreground job
// has, so that a Ctrl+C can be sent to the whole group; the folder it
// starts in; another run folder than the fixture's; another script than
// scripts/main-job (scripts/run).
struct Call {
  std::vector<std::pair<std::string, std::string>> more = {};
  bool ownGroup = false;
  std::vector<std::string> unset = {};
  std::string folder = {};
  std::string runDir = {};
  std::string script = {};
};

// scripts/run, beside scripts/main-job.
const std::string kRunScript = fs::path(LECTAVO_MAIN_JOB).parent_path() / "run";

class RunScript : public ::testing::Test {
 protected:
  RunScript() {
    // A home in use, with every folder a desktop session names: documents,
    // a start at logon of another program, an installation of the family
    // recorded in its registry.
    plat::test::WriteFileBytes(lived_.Documents() + "/a.txt", "Ala ma kota.\n");
    plat::test::WriteFileBytes(lived_.Home() + "/.profile", "umask 022\n");
    fs::create_directories(lived_.Config() + "/autostart");
    plat::test::WriteFileBytes(lived_.Config() + "/autostart/other.desktop", "[Desktop Entry]\nExec=other\n");
    plat::Registry own(lived_.Config() + "/tarn/registry");
    own.SetString(RegRoot::LocalMachine, u"SOFTWARE\\tarn\\Lectavo", u"language", u"romanian");
    own.SetString(RegRoot::LocalMachine, kLiraeKey, u"Version", u"0.9");
  }

  // The variables of a job as the person of the lived-in home runs
  // scripts/run, without a desktop, in English whatever the language of the
  // one who runs the test (the rest of their locale, its numbers among them,
  // stays theirs); and those it does not get (the person's own registry is
  // the one in their settings folder, and their own home is not asked for
  // unless `call` asks for it).
  std::vector<std::pair<std::string, std::string>> JobVariables(const Call& call) const {
    auto variables = lived_.Environment();
    if (const char* all = std::getenv("LC_ALL"); all && *all) variables.emplace_back("LANG", all);
    variables.insert(variables.end(), {{"LC_ALL", ""},
                                       {"LC_MESSAGES", "C.UTF-8"},
                                       {"LECTAVO_BUILD_DIR", LECTAVO_BUILD_DIR},
                                       {"LECTAVO_RUN_DIR", call.runDir.empty() ? runDir_ : call.runDir},
                                       {"LECTAVO_HEADLESS", "1"},
                                       {"LECTAVO_AUDIO", "file:" + scratch_ / "speech.wav"},
                                       {"DISPLAY", ""},
                                       {"WAYLAND_DISPLAY", ""},
                                       // The control center's update check goes to a closed local port.
                                       {"all_proxy", "http://127.0.0.1:9"},
                                       {"no_proxy", "127.0.0.1,localhost,::1"}});
    variables.insert(variables.end(), call.more.begin(), call.more.end());
    std::erase_if(variables, [&](const auto& variable) {
      return std::find(call.unset.begin(), call.unset.end(), variable.first) != call.unset.end();
    });
    return variables;
  }
  static std::vector<std::string> Unset(const Call& call) {
    std::vector<std::string> unset = {"TARN_REGISTRY_ROOT", "LECTAVO_RUN_HOME", "LECTAVO_VOICE"};
    unset.insert(unset.end(), call.unset.begin(), call.unset.end());
    return unset;
  }

  // Starts scripts/main-job with `args` as `call` says; what it prints goes
  // to files named by `tag`.
  plat::Process Start(const std::vector<std::string>& args, const std::string& tag, const Call& call = {}) {
    plat::ProcessOptions options;
    options.workingFolder = call.folder;
    std::vector<std::string> argv = {"env"};
    // setsid makes the group in place (the test's child leads none), so the
    // process started is the script's.
    if (call.ownGroup) argv.insert(argv.begin(), "setsid");
    for (const std::string& name : Unset(call)) argv.insert(argv.end(), {"-u", name});
    for (const auto& [name, value] : JobVariables(call)) argv.push_back(name + "=" + value);
    argv.insert(argv.end(), {"TAG=" + scratch_ / tag, "/bin/sh", "-c",
                             "exec \"$0\" \"$@\" >\"$TAG.out\" 2>\"$TAG.err\" </dev/null",
                             call.script.empty() ? LECTAVO_MAIN_JOB : call.script});
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    auto process = plat::Process::Start(argv, options, &error);
    if (!process) throw std::runtime_error(error);
    return std::move(*process);
  }
  // The job's exit code once it has ended; killed at the deadline.
  static std::optional<int> Finish(plat::Process& job) {
    const auto code = job.Wait(plat::test::kEventDeadline);
    if (!code) job.Kill();
    return code;
  }
  std::optional<int> Run(const std::vector<std::string>& args, const std::string& tag,
                         const Call& call = {}) {
    plat::Process process = Start(args, tag, call);
    return Finish(process);
  }
  // Jobs run side by side, each in a run folder of its own (the fixture's
  // with its number), what each prints under `tag` and its number; their
  // exit codes in order.
  struct Job {
    std::vector<std::string> args;
    Call call = {};
  };
  std::vector<std::optional<int>> SideBySide(const std::string& tag, std::vector<Job> jobs) {
    std::vector<plat::Process> started;
    for (size_t i = 0; i < jobs.size(); ++i) {
      jobs[i].call.runDir = runDir_ + std::to_string(i);
      started.push_back(Start(jobs[i].args, tag + std::to_string(i), jobs[i].call));
    }
    std::vector<std::optional<int>> codes;
    for (plat::Process& job : started) codes.push_back(Finish(job));
    return codes;
  }
  // Whether the control center run by name has registered itself in the
  // run's registry, within the deadline; its program path goes to `program`.
  bool CenterRegistered(std::u16string& program) {
    plat::Registry registry(runHome_ + "/registry");
    return plat::test::Until([&] {
      return registry.GetString(RegRoot::LocalMachine, center::kCenterKeyPath, center::kInstallDirValue,
                                program) == 0;
    });
  }
  // Asks the control center to end through the script, as a second start
  // hands over to the first; its exit code once it has ended.
  std::optional<int> QuitCenter(plat::Process& center) {
    EXPECT_EQ(Run({"KalemoCenter", "--action=quit"}, "quit"), 0) << Err("quit");
    const auto ended = center.Wait(plat::test::kEventDeadline);
    if (!ended) center.Kill();
    return ended;
  }
  // The processes whose home is the run's (the fixture's, or `home`): the
  // programs of the run still running, each as "PID COMMAND LINE".
  std::vector<std::string> ProgramsOfTheRun(const std::string& home = {}) const {
    std::vector<std::string> found;
    for (pid_t pid : plat::RunningProcesses())
      if (plat::ProcessVariable(pid, "HOME") == (home.empty() ? runHome_ : home))
        found.push_back(std::to_string(pid) + " " + plat::ProcessCommandLine(pid));
    return found;
  }
  // A document long enough to be read still when the test acts: 3000
  // sentences of seven words.
  static constexpr size_t kLongDocumentWords = 3000 * 7;
  std::string LongDocument() {
    const std::string path = lived_.Documents() + "/long.txt";
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "Ala ma kota, a kot ma Alę. ";
    plat::test::WriteFileBytes(path, text + "\n");
    return path;
  }
  std::string Out(const std::string& tag) { return plat::test::ReadFileBytes(scratch_ / (tag + ".out")); }
  std::string Err(const std::string& tag) { return plat::test::ReadFileBytes(scratch_ / (tag + ".err")); }

  static constexpr char16_t kLiraeKey[] = u"Software\\Kalemo\\Kalemo Voice\\Lirae22";
  plat::test::ScratchFolder scratch_;
  const plat::test::UserFolders lived_{scratch_ / "lived"};
  // In the test's own home, whose path is short: the programs' instance
  // sockets in the run's run-time folder must stay within the 108 bytes of a
  // Unix socket's path.
  const std::string runDir_ = std::string(getenv("HOME")) + "/job";
  const std::string runHome_ = runDir_ + "/home";
};

TEST_F(RunScript, HostileHomeAlreadyLivedInStaysAsItWas) {
  const auto before = Listing(lived_.Home());
  ASSERT_GT(before.size(), 10u) << "a home with something in it";

  // The main job: the reader reads the person's document aloud, its speech
  // folder made in the documents of the run's home.
  EXPECT_EQ(Run({lived_.Documents() + "/a.txt"}, "job"), 0) << Err("job");
  EXPECT_NE(Out("job").find("message 1074"), std::string::npos) << Out("job") << Err("job");
  EXPECT_TRUE(fs::is_directory(runHome_ + "/Documents/Lectavo Podcasts"));
  EXPECT_EQ(Changes(before, Listing(lived_.Home())), "") << "the main job";

  // A tool by name sees the run's folders, and the staged voice in the run's
  // registry where the person's own records another.
  EXPECT_EQ(Run({"lectavo-platform"}, "folders"), 0) << Err("folders");
  for (const std::string& line :
       {"settings:  " + runHome_ + "/config\n", "documents: " + runHome_ + "/Documents\n",
        "runtime:   " + runHome_ + "/run/lectavo\n",
        "temporary: " + runHome_ + "/tmp/lectavo-" + std::to_string(getuid()) + "\n"})
    EXPECT_NE(Out("folders").find(line), std::string::npos) << line << Out("folders");
  EXPECT_EQ(Run({"lectavo-platform", "reg", "get", "HKLM", plat::U16ToUtf8(kLiraeKey), "Version"}, "lirae"),
            0)
      << Err("lirae");
  EXPECT_EQ(plat::Utf8ToU16(Out("lirae")), StagedVersion("voices/Voice_Lirae.so") + u"\n");
  EXPECT_EQ(Changes(before, Listing(lived_.Home())), "") << "the tools by name";

  // The control center by name, as a second start hands over to the first:
  // it registers itself, and ends when asked to.
  plat::Process center = Start({"KalemoCenter", "--action=run-stealth"}, "center");
  std::u16string program;
  EXPECT_TRUE(CenterRegistered(program)) << Err("center");
  EXPECT_EQ(QuitCenter(center), 0) << Err("center");
  EXPECT_EQ(plat::U16ToUtf8(program), fs::weakly_canonical(LECTAVO_STAGE "/KalemoCenter").string());
  EXPECT_EQ(Changes(before, Listing(lived_.Home())), "") << "the control center";

  // The run's registry lists what is staged, each at the version of its
  // files, as the control center reads it; its run-time folder is its own.
  plat::Registry registry(runHome_ + "/registry");
  center::InstalledProductList list(registry);
  std::vector<std::pair<std::u16string, std::u16string>> listed;
  for (const center::InstalledProduct* product : list.products())
    listed.emplace_back(product->code(), product->version().toString(4));
  EXPECT_EQ(listed, (std::vector<std::pair<std::u16string, std::u16string>>{
                        {u"KALEMO_CENTER", center::GetOwnVersion().toString(4)},
                        {u"KALEMO_READER", StagedVersion("Lectavo")},
                        {u"VOICE_TORVIN", StagedVersion("voices/Voice_Torvin.so")},
                        {u"VOICE_LIRAE", StagedVersion("voices/Voice_Lirae.so")},
                        {u"VOICE_SORELLE", StagedVersion("voices/Voice_Sorelle.so")}}));
  struct stat runtime {};
  ASSERT_EQ(stat((runHome_ + "/run").c_str(), &runtime), 0);
  EXPECT_EQ(runtime.st_mode & 0777, 0700u);
}

// LECTAVO_RUN_HOME=real gives a program run by name the person's own folders;
// the main job keeps to its own home, and a value the script does not know
// is refused rather than taken for either.
TEST_F(RunScript, ThePersonsOwnHomeOnlyWhenAskedForByName) {
  const struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string value;
    int exit;
    std::string documents;  // what lectavo-platform shows, empty when refused
  } cases[] = {
      {"a program by name, on purpose", {"lectavo-platform"}, "real", 0, lived_.Documents()},
      {"the main job", {lived_.Documents() + "/a.txt"}, "real", 2, ""},
      {"a value it does not know", {"lectavo-platform"}, "Real", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.args, "real", {.more = {{"LECTAVO_RUN_HOME", c.value}}}), c.exit) << Err("real");
    if (c.documents.empty())
      EXPECT_NE(Err("real").find("LECTAVO_RUN_HOME"), std::string::npos) << Err("real");
    else
      EXPECT_NE(Out("real").find("documents: " + c.documents + "\n"), std::string::npos) << Out("real");
  }
  EXPECT_FALSE(fs::exists(runHome_)) << "no run home was made";
}

// The Polish sample is read by our Polish voice whatever the locale; a
// document given is read by the interface language's voice, or by the one
// LECTAVO_VOICE names (an empty one names none); the run says which voice
// reads. The cases run side by side, each in a run folder of its own.
TEST_F(RunScript, TheRunSaysWhichVoiceReadsAndTheSampleIsPolishOnEveryLocale) {
  const std::string document = lived_.Documents() + "/a.txt";
  const struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string lang;
    std::optional<std::string> voice;  // LECTAVO_VOICE, unset when none
    std::string heard;                 // the run's line
  } cases[] = {
      {"the sample on a fresh machine", {}, "C.UTF-8", {}, "run: czytanka.rtf is read by Lirae"},
      {"the sample in Romanian", {}, "ro_RO.UTF-8", {}, "run: czytanka.rtf is read by Lirae"},
      {"the sample in Polish", {}, "pl_PL.UTF-8", {}, "run: czytanka.rtf is read by Lirae"},
      {"the sample, LECTAVO_VOICE set and empty", {}, "C.UTF-8", "", "run: czytanka.rtf is read by Lirae"},
      {"a document in English", {document}, "C.UTF-8", {}, "run: a.txt is read by Sorelle"},
      {"a document in Polish", {document}, "pl_PL.UTF-8", {}, "run: a.txt is read by Lirae"},
      {"a document, a voice asked for", {document}, "C.UTF-8", "Lirae", "run: a.txt is read by Lirae"},
      {"a document, the other Polish voice", {document}, "C.UTF-8", "Torvin", "run: a.txt is read by Torvin"},
      {"the sample, a voice asked for", {}, "pl_PL.UTF-8", "Sorelle", "run: czytanka.rtf is read by Sorelle"},
  };
  std::vector<Job> jobs;
  for (const Case& c : cases) {
    jobs.push_back({c.args, {.more = {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", c.lang}}}});
    if (c.voice) jobs.back().call.more.emplace_back("LECTAVO_VOICE", *c.voice);
  }
  const auto codes = SideBySide("voice", jobs);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string tag = "voice" + std::to_string(i);
    EXPECT_EQ(codes[i], 0) << Err(tag);
    const std::string out = Out(tag);
    EXPECT_NE(out.find(c.heard), std::string::npos) << out;
    EXPECT_EQ(out.find("run: ", out.find(c.heard) + 1), std::string::npos) << "one voice line: " << out;
    EXPECT_LT(out.find(c.heard), out.find("message 1074")) << "said as the reading goes: " << out;
  }
}

// The job on a terminal of its own: a pseudo-terminal whose foreground job
// it is, as a person runs scripts/run; what it shows, and keys typed at it
// (the terminal turns ^C into a SIGINT to its foreground process group).
class OnTerminal {
 public:
  OnTerminal(const std::vector<std::string>& argv,
             const std::vector<std::pair<std::string, std::string>>& variables,
             const std::vector<std::string>& unset) {
    // Everything is made before the fork: the new process only loads the program.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    }
    for (const std::string& name : unset) env.erase(name);
    for (const auto& [name, value] : variables) env[name] = value;
    std::vector<std::string> entries, args(argv);
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp, argp;
    for (std::string& e : entries) envp.push_back(e.data());
    for (std::string& a : args) argp.push_back(a.data());
    envp.push_back(nullptr);
    argp.push_back(nullptr);
    pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execve(argp[0], argp.data(), envp.data());
      _exit(127);
    }
  }
  ~OnTerminal() {
    if (pid_ > 0 && !code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) close(terminal_);
  }
  OnTerminal(const OnTerminal&) = delete;
  OnTerminal& operator=(const OnTerminal&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& screen() const { return screen_; }
  // Reads what the job shows until `text` is there; false when it does not
  // come within the deadline, or the job has ended.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (screen_.find(text) == std::string::npos)
      if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) return false;
    return true;
  }
  bool Type(const std::string& keys) {
    return write(terminal_, keys.data(), keys.size()) == ssize_t(keys.size());
  }
  // Reads what the job shows until it ends; its exit code (128 + the signal
  // that ended it), or nullopt when it is still running at the deadline.
  std::optional<int> Wait() {
    const auto deadline = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (std::chrono::steady_clock::now() < deadline && ReadSome(100)) {
    }
    // The terminal has closed: the job's end comes with it, waited for as any event.
    plat::test::Until([&] {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_)
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return bool(code_);
    });
    return code_;
  }

 private:
  // False once the terminal has no job left on it.
  bool ReadSome(int ms) {
    pollfd p{terminal_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    const ssize_t got = read(terminal_, buffer, sizeof buffer);
    if (got <= 0) return false;
    screen_.append(buffer, size_t(got));
    return true;
  }
  int terminal_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
  std::optional<int> code_;
};

// The words the reader said, as the job shows them.
size_t WordsSaid(const std::string& shown) {
  size_t count = 0;
  for (size_t at = shown.find("word at "); at != std::string::npos; at = shown.find("word at ", at + 1))
    ++count;
  return count;
}

// The run: lines a terminal shows, but the voice's.
std::vector<std::string> RunLines(const std::string& screen) {
  std::vector<std::string> lines;
  for (size_t at = screen.find("run: "); at != std::string::npos; at = screen.find("run: ", at + 1)) {
    const std::string line = screen.substr(at, screen.find_first_of("\r\n", at) - at);
    if (line.find(" is read by ") == std::string::npos) lines.push_back(line);
  }
  return lines;
}

// What the terminal shows after a key typed at it (echoed as "^C", "^\"),
// one line a piece, without blank ones.
std::vector<std::string> LinesAfter(const std::string& screen, const std::string& echo) {
  std::vector<std::string> lines;
  const size_t at = screen.rfind(echo);
  if (at == std::string::npos) return {"(no " + echo + " shown)"};
  for (size_t start = at + echo.size(), end; start < screen.size(); start = end + 1) {
    end = std::min(screen.find_first_of("\r\n", start), screen.size());
    if (end > start) lines.push_back(screen.substr(start, end - start));
  }
  return lines;
}

// Ctrl+C (or Ctrl+\) typed at the job's terminal, at any moment, without a
// window or with one: the reader is asked to end, the job waits for it, says
// so in one line and ends with 130 (131), leaving no program of the run
// behind. Once the key is typed nothing of the reader's is shown: the
// terminal shows the job's line alone after it.
TEST_F(RunScript, CtrlCAtTheTerminalEndsTheReaderAndThenTheJobAtAnyMoment) {
  const std::string document = LongDocument();
  plat::test::XDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  const std::vector<std::pair<std::string, std::string>> window = {
      {"LECTAVO_HEADLESS", "0"}, {"DISPLAY", desktop.display()}, {"LECTAVO_ANSWERS", "*:ok"}};
  const struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> more;
    std::string when;  // what the terminal shows when the key is typed
    std::string key = "\x03", echo = "^C", name = "Ctrl+C";
    int status = 130;
  } cases[] = {
      {"just after the start", {}, "== Lectavo"},
      {"while words are spoken", {}, "word at"},
      {"Ctrl+\\ while words are spoken", {}, "word at", "\x1c", "^\\", "Ctrl+\\", 131},
      {"with a window, while words are spoken", window, "word at"},
      {"with a window, just after the start", window, "== Lectavo"},
      {"with a window, Ctrl+\\ while words are spoken", window, "word at", "\x1c", "^\\", "Ctrl+\\", 131},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Call call{.more = c.more};
    OnTerminal job({LECTAVO_MAIN_JOB, document}, JobVariables(call), Unset(call));
    ASSERT_TRUE(job.WaitFor(c.when)) << job.screen();
    ASSERT_TRUE(job.Type(c.key));
    EXPECT_EQ(job.Wait(), c.status) << job.screen();
    const std::vector<std::string> left = ProgramsOfTheRun();
    EXPECT_EQ(left, std::vector<std::string>{}) << "the job ends after the reader";
    // Ended cleanly, or (just after the start) by SIGTERM before it had set
    // up its own ending: never with a status or its log. The job looks for
    // the key before each line of the reader's it shows, so one line, whose
    // look came just before the key, may still follow its echo; none after it.
    std::vector<std::string> after = LinesAfter(job.screen(), c.echo);
    if (after.size() == 2 && after[0].find("word at ") != std::string::npos) after.erase(after.begin());
    ASSERT_EQ(after.size(), 1u) << job.screen();
    EXPECT_TRUE(after[0] == "run: stopped by " + c.name + ": the reader has ended cleanly" ||
                after[0] == "run: stopped by " + c.name +
                                ": the reader has ended on SIGTERM before it had started up")
        << job.screen();
    EXPECT_EQ(RunLines(job.screen()), std::vector<std::string>{after[0]}) << job.screen();
    EXPECT_LT(WordsSaid(job.screen()), kLongDocumentWords) << "ended before the end of the text";
  }
}

// With a window and no sound server the reader shows its box "no sound",
// which nobody answers here, and the terminal says at once that the speech
// cannot be heard, why, and how to write it to a file instead; the reader
// runs on in its window until it is ended. Without a window the job says the
// same and ends the reader, with status 1.
TEST_F(RunScript, NoSoundServerIsSaidOnTheTerminalWhateverTheBoxDoes) {
  const std::string document = LongDocument();
  plat::test::XDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  const std::string said =
      "run: the speech cannot be heard: no sound output could be opened (LECTAVO_AUDIO=pulse: ";
  const std::string advice =
      "; to write it to a file instead: LECTAVO_AUDIO=file:speech.wav scripts/run, or "
      "LECTAVO_HEADLESS=1 scripts/run (" +
      fs::weakly_canonical(runDir_).string() + "/speech.wav)";
  const std::vector<std::pair<std::string, std::string>> noServer = {
      {"LECTAVO_AUDIO", "pulse"}, {"PULSE_SERVER", "unix:" + scratch_ / "no-sound-server"}};
  {
    SCOPED_TRACE("with a window, the box unanswered");
    Call call{.more = noServer, .unset = {"LECTAVO_ANSWERS"}};
    call.more.insert(call.more.end(), {{"LECTAVO_HEADLESS", "0"}, {"DISPLAY", desktop.display()}});
    OnTerminal job({LECTAVO_MAIN_JOB, document}, JobVariables(call), Unset(call));
    ASSERT_TRUE(job.WaitFor(advice)) << job.screen();
    const std::vector<std::string> lines = RunLines(job.screen());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with(said)) << job.screen();
    // Why, as the sound server's library words it (in the locale's language).
    EXPECT_NE(lines[0].find("cannot reach the sound server (\"unix:" + scratch_ / "no-sound-server\"): "),
              std::string::npos)
        << "why: " << job.screen();
    EXPECT_FALSE(ProgramsOfTheRun().empty()) << "the reader runs on in its window";
    ASSERT_TRUE(job.Type("\x03"));
    EXPECT_EQ(job.Wait(), 130) << job.screen();
    EXPECT_EQ(ProgramsOfTheRun(), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("without a window");
    EXPECT_EQ(Run({document}, "nosound", {.more = noServer}), 1) << Err("nosound");
    const std::string err = Err("nosound");
    EXPECT_TRUE(err.starts_with(said)) << err;
    EXPECT_TRUE(err.ends_with(advice + "\n")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
    EXPECT_EQ(ProgramsOfTheRun(), std::vector<std::string>{});
  }
}

// A Ctrl+C (or Ctrl+\) typed at any moment of scripts/run before the main job
// has taken its own hold of the keys ends the script with the job's status
// and one run: line saying what was stopped; nothing is read. The moments are
// walked through with fakes beside copies of the real scripts, each of which
// says it has started and waits there for a line at the terminal when
// LECTAVO_TEST_WAIT_IN names it: dirname, which scripts/run asks first and
// scripts/main-job asks before it runs the job (both scripts find the fake on
// PATH), and scripts/setup and scripts/build, which die of the key as a
// program does, take it and end well (as a step that has just ended does),
// or end as ninja does when LECTAVO_TEST_ON_KEY says so.
TEST_F(RunScript, CtrlCAtEveryMomentOfTheStartIsSaid) {
  const std::string tree = scratch_ / "tree";
  fs::create_directories(tree + "/scripts");
  fs::create_directories(tree + "/fakes");
  for (const char* script : {"run", "main-job"})
    fs::copy_file(fs::path(LECTAVO_MAIN_JOB).parent_path() / script, tree + "/scripts/" + script);
  // The fakes wait by reading a line at the terminal with a program of their
  // own, which dies of a key as a program does, unless the key is ignored
  // there; each says it has started once it is ready for the key.
  const std::string step = R"(#!/bin/bash
# Stands in for scripts/NAME: says it has started, and waits there for a line at the terminal when
# LECTAVO_TEST_WAIT_IN names it; LECTAVO_TEST_ON_KEY says what it does with a key: dies of it (unset),
# "ends" well, or ends "as ninja" does.
if [ "$LECTAVO_TEST_WAIT_IN" != NAME ]; then echo NAME has started; exit 0; fi
case ${LECTAVO_TEST_ON_KEY-} in
  ends) trap 'exit 0' INT QUIT ;;
  'as ninja') trap 'echo "ninja: build stopped: interrupted by user."; exit 1' INT QUIT ;;
  *) echo NAME has started; exec head -n 1 </dev/tty >/dev/null ;;
esac
echo NAME has started
head -n 1 </dev/tty >/dev/null
)";
  for (const std::string name : {"setup", "build"}) {
    std::string fake = step;
    for (size_t at; (at = fake.find("NAME")) != std::string::npos;) fake.replace(at, 4, name);
    plat::test::WriteFileBytes(tree + "/scripts/" + name, fake);
    fs::permissions(tree + "/scripts/" + name, fs::perms::owner_all);
  }
  plat::test::WriteFileBytes(tree + "/fakes/dirname", R"(#!/bin/bash
# Stands in for dirname: says which script asks, and waits there for a line at the terminal when
# LECTAVO_TEST_WAIT_IN names it.
if [ "${1##*/}" = "$LECTAVO_TEST_WAIT_IN" ]; then
  echo "dirname for $LECTAVO_TEST_WAIT_IN has started" >&2
  head -n 1 </dev/tty >/dev/null
fi
exec /usr/bin/dirname "$@"
)");
  fs::permissions(tree + "/fakes/dirname", fs::perms::owner_all);
  const std::string ninja = "ninja: build stopped: interrupted by user.";
  const std::string setup = "run: stopped by Ctrl+C during the set-up (scripts/setup); nothing was read";
  const std::string build = "run: stopped by Ctrl+C during the build (scripts/build); nothing was read";
  const std::string job = "run: stopped by Ctrl+C before the reader started; nothing was read";
  const struct Case {
    const char* what;
    std::string waitIn, onKey;
    std::vector<std::string> after;  // the lines after the key
    std::string key = "\x03", echo = "^C";
    int status = 130;
  } cases[] = {
      {"at the start, before the set-up", "run", "", {setup}},
      {"during the set-up", "setup", "", {setup}},
      {"the set-up takes it and ends well", "setup", "ends", {setup}},
      {"during the build", "build", "", {build}},
      {"the build takes it and ends well", "build", "ends", {build}},
      {"the build ends as ninja does", "build", "as ninja", {ninja, build}},
      {"Ctrl+\\ during the build",
       "build",
       "",
       {"run: stopped by Ctrl+\\ during the build (scripts/build); nothing was read"},
       "\x1c",
       "^\\",
       131},
      {"after the build, while the main job starts", "main-job", "", {job}},
      {"Ctrl+\\ after the build, while the main job starts",
       "main-job",
       "",
       {"run: stopped by Ctrl+\\ before the reader started; nothing was read"},
       "\x1c",
       "^\\",
       131},
  };
  const std::string path = tree + "/fakes:" + std::string(std::getenv("PATH"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Call call{
        .more = {{"LECTAVO_TEST_WAIT_IN", c.waitIn}, {"LECTAVO_TEST_ON_KEY", c.onKey}, {"PATH", path}}};
    OnTerminal run({"/bin/bash", tree + "/scripts/run", lived_.Documents() + "/a.txt"}, JobVariables(call),
                   Unset(call));
    ASSERT_TRUE(run.WaitFor(c.waitIn == "run" || c.waitIn == "main-job"
                                ? "dirname for " + c.waitIn + " has started"
                                : c.waitIn + " has started"))
        << run.screen();
    ASSERT_TRUE(run.Type(c.key));
    // Where the key is ignored, the line read lets the fake go on (the
    // terminal has by then thrown away what was typed before the key).
    run.Type("\r");
    EXPECT_EQ(run.Wait(), c.status) << run.screen();
    EXPECT_EQ(LinesAfter(run.screen(), c.echo), c.after) << run.screen();
    EXPECT_EQ(RunLines(run.screen()), std::vector<std::string>{c.after.back()}) << run.screen();
    EXPECT_EQ(WordsSaid(run.screen()), 0u) << run.screen();
  }
}

// A SIGINT to the job's process group (a Ctrl+C where no terminal is, or
// kill -INT -PGID) ends the reader and then the job in the same way.
TEST_F(RunScript, CtrlCEndsTheReaderAndThenTheScript) {
  plat::Process job = Start({LongDocument()}, "interrupted", {.ownGroup = true});
  ASSERT_TRUE(plat::test::Until([&] { return Out("interrupted").find("word at") != std::string::npos; }))
      << Out("interrupted") << Err("interrupted");
  ASSERT_EQ(getpgid(job.pid()), job.pid()) << "a process group of its own";
  ASSERT_FALSE(ProgramsOfTheRun().empty());
  ASSERT_EQ(kill(-job.pid(), SIGINT), 0);
  const auto code = job.Wait(plat::test::kEventDeadline);
  const std::vector<std::string> left = ProgramsOfTheRun();
  if (!code) job.Kill();
  EXPECT_EQ(code, 130) << Err("interrupted");
  EXPECT_EQ(left, std::vector<std::string>{}) << "the script ends after the reader";
  EXPECT_EQ(Err("interrupted"), "run: stopped by Ctrl+C: the reader has ended cleanly\n");
  EXPECT_LT(WordsSaid(Out("interrupted")), kLongDocumentWords) << "ended before the end of the text";
}

// The sizes a WAV file's header gives, against the file's own: "RIFF R,
// data D, file F".
std::string WavSizes(const std::string& path) {
  const std::string bytes = plat::test::ReadFileBytes(path);
  if (bytes.size() < 44) return "no header in " + std::to_string(bytes.size()) + " bytes";
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  return "RIFF " + std::to_string(u32(4)) + ", data " + std::to_string(u32(40)) + ", file " +
         std::to_string(bytes.size());
}

// Speech that cannot be written, the speech file or the whole run folder on
// a full disk: the job says so at once, in its first line (what, where, why),
// ends the reader and exits with 1; the file keeps the speech written until
// then as a whole WAV, whose header counts what it holds.
TEST_F(RunScript, HostileAFullDiskIsSaidAtOnceAndTheSpeechKeptWhole) {
  // In the test's own home, whose path is short: the run folder's sockets.
  const std::string small = std::string(getenv("HOME")) + "/full";
  fs::create_directories(small);
  plat::test::SmallFilesystem disk(small, 2048);  // 2 MB, where the test may mount a tmpfs
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs may be mounted here (" << disk.why() << ")";
  const std::string document = LongDocument();
  const struct Case {
    const char* what;
    Call call;
    std::string speech;
  } cases[] = {
      {"the speech file on it",
       {.more = {{"LECTAVO_AUDIO", "file:" + small + "/speech.wav"}}},
       small + "/speech.wav"},
      {"the run folder on it",
       {.unset = {"LECTAVO_AUDIO"}, .runDir = small + "/run"},
       small + "/run/speech.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run({document}, "full", c.call), 1) << Err("full");
    const std::string err = Err("full");
    EXPECT_TRUE(err.starts_with("run: the speech cannot be written to " + c.speech + ": cannot write " +
                                c.speech + ": No space left on device; the reader is ended"))
        << err;
    EXPECT_LT(WordsSaid(Out("full")), kLongDocumentWords / 4) << "ended at once, not at the end";
    EXPECT_EQ(Out("full").find("the speech is in"), std::string::npos) << Out("full");
    EXPECT_EQ(ProgramsOfTheRun(c.call.runDir.empty() ? runHome_ : c.call.runDir + "/home"),
              std::vector<std::string>{});
    const auto size = fs::file_size(c.speech);
    EXPECT_GT(size, 44u * 100) << "speech was written before";
    EXPECT_EQ(WavSizes(c.speech), "RIFF " + std::to_string(size - 8) + ", data " + std::to_string(size - 44) +
                                      ", file " + std::to_string(size));
    fs::remove_all(small + "/run");
    fs::remove(c.speech);
  }
}

// The job's end is the reader's: a job killed outright (SIGKILL) leaves no
// reader behind, which ends cleanly on the signal its job's end sends it
// (not on the first line it writes to the pipe whose reader is gone);
// Ctrl+\ (SIGQUIT) ends both as Ctrl+C does, with 131; Ctrl+Z (SIGTSTP)
// stops the reader with the job, and both go on together.
TEST_F(RunScript, HostileTheReaderEndsStopsAndGoesOnWithItsJob) {
  const std::string document = LongDocument();
  // A process's state as /proc shows it ('S', 'R', 'T' ...; 0 once gone).
  const auto state = [](const std::string& pid) {
    const std::string stat = plat::test::ReadFileBytes("/proc/" + pid + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
  };
  const auto readerPid = [&] {
    const std::vector<std::string> left = ProgramsOfTheRun();
    return left.size() == 1 ? left[0].substr(0, left[0].find(' ')) : std::string("none");
  };
  {
    SCOPED_TRACE("SIGKILL");
    // The reader left by its job comes to the test, which learns how it ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    plat::Process job = Start({document}, "killed", {.ownGroup = true});
    ASSERT_TRUE(plat::test::Until([&] { return WordsSaid(Out("killed")) > 0; })) << Err("killed");
    const std::string reader = readerPid();
    ASSERT_NE(reader, "none");
    ASSERT_TRUE(job.Kill(SIGKILL));
    EXPECT_EQ(job.Wait(plat::test::kEventDeadline), 128 + SIGKILL);
    int status = -1;
    EXPECT_TRUE(plat::test::Until([&] { return waitpid(pid_t(std::stol(reader)), &status, WNOHANG) > 0; }))
        << "the reader ends with its job";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "ended cleanly, not by " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "a status");
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_EQ(ProgramsOfTheRun(), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("SIGQUIT");
    plat::Process job = Start({document}, "quit", {.ownGroup = true});
    ASSERT_TRUE(plat::test::Until([&] { return WordsSaid(Out("quit")) > 0; })) << Err("quit");
    ASSERT_EQ(kill(-job.pid(), SIGQUIT), 0);
    EXPECT_EQ(job.Wait(plat::test::kEventDeadline), 131) << Err("quit");
    EXPECT_EQ(ProgramsOfTheRun(), std::vector<std::string>{});
    EXPECT_EQ(Err("quit"), "run: stopped by Ctrl+\\: the reader has ended cleanly\n");
    EXPECT_LT(WordsSaid(Out("quit")), kLongDocumentWords) << "ended before the end of the text";
  }
  {
    SCOPED_TRACE("SIGTSTP");
    plat::Process job = Start({document}, "stopped", {.ownGroup = true});
    ASSERT_TRUE(plat::test::Until([&] { return WordsSaid(Out("stopped")) > 0; })) << Err("stopped");
    const std::string reader = readerPid(), self = std::to_string(job.pid());
    ASSERT_NE(reader, "none");
    ASSERT_EQ(kill(-job.pid(), SIGTSTP), 0);
    EXPECT_TRUE(plat::test::Until([&] { return state(self) == 'T' && state(reader) == 'T'; }))
        << "the job " << state(self) << ", the reader " << state(reader);
    const auto logged = [&] { return WordsSaid(plat::test::ReadFileBytes(runDir_ + "/reader.log")); };
    const size_t words = logged();
    ASSERT_EQ(kill(-job.pid(), SIGCONT), 0);
    EXPECT_TRUE(plat::test::Until([&] { return state(self) != 'T' && state(reader) != 'T'; }))
        << "the job " << state(self) << ", the reader " << state(reader);
    EXPECT_TRUE(plat::test::Until([&] { return logged() > words; })) << "reads on";
    ASSERT_EQ(kill(-job.pid(), SIGINT), 0);
    EXPECT_EQ(job.Wait(plat::test::kEventDeadline), 130) << Err("stopped");
    EXPECT_EQ(Err("stopped"), "run: stopped by Ctrl+C: the reader has ended cleanly\n");
  }
  EXPECT_EQ(ProgramsOfTheRun(), std::vector<std::string>{});
  {
    SCOPED_TRACE("a reader without windows left in the run's home");
    plat::Process left =
        Start({"Lectavo", "-o", document, "-p", "-q"}, "left", {.more = {{"LECTAVO_LOG", "words"}}});
    ASSERT_TRUE(plat::test::Until([&] { return WordsSaid(Err("left")) > 0; })) << Err("left");
    const std::string pid = readerPid();
    EXPECT_EQ(Run({}, "refused"), 2) << Err("refused");
    EXPECT_NE(Err("refused").find("  process " + pid + " "), std::string::npos) << Err("refused");
    EXPECT_NE(Err("refused").find("(it has no window: kill " + pid + " (it ends cleanly on SIGTERM))"),
              std::string::npos)
        << Err("refused");
    EXPECT_EQ(Err("refused").find("tray menu"), std::string::npos) << "a reader without windows has none";
    ASSERT_TRUE(left.Kill(SIGTERM));
    EXPECT_EQ(left.Wait(plat::test::kEventDeadline), 0) << Err("left");
  }
}

// A mistyped document, program or voice is refused with a run: line before
// anything changes: the run's home (its settings, the registry with the
// chosen language) stays as it was.
TEST_F(RunScript, HostileMistakesAreRefusedBeforeAnythingChanges) {
  plat::test::WriteFileBytes(runHome_ + "/config/Lectavo/LectavoCfg.xml", "<LECTAVO />\n");
  fs::create_directories(lived_.Documents() + "/folder.rtf");
  plat::Registry(runHome_ + "/registry")
      .SetString(RegRoot::LocalMachine, u"SOFTWARE\\tarn\\Lectavo", u"language", u"polish");
  const auto before = Listing(runDir_);
  const struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string voice;
    std::vector<std::string> said;  // in the run: lines
  } cases[] = {
      {"a document that is not there",
       {"nosuchfile.rtf"},
       "",
       {"run: cannot read the document nosuchfile.rtf"}},
      {"a document in a folder that is not there",
       {"nosuchdir/x.rtf"},
       "",
       {"run: cannot read the document nosuchdir/x.rtf"}},
      {"a folder with a document's name",
       {lived_.Documents() + "/folder.rtf"},
       "",
       {"run: cannot read the document " + lived_.Documents() + "/folder.rtf"}},
      {"a file that is no document",
       {lived_.Home() + "/.profile"},
       "",
       {"is not a document the reader opens", "run: scripts/run --help lists what it takes"}},
      // Told there is no such document, and which kinds are read; the
      // programs are listed by --help, not here.
      {"a program it does not know",
       {"NoSuchProgram"},
       "",
       {"run: no such document: NoSuchProgram (the reader reads .doc, .rtf, .odt, .sxw and .txt files)\n",
        "run: no program or tool named NoSuchProgram", "scripts/run --help lists what it takes"}},
      {"a document without its kind that is not there",
       {"nosuchfile"},
       "",
       {"run: no such document: nosuchfile (the reader reads .doc, .rtf, .odt, .sxw and .txt files)\n"}},
      {"a name in a folder that is not there", {"nosuchdir/x"}, "", {"run: no such document: nosuchdir/x ("}},
      {"an option it does not have",
       {"-x"},
       "",
       {"run: -x is no option of scripts/run, nor a file; scripts/run --help lists what it takes"}},
      {"a voice it does not know", {}, "Nobody", {"run: no voice named Nobody"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> more;
    if (!c.voice.empty()) more.emplace_back("LECTAVO_VOICE", c.voice);
    EXPECT_EQ(Run(c.args, "mistake", {.more = more}), 2) << Err("mistake");
    const std::string err = Err("mistake");
    EXPECT_EQ(err.rfind("run: ", 0), 0u) << err;
    for (const std::string& words : c.said)
      EXPECT_NE(err.find(words), std::string::npos) << words << "\n" << err;
    EXPECT_EQ(err.find("KalemoCenter"), std::string::npos) << "no list of programs: " << err;
    EXPECT_EQ(Changes(before, Listing(runDir_)), "");
  }
}

// What scripts/run is given that needs no build is answered before anything
// is installed or built: -h and --help print its usage (the forms and the
// variables of its header) with status 0, and the programs it runs by name
// once the build is made; an option it does not have is refused as an option.
TEST_F(RunScript, TheUsageAndAnOptionItDoesNotHaveAreAnsweredBeforeTheBuild) {
  const std::string unbuilt = scratch_ / "unbuilt";
  const std::vector<std::string> usage = {"scripts/run FILE.doc|.rtf|.odt|.sxw|.txt",
                                          "scripts/run NAME [ARGS...]",
                                          "scripts/run -h | --help",
                                          "LECTAVO_VOICE=NAME",
                                          "LECTAVO_HEADLESS=1",
                                          "LECTAVO_AUDIO=WHERE",
                                          "LECTAVO_RUN_DIR=FOLDER",
                                          "LECTAVO_BUILD_DIR=FOLDER"};
  std::vector<std::string> withNames = usage;
  withNames.insert(withNames.end(), {"The programs and tools it runs by name", " Lectavo ", " KalemoCenter ",
                                     " lectavo-platform "});
  std::vector<std::string> unbuiltUsage = usage;
  unbuiltUsage.push_back("listed here once the build is made");
  const struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> args;
    std::string build;  // LECTAVO_BUILD_DIR, the test's build when empty
    int exit;
    std::vector<std::string> out;  // in what it prints
    std::string err;               // all it says on stderr
  } cases[] = {
      {"scripts/run --help", kRunScript, {"--help"}, "", 0, withNames, ""},
      {"scripts/run -h", kRunScript, {"-h"}, "", 0, withNames, ""},
      {"scripts/main-job --help", LECTAVO_MAIN_JOB, {"--help"}, "", 0, withNames, ""},
      {"scripts/run --help before the first build", kRunScript, {"--help"}, unbuilt, 0, unbuiltUsage, ""},
      {"scripts/run -x before the first build",
       kRunScript,
       {"-x"},
       unbuilt,
       2,
       {},
       "run: -x is no option of scripts/run, nor a file; scripts/run --help lists what it takes; nothing was "
       "changed\n"},
      {"scripts/main-job -x",
       LECTAVO_MAIN_JOB,
       {"-x"},
       "",
       2,
       {},
       "run: -x is no option of scripts/run, nor a file; scripts/run --help lists what it takes; nothing was "
       "changed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call call{.script = c.script};
    if (!c.build.empty()) call.more.emplace_back("LECTAVO_BUILD_DIR", c.build);
    EXPECT_EQ(Run(c.args, "asked", call), c.exit) << Err("asked");
    for (const std::string& words : c.out) {
      EXPECT_NE(Out("asked").find(words), std::string::npos) << words;
    }
    if (c.out.empty()) {
      EXPECT_EQ(Out("asked"), "");
    }
    EXPECT_EQ(Err("asked"), c.err);
    EXPECT_EQ(Out("asked").find("# "), std::string::npos) << "without the comment marks: " << Out("asked");
    EXPECT_FALSE(fs::exists(unbuilt)) << "nothing built";
    EXPECT_FALSE(fs::exists(runDir_)) << "no run folder made";
  }
}

// A name with a line end (or another control character) in it stays on its
// line: every run: line quotes it as a shell reads it back, whether the
// document is read or refused.
TEST_F(RunScript, HostileNamesWithLineEndsAreQuotedInTheirLines) {
  plat::test::WriteFileBytes(lived_.Documents() + "/new\nline.txt", "Ala ma kota.\n");
  const struct Case {
    const char* what;
    std::string name;
    int exit;
    std::string said;  // in what it prints, on one line
  } cases[] = {
      {"a document read", lived_.Documents() + "/new\nline.txt", 0, "run: $'new\\nline.txt' is read by "},
      {"a document that is not there", "no\nsuch.txt", 2, "run: cannot read the document $'no\\nsuch.txt' ("},
      {"a name that is nothing", "no\nthing", 2, "run: no such document: $'no\\nthing' ("},
      {"an option", "-\x1b[2J", 2, "run: $'-\\x1b[2J' is no option of scripts/run"},
      {"an empty name", "", 2, "run: no such document: '' ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run({c.name}, "quoted"), c.exit) << Err("quoted");
    const std::string shown = Out("quoted") + Err("quoted");
    EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
    // Every line is one of the job's or the reader's: none begins with the
    // rest of a name.
    for (size_t start = 0, end; start < shown.size(); start = end + 1) {
      end = std::min(shown.find('\n', start), shown.size());
      const std::string line = shown.substr(start, end - start);
      EXPECT_TRUE(line.empty() || line.starts_with("run: ") || line.starts_with("== ") ||
                  line.starts_with("word at ") || line.starts_with("message 107") || line.starts_with("tab "))
          << line;
      EXPECT_EQ(line.find('\x1b'), std::string::npos) << "no control character reaches the terminal";
    }
  }
}

// The main job never takes the run-time folder from under a program of the
// run that still runs, whatever the spelling of the run folder it is given
// (a link to it, a path through another folder, or through a folder that is
// not there and ".." after it): it names the program and how to end it, and
// changes nothing; the control center, still reachable, ends when asked to.
TEST_F(RunScript, HostileTheMainJobLeavesARunningControlCenterAloneUnderAnySpelling) {
  plat::Process center = Start({"KalemoCenter", "--action=run-stealth"}, "center");
  std::u16string program;
  ASSERT_TRUE(CenterRegistered(program)) << Err("center");
  // Its instance socket is the last of its run-time files it makes, and
  // made private to the user once it is bound.
  ASSERT_TRUE(plat::test::Until([&] {
    struct stat socket {};
    return stat((runHome_ + "/run/lectavo/KalemoCenter-ApplicationTargetWindow.sock").c_str(), &socket) ==
               0 &&
           (socket.st_mode & 0777) == 0600;
  }));
  const auto before = Listing(runHome_ + "/run");
  fs::create_symlink(runDir_, scratch_ / "link");
  fs::create_directories(scratch_ / "other");
  for (const std::string& spelling :
       {runDir_, scratch_ / "link", scratch_ / "other/../link/", scratch_ / "nosuch/../link/"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(Run({}, "job", {.runDir = spelling}), 2) << Err("job");
    EXPECT_NE(Err("job").find(std::to_string(center.pid())), std::string::npos) << Err("job");
    EXPECT_NE(Err("job").find("KalemoCenter --action=quit"), std::string::npos) << Err("job");
    EXPECT_EQ(Out("job").find("message 1073"), std::string::npos) << "nothing read";
    EXPECT_EQ(Changes(before, Listing(runHome_ + "/run")), "") << "its sockets and locks as they were";
    EXPECT_FALSE(fs::exists(scratch_ / "nosuch")) << "nothing made where the spelling passes";
  }
  EXPECT_EQ(QuitCenter(center), 0) << Err("center");
}

// Nothing the job does reaches the person's own folders or the system's
// temporary folder: not the look for the voice asked for among the staged
// ones (the espeak-ng stand-in among them, which could reach for a sound
// server and have it make its folders), not a voice it refuses, not the
// reading.
TEST_F(RunScript, NothingOutsideTheRunsHomeNotEvenToFindTheVoice) {
  const std::string own[] = {scratch_ / "own-home", scratch_ / "own-runtime", scratch_ / "own-tmp"};
  for (const std::string& folder : own) fs::create_directories(folder);
  fs::permissions(own[1], fs::perms::owner_all);
  const auto soundServersFolders = [] {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/tmp", ec))
      if (entry.path().filename().string().starts_with("pulse-")) found.push_back(entry.path());
    return found;
  };
  const auto before = soundServersFolders();
  const struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string voice;
    int exit;
  } cases[] = {
      {"a voice that is not staged", {}, "Nobody", 2},
      {"the sample", {}, "", 0},
      {"a document, a voice asked for", {LongDocument()}, "Torvin", 130},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    Call call{.more = {{"HOME", own[0]}, {"XDG_RUNTIME_DIR", own[1]}, {"TMPDIR", own[2]}},
              .ownGroup = true,
              .unset = {"XDG_CONFIG_HOME"}};
    if (!c.voice.empty()) call.more.emplace_back("LECTAVO_VOICE", c.voice);
    const std::string tag = "own" + std::to_string(i);
    plat::Process job = Start(c.args, tag, call);
    // The long document is read until words are heard, then ended.
    if (c.exit == 130) {
      EXPECT_TRUE(plat::test::Until([&] { return Out(tag).find("word at") != std::string::npos; }))
          << Err(tag);
      EXPECT_EQ(kill(-job.pid(), SIGINT), 0);
    }
    EXPECT_EQ(Finish(job), c.exit) << Err(tag);
    for (const std::string& folder : own) {
      std::vector<std::string> made;
      for (const auto& [path, entry] : Listing(folder)) made.push_back(path);
      EXPECT_EQ(made, std::vector<std::string>{}) << folder;
    }
    EXPECT_EQ(soundServersFolders(), before) << "/tmp";
  }
}

// Document names as they are: one that begins with a dash is a file name,
// never a switch, and the kind is taken in any case of its letters. Text or
// RTF saved with a .doc name is read as what it is.
TEST_F(RunScript, HostileDocumentNamesAreReadAsTheyAre) {
  plat::test::WriteFileBytes(lived_.Documents() + "/-o.rtf", "{\\rtf1\\ansi Ala ma kota.\\par}");
  plat::test::WriteFileBytes(lived_.Documents() + "/UPPER.Rtf", "{\\rtf1\\ansi Kot ma Al\\'ea.\\par}");
  plat::test::WriteFileBytes(lived_.Documents() + "/text.doc", "Ala ma kota.\r\nKot ma Al\xc4\x99.\r\n");
  plat::test::WriteFileBytes(lived_.Documents() + "/rtf.doc", "{\\rtf1\\ansi Ala ma kota.\\par}");
  const std::string names[] = {"-o.rtf", "UPPER.Rtf", "text.doc", "rtf.doc"};
  std::vector<Job> jobs;
  for (const std::string& name : names) jobs.push_back({{name}, {.folder = lived_.Documents()}});
  const auto codes = SideBySide("name", jobs);
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string tag = "name" + std::to_string(i);
    EXPECT_EQ(codes[i], 0) << Err(tag);
    EXPECT_NE(Out(tag).find("run: " + names[i] + " is read by "), std::string::npos) << Out(tag) << Err(tag);
    EXPECT_NE(Out(tag).find("message 1074"), std::string::npos) << Out(tag);
    EXPECT_GE(WordsSaid(Out(tag)), 3u) << Out(tag);
  }
}

// A document the reader cannot open ends the job with the reader's own
// message as a run: line and a status that is not 0, as does a reader that
// has not started reading within the job's bound; no reader is left, and
// nothing is spoken. A file named .doc that is no Word document (random
// bytes, a compound file cut short or without a Word stream) or a Word
// document that cannot be read (encrypted, no piece table) is refused as one
// named .odt that is no OpenDocument is, with the converter's reason; an old
// Write document is refused as a format not read, never read as text for the
// question the headless reader answers yes; a text of blanks alone, in any
// encoding, has no text to read as an empty one has.
TEST_F(RunScript, HostileDocumentsTheReaderCannotOpenEndTheJob) {
  plat::test::WriteFileBytes(lived_.Documents() + "/notdoc.odt", "Ala ma kota, ale to nie jest ODT.\n");
  plat::test::WriteFileBytes(lived_.Documents() + "/empty.txt", "");
  plat::test::WriteFileBytes(lived_.Documents() + "/empty.rtf", "");
  // The converters' own fixture of an encrypted Word document.
  fs::copy_file(
      fs::path(LECTAVO_MAIN_JOB).parent_path().parent_path() / "converters/tests/fixtures/encrypted.doc",
      lived_.Documents() + "/encrypted.doc");
  for (const char* sample : {"random", "cutheader", "workbook", "nopieces", "write"}) {
    std::string bytes;
    ASSERT_TRUE(convgen::SampleDocument(sample, bytes));
    plat::test::WriteFileBytes(lived_.Documents() + "/" + sample + ".doc", bytes);
  }
  // Blanks, tabs, line ends, the no-break, ideographic and em spaces and the
  // line separator, in UTF-8, then with the mark of UTF-16 LE.
  const std::u16string blanks = u" \t\r\n \u00a0\u3000\u2003\u2028\n";
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : blanks) utf16 += {char(c & 0xFF), char(c >> 8)};
  plat::test::WriteFileBytes(lived_.Documents() + "/blanks.txt", plat::U16ToUtf8(blanks));
  plat::test::WriteFileBytes(lived_.Documents() + "/blanks16.txt", utf16);
  // A build whose reader starts and never reads: links to the real build's
  // tools and voices, and a fake in place of the staged reader.
  const std::string stalled = scratch_ / "stalled";
  fs::create_directories(stalled + "/stage");
  fs::create_directory_symlink(LECTAVO_BUILD_DIR "/bin", stalled + "/bin");
  fs::create_directory_symlink(LECTAVO_STAGE "/voices", stalled + "/stage/voices");
  plat::test::WriteFileBytes(
      stalled + "/stage/Lectavo",
      "#!/bin/sh\n# Stands in for the reader: it starts and never reads.\nexec sleep 600\n");
  fs::permissions(stalled + "/stage/Lectavo", fs::perms::owner_all);
  // The converter's reason in the run's language, which the locale chooses:
  // English for the documents refused.
  const std::pair<std::string, std::string> english = {"LC_ALL", "C.UTF-8"};
  const std::string notReadable =
      "run: Reason: The document is damaged or is not what its name says, "
      "or reading it failed part of the way through.\n";
  const struct Case {
    const char* what;
    std::string document;
    std::vector<std::pair<std::string, std::string>> more;
    std::string said;  // the run: lines, or the start of the first
  } cases[] = {
      {"a file named .odt that is no ODT",
       "notdoc.odt",
       {english},
       "run: The document notdoc.odt could not be opened.\n" + notReadable},
      {"random bytes named .doc",
       "random.doc",
       {english},
       "run: The document random.doc could not be opened.\n" + notReadable},
      {"a .doc cut within its header",
       "cutheader.doc",
       {english},
       "run: The document cutheader.doc could not be opened.\n" + notReadable},
      {"a compound file without a Word stream named .doc",
       "workbook.doc",
       {english},
       "run: The document workbook.doc could not be opened.\n" + notReadable},
      {"an encrypted Word document",
       "encrypted.doc",
       {english},
       "run: The document encrypted.doc could not be opened.\n" + notReadable},
      {"a Word document without a piece table",
       "nopieces.doc",
       {english},
       "run: The document nopieces.doc could not be opened.\n" + notReadable},
      {"an old Write document named .doc",
       "write.doc",
       {english},
       "run: The document write.doc could not be opened.\nrun: Reason: The document's format is not "
       "recognised, its version is not supported, or it is damaged.\n"},
      {"a .txt of blanks alone",
       "blanks.txt",
       {},
       "run: the reader finds no text to read in " + lived_.Documents() + "/blanks.txt\n"},
      {"a UTF-16 .txt of blanks alone",
       "blanks16.txt",
       {},
       "run: the reader finds no text to read in " + lived_.Documents() + "/blanks16.txt\n"},
      {"an empty .txt",
       "empty.txt",
       {},
       "run: the reader finds no text to read in " + lived_.Documents() + "/empty.txt"},
      {"an empty .rtf",
       "empty.rtf",
       {},
       "run: the reader finds no text to read in " + lived_.Documents() + "/empty.rtf"},
      {"a reader that does not start reading",
       "empty.txt",
       {{"LECTAVO_BUILD_DIR", stalled}, {"LECTAVO_RUN_START_SECONDS", "1"}},
       "run: the reader has not started reading " + lived_.Documents() +
           "/empty.txt within 1 s; it was ended"},
  };
  std::vector<Job> jobs;
  for (const Case& c : cases) jobs.push_back({{lived_.Documents() + "/" + c.document}, {.more = c.more}});
  const auto codes = SideBySide("cannot", jobs);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string tag = "cannot" + std::to_string(i);
    EXPECT_EQ(codes[i], 1) << Err(tag);
    EXPECT_EQ(Err(tag).rfind(c.said, 0), 0u) << Err(tag);
    EXPECT_EQ(Out(tag).find("message 1073"), std::string::npos) << Out(tag);
    EXPECT_EQ(WordsSaid(Out(tag)), 0u) << Out(tag);
    EXPECT_EQ(ProgramsOfTheRun(runDir_ + std::to_string(i) + "/home"), std::vector<std::string>{});
  }
}

// One main job a run folder at a time: a second one, started with the first
// or while the first reads, is refused with a run: line naming the first,
// and changes nothing of it.
TEST_F(RunScript, HostileSecondJobInTheSameRunFolderIsRefused) {
  const std::string resolved = fs::weakly_canonical(runDir_);
  {
    plat::test::WriteFileBytes(lived_.Documents() + "/a.txt", "Ala ma kota.\n");
    plat::Process jobs[] = {Start({lived_.Documents() + "/a.txt"}, "together0"),
                            Start({lived_.Documents() + "/a.txt"}, "together1")};
    std::optional<int> codes[2];
    for (int i = 0; i < 2; ++i) codes[i] = Finish(jobs[i]);
    const int refused = codes[0] == 2 ? 0 : 1, read = 1 - refused;
    const std::string tag = "together" + std::to_string(refused);
    EXPECT_EQ(codes[refused], 2) << Err(tag);
    EXPECT_EQ(codes[read], 0) << Err("together" + std::to_string(read));
    EXPECT_EQ(Err(tag).rfind("run: another main job runs in " + resolved + ": process " +
                                 std::to_string(jobs[read].pid()) + " (",
                             0),
              0u)
        << Err(tag);
  }
  plat::Process first = Start({LongDocument()}, "first", {.ownGroup = true});
  ASSERT_TRUE(plat::test::Until([&] { return Out("first").find("word at") != std::string::npos; }))
      << Err("first");
  // What a second job would change: the home it makes anew (a file put in
  // it goes), the voice it names in the settings, the log it empties.
  plat::test::WriteFileBytes(runHome_ + "/Documents/mine.txt", "Ala ma kota.\n");
  const auto logBefore = fs::file_size(runDir_ + "/reader.log");
  EXPECT_EQ(Run({}, "second", {.more = {{"LECTAVO_VOICE", "Torvin"}}}), 2) << Err("second");
  EXPECT_NE(Err("second").find("process " + std::to_string(first.pid()) + " ("), std::string::npos)
      << Err("second");
  EXPECT_TRUE(fs::exists(runHome_ + "/Documents/mine.txt")) << "the first job's home, as it was";
  EXPECT_EQ(plat::test::ReadFileBytes(runHome_ + "/config/Lectavo/LectavoCfg.xml").find("Torvin"),
            std::string::npos)
      << "the first job's voice";
  const std::string log = plat::test::ReadFileBytes(runDir_ + "/reader.log");
  EXPECT_GE(log.size(), logBefore) << "the first job's log, never emptied";
  EXPECT_EQ(log.find('\0'), std::string::npos);
  ASSERT_EQ(kill(-first.pid(), SIGINT), 0);
  EXPECT_EQ(first.Wait(plat::test::kEventDeadline), 130) << Err("first");
  EXPECT_LT(WordsSaid(Out("first")), kLongDocumentWords) << "ended before the end of the text";
}

// The run folder is where the main job makes the run's home anew, and where a
// program by name takes it as its home: one whose home would be the user's own
// is refused, with status 2 and nothing changed, under every spelling: the
// user's home (as it is, with a slash, through a link) or a folder that holds
// it (the folder of the users' homes, and two levels up, whose home is that
// folder again), and a run folder whose home the job did not make (a folder
// of the user's, a link to one, a file). A real folder of the user's is there
// each time and stays whole. The job's own home carries its mark, is made
// anew by the main job and kept by a program by name.
TEST_F(RunScript, HostileRunFoldersWhoseHomeIsTheUsersAreRefusedAndLeftWhole) {
  // The user's folders: a system of their own, with the folder of the users'
  // homes, the user's home (with a folder named "home" in it) and another
  // user's; a project whose "home" is theirs; links, and a file named home.
  const std::string user = fs::weakly_canonical(scratch_ / "user").string();
  const std::string system = user + "/system", me = system + "/home/me";
  plat::test::WriteFileBytes(me + "/Documents/thesis.txt", "Rozdział pierwszy.\n");
  plat::test::WriteFileBytes(me + "/home/notes.txt", "Zakupy.\n");
  plat::test::WriteFileBytes(system + "/home/other/Documents/letter.txt", "Drogi Janie.\n");
  plat::test::WriteFileBytes(user + "/project/home/Documents/thesis.txt", "Wersja druga.\n");
  fs::create_directories(user + "/linked");
  fs::create_directory_symlink(me + "/Documents", user + "/linked/home");
  plat::test::WriteFileBytes(user + "/filed/home", "Plik, nie folder.\n");
  fs::create_directory_symlink(me, user + "/to-me");
  const std::string isHome = "run: the run folder " + me + " is your home: ";
  const std::string holdsHome = " holds your home " + me + ": ";
  const std::string notMade =
      "the main job did not make it, and neither removes nor uses it; nothing was changed";
  const struct Case {
    const char* what;
    std::string runDir;
    std::string said;  // the first line, or its start
  } cases[] = {
      {"the user's home", me, isHome},
      {"the user's home with a slash", me + "/", isHome},
      {"a link to the user's home", user + "/to-me", isHome},
      {"the folder of the users' homes", me + "/..", "run: the run folder " + system + "/home" + holdsHome},
      {"two levels up from the user's home", me + "/../..", "run: the run folder " + system + holdsHome},
      {"a home of the user's in a project", user + "/project",
       "run: the run's home " + user +
           "/project/home carries no mark of the job's (.lectavo-run-home): " + notMade},
      {"a home that is a link to the user's documents", user + "/linked",
       "run: the run's home " + user + "/linked/home is a link: " + notMade},
      {"a home that is a file of the user's", user + "/filed",
       "run: the run's home " + user + "/filed/home is no folder: " + notMade},
  };
  const auto before = Listing(user);
  ASSERT_GT(before.size(), 15u) << "the user's folders";
  for (const Case& c : cases)
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"lectavo-platform"}}) {
      SCOPED_TRACE(std::string(c.what) + (args.empty() ? ", the main job" : ", a program by name"));
      EXPECT_EQ(Run(args, "refused", {.more = {{"HOME", me}}, .runDir = c.runDir}), 2) << Err("refused");
      const std::string err = Err("refused");
      EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << "two lines: " << err;
      EXPECT_NE(err.find("nothing was changed"), std::string::npos) << err;
      EXPECT_EQ(Out("refused"), "");
      EXPECT_EQ(Changes(before, Listing(user)), "");
    }

  // The job's own home: made with the job's mark, kept by a program by name,
  // made anew by the main job.
  EXPECT_EQ(Run({}, "made"), 0) << Err("made");
  EXPECT_TRUE(fs::is_regular_file(runHome_ + "/.lectavo-run-home"));
  plat::test::WriteFileBytes(runHome_ + "/Documents/left.txt", "Ala ma kota.\n");
  EXPECT_EQ(Run({"lectavo-platform"}, "kept"), 0) << Err("kept");
  EXPECT_TRUE(fs::exists(runHome_ + "/Documents/left.txt")) << "kept by a program by name";
  EXPECT_EQ(Run({}, "anew"), 0) << Err("anew");
  EXPECT_FALSE(fs::exists(runHome_ + "/Documents/left.txt")) << "made anew by the main job";
  EXPECT_TRUE(fs::is_regular_file(runHome_ + "/.lectavo-run-home"));
  EXPECT_EQ(Changes(before, Listing(user)), "");
}

// The system's root as the run folder ("/", "//": LECTAVO_RUN_DIR="$DIR/"
// with DIR unset) would take /home, the folder of every user's home, for the
// run's home: it is refused with status 2, and the users' homes stay whole.
// It is tried in a mount namespace of its own whose /home is a small file
// system holding the users' homes, so that nothing reaches the machine's own.
TEST_F(RunScript, HostileTheRootAsTheRunFolderIsRefusedAndTheUsersHomesLeftWhole) {
  // Run in the namespace: it lists /home before and after the job ($0), and
  // ends with the job's status (97 when no file system can be mounted there).
  const std::string script =
      "mount -t tmpfs -o size=1m tmpfs /home || exit 97\n"
      "mkdir -p /home/me/Documents /home/other && echo Rozdzial >/home/me/Documents/thesis.txt &&\n"
      "  echo List >/home/other/letter.txt || exit 98\n"
      "list() { find /home -printf '%P %y %s %m %T@\\n' | sort; }\n"
      "list >\"$TAG.before\"\n"
      "\"$0\" >\"$TAG.out\" 2>\"$TAG.err\" </dev/null\n"
      "code=$?\n"
      "list >\"$TAG.after\"\n"
      "exit $code\n";
  for (const std::string root : {"/", "//"}) {
    SCOPED_TRACE(root);
    const Call call{.more = {{"HOME", "/home/me"}}, .runDir = root};
    std::vector<std::string> argv = {"unshare", "--mount", "--propagation", "private", "env"};
    for (const std::string& name : Unset(call)) argv.insert(argv.end(), {"-u", name});
    for (const auto& [name, value] : JobVariables(call)) argv.push_back(name + "=" + value);
    argv.insert(argv.end(), {"TAG=" + scratch_ / "root", "/bin/sh", "-c", script, LECTAVO_MAIN_JOB});
    std::string error;
    auto job = plat::Process::Start(argv, {}, &error);
    if (!job) GTEST_SKIP() << "no mount namespace here: " << error;
    const auto code = Finish(*job);
    if (code == 97) GTEST_SKIP() << "no file system may be mounted on /home in a mount namespace here";
    EXPECT_EQ(code, 2) << Err("root");
    EXPECT_EQ(Err("root"),
              "run: the run folder is the root of the system, /: its home would be /home, where the users' "
              "homes are\n"
              "run: choose a run folder of the run's own (LECTAVO_RUN_DIR; default build/run); nothing was "
              "changed\n");
    const std::string homes = plat::test::ReadFileBytes(scratch_ / "root.before");
    EXPECT_NE(homes.find("me/Documents/thesis.txt f 9 "), std::string::npos) << homes;
    EXPECT_EQ(plat::test::ReadFileBytes(scratch_ / "root.after"), homes);
  }
}

// The run folder where the job cannot make or use what it needs is said with
// why, before anything runs: one too long for the reader's instance socket in
// its home (a Unix socket's path holds 107 bytes) with the length a folder may
// have, nothing made; one under a read-only mount with the error of making it.
TEST_F(RunScript, HostileRunFoldersTheJobCannotMakeOrUseAreSaidWithWhy) {
  const std::string home = fs::weakly_canonical(getenv("HOME")).string();
  const std::string tooLong = home + "/" + std::string(80, 'x');
  EXPECT_EQ(Run({}, "long", {.runDir = tooLong}), 2) << Err("long");
  const std::string socket = tooLong + "/home/run/lectavo/ONLY_ONE_KALEMO_HOME.sock";
  EXPECT_EQ(Err("long"), "run: the run folder " + tooLong +
                             " is too long for the reader's instance socket in its home, " + socket + ": " +
                             std::to_string(socket.size()) +
                             " bytes, where a Unix socket's path has 107\n"
                             "run: choose a run folder of at most " +
                             std::to_string(107 - (socket.size() - tooLong.size())) +
                             " bytes (LECTAVO_RUN_DIR; default build/run); nothing was changed\n");
  EXPECT_EQ(Out("long"), "");
  EXPECT_FALSE(fs::exists(tooLong)) << "nothing made";

  const std::string readOnly = home + "/ro";
  fs::create_directories(readOnly);
  plat::test::SmallFilesystem disk(readOnly, 64, /*readOnly=*/true);
  if (!disk.mounted()) GTEST_SKIP() << "no read-only file system may be mounted here (" << disk.why() << ")";
  EXPECT_EQ(Run({}, "ro", {.runDir = readOnly + "/run"}), 1) << Err("ro");
  EXPECT_EQ(Err("ro"), "run: cannot make the run folder " + readOnly + "/run: Read-only file system\n");
  EXPECT_EQ(Out("ro"), "");
}

// A signal of another's to the reader while it reads (an administrator's
// kill, a logout) ends it cleanly, but before the document was read: the
// job says so, with status 1 and never where the speech is, without windows
// and with them.
TEST_F(RunScript, TheReaderEndedByAnothersSignalWhileItReadsHasNotReadTheDocument) {
  const std::string document = LongDocument();
  plat::test::XDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  const struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> more;
  } cases[] = {
      {"without windows", {}},
      {"with a window",
       {{"LECTAVO_HEADLESS", "0"}, {"DISPLAY", desktop.display()}, {"LECTAVO_ANSWERS", "*:ok"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tag = c.more.empty() ? "headless" : "window";
    plat::Process job = Start({document}, tag, {.more = c.more, .ownGroup = true});
    ASSERT_TRUE(plat::test::Until([&] { return WordsSaid(Out(tag)) > 0; })) << Err(tag);
    const std::vector<std::string> reader = ProgramsOfTheRun();
    ASSERT_EQ(reader.size(), 1u) << testing::PrintToString(reader);
    ASSERT_EQ(kill(pid_t(std::stol(reader[0])), SIGTERM), 0);
    EXPECT_EQ(Finish(job), 1) << Err(tag);
    EXPECT_EQ(Err(tag), "run: the reader was ended by SIGTERM before the document was read; its log is " +
                            fs::weakly_canonical(runDir_).string() + "/reader.log\n");
    EXPECT_EQ(Out(tag).find("the speech is in"), std::string::npos) << Out(tag);
    EXPECT_EQ(Out(tag).find("reading finished"), std::string::npos) << Out(tag);
    EXPECT_LT(WordsSaid(Out(tag)), kLongDocumentWords);
    EXPECT_EQ(ProgramsOfTheRun(), std::vector<std::string>{});
  }
}

// The user's own LECTAVO_LOG, whatever channels it names (one the docs name,
// several, all of them), leaves the job following the reading: the sample is
// read, said and done.
TEST_F(RunScript, TheReadingIsFollowedWhateverChannelsTheUserAsksFor) {
  const std::string channels[] = {"speech", "speech jobs", "jobs,speech", "all"};
  std::vector<Job> jobs;
  for (const std::string& asked : channels) jobs.push_back({{}, {.more = {{"LECTAVO_LOG", asked}}}});
  const auto codes = SideBySide("channels", jobs);
  for (size_t i = 0; i < std::size(channels); ++i) {
    SCOPED_TRACE(channels[i]);
    const std::string tag = "channels" + std::to_string(i);
    EXPECT_EQ(codes[i], 0) << Err(tag);
    EXPECT_NE(Out(tag).find("run: czytanka.rtf is read by Lirae"), std::string::npos) << Out(tag);
    EXPECT_NE(Out(tag).find("message 1074: reading finished"), std::string::npos) << Out(tag);
    EXPECT_NE(Out(tag).find("== the speech is in "), std::string::npos) << Out(tag);
  }
}

// A reader that will not end on SIGTERM, nor a process it started in its
// group, is killed with its group at once at a second Ctrl+C, while the job
// waits for it to end: the job says so in its one line, with Ctrl+C's
// status, and no process of the run is left. A fake stands in for the staged
// reader: it ignores SIGTERM, as the child it starts does, notes each it gets,
// and never ends of itself.
TEST_F(RunScript, HostileAReaderThatWillNotEndIsKilledWithItsGroupAtASecondCtrlC) {
  const std::string stubborn = scratch_ / "stubborn";
  fs::create_directories(stubborn + "/stage");
  fs::create_directory_symlink(LECTAVO_BUILD_DIR "/bin", stubborn + "/bin");
  fs::create_directory_symlink(LECTAVO_STAGE "/voices", stubborn + "/stage/voices");
  plat::test::WriteFileBytes(stubborn + "/stage/Lectavo",
                             "#!/bin/sh\n"
                             "# Stands in for the reader: it will not end on SIGTERM, nor will its child.\n"
                             "trap '' TERM\n"
                             "sleep 600 &\n"
                             "trap 'echo asked >>\"$HOME/asked\"' TERM\n"
                             "echo started >\"$HOME/started\"\n"
                             "while :; do wait; done\n");
  fs::permissions(stubborn + "/stage/Lectavo", fs::perms::owner_all);
  plat::Process job = Start({lived_.Documents() + "/a.txt"}, "stubborn",
                            {.more = {{"LECTAVO_BUILD_DIR", stubborn}}, .ownGroup = true});
  ASSERT_TRUE(plat::test::Until([&] { return fs::exists(runHome_ + "/started"); })) << Err("stubborn");
  ASSERT_EQ(ProgramsOfTheRun().size(), 2u) << "the reader and its child";
  ASSERT_EQ(kill(-job.pid(), SIGINT), 0);
  ASSERT_TRUE(plat::test::Until([&] { return fs::exists(runHome_ + "/asked"); })) << "asked to end";
  ASSERT_EQ(kill(-job.pid(), SIGINT), 0);
  EXPECT_EQ(Finish(job), 130) << Err("stubborn");
  EXPECT_EQ(Err("stubborn"),
            "run: stopped by Ctrl+C: the reader had not ended on SIGTERM; it was killed at Ctrl+C\n");
  EXPECT_EQ(plat::test::ReadFileBytes(runHome_ + "/asked"), "asked\n") << "once";
  EXPECT_TRUE(plat::test::Until([&] { return ProgramsOfTheRun().empty(); }))
      << testing::PrintToString(ProgramsOfTheRun());
  for (const std::string& left : ProgramsOfTheRun()) kill(pid_t(std::stol(left)), SIGKILL);
}

// scripts/build on a build with nothing to do says nothing, on a terminal
// (where it shows its progress in a line of its own) as through a pipe: no
// "no work to do", no line of the globbed folders checked again. A build with
// work shows its progress and its steps' messages. A small project of CMake
// and Ninja stands for the tree's build, with a folder globbed as the tree's
// are.
TEST(BuildScript, AWarmBuildSaysNothingOnATerminalOrThroughAPipe) {
  plat::test::ScratchFolder scratch;
  const std::string project = scratch / "project", build = scratch / "build";
  fs::create_directories(project + "/parts");
  plat::test::WriteFileBytes(project + "/parts/a.txt", "a\n");
  plat::test::WriteFileBytes(
      project + "/CMakeLists.txt",
      "cmake_minimum_required(VERSION 3.20)\nproject(warm NONE)\n"
      "file(GLOB parts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/parts/*.txt)\n"
      "add_custom_command(OUTPUT made.txt COMMAND ${CMAKE_COMMAND} -E echo step-said-this\n"
      "  COMMAND ${CMAKE_COMMAND} -E cat ${parts} > made.txt DEPENDS ${parts})\n"
      "add_custom_target(made ALL DEPENDS made.txt)\n");
  int code = -1;
  const std::string configured =
      plat::test::CaptureOutput("cmake -S '" + project + "' -B '" + build + "' -G Ninja 2>&1", &code);
  ASSERT_EQ(code, 0) << configured;
  const std::string script = fs::path(LECTAVO_MAIN_JOB).parent_path() / "build";
  const std::vector<std::pair<std::string, std::string>> variables = {{"LECTAVO_BUILD_DIR", build},
                                                                      {"LECTAVO_JOBS", "1"}};
  const auto onTerminal = [&] {
    OnTerminal job({script}, variables, {"LECTAVO_TARGET"});
    EXPECT_EQ(job.Wait(), 0) << job.screen();
    return job.screen();
  };
  const auto throughAPipe = [&] {
    const std::string shown = plat::test::CaptureOutput(
        "LECTAVO_BUILD_DIR='" + build + "' LECTAVO_JOBS=1 '" + script + "' 2>&1 </dev/null", &code);
    EXPECT_EQ(code, 0) << shown;
    return shown;
  };
  const struct Case {
    const char* what;
    std::function<std::string()> run;
  } ways[] = {{"on a terminal", onTerminal}, {"through a pipe", throughAPipe}};
  for (const Case& way : ways) {
    SCOPED_TRACE(way.what);
    plat::test::WriteFileBytes(project + "/parts/a.txt", std::string(way.what) + "\n");
    const std::string cold = way.run();
    EXPECT_NE(cold.find("step-said-this"), std::string::npos) << cold;
    EXPECT_NE(cold.find("build: "), std::string::npos) << "its progress: " << cold;
    EXPECT_EQ(way.run(), "") << "warm";
  }
}

// scripts/setup asks dpkg once for every package listed, and still tells
// the missing ones from the installed.
TEST(Setup, AsksDpkgOnceForAllThePackages) {
  plat::test::ScratchFolder scratch;
  const std::string setup = fs::path(LECTAVO_MAIN_JOB).parent_path() / "setup";
  fs::create_directories(scratch / "bin");
  // A fake counting wrapper in place of dpkg-query: it notes each call and
  // asks the real one.
  plat::test::WriteFileBytes(scratch / "bin/dpkg-query",
                             "#!/bin/sh\necho call >>\"$CALLS\"\nexec /usr/bin/dpkg-query \"$@\"\n");
  // Fakes in place of sudo and apt-get: the installing itself is not tried,
  // only what would be installed is noted.
  plat::test::WriteFileBytes(scratch / "bin/sudo", "#!/bin/sh\nexec \"$@\"\n");
  plat::test::WriteFileBytes(scratch / "bin/apt-get", "#!/bin/sh\necho \"apt-get $*\" >>\"$CALLS.apt\"\n");
  for (const char* name : {"dpkg-query", "sudo", "apt-get"})
    fs::permissions(scratch / ("bin/" + std::string(name)), fs::perms::owner_all);
  // The real script beside a list of its own: what is installed here, and
  // one name no package has.
  fs::create_directories(scratch / "scripts");
  fs::copy_file(setup, scratch / "scripts/setup");
  const struct Case {
    const char* what;
    std::string list;
    int calls;
    std::string installing;  // what the script says it installs, empty: nothing
  } cases[] = {
      {"the project's list, all installed here",
       plat::test::ReadFileBytes(fs::path(setup).parent_path() / "packages.txt"), 1, ""},
      {"one not installed", "coreutils\nlectavo-no-such-package # a comment\nbash\n", 1,
       "setup: installing lectavo-no-such-package\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::test::WriteFileBytes(scratch / "scripts/packages.txt", c.list);
    fs::remove(scratch / "calls");
    int code = -1;
    const std::string out =
        plat::test::CaptureOutput("PATH='" + scratch / "bin" + "':\"$PATH\" CALLS='" + scratch / "calls" +
                                      "' '" + scratch / "scripts/setup" + "' 2>&1",
                                  &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out, c.installing);
    const std::string calls = plat::test::ReadFileBytes(scratch / "calls");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), c.calls) << "dpkg-query calls";
  }
}

}  // namespace
