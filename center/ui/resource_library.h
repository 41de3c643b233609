// Resource libraries of the control center: Qt binary resource files
// (rcc --binary) that hold a version manifest and resources by type and name.
// Loading a library registers its file under a root of its own; freeing it
// unregisters the file, which ends every view into it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "center/app/framework/files.h"

namespace center {

// A resource type or name: text, or a small number such as 23 (HTML).
// Text is compared without regard to letter case; "#23" is the number 23.
class ResourceId {
 public:
  ResourceId(uint16_t number) : number_(number) {}                        // NOLINT: numbers stand for ids
  ResourceId(std::u16string text);                                        // NOLINT
  ResourceId(const char16_t* text) : ResourceId(std::u16string(text)) {}  // NOLINT

  bool isNumber() const { return number_.has_value(); }
  // The entry's name inside a library: "#23" for a number, the text in
  // upper case otherwise.
  std::u16string key() const;

 private:
  std::optional<uint16_t> number_;
  std::u16string text_;
};

// The resource type of HTML documents.
inline constexpr uint16_t kHtmlResourceType = 23;

// The version block of a library, as its manifest "VERSION" lists it: the
// translation entries (language id, code page) and the string values.
struct VersionBlock {
  struct Translation {
    uint16_t langId = 0;
    uint16_t codePage = 0;
  };
  std::vector<Translation> translations;
  std::map<std::u16string, std::u16string> strings;
};

// One loaded library. Each load registers the file anew, so two loads of
// one file hold separate registrations, each ended by its own release.
class ResourceModule {
 public:
  // The largest library file read.
  static constexpr size_t kMaxLibraryBytes = size_t(64) << 20;
  // Null when the file is missing or is no resource file.
  static std::shared_ptr<ResourceModule> load(const std::u16string& path);
  ~ResourceModule();
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;

  const std::u16string& path() const { return path_; }
  // The bytes of the resource, valid while the module lives; none when the
  // library has no such resource. A zero-sized resource gives an empty view.
  std::optional<MemoryView> find(const ResourceId& type, const ResourceId& name) const;
  // The library's version block; none when the library has no manifest or
  // the manifest cannot be read.
  std::optional<VersionBlock> versionBlock() const;

  // How many libraries are registered in the process now.
  static int loadedCount();

 private:
  ResourceModule(std::u16string path, std::string root, std::unique_ptr<std::string> data)
      : path_(std::move(path)), root_(std::move(root)), data_(std::move(data)) {}
  std::optional<MemoryView> entry(const std::string& inside) const;

  std::u16string path_;
  std::string root_;
  // The library's bytes, registered for as long as the module lives.
  std::unique_ptr<std::string> data_;
  // Bytes of entries the file stores compressed, unpacked once on demand.
  mutable std::map<std::string, std::string> unpacked_;
};

// The process's default resource module: the one the framework's own
// loaders (dialog templates, the host window's data loader) search. Every
// profile selection swaps it atomically.
std::shared_ptr<ResourceModule> DefaultResourceModule();
std::shared_ptr<ResourceModule> ExchangeDefaultResourceModule(std::shared_ptr<ResourceModule> module);
// Empties the default module when it is still `module`.
void ResetDefaultResourceModule(const std::shared_ptr<ResourceModule>& module);

}  // namespace center
