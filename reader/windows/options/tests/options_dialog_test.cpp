// The options dialog over a running main dialog: the pages are opened,
// voice, pause, view size and a converter are changed, Apply sends message
// 1101, and the settings document and the running reader show the changes.
// Every page is saved as a screenshot in build/shots/.
#include "reader/windows/options/options_dialog.h"
#include "platform/testing/timing.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <map>

#include "platform/testing/offscreen_qt.h"
#include "platform/testing/shots.h"
#include "reader/controls/list_ctrls.h"
#include "reader/core/testing/language.h"
#include "reader/core/testing/recording_prompter.h"
#include "reader/home/tests/home_fixture.h"
#include "reader/sources/plugin_manager.h"
#include "reader/sources/reader_text_sources.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/speech/voices/language_names.h"
#include "reader/speech/voices/language_table.h"
#include "reader/speech/voices/voice_engines.h"
#include "reader/windows/dialogs/choose_lang_dlg.h"
#include "reader/windows/dialogs/list_menus.h"
#include "reader/windows/dialogs/tests/shown_menu.h"
#include "reader/windows/options/hot_keys_page.h"
#include "reader/windows/options/options_pages.h"

namespace {

[[maybe_unused]] auto* const kQt =
    testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment("reader_options_tests"));

void Shot(QWidget& w, const std::string& name) {
  plat::test::Shot(w, std::string(LECTAVO_SHOTS) + "/" + name + ".png");
}

class OptionsDialogs : public ScriptedDialogs {
 public:
  int RunOptions(OptionsDialogParams& params) override { return RunOptionsDialog(params, drive); }
  std::function<void(CSAPrefsDialog&)> drive;
};

class OptionsTest : public HomeTest {
 protected:
  OptionsTest() { deps_.dialogs = &options_; }
  // Puts the test plug-in into the program's plug-in folder, where the
  // reader's own text sources find it.
  void InstallTestPlugin() {
    plat::MakeDirs(dir_ / "program/plugins");
    ASSERT_EQ(0,
              symlink(SOURCES_TEST_MODULES "/testplugin.so", (dir_ / "program/plugins/B_test.so").c_str()));
  }
  // Whether the plug-in reaches `state` (false only when it never does).
  static bool WaitState(CPluginManager* manager, int id, int state) {
    return plat::test::Until([&] { return manager->RunningState(id) == state; });
  }
  // The dialog's page of type `Page`, shown; null when it has none.
  template <class Page>
  static Page* ShowPageOf(CSAPrefsDialog& d) {
    for (int i = 0; i < d.PageCount(); ++i)
      if (auto* page = dynamic_cast<Page*>(d.Page(i))) {
        EXPECT_TRUE(d.ShowPage(i));
        return page;
      }
    return nullptr;
  }
  // Plug-ins as the plug-in manager lists them: one running with a
  // configuration, one stopped without, and an integration plug-in (mode 1)
  // without one.
  void AddPlugins() {
    XmlConfigElement plugins = memory_.GetRoot().GetElement(u"pluginManager", true);
    const struct {
      int id, mode, loaded, config;
      const char16_t *name, *description;
    } list[] = {{10, 0, 1, 1, u"Mail monitor", u"Reads the subjects of new e-mail aloud."},
                {11, 0, 0, 0, u"Talking clock", u"Tells the time and reminds you."},
                {12, 1, 0, 0, u"Office bridge", u"Reads documents of the office programs."}};
    for (const auto& e : list) {
      XmlConfigElement p;
      plugins.AddChild(u"plugin", &p);
      p.SetInt(u"id", e.id);
      p.SetInt(u"mode", e.mode);
      p.SetInt(u"loaded", e.loaded);
      p.SetInt(u"config", e.config);
      p.SetString(u"name", e.name);
      p.SetString(u"version", u"1.5");
      p.SetString(u"vendor", u"Tarn Software");
      p.SetString(u"description", e.description);
    }
  }
  // The staged language packs as the installation's "lang" folder.
  void StageLanguagePacks() {
    plat::MakeDirs(deps_.programDir);
    ASSERT_EQ(0, symlink(LECTAVO_STAGE "/lang", (deps_.programDir + "/lang").c_str()));
  }
  OptionsDialogs options_;
};

}  // namespace

TEST_F(OptionsTest, ApplyChangesTheSettingsAndTheRunningReader) {
  config_.GetRoot().GetElement(u"synth", true).SetInt(u"no", 0);
  config_.GetRoot().GetElement(u"bookmarks", true).SetInt(u"view", 5);
  config_.GetRoot().GetElement(u"converters", true);
  AddPlugins();
  // The installation's language packs, so the interface-language list is filled.
  StageLanguagePacks();
  deps_.runningLanguage = u"English";
  Start();
  ASSERT_GT(converters_.GetCount(), 0);
  ConverterEntry first;
  converters_.GetEntry(0, &first);
  bool applied = false;
  options_.drive = [&](CSAPrefsDialog& d) {
    d.setAttribute(Qt::WA_DontShowOnScreen);
    d.show();
    auto* window = dynamic_cast<CTCLectWndDlg*>(d.Page(0));
    ASSERT_NE(window, nullptr);
    auto* languages = window->findChild<QComboBox*>();
    ASSERT_NE(languages, nullptr);
    EXPECT_GE(languages->count(), 3) << "English, Polish and Romanian are staged";
    EXPECT_EQ(languages->currentText(), QStringLiteral("English"));
    Shot(d, "options-window");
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
                           "options/options-hot-keys"};
    for (int i = 4; i < d.PageCount(); ++i) {
      ASSERT_TRUE(d.ShowPage(i));
      Shot(d, names[i - 4]);
    }
    EXPECT_TRUE(d.ApplyEnabled());
    d.Apply();
    applied = true;
    // The view size reached the running reader through message 1101.
    EXPECT_EQ(Dlg().Marks().Recent().MaxItems(), 7);
    EXPECT_FALSE(d.ApplyEnabled());
    d.PressOK();
  };
  ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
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

// One visit to the options over the staged voices changes the voice, a hot
// key, a converter and the view size, and applies. The running reader
// handled message 1101 (its view size, its shortcuts and its windows' key
// texts changed) and saved its settings file: read again from disk, the file
// holds the new voice, key and view size. The converter, which the dialog
// hands on only with OK, is in the file saved after OK.
TEST_F(OptionsTest, OneVisitChangesTheSavedSettingsFileAndTheRunningReader) {
  VoiceRegistry staged(MakeVoiceEngines(std::string(LECTAVO_STAGE) + "/voices", "null"));
  ASSERT_GE(staged.TotalCount(), 2) << "the staged voices";
  deps_.voices = &staged;
  MenuRecordingWindows windows;
  deps_.windows = &windows;
  config_.GetRoot().GetElement(u"synth", true).SetInt(u"no", 0);
  config_.GetRoot().GetElement(u"bookmarks", true).SetInt(u"view", 5);
  config_.GetRoot().GetElement(u"converters", true);
  const std::string settings = dir_ / "settings/lectavo.xml";
  // The settings document is the reader's file on disk from here on.
  ASSERT_TRUE(config_.SaveAs(plat::Utf8ToU16(settings)));
  ASSERT_TRUE(config_.Load(plat::Utf8ToU16(settings)));
  Start();
  ASSERT_GT(converters_.GetCount(), 0);
  ConverterEntry converter;
  ASSERT_TRUE(converters_.GetEntry(0, &converter));
  ASSERT_EQ(converter.enabled, 1);
  CVoiceDescription chosen;
  ASSERT_TRUE(GetVoiceDescription(Dlg().Reading().SpeechThread(), 1, &chosen));
  // Speed up (command 32888) on Ctrl+Shift+K.
  const ctl::ACCEL key{ctl::FVIRTKEY | ctl::FCONTROL | ctl::FSHIFT, 'K', 0};
  const uint8_t keyFlags = ctl::FCONTROL | ctl::FSHIFT;
  constexpr int kSpeedUp = 32888;
  ASSERT_NE(Dlg().HotKeys().CommandOfKey(keyFlags, key.key), kSpeedUp);
  // What the settings file on disk says now.
  struct Saved {
    int voice = -1, view = -1, keyCommand = -1;
    bool converterOn = true;
  };
  auto readSaved = [&] {
    Saved out;
    XmlConfig file;
    EXPECT_TRUE(file.Load(plat::Utf8ToU16(settings)));
    file.GetRoot().GetElement(u"synth", false).GetInt(u"no", &out.voice);
    file.GetRoot().GetElement(u"bookmarks", false).GetInt(u"view", &out.view);
    HotKeyManager keys;
    keys.SetConfig(&file);
    HotKeyEntry wanted, found;
    wanted.accel = key;
    if (keys.LoadFromSettings() && keys.Find(wanted, &found, nullptr)) out.keyCommand = found.accel.cmd;
    // The converter's settings entry: switched off by "on" 0.
    const XmlConfigElement list = file.GetRoot().GetElement(u"converters", false);
    for (int i = 0; list.IsValid() && i < list.GetChildCount(); ++i) {
      std::u16string path;
      int on = 1;
      if (list.GetChild(i).GetString(u"file", &path) && path == converter.file &&
          list.GetChild(i).GetInt(u"on", &on))
        out.converterOn = on != 0;
    }
    return out;
  };
  const Saved before = readSaved();
  ASSERT_EQ(before.voice, 0);
  ASSERT_NE(before.keyCommand, kSpeedUp);
  ASSERT_TRUE(before.converterOn);
  bool applied = false;
  options_.drive = [&](CSAPrefsDialog& d) {
    d.setAttribute(Qt::WA_DontShowOnScreen);
    d.show();
    d.Page(0)->findChild<QLineEdit*>()->setText("9");
    ASSERT_TRUE(d.ShowPage(1));
    auto* voices = dynamic_cast<CTCSynthDlg*>(d.Page(1));
    ASSERT_EQ(voices->Model().CurrentVoice(), 0);
    const int row = voices->ChooseVoice(1);
    ASSERT_GE(row, 0);
    ASSERT_EQ(voices->Model().Rows()[size_t(row)].voice, 1);
    ASSERT_TRUE(d.ShowPage(3));
    auto* conv = dynamic_cast<CTCConvDlg*>(d.Page(3));
    ASSERT_EQ(conv->Model().EntryOfRow(0)->file, converter.file);
    conv->ToggleRow(0);
    CTCAccelDlg* keys = nullptr;
    for (int i = 0; i < d.PageCount() && !keys; ++i)
      if ((keys = dynamic_cast<CTCAccelDlg*>(d.Page(i)))) {
        ASSERT_TRUE(d.ShowPage(i));
      }
    ASSERT_NE(keys, nullptr);
    keys->runEdit = [&](CEditAccelDlg& edit) {
      edit.EnsureInitialized();
      edit.SelectCommand(12);
      edit.SetKeys(key.fVirt, key.key);
      edit.OnOK();
      return edit.result();
    };
    keys->OnAdd();
    d.Apply();
    applied = true;
    // Message 1101 reached the running reader.
    EXPECT_EQ(Dlg().Marks().Recent().MaxItems(), 9);
    EXPECT_EQ(Dlg().HotKeys().CommandOfKey(keyFlags, key.key), kSpeedUp);
    EXPECT_EQ(windows.shortcutsChanged, 1);
    // ... and its handling saved the settings file.
    const Saved now = readSaved();
    EXPECT_EQ(now.voice, 1);
    EXPECT_EQ(now.view, 9);
    EXPECT_EQ(now.keyCommand, kSpeedUp);
    EXPECT_TRUE(now.converterOn) << "Apply does not hand the converters on";
    d.PressOK();
  };
  ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
  ASSERT_TRUE(applied);
  // The reader speaks with the chosen staged voice.
  const std::string current = staged.CurrentVoiceDescriptor();
  EXPECT_NE(current.find(plat::U16ToUtf8(chosen.description)), std::string::npos) << current;
  EXPECT_NE(current.find(plat::U16ToUtf8(chosen.name)), std::string::npos) << current;
  EXPECT_FALSE(converters_.IsConverterEnabled(converter.file));
  const Saved after = readSaved();
  EXPECT_EQ(after.voice, 1);
  EXPECT_EQ(after.keyCommand, kSpeedUp);
  EXPECT_FALSE(after.converterOn) << "OK hands the converter on, and the save after OK keeps it";
  // The dialog goes before the windows it told.
  dlg_.reset();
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
  ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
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
    d.setAttribute(Qt::WA_DontShowOnScreen);
    d.show();
    // The user works in the dialog: it is the active window.
    QApplication::setActiveWindow(&d);
    QLineEdit* viewSize = d.Page(0)->findChild<QLineEdit*>();
    viewSize->setText("25");
    d.PressOK();  // refused: the page stays
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.CurrentPage(), 0);
    // The refused value waits in its edit, selected, for the next key.
    EXPECT_EQ(d.focusWidget(), viewSize);
    EXPECT_EQ(viewSize->selectedText(), "25");
    d.Page(0)->findChild<QLineEdit*>()->setText("20");
    d.PressOK();
  };
  EXPECT_EQ(Dlg().RunOptions(), plat::IDOK);
  EXPECT_EQ(Dlg().Marks().Recent().MaxItems(), 20);
}

TEST_F(OptionsTest, AHotKeyChangedOnItsPageReachesTheReaderAndItsSettings) {
  MenuRecordingWindows windows;
  deps_.windows = &windows;
  Start();
  ASSERT_GT(Dlg().HotKeys().GetCount(), 0);
  reader::test::RecordingPrompter prompts;
  options_.drive = [&](CSAPrefsDialog& d) {
    d.setAttribute(Qt::WA_DontShowOnScreen);
    d.show();
    CTCAccelDlg* page = ShowPageOf<CTCAccelDlg>(d);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Dlg().HotKeys().GetAccelTable(), nullptr) << "no shortcut fires while the page is open";
    // Speed up on Ctrl+Shift+K, through the edit dialog.
    page->runEdit = [&](CEditAccelDlg& edit) {
      edit.EnsureInitialized();
      edit.setAttribute(Qt::WA_DontShowOnScreen);
      edit.show();
      edit.SelectCommand(12);
      edit.SetKeys(ctl::FVIRTKEY | ctl::FCONTROL | ctl::FSHIFT, 'K');
      Shot(edit, "options/hot-key-add");
      edit.OnOK();
      return edit.result();
    };
    page->OnAdd();
    const int added = page->RowOfEntry(page->Model().Working().GetCount() - 1);
    ASSERT_GE(added, 0);
    Shot(d, "options/options-hot-keys-added");
    // The edit dialog on an entry, and a key without its command refused.
    page->SelectRow(added);
    page->runEdit = [&](CEditAccelDlg& edit) {
      edit.EnsureInitialized();
      edit.setAttribute(Qt::WA_DontShowOnScreen);
      edit.show();
      Shot(edit, "options/hot-key-edit");
      edit.SelectCommand(-1);
      edit.OnOK();
      EXPECT_EQ(prompts.Ids(), std::vector<int>{kStrHotKeyNoCommand});
      return edit.result();
    };
    page->OnEdit();
    EXPECT_TRUE(d.ApplyEnabled());
    d.Apply();
    EXPECT_FALSE(d.ApplyEnabled());
    // Apply gave the running reader the key at once, and its menus the new texts.
    EXPECT_EQ(Dlg().HotKeys().CommandOfKey(ctl::FCONTROL | ctl::FSHIFT, 'K'), 32888);
    EXPECT_EQ(windows.shortcutsChanged, 1);
    d.PressOK();
  };
  ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
  EXPECT_EQ(Dlg().HotKeys().CommandOfKey(ctl::FCONTROL | ctl::FSHIFT, 'K'), 32888);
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

// Every page in a language: its texts come from the language's pack (the
// converters name their formats in it too), and no label or button cuts its
// text off.
class OptionsInLanguage : public OptionsTest {
 protected:
  void ShowEveryPage(const char* pack, const char16_t* wordName) {
    config_.GetRoot().GetElement(u"converters", true);
    AddPlugins();
    StageLanguagePacks();
    reader::test::ScopedLanguage language(LECTAVO_STAGE "/lang", pack);
    ASSERT_TRUE(language.ok());
    Start();
    int pages = 0;
    options_.drive = [&](CSAPrefsDialog& d) {
      d.setAttribute(Qt::WA_DontShowOnScreen);
      d.show();
      for (int i = 0; i < d.PageCount(); ++i, ++pages) {
        ASSERT_TRUE(d.ShowPage(i));
        Shot(d, std::string("options/") + pack + "-page-" + std::to_string(i));
        EXPECT_EQ(plat::test::ClippedTexts(d), std::vector<std::string>{}) << "page " << i;
      }
      CTCConvDlg* converters = ShowPageOf<CTCConvDlg>(d);
      ASSERT_NE(converters, nullptr);
      std::vector<std::u16string> names;
      for (const ConverterRow& row : converters->Model().Rows())
        names.push_back(converters->Model().Entries()[size_t(row.entry)].info[ConverterEntry::kName]);
      EXPECT_NE(std::find(names.begin(), names.end(), wordName), names.end());
      EXPECT_EQ(std::find(names.begin(), names.end(), u"Word Document"), names.end()) << "no English name";
      d.PressCancel();
    };
    ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
    EXPECT_GE(pages, 8);
    dlg_.reset();
  }
};

TEST_F(OptionsInLanguage, EveryPageInPolishShowsItsOwnTextsWhole) {
  ShowEveryPage("polish", u"Dokument Word");
}

TEST_F(OptionsInLanguage, EveryPageInRomanianShowsItsOwnTextsWhole) {
  ShowEveryPage("romanian", u"Document Word");
}

// A Polish reader's hot keys page: the list and the edit dialog name the
// keys in Polish ("Strzałka w górę" for Up), the modifiers as the keyboard
// shows them.
TEST_F(OptionsTest, TheHotKeysPageNamesTheKeysInTheReadersLanguage) {
  reader::test::ScopedLanguage polish(LECTAVO_STAGE "/lang", "polish");
  ASSERT_TRUE(polish.ok());
  Start();
  options_.drive = [&](CSAPrefsDialog& d) {
    d.setAttribute(Qt::WA_DontShowOnScreen);
    d.show();
    CTCAccelDlg* page = ShowPageOf<CTCAccelDlg>(d);
    ASSERT_NE(page, nullptr);
    std::map<int, std::string> keysOf, textOf;  // command: the keys and the text the list shows
    for (const HotKeyListRow& row : page->Model().Rows()) {
      HotKeyEntry e;
      if (row.entry < 0 || !page->Model().Working().GetAt(row.entry, e)) continue;
      keysOf[e.accel.cmd] = plat::U16ToUtf8(row.keys);
      textOf[e.accel.cmd] = plat::U16ToUtf8(row.command);
    }
    EXPECT_EQ(textOf[32880], "Poprzedni akapit") << "the commands in Polish too";
    // The long key names fit their column whole.
    auto* list = page->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->columnWidth(1), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(1));
    EXPECT_EQ(keysOf[32880], "Alt + Strzałka w górę");
    EXPECT_EQ(keysOf[32882], "Alt + Strzałka w lewo");
    EXPECT_EQ(keysOf[32887], "Alt + Ctrl + Strzałka w dół");
    EXPECT_EQ(keysOf[32877], "Ctrl + N");
    Shot(d, "options/options-hot-keys-polish");
    page->SelectRow(page->RowOfEntry(0));
    std::string edited;
    page->runEdit = [&](CEditAccelDlg& edit) {
      edit.EnsureInitialized();
      edit.setAttribute(Qt::WA_DontShowOnScreen);
      edit.show();
      edit.SetKeys(ctl::FVIRTKEY | ctl::FCONTROL | ctl::FSHIFT, 0x20);
      if (auto* keys = edit.findChild<CHotKeyEdit*>()) edited = keys->text().toStdString();
      Shot(edit, "options/hot-key-edit-polish");
      edit.EndDialog(plat::IDCANCEL);
      return edit.result();
    };
    page->OnEdit();
    EXPECT_EQ(edited, "Ctrl + Shift + Spacja");
    d.PressCancel();
  };
  ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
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
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (dialogs.size() < 2 && std::chrono::steady_clock::now() < end) {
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
  ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
}

// Listen on a voice's row makes that voice the current one, as choosing the
// row does, and the voice says the sample sentence with its name; the
// filter names the languages as the interface does.
TEST_F(OptionsTest, ListeningToAVoiceOnTheVoicesPageSwitchesToItAndSpeaksItsSample) {
  Start();
  options_.drive = [&](CSAPrefsDialog& d) {
    ASSERT_TRUE(d.ShowPage(1));
    auto* voices = dynamic_cast<CTCSynthDlg*>(d.Page(1));
    ASSERT_NE(voices, nullptr);
    auto* filter = voices->findChild<QComboBox*>();
    ASSERT_NE(filter, nullptr);
    const auto& rows = voices->Model().Rows();
    ASSERT_EQ(filter->count(), 2) << "all languages and the scripted voices' one";
    EXPECT_EQ(filter->itemText(0), QStringLiteral("All languages"));
    const int language = rows.back().language;
    EXPECT_EQ(filter->itemText(1).toStdU16String(),
              language >= 0 ? LanguageShownName(language) : std::u16string(u"Other languages"));
    int listRow = -1, voiceRows = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].voice < 0) continue;
      if (rows[i].voice == 1) listRow = int(i);
      ++voiceRows;
    }
    ASSERT_EQ(voiceRows, 2);
    ASSERT_GE(listRow, 0);
    // Every row is in the list (the filter shows all): the list's row is the model's.
    voices->findChild<COptionsList*>()->onItem(listRow, kItemListen);
    EXPECT_EQ(voices->Model().CurrentVoice(), 1);
    bool said = false;
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (!said && std::chrono::steady_clock::now() < end) {
      for (const std::string& text : state_->Texts())
        said = said || text.rfind("This is how Scripted 1 reads a text.", 0) == 0;
      if (!said) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string handed;
    for (const std::string& text : state_->Texts()) handed += " [" + text + "]";
    EXPECT_TRUE(said) << "the sample was not spoken:" << handed;
    {
      // Not held while the dialog closes: Cancel selects the voice before,
      // through the engine that takes this lock.
      std::lock_guard<std::mutex> hold(state_->lock);
      EXPECT_NE(std::find(state_->calls.begin(), state_->calls.end(), "select 1"), state_->calls.end());
    }
    d.PressCancel();
  };
  ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
}

// The reader's own text sources with the test plug-in in the program's
// plug-in folder: the plug-ins page works on the manager they started, so
// clearing the plug-in's box and applying stops it, and ticking it starts it.
TEST_F(OptionsTest, ThePluginsPageStartsAndStopsTheRunningReadersPlugins) {
  InstallTestPlugin();
  CReaderTextSources sources(dir_ / "program");
  deps_.sources = &sources;
  Start();
  CPluginManager* manager = sources.PluginManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->PluginIds(), std::vector<int>{10});
  ASSERT_TRUE(WaitState(manager, 10, 1));
  options_.drive = [&](CSAPrefsDialog& d) {
    CTCPluginsDlg* page = ShowPageOf<CTCPluginsDlg>(d);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Model().Rows().size(), 1u);
    EXPECT_TRUE(page->Model().Rows()[0].enabled);
    page->Model().SetEnabled(0, false);
    d.Apply();
    EXPECT_TRUE(WaitState(manager, 10, -1)) << "the box cleared: the plug-in is stopped";
    page->Model().SetEnabled(0, true);
    d.Apply();
    EXPECT_TRUE(WaitState(manager, 10, 1)) << "ticked again: it runs";
    d.PressOK();
  };
  ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
  // The reader shuts down as the program does (its plug-ins stop while its
  // speaking thread still exists), and goes before the text sources it used.
  Dlg().Shutdown(false);
  dlg_.reset();
}

// The rescan button over the reader's own plug-in manager: a rescan that
// finds nothing new leaves the links' timer running, so a plug-in that gains
// or loses its configuration afterwards still gets its Configure link right.
TEST_F(OptionsTest, ARescanThatFindsNothingKeepsTheLinksTimerRunning) {
  InstallTestPlugin();
  CReaderTextSources sources(dir_ / "program");
  deps_.sources = &sources;
  Start();
  CPluginManager* manager = sources.PluginManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(WaitState(manager, 10, 1));
  options_.drive = [&](CSAPrefsDialog& d) {
    CTCPluginsDlg* page = ShowPageOf<CTCPluginsDlg>(d);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Model().Rows().size(), 1u);
    EXPECT_TRUE(page->LinksTimerActive());
    page->RescanButton()->click();
    EXPECT_EQ(page->Model().Rows().size(), 1u) << "nothing new was found";
    EXPECT_TRUE(page->LinksTimerActive());
    // The timer still serves the links: the entry's configuration flag
    // turns over, and the row's Configure link follows within a few ticks.
    auto* list = page->findChild<COptionsList*>();
    ASSERT_NE(list, nullptr);
    constexpr int kConfigureLink = 101;  // the item id of a plug-in row's Configure link
    const int link = list->FindItemById(0, kConfigureLink);
    ASSERT_GE(link, 0);
    const bool before = list->GetItem(0, link)->m_bEnabled;
    const XmlConfigElement entries = memory_.GetRoot().GetElement(u"pluginManager", false);
    bool flipped = false;
    for (int i = 0; i < entries.GetChildCount(); ++i) {
      int id = -1;
      if (entries.GetChild(i).GetInt(u"id", &id) && id == 10) {
        entries.GetChild(i).SetInt(u"config", before ? 0 : 1);
        flipped = true;
      }
    }
    ASSERT_TRUE(flipped);
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (list->GetItem(0, link)->m_bEnabled == before && std::chrono::steady_clock::now() < end) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(list->GetItem(0, link)->m_bEnabled, before);
    EXPECT_EQ(page->Model().Rows()[0].configurable, !before);
    d.PressCancel();
  };
  ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
  Dlg().Shutdown(false);
  dlg_.reset();
}

// The integration page of a reader whose integration tool is not installed:
// the boxes ticked through the rows' menus are refused on Apply, the user is
// told that the tool is missing, and every box shows its saved state again.
TEST_F(OptionsTest, WithoutTheIntegrationToolApplyTellsTheUserAndRestoresTheBoxes) {
  plat::test::ScopedEnv share("XDG_DATA_HOME", dir_ / "share");
  Start();
  ASSERT_NE(access((deps_.programDir + "/integr/LecIntegrUser").c_str(), F_OK), 0);
  options_.drive = [&](CSAPrefsDialog& d) {
    d.setAttribute(Qt::WA_DontShowOnScreen);
    d.show();
    CTCIntegrDlg* page = ShowPageOf<CTCIntegrDlg>(d);
    ASSERT_NE(page, nullptr);
    plat::test::Settle(10);
    auto* list = page->findChild<COptionsList*>();
    ASSERT_NE(list, nullptr);
    std::vector<int> ticked;
    for (const IntegrationRow& r : page->Model().Rows())
      if (r.enabled && !r.checked) ticked.push_back(r.row);
    ASSERT_GE(ticked.size(), 2u) << "the send-to and shell-menu targets can be changed";
    for (int row : ticked) {
      list->SelectRow(row);
      ASSERT_TRUE(menutest::ChooseInMenu([&] { menutest::PressContextKey(list); }, kCmdIntegrate).opened);
      ASSERT_TRUE(list->IsChecked(row));
    }
    EXPECT_TRUE(d.ApplyEnabled());
    prompter_.Clear();
    d.Apply();
    ASSERT_EQ(prompter_.Shown().size(), 1u);
    const std::string told = plat::U16ToUtf8(prompter_.Shown()[0].text);
    EXPECT_NE(told.find("not installed"), std::string::npos) << told;
    EXPECT_NE(told.find("integr/LecIntegrUser"), std::string::npos) << told;
    EXPECT_NE(prompter_.Shown()[0].type & plat::MB_ICONERROR, 0u);
    for (int row : ticked) {
      EXPECT_FALSE(list->IsChecked(row)) << "row " << row;
      EXPECT_FALSE(page->Model().Rows()[size_t(row)].checked) << "row " << row;
    }
    EXPECT_FALSE(d.ApplyEnabled());
    Shot(d, "options/options-integration-refused");
    d.PressCancel();
  };
  ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
}

// Each list of the pages opens its own sub-menu of the list menus on a row
// (the context key on the selected row), and the command chosen reaches that
// row's item as its link or check box would.
TEST_F(OptionsTest, EachListOpensItsOwnMenuAndItsCommandsReachTheRow) {
  AddPlugins();
  config_.GetRoot().GetElement(u"converters", true);
  Start();
  std::vector<ConverterEntry> working;
  converters_.CopyTo(working);
  ConverterEntry tool;
  tool.kind = kConverterCommand;
  tool.file = u"/usr/bin/cat";
  tool.info[ConverterEntry::kName] = u"Plain copy";
  tool.info[ConverterEntry::kExtensions] = u"lst";
  tool.info[ConverterEntry::kAuthor] = u"Anna Tarn";
  tool.info[ConverterEntry::kRightsHolder] = u"Tarn Software";
  tool.info[ConverterEntry::kWebAddress] = u"https://tarn.example/copy";
  working.push_back(tool);
  converters_.Assign(working);
  using menutest::ChooseInMenu;
  using menutest::PressContextKey;
  const std::string shots = std::string(LECTAVO_SHOTS) + "/options/";
  int languageChoosers = 0, edits = 0;
  options_.drive = [&](CSAPrefsDialog& d) {
    d.setAttribute(Qt::WA_DontShowOnScreen);
    d.show();
    auto optionsList = [&](int page) {
      EXPECT_TRUE(d.ShowPage(page));
      Settle();
      return d.Page(page)->findChild<COptionsList*>();
    };
    auto keyed = [&](QWidget* list, unsigned command, const std::string& shot = {}) {
      return ChooseInMenu([&] { PressContextKey(list); }, command, shot.empty() ? shot : shots + shot);
    };
    using Ids = std::vector<unsigned>;

    // Own voices: the language command opens the language chooser for the row.
    COptionsList* voices = optionsList(1);
    ASSERT_NE(voices, nullptr);
    voices->SelectRow(1);
    menutest::ShownMenu own;
    languageChoosers = menutest::CancelModals<CChooseLangDlg>(
        [&] { own = keyed(voices, kCmdVoiceLanguage, "menu-own-voice.png"); });
    EXPECT_EQ(own.Ids(), (Ids{kCmdVoiceLanguage}));
    EXPECT_EQ(languageChoosers, 1);
    ASSERT_EQ(voices->SelectRow(0), 0);
    EXPECT_FALSE(keyed(voices, 0).opened) << "a heading has no menu";

    // Converters: the command ticks the row's box off and the converter with it.
    COptionsList* converters = optionsList(3);
    auto* convPage = dynamic_cast<CTCConvDlg*>(d.Page(3));
    converters->SelectRow(0);
    const bool convOn = converters->IsChecked(0);
    const menutest::ShownMenu conv = keyed(converters, kCmdConverterEnabled);
    ASSERT_FALSE(conv.items.empty());
    EXPECT_EQ(conv.items[0].id, kCmdConverterEnabled);
    EXPECT_EQ(conv.items[0].checked, convOn) << "the mark shows the box";
    EXPECT_NE(converters->IsChecked(0), convOn);
    EXPECT_EQ(convPage->Model().EntryOfRow(0)->enabled != 0, !convOn);
    // A command-line converter with a web address: its menu gains the
    // address and edit commands, and edit opens its settings.
    const int last = converters->GetCount() - 1;
    ASSERT_EQ(convPage->Model().EntryOfRow(last)->kind, kConverterCommand);
    converters->SelectRow(last);
    menutest::ShownMenu command;
    EXPECT_EQ(menutest::CancelModals<CConvCfgDlg>(
                  [&] { command = keyed(converters, kCmdConverterEdit, "menu-converter.png"); }),
              1);
    EXPECT_EQ(command.Ids(), (Ids{kCmdConverterEnabled, kCmdConverterWeb, kCmdConverterEdit}));

    // Plug-ins: enable toggles the plug-in; configure is greyed without a
    // configuration. The integration plug-in is listed with the others.
    COptionsList* plugins = optionsList(4);
    auto* pluginsPage = dynamic_cast<CTCPluginsDlg*>(d.Page(4));
    ASSERT_EQ(pluginsPage->Model().Rows().size(), 3u);
    EXPECT_EQ(pluginsPage->Model().Rows()[2].id, 12);
    for (int row : {0, 1, 2}) {
      plugins->SelectRow(row);
      const bool on = plugins->IsChecked(row);
      const menutest::ShownMenu shown =
          keyed(plugins, kCmdPluginEnabled, row == 0 ? "menu-plugin-on.png" : "menu-plugin.png");
      EXPECT_EQ(shown.Ids(), (Ids{kCmdPluginEnabled, kCmdPluginConfigure}));
      ASSERT_NE(shown.Find(kCmdPluginConfigure), nullptr);
      EXPECT_EQ(shown.Find(kCmdPluginConfigure)->enabled, row == 0) << "row " << row;
      EXPECT_EQ(shown.Find(kCmdPluginEnabled)->checked, on);
      EXPECT_EQ(pluginsPage->Model().Rows()[size_t(row)].enabled, !on) << "row " << row;
    }

    // Sounds: the first command ticks the row's box.
    ASSERT_TRUE(d.ShowPage(5));
    Settle();
    auto* sounds = d.Page(5)->findChild<QTreeWidget*>();
    ASSERT_NE(sounds, nullptr);
    sounds->setCurrentItem(sounds->topLevelItem(1));
    const Qt::CheckState soundWas = sounds->topLevelItem(1)->checkState(0);
    const menutest::ShownMenu sound = keyed(sounds, kCmdSoundOn, "menu-sound.png");
    EXPECT_EQ(sound.Ids(), (Ids{kCmdSoundOn, kCmdSoundPlay, kCmdSoundChoose}));
    EXPECT_EQ(sound.Find(kCmdSoundOn)->checked, soundWas == Qt::Checked);
    EXPECT_NE(sounds->topLevelItem(1)->checkState(0), soundWas);

    // Integration: the plug-in row's menu toggles its box, configure greyed;
    // a target row that can change has its own menu, one that cannot none.
    COptionsList* integration = optionsList(6);
    auto* integrationPage = dynamic_cast<CTCIntegrDlg*>(d.Page(6));
    ASSERT_EQ(integrationPage->Model().Rows()[0].pluginId, 12);
    integration->SelectRow(0);
    const menutest::ShownMenu bridge = keyed(integration, kCmdIntegrate);
    EXPECT_EQ(bridge.Ids(), (Ids{kCmdIntegrate, kCmdIntegrationConfigure}));
    EXPECT_FALSE(bridge.Find(kCmdIntegrationConfigure)->enabled);
    EXPECT_TRUE(integration->IsChecked(0));
    EXPECT_TRUE(integrationPage->Model().Rows()[0].checked);
    for (int row = 1; row < integration->GetCount(); ++row) {
      integration->SelectRow(row);
      const bool changeable = integrationPage->Model().Rows()[size_t(row)].enabled;
      const menutest::ShownMenu target = keyed(integration, 0);
      EXPECT_EQ(target.opened, changeable) << "row " << row;
      if (changeable) {
        EXPECT_EQ(target.Ids(), (Ids{kCmdIntegrate}));
      }
    }

    // Hot keys: the commands do what the buttons do.
    ASSERT_TRUE(d.ShowPage(7));
    Settle();
    auto* keysPage = dynamic_cast<CTCAccelDlg*>(d.Page(7));
    keysPage->runEdit = [&](CEditAccelDlg&) {
      ++edits;
      return int(plat::IDCANCEL);
    };
    auto* keys = keysPage->findChild<CColorListCtrl*>();
    keysPage->SelectRow(keysPage->RowOfEntry(0));
    const menutest::ShownMenu keyMenu = keyed(keys, kCmdHotKeyEdit, "menu-hot-keys.png");
    EXPECT_EQ(keyMenu.Ids(), (Ids{kCmdHotKeyAdd, kCmdHotKeyEdit, kCmdHotKeyDelete, kCmdHotKeyDefaults}));
    EXPECT_EQ(edits, 1);
    d.PressCancel();
  };
  ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
}

// Apply on the voices page writes "no" before it commits the languages given
// to voices, so the voice chosen now, not the one stored before, becomes the
// default voice of the language; a voice given a language moves there. Both
// scripted voices start in Polish, voice 0 its default. The cases run in one
// reader, one after the other: the last one gives voice 1 the language in
// which voice 0 is already the default.
TEST_F(OptionsTest, VoicesApplyMakesTheChosenVoiceItsLanguagesDefault) {
  SpeechEnvironment env;
  env.programDir = deps_.programDir;
  env.appDataDir = dir_ / "appdata";
  env.config = &config_;
  env.data = &data_;
  CLanguageManager languages(env);
  deps_.languages = &languages;
  config_.GetRoot().GetElement(u"synth", true).SetInt(u"no", 0);
  Start();
  int polish = -1, german = -1;
  ASSERT_NE(FindLanguageByCode(u"pl", &polish), nullptr);
  ASSERT_NE(FindLanguageByCode(u"de", &german), nullptr);
  const CLanguageVoices& table = Dlg().Reading().LanguageVoices();
  auto defaultOf = [&](int language) {
    int voice = -1;
    return table.GetDefaultVoice(language, &voice) ? voice : -1;
  };
  auto languageOf = [&](int voice) {
    int language = -1;
    return table.GetVoice(voice, nullptr, &language) ? language : -1;
  };
  ASSERT_EQ(languageOf(0), polish);
  ASSERT_EQ(languageOf(1), polish);
  ASSERT_EQ(defaultOf(polish), 0);
  const struct Case {
    const char* what;
    int stored, chosen;
    int givenVoice;  // -1: no language given
    int* language;   // the language given, or the one whose default is checked
    bool ok;         // ended with OK, else Apply then Cancel
  } cases[] = {
      {"another voice, no language change", 0, 1, -1, &polish, false},
      {"voice 0 given German, ended with OK", 1, 0, 0, &german, true},
      {"voice 1 given German, where voice 0 is the default", 0, 1, 1, &german, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_.GetRoot().GetElement(u"synth", false).SetInt(u"no", c.stored);
    options_.drive = [&](CSAPrefsDialog& d) {
      ASSERT_TRUE(d.ShowPage(1));
      auto* page = dynamic_cast<CTCSynthDlg*>(d.Page(1));
      ASSERT_NE(page, nullptr);
      ASSERT_EQ(page->Model().CurrentVoice(), c.stored);
      const int row = page->ChooseVoice(c.chosen);
      ASSERT_GE(row, 0);
      ASSERT_EQ(page->Model().Rows()[size_t(row)].voice, c.chosen);
      if (c.givenVoice >= 0) {
        page->Model().AssignLanguage(page->Model().RowOfVoice(c.givenVoice), *c.language);
        ASSERT_EQ(page->Model().PendingLanguages(), (std::map<int, int>{{c.givenVoice, *c.language}}));
      }
      if (c.ok) {
        d.PressOK();
        return;
      }
      d.Apply();
      EXPECT_TRUE(page->Model().PendingLanguages().empty());
      d.PressCancel();
    };
    ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
    int no = -1;
    EXPECT_TRUE(config_.GetRoot().GetElement(u"synth", false).GetInt(u"no", &no));
    EXPECT_EQ(no, c.chosen);
    EXPECT_EQ(defaultOf(*c.language), c.chosen);
    if (c.givenVoice >= 0) {
      EXPECT_EQ(languageOf(c.givenVoice), *c.language);
    }
  }
  // Voice 1 followed voice 0 to German; Polish has no voice left.
  EXPECT_EQ(languageOf(0), german);
  EXPECT_EQ(languageOf(1), german);
  EXPECT_EQ(defaultOf(polish), -1);
}

// A voice whose language the shipped catalogue names keeps it: its language
// link and its menu's language command are greyed; the other voice's are not.
TEST_F(OptionsTest, ACatalogueLanguageGreysTheVoiceLanguageCommand) {
  SpeechEnvironment env;
  env.programDir = deps_.programDir;
  env.appDataDir = dir_ / "appdata";
  env.config = &config_;
  env.data = &data_;
  CLanguageManager languages(env);
  deps_.languages = &languages;
  Start();
  CVoiceDescription first;
  ASSERT_TRUE(GetVoiceDescription(Dlg().Reading().SpeechThread(), 0, &first));
  plat::MakeDirs(deps_.programDir);
  plat::test::WriteFileBytes(deps_.programDir + "/synth_lang.xml",
                             "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<synths><synth vendor=\"" +
                                 plat::U16ToUtf8(first.vendor) + "\" voice=\"" + plat::U16ToUtf8(first.name) +
                                 "\" lang=\"de\"/></synths>\n");
  std::map<int, bool> languageEnabled, linkEnabled;
  options_.drive = [&](CSAPrefsDialog& d) {
    d.setAttribute(Qt::WA_DontShowOnScreen);
    d.show();
    ASSERT_TRUE(d.ShowPage(1));
    Settle();
    auto* page = dynamic_cast<CTCSynthDlg*>(d.Page(1));
    auto* list = page->findChild<COptionsList*>();
    for (int row = 0; row < list->GetCount(); ++row) {
      const int voice = page->Model().Rows()[size_t(row)].voice;
      if (voice < 0) continue;
      list->SelectRow(row);
      const menutest::ShownMenu shown = menutest::ChooseInMenu([&] { menutest::PressContextKey(list); }, 0);
      ASSERT_NE(shown.Find(kCmdVoiceLanguage), nullptr) << "voice " << voice;
      languageEnabled[voice] = shown.Find(kCmdVoiceLanguage)->enabled;
      const int link = list->FindItemById(row, 104);
      ASSERT_GE(link, 0);
      linkEnabled[voice] = list->GetItem(row, link)->m_bEnabled;
    }
    d.PressCancel();
  };
  ASSERT_TRUE(Dlg().OnCommand(kCmdOptions, 0));
  EXPECT_EQ(languageEnabled, (std::map<int, bool>{{0, false}, {1, true}}));
  EXPECT_EQ(linkEnabled, (std::map<int, bool>{{0, false}, {1, true}}));
}

// Every sub-menu the lists use is in every language pack, at its position,
// with every command the reader runs from it.
TEST(ListMenus, EveryPackHoldsEverySubMenuWithItsCommands) {
  const LanguagePack* before = CurrentLanguagePack();
  for (const char* language : {"english", "polish", "romanian"}) {
    SCOPED_TRACE(language);
    std::string error;
    auto pack = LanguagePack::Open(LECTAVO_STAGE "/lang", language, &error);
    ASSERT_TRUE(pack) << error;
    SetCurrentLanguagePack(pack.get());
    CNewMenu menu;
    ASSERT_TRUE(menu.LoadMenuById(kListMenus));
    EXPECT_EQ(menu.GetMenuItemCount(), int(std::size(kListMenuUses)));
    for (const ListMenuUse& use : kListMenuUses) {
      auto* sub = dynamic_cast<CNewMenu*>(menu.GetSubMenu(use.subMenu));
      ASSERT_NE(sub, nullptr) << "sub-menu " << use.subMenu;
      for (int command : use.commands) {
        if (command == 0) break;
        std::u16string text;
        EXPECT_TRUE(sub->GetMenuText(ctl::UINT(command), text, ctl::MF_BYCOMMAND) && !text.empty())
            << "sub-menu " << use.subMenu << " command " << command;
      }
    }
    SetCurrentLanguagePack(before);
  }
}

// The font dialog taken back unchanged (OK at once) leaves the reading font
// as it was: the dialog starts on the family's own style for the record's
// weight and slant, never on another one such as "Oblique".
TEST(ReadingFont, TheFontDialogTakenUnchangedKeepsTheFont) {
  const struct {
    const char16_t* face;
    int height, weight;
    uint8_t italic;
  } cases[] = {{u"DejaVu Sans", -16, 400, 0},
               {u"DejaVu Sans", -20, 700, 0},
               {u"DejaVu Sans", -14, 400, 1},
               {u"DejaVu Serif", -18, 700, 1}};
  bool pictured = false;
  for (const auto& c : cases) {
    LogFontRecord font;
    font.facename = c.face;
    font.height = c.height;
    font.weight = c.weight;
    font.italic = c.italic;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      if (!pictured) Shot(*dialog, "options/font-dialog");
      pictured = true;
      dialog->accept();
    });
    ASSERT_TRUE(ChooseReadingFont(font, nullptr));
    EXPECT_EQ(plat::U16ToUtf8(font.facename), plat::U16ToUtf8(c.face));
    EXPECT_EQ(font.height, c.height) << plat::U16ToUtf8(c.face);
    EXPECT_EQ(font.weight, c.weight) << plat::U16ToUtf8(c.face) << " " << c.height;
    EXPECT_EQ(font.italic, c.italic) << plat::U16ToUtf8(c.face) << " " << c.height;
  }
}
