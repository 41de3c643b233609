// The staged integration tool on a desktop of its own: a scratch home with
// its own XDG folders, a system folder holding the shared MIME database and
// one text editor, and the reader's installation values in a scratch
// registry. What the tool did is read back by the desktop's own tools (gio,
// xdg-mime, desktop-file-validate).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <thread>

#include "platform/testing/process.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;
using plat::test::CaptureOutput;
using plat::test::ReadFileBytes;
using plat::test::WriteFileBytes;

constexpr char kFirefoxPointer[] =
    ".mozilla/extensions/{ec8030f7-c20a-464f-a0e1-a3d6e1e8d0e6}/lectavo-reader@tarn.software";
constexpr char kThunderbirdPointer[] =
    ".mozilla/extensions/{3550f703-e582-4d05-9a08-453d09bdfdc4}/lectavo-reader@tarn.software";

// `s` as one word of a shell command, whatever it holds.
std::string Q(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class DesktopIntegration : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* program :
         {"gio", "xdg-mime", "desktop-file-validate", "update-mime-database", "update-desktop-database"})
      if (!plat::test::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
    fs::create_directories(home_ / "sys/applications");
    fs::create_symlink("/usr/share/mime", home_ / "sys/mime");
    // The editor that opens text files before the tool runs (by association
    // alone: the user never chose a default).
    WriteFileBytes(
        home_ / "sys/applications/editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Editor\nExec=true %f\nMimeType=text/plain;text/html;\n");
    // Its index, as the system's packages make it.
    CaptureOutput("update-desktop-database " + Q(home_ / "sys/applications"));
    // The reader, as the tool will start it: a recording script whose path
    // needs the Exec line's quoting.
    fs::create_directories(home_ / "it's \"the\" $reader");
    WriteFileBytes(Reader(),
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"$HOME/reader.calls\"\n");
    chmod(Reader().c_str(), 0755);
    SetValue("language", "english");
    SetValue("root-path", LECTAVO_STAGE "/");
    SetValue("exe-path", Reader());
  }

  std::string Reader() const { return home_ / "it's \"the\" $reader/Lectavo"; }

  std::string Env() const {
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CURRENT_DESKTOP HOME='" + home_.path() +
           "' XDG_DATA_HOME='" + home_.path() + "/data' XDG_CONFIG_HOME='" + home_.path() +
           "/config' XDG_DATA_DIRS='" + home_.path() + "/sys' XDG_CONFIG_DIRS='" + home_.path() +
           "/sysconfig' TARN_REGISTRY_ROOT='" + home_.path() + "/registry' ";
  }

  void SetValue(const std::string& name, const std::string& value) {
    int code = -1;
    CaptureOutput(Env() + LECTAVO_STAGE "/../bin/lectavo-platform reg set HKLM 'SOFTWARE\\tarn\\Lectavo' " +
                      Q(name) + " " + Q(value),
                  &code);
    ASSERT_EQ(code, 0) << name;
  }

  // Runs the tool; its standard output in `out`.
  int Tool(const std::string& args, std::string* out = nullptr) {
    int code = -1;
    const std::string o =
        CaptureOutput(Env() + LECTAVO_INTEGR " " + args + " 2>>'" + home_.path() + "/err'", &code);
    if (out) *out = o;
    return code;
  }
  std::string Run(const std::string& command) { return CaptureOutput(Env() + command + " 2>&1"); }

  std::string DefaultFor(const std::string& type) {
    std::string d = Run("xdg-mime query default " + type);
    while (!d.empty() && d.back() == '\n') d.pop_back();
    return d;
  }
  std::string TypeOf(const std::string& name) {
    WriteFileBytes(home_ / name, "some words");
    return Run("gio info -a standard::content-type '" + (home_ / name) + "'");
  }

  // Every file of the home but the registry's, with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(home_.path()); it != fs::recursive_directory_iterator();
         ++it) {
      const std::string rel = fs::relative(it->path(), home_.path()).string();
      if (rel.rfind("registry", 0) == 0 || rel.rfind("sys", 0) == 0 || rel == "err") {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      files[rel] = it->is_regular_file() ? ReadFileBytes(it->path()) : "<dir>";
    }
    return files;
  }

  plat::test::ScratchFolder home_;
};

TEST_F(DesktopIntegration, InstallAddsOurActionsKeepsTheDefaultAndMakesAMissingType) {
  ASSERT_EQ(Tool("-i -l 'txt;zzq' -s -f -t"), 0) << ReadFileBytes(home_ / "err");
  const std::string mime = Run("gio mime text/plain");
  EXPECT_NE(mime.find("text/plain”: editor.desktop"), std::string::npos) << mime;
  EXPECT_NE(mime.find("lectavo-open.desktop"), std::string::npos) << mime;
  EXPECT_NE(mime.find("lectavo-convert.desktop"), std::string::npos) << mime;
  EXPECT_EQ(DefaultFor("text/plain"), "editor.desktop");
  EXPECT_NE(TypeOf("new.zzq").find("application/x-lectavo-zzq"), std::string::npos) << TypeOf("new.zzq");
  EXPECT_NE(Run("gio mime application/x-lectavo-zzq").find("lectavo-open.desktop"), std::string::npos);
  for (const char* entry : {"lectavo-open.desktop", "lectavo-convert.desktop"}) {
    int code = -1;
    const std::string said =
        CaptureOutput("desktop-file-validate '" + (home_ / "data/applications/") + entry + "' 2>&1", &code);
    EXPECT_EQ(code, 0) << entry << ": " << said;
  }
  const std::string entry = ReadFileBytes(home_ / "data/applications/lectavo-open.desktop");
  EXPECT_NE(entry.find("\nName=Open in Lectavo\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nNoDisplay=true\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nX-Lectavo-Extensions=txt;zzq\n"), std::string::npos) << entry;
  EXPECT_NE(ReadFileBytes(home_ / "data/applications/lectavo-convert.desktop")
                .find("\nName=Convert to speech with Lectavo\n"),
            std::string::npos);
  // SendTo and the Mozilla programs' pointer files.
  struct stat st {};
  ASSERT_EQ(stat((home_ / "data/nautilus/scripts/Lectavo").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_EQ(ReadFileBytes(home_ / kFirefoxPointer), LECTAVO_STAGE "/integr/kh-ffox");
  EXPECT_EQ(ReadFileBytes(home_ / kThunderbirdPointer), LECTAVO_STAGE "/integr/kh-tbird");
}

TEST_F(DesktopIntegration, TheEntriesAndTheSendToScriptStartTheReaderWithTheFile) {
  ASSERT_EQ(Tool("-i -l txt -s"), 0) << ReadFileBytes(home_ / "err");
  const std::string file = home_ / "a b's.txt";
  WriteFileBytes(file, "text");
  const struct {
    std::string command;
    std::string calls;
  } cases[] = {
      {"gio launch " + Q(home_ / "data/applications/lectavo-open.desktop") + " " + Q(file),
       "-l\n-o\n" + file + "\n"},
      {"gio launch " + Q(home_ / "data/applications/lectavo-convert.desktop") + " " + Q(file),
       "-l\n-o\n" + file + "\n-x\n"},
      {Q(home_ / "data/nautilus/scripts/Lectavo") + " " + Q(file) + " " + Q(file),
       "-l\n-o\n" + file + "\n" + file + "\n"},
  };
  for (const auto& c : cases) {
    fs::remove(home_ / "reader.calls");
    Run(c.command);
    for (int i = 0; i < 200 && !fs::exists(home_ / "reader.calls"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadFileBytes(home_ / "reader.calls"), c.calls) << c.command;
  }
}

TEST_F(DesktopIntegration, InstallingTwiceChangesNothing) {
  const auto before = Snapshot();
  ASSERT_EQ(Tool("-i -l 'txt;zzq' -s -f -t"), 0);
  const auto first = Snapshot();
  ASSERT_EQ(Tool("-i -l 'txt;zzq' -s -f -t"), 0);
  EXPECT_EQ(Snapshot(), first);
  // Removed again: no file of ours stays (the MIME database the type needed
  // is the desktop's own cache, made again by its updater).
  ASSERT_EQ(Tool("-u -l 'txt;zzq' -s -f -t"), 0);
  auto after = Snapshot();
  for (auto it = after.begin(); it != after.end();)
    it = it->second == "<dir>" || it->first.rfind("data/mime/", 0) == 0 ? after.erase(it) : std::next(it);
  auto expected = before;
  for (auto it = expected.begin(); it != expected.end();)
    it = it->second == "<dir>" ? expected.erase(it) : std::next(it);
  EXPECT_EQ(after, expected);
}

TEST_F(DesktopIntegration, RemovalUndoesOnlyWhatTheToolDid) {
  // The user's own association of another program stays.
  fs::create_directories(home_ / "config");
  WriteFileBytes(home_ / "config/mimeapps.list",
                 "# mine\n[Added Associations]\ntext/plain=viewer.desktop;\n");
  const auto before = Snapshot();
  ASSERT_EQ(Tool("-i -l 'txt;zzq;htm;html' -s -f -t"), 0) << ReadFileBytes(home_ / "err");
  ASSERT_EQ(Tool("-u -l txt"), 0);
  EXPECT_EQ(Run("gio mime text/plain").find("lectavo-"), std::string::npos) << Run("gio mime text/plain");
  EXPECT_EQ(DefaultFor("text/plain"), "editor.desktop");
  EXPECT_NE(ReadFileBytes(home_ / "config/mimeapps.list").find("text/plain=viewer.desktop;"),
            std::string::npos);
  EXPECT_NE(TypeOf("x.zzq").find("application/x-lectavo-zzq"), std::string::npos);
  // Two extensions of one type: the type keeps our actions until both went.
  ASSERT_EQ(Tool("-u -l htm"), 0);
  EXPECT_NE(Run("gio mime text/html").find("lectavo-open.desktop"), std::string::npos);
  ASSERT_EQ(Tool("-u -l 'html;zzq' -s -f -t"), 0);
  EXPECT_EQ(Run("gio mime text/html").find("lectavo-"), std::string::npos);
  EXPECT_EQ(TypeOf("y.zzq").find("application/x-lectavo-zzq"), std::string::npos) << TypeOf("y.zzq");
  auto after = Snapshot();
  // The MIME database folder the type needed stays, emptied of our type.
  for (auto it = after.begin(); it != after.end();)
    it = it->first.rfind("data/mime", 0) == 0 || it->first == "data" ? after.erase(it) : std::next(it);
  auto expected = before;
  for (auto it = after.begin(); it != after.end();) {
    // Folders the tool made for its files stay; files do not.
    it = it->second == "<dir>" ? after.erase(it) : std::next(it);
  }
  for (auto it = expected.begin(); it != expected.end();)
    it = it->second == "<dir>" ? expected.erase(it) : std::next(it);
  for (const char* scratch : {"x.zzq", "y.zzq"}) after.erase(scratch);
  EXPECT_EQ(after["config/mimeapps.list"], expected["config/mimeapps.list"]);
  EXPECT_EQ(after, expected);
}

TEST_F(DesktopIntegration, ADefaultTheUserChoseAfterwardsStays) {
  fs::create_directories(home_ / "data/applications");
  WriteFileBytes(home_ / "data/applications/other.desktop",
                 "[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\nMimeType=text/plain;\n");
  ASSERT_EQ(Tool("-i -l txt"), 0);
  Run("xdg-mime default other.desktop text/plain");
  ASSERT_EQ(Tool("-u -l txt"), 0);
  EXPECT_EQ(DefaultFor("text/plain"), "other.desktop");
}

TEST_F(DesktopIntegration, WindowsOnlyTargetsSaySoAndChangeNothing) {
  const auto before = Snapshot();
  std::string out;
  EXPECT_EQ(Tool("-i -e -o -k -w -u -e -o -k -w", &out), 0);
  for (const char* name : {"Internet Explorer", "Outlook Express", "Microsoft Outlook", "Microsoft Word"})
    EXPECT_NE(out.find(std::string(name) + " is not available on this system: nothing changed."),
              std::string::npos)
        << out;
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DesktopIntegration, AnUnreadableMimeappsListIsNeverOverwrittenAndTheStepFails) {
  fs::create_directories(home_ / "config");
  const std::string broken = "[Added Associations\ntext/plain=viewer.desktop;\n\xff\n";
  WriteFileBytes(home_ / "config/mimeapps.list", broken);
  EXPECT_EQ(Tool("-i -l txt -s"), 3);
  EXPECT_EQ(ReadFileBytes(home_ / "config/mimeapps.list"), broken);
  EXPECT_TRUE(fs::exists(home_ / "data/nautilus/scripts/Lectavo")) << "the next step still ran";
  EXPECT_FALSE(fs::exists(home_ / "data/applications/lectavo-open.desktop"));
}

TEST_F(DesktopIntegration, WithoutTheReadersProgramTheActionsAreNotAddedAndTheToolSaysSo) {
  SetValue("exe-path", "");
  std::string out;
  EXPECT_EQ(Tool("-i -l txt -s", &out), 3);
  EXPECT_NE(out.find("the reader's program is not recorded"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(home_ / "data/applications/lectavo-open.desktop"));
}

}  // namespace
