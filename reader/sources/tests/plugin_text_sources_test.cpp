// The text sources as the main dialog drives them: the test plug-in loaded
// with the plug-in menu the main window shows, its action run from its menu
// command and from its key, its mute item checked, the remote control
// started and stopped, and everything stopped at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/testing/timing.h"
#include "plugin_fixture.h"
#include "reader/sources/reader_text_sources.h"
#include "reader/sources/socket_server.h"

namespace {

class TextSourcesTest : public PluginManagerTest {
 protected:
  TextSourcesContext Context() { return {main_.hwnd(), &speech_, &config_, &memory_, nullptr, nullptr}; }
};

TEST_F(TextSourcesTest, PluginsWithTheirMenuAndTheRemoteControlStartAndStop) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  Communication(1, 1, 0, u"LectavoSources");
  {
    CReaderTextSources sources(program_);
    sources.LoadPlugins(Context(), false);
    ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
    sources.OnPluginMenuChanged();  // what the main dialog does on 1048
    const int next = sources.Menu().NextCommandId();
    sources.OnPluginMenuChanged();
    EXPECT_EQ(sources.Menu().NextCommandId(), next) << "a 1048 without a change hands out no new ids";

    // The main window's plug-in menu: the test plug-in's submenu, its mute
    // item first; its key runs its action as the menu item does. The
    // commands are those of the items: the plug-in registers its actions on
    // its own thread, so the menu may have been built once or twice by now,
    // each build with new ids.
    const CMenuItemList* menu = sources.PluginMenuModel();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItemCount(), 2) << "the separator and one submenu";
    const CMenuItemList* submenu = menu->SubmenuAt(1);
    ASSERT_NE(submenu, nullptr);
    ASSERT_EQ(submenu->GetItemCount(), 4);
    EXPECT_EQ(submenu->ItemAt(0)->text, u"Mute");
    const unsigned mute = submenu->ItemAt(0)->id, sayHello = submenu->ItemAt(1)->id;
    EXPECT_GE(mute, 2024u);
    EXPECT_EQ(sayHello, mute + 1);
    EXPECT_EQ(sources.PluginCommandOfKey(plat::FVIRTKEY | plat::FCONTROL | plat::FSHIFT, 'H'), sayHello);
    EXPECT_EQ(sources.PluginCommandOfKey(plat::FVIRTKEY | plat::FCONTROL, 'H'), 0u)
        << "Shift is part of the key";
    ASSERT_NE(sources.PluginAccelerators(), nullptr);
    EXPECT_EQ(sources.PluginAccelerators()->entries.size(), 1u);
    EXPECT_TRUE(sources.ExecutePluginCommand(
        sources.PluginCommandOfKey(plat::FVIRTKEY | plat::FCONTROL | plat::FSHIFT, 'H')));
    ASSERT_TRUE(WaitLog(test, "event 10 id 10 hidden\nsay -> 1"));
    EXPECT_FALSE(sources.ExecutePluginCommand(32810)) << "not a plug-in command";
    EXPECT_EQ(sources.CountBlockedPlugins(), 0);

    // The mute item switches the plug-in and carries its check mark.
    auto muteChecked = [&] { return submenu->ItemAt(0)->checked; };
    bool checked = true;
    EXPECT_FALSE(muteChecked());
    EXPECT_TRUE(sources.ExecutePluginCommand(mute));
    EXPECT_TRUE(sources.Plugins()->IsMuted(10));
    EXPECT_TRUE(muteChecked());
    ASSERT_TRUE(sources.UpdatePluginCommandUI(mute, &checked));
    EXPECT_TRUE(checked);
    EXPECT_FALSE(sources.UpdatePluginCommandUI(sayHello, &checked))
        << "an action item keeps the default handling";
    EXPECT_TRUE(sources.ExecutePluginCommand(mute));
    EXPECT_FALSE(muteChecked());

    sources.StartRemoteControl(Context());
    ASSERT_NE(sources.Remote(), nullptr);
    TcpClient c(sources.Remote()->Sockets().BoundPort());
    ASSERT_TRUE(c.connected());
    // Greeted first, so that the close seen below is the stop's.
    EXPECT_EQ(c.Read(RemoteGreeting().size()), RemoteGreeting());
    EXPECT_FALSE(sources.Remote()->LocalServicePath().empty());
    sources.StopRemoteControl();
    EXPECT_TRUE(c.Closed());
    sources.UnloadPlugins();
    EXPECT_NE(test.Log().find("event 0 id 10"), std::string::npos);
    EXPECT_EQ(sources.PluginMenuModel(), nullptr);
    EXPECT_EQ(sources.PluginAccelerators(), nullptr);
    EXPECT_EQ(sources.PluginCommandOfKey(plat::FVIRTKEY | plat::FCONTROL | plat::FSHIFT, 'H'), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "lectavo/dde/LectavoSources"));
}

// The reader's own shortcuts reach the plug-in host before the plug-ins
// start and again when they change: a plug-in action asking for one of
// their keys is refused with -2, a key the reader gave up is free again.
TEST_F(TextSourcesTest, PluginActionsCannotTakeTheReadersShortcutKeys) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  CReaderTextSources sources(program_);
  // Ctrl+Shift+H: the key the test plug-in asks for at its start.
  sources.SetReaderShortcuts(
      {{kAccelVirtKey | kAccelControl | kAccelShift, 'H', 32884}, {kAccelVirtKey, 0x77, 32773}});
  sources.LoadPlugins(Context(), false);
  ASSERT_TRUE(WaitLog(test, "init reg 10 -> -2\ninit reg 11 -> 1"));
  sources.OnPluginMenuChanged();
  EXPECT_EQ(sources.PluginCommandOfKey(plat::FVIRTKEY | plat::FCONTROL | plat::FSHIFT, 'H'), 0u)
      << "the refused action has no key in the plug-in menu";

  // The shortcuts change while the plug-in runs.
  sources.SetReaderShortcuts({{kAccelVirtKey | kAccelControl | kAccelAlt, 'J', 32886}});
  test.Script(
      "reg|12|Other|74|0|1|1\n"    // Ctrl+Alt+J: now the reader's
      "reg|13|Free|119|0|0|0\n"    // F8: the reader gave it up
      "reg|10|Hello|72|1|1|0\n"    // Ctrl+Shift+H: given up too
      "reg|14|Alt J|74|0|0|1\n");  // Alt+J: the flags must match exactly
  ASSERT_TRUE(sources.Plugins()->PostToPlugin(10, 20, 0));
  EXPECT_TRUE(WaitLog(test,
                      "reg|12|Other|74|0|1|1 -> -2\nreg|13|Free|119|0|0|0 -> 1\nreg|10|Hello|72|1|1|0 -> 1\n"
                      "reg|14|Alt J|74|0|0|1 -> 1\nscript done"));
  sources.UnloadPlugins();
}

// Popups handed to the text sources (the speak-to-file jobs' finish popups
// come from a worker thread) reach the main dialog as message 1055.
TEST_F(TextSourcesTest, PopupsReachTheMainDialogFromAnyThread) {
  const std::u16string markup = u"<TITLE text=\"Done\" /><CONTENT text=\"a.wav\" />";
  CReaderTextSources sources(program_);
  EXPECT_EQ(sources.ShowPopup(markup), 0) << "no dialog yet";
  sources.LoadPlugins(Context(), false);
  std::atomic<int> result{-1};
  std::thread worker([&] { result = sources.ShowPopup(markup); });
  const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
  while (result.load() < 0 && std::chrono::steady_clock::now() < end) {
    plat::PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(popups_, (std::vector<std::string>{plat::U16ToUtf8(markup)}));
  EXPECT_EQ(sources.ShowPopup(u""), 0) << "nothing to show";
  EXPECT_EQ(popups_.size(), 1u);
  sources.UnloadPlugins();
}

}  // namespace
