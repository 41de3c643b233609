#include "voice/v_flite_guard.h"

#include <locale.h>
#include <setjmp.h>
#include <time.h>

#include <mutex>

extern "C" {
#include <flite/cst_error.h>
}

namespace {

// How long a guarded run waits before it looks again whether a run of
// another voice library in the process has given Flite's error pointer back.
constexpr long kVvClaimRetryNanoseconds = 200 * 1000;

// This library's own guarded runs wait for each other here rather than
// polling the pointer.
std::mutex& vv_guard_lock() {
  static std::mutex lock;
  return lock;
}

// Guarded runs open on this thread (an inner one runs under the outer jump).
thread_local int vv_guard_depth = 0;

void vv_claim_error_jump(jmp_buf* buffer) {
  for (;;) {
    jmp_buf* expected = nullptr;
    if (__atomic_compare_exchange_n(&cst_errjmp, &expected, buffer, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
      return;
    timespec pause{0, kVvClaimRetryNanoseconds};
    nanosleep(&pause, nullptr);
  }
}

// Gives the pointer back however the run ends: at its end, after a jump,
// or when an exception leaves it.
struct vv_error_jump_claim {
  explicit vv_error_jump_claim(jmp_buf* buffer) {
    vv_claim_error_jump(buffer);
    ++vv_guard_depth;
  }
  ~vv_error_jump_claim() {
    --vv_guard_depth;
    __atomic_store_n(&cst_errjmp, nullptr, __ATOMIC_RELEASE);
  }
  vv_error_jump_claim(const vv_error_jump_claim&) = delete;
  vv_error_jump_claim& operator=(const vv_error_jump_claim&) = delete;
};

}  // namespace

int vv_flite_guarded(void (*work)(void* arg), void* arg) {
  if (vv_guard_depth > 0) {
    work(arg);
    return 1;
  }
  std::lock_guard<std::mutex> hold(vv_guard_lock());
  jmp_buf buffer;
  vv_error_jump_claim claim(&buffer);
  // The front end switches the thread to the C locale while it reads
  // letters; a jump out of it skips the switch back.
  locale_t locale = uselocale(static_cast<locale_t>(0));
  if (setjmp(buffer) == 0) {
    work(arg);
    return 1;
  }
  uselocale(locale);
  return 0;
}
