// The session: the documents of the reading tabs saved at shutdown and
// queued again at the next start.
#include <ctime>

#include "home_fixture.h"

TEST_F(HomeTest, TheSessionKeepsFileTabsWithTheirSelectionAndTheSelectedOne) {
  Start();
  const std::string a = Write("a.txt", "First document."), b = Write("b.txt", "Second document.");
  ASSERT_EQ(Open(a), 1);
  Dlg().Jobs().AddTextToPanel(u"temporary text", 0);
  ASSERT_EQ(Open(b), 1);
  Tabs().GetTabPanel(0)->SetSelection(6, 14);
  Tabs().GetTabPanel(0)->SetReadTrack(true);
  Tabs().GetTabPanel(2)->SetSelection(3, 5);
  Tabs().GetTabPanel(2)->ReplaceSelection(u"X");  // changed by the user: no selection saved
  Tabs().ActivateTab(2);
  ASSERT_TRUE(Dlg().Session().Save());
  const XmlConfigElement state = config_.GetRoot().GetElement(u"saveState", false);
  ASSERT_EQ(state.GetChildCount(), 2);
  int active = -9, min = -1, max = -1, track = -1;
  state.GetInt(u"activePanel", &active);
  EXPECT_EQ(active, 1) << "the second file among the saved ones";
  const XmlConfigElement first = state.GetChild(0);
  first.GetInt(u"curPosMin", &min);
  first.GetInt(u"curPosMax", &max);
  first.GetInt(u"track", &track);
  EXPECT_EQ(std::tuple(min, max, track), std::tuple(6, 14, 1));
  state.GetChild(1).GetInt(u"curPosMin", &min);
  state.GetChild(1).GetInt(u"curPosMax", &max);
  EXPECT_EQ(std::tuple(min, max), std::tuple(0, 0));
  // Saved again: the children are replaced, not added to.
  ASSERT_TRUE(Dlg().Session().Save());
  EXPECT_EQ(config_.GetRoot().GetElement(u"saveState", false).GetChildCount(), 2);
}

TEST_F(HomeTest, TheNextStartReopensTheSessionAsFilesAreNow) {
  const std::string same = Write("same.txt", "Unchanged text here."),
                    edited = Write("edited.txt", "Old text.");
  const std::string gone = Write("gone.txt", "Soon gone.");
  {
    Start();
    for (const std::string& p : {same, edited, gone}) ASSERT_EQ(Open(p), 1);
    Tabs().GetTabPanel(0)->SetSelection(10, 14);
    Tabs().GetTabPanel(1)->SetSelection(1, 2);
    Tabs().GetTabPanel(1)->SetReadTrack(false);
    Tabs().ActivateTab(0);
    Dlg().Shutdown(false);
    dlg_.reset();
  }
  Write("edited.txt", "New text, longer than before.");
  std::filesystem::remove(gone);
  Start();
  ASSERT_EQ(Tabs().GetItemCount(), 2);
  EXPECT_EQ(Tabs().GetTabFilePath(0), U(same));
  EXPECT_EQ(Tabs().GetTabFilePath(1), U(edited));
  int start = -1, end = -1;
  Tabs().GetTabPanel(0)->GetSelection(&start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(10, 14)) << "an unchanged file comes back as it was";
  EXPECT_FALSE(Tabs().GetTabPanel(0)->ReadTrack());
  Tabs().GetTabPanel(1)->GetSelection(&start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(0, 0)) << "a changed file opens at its start";
  EXPECT_TRUE(Tabs().GetTabPanel(1)->ReadTrack()) << "following the reading";
  EXPECT_TRUE(prompter_.Shown().empty()) << "a vanished file is left out silently";
}

// A copy of a damaged session kept earlier in the same second is never
// replaced: the new one is kept beside it, and the name shown is its own.
TEST_F(HomeTest, ADamagedSessionNeverReplacesACopyKeptInTheSameSecond) {
  XmlConfigElement state = config_.GetRoot().GetElement(u"saveState", true);
  XmlConfigElement panel;
  state.AddChild(u"panel", &panel);
  panel.SetString(u"md5", u"no file attribute");
  // The names of this second and of every second a start may take on a busy
  // machine (up to the tests' shared deadline) hold earlier copies.
  std::vector<std::string> earlier;
  for (std::time_t t = std::time(nullptr), end = t + 1 + plat::test::kEventDeadline.count(); t < end; ++t) {
    char stamp[32];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    earlier.push_back(dir_ / (std::string("settings/session.damaged-") + stamp + ".xml"));
    plat::test::WriteFileBytes(earlier.back(), "earlier copy");
  }
  Start();
  ASSERT_EQ(prompter_.Ids(), std::vector<int>{home::kStrDamagedKeptAside});
  const std::string shown = plat::U16ToUtf8(prompter_.Shown()[0].text);
  EXPECT_EQ(shown.substr(shown.size() - 2), "-2") << shown;
  for (const std::string& e : earlier) EXPECT_EQ(plat::test::ReadFileBytes(e), "earlier copy") << e;
  XmlConfig copy;
  ASSERT_TRUE(copy.Load(plat::Utf8ToU16(shown)));
  EXPECT_EQ(copy.GetRoot().GetChildCount(), 1);
}

TEST_F(HomeTest, ADamagedSessionIsKeptAsideAndReported) {
  const std::string a = Write("a.txt", "Text.");
  XmlConfigElement state = config_.GetRoot().GetElement(u"saveState", true);
  XmlConfigElement panel;
  state.AddChild(u"panel", &panel);
  panel.SetString(u"file", U(a));
  panel.SetString(u"md5", u"0123456789abcdef0123456789abcdef");
  state.AddChild(u"panel", &panel);
  panel.SetString(u"md5", u"no file attribute");
  Start();
  ASSERT_EQ(prompter_.Ids(), std::vector<int>{home::kStrDamagedKeptAside});
  int kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "settings")) {
    ++kept;
    XmlConfig copy;
    ASSERT_TRUE(copy.Load(U(e.path().string())));
    EXPECT_EQ(copy.GetRoot().GetChildCount(), 2);
    EXPECT_NE(e.path().filename().string().find("session.damaged-"), std::string::npos);
  }
  EXPECT_EQ(kept, 1);
  // The restore stops at the damaged entry; what it queued before opens.
  ASSERT_EQ(Tabs().GetItemCount(), 1);
  EXPECT_EQ(Tabs().GetTabFilePath(0), U(a));
}
