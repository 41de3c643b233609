// The main window's page over the real engine: the page of the staged resource libraries with its
// ids and texts in every language, the status table of the updates panel, the voice rows, the
// prompts with the settings and the real start-at-logon entry, the offer list's ticks and totals,
// and the download progress.
#include "center/ui/forms/main_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "center/app/configuration.h"
#include "center/app/framework/exceptions.h"
#include "center/app/framework/locales.h"
#include "center/app/framework/text.h"
#include "center/app/framework/xml_object.h"
#include "center/app/update/service_replies.h"
#include "center/app/update/update_contract.h"
#include "center/ui/forms/tests/fake_main_window_services.h"
#include "center/ui/host/html_host.h"
#include "center/ui/phrases.h"
#include "center/ui/resource_manager.h"
#include "center/ui/tests/staged_resources.h"

namespace center {
namespace {

using test::FakeMainWindowServices;
using test::Prod;
using test::Reply;

namespace fs = std::filesystem;

// Drives MainPage over the real layout engine, with FakeMainWindowServices in place of the
// program. A page test typically sets fields of the fake, calls refresh() or hands an event to
// handleEvent, then checks element states, styles, markup and the calls recorded. The fixture
// makes a view for each test, loads and translates the page, and replaces the progress timer with
// a number. UpdateStatusFor and ProgressPercent are checked from tables without a page. Reading
// the markup of a missing element gives an empty string, so a search in it fails an expectation
// instead of crashing.
std::u16string Text(HELEMENT he) {
  const uint8_t* html = nullptr;
  if (!he || HTMLayoutGetElementHtml(he, &html, 0) != HLDOM_OK || !html) return {};
  return ToWide(reinterpret_cast<const char*>(html), TextEncoding::kUtf8);
}

// The parameter is the LANGID of the interface language, chosen before the page is loaded so that
// its texts come out in that language.
class MainPageTest : public ::testing::TestWithParam<uint16_t> {
 protected:
  void SetUp() override {
    test::SelectStagedLanguage(resources_, GetParam());
    // A fatal failure in a helper returns only from the helper, so SetUp has to look for it and
    // stop before it loads a page without resources.
    if (HasFatalFailure()) return;
    // The process id keeps test processes running side by side apart. Tests within one process
    // share the path, which is why the folder is emptied before use as well as afterwards.
    config_ = fs::temp_directory_path() / ("main_page_test_" + std::to_string(getpid()));
    fs::remove_all(config_);
    fs::create_directories(config_);
    // The start-at-logon entry is kept under the configuration folder, so this keeps the tests
    // away from the entry of the user who runs them.
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    host_.attachView(view_);
    host_.loadHtmlResource(kMainPageName, resources_.neutralModule().get());
    // Has to follow the load, because it fills in the elements of the document just loaded.
    page_.translatePage();
    // timer_ keeps the last request: the interval in milliseconds after a start, -1 after a stop,
    // and 0 while the page has asked for neither.
    page_.startProgressTimer = [this](unsigned ms) { timer_ = static_cast<int>(ms); };
    page_.stopProgressTimer = [this] { timer_ = -1; };
  }
  void TearDown() override {
    // The host lets go of the view before it is destroyed, so it is not left holding a dead
    // handle.
    host_.attachView(nullptr);
    HTMLayoutDestroyView(view_);
    fs::remove_all(config_);
  }
  HELEMENT byId(const std::u16string& id) {
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(view_, &root);
    return FindElementById(root, id);
  }
  unsigned state(const std::u16string& id) { return stateOf(byId(id)); }
  // Starts from 0, so an element whose state cannot be read looks unticked and enabled.
  static unsigned stateOf(HELEMENT he) {
    unsigned s = 0;
    HTMLayoutGetElementState(he, &s);
    return s;
  }
  // The header row counts too: a list with three voices has four children, and child 1 is the
  // first voice.
  unsigned children(const std::u16string& id) {
    unsigned n = 0;
    HTMLayoutGetChildrenCount(byId(id), &n);
    return n;
  }
  HELEMENT child(const std::u16string& id, unsigned i) {
    HELEMENT c = nullptr;
    HTMLayoutGetNthChild(byId(id), i, &c);
    return c;
  }
  std::u16string attribute(HELEMENT he, const char* name) {
    const char16_t* v = nullptr;
    HTMLayoutGetAttributeByName(he, name, &v);
    return v ? v : u"";
  }
  std::u16string style(const std::u16string& id, const char* name) {
    const char16_t* v = nullptr;
    HTMLayoutGetStyleAttribute(byId(id), name, &v);
    return v ? v : u"";
  }
  // An event of the page as the engine hands it to the window's handler.
  bool send(const std::u16string& id, unsigned cmd) { return sendTo(byId(id), cmd); }
  // Calls the page's handler directly instead of going through the engine, so a disabled button
  // still gets its click here. The result tells whether the page consumed the event.
  bool sendTo(HELEMENT he, unsigned cmd) {
    BEHAVIOR_EVENT_PARAMS p{cmd, he, he, 0};
    return page_.handleEvent(he, p);
  }
  // Sets one bit and leaves the element's other states alone. The page is not told: a test that
  // wants a reaction sends BUTTON_STATE_CHANGED afterwards, as flip does.
  void setBox(HELEMENT he, bool on) {
    HTMLayoutSetElementState(he, on ? unsigned(STATE_CHECKED) : 0u, on ? 0u : unsigned(STATE_CHECKED), 0);
  }
  // The user flips a check box: its state and then the state-changed event.
  void flip(const std::u16string& id, bool on) {
    setBox(byId(id), on);
    send(id, BUTTON_STATE_CHANGED);
  }
  // The check box is three first-child steps below its row. Row 0 is the header, so offers start
  // at 1.
  HELEMENT rowBox(unsigned row) {
    HELEMENT he = child(u"productUpdateList", row);
    for (int i = 0; i < 3 && he; ++i) {
      HELEMENT c = nullptr;
      HTMLayoutGetNthChild(he, 0, &c);
      he = c;
    }
    return he;
  }
  std::u16string tr(const char16_t* phrase) { return resources_.translate(phrase); }
  // The expectation makes an unreadable entry fail the test, so the starting value of `mode`
  // cannot pass for a stored one.
  AutorunMode autorun() {
    AutorunMode mode = kAutorunStealth;
    EXPECT_TRUE(GetAutorun(mode));
    return mode;
  }

  // The order of these members matters: services_ keeps a reference to resources_, and page_ is
  // built from view_ and services_, so each has to be declared before the member that uses it.
  LocaleRegistry locales_;
  ResourceManager resources_;
  fs::path config_;
  HLVIEW view_ = HTMLayoutCreateView();
  CHTMLayoutHost host_;
  FakeMainWindowServices services_{resources_};
  MainPage page_{view_, services_};
  int timer_ = 0;
};

// English only: the checks that do not depend on the language.
class MainPageLogic : public MainPageTest {};
INSTANTIATE_TEST_SUITE_P(English, MainPageLogic, ::testing::Values(1033));
// The LANGIDs of en-US, pl-PL, ro-RO and ja-JP, the four languages the page offers as
// uiLanguageOption elements.
INSTANTIATE_TEST_SUITE_P(Languages, MainPageTest, ::testing::Values(1033, 1045, 1048, 1041));

TEST_P(MainPageTest, PageHoldsEveryIdAndEveryTextInTheLanguage) {
  for (const char16_t* id : {u"voicesPanelButton",
                             u"settingsPanelButton",
                             u"updatesPanelButton",
                             u"voiceStatus",
                             u"voiceList",
                             u"wantAutoUpdates",
                             u"wantTrayIcon",
                             u"uiLanguage",
                             u"uiLanguageOption-en-US",
                             u"uiLanguageOption-pl-PL",
                             u"uiLanguageOption-ro-RO",
                             u"uiLanguageOption-ja-JP",
                             u"changeUILanguage",
                             u"activateKalemoPlayer",
                             u"modalOverlay",
                             u"wantAutoUpdateChangePromptBox",
                             u"wantTrayIconChangePromptBox",
                             u"yesForWantAutoUpdateChange",
                             u"noForWantAutoUpdateChange",
                             u"yesForWantTrayIconChange",
                             u"noForWantTrayIconChange",
                             u"minimizeButton",
                             u"closeButton",
                             u"makerSiteLinkContainer",
                             u"updatesStatusBar",
                             u"updatesAvailableSubPanel",
                             u"updatesDownloadSubPanel",
                             u"productUpdateList",
                             u"totalDownloadSizeValueLabel",
                             u"downloadSelectedUpdates",
                             u"downloadProgressBar",
                             u"downloadProgressPercentage",
                             u"downloadProgressDetails",
                             u"updatesNote",
                             u"retryDownload",
                             u"cancelDownload"})
    EXPECT_NE(byId(id), nullptr) << ToNarrow(id, TextEncoding::kUtf8);
  // Both lists start with their header row alone.
  EXPECT_EQ(children(u"voiceList"), 1u);
  EXPECT_EQ(children(u"productUpdateList"), 1u);
  // Every text the page names has a translation in this language (a missing one shows its name).
  HELEMENT root = nullptr;
  // The walk covers the whole loaded document, so a text newly added to the page is checked
  // without a change here.
  HTMLayoutGetRootElement(view_, &root);
  std::vector<std::u16string> missing;
  // The engine takes a plain function pointer, so the callback cannot capture anything and gets
  // what it needs through this struct.
  struct Walk {
    ResourceManager* resources;
    std::vector<std::u16string>* missing;
  } walk{&resources_, &missing};
  HTMLayoutVisitElements(
      root, nullptr, "tr", nullptr,
      [](HELEMENT he, void* param) -> int {
        auto* w = static_cast<Walk*>(param);
        const char16_t* phrase = nullptr;
        HTMLayoutGetAttributeByName(he, "tr", &phrase);
        // Both signs of a gap are caught: an empty translation, and the phrase name handed back in
        // place of a text.
        if (w->resources->translate(phrase).empty() || w->resources->translate(phrase) == phrase)
          w->missing->push_back(phrase);
        // Returning 0 lets the visit go on, so all gaps are gathered before the check.
        return 0;
      },
      &walk, 0);
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(missing.empty()) << ToNarrow(missing.front(), TextEncoding::kUtf8);
  EXPECT_EQ(Text(byId(u"closeButton")).empty(), false);
}

struct StatusCase {
  InstallState install;
  CheckState check;
  CheckResult result;
  bool changes;
  const char16_t* phrase;
  int icon;
  const char16_t* subPanel;
  int action;
};

// The rows fix which state wins. A result left from an earlier check counts for nothing until the
// check is Finished, so Checking with NoUpdates still shows the hourglass. Any install state past
// Idle hides the check: ReadyToInstall during a check offers the installation. Finished without a
// result, and an install state outside the enum such as 9, leave the panel as it is.
TEST(UpdateStatusTable, EveryStateHasItsLineIconSubPanelAndAction) {
  using I = InstallState;
  using C = CheckState;
  using R = CheckResult;
  namespace p = phrases;
  const StatusCase cases[] = {
      {I::Idle, C::NotStarted, R::None, true, p::kStatusClickToCheck, 0, u"", 1},
      {I::Idle, C::NotStarted, R::UpdatesAvailable, true, p::kStatusClickToCheck, 0, u"", 1},
      {I::Idle, C::Checking, R::NoUpdates, true, p::kStatusChecking, 4, u"", 0},
      {I::Idle, C::ConnectionFailed, R::ConnectionProblem, true, p::kStatusFailedConnection, 3, u"", 1},
      {I::Idle, C::Finished, R::Failed, true, p::kStatusFailed, 3, u"", 1},
      {I::Idle, C::Finished, R::ServiceError, true, nullptr, 3, u"", 1},
      {I::Idle, C::Finished, R::NoUpdates, true, p::kStatusUnavailable, 1, u"", 1},
      {I::Idle, C::Finished, R::UpdatesAvailable, true, p::kStatusAvailable, 5, u"updatesAvailableSubPanel",
       1},
      {I::Idle, C::Finished, R::None, false, nullptr, 0, u"", 0},
      {I::Idle, C::Checking, R::None, true, p::kStatusChecking, 4, u"", 0},
      {I::Downloading, C::Finished, R::UpdatesAvailable, true, p::kStatusDownloading, 5,
       u"updatesDownloadSubPanel", 0},
      {I::ReadyToInstall, C::Checking, R::None, true, p::kStatusClickToExecute, 6, u"", 2},
      {I::Installing, C::NotStarted, R::Failed, true, p::kStatusExecuting, 6, u"", 0},
      {static_cast<I>(9), C::Finished, R::NoUpdates, false, nullptr, 0, u"", 0},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "install " << int(c.install) << " check " << int(c.check) << " result "
                                    << int(c.result));
    const UpdateStatusRow row = UpdateStatusFor(c.install, c.check, c.result);
    EXPECT_EQ(row.changes, c.changes);
    // Without a change the caller keeps what is on the panel, so the other columns have no meaning
    // and are not compared.
    if (!c.changes) continue;
    // A null phrase means the reply's own message. It is swapped for a marker because a string
    // cannot be built from null.
    EXPECT_EQ(row.phrase ? std::u16string(row.phrase) : u"(reply)",
              c.phrase ? std::u16string(c.phrase) : u"(reply)");
    EXPECT_EQ(row.icon, c.icon);
    EXPECT_EQ(std::u16string(row.subPanel), c.subPanel);
    EXPECT_EQ(row.action, c.action);
  }
}

TEST(DownloadProgress, PercentIsWholeAndAZeroTotalGivesZero) {
  // Fractions are cut, not rounded: 199 of 200 is 99.5 and gives 99, so 100 appears only when
  // everything has arrived. A total of 0 or -5 counts as one byte, which makes 1 of 0 give 100 and
  // avoids dividing by zero. The last row, 3 of 6 shifted left by 40, needs arithmetic wider than
  // 32 bits.
  const struct {
    int64_t received, total;
    int percent;
  } cases[] = {{0, 0, 0},
               {0, -5, 0},
               {1, 0, 100},
               {50, 200, 25},
               {199, 200, 99},
               {200, 200, 100},
               {int64_t{3} << 40, int64_t{6} << 40, 50}};
  for (const auto& c : cases)
    EXPECT_EQ(ProgressPercent(c.received, c.total), c.percent) << c.received << "/" << c.total;
}

TEST_P(MainPageLogic, VoiceRowsSortedEscapedAndRebuiltWithTheHeaderKept) {
  // The voices are given out of order. Sorting by language code puts the empty code first, then
  // PL, then RO; sorting by name would have put Agata first. The name with markup and a ready-made
  // entity shows whether it is escaped exactly once.
  services_.voices = {
      {u"V_RO", u"Ioana", u"RO"}, {u"V_PL", u"Agata <b>&amp;", u"PL"}, {u"V_X", u"Plain", u""}};
  page_.refresh();
  page_.refresh();  // a second refresh replaces the rows
  // One header and three voices. Six voice rows would mean that the second refresh had added to
  // the first.
  ASSERT_EQ(children(u"voiceList"), 4u);
  EXPECT_EQ(attribute(child(u"voiceList", 1), "voice"), u"V_X");
  EXPECT_EQ(attribute(child(u"voiceList", 2), "voice"), u"V_PL");
  EXPECT_EQ(attribute(child(u"voiceList", 3), "voice"), u"V_RO");
  const std::u16string pl = Text(child(u"voiceList", 2));
  EXPECT_NE(pl.find(u"res:FLAG-PL.IMAGE"), std::u16string::npos);
  // The name's own "&amp;" has to become "&amp;amp;", otherwise the user would see a bare
  // ampersand instead of what the product is called.
  EXPECT_NE(pl.find(u"&lt;b&gt;&amp;amp;"), std::u16string::npos) << "the name went in as markup";
  // A voice without a language code gets no flag picture, so the page asks for no resource with an
  // incomplete name.
  EXPECT_EQ(Text(child(u"voiceList", 1)).find(u"FLAG"), std::u16string::npos);
  EXPECT_NE(Text(byId(u"voiceStatus")).find(u"OkSign"), std::u16string::npos);
  send(u"voiceStatus", BUTTON_CLICK);
  // With voices installed the voice status has nothing to offer, so its click opens no link. Once
  // the list is empty the same click leads to the voices page.
  EXPECT_TRUE(services_.links.empty());

  // The products changed: no voices left.
  services_.voices.clear();
  page_.refresh();
  EXPECT_EQ(children(u"voiceList"), 1u);
  EXPECT_NE(Text(byId(u"voiceStatus")).find(u"WarningSign"), std::u16string::npos);
  send(u"voiceStatus", BUTTON_CLICK);
  EXPECT_EQ(services_.links, (std::vector<std::u16string>{tr(phrases::kLinksKalemoVoices)}));
}

TEST_P(MainPageLogic, EventTable) {
  HELEMENT link = byId(u"makerSiteLinkContainer");
  // The container holds the link as its first child, and the click's target is the link itself.
  HTMLayoutGetNthChild(link, 0, &link);
  // Every link click is consumed while sinking; only "_blank" ones open, "tr:" ones translated.
  EXPECT_TRUE(sendTo(link, HYPERLINK_CLICK | SINKING));
  EXPECT_EQ(services_.links, (std::vector<std::u16string>{tr(phrases::kLinksKalemo)}));
  HTMLayoutSetAttributeByName(link, "target", u"_self");
  // A "_self" link is consumed without being opened, so the engine cannot navigate away from the
  // page. The count of links below stays at 1.
  EXPECT_TRUE(sendTo(link, HYPERLINK_CLICK | SINKING));
  HTMLayoutSetAttributeByName(link, "target", u"_blank");
  EXPECT_FALSE(sendTo(link, HYPERLINK_CLICK));  // not the sinking phase
  EXPECT_EQ(services_.links.size(), 1u);

  int minimized = 0, closed = 0;
  page_.minimize = [&] { ++minimized; };
  page_.close = [&] { ++closed; };
  // The page acts on these clicks but returns false, so the event stays unconsumed and other
  // handlers can still see it.
  EXPECT_FALSE(send(u"minimizeButton", BUTTON_CLICK));
  EXPECT_FALSE(send(u"closeButton", BUTTON_CLICK));
  EXPECT_FALSE(send(u"activateKalemoPlayer", BUTTON_CLICK));
  // The handler has to look at the kind of event and not just the id: this one must not raise
  // `closed` to 2.
  EXPECT_FALSE(send(u"closeButton", BUTTON_STATE_CHANGED));  // another event of the same element
  EXPECT_EQ(minimized, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(services_.playerStarts, 1);

  // The player button follows the installation.
  page_.refresh();
  EXPECT_TRUE(state(u"activateKalemoPlayer") & STATE_DISABLED);
  services_.player = true;
  page_.refresh();
  EXPECT_FALSE(state(u"activateKalemoPlayer") & STATE_DISABLED);
}

TEST_P(MainPageLogic, LanguageChoiceAppliesOnlyAnotherLanguage) {
  page_.refresh();
  EXPECT_TRUE(state(u"uiLanguageOption-en-US") & STATE_CHECKED);
  // English is both ticked and in effect, so the button has nothing to ask for.
  send(u"changeUILanguage", BUTTON_CLICK);
  EXPECT_TRUE(services_.requested.empty()) << "the current language was asked for again";
  setBox(byId(u"uiLanguageOption-ja-JP"), true);
  send(u"uiLanguageOption-ja-JP", BUTTON_STATE_CHANGED);
  // A refresh while the choice waits for the button (an update check's news, the products) keeps
  // it, ticked as the user left it.
  page_.refresh();
  EXPECT_TRUE(state(u"uiLanguageOption-ja-JP") & STATE_CHECKED);
  send(u"changeUILanguage", BUTTON_CLICK);
  // Exactly one request, for the ticked Japanese; the earlier click on the current language left
  // no trace.
  EXPECT_EQ(services_.requested, (std::vector<uint16_t>{1041}));

  // The new page: the prompt closed, the settings panel asked for.
  page_.showPrompt(u"wantTrayIconChangePromptBox");
  int reloads = 0;
  page_.onLanguageChanged([&] {
    ++reloads;
    host_.loadHtmlResource(kMainPageName, resources_.neutralModule().get());
  });
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(page_.openPrompt().empty());
  EXPECT_NE(Text(byId(u"settingsPanelButton")), u"");
  // The choice of panel takes effect through a posted event, so the queue has to run before the
  // button's state is read.
  HTMLayoutDoPostedEvents(view_);
  EXPECT_TRUE(state(u"settingsPanelButton") & STATE_CURRENT);
}

TEST_P(MainPageLogic, PromptsGuardSwitchingOffAndTheStartEntryStaysOff) {
  // Gives the page a known entry to read: the first refresh is expected to show the tray icon as
  // wanted.
  ASSERT_TRUE(SetAutorun(kAutorunSilent));
  page_.refresh();
  EXPECT_TRUE(state(u"wantAutoUpdates") & STATE_CHECKED);
  EXPECT_TRUE(state(u"wantTrayIcon") & STATE_CHECKED);

  // Unticking asks first and changes nothing; "no" ticks the box again.
  flip(u"wantAutoUpdates", false);
  EXPECT_EQ(page_.openPrompt(), u"wantAutoUpdateChangePromptBox");
  EXPECT_EQ(style(u"modalOverlay", "visibility"), u"visible");
  EXPECT_EQ(style(u"wantAutoUpdateChangePromptBox", "display"), u"block");
  EXPECT_EQ(style(u"wantTrayIconChangePromptBox", "display"), u"none");
  // Counts writes instead of reading the flag, which would still be true even if the page had
  // stored the old value again.
  EXPECT_EQ(services_.autoCheckWrites, 0);
  send(u"noForWantAutoUpdateChange", BUTTON_CLICK);
  EXPECT_TRUE(page_.openPrompt().empty());
  EXPECT_EQ(style(u"modalOverlay", "visibility"), u"hidden");
  EXPECT_TRUE(state(u"wantAutoUpdates") & STATE_CHECKED);
  EXPECT_TRUE(services_.autoChecks);

  // "Yes" stores it: the entry starts the program quietly while the icon is wanted.
  flip(u"wantAutoUpdates", false);
  // The stored entry follows both choices. Icon wanted: silent, with or without checks. Neither
  // wanted: no entry. Checks without the icon: stealth. The steps below go through these in turn.
  send(u"yesForWantAutoUpdateChange", BUTTON_CLICK);
  EXPECT_FALSE(services_.autoChecks);
  EXPECT_FALSE(state(u"wantAutoUpdates") & STATE_CHECKED);
  EXPECT_EQ(autorun(), kAutorunSilent);

  // The icon off too: no start entry, and it stays off when the settings are read again.
  flip(u"wantTrayIcon", false);
  EXPECT_EQ(page_.openPrompt(), u"wantTrayIconChangePromptBox");
  send(u"yesForWantTrayIconChange", BUTTON_CLICK);
  EXPECT_FALSE(services_.trayIcon);
  EXPECT_EQ(autorun(), kAutorunNone);
  // Reading the settings must not take a missing entry for a broken one: a missing entry means
  // that the user switched both off, and putting back the default would undo that.
  page_.refresh();
  EXPECT_FALSE(state(u"wantTrayIcon") & STATE_CHECKED);
  EXPECT_EQ(autorun(), kAutorunNone);

  // Automatic checks back on without the icon: the entry starts the program unseen.
  flip(u"wantAutoUpdates", true);
  // Only switching off asks; ticking a box takes effect at once.
  EXPECT_TRUE(page_.openPrompt().empty());
  EXPECT_TRUE(services_.autoChecks);
  EXPECT_EQ(autorun(), kAutorunStealth);

  // An entry that cannot be read is replaced by the default.
  std::ofstream(AutostartEntryPath()) << "[Desktop Entry]\nExec=/usr/bin/other --x\n";
  page_.loadSettings();
  EXPECT_EQ(autorun(), kAutorunSilent);
  EXPECT_TRUE(state(u"wantTrayIcon") & STATE_CHECKED);
}

TEST_P(MainPageLogic, OfferListKeepsTicksAcrossRefreshesAndCountsTheTotal) {
  // Two offers of 1000 and 2000 bytes, the first installed and the second not. That covers both
  // ways to name a row, and a dash where there is no installed version. New offers start ticked,
  // so the total is 3000.
  services_.state = {InstallState::Idle, CheckState::Finished, CheckResult::UpdatesAvailable,
                     Reply(Prod("LECTAVO", "1.3.0") + Prod("VOICE_<X>", "2.0.1"), {1000, 2000})};
  page_.refresh();
  ASSERT_EQ(children(u"productUpdateList"), 3u);
  EXPECT_EQ(page_.activeSubPanel(), u"updatesAvailableSubPanel");
  EXPECT_EQ(attribute(byId(u"updatesAvailableSubPanel"), "class"), u"active");
  const std::u16string installed = Text(child(u"productUpdateList", 1));
  EXPECT_NE(installed.find(u"Lectavo &lt;Reader&gt;"), std::u16string::npos);
  EXPECT_NE(installed.find(u"1.2.3"), std::u16string::npos);
  EXPECT_NE(installed.find(u"1.3.0"), std::u16string::npos);
  const std::u16string missing = Text(child(u"productUpdateList", 2));
  EXPECT_NE(missing.find(u"VOICE_&lt;X&gt;"), std::u16string::npos) << "not installed: the label is the name";
  EXPECT_NE(missing.find(u"<td>-</td>"), std::u16string::npos);
  EXPECT_NE(missing.find(FormatByteSize(2000)), std::u16string::npos);
  EXPECT_EQ(Text(byId(u"totalDownloadSizeValueLabel")), FormatByteSize(3000));
  EXPECT_GT(services_.registered, 0);

  // The user unticks the first; a new reply brings one more offer, which comes in ticked.
  setBox(rowBox(1), false);
  // The tick alone changes nothing on screen. This event makes the page add up the ticked rows
  // again, leaving 2000 of the 3000.
  sendTo(rowBox(1), BUTTON_STATE_CHANGED);
  EXPECT_EQ(Text(byId(u"totalDownloadSizeValueLabel")), FormatByteSize(2000));
  // The new reply is a different object with one more product, so the rows are rebuilt and the
  // ticks have to be carried over by label. The first stays unticked, and the total is 2000 + 4000
  // = 6000.
  services_.state.reply =
      Reply(Prod("LECTAVO", "1.3.0") + Prod("VOICE_<X>", "2.0.1") + Prod("NEW", "1.0"), {1000, 2000, 4000});
  page_.refresh();
  ASSERT_EQ(children(u"productUpdateList"), 4u);
  EXPECT_FALSE(stateOf(rowBox(1)) & STATE_CHECKED);
  EXPECT_TRUE(stateOf(rowBox(2)) & STATE_CHECKED);
  EXPECT_TRUE(stateOf(rowBox(3)) & STATE_CHECKED);
  EXPECT_EQ(Text(byId(u"totalDownloadSizeValueLabel")), FormatByteSize(6000));

  send(u"downloadSelectedUpdates", BUTTON_CLICK);
  ASSERT_EQ(services_.approved.size(), 1u);
  // Unticked offers are passed on as false instead of being left out, so the update client learns
  // what was declined too.
  EXPECT_EQ(services_.approved[0],
            (std::map<std::u16string, bool>{{u"LECTAVO", false}, {u"VOICE_<X>", true}, {u"NEW", true}}));

  // Nothing ticked: the button is disabled and the total is nothing.
  for (unsigned row = 1; row <= 3; ++row) setBox(rowBox(row), false);
  // One event is enough for three changed boxes, because the page reads every row again instead of
  // adjusting the total by the box that changed.
  sendTo(rowBox(3), BUTTON_STATE_CHANGED);
  EXPECT_TRUE(state(u"downloadSelectedUpdates") & STATE_DISABLED);
  EXPECT_EQ(Text(byId(u"totalDownloadSizeValueLabel")), FormatByteSize(0));

  // A new check keeps the rows; the status line offers nothing to click while it runs.
  services_.state.check = CheckState::Checking;
  page_.refresh();
  EXPECT_EQ(children(u"productUpdateList"), 4u);
  EXPECT_TRUE(page_.activeSubPanel().empty());
  send(u"updatesStatusBar", BUTTON_CLICK);
  EXPECT_TRUE(services_.checks.empty());
}

TEST_P(MainPageLogic, StatusLineShowsTheServiceMessageAsTextAndItsClickFollowsTheState) {
  RegisterUpdateReaders();
  // The parser turns the entities into a real "<script>" in the message, so finding them in the
  // page's markup shows that the page escaped the text again.
  const std::string error = "<error><errno>5</errno><errmessage>Down &lt;script&gt;</errmessage></error>";
  services_.state = {InstallState::Idle, CheckState::Finished, CheckResult::ServiceError,
                     ReadXmlObject<ServiceUpdate>(ParseXml(MemoryView(error)), nullptr)};
  page_.refresh();
  const std::u16string status = Text(byId(u"updatesStatusBar"));
  EXPECT_NE(status.find(u"res:AbortSign.IMAGE"), std::u16string::npos);
  EXPECT_NE(status.find(u"Down &lt;script&gt;"), std::u16string::npos);
  send(u"updatesStatusBar", BUTTON_CLICK);
  // A check the user asks for is Invasive, unlike the NonInvasive one the window starts by itself.
  EXPECT_EQ(services_.checks, (std::vector<UpdateCheckFeedbackMode>{UpdateCheckFeedbackMode::Invasive}));

  services_.state = {InstallState::ReadyToInstall, CheckState::Finished, CheckResult::UpdatesAvailable,
                     nullptr};
  page_.refresh();
  EXPECT_NE(Text(byId(u"updatesStatusBar")).find(tr(phrases::kStatusClickToExecute)), std::u16string::npos);
  send(u"updatesStatusBar", BUTTON_CLICK);
  EXPECT_EQ(services_.executed, 1);
  // The count stays at 1: with an installation ready, the same click installs and does not also
  // start a check.
  EXPECT_EQ(services_.checks.size(), 1u);
}

TEST_P(MainPageLogic, DownloadProgressRunsOnlyWithItsSubPanel) {
  services_.state = {InstallState::Downloading, CheckState::Finished, CheckResult::UpdatesAvailable, nullptr};
  services_.received = 0;
  services_.total = 0;  // no sizes known yet
  page_.refresh();
  EXPECT_EQ(page_.activeSubPanel(), u"updatesDownloadSubPanel");
  // With 0 of 0 bytes the total counts as one byte, so the bar shows 0%.
  EXPECT_EQ(style(u"downloadProgressBar", "width"), u"0%");
  EXPECT_EQ(Text(byId(u"downloadProgressPercentage")), u"0%");
  // refresh() shows the first figures and also asks for the next update, so progress goes on
  // without further events.
  EXPECT_EQ(timer_, static_cast<int>(kProgressIntervalMs));

  services_.received = 3 * 1024 * 1024;
  services_.total = 4 * 1024 * 1024;
  page_.refreshDownloadProgress();
  // 3 MiB of 4 MiB is 75%, written as the bar's width.
  EXPECT_EQ(style(u"downloadProgressBar", "width"), u"75%");
  EXPECT_EQ(Text(byId(u"downloadProgressDetails")),
            FormatByteSize(services_.received) + u" / " + FormatByteSize(services_.total));

  services_.state.install = InstallState::ReadyToInstall;
  page_.refresh();
  EXPECT_TRUE(page_.activeSubPanel().empty());
  // Plays a timer that fires after the sub-panel has gone. The page has to stop the timer then,
  // not start it again.
  page_.refreshDownloadProgress();
  EXPECT_EQ(timer_, -1) << "the progress timer goes on without its sub-panel";
}

// What the update road's failures show: why a check failed, which download failed and why with a
// way to try again or to cancel at any time, and which installers failed.
TEST_P(MainPageLogic, HostileFailuresSayWhyAndOfferATryAgainAndACancel) {
  const struct {
    CheckResult result;
    CheckFailure failure;
    const char16_t* phrase;
  } checks[] = {
      {CheckResult::Failed, CheckFailure::ReplyTooLarge, phrases::kStatusReplyTooLarge},
      {CheckResult::ConnectionProblem, CheckFailure::TooSlow, phrases::kStatusTooSlow},
      {CheckResult::Failed, CheckFailure::InsecureInstaller, phrases::kStatusInsecureInstaller},
      {CheckResult::Failed, CheckFailure::InstallerTooLarge, phrases::kStatusInstallerTooLarge},
      {CheckResult::Failed, CheckFailure::None, phrases::kStatusFailed},
  };
  for (const auto& c : checks) {
    // The specific failure decides the text when there is one. With None the phrase for the result
    // is used, as the last row shows.
    services_.state = {InstallState::Idle, CheckState::Finished, c.result, nullptr, c.failure};
    page_.refresh();
    EXPECT_NE(Text(byId(u"updatesStatusBar")).find(tr(c.phrase)), std::u16string::npos) << int(c.failure);
    EXPECT_EQ(page_.statusBarAction(), kStatusBarCheck) << "a click checks again";
  }

  // The service's error document says why in its own words; without words, the check still says it failed.
  RegisterUpdateReaders();
  const struct {
    std::string document;
    std::u16string shown;
  } errors[] = {
      {"<error errno=\"5\" errmessage=\"\"/>", tr(phrases::kStatusFailed)},
      {"<error errno=\"5\" errmessage=\"Closed today\"/>", u"Closed today"},
  };
  for (const auto& e : errors) {
    services_.state = {InstallState::Idle, CheckState::Finished, CheckResult::ServiceError,
                       ReadXmlObject<ServiceUpdate>(ParseXml(MemoryView(e.document)), nullptr)};
    ASSERT_TRUE(services_.state.reply) << e.document;
    page_.refresh();
    const std::u16string status = Text(byId(u"updatesStatusBar"));
    // Matching the surrounding tags as well makes sure that the line holds this text and nothing
    // more.
    EXPECT_NE(status.find(u"<div>" + e.shown + u"</div>"), std::u16string::npos) << e.document;
    EXPECT_NE(status.find(u"res:AbortSign.IMAGE"), std::u16string::npos);
  }

  // A download that failed: its name, why, and the download panel's way to try again.
  services_.state = {InstallState::Downloading, CheckState::Finished, CheckResult::UpdatesAvailable, nullptr};
  page_.refresh();
  EXPECT_EQ(style(u"retryDownload", "display"), u"none") << "nothing to try again yet";
  EXPECT_EQ(page_.activeSubPanel(), u"updatesDownloadSubPanel");
  send(u"cancelDownload", BUTTON_CLICK);
  EXPECT_EQ(services_.cancels, 1) << "a download under way can be cancelled";
  // The install state stays Downloading after a failure, so the panel stays open. Only the failure
  // list makes the status line change to the abort sign and the retry button appear.
  services_.state.failedDownloads = {{u"LECTAVO", DownloadFailure::TooLarge}};
  page_.refresh();
  const std::u16string status = Text(byId(u"updatesStatusBar"));
  EXPECT_NE(status.find(u"res:AbortSign.IMAGE"), std::u16string::npos);
  EXPECT_NE(status.find(u"Lectavo &lt;Reader&gt;"), std::u16string::npos) << "the installed name, escaped";
  EXPECT_NE(status.find(tr(phrases::kDownloadFailureTooLarge)), std::u16string::npos);
  EXPECT_EQ(page_.activeSubPanel(), u"updatesDownloadSubPanel");
  EXPECT_EQ(style(u"retryDownload", "display"), u"inline-block");
  send(u"retryDownload", BUTTON_CLICK);
  EXPECT_EQ(services_.retries, 1);
  send(u"cancelDownload", BUTTON_CLICK);
  EXPECT_EQ(services_.cancels, 2);

  // Installers that failed are named until the next installation, whatever the panel shows.
  services_.state = {InstallState::Idle, CheckState::Finished, CheckResult::NoUpdates, nullptr};
  services_.state.failedInstalls = {u"LECTAVO", u"VOICE_X"};
  page_.refresh();
  EXPECT_EQ(style(u"updatesNote", "display"), u"block");
  const std::u16string note = Text(byId(u"updatesNote"));
  EXPECT_NE(note.find(u"Lectavo &lt;Reader&gt;"), std::u16string::npos);
  EXPECT_NE(note.find(u"VOICE_X"), std::u16string::npos) << "a product not installed by its label";
  services_.state.failedInstalls.clear();
  page_.refresh();
  // The note is hidden again as soon as the list is empty, so an old failure does not linger.
  EXPECT_EQ(style(u"updatesNote", "display"), u"none");
}

}  // namespace
}  // namespace center
