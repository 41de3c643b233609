// The registry: a file-backed store of keys and typed values standing in for
// the Windows registry. Every program of the suite uses the same store, often
// several at once, so every change is a transaction over the store file:
//
//   - each root is one text file in the store folder ("HKLM.reg", "HKCU.reg"),
//     written whole to a temporary file and renamed over the old one, so a
//     reader always sees either the old or the new contents;
//   - a change holds an exclusive flock on "<root>.reg.lock" while it re-reads
//     the file (when another process changed it), applies itself and saves;
//     reads hold a shared lock and re-read only when the file changed;
//   - a store file that fails its checks (cut short, damaged, foreign) is
//     renamed aside to "<root>.reg.corrupt-<UTC time>", reported on stderr and
//     through Problems(), and the root continues empty. It is never
//     overwritten.
//
// The store folder is $TARN_REGISTRY_ROOT when set, else
// $XDG_CONFIG_HOME/tarn/registry (XDG_CONFIG_HOME defaults to ~/.config).
//
// Key paths are "\"-separated ("SOFTWARE\tarn\Lectavo"); the empty path is
// the root itself. Key and value names compare without regard to case (full
// Unicode simple case mapping, so "Łódź" matches "ŁÓDŹ"), and keep the case
// in which they were first written. Keys are created on demand by every Set.
// Subkeys enumerate in case-insensitive alphabetical order, values in the
// order they were first written; both orders survive saving and reloading.
//
// Every call returns a Windows status code (platform/winerror.h); a failure
// also leaves a readable reason in LastErrorText(). A Registry object may be
// used from several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winerror.h"

namespace plat {

namespace regtree {
struct Key;
}

// Value types, with their Windows numbers (they appear in the store file and
// in enumerations).
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;

enum class RegRoot { LocalMachine, CurrentUser };

// "HKLM" or "HKCU": the short name used for the store's file names.
const char* RegRootName(RegRoot root);

// One typed value. Only the member matching `type` is meaningful.
struct RegValue {
  uint32_t type = REG_NONE;
  std::u16string text;                  // REG_SZ, REG_EXPAND_SZ (kept unexpanded)
  std::vector<std::u16string> strings;  // REG_MULTI_SZ
  uint32_t dword = 0;                   // REG_DWORD
  std::vector<uint8_t> bytes;           // REG_BINARY

  static RegValue String(std::u16string_view s, uint32_t type = REG_SZ);
  static RegValue MultiString(std::vector<std::u16string> list);
  static RegValue DWord(uint32_t v);
  static RegValue Binary(std::span<const uint8_t> data);
  bool operator==(const RegValue&) const = default;
};

struct RegNamedValue {
  std::u16string name;
  RegValue value;
};

// A store file found damaged: where it was kept and why it was refused.
struct RegStoreProblem {
  RegRoot root;
  std::string preservedAs;  // path of the renamed file ("" if it could not be moved)
  std::string reason;
};

class Registry {
 public:
  // A store in `folder`. Nothing is read or created until first use; the
  // folder is created (mode 0700) by the first change.
  explicit Registry(std::string folder);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // $TARN_REGISTRY_ROOT, else $XDG_CONFIG_HOME/tarn/registry, else
  // <home>/.config/tarn/registry (the home of HomeFolder in files.h).
  static std::string DefaultFolder();
  // The process-wide store over DefaultFolder() as the environment names it
  // now, one for each folder, created on first call for that folder.
  static Registry& Default();

  const std::string& folder() const { return folder_; }
  // Path of the file holding `root`.
  std::string StorePath(RegRoot root) const;

  // ---- Values -------------------------------------------------------------
  // Reads return ERROR_FILE_NOT_FOUND when the key or value does not exist,
  // ERROR_UNSUPPORTED_TYPE when the value has another type (`out` untouched).
  WinError GetValue(RegRoot root, std::u16string_view key, std::u16string_view name, RegValue& out);
  WinError SetValue(RegRoot root, std::u16string_view key, std::u16string_view name, const RegValue& value);

  // REG_SZ or REG_EXPAND_SZ (returned as stored, unexpanded).
  WinError GetString(RegRoot root, std::u16string_view key, std::u16string_view name, std::u16string& out);
  WinError SetString(RegRoot root, std::u16string_view key, std::u16string_view name,
                     std::u16string_view value);
  WinError SetExpandString(RegRoot root, std::u16string_view key, std::u16string_view name,
                           std::u16string_view value);
  WinError GetMultiString(RegRoot root, std::u16string_view key, std::u16string_view name,
                          std::vector<std::u16string>& out);
  WinError SetMultiString(RegRoot root, std::u16string_view key, std::u16string_view name,
                          const std::vector<std::u16string>& value);
  WinError GetDWord(RegRoot root, std::u16string_view key, std::u16string_view name, uint32_t& out);
  WinError SetDWord(RegRoot root, std::u16string_view key, std::u16string_view name, uint32_t value);
  WinError GetBinary(RegRoot root, std::u16string_view key, std::u16string_view name,
                     std::vector<uint8_t>& out);
  WinError SetBinary(RegRoot root, std::u16string_view key, std::u16string_view name,
                     std::span<const uint8_t> value);

  // ---- Keys ---------------------------------------------------------------
  // Creates the key and its missing parents; an existing key is success.
  WinError CreateKey(RegRoot root, std::u16string_view key);
  // False also when the store cannot be read (see LastErrorText()).
  bool KeyExists(RegRoot root, std::u16string_view key);
  // Names of the direct subkeys, as written, in case-insensitive order.
  WinError EnumSubKeys(RegRoot root, std::u16string_view key, std::vector<std::u16string>& out);
  // The key's values in the order they were first written.
  WinError EnumValues(RegRoot root, std::u16string_view key, std::vector<RegNamedValue>& out);
  WinError DeleteValue(RegRoot root, std::u16string_view key, std::u16string_view name);
  // Deletes the key with all its subkeys and values. The root itself cannot
  // be deleted (ERROR_ACCESS_DENIED).
  WinError DeleteKey(RegRoot root, std::u16string_view key);

  // ---- Diagnostics --------------------------------------------------------
  // Damaged store files this object found (and set aside) since it was made.
  std::vector<RegStoreProblem> Problems() const;
  // The reason for the calling thread's last failed call, e.g.
  // "cannot create folder /x/registry: Permission denied".
  static const std::string& LastErrorText();

 private:
  struct RootState;
  // Runs `fn` over the root's current tree under a shared file lock.
  WinError Read(RegRoot root, const std::function<WinError(regtree::Key&)>& fn);
  // Runs `fn` under the exclusive lock and saves when it reports a change.
  WinError Write(RegRoot root, const std::function<WinError(regtree::Key&, bool& changed)>& fn);
  // Both with the key path split and checked.
  WinError ReadKey(RegRoot root, std::u16string_view key, const std::function<WinError(regtree::Key&)>& fn);
  WinError WriteKey(RegRoot root, std::u16string_view key, bool create,
                    const std::function<WinError(regtree::Key&, bool& changed)>& fn);
  RootState& State(RegRoot root) { return *roots_[root == RegRoot::LocalMachine ? 0 : 1]; }

  std::string folder_;
  std::unique_ptr<RootState> roots_[2];
};

}  // namespace plat
