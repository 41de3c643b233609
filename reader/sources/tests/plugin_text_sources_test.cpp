// The text sources as the main dialog drives them: the test plug-in loaded
// with its menu, its action run from its menu command, the remote control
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
    EXPECT_TRUE(sources.ExecutePluginCommand(2025));
    ASSERT_TRUE(WaitLog(test, "event 10 id 10 hidden\nsay -> 1"));
    EXPECT_FALSE(sources.ExecutePluginCommand(32810)) << "not a plug-in command";
    EXPECT_EQ(sources.CountBlockedPlugins(), 0);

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
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "lectavo/dde/LectavoSources"));
}

}  // namespace
