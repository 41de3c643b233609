// The configuration over a private registry store and a private
// configuration folder: the flags, the profile and the language as stored,
// the autostart entry, and the texts the control center describes itself
// with.
#include "center/app/configuration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "center/app/framework/path.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace center {
namespace {

using plat::RegRoot;
using plat::RegValue;
using plat::test::ReadFileBytes;
using plat::test::WriteFileBytes;

// The tests put raw registry values or autostart files in place, call the configuration's
// functions and compare what comes back, often through a second read that must find what the first
// call stored. The fixture gives each test a scratch folder holding both its registry store and
// its XDG_CONFIG_HOME, so nothing passes from one test to the next. The cases of a table do share
// that store, so the loops clear or overwrite what the case before left. The tests of quoting and
// of the system's description need no store and take no fixture.
class ConfigurationTest : public ::testing::Test {
 public:
  // Public because the setup functions in a case table reach it through a ConfigurationTest
  // reference, which protected access would refuse. A failed ASSERT leaves only this helper: the
  // test is marked as failed, but its caller runs on.
  void Set(std::u16string_view key, std::u16string_view name, const RegValue& value) {
    ASSERT_EQ(registry_.SetValue(RegRoot::LocalMachine, key, name, value), 0u);
  }
  // Uses EXPECT because ASSERT needs a function returning void. When the read fails the test is
  // marked as failed and the caller still gets a string to compare.
  std::u16string Stored(std::u16string_view key, std::u16string_view name) {
    std::u16string text;
    EXPECT_EQ(registry_.GetString(RegRoot::LocalMachine, key, name, text), 0u);
    return text;
  }

 protected:
  // Declared first because config_ and registry_ take their paths from it as they are constructed.
  // Members are destroyed in reverse order, so the folder also outlives both.
  plat::test::ScratchFolder scratch_;
  plat::test::ScopedEnv config_{"XDG_CONFIG_HOME", scratch_ / "config"};
  plat::Registry registry_{scratch_ / "registry"};
};

TEST_F(ConfigurationTest, FlagsAsStoredAndTheFirstStartIsMarkedDone) {
  // Only a DWORD of 0 switches a flag off. A missing value, the text 0 and any other number, such
  // as the 7 here, all read as on.
  const struct Case {
    const char* what;
    std::function<void(ConfigurationTest&)> setup;
    bool firstRun;
    bool autoChecks;
  } cases[] = {
      {"nothing stored", [](ConfigurationTest&) {}, true, true},
      {"FirstRun DWORD 0",
       [](ConfigurationTest& t) { t.Set(kCenterKeyPath, kFirstRunValue, RegValue::DWord(0)); }, false, true},
      {"FirstRun as the text 0",
       [](ConfigurationTest& t) { t.Set(kCenterKeyPath, kFirstRunValue, RegValue::String(u"0")); }, true,
       true},
      {"FirstRun DWORD 7",
       [](ConfigurationTest& t) { t.Set(kCenterKeyPath, kFirstRunValue, RegValue::DWord(7)); }, true, true},
      {"checks off",
       [](ConfigurationTest& t) { t.Set(kCenterKeyPath, kAutoUpdateChecksValue, RegValue::DWord(0)); }, true,
       false},
      {"checks as the text 0",
       [](ConfigurationTest& t) { t.Set(kCenterKeyPath, kAutoUpdateChecksValue, RegValue::String(u"0")); },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This has to clear the center key's values too: the load of the case before left FirstRun at
    // 0, and "checks off" expects a first start again.
    registry_.DeleteKey(RegRoot::LocalMachine, kFamilyKeyPath);
    c.setup(*this);
    auto first = ApplicationConfiguration::load(registry_);
    EXPECT_EQ(first->firstRun(), c.firstRun);
    EXPECT_EQ(first->autoUpdateChecksEnabled(), c.autoChecks);
    // Loading is not a plain read: the first load reports the flag as it found it and stores 0,
    // which this second load then sees. Swapping the two would change the answers.
    EXPECT_FALSE(ApplicationConfiguration::load(registry_)->firstRun()) << "the next start is not the first";
    // Starts at 1 so that a read which leaves the variable alone cannot pass for a stored 0.
    uint32_t stored = 1;
    EXPECT_EQ(registry_.GetDWord(RegRoot::LocalMachine, kCenterKeyPath, kFirstRunValue, stored), 0u);
    EXPECT_EQ(stored, 0u);
  }
}

TEST_F(ConfigurationTest, TheUpdateFlagChangesOnlyWhenTheStoreTakesIt) {
  auto configuration = ApplicationConfiguration::load(registry_);
  configuration->setAutoUpdateChecksEnabled(false);
  EXPECT_FALSE(configuration->autoUpdateChecksEnabled());
  // A fresh load reads the store again, so this shows that the change was written and not just
  // kept in the object.
  EXPECT_FALSE(ApplicationConfiguration::load(registry_)->autoUpdateChecksEnabled());
  configuration->setAutoUpdateChecksEnabled(true);
  EXPECT_TRUE(ApplicationConfiguration::load(registry_)->autoUpdateChecksEnabled());

  // A store that cannot be written (its folder is a file): both flags read
  // as on and a change is not taken.
  WriteFileBytes(scratch_ / "blocked", "");
  plat::Registry blocked(scratch_ / "blocked/registry");
  auto unstored = ApplicationConfiguration::load(blocked);
  EXPECT_TRUE(unstored->firstRun());
  EXPECT_TRUE(unstored->autoUpdateChecksEnabled());
  // The flag is on already, so only an attempt to switch it off can show that a refused write
  // leaves the object unchanged.
  unstored->setAutoUpdateChecksEnabled(false);
  EXPECT_TRUE(unstored->autoUpdateChecksEnabled());
}

TEST_F(ConfigurationTest, ProfileAsStored) {
  // The longest name still read, one character below kMaxStringValueChars. The last case adds one
  // more p, reaches the limit, and gets Kalemo as if nothing were stored.
  const std::u16string longest(kMaxStringValueChars - 1, u'p');
  // Known names match in any case and come back in their own spelling: OSTREL gives Ostrel and
  // nOnE gives None. An unknown name such as Sample is returned as stored, while an empty value or
  // a DWORD gives Kalemo.
  const struct Case {
    std::optional<RegValue> stored;
    std::u16string profile;
  } cases[] = {
      {std::nullopt, u"Kalemo"},
      {RegValue::String(u""), u"Kalemo"},
      {RegValue::String(u"OSTREL"), u"Ostrel"},
      {RegValue::String(u"lectavo"), u"Lectavo"},
      {RegValue::String(u"nOnE"), u"None"},
      {RegValue::String(u"Sample"), u"Sample"},
      {RegValue::String(u"Ostrel", plat::REG_EXPAND_SZ), u"Ostrel"},
      {RegValue::DWord(1), u"Kalemo"},
      {RegValue::String(longest), longest},
      {RegValue::String(longest + u"p"), u"Kalemo"},
  };
  for (const Case& c : cases) {
    registry_.DeleteKey(RegRoot::LocalMachine, kFamilyKeyPath);
    if (c.stored) Set(kCenterKeyPath, kProfileValue, *c.stored);
    EXPECT_EQ(ReadProfile(registry_), c.profile) << plat::U16ToUtf8(c.profile);
  }
}

TEST_F(ConfigurationTest, LanguageReadExactlyAndWrittenForEveryLanguageItOffers) {
  // Unlike the profile, the language must match to the letter: polish gives 1045, but Polish falls
  // back to 1033, as do an unknown name, an empty value and a missing one.
  const struct Read {
    std::optional<std::u16string> stored;
    uint16_t langId;
  } reads[] = {{std::nullopt, 1033}, {u"polish", 1045},   {u"Polish", 1033}, {u"english", 1033},
               {u"romanian", 1048},  {u"japanese", 1041}, {u"", 1033},       {u"german", 1033}};
  for (const Read& r : reads) {
    registry_.DeleteKey(RegRoot::LocalMachine, kFamilyKeyPath);
    if (r.stored) Set(kFamilyKeyPath, kLanguageValue, RegValue::String(*r.stored));
    EXPECT_EQ(ReadLanguage(registry_), r.langId) << (r.stored ? plat::U16ToUtf8(*r.stored) : "missing");
  }

  // Without the family key the write fails and creates nothing.
  registry_.DeleteKey(RegRoot::LocalMachine, kFamilyKeyPath);
  // Caught by hand rather than with EXPECT_THROW, so that the message can be checked as well as
  // the type.
  try {
    WriteLanguage(registry_, 1045);
    ADD_FAILURE() << "written without the family key";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "CRegKey::Open() failed");
  }
  EXPECT_FALSE(registry_.KeyExists(RegRoot::LocalMachine, kFamilyKeyPath));

  // A language without a stored name, here 1031, is written as an empty value and so reads back as
  // 1033. The other rows return the id they were given.
  const struct Write {
    uint16_t langId;
    std::u16string stored;
    uint16_t readBack;
  } writes[] = {{1045, u"polish", 1045},
                {1033, u"english", 1033},
                {1048, u"romanian", 1048},
                {1041, u"japanese", 1041},
                {1031, u"", 1033}};
  // Brings back the family key deleted above, without which each WriteLanguage below would throw.
  ASSERT_TRUE(OpenRerizadOdizuzKey(registry_));
  for (const Write& w : writes) {
    // Nothing is deleted between the cases, so each write must replace the value before it. The
    // last one has to turn japanese into an empty value, not leave it standing.
    WriteLanguage(registry_, w.langId);
    EXPECT_EQ(Stored(kFamilyKeyPath, kLanguageValue), w.stored);
    EXPECT_EQ(ReadLanguage(registry_), w.readBack);
  }
}

TEST_F(ConfigurationTest, TheInstallationIsPublishedWhereTheReaderLooks) {
  // The store is still empty here, so publishing has to create the center key itself, where
  // WriteLanguage refuses to create its own. The value kInstallDirValue names holds the full path
  // of the program file, not just its folder.
  ASSERT_TRUE(PublishInstallation(registry_, u"/opt/kalemo/KalemoCenter"));
  EXPECT_EQ(Stored(kCenterKeyPath, kInstallDirValue), u"/opt/kalemo/KalemoCenter");
  EXPECT_EQ(Stored(kCenterKeyPath, kInstalledVersionValue), u"1.0.5.0");
  ASSERT_TRUE(PublishInstallation(registry_, u"/usr/lib/kalemo/KalemoCenter"));
  EXPECT_EQ(Stored(kCenterKeyPath, kInstallDirValue), u"/usr/lib/kalemo/KalemoCenter") << "a moved program";
}

// ---- Start at logon --------------------------------------------------------

TEST(ExecQuoting, ReservedCharactersAreEscapedAndPercentDoubled) {
  // The argument is put in quotes even when nothing in it needs them. A percent sign is doubled,
  // while a dollar sign, quote, backtick or backslash gets one backslash in front: /opt/$HOME/k
  // becomes "/opt/\$HOME/k". The further escaping of the desktop file's strings is not part of
  // this result.
  const struct Case {
    std::u16string argument;
    std::u16string quoted;
  } cases[] = {
      {u"/opt/k/KalemoCenter", u"\"/opt/k/KalemoCenter\""},
      {u"/opt/my programs/k", u"\"/opt/my programs/k\""},
      {u"/opt/100%/k", u"\"/opt/100%%/k\""},
      {u"/opt/$HOME/k", u"\"/opt/\\$HOME/k\""},
      {u"/opt/a\"b/k", u"\"/opt/a\\\"b/k\""},
      {u"/opt/a`b`/k", u"\"/opt/a\\`b\\`/k\""},
      {u"/opt/a\\b/k", u"\"/opt/a\\\\b/k\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QuoteExecArgument(c.argument), c.quoted) << plat::U16ToUtf8(c.argument);
}

TEST_F(ConfigurationTest, AutostartEntryRoundTrips) {
  // Starts at a mode the call must not return, so that kAutorunNone below can only come from
  // GetAutorun.
  AutorunMode mode = kAutorunSilent;
  // The result does not say whether an entry exists. A missing entry gives true with kAutorunNone;
  // false is for a file that is there but not in this program's form.
  EXPECT_TRUE(GetAutorun(mode));
  EXPECT_EQ(mode, kAutorunNone) << "no entry";
  EXPECT_TRUE(SetAutorun(kAutorunNone)) << "removing a missing entry is no error";

  // kAutorunNone comes last so that the loop ends with the entry removed, which the check for the
  // file after it relies on.
  for (AutorunMode wanted : {kAutorunStealth, kAutorunSilent, kAutorunNone}) {
    ASSERT_TRUE(SetAutorun(wanted));
    EXPECT_TRUE(GetAutorun(mode));
    EXPECT_EQ(mode, wanted);
  }
  EXPECT_FALSE(std::filesystem::exists(AutostartEntryPath()));

  ASSERT_TRUE(SetAutorun(kAutorunSilent));
  EXPECT_EQ(AutostartEntryPath(), scratch_ / "config/autostart/Kalemo RerizadOdizuz.desktop");
  const std::string entry = ReadFileBytes(AutostartEntryPath());
  // The line breaks at both ends make the search match a whole line, so further arguments after
  // the action would fail it.
  const std::string exec =
      "\nExec=" + plat::U16ToUtf8(QuoteExecArgument(GetProgramFileText())) + " --action=run-silent\n";
  EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find(exec), std::string::npos) << entry;
}

TEST_F(ConfigurationTest, EntriesOfAnotherFormAreNotOurs) {
  const std::string program = plat::U16ToUtf8(GetProgramFileText());
  std::string upper;
  for (char c : program) upper += char(toupper(static_cast<unsigned char>(c)));
  // The path and the action are compared without regard to case, but the quotes around the path
  // are required. An entry with Hidden=true is still this program's, so it gives true, yet its
  // mode is kAutorunNone because it starts nothing.
  const struct Case {
    const char* what;
    std::string body;
    bool ours;
    AutorunMode mode;
  } cases[] = {
      {"capitals in path and action", "Exec=\"" + upper + "\" --ACTION=RUN-STEALTH", true, kAutorunStealth},
      {"another program", "Exec=\"/usr/bin/other\" --action=run-silent", false, kAutorunNone},
      {"another action", "Exec=\"" + program + "\" --action=run-full", false, kAutorunNone},
      {"unquoted path", "Exec=" + program + " --action=run-silent", false, kAutorunNone},
      {"no Exec line", "Name=x", false, kAutorunNone},
      {"switched off by the desktop", "Exec=\"" + program + "\" --action=run-silent\nHidden=true", true,
       kAutorunNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(AutostartEntryPath(), "[Desktop Entry]\nType=Application\n" + c.body + "\n");
    // Set to silent before each case so that a refused entry must reset the mode, not merely leave
    // it alone.
    AutorunMode mode = kAutorunSilent;
    EXPECT_EQ(GetAutorun(mode), c.ours);
    EXPECT_EQ(mode, c.mode);
  }
  // A backslash in an Exec argument is written four times in the file: once
  // for the quoting, doubled again for the file's string escapes.
  WriteFileBytes(AutostartEntryPath(), "[Desktop Entry]\nExec=\"/opt/a\\\\\\\\b\" --action=run-silent\n");
  AutorunMode mode;
  EXPECT_FALSE(GetAutorun(mode)) << "read as /opt/a\\b, not this program";
}

// An entry of ours followed by 64 MiB of nothing (sparse: it takes no room)
// is no entry of ours: it is not read, and the default start replaces it.
TEST_F(ConfigurationTest, HostileAutostartEntryLargerThanAnyEntryIsNotRead) {
  ASSERT_TRUE(SetAutorun(kAutorunStealth));
  const std::string path = AutostartEntryPath();
  // Growing the file keeps its valid start and fills the rest with zero bytes, so what changes is
  // the tail behind a good entry.
  ASSERT_EQ(truncate(path.c_str(), 64 * 1024 * 1024), 0);
  AutorunMode mode = kAutorunStealth;
  EXPECT_FALSE(GetAutorun(mode));
  EXPECT_EQ(mode, kAutorunNone);
  // False means this is not the first start, so the entry is replaced only because GetAutorun
  // refuses it. The size check below shows that the long tail went too.
  ApplyDefaultAutorun(false);
  EXPECT_LT(std::filesystem::file_size(path), 4096u);
  EXPECT_TRUE(GetAutorun(mode));
  EXPECT_EQ(mode, kAutorunSilent);
}

TEST_F(ConfigurationTest, TheDefaultStartIsWrittenOnlyOnTheFirstStartOrOverAForeignEntry) {
  const struct Case {
    const char* what;
    // The text "stealth" is a marker, not a file body: for it the loop has SetAutorun write a real
    // entry. Other texts are written to the file as they stand.
    std::optional<std::string> entry;  // nullopt: no file
    bool firstRun;
    AutorunMode after;
  } cases[] = {
      {"first start, no entry", std::nullopt, true, kAutorunSilent},
      {"switched off by the user", std::nullopt, false, kAutorunNone},
      {"run-stealth kept", "stealth", true, kAutorunStealth},
      {"broken entry", "[Desktop Entry]\nName=x\n", false, kAutorunSilent},
      {"another program's", "[Desktop Entry]\nExec=\"/usr/bin/other\" --action=run-silent\n", false,
       kAutorunSilent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetAutorun(kAutorunNone);
    if (c.entry && *c.entry == "stealth")
      ASSERT_TRUE(SetAutorun(kAutorunStealth));
    else if (c.entry)
      WriteFileBytes(AutostartEntryPath(), *c.entry);
    ApplyDefaultAutorun(c.firstRun);
    AutorunMode mode = kAutorunNone;
    // True in each case, since a foreign entry has been replaced by now. With no file and no first
    // start, the mode stays at kAutorunNone, which keeps the user's choice.
    EXPECT_TRUE(GetAutorun(mode));
    EXPECT_EQ(mode, c.after);
  }
}

// ---- Self-description ------------------------------------------------------

TEST(OperatingSystemDescription, BuiltFromOsReleaseAndTheKernel) {
  // PRETTY_NAME is preferred, then NAME with VERSION. The machine gives the word size, and an
  // unknown one such as sh4 leaves it out. In the row with the line break the value ends at that
  // break, and the four Polish letters and the carriage return before it become five question
  // marks.
  const struct Case {
    const char* osRelease;
    const char* kernel;
    const char* release;
    const char* machine;
    std::u16string text;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Linux",
       "6.1.0-13-amd64", "x86_64", u"Debian GNU/Linux 12 (bookworm), 64-bit, Linux 6.1.0-13-amd64"},
      {"NAME=Fedora\nVERSION='39 (Workstation Edition)'\n", "Linux", "6.5.6", "aarch64",
       u"Fedora 39 (Workstation Edition), 64-bit, Linux 6.5.6"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\$x\"", "Linux", "5.10", "i686", u"Say \"hi\" $x, 32-bit, Linux 5.10"},
      {"", "Linux", "4.19", "armv7l", u"32-bit, Linux 4.19"},
      {"NAME=Odd", "Linux", "6.0", "sh4", u"Odd, Linux 6.0"},
      {"PRETTY_NAME=\"Zażółć\r\nX-Injected: 1\"", "Linux", "6.0", "x86_64", u"Za?????, 64-bit, Linux 6.0"},
      {"", "", "", "", u"Unknown Linux Platform"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DescribeOperatingSystem(c.osRelease, c.kernel, c.release, c.machine), c.text) << c.osRelease;
}

// The user agent is fixed by the first call in a process, so that part runs
// in a fresh process of this test program (the death-test machinery started
// again with this test alone): whatever ran before in this process, or the
// order the tests run in, cannot have made the first call already. The
// process reports each mismatch on its standard error and ends with 0 only
// when there is none.
TEST(OperatingSystemDescription, TheUserAgentCarriesVersionProfileAndSystem) {
  const std::u16string& system = GetOperatingSystemDescription();
  EXPECT_NE(system.find(u"Linux "), std::u16string::npos) << plat::U16ToUtf8(system);
  // Compares addresses, not texts: both calls must return the same object.
  EXPECT_EQ(&system, &GetOperatingSystemDescription()) << "computed once";
  EXPECT_EQ(BuildUserAgent(u"Kalemo"), u"KalemoCenter/1.0.5.0/Kalemo/(" + system + u")");
  // The carriage return and the line feed each become a question mark, so the agent stays on one
  // line.
  EXPECT_EQ(BuildUserAgent(u"Odd\r\nX: y"), u"KalemoCenter/1.0.5.0/Odd??X: y/(" + system + u")");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int mismatches = 0;
        const auto expect = [&](const std::u16string& got, const std::u16string& wanted, const char* what) {
          // Compares by hand because a failed EXPECT in the child process would not reach the
          // parent's results. Only the exit code, taken from the count of mismatches, does.
          if (got == wanted) return;
          std::fprintf(stderr, "%s: \"%s\", not \"%s\"\n", what, plat::U16ToUtf8(got).c_str(),
                       plat::U16ToUtf8(wanted).c_str());
          ++mismatches;
        };
        SetSelectedProfile(u"Ostrel");
        expect(GetUserAgent(), BuildUserAgent(u"Ostrel"), "the first call");
        SetSelectedProfile(u"Kalemo");
        expect(GetUserAgent(), BuildUserAgent(u"Ostrel"), "computed once, on the first call");
        std::fflush(stderr);
        std::_Exit(mismatches == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace center
