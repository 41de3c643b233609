// The products of the family the control center knows (itself, the reader,
// the player and the voices), which of them are installed according to the
// registry store, and starting the player.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "center/app/framework/version.h"

namespace plat {
class Registry;
}

namespace center {

struct ProductRecord {
  int id;               // the row's position; -1 ends the table
  int type;             // 1 application, 0 voice
  int index;            // carried by the row, not read
  const char* name;     // short name
  const char* subkey;   // the voice's own key, and the text products are listed by
  const char* brand;    // voices only; not read
  const char* code;     // the product code of update requests and the contract
  const char* keyPath;  // under HKLM: an application's key, or the voices' parent key
};

// Every known product in a fixed order, ended by a row with id -1.
extern const ProductRecord ProductTable[];

// The longest key path taken, terminator included.
inline constexpr size_t kMaxKeyPathChars = 260;
// A stored version read into so many bytes with the terminator.
inline constexpr size_t kVersionBufferBytes = 10;

// The player's key and the value holding its program file.
inline constexpr char16_t kPlayerKeyPath[] = u"SOFTWARE\\Kalemo\\Kalemo Player";
inline constexpr char16_t kPlayerPathValue[] = u"exe-path";

const ProductRecord* FindProductById(int id);
// Case ignored.
const ProductRecord* FindProductBySubkey(const std::string& subkey);
// An application's keyPath, or a voice's keyPath + "\" + subkey. False (and
// empty text) when it would not fit `size` characters with the terminator.
bool GetProductKeyPath(int id, std::string& path, size_t size = kMaxKeyPathChars);
// The product's "Version" text when it fits `size` bytes with its
// terminator.
bool ReadProductVersion(plat::Registry& registry, int id, std::string& version,
                        size_t size = kVersionBufferBytes);
// The subkey of every product whose key exists, in table order.
std::vector<std::string> EnumerateInstalledProducts(plat::Registry& registry);
// The ids of the installed products, ascending.
std::vector<int> CollectInstalledProductIds(plat::Registry& registry);

// The player's program file; empty when it is not recorded.
std::u16string GetPlayerPath(plat::Registry& registry);
// True when the recorded player can be started: a full path to an
// executable file.
bool IsPlayerInstalled(plat::Registry& registry);
// Starts the player without waiting for it; false when no program is
// recorded or it cannot be started.
bool StartPlayer(plat::Registry& registry);

class InstalledProduct {
 public:
  enum Type { kApplication = 1, kVoice = 2 };

  // Reads the product at once; throws std::exception when its row is
  // missing or its version cannot be read or parsed.
  InstalledProduct(plat::Registry& registry, int id);

  // Reads the product again; true when anything shown changed. Throws as
  // the constructor does.
  bool refresh();

  int id() const { return id_; }
  int type() const { return type_; }
  const std::u16string& code() const { return code_; }
  const std::u16string& displayName() const { return displayName_; }
  // A voice's language (PL, US, RO, UK); empty for every other product.
  const std::u16string& languageCode() const { return languageCode_; }
  const VersionNumber& version() const { return version_; }

 private:
  plat::Registry* registry_;
  int id_;
  int type_ = 0;
  std::u16string code_;
  std::u16string displayName_;
  std::u16string languageCode_;
  VersionNumber version_;
};

// The installed products in table order. A product that cannot be read is
// left out; the list itself never fails.
class InstalledProductList {
 public:
  explicit InstalledProductList(plat::Registry& registry);
  InstalledProductList(const InstalledProductList&) = delete;
  InstalledProductList& operator=(const InstalledProductList&) = delete;

  // Reads the installed products again; true when the list or a product
  // changed.
  bool refresh();
  // Valid until the next refresh.
  std::vector<const InstalledProduct*> products() const;
  // Exact comparison; null when none.
  const InstalledProduct* findByCode(const std::u16string& code) const;

 private:
  plat::Registry* registry_;
  std::vector<std::unique_ptr<InstalledProduct>> products_;
};

}  // namespace center
