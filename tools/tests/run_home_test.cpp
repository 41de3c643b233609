// scripts/run as a person runs it from a home that is already lived in (the
// script scripts/run runs once the build is made): the main job and the
// programs run by name keep to the run's own home (HOME, every XDG folder, the
// registry, the run-time folder), and the person's own folders stay exactly
// as they were; the run's registry holds the staged products as their
// installers record them, so that the control center lists them. Their own
// home only when asked for by name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "center/app/configuration.h"
#include "center/app/products.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/registry.h"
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
  // it prints goes to files named by `tag`.
  plat::Process Start(const std::vector<std::string>& args, const std::string& tag,
                      const std::vector<std::pair<std::string, std::string>>& more = {}) {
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
    std::vector<std::string> argv = {"env", "-u", "TARN_REGISTRY_ROOT", "-u", "LECTAVO_RUN_HOME"};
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
        "runtime:   " + runHome_ + "/run/lectavo\n"})
    EXPECT_NE(Out("folders").find(line), std::string::npos) << line << Out("folders");
  EXPECT_EQ(Run({"lectavo-platform", "reg", "get", "HKLM", plat::U16ToUtf8(kLiraeKey), "Version"}, "lirae"),
            0)
      << Err("lirae");
  EXPECT_EQ(plat::Utf8ToU16(Out("lirae")), StagedVersion("voices/Voice_Lirae.so") + u"\n");
  EXPECT_EQ(Changes(before, Listing(lived_.Home())), "") << "the tools by name";

  // The control center by name, as a second start hands over to the first:
  // it registers itself, and ends when asked to.
  plat::Registry registry(runHome_ + "/registry");
  plat::Process center = Start({"KalemoCenter", "--action=run-stealth"}, "center");
  std::u16string program;
  EXPECT_TRUE(plat::test::Until([&] {
    return registry.GetString(RegRoot::LocalMachine, center::kCenterKeyPath, center::kInstallDirValue,
                              program) == 0;
  })) << Err("center");
  EXPECT_EQ(Run({"KalemoCenter", "--action=quit"}, "quit"), 0) << Err("quit");
  const auto ended = center.Wait(plat::test::kEventDeadline);
  if (!ended) center.Kill();
  EXPECT_EQ(ended, 0) << Err("center");
  EXPECT_EQ(plat::U16ToUtf8(program), fs::weakly_canonical(LECTAVO_STAGE "/KalemoCenter").string());
  EXPECT_EQ(Changes(before, Listing(lived_.Home())), "") << "the control center";

  // The run's registry lists what is staged, each at the version of its
  // files, as the control center reads it; its run-time folder is its own.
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

}  // namespace
