#include "center/app/framework/registry_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "center/app/framework/message_loop.h"
#include "center/app/framework/thread_name.h"
#include "platform/thread.h"

namespace center {

unsigned NotifyFilterOf(unsigned filterBits) {
  unsigned filter = 0;
  if (filterBits & kWatchNamesAndValues) filter |= REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
  if (filterBits & kWatchAttributesAndValues)
    filter |= REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET;
  if (filterBits & kWatchSecurity) filter |= REG_NOTIFY_CHANGE_SECURITY;
  return filter;
}

namespace {

using registry_snapshot::KeyState;
using registry_snapshot::Snapshot;

bool Capture(plat::Registry& registry, plat::RegRoot root, const std::u16string& path,
             const std::u16string& relative, bool subtree, Snapshot& out) {
  KeyState& state = out[relative];
  if (registry.EnumSubKeys(root, path, state.subkeys) != 0) return false;
  if (registry.EnumValues(root, path, state.values) != 0) return false;
  if (!subtree) return true;
  for (const std::u16string& name : state.subkeys) {
    const std::u16string childPath = path.empty() ? name : path + u"\\" + name;
    if (!Capture(registry, root, childPath, relative + u"\\" + name, true, out)) return false;
  }
  return true;
}

// Nullopt when the key does not exist (any more). A subkey deleted while the
// subtree is being read makes the reading start again.
std::optional<Snapshot> Take(const RegistryKey& key, bool subtree) {
  constexpr int kTries = 5;
  for (int i = 0; i < kTries; ++i) {
    if (!key.registry->KeyExists(key.root, key.path)) return std::nullopt;
    Snapshot snapshot;
    if (Capture(*key.registry, key.root, key.path, u"", subtree, snapshot)) return snapshot;
  }
  return std::nullopt;
}

// The notify flags under which `before` and `after` differ.
unsigned Differences(const Snapshot& before, const Snapshot& after) {
  unsigned found = 0;
  auto a = before.begin();
  auto b = after.begin();
  for (; a != before.end() || b != after.end();) {
    if (a == before.end() || (b != after.end() && b->first < a->first)) {
      found |= REG_NOTIFY_CHANGE_NAME;
      ++b;
    } else if (b == after.end() || a->first < b->first) {
      found |= REG_NOTIFY_CHANGE_NAME;
      ++a;
    } else {
      if (a->second.subkeys != b->second.subkeys) found |= REG_NOTIFY_CHANGE_NAME;
      if (a->second.values.size() != b->second.values.size()) {
        found |= REG_NOTIFY_CHANGE_LAST_SET;
      } else {
        for (size_t i = 0; i < a->second.values.size(); ++i) {
          const plat::RegNamedValue& x = a->second.values[i];
          const plat::RegNamedValue& y = b->second.values[i];
          if (x.name != y.name || !(x.value == y.value)) found |= REG_NOTIFY_CHANGE_LAST_SET;
        }
      }
      ++a;
      ++b;
    }
  }
  return found;
}

// A store file is replaced whole by a rename, or written in place when new.
constexpr uint32_t kStoreWrites = IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM;

std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

RegistryChangeWatcher::RegistryChangeWatcher(RegistryKey key, bool watchSubtree, unsigned filterBits,
                                             bool marshal)
    : key_(std::move(key)),
      watchSubtree_(watchSubtree),
      notifyFilter_(NotifyFilterOf(filterBits)),
      marshal_(marshal) {
  try {
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) throw std::runtime_error("CreateEvent() failed.");
    inotifyFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotifyFd_ < 0) throw std::runtime_error(std::string("inotify: ") + std::strerror(errno));
    // The watch first, then the snapshot, both before the constructor
    // returns: every write after it is seen, also one in between.
    std::optional<Snapshot> baseline;
    if (inotify_add_watch(inotifyFd_, key_.registry->folder().c_str(), kStoreWrites) < 0 ||
        !(baseline = Take(key_, watchSubtree_))) {
      watching_ = false;
      return;
    }
    thread_ =
        plat::StartThread([this, baseline = std::move(*baseline)]() mutable { watch(std::move(baseline)); });
  } catch (...) {
    stop();
    throw;
  }
}

RegistryChangeWatcher::~RegistryChangeWatcher() {
  stop();
  lifeline_.cut();
}

void RegistryChangeWatcher::stop() {
  if (thread_.joinable()) {
    stopRequested_ = true;
    const uint64_t one = 1;
    if (write(stopFd_, &one, sizeof one) < 0) {
      // An eventfd only refuses at its limit, when it is signalled already.
    }
    thread_.join();
  }
  if (inotifyFd_ >= 0) close(inotifyFd_);
  if (stopFd_ >= 0) close(stopFd_);
  inotifyFd_ = stopFd_ = -1;
}

void RegistryChangeWatcher::notify() {
  if (!marshal_) {
    changed();
    return;
  }
  MessageLoop* loop = MessageLoop::main();
  if (!loop) return;  // no GUI thread to tell
  lifeline_.post(*loop, [this] { changed(); });
}

void RegistryChangeWatcher::watch(Snapshot baseline) {
  SetThreadName("Registry Change Watcher Thread");
  const std::string storeFile = FileNameOf(key_.registry->StorePath(key_.root));
  bool look = false;
  for (;;) {
    {
      pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (stopRequested_) break;
      alignas(inotify_event) char buffer[4096];
      ssize_t n;
      while ((n = read(inotifyFd_, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(at);
          if (event->len && storeFile == event->name) look = true;
          at += sizeof(inotify_event) + event->len;
        }
      }
      if (!look) continue;
    }
    look = false;
    std::optional<Snapshot> now = Take(key_, watchSubtree_);
    if (stopRequested_) break;
    if (!now) {
      // The key is gone: that is a change of names, and the end of watching.
      if (notifyFilter_ & REG_NOTIFY_CHANGE_NAME) notify();
      break;
    }
    const unsigned found = Differences(baseline, *now) & notifyFilter_;
    // The snapshot compared is the next baseline, so nothing written from
    // here on goes unseen.
    baseline = std::move(*now);
    if (found) notify();
  }
  watching_ = false;
}

}  // namespace center
