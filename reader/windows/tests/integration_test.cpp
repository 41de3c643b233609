#include "reader/windows/integration.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/testing/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/core/desktop_integration.h"

using plat::test::ReadFileBytes;
using plat::test::ScopedEnv;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

namespace {

// Installs a recording integration tool under the program folder.
void InstallRecordingTool(const ScratchFolder& program, const std::string& name, int exitCode) {
  plat::MakeDirs(program / "integr");
  const std::string path = program / ("integr/" + name);
  WriteFileBytes(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> \"" + program / "calls.txt" + "\"\nexit " +
                           std::to_string(exitCode) + "\n");
  chmod(path.c_str(), 0755);
}

}  // namespace

TEST(Integration, ArgumentsNameTheTargetsToAddAndToRemove) {
  CIntegr add(MakeIntegrationRequest(false, 0xFF));
  EXPECT_EQ(add.Arguments(u"doc;odt"),
            (std::vector<std::string>{"-i", "-w", "-k", "-o", "-f", "-t", "-e", "-l", "doc;odt", "-s"}));
  CIntegr remove(MakeIntegrationRequest(true, 0xFF));  // u wins over i
  EXPECT_EQ(remove.Arguments(u""),
            (std::vector<std::string>{"-u", "-w", "-k", "-o", "-f", "-t", "-e", "-l", "", "-s"}));
  CIntegr mixed;
  mixed.Request().targets[kIntegrFirefox] = 1;
  mixed.Request().targets[kIntegrSendTo] = 0;
  EXPECT_EQ(mixed.Arguments(u""), (std::vector<std::string>{"-i", "-f", "-u", "-s"}));
  EXPECT_TRUE(CIntegr().Arguments(u"").empty());
}

TEST(Integration, RunsTheUserCopyThenTheMachineCopy) {
  ScratchFolder program;
  InstallRecordingTool(program, "LecIntegrUser", 0);
  InstallRecordingTool(program, "LecIntegr", 0);
  CIntegr add(MakeIntegrationRequest(false, 1 << kIntegrShellMenu));
  int code = 0;
  std::u16string caption, text;
  ASSERT_TRUE(add.Apply(program.path(), u"rtf;doc", &code, &caption, &text)) << plat::U16ToUtf8(text);
  EXPECT_EQ(ReadFileBytes(program / "calls.txt"), program / "integr/LecIntegrUser\n-i\n-l\nrtf;doc\n" +
                                                      program / "integr/LecIntegr\n-i\n-l\nrtf;doc\n");
}

TEST(Integration, AMissingOrFailingToolIsReportedNotTakenForSuccess) {
  ScratchFolder program;
  CIntegr add(MakeIntegrationRequest(false, 1));
  int code = 0;
  std::u16string caption, text;
  EXPECT_FALSE(add.Apply(program.path(), u"", &code, &caption, &text));
  EXPECT_NE(plat::U16ToUtf8(text).find("not installed"), std::string::npos);
  EXPECT_FALSE(caption.empty());
  InstallRecordingTool(program, "LecIntegrUser", 3);
  InstallRecordingTool(program, "LecIntegr", 0);
  EXPECT_FALSE(add.Apply(program.path(), u"", &code, &caption, &text));
  EXPECT_NE(plat::U16ToUtf8(text).find("code 3"), std::string::npos);
}

TEST(Autostart, WritesAndRemovesTheDesktopEntry) {
  ScratchFolder config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path());
  ASSERT_TRUE(SetAutostart(true));
  const std::string entry = ReadFileBytes(AutostartFilePath());
  EXPECT_EQ(AutostartFilePath(), config / "autostart/Lectavo.desktop");
  EXPECT_NE(entry.find("Exec=\"" + plat::ProgramPath() + "\" -t -nosplash\n"), std::string::npos) << entry;
  EXPECT_TRUE(SetAutostart(false));
  struct stat st;
  EXPECT_NE(stat(AutostartFilePath().c_str(), &st), 0);
  EXPECT_TRUE(SetAutostart(false));  // nothing to remove is no failure
}

// A home already lived in: an entry of the user's own at the autostart
// entry's name (their own switches, one the desktop's settings turned off, a
// link to a file of theirs) is neither written over nor removed, whatever
// the reader is asked to do; an entry the reader wrote (for this program or
// an earlier installation's) is its own to replace and remove.
TEST(HostileAutostart, TheUsersOwnEntryIsNeverWrittenOverOrRemoved) {
  const std::string secret = "[Desktop Entry]\nType=Application\nName=Notes\nExec=my-notes\n";
  const struct {
    const char* name;
    std::string entry;
  } users[] = {
      {"its own switches", "[Desktop Entry]\nType=Application\nName=Lectavo\nExec=/opt/lectavo/Lectavo -a\n"},
      {"turned off by the desktop",
       AutostartEntry(plat::ProgramPath()) + "X-GNOME-Autostart-enabled=false\n"},
      {"hidden", AutostartEntry("/opt/lectavo/Lectavo") + "Hidden=true\n"},
      {"a link to a file of the user's", ""},
  };
  for (const auto& user : users) {
    SCOPED_TRACE(user.name);
    ScratchFolder config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path());
    ASSERT_TRUE(plat::MakeDirs(config / "autostart"));
    if (user.entry.empty()) {
      WriteFileBytes(config / "notes.desktop", secret);
      ASSERT_EQ(symlink((config / "notes.desktop").c_str(), AutostartFilePath().c_str()), 0);
    } else {
      WriteFileBytes(AutostartFilePath(), user.entry);
    }
    for (bool enabled : {true, false, true}) {
      EXPECT_FALSE(SetAutostart(enabled)) << enabled;
      struct stat st {};
      ASSERT_EQ(lstat(AutostartFilePath().c_str(), &st), 0) << "removed";
      EXPECT_EQ(S_ISLNK(st.st_mode), user.entry.empty());
      EXPECT_EQ(ReadFileBytes(AutostartFilePath()), user.entry.empty() ? secret : user.entry);
    }
  }
  // The reader's own entries, of this program and of another installation.
  for (const std::string& program : {plat::ProgramPath(), std::string("/opt/old lectavo/Lectavo")}) {
    ScratchFolder config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path());
    ASSERT_TRUE(plat::MakeDirs(config / "autostart"));
    WriteFileBytes(AutostartFilePath(), AutostartEntry(program));
    ASSERT_TRUE(SetAutostart(true)) << program;
    EXPECT_EQ(ReadFileBytes(AutostartFilePath()), AutostartEntry(plat::ProgramPath()));
    WriteFileBytes(AutostartFilePath(), AutostartEntry(program));
    ASSERT_TRUE(SetAutostart(false)) << program;
    EXPECT_FALSE(IsAutostartEnabled()) << program;
  }
}

// The autostart entry of programs installed under awkward folders, read back
// by GLib's launcher of desktop entries (gio launch): the program it starts
// must be the one at exactly that path. Each program records the arguments
// it was started with.
TEST(Autostart, EntriesStartTheProgramWhateverItsPathHolds) {
  ASSERT_TRUE(plat::test::HaveProgram("gio")) << "gio (libglib2.0-bin) reads the entries back";
  const char* const kFolders[] = {
      "plain",      "with blanks", "per%cent", "100%%",      "%f and %u", "dollar$HOME",
      "back`tick`", "back\\slash", "end\\",    "quote\"d\"", "it's",      "tab\there",
      "new\nline",  "semi;colon",  "equals=x", "hash#mark",  "star*?",    "\xc5\xbc\xc3\xb3\xc5\x82w",
  };
  for (const char* folder : kFolders) {
    SCOPED_TRACE(folder);
    ScratchFolder dir;
    const std::string record = dir / "record";
    auto install = [&](const std::string& at, const std::string& tag) {
      ASSERT_TRUE(plat::MakeDirs(plat::DirName(at)));
      WriteFileBytes(at, "#!/bin/sh\n{ printf '" + tag + "\\0'; printf '%s\\0' \"$0\" \"$@\"; } > '" +
                             record + ".part' && mv '" + record + ".part' '" + record + "'\n");
      chmod(at.c_str(), 0755);
    };
    const std::string program = dir / (std::string(folder) + "/Lectavo");
    install(program, "right");
    // GLib checks that the program of the Exec line exists before it
    // expands the field codes (%% to %): nothing stands at the unexpanded
    // path, as on a real desktop, and the entry must still be taken.

    const std::string entry = dir / "Lectavo.desktop";
    WriteFileBytes(entry, AutostartEntry(program));
    auto gio = plat::Process::Start({"gio", "launch", entry});
    ASSERT_TRUE(gio);
    ASSERT_EQ(gio->Wait(), 0) << AutostartEntry(program);
    std::string got;
    plat::test::Until([&] { return !(got = ReadFileBytes(record)).empty(); });
    EXPECT_EQ(got, std::string("right\0", 6) + program + '\0' + "-t" + '\0' + "-nosplash" + '\0')
        << AutostartEntry(program);
  }
}

// Without registry entries for the Mozilla programs (this desktop has none),
// the pointer file in the user's extension folder says installed, and the
// program on PATH or its profile folder says it is there to install into.
TEST(Integration, MozillaProgramsOfThisDesktopAreFoundWithoutTheRegistry) {
  ScratchFolder home;
  ScopedEnv registry("TARN_REGISTRY_ROOT", home / "registry"), homeVar("HOME", home.path()),
      path("PATH", home / "bin");
  EXPECT_EQ(CIntegr::GetState(kIntegrFirefox, u""), kIntegrHostMissing);
  EXPECT_EQ(CIntegr::GetState(kIntegrThunderbird, u""), kIntegrHostMissing);
  plat::MakeDirs(home / "bin");
  WriteFileBytes(home / "bin/firefox-esr", "#!/bin/sh\n");
  chmod((home / "bin/firefox-esr").c_str(), 0755);
  plat::MakeDirs(home / ".thunderbird");
  EXPECT_EQ(CIntegr::GetState(kIntegrFirefox, u""), kIntegrNotInstalled);
  EXPECT_EQ(CIntegr::GetState(kIntegrThunderbird, u""), kIntegrNotInstalled);
  for (bool firefox : {true, false}) {
    const std::string folder = MozillaExtensionsFolder(firefox, false);
    EXPECT_EQ(folder.rfind(home / ".mozilla/extensions/{", 0), 0u) << folder;
    plat::MakeDirs(folder);
    WriteFileBytes(folder + "/" + kMozillaExtensionId, "/opt/lectavo/integr/kh-ffox");
  }
  EXPECT_EQ(CIntegr::GetState(kIntegrFirefox, u""), kIntegrInstalled);
  EXPECT_EQ(CIntegr::GetState(kIntegrThunderbird, u""), kIntegrInstalled);
}

// A HOME that is not an absolute path names no home: as for HOME unset,
// the user database's home is the user's, and no folder in whatever folder
// the reader runs in counts as a pointer folder or the browser's profile.
// (Only names are compared and existence looked up: nothing is made.)
TEST(Integration, ARelativeOrEmptyHomeIsNoHome) {
  ScratchFolder here;
  ScopedEnv registry("TARN_REGISTRY_ROOT", here / "registry"), path("PATH", here / "bin");
  plat::MakeDirs(here / "rel/.mozilla/firefox");
  plat::MakeDirs(here / ".mozilla/firefox");
  const passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw && pw->pw_dir);
  std::string unsetFolder;
  int unsetState = -1;
  {
    ScopedEnv homeVar("HOME", nullptr);
    unsetFolder = MozillaExtensionsFolder(true, false);
    unsetState = CIntegr::GetState(kIntegrFirefox, u"");
  }
  EXPECT_EQ(unsetFolder,
            std::string(pw->pw_dir) + "/.mozilla/extensions/{ec8030f7-c20a-464f-a0e1-a3d6e1e8d0e6}");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(here.path().c_str()), 0);
  for (const char* home : {"rel", "", ".", "./"}) {
    SCOPED_TRACE(home);
    ScopedEnv homeVar("HOME", home);
    EXPECT_EQ(MozillaExtensionsFolder(true, false), unsetFolder);
    EXPECT_EQ(CIntegr::GetState(kIntegrFirefox, u""), unsetState);
  }
  ASSERT_EQ(chdir(cwd), 0);
}
