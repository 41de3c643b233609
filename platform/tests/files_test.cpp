/*
 * Runs the file helpers against real scratch folders and checks what is left on disk: names,
 * bytes, modes and links. Folder lookups are steered through environment variables, each held by a
 * ScopedEnv for one scope, so the nesting of scopes decides which value a lookup sees. The tests
 * of saved files build on one another's helpers: WriteFileAtomic makes the files, KeepAside and
 * KeepBytesAside put them or their bytes under spare names, and Slurp reads them back through
 * ReadWholeFile. A break in one of these can therefore show up in several tests. The environment
 * and the umask belong to the whole process, so these tests must not run on parallel threads.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"

using namespace plat;
using plat::test::ScopedEnv;
using plat::test::ScratchFolder;

namespace {

// The permission bits of the path itself: lstat does not follow a link, so a link put where a
// folder is expected shows its own mode. The failure value 0xFFFF has bits outside the mask 07777,
// so it can equal no mode a test expects.
unsigned ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// A failed read is recorded without ending the test: the caller goes on with whatever the string
// holds, and its own comparison then usually fails as well.
std::string Slurp(const std::string& path) {
  std::string s;
  EXPECT_TRUE(ReadWholeFile(path, s));
  return s;
}

}  // namespace

TEST(KnownFolders, FollowTheXdgVariablesAndIgnoreRelativeOnes) {
  ScratchFolder home;
  // HOME is the scratch folder, so the defaults built from it can be compared with known paths,
  // whoever runs the test.
  ScopedEnv h("HOME", home.path().c_str());
  {
    ScopedEnv c("XDG_CONFIG_HOME", "/srv/cfg");
    // A relative value counts as none, so the lookup below gives the default under HOME and not a
    // path that depends on the current folder.
    ScopedEnv d("XDG_DATA_HOME", "relative/data");  // invalid: relative
    EXPECT_EQ(GetKnownFolder(KnownFolder::AppData), "/srv/cfg");
    EXPECT_EQ(GetKnownFolder(KnownFolder::LocalData), home / ".local/share");
  }
  // The null value unsets the variable, so a setting of the session that runs the tests cannot
  // hide the default.
  ScopedEnv c("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(GetKnownFolder(KnownFolder::AppData), home / ".config");
  EXPECT_EQ(GetKnownFolder(KnownFolder::Program), ProgramDir());
  // Tied to the name of the test program: renaming the binary means changing this line too.
  EXPECT_EQ(BaseName(ProgramPath()), "platform_tests");
}

// HOME unset, empty or relative names no home: the user database's home
// stands in for it, in every folder made of it (nothing is created or read
// there: only the names are compared).
TEST(KnownFolders, ARelativeHomeIsNoHome) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw && pw->pw_dir && pw->pw_dir[0] == '/');
  // Copied at once: getpwuid returns a record in storage that a later lookup in the user database
  // may overwrite, and the calls below may make one.
  const std::string user = pw->pw_dir;
  // With all three unset, each folder below has to be made from the home, which is the part under
  // test.
  ScopedEnv c("XDG_CONFIG_HOME", nullptr), d("XDG_DATA_HOME", nullptr), k("XDG_CACHE_HOME", nullptr);
  const struct {
    const char* home;
    std::string expected;
  } cases[] = {
      {"/srv/someone", "/srv/someone"},
      {nullptr, user},
      {"", user},
      {"rel", user},
      {".", user},
      {"./home/../x", user},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home ? c.home : "(unset)");
    // Made anew in each round, so one case's HOME is gone before the next is set.
    ScopedEnv h("HOME", c.home);
    EXPECT_EQ(HomeFolder(), c.expected);
    EXPECT_EQ(GetKnownFolder(KnownFolder::AppData), c.expected + "/.config");
    EXPECT_EQ(GetKnownFolder(KnownFolder::LocalData), c.expected + "/.local/share");
    EXPECT_EQ(GetKnownFolder(KnownFolder::Cache), c.expected + "/.cache");
  }
}

// The three answers come in rising precedence, and each step adds one thing to the same home:
// nothing there gives the home itself, an existing Documents folder is then taken, and an entry in
// user-dirs.dirs beats that folder.
TEST(KnownFolders, DocumentsComeFromUserDirsThenHome) {
  ScratchFolder home;
  ScopedEnv h("HOME", home.path().c_str());
  ScopedEnv c("XDG_CONFIG_HOME", nullptr);
  ScopedEnv d("XDG_DOCUMENTS_DIR", nullptr);
  EXPECT_EQ(GetKnownFolder(KnownFolder::Documents), home.path());  // no ~/Documents yet
  std::filesystem::create_directories(home / "Documents");
  EXPECT_EQ(GetKnownFolder(KnownFolder::Documents), home / "Documents");
  std::filesystem::create_directories(home / ".config");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the lookup reads it. The $HOME inside is text for the lookup to expand; Dokumenty is
  // never created, so the entry counts even when its folder is missing.
  std::ofstream(home / ".config/user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n";
  EXPECT_EQ(GetKnownFolder(KnownFolder::Documents), home / "Dokumenty");
}

TEST(PrivateTemp, IsOwnedAndClosedToOthers) {
  ScratchFolder base;
  ScopedEnv t("TMPDIR", base.path().c_str());
  const std::string dir = PrivateTempDir();
  ASSERT_FALSE(dir.empty());
  // The user's number is part of the name, so users sharing one TMPDIR get different folders: user
  // 1000 gets lectavo-1000.
  EXPECT_EQ(dir, base / ("lectavo-" + std::to_string(getuid())));
  EXPECT_EQ(ModeOf(dir), 0700u);
}

TEST(PrivateTemp, ATakenNameIsNotTrusted) {
  ScratchFolder base;
  ScopedEnv t("TMPDIR", base.path().c_str());
  const std::string wanted = base / ("lectavo-" + std::to_string(getuid()));
  // Someone planted a link to a folder they control.
  std::filesystem::create_directories(base / "elsewhere");
  std::filesystem::create_directory_symlink(base / "elsewhere", wanted);
  const std::string dir = PrivateTempDir();
  ASSERT_FALSE(dir.empty());
  // The wanted name is occupied by a link, so another folder has to be returned. It must be just
  // as private, and the link's target must stay empty, which shows that nothing was written
  // through the link.
  EXPECT_NE(dir, wanted);
  EXPECT_EQ(ModeOf(dir), 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(base / "elsewhere"));
}

TEST(UniqueFiles, AreNewPrivateAndDistinct) {
  ScratchFolder dir;
  std::string error;
  UniqueFile a = CreateUniqueFile(dir.path(), "kh", ".txt", &error);
  UniqueFile b = CreateUniqueFile(dir.path(), "kh", ".txt", &error);
  ASSERT_GE(a.fd, 0) << error;
  ASSERT_GE(b.fd, 0) << error;
  EXPECT_NE(a.path, b.path);
  EXPECT_EQ(Extension(a.path), ".txt");
  // Searching backwards from position 0 can match only at the start, so this asks whether the name
  // begins with the prefix.
  EXPECT_EQ(BaseName(a.path).rfind("kh", 0), 0u);
  EXPECT_EQ(ModeOf(a.path), 0600u);
  a.Close();
  b.Close();
  UniqueFile bad = CreateUniqueFile(dir / "missing", "x", "", &error);
  EXPECT_LT(bad.fd, 0);
  // The reason has to name the path, so that a user can tell which folder was at fault.
  EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST(AtomicWrite, ReplacesContentKeepsModeAndLeavesNoDebris) {
  ScratchFolder dir;
  const std::string path = dir / "LectavoCfg.xml";
  ASSERT_TRUE(WriteFileAtomic(path, "first"));
  // A mode that a new file would not get under the common umask 022 (0644), so finding it after
  // the second write shows that it was carried over from the old file.
  chmod(path.c_str(), 0640);
  // The length is given because of the zero byte inside: six letters, the zero and the x make 8.
  // Without it the string would stop after "second", and the test would not cover binary content.
  ASSERT_TRUE(WriteFileAtomic(path, std::string("second\0x", 8)));
  EXPECT_EQ(Slurp(path), std::string("second\0x", 8));
  EXPECT_EQ(ModeOf(path), 0640u);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) ++entries, (void)e;
  // The iterator leaves out the dot entries, so one entry is the file itself; a temporary file
  // left behind would make two.
  EXPECT_EQ(entries, 1);
}

TEST(AtomicWrite, FailureLeavesTheOldFileIntact) {
  if (geteuid() == 0) {
    // Root ignores folder permissions; a missing folder still shows the path.
    std::string error;
    EXPECT_FALSE(WriteFileAtomic("/nonexistent-dir/x.xml", "data", &error));
    EXPECT_NE(error.find("/nonexistent-dir"), std::string::npos) << error;
    return;
  }
  ScratchFolder dir;
  const std::string path = dir / "data.xml";
  ASSERT_TRUE(WriteFileAtomic(path, "old"));
  // Mode 0500 still lets files be found but lets no entry be added or renamed. The old file itself
  // stays writable, so a write made in place would succeed here and fail the test.
  chmod(dir.path().c_str(), 0500);
  std::string error;
  EXPECT_FALSE(WriteFileAtomic(path, "new", &error));
  // Given back before anything else, because the folder's content cannot be deleted while the
  // folder is closed to writing.
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(Slurp(path), "old");
}

TEST(AtomicWrite, ASymbolicLinkStaysALinkAndItsTargetIsReplaced) {
  ScratchFolder dir;
  std::filesystem::create_directories(dir / "real");
  const struct {
    const char* what;
    std::string target;  // as written in the link
    std::string file;    // the file it names
  } cases[] = {
      {"absolute", dir / "real/a.xml", dir / "real/a.xml"},
      {"relative", "real/b.xml", dir / "real/b.xml"},
      {"to a link", "chain-b.xml", dir / "real/b.xml"},
      {"to a missing file", "real/new.xml", dir / "real/new.xml"},
  };
  // Only two of the targets are made: real/new.xml stays missing, so the last case has to create
  // the file its link names. The relative case and the link to a link both end at real/b.xml, so
  // its mode has to survive two replacements.
  ASSERT_TRUE(WriteFileAtomic(dir / "real/a.xml", "old"));
  ASSERT_TRUE(WriteFileAtomic(dir / "real/b.xml", "old"));
  chmod((dir / "real/b.xml").c_str(), 0640);
  ASSERT_EQ(symlink("real/b.xml", (dir / "chain-b.xml").c_str()), 0);
  for (const auto& c : cases) {
    const std::string link = dir / (std::string("link-") + c.what);
    ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0) << c.what;
    // A relative target is resolved from the folder that holds the link and not from the current
    // one: real/b.xml becomes the scratch folder's real/b.xml.
    EXPECT_EQ(FollowLinks(link), c.file) << c.what;
    ASSERT_TRUE(WriteFileAtomic(link, std::string("new ") + c.what)) << c.what;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.what;
    EXPECT_EQ(Slurp(c.file), std::string("new ") + c.what) << c.what;
  }
  EXPECT_EQ(ModeOf(dir / "real/b.xml"), 0640u) << "the target's mode is kept";
  // No temporary files are left beside the links or the targets.
  for (const std::string& folder : {dir.path(), dir / "real"})
    for (auto& e : std::filesystem::directory_iterator(folder))
      EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
  // A loop of links names no file: the path itself is replaced.
  ASSERT_EQ(symlink("loop-2", (dir / "loop-1").c_str()), 0);
  ASSERT_EQ(symlink("loop-1", (dir / "loop-2").c_str()), 0);
  EXPECT_EQ(FollowLinks(dir / "loop-1"), dir / "loop-1");
}

TEST(KeepAside, NeverReplacesAnEarlierKeptFile) {
  ScratchFolder dir;
  const std::string path = dir / "LectavoCfg.xml";
  // Three damaged files in a row, kept with one suffix (as within one second).
  std::vector<std::string> kept;
  // The move takes the file away, so each round has to write it again before it can be kept.
  for (const char* bytes : {"first", "second", "third"}) {
    ASSERT_TRUE(WriteFileAtomic(path, bytes));
    std::string error;
    kept.push_back(KeepAside(path, ".broken-20240611-101500", AsideMode::Move, &error));
    ASSERT_FALSE(kept.back().empty()) << error;
    EXPECT_FALSE(std::filesystem::exists(path)) << "moved away";
  }
  EXPECT_EQ(kept[0], path + ".broken-20240611-101500");
  // The first file gets the bare suffix and counting starts at 2 with the second, so no name ends
  // in -1.
  EXPECT_EQ(kept[1], path + ".broken-20240611-101500-2");
  EXPECT_EQ(kept[2], path + ".broken-20240611-101500-3");
  EXPECT_EQ(Slurp(kept[0]), "first");
  EXPECT_EQ(Slurp(kept[2]), "third");

  // A copy leaves the file where it is.
  ASSERT_TRUE(WriteFileAtomic(path, "original"));
  const std::string copy = KeepAside(path, ".bad", AsideMode::Copy);
  // The content is the same as in the first copy, yet it gets a name of its own: what counts is
  // whether the name is taken, not what the file holds.
  const std::string again = KeepAside(path, ".bad", AsideMode::Copy);
  EXPECT_EQ(copy, path + ".bad");
  EXPECT_EQ(again, path + ".bad-2");
  EXPECT_EQ(Slurp(path), "original");
  EXPECT_EQ(Slurp(copy), "original");

  std::string error;
  EXPECT_EQ(KeepAside(dir / "missing.xml", ".bad", AsideMode::Move, &error), "");
  EXPECT_NE(error.find("missing.xml"), std::string::npos) << error;
}

TEST(KeepAside, ThroughASymbolicLinkTheFileItNamesIsKeptAndTheLinkStays) {
  ScratchFolder dir;
  std::filesystem::create_directories(dir / "real");
  const std::string link = dir / "LectavoCfg.xml", file = dir / "real/cfg.xml";
  ASSERT_EQ(symlink("real/cfg.xml", link.c_str()), 0);
  // The order matters: the copy takes the name cfg.xml.broken, so the move that follows has to
  // become cfg.xml.broken-2. Both names are built from the file the link names, so they lie in the
  // real folder.
  for (AsideMode mode : {AsideMode::Copy, AsideMode::Move}) {
    const bool move = mode == AsideMode::Move;
    ASSERT_TRUE(WriteFileAtomic(file, move ? "damaged" : "copied"));
    std::string error;
    const std::string kept = KeepAside(link, ".broken", mode, &error);
    EXPECT_EQ(kept, file + (move ? ".broken-2" : ".broken")) << error;
    EXPECT_EQ(Slurp(kept), move ? "damaged" : "copied");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // After the move the link names nothing, yet it is still a link, which is what lets the save
    // below bring the file back in its old place.
    EXPECT_EQ(std::filesystem::exists(file), !move);
  }
  // The next save goes through the link to the file's place.
  ASSERT_TRUE(WriteFileAtomic(link, "rebuilt"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Slurp(file), "rebuilt");
  EXPECT_FALSE(std::filesystem::exists(link + ".broken"));
}

TEST(KeepBytesAside, WritesNewFilesUnderTheKeptNamesNeverReplacingOne) {
  ScratchFolder dir;
  const std::string path = dir / "session.damaged-20240611-101500";
  // A copy KeepAside kept first, then two written ones in the same second.
  ASSERT_TRUE(WriteFileAtomic(path + ".xml", "kept by KeepAside"));
  std::string error;
  const std::string second = KeepBytesAside(path, ".xml", "second", &error);
  // The number follows the extension, .xml-2 and not -2.xml, and the file already there under the
  // bare name counts as the first.
  EXPECT_EQ(second, path + ".xml-2") << error;
  EXPECT_EQ(KeepBytesAside(path, ".xml", "third"), path + ".xml-3");
  EXPECT_EQ(Slurp(path + ".xml"), "kept by KeepAside");
  EXPECT_EQ(Slurp(path + ".xml-2"), "second");
  EXPECT_EQ(Slurp(path + ".xml-3"), "third");
  // A folder that is not there: nothing written, and the reason given.
  error.clear();
  EXPECT_EQ(KeepBytesAside(dir / "no-folder/x", ".xml", "lost", &error), "");
  EXPECT_NE(error.find("no-folder"), std::string::npos) << error;
}

TEST(ReadWholeFile, RefusesWhatIsTooLarge) {
  ScratchFolder dir;
  ASSERT_TRUE(WriteFileAtomic(dir / "f", std::string(100, 'a')));
  std::string out, error;
  EXPECT_TRUE(ReadWholeFile(dir / "f", out, 100));
  EXPECT_EQ(out.size(), 100u);
  // The limit is inclusive: 100 bytes pass with a limit of 100 and are refused with 99.
  EXPECT_FALSE(ReadWholeFile(dir / "f", out, 99, &error));
  EXPECT_NE(error.find("too large"), std::string::npos);
}

TEST(Paths, Helpers) {
  struct {
    const char* path;
    const char* dir;
    const char* base;
    const char* ext;
  } cases[] = {
      {"/a/b/c.txt", "/a/b", "c.txt", ".txt"},
      {"c.tar.gz", ".", "c.tar.gz", ".gz"},
      {"/a/.hidden", "/a", ".hidden", ""},
      {"/a/dir/", "/a", "dir", ""},
      {"/x", "/", "x", ""},
  };
  // The less plain cases: a path without a slash lies in ".", a slash at the end is ignored, only
  // the last dot starts an extension, and a dot that begins the name starts none.
  for (const auto& c : cases) {
    EXPECT_EQ(DirName(c.path), c.dir) << c.path;
    EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    EXPECT_EQ(Extension(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(WithoutExtension("/a/b.doc"), "/a/b");
  EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(JoinPath("/", "b"), "/b");
}

// Every name the file system takes comes back from its wide form as it was:
// "\" and the other characters Windows refuses are letters of a name, and a
// name that is not UTF-8 keeps its bytes.
TEST(Paths, NativeNamesComeBackByteForByte) {
  struct {
    std::string native;
    std::u16string wide;
  } cases[] = {
      {"/home/ł/ż.txt", u"/home/ł/ż.txt"},
      {"voices\\Voice_Lirae13.so", u"voices\\Voice_Lirae13.so"},
      {"a:b*c?d|e\"<>.txt", u"a:b*c?d|e\"<>.txt"},
      {"bad\xff\xfe.txt", u"bad\xdcff\xdcfe.txt"},
      {"cut\xc5", u"cut\xdcc5"},                 // a sequence cut short
      {"\xed\xa0\x80", u"\xdced\xdca0\xdc80"},   // an encoded surrogate is not UTF-8
      {"\xc0\xafz\xc5\x82", u"\xdcc0\xdcafzł"},  // an overlong "/" is a name's bytes
  };
  // Each byte that is not part of valid UTF-8 becomes one code unit, 0xDC00 plus the byte: 0xFF
  // gives 0xDCFF and 0xC5 gives 0xDCC5. The way back takes the low byte again, so different names
  // cannot fall together in their wide form.
  for (const auto& c : cases) {
    EXPECT_EQ(FromNativePath(c.native), c.wide) << c.native;
    EXPECT_EQ(ToNativePath(c.wide), c.native) << c.native;
  }
  // Text that did not come from a name keeps the text rules: a lone
  // surrogate outside the kept bytes is a replacement character.
  EXPECT_EQ(ToNativePath(u"x\xd800y"), "x\xef\xbf\xbdy");
  // The same code unit that ToNativePath turns back into the byte 0xFF becomes U+FFFD here, so a
  // path to be opened must not go through this conversion.
  EXPECT_EQ(plat::U16ToUtf8(u"bad\xdcff"), "bad\xef\xbf\xbd") << "shown, not written";
}

TEST(RegularFiles, OnlyRegularFilesOpenAndNothingBlocks) {
  // A FIFO with no writer would block an open for reading for ever; a
  // watchdog ends the test process if anything here blocks.
  plat::test::ScratchFolder dir;
  const std::string file = dir / "file.txt", fifo = dir / "fifo.txt", folder = dir / "folder";
  plat::test::WriteFileBytes(file, "words");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::atomic<bool> finished{false};
  // Started only after the fatal assertions: one of them returning early would destroy a thread
  // not yet joined, which ends the program. The checks from here to the join must therefore stay
  // of the EXPECT kind.
  std::thread watchdog([&] {
    if (!plat::test::Until([&] { return finished.load(); })) {
      std::fprintf(stderr, "opening a FIFO blocked\n");
      // Ends the process at once, without destructors or exit handlers, since the blocked main
      // thread could never be joined or unwound.
      std::_Exit(3);
    }
  });
  // The path is a reference: a temporary string bound to it in this braced list lives as long as
  // the array, which would not hold if a constructor took it.
  struct Case {
    const std::string& path;
    bool opens;
    const char* error;
  } cases[] = {{file, true, ""},
               {fifo, false, "not a regular file"},
               {folder, false, "not a regular file"},
               {dir / "missing.txt", false, "cannot open"}};
  for (const Case& c : cases) {
    std::string error;
    const int fd = plat::OpenRegularFile(c.path, &error);
    EXPECT_EQ(fd >= 0, c.opens) << c.path;
    if (fd >= 0) {
      char buffer[8] = {};
      EXPECT_EQ(read(fd, buffer, sizeof buffer), 5) << "reads block as usual";
      close(fd);
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << c.path << ": " << error;
    // The descriptor, the stream and the whole-file read are tried on each path in turn, since all
    // three have to agree on what may be opened.
    std::FILE* stream = plat::OpenRegularFileStream(c.path);
    EXPECT_EQ(stream != nullptr, c.opens) << c.path;
    if (stream) std::fclose(stream);
    std::string bytes;
    EXPECT_EQ(plat::ReadWholeFile(c.path, bytes), c.opens) << c.path;
    EXPECT_EQ(bytes, c.opens ? "words" : "");
  }
  // Has to come before the join, or the watchdog would wait out its deadline and end a run that
  // had passed.
  finished.store(true);
  watchdog.join();
}

TEST(NewFiles, TheirModeIsTheUmasksOf0666) {
  for (mode_t mask : {mode_t(022), mode_t(077), mode_t(002), mode_t(0)}) {
    const mode_t old = umask(mask);
    // The mask's bits are taken out of 0666: 022 leaves 0644, 077 leaves 0600, 002 leaves 0664 and
    // 0 leaves all of it.
    EXPECT_EQ(plat::NewFileMode(), 0666u & ~unsigned(mask)) << std::oct << mask;
    // umask returns the mask it replaces, so this one call restores the old mask and shows that
    // NewFileMode left the test's mask in place.
    EXPECT_EQ(umask(old), mask) << "the umask is read, not changed";
  }
}
