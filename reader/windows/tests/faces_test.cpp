// The faces' logic: the reading tabs' messages to the main dialog, the
// bands of the rebar, the status displays of both faces (message 1044), the
// tray icon's presence and animation, and what the faces report.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/messages.h"
#include "reader/core/xml_config.h"
#include "reader/windows/reader_faces.h"

namespace {

// The main dialog's window as the tabs and faces see it: it keeps what
// arrives.
class OwnerWindow {
 public:
  struct Message {
    unsigned message;
    plat::WPARAM wParam;
    bool operator==(const Message&) const = default;
  };
  OwnerWindow()
      : window_([this](plat::HWND, plat::UINT m, plat::WPARAM w, plat::LPARAM) -> plat::LRESULT {
          if (m >= plat::WM_USER) received.push_back({m, w});
          return 0;
        }) {}
  plat::HWND hwnd() const { return window_.hwnd(); }
  // Posted messages arrive when the queue is served.
  std::vector<Message> Take() {
    plat::PumpWaitingMessages();
    std::vector<Message> out;
    out.swap(received);
    return out;
  }
  std::vector<Message> received;

 private:
  plat::MsgWindow window_;
};

float FloatOf(plat::WPARAM w) {
  const uint32_t bits = uint32_t(w);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

TEST(ReadingTabs, AddingSelectingAndClosingTellTheMainDialog) {
  OwnerWindow owner;
  CReadingTabsModel tabs;
  tabs.SetOwner(owner.hwnd());
  EXPECT_EQ(tabs.AddTab(u"a.txt", u"/d/a.txt", true), 0);
  EXPECT_EQ(tabs.AddTab(u"b.txt", u"/d/b.txt", true), 1);
  EXPECT_EQ(tabs.ActivateTab(1), -1);
  EXPECT_EQ(owner.Take(),
            (std::vector<OwnerWindow::Message>{{kMsgTabAdded, 0}, {kMsgTabAdded, 1}, {kMsgTabActivated, 1}}));
  // Selecting the selected tab again tells nobody.
  EXPECT_EQ(tabs.ActivateTab(1), 1);
  EXPECT_TRUE(owner.Take().empty());
  // Closing the selected last tab selects the one before it; the removal is
  // told after the selection.
  EXPECT_TRUE(tabs.RemoveTab(1));
  EXPECT_EQ(tabs.GetCurSel(), 0);
  EXPECT_EQ(owner.Take(), (std::vector<OwnerWindow::Message>{{kMsgTabRemoved, 1}, {kMsgTabActivated, 0}}));
  // A locked tab stays.
  tabs.SetTabLocked(0, true);
  EXPECT_FALSE(tabs.RemoveTab(0));
  EXPECT_EQ(tabs.SetTabLocked(5, true), -1);
  tabs.SetTabLocked(0, false);
  // Closing the selected first tab selects the new first one.
  tabs.AddTab(u"c.txt", {}, true);
  tabs.ActivateTab(0);
  owner.Take();
  EXPECT_TRUE(tabs.RemoveTab(0));
  EXPECT_EQ(tabs.GetCurSel(), 0);
  EXPECT_EQ(tabs.GetTabTitle(0), u"c.txt");
  // Removing a tab before the selected one keeps the same tab selected.
  tabs.AddTab(u"d.txt", {}, true);
  tabs.ActivateTab(1);
  tabs.RemoveTab(0);
  EXPECT_EQ(tabs.GetCurSel(), 0);
  EXPECT_EQ(tabs.GetTabTitle(0), u"d.txt");
}

TEST(ReadingTabs, LabelsAdjacentSelectionAndSelectionChanges) {
  EXPECT_EQ(TabLabelOf(u"12345678901234567890"), u"12345678901234567890");
  EXPECT_EQ(TabLabelOf(u"123456789012345678901"), u"12345678901234567890...");
  CReadingTabsModel tabs;
  for (const char16_t* t : {u"a", u"b", u"c"}) tabs.AddTab(t, {}, true);
  tabs.ActivateTab(2);
  EXPECT_FALSE(tabs.SelectAdjacent(+1)) << "no wrap-around at the end";
  EXPECT_TRUE(tabs.SelectAdjacent(-1));
  EXPECT_EQ(tabs.GetCurSel(), 1);
  tabs.ActivateTab(0);
  EXPECT_FALSE(tabs.SelectAdjacent(-1));
  EXPECT_EQ(tabs.GetCurSel(), 0);
  // A change is reported once, then not again until the selection or the
  // selected panel's text changes.
  EXPECT_TRUE(tabs.TakeSelectionChange());
  EXPECT_FALSE(tabs.TakeSelectionChange());
  tabs.GetActivePanel()->ReplaceSelection(u"x");
  EXPECT_TRUE(tabs.TakeSelectionChange());
  EXPECT_FALSE(tabs.TakeSelectionChange());
}

TEST(Bars, SavedLayoutsAreRestoredAndDamagedOnesRepaired) {
  const struct {
    std::vector<int> ids, widths;
    std::array<int, 4> order, saved;
  } cases[] = {
      {{3, 1}, {90, 200}, {3, 1, 2, 4}, {90, 200, 120, 220}},            // the rest appended, shown
      {{2, 1, 4, 3}, {100, 0, 50, 60}, {2, 1, 4, 3}, {100, 0, 50, 60}},  // 0 hides band 1
      {{1, 1, 2, 9, 0, 3, 4},
       {10, 20, 30, 40, 50, 60, 70},
       {1, 2, 3, 4},
       {10, 30, 60, 70}},  // repeated and unknown ids skipped
      {{}, {}, {1, 2, 3, 4}, {300, 120, 120, 220}},
  };
  for (const auto& c : cases) {
    CMainWindowModel main;
    main.SetBarLayout(c.ids.data(), c.widths.empty() ? nullptr : c.widths.data(), int(c.ids.size()));
    std::array<int, 4> ids{}, widths{};
    ASSERT_TRUE(main.GetBarLayout(ids.data(), widths.data()));
    EXPECT_EQ(ids, c.order);
    EXPECT_EQ(widths, c.saved);
    // What is saved restores the same layout.
    CMainWindowModel again;
    again.SetBarLayout(ids.data(), widths.data(), 4);
    std::array<int, 4> ids2{}, widths2{};
    again.GetBarLayout(ids2.data(), widths2.data());
    EXPECT_EQ(ids2, ids);
    EXPECT_EQ(widths2, widths);
  }
  CMainWindowModel main;
  EXPECT_FALSE(main.GetBarLayout(nullptr, nullptr));
}

TEST(Bars, RowsBreakAfterTheBandThatOverflowsAndHiddenBandsComeBack) {
  CBarLayout bars;
  const int ids[] = {1, 2, 3, 4};
  const int widths[] = {400, 300, 100, 0};
  bars.SetBarLayout(ids, widths, 4, 600);
  // 400 + 300 passes 595: band 2 stays on the first row, band 3 starts the second.
  EXPECT_FALSE(bars.BreaksBefore(1));
  EXPECT_TRUE(bars.BreaksBefore(2));
  EXPECT_FALSE(bars.IsVisible(4));
  bars.ToggleBand(4);
  EXPECT_TRUE(bars.IsVisible(4));
  EXPECT_EQ(bars.Width(4), 220) << "a band shown again has its width back";
  EXPECT_FALSE(bars.SetButtonsStyle(3));
  EXPECT_TRUE(bars.SetButtonsStyle(2));
}

TEST(StatusDisplays, Message1044ShowsStateAndProgressInBothFaces) {
  const struct {
    int code, value;
    int cell, slider;
    const char16_t* percent;
  } cases[] = {
      {1, 0, 0, 0, u"0 %"},        {9, 100, 0, 1000, u"100 %"},
      {9, 101, 0, 1000, u"100 %"},  // 101 changes nothing
      {2, 0, 14, 1000, u"100 %"},  {9, 42, 14, 420, u"42 %"},
      {5, 0, 28, 420, u"42 %"},    {4, -1, 28, 420, u"42 %"},
      {7, 3, 28, 420, u"42 %"},
  };
  CMainWindowModel main;
  main.Tabs().AddTab(u"a", {}, true);
  main.Tabs().ActivateTab(0);
  for (const auto& c : cases) {
    main.ShowStatus(c.code, c.value);
    EXPECT_EQ(main.Status().iconCellY, c.cell) << c.code << " " << c.value;
    EXPECT_EQ(main.Status().sliderValue, c.slider) << c.code << " " << c.value;
    EXPECT_EQ(main.Status().percentText, c.percent) << c.code << " " << c.value;
  }
  // Progress of a reading in a tab that is not selected is not shown.
  XmlConfig memory;
  memory.Create(u"data");
  const XmlConfigElement speak = memory.GetRoot().GetElement(u"speakSettings", true);
  main.SetSpeakSettings(speak);
  main.Tabs().AddTab(u"b", {}, true);  // tab 0 stays selected
  speak.SetInt(u"speakTab", 1);
  main.ShowStatus(4, 77);
  EXPECT_EQ(main.Status().percentText, u"42 %");
  speak.SetInt(u"speakTab", 0);
  main.ShowStatus(4, 77);
  EXPECT_EQ(main.Status().percentText, u"77 %");

  CAppletModel applet;
  applet.SetSpeakSettings(speak);
  speak.SetString(u"fileName", u"book.doc");
  applet.ShowStatus(1, 0);
  EXPECT_EQ(applet.PlayState(), 1);
  EXPECT_EQ(applet.IndicatorCellY(), 0);
  EXPECT_EQ(applet.WindowText(), u"Lectavo  [book.doc]");
  applet.ShowStatus(9, 42);
  EXPECT_EQ(applet.PositionValue(), 42);
  EXPECT_EQ(applet.PositionText(), u"42 %");
  applet.ShowStatus(5, 0);
  EXPECT_EQ(applet.PlayState(), 3);
  EXPECT_EQ(applet.IndicatorCellY(), 12);
  applet.SetDocumentName({});
  EXPECT_EQ(applet.WindowText(), u"Lectavo");
}

TEST(StatusDisplays, TheBusyAnimationAndTheUpdateNotice) {
  CMainWindowModel main;
  // At the start nothing runs and popups are on, as the popup stack starts.
  EXPECT_FALSE(main.Status().busy);
  EXPECT_TRUE(main.Status().popupEnabled);
  EXPECT_EQ(main.PopupTooltip(), 605);
  main.SetBusy(true);
  main.SetBusy(true);
  EXPECT_EQ(main.Status().busyPlays, 1) << "switching on twice plays once";
  main.SetBusy(false);
  main.ShowUpdateNotice(true, 1);
  EXPECT_EQ(main.Status().noticeTooltip, 335);
  const bool first = main.Status().noticeIconOn;
  main.OnNoticeTick();
  EXPECT_NE(main.Status().noticeIconOn, first) << "the notice blinks";
  main.ShowUpdateNotice(true, 7);
  EXPECT_EQ(main.Status().noticeTooltip, 0);
  main.SetPopupEnabled(true);
  EXPECT_EQ(main.PopupTooltip(), 605);
  main.SetPopupEnabled(false);
  EXPECT_EQ(main.PopupTooltip(), 505);
}

TEST(StatusDisplays, TheUsersMovesReachTheMainDialog) {
  OwnerWindow owner;
  CMainWindowModel main;
  main.SetOwner(owner.hwnd());
  main.OnReadTrackClicked(false);
  main.OnPopupToggleClicked(true);
  main.OnBusyPaneDoubleClicked();  // not busy: nothing
  main.SetBusy(true);
  main.OnBusyPaneDoubleClicked();
  main.OnPositionReleased(517);
  std::vector<OwnerWindow::Message> got = owner.Take();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (OwnerWindow::Message{kMsgReadTrack, 0}));
  EXPECT_EQ(got[1], (OwnerWindow::Message{kMsgPopupSwitch, 0})) << "checked: popups on";
  EXPECT_EQ(got[2], (OwnerWindow::Message{kMsgTaskMonitor, 1}));
  EXPECT_EQ(got[3].message, kMsgMoveReadingPoint);
  EXPECT_FLOAT_EQ(FloatOf(got[3].wParam), 51.7f);

  CAppletModel applet;
  applet.SetOwner(owner.hwnd());
  applet.OnPositionReleased(30);
  applet.OnVolumeMoved(64);
  got = owner.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FLOAT_EQ(FloatOf(got[0].wParam), 30.0f);
  EXPECT_EQ(got[1], (OwnerWindow::Message{kMsgSetVolume, 64}));
}

TEST(Tray, PresenceAndTheSpeakingAnimation) {
  const struct { int presence, expected; } cases[] = {{0, 2}, {1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}};
  for (const auto& c : cases) {
    CAppletModel face;
    face.SetPresence(c.presence);
    EXPECT_EQ(face.Presence(), c.expected) << c.presence;
  }
  // Without a tray on the desktop, a face in the tray alone keeps its
  // taskbar button; the windows hear when the tray comes or goes.
  const struct {
    int presence;
    bool tray, button;
  } buttons[] = {{1, true, false}, {1, false, true}, {2, true, true}, {2, false, true}, {3, false, true}};
  for (const auto& b : buttons) {
    CAppletModel face;
    face.SetPresence(b.presence);
    face.SetTrayAvailable(b.tray);
    EXPECT_EQ(face.HasTaskbarButton(), b.button)
        << b.presence << (b.tray ? " with" : " without") << " a tray";
    EXPECT_EQ(face.HasTrayIcon(), (b.presence & 1) != 0) << "the icon waits for a tray";
  }
  CMainWindowModel face;
  face.SetPresence(3);
  EXPECT_EQ(face.TrayIconId(), kTrayIdleIcon);
  for (int state : {1, 3, 7}) {
    face.OnSpeechState(5);
    face.OnSpeechState(state);
    EXPECT_TRUE(face.IsAnimating()) << state;
  }
  std::vector<int> shown;
  for (int i = 0; i < 5; ++i) {
    shown.push_back(face.TrayIconId());
    face.OnAnimationTick();
  }
  EXPECT_EQ(shown, (std::vector<int>{508, 537, 513, 516, 508}));
  for (int state : {2, 5, 8}) {
    face.OnSpeechState(1);
    face.OnSpeechState(state);
    EXPECT_FALSE(face.IsAnimating()) << state;
    EXPECT_EQ(face.TrayIconId(), kTrayIdleIcon);
  }
  face.OnSpeechState(4);  // progress is not a state of the animation
  EXPECT_FALSE(face.IsAnimating());
  face.RemoveTrayIcon();
  EXPECT_EQ(face.Presence(), 2);
}
