#include "center/app/framework/thread_name.h"

#include <pthread.h>

#include <string>

namespace center {

void SetThreadName(const char* name) {
  // Longer names are refused whole by the system; the start is better than none.
  const std::string shortened = std::string(name).substr(0, 15);
  pthread_setname_np(pthread_self(), shortened.c_str());
}

}  // namespace center
