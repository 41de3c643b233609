// Popups without windows: the markup, what clicks do, how long a popup
// stays, and the stack: three on the screen stacked upwards from the
// taskbar, the rest waiting, only the lowest counting down, the gap closed
// when one leaves or is dragged away, and the sound's interval.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/core/xml_config.h"
#include "reader/speech/tofile/task_monitor.h"
#include "reader/windows/popup_stack.h"

namespace {

std::unique_ptr<CPopupContentModel> Content(const std::u16string& markup) {
  auto c = std::make_unique<CPopupContentModel>();
  EXPECT_TRUE(c->LoadMarkup(nullptr, markup)) << std::string(markup.begin(), markup.end());
  return c;
}

PopupScreen Screen() {
  PopupScreen s;
  s.cx = 1000;
  s.cy = 800;
  s.hasTaskbar = true;
  s.taskbar = FaceRect{0, 770, 1000, 30};
  return s;
}

// Runs a frame's slide to its end.
void Slide(CPopupFrameModel& f) {
  for (int i = 0; i < 100 && f.SlideTimerRunning(); ++i) f.OnSlideTick();
}

}  // namespace

TEST(PopupMarkup, ElementsAttributesAndRefusals) {
  PopupMarkup m;
  ASSERT_TRUE(
      ParsePopupMarkup(u"<PLUGIN id=\"12\"/><TITLE text=\"New mail\" OnClickId=\"25\" CloseOnClick=\"1\"/>"
                       u"<CONTENT text=\"From: Ala &amp; Ola\" OnClickId=\"5\"/><EVENT OnCloseId=\"30\"/>"
                       u"<READ_TEXT text=\"Mail from Ala\" replayButton=\"1\"/><UNKNOWN/>",
                       &m));
  EXPECT_EQ(m.owner, 12);
  EXPECT_EQ(m.title.clickId, 25);
  EXPECT_TRUE(m.title.closeOnClick);
  EXPECT_TRUE(m.title.IsLink());
  EXPECT_EQ(m.content.text, u"From: Ala & Ola");
  EXPECT_EQ(m.content.clickId, -1) << "an id below 10 counts as absent";
  EXPECT_FALSE(m.content.IsLink());
  EXPECT_EQ(m.closeId, 30);
  EXPECT_TRUE(m.replayButton);
  EXPECT_FALSE(m.hasCaption);
  // Refused: only a read text, no title nor content, or text that does not parse.
  PopupMarkup refused;
  EXPECT_FALSE(ParsePopupMarkup(u"<READ_TEXT text=\"x\"/>", &refused));
  EXPECT_FALSE(ParsePopupMarkup(u"<TITLE text=\"a\"", &refused));
  EXPECT_FALSE(ParsePopupMarkup(u"<TITLE text=\"\"/>", &refused));
}

TEST(PopupMarkup, EveryTextIsEscapedAndOnlyWebAddressesOpen) {
  const std::u16string nasty = u"Tom & \"Jerry\" <b> 'x'\x01";
  EXPECT_EQ(plat::EscapeMarkup(nasty), u"Tom &amp; &quot;Jerry&quot; &lt;b&gt; &apos;x&apos;");
  PopupMarkup m;
  ASSERT_TRUE(ParsePopupMarkup(u"<TITLE text=\"" + plat::EscapeMarkup(nasty) + u"\"/>", &m));
  EXPECT_EQ(m.title.text, u"Tom & \"Jerry\" <b> 'x'");
  const struct {
    const char16_t* url;
    bool opens;
  } urls[] = {{u"https://example.org/a", true}, {u"HTTP://example.org", true}, {u"file:///etc/passwd", false},
              {u"javascript:alert(1)", false},  {u"/bin/sh", false},           {u"http://", false}};
  for (const auto& u : urls) EXPECT_EQ(IsOpenablePopupUrl(u.url), u.opens) << std::string(u.url, u.url + 8);
}

TEST(PopupMarkup, ClicksGoToThePluginOrOpenAddressesOfTheReadersOwnPopups) {
  PopupMarkup m;
  ParsePopupMarkup(
      u"<PLUGIN id=\"11\"/><TITLE text=\"t\" OnClickId=\"40\" CloseOnClick=\"1\"/>"
      u"<CONTENT text=\"c\" OnClickUrl=\"https://a.example\"/>",
      &m);
  PopupClickAction a = DecidePopupClick(m, true);
  EXPECT_EQ(a.kind, PopupClickAction::kPostToPlugin);
  EXPECT_EQ(a.plugin, 11);
  EXPECT_EQ(a.event, 40);
  EXPECT_TRUE(a.close);
  // A plug-in's address is never opened, and the popup stays.
  a = DecidePopupClick(m, false);
  EXPECT_EQ(a.kind, PopupClickAction::kNone);
  EXPECT_FALSE(a.close);
  ParsePopupMarkup(
      u"<PLUGIN id=\"-2\"/><TITLE text=\"t\" OnClickUrl=\"https://news.example/1\"/>"
      u"<CONTENT text=\"c\" OnClickUrl=\"file:///home\" CloseOnClick=\"1\"/>",
      &m);
  a = DecidePopupClick(m, true);
  EXPECT_EQ(a.kind, PopupClickAction::kOpenUrl);
  EXPECT_EQ(a.url, u"https://news.example/1");
  a = DecidePopupClick(m, false);
  EXPECT_EQ(a.kind, PopupClickAction::kRefusedUrl);
  EXPECT_TRUE(a.close);
}

// The speak-to-file monitor's popup of a finished job opens the job's
// output folder; it comes by the reader's own route. The same markup from
// anywhere else (any sender can name owner -2) opens web addresses only.
TEST(PopupMarkup, TheReadersOwnFinishPopupOpensItsFolderAndOtherMarkupOnlyWebAddresses) {
  std::string error;
  auto pack = LanguagePack::Open(LECTAVO_STAGE "/lang", "english", &error);
  ASSERT_TRUE(pack) << error;
  SetCurrentLanguagePack(pack.get());
  plat::test::ScratchFolder folder;
  const std::string out = folder / "speech files";
  plat::MakeDirs(out);
  const std::u16string outFolder = plat::Utf8ToU16(out);
  using Kind = PopupClickAction::Kind;
  struct Row {
    const char* what;
    std::u16string url;
    bool fromReader;
    Kind kind;
  };
  const Row rows[] = {
      {"its output folder", outFolder, true, PopupClickAction::kOpenUrl},
      {"the same folder in other markup", outFolder, false, PopupClickAction::kRefusedUrl},
      {"a folder that is gone", outFolder + u"/gone", true, PopupClickAction::kRefusedUrl},
      {"a relative name", u"speech files", true, PopupClickAction::kRefusedUrl},
      {"a web address of the reader", u"https://a.example/x", true, PopupClickAction::kOpenUrl},
      {"a web address of other markup", u"https://a.example/x", false, PopupClickAction::kOpenUrl},
      {"another scheme, even the reader's", u"javascript:alert(1)", true, PopupClickAction::kRefusedUrl},
      {"a name read as an option, even the reader's", u"-x", true, PopupClickAction::kRefusedUrl},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CPopupContentModel content;
    ASSERT_TRUE(content.LoadMarkup(nullptr, FinishedJobPopup(u"Speech to files", u"Chapter 1", row.url),
                                   row.fromReader));
    ASSERT_EQ(content.Markup().owner, kPopupOwnerHost);
    const PopupClickAction a = DecidePopupClick(content.Markup(), false);
    EXPECT_EQ(a.kind, row.kind);
    EXPECT_EQ(a.url, row.url);
  }
  SetCurrentLanguagePack(nullptr);
}

TEST(PopupMarkup, TheLifetimeFollowsTheContentsLines) {
  const std::pair<int, int> cases[] = {{0, 5}, {1, 5}, {3, 7}, {10, 13}, {12, 13}, {-4, 5}};
  for (const auto& [lines, seconds] : cases) EXPECT_EQ(PopupLifetimeSeconds(lines), seconds) << lines;
}

TEST(PopupStack, ThreeStackUpFromTheTaskbarAndTheFourthWaitsItsTurn) {
  CPopupStack stack;
  stack.SetScreen(Screen);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(stack.Show(Content(u"<TITLE text=\"p\"/>"), 200, 60), 0);
  ASSERT_EQ(stack.OnScreen().size(), 3u);
  ASSERT_EQ(stack.Waiting().size(), 1u);
  // Targets: left of the screen's right edge, 2 pixels above the taskbar and
  // above each other.
  const int tops[] = {770 - 60 - 2, 708 - 60 - 2, 646 - 60 - 2};
  for (int i = 0; i < 3; ++i) {
    CPopupFrameModel& f = *stack.OnScreen()[size_t(i)];
    EXPECT_EQ(f.Target().left, 1000 - 200 - 2);
    EXPECT_EQ(f.Target().top, tops[i]);
    EXPECT_EQ(f.Window().top, 800) << "it starts below the screen";
    Slide(f);
    EXPECT_EQ(f.Window().top, tops[i]);
    EXPECT_TRUE(f.IsVisible());
  }
  // Only the lowest counts down.
  EXPECT_TRUE(stack.OnScreen()[0]->IsCounting());
  EXPECT_FALSE(stack.OnScreen()[1]->IsCounting());
  // The lowest lives its lifetime (default 8 s without one), then slides out.
  CPopupFrameModel* lowest = stack.OnScreen()[0].get();
  for (int i = 0; i < 8; ++i) lowest->OnCountdownTick();
  EXPECT_FALSE(lowest->IsSliding());
  lowest->OnCountdownTick();
  EXPECT_TRUE(lowest->IsSliding());
  Slide(*lowest);
  ASSERT_TRUE(lowest->TakeCloseRequest());
  lowest->OnClose();
  // The others move down and the waiting one comes in on top; the next
  // lowest counts when its slide ends.
  ASSERT_EQ(stack.OnScreen().size(), 3u);
  EXPECT_TRUE(stack.Waiting().empty());
  EXPECT_EQ(stack.OnScreen()[0]->Target().top, tops[0]);
  EXPECT_EQ(stack.OnScreen()[1]->Target().top, tops[1]);
  EXPECT_EQ(stack.OnScreen()[2]->Target().top, tops[2]);
  for (const auto& f : stack.OnScreen()) Slide(*f);
  EXPECT_TRUE(stack.OnScreen()[0]->IsCounting());
  EXPECT_FALSE(stack.OnScreen()[2]->IsCounting());
}

// A pinned popup (an alarm) takes its turn, then stays until it is closed,
// however long it waits; the popup above it takes the next turn.
TEST(PopupStack, APinnedPopupStaysUntilClosedAndPassesTheTurnOn) {
  CPopupStack stack;
  stack.SetScreen(Screen);
  stack.Show(Content(u"<TITLE text=\"Dentist\"/><PIN pushed=\"1\"/>"), 200, 60);
  stack.Show(Content(u"<TITLE text=\"Mail\"/>"), 200, 60);
  for (const auto& f : stack.OnScreen()) Slide(*f);
  CPopupFrameModel* alarm = stack.OnScreen()[0].get();
  CPopupFrameModel* mail = stack.OnScreen()[1].get();
  EXPECT_FALSE(alarm->IsCounting());
  EXPECT_TRUE(mail->IsCounting()) << "the next popup has its turn";
  for (int i = 0; i < 60; ++i) alarm->OnCountdownTick();
  EXPECT_FALSE(alarm->IsSliding());
  EXPECT_FALSE(alarm->TakeCloseRequest());
  alarm->OnCloseButton(false);
  EXPECT_TRUE(alarm->TakeCloseRequest());
}

TEST(PopupStack, ADraggedPopupLeavesTheTurnsAndTheGapCloses) {
  CPopupStack stack;
  stack.SetScreen(Screen);
  for (int i = 0; i < 3; ++i) stack.Show(Content(u"<TITLE text=\"p\"/>"), 200, 50);
  for (const auto& f : stack.OnScreen()) Slide(*f);
  CPopupFrameModel* bottom = stack.OnScreen()[0].get();
  CPopupFrameModel* middle = stack.OnScreen()[1].get();
  CPopupFrameModel* top = stack.OnScreen()[2].get();
  bottom->OnUserDrag();
  EXPECT_FALSE(bottom->IsCounting());
  EXPECT_FALSE(bottom->InStack());
  EXPECT_EQ(middle->Target().top, 770 - 52);
  EXPECT_EQ(top->Target().top, 770 - 104);
  Slide(*middle);
  Slide(*top);
  EXPECT_TRUE(middle->IsCounting()) << "the new lowest takes the turn";
  EXPECT_EQ(stack.OnScreen().size(), 3u) << "the dragged one stays until it is closed";
  bottom->OnClose();
  EXPECT_EQ(stack.OnScreen().size(), 2u);
  // Turning popups off drops those waiting and refuses new ones.
  stack.DiscardWaiting(true);
  EXPECT_EQ(stack.Show(Content(u"<TITLE text=\"p\"/>"), 200, 50), -2);
  EXPECT_EQ(stack.Show(nullptr, 1, 1), -2);
  stack.DiscardWaiting(false);
  EXPECT_EQ(stack.Show(nullptr, 1, 1), -1);
  stack.CloseAll();
  EXPECT_TRUE(stack.OnScreen().empty());
}

TEST(PopupStack, PlacesWithoutATaskbarOrBesideOneOnTheRight) {
  CPopupStack stack;
  stack.SetScreen([] {
    PopupScreen s = Screen();
    s.hasTaskbar = false;
    return s;
  });
  stack.Show(Content(u"<TITLE text=\"p\"/>"), 100, 40);
  EXPECT_EQ(stack.OnScreen()[0]->Target().left, 1000 - 102);
  EXPECT_EQ(stack.OnScreen()[0]->Target().top, 800 - 30 - 42);
  CPopupStack right;
  right.SetScreen([] {
    PopupScreen s = Screen();
    s.taskbar = FaceRect{940, 0, 60, 800};
    return s;
  });
  right.Show(Content(u"<TITLE text=\"p\"/>"), 100, 40);
  EXPECT_EQ(right.OnScreen()[0]->Target().left, 940 - 102);
  EXPECT_EQ(right.OnScreen()[0]->Target().top, 800 - 42);
}

TEST(PopupStack, TheSoundWaitsFiveSecondsAfterTheScreenWasEmpty) {
  XmlConfig config;
  ASSERT_TRUE(
      config.Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><sounds on=\"1\">"
                   "<infoWnd on=\"1\" file=\"/sounds/ding.wav\"/></sounds></config>"));
  uint64_t now = 100000;
  std::vector<std::string> played;
  CPopupStack stack;
  stack.SetScreen(Screen);
  stack.SetConfig(&config);
  stack.SetClock([&] { return now; });
  stack.SetSoundPlayer([&](const std::string& f) { played.push_back(f); });
  stack.Show(Content(u"<TITLE text=\"a\"/>"), 100, 40);
  EXPECT_EQ(played, std::vector<std::string>{"/sounds/ding.wav"});
  stack.CloseAll();
  now += 3000;
  stack.Show(Content(u"<TITLE text=\"b\"/>"), 100, 40);
  EXPECT_EQ(played.size(), 1u) << "within 5 seconds: silent";
  stack.CloseAll();
  now += 6000;
  stack.SetReadingMuted(true);
  stack.Show(Content(u"<TITLE text=\"c\"/>"), 100, 40);
  EXPECT_EQ(played.size(), 1u) << "muted popups make no sound";
  stack.CloseAll();
  now += 6000;
  stack.SetReadingMuted(false);
  stack.Show(Content(u"<TITLE text=\"d\"/>"), 100, 40);
  EXPECT_EQ(played.size(), 2u);
}

TEST(PopupStack, ASlideTakesAboutTwentyThreeTicksAndEndsOnItsTarget) {
  CPopupStack stack;
  stack.SetScreen(Screen);
  stack.Show(Content(u"<TITLE text=\"p\"/>"), 100, 40);
  CPopupFrameModel& f = *stack.OnScreen()[0];
  int ticks = 0, previous = f.Window().top;
  while (f.SlideTimerRunning()) {
    f.OnSlideTick();
    ++ticks;
    EXPECT_LE(f.Window().top, previous) << "it only moves up";
    previous = f.Window().top;
  }
  EXPECT_GE(ticks, 22);
  EXPECT_LE(ticks, 24);
  EXPECT_EQ(f.Window().top, f.Target().top);
}

// Popups that stopped counting (an alarm waiting for its snooze click, one
// whose text the user replays) keep their place: the next popup goes above
// them instead of over them, takes the turn they gave up, and a gap below
// them closes without making them count again.
TEST(PopupStack, StoppedPopupsKeepTheirPlaceAndTheNextOneTakesTheTurn) {
  CPopupStack stack;
  stack.SetScreen(Screen);
  stack.Show(Content(u"<TITLE text=\"Dentist\"/><PIN pushed=\"1\"/>"), 200, 60);
  CPopupFrameModel* alarm = stack.OnScreen()[0].get();
  Slide(*alarm);
  ASSERT_FALSE(alarm->IsCounting()) << "the alarm waits for the user";
  // A popup that comes later: above the alarm, counting once it is there.
  stack.Show(Content(u"<TITLE text=\"Checking...\"/>"), 200, 50);
  CPopupFrameModel* checking = stack.OnScreen()[1].get();
  EXPECT_EQ(checking->Target().top, alarm->Target().top - 50 - 2) << "it does not cover the alarm";
  Slide(*checking);
  EXPECT_TRUE(checking->IsCounting()) << "nobody else has the turn";
  for (int i = 0; i < 20 && !checking->IsSliding(); ++i) checking->OnCountdownTick();
  Slide(*checking);
  ASSERT_TRUE(checking->TakeCloseRequest()) << "it leaves after its lifetime";
  checking->OnClose();
  EXPECT_EQ(alarm->Target().top, 770 - 60 - 2) << "the alarm stays where it was";
  EXPECT_FALSE(alarm->IsCounting());

  // Three popups; the middle one's reading is replayed (it stops), then the
  // lowest leaves: the stopped one moves down, still stopped, and the one
  // above it moves down on top of it and takes the turn.
  CPopupStack three;
  three.SetScreen(Screen);
  for (int i = 0; i < 3; ++i) three.Show(Content(u"<TITLE text=\"p\"/>"), 200, 50);
  for (const auto& f : three.OnScreen()) Slide(*f);
  CPopupFrameModel* bottom = three.OnScreen()[0].get();
  CPopupFrameModel* middle = three.OnScreen()[1].get();
  CPopupFrameModel* top = three.OnScreen()[2].get();
  middle->StopCountdown(true);
  bottom->OnCloseButton(false);
  ASSERT_TRUE(bottom->TakeCloseRequest());
  bottom->OnClose();
  Slide(*middle);
  Slide(*top);
  EXPECT_EQ(middle->Target().top, 770 - 52);
  EXPECT_EQ(top->Target().top, 770 - 104) << "above the stopped one, not over it";
  EXPECT_FALSE(middle->IsCounting()) << "the stopped one stays stopped";
  EXPECT_FALSE(middle->IsActive());
  EXPECT_TRUE(top->IsCounting());
  // A new popup goes above both.
  three.Show(Content(u"<TITLE text=\"q\"/>"), 200, 50);
  EXPECT_EQ(three.OnScreen()[2]->Target().top, 770 - 156);
}

// A popup named by its owner (TAG) goes when the owner says its news is
// over, waiting or on the screen; the gap it leaves closes. Another
// owner's popup of the same name and the owner's unnamed ones stay.
TEST(PopupStack, TaggedPopupsCloseWhenTheirOwnerSaysSo) {
  CPopupStack stack;
  stack.SetScreen(Screen);
  stack.Show(Content(u"<PLUGIN id=\"11\"/><TITLE text=\"Checking...\"/><TAG name=\"check\"/>"), 200, 50);
  stack.Show(Content(u"<PLUGIN id=\"12\"/><TITLE text=\"Other\"/><TAG name=\"check\"/>"), 200, 50);
  stack.Show(Content(u"<PLUGIN id=\"11\"/><TITLE text=\"New mail\"/>"), 200, 50);
  stack.Show(Content(u"<PLUGIN id=\"11\"/><TITLE text=\"Checking again\"/><TAG name=\"check\"/>"), 200, 50);
  for (const auto& f : stack.OnScreen()) Slide(*f);
  ASSERT_EQ(stack.OnScreen().size(), 3u);
  ASSERT_EQ(stack.Waiting().size(), 1u);
  EXPECT_EQ(stack.OnScreen()[0]->Markup().tag, u"check");
  EXPECT_EQ(stack.CloseTagged(11, u"other"), 0);
  EXPECT_EQ(stack.CloseTagged(11, u""), 0);
  EXPECT_EQ(stack.CloseTagged(11, u"check"), 2) << "the one on the screen and the one waiting";
  ASSERT_EQ(stack.OnScreen().size(), 2u);
  EXPECT_TRUE(stack.Waiting().empty());
  EXPECT_EQ(stack.OnScreen()[0]->Markup().owner, 12);
  EXPECT_EQ(stack.OnScreen()[1]->Markup().title.text, u"New mail");
  EXPECT_EQ(stack.OnScreen()[0]->Target().top, 770 - 52) << "the gap closes";
  EXPECT_EQ(stack.OnScreen()[1]->Target().top, 770 - 104);
  for (const auto& f : stack.OnScreen()) Slide(*f);
  EXPECT_TRUE(stack.OnScreen()[0]->IsCounting()) << "the new lowest has the turn";
}
