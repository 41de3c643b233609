// The hand-over every add-in makes: a new private file with the whole text,
// and a reader started with the file and the action's switches, not waited
// for and not left behind as a zombie.
#include "addins/common/handover.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "addins/common/module_strings.h"
#include "addins/common/testing/handover_testing.h"
#include "platform/testing/timing.h"

namespace addins {
namespace {

using test::HandOverTest;
using namespace std::chrono_literals;

TEST_F(HandOverTest, FilesAreNewPrivateAndWholeAndNeverShareAName) {
  const std::string bytes = Utf16LeWithBom(u"Zażółć gęślą jaźń \U0001F600");
  const std::string a = WriteHandOverFile("MSW", ".txt", bytes);
  const std::string b = WriteHandOverFile("MSW", ".txt", bytes);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(plat::DirName(a), TempDir());
  EXPECT_EQ(plat::BaseName(a).rfind("MSW", 0), 0u) << a;
  EXPECT_EQ(plat::Extension(a), ".txt");
  EXPECT_EQ(plat::test::ReadFileBytes(a), bytes);
  struct stat st {};
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(TempDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(HandOverTest, TextIsWrittenAsUtf16LittleEndianBehindItsMark) {
  // A character outside the basic plane stays as its surrogate pair.
  EXPECT_EQ(Utf16LeWithBom(u"Aż\U0001F600"), std::string("\xFF\xFE"
                                                         "A\0\x7C\x01\x3D\xD8\x00\xDE",
                                                         10));
  EXPECT_EQ(Utf16LeWithBom(u""), "\xFF\xFE");
}

TEST_F(HandOverTest, AFolderOthersCouldReachIsNeverUsedAsItIs) {
  // Our folder's name taken by a folder open to everybody, and by a link.
  const std::string taken = scratch_ / ("tmp/lectavo-" + std::to_string(getuid()));
  for (bool link : {false, true}) {
    std::filesystem::remove_all(taken);
    if (link) {
      std::filesystem::create_directories(scratch_ / "elsewhere");
      std::filesystem::create_directory_symlink(scratch_ / "elsewhere", taken);
    } else {
      std::filesystem::create_directories(taken);
      chmod(taken.c_str(), 0777);
    }
    const std::string file = WriteHandOverFile("OTL", ".eml", "x");
    ASSERT_FALSE(file.empty());
    struct stat st {};
    ASSERT_EQ(lstat(plat::DirName(file).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "never through a link";
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch_ / "elsewhere"));
}

// The file comes last, after "--": whatever its name, the reader never
// takes it for a switch.
TEST_F(HandOverTest, TheReaderGetsTheActionsSwitchesThenTheFileAfterTheEndOfSwitches) {
  const struct {
    HandOverAction action;
    const char* action_switch;
  } cases[] = {
      {HandOverAction::ReadAloud, "-p"},
      {HandOverAction::AddToPanel, "-k"},
      {HandOverAction::SaveToSound, "-x"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(ReaderScript() + ".calls");
    bool started = false;
    const std::string file = HandOver("IEK", ".txt", "text", c.action, &started);
    ASSERT_TRUE(started);
    EXPECT_EQ(ReaderCalls(), (std::vector<std::string>{c.action_switch, "-q", "--", file, "."}));
  }
}

TEST_F(HandOverTest, WithoutTheReadersPathTheFileIsWrittenAndNothingStarts) {
  plat::Registry::Default().DeleteValue(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"exe-path");
  bool started = true;
  const std::string file = HandOver("MSW", ".txt", "abc", HandOverAction::ReadAloud, &started);
  EXPECT_FALSE(started);
  EXPECT_EQ(plat::test::ReadFileBytes(file), "abc");
  std::string error;
  EXPECT_FALSE(StartReader("/nonexistent/reader", file, HandOverAction::ReadAloud, &error));
  EXPECT_FALSE(error.empty());
}

// Our child processes: running, or ended and never reaped (zombies).
int ChildProcesses() {
  int children = 0;
  DIR* d = opendir("/proc");
  while (const dirent* e = readdir(d)) {
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid()) ++children;
  }
  closedir(d);
  return children;
}

TEST_F(HandOverTest, TheReaderIsNotWaitedForAndLeavesNoZombie) {
  // A reader that runs until the test lets it end (or a minute has passed)
  // and notes its end.
  const std::string slow = scratch_ / "slow reader", gate = scratch_ / "gate", ended = scratch_ / "ended";
  plat::test::WriteFileBytes(slow, "#!/bin/sh\nfor i in $(seq 600); do [ -e '" + gate +
                                       "' ] && break; sleep 0.1; done\n: > '" + ended + "'\n");
  chmod(slow.c_str(), 0755);
  ASSERT_TRUE(StartReader(slow, "f.txt", HandOverAction::ReadAloud));
  EXPECT_FALSE(std::filesystem::exists(ended)) << "the add-in waited for the reader";
  plat::test::WriteFileBytes(gate, "");
  EXPECT_TRUE(plat::test::Until([&] { return std::filesystem::exists(ended); })) << "the reader ran";
  // Once it has ended no child of ours is left, neither it nor its zombie.
  EXPECT_TRUE(plat::test::Until([&] { return ChildProcesses() == 0; })) << "the ended reader is reaped";
}

TEST(ModuleStrings, TheUsersLanguageThenUsEnglishAndEmptyEntriesCountAsMissing) {
  const ModuleString table[] = {{kLangEnglishUS, 1, "one"},
                                {kLangPolish, 1, "jeden"},
                                {kLangPolish, 2, ""},
                                {kLangEnglishUS, 2, "two"}};
  EXPECT_EQ(LoadModuleString(table, 1, kLangPolish), u"jeden");
  EXPECT_EQ(LoadModuleString(table, 2, kLangPolish), u"two");
  EXPECT_EQ(LoadModuleString(table, 1, 1031), u"one") << "German has no table";
  EXPECT_EQ(LoadModuleString(table, 3, kLangEnglishUS), std::nullopt);
}

TEST(ModuleStrings, TheUsersLanguageComesFromTheLocale) {
  const struct {
    const char* lang;
    uint16_t id;
  } cases[] = {{"pl_PL.UTF-8", kLangPolish},    {"ro_RO", kLangRomanian}, {"ja_JP.UTF-8", kLangJapanese},
               {"de_DE.UTF-8", kLangEnglishUS}, {"C", kLangEnglishUS},    {"plx", kLangEnglishUS}};
  plat::test::ScopedEnv all("LC_ALL", ""), messages("LC_MESSAGES", "");
  for (const auto& c : cases) {
    plat::test::ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(UserDefaultLanguage(), c.id) << c.lang;
  }
}

}  // namespace
}  // namespace addins
