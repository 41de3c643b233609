// The reader's version as the plug-in learns it: the registry names the
// reader's program file, whose version block gives the FileVersion text.
// The program files here are small modules built with the blocks of each
// case; the registry is a private store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "plugins/clock/host_version.h"

using namespace chronotal;

namespace {

// Checks how HostVersion turns a registry value into four version numbers and into the answer
// whether the reader is newer than 1.3. Each test writes a path under this key with PointAt, or
// leaves the value out, and then asks a HostVersion built on the same private registry. A failed
// read leaves the version unknown, which counts as newer and is tried again at the next question;
// a successful one is kept for the object's life.
constexpr char16_t kReaderKey[] = u"SOFTWARE\\tarn\\Lectavo";

std::string Module(const std::string& name) {
  return std::string(CLOCK_READER_VERSIONS) + "/" + name + ".so";
}

class HostVersionTest : public ::testing::Test {
 protected:
  // The registry lives inside the scratch folder, so dir_ has to be declared, and thereby built,
  // before registry_.
  HostVersionTest() : registry_(dir_ / "registry") {}
  void PointAt(const std::string& path) {
    ASSERT_EQ(plat::ERROR_SUCCESS, registry_.SetString(plat::RegRoot::LocalMachine, kReaderKey, u"exe-path",
                                                       plat::FromNativePath(path)));
  }

  plat::test::ScratchFolder dir_;
  plat::Registry registry_;
};

TEST(CompareVersionsTest, FirstDifferingPartDecides) {
  struct Case {
    std::array<int, 4> a, b;
    int expected;
  };
  const Case cases[] = {
      {{1, 4, 0, 12}, {1, 3, 0, 0}, -1}, {{1, 3, 0, 0}, {1, 3, 0, 0}, 0}, {{1, 2, 9, 9}, {1, 3, 0, 0}, 1},
      {{1, 3, 0, 1}, {1, 3, 0, 0}, -1},  {{0, 9, 9, 9}, {1, 0, 0, 0}, 1}, {{2, 0, 0, 0}, {1, 9, 9, 9}, -1},
      {{1, 3, 1, 0}, {1, 3, 0, 9}, -1},  {{1, 0, 0, 0}, {1, 3, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, CompareVersions(c.a, c.b))
        << c.a[0] << "." << c.a[1] << "." << c.a[2] << "." << c.a[3];
    // Swapping the arguments must flip the sign, and equal versions stay at 0.
    EXPECT_EQ(-c.expected, CompareVersions(c.b, c.a));
  }
}

TEST_F(HostVersionTest, NewerThan13ByTheReadersFileVersion) {
  struct Case {
    const char* what;
    std::string exePath;  // empty: no "exe-path" value
    bool known;
    std::array<int, 4> numbers;
    bool newer;
  };
  const std::string notProgram = dir_ / "notes.txt";
  std::ofstream(notProgram) << "not a program";
  const Case cases[] = {
      {"1.4.0.12", Module("v1_4_0_12"), true, {1, 4, 0, 12}, true},
      {"1.3.0.0", Module("v1_3_0_0"), true, {1, 3, 0, 0}, false},
      {"1.2.9.9", Module("v1_2_9_9"), true, {1, 2, 9, 9}, false},
      {"1.3.0.1", Module("v1_3_0_1"), true, {1, 3, 0, 1}, true},
      {"a text of one part", Module("v2"), true, {2, 0, 0, 0}, true},
      {"commas: only the first part is read", Module("commas_1_3"), true, {1, 0, 0, 0}, false},
      {"commas hide a newer version", Module("commas_1_4"), true, {1, 0, 0, 0}, false},
      {"a block without a translation: unknown", Module("untranslated_1_4"), false, {0, 0, 0, 0}, true},
      {"no exe-path value: unknown", "", false, {0, 0, 0, 0}, true},
      {"a missing file: unknown", dir_ / "gone/lectavo", false, {0, 0, 0, 0}, true},
      {"a file without a version block: unknown", notProgram, false, {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The registry is shared by the cases, so the value the case before has set must be removed.
    if (c.exePath.empty())
      registry_.DeleteValue(plat::RegRoot::LocalMachine, kReaderKey, u"exe-path");
    else
      PointAt(c.exePath);
    // A fresh object for each case, since one that knows its version would not read the next file.
    HostVersion version(&registry_);
    EXPECT_EQ(c.known, version.Read());
    EXPECT_EQ(c.known, version.known());
    EXPECT_EQ(c.numbers, version.numbers());
    EXPECT_EQ(c.newer, version.IsNewerThan13());
  }
}

TEST_F(HostVersionTest, AnUnknownVersionIsAskedAgainAndAKnownOneIsKept) {
  HostVersion version(&registry_);
  EXPECT_FALSE(version.Read()) << "no exe-path yet";
  EXPECT_TRUE(version.IsNewerThan13()) << "unknown counts as newer";
  PointAt(Module("v1_3_0_0"));
  EXPECT_FALSE(version.IsNewerThan13()) << "read again while unknown";
  EXPECT_TRUE(version.known());
  PointAt(Module("v1_4_0_12"));
  EXPECT_FALSE(version.IsNewerThan13()) << "a known version is not read again";
  EXPECT_TRUE(version.Read());
  EXPECT_EQ((std::array<int, 4>{1, 3, 0, 0}), version.numbers());
}

TEST_F(HostVersionTest, APathLongerThanTheValuesBufferIsNotFollowed) {
  // The value is read into 261 UTF-16 units with the terminator: a real
  // program file whose path is longer stays unread.
  const std::string deep = dir_ / (std::string(200, 'a') + "/" + std::string(100, 'b'));
  std::filesystem::create_directories(deep);
  const std::string program = deep + "/lectavo";
  // The link leads to a module that is readable under a short path, so the length alone can make
  // the read fail.
  std::filesystem::create_symlink(Module("v1_3_0_0"), program);
  ASSERT_GT(program.size(), 260u);
  PointAt(program);
  HostVersion version(&registry_);
  EXPECT_FALSE(version.Read());
  EXPECT_TRUE(version.IsNewerThan13());
  // The same file under a short name is read.
  const std::string near = dir_ / "lectavo";
  std::filesystem::create_symlink(Module("v1_3_0_0"), near);
  PointAt(near);
  // False proves that the file was read: the same object, still unknown, would have answered true.
  EXPECT_FALSE(version.IsNewerThan13());
}

}  // namespace
