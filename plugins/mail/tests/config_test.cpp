// The configuration file and the password scrambling: round trips of every
// kind of password (the escaped form for those the plain scrambling would
// corrupt, old files still read), a whole save-and-load cycle, the file's
// format and mode, a damaged file kept aside, and the first run that the
// missing registry key marks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "plugins/mail/mail_config.h"
#include "plugins/mail/scramble.h"

namespace postolan {
namespace {

using plat::test::ReadFileBytes;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

// Builds a scrambling key for the tests: full length, filled with 200, with the given bytes laid
// over its start. Key({211, 200, 200}) thus differs from an all-200 key in its first byte alone.
// The copy is not bounds-checked, so head must not be longer than kScrambleKeySize.
std::u16string Key(std::initializer_list<uint8_t> head) {
  std::vector<uint8_t> bytes(kScrambleKeySize, 200);
  size_t i = 0;
  for (uint8_t b : head) bytes[i++] = b;
  return ScrambleKeyText(bytes);
}

// For key byte b the primes below 2b are listed in order, and the one at index count / 2 is taken.
// For 200 there are 78 primes below 400, so index 39 gives 173; for 249 there are 94 below 498, so
// index 47 gives 223. An empty list gives 0.
TEST(Scramble, ModulusIsTheUpperMedianPrimeBelowTwiceTheKeyByte) {
  EXPECT_EQ(ModulusOfKeyByte(200), 173);
  EXPECT_EQ(ModulusOfKeyByte(249), 223);
  EXPECT_EQ(ModulusOfKeyByte(5), 5) << "primes 2 3 5 7: index 2";
  EXPECT_EQ(ModulusOfKeyByte(1), 0) << "no prime below 2";
  // Generated key bytes stay in 200..249, which puts their moduli between 173 and 223, above all
  // ASCII codes.
  for (uint8_t b : NewScrambleKey()) {
    EXPECT_GE(b, 200);
    EXPECT_LT(b, 250);
  }
}

struct PasswordCase {
  const char* what;
  const char* password;  // UTF-8
  bool escaped;          // the plain scrambling would corrupt it
};

// Names the case in test listings.
void PrintTo(const PasswordCase& c, std::ostream* out) { *out << c.what; }

class Passwords : public testing::TestWithParam<PasswordCase> {};

TEST_P(Passwords, SurviveStoringAndRestoring) {
  const PasswordCase& c = GetParam();
  // The head mixes unlike moduli: 249 gives 223, 200 gives 173, and 1 gives 0, the case with no
  // prime at all. The fourth character of a password meets that zero modulus and still has to come
  // back.
  const std::u16string key = Key({249, 200, 231, 1});
  const std::u16string plain = plat::Utf8ToU16(c.password);
  const StoredPassword stored = StorePassword(key, plain);
  EXPECT_EQ(stored.escaped, c.escaped) << c.what;
  // XML 1.0 has no way to write U+0000, not even as a character reference, so a NUL could not go
  // into the configuration file.
  EXPECT_EQ(stored.text.find(u'\0'), std::u16string::npos) << c.what << ": a scrambled text holds no NUL";
  EXPECT_EQ(RestorePassword(key, stored), plain) << c.what;
  // ScramblePassword changes its argument in place, hence the copy. An unescaped password must
  // equal one plain pass of it, or the two forms could no longer be read by the same code.
  if (!c.escaped) {
    std::u16string once = plain;
    ScramblePassword(key, once);
    EXPECT_EQ(stored.text, once) << c.what << ": the plain form is what older files hold";
  }
}

// The flag says which form StorePassword has to choose. The backslash case puts a literal \0041
// after a Polish letter, so text that resembles an escape must return unchanged. The emoji is a
// surrogate pair, so that password is four UTF-16 units long rather than three characters.
INSTANTIATE_TEST_SUITE_P(
    Table, Passwords,
    testing::Values(PasswordCase{"printable ASCII", "Secret-Pass_123 !~", false},
                    PasswordCase{"longer than the key", "abcdefghijklmnopqrstuvwxyz0123456789", false},
                    PasswordCase{"empty", "", false}, PasswordCase{"Polish letters", "hasło-żółć", true},
                    PasswordCase{"a backslash among them", "ą\\0041", true},
                    PasswordCase{"beyond the BMP", "x😀y", true}));

// Key byte 211 gives modulus 181 and its neighbours 173. If position 26 wrapped to the second key
// byte instead of the first, a[26] would be computed as a[1] is, and the last check shows that
// this result differs from a[0].
TEST(Scramble, PositionTwentySixUsesTheFirstKeyByteAgain) {
  const std::u16string key = Key({211, 200, 200});
  std::u16string a(27, u'a');
  ScramblePassword(key, a);
  EXPECT_EQ(a[26], a[0]);
  EXPECT_NE(a[1], a[0]) << "other key bytes give other moduli";
}

// Gives a test its own folder, registry and configuration path, so nothing touches the user's real
// settings. A test calls MakeKey first unless it wants the first-run path, because Load treats a
// missing key as a first run.
class ConfigFile : public testing::Test {
 protected:
  // The Lectavo folder is not created here. Tests that write the file by hand create it
  // themselves, while the round-trip test relies on Save to do so.
  ConfigFile() : registry_(dir_ / "registry"), path_(dir_ / "Lectavo/PostolanCfg.xml") {}
  // Returns a new store on each call, so a Save followed by a Load through two calls really goes
  // by way of the disk. Tests about what a store remembers between Load and Save keep one in a
  // variable instead.
  MailConfigStore Store() { return MailConfigStore(path_, &registry_); }
  void MakeKey() {
    registry_.SetBinary(plat::RegRoot::CurrentUser, kPostolanKey, kHashValue, NewScrambleKey());
  }

  // Must stay the first member: registry_ and path_ are initialised from it, and members are
  // initialised in the order of their declaration.
  ScratchFolder dir_;
  plat::Registry registry_;
  std::string path_;
};

// Settings picked to strain the file format. The account name needs XML escaping, the first
// password needs the escaped form and the second the plain one, and the seen ids of the two
// accounts are interleaved.
MailSettings Sample() {
  MailSettings s;
  s.periodOfReadingMails = 7;
  s.informAboutErrorInPopup = false;
  s.lastAccountID = 12;
  MailAccount a;
  a.accountID = 3;
  a.accountName = u"Praca \"główna\" & <inne>";
  a.serverName = u"pop.example.pl";
  a.login = u"jan";
  a.password = u"zażółć\\x";
  a.connType = kConnTls;
  a.port = 995;
  a.errorNr = kMailLoginRefused;
  a.nrOfError = 5;
  // As a signed 32-bit number this is -256, the text that the round-trip test looks for in the
  // file. A reader that refused negative numbers would lose it.
  a.lastTimeChecking = 0xFFFFFF00u;
  a.useDefaultPort = false;
  a.nrOfCommonMessages = 9;
  a.useCommonMessages = false;
  a.read = false;
  a.first = false;
  a.mailAppID = kAppThunderbird;
  a.email = u"jan@example.pl";
  a.previousConnOK = true;
  MailAccount b;
  b.accountID = 11;
  b.accountName = u"Dom";
  b.password = u"plain ASCII";
  s.accounts = {a, b};
  s.seenUidls = {{11, u"u-3"}, {3, u"b"}, {3, u"a"}, {11, u"u-1"}};
  return s;
}

TEST_F(ConfigFile, SaveAndLoadGiveBackEverythingButTheUnsavedAddress) {
  MakeKey();
  const MailSettings saved = Sample();
  ASSERT_TRUE(Store().Save(saved));
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds passwords";

  MailSettings loaded;
  ASSERT_TRUE(Store().Load(loaded));
  EXPECT_EQ(loaded.periodOfReadingMails, 7);
  EXPECT_FALSE(loaded.informAboutErrorInPopup);
  EXPECT_EQ(loaded.lastAccountID, 12);
  ASSERT_EQ(loaded.accounts.size(), 2u);
  const MailAccount& a = loaded.accounts[0];
  const MailAccount& was = saved.accounts[0];
  EXPECT_EQ(a.accountID, was.accountID);
  EXPECT_EQ(a.accountName, was.accountName);
  EXPECT_EQ(a.serverName, was.serverName);
  EXPECT_EQ(a.login, was.login);
  EXPECT_EQ(a.password, was.password);
  EXPECT_EQ(a.connType, was.connType);
  EXPECT_EQ(a.port, was.port);
  EXPECT_EQ(a.errorNr, was.errorNr);
  EXPECT_EQ(a.nrOfError, was.nrOfError);
  EXPECT_EQ(a.lastTimeChecking, was.lastTimeChecking);
  EXPECT_EQ(a.useDefaultPort, was.useDefaultPort);
  EXPECT_EQ(a.nrOfCommonMessages, was.nrOfCommonMessages);
  EXPECT_EQ(a.useCommonMessages, was.useCommonMessages);
  EXPECT_EQ(a.read, was.read);
  EXPECT_EQ(a.first, was.first);
  EXPECT_EQ(a.mailAppID, was.mailAppID);
  EXPECT_EQ(a.previousConnOK, was.previousConnOK);
  // Sample sets an address, so an empty one here shows that Save leaves it out.
  EXPECT_TRUE(a.email.empty());
  EXPECT_EQ(loaded.accounts[1].password, u"plain ASCII");
  EXPECT_EQ(loaded.seenUidls, (SeenUidlMap{{3, u"b"}, {3, u"a"}, {11, u"u-3"}, {11, u"u-1"}}));

  const std::string text = ReadFileBytes(path_);
  // rfind with start position 0 can match only at the beginning, so this is a starts-with check.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" ?>\n<POSTOLAN>\n", 0), 0u) << text;
  EXPECT_NE(text.find("<account AccountID=\"3\" accountName="), std::string::npos);
  EXPECT_NE(text.find("lastTimeChecking=\"-256\""), std::string::npos) << "tick counts are signed decimals";
  EXPECT_EQ(text.find("zażółć"), std::string::npos) << "no password in plain text";
  // The spelling matters: account elements write AccountID with a capital, so these case-sensitive
  // searches pass over them and find the seen ids.
  EXPECT_LT(text.find("accountID=\"3\""), text.find("accountID=\"11\""))
      << "seen ids in ascending account order";
}

// A text as XML character references, the way a writer may store any
// character of a scrambled password.
std::string References(const std::u16string& text) {
  std::string out;
  // The longest reference for one UTF-16 unit is &#xFFFF; with eight characters and the
  // terminator, so 16 bytes are enough. Text with surrogate pairs must not come here, since XML
  // allows no reference to half a pair.
  char buffer[16];
  for (const char16_t c : text) {
    std::snprintf(buffer, sizeof buffer, "&#x%X;", unsigned(c));
    out += buffer;
  }
  return out;
}

TEST_F(ConfigFile, ReadsFilesOfOtherWritersAndKeepsIdsUnique) {
  MakeKey();
  std::vector<uint8_t> bytes;
  // MakeKey generates the key and does not return it. The password below must be scrambled with
  // the very key that Load will use, so it is read back from the registry.
  registry_.GetBinary(plat::RegRoot::CurrentUser, kPostolanKey, kHashValue, bytes);
  std::u16string scrambled = u"tajne";
  ScramblePassword(ScrambleKeyText(bytes), scrambled);
  std::filesystem::create_directories(dir_ / "Lectavo");
  // Several departures at once: another root name, a message placed before its account, a message
  // and an account without ids, values out of range, an unknown element, and a lastAccountID lower
  // than an id in use.
  WriteFileBytes(path_,
                 "<?xml version=\"1.0\"?>\n<OTHER>\n"
                 "<message accountID=\"4\" messageUIDL=\"m1\"/>\n"
                 "<message messageUIDL=\"orphan\"/>\n"
                 "<informAboutErrorInPopup value=\"2\"/>\n"
                 "<periodOfReadingMails value=\"999999\"/>\n"
                 "<account AccountID=\"4\" accountName=\"A\" password=\"" +
                     References(scrambled) +
                     "\"/>\n"
                     "<account accountName=\"no id\"/>\n"
                     "<lastAccountID value=\"2\"/>\n"
                     "<unknown/>\n</OTHER>\n");
  MailSettings s;
  ASSERT_TRUE(Store().Load(s));
  EXPECT_FALSE(s.informAboutErrorInPopup) << "only 1 means on";
  EXPECT_EQ(s.periodOfReadingMails, kMaxPeriodMinutes);
  ASSERT_EQ(s.accounts.size(), 2u);
  EXPECT_EQ(s.accounts[0].password, u"tajne") << "an old file's plain scrambled form";
  // The account element gives no connection kind or port, so both take their defaults.
  EXPECT_EQ(s.accounts[0].connType, kConnPlain);
  EXPECT_EQ(s.accounts[0].port, kDefaultPlainPort);
  EXPECT_EQ(s.accounts[1].accountID, 5) << "an account without an id gets one above every other";
  // The counter holds the next id to hand out. The file says 2, but id 4 is in use, so the account
  // without an id gets 5 and the counter moves on to 6.
  EXPECT_EQ(s.lastAccountID, 6);
  EXPECT_EQ(s.seenUidls, (SeenUidlMap{{4, u"m1"}})) << "a message of no account is dropped";
}

TEST_F(ConfigFile, ADamagedFileIsKeptAsideAndDefaultsFollow) {
  MakeKey();
  std::filesystem::create_directories(dir_ / "Lectavo");
  WriteFileBytes(path_, "<POSTOLAN><account accountName=\"x\"");
  MailSettings s;
  // A value that is not the default, to show that a failed Load resets the settings it is given
  // instead of leaving them as they were.
  s.periodOfReadingMails = 55;
  EXPECT_FALSE(Store().Load(s));
  EXPECT_EQ(s.periodOfReadingMails, kDefaultPeriodMinutes);
  EXPECT_TRUE(s.accounts.empty());
  EXPECT_EQ(ReadFileBytes(path_ + ".bad"), "<POSTOLAN><account accountName=\"x\"");
  ASSERT_TRUE(Store().Save(s));
  WriteFileBytes(path_, "not xml");
  EXPECT_FALSE(Store().Load(s));
  EXPECT_EQ(ReadFileBytes(path_ + ".2.bad"), "not xml") << "an older kept file is not replaced";
  EXPECT_EQ(ReadFileBytes(path_ + ".bad"), "<POSTOLAN><account accountName=\"x\"");
  // Nested deep enough to overflow the parser's stack: damaged all the same.
  std::string deep = "<POSTOLAN>";
  for (int i = 0; i < 100000; ++i) deep += "<account>";
  // The earlier failed Load moved the file away, so this write creates a new one, which takes the
  // third name for kept files.
  WriteFileBytes(path_, deep);
  EXPECT_FALSE(Store().Load(s));
  EXPECT_EQ(ReadFileBytes(path_ + ".3.bad"), deep);
  EXPECT_EQ(s.periodOfReadingMails, kDefaultPeriodMinutes);
}

TEST_F(ConfigFile, HostileFileThatCannotBeReadIsKeptAsideNotOverwritten) {
  // A file past the size the plug-in reads (the ids of a mailbox of a
  // million messages make one that long) was left where it was, and the save
  // at the end of the run replaced it with the defaults: every account gone.
  const uintmax_t size = (uintmax_t(64) << 20) + 1;
  MakeKey();
  std::filesystem::create_directories(dir_ / "Lectavo");
  WriteFileBytes(path_, "<POSTOLAN>");
  std::filesystem::resize_file(path_, size);  // sparse: no disk is spent
  // One store serves both calls, because whether Save may write depends on how Load went in the
  // same store. Here the file could be set aside, so saving is allowed.
  MailConfigStore store = Store();
  MailSettings s;
  EXPECT_FALSE(store.Load(s));
  EXPECT_TRUE(s.accounts.empty());
  ASSERT_TRUE(std::filesystem::exists(path_ + ".bad"));
  EXPECT_EQ(std::filesystem::file_size(path_ + ".bad"), size);
  ASSERT_TRUE(store.Save(s));
  EXPECT_EQ(std::filesystem::file_size(path_ + ".bad"), size) << "the kept file stays whole";

  // When it cannot even be kept aside (every name taken), it is not saved over.
  for (int n = 2; n < 1000; ++n) WriteFileBytes(path_ + "." + std::to_string(n) + ".bad", "");
  // The name ending in .bad is still taken from the step above and the loop took numbers 2 to 999.
  // The file resized here is the one the last Save wrote; resize_file fails on a missing file.
  std::filesystem::resize_file(path_, size);
  MailConfigStore second = Store();
  EXPECT_FALSE(second.Load(s));
  EXPECT_FALSE(second.Save(s));
  EXPECT_EQ(std::filesystem::file_size(path_), size);
  // Nor is a damaged one, nor one of a first run (no scramble key yet).
  WriteFileBytes(path_, "not xml");
  MailConfigStore third = Store();
  EXPECT_FALSE(third.Load(s));
  EXPECT_FALSE(third.Save(s));
  EXPECT_EQ(ReadFileBytes(path_), "not xml");
  // Sends the next Load down the first-run path, where the file is set aside without being parsed.
  // With no free name it must stay in place, and Save must refuse again.
  registry_.DeleteKey(plat::RegRoot::CurrentUser, kPostolanKey);
  MailConfigStore fourth = Store();
  EXPECT_FALSE(fourth.Load(s));
  EXPECT_FALSE(fourth.Save(s));
  EXPECT_EQ(ReadFileBytes(path_), "not xml");
}

TEST_F(ConfigFile, AMissingRegistryKeyMeansAFirstRunWithANewKey) {
  std::filesystem::create_directories(dir_ / "Lectavo");
  // This file is well formed, so the failed Load below comes from the missing key and not from
  // damage.
  WriteFileBytes(path_, "<?xml version=\"1.0\"?>\n<POSTOLAN><account AccountID=\"1\"/></POSTOLAN>\n");
  MailSettings s;
  EXPECT_FALSE(Store().Load(s));
  EXPECT_TRUE(s.accounts.empty());
  std::vector<uint8_t> key;
  // GetBinary returns 0 on success. Load itself must have stored the new key, since this test
  // never calls MakeKey.
  ASSERT_EQ(registry_.GetBinary(plat::RegRoot::CurrentUser, kPostolanKey, kHashValue, key), 0u);
  EXPECT_EQ(key.size(), kScrambleKeySize);
  EXPECT_FALSE(std::filesystem::exists(path_)) << "the unread file is not left to be overwritten";
  EXPECT_TRUE(std::filesystem::exists(path_ + ".bad"));
  // The key exists by now, so this is no longer a first run; Load still returns false because the
  // file was moved away.
  EXPECT_FALSE(Store().Load(s)) << "no file now";
}

}  // namespace
}  // namespace postolan
