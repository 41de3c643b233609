#include "center/app/framework/message_loop.h"

#include <map>
#include <stdexcept>

#include "platform/log.h"

namespace center {

// ---- CommandQueue -----------------------------------------------------------

boost::signals2::connection CommandQueue::invoke(std::function<void()> function) {
  // A command that fails is logged and dropped with the rest of its run:
  // what it throws never leaves the queue's run, which would keep the buffer
  // and run every command in it again.
  auto guarded = [function = std::move(function)] {
    try {
      function();
    } catch (const std::exception& e) {
      plat::LogError("command queue", "a queued command failed and is dropped: %s", e.what());
    } catch (...) {
      plat::LogError("command queue", "a queued command failed and is dropped");
    }
  };
  std::lock_guard lock(queueLock_);
  return buffers_[current_].connect(std::move(guarded));
}

void CommandQueue::executeAll() {
  std::lock_guard execution(executionLock_);
  int old;
  {
    std::lock_guard lock(queueLock_);
    old = current_;
    current_ = 1 - current_;
  }
  buffers_[old]();
  buffers_[old].disconnect_all_slots();
}

bool CommandQueue::isEmpty() const {
  std::lock_guard lock(queueLock_);
  return buffers_[current_].empty();
}

// ---- The loops of the process -----------------------------------------------

namespace {

struct LoopRegistry {
  std::mutex lock;
  std::map<plat::ThreadId, MessageLoop*> loops;
  plat::ThreadId mainThread = 0;  // set once, never cleared
};

LoopRegistry& Registry() {
  static LoopRegistry registry;
  return registry;
}

}  // namespace

MessageLoop::MessageLoop() : thread_(plat::CurrentThreadId()) {
  plat::EnsureMessageQueue();
  hookId_ = plat::AddPreTranslateHook([this](plat::MSG& msg) { return preTranslate(msg); });
  LoopRegistry& registry = Registry();
  std::lock_guard lock(registry.lock);
  if (!registry.mainThread) registry.mainThread = thread_;
  registry.loops[thread_] = this;
}

MessageLoop::~MessageLoop() {
  {
    LoopRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    auto it = registry.loops.find(thread_);
    if (it != registry.loops.end() && it->second == this) registry.loops.erase(it);
  }
  plat::RemovePreTranslateHook(hookId_);
}

MessageLoop* MessageLoop::main() {
  LoopRegistry& registry = Registry();
  std::lock_guard lock(registry.lock);
  auto it = registry.loops.find(registry.mainThread);
  return it == registry.loops.end() ? nullptr : it->second;
}

bool MessageLoop::isOtherThread() const { return plat::CurrentThreadId() != thread_; }

boost::signals2::connection MessageLoop::invoke(std::function<void()> function) {
  boost::signals2::connection connection = queue_.invoke(std::move(function));
  plat::PostThreadMessage(thread_, plat::WM_NULL, 0, 0);
  return connection;
}

boost::signals2::connection MessageLoop::connectPreTranslateMessage(
    const PreTranslateSignal::slot_type& slot) {
  return preTranslateMessage_.connect(slot, boost::signals2::at_back);
}

bool MessageLoop::preTranslate(plat::MSG& msg) {
  if (!preTranslateMessage_(msg)) return true;
  // Under another loop the queue runs when invoke's wake-up arrives; run()
  // runs it itself once no message waits.
  if (!running_ && msg.hwnd == nullptr && msg.message == plat::WM_NULL) {
    queue_.executeAll();
    idle();
    return true;
  }
  return false;
}

int MessageLoop::run() {
  if (isOtherThread()) throw std::logic_error("MessageLoop::run called off the loop's thread");
  const bool outer = running_;
  running_ = true;
  plat::MSG msg;
  for (;;) {
    if (!idle.empty() || !queue_.isEmpty()) {
      plat::MSG waiting;
      if (!plat::PeekMessage(&waiting, nullptr, 0, 0, plat::PM_NOREMOVE)) {
        queue_.executeAll();
        idle();
        continue;
      }
    }
    if (!plat::GetMessage(&msg)) break;
    // The thread's hooks, the loop's own pre-translate signal among them.
    if (plat::PreTranslateMessage(msg)) continue;
    plat::DispatchMessage(msg);
  }
  running_ = outer;
  return static_cast<int>(msg.wParam);
}

}  // namespace center
