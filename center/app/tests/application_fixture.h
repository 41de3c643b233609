// The application of the tests: a private registry store, runtime folder,
// temporary folder and configuration folder, a resources folder with a
// small dictionary of its own, and the headless tray and forms, made by the
// test and reporting into lists.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "center/app/application.h"
#include "center/app/framework/message_loop.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"

namespace center {

// The headless forms of the tests, counting the languages they are given: the application's own
// changes and the registry watcher's reloads alike.
class CountingForms : public HeadlessUIManager {
 public:
  using HeadlessUIManager::HeadlessUIManager;
  void setLanguage(uint16_t langId) override {
    HeadlessUIManager::setLanguage(langId);
    ++languagesGiven;
  }
  int languagesGiven = 0;
};

class CenterApplication : public ::testing::Test {
 protected:
  struct Balloon {
    std::u16string title;
    std::u16string text;
    BalloonIcon icon;
  };

  CenterApplication() { WriteDictionary(u"https://127.0.0.1:1/center/update?lang=en"); }
  ~CenterApplication() override { Stop(); }

  std::string Resources() const { return scratch_ / "resources"; }

  // A dictionary with recognisable texts; `service` is the update service's
  // address.
  void WriteDictionary(const std::u16string& service) {
    auto phrase = [](const char* name, const std::string& en, const std::string& pl = "") {
      std::string xml = std::string("  <Phrase Name=\"") + name +
                        "\">\n    <Translation Language=\"en-US\" Value=\"" + en + "\"/>\n";
      if (!pl.empty()) xml += "    <Translation Language=\"pl-PL\" Value=\"" + pl + "\"/>\n";
      return xml + "  </Phrase>\n";
    };
    std::string serviceText;
    for (char16_t c : service) serviceText += static_cast<char>(c);
    plat::test::WriteFileBytes(
        Resources() + "/TranslationDictionary.xml",
        "<TranslationDictionary>\n" + phrase("Common.Kalemo", "Kalemo (test)", "Kalemo (test, pl)") +
            phrase("Links.Kalemo", "https://www.lectavo.example/test") +
            phrase("Links.UpdateService", serviceText) + phrase("Tray.Menu.QuitPrompt", "Quit?") +
            phrase("Tray.UpdateFailedDueToConnectionProblems", "No connection") +
            phrase("Tray.UpdateFailed", "Check failed") +
            phrase("Tray.NoUpdatesAvailable.Title", "Up to date") +
            phrase("Tray.NoUpdatesAvailable.Message", "Nothing new") +
            phrase("Tray.UpdatesAvailable.Title", "Updates") +
            phrase("Tray.UpdatesAvailable.Message", "New versions") + CommandLinePhrases() +
            "</TranslationDictionary>\n");
  }

  // The phrases that say why a command line is refused, as the program's own
  // dictionary has them in every language.
  static std::string CommandLinePhrases() {
    const std::string all = plat::test::ReadFileBytes(CENTER_DICTIONARY);
    std::string phrases;
    for (size_t at = all.find("<Phrase Name=\"CommandLine."); at != std::string::npos;
         at = all.find("<Phrase Name=\"CommandLine.", at + 1))
      phrases += "  " + all.substr(at, all.find("</Phrase>", at) + 9 - at) + "\n";
    return phrases;
  }

  // A test's own additions to the setup (the desktop's windows).
  virtual void Customize(ApplicationSetup&) {}

  std::unique_ptr<KalemoCenterApplication> Make() {
    ApplicationSetup setup;
    setup.registry = &registry_;
    setup.resourcesFolder = Resources();
    // A folder of the test's own: the default lies in the temporary folder
    // the process saw first, which an earlier test of the process removed.
    setup.updateWorkFolder = plat::Utf8ToU16(scratch_ / "update/");
    setup.watchRegistry = watchRegistry_;
    setup.launcherPath = launcherPath_;
    setup.headlessTray = [this](TaskTracker& tracker) {
      auto tray = std::make_unique<HeadlessTrayManager>(tracker, [this](const TrayBaloon& b) {
        std::lock_guard<std::mutex> guard(lock_);
        balloons_.push_back({b.title, b.text, b.icon});
      });
      headlessTray_ = tray.get();
      return tray;
    };
    setup.headlessForms = [this](TaskTracker& tracker) {
      auto forms = std::make_unique<CountingForms>(tracker, [this](const std::string& event) {
        std::lock_guard<std::mutex> guard(lock_);
        forms_.push_back(event);
      });
      headlessForms_ = forms.get();
      return forms;
    };
    setup.linkOpener = [this](const std::u16string& link) {
      std::lock_guard<std::mutex> guard(lock_);
      links_.push_back(link);
    };
    Customize(setup);
    return std::make_unique<KalemoCenterApplication>(std::move(setup));
  }

  void Start(const std::u16string& options, bool keepsRunning) {
    Stop();
    app_ = Make();
    ASSERT_EQ(app_->initialize(u"KalemoCenter " + options), keepsRunning);
  }

  // Runs the application's loop until it quits.
  int Run() {
    ran_ = true;
    return app_->run();
  }

  // Ends the application; a quit it posted and no loop took is taken from
  // the thread's queue.
  void Stop() {
    if (!app_) return;
    if (app_->quitPosted() && !ran_) app_->run();
    ran_ = false;
    app_.reset();
    headlessTray_ = nullptr;
    headlessForms_ = nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    balloons_.clear();
    forms_.clear();
    links_.clear();
  }

  // Runs what waits for the application's loop: its queue and the thread's messages (and what a
  // test with windows serves besides).
  virtual void Serve() {
    app_->messageLoop()->invoke([] {});
    plat::PumpWaitingMessages();
  }
  // Serves the loop until `done` holds or `ms` have passed; the answer that ended the wait (what the
  // screen shows may change again at once).
  bool ServeUntil(const std::function<bool()>& done, int ms = plat::test::kEventDeadlineMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      Serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::vector<Balloon> Balloons() {
    std::lock_guard<std::mutex> guard(lock_);
    return balloons_;
  }
  std::vector<std::string> Forms() {
    std::lock_guard<std::mutex> guard(lock_);
    return forms_;
  }
  // The link opened next (links open on a thread of their own); empty when
  // none came within the wait, which is short when none is expected.
  std::u16string WaitForLink(bool expected) {
    const auto end =
        std::chrono::steady_clock::now() +
        (expected ? std::chrono::milliseconds(plat::test::kEventDeadline) : std::chrono::milliseconds(200));
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (!links_.empty()) {
          std::u16string link = links_.front();
          links_.erase(links_.begin());
          return link;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
  }

  plat::test::ScratchFolder scratch_;
  plat::test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_.path()};
  plat::test::ScopedEnv temporary_{"TMPDIR", scratch_.path()};
  plat::test::ScopedEnv config_{"XDG_CONFIG_HOME", scratch_ / "config"};
  plat::Registry registry_{scratch_ / "registry"};
  bool watchRegistry_ = false;
  // The launcher the update client hands installers to; empty: its default.
  std::u16string launcherPath_;
  bool ran_ = false;
  std::unique_ptr<KalemoCenterApplication> app_;
  // The stand-ins of the application made last, while it lives.
  HeadlessTrayManager* headlessTray_ = nullptr;
  CountingForms* headlessForms_ = nullptr;
  std::mutex lock_;
  std::vector<Balloon> balloons_;
  std::vector<std::string> forms_;
  std::vector<std::u16string> links_;
};

}  // namespace center
