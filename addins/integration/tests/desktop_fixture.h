// The staged integration tool on a desktop of its own: a scratch home with
// its own XDG folders, a system folder holding the shared MIME database and
// one text editor, and the reader's installation values in a scratch
// registry. The tests of the tool share it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/testing/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/user_folders.h"

namespace integr_test {

namespace fs = std::filesystem;
using plat::test::CaptureOutput;
using plat::test::ReadFileBytes;
using plat::test::WriteFileBytes;

inline constexpr char kFirefoxPointer[] =
    ".mozilla/extensions/{ec8030f7-c20a-464f-a0e1-a3d6e1e8d0e6}/lectavo-reader@tarn.software";
inline constexpr char kThunderbirdPointer[] =
    ".mozilla/extensions/{3550f703-e582-4d05-9a08-453d09bdfdc4}/lectavo-reader@tarn.software";

// `s` as one word of a shell command, whatever it holds.
inline std::string Q(const std::string& s) {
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
    // needs every quoting and escape of the Exec line and the Thunar
    // command (quotes, "$", a line break, "%").
    fs::create_directories(fs::path(Reader()).parent_path());
    WriteFileBytes(Reader(),
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"$HOME/reader.calls\"\n");
    chmod(Reader().c_str(), 0755);
    SetValue("language", "english");
    SetValue("root-path", LECTAVO_STAGE "/");
    SetValue("exe-path", Reader());
  }

  std::string Reader() const { return home_ / "it's \"the\" $reader\nat 100%d/Lectavo"; }

  // An installation that ships the Mozilla programs' extension folders (the
  // staged one does not), with the staged language packs; recorded as the
  // reader's folder. Returns its path.
  std::string ShipExtensions() {
    const std::string root = home_ / "install";
    std::filesystem::create_directories(root + "/integr/kh-ffox");
    std::filesystem::create_directories(root + "/integr/kh-tbird");
    std::filesystem::create_directory_symlink(LECTAVO_STAGE "/lang", root + "/lang");
    SetValue("root-path", root + "/");
    return root;
  }

  std::string Env() const {
    // The home's folders, with shared folders of the test's own in place of the system's.
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CURRENT_DESKTOP " + folders_.Shell() +
           "XDG_DATA_DIRS='" + home_.path() + "/sys' XDG_CONFIG_DIRS='" + home_.path() +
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
  // What the desktop's own tools (gio, xdg-mime) say, in the words of C.UTF-8, which the tests read
  // whatever locale they run under.
  std::string Said(const std::string& command) { return Run("LC_ALL=C.UTF-8 " + command); }

  std::string DefaultFor(const std::string& type) {
    std::string d = Said("xdg-mime query default " + type);
    while (!d.empty() && d.back() == '\n') d.pop_back();
    return d;
  }
  std::string TypeOf(const std::string& name) {
    WriteFileBytes(home_ / name, "some words");
    return Said("gio info -a standard::content-type '" + (home_ / name) + "'");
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
  plat::test::UserFolders folders_{home_.path()};
};

}  // namespace integr_test
