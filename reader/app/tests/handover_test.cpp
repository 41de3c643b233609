// The add-ins' hand-over end to end: the files the add-ins write reach a
// running reader through a second reader process, and are read aloud as the
// text they hold (UTF-16 with its mark, the 8-bit page, one mail, the mail
// client's collection of three); and the integration tool's "open" action,
// launched by GIO as a file manager launches it, opens a file in the reader
// and hands a second one to the reader it started.
#include <signal.h>

#include <fstream>

#include "addins/common/handover.h"
#include "addins/outlook/mail_writer.h"
#include "platform/testing/process.h"
#include "platform/testing/timing.h"
#include "reader_process.h"

namespace {

class AddinHandOver : public ReaderProcessTest {
 protected:
  void SetUp() override {
    ReaderProcessTest::SetUp();
    fs::create_directories(home_ / "tmp");
    extraEnv_ = {{"LECTAVO_AUDIO", "file:" + home_ / "out.wav"}, {"LECTAVO_LOG", "words,jobs"}};
  }

  // A hand-over file as the add-ins write it, in the test's private folder.
  std::string HandOverFile(const char* prefix, const char* extension, const std::string& bytes) {
    plat::test::ScopedEnv tmp("TMPDIR", home_ / "tmp");
    return addins::WriteHandOverFile(prefix, extension, bytes);
  }

  // The pid of the reader that logs into `log` (started by another program).
  pid_t ReaderLoggingTo(const std::string& log) {
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::ifstream comm(e.path() / "comm"), environ(e.path() / "environ", std::ios::binary);
      std::string name;
      std::getline(comm, name);
      const std::string env((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
      if (name == "Lectavo" && env.find("READER_TEST_LOG=" + home_ / log + '\0') != std::string::npos)
        return pid_t(std::stoi(e.path().filename().string()));
    }
    return 0;
  }
};

TEST_F(AddinHandOver, EachAddinsFileReachesTheRunningReaderAndIsReadAsItsText) {
  auto first = Start({LECTAVO_PROGRAM, "-t", "-nosplash"}, "first.log");
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitFor("first.log", "running")) << Log("first.log");
  const std::string oeMessage =
      "From: carol@example.com\r\nSubject: =?iso-8859-2?Q?Trzecia_wiadomo=B6=E6?=\r\n"
      "Content-Type: text/plain; charset=iso-8859-2\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "Pogoda na jutro: s=B3onecznie.\r\n";
  const struct {
    const char* what;
    std::string file;
    std::vector<std::string> words;  // words the reader must speak
  } cases[] = {
      {"the word processor's UTF-16 text",
       HandOverFile("MSW", ".txt", addins::Utf16LeWithBom(u"Zażółć gęślą jaźń. Koniec.")),
       {"Zażółć", "Koniec"}},
      {"an 8-bit page",
       HandOverFile("IEK", ".txt", "Caf\xe9 au lait, s'il vous pla\xeet."),
       {"Café", "plaît"}},
      {"one mail",
       HandOverFile("OTL", ".eml",
                    addins::WriteMailItem(
                        {u"Anna", u"anna@example.com", u"Zaproszenie", u"Dzień dobry, Anno."}, true)),
       {"Zaproszenie", "Dzień", "Anno"}},
      {"the mail client's three messages",
       HandOverFile(
           "OEX", ".eml",
           "From -\r\nSubject: first\r\n\r\nPierwsza.\r\n\r\nFrom -\r\nSubject: second\r\n\r\nDruga.\r\n"
           "\r\nFrom -\r\n" +
               oeMessage),
       {"Pierwsza", "Druga", "wiadomość", "słonecznie"}},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.file.empty()) << c.what;
    const size_t before = Log("first.log").size();
    std::vector<std::string> argv{LECTAVO_PROGRAM};
    for (const std::string& a : addins::ReaderArguments(c.file, addins::HandOverAction::ReadAloud))
      argv.push_back(a);
    EXPECT_EQ(Run(argv, "second.log"), 0) << c.what << Log("second.log");
    for (const std::string& word : c.words) {
      const bool heard = plat::test::Until(
          [&] { return Log("first.log").find(": \"" + word, before) != std::string::npos; });
      EXPECT_TRUE(heard) << c.what << ": " << word << " was not read\n" << Log("first.log").substr(before);
    }
  }
  EXPECT_NE(Log("first.log").find("received:"), std::string::npos);
  first->Kill(SIGTERM);
  EXPECT_EQ(first->Wait(plat::test::kEventDeadline), 0);
}

TEST_F(AddinHandOver, TheOpenActionStartsTheReaderAndASecondFileGoesToIt) {
  if (!plat::test::HaveProgram("gio")) GTEST_SKIP() << "gio is not installed";
  // The reader records where it is installed at its first start.
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-h"}, "help.log"), 0);
  ASSERT_EQ(Run({LECTAVO_STAGE "/integr/LecIntegrUser", "-i", "-l", "txt"}, "tool.log"), 0)
      << Log("tool.log");
  const std::string entry = folders_.Data() + "/applications/lectavo-open.desktop";
  WriteFileBytes(home_ / "first doc.txt", "The first document.");
  WriteFileBytes(home_ / "second doc.txt", "The second document.");
  ASSERT_EQ(Run({"gio", "launch", entry, home_ / "first doc.txt"}, "launch1.log"), 0) << Log("launch1.log");
  ASSERT_TRUE(WaitFor("launch1.log", "first doc.txt loaded")) << Log("launch1.log");
  const pid_t reader = ReaderLoggingTo("launch1.log");
  ASSERT_NE(reader, 0);
  ASSERT_EQ(Run({"gio", "launch", entry, home_ / "second doc.txt"}, "launch2.log"), 0) << Log("launch2.log");
  ASSERT_TRUE(WaitFor("launch1.log", "second doc.txt loaded")) << Log("launch1.log") << Log("launch2.log");
  EXPECT_NE(Log("launch1.log").find("received: -l -request file=\"" + home_ / "second doc.txt" + "\""),
            std::string::npos)
      << Log("launch1.log");
  // The second start only handed its file over.
  EXPECT_EQ(Log("launch2.log").find("loaded"), std::string::npos) << Log("launch2.log");
  ASSERT_EQ(::kill(reader, SIGTERM), 0);
  // (a look through every process: not as often as the usual wait looks)
  const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
  while (ReaderLoggingTo("launch1.log") == reader && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(25ms);
  EXPECT_NE(ReaderLoggingTo("launch1.log"), reader) << "the reader did not end";
}

// Files whose names look like the reader's switches, selected in a file
// manager that hands the file-action scripts their names relative to the
// folder: the reader the first script starts opens each as a document, and
// so does the reader it hands the second selection to. Nothing else
// happens: no usage box, no question to reset the settings, no help, and
// the file actions stay in place.
class HostileFileNames : public AddinHandOver {
 protected:
  HostileFileNames() { answers_ = "265:yes,*:ok"; }
};

TEST_F(HostileFileNames, NamesThatLookLikeSwitchesAreOpenedAsDocuments) {
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-h"}, "help.log"), 0);
  fs::create_directories(folders_.Data() + "/nautilus/scripts");
  ASSERT_EQ(Run({LECTAVO_STAGE "/integr/LecIntegrUser", "-i", "-l", "txt", "-s"}, "tool.log"), 0)
      << Log("tool.log");
  const std::string script = folders_.Data() + "/nautilus/scripts/Open in Lectavo";
  const std::string sendTo = folders_.Data() + "/nautilus/scripts/Lectavo";
  const std::string entry = folders_.Data() + "/applications/lectavo-open.desktop";
  // A setting of the user's that a reset of the settings would not keep.
  std::string settings = ReadFileBytes(ConfigPath());
  const size_t end = settings.rfind("</");
  ASSERT_NE(end, std::string::npos) << settings;
  settings.insert(end, "<usersOwnMark kept=\"1\"/>\n");
  WriteFileBytes(ConfigPath(), settings);
  const std::string folder = home_ / "docs";
  fs::create_directories(folder);
  const struct {
    std::string name;
    std::string title;  // as the reader logs it
  } first[] = {{"-u", "-u"}, {"-r", "-r"}, {"--help", "--help"}},
    second[] = {{"-o", "-o"}, {"two\nlines", "two\\nlines"}, {"bad\xff", "bad\xef\xbf\xbd"}};
  for (const auto* group : {first, second})
    for (int i = 0; i < 3; ++i)
      WriteFileBytes(folder + "/" + group[i].name, "Words of " + group[i].title + ".");
  // The file manager runs a script in the folder of the selection.
  const auto inFolder = [&](const std::string& program, const auto& files) {
    std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder, program};
    for (int i = 0; i < 3; ++i) argv.push_back(files[i].name);
    return argv;
  };
  auto reader = Start(inFolder(script, first), "first.log");
  ASSERT_TRUE(reader);
  for (const auto& f : first)
    EXPECT_TRUE(WaitFor("first.log", ": " + f.title + " loaded")) << f.title << "\n" << Log("first.log");
  EXPECT_EQ(Run(inFolder(sendTo, second), "second.log"), 0) << Log("second.log");
  for (const auto& f : second)
    EXPECT_TRUE(WaitFor("first.log", ": " + f.title + " loaded")) << f.title << "\n" << Log("first.log");
  EXPECT_NE(Log("first.log").find("received: -l -request file=\"" + folder + "/-o\""), std::string::npos)
      << Log("first.log");
  reader->Kill(SIGTERM);
  EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0);
  // The only question: whether a file of no known kind opens as plain text.
  for (const char* log : {"first.log", "second.log"}) {
    const std::string text = Log(log);
    for (size_t at = text.find("message box "); at != std::string::npos;
         at = text.find("message box ", at + 1))
      EXPECT_EQ(text.compare(at, 16, "message box 265 "), 0) << log << ": " << text.substr(at, 200);
  }
  for (const std::string& ours : {script, sendTo, entry}) EXPECT_TRUE(fs::exists(ours)) << ours;
  EXPECT_NE(ReadFileBytes(ConfigPath()).find("<usersOwnMark kept=\"1\""), std::string::npos)
      << "the settings were reset: " << ReadFileBytes(ConfigPath());
}

}  // namespace
