// The plug-in manager owns every plug-in of the reader: it finds the
// modules in the program's "plugins/" folder, numbers them 10, 11, ... in
// the order found, starts those its settings enable, keeps their state in
// the settings documents, keeps the data of the plug-in menu (actions with
// keys, in the in-memory "pluginManager" element), implements the host
// callbacks of the plug-in interface, mutes plug-ins on request (quiet
// mode) and stops them at shutdown.
//
// One lock guards the list and the settings elements. The callbacks work
// out under it what they have to do, and send messages to the main window
// or speak only after releasing it, so a plug-in calling back while the
// interface thread rescans can never deadlock with it.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/messages.h"
#include "plugin.h"
#include "reader/core/reader_ids.h"
#include "reader/core/xml_config.h"
#include "reader/sources/plugin_module.h"
#include "reader/sources/text_sources.h"
#include "reader/speech/thread/speech_client.h"

// The element of the reader's memory file that keeps the plug-in menu's and
// the plug-ins' state.
inline constexpr char16_t kPluginManagerElement[] = u"pluginManager";

class CDictionarySet;
class CSpeechThreadSlot;
class CVTTSThread;

// Sent to the main window (synchronously).

// The closing dialog's timing: it waits this many ticks of this length.
constexpr int kClosingDialogTicks = 20;
constexpr unsigned kClosingDialogTickMs = 1000;
// Before the dialog shows, slow plug-ins get this long to end, with this
// thread serving them (its messages and, on the interface thread, Qt's
// events: a plug-in's windows live there and its thread may wait for them).
// Most end within a moment once they are answered; the dialog is for those
// that do not, and a dialog closed at once (headless, or a quick click)
// must not leave a plug-in that only needed a moment hung.
constexpr unsigned kClosingGraceMs = 2000;
constexpr int kStrSecondsLeft = 604;
// At most this many plug-in modules are loaded (each runs a thread); the
// files past it, in the order of their names, are skipped with a log line.
constexpr size_t kMaxPlugins = 64;

class CPluginManager;

// What the closing dialog shows while plug-ins are slow to end: the names of
// those still running, a countdown of 20 one-second ticks, and when to close.
class CClosingPluginsModel {
 public:
  // `awaited` is the one plug-in waited for, or -1 for all.
  CClosingPluginsModel(CPluginManager& manager, int awaited);
  // Fills the list; the progress starts at 0 with 20 seconds left.
  void Open();
  // One tick; true when the dialog should close (time is up or nothing runs).
  bool Tick();
  const std::vector<std::u16string>& Names() const { return names_; }
  int Position() const { return position_; }
  int SecondsLeft() const { return secondsLeft_; }
  // "%d %s": the seconds left and language string 604.
  std::u16string SecondsText() const;

 private:
  CPluginManager& manager_;
  int awaited_;
  std::vector<std::u16string> names_;
  int position_ = 0;
  int secondsLeft_ = kClosingDialogTicks;
};

class CPluginManager : public CSpCl {
 public:
  // The configuration document ("plugins", "synth") and the in-memory one
  // ("pluginManager"); `programDir` holds "plugins/". Becomes the process's
  // manager that the callbacks reach.
  CPluginManager(XmlConfig* config, XmlConfig* memory, std::string programDir);
  // Waits (serving this thread's messages) for callbacks still running.
  ~CPluginManager();
  CPluginManager(const CPluginManager&) = delete;
  CPluginManager& operator=(const CPluginManager&) = delete;

  // Given by the main dialog before LoadAll.
  void SetSpeechThread(const CSpeechThreadSlot* speech) { speech_ = speech; }
  void SetSpeechContext(CDictionarySet* dictionary, const std::vector<std::u16string>* abbreviations);
  // The reader's own shortcuts: a plug-in action may not take their keys.
  void SetAccelerators(std::vector<AccelKey> keys);
  void SetUiLanguage(uint16_t language) { language_ = language; }
  // How the closing dialog is shown (the windows bind a real dialog); by
  // default the manager waits headless with the same countdown, serving
  // this thread's messages.
  void SetClosingDialog(std::function<void(CClosingPluginsModel&)> show) { closingDialog_ = std::move(show); }
  // Serves the toolkit's waiting events while plug-ins end, when called on
  // the toolkit's thread (a plug-in's windows live there, and its thread may
  // wait for them to close): true when it did. The windows set it; without
  // it only this thread's messages are served.
  void SetEventServer(std::function<bool()> serve) { eventServer_ = std::move(serve); }
  void SetClosingTickMs(unsigned ms) { closingTickMs_ = ms; }
  void SetClosingGraceMs(unsigned ms) { closingGraceMs_ = ms; }

  // The start-up scan; `reset` (the command-line switch "r") first marks
  // every known plug-in not to start. False without a main window or a
  // folder to search.
  bool LoadAll(plat::HWND mainWindow, bool reset);
  // Stops every plug-in (the closing dialog waits for slow ones), unloads
  // and deletes them.
  void UnloadAll();
  bool Rescan();
  bool SetLoaded(int id, bool load);

  int CountBlocked();
  bool IsMuted(int id);
  bool ToggleMute(int id);
  bool PostToPlugin(int id, int event, intptr_t param);
  int FindPluginIdByFile(const std::u16string& file);
  // PNG bytes; empty for id -2 (the host's own popups) and unknown ids.
  std::string LoadPluginIcon(int id, int resourceId);
  // Held while the plug-in menu reads the "pluginManager" element, which
  // plug-in threads change as they register actions.
  std::unique_lock<std::recursive_mutex> LockMenuList() { return std::unique_lock(lock_); }
  // The menu-changed mark, read and cleared (message 1048 follows a set).
  bool TakeMenuChanged() { return menuChanged_.exchange(false); }
  int QuietCount();

  // The display names of the plug-ins whose thread still runs (`awaited`
  // alone, or all for -1).
  std::vector<std::u16string> RunningPluginNames(int awaited);
  // Plug-ins in scan order, for the options pages and tests.
  std::vector<int> PluginIds();
  // Running state of a plug-in (-1 unloaded, 1 running, 0 stopped), -2
  // for an unknown id.
  int RunningState(int id);
  bool IsHung(int id);
  plat::HWND HiddenWindow(int id);

  // The host callbacks of the plug-in interface (include/plugin.h), under the lock.
  int RegisterAction(int id, const char16_t* caption, int actionId, const PluginHotKey* hotKey);
  int TtsCommand(int id, int command, void* argument);
  int PluginCommand(int id, int command, void* argument1, void* argument2);
  // Code 15 of both character sets, under the lock: the length + 1 of the
  // stored text of a plug-in's setting `key`, or 0 when there is none. A size
  // query (no `write`) is remembered for the calling thread and key: the
  // caller then gives a buffer of that size. A read hands the text to `write`
  // with that room (characters, its zero included), which it never exceeds;
  // a text that grew meanwhile is cut, and the answer, larger than the room,
  // says so. A read that did not ask first gets nothing written.
  using TextWriter = std::function<void(const std::u16string& text, size_t room)>;
  int ReadStringSetting(int id, const char16_t* key, const TextWriter* write);

  void OnSpeechNotify(unsigned, int, int, int) override {}

  // The callbacks written into plug-ins; they reach the process's manager.
  static const PluginHostCallbacks& HostCallbacks();

 private:
  // Work to do once the lock is released.
  using Deferred = std::vector<std::function<void()>>;

  // The plug-in `id` (null when none): under the lock, or held across a wait.
  CPlugin* Find(int id);
  std::shared_ptr<CPlugin> Hold(int id);
  XmlConfigElement MenuEntry(int id);
  XmlConfigElement SettingsChild(const std::u16string& file, bool create);
  std::u16string FileName(const CPlugin& plugin) const;
  bool IsMarkedLoaded(const std::u16string& file);
  void SaveState(CPlugin& plugin, bool loaded);
  void ReadMute(CPlugin& plugin);
  void UpdateMenuEntry(CPlugin& plugin, bool isNew);
  bool HotKeyTaken(const PluginHotKey& key);
  void Notify(Deferred& later);
  void SetQuietMode(CPlugin& plugin, bool enter, Deferred& later);
  std::vector<std::string> FindModules(bool* searched);
  CPlugin* AddModule(const std::string& file);
  void StartOrUnload(CPlugin& plugin);
  void WaitClosing(int awaited);
  static void Run(Deferred& later);

  XmlConfig* config_;
  XmlConfig* memory_;
  std::string programDir_;
  XmlConfigElement pluginManager_;
  XmlConfigElement plugins_;
  const CSpeechThreadSlot* speech_ = nullptr;
  CDictionarySet* dictionary_ = nullptr;
  const std::vector<std::u16string>* abbreviations_ = nullptr;
  std::vector<AccelKey> accelerators_;
  uint16_t language_ = 1033;
  std::atomic<plat::HWND> mainWindow_{nullptr};
  std::recursive_mutex lock_;
  // The plug-ins in scan order. The list owns them; a stop that waits for
  // one holds it too, so that it outlives its removal meanwhile.
  std::vector<std::shared_ptr<CPlugin>> list_;
  // The sizes size queries of code 15 answered, by plug-in, thread and key.
  using TextRoomKey = std::tuple<int, std::thread::id, std::u16string>;
  std::map<TextRoomKey, size_t> textRooms_;
  int nextId_ = 10;
  int quietCount_ = 0;
  std::atomic<bool> menuChanged_{false};
  std::function<void(CClosingPluginsModel&)> closingDialog_;
  std::function<bool()> eventServer_;
  unsigned closingTickMs_ = kClosingDialogTickMs;
  unsigned closingGraceMs_ = kClosingGraceMs;
};

// Splits a plug-in name "#category#caption" (or "caption").
struct PluginName {
  std::u16string category, menuCaption, displayName;
};
PluginName SplitPluginName(const std::u16string& name);
