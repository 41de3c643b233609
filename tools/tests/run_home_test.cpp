// scripts/run as a person runs it from a home that is already lived in (the
// script scripts/run runs once the build is made): the main job and the
// programs run by name keep to the run's own home (HOME, every XDG folder, the
// registry, the run-time folder), and the person's own folders stay exactly
// as they were; the run's registry holds the staged products as their
// installers record them, so that the control center lists them. Their own
// home only when asked for by name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "center/app/configuration.h"
#include "center/app/products.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/testing/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/testing/user_folders.h"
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

  // Starts scripts/main-job with `args` as the person of the lived-in home
  // runs scripts/run, without a desktop, with the variables `more` too; what
  // it prints goes to files named by `tag`. With `ownGroup` in a process
  // group of its own, as a terminal's foreground job is, so that a Ctrl+C can
  // be sent to the whole group.
  plat::Process Start(const std::vector<std::string>& args, const std::string& tag,
                      const std::vector<std::pair<std::string, std::string>>& more = {},
                      bool ownGroup = false) {
    plat::ProcessOptions options;
    options.environment = lived_.Environment();
    options.environment.insert(options.environment.end(),
                               {{"LECTAVO_BUILD_DIR", LECTAVO_BUILD_DIR},
                                {"LECTAVO_RUN_DIR", runDir_},
                                {"LECTAVO_HEADLESS", "1"},
                                {"LECTAVO_AUDIO", "file:" + scratch_ / "speech.wav"},
                                {"DISPLAY", ""},
                                {"WAYLAND_DISPLAY", ""},
                                // The control center's update check goes to a closed local port.
                                {"all_proxy", "http://127.0.0.1:9"},
                                {"no_proxy", "127.0.0.1,localhost,::1"}});
    options.environment.emplace_back("TAG", scratch_ / tag);
    // The person's own registry is the one in their settings folder, and
    // their own home is not asked for unless `more` asks for it.
    std::vector<std::string> argv = {"env", "-u",           "TARN_REGISTRY_ROOT", "-u", "LECTAVO_RUN_HOME",
                                     "-u",  "LECTAVO_VOICE"};
    // setsid makes the group in place (the test's child leads none), so the
    // process started is the script's.
    if (ownGroup) argv.insert(argv.begin(), "setsid");
    for (const auto& [name, value] : more) argv.push_back(name + "=" + value);
    argv.insert(argv.end(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$TAG.out\" 2>\"$TAG.err\" </dev/null",
                             LECTAVO_MAIN_JOB});
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    auto process = plat::Process::Start(argv, options, &error);
    if (!process) throw std::runtime_error(error);
    return std::move(*process);
  }
  std::optional<int> Run(const std::vector<std::string>& args, const std::string& tag,
                         const std::vector<std::pair<std::string, std::string>>& more = {}) {
    plat::Process process = Start(args, tag, more);
    const auto code = process.Wait(plat::test::kEventDeadline);
    if (!code) process.Kill();
    return code;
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
  // The processes whose home is the run's: the programs of the run still
  // running, each as "PID NAME".
  std::vector<std::string> ProgramsOfTheRun() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream environ(entry.path() / "environ", std::ios::binary);
      const std::string variables((std::istreambuf_iterator<char>(environ)),
                                  std::istreambuf_iterator<char>());
      const std::string nul(1, '\0');
      if ((nul + variables).find(nul + "HOME=" + runHome_ + nul) == std::string::npos) continue;
      std::ifstream comm(entry.path() / "comm");
      std::string name;
      std::getline(comm, name);
      found.push_back(pid + " " + name);
    }
    return found;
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
    EXPECT_EQ(Run(c.args, "real", {{"LECTAVO_RUN_HOME", c.value}}), c.exit) << Err("real");
    if (c.documents.empty())
      EXPECT_NE(Err("real").find("LECTAVO_RUN_HOME"), std::string::npos) << Err("real");
    else
      EXPECT_NE(Out("real").find("documents: " + c.documents + "\n"), std::string::npos) << Out("real");
  }
  EXPECT_FALSE(fs::exists(runHome_)) << "no run home was made";
}

// The Polish sample is read by our Polish voice whatever the locale; a
// document given is read by the interface language's voice, or by the one
// LECTAVO_VOICE names; the run says which voice reads.
TEST_F(RunScript, TheRunSaysWhichVoiceReadsAndTheSampleIsPolishOnEveryLocale) {
  const std::string document = lived_.Documents() + "/a.txt";
  const struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string lang, voice;  // LANG, and LECTAVO_VOICE (unset when empty)
    std::string heard;        // the run's line
  } cases[] = {
      {"the sample on a fresh machine", {}, "C.UTF-8", "", "run: czytanka.rtf is read by Lirae"},
      {"the sample in Romanian", {}, "ro_RO.UTF-8", "", "run: czytanka.rtf is read by Lirae"},
      {"the sample in Polish", {}, "pl_PL.UTF-8", "", "run: czytanka.rtf is read by Lirae"},
      {"a document in English", {document}, "C.UTF-8", "", "run: a.txt is read by Sorelle"},
      {"a document in Polish", {document}, "pl_PL.UTF-8", "", "run: a.txt is read by Lirae"},
      {"a document, a voice asked for", {document}, "C.UTF-8", "Lirae", "run: a.txt is read by Lirae"},
      {"a document, the other Polish voice", {document}, "C.UTF-8", "Torvin", "run: a.txt is read by Torvin"},
      {"the sample, a voice asked for", {}, "pl_PL.UTF-8", "Sorelle", "run: czytanka.rtf is read by Sorelle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> more = {
        {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", c.lang}};
    if (!c.voice.empty()) more.emplace_back("LECTAVO_VOICE", c.voice);
    EXPECT_EQ(Run(c.args, "voice", more), 0) << Err("voice");
    const std::string out = Out("voice");
    EXPECT_NE(out.find(c.heard), std::string::npos) << out;
    EXPECT_EQ(out.find("run: ", out.find(c.heard) + 1), std::string::npos) << "one voice line: " << out;
    EXPECT_LT(out.find(c.heard), out.find("message 1074")) << "said as the reading goes: " << out;
  }
}

// Ctrl+C at the terminal reaches the script and the reader (one process
// group): the script waits for the reader to end and says how it ended.
TEST_F(RunScript, CtrlCEndsTheReaderAndThenTheScript) {
  // A document long enough to be read still when Ctrl+C comes.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "Ala ma kota, a kot ma Alę. ";
  plat::test::WriteFileBytes(lived_.Documents() + "/long.txt", text + "\n");
  plat::Process job = Start({lived_.Documents() + "/long.txt"}, "interrupted", {}, true);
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
  EXPECT_NE(Err("interrupted").find("run: stopped by Ctrl+C: the reader has ended"), std::string::npos)
      << Err("interrupted");
  EXPECT_EQ(Out("interrupted").find("message 1074"), std::string::npos) << "ended before the end of the text";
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
       {"is not a document the reader opens", "run: the names it knows: "}},
      {"a program it does not know",
       {"NoSuchProgram"},
       "",
       {"run: no program or tool named NoSuchProgram", "run: the names it knows: ", " Lectavo ",
        "KalemoCenter", "lectavo-platform"}},
      {"a voice it does not know", {}, "Nobody", {"run: no voice named Nobody"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> more;
    if (!c.voice.empty()) more.emplace_back("LECTAVO_VOICE", c.voice);
    EXPECT_EQ(Run(c.args, "mistake", more), 2) << Err("mistake");
    const std::string err = Err("mistake");
    EXPECT_EQ(err.rfind("run: ", 0), 0u) << err;
    for (const std::string& words : c.said)
      EXPECT_NE(err.find(words), std::string::npos) << words << "\n" << err;
    EXPECT_EQ(Changes(before, Listing(runDir_)), "");
  }
}

// The main job never takes the run-time folder from under a program of the
// run that still runs: it names the program and how to end it, and changes
// nothing; the control center, still reachable, ends when asked to.
TEST_F(RunScript, TheMainJobLeavesARunningControlCenterAlone) {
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

  EXPECT_EQ(Run({}, "job"), 2) << Err("job");
  EXPECT_NE(Err("job").find(std::to_string(center.pid())), std::string::npos) << Err("job");
  EXPECT_NE(Err("job").find("KalemoCenter --action=quit"), std::string::npos) << Err("job");
  EXPECT_EQ(Out("job").find("message 1073"), std::string::npos) << "nothing read";
  EXPECT_EQ(Changes(before, Listing(runHome_ + "/run")), "") << "its sockets and locks as they were";

  EXPECT_EQ(QuitCenter(center), 0) << Err("center");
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
