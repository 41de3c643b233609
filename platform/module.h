// Run-time loaded modules and the version blocks of files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// A file's version block (see platform/version_note.h).
struct VersionInfo {
  std::array<int, 4> fixed{};  // {major, minor, build, revision}
  // {language id, code page} of each "Translation" line, in file order.
  std::vector<std::pair<uint16_t, uint16_t>> translations;
  // Every other "Key\tValue" line, in file order.
  std::vector<std::pair<std::string, std::u16string>> strings;

  // The value of a key (exact match), or nullptr.
  const std::u16string* Find(std::string_view key) const;
};

// Reads the version block of an ELF file without loading it. A missing file,
// a file that is not ELF, or an ELF file without a block gives nullopt and a
// clear reason in `error` ("no version: ...").
std::optional<VersionInfo> GetFileVersion(const std::string& path, std::string* error = nullptr);

// True when `address` lies in the image of the object opened as `handle`
// itself, not in a library it links (dlsym searches those too).
bool AddressInModule(void* handle, const void* address);

// Keeps the shared object whose image holds `address` mapped for the rest of
// the process, however often it is closed: for code that a thread left
// running may still execute. False when no loaded shared object holds it
// (the program itself is never unloaded anyway).
bool KeepObjectLoadedAt(const void* address);

// A shared object opened with dlopen(RTLD_NOW | RTLD_LOCAL).
class Module {
 public:
  // Null on failure, with dlerror's reason in `error`.
  static std::unique_ptr<Module> Open(const std::string& path, std::string* error = nullptr);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Any symbol the loader resolves through this module (its own or one of the
  // libraries it links), or nullptr.
  void* Symbol(const char* name) const;
  // Only a symbol defined by this module itself: a linked library exporting
  // the same name does not count (checked with dladdr).
  void* OwnSymbol(const char* name) const;
  // True when `address` lies in this module's own image.
  bool Contains(const void* address) const;

  template <class T>
  T* Data(const char* name) const {
    return static_cast<T*>(OwnSymbol(name));
  }
  template <class Fn>
  Fn Function(const char* name) const {
    return reinterpret_cast<Fn>(OwnSymbol(name));
  }

  const std::string& path() const { return path_; }
  // Keeps the module mapped for the rest of the process: used when a thread
  // running its code would not stop in time, so the code is never unmapped
  // under it.
  void KeepLoaded() { keep_ = true; }

 private:
  Module(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::string path_;
  bool keep_ = false;
};

// A library a program loads when it first needs it, instead of linking it,
// and keeps for the rest of the process (code of it may run until the end):
// its entries are found by name into the caller's function pointers.
// Complete() is true when the library was loaded and every entry found;
// else Error() says why, and the library is unloaded with this object.
class KeptLibrary {
 public:
  explicit KeptLibrary(const std::string& path) : module_(Module::Open(path, &error_)) {}

  // An entry the library defines, or with `linked` one of a library it links.
  template <class Fn>
  void Find(Fn& entry, const char* name, bool linked = false) {
    void* address = !module_ ? nullptr : linked ? module_->Symbol(name) : module_->OwnSymbol(name);
    entry = reinterpret_cast<Fn>(address);
    if (module_ && !address && error_.empty()) error_ = module_->path() + " lacks " + name;
  }
  bool Complete() {
    if (!module_ || !error_.empty()) return false;
    module_->KeepLoaded();
    return true;
  }
  const std::string& Error() const { return error_; }

 private:
  std::string error_;  // before the module, which its opening fills
  std::unique_ptr<Module> module_;
};

}  // namespace plat
