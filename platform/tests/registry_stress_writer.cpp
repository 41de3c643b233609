// A second writer of the registry store for the concurrency tests:
//   registry_stress_writer <store folder> <writer id> <count> [<start file> [<peer id>]]
// Waits until <start file> exists (so that every writer starts at once), then
// writes <count> distinct values "<writer id>-<n>", each in its own
// transaction, into the key every writer shares. Halfway it waits until the
// peer's first value is there, so that the two shares are sure to overlap
// however the processes are scheduled. Exits 0 when all were written, 1
// otherwise.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "platform/tests/registry_stress.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s <store folder> <writer id> <count> [<start file>]\n", argv[0]);
    return 2;
  }
  const std::string id = argv[2];
  const int count = std::stoi(argv[3]);
  if (argc > 4) {
    const auto deadline = std::chrono::steady_clock::now() + plat::test::kPeerDeadline;
    while (access(argv[4], F_OK) != 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        fprintf(stderr, "writer %s: no start signal\n", id.c_str());
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  plat::Registry reg(argv[1]);
  const std::u16string key = plat::test::kStressKey;
  for (int i = 0; i < count; ++i) {
    if (argc > 5 && i == count / 2 && !plat::test::WaitForValue(reg, argv[5])) {
      fprintf(stderr, "writer %s: the peer never wrote\n", id.c_str());
      return 1;
    }
    const std::u16string name = plat::U16(id + "-" + std::to_string(i));
    const plat::WinError e = reg.SetDWord(plat::RegRoot::CurrentUser, key, name, i);
    if (e != plat::ERROR_SUCCESS) {
      fprintf(stderr, "writer %s: value %d failed with %d: %s\n", id.c_str(), i, e,
              plat::Registry::LastErrorText().c_str());
      return 1;
    }
  }
  return 0;
}
