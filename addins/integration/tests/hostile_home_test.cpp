// The staged integration tool in a home that is already lived in: the
// user's own desktop entries, a mimeapps.list with CR LF line ends and a
// byte-order mark, other programs' file-manager scripts and menus, private
// files behind symbolic links. Whatever the tool adds and takes back, the
// user's files keep every byte, their modes and their links; runs of the
// tool side by side lose nothing; a run that fails part way is taken back
// whole; nothing goes into a relative HOME, and the Mozilla pointer files
// only for extensions the installation has.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "desktop_fixture.h"

namespace {

// The fixture's names: fs, CaptureOutput, ReadFileBytes, WriteFileBytes, Q.
using namespace integr_test;

class HostileDesktopHome : public DesktopIntegration {
 protected:
  // The home as its user sees it: every file with its mode and bytes, every
  // link with its target (the MIME database under data/mime too). Left out:
  // the registry, the system folder, the tool's error log and the recording
  // reader's calls.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(home_.path()); it != fs::recursive_directory_iterator();
         ++it) {
      const std::string rel = fs::relative(it->path(), home_.path()).string();
      if (rel.rfind("registry", 0) == 0 || rel.rfind("sys", 0) == 0 || rel == "err" ||
          rel == "reader.calls") {
        if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
        continue;
      }
      struct stat st {};
      lstat(it->path().c_str(), &st);
      if (S_ISLNK(st.st_mode))
        files[rel] = "link to " + fs::read_symlink(it->path()).string();
      else if (S_ISREG(st.st_mode))
        files[rel] = std::to_string(st.st_mode & 07777) + ": " + ReadFileBytes(it->path());
    }
    return files;
  }

  // A private file of the user's (mode 0600) that a link may point to.
  std::string Secret() {
    const std::string path = home_ / "private/notes.txt";
    if (!fs::exists(path)) {
      fs::create_directories(home_ / "private");
      WriteFileBytes(path, "my own notes\n");
      chmod(path.c_str(), 0600);
    }
    return path;
  }

  // The tool with more in its environment (`env` arguments before it).
  int ToolWith(const std::string& env, const std::string& args, std::string* out = nullptr) {
    int code = -1;
    const std::string o = CaptureOutput(
        Env() + "env " + env + " " + LECTAVO_INTEGR " " + args + " 2>>'" + home_.path() + "/err'", &code);
    if (out) *out = o;
    return code;
  }

  // The extensions the manifest records.
  std::set<std::string> Recorded() {
    std::set<std::string> out;
    std::istringstream in(ReadFileBytes(home_ / "data/lectavo/desktop-integration.list"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("made\t", 0) != 0 && !line.empty()) out.insert(line.substr(0, line.find('\t')));
    return out;
  }
};

// mimeapps.list as a text editor on another system leaves it: CR LF.
constexpr char kCrLfMimeApps[] =
    "[Default Applications]\r\ntext/html=my-editor.desktop;\r\n\r\n"
    "[Added Associations]\r\ntext/plain=my-editor.desktop;\r\n# mine\r\n";

TEST_F(HostileDesktopHome, ALivedInHomeKeepsEveryByteThroughInstallUseAndRemoval) {
  for (const char* dir : {"data/nautilus/scripts", "data/nemo/scripts", "config/Thunar",
                          "data/kio/servicemenus", "data/applications", "docs"})
    fs::create_directories(home_ / dir);
  WriteFileBytes(home_ / "data/applications/my-editor.desktop",
                 "[Desktop Entry]\nType=Application\nName=My editor\nExec=true %F\nMimeType=text/plain;\n");
  WriteFileBytes(home_ / "config/mimeapps.list", std::string("\xEF\xBB\xBF") + kCrLfMimeApps);
  WriteFileBytes(home_ / "data/nautilus/scripts/Compress", "#!/bin/sh\ntar czf archive.tgz \"$@\"\n");
  chmod((home_ / "data/nautilus/scripts/Compress").c_str(), 0700);
  WriteFileBytes(home_ / "data/nemo/scripts/Print", "#!/bin/sh\nlp \"$@\"\n");
  chmod((home_ / "data/nemo/scripts/Print").c_str(), 0755);
  WriteFileBytes(home_ / "data/kio/servicemenus/other-tool.desktop",
                 "[Desktop Entry]\nType=Service\nMimeType=text/plain;\nActions=x;\n\n[Desktop Action x]\n"
                 "Name=X\nExec=other-tool %F\n");
  WriteFileBytes(
      home_ / "config/Thunar/uca.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<icon></icon>\n"
      "\t<name>Print</name>\n\t<unique-id>1700000000000001-1</unique-id>\n\t<command>lp %F</command>\n"
      "\t<description></description>\n\t<patterns>*</patterns>\n\t<other-files/>\n</action>\n"
      "</actions>\n");
  fs::create_symlink("../../private/notes.txt", home_ / "data/applications/notes.desktop");
  Secret();
  WriteFileBytes(home_ / "docs/-u", "a document named -u");
  const auto before = Files();

  std::string out;
  ASSERT_EQ(Tool("-i -l 'txt;zzq;htm' -s", &out), 0) << out << ReadFileBytes(home_ / "err");
  const std::string list = ReadFileBytes(home_ / "config/mimeapps.list");
  EXPECT_EQ(list.rfind("\xEF\xBB\xBF[Default Applications]\r\n", 0), 0u) << list;
  for (size_t at = list.find('\n'); at != std::string::npos; at = list.find('\n', at + 1))
    EXPECT_EQ(list[at - 1], '\r') << "a line of ours ends as the file's lines do:\n" << list;
  EXPECT_NE(list.find("text/plain=my-editor.desktop;lectavo-open.desktop;lectavo-convert.desktop;\r\n"),
            std::string::npos)
      << list;
  // The file manager runs the action in the folder of a file named "-u".
  Run("sh -c " + Q("cd " + Q(home_ / "docs") + " && exec " +
                   Q(home_ / "data/nautilus/scripts/Open in Lectavo") + " -u"));
  EXPECT_EQ(ReadFileBytes(home_ / "reader.calls"), "-l\n--\n-u\n");
  fs::remove(home_ / "reader.calls");

  ASSERT_EQ(Tool("-u -l 'txt;zzq;htm' -s", &out), 0) << out << ReadFileBytes(home_ / "err");
  EXPECT_EQ(Files(), before);
}

// CR LF line ends, a byte-order mark, or both: the lines the tool writes end
// as the file's own do, and removal gives back the file byte for byte.
TEST_F(HostileDesktopHome, MimeappsListKeepsItsLineEndsAndItsByteOrderMark) {
  fs::create_directories(home_ / "config");
  const std::string cases[] = {kCrLfMimeApps, std::string("\xEF\xBB\xBF") + kCrLfMimeApps,
                               "\xEF\xBB\xBF[Added Associations]\ntext/plain=my-editor.desktop;\n"};
  for (const std::string& original : cases) {
    SCOPED_TRACE(original);
    WriteFileBytes(home_ / "config/mimeapps.list", original);
    std::string out;
    ASSERT_EQ(Tool("-i -l 'txt;htm'", &out), 0) << out;
    const std::string installed = ReadFileBytes(home_ / "config/mimeapps.list");
    const bool crlf = original.find("\r\n") != std::string::npos;
    for (size_t at = installed.find('\n'); at != std::string::npos; at = installed.find('\n', at + 1))
      EXPECT_EQ(installed[at - 1] == '\r', crlf) << installed;
    EXPECT_EQ(installed.rfind("\xEF\xBB\xBF", 0) == 0, original.rfind("\xEF\xBB\xBF", 0) == 0) << installed;
    ASSERT_EQ(Tool("-u -l 'txt;htm'", &out), 0) << out;
    EXPECT_EQ(ReadFileBytes(home_ / "config/mimeapps.list"), original);
  }
}

// The user's association lines as they wrote them: no ";" after the last
// item, blanks around "=" and after ";", an empty item, no line end at the
// end of the file. Our items join them in the line's own manner, and
// removal gives every line back byte for byte.
TEST_F(HostileDesktopHome, TheUsersAssociationLinesKeepTheirSpelling) {
  fs::create_directories(home_ / "config");
  const std::string cases[] = {
      "[Added Associations]\ntext/plain=my-editor.desktop\n",
      "[Added Associations]\ntext/plain = my-editor.desktop; other.desktop\n",
      "[Added Associations]\r\ntext/html=a.desktop;;b.desktop;\r\ntext/plain=my-editor.desktop\r\n",
      "[Added Associations]\ntext/plain=my-editor.desktop",
  };
  for (const std::string& original : cases) {
    SCOPED_TRACE(original);
    WriteFileBytes(home_ / "config/mimeapps.list", original);
    std::string out;
    ASSERT_EQ(Tool("-i -l 'txt;htm'", &out), 0) << out;
    const std::string installed = ReadFileBytes(home_ / "config/mimeapps.list");
    EXPECT_NE(installed.find("my-editor.desktop"), std::string::npos) << installed;
    EXPECT_NE(installed.find("lectavo-open.desktop"), std::string::npos) << installed;
    ASSERT_EQ(Tool("-i -l 'txt;htm'", &out), 0) << out;
    EXPECT_EQ(ReadFileBytes(home_ / "config/mimeapps.list"), installed) << "a second run changes nothing";
    ASSERT_EQ(Tool("-u -l 'txt;htm'", &out), 0) << out;
    EXPECT_EQ(ReadFileBytes(home_ / "config/mimeapps.list"), original);
  }
}

// The user's own entries under our entries' names, or a file of theirs
// where the folder of the entries should be: the tool neither writes over
// them nor removes them, adds no association that would name them, and
// says what is in the way.
TEST_F(HostileDesktopHome, TheUsersEntriesUnderOurNamesStay) {
  fs::create_directories(home_ / "data");
  fs::create_directories(home_ / "config");
  WriteFileBytes(home_ / "config/mimeapps.list", "[Added Associations]\ntext/plain=my-editor.desktop;\n");
  const std::string mine = "[Desktop Entry]\nType=Application\nName=My opener\nExec=my-opener %f\n";
  const struct {
    std::string name;  // the user's file
    std::string said;
  } cases[] = {
      {"data/applications/lectavo-open.desktop",
       home_ / "data/applications/lectavo-open.desktop is not ours: left as it is."},
      {"data/applications/lectavo-convert.desktop",
       home_ / "data/applications/lectavo-convert.desktop is not ours: left as it is."},
      {"data/applications", home_ / "data/applications is not a folder: left as it is."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (fs::is_directory(home_ / c.name)) fs::remove(home_ / c.name);
    fs::create_directories(fs::path(home_ / c.name).parent_path());
    WriteFileBytes(home_ / c.name, mine);
    const auto before = Files();
    std::string out;
    EXPECT_EQ(Tool("-i -l txt", &out), 3);
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Tool("-u -l txt", &out), 0) << out;
    EXPECT_EQ(Files(), before);
    fs::remove(home_ / c.name);
  }
}

// A symbolic link at the name of any file the tool writes, pointing to a
// private file of the user's: the link stays a link, the file keeps its
// bytes and its mode 0600, and the tool says that the name is not its own.
TEST_F(HostileDesktopHome, ALinkAtTheNameOfAFileOfOursIsNeverFollowed) {
  ShipExtensions();
  for (const char* dir : {"data/nautilus/scripts", "data/kio/servicemenus", "data/applications",
                          "data/mime/packages", ".mozilla/extensions/{ec8030f7-c20a-464f-a0e1-a3d6e1e8d0e6}"})
    fs::create_directories(home_ / dir);
  const std::string secret = Secret();
  const struct {
    std::string name;
    const char* targets;
  } cases[] = {
      {"data/applications/lectavo-open.desktop", "-l txt"},
      {"data/applications/lectavo-convert.desktop", "-l txt"},
      {"data/kio/servicemenus/lectavo-file-actions.desktop", "-l txt"},
      {"data/nautilus/scripts/Open in Lectavo", "-l txt"},
      {"data/nautilus/scripts/Lectavo", "-s"},
      {"data/mime/packages/lectavo-zzq.xml", "-l zzq"},
      {kFirefoxPointer, "-f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_symlink(secret, home_ / c.name);
    std::string out;
    EXPECT_EQ(Tool(std::string("-i ") + c.targets, &out), 3) << out;
    EXPECT_NE(out.find(home_ / c.name + " is not ours: left as it is."), std::string::npos) << out;
    Tool(std::string("-u ") + c.targets, &out);
    EXPECT_EQ(fs::read_symlink(home_ / c.name), secret);
    EXPECT_EQ(ReadFileBytes(secret), "my own notes\n");
    struct stat st {};
    ASSERT_EQ(stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    fs::remove(home_ / c.name);
  }
}

// Runs of the tool side by side, as real processes: sixteen installs of one
// extension each all end up recorded (and all go again), and a removal
// beside an installation leaves exactly the installed one, which removal
// then takes back whole.
TEST_F(HostileDesktopHome, RunsSideBySideLoseNothing) {
  fs::create_directories(home_ / "config");
  WriteFileBytes(home_ / "config/mimeapps.list", "[Added Associations]\ntext/plain=my-editor.desktop;\n");
  const auto before = Files();
  const std::vector<std::string> extensions = {"txt", "htm", "pdf", "odt", "doc", "rtf", "csv", "xml",
                                               "png", "jpg", "mp3", "ogg", "c",   "py",  "sh",  "md"};
  fs::create_directories(home_ / "codes");
  // Each run writes its exit code into codes/<extension>.
  const auto sideBySide = [&](const std::string& runs) { Run("sh -c " + Q(runs + " wait")); };
  std::string runs;
  for (const std::string& e : extensions)
    runs += "(" + std::string(LECTAVO_INTEGR) + " -i -l " + e + " >/dev/null; echo $? >" +
            Q(home_ / ("codes/" + e)) + ") & ";
  sideBySide(runs);
  for (const std::string& e : extensions) EXPECT_EQ(ReadFileBytes(home_ / ("codes/" + e)), "0\n") << e;
  EXPECT_EQ(Recorded(), std::set<std::string>(extensions.begin(), extensions.end()));
  // The entries serve them all.
  const std::string entry = ReadFileBytes(home_ / "data/applications/lectavo-open.desktop");
  const size_t key = entry.find("\nX-Lectavo-Extensions=");
  ASSERT_NE(key, std::string::npos) << entry;
  std::istringstream served(entry.substr(key + 22, entry.find('\n', key + 1) - key - 22));
  std::set<std::string> servedSet;
  for (std::string e; std::getline(served, e, ';');) servedSet.insert(e);
  EXPECT_EQ(servedSet, std::set<std::string>(extensions.begin(), extensions.end()));
  std::string all;
  for (const std::string& e : extensions) all += e + ";";
  ASSERT_EQ(Tool("-u -l '" + all + "'"), 0);
  fs::remove_all(home_ / "codes");
  EXPECT_EQ(Files(), before);

  for (int trial = 0; trial < 5; ++trial) {
    SCOPED_TRACE(trial);
    ASSERT_EQ(Tool("-i -l doc"), 0);
    fs::create_directories(home_ / "codes");
    sideBySide("(" + std::string(LECTAVO_INTEGR) + " -u -l doc >/dev/null; echo $? >" + Q(home_ / "codes/u") +
               ") & (" + LECTAVO_INTEGR + " -i -l odt >/dev/null; echo $? >" + Q(home_ / "codes/i") + ") & ");
    EXPECT_EQ(ReadFileBytes(home_ / "codes/u") + ReadFileBytes(home_ / "codes/i"), "0\n0\n");
    EXPECT_EQ(Recorded(), std::set<std::string>{"odt"});
    ASSERT_EQ(Tool("-u -l odt"), 0);
    fs::remove_all(home_ / "codes");
    EXPECT_EQ(Files(), before);
  }
}

// The folder of the desktop entries is a link to a drive that is not there:
// the installation fails after it changed mimeapps.list and made the file
// managers' menus. Removal afterwards takes all of that back.
TEST_F(HostileDesktopHome, RemovalTakesBackAnInstallationThatFailedPartWay) {
  for (const char* dir : {"data/nautilus/scripts", "config/Thunar", "config"})
    fs::create_directories(home_ / dir);
  WriteFileBytes(home_ / "config/mimeapps.list", "[Added Associations]\ntext/plain=my-editor.desktop;\n");
  fs::create_directories(home_ / "data");
  fs::create_symlink("/nonexistent/drive/applications", home_ / "data/applications");
  const auto before = Files();
  std::string out;
  EXPECT_EQ(Tool("-i -l txt", &out), 3) << out;
  EXPECT_NE(Files(), before) << "the run changed things before it failed";
  EXPECT_EQ(Tool("-u -l txt", &out), 0) << out << ReadFileBytes(home_ / "err");
  EXPECT_EQ(Files(), before);
}

// HOME unset, empty or relative names no home: the user database's home is
// the user's, as XDG has it for relative folders, and nothing whatever goes
// into the folder the tool runs in. The tool runs as another user, whose
// home in the database is a folder that does not exist ("nobody"'s), so
// that no test writes into the home of the user who runs it: every step
// then fails and names that folder.
TEST_F(HostileDesktopHome, ARelativeHomeIsNoHome) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the tool as another user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string nobodysHome = nobody->pw_dir;
  if (nobodysHome.empty() || nobodysHome[0] != '/' || fs::exists(nobodysHome))
    GTEST_SKIP() << "the user nobody has a home: " << nobodysHome;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  // The other user reaches the installation (with language packs of its
  // own: the staged ones are private to the build's user), the tool's
  // records and a folder of its own.
  const std::string root = ShipExtensions();
  fs::remove(root + "/lang");
  fs::copy(LECTAVO_STAGE "/lang", root + "/lang", fs::copy_options::recursive);
  // And a copy of the tool there: the build may have made the staged
  // program's folder private too. Its libraries are found in the stage.
  const std::string tool = root + "/integr/" + fs::path(LECTAVO_INTEGR).filename().string();
  fs::copy_file(LECTAVO_INTEGR, tool);
  for (const auto& e : fs::recursive_directory_iterator(root))
    fs::permissions(
        e.path(), e.is_directory() ? fs::perms::others_read | fs::perms::others_exec : fs::perms::others_read,
        fs::perm_options::add);
  fs::permissions(tool, fs::perms::others_exec, fs::perm_options::add);
  const std::string cwd = home_ / "cwd";
  fs::create_directories(cwd);
  ASSERT_EQ(chmod(home_.path().c_str(), 0711), 0);
  for (const std::string& path : {cwd, home_ / "registry"}) {
    ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
    for (const auto& e : fs::recursive_directory_iterator(path))
      ASSERT_EQ(chown(e.path().c_str(), uid, gid), 0);
  }
  for (const std::string home : {"env -u HOME", "env HOME=", "env HOME=rel", "env HOME=.", "env HOME=./"}) {
    SCOPED_TRACE(home);
    int code = -1;
    const std::string out = CaptureOutput(
        "cd " + Q(cwd) + " && setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) +
            " --clear-groups env -i PATH=\"$PATH\" LD_LIBRARY_PATH=" + Q(LECTAVO_STAGE) +
            " TARN_REGISTRY_ROOT=" + Q(home_ / "registry") + " " + home + " " + Q(tool) +
            " -i -l txt -s -f -t 2>&1",
        &code);
    EXPECT_EQ(code, 3) << out;
    EXPECT_TRUE(fs::is_empty(cwd)) << out;
    // The file actions, SendTo, Firefox and Thunderbird each name it.
    int named = 0;
    for (size_t at = out.find(nobodysHome); at != std::string::npos; at = out.find(nobodysHome, at + 1))
      ++named;
    EXPECT_EQ(named, 4) << out;
  }
}

// The installation has no extension folders (no build ships them): no
// pointer file names one, and the tool says the add-ins are not available.
// A pointer of ours left from before still goes on removal.
TEST_F(HostileDesktopHome, NoPointerFileNamesAnExtensionTheInstallationLacks) {
  const auto before = Files();
  std::string out;
  EXPECT_EQ(Tool("-i -f -t", &out), 0);
  for (const char* name : {"Firefox", "Thunderbird"})
    EXPECT_NE(out.find(std::string(name) + " is not available on this system"), std::string::npos) << out;
  EXPECT_EQ(Files(), before);
  fs::create_directories(fs::path(home_ / kFirefoxPointer).parent_path());
  WriteFileBytes(home_ / kFirefoxPointer, "/opt/lectavo/integr/kh-ffox");
  EXPECT_EQ(Tool("-u -f -t", &out), 0) << out;
  EXPECT_FALSE(fs::exists(home_ / kFirefoxPointer));
}

}  // namespace
