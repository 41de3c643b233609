// The plug-in host's tests share this: the test plug-in modules laid out
// in a scratch program folder, a main window that records what the host
// sends it, and the plug-ins' logs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "platform/files.h"
#include "platform/module.h"
#include "platform/testing/timing.h"
#include "reader/sources/plugin_manager.h"
#include "remote_fixture.h"

namespace {

// A plug-in module of the tests as the test sees it: its log and its
// test-only exports (the same instance the host loaded).
class PluginProbe {
 public:
  explicit PluginProbe(const std::string& path) : module_(plat::Module::Open(path)) {}
  std::string Log() {
    auto fn = module_->Function<int (*)(char*, int)>("testPluginLog");
    std::string text(size_t(fn(nullptr, 0)), '\0');
    fn(text.data(), int(text.size()));
    text.resize(text.size() - 1);
    return text;
  }
  void Script(const std::string& script) {
    module_->Function<void (*)(const char*)>("testPluginScript")(script.c_str());
  }
  // Run on the plug-in's thread when it is told to end.
  void ScriptAtEnd(const std::string& script) {
    module_->Function<void (*)(const char*)>("testPluginScriptAtEnd")(script.c_str());
  }
  void Release() { module_->Function<void (*)()>("testPluginRelease")(); }
  // The host's ANSI settings callback, as the host wrote it into the module.
  PluginCommandA HostCommandA() {
    auto* slot = static_cast<PluginCommandA*>(module_->OwnSymbol("pluginCommand"));
    return slot ? *slot : nullptr;
  }
  PluginCommandW HostCommandW() {
    auto* slot = static_cast<PluginCommandW*>(module_->OwnSymbol("pluginCommandW"));
    return slot ? *slot : nullptr;
  }

 private:
  std::unique_ptr<plat::Module> module_;
};

class PluginManagerTest : public RemoteFixture {
 protected:
  PluginManagerTest()
      : main_([this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
          switch (m) {
            case kMsgPluginMenuChanged:
              ++changes_;
              return 0;
            case kMsgShowPopup:
              popups_.push_back(plat::U16ToUtf8(reinterpret_cast<const char16_t*>(w)));
              return 1;
            case kMsgClosePopups:
              // One popup of that name is taken to be on the screen.
              popups_.push_back("close " + std::to_string(l) + " " +
                                plat::U16ToUtf8(reinterpret_cast<const char16_t*>(w)));
              return 1;
            case kMsgQuietMode:
            case kMsgPluginModal:
              messages_.push_back(std::to_string(m) + " " + std::to_string(w) + " " + std::to_string(l));
              return 0;
          }
          return plat::DefWindowProc(h, m, w, l);
        }) {
    plat::MakeDirs(program_ + "/plugins");
    memory_.Create(u"memory");
    XmlConfigElement synth = config_.GetRoot().GetElement(u"synth", true);
    synth.SetInt(u"volume", 80);
    synth.SetInt(u"speed", 2);
    // Loaded from its file, so that saves go there.
    config_.SaveAs(plat::FromNativePath(dir_ / "LectavoCfg.xml"));
    config_.Load(plat::FromNativePath(dir_ / "LectavoCfg.xml"));
  }
  ~PluginManagerTest() override {
    if (manager_) manager_->UnloadAll();
    manager_.reset();
  }

  // Links the test module `module` into plugins/ as `name`; its probe.
  PluginProbe& Add(const std::string& module, const std::string& name) {
    const std::string path = program_ + "/plugins/" + name;
    EXPECT_EQ(0, symlink((std::string(SOURCES_TEST_MODULES) + "/" + module + ".so").c_str(), path.c_str()));
    probes_[name] = std::make_unique<PluginProbe>(path);
    return *probes_[name];
  }
  CPluginManager& Manager() {
    if (!manager_) {
      manager_ = std::make_unique<CPluginManager>(&config_, &memory_, program_);
      manager_->SetSpeechThread(&speech_);
      manager_->SetUiLanguage(1045);
      manager_->SetClosingTickMs(10);
    }
    return *manager_;
  }
  // Waits, serving this thread's messages, until the log holds `text`.
  bool WaitLog(PluginProbe& probe, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (std::chrono::steady_clock::now() < end) {
      plat::PumpWaitingMessages();
      if (probe.Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "not in the log: " << text << "\nlog:\n" << probe.Log();
    return false;
  }
  // Runs a script on the plug-in's thread; the log lines it wrote.
  std::string RunScript(PluginProbe& probe, int id, const std::string& script) {
    const size_t before = probe.Log().size();
    probe.Script(script);
    EXPECT_TRUE(Manager().PostToPlugin(id, 20, 0));
    const std::string marker = "script done";
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (std::chrono::steady_clock::now() < end) {
      plat::PumpWaitingMessages();
      const std::string log = probe.Log();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const size_t done = log.find(marker, before);
      if (done == std::string::npos) continue;
      // Without the line of the event that ran it.
      const size_t first = log.find('\n', before) + 1;
      return log.substr(first, done - first);
    }
    ADD_FAILURE() << "the script did not finish";
    return {};
  }
  XmlConfigElement Entry(int id) {
    const XmlConfigElement pm = memory_.GetRoot().GetElement(u"pluginManager", false);
    for (int i = 0; i < pm.GetChildCount(); ++i) {
      int v = 0;
      if (pm.GetChild(i).GetInt(u"id", &v) && v == id) return pm.GetChild(i);
    }
    return {};
  }
  static std::string Str(const XmlConfigElement& e, const char16_t* name) {
    std::u16string s;
    return e.GetString(name, &s) ? plat::U16ToUtf8(s) : "<none>";
  }
  XmlConfigElement Settings(const std::string& file) {
    const XmlConfigElement plugins = config_.GetRoot().GetElement(u"plugins", false);
    for (int i = 0; i < plugins.GetChildCount(); ++i)
      if (Str(plugins.GetChild(i), u"file") == file) return plugins.GetChild(i);
    return {};
  }

  std::string program_ = dir_ / "program";
  XmlConfig memory_;
  int changes_ = 0;
  std::vector<std::string> popups_, messages_;
  plat::MsgWindow main_;
  std::map<std::string, std::unique_ptr<PluginProbe>> probes_;
  std::unique_ptr<CPluginManager> manager_;
};

}  // namespace
