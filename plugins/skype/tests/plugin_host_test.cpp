// The plug-in module in the reader's real plug-in host (CPluginManager),
// loaded from a scratch program folder: the shipped module keeps its
// settings in the host's store under the interface language's keys and does
// nothing else; the test module with the fake client puts the host into
// quiet mode while a call rings and lasts, and out of it when it ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/core/reader_ids.h"
#include "reader/core/xml_config.h"
#include "reader/sources/plugin_manager.h"
#include "reader/sources/testing/plugin_host.h"

namespace {

class CallumoHostTest : public testing::Test {
 protected:
  CallumoHostTest()
      : main_([this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
          if (m == kMsgQuietMode) {
            quietMessages_.push_back(int(w));
            return 1;
          }
          if (m == kMsgShowPopup) {
            popups_.push_back(plat::U16ToUtf8(reinterpret_cast<const char16_t*>(w)));
            return 1;
          }
          if (m == kMsgPluginMenuChanged || m == kMsgPluginModal) return 0;
          return plat::DefWindowProc(h, m, w, l);
        }) {}

  void Load(const std::string& module, uint16_t language) {
    ASSERT_NO_FATAL_FAILURE(host_.Prepare(dir_.path(), module, "Callumo.so"));
    ASSERT_NO_FATAL_FAILURE(host_.Start(main_.hwnd(), language, kId));
  }
  // Unloads the plug-in and gives the host's settings document as text.
  std::string Unload() {
    host_.Stop();
    config_.SaveAs(plat::FromNativePath(dir_ / "saved.xml"));
    return plat::test::ReadFileBytes(dir_ / "saved.xml");
  }
  bool Until(const std::function<bool()>& done, int seconds = int(plat::test::kEventDeadline.count())) {
    return host_.Until(done, seconds);
  }
  void TearDown() override { host_.Stop(); }

  static constexpr int kId = 10;
  plat::test::ScratchFolder dir_;
  std::vector<int> quietMessages_;
  std::vector<std::string> popups_;
  plat::MsgWindow main_;
  reader::test::PluginHost host_;
  XmlConfig& config_ = host_.config;
  XmlConfig& memory_ = host_.memory;
  std::unique_ptr<CPluginManager>& manager_ = host_.manager;
};

// The shipped module keeps its settings and, its messenger missing here,
// says so once in plain words: in a popup at its first start, never at the
// later ones.
TEST_F(CallumoHostTest, TheShippedModuleKeepsItsSettingsAndSaysOnceThatItsMessengerIsMissing) {
  Load(LECTAVO_STAGE_DIR "/plugins/Callumo.so", 1045);
  ASSERT_TRUE(Until([&] { return !popups_.empty(); })) << "the missing messenger is not told";
  // A reconnect tick or more (one comes every 3 s): the library is still missing.
  Until([] { return false; }, 4);
  EXPECT_EQ(manager_->QuietCount(), 0);
  ASSERT_EQ(popups_.size(), 1u) << "told once, not at every reconnect";
  EXPECT_NE(popups_[0].find("<PLUGIN id=\"10\" />"), std::string::npos) << popups_[0];
  EXPECT_NE(popups_[0].find("Skype nie jest dostępny w tym systemie"), std::string::npos) << popups_[0];
  const std::string saved = Unload();
  EXPECT_TRUE(quietMessages_.empty());
  EXPECT_NE(saved.find("unavailableTold=\"1\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("read_msg_recv_format_pl=\"%user napisał: %body\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("read_clstatus_ringing_format_pl=\"Dzwoni do Ciebie %user\""), std::string::npos);
  EXPECT_EQ(saved.find("_format_en"), std::string::npos) << "only the interface language's set";
  EXPECT_NE(saved.find("shortmode=\"1\""), std::string::npos);
  EXPECT_NE(saved.find("read_oustatus_away=\"0\""), std::string::npos);
  // The host's entry: an integration plug-in with a settings dialog, its
  // description in Polish.
  memory_.SaveAs(plat::FromNativePath(dir_ / "memory.xml"));
  const std::string entry = plat::test::ReadFileBytes(dir_ / "memory.xml");
  EXPECT_NE(entry.find("mode=\"1\" nameMenu=\"Skype\""), std::string::npos) << entry;
  EXPECT_NE(entry.find("config=\"1\""), std::string::npos) << entry;
  EXPECT_NE(entry.find("description=\"Dodaje głosowe powiadomienia"), std::string::npos) << entry;
  // Its settings entry is in the plug-in menu, as the other plug-ins' are.
  EXPECT_NE(entry.find("name=\"Konfiguracja...\" id=\"3\""), std::string::npos) << entry;

  // The next start of the plug-in says nothing.
  popups_.clear();
  ASSERT_NO_FATAL_FAILURE(host_.Start(main_.hwnd(), 1045, kId));
  Until([] { return false; }, 4);
  EXPECT_TRUE(popups_.empty()) << popups_.front();
}

TEST_F(CallumoHostTest, ACallPutsTheHostIntoQuietModeUntilItEnds) {
  const std::string script = dir_ / "script.txt", answered = dir_ / "answered";
  // The call is answered and ends once the test has seen it ring (the
  // client gives up waiting only long after an event's deadline).
  plat::test::WriteFileBytes(script,
                             "user 1\n"
                             "call 4 7 ola|Ola\n"
                             "until " +
                                 std::to_string(3 * plat::test::kEventDeadlineMs) + " " + answered +
                                 "\n"
                                 "call 5 7 ola|Ola\n"
                                 "call 7 7 ola|Ola\n");
  plat::test::ScopedEnv scriptVariable("CALLUMO_FAKE_SCRIPT", script);
  Load(CALLUMO_FAKE_MODULE, 1033);
  ASSERT_TRUE(Until([&] { return manager_->QuietCount() == 1; })) << "the ringing";
  ASSERT_TRUE(Until([&] { return quietMessages_.size() >= 1; }));
  EXPECT_EQ(quietMessages_[0], 1) << "the reader was told to be quiet";
  plat::test::WriteFileBytes(answered, "");
  ASSERT_TRUE(Until([&] { return manager_->QuietCount() == 0 && quietMessages_.size() >= 2; })) << "the end";
  // Between the ringing's announcement and the call's end quiet mode was
  // entered again, so the host saw on, off, on, off at most, ending off.
  EXPECT_EQ(quietMessages_.back(), 0);
  Unload();
  EXPECT_EQ(quietMessages_.back(), 0);
}

}  // namespace
