// A program for the process tests to start:
//   process_probe exit <code>            ends with <code>
//   process_probe sleep <milliseconds>   sleeps, then ends with 0
//   process_probe record <file> [args]   writes its working folder, the value
//                                        of PROBE_VALUE and its arguments to
//                                        <file>, each ended by a NUL byte
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  const std::string mode = argv[1];
  if (mode == "exit") return std::atoi(argv[2]);
  if (mode == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  if (mode == "record") {
    FILE* f = fopen(argv[2], "wb");
    if (!f) return 101;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 102;
    const char* value = getenv("PROBE_VALUE");
    fprintf(f, "%s%c%s%c", cwd, 0, value ? value : "(unset)", 0);
    for (int i = 3; i < argc; ++i) fprintf(f, "%s%c", argv[i], 0);
    return fclose(f) == 0 ? 0 : 103;
  }
  return 100;
}
