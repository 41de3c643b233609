// A module whose own code runs on a thread it gives up waiting for: the
// thread goes on in this module's code after the module has been closed.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/thread.h"

// `gate`: 1 once the thread runs, set to 2 to let it go on, 3 when it has
// run the rest of its code. Returns what JoinOrAbandon said (0: left running).
extern "C" __attribute__((visibility("default"))) int StartAndAbandon(std::atomic<int>* gate) {
  auto thread = plat::Thread::CreateSuspended("abandoned", [gate] {
    gate->store(1);
    while (gate->load() != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gate->store(3);
    return 0;
  });
  if (!thread) return -1;
  thread->Resume();
  while (gate->load() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return thread->JoinOrAbandon(0) ? 1 : 0;
}
