// The test plug-in (never shipped): a plug-in of our own that does what a
// real one does through the host's callbacks (registers actions with keys,
// speaks, keeps settings, arms timers, shows a popup, enters quiet mode,
// ...), so every callback code runs for real, from the
// plug-in's own thread. It logs every event and every callback's answer; a
// test reads the log and hands it scripts through the test-only exports.
//
// Variants (compile definitions): TEST_PLUGIN_ANSI (getInfo and the ANSI
// callbacks only), TEST_PLUGIN_HANG (does not return from PLUGIN_DESTROY
// until released), TEST_PLUGIN_INTEGRATION (category "integration"),
// TEST_PLUGIN_BROKEN (no pluginMain), TEST_PLUGIN_QT_END (ends only once the
// reader's Qt loop has run a call for it, as a plug-in whose windows live on
// the reader's interface thread does).
//
// A script is lines of fields separated by '|' (texts UTF-8, "-" for null):
//   reg|ID|CAPTION|VK|SHIFT|CTRL|ALT   registerAction (VK -1: no key)
//   tts|CODE|ARG                       ttsCommand (text for 1, number for 4, 5)
//   set-int|KEY|N  get-int|KEY|-?  set-float|KEY|X  get-float|KEY
//   set-str|KEY|TEXT  get-str-size|KEY  get-str|KEY  remove|KEY
//   get-str-grown|KEY|TEXT (the value set to TEXT between the size query and
//   the read)  get-str-unasked|KEY (a read that did not ask for the size)
//   popup|MARKUP  close|NAME  timer|ID|MS  lang  quiet|N  cmd|CODE
#ifdef TEST_PLUGIN_QT_END
#include <QCoreApplication>
#include <QMetaObject>
#include <memory>
#endif
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "plugin.h"

#define EXPORT __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::condition_variable g_released;
bool g_release = false;
std::string g_log;
std::string g_script;
std::string g_endScript;  // run when PLUGIN_DESTROY arrives
[[maybe_unused]] int g_ticks = 0;
[[maybe_unused]] intptr_t g_hidden = 0;  // the hidden host window, as PLUGIN_INIT gave it

void Log(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_log += line + "\n";
}

constexpr int kActionSayHello = 10;
constexpr int kActionPopup = 11;
constexpr int kActionRunScript = 20;
constexpr int kFirstTimer = 500;

// A picture of the test plug-in (bytes of our own; the host only copies them).
const unsigned char kIconBytes[] = {'T', 'E', 'S', 'T', '-', 'I', 'C', 'O', 'N'};
const PluginIcon kIcon = {kIconBytes, sizeof kIconBytes};
const unsigned char kOtherIconBytes[] = {'I', 'C', 'O', 'N', '-', '7'};
const PluginIcon kOtherIcon = {kOtherIconBytes, sizeof kOtherIconBytes};

#ifdef TEST_PLUGIN_INTEGRATION
#define TEST_PLUGIN_NAME "#integration#Desktop &integration"
#else
#define TEST_PLUGIN_NAME "#tools#&Test plug-in"
#endif

}  // namespace

extern "C" {

#ifdef TEST_PLUGIN_ANSI
EXPORT PluginRegisterActionA registerAction = nullptr;
EXPORT PluginTtsCommandA ttsCommand = nullptr;
EXPORT PluginCommandA pluginCommand = nullptr;
// Present but never filled for an ANSI plug-in.
EXPORT PluginRegisterActionW registerActionW = nullptr;

EXPORT const PluginInfoA* getInfo(uint16_t language) {
  Log("getInfo " + std::to_string(language));
  static const PluginInfoA info = {TEST_PLUGIN_NAME, "The ANSI test plug-in (\xB3\xF3\xBF\xEA)",
                                   "Lectavo tests", "2.0", &kIcon};
  return &info;
}
#else
EXPORT PluginRegisterActionW registerActionW = nullptr;
EXPORT PluginTtsCommandW ttsCommandW = nullptr;
EXPORT PluginCommandW pluginCommandW = nullptr;

EXPORT const PluginInfoW* getInfoW(uint16_t) {
  static const PluginInfoW info = {u"" TEST_PLUGIN_NAME, u"The test plug-in of the reader's tests",
                                   u"Lectavo tests", u"1.0", &kIcon};
  return &info;
}
#endif

EXPORT const PluginIcon* pluginIcon(int resourceId) { return resourceId == 7 ? &kOtherIcon : nullptr; }

// ---- Test-only exports ----
EXPORT int testPluginLog(char* buffer, int size) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (buffer && size > 0) {
    const size_t n = std::min(g_log.size(), size_t(size - 1));
    std::memcpy(buffer, g_log.data(), n);
    buffer[n] = '\0';
  }
  return int(g_log.size()) + 1;
}
EXPORT void testPluginScript(const char* script) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_script = script;
}
// A script run on the plug-in's thread when it is told to end, before it
// returns (or, the hanging variant, before it hangs).
EXPORT void testPluginScriptAtEnd(const char* script) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_endScript = script;
}
EXPORT void testPluginRelease() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_release = true;
  g_released.notify_all();
}
}

namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> f;
  std::string cur;
  for (char c : line) {
    if (c == '|') {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  f.push_back(cur);
  return f;
}

// A text argument in the plug-in's own form; null for "-".
#ifdef TEST_PLUGIN_ANSI
using Char = char;
std::string Utf8(const char* text) { return plat::U16ToUtf8(plat::NarrowToWide(text, plat::CP_ACP)); }
#else
using Char = char16_t;
std::string Utf8(const char16_t* text) { return plat::U16ToUtf8(text); }
#endif

struct Text {
  explicit Text(const std::string& utf8) : null(utf8 == "-") {
    wide = plat::Utf8ToU16(utf8);
    ansi = plat::WideToNarrow(wide, plat::CP_ACP);
  }
#ifdef TEST_PLUGIN_ANSI
  void* arg() { return null ? nullptr : ansi.data(); }
  const char* str() { return null ? nullptr : ansi.c_str(); }
#else
  void* arg() { return null ? nullptr : wide.data(); }
  const char16_t* str() { return null ? nullptr : wide.c_str(); }
#endif
  bool null;
  std::u16string wide;
  std::string ansi;
};

int Register(int id, Text caption, int actionId, const PluginHotKey* key) {
#ifdef TEST_PLUGIN_ANSI
  return registerAction ? registerAction(id, caption.str(), actionId, key) : -100;
#else
  return registerActionW ? registerActionW(id, caption.str(), actionId, key) : -100;
#endif
}
int Tts(int id, int code, void* arg) {
#ifdef TEST_PLUGIN_ANSI
  return ttsCommand ? ttsCommand(id, code, arg) : -100;
#else
  return ttsCommandW ? ttsCommandW(id, code, arg) : -100;
#endif
}
int Cmd(int id, int code, void* a1, void* a2) {
#ifdef TEST_PLUGIN_ANSI
  return pluginCommand ? pluginCommand(id, code, a1, a2) : -100;
#else
  return pluginCommandW ? pluginCommandW(id, code, a1, a2) : -100;
#endif
}

[[maybe_unused]] void RunLine(int id, const std::string& line) {
  const std::vector<std::string> f = Split(line);
  const std::string& op = f[0];
  auto arg = [&f](size_t i) { return i < f.size() ? f[i] : std::string("-"); };
  auto num = [&](size_t i) { return std::atoi(arg(i).c_str()); };
  std::string out = line + " -> ";
  if (op == "reg") {
    PluginHotKey key{num(3), num(4) != 0, num(5) != 0, num(6) != 0};
    out += std::to_string(Register(id, Text(arg(2)), num(1), num(3) < 0 ? nullptr : &key));
  } else if (op == "tts") {
    const int code = num(1);
    if (code == TTS_CMD_SET_VOLUME || code == TTS_CMD_SET_SPEED) {
      int v = num(2);
      out += std::to_string(Tts(id, code, arg(2) == "-" ? nullptr : &v));
    } else {
      Text t(arg(2));
      out += std::to_string(Tts(id, code, t.arg()));
    }
  } else if (op == "set-int" || op == "set-float") {
    Text key(arg(1));
    int i = num(2);
    float x = float(plat::ParseDoubleC(arg(2)));
    void* value = arg(2) == "-" ? nullptr : op == "set-int" ? static_cast<void*>(&i) : static_cast<void*>(&x);
    out += std::to_string(
        Cmd(id, op == "set-int" ? PLUGIN_CMD_SET_INT : PLUGIN_CMD_SET_FLOAT, key.arg(), value));
  } else if (op == "get-int" || op == "get-float") {
    Text key(arg(1));
    int i = -12345;
    float x = -1.5f;
    const bool nullOut = arg(2) == "-" && f.size() > 2;
    const bool isInt = op == "get-int";
    void* target = nullOut ? nullptr : isInt ? static_cast<void*>(&i) : static_cast<void*>(&x);
    out += std::to_string(Cmd(id, isInt ? PLUGIN_CMD_GET_INT : PLUGIN_CMD_GET_FLOAT, key.arg(), target));
    if (!nullOut) out += isInt ? " value " + std::to_string(i) : " value " + plat::FormatDoubleC(x, "%.2f");
  } else if (op == "set-str") {
    Text key(arg(1)), value(arg(2));
    out += std::to_string(Cmd(id, PLUGIN_CMD_SET_STRING, key.arg(), value.arg()));
  } else if (op == "get-str-size") {
    Text key(arg(1));
    out += std::to_string(Cmd(id, PLUGIN_CMD_GET_STRING, key.arg(), nullptr));
  } else if (op == "get-str") {
    Text key(arg(1));
    const int size = Cmd(id, PLUGIN_CMD_GET_STRING, key.arg(), nullptr);
#ifdef TEST_PLUGIN_ANSI
    std::string buffer(size_t(size > 0 ? size : 1), 'X');
    out += std::to_string(Cmd(id, PLUGIN_CMD_GET_STRING, key.arg(), buffer.data()));
    out += " value " + plat::U16ToUtf8(plat::NarrowToWide(buffer.c_str(), plat::CP_ACP));
#else
    std::u16string buffer(size_t(size > 0 ? size : 1), u'X');
    out += std::to_string(Cmd(id, PLUGIN_CMD_GET_STRING, key.arg(), buffer.data()));
    out += " value " + plat::U16ToUtf8(buffer.c_str());
#endif
  } else if (op == "get-str-grown" || op == "get-str-unasked") {
    // A read into a buffer the size query gave, the value set to TEXT in
    // between (as another thread of the plug-in may do), with guard characters
    // after the buffer that the host must leave alone; "unasked" reads into
    // four characters without asking first.
    Text key(arg(1));
    const bool asked = op == "get-str-grown";
    const int size = asked ? Cmd(id, PLUGIN_CMD_GET_STRING, key.arg(), nullptr) : 4;
    if (asked) {
      Text value(arg(2));
      Cmd(id, PLUGIN_CMD_SET_STRING, key.arg(), value.arg());
    }
    const size_t room = size_t(size > 0 ? size : 1), guard = 8;
    std::basic_string<Char> buffer(room - 1, Char('X'));
    buffer += Char(0);
    buffer += std::basic_string<Char>(guard, Char('G'));
    out += std::to_string(Cmd(id, PLUGIN_CMD_GET_STRING, key.arg(), buffer.data()));
    const bool kept = buffer.compare(room, guard, std::basic_string<Char>(guard, Char('G'))) == 0;
    out += " value " + Utf8(buffer.c_str()) + (kept ? " guard kept" : " guard overwritten");
  } else if (op == "remove") {
    Text key(arg(1));
    out += std::to_string(Cmd(id, PLUGIN_CMD_REMOVE_VALUE, key.arg(), nullptr));
  } else if (op == "popup") {
    Text markup(arg(1));
    out += std::to_string(Cmd(id, PLUGIN_CMD_SHOW_POPUP, markup.arg(), nullptr));
  } else if (op == "close") {
    Text name(arg(1));
    out += std::to_string(Cmd(id, PLUGIN_CMD_CLOSE_POPUPS, name.arg(), nullptr));
  } else if (op == "timer") {
    int timer = num(1), ms = num(2);
    out += std::to_string(
        Cmd(id, PLUGIN_CMD_TIMER, arg(1) == "-" ? nullptr : &timer, arg(2) == "-" ? nullptr : &ms));
  } else if (op == "lang") {
    out += std::to_string(Cmd(id, PLUGIN_CMD_GET_LANGUAGE, nullptr, nullptr));
  } else if (op == "quiet") {
    int state = num(1);
    out += std::to_string(Cmd(id, PLUGIN_CMD_QUIET_MODE, arg(1) == "-" ? nullptr : &state, nullptr));
  } else if (op == "cmd") {
    out += std::to_string(Cmd(id, num(1), nullptr, nullptr));
  } else {
    out += "unknown";
  }
  Log(out);
}

}  // namespace

extern "C" {

#ifndef TEST_PLUGIN_BROKEN
EXPORT int pluginMain(int id, intptr_t param, int event) {
  if (event >= kFirstTimer) {
    Log("tick " + std::to_string(event) + " " + std::to_string(++g_ticks));
    return 0;
  }
  if (event == PLUGIN_INIT) g_hidden = param;
  Log("event " + std::to_string(event) + " id " + std::to_string(id) +
      (param == g_hidden ? " hidden" : " param " + std::to_string(param)));
  switch (event) {
    case PLUGIN_INIT: {
#ifdef TEST_PLUGIN_HANG
      // A module left loaded by an earlier hang hangs again when it starts anew.
      {
        std::lock_guard<std::mutex> hold(g_lock);
        g_release = false;
      }
#endif
      const PluginHotKey ctrlShiftH{'H', true, true, false};
      Log("init reg 10 -> " + std::to_string(Register(id, Text("&Say hello"), kActionSayHello, &ctrlShiftH)));
      Log("init reg 11 -> " + std::to_string(Register(id, Text("Show &popup"), kActionPopup, nullptr)));
      Log("init reg 3 -> " + std::to_string(Register(id, Text("Settings"), 3, nullptr)));
      break;
    }
    case kActionSayHello: {
      Text hello("Hello from the test plug-in.");
      Log("say -> " + std::to_string(Tts(id, TTS_CMD_SPEAK, hello.arg())));
      break;
    }
    case kActionPopup: {
      Text markup("<TITLE text=\"Test\" /><CONTENT text=\"A popup of the test plug-in\" />");
      Log("popup -> " + std::to_string(Cmd(id, PLUGIN_CMD_SHOW_POPUP, markup.arg(), nullptr)));
      break;
    }
    case kActionRunScript: {
      std::string script;
      {
        std::lock_guard<std::mutex> hold(g_lock);
        script.swap(g_script);
      }
      std::istringstream lines(script);
      for (std::string line; std::getline(lines, line);)
        if (!line.empty()) RunLine(id, line);
      Log("script done");
      break;
    }
    case PLUGIN_DESTROY: {
      {
        std::string script;
        {
          std::lock_guard<std::mutex> hold(g_lock);
          script.swap(g_endScript);
        }
        std::istringstream lines(script);
        for (std::string line; std::getline(lines, line);)
          if (!line.empty()) RunLine(id, line);
      }
#ifdef TEST_PLUGIN_HANG
      // Hangs until the test lets it go (never longer than 20 s).
      {
        std::unique_lock<std::mutex> hold(g_lock);
        g_released.wait_for(hold, std::chrono::seconds(20), [] { return g_release; });
      }
      Log("released");
#endif
#ifdef TEST_PLUGIN_QT_END
      // Its windows close on Qt's thread; it waits until that has happened.
      struct Served {
        std::mutex lock;
        std::condition_variable done;
        bool served = false;
      };
      auto served = std::make_shared<Served>();
      if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [served] {
              std::lock_guard<std::mutex> hold(served->lock);
              served->served = true;
              served->done.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> hold(served->lock);
        // Up to the tests' deadline of an event (platform/testing/timing.h).
        const bool ok = served->done.wait_for(hold, std::chrono::seconds(60), [&] { return served->served; });
        Log(ok ? "qt served" : "qt not served");
      }
#endif
      break;
    }
    default:
      break;
  }
  return 0;
}
#endif
}
