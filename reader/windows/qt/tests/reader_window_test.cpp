// The staged reader with its windows (offscreen): it opens a document, reads
// it into a WAV file, and the reading view highlights each spoken word as
// the word events name it. The reader saves pictures of its faces while it
// reads (LECTAVO_SHOT_DIR), which are looked at by people, not compared.
#include <regex>

#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader_process.h"

using ReaderWindows = ReaderProcessTest;

TEST_F(ReaderWindows, TheReadingViewHighlightsEveryWordTheSpeechAnnounces) {
  const std::string shots = LECTAVO_SHOT_DIR;
  fs::create_directories(shots);
  // The reader's own pictures must come from this run.
  const char* const pictures[] = {"main_window", "compact", "splash"};
  for (const char* name : pictures) fs::remove(fs::path(shots) / (std::string(name) + ".png"));
  WriteFileBytes(home_ / "a.rtf",
                 "{\\rtf1\\ansi\\ansicpg1250 Ala ma kota.\\par Kot ma Al\\'eay i psa.\\par To jest trzeci "
                 "akapit.\\par}");
  // No plug-ins: a plug-in speaking as it starts would race with the reading.
  // The Polish voice reads the Polish text, though the interface is English.
  fs::create_directories(home_ / "config/Lectavo");
  WriteFileBytes(home_ / "config/Lectavo/LectavoCfg.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LECTAVO><plugins newPluginsAutoload=\"0\" "
                 "/><synth><synthName vendor=\"Tarn Software Sp. z o. o.\" voice=\"Lirae\" "
                 "name=\"Kalemo 1.3 - Voice_Lirae13\" /></synth></LECTAVO>\n");
  extraEnv_ = {{"LECTAVO_AUDIO", "file:" + home_ / "out.wav"},
               {"LECTAVO_LOG", "words,highlight,voicebar"},
               {"LECTAVO_SHOT_DIR", shots}};
  auto reader = Start({LECTAVO_PROGRAM, "-o", home_ / "a.rtf", "-p"}, "reader.log");
  ASSERT_TRUE(reader);
  ASSERT_TRUE(WaitFor("reader.log", "message 1074")) << Log("reader.log");

  // Each word event is shown at once: the view's highlight is the word's
  // range of the text, in the order the speech says them.
  const std::string log = Log("reader.log");
  const std::regex line(
      "(word at (\\d+) \\(request \\d+\\): \"([^\"]*)\")|(view highlights (\\d+)\\.\\.(\\d+) \"([^\"]*)\")");
  struct Seen {
    bool word;
    int start, end;
    std::string text;
  };
  std::vector<Seen> seen;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
    if ((*it)[1].matched) {
      const int start = std::stoi((*it)[2]);
      seen.push_back({true, start, start + int(plat::Utf8ToU16((*it)[3].str()).size()), (*it)[3]});
    } else {
      seen.push_back({false, std::stoi((*it)[5]), std::stoi((*it)[6]), (*it)[7]});
    }
  }
  int words = 0, lastStart = -1;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (!seen[i].word) continue;
    ++words;
    // The highlight of this word came just before its event was logged.
    const Seen* shown = nullptr;
    for (size_t j = i; j-- > 0 && !shown;)
      if (!seen[j].word) shown = &seen[j];
    ASSERT_NE(shown, nullptr) << "word " << seen[i].text << " was never highlighted\n" << log;
    EXPECT_EQ(shown->start, seen[i].start) << seen[i].text;
    EXPECT_EQ(shown->end, seen[i].end) << seen[i].text;
    EXPECT_EQ(shown->text, seen[i].text);
    EXPECT_GE(seen[i].start, lastStart) << "in the order of the text";
    lastStart = seen[i].start;
  }
  EXPECT_GE(words, 12) << log;
  // Each picture was taken of its window while that window was the one shown
  // (the reader switches to the compact window for its picture, a moment
  // after the main window's: on a loaded machine the short text may have been
  // read to its end by then, and a picture's line logged after the reading's
  // end).
  for (const char* name : pictures) {
    const std::string file = (fs::path(shots) / (std::string(name) + ".png")).string();
    EXPECT_TRUE(WaitFor("reader.log", "picture of the shown window saved: " + file)) << name << "\n"
                                                                                     << Log("reader.log");
    EXPECT_TRUE(fs::exists(file)) << name;
  }
  // The voice bar names the language of the voice that reads (the Polish
  // voice), not the interface language.
  EXPECT_EQ(log.find("showing \"English\""), std::string::npos) << log;
  EXPECT_NE(log.find("showing \"Polish\""), std::string::npos) << log;

  ASSERT_TRUE(reader->Kill(SIGTERM));
  EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0)
      << "SIGTERM ends the reader with its windows cleanly\n"
      << Log("reader.log");
}
