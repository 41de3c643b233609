// The staged reader on a real desktop (a private Xvfb with openbox) over a
// settings file that does not parse: start-up asks whether to replace it
// before any window of the reader is made. The box's buttons are in the
// interface's language and answer its keys: Alt with the letter a button
// shows takes that button, in English, Polish and Romanian alike. A document
// the reader cannot open (a .docx) is refused in a box with the same
// caption, which suits both. A picture of each box is saved in
// build/shots/start.
#include <signal.h>

#include <string>
#include <vector>

#include "platform/testing/timing.h"
#include "platform/testing/x_desktop.h"
#include "reader_process.h"

// Xlib's macros clash with other names: its headers come last.
#include "x_window_props.h"

namespace {

class HostileSettingsAtStart : public ReaderProcessTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!desktop_.Ready(&why)) GTEST_SKIP() << why;
    extraEnv_ = {{"QT_QPA_PLATFORM", "xcb"},
                 {"LECTAVO_AUDIO", "null"},
                 {"LECTAVO_REPORT_SENDER", "/bin/true"},
                 {"LSAN_OPTIONS", std::string("suppressions=") + LECTAVO_X_LEAKS}};
    // The question waits for the user: no answers given beforehand.
    answers_.clear();
  }

  // The window of the reader `pid` titled `title` once the window manager
  // shows it (0: none within an event's deadline).
  unsigned long WindowTitled(pid_t pid, const std::string& title) {
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (std::chrono::steady_clock::now() < end) {
      const std::vector<unsigned long> clients = desktop_.ClientList();
      const std::vector<std::string> titles = desktop_.ClientTitles();
      for (size_t c = 0; c < clients.size() && c < titles.size(); ++c)
        if (titles[c] == title && reader::test::WindowPid(clients[c]) == pid &&
            desktop_.WmState(clients[c]) == 1)
          return clients[c];
      std::this_thread::sleep_for(25ms);
    }
    return 0;
  }

  // The reader in `language` over a settings file of `settings`, started
  // with `args`, its log in `log`.
  std::optional<plat::Process> StartIn(const char* language, const std::string& settings,
                                       std::vector<std::string> args, const std::string& log) {
    EXPECT_EQ(Run({LECTAVO_STAGE "/../bin/lectavo-platform", "reg", "set", "HKLM", "SOFTWARE\\tarn\\Lectavo",
                   "language", language}),
              0);
    fs::remove_all(home_ / "config/Lectavo");
    fs::create_directories(home_ / "config/Lectavo");
    WriteFileBytes(ConfigPath(), settings);
    args.insert(args.begin(), LECTAVO_PROGRAM);
    return Start(args, log);
  }

  // The titles of the windows on the screen, for failure messages.
  std::string Titles() const {
    std::string titles;
    for (const std::string& t : desktop_.ClientTitles()) titles += " \"" + t + "\"";
    return titles;
  }

  // A picture of the screen in build/shots/start, once `window`, just shown
  // over a screen of `before`, is drawn.
  void Picture(const std::string& name, unsigned long window, const std::vector<uint32_t>& before) {
    EXPECT_TRUE(desktop_.WaitDrawn(window, before)) << name << ": the window is not drawn";
    std::string why;
    EXPECT_TRUE(desktop_.Shot(LECTAVO_SHOT_DIR "/start/" + name + ".png", &why)) << why;
  }
  // The screen's pixels once the windows of an earlier start are gone (the
  // pictures' windows are told from them).
  std::vector<uint32_t> EmptyScreen() {
    EXPECT_TRUE(plat::test::Until([&] { return desktop_.ClientList().empty(); })) << Titles();
    return desktop_.Pixels();
  }
  // Makes the window the active one, as a click on it does; false when the
  // window manager does not.
  bool Activate(unsigned long window) {
    return desktop_.Activate(window) && plat::test::Until([&] { return desktop_.ActiveWindow() == window; });
  }

  plat::test::XDesktop desktop_;
};

struct StartQuestionCase {
  const char* language;
  const char* caption;  // of the settings file's question and of a document's error
  const char* yes;      // Alt with the letter of the box's Yes button
};

const StartQuestionCase kCases[] = {
    {"english", "Lectavo - error", "alt+y"},    // &Yes
    {"polish", "Lectavo - błąd", "alt+t"},      // &Tak
    {"romanian", "Lectavo - eroare", "alt+d"},  // &Da
};

}  // namespace

TEST_F(HostileSettingsAtStart, TheReplaceQuestionAnswersTheKeysOfItsOwnButtonsInEveryLanguage) {
  const auto& cases = kCases;
  const std::string damaged = "<LECTAVO><home";
  for (const StartQuestionCase& c : cases) {
    SCOPED_TRACE(c.language);
    const std::string log = std::string(c.language) + ".log";
    const std::vector<uint32_t> before = EmptyScreen();
    auto reader = StartIn(c.language, damaged, {"-nosplash"}, log);
    ASSERT_TRUE(reader);
    const unsigned long box = WindowTitled(reader->pid(), c.caption);
    ASSERT_NE(box, 0u) << "no question \"" << c.caption << "\" was shown\n" << Log(log);
    Picture("broken-settings-" + std::string(c.language), box, before);
    ASSERT_TRUE(Activate(box));
    ASSERT_TRUE(desktop_.Keys({c.yes}));
    ASSERT_TRUE(WaitFor(log, "main dialog: running")) << c.yes << " did not answer the question\n"
                                                      << Log(log);
    // Yes: the damaged file is kept aside and the settings made anew.
    EXPECT_NE(ReadFileBytes(ConfigPath()), damaged);
    int kept = 0;
    for (const auto& e : fs::directory_iterator(home_ / "config/Lectavo"))
      if (e.path().filename().string().rfind("LectavoCfg.xml.broken-", 0) == 0) ++kept;
    EXPECT_EQ(kept, 1);
    ASSERT_TRUE(reader->Kill(SIGTERM));
    EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0) << Log(log);
  }
}

// A .docx handed to the reader at its start (a zip archive it cannot read):
// the box that says so bears the caption of the reader's errors, and once it
// is answered the reader runs on without the document. With the start page
// switched off no tab is left then, and the window's title is the program's
// name alone.
TEST_F(HostileSettingsAtStart, ADocumentThatCannotBeOpenedIsRefusedInABoxTitledAsAnError) {
  const std::string docx = home_ / "letter.docx";
  WriteFileBytes(docx, std::string("PK\x03\x04", 4) + std::string(200, '\0'));
  for (const StartQuestionCase& c : kCases) {
    SCOPED_TRACE(c.language);
    const std::string log = std::string("docx-") + c.language + ".log";
    const std::vector<uint32_t> before = EmptyScreen();
    auto reader = StartIn(c.language, "<LECTAVO><home startPage=\"0\"/></LECTAVO>",
                          {"-nosplash", "-o", docx, "-l"}, log);
    ASSERT_TRUE(reader);
    const unsigned long box = WindowTitled(reader->pid(), c.caption);
    ASSERT_NE(box, 0u) << "no box \"" << c.caption << "\" was shown; the windows:" << Titles() << "\n"
                       << Log(log);
    Picture("docx-refused-" + std::string(c.language), box, before);
    ASSERT_TRUE(Activate(box));
    ASSERT_TRUE(desktop_.Keys({"Return"}));
    ASSERT_TRUE(WaitFor(log, "letter.docx was not loaded")) << Log(log);
    ASSERT_TRUE(WaitFor(log, "main dialog: running")) << Log(log);
    const unsigned long main = WindowTitled(reader->pid(), "Lectavo");
    EXPECT_NE(main, 0u) << "with no tab left no window is titled \"Lectavo\"; the windows:" << Titles();
    Picture("no-tab-" + std::string(c.language), main, before);
    ASSERT_TRUE(reader->Kill(SIGTERM));
    EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0) << Log(log);
  }
}
