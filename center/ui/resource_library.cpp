/*
 * Reads a binary Qt resource file into memory, registers it under a numbered root and hands out
 * its entries as byte views. load() makes the root, entry() turns it into a resource path, and
 * both find() and versionBlock() go through entry(). Uncompressed entries are viewed in place and
 * compressed ones are unpacked into a cache inside the module, so a view lasts no longer than its
 * module. An atomic pointer shared by the process holds the default module.
 */
#include "center/ui/resource_library.h"

#include <QByteArray>
#include <QFileInfo>
#include <QResource>
#include <QString>
#include <charconv>

#include "center/app/framework/text.h"
#include "platform/files.h"

namespace center {

namespace {

// Counts up on each load, so two loads of one path get different roots; a failed registration uses
// up its number too.
std::atomic<int> g_nextRoot{0};
std::atomic<int> g_loaded{0};
std::atomic<std::shared_ptr<ResourceModule>> g_default;

// The manifest's entry name inside every library.
constexpr const char* kManifestEntry = "VERSION";

QString Entry(const std::string& root, const std::string& inside) {
  return QString::fromStdString(":" + root + "/" + inside);
}

// Takes plain decimal digits only, without sign or blanks. Five digits keep the value at 99999 or
// less, so the sum cannot overflow before the range check: "65535" passes, "65536" gives none.
std::optional<uint16_t> ParseNumber(std::u16string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// "1033 1200, 1045 1200": translation entries separated by commas.
std::optional<std::vector<VersionBlock::Translation>> ParseTranslations(std::u16string_view text) {
  std::vector<VersionBlock::Translation> out;
  size_t start = 0;
  // The `<=` makes an empty last entry count: in "1033 1200," the second round starts at 10, the
  // text's size, finds no space and refuses the whole list.
  while (start <= text.size()) {
    size_t comma = text.find(u',', start);
    if (comma == std::u16string_view::npos) comma = text.size();
    const std::u16string entry = Trim(text.substr(start, comma - start));
    const size_t space = entry.find(u' ');
    if (space == std::u16string::npos) return std::nullopt;
    const auto lang = ParseNumber(entry.substr(0, space));
    const auto codePage = ParseNumber(Trim(std::u16string_view(entry).substr(space + 1)));
    if (!lang || !codePage) return std::nullopt;
    out.push_back({*lang, *codePage});
    start = comma + 1;
  }
  return out;
}

}  // namespace

ResourceId::ResourceId(std::u16string text) {
  // A lone "#" and a number out of range such as "#70000" stay text; "#023" becomes 23, whose key
  // is "#23".
  if (text.size() > 1 && text[0] == u'#') {
    if (auto n = ParseNumber(std::u16string_view(text).substr(1))) {
      number_ = *n;
      return;
    }
  }
  ToUpper(text);
  text_ = std::move(text);
}

std::u16string ResourceId::key() const {
  if (number_) return u"#" + ToWide(std::to_string(*number_), TextEncoding::kUtf8);
  return text_;
}

std::shared_ptr<ResourceModule> ResourceModule::load(const std::u16string& path) {
  // Read by its bytes, so that a path that is no UTF-8 names the same file,
  // and registered from memory: the registration needs no name of it.
  auto data = std::make_unique<std::string>();
  if (!plat::ReadWholeFile(plat::ToNativePath(path), *data, kMaxLibraryBytes)) return nullptr;
  std::string root = "/lectavo-module-" + std::to_string(g_nextRoot.fetch_add(1));
  // Qt keeps pointing into these bytes instead of copying them. Holding the string by unique_ptr
  // keeps its address the same when ownership moves into the module.
  if (!QResource::registerResource(reinterpret_cast<const uchar*>(data->data()),
                                   QString::fromStdString(root)))
    return nullptr;
  ++g_loaded;
  return std::shared_ptr<ResourceModule>(new ResourceModule(path, std::move(root), std::move(data)));
}

ResourceModule::~ResourceModule() {
  unpacked_.clear();
  // Must name the same address and root as the registration. The bytes are a member, so they are
  // freed only after this body has run.
  QResource::unregisterResource(reinterpret_cast<const uchar*>(data_->data()), QString::fromStdString(root_));
  --g_loaded;
}

int ResourceModule::loadedCount() { return g_loaded.load(); }

std::optional<MemoryView> ResourceModule::entry(const std::string& inside) const {
  const QString name = Entry(root_, inside);
  // A folder inside the library is a valid resource as well; this check keeps it from passing as
  // an entry.
  if (!QFileInfo(name).isFile()) return std::nullopt;
  const QResource res(name);
  if (!res.isValid()) return std::nullopt;
  if (res.compressionAlgorithm() == QResource::NoCompression) {
    return MemoryView(res.data(), static_cast<size_t>(res.size()));
  }
  // Map nodes stay where they are when others are added, so views handed out earlier remain good.
  auto it = unpacked_.find(inside);
  if (it == unpacked_.end()) {
    const QByteArray bytes = res.uncompressedData();
    it = unpacked_.emplace(inside, std::string(bytes.constData(), static_cast<size_t>(bytes.size()))).first;
  }
  return MemoryView(it->second);
}

std::optional<MemoryView> ResourceModule::find(const ResourceId& type, const ResourceId& name) const {
  return entry(ToNarrow(type.key() + u"/" + name.key(), TextEncoding::kUtf8));
}

std::optional<VersionBlock> ResourceModule::versionBlock() const {
  const auto bytes = entry(kManifestEntry);
  if (!bytes) return std::nullopt;
  std::u16string text;
  try {
    text = ToWide(bytes->data(), bytes->size(), TextEncoding::kUtf8);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  VersionBlock block;
  bool haveTranslation = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view line = std::u16string_view(text).substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    if (line.empty() || line[0] == u'#') continue;
    const size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos) return std::nullopt;
    const std::u16string key = Trim(line.substr(0, eq));
    // The value keeps its blanks while the key is trimmed: "ProductName = X" stores " X", which an
    // exact comparison with "X" refuses.
    const std::u16string value(line.substr(eq + 1));
    if (key == u"Translation") {
      auto entries = ParseTranslations(value);
      if (!entries || haveTranslation) return std::nullopt;
      block.translations = std::move(*entries);
      haveTranslation = true;
    } else {
      // The last line wins when a key is repeated; only a second "Translation" line refuses the
      // manifest.
      block.strings[key] = value;
    }
  }
  return block;
}

std::shared_ptr<ResourceModule> DefaultResourceModule() { return g_default.load(); }

std::shared_ptr<ResourceModule> ExchangeDefaultResourceModule(std::shared_ptr<ResourceModule> module) {
  return g_default.exchange(std::move(module));
}

void ResetDefaultResourceModule(const std::shared_ptr<ResourceModule>& module) {
  // A copy, because a failed exchange writes the module found into `expected`.
  auto expected = module;
  g_default.compare_exchange_strong(expected, nullptr);
}

}  // namespace center
