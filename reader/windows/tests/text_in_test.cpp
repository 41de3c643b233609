// The windows that bring text in, as logic: the clipboard monitor's history
// and actions, the selection reader's wait, the start page's tips, page and
// clicks, the splash's fade, and news read aloud (dates, the feed, the
// popups it sends).
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>

#include "platform/files.h"
#include "platform/testing/local_https.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "reader/sources/http.h"
#include "reader/windows/clipboard_monitor.h"
#include "reader/windows/news_reader.h"
#include "reader/windows/selection_reader.h"
#include "reader/windows/splash_model.h"
#include "reader/windows/start_page.h"

using plat::test::ScratchFolder;

namespace {

// The body goes inside a <config> root, so a test names only the elements it cares about. A body
// that doesn't parse is reported as a failure, but the tree is still returned. The caller owns the
// tree; the models are handed only the raw pointer.
std::unique_ptr<XmlConfig> Config(const std::string& body) {
  auto c = std::make_unique<XmlConfig>();
  EXPECT_TRUE(c->Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><config>" + body + "</config>"));
  return c;
}

// One call of a host's addTextToPanel. The defaulted comparison lets a test compare whole vectors
// of calls, which checks their number and order as well as their texts and flags.
struct PanelCall {
  std::u16string text;
  int flags;
  bool operator==(const PanelCall&) const = default;
};

}  // namespace

TEST(ClipboardMonitor, HistoryKeepsTheNewestAndShowsThemFirst) {
  auto config = Config("<clipboardMonitor on=\"1\" maxQueueLength=\"3\"/>");
  CClipboardMonitorModel monitor;
  monitor.SetConfig(config.get());
  for (const char16_t* t : {u"one", u"two", u"two", u"three"}) monitor.OnClipboardChanged(t);
  EXPECT_EQ(monitor.History(), (std::vector<std::u16string>{u"two", u"two", u"three"}))
      << "the same text twice is two entries; the fourth copy drops the oldest";
  // The rows are the history reversed: History() ends with the newest copy, and that copy is row 0
  // here.
  EXPECT_EQ(monitor.RowTexts(), (std::vector<std::u16string>{u"three", u"two", u"two"}));
  monitor.OnClipboardChanged(u"");
  EXPECT_EQ(monitor.History().size(), 3u) << "an empty clipboard adds nothing";
  monitor.EnableMonitor(false, true, false);
  monitor.OnClipboardChanged(u"four");
  EXPECT_EQ(monitor.History().back(), u"three") << "nothing is taken while monitoring is off";
  // Switching the monitor off also reaches the config tree, where on was parsed as 1. Starting
  // from -1 keeps a read that leaves the variable alone from passing for 0.
  int on = -1;
  config->GetRoot().GetElement(u"clipboardMonitor", false).GetInt(u"on", &on);
  EXPECT_EQ(on, 0);
}

// Blanks at both ends go, and a run of blanks or tabs inside becomes one blank. A long text is cut
// only where a word ends: the second case keeps 34 characters and gets the dots, while the third,
// 52 characters with no blank, stays whole.
TEST(ClipboardMonitor, PreviewsAndTooltips) {
  const struct {
    const char16_t *text, *preview;
  } cases[] = {
      {u"  Ala   ma\tkota ", u"Ala ma kota"},
      {u"Pierwsze zdanie tekstu, ktore jest dosc dlugie i ma wiele slow.",
       u"Pierwsze zdanie tekstu, ktore jest..."},
      {u"Bezspacjowytekstktoryjestdluzszyniztrzydziesciznakow",
       u"Bezspacjowytekstktoryjestdluzszyniztrzydziesciznakow"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ClipboardPreview(c.text), c.preview) << plat::U16ToUtf8(c.text);
  // The tab at index 3 is inside the 1000 characters the tooltip keeps, so its absence means it
  // was replaced or taken out, not merely cut off with the tail.
  std::u16string longText(1500, u'a');
  longText[3] = u'\t';
  const std::u16string tip = ClipboardTooltip(longText);
  EXPECT_EQ(tip.size(), 1000u);
  EXPECT_EQ(tip.find(u'\t'), std::u16string::npos);
}

// A copied text with no blank for megabytes (a long line of symbols, a
// file's bytes taken as text) is one "word": its preview, which the
// monitor's window lays out on every change, is cut all the same.
TEST(HostileClipboardMonitor, APreviewIsCutWhereNoBlankComes) {
  const std::u16string word(3'000'000, u'x');
  // The limit counts the characters before the dots, so a cut preview can be kClipPreviewLongest +
  // 3 long. In the second case "Ala " uses up 4 of them and leaves kClipPreviewLongest - 4 for the
  // long word. A text of exactly the limit is not cut and gets no dots.
  const struct {
    const char* name;
    std::u16string text, preview;
  } cases[] = {
      {"one word of megabytes", word, std::u16string(kClipPreviewLongest, u'x') + u"..."},
      {"a short word before it", u"Ala " + word,
       u"Ala " + std::u16string(kClipPreviewLongest - 4, u'x') + u"..."},
      {"a word of the longest length whole", std::u16string(kClipPreviewLongest, u'y'),
       std::u16string(kClipPreviewLongest, u'y')},
  };
  for (const auto& c : cases) {
    // Compared without printing megabytes when they differ.
    const std::u16string preview = ClipboardPreview(c.text);
    EXPECT_EQ(preview.size(), c.preview.size()) << c.name;
    EXPECT_TRUE(preview == c.preview) << c.name << ": " << plat::U16ToUtf8(preview.substr(0, 200));
  }
  CClipboardMonitorModel monitor;
  auto config = Config("<clipboardMonitor on=\"1\"/>");
  monitor.SetConfig(config.get());
  monitor.OnClipboardChanged(word);
  // Fatal on failure, because the next check indexes row 0. The row carries the cut preview; the
  // full text stays in History().
  ASSERT_EQ(monitor.RowTexts().size(), 1u);
  EXPECT_EQ(monitor.RowTexts()[0].size(), kClipPreviewLongest + 3);
  EXPECT_TRUE(monitor.History().back() == word) << "the history keeps the whole text";
}

TEST(ClipboardMonitor, DefaultActionsAndRowActionsGoToTheTemporaryPanel) {
  auto config = Config("<clipboardMonitor on=\"1\"/><synth volume=\"80\" speed=\"0\"/>");
  CClipboardMonitorModel monitor;
  monitor.SetConfig(config.get());
  std::vector<PanelCall> calls;
  std::vector<std::u16string> inserted;
  // Before the main dialog owns the monitor nothing is handed on.
  monitor.OnClipboardChanged(u"early");
  monitor.OnRowAction(0, kClipColumnRead);
  ClipboardMonitorHost host;
  host.addTextToPanel = [&](const std::u16string& t, int f) {
    calls.push_back({t, f});
    return 0;
  };
  host.insertIntoCurrentTab = [&](const std::u16string& t) {
    inserted.push_back(t);
    return true;
  };
  monitor.SetHost(host);
  // Setting the host replays nothing: neither the early copy nor the row action asked for before
  // it reaches the panel afterwards.
  EXPECT_TRUE(calls.empty());
  // The steps build on each other, as the monitor is not reset between them. Read counts 1 and add
  // counts 2 in the action, so pressing read, then add, gives 1 and then 3; nothing clears it to
  // 0; add and then read gives 2 and 3 again. The panel flags are separate numbers: 8 for read, 1
  // for add, 9 for both.
  const struct {
    std::vector<int> buttons;
    int action;
    int flags;
    std::vector<int> checked;
  } steps[] = {
      {{kClipActionRead}, 1, 8, {kClipActionRead}},
      {{kClipActionAdd}, 3, 9, {kClipActionRead, kClipActionAdd}},
      {{kClipActionNothing}, 0, 0, {kClipActionNothing}},
      {{kClipActionAdd}, 2, 1, {kClipActionAdd}},
      {{kClipActionRead}, 3, 9, {kClipActionRead, kClipActionAdd}},
  };
  for (const auto& s : steps) {
    for (int b : s.buttons) monitor.OnActionButton(b);
    EXPECT_EQ(monitor.DefaultAction(), s.action);
    // The button for nothing is checked only while the action is 0; read and add can be checked
    // together.
    for (int id : {kClipActionNothing, kClipActionRead, kClipActionAdd})
      EXPECT_EQ(monitor.IsActionChecked(id), std::count(s.checked.begin(), s.checked.end(), id) == 1) << id;
    calls.clear();
    monitor.OnClipboardChanged(u"copied");
    // With action 0 the panel must not be called at all, which is stricter than a call with flags
    // 0.
    if (s.flags)
      EXPECT_EQ(calls, (std::vector<PanelCall>{{u"copied", s.flags}}));
    else
      EXPECT_TRUE(calls.empty());
  }
  calls.clear();
  // Rows are newest first: row 0 is the last copy.
  monitor.OnRowAction(0, kClipColumnAddAndRead);
  // Row 1 holds "copied" as well, because the loop above copied that text five times and repeats
  // are kept. The flags come from the column and not from the default action, which is still 3:
  // add and read gives 4, read gives 8. Insert goes to the current tab instead of the panel, and
  // column 0 or a row past the end does nothing.
  monitor.OnRowAction(1, kClipColumnRead);
  monitor.OnRowAction(0, kClipColumnInsert);
  monitor.OnRowAction(0, 0);
  monitor.OnRowAction(99, kClipColumnRead);
  EXPECT_EQ(calls, (std::vector<PanelCall>{{u"copied", 4}, {u"copied", 8}}));
  EXPECT_EQ(inserted, std::vector<std::u16string>{u"copied"});
  EXPECT_FALSE(monitor.SpeakLatest()) << "without a speaking thread nothing is spoken";
}

TEST(SelectionReader, TheSelectionIsHandedOverAtOnce) {
  std::vector<PanelCall> calls;
  CSelectionReaderModel reader;
  SelectionReaderHost host;
  // A filled optional means the desktop already has a selection, so the button can hand it over
  // within the same call. An empty one sends the reader to the clipboard and a wait, as in the
  // next test.
  host.primarySelection = [] { return std::optional<std::u16string>(u"selected words"); };
  host.addTextToPanel = [&](const std::u16string& t, int f) {
    calls.push_back({t, f});
    return 0;
  };
  bool speaking = false;
  // It answers whether there was speech to stop, and by that answer the reader chooses between
  // stopping and reading. While speaking is false, a press hands the text over as usual.
  host.stopIfSpeaking = [&] {
    const bool was = speaking;
    speaking = false;
    return was;
  };
  reader.SetHost(host);
  // The buttons pass the same text and differ in the flags: read 8, add 1, read in the panel 4,
  // the same numbers the clipboard monitor uses for its own columns and actions.
  for (int id : {kSelReadButton, kSelAddButton, kSelReadPanelButton}) reader.OnButton(id);
  EXPECT_EQ(calls,
            (std::vector<PanelCall>{{u"selected words", 8}, {u"selected words", 1}, {u"selected words", 4}}));
  // Reading what came from here: the button shows it, and a second press
  // only stops the speech.
  calls.clear();
  reader.OnButton(kSelReadButton);
  reader.OnReadingStarted();
  EXPECT_EQ(reader.ReadButtonImage(), kSelPngReading);
  // From here stopIfSpeaking answers true, so the second press must add no call. The single entry
  // left in calls is from the first press, and the button's image goes back to the idle one.
  speaking = true;
  reader.OnButton(kSelReadButton);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(reader.ReadButtonImage(), kSelPngRead);
}

TEST(SelectionReader, TheMonitorResumesHoweverTheWaitEnds) {
  auto config = Config("<clipboardMonitor on=\"1\"/>");
  CClipboardMonitorModel monitor;
  monitor.SetConfig(config.get());
  std::vector<PanelCall> calls;
  std::vector<int> told;
  CSelectionReaderModel reader;
  SelectionReaderHost host;
  // No selection of the desktop: the clipboard route.
  host.primarySelection = [] { return std::optional<std::u16string>(); };
  host.addTextToPanel = [&](const std::u16string& t, int f) {
    calls.push_back({t, f});
    return 0;
  };
  // Collects the ids of the messages shown to the user. It is not cleared between the ways to end
  // the wait, so its final content covers all of them together.
  host.inform = [&](int id) { told.push_back(id); };
  reader.SetHost(host);
  reader.SetMonitor(&monitor);
  // Each row ends the same kind of wait in a different way. The reader and the monitor are shared
  // by all rows, so an ending that left something behind would spoil the row after it.
  const struct {
    const char* how;
    std::function<void()> end;
    size_t delivered;
  } ends[] = {
      {"cancelled", [&] { reader.OnButton(kSelCancelButton); }, 0},
      {"empty copy", [&] { reader.OnClipboardChanged(u""); }, 0},
      {"text copied", [&] { reader.OnClipboardChanged(u"copied"); }, 1},
      {"time ran out",
       [&] {
         // The countdown is driven by hand: the wait has to be over after kSelCountdownSeconds
         // ticks, with no real timer involved.
         for (int i = 0; i < kSelCountdownSeconds; ++i) reader.OnCountdownTick();
       },
       0},
  };
  for (const auto& e : ends) {
    calls.clear();
    reader.OnButton(kSelAddButton);
    ASSERT_TRUE(reader.IsWaiting()) << e.how;
    // The monitor is paused for as long as the reader waits, so every way out of the wait has to
    // resume it.
    EXPECT_FALSE(monitor.IsMonitoring()) << e.how;
    e.end();
    EXPECT_FALSE(reader.IsWaiting()) << e.how;
    EXPECT_TRUE(monitor.IsMonitoring()) << "resumed after: " << e.how;
    EXPECT_EQ(calls.size(), e.delivered) << e.how;
  }
  // Just one of the four endings informs the user, and it does so once.
  EXPECT_EQ(told, std::vector<int>{kStrSelNothingCopied});
  // A monitor the user had switched off stays off.
  monitor.EnableMonitor(false, false, false);
  // The wait puts back the state it found. A reader that simply switched the monitor on after each
  // wait would pass the loop above and fail here.
  reader.OnButton(kSelAddButton);
  reader.OnButton(kSelCancelButton);
  EXPECT_FALSE(monitor.IsMonitoring());
}

TEST(StartPage, TipsCycleAndStayInsideANewList) {
  CStartPageModel page([] { return 0; });
  EXPECT_EQ(page.CurrentTip(), u"-") << "no tips: the only tip is \"-\"";
  page.NextTip();
  EXPECT_EQ(page.CurrentTip(), u"-");
  page.SetTips({u"a", u"b", u"c", u"d"});
  // Steps back from index 0 to index 3, the last of the four tips; the next step forward wraps
  // round to the first again.
  page.PrevTip();
  EXPECT_EQ(page.CurrentTip(), u"d") << "previous of the first is the last";
  page.NextTip();
  EXPECT_EQ(page.CurrentTip(), u"a");
  page.PrevTip();
  // The step back has just left the index at 3, which is past the end of a list of two. It has to
  // come out as 1.
  page.SetTips({u"x", u"y"});
  EXPECT_EQ(page.TipIndex(), 1) << "the index stays inside the new list";
  EXPECT_EQ(page.CurrentTip(), u"y");
  // Tips from the program folder's file, UTF-16 lines after the mark.
  ScratchFolder program;
  plat::test::WriteFileBytes(
      program / "tipofday_en.txt",
      plat::EncodeBytes(u"First tip\r\nSecond tip\r\n", plat::ByteEncoding::Utf16LE, true));
  // The host's language code picks the file, "en" leading to tipofday_en.txt, so the host must be
  // set before LoadTips.
  StartPageHost host;
  host.languageCode = [] { return std::u16string(u"en"); };
  page.SetHost(host);
  page.LoadTips(program.path(), nullptr);
  // The file ends with a line break, yet no empty third tip comes of it.
  EXPECT_EQ(page.Tips(), (std::vector<std::u16string>{u"First tip", u"Second tip"}));
}

TEST(StartPage, ClicksRunCommandsPluginActionsAndSwitches) {
  auto config = Config("<home startPage=\"1\" startPageUpgrade=\"1\"/>");
  // The second tree says which plug-ins are loaded. Its id 10 is the one pluginIdOfFile below
  // gives for the news plug-in's file.
  auto memory = Config("<pluginManager><plugin id=\"10\" loaded=\"1\"/></pluginManager>");
  std::vector<unsigned> commands;
  std::vector<std::pair<int, int>> posted;
  std::vector<int> toggled;
  std::vector<std::u16string> opened;
  StartPageHost host;
  host.sendCommand = [&](unsigned c) { commands.push_back(c); };
  // Turns a plug-in's file name into its id, with -1 for a file it doesn't know.
  host.pluginIdOfFile = [](const std::u16string& f) { return f == kNewsPlugin ? 10 : -1; };
  host.toggleMute = [&](int id) { toggled.push_back(id); };
  host.postToPlugin = [&](int id, int a) { posted.push_back({id, a}); };
  host.openUrl = [&](const std::u16string& u) { opened.push_back(u); };
  host.languageCode = [] { return std::u16string(u"pl"); };
  CStartPageModel page([] { return 0; });
  page.SetHost(host);
  page.SetSettings(config.get(), memory.get());
  // The page's switch is the inverse of the stored setting: startPage="1" means that "do not show"
  // is unticked.
  EXPECT_FALSE(page.DontShow());
  // A click of the form target::number goes by its target. The program's own name, in either case,
  // sends the number as a command. A plug-in's file name posts the number to that plug-in, except
  // that -1 toggles its mute. For "RSSRadozo.so::10" the pair {10, 10} is the id found for the
  // file and then the number from the click.
  page.OnClick(u"lectavo::98482");
  page.OnClick(u"LECTAVO::1251");
  page.OnClick(u"RSSRadozo.so::10");
  page.OnClick(u"RSSRadozo.so::-1");
  // This file has no id, so nothing is posted or toggled for it.
  page.OnClick(u"Unknown.so::10");
  page.OnClick(u"voice_upgrade");
  page.OnClick(u"link#https://lectavo.example/help");
  // Only the https link is opened; the file address leaves no entry in opened.
  page.OnClick(u"link#file:///etc");
  EXPECT_EQ(commands, (std::vector<unsigned>{98482, 1251}));
  EXPECT_EQ(posted, (std::vector<std::pair<int, int>>{{10, 10}}));
  EXPECT_EQ(toggled, std::vector<int>{10});
  EXPECT_EQ(opened, (std::vector<std::u16string>{u"https://shop.lectavo.example/index.php?upgrade=1&lang=pl",
                                                 u"https://lectavo.example/help"}));
  // The news plug-in is loaded: its button and its switch are on the page.
  const std::u16string html =
      page.BuildPage(u"<table>{{shortcuts}}</table><table>{{howto}}</table>{{upgrade}}",
                     [](int id) { return plat::FormatU16(u"png/%d.png", id); });
  EXPECT_NE(html.find(u"action:RSSRadozo.so::10"), std::u16string::npos);
  EXPECT_NE(html.find(u"action:RSSRadozo.so::-1"), std::u16string::npos);
  EXPECT_NE(html.find(u"action:voice_upgrade_close"), std::u16string::npos);
  // Closing the banner and unchecking "do not show" are kept.
  page.OnClick(u"voice_upgrade_close");
  EXPECT_FALSE(page.UpgradeBannerShown());
  page.OnClick(u"dontshow");
  EXPECT_TRUE(page.DontShow());
  page.OnDestroy();
  // Read back after OnDestroy, the ticked box must have become startPage 0.
  int startPage = -1;
  config->GetRoot().GetElement(u"home", false).GetInt(u"startPage", &startPage);
  EXPECT_EQ(startPage, 0);
  // The model still works after OnDestroy here. The second click flips the choice back, and as
  // startPage holds 0 from the first read, only a real new value can make it 1.
  page.OnClick(u"dontshow");
  page.OnDestroy();
  config->GetRoot().GetElement(u"home", false).GetInt(u"startPage", &startPage);
  EXPECT_EQ(startPage, 1);
}

TEST(StartPage, AKeyTextWithoutAKeyLeavesNoEmptyBrackets) {
  // Without a key the brackets go together with the blank before them, but a full stop after them
  // stays. In the middle of a sentence one of the two blanks goes, so "Press %s to read" has no
  // double blank. At the start the blank after %s is left in place.
  struct Case {
    const char16_t* format;
    const char16_t* key;
    const char16_t* shown;
  } cases[] = {
      {u"Read the clipboard (%s)", u"Ctrl + Alt + C", u"Read the clipboard (Ctrl + Alt + C)"},
      {u"Read the clipboard (%s)", u"", u"Read the clipboard"},
      {u"Czytaj schowek (%s)", u"", u"Czytaj schowek"},
      {u"Reads the copied text (%s).", u"", u"Reads the copied text."},
      {u"Press %s to read", u"", u"Press to read"},
      {u"%s reads the clipboard", u"", u" reads the clipboard"},
      {u"No key here", u"", u"No key here"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithKeyText(c.format, c.key), c.shown) << plat::U16ToUtf8(c.format);

  // The page's clipboard button, with and without a key bound.
  for (const char16_t* key : {u"", u"Ctrl + Alt + C"}) {
    StartPageHost host;
    // Captures key by value; the pointer refers to a string literal, so it stays good for as long
    // as the host may ask.
    host.clipboardKeyText = [key] { return std::u16string(key); };
    CStartPageModel page([] { return 0; });
    page.SetHost(host);
    const std::vector<StartPageButton> buttons = page.Buttons();
    // The button is found by the same target::number text that a click on it would hand to
    // OnClick.
    const auto clipboard = std::find_if(buttons.begin(), buttons.end(), [](const StartPageButton& b) {
      return b.id == u"lectavo::" + plat::Utf8ToU16(std::to_string(kStartPageClipboardCommand));
    });
    ASSERT_NE(clipboard, buttons.end());
    EXPECT_EQ(clipboard->text.find(u"()"), std::u16string::npos) << plat::U16ToUtf8(clipboard->text);
    EXPECT_EQ(clipboard->title.find(u"()"), std::u16string::npos) << plat::U16ToUtf8(clipboard->title);
    // An empty key can only be checked for missing brackets; a bound one must also appear in the
    // button's text, inside its brackets.
    if (*key) {
      EXPECT_NE(clipboard->text.find(u"(" + std::u16string(key) + u")"), std::u16string::npos);
    }
  }
}

TEST(Splash, TheFadeEndsInSixTicksAndTheHiddenClickAsksForCredits) {
  CFadeModel fade;
  std::vector<int> levels;
  while (!fade.Tick()) levels.push_back(fade.Level());
  // Each drop is twice the one before: 98 to 94 is 4, then come 8, 16 and 32. From 38 a drop of 64
  // would go below zero, so the level stops at 0. That sixth Tick answers true, which ends the
  // loop before 0 is recorded.
  EXPECT_EQ(levels, (std::vector<int>{98, 94, 86, 70, 38}));
  EXPECT_EQ(fade.Level(), 0);
  // Both the place and the modifier are needed for result 20: the third click differs from the
  // first only in x, the fourth only in the modifier. Each click gets a new splash, so no result
  // carries over, and each one starts the fade whatever the result.
  const struct {
    int x, y;
    bool modifier;
    int result;
  } clicks[] = {{198, 183, true, 20}, {205, 190, true, 20}, {213, 183, true, 0}, {198, 183, false, 0}};
  for (const auto& c : clicks) {
    CSplashModel splash;
    splash.OnClick(c.x, c.y, c.modifier);
    EXPECT_EQ(splash.Result(), c.result) << c.x << "," << c.y;
    EXPECT_TRUE(splash.Fade().Running());
  }
  CSplashModel forever;
  // A timeout of -1 means no timer at all, so the splash does not close by itself.
  forever.SetTimeout(-1);
  EXPECT_FALSE(forever.HasTimer());
}

TEST(News, DatesOfTheFeed) {
  bool failed = false;
  const std::optional<int64_t> t = ParseRfc822Date(u"Tue, 10 Jun 2003 04:00:00 GMT", &failed);
  ASSERT_TRUE(t);
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so 103 and 5 stand for June 2003. The -1 in
  // tm_isdst lets mktime work out summer time itself. The GMT in the text has no effect on the
  // expected value.
  tm.tm_year = 103;
  tm.tm_mon = 5;
  tm.tm_mday = 10;
  tm.tm_hour = 4;
  tm.tm_isdst = -1;
  EXPECT_EQ(*t, int64_t(std::mktime(&tm))) << "read as local time";
  EXPECT_FALSE(ParseRfc822Date(u"10 Jun 2003 04:00:00 GMT")) << "without the weekday there is no date";
  EXPECT_FALSE(ParseRfc822Date(u"Tue, 10 June 2003 04:00:00"));
  EXPECT_FALSE(ParseRfc822Date(u""));
  // The second argument tells two refusals apart, since both answer an empty optional: a text that
  // is no date, and a date that is well formed but out of range.
  EXPECT_FALSE(ParseRfc822Date(u"Tue, 10 Jun 1800 04:00:00", &failed));
  EXPECT_TRUE(failed) << "passes the first check but cannot be converted";
  int time1 = 0, time2 = 0;
  // The 64-bit time is kept as two ints, as in the config's time1 and time2. This date fits into
  // the first, so the second is 0, and joining the two must give the same time back.
  SplitNewsTime(*t, &time1, &time2);
  EXPECT_EQ(time2, 0);
  EXPECT_EQ(JoinNewsTime(time1, time2), *t);
}

TEST(News, OneItemPerRunOfTheFiveOldestNewerThanTheLastAnnounced) {
  // The main dialog's window takes the popups the runs send.
  std::vector<std::u16string> popups;
  plat::MsgWindow dialog([&](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
    // The message's WPARAM points to the popup's markup. The text is copied into popups here, so
    // the later checks don't depend on the sender's memory.
    if (m != kMsgShowPopup) return plat::DefWindowProc(h, m, w, l);
    popups.push_back(reinterpret_cast<const char16_t*>(w));
    return 1;
  });
  // The weekday is "Mon" for every day, though most of these dates fell on other days: the parser
  // wants a weekday but doesn't compare it with the date.
  auto date = [](int day) { return "Mon, " + std::to_string(day) + " Nov 2023 12:00:00 GMT"; };
  std::string feed =
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>t</title><link>l</link>"
      "<description>d</description>";
  // The items are written newest first, so the reader can't get the right order by taking them as
  // they come.
  for (int day = 14; day >= 5; --day)
    feed += "<item><title>Item " + std::to_string(day) + "</title><description>About " + std::to_string(day) +
            "</description><link>https://news.example/?a=1&amp;b=" + std::to_string(day) +
            "</link><pubDate>" + date(day) + "</pubDate></item>";
  feed += "</channel></rss>";
  // The last announced item is the one of the 7th.
  int time1 = 0, time2 = 0;
  SplitNewsTime(*ParseRfc822Date(plat::Utf8ToU16(date(7))), &time1, &time2);
  auto config =
      Config("<rss time1=\"" + std::to_string(time1) + "\" time2=\"" + std::to_string(time2) + "\"/>");
  int fetches = 0;
  CNewsReader news(dialog.hwnd(), config.get());
  // Stands in for the network and gives the same feed each time, with 200 as the HTTP status.
  news.SetFetch([&](const std::string&, std::string& reply) {
    ++fetches;
    reply = feed;
    return 200;
  });
  news.Init(u"https://news.example/feed.xml");
  // Run answers true while it has announced something. The first run fetches and sends the 8th,
  // the second sends the 9th without fetching, and the third fetches the same feed, finds none of
  // its five oldest items newer than the 9th, and answers false.
  while (news.Run()) {
  }
  // Of the five oldest (5 .. 9), the 8th and the 9th, one per run.
  ASSERT_EQ(popups.size(), 2u);
  // The link was parsed to a plain & and has to be escaped again for the popup's markup, so &amp;
  // here is not the feed's text passed through.
  EXPECT_NE(popups[0].find(u"TITLE text=\"Item 8\" OnClickUrl=\"https://news.example/?a=1&amp;b=8\""),
            std::u16string::npos);
  EXPECT_NE(popups[1].find(u"Item 9"), std::u16string::npos);
  EXPECT_EQ(news.StoredTime(), *ParseRfc822Date(plat::Utf8ToU16(date(9))));
  EXPECT_EQ(fetches, 2) << "the second run took what was pending, the third looked again";
  // On a first start the stored time is a week back.
  auto fresh = Config("");
  CNewsReader first(dialog.hwnd(), fresh.get());
  // A fixed clock makes the look-back exact; with the real time the expected value would shift
  // between the two lines.
  first.SetClock([] { return int64_t(1700000000); });
  first.Init(u"");
  EXPECT_EQ(first.StoredTime(), 1700000000 - kNewsFirstLookBackSeconds);
  EXPECT_FALSE(first.Run()) << "no feed address, no runs";
  // A feed item's texts are escaped in the markup.
  NewsItem odd{u"Say \"hi\" <now>", u"a & b", u"", 0};
  const std::u16string markup = NewsPopupMarkup(odd);
  EXPECT_NE(markup.find(u"Say &quot;hi&quot; &lt;now&gt;"), std::u16string::npos);
  EXPECT_EQ(markup.find(u"OnClickUrl"), std::u16string::npos) << "no link, no address";
  // An item without a description still gets a CONTENT element, with an empty text.
  EXPECT_NE(NewsPopupMarkup({u"Title only", u"", u"", 0}).find(u"<CONTENT text=\"\" />"),
            std::u16string::npos);
}

// The feed fetched as the reader fetches it, from a real server on this
// machine: over HTTPS with the certificate checked, or plain HTTP; a missing
// or cut feed, or a server that cannot prove who it is, announces nothing.
TEST(News, TheFeedIsFetchedFromItsServerOverCheckedHttps) {
  ScratchFolder folder;
  plat::test::LocalHttpsServer https(folder / "https");
  // The second argument makes this server speak plain HTTP. Each server has its own subfolder, so
  // their files can't mix.
  plat::test::LocalHttpsServer plain(folder / "plain", true);
  const std::string date = "Mon, 13 Nov 2023 12:00:00 GMT";
  const std::string feed =
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>t</title><link>l</link>"
      "<description>d</description><item><title>Local news</title><description>Ala ma kota.</description>"
      "<link>https://news.example/1</link><pubDate>" +
      date + "</pubDate></item></channel></rss>";
  for (const auto* server : {&https, &plain}) server->Put("/rss/feed.xml", feed);
  std::vector<std::u16string> popups;
  plat::MsgWindow dialog([&](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
    if (m != kMsgShowPopup) return plat::DefWindowProc(h, m, w, l);
    popups.push_back(reinterpret_cast<const char16_t*>(w));
    return 1;
  });
  struct Row {
    const char* what;
    std::string url;
    bool trusted;
    bool announced;
  };
  // The first and the last row ask for the same address and differ only in whether the server's CA
  // file is set, so the last can fail only on the certificate. The plain HTTP row needs no CA
  // file.
  const Row rows[] = {
      {"over https", https.Url("/rss/feed.xml"), true, true},
      {"over plain http", plain.Url("/rss/feed.xml"), false, true},
      {"a missing feed", https.Url("/rss/none.xml"), true, false},
      {"a feed cut short", https.Url("/truncated/rss/feed.xml"), true, false},
      {"a certificate nobody vouches for", https.Url("/rss/feed.xml"), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // This setting belongs to no object and outlives the row, so every row sets it anew, with an
    // empty path where the server's CA must not be known.
    SetHttpCaFile(row.trusted ? https.CaFile() : "");
    popups.clear();
    // The last announced item is a day older than the feed's.
    int time1 = 0, time2 = 0;
    SplitNewsTime(*ParseRfc822Date(u"Sun, 12 Nov 2023 12:00:00 GMT"), &time1, &time2);
    // A new config for each row, so no row starts from the time that an earlier announcement
    // stored.
    auto config =
        Config("<rss time1=\"" + std::to_string(time1) + "\" time2=\"" + std::to_string(time2) + "\"/>");
    CNewsReader news(dialog.hwnd(), config.get());
    news.Init(plat::Utf8ToU16(row.url));
    // No SetFetch here: the reader uses its real HTTP code. A single run is enough, as the feed
    // has one item.
    EXPECT_EQ(news.Run(), row.announced);
    ASSERT_EQ(popups.size(), row.announced ? 1u : 0u);
    if (row.announced) {
      EXPECT_NE(popups[0].find(u"TITLE text=\"Local news\" OnClickUrl=\"https://news.example/1\""),
                std::u16string::npos);
      EXPECT_NE(popups[0].find(u"READ_TEXT replayButton=\"1\" text=\"Ala ma kota.\""), std::u16string::npos);
      EXPECT_EQ(news.StoredTime(), *ParseRfc822Date(plat::Utf8ToU16(date)));
    } else {
      // The stored time must not move after a failed fetch, or the item would be taken for
      // announced and skipped once the feed can be read again.
      EXPECT_EQ(news.StoredTime(), JoinNewsTime(time1, time2)) << "nothing counts as announced";
    }
  }
  // Later tests in the same process must not be left with a CA file from this test's scratch
  // folder.
  SetHttpCaFile("");
}

TEST(News, AFeedIsReadOnlyWhenItsChannelIsComplete) {
  CNewsFeed feed("https://news.example/feed.xml");
  EXPECT_FALSE(feed.ReadFeed("not xml"));
  // Well-formed XML, but the channel has a title only; a link and a description are needed too.
  EXPECT_FALSE(feed.ReadFeed("<?xml version=\"1.0\"?><rss><channel><title>t</title></channel></rss>"));
  // The later item comes first in the text, so the order checked below has to come from the dates,
  // 03:00 before 05:00. The second item's tag is in capitals and must be read all the same.
  const std::string good =
      "<?xml version=\"1.0\"?><rss><channel><title>t</title><link>l</link><description>d</description>"
      "<lastBuildDate>Tue, 10 Jun 2003 04:00:00 GMT</lastBuildDate>"
      "<item><title>b</title><pubDate>Tue, 10 Jun 2003 05:00:00 GMT</pubDate></item>"
      "<ITEM><title>a</title><pubDate>Tue, 10 Jun 2003 03:00:00 GMT</pubDate></ITEM></channel></rss>";
  ASSERT_TRUE(feed.ReadFeed(good));
  ASSERT_EQ(feed.Items().size(), 2u);
  EXPECT_EQ(feed.Items()[0].title, u"a") << "oldest first";
  EXPECT_EQ(feed.Items()[1].description, u"") << "a title without a description is kept";
  // The same build date again: nothing changes.
  ASSERT_TRUE(feed.ReadFeed(good));
  // An unchanged feed still counts as read, and its items are not added a second time.
  EXPECT_EQ(feed.Items().size(), 2u);
  // This channel has all it needs, so the refusal comes from its one item: a link alone is not
  // enough, and it fails the whole feed instead of being left out.
  CNewsFeed bad("https://news.example/feed.xml");
  EXPECT_FALSE(
      bad.ReadFeed("<?xml version=\"1.0\"?><rss><channel><title>t</title><link>l</link>"
                   "<description>d</description><item><link>x</link></item></channel></rss>"))
      << "an item with neither title nor description";
}
