/*
 * Opens the library in the constructor, and each operation then forwards its arguments to the
 * symbol of its own name, or gives its fallback when Entry returns null.
 */
#include "plugins/skype/theme_library.h"

#include <dlfcn.h>

namespace callumo::theme {

CThemeLibrary::CThemeLibrary(const std::string& name)
    : module_(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

CThemeLibrary::~CThemeLibrary() {
  if (module_) dlclose(module_);
  module_ = nullptr;
}

void* CThemeLibrary::Entry(const char* name) const { return module_ ? dlsym(module_, name) : nullptr; }

// The name is both the method and the symbol looked up, and the cast checks nothing: params and
// result must match the library's real function.
#define THEME_OP(result, name, fallback, params, args)  \
  result CThemeLibrary::name params const {             \
    using Fn = result(*) params;                        \
    const auto fn = reinterpret_cast<Fn>(Entry(#name)); \
    return fn ? fn args : fallback;                     \
  }
#include "plugins/skype/theme_ops.inc"
#undef THEME_OP

void CThemeLibrary::SetThemeAppProperties(DWORD flags) const {
  using Fn = void (*)(DWORD);
  if (const auto fn = reinterpret_cast<Fn>(Entry("SetThemeAppProperties"))) fn(flags);
}

CThemeLibrary& ThemeLibrary() {
  static CThemeLibrary library;
  return library;
}

}  // namespace callumo::theme
