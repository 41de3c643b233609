// A second writer of the registry store for the concurrency tests:
//   registry_stress_writer <store folder> <writer id> <count> [<start file>]
// Waits until <start file> exists (so that every writer starts at once), then
// writes <count> distinct values, each in its own transaction, into the key
// every writer shares. Exits 0 when all were written, 1 otherwise.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s <store folder> <writer id> <count> [<start file>]\n", argv[0]);
    return 2;
  }
  const std::string id = argv[2];
  const int count = std::stoi(argv[3]);
  if (argc > 4) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (access(argv[4], F_OK) != 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        fprintf(stderr, "writer %s: no start signal\n", id.c_str());
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  plat::Registry reg(argv[1]);
  for (int i = 0; i < count; ++i) {
    const std::u16string name = plat::U16(id + "-" + std::to_string(i));
    const plat::WinError e = reg.SetDWord(plat::RegRoot::CurrentUser, u"Software\\Stress", name, i);
    if (e != plat::ERROR_SUCCESS) {
      fprintf(stderr, "writer %s: value %d failed with %d: %s\n", id.c_str(), i, e,
              plat::Registry::LastErrorText().c_str());
      return 1;
    }
  }
  return 0;
}
