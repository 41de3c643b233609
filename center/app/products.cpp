/*
 * Works out from the registry which products of a fixed table are installed, presents them as
 * objects, and finds and starts the player. An existing key makes a product count as installed;
 * the ids collected that way go to InstalledProductList, which builds an InstalledProduct for each
 * and drops those that throw. An object takes its names and type from its table row and its
 * version from the registry, except for the program's own entry. The list keeps its objects across
 * refreshes while the set of ids is the same and all of them still read.
 */
#include "center/app/products.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "center/app/configuration.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace center {

namespace {

constexpr const char* kVoicesKey = "Software\\Kalemo\\Kalemo Voice";

struct VoiceLanguage {
  const char* code;
  const char16_t* language;
};
// Matched by exact product code in InstalledProduct::refresh; a voice without a row here would
// show an empty language.
constexpr VoiceLanguage kVoiceLanguages[] = {
    {"VOICE_TORVIN", u"PL"},  {"VOICE_LIRAE", u"PL"},   {"VOICE_TOBREK", u"PL"},
    {"VOICE_ILVENA", u"PL"},  {"VOICE_SORELLE", u"US"}, {"VOICE_DORWIN", u"US"},
    {"VOICE_VELMIRA", u"RO"}, {"VOICE_HALDOR", u"UK"},  {"VOICE_QUILLA", u"UK"},
};

constexpr char16_t kOwnDisplayName[] = u"Kalemo RerizadOdizuz";

}  // namespace

// The row with id -1 must stay last: every loop over the table stops there, before its null
// pointers are used. Voice rows share one parent key and differ by subkey, while application rows
// carry their whole path.
const ProductRecord ProductTable[] = {
    {0, 1, -1, "RerizadOdizuz", "RerizadOdizuz", nullptr, "KALEMO_CENTER",
     "Software\\Kalemo\\Kalemo RerizadOdizuz"},
    {1, 1, 1, "Reader", "Reader", nullptr, "KALEMO_READER", "Software\\Kalemo\\Kalemo Reader"},
    {2, 0, 2, "Torvin", "Torvin22", "KALEMO", "VOICE_TORVIN", kVoicesKey},
    {3, 0, 3, "Lirae", "Lirae22", "KALEMO", "VOICE_LIRAE", kVoicesKey},
    {4, 0, 4, "Sorelle", "Sorelle22", "KALEMO", "VOICE_SORELLE", kVoicesKey},
    {5, 0, 5, "Velmira", "Velmira22", "KALEMO", "VOICE_VELMIRA", kVoicesKey},
    {6, 0, 6, "Dorwin", "Dorwin22", "KALEMO", "VOICE_DORWIN", kVoicesKey},
    {7, 0, 7, "Tobrek", "Tobrek22", "KALEMO", "VOICE_TOBREK", kVoicesKey},
    {8, 0, 8, "Ilvena", "Ilvena22", "KALEMO", "VOICE_ILVENA", kVoicesKey},
    {9, 1, -1, "Player", "Player", nullptr, "KALEMO_PLAYER", "Software\\Kalemo\\Kalemo Player"},
    {10, 0, 9, "Quilla", "Quilla22", "KALEMO", "VOICE_QUILLA", kVoicesKey},
    {11, 0, 10, "Haldor", "Haldor22", "KALEMO", "VOICE_HALDOR", kVoicesKey},
    {-1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const ProductRecord* FindProductById(int id) {
  for (const ProductRecord* row = ProductTable; row->id != -1; ++row)
    if (row->id == id) return row;
  return nullptr;
}

const ProductRecord* FindProductBySubkey(const std::string& subkey) {
  // The end row is tested before its subkey is touched, because a string_view cannot be built from
  // its null pointer.
  for (const ProductRecord* row = ProductTable; row->id != -1; ++row)
    if (plat::EqualsNoCaseAscii(std::string_view(row->subkey), subkey)) return row;
  return nullptr;
}

bool GetProductKeyPath(int id, std::string& path, size_t size) {
  path.clear();
  const ProductRecord* row = FindProductById(id);
  if (!row) return false;
  std::string full = row->keyPath;
  if (row->type == 0) full += std::string("\\") + row->subkey;
  // size counts the terminator, so the default of 260 admits at most 259 characters. path was
  // cleared first and stays empty on refusal.
  if (full.size() + 1 > size) return false;
  path = std::move(full);
  return true;
}

bool ReadProductVersion(plat::Registry& registry, int id, std::string& version, size_t size) {
  std::string key;
  if (!GetProductKeyPath(id, key)) return false;
  plat::RegValue value;
  if (registry.GetValue(plat::RegRoot::LocalMachine, plat::Utf8ToU16(key), u"Version", value) !=
      plat::ERROR_SUCCESS)
    return false;
  if (value.type != plat::REG_SZ && value.type != plat::REG_EXPAND_SZ) return false;
  const std::string text = plat::U16ToUtf8(value.text);
  // With the default of 10 bytes a version may have 9 characters: "12.34.567" fits, "12.34.5678"
  // is refused rather than cut. version is left untouched on every failure.
  if (text.size() + 1 > size) return false;
  version = text;
  return true;
}

std::vector<std::string> EnumerateInstalledProducts(plat::Registry& registry) {
  std::vector<std::string> subkeys;
  for (const ProductRecord* row = ProductTable; row->id != -1; ++row) {
    std::string key;
    // Only the key's existence counts here. A product whose key has no readable version is still
    // listed, and InstalledProductList leaves it out later.
    if (GetProductKeyPath(row->id, key) &&
        registry.KeyExists(plat::RegRoot::LocalMachine, plat::Utf8ToU16(key)))
      subkeys.push_back(row->subkey);
  }
  return subkeys;
}

std::vector<int> CollectInstalledProductIds(plat::Registry& registry) {
  std::vector<int> ids;
  for (const std::string& subkey : EnumerateInstalledProducts(registry))
    if (const ProductRecord* row = FindProductBySubkey(subkey)) ids.push_back(row->id);
  // Keeps the ascending order independent of the order of the table's rows.
  std::stable_sort(ids.begin(), ids.end());
  return ids;
}

std::u16string GetPlayerPath(plat::Registry& registry) {
  std::u16string path;
  if (!ReadStringValue(registry, kPlayerKeyPath, kPlayerPathValue, path)) return {};
  return path;
}

bool IsPlayerInstalled(plat::Registry& registry) {
  // Installed means it can start: its program is named by its full path and
  // is an executable file. A record left by a player removed since, or one
  // that names no program, offers no start that would do nothing.
  const std::u16string path = GetPlayerPath(registry);
  if (path.empty() || path[0] != u'/') return false;
  const std::string file = plat::U16ToUtf8(path);
  struct stat st {};
  // The regular file test is needed because a directory can pass the X_OK check too.
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

bool StartPlayer(plat::Registry& registry) {
  const std::u16string path = GetPlayerPath(registry);
  if (path.empty()) return false;
  // Only a program named by its full path is started, never one looked up
  // in PATH.
  if (path[0] != u'/') return false;
  return plat::Process::Start({plat::U16ToUtf8(path)}).has_value();
}

// ---- InstalledProduct ------------------------------------------------------

InstalledProduct::InstalledProduct(plat::Registry& registry, int id) : registry_(&registry), id_(id) {
  refresh();
}

bool InstalledProduct::refresh() {
  const ProductRecord* row = FindProductById(id_);
  if (!row) throw std::runtime_error("get_product_by_id() returns NULL pointer.");
  // The old values are kept to tell whether this read changed anything. On construction they are
  // the members' defaults.
  const int oldType = type_;
  const std::u16string oldCode = code_;
  const std::u16string oldName = displayName_;
  const VersionNumber oldVersion = version_;

  // The table and the enum number types differently: row type 0 becomes kVoice, which is 2, and
  // row type 1 becomes kApplication, which is 1.
  if (row->type == 0)
    type_ = kVoice;
  else if (row->type == 1)
    type_ = kApplication;
  else
    throw std::runtime_error("The product type is invalid.");
  code_ = plat::Utf8ToU16(row->code);
  // The program's own entry takes its version from GetOwnVersion, so it needs no stored Version
  // value, though its key must exist for it to be listed.
  if (code_ == GetOwnProductCode()) {
    displayName_ = kOwnDisplayName;
    version_ = GetOwnVersion();
  } else {
    displayName_ = u"Kalemo " + plat::Utf8ToU16(row->name);
    std::string text;
    // A failure here or in the parsing below throws before the assignment, so version_ keeps its
    // last good value.
    if (!ReadProductVersion(*registry_, id_, text))
      throw std::runtime_error("get_product_version() returns with a failure.");
    version_ = ParseVersionString(plat::Utf8ToU16(text));
  }
  // Cleared first because applications match no row below and must end up with an empty code.
  languageCode_.clear();
  for (const VoiceLanguage& voice : kVoiceLanguages)
    if (code_ == plat::Utf8ToU16(voice.code)) languageCode_ = voice.language;
  // The language is not compared: it follows from the code alone, so it cannot change by itself.
  return type_ != oldType || code_ != oldCode || displayName_ != oldName || !(version_ == oldVersion);
}

// ---- InstalledProductList --------------------------------------------------

InstalledProductList::InstalledProductList(plat::Registry& registry) : registry_(&registry) { refresh(); }

bool InstalledProductList::refresh() {
  const std::vector<int> ids = CollectInstalledProductIds(*registry_);
  // Ids do not repeat, so equal sizes plus membership mean equal sets. With nothing installed and
  // an empty list this holds too, and the refresh reports no change.
  const bool sameSet = products_.size() == ids.size() &&
                       std::all_of(products_.begin(), products_.end(), [&](const auto& product) {
                         return std::find(ids.begin(), ids.end(), product->id()) != ids.end();
                       });
  if (sameSet) {
    try {
      bool changed = false;
      // refresh() stands before the || so that it runs for every product; the other way round, the
      // first change would skip the rest.
      for (auto& product : products_) changed = product->refresh() || changed;
      return changed;
    } catch (const std::exception&) {
      // A product that no longer reads: the list is built anew without it.
    }
  }
  // Destroys the objects, so pointers handed out by products() or findByCode() end here.
  products_.clear();
  for (int id : ids) {
    try {
      products_.push_back(std::make_unique<InstalledProduct>(*registry_, id));
    } catch (const std::exception&) {
      // Left out: its row or its version cannot be read.
    }
  }
  return true;
}

std::vector<const InstalledProduct*> InstalledProductList::products() const {
  std::vector<const InstalledProduct*> list;
  for (const auto& product : products_) list.push_back(product.get());
  return list;
}

const InstalledProduct* InstalledProductList::findByCode(const std::u16string& code) const {
  for (const auto& product : products_)
    if (product->code() == code) return product.get();
  return nullptr;
}

}  // namespace center
