// A second process for the single-instance tests.
//   copydata_peer send NAME DWDATA SIZE TIMEOUT_MS
//       as a second instance: finds NAME held, sends SIZE patterned bytes,
//       prints "reply N"; exit 0, or 1 with the reason on stderr.
//   copydata_peer hold NAME     takes the instance lock, prints "ready", waits
//   copydata_peer listen PATH   binds a socket at PATH without ever accepting,
//                               prints "ready", waits (a hung or, once
//                               killed, a dead instance's endpoint)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/instance.h"

namespace {

[[noreturn]] void WaitToBeKilled() {
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();
}

int Send(const std::string& name, unsigned long dwData, unsigned long size, unsigned long timeoutMs) {
  auto lock = plat::NamedMutex::TryAcquire(name);
  if (!lock.heldElsewhere) {
    std::fprintf(stderr, "expected a running first instance of %s (%s)\n", name.c_str(), lock.error.c_str());
    return 1;
  }
  std::vector<unsigned char> record(size);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<unsigned char>(i * 7 + 3);
  plat::LRESULT reply = 0;
  std::string error;
  if (!plat::SendCopyData(name, dwData, record.data(), static_cast<plat::DWORD>(size),
                          static_cast<plat::DWORD>(timeoutMs), &reply, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("reply %lld\n", static_cast<long long>(reply));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "send" && argc == 6) {
    return Send(argv[2], std::strtoul(argv[3], nullptr, 10), std::strtoul(argv[4], nullptr, 10),
                std::strtoul(argv[5], nullptr, 10));
  }
  if (mode == "hold" && argc == 3) {
    auto lock = plat::NamedMutex::TryAcquire(argv[2]);
    if (!lock.mutex) return 1;
    WaitToBeKilled();
  }
  if (mode == "listen" && argc == 3) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", argv[2]);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) return 1;
    WaitToBeKilled();
  }
  std::fprintf(stderr, "usage: copydata_peer send NAME DWDATA SIZE TIMEOUT_MS | hold NAME | listen PATH\n");
  return 2;
}
