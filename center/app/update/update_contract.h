// The update contract: what the user agreed to install, one entry per
// offered update with its source, the downloaded installer and whether it
// is approved and downloaded. Kept in "ProductUpdateContract.xml" so that
// approvals and finished or partial downloads survive a restart. Entries
// are changed only with the communicator's lock held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "center/app/framework/version.h"
#include "center/app/framework/xml_object.h"
#include "center/app/update/service_replies.h"

namespace center {

inline constexpr const char16_t* kContractFileName = u"ProductUpdateContract.xml";
// The name of a contract document's root element.
inline constexpr const char16_t* kContractRootName = u"UpdateContract";
inline constexpr const char* kUnrecognizableBool = "Unrecognizable bool value.";
// The most a contract file is read of: a contract of every product ever
// offered stays far below it. A larger file is no contract of ours.
inline constexpr int64_t kMaxContractBytes = 4 * 1024 * 1024;
// The most entries a contract keeps: as many as one reply offers products,
// so every product of a reply has its entry. Beyond it the oldest entries
// (those first in the file) are left out.
inline constexpr size_t kMaxContractEntries = kMaxOfferedProducts;
// Added to the name of a contract file that is set aside as damaged; a later
// damaged file replaces the one set aside before.
inline constexpr const char* kDamagedContractSuffix = ".damaged";

class UpdateContractProduct {
 public:
  UpdateContractProduct(bool approved, bool downloaded, std::u16string name, VersionNumber version,
                        std::u16string sourceUrl, std::u16string destination)
      : approved_(approved),
        downloaded_(downloaded),
        name_(std::move(name)),
        version_(version),
        sourceUrl_(std::move(sourceUrl)),
        destination_(std::move(destination)) {}

  bool isApprovedForDownload() const { return approved_; }
  bool isDownloaded() const { return downloaded_; }
  const std::u16string& productName() const { return name_; }
  const VersionNumber& productVersion() const { return version_; }
  const std::u16string& sourceUrl() const { return sourceUrl_; }
  const std::u16string& destinationFilePath() const { return destination_; }
  void setApprovedForDownload(bool approved) { approved_ = approved; }
  void setDownloaded(bool downloaded) { downloaded_ = downloaded; }
  void setDestinationFilePath(std::u16string path) { destination_ = std::move(path); }
  void setSourceUrl(std::u16string url) { sourceUrl_ = std::move(url); }

 private:
  bool approved_;
  bool downloaded_;
  std::u16string name_;
  VersionNumber version_;
  std::u16string sourceUrl_;
  std::u16string destination_;
};

class UpdateContract {
 public:
  using Entries = std::vector<std::shared_ptr<UpdateContractProduct>>;

  const Entries& entries() const { return entries_; }
  std::shared_ptr<UpdateContractProduct> find(const std::u16string& productName) const;
  bool contains(const std::u16string& productName) const { return find(productName) != nullptr; }
  // The entry for the offered product with its approval set: an older entry
  // is replaced by a new one at the end, a same or newer one kept; a new
  // entry in a full contract takes the place of the oldest one. An entry
  // of the same version keeps its address while it has a file of its own to
  // go on with; without one (never started, or its file removed after a
  // failed download) it takes the address offered now.
  std::shared_ptr<UpdateContractProduct> addOrUpdate(const ServiceUpdateProduct& offered, bool approved);
  // Removes that very entry (not another of the same name).
  void remove(const std::shared_ptr<UpdateContractProduct>& entry);

  std::shared_ptr<ObjectNode> write() const;
  // Strict: every entry needs its six properties and nothing else. Of more
  // than kMaxContractEntries entries the last ones are kept; the rest are
  // left out, counted and logged in one line.
  static std::shared_ptr<UpdateContract> read(XmlObjectReader& reader, void* context);
  // How many entries of the file read were left out for the bound.
  size_t entriesLeftOut() const { return leftOut_; }

 private:
  Entries entries_;
  size_t leftOut_ = 0;
};

std::u16string FormatBool(bool value);
// "true", "1", "yes" and "false", "0", "no" in any letter case; anything
// else throws std::runtime_error kUnrecognizableBool.
bool ParseBool(const std::u16string& text);

// Registers the readers of the reply documents and of the contract; safe to
// call more than once.
void RegisterUpdateReaders();

}  // namespace center
