// The text sources as the main dialog drives them: the test plug-in loaded
// with the plug-in menu the main window shows, its action run from its menu
// command and from its key, its mute item checked, the remote control
// started and stopped, and everything stopped at the end.
#include <gtest/gtest.h>

#include <filesystem>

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
    // item first; its key runs its action as the menu item does.
    CNewMenu* menu = sources.PluginMenuModel();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetMenuItemCount(), 2) << "the separator and one submenu";
    auto* submenu = dynamic_cast<CNewMenu*>(menu->GetSubMenu(1));
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->GetMenuItemID(0), 2024u);
    EXPECT_EQ(sources.PluginCommandOfKey(ctl::FVIRTKEY | ctl::FCONTROL | ctl::FSHIFT, 'H'), 2025u);
    EXPECT_EQ(sources.PluginCommandOfKey(ctl::FVIRTKEY | ctl::FCONTROL, 'H'), 0u)
        << "Shift is part of the key";
    ASSERT_NE(sources.PluginAccelerators(), nullptr);
    EXPECT_EQ(sources.PluginAccelerators()->entries.size(), 1u);
    EXPECT_TRUE(sources.ExecutePluginCommand(
        sources.PluginCommandOfKey(ctl::FVIRTKEY | ctl::FCONTROL | ctl::FSHIFT, 'H')));
    ASSERT_TRUE(WaitLog(test, "event 10 id 10 hidden\nsay -> 1"));
    EXPECT_FALSE(sources.ExecutePluginCommand(32810)) << "not a plug-in command";
    EXPECT_EQ(sources.CountBlockedPlugins(), 0);

    // The mute item switches the plug-in and carries its check mark.
    auto muteChecked = [&] { return (submenu->GetMenuState(0, ctl::MF_BYPOSITION) & ctl::MF_CHECKED) != 0; };
    bool checked = true;
    EXPECT_FALSE(muteChecked());
    EXPECT_TRUE(sources.ExecutePluginCommand(2024));
    EXPECT_TRUE(sources.Plugins()->IsMuted(10));
    EXPECT_TRUE(muteChecked());
    ASSERT_TRUE(sources.UpdatePluginCommandUI(2024, &checked));
    EXPECT_TRUE(checked);
    EXPECT_FALSE(sources.UpdatePluginCommandUI(2025, &checked))
        << "an action item keeps the default handling";
    EXPECT_TRUE(sources.ExecutePluginCommand(2024));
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
    EXPECT_EQ(sources.PluginCommandOfKey(ctl::FVIRTKEY | ctl::FCONTROL | ctl::FSHIFT, 'H'), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "lectavo/dde/LectavoSources"));
}

}  // namespace
