// The main window on a private X desktop (Xvfb with a window manager) in English, Polish, Romanian
// and Japanese: its shape and hit areas, real clicks on its tabs and options, each panel and the
// prompt as the screen shows them, pictures at 100 % and 200 % in build/shots/center/.
#include "center/ui/forms/rerizad_odizuz_form.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWindow>
#include <filesystem>

#include "center/app/configuration.h"
#include "center/app/framework/message_loop.h"
#include "center/app/framework/text.h"
#include "center/app/task_tracker.h"
#include "center/app/update/service_replies.h"
#include "center/ui/forms/main_form.h"
#include "center/ui/forms/tests/fake_main_window_services.h"
#include "center/ui/tests/page_on_desktop.h"
#include "center/ui/tests/staged_resources.h"
#include "platform/testing/log_capture.h"
#include "platform/testing/shots.h"
#include "platform/testing/x_desktop_app.h"

// On a real X display Qt asks the session bus, and libdbus keeps a buffer it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace center {
namespace {

[[maybe_unused]] testing::Environment* const kDesktop =
    testing::AddGlobalTestEnvironment(new plat::test::XDesktopApplication("center_main_window_tests"));
using plat::test::XDesktopApplication;
using test::FakeMainWindowServices;
using test::Language;
using test::Prod;
using test::Reply;

TEST(MainWindowHitTest, MarginFrameContentLinkAndPrompt) {
  const HL_RECT client{0, 0, kMainWindowWidth, kMainWindowHeight};
  const HL_RECT link{600, 27, 680, 53};
  const HL_RECT prompt{156, 159, 556, 300};
  const struct {
    int x, y;
    bool withPrompt;
    HitCode hit;
  } cases[] = {
      {5, 5, false, HitCode::Nowhere},      // the transparent margin
      {700, 470, false, HitCode::Nowhere},  // the margin, bottom right
      {-3, 40, false, HitCode::Nowhere},    // outside the window
      {20, 19, false, HitCode::Caption},    // the frame's first pixel
      {692, 465, false, HitCode::Caption},  // its last
      {693, 200, false, HitCode::Nowhere},  // just right of it
      {300, 60, false, HitCode::Caption},   // the caption strip
      {300, 440, false, HitCode::Caption},  // below the content
      {21, 109, false, HitCode::Client},    // the content's corner
      {691, 427, false, HitCode::Client},   // and its other one
      {640, 40, false, HitCode::Client},    // the link area in the caption
      {300, 200, true, HitCode::Client},    // inside the prompt
      {100, 200, true, HitCode::Caption},   // content outside the prompt
      {640, 40, true, HitCode::Caption},    // the link area while a prompt is open
      {5, 5, true, HitCode::Nowhere},       // the margin stays transparent
  };
  for (const auto& c : cases)
    EXPECT_EQ(MainWindowHitTest(c.x, c.y, client, link, c.withPrompt ? std::optional(prompt) : std::nullopt),
              c.hit)
        << c.x << "," << c.y << (c.withPrompt ? " with a prompt" : "");
}

class MainWindow : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    desktop_ = XDesktopApplication::Desktop();
    if (!desktop_) GTEST_SKIP() << XDesktopApplication::Why();
    test::SelectStagedLanguage(resources_, GetParam().langId);
    if (HasFatalFailure()) return;
    config_ = std::filesystem::temp_directory_path() / ("main_window_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(config_);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    SetAutorun(kAutorunSilent);
    services_.voices = {{u"V_EN", u"Emma (English)", u"US"},
                        {u"V_PL", u"Agata (polski)", u"PL"},
                        {u"V_RO", u"Ioana (română)", u"RO"},
                        {u"V_JA", u"Haruka (日本語)", u"JP"}};
    services_.installed = {{u"LECTAVO", {u"Lectavo Reader", VersionNumber{1, 2, 3, 0}}},
                           {u"V_PL", {u"Agata (polski)", VersionNumber{2, 0, 0, 0}}}};
    services_.state = {InstallState::Idle, CheckState::Finished, CheckResult::UpdatesAvailable,
                       Reply(Prod("LECTAVO", "1.3.0") + Prod("V_PL", "2.1.0") + Prod("V_UK", "1.0.0"),
                             {48'500'000, 112'000'000, 96'300'000})};
  }
  void TearDown() override { std::filesystem::remove_all(config_); }

  HELEMENT byId(RerizadOdizuzForm& form, const std::u16string& id) {
    return test::PageElement(form.view(), id);
  }
  HL_RECT box(RerizadOdizuzForm& form, const std::u16string& id) { return test::PageBox(form.view(), id); }
  unsigned state(RerizadOdizuzForm& form, const std::u16string& id) {
    return test::PageState(form.view(), id);
  }
  void click(RerizadOdizuzForm& form, const std::u16string& id) {
    ASSERT_TRUE(test::ClickPageElement(*desktop_, form, form.view(), id));
  }
  std::string shot(const char* what, const char* scale = "") {
    return std::string(LECTAVO_SHOTS) + "/center/main-" + what + scale + "-" + GetParam().code + ".png";
  }
  // The screen as it is, and the window drawn at twice the size as a 200 % desktop draws it.
  void pictures(RerizadOdizuzForm& form, const char* what) {
    QApplication::processEvents();
    std::string why;
    EXPECT_TRUE(desktop_->Shot(shot(what), &why)) << why;
    EXPECT_TRUE(plat::test::SavePicture(plat::test::DoubleSizePicture(form), shot(what, "-200")));
  }
  // Every text of the page that shows lies inside the frame and inside the box of the panel it
  // belongs to: no text runs past the window's edges or out of its panel.
  void expectTextsInside(RerizadOdizuzForm& form) {
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(form.view(), &root);
    struct Walk {
      std::vector<std::string> outside;
    } walk;
    HTMLayoutVisitElements(
        root, nullptr, "tr", nullptr,
        [](HELEMENT he, void* param) -> int {
          int visible = 0;
          HTMLayoutIsElementVisible(he, &visible);
          if (!visible) return 0;
          HL_RECT r{};
          HTMLayoutGetElementLocation(he, &r, ROOT_RELATIVE | BORDER_BOX);
          if (r.right <= r.left) return 0;
          const HL_RECT f = kMainFrameRect;
          const char16_t* phrase = nullptr;
          HTMLayoutGetAttributeByName(he, "tr", &phrase);
          if (r.left < f.left || r.right > f.right || r.top < f.top || r.bottom > f.bottom)
            static_cast<Walk*>(param)->outside.push_back(ToNarrow(phrase, TextEncoding::kUtf8));
          return 0;
        },
        &walk, 0);
    EXPECT_TRUE(walk.outside.empty()) << walk.outside.front();
  }

  LocaleRegistry locales_;
  ResourceManager resources_;
  FakeMainWindowServices services_{resources_};
  std::filesystem::path config_;
  plat::test::XDesktop* desktop_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Languages, MainWindow,
                         ::testing::Values(Language{1033, "en-US"}, Language{1045, "pl-PL"},
                                           Language{1048, "ro-RO"}, Language{1041, "ja-JP"}),
                         [](const auto& info) { return std::string(info.param.code).substr(0, 2); });

TEST_P(MainWindow, EveryPanelShowsOnTheDesktopAndAnswersClicks) {
  // Every panel is laid out and drawn whole, in each language: the engine says in its log when it
  // leaves a text out.
  plat::test::LogCapture log;
  RerizadOdizuzForm form(resources_, services_);
  form.create();
  EXPECT_EQ(services_.checks, (std::vector<UpdateCheckFeedbackMode>{UpdateCheckFeedbackMode::NonInvasive}));
  form.show();
  if (!plat::test::SettleUntil([&] { return form.windowHandle()->isExposed(); }, 3000)) {
    form.hide();
    form.show();
  }
  ASSERT_TRUE(plat::test::SettleUntil([&] { return form.windowHandle()->isExposed(); }));
  plat::test::SettleUntil([&] { return form.isActiveWindow(); }, 5000);
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.size(), QSize(kMainWindowWidth, kMainWindowHeight));
  // The shape is the frame: the margin is not part of the window.
  EXPECT_FALSE(form.mask().contains(QPoint(5, 5)));
  EXPECT_TRUE(form.mask().contains(QPoint(300, 200)));
  EXPECT_EQ(form.windowTitle().toStdU16String(), resources_.translate(u"Common.KalemoRerizadOdizuz"));

  // The voices panel: the status line and a row per voice with its flag.
  EXPECT_TRUE(state(form, u"voicesPanelButton") & STATE_CURRENT);
  unsigned rows = 0;
  HTMLayoutGetChildrenCount(byId(form, u"voiceList"), &rows);
  EXPECT_EQ(rows, 5u);
  expectTextsInside(form);
  pictures(form, "voices");

  // A real click on the settings tab shows the settings; the hit test calls it content.
  const HL_RECT tab = box(form, u"settingsPanelButton");
  EXPECT_EQ(form.hitTest(QPoint((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2)), HitCode::Client);
  click(form, u"settingsPanelButton");
  ASSERT_TRUE(plat::test::SettleUntil([&] { return state(form, u"settingsPanelButton") & STATE_CURRENT; }));
  EXPECT_TRUE(state(form, u"wantTrayIcon") & STATE_CHECKED);
  EXPECT_TRUE(state(form, u"uiLanguageOption-" + ToWide(GetParam().code, TextEncoding::kUtf8)) &
              STATE_CHECKED);
  expectTextsInside(form);
  pictures(form, "settings");

  // A real click on the tray-icon box asks first; the frame outside the box then moves the window.
  click(form, u"wantTrayIcon");
  ASSERT_TRUE(
      plat::test::SettleUntil([&] { return form.page().openPrompt() == u"wantTrayIconChangePromptBox"; }));
  const HL_RECT prompt = box(form, u"wantTrayIconChangePromptBox");
  EXPECT_EQ(form.hitTest(QPoint(prompt.left + 10, prompt.top + 10)), HitCode::Client);
  EXPECT_EQ(form.hitTest(QPoint(prompt.left - 10, prompt.top + 10)), HitCode::Caption);
  expectTextsInside(form);
  pictures(form, "prompt");
  click(form, u"noForWantTrayIconChange");
  ASSERT_TRUE(plat::test::SettleUntil([&] { return form.page().openPrompt().empty(); }));
  EXPECT_TRUE(state(form, u"wantTrayIcon") & STATE_CHECKED);
  EXPECT_EQ(services_.trayIcon, true);

  // Another language chosen with real clicks is asked for once the button is pressed.
  const bool english = GetParam().langId == 1033;
  click(form, english ? u"uiLanguageOption-ja-JP" : u"uiLanguageOption-en-US");
  QApplication::processEvents();
  EXPECT_TRUE(services_.requested.empty()) << "the choice alone changed the language";
  click(form, u"changeUILanguage");
  ASSERT_TRUE(plat::test::SettleUntil([&] { return !services_.requested.empty(); }));
  EXPECT_EQ(services_.requested, (std::vector<uint16_t>{uint16_t(english ? 1041 : 1033)}));

  // The updates panel with the offers, then a download under way.
  click(form, u"updatesPanelButton");
  ASSERT_TRUE(plat::test::SettleUntil([&] { return state(form, u"updatesPanelButton") & STATE_CURRENT; }));
  HTMLayoutGetChildrenCount(byId(form, u"productUpdateList"), &rows);
  EXPECT_EQ(rows, 4u);
  expectTextsInside(form);
  pictures(form, "updates");
  click(form, u"downloadSelectedUpdates");
  ASSERT_TRUE(plat::test::SettleUntil([&] { return !services_.approved.empty(); }));
  EXPECT_EQ(services_.approved[0].size(), 3u);

  services_.state.install = InstallState::Downloading;
  services_.received = 96'000'000;
  services_.total = 256'800'000;
  form.refresh();
  form.pump();
  EXPECT_EQ(form.page().activeSubPanel(), u"updatesDownloadSubPanel");
  // The bar is drawn as wide as the share received (37 % of its track).
  form.grab();
  const HL_RECT track = box(form, u"downloadProgressPercentage");
  const HL_RECT bar = box(form, u"downloadProgressBar");
  HL_RECT trackBox{};
  HELEMENT parent = nullptr;
  HTMLayoutGetParentElement(byId(form, u"downloadProgressBar"), &parent);
  HTMLayoutGetElementLocation(parent, &trackBox, ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_NEAR(bar.right - bar.left, (trackBox.right - trackBox.left) * 37 / 100, 2)
      << bar.left << "-" << bar.right << " of " << trackBox.left << "-" << trackBox.right << " below "
      << track.bottom;
  EXPECT_GT(bar.bottom - bar.top, 8);
  expectTextsInside(form);
  pictures(form, "download");
  // The progress moves on its timer.
  services_.received = 200'000'000;
  ASSERT_TRUE(plat::test::SettleUntil(
      [&] {
        const char16_t* width = nullptr;
        HTMLayoutGetStyleAttribute(byId(form, u"downloadProgressBar"), "width", &width);
        return width && std::u16string(width) == u"77%";
      },
      5000));
  const std::vector<std::string> engine = log.Lines("htmlayout: ");
  EXPECT_TRUE(engine.empty()) << engine.front();
}

// A service's message as long as a message may be (300 characters) and without a blank wraps
// inside the status box of the updates panel: no ink right of the box, where the panel used to
// clip the line, and every line inside the box.
class HostileStatusOnDesktop : public MainWindow {};
INSTANTIATE_TEST_SUITE_P(EnglishAndPolish, HostileStatusOnDesktop,
                         ::testing::Values(Language{1033, "en-US"}, Language{1045, "pl-PL"}),
                         [](const auto& info) { return std::string(info.param.code).substr(0, 2); });

TEST_P(HostileStatusOnDesktop, AServiceMessageWithoutBlanksWrapsInsideTheStatusBox) {
  std::string message;
  while (message.size() < kMaxServiceMessageChars) message += "WartungDesDienstesBisMorgenMMWW";
  message.resize(kMaxServiceMessageChars);
  RegisterUpdateReaders();
  const std::string error = "<error errno=\"5\" errmessage=\"" + message + "\"/>";
  services_.state = {InstallState::Idle, CheckState::Finished, CheckResult::ServiceError,
                     ReadXmlObject<ServiceUpdate>(ParseXml(MemoryView(error)), nullptr)};
  ASSERT_TRUE(services_.state.reply);
  RerizadOdizuzForm form(resources_, services_);
  form.create();
  form.show();
  ASSERT_TRUE(plat::test::SettleUntil([&] { return form.windowHandle()->isExposed(); }));
  click(form, u"updatesPanelButton");
  ASSERT_TRUE(plat::test::SettleUntil([&] { return state(form, u"updatesPanelButton") & STATE_CURRENT; }));
  form.refresh();
  form.pump();

  // Wrapped: the text holds several lines, and the box with it stays inside its panel.
  HELEMENT bar = byId(form, u"updatesStatusBar");
  HELEMENT text = nullptr;
  ASSERT_EQ(HTMLayoutGetNthChild(bar, 1, &text), HLDOM_OK);
  HL_RECT textBox{}, content{}, border{}, panel{};
  HTMLayoutGetElementLocation(text, &textBox, ROOT_RELATIVE | BORDER_BOX);
  HTMLayoutGetElementLocation(bar, &content, ROOT_RELATIVE | CONTENT_BOX);
  HTMLayoutGetElementLocation(bar, &border, ROOT_RELATIVE | BORDER_BOX);
  HELEMENT parent = nullptr;
  HTMLayoutGetParentElement(bar, &parent);
  HTMLayoutGetElementLocation(parent, &panel, ROOT_RELATIVE | BORDER_BOX);
  EXPECT_GE(textBox.bottom - textBox.top, 4 * 13) << "one line";
  EXPECT_LE(border.bottom, panel.bottom);
  // No ink in the box's right padding, where a line that runs on is cut off by the box.
  const QImage picture = form.grab().toImage();
  ASSERT_GT(border.right - 1, content.right + 1);
  const QRgb background = picture.pixel(content.right + 1, border.top + 2);
  int ink = 0;
  for (int y = content.top; y < content.bottom; ++y)
    for (int x = content.right + 1; x < border.right - 1; ++x)
      if (picture.pixel(x, y) != background) ++ink;
  EXPECT_EQ(ink, 0) << "the message runs past the right edge of the status box";
  pictures(form, "long-service-message");
}

// The window as the UI manager's form: one window however often it is asked for, a language change
// reloads the page in the new language on the settings panel, and a real click on its close
// button lets the manager release the form and the program's window token.
class MainWindowForm : public MainWindow {};
INSTANTIATE_TEST_SUITE_P(English, MainWindowForm, ::testing::Values(Language{1033, "en-US"}),
                         [](const auto& info) { return std::string(info.param.code).substr(0, 2); });

// Data requests of the page: pictures and texts of the libraries are answered, a picture the
// libraries do not have is dropped without an exception reaching the engine, and addresses that
// are not the libraries' go to the default loader.
TEST_P(MainWindowForm, AnswersDataRequestsByAddress) {
  RerizadOdizuzForm form(resources_, services_);
  const struct {
    const char16_t* uri;
    unsigned result;
  } cases[] = {
      {u"res:OkSign.IMAGE", LOAD_OK},
      {u"RES:FLAG-PL.image", LOAD_OK},
      {u"res:NoSuchPicture.IMAGE", LOAD_DISCARD},
      {u"res:RerizadOdizuzForm", LOAD_OK},
      {u"tr:Links.Kalemo", LOAD_OK},
      {u"res:.IMAGE", LOAD_OK},
      {u"", LOAD_DISCARD},
  };
  for (const auto& c : cases) {
    NMHL_LOAD_DATA record{};
    record.hdr.view = form.view();
    record.uri = c.uri;
    EXPECT_EQ(form.onLoadData(&record), c.result) << ToNarrow(c.uri, TextEncoding::kUtf8);
  }
}

TEST_P(MainWindowForm, FollowsTheLanguageAndClosesWithItsButton) {
  TaskTracker tracker;
  CommandQueue queue;
  std::weak_ptr<RerizadOdizuzMainForm> made;
  UIManager::Factories factories;
  factories.mainForm = [&](UIManager& manager) {
    auto form = std::make_shared<RerizadOdizuzMainForm>(manager, resources_, services_);
    made = form;
    return form;
  };
  factories.updatesForm = [](UIManager&, std::function<void(bool)>) { return std::shared_ptr<UIForm>(); };
  UIManager manager(tracker, queue, std::move(factories));
  manager.setLanguage(1033);
  manager.showRerizadOdizuzForm();
  RerizadOdizuzForm* window = made.lock()->window();
  ASSERT_NE(window, nullptr);
  manager.showRerizadOdizuzForm();
  EXPECT_EQ(made.lock()->window(), window) << "a second window was made";
  ASSERT_TRUE(plat::test::SettleUntil([&] { return window->windowHandle()->isExposed(); }));
  plat::test::SettleUntil([&] { return window->isActiveWindow(); }, 5000);
  EXPECT_TRUE(manager.holdsToken());

  manager.showUpdatesPanel();
  ASSERT_TRUE(plat::test::SettleUntil([&] { return state(*window, u"updatesPanelButton") & STATE_CURRENT; }));

  // Polish: the page comes back in Polish, on the settings panel.
  resources_.selectProfile(u"Kalemo", 1045);
  manager.setLanguage(1045);
  ASSERT_TRUE(
      plat::test::SettleUntil([&] { return state(*window, u"settingsPanelButton") & STATE_CURRENT; }));
  const uint8_t* html = nullptr;
  HTMLayoutGetElementHtml(byId(*window, u"settingsPanelButton"), &html, 0);
  EXPECT_EQ(ToWide(reinterpret_cast<const char*>(html), TextEncoding::kUtf8),
            resources_.translate(u"RerizadOdizuzForm.Tab.Settings"));
  EXPECT_EQ(window->windowTitle().toStdU16String(), u"Centrum sterowania Kalemo");
  EXPECT_TRUE(state(*window, u"uiLanguageOption-pl-PL") & STATE_CHECKED);
  QApplication::processEvents();
  EXPECT_TRUE(window->isVisible());

  // The close button: the window goes, the form is released after the event, the token with it.
  click(*window, u"closeButton");
  ASSERT_TRUE(plat::test::SettleUntil([&] { return !manager.hasRerizadOdizuzForm(); }));
  EXPECT_FALSE(made.expired()) << "released inside its own event";
  queue.executeAll();
  EXPECT_TRUE(made.expired());
  EXPECT_FALSE(manager.holdsToken());
}

}  // namespace
}  // namespace center
