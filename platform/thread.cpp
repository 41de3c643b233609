#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/log.h"
#include "platform/message_internal.h"
#include "platform/module.h"

namespace plat {

struct Thread::State {
  std::string name;
  std::function<int()> body;
  Event started{Event::Kind::ManualReset};
  Event resume{Event::Kind::ManualReset};
  Event done{Event::Kind::ManualReset};
  std::atomic<bool> cancelled{false};
  // Written before `started` is set, read after it.
  pid_t tid = 0;
  ThreadId id = 0;
  std::atomic<int> exitCode{0};
};

namespace {

// Windows priority classes expressed as per-thread nice values.
int NiceFor(ThreadPriority p) {
  switch (p) {
    case ThreadPriority::Idle:
      return 19;
    case ThreadPriority::Lowest:
      return 10;
    case ThreadPriority::BelowNormal:
      return 5;
    case ThreadPriority::Normal:
      return 0;
    case ThreadPriority::AboveNormal:
      return -5;
    case ThreadPriority::Highest:
      return -10;
    case ThreadPriority::TimeCritical:
      return -20;
  }
  return 0;
}

std::atomic<ThreadStartHook> g_threadStartHook{nullptr};

}  // namespace

void SetThreadStartHook(ThreadStartHook hook) { g_threadStartHook.store(hook); }

void RunThreadStartHook() {
  if (const ThreadStartHook hook = g_threadStartHook.load()) hook();
}

void Thread::Run(const std::shared_ptr<State>& s) {
  RunThreadStartHook();
  pthread_setname_np(pthread_self(), s->name.substr(0, 15).c_str());
  s->tid = static_cast<pid_t>(syscall(SYS_gettid));
  EnsureMessageQueue();
  s->id = CurrentThreadId();
  s->started.Set();
  s->resume.Wait();
  if (!s->cancelled.load()) s->exitCode.store(s->body());
  // The queue ends before the thread is reported done, so a joiner sees its
  // undelivered records freed and its windows gone.
  detail::ShutdownCurrentQueue();
  s->done.Set();
}

Thread::Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<Thread> Thread::CreateSuspended(std::string name, std::function<int()> body,
                                                std::string* error) {
  auto state = std::make_shared<State>();
  state->name = std::move(name);
  state->body = std::move(body);
  std::unique_ptr<Thread> t(new Thread(state));
  try {
    t->thread_ = std::thread([state] { Run(state); });
  } catch (const std::system_error& e) {
    if (error) *error = std::string("cannot start thread \"") + state->name + "\": " + e.what();
    return nullptr;
  }
  state->started.Wait();
  return t;
}

Thread::~Thread() {
  if (abandoned_) return;
  if (!resumed_) {
    state_->cancelled = true;
    Resume();
  }
  if (thread_.joinable()) thread_.join();
}

void Thread::Resume() {
  resumed_ = true;
  state_->resume.Set();
}

ThreadId Thread::id() const { return state_->id; }
const std::string& Thread::name() const { return state_->name; }

bool Thread::SetPriority(ThreadPriority priority) {
  if (state_->done.Wait(0)) return false;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(state_->tid), NiceFor(priority)) == 0;
}

ThreadPriority Thread::GetPriority() const {
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(state_->tid));
  if (errno != 0) return ThreadPriority::Normal;
  // The nearest class at or above the thread's nice value.
  static constexpr ThreadPriority kOrder[] = {ThreadPriority::TimeCritical, ThreadPriority::Highest,
                                              ThreadPriority::AboveNormal,  ThreadPriority::Normal,
                                              ThreadPriority::BelowNormal,  ThreadPriority::Lowest,
                                              ThreadPriority::Idle};
  for (ThreadPriority p : kOrder) {
    if (nice <= NiceFor(p)) return p;
  }
  return ThreadPriority::Idle;
}

bool Thread::Join(DWORD timeoutMs) {
  if (!state_->done.Wait(timeoutMs)) return false;
  if (thread_.joinable()) thread_.join();
  return true;
}

int Thread::exitCode() const { return state_->exitCode.load(); }

namespace {
std::atomic<int> g_abandonedThreads{0};
}  // namespace

int Thread::AbandonedCount() { return g_abandonedThreads.load(); }

__attribute__((noinline)) bool Thread::JoinOrAbandon(DWORD timeoutMs, Module* module) {
  if (Join(timeoutMs)) return true;
  // There is no safe way to kill a thread; it is left to finish on its own.
  // The state it uses is shared, so it stays valid after this object is gone.
  thread_.detach();
  abandoned_ = true;
  ++g_abandonedThreads;
  if (module) module->KeepLoaded();
  // So is the shared object of the code that gives up on it, where its body
  // most likely is: a plug-in that leaves a worker of its own running must
  // not be unmapped under it when its host unloads it.
  KeepObjectLoadedAt(__builtin_return_address(0));
  LogWarning("thread", "\"%s\" did not stop within %u ms; it is left running%s%s", state_->name.c_str(),
             timeoutMs, module ? " and its module stays loaded: " : "", module ? module->path().c_str() : "");
  return false;
}

}  // namespace plat
