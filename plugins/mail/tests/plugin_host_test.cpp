// The mail monitor in the reader's plug-in host, against Dovecot: it starts
// on PLUGIN_INIT with its actions, records the waiting mail of accounts on
// plain, STLS and POP3S connections, announces new mail once when Ctrl+M
// asks, reports a wrong password and a refused certificate in the error
// popup, adopts the earlier generation's accounts from the host's settings,
// and on unloading stops a check that waits on a silent server at once and
// writes its configuration.
#include <gtest/gtest.h>

#include <cstdio>

#include "host_fixture.h"
#include "platform/module.h"
#include "platform/process.h"
#include "plugins/mail/legacy_accounts.h"
#include "scripted_peer.h"

namespace postolan {
namespace {

using test::MailHostTest;

const std::string kNewMailTitle = std::string("text=\"You have a new email from ") + test::kPolishSender +
                                  ": " + test::kPolishSubjectText + "\"";

TEST_F(MailHostTest, NewMailOnPlainStlsAndPop3sIsAnnouncedOnce) {
  for (const char* user : {"ala", "ola", "ela"}) {
    Server().AddUser(user, "tajne");
    Server().Deliver(user, "old", test::PolishMessage("stara", "old"));
  }
  MailSettings s;
  s.accounts = {Account(0, u"Zwykłe", u"ala", kConnPlain, Server().PlainPort()),
                Account(1, u"Przez STLS", u"ola", kConnTls, Server().PlainPort()),
                Account(2, u"POP3S", u"ela", kConnSsl, Server().SecurePort())};
  s.lastAccountID = 3;
  WriteConfig(s);
  StartHost();

  const std::optional<plat::VersionInfo> version = plat::GetFileVersion(POSTOLAN_MODULE);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->fixed, (std::array<int, 4>{2, 0, 0, 1}));
  ASSERT_TRUE(version->Find("ProductName"));
  EXPECT_EQ(*version->Find("ProductName"), u"Postolan");
  // The plug-in menu's entry, read as the menu reads it: under the host's
  // lock, which the plug-in's thread holds while it registers its actions.
  std::u16string description;
  {
    const auto hold = manager_->LockMenuList();
    memory_.GetRoot().GetElement(u"pluginManager", false).GetChild(0).GetString(u"description", &description);
  }
  EXPECT_EQ(description, u"This plugin informs about new emails");

  const XmlConfigElement entry = memory_.GetRoot().GetElement(u"pluginManager", false).GetChild(0);
  ASSERT_TRUE(Until([&] {
    const auto hold = manager_->LockMenuList();
    return entry.GetChildCount() == 2;
  })) << "Settings... and Check e-mail";
  std::u16string name, key;
  {
    const auto hold = manager_->LockMenuList();
    entry.GetChild(1).GetString(u"name", &name);
    entry.GetChild(1).GetElement(u"key", false).GetString(u"virtualKey", &key);
  }
  EXPECT_EQ(name, u"Check e-mail");
  EXPECT_EQ(key, u"77") << "Ctrl+M";

  // The first check of each account records the waiting mail silently.
  ASSERT_TRUE(Until([&] { return Logouts() == 3; })) << Server().Log();
  EXPECT_TRUE(popups_.empty());

  for (const char* user : {"ala", "ola", "ela"})
    Server().Deliver(user, "new", test::PolishMessage(test::kPolishSubjectB, "new"));
  ASSERT_TRUE(CheckNow());
  ASSERT_TRUE(Until([&] { return PopupsWith(kNewMailTitle) == 3; })) << popups_.size();
  EXPECT_EQ(PopupsWith("<PLUGIN id=\"10\" />"), popups_.size()) << "every popup went through the host";
  EXPECT_EQ(PopupsWith("Checking ..."), 1u);
  for (const char* caption : {"Account: Zwykłe", "Account: Przez STLS", "Account: POP3S"})
    EXPECT_EQ(PopupsWith(caption), 1u) << caption;

  popups_.clear();
  ASSERT_TRUE(CheckNow());
  ASSERT_TRUE(Until([&] { return PopupsWith("There aren&apos;t any new emails in your account") == 3; }))
      << (popups_.empty() ? "" : popups_.back());
  EXPECT_EQ(PopupsWith("You have a new email"), 0u) << "the same mail is never announced twice";

  StopHost();
  const MailSettings saved = ReadConfig();
  ASSERT_EQ(saved.accounts.size(), 3u);
  for (const MailAccount& a : saved.accounts) {
    EXPECT_FALSE(a.first);
    EXPECT_TRUE(a.previousConnOK);
    EXPECT_EQ(a.errorNr, kMailOk);
    EXPECT_EQ(saved.seenUidls.count(a.accountID), 2u);
  }
}

TEST_F(MailHostTest, AWrongPasswordAndARefusedCertificateAreReported) {
  Server().AddUser("ala", "tajne");
  MailSettings s;
  s.accounts = {Account(0, u"Złe hasło", u"ala", kConnPlain, Server().PlainPort(), u"wrong"),
                Account(1, u"Obcy certyfikat", u"ala", kConnSsl, Server().SecurePort())};
  WriteConfig(s);
  trust_.reset();  // the server's certificate is trusted by nobody now
  StartHost(1045);
  // The first checks of both accounts fail quietly.
  ASSERT_TRUE(Until([&] {
    const std::string log = Server().Log();
    return log.find("auth failed") != std::string::npos && log.find("unknown ca") != std::string::npos;
  })) << Server().Log();
  EXPECT_TRUE(popups_.empty());
  ASSERT_TRUE(CheckNow());
  ASSERT_TRUE(Until([&] { return PopupsWith("<CAPTION text=\"Błąd\"/>") == 2; })) << popups_.size();
  EXPECT_EQ(PopupsWith("Wystąpił błąd na koncie: Złe hasło.. Nieprawidłowa nazwa użytkownika lub hasło "),
            1u);
  EXPECT_EQ(PopupsWith("Wystąpił błąd na koncie: Obcy certyfikat.. Błąd połączenia "), 1u);
  // The check over, its "checking" popup is taken away by its name, once.
  EXPECT_TRUE(Until([&] { return !main_.closed.empty(); })) << "the checking popup stays";
  EXPECT_EQ(main_.closed, std::vector<std::string>{"10 check"});
  EXPECT_EQ(PopupsWith("<TAG name=\"check\"/>"), 1u) << "the checking popup is named";
  StopHost();
  const MailSettings saved = ReadConfig();
  EXPECT_EQ(saved.accounts[0].errorNr, kMailLoginRefused);
  EXPECT_EQ(saved.accounts[1].errorNr, kMailConnectFailed);
  EXPECT_EQ(saved.accounts[1].nrOfError, 2);
}

TEST_F(MailHostTest, UnloadingStopsACheckThatWaitsAndSavesTheConfiguration) {
  test::ScriptedPeer silent({}, {}, 2);
  MailSettings s;
  s.accounts = {Account(0, u"Cisza", u"ala", kConnPlain, silent.Port())};
  s.periodOfReadingMails = 42;
  WriteConfig(s);
  StartHost();
  // The worker now waits for a greeting.
  ASSERT_TRUE(host_.Until([&] { return silent.Accepted() == 1; }));
  // An unload that waited for the read time-out would have saved the check
  // as a failed connection.
  StopHost();
  const MailSettings saved = ReadConfig();
  EXPECT_EQ(saved.periodOfReadingMails, 42);
  EXPECT_EQ(saved.accounts[0].nrOfError, 0) << "an interrupted check is no failure";
}

TEST_F(MailHostTest, AccountsOfTheEarlierGenerationAreAdoptedFromTheHostsSettings) {
  Server().AddUser("ala", "hasło");
  // The earlier generation's settings: its password encrypted by the openssl
  // program under this program's salt.
  const auto salt = BuildLegacySalt(plat::ProgramPath());
  char hex[17] = {};
  for (size_t i = 0; i < kLegacySaltBytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", salt[i]);
  const std::string phrase = "ala" + std::string("Stare") + "localhost";
  plat::test::WriteFileBytes(dir_ / "plain", plat::WideToNarrow(u"hasło", plat::CP_ACP));
  plat::test::WriteFileBytes(dir_ / "phrase", phrase + "\n");
  auto p =
      plat::Process::Start({"openssl", "enc", "-aes-256-cfb", "-md", "md5", "-S", hex, "-pass",
                            "file:" + (dir_ / "phrase"), "-in", dir_ / "plain", "-out", dir_ / "cipher"});
  ASSERT_TRUE(p && p->Wait() == 0);
  const std::string cipher = plat::test::ReadFileBytes(dir_ / "cipher");

  XmlConfigElement plugin;
  config_.GetRoot().GetElement(u"plugins", true).AddChild(u"plugin", &plugin);
  plugin.SetString(u"file", u"Postolan.so");
  plugin.SetInt(u"loaded", 1);
  const XmlConfigElement data = plugin.GetElement(u"userData", true);
  data.SetInt(u"NumberOfAccounts", 2);
  for (int i = 0; i < 2; ++i) {
    const std::u16string a = u"Account" + plat::Utf8ToU16(std::to_string(i)) + u".";
    data.SetInt(a + u"Port", Server().PlainPort());
    data.SetString(a + u"ServerName", u"localhost");
    data.SetInt(a + u"Encryption", i == 0 ? 0 : 5);
    data.SetInt(a + u"Active", 1);
    data.SetString(a + u"AccountName", u"Stare");
    data.SetString(a + u"Login", u"ala");
  }
  // Count entries: the cipher bytes, padding and the pad count last.
  const int pad = 2;
  const int count = int(cipher.size()) + 2 * pad + 1;
  data.SetInt(u"Account0.Password.Count", count);
  for (int k = 0; k < count - 1; ++k)
    data.SetInt(u"Account0.Password.P" + plat::Utf8ToU16(std::to_string(k)),
                k < int(cipher.size()) ? static_cast<unsigned char>(cipher[size_t(k)]) | 0x1200 : 77);
  data.SetInt(u"Account0.Password.P" + plat::Utf8ToU16(std::to_string(count - 1)), pad);

  StartHost();
  ASSERT_TRUE(Until([&] { return Logouts() == 1; })) << "the decrypted password logs in:\n" << Server().Log();
  StopHost();
  const MailSettings saved = ReadConfig();
  ASSERT_EQ(saved.accounts.size(), 1u) << "the account with an unknown encryption is dropped";
  EXPECT_EQ(saved.accounts[0].password, u"hasło");
  EXPECT_EQ(saved.accounts[0].accountID, 0);
  EXPECT_EQ(saved.lastAccountID, 2) << "both legacy accounts took an id";
  EXPECT_TRUE(saved.accounts[0].previousConnOK);
}

}  // namespace
}  // namespace postolan
