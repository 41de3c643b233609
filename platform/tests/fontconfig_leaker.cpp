// A program whose only leak is memory that fontconfig allocated, as Qt's font
// database leaves it at exit: in the ASan build, LeakSanitizer reports it
// unless the build's suppressions are in force, so the program passes only
// when its launcher gave it them.
#include <fontconfig/fontconfig.h>

#include <cstring>

namespace {

// Makes patterns and drops them; kept out of line so that no pointer to them
// stays in main's frame for the leak check to find.
[[gnu::noinline]] void DropPatterns() {
  for (int i = 0; i < 16; ++i) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Lectavo"));
  }
}

// Overwrites the stack the patterns' pointers passed through.
[[gnu::noinline]] void ClearStack() {
  volatile char scratch[16384];
  memset(const_cast<char*>(scratch), 0, sizeof scratch);
}

}  // namespace

int main() {
  DropPatterns();
  ClearStack();
  return 0;
}
