// The options dialog over a running main dialog: the pages are opened,
// voice, pause, view size and a converter are changed, Apply sends message
// 1101, and the settings document and the running reader show the changes.
// Every page is saved as a screenshot in build/shots/.
#include "reader/windows/options/options_dialog.h"

#include <QApplication>
#include <QLineEdit>

#include "platform/testing/offscreen_qt.h"
#include "reader/core/home/tests/home_fixture.h"
#include "reader/sources/plugin_manager.h"
#include "reader/sources/reader_text_sources.h"
#include "reader/windows/options/hot_keys_page.h"
#include "reader/windows/options/options_pages.h"
#include "reader/windows/options/tests/prompt_log.h"

namespace {

[[maybe_unused]] auto* const kQt =
    testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment("reader_options_tests"));

void Settle() {
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

void Shot(QWidget& w, const std::string& name) {
  Settle();
  const std::string path = std::string(LECTAVO_SHOTS) + "/" + name + ".png";
  plat::MakeDirs(plat::DirName(path));
  w.grab().save(QString::fromStdString(path));
}

class OptionsDialogs : public ScriptedDialogs {
 public:
  int RunOptions(OptionsDialogParams& params) override { return RunOptionsDialog(params, drive); }
  std::function<void(CSAPrefsDialog&)> drive;
};

class OptionsTest : public HomeTest {
 protected:
  OptionsTest() { deps_.dialogs = &options_; }
  OptionsDialogs options_;
};

}  // namespace

TEST_F(OptionsTest, ApplyChangesTheSettingsAndTheRunningReader) {
  config_.GetRoot().GetElement(u"synth", true).SetInt(u"no", 0);
  config_.GetRoot().GetElement(u"bookmarks", true).SetInt(u"view", 5);
  config_.GetRoot().GetElement(u"converters", true);
  // Two plug-ins as the plug-in manager lists them: one running with a
  // configuration, one stopped without.
  XmlConfigElement plugins = memory_.GetRoot().GetElement(u"pluginManager", true);
  for (int id : {10, 11}) {
    XmlConfigElement p;
    plugins.AddChild(u"plugin", &p);
    p.SetInt(u"id", id);
    p.SetInt(u"mode", 0);
    p.SetInt(u"loaded", id == 10);
    p.SetInt(u"config", id == 10);
    p.SetString(u"name", id == 10 ? u"Mail monitor" : u"Talking clock");
    p.SetString(u"version", u"1.5");
    p.SetString(u"vendor", u"Tarn Software");
    p.SetString(u"description",
                id == 10 ? u"Reads the subjects of new e-mail aloud." : u"Tells the time and reminds you.");
  }
  Start();
  ASSERT_GT(converters_.GetCount(), 0);
  ConverterEntry first;
  converters_.GetEntry(0, &first);
  bool applied = false;
  options_.drive = [&](CSAPrefsDialog& d) {
    d.setAttribute(Qt::WA_DontShowOnScreen);
    d.show();
    Shot(d, "options-window");
    auto* window = dynamic_cast<CTCLectWndDlg*>(d.Page(0));
    ASSERT_NE(window, nullptr);
    window->findChild<QLineEdit*>()->setText("7");
    ASSERT_TRUE(d.ShowPage(1));
    auto* voices = dynamic_cast<CTCSynthDlg*>(d.Page(1));
    ASSERT_EQ(voices->Model().CurrentVoice(), 0);
    voices->ChooseVoice(1);
    Shot(d, "options-voices");
    ASSERT_TRUE(d.ShowPage(2));
    dynamic_cast<CTCSynthCfgDlg*>(d.Page(2))->SetPauseMode(2);
    Shot(d, "options-voice-settings");
    ASSERT_TRUE(d.ShowPage(3));
    auto* conv = dynamic_cast<CTCConvDlg*>(d.Page(3));
    conv->ToggleRow(0);
    Shot(d, "options-converters");
    const char* names[] = {"options-plugins", "options-sounds", "options-integration",
                           "options2/options-hot-keys"};
    for (int i = 4; i < d.PageCount(); ++i) {
      ASSERT_TRUE(d.ShowPage(i));
      Shot(d, names[i - 4]);
    }
    EXPECT_TRUE(d.ApplyEnabled());
    d.Apply();
    applied = true;
    // The view size reached the running reader through message 1101.
    EXPECT_EQ(Dlg().m_recentDocs.MaxItems(), 7);
    EXPECT_FALSE(d.ApplyEnabled());
    d.PressOK();
  };
  ASSERT_TRUE(Dlg().OnCommand(home::kCmdOptions, 0));
  ASSERT_TRUE(applied);
  int value = -1;
  const XmlConfigElement synth = config_.GetRoot().GetElement(u"synth", false);
  EXPECT_TRUE(synth.GetInt(u"no", &value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(synth.GetInt(u"silentMode", &value));
  EXPECT_EQ(value, 2);
  EXPECT_TRUE(config_.GetRoot().GetElement(u"bookmarks", false).GetInt(u"view", &value));
  EXPECT_EQ(value, 7);
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    EXPECT_NE(std::find(state_->calls.begin(), state_->calls.end(), "select 1"), state_->calls.end());
  }
  // The converter switched off reached the manager and its settings.
  ConverterEntry after;
  ASSERT_TRUE(converters_.GetEntry(0, &after));
  EXPECT_EQ(after.file, first.file);
  EXPECT_EQ(after.enabled, 0);
  EXPECT_FALSE(converters_.IsConverterEnabled(first.file));
}

TEST_F(OptionsTest, CancelSwitchesTheVoiceBackAndKeepsTheConverters) {
  config_.GetRoot().GetElement(u"synth", true).SetInt(u"no", 0);
  Start();
  options_.drive = [&](CSAPrefsDialog& d) {
    ASSERT_TRUE(d.ShowPage(1));
    dynamic_cast<CTCSynthDlg*>(d.Page(1))->ChooseVoice(1);
    ASSERT_TRUE(d.ShowPage(3));
    dynamic_cast<CTCConvDlg*>(d.Page(3))->ToggleRow(0);
    d.PressCancel();
  };
  ASSERT_TRUE(Dlg().OnCommand(home::kCmdOptions, 0));
  int value = -1;
  EXPECT_TRUE(config_.GetRoot().GetElement(u"synth", false).GetInt(u"no", &value));
  EXPECT_EQ(value, 0);
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    ASSERT_GE(state_->calls.size(), 2u);
    EXPECT_EQ(std::count(state_->calls.begin(), state_->calls.end(), "select 0"), 2);
  }
  ConverterEntry entry;
  ASSERT_TRUE(converters_.GetEntry(0, &entry));
  EXPECT_EQ(entry.enabled, 1);
}

TEST_F(OptionsTest, AViewSizeOutOfRangeKeepsTheUserOnTheWindowPage) {
  Start();
  options_.drive = [&](CSAPrefsDialog& d) {
    d.Page(0)->findChild<QLineEdit*>()->setText("25");
    d.PressOK();  // refused: the page stays
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.CurrentPage(), 0);
    d.Page(0)->findChild<QLineEdit*>()->setText("20");
    d.PressOK();
  };
  EXPECT_EQ(Dlg().RunOptions(), plat::IDOK);
  EXPECT_EQ(Dlg().m_recentDocs.MaxItems(), 20);
}

TEST_F(OptionsTest, AHotKeyChangedOnItsPageReachesTheReaderAndItsSettings) {
  MenuRecordingWindows windows;
  deps_.windows = &windows;
  Start();
  ASSERT_GT(Dlg().m_hotKeys.GetCount(), 0);
  PromptLog prompts;
  options_.drive = [&](CSAPrefsDialog& d) {
    d.setAttribute(Qt::WA_DontShowOnScreen);
    d.show();
    CTCAccelDlg* page = nullptr;
    for (int i = 0; i < d.PageCount() && !page; ++i) {
      page = dynamic_cast<CTCAccelDlg*>(d.Page(i));
      if (page) {
        ASSERT_TRUE(d.ShowPage(i));
      }
    }
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Dlg().m_hotKeys.GetAccelTable(), nullptr) << "no shortcut fires while the page is open";
    // Speed up on Ctrl+Shift+K, through the edit dialog.
    page->runEdit = [&](CEditAccelDlg& edit) {
      edit.EnsureInitialized();
      edit.setAttribute(Qt::WA_DontShowOnScreen);
      edit.show();
      edit.SelectCommand(12);
      edit.SetKeys(ctl::FVIRTKEY | ctl::FCONTROL | ctl::FSHIFT, 'K');
      Shot(edit, "options2/hot-key-add");
      edit.OnOK();
      return edit.result();
    };
    page->OnAdd();
    const int added = page->RowOfEntry(page->Model().Working().GetCount() - 1);
    ASSERT_GE(added, 0);
    Shot(d, "options2/options-hot-keys-added");
    // The edit dialog on an entry, and a key without its command refused.
    page->SelectRow(added);
    page->runEdit = [&](CEditAccelDlg& edit) {
      edit.EnsureInitialized();
      edit.setAttribute(Qt::WA_DontShowOnScreen);
      edit.show();
      Shot(edit, "options2/hot-key-edit");
      edit.SelectCommand(-1);
      edit.OnOK();
      EXPECT_EQ(prompts.ids, std::vector<int>{kStrHotKeyNoCommand});
      return edit.result();
    };
    page->OnEdit();
    EXPECT_TRUE(d.ApplyEnabled());
    d.Apply();
    EXPECT_FALSE(d.ApplyEnabled());
    // Apply gave the running reader the key at once, and its menus the new texts.
    EXPECT_EQ(Dlg().m_hotKeys.CommandOfKey(ctl::FCONTROL | ctl::FSHIFT, 'K'), 32888);
    EXPECT_EQ(windows.shortcutsChanged, 1);
    d.PressOK();
  };
  ASSERT_TRUE(Dlg().OnCommand(home::kCmdOptions, 0));
  EXPECT_EQ(Dlg().m_hotKeys.CommandOfKey(ctl::FCONTROL | ctl::FSHIFT, 'K'), 32888);
  HotKeyManager saved;
  saved.SetConfig(&config_);
  ASSERT_TRUE(saved.LoadFromSettings());
  HotKeyEntry keys, e;
  keys.accel = ctl::ACCEL{ctl::FVIRTKEY | ctl::FCONTROL | ctl::FSHIFT, 'K', 0};
  ASSERT_TRUE(saved.Find(keys, &e, nullptr));
  EXPECT_EQ(e.accel.cmd, 32888);
  // The dialog goes before the windows it told.
  dlg_.reset();
}

// An engine dialog asked for from the voices page reaches the engine
// through the speaking thread.
TEST_F(OptionsTest, AnEngineDialogAskedForOnTheVoicesPageReachesTheEngine) {
  state_->dialogMask = 7;
  Start();
  options_.drive = [&](CSAPrefsDialog& d) {
    ASSERT_TRUE(d.ShowPage(1));
    auto* voices = dynamic_cast<CTCSynthDlg*>(d.Page(1));
    ASSERT_NE(voices, nullptr);
    // The link as the user clicks it (the row's own number does not matter:
    // the dialog is the current voice's).
    voices->findChild<COptionsList*>()->onItem(0, kItemEngineDictionary);
    EXPECT_TRUE(voices->Model().ShowEngineDialog(kItemEngineProperties, voices).ok());
    std::vector<std::string> dialogs;
    for (int i = 0; i < 500 && dialogs.size() < 2; ++i) {
      {
        std::lock_guard<std::mutex> hold(state_->lock);
        dialogs.clear();
        for (const std::string& c : state_->calls)
          if (c.rfind("dialog ", 0) == 0) dialogs.push_back(c);
      }
      if (dialogs.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(dialogs, (std::vector<std::string>{"dialog 1", "dialog 4"}));
    d.PressCancel();
  };
  ASSERT_TRUE(Dlg().OnCommand(home::kCmdOptions, 0));
}

// The reader's own text sources with the test plug-in in the program's
// plug-in folder: the plug-ins page works on the manager they started, so
// clearing the plug-in's box and applying stops it, and ticking it starts it.
TEST_F(OptionsTest, ThePluginsPageStartsAndStopsTheRunningReadersPlugins) {
  plat::MakeDirs(dir_ / "program/plugins");
  ASSERT_EQ(0, symlink(SOURCES_TEST_MODULES "/testplugin.so", (dir_ / "program/plugins/B_test.so").c_str()));
  CReaderTextSources sources(dir_ / "program");
  deps_.sources = &sources;
  Start();
  CPluginManager* manager = sources.PluginManager();
  ASSERT_NE(manager, nullptr);
  auto waitState = [&](int id, int state) {
    for (int i = 0; i < 500; ++i) {
      if (manager->RunningState(id) == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  ASSERT_EQ(manager->PluginIds(), std::vector<int>{10});
  ASSERT_TRUE(waitState(10, 1));
  options_.drive = [&](CSAPrefsDialog& d) {
    CTCPluginsDlg* page = nullptr;
    for (int i = 0; i < d.PageCount() && !page; ++i)
      if ((page = dynamic_cast<CTCPluginsDlg*>(d.Page(i)))) {
        ASSERT_TRUE(d.ShowPage(i));
      }
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Model().Rows().size(), 1u);
    EXPECT_TRUE(page->Model().Rows()[0].enabled);
    page->Model().SetEnabled(0, false);
    d.Apply();
    EXPECT_TRUE(waitState(10, -1)) << "the box cleared: the plug-in is stopped";
    page->Model().SetEnabled(0, true);
    d.Apply();
    EXPECT_TRUE(waitState(10, 1)) << "ticked again: it runs";
    d.PressOK();
  };
  ASSERT_TRUE(Dlg().OnCommand(home::kCmdOptions, 0));
  // The reader shuts down as the program does (its plug-ins stop while its
  // speaking thread still exists), and goes before the text sources it used.
  Dlg().Shutdown(false);
  dlg_.reset();
}
