#include "platform/registry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/registry_file.h"
#include "platform/registry_tree.h"

namespace plat {

using regfile::FileIdentity;
using regfile::RegistryError;
using regtree::Key;

namespace {

thread_local std::string tlsLastError;

WinError Fail(WinError code, std::string text) {
  tlsLastError = std::move(text);
  return code;
}

// A header line is far shorter than this; reading it tells saves apart.
constexpr size_t kHeaderProbe = 128;

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

const char* RegRootName(RegRoot root) { return root == RegRoot::LocalMachine ? "HKLM" : "HKCU"; }

RegValue RegValue::String(std::u16string_view s, uint32_t type) {
  RegValue v;
  v.type = type;
  v.text = s;
  return v;
}

RegValue RegValue::MultiString(std::vector<std::u16string> list) {
  RegValue v;
  v.type = REG_MULTI_SZ;
  v.strings = std::move(list);
  return v;
}

RegValue RegValue::DWord(uint32_t d) {
  RegValue v;
  v.type = REG_DWORD;
  v.dword = d;
  return v;
}

RegValue RegValue::Binary(std::span<const uint8_t> data) {
  RegValue v;
  v.type = REG_BINARY;
  v.bytes.assign(data.begin(), data.end());
  return v;
}

// What this process knows of one root's store file.
struct Registry::RootState {
  RegRoot root;
  std::string path;
  std::mutex mutex;  // one transaction of this object at a time
  Key tree;
  bool known = false;  // `tree` reflects the file as identified below
  bool fileExists = false;
  FileIdentity identity;
  uint64_t stamp = 0;
  // A damaged file that could not be set aside (a folder we may only read):
  // served as empty and reported once rather than on every read.
  std::optional<FileIdentity> damagedInPlace;
  std::vector<RegStoreProblem> problems;

  void Forget() {
    tree = Key{};
    known = false;
  }

  // Brings `tree` up to date with the file. A damaged file is set aside when
  // `mayRepair` (the exclusive lock is held); otherwise returns false so the
  // caller can retry under that lock.
  bool Refresh(bool mayRepair) {
    auto start = regfile::ReadStart(path, kHeaderProbe);
    if (!start) {
      if (!known || fileExists) {
        tree = Key{};
        fileExists = false;
        known = true;
      }
      return true;
    }
    uint64_t probeStamp = 0;
    if (known && fileExists && start->identity == identity &&
        regtree::ParseStamp(start->bytes, RegRootName(root), probeStamp) && probeStamp == stamp)
      return true;
    // Reads go on over the empty root; a change tries to move it again.
    if (!mayRepair && damagedInPlace && *damagedInPlace == start->identity) return true;

    auto whole = regfile::ReadFile(path);
    if (!whole) return Refresh(mayRepair);  // replaced and removed meanwhile
    Key fresh;
    uint64_t freshStamp = 0;
    std::string reason;
    if (regtree::Parse(whole->bytes, RegRootName(root), fresh, freshStamp, reason)) {
      tree = std::move(fresh);
      identity = whole->identity;
      stamp = freshStamp;
      fileExists = true;
      known = true;
      damagedInPlace.reset();
      return true;
    }
    if (!mayRepair) return false;
    SetDamagedFileAside(whole->identity, reason);
    return true;
  }

  void SetDamagedFileAside(const FileIdentity& damaged, const std::string& reason) {
    RegStoreProblem problem{root, "", reason};
    tree = Key{};
    known = true;
    try {
      problem.preservedAs = regfile::SetAside(path);
      fileExists = false;
      damagedInPlace.reset();
      LogWarning("registry", "the store file %s is damaged (%s); kept as %s; %s continues empty",
                 path.c_str(), reason.c_str(), problem.preservedAs.c_str(), RegRootName(root));
      problems.push_back(problem);
    } catch (const RegistryError& e) {
      // It stays where it is and must not be overwritten: reads see an empty
      // root, changes fail until the file can be moved.
      const bool reportedBefore = damagedInPlace && *damagedInPlace == damaged;
      // Not "known": every later call looks at the file again.
      known = false;
      damagedInPlace = damaged;
      problem.reason += std::string("; could not be set aside: ") + e.what();
      if (!reportedBefore) {
        LogError("registry", "the store file %s is damaged (%s); %s is read as empty", path.c_str(),
                 problem.reason.c_str(), RegRootName(root));
        problems.push_back(problem);
      }
      throw RegistryError(ERROR_REGISTRY_CORRUPT,
                          "the store file " + path + " is damaged (" + problem.reason + ")");
    }
  }
};

Registry::Registry(std::string folder) : folder_(std::move(folder)) {
  for (RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser}) {
    auto state = std::make_unique<RootState>();
    state->root = root;
    state->path = StorePath(root);
    roots_[root == RegRoot::LocalMachine ? 0 : 1] = std::move(state);
  }
}

Registry::~Registry() = default;

std::string Registry::DefaultFolder() {
  if (std::string root = EnvOrEmpty("TARN_REGISTRY_ROOT"); !root.empty()) return root;
  std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative value.
  if (config.empty() || config[0] != '/') config = HomeFolder() + "/.config";
  return config + "/tarn/registry";
}

Registry& Registry::Default() {
  // One store for each folder in a process (the platform's library is loaded
  // once), as there is one system registry: the one over the folder the
  // environment names at the call, so that a program which names another
  // folder (a host giving each loaded plug-in run its own) is not left with
  // the first one. Each lives as long as the process, never destroyed, since
  // a thread left running at exit or another static object's destructor may
  // still use it.
  static std::mutex* const mutex = new std::mutex;
  static auto* const stores = new std::map<std::string, std::unique_ptr<Registry>>;
  std::string folder = DefaultFolder();
  const std::lock_guard<std::mutex> lock(*mutex);
  std::unique_ptr<Registry>& store = (*stores)[folder];
  if (!store) store = std::make_unique<Registry>(std::move(folder));
  return *store;
}

std::string Registry::StorePath(RegRoot root) const {
  std::string path = folder_;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + RegRootName(root) + ".reg";
}

std::vector<RegStoreProblem> Registry::Problems() const {
  std::vector<RegStoreProblem> all;
  for (const auto& state : roots_) {
    std::lock_guard lock(state->mutex);
    all.insert(all.end(), state->problems.begin(), state->problems.end());
  }
  return all;
}

const std::string& Registry::LastErrorText() { return tlsLastError; }

WinError Registry::Read(RegRoot root, const std::function<WinError(Key&)>& fn) {
  RootState& st = State(root);
  std::lock_guard guard(st.mutex);
  try {
    {
      regfile::FileLock lock(st.path + ".lock", regfile::FileLock::Shared);
      if (st.Refresh(false)) return fn(st.tree);
    }
    // Damaged: set it aside under the exclusive lock, then read what is left.
    // Without that lock (a folder we may only read) the rename fails the same
    // way, and the failure is recorded and reported once.
    std::optional<regfile::FileLock> lock;
    try {
      lock.emplace(st.path + ".lock", regfile::FileLock::Exclusive);
    } catch (const RegistryError&) {
    }
    st.Refresh(true);
    return fn(st.tree);
  } catch (const RegistryError& e) {
    // A damaged file left in place reads as an empty root.
    if (st.damagedInPlace) return fn(st.tree);
    return Fail(e.code(), e.what());
  }
}

WinError Registry::Write(RegRoot root, const std::function<WinError(Key&, bool&)>& fn) {
  RootState& st = State(root);
  std::lock_guard guard(st.mutex);
  try {
    regfile::EnsureFolder(folder_);
    regfile::FileLock lock(st.path + ".lock", regfile::FileLock::Exclusive);
    regfile::RemoveLeftoverTemporaries(st.path);
    st.Refresh(true);
    if (st.damagedInPlace)
      throw RegistryError(
          ERROR_REGISTRY_CORRUPT,
          "the store file " + st.path + " is damaged and could not be set aside; not overwriting it");
    bool changed = false;
    const WinError result = fn(st.tree, changed);
    if (result != ERROR_SUCCESS || !changed) return result;
    const uint64_t stamp = regfile::RandomStamp();
    try {
      st.identity = regfile::ReplaceFile(st.path, regtree::Serialize(st.tree, RegRootName(root), stamp));
    } catch (...) {
      // Memory now holds a change the file does not: read the file again.
      st.Forget();
      throw;
    }
    st.stamp = stamp;
    st.fileExists = true;
    st.known = true;
    return ERROR_SUCCESS;
  } catch (const RegistryError& e) {
    return Fail(e.code(), e.what());
  }
}

WinError Registry::ReadKey(RegRoot root, std::u16string_view key, const std::function<WinError(Key&)>& fn) {
  std::vector<std::u16string_view> parts;
  if (!regtree::SplitPath(key, parts)) return Fail(ERROR_INVALID_PARAMETER, "malformed key path");
  return Read(root, [&](Key& tree) {
    Key* k = regtree::Find(tree, parts);
    return k ? fn(*k) : Fail(ERROR_FILE_NOT_FOUND, "no such key");
  });
}

WinError Registry::WriteKey(RegRoot root, std::u16string_view key, bool create,
                            const std::function<WinError(Key&, bool&)>& fn) {
  std::vector<std::u16string_view> parts;
  if (!regtree::SplitPath(key, parts)) return Fail(ERROR_INVALID_PARAMETER, "malformed key path");
  return Write(root, [&](Key& tree, bool& changed) {
    Key* k = &tree;
    for (auto part : parts) {
      Key* child = k->Child(part);
      if (!child) {
        if (!create) return Fail(ERROR_FILE_NOT_FOUND, "no such key");
        child = &k->ChildOrCreate(part);
        changed = true;
      }
      k = child;
    }
    return fn(*k, changed);
  });
}

WinError Registry::GetValue(RegRoot root, std::u16string_view key, std::u16string_view name, RegValue& out) {
  return ReadKey(root, key, [&](Key& k) {
    const RegNamedValue* v = k.FindValue(name);
    if (!v) return Fail(ERROR_FILE_NOT_FOUND, "no such value");
    out = v->value;
    return ERROR_SUCCESS;
  });
}

WinError Registry::SetValue(RegRoot root, std::u16string_view key, std::u16string_view name,
                            const RegValue& value) {
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
    case REG_DWORD:
    case REG_BINARY:
      break;
    default:
      return Fail(ERROR_UNSUPPORTED_TYPE, "value type " + std::to_string(value.type) + " is not stored");
  }
  return WriteKey(root, key, true, [&](Key& k, bool& changed) {
    const RegNamedValue* old = k.FindValue(name);
    if (old && old->value == value) return ERROR_SUCCESS;
    k.SetValue(name, value);
    changed = true;
    return ERROR_SUCCESS;
  });
}

namespace {

// Reads a value of one of `types` into `out` via `take`.
template <class T, class Take>
WinError GetTyped(Registry& reg, RegRoot root, std::u16string_view key, std::u16string_view name,
                  std::initializer_list<uint32_t> types, T& out, Take take) {
  RegValue v;
  const WinError e = reg.GetValue(root, key, name, v);
  if (e != ERROR_SUCCESS) return e;
  for (uint32_t t : types)
    if (v.type == t) {
      out = take(v);
      return ERROR_SUCCESS;
    }
  return Fail(ERROR_UNSUPPORTED_TYPE, "the value has type " + std::to_string(v.type));
}

}  // namespace

WinError Registry::GetString(RegRoot root, std::u16string_view key, std::u16string_view name,
                             std::u16string& out) {
  return GetTyped(*this, root, key, name, {REG_SZ, REG_EXPAND_SZ}, out,
                  [](RegValue& v) { return std::move(v.text); });
}

WinError Registry::SetString(RegRoot root, std::u16string_view key, std::u16string_view name,
                             std::u16string_view value) {
  return SetValue(root, key, name, RegValue::String(value));
}

WinError Registry::SetExpandString(RegRoot root, std::u16string_view key, std::u16string_view name,
                                   std::u16string_view value) {
  return SetValue(root, key, name, RegValue::String(value, REG_EXPAND_SZ));
}

WinError Registry::GetMultiString(RegRoot root, std::u16string_view key, std::u16string_view name,
                                  std::vector<std::u16string>& out) {
  return GetTyped(*this, root, key, name, {REG_MULTI_SZ}, out,
                  [](RegValue& v) { return std::move(v.strings); });
}

WinError Registry::SetMultiString(RegRoot root, std::u16string_view key, std::u16string_view name,
                                  const std::vector<std::u16string>& value) {
  return SetValue(root, key, name, RegValue::MultiString(value));
}

WinError Registry::GetDWord(RegRoot root, std::u16string_view key, std::u16string_view name, uint32_t& out) {
  return GetTyped(*this, root, key, name, {REG_DWORD}, out, [](RegValue& v) { return v.dword; });
}

WinError Registry::SetDWord(RegRoot root, std::u16string_view key, std::u16string_view name, uint32_t value) {
  return SetValue(root, key, name, RegValue::DWord(value));
}

WinError Registry::GetBinary(RegRoot root, std::u16string_view key, std::u16string_view name,
                             std::vector<uint8_t>& out) {
  return GetTyped(*this, root, key, name, {REG_BINARY}, out, [](RegValue& v) { return std::move(v.bytes); });
}

WinError Registry::SetBinary(RegRoot root, std::u16string_view key, std::u16string_view name,
                             std::span<const uint8_t> value) {
  return SetValue(root, key, name, RegValue::Binary(value));
}

WinError Registry::CreateKey(RegRoot root, std::u16string_view key) {
  return WriteKey(root, key, true, [](Key&, bool&) { return ERROR_SUCCESS; });
}

bool Registry::KeyExists(RegRoot root, std::u16string_view key) {
  return ReadKey(root, key, [](Key&) { return ERROR_SUCCESS; }) == ERROR_SUCCESS;
}

WinError Registry::EnumSubKeys(RegRoot root, std::u16string_view key, std::vector<std::u16string>& out) {
  return ReadKey(root, key, [&](Key& k) {
    out.clear();
    for (const auto& [folded, child] : k.subkeys) out.push_back(child->name);
    return ERROR_SUCCESS;
  });
}

WinError Registry::EnumValues(RegRoot root, std::u16string_view key, std::vector<RegNamedValue>& out) {
  return ReadKey(root, key, [&](Key& k) {
    out = k.values;
    return ERROR_SUCCESS;
  });
}

WinError Registry::DeleteValue(RegRoot root, std::u16string_view key, std::u16string_view name) {
  return WriteKey(root, key, false, [&](Key& k, bool& changed) {
    if (!k.RemoveValue(name)) return Fail(ERROR_FILE_NOT_FOUND, "no such value");
    changed = true;
    return ERROR_SUCCESS;
  });
}

WinError Registry::DeleteKey(RegRoot root, std::u16string_view key) {
  std::vector<std::u16string_view> parts;
  if (!regtree::SplitPath(key, parts)) return Fail(ERROR_INVALID_PARAMETER, "malformed key path");
  if (parts.empty()) return Fail(ERROR_ACCESS_DENIED, "a root key cannot be deleted");
  const std::u16string_view leaf = parts.back();
  return WriteKey(root, key.substr(0, key.size() - leaf.size() - (parts.size() > 1 ? 1 : 0)), false,
                  [&](Key& parent, bool& changed) {
                    if (!parent.subkeys.erase(regtree::Fold(leaf)))
                      return Fail(ERROR_FILE_NOT_FOUND, "no such key");
                    changed = true;
                    return ERROR_SUCCESS;
                  });
}

}  // namespace plat
