// The staged integration tool on a desktop of its own (desktop_fixture.h).
// What the tool did is read back by the desktop's own tools (gio, xdg-mime,
// desktop-file-validate).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "desktop_fixture.h"

namespace {

// The fixture's names: fs, CaptureOutput, ReadFileBytes, WriteFileBytes, Q.
using namespace integr_test;

// Runs the staged tool as a separate process in the fixture's scratch home and judges it from
// outside, by its exit status, its output, the files it leaves and the answers of the desktop's
// own tools. The tests install, often remove again, and compare the home before and after, byte
// for byte where the user's own files are concerned. The installation values come from the scratch
// registry that the fixture fills before each test, so a test that needs other values sets them
// before it starts the tool. The later tests cover the refusals: files of the user in the way, an
// unreadable association list, targets of another system and a reader that is not recorded.
TEST_F(DesktopIntegration, InstallAddsOurActionsKeepsTheDefaultAndMakesAMissingType) {
  const std::string root = ShipExtensions();
  // The list is quoted because the shell would end the command at the semicolon. The tool's error
  // output goes to the "err" file, which is shown when the run fails.
  ASSERT_EQ(Tool("-i -l 'txt;zzq' -s -f -t"), 0) << ReadFileBytes(home_ / "err");
  const std::string mime = Said("gio mime text/plain");
  // The closing quotation mark is the typographic one gio prints under C.UTF-8, the locale that
  // Said sets; in another locale this search could miss.
  EXPECT_NE(mime.find("text/plain”: editor.desktop"), std::string::npos) << mime;
  EXPECT_NE(mime.find("lectavo-open.desktop"), std::string::npos) << mime;
  EXPECT_NE(mime.find("lectavo-convert.desktop"), std::string::npos) << mime;
  EXPECT_EQ(DefaultFor("text/plain"), "editor.desktop");
  // TypeOf creates the file and asks gio for its type, so this shows that the MIME database was
  // rebuilt, not merely that a package file was written.
  EXPECT_NE(TypeOf("new.zzq").find("application/x-lectavo-zzq"), std::string::npos) << TypeOf("new.zzq");
  EXPECT_NE(Said("gio mime application/x-lectavo-zzq").find("lectavo-open.desktop"), std::string::npos);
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
  EXPECT_EQ(ReadFileBytes(home_ / kFirefoxPointer), root + "/integr/kh-ffox");
  EXPECT_EQ(ReadFileBytes(home_ / kThunderbirdPointer), root + "/integr/kh-tbird");
  for (const char* readByOthers :
       {kFirefoxPointer, kThunderbirdPointer, "data/applications/lectavo-open.desktop",
        "data/mime/packages/lectavo-zzq.xml"}) {
    ASSERT_EQ(stat((home_ / readByOthers).c_str(), &st), 0);
    // The mask keeps the setuid, setgid and sticky bits along with the permissions, so an extra
    // bit fails the test as well as a missing one.
    EXPECT_EQ(st.st_mode & 07777, 0644u) << readByOthers;
  }
}

// Starts the reader through the desktop entries, the scripts and the Thunar actions and compares
// the arguments it received. The fixture's reader is a script that writes its arguments to
// reader.calls, one to a line, and its own path holds quotes, a dollar sign, a line break and a
// percent sign, so an escaping mistake in a launcher shows here.
TEST_F(DesktopIntegration, TheEntriesAndTheScriptsAndActionsStartTheReaderWithTheFile) {
  fs::create_directories(home_ / "data/nautilus/scripts");
  fs::create_directories(home_ / "data/nemo/scripts");
  ASSERT_EQ(Tool("-i -l txt -s"), 0) << ReadFileBytes(home_ / "err");
  // The space and the apostrophe would split or break the name if a launcher passed it on
  // unquoted.
  const std::string file = home_ / "a b's.txt";
  WriteFileBytes(file, "text");
  // Thunar's own expansion of a custom action's command, stood in for here:
  // %F becomes the quoted paths, %% a percent sign, and the line is split as
  // the shell splits it.
  const std::string thunar =
      std::string(plat::test::kPython) +
      " -c 'import re, shlex, subprocess, sys, xml.etree.ElementTree as E\n"
      "for a in E.parse(sys.argv[1]).getroot().findall(\"action\"):\n"
      "    if a.findtext(\"unique-id\") == sys.argv[2]:\n"
      "        line = re.sub(\"%(.)\", lambda m: shlex.quote(sys.argv[3]) if m.group(1) == \"F\" else "
      "m.group(1),"
      " a.findtext(\"command\"))\n"
      "        subprocess.run(shlex.split(line))' " +
      Q(home_ / "config/Thunar/uca.xml");
  // Each hands the reader its switches, "--" and then the files, so that no
  // name (a file manager passes them relative to the folder) is a switch.
  const std::string open = "-l\n--\n", convert = "-l\n-x\n--\n";
  // The expected text has one argument to a line: two files give "-l", "--" and then the path
  // twice. The case with "-u -r" passes names that look like switches, which must arrive after the
  // "--".
  const struct {
    std::string command;
    std::string calls;
  } cases[] = {
      {"gio launch " + Q(home_ / "data/applications/lectavo-open.desktop") + " " + Q(file),
       open + file + "\n"},
      {"gio launch " + Q(home_ / "data/applications/lectavo-convert.desktop") + " " + Q(file),
       convert + file + "\n"},
      {Q(home_ / "data/nautilus/scripts/Lectavo") + " " + Q(file) + " " + Q(file),
       open + file + "\n" + file + "\n"},
      {Q(home_ / "data/nautilus/scripts/Open in Lectavo") + " " + Q(file), open + file + "\n"},
      {"sh -c " + Q("cd " + Q(home_.path()) + " && exec " +
                    Q(home_ / "data/nautilus/scripts/Open in Lectavo") + " -u -r"),
       open + "-u\n-r\n"},
      {Q(home_ / "data/nemo/scripts/Convert to speech with Lectavo") + " " + Q(file), convert + file + "\n"},
      {thunar + " lectavo-open " + Q(file), open + file + "\n"},
      {thunar + " lectavo-convert " + Q(file), convert + file + "\n"},
  };
  for (const auto& c : cases) {
    // Removed before each case, so the record of the previous launch cannot pass for this one.
    fs::remove(home_ / "reader.calls");
    Run(c.command);
    // A launcher may return before the reader has run, so the record is waited for, up to 200
    // times 20 ms, or 4 seconds.
    for (int i = 0; i < 200 && !fs::exists(home_ / "reader.calls"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadFileBytes(home_ / "reader.calls"), c.calls) << c.command;
  }
}

// Compares whole snapshots, paths and bytes, so an association, pin or menu action that a second
// run added again would show as a changed file.
TEST_F(DesktopIntegration, InstallingTwiceChangesNothing) {
  ShipExtensions();
  // The scripts for the two actions go only into folders of file managers that exist, so both are
  // made before the tool runs.
  fs::create_directories(home_ / "data/nautilus/scripts");
  fs::create_directories(home_ / "data/nemo/scripts");
  const auto before = Snapshot();
  ASSERT_EQ(Tool("-i -l 'txt;zzq' -s -f -t"), 0);
  const auto first = Snapshot();
  ASSERT_EQ(Tool("-i -l 'txt;zzq' -s -f -t"), 0);
  EXPECT_EQ(Snapshot(), first);
  // Removed again: no file of ours stays, nor the MIME database that was
  // made for the type.
  ASSERT_EQ(Tool("-u -l 'txt;zzq' -s -f -t"), 0);
  // Folders are left out of the comparison on both sides, because those the tool made for its
  // files may stay behind.
  auto after = Snapshot();
  // Erasing gives back the next entry; stepping on from an erased one would be invalid, hence the
  // choice between erase and next.
  for (auto it = after.begin(); it != after.end();)
    it = it->second == "<dir>" ? after.erase(it) : std::next(it);
  auto expected = before;
  for (auto it = expected.begin(); it != expected.end();)
    it = it->second == "<dir>" ? expected.erase(it) : std::next(it);
  EXPECT_EQ(after, expected);
}

// Removes the extensions in stages and checks after each that the others still work, then that the
// user's files are back to their first state.
TEST_F(DesktopIntegration, RemovalUndoesOnlyWhatTheToolDid) {
  ShipExtensions();
  // The user's own association of another program stays.
  fs::create_directories(home_ / "config");
  // The comment line and the association have to survive as they are: the list is compared byte
  // for byte at the end.
  WriteFileBytes(home_ / "config/mimeapps.list",
                 "# mine\n[Added Associations]\ntext/plain=viewer.desktop;\n");
  // Taken after the user's list is written, so that list is part of the state that removal must
  // restore.
  const auto before = Snapshot();
  // These cover the different cases: txt has a system type with an existing default, zzq has no
  // type and gets one of ours, and htm and html share text/html.
  ASSERT_EQ(Tool("-i -l 'txt;zzq;htm;html' -s -f -t"), 0) << ReadFileBytes(home_ / "err");
  ASSERT_EQ(Tool("-u -l txt"), 0);
  EXPECT_EQ(Said("gio mime text/plain").find("lectavo-"), std::string::npos) << Said("gio mime text/plain");
  // viewer.desktop is named in the user's list, but no such entry exists in the scratch folders,
  // so the editor remains the default.
  EXPECT_EQ(DefaultFor("text/plain"), "editor.desktop");
  EXPECT_NE(ReadFileBytes(home_ / "config/mimeapps.list").find("text/plain=viewer.desktop;"),
            std::string::npos);
  // Removing txt must not take the type made for zzq with it.
  EXPECT_NE(TypeOf("x.zzq").find("application/x-lectavo-zzq"), std::string::npos);
  // Two extensions of one type: the type keeps our actions until both went.
  ASSERT_EQ(Tool("-u -l htm"), 0);
  EXPECT_NE(Said("gio mime text/html").find("lectavo-open.desktop"), std::string::npos);
  // html is now the last extension of text/html, so our actions must leave that type in this run.
  ASSERT_EQ(Tool("-u -l 'html;zzq' -s -f -t"), 0);
  EXPECT_EQ(Said("gio mime text/html").find("lectavo-"), std::string::npos);
  // With the package gone from the database, a new file of this extension must no longer get our
  // type.
  EXPECT_EQ(TypeOf("y.zzq").find("application/x-lectavo-zzq"), std::string::npos) << TypeOf("y.zzq");
  auto after = Snapshot();
  auto expected = before;
  for (auto it = after.begin(); it != after.end();) {
    // Folders the tool made for its files stay; files do not.
    it = it->second == "<dir>" ? after.erase(it) : std::next(it);
  }
  for (auto it = expected.begin(); it != expected.end();)
    it = it->second == "<dir>" ? expected.erase(it) : std::next(it);
  // These two are the probe files that TypeOf wrote into the home, not something the tool left.
  for (const char* scratch : {"x.zzq", "y.zzq"}) after.erase(scratch);
  // Compared by itself first, so that a difference in the association list is reported apart from
  // the whole snapshot.
  EXPECT_EQ(after["config/mimeapps.list"], expected["config/mimeapps.list"]);
  EXPECT_EQ(after, expected);
}

// The file managers' menus follow the extensions step by step: the KDE
// service menu's types and Thunar's patterns grow and shrink with them, the
// scripts stay while any extension is left, and the user's own Thunar action
// keeps its place and its bytes.
TEST_F(DesktopIntegration, TheFileManagersMenusFollowEachInstallAndRemoval) {
  for (const char* dir : {"data/nautilus/scripts", "data/nemo/scripts", "config/Thunar"})
    fs::create_directories(home_ / dir);
  // Chosen to trip a careless edit of the XML: a comment that contains action tags, an escaped
  // ampersand, tabs and an empty element. Our actions have to be added and taken out around it.
  const std::string mine =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n"
      "<!-- kept by hand; <action></action> in a comment is no action -->\n"
      "<action>\n\t<icon>printer</icon>\n\t<name>Print &amp; keep</name>\n"
      "\t<unique-id>1700000000000001-1</unique-id>\n\t<command>lp %f</command>\n"
      "\t<description></description>\n\t<patterns>*.pdf</patterns>\n\t<other-files/>\n</action>\n"
      "</actions>\n";
  WriteFileBytes(home_ / "config/Thunar/uca.xml", mine);
  const std::string menu = home_ / "data/kio/servicemenus/lectavo-file-actions.desktop";
  // Each step works on what the one before left. After txt goes, zzq stays; "HTM" then joins
  // behind it, its pattern in lower case, giving "*.zzq;*.htm"; the last step removes both and
  // empties the menus.
  const struct {
    const char* args;
    const char* types;     // the service menu's MimeType (empty: no menu)
    const char* patterns;  // our Thunar actions' patterns (empty: none)
  } steps[] = {
      {"-i -l 'txt;zzq'", "text/plain;application/x-lectavo-zzq;", "*.txt;*.zzq"},
      {"-i -l 'txt;zzq'", "text/plain;application/x-lectavo-zzq;", "*.txt;*.zzq"},
      {"-u -l txt", "application/x-lectavo-zzq;", "*.zzq"},
      {"-i -l HTM", "application/x-lectavo-zzq;text/html;", "*.zzq;*.htm"},
      {"-u -l 'zzq;htm'", "", ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.args);
    ASSERT_EQ(Tool(step.args), 0) << ReadFileBytes(home_ / "err");
    // An empty string starts with its terminating zero, so this is false exactly for the step
    // after which no extension is left.
    const bool any = *step.types != 0;
    struct stat st {};
    ASSERT_EQ(stat(menu.c_str(), &st) == 0, any);
    if (any) {
      EXPECT_TRUE(st.st_mode & S_IXUSR) << "KDE runs only executable service menus of a user";
      EXPECT_NE(ReadFileBytes(menu).find(std::string("\nMimeType=") + step.types + "\n"), std::string::npos)
          << ReadFileBytes(menu);
    }
    // Thunar's file read back by an XML parser: the user's action first and
    // whole, then ours.
    std::string expected = "1700000000000001-1|*.pdf|lp %f|Print & keep\n";
    // Our two actions are expected after the user's, open before convert, both with the same
    // patterns. For ours the script prints just the id and the patterns; for the user's action
    // also the command and the name, with the ampersand decoded.
    if (any)
      for (const char* id : {"lectavo-open", "lectavo-convert"})
        expected += std::string(id) + "|" + step.patterns + "\n";
    EXPECT_EQ(CaptureOutput(std::string(plat::test::kPython) +
                            " -c 'import sys, xml.etree.ElementTree as E\n"
                            "for a in E.parse(sys.argv[1]).getroot().findall(\"action\"):\n"
                            "    mine = a.findtext(\"command\") == \"lp %f\"\n"
                            "    print(\"|\".join([a.findtext(\"unique-id\"), a.findtext(\"patterns\")] +"
                            " ([a.findtext(\"command\"), a.findtext(\"name\")] if mine else [])))' " +
                            Q(home_ / "config/Thunar/uca.xml")),
              expected);
    // One script from each file manager, and a different action in each, so both folders and both
    // actions are covered.
    for (const char* script :
         {"data/nautilus/scripts/Open in Lectavo", "data/nemo/scripts/Convert to speech with Lectavo"})
      EXPECT_EQ(fs::exists(home_ / script), any) << script;
  }
  // The parser above would not notice changed spaces or a lost comment, so the file is also
  // compared byte for byte once our actions are gone.
  EXPECT_EQ(ReadFileBytes(home_ / "config/Thunar/uca.xml"), mine);
  // The manifest goes too when no extension and no made file is left to record.
  EXPECT_FALSE(fs::exists(home_ / "data/lectavo/desktop-integration.list"));
}

// The service menu and the desktop entries must start the reader with the same command, so the
// Exec lines are taken from the entries and looked for in the menu.
TEST_F(DesktopIntegration, TheServiceMenuIsAValidEntryAndRunsWhatTheEntriesRun) {
  ASSERT_EQ(Tool("-i -l 'txt;zzq'"), 0) << ReadFileBytes(home_ / "err");
  const std::string menu = home_ / "data/kio/servicemenus/lectavo-file-actions.desktop";
  // KDE's service type is not the freedesktop.org validator's: its only
  // complaints may be the keys it allows applications alone.
  std::istringstream said(CaptureOutput("desktop-file-validate " + Q(menu) + " 2>&1"));
  // No output passes as well; any other complaint fails the test and is shown. The exit status is
  // not looked at, since the accepted complaints may change it.
  for (std::string line; std::getline(said, line);)
    EXPECT_NE(line.find("but the type is \"Service\" while this key is only valid for type \"Application\""),
              std::string::npos)
        << line;
  const std::string entry = ReadFileBytes(home_ / "data/applications/lectavo-open.desktop");
  const size_t exec = entry.find("\nExec=");
  ASSERT_NE(exec, std::string::npos);
  // The match begins at the line break before "Exec=", so the copy starts one further on. With the
  // match at 10 and the next line break at 30 it takes 19 characters, 11 to 29, without either
  // break.
  const std::string execLine = entry.substr(exec + 1, entry.find('\n', exec + 1) - exec - 1);
  const std::string text = ReadFileBytes(menu);
  // The three lines are matched as one piece, so the command must belong to this action's group
  // and not to the other one.
  EXPECT_NE(text.find("[Desktop Action open]\nName=Open in Lectavo\n" + execLine + "\n"), std::string::npos)
      << text;
  const std::string convertEntry = ReadFileBytes(home_ / "data/applications/lectavo-convert.desktop");
  const size_t convertExec = convertEntry.find("\nExec=");
  ASSERT_NE(convertExec, std::string::npos);
  EXPECT_NE(text.find("[Desktop Action convert]\nName=Convert to speech with Lectavo\n" +
                      convertEntry.substr(convertExec + 1,
                                          convertEntry.find('\n', convertExec + 1) - convertExec - 1) +
                      "\n"),
            std::string::npos)
      << text;
}

// Files of the user where ours would go (a Thunar actions file that is not
// one, a script of the same name) stay as they are; the rest of the menus
// still get the actions and the step reports the failure.
TEST_F(DesktopIntegration, TheUsersOwnFilesWhereOursWouldGoAreLeftAlone) {
  fs::create_directories(home_ / "config/Thunar");
  fs::create_directories(home_ / "data/nautilus/scripts");
  const std::string script = "#!/bin/sh\necho my own\n";
  WriteFileBytes(home_ / "data/nautilus/scripts/Open in Lectavo", script);
  // The first text is cut off before its root element closes; the second is well-formed XML with a
  // different root. The second round runs on top of what the first installed, so our own files
  // standing there already must not get in the way.
  for (const std::string broken :
       {"<actions><action><unique-id>x</unique-id></actions>", "<?xml version=\"1.0\"?>\n<menu/>\n"}) {
    WriteFileBytes(home_ / "config/Thunar/uca.xml", broken);
    std::string out;
    EXPECT_EQ(Tool("-i -l txt", &out), 3) << broken;
    EXPECT_NE(out.find("Thunar's custom actions were not changed"), std::string::npos) << out;
    EXPECT_NE(out.find("Open in Lectavo is not ours"), std::string::npos) << out;
    EXPECT_EQ(ReadFileBytes(home_ / "config/Thunar/uca.xml"), broken);
    EXPECT_TRUE(fs::exists(home_ / "data/kio/servicemenus/lectavo-file-actions.desktop"));
    // The refused script and this one share a folder: a file of the user at one name must not keep
    // the other action out.
    EXPECT_TRUE(fs::exists(home_ / "data/nautilus/scripts/Convert to speech with Lectavo"));
  }
  // The user's script and the Thunar file that cannot be read still stand, so the removal also
  // reports a failed step, yet it has to take away the files that are ours.
  EXPECT_EQ(Tool("-u -l txt"), 3);
  EXPECT_EQ(ReadFileBytes(home_ / "data/nautilus/scripts/Open in Lectavo"), script);
  EXPECT_FALSE(fs::exists(home_ / "data/nautilus/scripts/Convert to speech with Lectavo"));
  EXPECT_FALSE(fs::exists(home_ / "data/kio/servicemenus/lectavo-file-actions.desktop"));
}

// Between install and removal the user picks another default; removal may take back a default the
// tool pinned, but not this choice.
TEST_F(DesktopIntegration, ADefaultTheUserChoseAfterwardsStays) {
  fs::create_directories(home_ / "data/applications");
  // A real entry in the user's own applications folder, so that xdg-mime has an installed program
  // to name as the default.
  WriteFileBytes(home_ / "data/applications/other.desktop",
                 "[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\nMimeType=text/plain;\n");
  ASSERT_EQ(Tool("-i -l txt"), 0);
  Said("xdg-mime default other.desktop text/plain");
  ASSERT_EQ(Tool("-u -l txt"), 0);
  EXPECT_EQ(DefaultFor("text/plain"), "other.desktop");
}

TEST_F(DesktopIntegration, WindowsOnlyTargetsSaySoAndChangeNothing) {
  const auto before = Snapshot();
  std::string out;
  // The four letters go into both sets, so a single run covers installing and removing. The status
  // is 0, because a target that does not exist on this system is no failed step.
  EXPECT_EQ(Tool("-i -e -o -k -w -u -e -o -k -w", &out), 0);
  for (const char* name : {"Internet Explorer", "Outlook Express", "Microsoft Outlook", "Microsoft Word"})
    EXPECT_NE(out.find(std::string(name) + " is not available on this system: nothing changed."),
              std::string::npos)
        << out;
  // Snapshot passes over the registry, the system folders and the error output, so the comparison
  // is about the user's files.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DesktopIntegration, AnUnreadableMimeappsListIsNeverOverwrittenAndTheStepFails) {
  fs::create_directories(home_ / "config");
  // The group header lacks its closing bracket, and the byte 0xff cannot occur in UTF-8 text.
  const std::string broken = "[Added Associations\ntext/plain=viewer.desktop;\n\xff\n";
  WriteFileBytes(home_ / "config/mimeapps.list", broken);
  // The file actions come before SendTo in the order of the targets, so the script found below
  // shows that the run went on after the failed step.
  EXPECT_EQ(Tool("-i -l txt -s"), 3);
  EXPECT_EQ(ReadFileBytes(home_ / "config/mimeapps.list"), broken);
  EXPECT_TRUE(fs::exists(home_ / "data/nautilus/scripts/Lectavo")) << "the next step still ran";
  // No entry may be left behind when the list that would refer to it could not be changed.
  EXPECT_FALSE(fs::exists(home_ / "data/applications/lectavo-open.desktop"));
}

TEST_F(DesktopIntegration, WithoutTheReadersProgramTheActionsAreNotAddedAndTheToolSaysSo) {
  // Replaces the path the fixture recorded with an empty value, which the tool must treat as no
  // program at all.
  SetValue("exe-path", "");
  std::string out;
  // Status 3 is the one for a failed step, not for a bad command line. The checks below are about
  // the file actions; nothing is asserted about the SendTo script.
  EXPECT_EQ(Tool("-i -l txt -s", &out), 3);
  EXPECT_NE(out.find("the reader's program is not recorded"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(home_ / "data/applications/lectavo-open.desktop"));
}

}  // namespace
