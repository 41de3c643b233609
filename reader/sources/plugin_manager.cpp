/*
 * Runs the reader's plug-ins: it finds their modules, starts, stops and unloads them, keeps their
 * menu entries and settings in two XML trees, and answers the calls they make back. Such a call
 * enters through a free function that picks up the current manager under g_lock, is counted as in
 * flight, and then runs a manager method under the recursive lock_. Window messages are gathered
 * or prepared while lock_ is held and sent after it is released. Waiting for plug-ins to end also
 * happens without lock_, with this thread's messages still served, because a plug-in may need both
 * to finish.
 */
#include "reader/sources/plugin_manager.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/sources/sources_common.h"
#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/thread/speech_thread.h"

namespace {

constexpr char kPluginsFolder[] = "plugins";
constexpr char16_t kIntegrationCategory[] = u"integration";
constexpr int kSettingsAction = 3;
constexpr int kSettingSize = 4;  // what codes 10 to 13 answer: the size of the value
// Size queries of code 15 remembered at most (those never followed by a read
// are dropped together when there are this many).
constexpr size_t kMaxTextRooms = 256;
// Plug-in speech gets the pause the popups use between paragraphs.
constexpr int kPluginParagraphPauseMs = 1000;
constexpr int kPluginPriority = 3;

// Element and attribute names of the settings.
constexpr char16_t kPluginsElement[] = u"plugins";
constexpr char16_t kPluginElement[] = u"plugin";
constexpr char16_t kUserData[] = u"userData";
constexpr char16_t kActionElement[] = u"action";
constexpr char16_t kKeyElement[] = u"key";

// The one manager the callbacks reach, and the callbacks under way.
std::mutex g_lock;
CPluginManager* g_manager = nullptr;
// Guarded by g_lock. g_idle is reset when this leaves zero and set when it returns to zero, so the
// destructor can wait on the event.
int g_inFlight = 0;
plat::Event g_idle(plat::Event::Kind::ManualReset, true);

// Keeps the manager from being destroyed during one callback. The pointer is read and the count
// raised in a single hold of g_lock, and the destructor clears g_manager under the same lock: a
// callback is either counted before that or finds null and does nothing.
class CallbackScope {
 public:
  CallbackScope() {
    std::lock_guard<std::mutex> hold(g_lock);
    manager = g_manager;
    // The count goes up only when there is a manager, and the destructor of the scope skips the
    // count in the same case, so the two stay balanced.
    if (manager && g_inFlight++ == 0) g_idle.Reset();
  }
  ~CallbackScope() {
    // This tests the scope's own copy. g_manager may have become null since, and the callback must
    // still be counted out or the manager's destructor would wait for ever.
    if (!manager) return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (--g_inFlight == 0) g_idle.Set();
  }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
  CPluginManager* manager = nullptr;
};

// The wide callbacks pass their arguments on unchanged and answer 0 when there is no manager; the
// ANSI ones below convert texts first.
int HostRegisterActionW(int id, const char16_t* caption, int actionId, const PluginHotKey* hotKey) {
  CallbackScope scope;
  return scope.manager ? scope.manager->RegisterAction(id, caption, actionId, hotKey) : 0;
}

int HostTtsCommandW(int id, int command, void* argument) {
  CallbackScope scope;
  return scope.manager ? scope.manager->TtsCommand(id, command, argument) : 0;
}

int HostPluginCommandW(int id, int command, void* argument1, void* argument2) {
  CallbackScope scope;
  return scope.manager ? scope.manager->PluginCommand(id, command, argument1, argument2) : 0;
}

std::u16string FromAnsi(const char* text) { return plat::NarrowToWide(text, plat::CP_ACP); }

// A null caption stays null, because RegisterAction takes null as the request to remove the action
// and a text as the request to add it.
int HostRegisterActionA(int id, const char* caption, int actionId, const PluginHotKey* hotKey) {
  if (!caption) return HostRegisterActionW(id, nullptr, actionId, hotKey);
  const std::u16string wide = FromAnsi(caption);
  return HostRegisterActionW(id, wide.c_str(), actionId, hotKey);
}

int HostTtsCommandA(int id, int command, void* argument) {
  // The speak command is the one whose argument is a text. The others carry a pointer to a number
  // or nothing, so converting them would misread memory.
  if (command != TTS_CMD_SPEAK || !argument) return HostTtsCommandW(id, command, argument);
  std::u16string wide = FromAnsi(static_cast<const char*>(argument));
  return HostTtsCommandW(id, command, wide.data());
}

// Sorts the commands by what argument1 points to: a key for the range from SET_INT to
// REMOVE_VALUE, a text for the two popup commands, something else otherwise, which is passed on as
// it is. The range test relies on the keyed commands being numbered without a gap.
int HostPluginCommandA(int id, int command, void* argument1, void* argument2) {
  const bool keyed = command >= PLUGIN_CMD_SET_INT && command <= PLUGIN_CMD_REMOVE_VALUE;
  const bool text = command == PLUGIN_CMD_SHOW_POPUP || command == PLUGIN_CMD_CLOSE_POPUPS;
  if ((!keyed && !text) || !argument1) return HostPluginCommandW(id, command, argument1, argument2);
  std::u16string first = FromAnsi(static_cast<const char*>(argument1));
  if (command == PLUGIN_CMD_SET_STRING && argument2) {
    std::u16string value = FromAnsi(static_cast<const char*>(argument2));
    return HostPluginCommandW(id, command, first.data(), value.data());
  }
  if (command == PLUGIN_CMD_GET_STRING && argument2) {
    // The text converted into the caller's buffer, which holds as many bytes
    // as the size query answered (a character without an ANSI form becomes a
    // blank): never more than that is written, whatever the conversion gives.
    char* out = static_cast<char*>(argument2);
    // The manager calls this with a room above zero only, so room - 1 cannot wrap. With a room of
    // 4 and the text "abcdef", "abc" and the terminating zero are written.
    const CPluginManager::TextWriter write = [out](const std::u16string& text, size_t room) {
      const std::string narrow = plat::WideToNarrow(text, plat::CP_ACP, " ");
      const size_t n = std::min(narrow.size(), room - 1);
      std::copy_n(narrow.begin(), n, out);
      out[n] = '\0';
    };
    CallbackScope scope;
    return scope.manager ? scope.manager->ReadStringSetting(id, first.c_str(), &write) : 0;
  }
  return HostPluginCommandW(id, command, first.data(), argument2);
}

std::u16string Attribute(const XmlConfigElement& e, const char16_t* name) {
  std::u16string s;
  e.GetString(name, &s);
  return s;
}

// Whether the attribute exists (RemoveAttribute answers true either way).
bool HasAttribute(const XmlConfigElement& e, const char16_t* name) {
  std::u16string s;
  return e.GetString(name, &s);
}

int IntAttribute(const XmlConfigElement& e, const char16_t* name, int fallback = 0) {
  int v = fallback;
  // The fallback is assigned again, whatever a failed GetInt has left in v.
  if (!e.GetInt(name, &v)) v = fallback;
  return v;
}

// The virtual-key codes of the letters the reader keeps for editing with Ctrl.
bool IsEditingKey(int vk) {
  return vk == 'A' || vk == 'C' || vk == 'V' || vk == 'X' || vk == 'Y' || vk == 'Z';
}

// Serves this thread for about `ms` while it waits for plug-ins to end:
// its message queue (a plug-in's thread may be sending to it) and, through
// `serveEvents`, the toolkit's events when this is the toolkit's thread.
void ServeWhileWaiting(unsigned ms, const std::function<bool()>& serveEvents) {
  // Nobody sets this event, so the wait below ends by its time limit or a quit request. The do
  // loop serves the thread at least once, even for 0 ms, and waits in shorter slices while toolkit
  // events keep coming.
  plat::Event never(plat::Event::Kind::ManualReset);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    const bool served = serveEvents && serveEvents();
    // A quit request stays pending for the outer loop; the wait goes on.
    if (plat::WaitWithPump(never, served ? 5 : 20) == plat::kWaitQuit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

}  // namespace

// Takes a name of the form "#category#caption" apart. "#integration#&Mail" gives the category
// "integration", the menu caption "&Mail" and the display name "Mail". With fewer than two '#' the
// whole name is the caption and the category stays empty.
PluginName SplitPluginName(const std::u16string& name) {
  PluginName n;
  const size_t first = name.find(u'#');
  const size_t second = first == std::u16string::npos ? first : name.find(u'#', first + 1);
  if (second != std::u16string::npos) {
    n.category = name.substr(first + 1, second - first - 1);
    n.menuCaption = name.substr(second + 1);
  } else {
    n.menuCaption = name;
  }
  for (char16_t c : n.menuCaption)
    if (c != u'&') n.displayName += c;
  return n;
}

// ---- Construction ------------------------------------------------------------

CPluginManager::CPluginManager(XmlConfig* config, XmlConfig* memory, std::string programDir)
    : config_(config), memory_(memory), programDir_(std::move(programDir)) {
  SetPriority(kPluginPriority);
  interruptible.store(true);
  if (memory_) pluginManager_ = memory_->GetRoot().GetElement(kPluginManagerElement, true);
  if (config_) plugins_ = config_->GetRoot().GetElement(kPluginsElement, true);
  // Settings without this value get 1, so plug-ins that have no entry of their own yet are loaded
  // (see IsMarkedLoaded).
  int autoload = 0;
  if (plugins_.IsValid() && !plugins_.GetInt(u"newPluginsAutoload", &autoload))
    plugins_.SetInt(u"newPluginsAutoload", 1);
  language_ = SourcesUiLanguageId();
  // Published as the last step, so that a callback cannot reach a manager whose settings and
  // language are not set yet.
  std::lock_guard<std::mutex> hold(g_lock);
  g_manager = this;
}

CPluginManager::~CPluginManager() {
  {
    // From here on new callbacks find no manager; those already counted are waited for below. The
    // comparison leaves a manager that was constructed later in its place.
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_manager == this) g_manager = nullptr;
  }
  // A hung plug-in may still be inside a callback; it may be sending to this
  // thread, so this thread serves its messages while it waits.
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(g_lock);
      if (g_inFlight == 0) break;
    }
    // The count is looked at again at least every 50 ms. When a quit request ends the wait early,
    // the short sleep keeps this loop from spinning.
    if (plat::WaitWithPump(g_idle, 50) == plat::kWaitQuit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The speaking thread may still hold a text a plug-in spoke through this
  // manager: stopped silently, it never notifies a manager that is gone.
  if (const std::shared_ptr<CVTTSThread> thread = speech_ ? speech_->Get() : nullptr) {
    silentOnStop.store(true);
    thread->Stop(this);
  }
  std::lock_guard<std::recursive_mutex> hold(lock_);
  list_.clear();
}

const PluginHostCallbacks& CPluginManager::HostCallbacks() {
  // Static, because plug-ins are started with a reference to this table and may use it for as long
  // as they run. The wide functions come first, then the ANSI ones, in the order of the
  // structure's fields.
  static const PluginHostCallbacks callbacks{HostRegisterActionW, HostTtsCommandW, HostPluginCommandW,
                                             HostRegisterActionA, HostTtsCommandA, HostPluginCommandA};
  return callbacks;
}

// TtsCommand passes both pointers to the speaking thread without taking lock_, so they should be
// set before plug-ins start and what they point to must outlive the plug-ins' speech.
void CPluginManager::SetSpeechContext(CDictionarySet* dictionary,
                                      const std::vector<std::u16string>* abbreviations) {
  dictionary_ = dictionary;
  abbreviations_ = abbreviations;
}

void CPluginManager::SetAccelerators(std::vector<AccelKey> keys) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  accelerators_ = std::move(keys);
}

// Call this without lock_. The collected functions send messages and wait for the main window's
// answer; if its thread were waiting for lock_ at that moment, neither could go on.
void CPluginManager::Run(Deferred& later) {
  for (auto& f : later) f();
  later.clear();
}

// Raises the flag at once but leaves the message to Run, since callers hold lock_ here. Without a
// main window the flag is the sole sign of the change.
void CPluginManager::Notify(Deferred& later) {
  menuChanged_.store(true);
  const plat::HWND main = mainWindow_.load();
  if (main) later.push_back([main] { plat::SendMessage(main, kMsgPluginMenuChanged, 0, 0); });
}

// ---- Lookups -----------------------------------------------------------------

CPlugin* CPluginManager::Find(int id) { return Hold(id).get(); }

// Call with lock_ held. The shared pointer keeps the plug-in alive after the lock is released,
// which the waits in Rescan and SetLoaded need; the bare pointer from Find is good only while
// lock_ is held.
std::shared_ptr<CPlugin> CPluginManager::Hold(int id) {
  for (auto& p : list_)
    if (p->GetId() == id) return p;
  return nullptr;
}

// Finds the entry by its "id" attribute; a child without one is passed over. An id with no entry
// gives an invalid element, which callers have to expect: a vanished plug-in loses its entry
// before it is stopped.
XmlConfigElement CPluginManager::MenuEntry(int id) {
  const int count = pluginManager_.GetChildCount();
  for (int i = 0; i < count; ++i) {
    const XmlConfigElement child = pluginManager_.GetChild(i);
    int v = 0;
    if (child.GetInt(u"id", &v) && v == id) return child;
  }
  return {};
}

// A child created here has no "file" attribute yet. The caller must set it at once, as SaveState
// does, or the next lookup would miss it and add another. The file name is compared exactly,
// unlike in FindPluginIdByFile, which ignores ASCII case.
XmlConfigElement CPluginManager::SettingsChild(const std::u16string& file, bool create) {
  const int count = plugins_.GetChildCount();
  for (int i = 0; i < count; ++i) {
    const XmlConfigElement child = plugins_.GetChild(i);
    if (child.GetName() == kPluginElement && Attribute(child, u"file") == file) return child;
  }
  XmlConfigElement added;
  if (create) plugins_.AddChild(kPluginElement, &added);
  return added;
}

std::u16string CPluginManager::FileName(const CPlugin& plugin) const {
  return plat::FromNativePath(plat::BaseName(plugin.GetPath()));
}

// The plug-in's own entry decides when there is one, and the autoload setting decides for the
// rest. An entry with "loaded" 0, or without that value, keeps its plug-in off even when autoload
// is 1.
bool CPluginManager::IsMarkedLoaded(const std::u16string& file) {
  const XmlConfigElement child = SettingsChild(file, false);
  if (child.IsValid()) return IntAttribute(child, u"loaded") != 0;
  return plugins_.IsValid() && IntAttribute(plugins_, u"newPluginsAutoload") != 0;
}

void CPluginManager::SaveState(CPlugin& plugin, bool loaded) {
  const XmlConfigElement child = SettingsChild(FileName(plugin), true);
  child.SetString(u"file", FileName(plugin));
  child.SetInt(u"loaded", loaded ? 1 : 0);
  child.SetInt(u"mute", plugin.muted ? 1 : 0);
}

void CPluginManager::ReadMute(CPlugin& plugin) {
  // Looks without creating: an entry made here would make IsMarkedLoaded take a new plug-in for
  // one that was turned off.
  const XmlConfigElement child = SettingsChild(FileName(plugin), false);
  plugin.muted = child.IsValid() && IntAttribute(child, u"mute") != 0;
}

// Creates the menu entry if it is missing and refreshes it otherwise. The descriptive texts are
// written only while the plug-in gives its information, so an unloaded one can keep those stored
// earlier. "mode" 1 marks the integration category, whose ordinary actions RegisterAction does not
// accept.
void CPluginManager::UpdateMenuEntry(CPlugin& plugin, bool isNew) {
  XmlConfigElement entry = MenuEntry(plugin.GetId());
  if (!entry.IsValid()) {
    if (!pluginManager_.AddChild(kPluginElement, &entry)) return;
    entry.SetInt(u"id", plugin.GetId());
    entry.SetString(u"fileName", FileName(plugin));
    isNew = true;
  }
  if (const PluginInfoW* info = plugin.GetInfo()) {
    const PluginName name = SplitPluginName(info->name ? info->name : u"");
    entry.SetInt(u"mode", name.category == kIntegrationCategory ? 1 : 0);
    entry.SetString(u"nameMenu", name.menuCaption);
    entry.SetString(u"name", name.displayName);
    if (info->description) entry.SetString(u"description", info->description);
    if (info->vendor) entry.SetString(u"vendor", info->vendor);
    if (info->version) entry.SetString(u"version", info->version);
  }
  entry.SetInt(u"loaded", plugin.IsLoaded() ? 1 : 0);
  if (isNew) {
    // A plug-in that starts afresh has no settings action yet. With "config" left at 1,
    // RegisterAction would refuse the one it registers.
    entry.SetInt(u"config", 0);
    if (!plugin.IsLoaded()) entry.Clear();
  }
}

// ---- Scans -------------------------------------------------------------------

std::vector<std::string> CPluginManager::FindModules(bool* searched) {
  std::vector<std::string> files;
  DIR* d = opendir(plat::JoinPath(programDir_, kPluginsFolder).c_str());
  *searched = d != nullptr;
  // An unreadable folder is reported apart from an empty one. Rescan would otherwise take every
  // listed plug-in for vanished and stop them all.
  if (!d) return files;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (plat::EqualsNoCaseAscii(plat::Extension(name), kModuleExtension)) files.push_back(name);
  }
  closedir(d);
  // The numbering follows the order found; sorted, it is the same on every
  // file system.
  std::sort(files.begin(), files.end());
  // Cut after sorting, so that the files left out are the last by name and do not depend on the
  // order the folder was read in.
  if (files.size() > kMaxPlugins) {
    plat::LogWarning(kPluginsLog, "%zu plug-in files; only the first %zu are loaded", files.size(),
                     kMaxPlugins);
    files.resize(kMaxPlugins);
  }
  return files;
}

// Call with lock_ held. Each attempt uses up an id, even one whose module fails to load, so an id
// is not given to a second plug-in. The module is loaded before it is known whether the plug-in is
// wanted, because the menu entry takes its texts from it.
CPlugin* CPluginManager::AddModule(const std::string& file) {
  auto plugin = std::make_shared<CPlugin>(nextId_++);
  if (plugin->LoadModule(plat::JoinPath(plat::JoinPath(programDir_, kPluginsFolder), file), language_) != 0)
    return nullptr;
  list_.push_back(std::move(plugin));
  CPlugin* p = list_.back().get();
  UpdateMenuEntry(*p, true);
  return p;
}

void CPluginManager::StartOrUnload(CPlugin& plugin) {
  // The stored mute is read first: SaveState below writes plugin.muted back and would otherwise
  // replace the stored value with the plug-in's initial one.
  ReadMute(plugin);
  if (IsMarkedLoaded(FileName(plugin))) {
    // The settings entry is written before Start, because PluginCommand answers 0 to a plug-in
    // that has none and the plug-in may call as soon as it runs.
    SaveState(plugin, true);
    plugin.Start(mainWindow_.load(), HostCallbacks());
  } else {
    SaveState(plugin, false);
    plugin.Unload();
  }
  UpdateMenuEntry(plugin, false);
}

bool CPluginManager::LoadAll(plat::HWND mainWindow, bool reset) {
  if (reset) {
    const int count = plugins_.GetChildCount();
    // After a reset the plug-ins that have a settings entry stay off, while module files without
    // an entry are loaded, since autoload is turned on.
    for (int i = 0; i < count; ++i) plugins_.GetChild(i).SetInt(u"loaded", 0);
    plugins_.SetInt(u"newPluginsAutoload", 1);
  }
  // Stored before any plug-in starts: Start is given this window, and the callbacks send their
  // messages to it.
  mainWindow_.store(mainWindow);
  if (!mainWindow) return false;
  bool searched = false;
  const std::vector<std::string> files = FindModules(&searched);
  if (!searched) return false;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (const std::string& file : files)
    if (CPlugin* p = AddModule(file)) StartOrUnload(*p);
  return true;
}

// Compares the folder with the menu entries by marking. Each entry whose file is still there gets
// a "checkMark", new files are added and marked, and an entry left without a mark belongs to a
// vanished module. Returns false only if the folder could not be read, and then nothing has
// changed.
bool CPluginManager::Rescan() {
  bool searched = false;
  bool changed = false;
  std::vector<std::string> files;
  std::vector<int> vanished;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    files = FindModules(&searched);
    if (!searched) return false;
    for (const std::string& file : files) {
      const std::u16string wide = plat::FromNativePath(file);
      bool known = false;
      for (auto& p : list_) known = known || plat::EqualsNoCaseAscii(FileName(*p), wide);
      if (known) {
        const int count = pluginManager_.GetChildCount();
        for (int i = 0; i < count; ++i) {
          const XmlConfigElement child = pluginManager_.GetChild(i);
          if (plat::EqualsNoCaseAscii(Attribute(child, u"fileName"), wide)) child.SetInt(u"checkMark", 1);
        }
      } else if (CPlugin* p = AddModule(file)) {
        StartOrUnload(*p);
        MenuEntry(p->GetId()).SetInt(u"checkMark", 1);
        changed = true;
      }
    }
    // Runs backwards because removing an entry moves the later ones down. With five entries,
    // removing number 3 turns number 4 into number 3, which has been looked at already.
    for (int i = pluginManager_.GetChildCount() - 1; i >= 0; --i) {
      const XmlConfigElement child = pluginManager_.GetChild(i);
      if (HasAttribute(child, u"checkMark")) {
        // The mark goes again in the same pass, so the next rescan starts with unmarked entries.
        child.RemoveAttribute(u"checkMark");
        continue;
      }
      // Its module vanished from the folder.
      vanished.push_back(IntAttribute(child, u"id", -1));
      pluginManager_.RemoveChildAt(i);
      changed = true;
    }
  }
  Deferred later;
  // A vanished plug-in stays listed while it is stopped, outside the lock
  // (its thread may be calling back): the grace period and the closing
  // dialog find it there, and the host still answers it. Only then is it
  // taken from the list and unloaded.
  for (const int id : vanished) {
    // Held while it is waited for: whatever the wait lets run meanwhile (a
    // second rescan, a plug-in turned off) cannot destroy it under us.
    std::shared_ptr<CPlugin> plugin;
    {
      std::lock_guard<std::recursive_mutex> hold(lock_);
      plugin = Hold(id);
    }
    if (!plugin) continue;
    // A plug-in that has not ended in time gets the grace period and the closing dialog.
    // WaitClosing may return with it still running.
    if (!plugin->Stop()) WaitClosing(id);
    {
      std::lock_guard<std::recursive_mutex> hold(lock_);
      const auto it = std::find(list_.begin(), list_.end(), plugin);
      if (it == list_.end()) continue;  // taken out while it was waited for
      list_.erase(it);
      // A plug-in that leaves while it asked for quiet must give its claim back, or the count
      // would not reach zero and the others would stay muted.
      if (plugin->quiet) SetQuietMode(*plugin, false, later);
    }
    // Unloaded here, by its last holder; a thread still running leaves its
    // module mapped.
    plugin.reset();
  }
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (changed) Notify(later);
  }
  Run(later);
  return true;
}

// Turns one plug-in on or off. False means an unknown id or a module that would not load again.
// Asking for the state it is already in changes nothing but still sends the menu message and
// answers true.
bool CPluginManager::SetLoaded(int id, bool load) {
  // Held for the whole change: the wait for a slow plug-in lets other work
  // run on this thread, which may take it from the list meanwhile.
  std::shared_ptr<CPlugin> plugin;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    plugin = Hold(id);
  }
  if (!plugin) return false;
  Deferred later;
  if (load && !plugin->IsLoaded()) {
    if (plugin->Reload(language_) != 0) return false;
    {
      std::lock_guard<std::recursive_mutex> hold(lock_);
      // Menu entry and settings are in place before Start: a plug-in registering its actions as it
      // starts would be answered REGISTER_ACTION_NOTHING without the entry.
      UpdateMenuEntry(*plugin, true);
      SaveState(*plugin, true);
    }
    plugin->Start(mainWindow_.load(), HostCallbacks());
  } else if (!load && plugin->IsLoaded()) {
    if (!plugin->Stop()) WaitClosing(id);
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // A rescan during the wait that found its module gone has taken it out
    // of the list and stopped it: nothing of it is left to record.
    if (Hold(id) != plugin) return true;
    plugin->Unload();
    if (plugin->quiet) SetQuietMode(*plugin, false, later);
    UpdateMenuEntry(*plugin, true);
    SaveState(*plugin, false);
  }
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Notify(later);
  }
  Run(later);
  return true;
}

// Waits for one plug-in, or for all of them when awaited is -1. Call it without lock_: a plug-in
// inside a callback needs that lock to get on and end. It may return with plug-ins still running,
// and callers must cope with that.
void CPluginManager::WaitClosing(int awaited) {
  // A moment's grace, this thread serving the plug-ins, before the dialog.
  const auto graceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(closingGraceMs_);
  while (!RunningPluginNames(awaited).empty() && std::chrono::steady_clock::now() < graceEnd)
    ServeWhileWaiting(10, eventServer_);
  if (RunningPluginNames(awaited).empty()) return;
  CClosingPluginsModel model(*this, awaited);
  if (closingDialog_) {
    closingDialog_(model);
    return;
  }
  model.Open();
  if (model.Names().empty()) return;
  // Without a dialog the model is driven from here, one Tick after each closingTickMs_ of serving,
  // until nothing awaited runs or its ticks are used up.
  do ServeWhileWaiting(closingTickMs_, eventServer_);
  while (!model.Tick());
}

void CPluginManager::UnloadAll() {
  // Held while they are waited for (see SetLoaded).
  std::vector<std::shared_ptr<CPlugin>> all;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    all = list_;
  }
  // Every plug-in is told to end first, then all are waited for together:
  // one slow plug-in does not hold up the telling of the others, and many
  // plug-ins cost one wait, not one each.
  for (const auto& p : all) p->Stop(0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPluginStopWaitMs);
  bool slow = false;
  for (const auto& p : all) {
    // What remains until the common deadline. It is negative once that has passed, and 5 ms too
    // late would become a wait of some four billion ms as an unsigned number; hence the limit at
    // 0.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The wait stands left of the ||, so it is carried out for each plug-in even after an earlier
    // one proved slow.
    slow = !p->WaitForThread(unsigned(std::max<long long>(0, left.count()))) || slow;
  }
  if (slow) WaitClosing(-1);
  // These shares are dropped first, so that clearing the list can release the last ones and unload
  // the plug-ins there.
  all.clear();
  std::lock_guard<std::recursive_mutex> hold(lock_);
  list_.clear();  // each unloads; a thread still running leaves its plug-in hung
}

// ---- Queries -----------------------------------------------------------------

int CPluginManager::CountBlocked() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  int n = 0;
  for (auto& p : list_) n += p->IsBlocked();
  return n;
}

bool CPluginManager::IsMuted(int id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CPlugin* p = Find(id);
  return p && p->muted;
}

// Returns the new state; an id that is not listed also gives false. The plug-in's loaded state is
// saved again as it is.
bool CPluginManager::ToggleMute(int id) {
  Deferred later;
  bool state;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    CPlugin* p = Find(id);
    if (!p) return false;
    p->muted = !p->muted;
    state = p->muted;
    SaveState(*p, p->IsLoaded());
    Notify(later);
  }
  Run(later);
  return state;
}

// True says that the plug-in is listed and was given the event, not that it has acted on it.
bool CPluginManager::PostToPlugin(int id, int event, intptr_t param) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CPlugin* p = Find(id);
  if (!p) return false;
  p->PostEvent(event, param);
  return true;
}

int CPluginManager::FindPluginIdByFile(const std::u16string& file) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (auto& p : list_)
    if (plat::EqualsNoCaseAscii(FileName(*p), file)) return p->GetId();
  return -1;
}

std::string CPluginManager::LoadPluginIcon(int id, int resourceId) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CPlugin* p = id == -2 ? nullptr : Find(id);
  return p ? p->LoadIcon(resourceId) : std::string();
}

int CPluginManager::QuietCount() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return quietCount_;
}

std::vector<std::u16string> CPluginManager::RunningPluginNames(int awaited) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::vector<std::u16string> names;
  for (auto& p : list_) {
    // Only the answer 1 counts as running. Each such plug-in yields a name, from the menu entry,
    // the plug-in's own information or the file name in that order, and WaitClosing takes an empty
    // list to mean that the wait is over.
    if ((awaited != -1 && p->GetId() != awaited) || p->IsRunning() != 1) continue;
    const XmlConfigElement entry = MenuEntry(p->GetId());
    std::u16string name = Attribute(entry, u"name");
    // A plug-in whose module vanished has lost its menu entry already.
    if (name.empty())
      if (const PluginInfoW* info = p->GetInfo(); info && info->name)
        name = SplitPluginName(info->name).displayName;
    names.push_back(name.empty() ? FileName(*p) : name);
  }
  return names;
}

std::vector<int> CPluginManager::PluginIds() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::vector<int> ids;
  for (auto& p : list_) ids.push_back(p->GetId());
  return ids;
}

int CPluginManager::RunningState(int id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CPlugin* p = Find(id);
  return p ? p->IsRunning() : -2;
}

bool CPluginManager::IsHung(int id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CPlugin* p = Find(id);
  return p && p->IsHung();
}

plat::HWND CPluginManager::HiddenWindow(int id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CPlugin* p = Find(id);
  return p ? p->HiddenWindow() : nullptr;
}

// ---- Quiet mode ----------------------------------------------------------------

void CPluginManager::SetQuietMode(CPlugin& plugin, bool enter, Deferred& later) {
  // Repeated requests for the same state end here, so quietCount_ counts plug-ins and not calls.
  // Callers hold lock_.
  if (plugin.quiet == enter) return;
  plugin.quiet = enter;
  const plat::HWND main = mainWindow_.load();
  if (enter) {
    // Only the first plug-in to enter and the last to leave change anything. If A enters, B
    // enters, A leaves and B leaves, the count runs 1, 2, 1, 0: the plug-ins are muted at the
    // first step and unmuted at the last.
    if (quietCount_++ == 0) {
      if (main) later.push_back([main] { plat::SendMessage(main, kMsgQuietMode, 1, 0); });
      for (auto& p : list_) p->muted = true;
      Notify(later);
    }
  } else if (--quietCount_ == 0) {
    if (main) later.push_back([main] { plat::SendMessage(main, kMsgQuietMode, 0, 0); });
    for (auto& p : list_) p->muted = false;
    Notify(later);
  }
}

// ---- Callbacks -----------------------------------------------------------------

bool CPluginManager::HotKeyTaken(const PluginHotKey& key) {
  // The flags must match exactly, so Ctrl+S does not collide with Ctrl+Shift+S.
  const uint8_t flags = uint8_t(kAccelVirtKey | (key.alt ? kAccelAlt : 0) | (key.ctrl ? kAccelControl : 0) |
                                (key.shift ? kAccelShift : 0));
  for (const AccelKey& a : accelerators_)
    if (a.key == key.virtualKey && a.flags == flags) return true;
  const int plugins = pluginManager_.GetChildCount();
  for (int i = 0; i < plugins; ++i) {
    const XmlConfigElement plugin = pluginManager_.GetChild(i);
    const int actions = plugin.GetChildCount();
    for (int j = 0; j < actions; ++j) {
      const XmlConfigElement k = plugin.GetChild(j).GetElement(kKeyElement, false);
      // Left unset because the chain below compares a value only after its GetInt succeeded. An
      // action registered without a hot key stores no modifiers and therefore matches nothing.
      int vk, ctrl, shift, alt;
      if (k.GetInt(u"virtualKey", &vk) && k.GetInt(u"ctrl", &ctrl) && k.GetInt(u"shift", &shift) &&
          k.GetInt(u"alt", &alt) && vk == key.virtualKey && ctrl == int(key.ctrl) &&
          shift == int(key.shift) && alt == int(key.alt))
        return true;
    }
  }
  // Shift and Alt are not looked at here, so Ctrl+Shift+C is taken as well as Ctrl+C.
  return key.ctrl && IsEditingKey(key.virtualKey);
}

// A caption adds the action and a null caption removes it. The decision is made in a lambda under
// lock_, so that each of its early returns still passes through Run, which sends the menu message
// after the lock is gone.
int CPluginManager::RegisterAction(int id, const char16_t* caption, int actionId,
                                   const PluginHotKey* hotKey) {
  Deferred later;
  int result;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    result = [&]() -> int {
      if (!Find(id)) return REGISTER_ACTION_NOTHING;
      XmlConfigElement entry = MenuEntry(id);
      if (!entry.IsValid()) return REGISTER_ACTION_NOTHING;
      if (actionId == kSettingsAction) {
        const int config = IntAttribute(entry, u"config");
        // Adding the settings action is refused while "config" is 1, and removing it while
        // "config" is 0. The removal itself happens in the loop below, as for the other actions.
        if ((caption != nullptr) == (config != 0)) return REGISTER_ACTION_REFUSED;
        entry.SetInt(u"config", caption ? 1 : 0);
      }
      // An integration plug-in has no actions of its own; its settings entry
      // is listed in the plug-in menu as every other plug-in's is.
      if (IntAttribute(entry, u"mode") == 1 && actionId != kSettingsAction) return REGISTER_ACTION_NOTHING;
      if (actionId < PLUGIN_FIRST_ACTION_ID && actionId != kSettingsAction) return REGISTER_ACTION_REFUSED;
      const int count = entry.GetChildCount();
      for (int i = 0; i < count; ++i) {
        int existing = 0;
        if (!entry.GetChild(i).GetInt(u"id", &existing) || existing != actionId) continue;
        // An id already in use cannot be registered again; a plug-in that wants another caption or
        // key must remove the action first.
        if (caption) return REGISTER_ACTION_REFUSED;
        entry.RemoveChildAt(i);
        Notify(later);
        return REGISTER_ACTION_DONE;
      }
      if (!caption) return REGISTER_ACTION_NOTHING;
      if (hotKey && HotKeyTaken(*hotKey)) return REGISTER_ACTION_KEY_TAKEN;
      XmlConfigElement action, key;
      entry.AddChild(kActionElement, &action);
      action.SetString(u"name", caption);
      action.SetInt(u"id", actionId);
      action.AddChild(kKeyElement, &key);
      // An action without a hot key stores the key code 0 and no modifiers.
      key.SetInt(u"virtualKey", hotKey ? hotKey->virtualKey : 0);
      if (hotKey) {
        key.SetInt(u"shift", hotKey->shift ? 1 : 0);
        key.SetInt(u"ctrl", hotKey->ctrl ? 1 : 0);
        key.SetInt(u"alt", hotKey->alt ? 1 : 0);
      }
      Notify(later);
      return REGISTER_ACTION_DONE;
    }();
  }
  Run(later);
  return result;
}

// Works in two steps. Under lock_ the plug-in is looked up, the argument checked and the speed and
// volume copied out; then the speaking thread is called without the lock. The manager is the
// client of the speech, not the single plug-in.
int CPluginManager::TtsCommand(int id, int command, void* argument) {
  // Held for the whole command: the thread lives while it is used here.
  const std::shared_ptr<CVTTSThread> thread = speech_ ? speech_->Get() : nullptr;
  int volume = 100, speed = 0;
  bool muted;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    CPlugin* plugin = Find(id);
    if (!thread || !plugin) return 0;
    muted = plugin->muted;
    switch (command) {
      case TTS_CMD_SPEAK: {
        // A muted plug-in gets the same answer as one whose text was accepted, and nothing is
        // spoken.
        if (muted) return 1;
        // The configured values (full volume and normal speed when the
        // settings have none).
        const XmlConfigElement synth =
            config_ ? config_->GetRoot().GetElement(u"synth", false) : XmlConfigElement();
        const int configuredVolume = IntAttribute(synth, u"volume", 100);
        // A speed the plug-in has set replaces the configured one, whereas its volume scales it:
        // 50 percent of a configured 80 gives 40.
        speed = plugin->ownSpeedSet ? plugin->ownSpeed : IntAttribute(synth, u"speed", 0);
        volume = plugin->volumePercent * configuredVolume / 100;
        break;
      }
      case TTS_CMD_SET_VOLUME:
      case TTS_CMD_SET_SPEED: {
        const int* value = static_cast<const int*>(argument);
        if (!value) return 0;
        const bool isVolume = command == TTS_CMD_SET_VOLUME;
        // A percentage from 0 to 99; the starting 100 cannot be set back.
        if (isVolume ? (*value < 0 || *value > 99) : (*value < -10 || *value > 10)) return -1;
        break;
      }
      default:
        break;
    }
  }
  // The speaking thread is called without the lock.
  switch (command) {
    case TTS_CMD_SPEAK: {
      thread->SetParam(kParamSpeed, speed, this);
      thread->SetParam(kParamVolume, volume, this);
      const char16_t* text = static_cast<const char16_t*>(argument);
      if (!text || !*text) return 0;
      const int request =
          thread->Speak(text, this, dictionary_, abbreviations_, kPluginParagraphPauseMs, -1, nullptr);
      std::lock_guard<std::recursive_mutex> hold(lock_);
      // Looked up again, because the plug-in may have been taken from the list while the lock was
      // free.
      if (CPlugin* plugin = Find(id)) plugin->RequestId(request);
      return 1;
    }
    case TTS_CMD_STOP:
      // Stops as the manager's client, so this is not limited to texts of the plug-in that asks.
      thread->Stop(this);
      return 1;
    case TTS_CMD_IS_SPEAKING:
      return thread->IsSpeaking() ? 1 : 0;
    case TTS_CMD_SET_VOLUME:
    case TTS_CMD_SET_SPEED: {
      const bool isVolume = command == TTS_CMD_SET_VOLUME;
      // Answers 0 when the speaking thread does not offer this parameter; the plug-in's value then
      // stays as it was.
      if (!(thread->GetParamMask() & (isVolume ? kParamVolume : kParamSpeed))) return 0;
      // The first switch has already turned away a null pointer and values out of range.
      const int value = *static_cast<const int*>(argument);
      std::lock_guard<std::recursive_mutex> hold(lock_);
      CPlugin* plugin = Find(id);
      if (!plugin) return 0;
      if (isVolume) {
        plugin->volumePercent = value;
      } else {
        plugin->ownSpeed = value;
        plugin->ownSpeedSet = true;
      }
      return 1;
    }
    case TTS_CMD_IS_SPEAKING_PLUGIN_TEXT:
      return thread->IsClientSpeaking(this, -1) ? 1 : 0;
    default:
      return 0;
  }
}

// With a null `write` this is a size query: it answers the length with the terminating zero and
// records it for this plug-in, thread and key. With a writer it is a read, which may fill no more
// than the recorded size.
int CPluginManager::ReadStringSetting(int id, const char16_t* key, const TextWriter* write) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CPlugin* plugin = Find(id);
  if (!plugin || !key || !*key) return 0;
  // The room of this thread's buffer: what the last size query for the key
  // answered it. A read takes it; a read that did not ask first has none.
  const TextRoomKey roomKey{id, std::this_thread::get_id(), key};
  size_t room = 0;
  if (write) {
    if (const auto it = textRooms_.find(roomKey); it != textRooms_.end()) {
      room = it->second;
      // One query pays for one read. The record goes even if the value turns out to be missing
      // below, so the next read has to ask again.
      textRooms_.erase(it);
    }
  }
  const XmlConfigElement settings = SettingsChild(FileName(*plugin), false);
  if (!settings.IsValid()) return 0;
  const XmlConfigElement data = settings.GetElement(kUserData, false);
  std::u16string value;
  if (!data.IsValid() || !data.GetString(key, &value)) return 0;
  const int size = int(value.size()) + 1;
  if (!write) {
    // Callers that ask and never read do not make the record grow without end.
    if (textRooms_.size() >= kMaxTextRooms) textRooms_.clear();
    textRooms_[roomKey] = size_t(size);
  } else if (room > 0) {
    (*write)(value, room);
  }
  // The full size as it is now, which may exceed what was written. If the query saw "abc" and
  // answered 4, and the value has since become "abcdef", the read writes "abc" and a zero and
  // answers 7.
  return size;
}

// Settings are read and changed under lock_, while the two popup commands only prepare their text
// there and send it after the lock is released. A plug-in without a settings entry gets 0 for
// every command.
int CPluginManager::PluginCommand(int id, int command, void* argument1, void* argument2) {
  Deferred later;
  int result = 0;
  std::u16string markup, closeTag;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    CPlugin* plugin = Find(id);
    if (!plugin) return 0;
    const XmlConfigElement settings = SettingsChild(FileName(*plugin), false);
    if (!settings.IsValid()) return 0;
    const char16_t* key = static_cast<const char16_t*>(argument1);
    const bool keyed = command >= PLUGIN_CMD_SET_INT && command <= PLUGIN_CMD_REMOVE_VALUE;
    if (keyed && (!key || !*key)) {
      // For the commands that change settings, a missing or empty key means that the settings are
      // to be saved now. The answer is 0 all the same.
      if (command == PLUGIN_CMD_SET_INT || command == PLUGIN_CMD_SET_FLOAT ||
          command == PLUGIN_CMD_SET_STRING || command == PLUGIN_CMD_REMOVE_VALUE)
        config_->Save();
      return 0;
    }
    const XmlConfigElement data = keyed ? settings.GetElement(kUserData, true) : XmlConfigElement();
    switch (command) {
      case PLUGIN_CMD_SET_INT:
        result = argument2 && data.SetInt(key, *static_cast<const int*>(argument2)) ? kSettingSize : 0;
        break;
      case PLUGIN_CMD_GET_INT:
      case PLUGIN_CMD_GET_FLOAT: {
        if (!argument2) return kSettingSize;
        // A missing value answers 0 and leaves the caller's variable untouched.
        if (!HasAttribute(data, key)) return 0;
        if (command == PLUGIN_CMD_GET_INT)
          data.GetInt(key, static_cast<int*>(argument2));
        else
          data.GetFloat(key, static_cast<float*>(argument2));
        return kSettingSize;
      }
      case PLUGIN_CMD_SET_FLOAT:
        result = argument2 && data.SetFloat(key, *static_cast<const float*>(argument2)) ? kSettingSize : 0;
        break;
      case PLUGIN_CMD_SET_STRING: {
        const char16_t* value = static_cast<const char16_t*>(argument2);
        // The answer counts characters with the terminating zero, as the size query does: "abc"
        // gives 4.
        result = value && data.SetString(key, value) ? int(std::char_traits<char16_t>::length(value)) + 1 : 0;
        break;
      }
      case PLUGIN_CMD_GET_STRING: {
        char16_t* buffer = static_cast<char16_t*>(argument2);
        const TextWriter write = [buffer](const std::u16string& text, size_t room) {
          const size_t n = std::min(text.size(), room - 1);
          std::copy_n(text.begin(), n, buffer);
          buffer[n] = u'\0';
        };
        // Takes lock_ a second time on this thread, which works because it is recursive.
        return ReadStringSetting(id, key, buffer ? &write : nullptr);
      }
      case PLUGIN_CMD_REMOVE_VALUE:
        result = HasAttribute(data, key) && data.RemoveAttribute(key) ? 1 : 0;
        break;
      case PLUGIN_CMD_SHOW_POPUP: {
        const char16_t* text = static_cast<const char16_t*>(argument1);
        if (!text || !*text) return 0;
        markup = plat::FormatU16(PLUGIN_POPUP_OWNER_FORMAT, id) + text;
        break;
      }
      case PLUGIN_CMD_TIMER: {
        const int* timer = static_cast<const int*>(argument1);
        if (!timer) return 0;
        const int* ms = static_cast<const int*>(argument2);
        plugin->SetTimer(*timer, ms && *ms > 0 ? unsigned(*ms) : 0);
        return 1;
      }
      case PLUGIN_CMD_GET_LANGUAGE:
        return language_;
      case PLUGIN_CMD_CLOSE_POPUPS: {
        const char16_t* name = static_cast<const char16_t*>(argument1);
        if (!name || !*name) return 0;
        closeTag = name;
        break;
      }
      case PLUGIN_CMD_QUIET_MODE: {
        const int* state = static_cast<const int*>(argument1);
        if (!state) return 0;
        // Any state other than 1 leaves quiet mode.
        SetQuietMode(*plugin, *state == 1, later);
        result = 1;
        break;
      }
      default:
        return 0;
    }
    // The get commands have returned by now, so this save follows the commands that set or remove
    // a value.
    if (keyed) config_->Save();
  }
  // Sent, not posted: the message carries a pointer to this local string, which must stay alive
  // until the window has answered. The result is 1 only if the window answers 1.
  if (!markup.empty()) {
    const plat::HWND main = mainWindow_.load();
    result = main &&
             plat::SendMessage(main, kMsgShowPopup, reinterpret_cast<plat::WPARAM>(markup.c_str()), 0) == 1;
  }
  if (!closeTag.empty()) {
    const plat::HWND main = mainWindow_.load();
    result = main ? int(plat::SendMessage(main, kMsgClosePopups,
                                          reinterpret_cast<plat::WPARAM>(closeTag.c_str()), plat::LPARAM(id)))
                  : 0;
  }
  Run(later);
  return result;
}

// ---- The closing dialog's model -----------------------------------------------

CClosingPluginsModel::CClosingPluginsModel(CPluginManager& manager, int awaited)
    : manager_(manager), awaited_(awaited) {}

void CClosingPluginsModel::Open() {
  names_ = manager_.RunningPluginNames(awaited_);
  position_ = 0;
  secondsLeft_ = kClosingDialogTicks;
}

// Counts one step and looks again at who is still running; true ends the wait. With three ticks in
// all, secondsLeft_ goes 2, 1, 0 and the third call returns true even if plug-ins still run. An
// empty list ends it sooner.
bool CClosingPluginsModel::Tick() {
  const int p = position_;
  position_ = p + 1;
  names_ = manager_.RunningPluginNames(awaited_);
  secondsLeft_ = kClosingDialogTicks - 1 - p;
  return p == kClosingDialogTicks - 1 || names_.empty();
}

std::u16string CClosingPluginsModel::SecondsText() const {
  // The string from SourcesString is a temporary that lives until FormatU16 has returned, so its
  // c_str() is good for the call. With 5 left and the fallback text this gives "5 seconds left".
  return plat::FormatU16(u"%d %s", secondsLeft_, SourcesString(kStrSecondsLeft, u"seconds left").c_str());
}
