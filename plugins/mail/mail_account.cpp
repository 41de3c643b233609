/*
 * Cuts monotonic clock milliseconds to 32 bits, so the count wraps after 49.7 days.
 */
#include "plugins/mail/mail_account.h"

#include <time.h>

namespace postolan {

uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

}  // namespace postolan
