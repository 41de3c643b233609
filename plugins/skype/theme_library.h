// The binding of the visual-styles library, made at run time: the library is
// loaded by name once; each operation looks its function up by name at
// every call and returns a fixed result when the library or the function is
// missing, so the themed controls fall back to their classic look. This
// system has no such library, so the fallbacks apply; a library of that name
// found on the search path is used.
#pragma once

#include <cstdint>
#include <string>

namespace callumo::theme {

using HRESULT = int32_t;
using BOOL = int32_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using WORD = uint16_t;
using COLORREF = uint32_t;
using HTHEME = void*;
using HWND = void*;
using HDC = void*;
using HRGN = void*;
using HBRUSH = void*;
using HIMAGELIST = void*;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
struct RECT {
  int32_t left, top, right, bottom;
};
struct SIZE {
  int32_t cx, cy;
};
struct POINT {
  int32_t x, y;
};
struct MARGINS {
  int32_t left, right, top, bottom;
};
struct INTLIST {
  int32_t count;
  int32_t values[402];
};
struct TEXTMETRICW;
struct LOGFONTW;

constexpr HRESULT kThemeFail = HRESULT(0x80004005);  // E_FAIL
constexpr COLORREF kThemeWhite = 0xFFFFFF;

inline constexpr char kThemeLibraryName[] = "UxTheme.dll";

class CThemeLibrary {
 public:
  explicit CThemeLibrary(const std::string& name = kThemeLibraryName);
  ~CThemeLibrary();
  CThemeLibrary(const CThemeLibrary&) = delete;
  CThemeLibrary& operator=(const CThemeLibrary&) = delete;

  bool Loaded() const { return module_ != nullptr; }

#define THEME_OP(result, name, fallback, params, args) result name params const;
#include "plugins/skype/theme_ops.inc"
#undef THEME_OP
  void SetThemeAppProperties(DWORD flags) const;

 private:
  void* Entry(const char* name) const;
  void* module_ = nullptr;
};

// The plug-in's one binding, made at its first use and freed when the
// module is unloaded.
CThemeLibrary& ThemeLibrary();

}  // namespace callumo::theme
