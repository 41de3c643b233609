// A second program of ours for the single-instance tests. It starts as the
// control center and the launcher do:
//   center_instance_peer BASE ROLE [ARGUMENTS...]
// takes the volatile state, and when another instance of BASE runs, forwards
// its whole command line with ROLE and exits 0; -1 when the protocol fails.
// Becoming the first instance itself is not what the tests ask of it: 3.
#include <cstdlib>
#include <exception>

#include "center/app/framework/exceptions.h"
#include "center/app/framework/one_instance.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  try {
    center::OneInstanceGuardian guardian(argv[1]);
    guardian.acquireVolatileState();
    if (guardian.tryAcquireInstance()) return 3;
    center::ForwardCommandLine(argv[1],
                               static_cast<center::CopyDataRole>(std::strtoul(argv[2], nullptr, 10)));
    return 0;
  } catch (const center::OneInstanceAcquirementException&) {
    return -1;
  }
}
