// The mail monitor in the reader's plug-in host with the reader's speech
// and windows: a new message's popup is read aloud by a real voice, and a
// first start offers the import, whose click runs the import and settings
// dialogs (answered headlessly) and takes the Thunderbird account over.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <QCoreApplication>

#include "host_fixture.h"
#include "platform/testing/offscreen_qt.h"
#include "platform/text.h"
#include "reader/speech/thread/speech_thread.h"
#include "reader/speech/voices/voice_directory.h"
#include "reader/speech/voices/voice_engines.h"

namespace postolan {
namespace {

[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment("postolan_read_aloud_tests"));

class ReadAloud : public test::MailHostTest {
 protected:
  // Serves Qt's events too: the plug-in's windows run on this thread.
  bool UntilWithWindows(const std::function<bool()>& done,
                        int seconds = int(plat::test::kEventDeadline.count())) {
    return Until(
        [&] {
          QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
          return done();
        },
        seconds);
  }
};

TEST_F(ReadAloud, ANewMessageIsReadAloudByTheReadersVoice) {
  Server().AddUser("ala", "tajne");
  MailSettings s;
  s.accounts = {Account(0, u"Praca", u"ala", kConnSsl, Server().SecurePort())};
  s.lastAccountID = 1;
  WriteConfig(s);

  const std::string wav = dir_ / "heard.wav";
  VoiceRegistry registry(MakeVoiceEngines(std::string(LECTAVO_STAGE_DIR) + "/voices", "file:" + wav));
  const auto speech = std::make_shared<CVTTSThread>(registry);
  speech->SetStartParameters(nullptr, 0, 100, 0);
  ASSERT_TRUE(speech->Start());
  CSpeechThreadSlot speechSlot(speech);
  std::u16string spoken;
  // What the popup window does with a popup it shows: its READ_TEXT line is
  // spoken through the host with the plug-in's volume and speed.
  onPopup_ = [&](const std::u16string& markup) {
    const std::u16string text = reader::test::PopupReadText(markup);
    if (text.empty()) return;
    spoken = text;
    EXPECT_EQ(manager_->TtsCommand(kId, TTS_CMD_SPEAK, const_cast<char16_t*>(text.c_str())), 1);
  };
  StartHost();
  manager_->SetSpeechThread(&speechSlot);
  ASSERT_TRUE(Until([&] { return Logouts() == 1; }));
  Server().Deliver("ala", "new", test::PolishMessage(test::kPolishSubjectB, "new"));
  ASSERT_TRUE(CheckNow());
  ASSERT_TRUE(Until([&] { return spoken.find(u"Zażółć") != std::u16string::npos; })) << popups_.size();
  EXPECT_EQ(plat::U16ToUtf8(spoken), std::string("You have a new email from ") + test::kPolishSender + ": " +
                                         test::kPolishSubjectText);
  ASSERT_TRUE(Until([&] { return !speech->IsSpeaking() && std::filesystem::exists(wav); }));
  StopHost();
  speech->Quit(5000);
  // A sentence of this length is several seconds of 16-bit speech.
  const std::string heard = plat::test::ReadFileBytes(wav);
  ASSERT_GT(heard.size(), 44u + 2 * 16000u);
  size_t loud = 0;
  for (size_t i = 44; i + 1 < heard.size(); i += 2) {
    const int16_t sample = int16_t(uint8_t(heard[i]) | uint8_t(heard[i + 1]) << 8);
    loud += sample > 2000 || sample < -2000;
  }
  EXPECT_GT(loud, 1000u) << "the file holds speech, not silence";
}

TEST_F(ReadAloud, AFirstStartOffersTheImportAndItsClickTakesTheAccountsOver) {
  std::filesystem::create_directories(dir_ / "home/.thunderbird/x1.default");
  plat::test::WriteFileBytes(dir_ / "home/.thunderbird/x1.default/prefs.js",
                             "user_pref(\"mail.account.account1.identities\", \"id1\");\n"
                             "user_pref(\"mail.account.account1.server\", \"server1\");\n"
                             "user_pref(\"mail.identity.id1.fullName\", \"Ala z Thunderbirda\");\n"
                             "user_pref(\"mail.identity.id1.useremail\", \"ala@example.pl\");\n"
                             "user_pref(\"mail.server.server1.hostname\", \"localhost\");\n"
                             "user_pref(\"mail.server.server1.userName\", \"ala\");\n"
                             "user_pref(\"mail.server.server1.port\", " +
                                 std::to_string(Server().PlainPort()) + ");\n");
  // The home holding the other program's settings is the plug-in's home.
  plat::test::ScopedEnv home("HOME", (dir_ / "home").c_str());
  // The import dialog and the settings dialog it opens end with OK.
  plat::test::ScopedEnv answers("LECTAVO_ANSWERS", "8009:ok,8007:ok");
  StartHost();
  ASSERT_TRUE(Until([&] { return PopupsWith("OnClickId=\"99\"") == 1; })) << "the import offer";
  EXPECT_EQ(PopupsWith("Would you like to import your e-mail accounts settings ?"), 1u);
  ASSERT_TRUE(manager_->PostToPlugin(kId, 99, 0));  // the click
  ASSERT_TRUE(UntilWithWindows([&] { return Server().Log().find("user=<ala>") != std::string::npos; }))
      << "the imported account's first check:\n"
      << Server().Log();
  StopHost();
  const MailSettings saved = ReadConfig();
  ASSERT_EQ(saved.accounts.size(), 1u);
  const MailAccount& a = saved.accounts[0];
  EXPECT_EQ(a.accountName, u"Ala z Thunderbirda");
  EXPECT_EQ(a.login, u"ala");
  EXPECT_EQ(a.mailAppID, kAppThunderbird);
  EXPECT_EQ(a.port, Server().PlainPort());
  EXPECT_EQ(saved.lastAccountID, 1);
  EXPECT_EQ(a.errorNr, kMailLoginRefused) << "its password is still to be entered";
}

}  // namespace
}  // namespace postolan
