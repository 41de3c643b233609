/*
 * Keeps the list of agreed updates, merges new offers into it, and turns it into an object tree
 * and back. The order of entries_ doubles as their age: additions go to the end, and the front is
 * dropped when the bound is passed, both on adding and on reading. Entries are shared pointers, so
 * a caller holding one sees later changes to it and may still hold it after it has left the list.
 */
#include "center/app/update/update_contract.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "center/app/framework/text.h"
#include "center/app/update/service_replies.h"
#include "platform/log.h"

namespace center {

std::shared_ptr<UpdateContractProduct> UpdateContract::find(const std::u16string& productName) const {
  for (const auto& entry : entries_)
    if (entry->productName() == productName) return entry;
  return nullptr;
}

std::shared_ptr<UpdateContractProduct> UpdateContract::addOrUpdate(const ServiceUpdateProduct& offered,
                                                                   bool approved) {
  if (auto entry = find(offered.label())) {
    // True for the same version and for an offer below the one held: with 2.1.0 held and 2.0.0
    // offered, the entry stays at 2.1.0 and only its approval changes.
    if (!(entry->productVersion() < offered.version())) {
      entry->setApprovedForDownload(approved);
      if (entry->productVersion() == offered.version() && entry->destinationFilePath().empty())
        entry->setSourceUrl(offered.file());
      return entry;
    }
    // Removing first frees a place, so replacing a product in a full contract does not push out
    // another product's entry.
    remove(entry);
  }
  // The new entry starts as not downloaded and without a file, because the old installer belongs
  // to another version.
  auto entry = std::make_shared<UpdateContractProduct>(approved, false, offered.label(), offered.version(),
                                                       offered.file(), std::u16string());
  if (entries_.size() >= kMaxContractEntries) entries_.erase(entries_.begin());
  entries_.push_back(entry);
  return entry;
}

void UpdateContract::remove(const std::shared_ptr<UpdateContractProduct>& entry) {
  const auto it = std::find(entries_.begin(), entries_.end(), entry);
  if (it != entries_.end()) entries_.erase(it);
}

std::shared_ptr<ObjectNode> UpdateContract::write() const {
  auto root = ObjectNode::create(kContractRootName);
  for (const auto& entry : entries_) {
    auto node = root->addChild(u"Product");
    node->setProperty(u"DestinationFilePath", entry->destinationFilePath());
    node->setProperty(u"IsApprovedForDownload", FormatBool(entry->isApprovedForDownload()));
    node->setProperty(u"IsDownloaded", FormatBool(entry->isDownloaded()));
    node->setProperty(u"ProductName", entry->productName());
    node->setProperty(u"ProductVersion", entry->productVersion().toString(3));
    node->setProperty(u"SourceUrl", entry->sourceUrl());
  }
  return root;
}

std::shared_ptr<UpdateContract> UpdateContract::read(XmlObjectReader& reader, void*) {
  auto contract = std::make_shared<UpdateContract>();
  while (reader.enterChild(u"Product")) {
    const VersionNumber version = ParseVersionString(reader.readProperty(u"ProductVersion"));
    const bool downloaded = ParseBool(reader.readProperty(u"IsDownloaded"));
    const bool approved = ParseBool(reader.readProperty(u"IsApprovedForDownload"));
    std::u16string destination = reader.readProperty(u"DestinationFilePath");
    std::u16string source = reader.readProperty(u"SourceUrl");
    std::u16string name = reader.readProperty(u"ProductName");
    contract->entries_.push_back(std::make_shared<UpdateContractProduct>(
        approved, downloaded, std::move(name), version, std::move(source), std::move(destination)));
    // Checked after each entry, so the list never grows more than one above the bound. With three
    // entries too many, the first three read are dropped and leftOut_ ends at 3.
    if (contract->entries_.size() > kMaxContractEntries) {
      contract->entries_.erase(contract->entries_.begin());
      ++contract->leftOut_;
    }
    reader.leaveCheckedChild();
  }
  reader.checkFullyRead();
  if (contract->leftOut_ > 0)
    plat::LogWarning("update",
                     "the contract holds %zu entries more than the %zu kept; the oldest are left out",
                     contract->leftOut_, kMaxContractEntries);
  return contract;
}

std::u16string FormatBool(bool value) { return value ? u"True" : u"False"; }

// Empty text matches neither group and throws; read() does not catch this, so one bad flag ends
// the reading of the whole contract.
bool ParseBool(const std::u16string& text) {
  const std::u16string lower = ToLowerCopy(text);
  if (lower == u"true" || lower == u"1" || lower == u"yes") return true;
  if (lower == u"false" || lower == u"0" || lower == u"no") return false;
  throw std::runtime_error(kUnrecognizableBool);
}

void RegisterUpdateReaders() {
  static std::once_flag once;
  // Concurrent callers wait here until the registration is complete. If it throws, the flag stays
  // unset and the next call tries again.
  std::call_once(once, [] {
    XmlReaderRegistry<ServiceBulletin>::instance().add(u"messages", &ServiceBulletin::read);
    XmlReaderRegistry<ServiceContent>::instance().add(u"content", &ServiceContent::read);
    XmlReaderRegistry<ServiceUpdate>::instance().add(u"update", &ServiceUpdate::read);
    XmlReaderRegistry<ServiceUpdate>::instance().add(u"error", &ServiceUpdate::read);
    XmlReaderRegistry<UpdateContract>::instance().add(kContractRootName, &UpdateContract::read);
  });
}

}  // namespace center
