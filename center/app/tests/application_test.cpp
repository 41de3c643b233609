// The application object in this process: the start-up actions and their
// option errors, forwarded command lines, the quit levels, links of
// balloons, the updates-only mode and the tray's commands. Its services run
// for real over a private registry store, runtime folder and resources
// folder; the tray and the forms are the headless stand-ins.
#include "center/app/application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "center/app/framework/command_line.h"
#include "center/app/framework/exceptions.h"
#include "center/app/framework/message_loop.h"
#include "center/app/framework/one_instance.h"
#include "center/app/framework/xml_object.h"
#include "center/app/tests/application_fixture.h"
#include "platform/instance.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace center {
namespace {

using plat::RegRoot;

TEST_F(CenterApplication, StartActions) {
  const struct Case {
    const char16_t* options;
    bool keepsRunning;
    int level;
    bool icon;
    std::vector<std::string> forms;
    size_t balloons;
  } cases[] = {
      {u"", true, 7, true, {"main"}, 0},
      {u"--action=run-full", true, 7, true, {"main"}, 0},
      {u"action=run-silent", true, 5, true, {}, 0},
      {u"/action=run-stealth", true, 5, false, {}, 0},
      {u"--action=show-baloon --baloon-text=Hi", true, 5, true, {}, 1},
      {u"--action=RUN-FULL", false, 0, false, {}, 0},
      {u"--action=none --anything=1", false, 0, false, {}, 0},
      {u"--action=quit", false, 0, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::U16ToUtf8(c.options));
    Start(c.options, c.keepsRunning);
    EXPECT_EQ(app_->taskTracker()->maxLevel(), c.level);
    EXPECT_EQ(app_->trayManager()->isIconShown(), c.icon);
    EXPECT_EQ(Forms(), c.forms);
    EXPECT_EQ(Balloons().size(), c.balloons);
    Stop();
  }
}

TEST_F(CenterApplication, AShownBalloonHasTheDefaultsOfTheOptions) {
  Start(u"--action=show-baloon --baloon-text=Hi", true);
  std::shared_ptr<TrayBaloon> balloon = headlessTray_->balloonOnScreen();
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon->title, u"Kalemo (test)") << "the translation of Common.Kalemo";
  EXPECT_EQ(balloon->text, u"Hi");
  EXPECT_EQ(balloon->icon, BalloonIcon::Product);
  EXPECT_EQ(balloon->timeout, std::chrono::seconds(15));
  Stop();

  Start(u"--action=show-baloon \"--baloon-title=Zażółć\" --baloon-text=x --baloon-icon=error", true);
  balloon = headlessTray_->balloonOnScreen();
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon->title, u"Zażółć");
  EXPECT_EQ(balloon->icon, BalloonIcon::Error);
}

// Every error of the dispatcher, as the first start (which then cannot run)
// and forwarded (which changes nothing).
TEST_F(CenterApplication, OptionErrors) {
  const struct Case {
    const char16_t* options;
    const char* code;
  } cases[] = {
      {u"--action=show-baloon --baloon-text", "InvalidBaloonText"},
      {u"--action=show-baloon", "PropertyNotFound"},
      {u"--action=show-baloon --baloon-title --baloon-text=x", "InvalidBaloonTitle"},
      {u"--action=show-baloon --baloon-text=x --baloon-icon=question", "InvalidBaloonIcon"},
      {u"--action=show-baloon --baloon-text=x --baloon-icon=Error", "InvalidBaloonIcon"},
      {u"--action=show-baloon --baloon-text=x --baloon-click-action=open", "InvalidBaloonClickAction"},
      {u"--action=show-baloon --baloon-text=x --baloon-click-action=navigate --baloon-click-link",
       "InvalidBaloonClickLink"},
      {u"--action=show-baloon --baloon-text=x --colour=red", "PartialRead"},
      {u"--action=run-full --baloon-text=x", "PartialRead"},
      {u"--action=run-stealth --baloon-text=x", "PartialRead"},
      {u"--action=quit --now=1", "PartialRead"},
      {u"--action=check-updates --update-check-feedback-mode=loud", "InvalidUpdateCheckFeedbackMode"},
      {u"--action=check-updates --baloon-text=x", "PartialRead"},
  };
  Start(u"--action=run-stealth", true);
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::U16ToUtf8(c.options));
    std::shared_ptr<ObjectNode> options = ParseCommandLine(u"KalemoCenter " + std::u16string(c.options));
    ASSERT_NE(options, nullptr);
    XmlObjectReader reader(options);
    try {
      app_->dispatchAction(reader);
      ADD_FAILURE() << "accepted";
    } catch (const XmlObjectException& e) {
      EXPECT_EQ(e.objectCode(), c.code);
    }
    app_->handleCommandLine(u"KalemoCenter " + std::u16string(c.options));
    EXPECT_TRUE(Balloons().empty()) << "a balloon made before the error is dropped";
    EXPECT_FALSE(app_->quitPosted());
  }
  Stop();

  // An empty value does not even parse; an error of the options, or a quote
  // left open, ends the start as well.
  for (const char16_t* options :
       {u"--action=show-baloon --baloon-text=", u"--action=show-baloon --baloon-text", u"--action=",
        u"--action=run-full --x=1", u"\"--action=run-full"}) {
    SCOPED_TRACE(plat::U16ToUtf8(options));
    auto app = Make();
    EXPECT_THROW(app->initialize(u"KalemoCenter " + std::u16string(options)), ApplicationRunException);
  }
}

TEST_F(CenterApplication, TheProgramEndsWhenTheLastTokenGoes) {
  EXPECT_EQ(IApplicationServices::instance(), nullptr);
  Start(u"--action=show-baloon --baloon-text=x", true);
  EXPECT_EQ(IApplicationServices::instance(), app_.get())
      << "the services are reached through the application";
  app_->messageLoop()->invoke([this] {
    EXPECT_FALSE(app_->quitPosted());
    headlessTray_->finishBalloon(false);
    EXPECT_TRUE(app_->quitPosted()) << app_->taskTracker()->maxLevel();
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(app_->quitPosted()) << "quit level 0 and no token left";
  EXPECT_FALSE(app_->trayManager()->isIconShown());
  Stop();
  EXPECT_EQ(IApplicationServices::instance(), nullptr);
}

TEST_F(CenterApplication, AForwardedQuitEndsItEvenWithAWindowOpen) {
  Start(u"", true);
  app_->handleCommandLine(u"KalemoCenter --action=show-baloon --baloon-text=second");
  app_->handleCommandLine(u"KalemoCenter --action=run-stealth");
  EXPECT_FALSE(app_->quitPosted());
  EXPECT_EQ(Balloons().size(), 1u);
  app_->handleCommandLine(u"KalemoCenter --action=quit");
  EXPECT_TRUE(app_->quitPosted());
  EXPECT_EQ(app_->quitLevel(), 7);
  EXPECT_EQ(Run(), 0);
}

TEST_F(CenterApplication, ClosingTheWindowEndsARunFullStartOnlyWithoutTheIcon) {
  Start(u"--action=run-full", true);
  headlessForms_->closeForms();
  EXPECT_FALSE(app_->quitPosted()) << "the icon the user wanted keeps it running";
  app_->trayManager()->setIconVisible(false);
  EXPECT_TRUE(app_->quitPosted());
  EXPECT_EQ(Run(), 0);
}

TEST_F(CenterApplication, ABalloonOpensItsLinkOnlyWhenClickedAndOnlyOnTheWeb) {
  const struct Case {
    const char16_t* link;  // null: the option is left out
    bool click;
    std::u16string opened;
  } cases[] = {
      {u"https://example.org/a?b=1", true, u"https://example.org/a?b=1"},
      {u"HTTP://example.org/", true, u"HTTP://example.org/"},
      {nullptr, true, u"https://www.lectavo.example/test"},
      {u"https://example.org/a", false, u""},
      {u"file:///etc/passwd", true, u""},
      {u"/usr/bin/xterm", true, u""},
      {u"javascript:alert(1)", true, u""},
  };
  Start(u"--action=run-stealth", true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link ? plat::U16ToUtf8(c.link) : "default");
    std::u16string options =
        u"KalemoCenter --action=show-baloon --baloon-text=x --baloon-click-action=navigate";
    if (c.link) options += u" \"--baloon-click-link=" + std::u16string(c.link) + u"\"";
    app_->handleCommandLine(options);
    ASSERT_NE(headlessTray_->balloonOnScreen(), nullptr);
    headlessTray_->finishBalloon(c.click);
    EXPECT_EQ(WaitForLink(!c.opened.empty()), c.opened);
  }
}

TEST_F(CenterApplication, UpdatesOnlyProfile) {
  const struct Case {
    const char16_t* stored;
    const char* folder;  // a resource folder of that profile, or null
    std::u16string profile;
    bool secondary;
  } cases[] = {
      {u"LECTAVO", "Lectavo", u"Lectavo", true}, {u"None", "None", u"None", true},
      {u"Lectavo", nullptr, u"Kalemo", false},   {u"Ostrel", "Ostrel", u"Ostrel", false},
      {u"Sample", nullptr, u"Kalemo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::U16ToUtf8(c.stored));
    std::filesystem::remove_all(Resources() + "/Lectavo");
    std::filesystem::remove_all(Resources() + "/None");
    std::filesystem::remove_all(Resources() + "/Ostrel");
    if (c.folder) std::filesystem::create_directories(Resources() + "/" + c.folder);
    ASSERT_EQ(registry_.SetString(RegRoot::LocalMachine, kCenterKeyPath, kProfileValue, c.stored), 0u);
    auto app = Make();
    EXPECT_EQ(app->initialize(u"KalemoCenter"), !c.secondary)
        << "the default action is none in updates-only mode";
    EXPECT_EQ(app->profileName(), c.profile);
    EXPECT_EQ(app->isSecondaryProfile(), c.secondary);
    EXPECT_EQ(SelectedProfile(), c.profile) << "the user agent's profile";
    if (c.secondary) {
      app->handleCommandLine(u"KalemoCenter --action=run-full");
      app->handleCommandLine(u"KalemoCenter --action=run-silent");
      EXPECT_TRUE(Forms().empty());
      EXPECT_FALSE(app->trayManager()->isIconShown());
      app->handleCommandLine(u"KalemoCenter --action=show-baloon --baloon-text=x");
      EXPECT_EQ(Balloons().size(), 1u) << "balloons still show";
    }
    forms_.clear();
    balloons_.clear();
  }
}

TEST_F(CenterApplication, TrayCommands) {
  Start(u"--action=run-silent", true);
  app_->trayManager()->menuCommand(kTrayShowMainWindow);
  EXPECT_EQ(Forms(), (std::vector<std::string>{"main"}));
  app_->trayManager()->activated();
  EXPECT_EQ(Forms(), (std::vector<std::string>{"main", "main"}));
  app_->trayManager()->menuCommand(kTrayStartPlayer);  // none installed: nothing happens
  app_->trayManager()->menuCommand(12001);
  EXPECT_EQ(Forms().size(), 2u);

  {
    plat::test::ScopedEnv answers("LECTAVO_ANSWERS", "*:no");
    app_->trayManager()->menuCommand(kTrayQuit);
    EXPECT_FALSE(app_->quitPosted());
  }
  plat::test::ScopedEnv answers("LECTAVO_ANSWERS", "*:yes");
  app_->trayManager()->menuCommand(kTrayQuit);
  EXPECT_TRUE(app_->quitPosted()) << "confirmed: quits with the window open";
  EXPECT_FALSE(app_->trayManager()->isIconShown());
}

TEST_F(CenterApplication, LanguageIsStoredAndReloadedWhenAnotherProgramChangesIt) {
  watchRegistry_ = true;
  Start(u"--action=run-stealth", true);
  EXPECT_EQ(app_->resourceManager()->language(), 1033);
  app_->setLanguage(1045);
  std::u16string stored;
  registry_.GetString(RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, stored);
  EXPECT_EQ(stored, u"polish");
  EXPECT_EQ(app_->resourceManager()->translate(u"Common.Kalemo"), u"Kalemo (test, pl)");
  EXPECT_EQ(headlessForms_->language(), 1045);

  // Another program switches to English: the application follows after the
  // registry watcher's wake-up and the short delay.
  plat::Registry other(registry_.folder());
  other.SetString(RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, u"english");
  EXPECT_TRUE(ServeUntil([&] { return app_->resourceManager()->language() == 1033; }));
  EXPECT_EQ(headlessForms_->language(), 1033);
}

// A language beyond English and Polish, chosen in the center: it is stored by its name, and the
// reload the registry watcher makes of it keeps it (an empty value would read back as English).
TEST_F(CenterApplication, HostileLanguagesBeyondTheFirstTwoAreKeptAcrossTheReload) {
  watchRegistry_ = true;
  Start(u"--action=run-stealth", true);
  const struct {
    uint16_t langId;
    const char16_t* stored;
  } chosen[] = {{1048, u"romanian"}, {1041, u"japanese"}};
  for (const auto& c : chosen) {
    app_->setLanguage(c.langId);
    const int given = headlessForms_->languagesGiven;
    std::u16string stored;
    registry_.GetString(RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, stored);
    EXPECT_EQ(stored, c.stored);
    // The watcher's wake-up and its delayed reload give the forms the stored language.
    ASSERT_TRUE(ServeUntil([&] { return headlessForms_->languagesGiven > given; })) << "reloaded";
    EXPECT_EQ(app_->resourceManager()->language(), c.langId);
    EXPECT_EQ(headlessForms_->language(), c.langId);
  }
}

}  // namespace
}  // namespace center

namespace center {
namespace {

// While another instance holds the volatile state (it is starting or
// forwarding), the quit waits and is tried again from the loop, so that the
// other's command line still arrives.
TEST_F(CenterApplication, AQuitWaitsWhileASecondInstanceHoldsTheVolatileState) {
  OneInstanceGuardian guardian(kCenterBaseName);
  guardian.acquireVolatileState();
  ASSERT_TRUE(guardian.tryAcquireInstance());
  Start(u"--action=run-stealth", true);
  guardian.releaseVolatileState();  // as run() does

  auto second = plat::NamedMutex::TryAcquire(std::string(kCenterBaseName) + "-VolatileStateGuardian");
  ASSERT_TRUE(second.mutex) << second.error;
  app_->handleCommandLine(u"KalemoCenter --action=quit");
  EXPECT_FALSE(app_->quitPosted()) << "postponed";
  EXPECT_FALSE(guardian.holdsVolatileState());

  // The other instance holds the state a while, the time the quit is to wait through, and lets it
  // go on the application's loop, which tells whether the quit went before.
  bool quitWhileHeld = true;
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    app_->messageLoop()->invoke([&] {
      quitWhileHeld = app_->quitPosted();
      second.mutex.reset();
    });
  });
  EXPECT_EQ(Run(), 0);
  other.join();
  EXPECT_FALSE(quitWhileHeld) << "quit only once released";
  EXPECT_TRUE(app_->quitPosted());
  EXPECT_TRUE(guardian.holdsVolatileState()) << "kept until the process ends";
  Stop();
}

}  // namespace
}  // namespace center
