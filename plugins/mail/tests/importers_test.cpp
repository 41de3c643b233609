// The account importers over fixture stores of our own: Outlook Express and
// Outlook keys in a registry store, Thunderbird profiles with prefs.js, and
// Windows Mail ".oeaccount" files in UTF-16; and a normal system, where
// only the two file-based clients can have anything.
#include "plugins/mail/importers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/testing/utf8.h"
#include "platform/text.h"
#include "plugins/mail/mail_texts.h"

namespace postolan {
namespace {

using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;
namespace fs = std::filesystem;

// Feeds each account importer a small store that the test writes itself, then checks the
// MailAccount fields that come back. The two registry importers read a plat::Registry opened on a
// scratch folder, the Thunderbird one takes the text of a prefs.js or a folder of profiles, and
// the Windows Mail one a folder of files. Complete entries are mixed with incomplete ones, so the
// number of results shows what counts as an account. Each test makes its own ScratchFolder, so no
// state passes from one to the next.
constexpr char16_t kOe[] = u"Software\\Microsoft\\Internet Account Manager\\Accounts\\";
constexpr char16_t kOutlook[] =
    u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\Outlook\\"
    u"9375CFF0413111d3B88A00104B2A6676\\";

using plat::test::U8;

// Three Outlook Express keys go in and two accounts come out, since the third has no POP3 server.
// Key 1 lacks a port and a user name, key 2 lacks the secure value, so each fallback is seen
// beside an account that has the value.
TEST(Importers, OutlookAccountsComeFromTheRegistryStore) {
  ScratchFolder dir;
  plat::Registry r(dir / "registry");
  const auto set = [&](const std::u16string& key, const char16_t* name, const char16_t* value) {
    r.SetString(plat::RegRoot::CurrentUser, key, name, value);
  };
  set(std::u16string(kOe) + u"00000001", u"POP3 Server", u"pop.one.pl");
  set(std::u16string(kOe) + u"00000001", u"SMTP Display Name", u"Jeden");
  set(std::u16string(kOe) + u"00000001", u"SMTP Email Address", u"a@one.pl");
  // Zero is used to tell presence from truth: an importer that went by the number would give
  // kConnPlain here.
  r.SetDWord(plat::RegRoot::CurrentUser, std::u16string(kOe) + u"00000001", u"POP3 Secure Connection", 0);
  set(std::u16string(kOe) + u"00000002", u"POP3 Server", u"pop.two.pl");
  set(std::u16string(kOe) + u"00000002", u"POP3 User Name", u"dwa");
  // 1110 is not the default 110, so it must be kept and must turn useDefaultPort off.
  r.SetDWord(plat::RegRoot::CurrentUser, std::u16string(kOe) + u"00000002", u"POP3 Port", 1110);
  set(std::u16string(kOe) + u"00000003", u"SMTP Server", u"smtp only, no POP3");
  const std::vector<MailAccount> oe = OutlookExImport(kLangPolish, r).CollectAccounts();
  ASSERT_EQ(oe.size(), 2u);
  EXPECT_EQ(U8(oe[0].serverName), "pop.one.pl");
  EXPECT_EQ(oe[0].connType, kConnSsl) << "the secure value exists, whatever its data";
  EXPECT_EQ(U8(oe[0].login), "Błąd pobierania") << "a missing value gets text 8015";
  // The account is kConnSsl, yet its missing port becomes 110 and not 995. Windows Mail accounts
  // differ: there a missing port follows the connection kind.
  EXPECT_EQ(oe[0].port, 110);
  EXPECT_TRUE(oe[0].useDefaultPort);
  EXPECT_EQ(oe[1].port, 1110);
  EXPECT_FALSE(oe[1].useDefaultPort);
  EXPECT_EQ(oe[1].connType, kConnPlain);
  EXPECT_EQ(oe[1].mailAppID, kAppOutlookExpress);

  set(std::u16string(kOutlook) + u"a", u"Email", u"b@x.pl");
  set(std::u16string(kOutlook) + u"a", u"POP3 Server", u"pop.x.pl");
  set(std::u16string(kOutlook) + u"a", u"POP3 User", u"bx");
  r.SetDWord(plat::RegRoot::CurrentUser, std::u16string(kOutlook) + u"a", u"POP3 Use SSL", 1);
  set(std::u16string(kOutlook) + u"b", u"POP3 Server", u"pop.y.pl");
  set(std::u16string(kOutlook) + u"b", u"POP3 User", u"by");
  // The registry still holds the Outlook Express keys, so a single result also shows that this
  // importer keeps to its own branch. Account "a" has no display name and gets the placeholder in
  // the importer's language.
  const std::vector<MailAccount> outlook = BigOutlookImport(kLangEnglish, r).CollectAccounts();
  ASSERT_EQ(outlook.size(), 1u) << "a profile without \"Email\" is no account";
  EXPECT_EQ(outlook[0].connType, kConnSsl);
  EXPECT_EQ(U8(outlook[0].accountName), "Download error");
  EXPECT_EQ(outlook[0].mailAppID, kAppOutlook);
}

// Four accounts, of which the first two are complete. Line ends are mixed, "\r\n" and "\n".
// "account10" begins with "account1" and stands before "account3", so keys must be matched whole,
// not by prefix. Account 2 lists two identities, of which the first names it; server1 has no port
// and server2 has one.
const char kPrefs[] =
    "// Mozilla User Preferences\n"
    "user_pref(\"mail.account.account1.identities\", \"id1\");\r\n"
    "user_pref(\"mail.account.account1.server\", \"server1\");\r\n"
    "user_pref(\"mail.account.account2.identities\", \"id2,id3\");\n"
    "user_pref(\"mail.account.account2.server\", \"server2\");\n"
    "user_pref(\"mail.account.account10.server\", \"server10\");\n"
    "user_pref(\"mail.account.account3.server\", \"server3\");\n"
    "user_pref(\"mail.identity.id1.fullName\", \"Jan Kowalski\");\n"
    "user_pref(\"mail.identity.id1.useremail\", \"jan@example.pl\");\n"
    "user_pref(\"mail.identity.id2.fullName\", \"Łucja\");\n"
    "user_pref(\"mail.identity.id2.useremail\", \"lucja@example.pl\");\n"
    "user_pref(\"mail.server.server1.hostname\", \"pop.example.pl\");\n"
    "user_pref(\"mail.server.server1.userName\", \"jan\");\n"
    "user_pref(\"mail.server.server1.socketType\", 2);\n"
    "user_pref(\"mail.server.server1.type\", \"pop3\");\n"
    "user_pref(\"mail.server.server2.hostname\", \"imap.example.pl\");\n"
    "user_pref(\"mail.server.server2.userName\", \"lucja\");\n"
    "user_pref(\"mail.server.server2.port\", 1993);\n"
    "user_pref(\"mail.server.server2.socketType\", 3);\n"
    "user_pref(\"mail.server.server2.type\", \"imap\");\n"
    "user_pref(\"mail.server.server10.hostname\", \"ten.example.pl\");\n";

TEST(Importers, ThunderbirdProfilesGiveTheirCompleteAccounts) {
  const std::vector<MailAccount> a = ThunderbirdImport::AccountsOfPrefs(plat::Utf8ToU16(kPrefs));
  ASSERT_EQ(a.size(), 2u) << "account 3 has no identities, account 10 no identity";
  EXPECT_EQ(U8(a[0].accountName), "Jan Kowalski");
  EXPECT_EQ(U8(a[0].email), "jan@example.pl");
  EXPECT_EQ(U8(a[0].serverName), "pop.example.pl");
  EXPECT_EQ(a[0].connType, kConnTls) << "socketType 2";
  // server1 has no port line, so the port follows from the TLS kind. The plain account in b.second
  // gets 110 in the same way.
  EXPECT_EQ(a[0].port, 995);
  EXPECT_TRUE(a[0].useDefaultPort);
  EXPECT_EQ(U8(a[1].accountName), "Łucja") << "an IMAP account is offered too, by its first identity";
  EXPECT_EQ(a[1].connType, kConnSsl) << "socketType 3";
  EXPECT_EQ(a[1].port, 1993);
  EXPECT_FALSE(a[1].useDefaultPort);
  EXPECT_EQ(a[1].mailAppID, kAppThunderbird);

  ScratchFolder dir;
  // b.second is made before a.first, so creation order cannot pass for name order. c.empty gets no
  // prefs.js and must add nothing.
  fs::create_directories(dir / "tb/b.second");
  fs::create_directories(dir / "tb/a.first");
  fs::create_directories(dir / "tb/c.empty");
  WriteFileBytes(dir / "tb/a.first/prefs.js", kPrefs);
  // Without socketType and port lines the account must come out as plain, on port 110.
  WriteFileBytes(dir / "tb/b.second/prefs.js",
                 "user_pref(\"mail.account.account1.identities\", \"id1\");\n"
                 "user_pref(\"mail.account.account1.server\", \"server1\");\n"
                 "user_pref(\"mail.identity.id1.fullName\", \"Drugi\");\n"
                 "user_pref(\"mail.identity.id1.useremail\", \"d@example.pl\");\n"
                 "user_pref(\"mail.server.server1.hostname\", \"pop.d.pl\");\n"
                 "user_pref(\"mail.server.server1.userName\", \"d\");\n");
  // A plain file among the profile folders must neither add an account nor end the search.
  WriteFileBytes(dir / "tb/not-a-profile", "x");
  const std::vector<MailAccount> all = ThunderbirdImport(dir / "tb").CollectAccounts();
  // Two accounts from a.first, then one from b.second, which is why index 2 is "Drugi".
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(U8(all[2].accountName), "Drugi") << "profiles in folder order";
  EXPECT_EQ(all[2].connType, kConnPlain);
  EXPECT_EQ(all[2].port, 110);
}

// Converts UTF-8 to UTF-16 text and then to little-endian bytes, so the fixtures can be written as
// readable literals.
std::string Utf16File(const std::string& utf8) {
  return plat::EncodeBytes(plat::Utf8ToU16(utf8), plat::ByteEncoding::Utf16LE, true);
}

// Six files go in and only {1} and {2} become accounts. The importer must get past each of the
// others without losing these two.
TEST(Importers, WindowsMailFilesAreReadFromMemory) {
  ScratchFolder dir;
  const std::string folder = dir / "Local Folders";
  fs::create_directories(folder);
  WriteFileBytes(folder + "/{1}.oeaccount",
                 Utf16File("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<MessageAccount>"
                           "<Account_Name type=\"SZ\">Poczta Łódź</Account_Name>"
                           "<POP3_Server type=\"SZ\">pop.lodz.pl</POP3_Server>"
                           "<POP3_User_Name type=\"SZ\">ola</POP3_User_Name>"
                           "<POP3_Port type=\"DWORD\">0000006e</POP3_Port>"
                           "<SMTP_Email_Address type=\"SZ\">ola@lodz.pl</SMTP_Email_Address>"
                           "</MessageAccount>"));
  // No XML declaration, no type attributes, no account name and no port. A Connection_Type of zero
  // is still expected to give kConnSsl, and the missing port then becomes 995.
  WriteFileBytes(folder + "/{2}.oeaccount",
                 Utf16File("<MessageAccount><POP3_Server>pop.b.pl</POP3_Server>"
                           "<POP3_User_Name>b</POP3_User_Name><Connection_Type>00000000</Connection_Type>"
                           "</MessageAccount>"));
  // The root element is never closed, so this is not well-formed XML and gives no account,
  // although a server is named.
  WriteFileBytes(folder + "/{3}.oeaccount", Utf16File("<MessageAccount><POP3_Server>only</POP3_Server>"));
  WriteFileBytes(folder + "/.oeaccount", Utf16File("<a/>"));  // no longer than the suffix
  // The suffix is in upper case and the account is empty, so no account may come of it whether or
  // not the name is matched.
  WriteFileBytes(folder + "/{4}.OEACCOUNT", Utf16File("<MessageAccount/>"));
  // Nested deep enough to overflow the parser's stack: not an account.
  std::string deep = "<MessageAccount>";
  // Each turn opens one more level and none is closed, so a parser that calls itself for every
  // element would go 100,000 calls deep. At 13 characters a tag the file is about 2.6 MB in
  // UTF-16.
  for (int i = 0; i < 100000; ++i) deep += "<POP3_Server>";
  WriteFileBytes(folder + "/{5}.oeaccount", Utf16File(deep));
  const std::vector<MailAccount> a = WindowsMailImport(folder).CollectAccounts();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(U8(a[0].accountName), "Poczta Łódź");
  // 0000006e is 6 * 16 + 14 = 110. That equals the default, but the file names it, so
  // useDefaultPort stays false.
  EXPECT_EQ(a[0].port, 110) << "ports are stored in hexadecimal";
  EXPECT_FALSE(a[0].useDefaultPort);
  EXPECT_EQ(U8(a[0].email), "ola@lodz.pl");
  EXPECT_EQ(a[1].connType, kConnSsl);
  EXPECT_EQ(a[1].port, 995);
  EXPECT_EQ(a[1].mailAppID, kAppWindowsMail);
}

TEST(Importers, ANormalSystemHasNoOutlookAccounts) {
  ScratchFolder dir;
  // Both variables point into the scratch folder, so that mail profiles of whoever runs the tests
  // are not found and the result does not depend on the machine.
  plat::test::ScopedEnv home("HOME", dir.path());
  plat::test::ScopedEnv data("XDG_DATA_HOME", dir / "data");
  // Nothing is written to this registry, so the two registry importers find no keys. It is
  // declared before the importers, which are given its address, and so outlives them.
  plat::Registry r(dir / "registry");
  const auto importers = MakeImporters(kLangEnglish, &r);
  ASSERT_EQ(importers.size(), 4u);
  // The order is part of what is tested: the two registry clients come first, which the check on i
  // < 2 below relies on.
  const int32_t order[] = {kAppOutlookExpress, kAppOutlook, kAppThunderbird, kAppWindowsMail};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(importers[i]->Client(), order[i]);
    EXPECT_TRUE(importers[i]->CollectAccounts().empty());
    EXPECT_EQ(importers[i]->ReadsRegistry(), i < 2);
  }
}

}  // namespace
}  // namespace postolan
