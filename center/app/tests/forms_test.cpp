// The forms' owner against the real task tracker and command queue; the
// forms are fakes standing in for the program's windows (they record what
// the manager asks of them and report their window gone as a window would).
#include "center/app/forms.h"

#include <gtest/gtest.h>

#include "center/app/framework/message_loop.h"
#include "center/app/task_tracker.h"

namespace center {
namespace {

// Drives UIManager with a real TaskTracker and CommandQueue, which the tests also inspect
// directly. The fixture's factories build fake windows that append "name what" lines to one shared
// journal and count themselves in and out of it, so a test can check both the order of calls and
// how many form objects still exist. A fake that closes reports back to the manager, which drops
// it from the open forms at once but lets the object go only when the queue runs. Tests therefore
// call executeAll() before they expect the count to fall.
struct Journal {
  std::vector<std::string> events;
  // Counts form objects, not open windows: a closed form still counts until its last shared_ptr is
  // gone.
  int alive = 0;
};

// Fake window of either kind.
class FakeForm : public MainForm {
 public:
  FakeForm(UIManager& manager, Journal& journal, std::string name, bool followsLanguage = true)
      : MainForm(manager), journal_(journal), name_(std::move(name)), followsLanguage_(followsLanguage) {
    ++journal_.alive;
  }
  ~FakeForm() override { --journal_.alive; }

  // A form that answers false is closed by a language change instead of being told to reload.
  bool canChangeLanguage() const override { return followsLanguage_; }
  void onLanguageChanged() override { log("reload"); }
  void destroyWindow() override {
    if (!open_) return;
    // Cleared before the report, so hasWindow() is already false when the manager hears of it, and
    // a repeated destroyWindow() neither logs nor reports again.
    open_ = false;
    log("closed");
    reportWindowGone();
  }
  bool hasWindow() const override { return open_; }
  void bringToFront() override { log("front"); }
  void show() override { log("show"); }
  void showUpdatesPanel() override { log("updates-panel"); }
  void refresh() override { log("refresh"); }

 private:
  void log(const std::string& what) { journal_.events.push_back(name_ + " " + what); }

  Journal& journal_;
  std::string name_;
  bool followsLanguage_;
  bool open_ = true;
};

class UIManagerTest : public ::testing::Test {
 protected:
  UIManagerTest() {
    UIManager::Factories factories;
    factories.mainForm = [this](UIManager& m) {
      auto form = std::make_shared<FakeForm>(m, journal, "main");
      // Only a weak_ptr is kept here; a shared one would hold the form alive and the journal's
      // count would never drop.
      main = form;
      return form;
    };
    factories.updatesForm = [this](UIManager& m, std::function<void(bool)>) -> std::shared_ptr<UIForm> {
      // Both checks are needed: a closed form can still be locked while its release waits in the
      // queue, and it must not block a new window.
      if (auto existing = updates.lock(); existing && existing->hasWindow()) {
        existing->bringToFront();
        return nullptr;
      }
      auto form = std::make_shared<FakeForm>(m, journal, "updates", false);
      updates = form;
      return form;
    };
    manager = std::make_unique<UIManager>(tracker, queue, std::move(factories));
  }

  TaskTracker tracker;
  CommandQueue queue;
  Journal journal;
  std::weak_ptr<FakeForm> main;
  std::weak_ptr<FakeForm> updates;
  // Declared last and so destroyed first, while the tracker, the queue and the journal its closing
  // windows write to still exist.
  std::unique_ptr<UIManager> manager;
};

TEST_F(UIManagerTest, OneMainWindowBroughtToFrontOnSecondShow) {
  manager->showRerizadOdizuzForm();
  manager->showRerizadOdizuzForm();
  EXPECT_EQ(journal.alive, 1);
  EXPECT_EQ(journal.events, (std::vector<std::string>{"main show", "main front"}));
  EXPECT_EQ(tracker.maxLevel(), kWindowLevel);
  manager->showUpdatesPanel();
  manager->refreshRerizadOdizuzForm();
  EXPECT_EQ(journal.events.back(), "main refresh");
}

TEST_F(UIManagerTest, FormIsReleasedAfterTheEventAndTheTokenWithTheLastForm) {
  manager->showRerizadOdizuzForm();
  ASSERT_TRUE(manager->createProductUpdatesForm([](bool) {}));
  main.lock()->destroyWindow();
  // Gone from the open forms at once, but the object lives until the queue runs.
  EXPECT_FALSE(manager->hasRerizadOdizuzForm());
  EXPECT_EQ(journal.alive, 2);
  queue.executeAll();
  EXPECT_EQ(journal.alive, 1);
  EXPECT_TRUE(manager->holdsToken()) << "the updates window still holds the program";
  // One form is enough to keep the level up; it falls to 0 only once the second is released too.
  EXPECT_EQ(tracker.maxLevel(), kWindowLevel);

  updates.lock()->destroyWindow();
  EXPECT_TRUE(manager->holdsToken()) << "released only after the event";
  queue.executeAll();
  EXPECT_EQ(journal.alive, 0);
  EXPECT_FALSE(manager->holdsToken());
  EXPECT_EQ(tracker.maxLevel(), 0);

  // A window reported twice (or unknown) changes nothing.
  manager->formDestroyed(nullptr);
  EXPECT_TRUE(queue.isEmpty());
}

TEST_F(UIManagerTest, SecondUpdatesWindowIsRefused) {
  ASSERT_TRUE(manager->createProductUpdatesForm([](bool) {}));
  EXPECT_FALSE(manager->createProductUpdatesForm([](bool) {}));
  EXPECT_EQ(journal.alive, 1);
  EXPECT_EQ(journal.events, (std::vector<std::string>{"updates front"}));
  EXPECT_EQ(manager->openForms(), 1u);
}

TEST_F(UIManagerTest, LanguageChangeClosesTheUpdatesWindowAndReloadsTheMainWindow) {
  // Fixes the starting language, so that the repeated call below is a true no-op whatever the
  // manager's default is.
  manager->setLanguage(0x0409);
  manager->showRerizadOdizuzForm();
  ASSERT_TRUE(manager->createProductUpdatesForm([](bool) {}));
  journal.events.clear();

  manager->setLanguage(0x0409);
  EXPECT_TRUE(journal.events.empty()) << "the same language changes nothing";

  manager->setLanguage(0x0415);
  EXPECT_EQ(manager->language(), 0x0415);
  EXPECT_EQ(journal.events, (std::vector<std::string>{"updates closed", "main reload"}));
  queue.executeAll();
  // Two forms were alive; the queue released the closed updates form, and the main one stayed.
  EXPECT_EQ(journal.alive, 1);
  EXPECT_TRUE(manager->hasRerizadOdizuzForm());
  EXPECT_TRUE(manager->holdsToken());
}

TEST_F(UIManagerTest, DestructionClosesEveryWindowAndDropsTheToken) {
  manager->showRerizadOdizuzForm();
  ASSERT_TRUE(manager->createProductUpdatesForm([](bool) {}));
  // The queue still holds releases when the manager goes, so they must not depend on it; the
  // tracker's level is back at 0 before they run.
  manager.reset();
  EXPECT_EQ(tracker.maxLevel(), 0);
  queue.executeAll();  // the releases queued by the closing windows run harmlessly
  EXPECT_EQ(journal.alive, 0);
  EXPECT_NE(std::find(journal.events.begin(), journal.events.end(), "main closed"), journal.events.end());
  EXPECT_NE(std::find(journal.events.begin(), journal.events.end(), "updates closed"), journal.events.end());
}

}  // namespace
}  // namespace center
