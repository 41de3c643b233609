// The registry store file under stress: several processes writing at once,
// damaged files, and folders that cannot be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/tests/registry_roots.h"
#include "platform/tests/registry_stress.h"
#include "platform/text.h"

using namespace plat;
using plat::test::HKCU;
using plat::test::kStressKey;
using plat::test::ReadFileBytes;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

namespace {

static_assert(plat::test::kPeerDeadline == plat::test::kEventDeadline, "the writer waits as the tests do");

// Looks at the direct entries of the folder only and compares file names, not paths. The order is
// whatever the directory gives, so callers count or compare as sets. A folder that does not exist
// throws.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path().string());
  return out;
}

}  // namespace

TEST(RegistryStore, ProcessesWritingAtOnceLoseNoValue) {
  // Every value is its own transaction with two flushes; in memory they cost
  // nothing, and the locking under test is the same.
  ScratchFolder scratch(ScratchFolder::InMemoryBase());
  const std::string folder = scratch / "registry";
  const std::string go = scratch / "go";
  constexpr int kEach = 200;

  // A writer process of our own waits for the start file; this process
  // writes its own share at the same time. Each side waits halfway for the
  // other's first value, so the shares overlap on any machine load.
  std::string error;
  auto other = Process::Start({REGISTRY_STRESS_WRITER, folder, "other", std::to_string(kEach), go, "test"},
                              {}, &error);
  ASSERT_TRUE(other) << error;
  Registry reg(folder);
  WriteFileBytes(go, "");
  // Whoever is first must stop at its 100th value until the other has written one. The value is
  // its own index, so the check below finds a mixed-up value as well as a lost one.
  for (int i = 0; i < kEach; ++i) {
    if (i == kEach / 2) {
      ASSERT_TRUE(plat::test::WaitForValue(reg, "other"));
    }
    ASSERT_EQ(reg.SetDWord(HKCU, kStressKey, U16("test-" + std::to_string(i)), i), ERROR_SUCCESS)
        << Registry::LastErrorText();
  }
  // No code means the time ran out. The writer is killed then, since dropping its Process object
  // would leave it running; the assertion after it fails in that case too.
  const auto code = other->Wait(std::chrono::seconds(60));
  if (!code) other->Kill();
  ASSERT_EQ(code, 0);

  // Checks the same values twice: through the object that wrote half of them, and through a new
  // one that has only the file to go by. The new one is released into the list as a bare pointer
  // and taken back by `owned`, which stays null for `reg` because that lives on the stack.
  for (Registry* r : {&reg, std::make_unique<Registry>(folder).release()}) {
    std::unique_ptr<Registry> owned(r == &reg ? nullptr : r);
    std::vector<RegNamedValue> values;
    ASSERT_EQ(r->EnumValues(HKCU, kStressKey, values), ERROR_SUCCESS);
    EXPECT_EQ(values.size(), 2u * kEach);
    for (const char* id : {"other", "test"}) {
      for (int i = 0; i < kEach; ++i) {
        // Lies outside the values written, 0 to 199, so a call that reports success without
        // setting it is noticed.
        uint32_t d = 0xFFFF;
        ASSERT_EQ(r->GetDWord(HKCU, kStressKey, U16(std::string(id) + "-" + std::to_string(i)), d),
                  ERROR_SUCCESS)
            << id << " " << i;
        EXPECT_EQ(d, static_cast<uint32_t>(i));
      }
    }
  }
  // Values keep the order of first writing: the shares alternate at least
  // twice when the writers really overlapped.
  std::vector<RegNamedValue> values;
  ASSERT_EQ(reg.EnumValues(HKCU, kStressKey, values), ERROR_SUCCESS);
  int switches = 0;
  // Four letters tell the writers apart, "othe" from "test". One share after the other would give
  // a single switch; 100 of ours, all 200 of the other's and our last 100 give two, the least the
  // halfway waits allow.
  for (size_t i = 1; i < values.size(); ++i)
    switches += values[i].name.substr(0, 4) != values[i - 1].name.substr(0, 4);
  EXPECT_GE(switches, 2) << "the writers did not overlap";
  // Nothing was left behind but the store and its lock.
  EXPECT_TRUE(FilesStartingWith(folder, "HKCU.reg.tmp").empty());
  EXPECT_TRUE(FilesStartingWith(folder, "HKCU.reg.corrupt").empty());
}

// Two threads with an object each and two sharing one, all on the same file: this tries the
// locking between objects as well as inside one. The names differ by thread, so four times 60
// writes must leave 240 values, and each one lost lowers the count.
TEST(RegistryStore, ThreadsWithTheirOwnObjectsLoseNoValue) {
  ScratchFolder scratch(ScratchFolder::InMemoryBase());
  const std::string folder = scratch / "registry";
  Registry shared(folder);
  // A null pointer makes the thread build its own Registry; otherwise it uses the one passed in,
  // which must outlive the thread.
  auto writer = [&](std::string id, Registry* r) {
    std::unique_ptr<Registry> own(r ? nullptr : new Registry(folder));
    for (int i = 0; i < 60; ++i)
      EXPECT_EQ((r ? r : own.get())->SetDWord(HKCU, u"T", U16(id + std::to_string(i)), i), ERROR_SUCCESS);
  };
  std::thread a(writer, "a", nullptr), b(writer, "b", nullptr), c(writer, "c", &shared),
      d(writer, "d", &shared);
  a.join(), b.join(), c.join(), d.join();
  std::vector<RegNamedValue> values;
  ASSERT_EQ(Registry(folder).EnumValues(HKCU, u"T", values), ERROR_SUCCESS);
  EXPECT_EQ(values.size(), 240u);
}

namespace {

// One way to spoil a store file: `apply` takes the bytes of a good file and returns the damaged
// ones. Some entries search for text the test has stored, so they need a file holding the value
// "pl" and the root's name.
struct Damage {
  const char* what;
  std::function<std::string(const std::string&)> apply;
};

const Damage kDamages[] = {
    {"cut in half", [](const std::string& s) { return s.substr(0, s.size() / 2); }},
    {"cut before the END line", [](const std::string& s) { return s.substr(0, s.rfind("END ")); }},
    {"one byte changed",
     [](const std::string& s) {
       std::string t = s;
       // Changes the case of one letter: length and layout stay as they were, so only a check of
       // the contents can tell.
       t[t.find("pl")] = 'P';
       return t;
     }},
    {"empty", [](const std::string&) { return std::string(); }},
    {"foreign text", [](const std::string&) { return std::string("[Settings]\nlanguage=pl\n"); }},
    {"another root's file",
     [](const std::string& s) {
       std::string t = s;
       // The names are equally long, so the file stays well formed except that it names the wrong
       // root.
       t.replace(t.find("HKCU"), 4, "HKLM");
       return t;
     }},
};

}  // namespace

// Runs each damage twice, since the damage may be met first by a read or by a write, and both must
// move the file aside before going on. A read then finds nothing, and a write succeeds on an empty
// root.
TEST(RegistryStore, ADamagedFileIsReportedAndKeptAsideNeverOverwritten) {
  for (const auto& damage : kDamages) {
    for (bool firstIsWrite : {false, true}) {
      SCOPED_TRACE(std::string(damage.what) + (firstIsWrite ? ", then a write" : ", then a read"));
      ScratchFolder scratch;
      const std::string folder = scratch / "registry";
      {
        // This object is gone before the file is damaged, so `reg` below meets the damage with
        // nothing read earlier. The next test covers an object that still holds the old contents.
        Registry writer(folder);
        ASSERT_EQ(writer.SetString(HKCU, u"SOFTWARE\\tarn\\Lectavo", u"language", u"pl"), ERROR_SUCCESS);
        ASSERT_EQ(writer.SetDWord(HKCU, u"SOFTWARE\\tarn\\Lectavo", u"autoupdate", 1), ERROR_SUCCESS);
      }
      Registry reg(folder);
      const std::string path = reg.StorePath(HKCU);
      const std::string damaged = damage.apply(ReadFileBytes(path));
      WriteFileBytes(path, damaged);

      ::testing::internal::CaptureStderr();
      std::u16string s;
      if (firstIsWrite) {
        EXPECT_EQ(reg.SetString(HKCU, u"SOFTWARE\\tarn\\Lectavo", u"exe-path", u"/opt/x"), ERROR_SUCCESS);
      } else {
        EXPECT_EQ(reg.GetString(HKCU, u"SOFTWARE\\tarn\\Lectavo", u"language", s), ERROR_FILE_NOT_FOUND);
      }
      const std::string stderrText = ::testing::internal::GetCapturedStderr();

      // Reported once, through Problems() and on stderr, naming both files.
      const auto problems = reg.Problems();
      // Exactly one: the operation above may look at the file more than once but must not report
      // it again.
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(problems[0].root, HKCU);
      EXPECT_FALSE(problems[0].reason.empty());
      const auto aside = FilesStartingWith(folder, "HKCU.reg.corrupt-");
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(problems[0].preservedAs, aside[0]);
      EXPECT_EQ(ReadFileBytes(aside[0]), damaged);
      EXPECT_NE(stderrText.find(path), std::string::npos) << stderrText;
      EXPECT_NE(stderrText.find(aside[0]), std::string::npos) << stderrText;

      // The root goes on empty; what is written now is all it holds, and the
      // preserved copy stays as it was.
      EXPECT_EQ(reg.SetDWord(HKCU, u"After", u"n", 5), ERROR_SUCCESS);
      // A new object has to read the file, so these checks show what was really stored and not
      // what `reg` remembers.
      Registry fresh(folder);
      EXPECT_EQ(fresh.GetString(HKCU, u"SOFTWARE\\tarn\\Lectavo", u"language", s), ERROR_FILE_NOT_FOUND);
      uint32_t d = 0;
      EXPECT_EQ(fresh.GetDWord(HKCU, u"After", u"n", d), ERROR_SUCCESS);
      // Written only in the rounds that began with a write; it must survive the later change,
      // while the old "language" must not come back from the damaged file.
      EXPECT_EQ(fresh.GetString(HKCU, u"SOFTWARE\\tarn\\Lectavo", u"exe-path", s),
                firstIsWrite ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
      EXPECT_TRUE(fresh.Problems().empty());
      EXPECT_EQ(ReadFileBytes(aside[0]), damaged);
      // The change made since then found a good file and added no second report.
      EXPECT_EQ(reg.Problems().size(), 1u);
    }
  }
}

TEST(RegistryStore, AnObjectHoldingTheOldContentsNoticesTheFileWasCut) {
  ScratchFolder scratch;
  Registry reg(scratch / "registry");
  ASSERT_EQ(reg.SetString(HKCU, u"K", u"v", u"value"), ERROR_SUCCESS);
  const std::string path = reg.StorePath(HKCU);
  const std::string whole = ReadFileBytes(path);
  WriteFileBytes(path, whole.substr(0, whole.size() / 2));
  ::testing::internal::CaptureStderr();
  std::u16string s;
  // The object wrote this value itself, so an answer from memory would be "value". Not found shows
  // that it looked at the file again.
  EXPECT_EQ(reg.GetString(HKCU, u"K", u"v", s), ERROR_FILE_NOT_FOUND);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(reg.Problems().size(), 1u);
}

TEST(RegistryStore, EachDamagedFileGetsItsOwnPreservedCopy) {
  ScratchFolder scratch;
  const std::string folder = scratch / "registry";
  Registry reg(folder);
  ::testing::internal::CaptureStderr();
  for (const char* junk : {"first junk", "second junk", "third junk"}) {
    // The first round comes before any write through `reg`, so the folder may not be there yet.
    std::filesystem::create_directories(folder);
    WriteFileBytes(reg.StorePath(HKCU), junk);
    // Moves the junk aside and puts a good file in its place, which the next round overwrites with
    // new junk. Three rounds in quick succession must get three different names, or one copy would
    // replace another.
    EXPECT_EQ(reg.SetDWord(HKCU, u"K", u"v", 1), ERROR_SUCCESS);
  }
  ::testing::internal::GetCapturedStderr();
  auto aside = FilesStartingWith(folder, "HKCU.reg.corrupt-");
  ASSERT_EQ(aside.size(), 3u);
  std::set<std::string> contents;
  for (const auto& p : aside) contents.insert(ReadFileBytes(p));
  EXPECT_EQ(contents, (std::set<std::string>{"first junk", "second junk", "third junk"}));
}

namespace {

// Runs `check` in a child process that may not write where root could: as
// root the child drops to the "nobody" user first, since permission bits do
// not stop root. Returns what the child reported ("" when all held).
std::string RunUnprivileged(const std::function<std::string()>& check) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    // The group goes first: once the user is no longer root, setgid would be refused.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) report = "cannot drop privileges";
    if (report.empty()) report = check();
    if (write(fds[1], report.data(), report.size()) < 0) _exit(2);
    // Ends without running destructors or exit handlers, which the child has copied from the test
    // and which would otherwise act on the parent's scratch folder.
    _exit(0);
  }
  // While the parent keeps its own writing end open, the loop below would never see the end of the
  // pipe.
  close(fds[1]);
  std::string report;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Comes after the reading: a child with a report larger than the pipe holds would block in
  // write, and both would wait for each other.
  waitpid(pid, &status, 0);
  // A child that crashed may have sent nothing; the added text keeps that from passing for the
  // empty report of success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (child failed)";
  return report;
}

}  // namespace

TEST(RegistryStore, AFolderThatCannotBeWrittenGivesAClearError) {
  ScratchFolder scratch;
  chmod(scratch.path().c_str(), 0755);  // reachable for the unprivileged child
  // A store that exists and can be read, in a folder nobody may write to.
  const std::string readOnly = scratch / "readonly";
  {
    Registry reg(readOnly);
    ASSERT_EQ(reg.SetString(HKCU, u"K", u"v", u"kept"), ERROR_SUCCESS);
  }
  const std::string before = ReadFileBytes(readOnly + "/HKCU.reg");
  chmod((readOnly + "/HKCU.reg").c_str(), 0444);
  // Taken from the folder as well as the file, since a file can be replaced by renaming another
  // over it, which needs leave to write in the folder only.
  chmod(readOnly.c_str(), 0555);
  // A store folder whose path runs through a regular file.
  WriteFileBytes(scratch / "plainfile", "x");

  const std::string report = RunUnprivileged([&] {
    std::string problems;
    Registry reg(readOnly);
    std::u16string s;
    if (reg.GetString(HKCU, u"K", u"v", s) != ERROR_SUCCESS || s != u"kept")
      problems += "reading failed: " + Registry::LastErrorText() + "; ";
    if (reg.SetString(HKCU, u"K", u"v", u"new") != ERROR_ACCESS_DENIED)
      problems += "writing a read-only folder did not give ERROR_ACCESS_DENIED; ";
    // Fetched before the next store is tried, because the text belongs to the last error and not
    // to an object.
    const std::string text = Registry::LastErrorText();
    if (text.find(readOnly) == std::string::npos || text.find(std::strerror(EACCES)) == std::string::npos)
      problems += "unclear error \"" + text + "\"; ";

    // No folder can be made below a regular file, so the system's error is ENOTDIR here and not a
    // matter of permissions.
    Registry blocked(scratch / "plainfile/registry");
    if (blocked.SetDWord(HKCU, u"K", u"v", 1) == ERROR_SUCCESS)
      problems += "writing below a file succeeded; ";
    const std::string text2 = Registry::LastErrorText();
    if (text2.find("plainfile") == std::string::npos ||
        text2.find(std::strerror(ENOTDIR)) == std::string::npos)
      problems += "unclear error \"" + text2 + "\"; ";
    return problems;
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(ReadFileBytes(readOnly + "/HKCU.reg"), before);
  EXPECT_TRUE(FilesStartingWith(readOnly, "HKCU.reg.tmp").empty());
}

// The file can be neither used nor moved at first, so the root reads as empty but refuses changes:
// a write would destroy the only copy. Once the folder is writable, the next change moves the file
// aside and goes through.
TEST(RegistryStore, ADamagedFileThatCannotBeMovedIsReadAsEmptyAndNeverOverwritten) {
  ScratchFolder scratch;
  chmod(scratch.path().c_str(), 0755);
  const std::string folder = scratch / "readonly";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/HKCU.reg";
  const std::string damaged = "TARN-REGISTRY 1 HKCU 0000000000000001\n[K]\n";  // no END line
  WriteFileBytes(path, damaged);
  chmod(path.c_str(), 0444);
  chmod(folder.c_str(), 0555);
  // The unprivileged child owns the folder, so that it can make it writable
  // again itself.
  if (geteuid() == 0 && chown(folder.c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "cannot hand the folder over";
  const std::string report = RunUnprivileged([&] {
    std::string problems;
    Registry reg(folder);
    std::vector<std::u16string> keys;
    if (reg.EnumSubKeys(HKCU, u"", keys) != ERROR_SUCCESS || !keys.empty()) problems += "not read as empty; ";
    // An empty `preservedAs` is how a problem says that the file is still in its old place.
    if (reg.Problems().size() != 1 || !reg.Problems()[0].preservedAs.empty()) problems += "not reported; ";
    if (reg.SetDWord(HKCU, u"K", u"v", 1) == ERROR_SUCCESS) problems += "a write succeeded; ";
    reg.EnumSubKeys(HKCU, u"", keys);
    if (reg.Problems().size() != 1) problems += "reported more than once; ";
    if (ReadFileBytes(path) != damaged) problems += "the damaged file changed; ";
    // Once the folder can be written, the next change moves the file aside.
    chmod(folder.c_str(), 0755);
    // The file itself is still read-only; moving it needs leave to write in the folder alone.
    if (reg.SetDWord(HKCU, u"K", u"v", 1) != ERROR_SUCCESS) problems += "no write after the fix; ";
    const auto all = reg.Problems();
    // The move adds a second entry, this time with the copy's path, and the first entry stays in
    // the list.
    if (all.size() != 2 || all[1].preservedAs.empty() || ReadFileBytes(all[1].preservedAs) != damaged)
      problems += "not kept aside after the fix; ";
    return problems;
  });
  EXPECT_EQ(report, "");
}

TEST(RegistryStore, TemporaryFilesOfAWriterThatDiedAreRemovedByTheNextChange) {
  ScratchFolder scratch;
  const std::string folder = scratch / "registry";
  Registry reg(folder);
  // Creates the folder, so that the leftovers can be put in it.
  ASSERT_EQ(reg.SetDWord(HKCU, u"K", u"v", 1), ERROR_SUCCESS);
  for (const char* name :
       {"HKCU.reg.tmp-99999-0123456789abcdef", "HKLM.reg.tmp-1-0", "HKCU.reg.corrupt-x", "notes"})
    WriteFileBytes(folder + "/" + name, "left");
  // Only the first of the four names is a temporary file of the root being changed. The others
  // differ from it by root, by kind or altogether, and must keep their contents.
  ASSERT_EQ(reg.SetDWord(HKCU, u"K", u"v", 2), ERROR_SUCCESS);
  EXPECT_TRUE(FilesStartingWith(folder, "HKCU.reg.tmp-").empty());
  // Another root's leftovers wait for a change of that root; nothing else is touched.
  for (const char* kept : {"HKLM.reg.tmp-1-0", "HKCU.reg.corrupt-x", "notes"})
    EXPECT_EQ(ReadFileBytes(folder + "/" + kept), "left") << kept;
}
