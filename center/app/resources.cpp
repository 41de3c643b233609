/*
 * Serves the interface's texts from one dictionary file in a folder, with no resource libraries.
 * The constructor parses that file or throws, so translate can rely on a loaded dictionary;
 * selectProfile sets the language it uses.
 */
#include "center/app/resources.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "center/app/configuration.h"
#include "center/app/framework/xml_object.h"
#include "platform/text.h"

namespace center {

FolderResources::FolderResources(std::string folder) : folder_(std::move(folder)) {
  const std::string path = folder_ + "/TranslationDictionary.xml";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the translation dictionary " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  XmlParseResult result;
  auto root = ParseXml(MemoryView(text), &result);
  if (!root) throw std::runtime_error("broken translation dictionary " + path + ": " + result.code);
  dictionary_.load(root);
}

void FolderResources::selectProfile(const std::u16string& profileName, uint16_t langId) {
  language_ = langId;
  // The default goes in before the scan, so it remains when no subfolder matches or the folder
  // cannot be opened.
  profile_ = kProfileKalemo;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    if (!entry.is_directory(ec)) continue;
    const std::u16string name = plat::Utf8ToU16(entry.path().filename().string());
    // Stores the folder's own spelling, which may differ in case from the name asked for.
    if (plat::EqualsNoCaseAscii(name, profileName)) profile_ = name;
  }
}

MemoryView FolderResources::resource(const ResourceId&, const ResourceId&) const {
  throw ResourceException("Resource not found.");
}

std::u16string FolderResources::translate(const std::u16string& phraseName) const {
  return dictionary_.translate(phraseName, language_);
}

}  // namespace center
