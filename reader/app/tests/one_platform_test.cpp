// One platform per process: the staged reader with both shipped plug-ins
// loaded holds one copy of what stands in for the operating system (each
// piece of state is defined by one mapped file, the library it belongs to),
// the plug-in files carry none of it and find the installation's libraries
// beside the program, and the reader's plug-in host unloads both plug-ins so
// that nothing of them stays mapped. The self-contained modules (voice
// libraries, converters) carry the platform's stateless part, with a line
// writer of the logger's, and nothing else of it.
#include <dlfcn.h>

#include <QCoreApplication>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/testing/offscreen_qt.h"
#include "platform/testing/process.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "reader/sources/plugin_manager.h"
#include "reader_process.h"

namespace {

[[maybe_unused]] auto* const kQt =
    testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment("reader_app_platform_tests"));

const char* const kPlugIns[] = {"Postolan.so", "Chronotal.so"};

// A function that keeps state of the process, and the library that must be
// its one home.
struct StateEntry {
  const char* what;
  const char* name;  // the demangled name up to its parameters
  const char* library;
  bool selfContainedToo = false;  // a self-contained module may carry one of its own
};
const StateEntry kState[] = {
    {"the handle table", "plat::CreateMsgWindow(", "liblectavo-platform.so"},
    {"the message queues", "plat::PostThreadMessage(", "liblectavo-platform.so"},
    {"the timers", "plat::SetTimer(", "liblectavo-platform.so"},
    {"the registry store", "plat::Registry::Default()", "liblectavo-platform.so"},
    {"the logger", "plat::SetLogSink(", "liblectavo-platform.so", true},
    {"message boxes", "plat::SetMessageBoxPresenter(", "liblectavo-platform.so"},
    {"the single instance", "plat::CopyDataEndpoint::Publish(", "liblectavo-platform.so"},
    {"audio output", "plat::WaveOut::Open(", "liblectavo-platform.so"},
    {"the UI bridge", "plat::ui::InstallUiThread()", "liblectavo-platform-ui.so"},
    {"the prompter", "Prompter()", "liblectavo-core.so"},
    {"the language pack", "SetCurrentLanguagePack(", "liblectavo-core.so"},
    {"the menu store", "ctl::CreateMenu()", "liblectavo-controls.so"},
    {"the HTTP settings", "SetHttpCaFile(", "liblectavo-http.so"},
};

std::string Stage() { return fs::canonical(LECTAVO_STAGE).string(); }

// Voices, converters and the sound encoders are self-contained modules: each
// carries the platform's stateless part, the logger's line writer among it.
bool SelfContained(const std::string& file) {
  return file.rfind(Stage() + "/voices/", 0) == 0 || file.rfind(Stage() + "/conv/", 0) == 0 ||
         file == Stage() + "/plugins/oggencoder.so" || file == Stage() + "/plugins/mp3encoder.so";
}

// The files a process maps (from /proc/PID/maps).
std::set<std::string> MappedFiles(const std::string& pid) {
  std::set<std::string> files;
  std::ifstream maps("/proc/" + pid + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos) files.insert(line.substr(slash));
  }
  return files;
}

bool MapsPlugIns(const std::set<std::string>& files) {
  for (const char* plugin : kPlugIns)
    if (!files.count(Stage() + "/plugins/" + plugin)) return false;
  return true;
}

// The demangled names a file defines, in its symbol table or its dynamic one.
std::set<std::string> DefinedNames(const std::string& file, bool dynamicOnly = false) {
  const std::string quoted = "'" + file + "'";
  const std::string out = plat::test::CaptureOutput(
      dynamicOnly ? "nm -C -D --defined-only " + quoted + " 2>/dev/null"
                  : "nm -C --defined-only " + quoted + " 2>/dev/null; nm -C -D --defined-only " + quoted +
                        " 2>/dev/null");
  std::set<std::string> names;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // "<address> <type> <name>"
    const size_t type = line.find(' ');
    if (type == std::string::npos || type + 3 > line.size()) continue;
    names.insert(line.substr(type + 3));
  }
  return names;
}

// Where the dynamic loader finds each library a file needs (from ldd), the
// paths made canonical.
std::map<std::string, std::string> LoaderFinds(const std::string& file) {
  std::map<std::string, std::string> found;
  std::istringstream lines(plat::test::CaptureOutput("ldd '" + file + "'"));
  std::string line, name, arrow, path;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    if (fields >> name >> arrow >> path && arrow == "=>" && fs::exists(path))
      found[name] = fs::canonical(path).string();
  }
  return found;
}

bool Defines(const std::set<std::string>& names, const std::string& prefix) {
  const auto it = names.lower_bound(prefix);
  return it != names.end() && it->compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

using OnePlatform = ReaderProcessTest;

TEST_F(OnePlatform, TheReaderWithBothPlugInsLoadedHoldsEachPieceOfStateOnce) {
  auto reader = Start({LECTAVO_PROGRAM, "-t", "-nosplash"}, "reader.log");
  ASSERT_TRUE(reader);
  const std::string pid = std::to_string(reader->pid());
  std::set<std::string> files;
  plat::test::Until([&] { return MapsPlugIns(files = MappedFiles(pid)); });
  ASSERT_TRUE(MapsPlugIns(files)) << "both plug-ins loaded: " << Log("reader.log");

  // Each library of the installation is mapped once, from beside the program.
  std::map<std::string, std::vector<std::string>> libraries;
  for (const std::string& f : files) {
    const std::string base = fs::path(f).filename();
    if (base.rfind("liblectavo-", 0) == 0) libraries[base].push_back(f);
  }
  for (const char* library : {"liblectavo-platform.so", "liblectavo-platform-ui.so", "liblectavo-core.so",
                              "liblectavo-controls.so", "liblectavo-http.so"}) {
    SCOPED_TRACE(library);
    ASSERT_EQ(libraries[library].size(), 1u);
    EXPECT_EQ(libraries[library][0], Stage() + "/" + library);
  }

  // Each piece of state is defined by one file of the installation the
  // reader maps, its library; a self-contained module the reader loaded
  // defines none but the logger's own.
  std::map<std::string, std::set<std::string>> names;
  for (const std::string& f : files)
    if (f.rfind(Stage() + "/", 0) == 0) names[f] = DefinedNames(f);
  size_t selfContained = 0;
  for (const auto& [file, defined] : names) selfContained += SelfContained(file);
  EXPECT_GT(selfContained, 0u) << "the reader loaded its voices and converters";
  for (const StateEntry& state : kState) {
    SCOPED_TRACE(state.what);
    std::vector<std::string> homes;
    for (const auto& [file, defined] : names) {
      if (SelfContained(file)) {
        if (!state.selfContainedToo) {
          EXPECT_FALSE(Defines(defined, state.name)) << file;
        }
      } else if (Defines(defined, state.name))
        homes.push_back(file);
    }
    ASSERT_EQ(homes.size(), 1u) << state.name << " is defined by " << testing::PrintToString(homes);
    EXPECT_EQ(homes[0], Stage() + "/" + state.library);
  }

  ASSERT_TRUE(reader->Kill(SIGTERM));
  EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0) << Log("reader.log");
}

TEST(OnePlatformFiles,
     ThePlugInsCarryNoStateExportOnlyThePlugInInterfaceAndFindTheLibrariesBesideTheProgram) {
  const std::set<std::string> interface = {"pluginMain",      "getInfoW",    "pluginIcon",
                                           "registerActionW", "ttsCommandW", "pluginCommandW"};
  for (const char* plugin : kPlugIns) {
    SCOPED_TRACE(plugin);
    const std::string file = Stage() + "/plugins/" + plugin;
    const std::set<std::string> names = DefinedNames(file);
    ASSERT_FALSE(names.empty()) << "the symbol tables of " << file << " were read";
    for (const StateEntry& state : kState) EXPECT_FALSE(Defines(names, state.name)) << state.name;
    for (const std::string& exported : DefinedNames(file, true))
      EXPECT_TRUE(interface.count(exported)) << exported << " is exported";
    // The dynamic loader finds the libraries beside the program (the
    // plug-in's $ORIGIN/..).
    const std::map<std::string, std::string> found = LoaderFinds(file);
    for (const char* library : {"liblectavo-platform.so", "liblectavo-platform-ui.so", "liblectavo-core.so",
                                "liblectavo-controls.so"})
      EXPECT_EQ(found.count(library) ? found.at(library) : "not found", Stage() + "/" + library);
  }
}

// The reader's plug-in host in this process, on the UI thread Qt's loop
// serves, loads the two shipped plug-ins, starts them and unloads them.
class PlugInsUnload : public testing::Test {
 protected:
  PlugInsUnload()
      : config_home_("XDG_CONFIG_HOME", dir_ / "config"),
        data_home_("XDG_DATA_HOME", dir_ / "data"),
        home_("HOME", dir_.path()),
        registry_("TARN_REGISTRY_ROOT", dir_ / "registry"),
        runtime_("XDG_RUNTIME_DIR", dir_.path()),
        // The mail monitor's first work lies past the end of the test.
        mail_delay_("POSTOLAN_START_DELAY_MS", "3600000"),
        main_([](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
          return plat::DefWindowProc(h, m, w, l);
        }) {
    fs::create_directories(dir_ / "config/Lectavo");
    fs::create_directories(program_);
    // The installation's plug-ins folder as the program's: each plug-in finds
    // the libraries beside the program through it ($ORIGIN/..).
    fs::create_directory_symlink(Stage() + "/plugins", program_ + "/plugins");
    config_.Create(u"LECTAVO");
    memory_.Create(u"memory");
    config_.SaveAs(plat::FromNativePath(dir_ / "LectavoCfg.xml"));
    config_.Load(plat::FromNativePath(dir_ / "LectavoCfg.xml"));
  }

  // Qt's loop, which also serves the platform's queue of this thread.
  static void Serve(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(2ms);
    } while (std::chrono::steady_clock::now() < end);
  }

  ScratchFolder dir_;
  plat::test::ScopedEnv config_home_, data_home_, home_, registry_, runtime_, mail_delay_;
  std::string program_ = dir_ / "program";
  XmlConfig config_, memory_;
  plat::MsgWindow main_;
};

TEST_F(PlugInsUnload, BothPlugInsUnloadAndNothingOfThemStaysMapped) {
  auto manager = std::make_unique<CPluginManager>(&config_, &memory_, program_);
  manager->SetUiLanguage(1033);
  manager->SetClosingTickMs(10);
  ASSERT_TRUE(manager->LoadAll(main_.hwnd(), false));
  for (const char* plugin : kPlugIns)
    EXPECT_EQ(manager->RunningState(manager->FindPluginIdByFile(plat::Utf8ToU16(plugin))), 1) << plugin;
  // The time is the point here: the plug-ins run a while, their start served
  // by the loop, before they are unloaded.
  Serve(300);
  ASSERT_TRUE(MapsPlugIns(MappedFiles("self")));

  manager->UnloadAll();
  manager.reset();
  // What the unload left to the loop is done once the plug-ins are unmapped.
  const auto gone = [&] {
    const std::set<std::string> mapped = MappedFiles("self");
    for (const char* plugin : kPlugIns)
      if (mapped.count(Stage() + "/plugins/" + plugin)) return false;
    return true;
  };
  for (const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
       !gone() && std::chrono::steady_clock::now() < end;)
    Serve(10);
  const std::set<std::string> files = MappedFiles("self");
  for (const char* plugin : kPlugIns) {
    const std::string file = Stage() + "/plugins/" + plugin;
    EXPECT_FALSE(files.count(file)) << file << " is still mapped";
    EXPECT_EQ(dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << file << " is still loaded";
  }
  EXPECT_TRUE(files.count(Stage() + "/liblectavo-platform.so")) << "the process's platform stays";
}
