// Watches one key of the registry store, and optionally its subtree, on a
// thread of its own and signals each change. The store is files in one
// folder, so the thread watches the folder with inotify; after each write of
// the key's root it compares the key against a snapshot, so that only the
// kinds of change the filter asks for are reported. With marshalling the
// signal fires on the GUI thread (MessageLoop::main), otherwise on the
// watcher's thread.
#pragma once

#include <atomic>
#include <boost/signals2.hpp>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "center/app/framework/invokable.h"
#include "platform/registry.h"

namespace center {

// The watcher's filter bits.
enum RegistryWatchFilter : unsigned {
  kWatchNamesAndValues = 1,       // keys added or deleted; values set or deleted
  kWatchAttributesAndValues = 2,  // key attributes; values set or deleted
  kWatchSecurity = 4,             // key security
};

// The platform's notify flags the bits stand for.
inline constexpr unsigned REG_NOTIFY_CHANGE_NAME = 0x1;
inline constexpr unsigned REG_NOTIFY_CHANGE_ATTRIBUTES = 0x2;
inline constexpr unsigned REG_NOTIFY_CHANGE_LAST_SET = 0x4;
inline constexpr unsigned REG_NOTIFY_CHANGE_SECURITY = 0x8;

unsigned NotifyFilterOf(unsigned filterBits);

// A key of the store: what the watcher owns for its lifetime.
struct RegistryKey {
  plat::Registry* registry;
  plat::RegRoot root;
  std::u16string path;
};

namespace registry_snapshot {
// The watched key as it stands: every key of the watched part by path (the
// watched key is ""), with its values. Keys of the store carry no attributes
// or security of their own, so those never change.
struct KeyState {
  std::vector<std::u16string> subkeys;
  std::vector<plat::RegNamedValue> values;
};
using Snapshot = std::map<std::u16string, KeyState>;
}  // namespace registry_snapshot

class RegistryChangeWatcher {
 public:
  // Starts watching at once. Throws std::runtime_error when the watch cannot
  // be set up (nothing is left running then). A key that does not exist, or
  // is deleted later, ends the watching silently.
  RegistryChangeWatcher(RegistryKey key, bool watchSubtree, unsigned filterBits, bool marshal);
  // Stops the thread promptly; a notification still queued for the GUI
  // thread is dropped. On the thread that made the watcher.
  ~RegistryChangeWatcher();
  RegistryChangeWatcher(const RegistryChangeWatcher&) = delete;
  RegistryChangeWatcher& operator=(const RegistryChangeWatcher&) = delete;

  unsigned notifyFilter() const { return notifyFilter_; }
  // True while the thread still watches (false once the key went away).
  bool isWatching() const { return watching_; }

  boost::signals2::signal<void()> changed;

 private:
  void watch(registry_snapshot::Snapshot baseline);
  void notify();
  void stop();

  const RegistryKey key_;
  const bool watchSubtree_;
  const unsigned notifyFilter_;
  const bool marshal_;
  int inotifyFd_ = -1;
  int stopFd_ = -1;  // an eventfd: the event that wakes the thread to stop
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> watching_{true};
  // Cut as the watcher goes; queued notifications check it on the GUI thread.
  Lifeline lifeline_;
  std::thread thread_;
};

}  // namespace center
