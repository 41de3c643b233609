// The integration page: targets found through the registry store and the
// traces the tool leaves, the requests of each apply made from that apply's
// changes only, the boxes restored when the tool fails, and a tool that
// hangs stopped after the time-out while the caller's windows are served.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/core/desktop_integration.h"
#include "reader/core/testing/language.h"
#include "reader/core/testing/recording_prompter.h"
#include "reader/windows/integration.h"
#include "reader/windows/options/page_models.h"

using plat::RegRoot;
using plat::test::ReadFileBytes;
using plat::test::ScopedEnv;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

namespace {

class IntegrationPageTest : public ::testing::Test {
 protected:
  IntegrationPageTest() {
    memory_.Create(u"LECTAVO");
    params_.memory = &memory_;
    params_.programDir = dir_ / "program";
    params_.extensionList = u"txt;rtf";
    // The installation ships the browsers' extension.
    for (bool firefox : {true, false})
      plat::MakeDirs(params_.programDir + "/" + MozillaExtensionFolder(firefox));
  }
  void InstallTool(int exitCode, const std::string& extra = "") {
    plat::MakeDirs(dir_ / "program/integr");
    for (const char* name : {"LecIntegrUser", "LecIntegr"}) {
      const std::string path = dir_ / ("program/integr/" + std::string(name));
      WriteFileBytes(path, "#!/bin/sh\necho \"$@\" >> \"" + dir_ / "calls.txt" + "\"\n" + extra + "exit " +
                               std::to_string(exitCode) + "\n");
      chmod(path.c_str(), 0755);
    }
  }
  int RowOfType(const CIntegrationPageModel& page, int type) {
    for (const IntegrationRow& r : page.Rows())
      if (r.type == type) return r.row;
    return -1;
  }
  ScratchFolder dir_;
  ScopedEnv data_{"XDG_DATA_HOME", dir_ / "share"};
  ScopedEnv registry_{"TARN_REGISTRY_ROOT", dir_ / "registry"};
  XmlConfig memory_;
  OptionsDialogParams params_;
  reader::test::RecordingPrompter prompts_;
};

}  // namespace

TEST_F(IntegrationPageTest, TargetsAreFoundThroughTheRegistryAndTheTraces) {
  plat::Registry& reg = plat::Registry::Default();
  // Firefox 1.0.7 with the extension present is too old; Thunderbird 10.0
  // compares above "1.5" as text... and "10.0" < "1.5" as text, as the rule says.
  struct Browser {
    const char16_t* key;
    const char16_t* version;
    bool extension;
    int target, state;
  } browsers[] = {
      {u"Software\\Mozilla\\Mozilla Firefox", u"1.0.7", true, kIntegrFirefox, kIntegrHostTooOld},
      {u"Software\\Mozilla\\Mozilla Thunderbird", u"3.0", false, kIntegrThunderbird, kIntegrNotInstalled},
  };
  for (const Browser& b : browsers) {
    const std::string dir = dir_ / plat::U16ToUtf8(b.version);
    reg.SetString(RegRoot::LocalMachine, b.key, u"CurrentVersion", b.version);
    reg.SetString(RegRoot::LocalMachine, std::u16string(b.key) + u"\\" + b.version + u"\\Main",
                  u"Install Directory", plat::Utf8ToU16(dir));
    plat::MakeDirs(dir + "/extensions");
    if (b.extension) WriteFileBytes(dir + "/extensions/lectavo-reader@tarn.software", "");
    EXPECT_EQ(CIntegr::GetState(b.target, u""), b.state);
  }
  EXPECT_EQ(CIntegr::GetHostVersion(kIntegrFirefox), u"1.0.7");
  // Office 12 installed in a folder without Word: the Word host is missing.
  reg.SetString(RegRoot::LocalMachine, u"Software\\Microsoft\\Office\\12.0\\Outlook\\InstallRoot", u"Path",
                plat::Utf8ToU16(dir_ / "office/"));
  plat::MakeDirs(dir_ / "office");
  WriteFileBytes(dir_ / "office/outlook.exe", "");
  EXPECT_EQ(CIntegr::GetState(kIntegrWord, u""), kIntegrHostMissing);
  EXPECT_EQ(CIntegr::GetState(kIntegrOutlook, u""), kIntegrNotInstalled);
  EXPECT_EQ(CIntegr::GetState(kIntegrSendTo, u""), kIntegrNotInstalled);
  plat::MakeDirs(plat::DirName(SendToTracePath()));
  WriteFileBytes(SendToTracePath(), "#!/bin/sh\n");
  EXPECT_EQ(CIntegr::GetState(kIntegrSendTo, u""), kIntegrInstalled);
  plat::MakeDirs(plat::DirName(ShellVerbTracePath(true)));
  WriteFileBytes(ShellVerbTracePath(true), "[Desktop Entry]\nX-Lectavo-Extensions=doc;RTF\n");
  EXPECT_EQ(CIntegr::GetState(kIntegrShellMenu, u"txt;rtf"), kIntegrInstalled);
  EXPECT_EQ(CIntegr::GetState(kIntegrShellMenu, u"txt"), kIntegrNotInstalled);
  EXPECT_EQ(CIntegr::GetState(8, u""), kIntegrHostMissing);

  CIntegrationPageModel page(params_);
  page.Build();
  const IntegrationRow& word = page.Rows()[RowOfType(page, kIntegrWord + 1)];
  EXPECT_FALSE(word.enabled);
  const IntegrationRow& firefox = page.Rows()[RowOfType(page, kIntegrFirefox + 1)];
  EXPECT_FALSE(firefox.enabled);
  EXPECT_FALSE(firefox.checked);
  page.SetChecked(word.row, true);  // a greyed row cannot change
  EXPECT_EQ(page.Requests().targets[kIntegrWord], -1);
}

// Word, Outlook, Outlook Express and Internet Explorer do not exist here:
// their rows are greyed and say so, whatever a probe of their Windows keys
// finds; a greyed browser row says the browser was not found.
TEST_F(IntegrationPageTest, GreyedRowsSayWhyTheyAreGreyed) {
  plat::Registry& reg = plat::Registry::Default();
  reg.SetString(RegRoot::CurrentUser, u"Software\\Nektra\\OEAPI\\Plugins", u"LectavoOE", u"1");
  reg.SetString(RegRoot::LocalMachine, u"Software\\Microsoft\\Office\\12.0\\Outlook\\InstallRoot", u"Path",
                plat::Utf8ToU16(dir_ / "office/"));
  plat::MakeDirs(dir_ / "office");
  WriteFileBytes(dir_ / "office/outlook.exe", "");
  const struct {
    const char* pack;
    const char* notHere;  // what a Windows-only row says
    const char* notFound;
  } languages[] = {{"english", "not available on this system", "Firefox was not found on this system"},
                   {"polish", "niedostępn", "Nie znaleziono programu Firefox"}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.pack);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", l.pack);
    CIntegrationPageModel page(params_);
    page.Build();
    for (int target : {kIntegrWord, kIntegrOutlook, kIntegrOutlookExpress, kIntegrInternetExplorer}) {
      const IntegrationRow& row = page.Rows()[RowOfType(page, target + 1)];
      EXPECT_FALSE(row.enabled) << target;
      EXPECT_FALSE(row.checked) << target;
      EXPECT_NE(plat::U16ToUtf8(row.description).find(l.notHere), std::string::npos)
          << target << ": " << plat::U16ToUtf8(row.description);
      EXPECT_FALSE(page.SetChecked(row.row, true)) << target;
    }
    const IntegrationRow& firefox = page.Rows()[RowOfType(page, kIntegrFirefox + 1)];
    EXPECT_FALSE(firefox.enabled);
    EXPECT_NE(plat::U16ToUtf8(firefox.description).find(l.notFound), std::string::npos)
        << plat::U16ToUtf8(firefox.description);
    // Rows that can be changed carry no such reason.
    const IntegrationRow& sendTo = page.Rows()[RowOfType(page, kIntegrSendTo + 1)];
    EXPECT_TRUE(sendTo.enabled);
    EXPECT_EQ(sendTo.description.find(u'\n'), std::u16string::npos);
  }
}

// A browser that is there, but an installation without the extension the
// pointer file would name: its row is greyed and says the add-in is not
// available on this system, as the Windows-only rows do.
TEST_F(IntegrationPageTest, ABrowserExtensionTheInstallationDoesNotShipIsNotAvailable) {
  ScopedEnv home("HOME", dir_.path());
  plat::MakeDirs(dir_ / ".mozilla/firefox");
  plat::MakeDirs(dir_ / ".thunderbird");
  const struct {
    const char* pack;
    const char* firefox;
    const char* thunderbird;
  } languages[] = {{"english", "Read web pages aloud from Firefox (not available on this system).",
                    "Read e-mail aloud from Thunderbird (not available on this system)."},
                   {"polish", "Czytanie stron WWW z przeglądarki Firefox (niedostępne w tym systemie).",
                    "Czytanie poczty z programu Thunderbird (niedostępne w tym systemie)."}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.pack);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", l.pack);
    for (bool shipped : {true, false}) {
      OptionsDialogParams params = params_;
      if (!shipped) params.programDir = dir_ / "bare program";
      CIntegrationPageModel page(params);
      page.Build();
      for (const auto& [target, text] :
           {std::pair{kIntegrFirefox, l.firefox}, {kIntegrThunderbird, l.thunderbird}}) {
        const IntegrationRow& row = page.Rows()[RowOfType(page, target + 1)];
        EXPECT_EQ(row.enabled, shipped) << target;
        EXPECT_EQ(plat::U16ToUtf8(row.description) == text, !shipped) << plat::U16ToUtf8(row.description);
        EXPECT_EQ(page.SetChecked(row.row, true), shipped) << target;
      }
    }
  }
}

TEST_F(IntegrationPageTest, EachApplyRequestsOnlyItsOwnChanges) {
  InstallTool(0);
  CIntegrationPageModel page(params_);
  page.Build();
  const int sendTo = RowOfType(page, kIntegrSendTo + 1), firefox = RowOfType(page, kIntegrFirefox + 1),
            shell = RowOfType(page, kIntegrShellMenu + 1);
  page.SetChecked(sendTo, true);
  page.SetChecked(sendTo, false);  // ticked and cleared: still a change, to remove
  page.SetChecked(shell, true);
  const IntegrationRequest r = page.Requests();
  EXPECT_EQ(r.targets[kIntegrSendTo], 0);
  EXPECT_EQ(r.targets[kIntegrShellMenu], 1);
  EXPECT_EQ(r.targets[kIntegrFirefox], -1);
  (void)firefox;
  ASSERT_TRUE(page.Apply());
  // The second apply with nothing changed runs nothing.
  ASSERT_TRUE(page.Apply());
  EXPECT_EQ(ReadFileBytes(dir_ / "calls.txt"), "-i -l txt;rtf -u -s\n-i -l txt;rtf -u -s\n");
  for (int t = 0; t < kIntegrTargetCount; ++t) EXPECT_EQ(page.Requests().targets[t], -1);
}

TEST_F(IntegrationPageTest, ARefusedApplyRestoresEveryBox) {
  InstallTool(4);
  CIntegrationPageModel page(params_);
  page.Build();
  const int sendTo = RowOfType(page, kIntegrSendTo + 1), shell = RowOfType(page, kIntegrShellMenu + 1);
  page.SetChecked(sendTo, true);
  page.SetChecked(shell, true);
  EXPECT_FALSE(page.Apply());
  ASSERT_EQ(prompts_.Texts().size(), 1u);
  EXPECT_NE(prompts_.Texts()[0].find("code 4"), std::string::npos);
  EXPECT_FALSE(page.Rows()[sendTo].checked);
  EXPECT_FALSE(page.Rows()[shell].checked);
  for (int t = 0; t < kIntegrTargetCount; ++t) EXPECT_EQ(page.Requests().targets[t], -1);
}

// The tool would hang for ten minutes: one waited for would hold the test
// far past an event's deadline.
TEST_F(IntegrationPageTest, AHungToolIsStoppedAfterTheTimeOutWhileTheCallerIsServed) {
  InstallTool(0, "exec sleep 600\n");
  CIntegr integr;
  integr.Request().targets[kIntegrSendTo] = 1;
  int served = 0, code = 0;
  std::u16string caption, text;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(integr.Apply(
      params_.programDir, u"", &code, &caption, &text, [&] { ++served; }, std::chrono::milliseconds(400)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, plat::test::kEventDeadline)
      << "the tool was waited for";
  EXPECT_GE(served, 3);
  EXPECT_NE(plat::U16ToUtf8(text).find("did not end in time"), std::string::npos);
}

// Apply is offered only while the page has a change: a greyed row takes no
// click, a successful apply and a refused one both leave nothing pending.
TEST_F(IntegrationPageTest, ThePageIsModifiedOnlyWhileItHasAChange) {
  // The tool leaves its SendTo script, as the real one does.
  InstallTool(0, "mkdir -p '" + plat::DirName(SendToTracePath()) + "' && : >'" + SendToTracePath() + "'\n");
  CIntegrationPageModel page(params_);
  page.Build();
  const int word = RowOfType(page, kIntegrWord + 1), sendTo = RowOfType(page, kIntegrSendTo + 1),
            shell = RowOfType(page, kIntegrShellMenu + 1);
  EXPECT_FALSE(page.Modified());
  EXPECT_FALSE(page.SetChecked(word, true)) << "Word is not installed: its row is greyed";
  EXPECT_FALSE(page.Modified());
  EXPECT_TRUE(page.SetChecked(sendTo, true));
  EXPECT_TRUE(page.Modified());
  ASSERT_TRUE(page.Apply());
  EXPECT_FALSE(page.Modified());
  InstallTool(4);
  EXPECT_TRUE(page.SetChecked(shell, true));
  EXPECT_TRUE(page.Modified());
  EXPECT_FALSE(page.Apply());
  EXPECT_FALSE(page.Modified()) << "the boxes are back to their saved state";
  EXPECT_TRUE(page.Rows()[sendTo].checked) << "the earlier successful apply stays";
}

// After an apply the rows show what the tool left, found as the page finds
// it when it opens: a tool that reports success but made nothing leaves the
// box cleared.
TEST_F(IntegrationPageTest, AfterAnApplyTheRowsShowWhatTheToolLeft) {
  InstallTool(0, "mkdir -p '" + plat::DirName(SendToTracePath()) + "' && : >'" + SendToTracePath() + "'\n");
  CIntegrationPageModel page(params_);
  page.Build();
  const int sendTo = RowOfType(page, kIntegrSendTo + 1), shell = RowOfType(page, kIntegrShellMenu + 1);
  page.SetChecked(sendTo, true);
  page.SetChecked(shell, true);
  ASSERT_TRUE(page.Apply());
  EXPECT_TRUE(page.Rows()[sendTo].checked);
  EXPECT_FALSE(page.Rows()[shell].checked) << "no file actions were made";
}

// A tool that is missing (both, or the second after the first ran) or cannot
// be run is a failure: the user is told which tool, and every box returns to
// its saved state so nothing claims a change that was not made.
TEST_F(IntegrationPageTest, AToolThatIsNotInstalledIsReportedAndEveryBoxRestored) {
  const struct Case {
    const char* what;
    std::vector<const char*> present;
    mode_t mode;
    const char* missing;  // the tool named to the user
    bool firstRan;
  } cases[] = {
      {"no tool at all", {}, 0755, "integr/LecIntegrUser", false},
      {"only the user's tool", {"LecIntegrUser"}, 0755, "integr/LecIntegr", true},
      {"tools that cannot be run", {"LecIntegrUser", "LecIntegr"}, 0644, "integr/LecIntegrUser", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string program = dir_ / ("program" + std::to_string(++n));
    const std::string calls = program + "/calls.txt";
    plat::MakeDirs(program + "/integr");
    for (const char* name : c.present) {
      const std::string path = program + "/integr/" + name;
      WriteFileBytes(path, "#!/bin/sh\necho \"$@\" >> \"" + calls + "\"\n");
      chmod(path.c_str(), c.mode);
    }
    params_.programDir = program;
    prompts_.Clear();
    CIntegrationPageModel page(params_);
    page.Build();
    const int sendTo = RowOfType(page, kIntegrSendTo + 1), shell = RowOfType(page, kIntegrShellMenu + 1);
    ASSERT_FALSE(page.Rows()[sendTo].checked);
    ASSERT_TRUE(page.SetChecked(sendTo, true));
    ASSERT_TRUE(page.SetChecked(shell, true));
    EXPECT_FALSE(page.Apply());
    const std::vector<std::string> texts = prompts_.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("not installed"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(program + "/" + c.missing), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].substr(texts[0].size() - std::strlen(c.missing)), c.missing);
    EXPECT_EQ(!ReadFileBytes(calls).empty(), c.firstRan);
    EXPECT_FALSE(page.Rows()[sendTo].checked);
    EXPECT_FALSE(page.Rows()[shell].checked);
    EXPECT_FALSE(page.Modified());
    for (int t = 0; t < kIntegrTargetCount; ++t) EXPECT_EQ(page.Requests().targets[t], -1);
  }
}
