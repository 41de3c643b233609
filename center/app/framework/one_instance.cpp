/*
 * Finds out through two named locks whether this process is the first of its base name, and
 * carries a later process's command line to that first one. ForwardCommandLine adds a zero, checks
 * the size and sends the text to the endpoint named by TargetEndpointName. On the other side
 * windowProc turns WM_COPYDATA into the copyData signal, whose slots decode the text and call
 * their handlers. The endpoint appears while the window is being created, so create() must have
 * got that far before a sender can reach the process.
 */
#include "center/app/framework/one_instance.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "center/app/framework/command_line.h"
#include "center/app/framework/exceptions.h"
#include "center/app/framework/text.h"
#include "platform/log.h"

namespace center {

namespace {

OneInstanceGuardian* processGuardian = nullptr;

constexpr int kVolatileStateTries = 100;
constexpr auto kVolatileStateRetryDelay = std::chrono::milliseconds(10);
// How long a second instance waits for the first to take its command line:
// the first handles it on its GUI thread, which may be busy for a while.
constexpr plat::DWORD kForwardTimeoutMs = 30000;
// The largest command line a first instance takes: the longest command line
// in UTF-16 with its terminating zero.
constexpr plat::DWORD kMaxPayloadBytes = (kMaxCommandLineLength + 1) * 2;

// Another instance held the volatile state for all of `waited`.
OneInstanceAcquirementException StillStarting(std::chrono::milliseconds waited) {
  // Rounds to the nearest second but never below one: 1499 ms gives 1, 1500 ms gives 2, and 200
  // ms, which would round to 0, gives 1.
  const long long seconds = std::max<long long>(1, (waited.count() + 500) / 1000);
  return OneInstanceAcquirementException("another instance is still starting or ending after " +
                                         std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
                                         " of waiting for it; start again once it runs");
}

}  // namespace

// ---- OneInstanceGuardian -----------------------------------------------------

OneInstanceGuardian::OneInstanceGuardian(std::string baseName) : baseName_(std::move(baseName)) {
  // The newest guardian replaces an earlier one. The pointer has no lock, so no other thread may
  // call current() meanwhile.
  processGuardian = this;
}

OneInstanceGuardian::~OneInstanceGuardian() {
  // The instance lock goes before the volatile state: a process waiting for the volatile state
  // then finds the instance lock already given up once it gets in.
  instance_.reset();
  volatileState_.reset();
  // A guardian made later may have taken the pointer; it must stay current when this one ends.
  if (processGuardian == this) processGuardian = nullptr;
}

OneInstanceGuardian* OneInstanceGuardian::current() { return processGuardian; }

// Sorts the outcome in three: the lock is taken and moved into `held`; another holder has it
// (false, `held` untouched); or the try itself failed, which is logged and thrown so that no
// caller mistakes it for a running instance.
bool OneInstanceGuardian::tryAcquire(const char* suffix, std::unique_ptr<plat::NamedMutex>& held) {
  plat::NamedMutex::Result result = plat::NamedMutex::TryAcquire(baseName_ + suffix);
  if (result.mutex) {
    held = std::move(result.mutex);
    return true;
  }
  if (result.heldElsewhere) return false;
  plat::LogError("one instance", "%s%s: %s", baseName_.c_str(), suffix, result.error.c_str());
  throw OneInstanceAcquirementException("the lock " + baseName_ + suffix +
                                        " cannot be taken: " + result.error);
}

bool OneInstanceGuardian::tryAcquireInstance() {
  if (instance_) return true;
  return tryAcquire("-OneInstanceGuardian", instance_);
}

bool OneInstanceGuardian::tryAcquireVolatileState() {
  if (volatileState_) return true;
  return tryAcquire("-VolatileStateGuardian", volatileState_);
}

// Only a lock held elsewhere is tried again; an error thrown by a try ends the wait at once. The
// sleep follows the last try too, so the wait is at least 100 times 10 ms, the 1 second the
// message names.
void OneInstanceGuardian::acquireVolatileState() {
  for (int i = 0; i < kVolatileStateTries; ++i) {
    if (tryAcquireVolatileState()) return;
    std::this_thread::sleep_for(kVolatileStateRetryDelay);
  }
  throw StillStarting(kVolatileStateTries * kVolatileStateRetryDelay);
}

void OneInstanceGuardian::acquireVolatileState(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // The try comes before the deadline check, so a patience of zero still gets one try, and another
  // is made after the final sleep.
  for (;;) {
    if (tryAcquireVolatileState()) return;
    if (std::chrono::steady_clock::now() >= deadline) throw StillStarting(patience);
    std::this_thread::sleep_for(kVolatileStateRetryDelay);
  }
}

void OneInstanceGuardian::releaseVolatileState() { volatileState_.reset(); }

// ---- ApplicationTargetWindow -------------------------------------------------

std::string TargetEndpointName(const std::string& baseName) { return baseName + "-ApplicationTargetWindow"; }

ApplicationTargetWindow::~ApplicationTargetWindow() { destroy(); }

void ApplicationTargetWindow::create(const std::string& baseName) {
  destroy();
  // Must be set before the window is made: the WM_CREATE handler builds the endpoint's name from
  // it.
  baseName_ = baseName;
  hwnd_ = plat::CreateMsgWindow(
      [this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) { return windowProc(h, m, w, l); });
  if (!hwnd_) throw std::runtime_error("the application's target window cannot be published");
}

void ApplicationTargetWindow::destroy() {
  if (hwnd_ && plat::IsWindow(hwnd_)) plat::DestroyWindow(hwnd_);
  hwnd_ = nullptr;
}

plat::LRESULT ApplicationTargetWindow::windowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                                  plat::LPARAM lParam) {
  switch (message) {
    case plat::WM_CREATE: {
      // Publishing is what the shared section's handle is on the system:
      // from now on a second instance finds this window.
      std::string error;
      endpoint_ =
          plat::CopyDataEndpoint::Publish(TargetEndpointName(baseName_), hwnd, kMaxPayloadBytes, &error);
      if (!endpoint_) {
        plat::LogError("one instance", "%s: %s", TargetEndpointName(baseName_).c_str(), error.c_str());
        // Refusing WM_CREATE makes the creation fail, so create() gets a null handle and throws
        // instead of keeping a window nobody can find.
        return -1;
      }
      return 0;
    }
    case plat::WM_DESTROY:
      endpoint_.reset();
      return 0;
    case plat::WM_COPYDATA:
      if (lParam) {
        const auto* record = reinterpret_cast<const plat::COPYDATASTRUCT*>(lParam);
        copyData(static_cast<CopyDataRole>(record->dwData), MemoryView(record->lpData, record->cbData));
      }
      // The slots have returned by now, so the sender waits as long as they take.
      // ForwardCommandLine accepts no answer but 1.
      return 1;
  }
  return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

boost::signals2::connection ApplicationTargetWindow::connectCommandLineHandler(
    CopyDataRole accepted, std::function<void(const std::u16string&)> handler) {
  return copyData.connect(
      [accepted, handler = std::move(handler)](CopyDataRole role, const MemoryView& view) {
        if (role != accepted) return;
        std::u16string text = ToWide(view.data(), view.size(), kUtf16);
        // The payload carries its terminating zero.
        if (const size_t zero = text.find(u'\0'); zero != std::u16string::npos) text.resize(zero);
        handler(text);
      });
}

// ---- Forwarding ----------------------------------------------------------------

void ForwardCommandLine(const std::string& baseName, CopyDataRole role) {
  ForwardCommandLine(baseName, role, GetProcessCommandLine());
}

void ForwardCommandLine(const std::string& baseName, CopyDataRole role, const std::u16string& commandLine) {
  std::u16string payload = commandLine;
  payload += u'\0';
  // The zero counts too: 10 characters make 11 units, 22 bytes. A command line of exactly
  // kMaxCommandLineLength still fits.
  const size_t bytes = payload.size() * sizeof(char16_t);
  if (bytes > kMaxPayloadBytes) {
    plat::LogError("one instance", "a command line of %zu characters is too long to forward",
                   commandLine.size());
    throw OneInstanceAcquirementException("a command line of " + std::to_string(commandLine.size()) +
                                          " characters is too long to hand to the running instance");
  }
  plat::LRESULT reply = 0;
  std::string error;
  if (!plat::SendCopyData(TargetEndpointName(baseName), role, payload.data(), static_cast<plat::DWORD>(bytes),
                          kForwardTimeoutMs, &reply, &error)) {
    plat::LogError("one instance", "%s: %s", TargetEndpointName(baseName).c_str(), error.c_str());
    throw OneInstanceAcquirementException("the running instance cannot be reached: " + error);
  }
  if (reply != 1) throw OneInstanceAcquirementException("the running instance did not take the command line");
}

}  // namespace center
