/*
 * Files acceptable resource libraries in a table by profile and language, then loads the modules
 * of one chosen pair and answers lookups from them. scanLibraries feeds registerLibrary, which
 * opens a file just long enough to read its version block and keeps its path, not its module.
 * selectProfile has to run before resource() can find anything; it loads the modules, swaps the
 * process's default and renews the dictionary when the profile changes. The free function
 * Translate reaches the manager through a pointer shared by the process.
 */
#include "center/ui/resource_manager.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "center/app/framework/text.h"
#include "center/app/framework/xml_object.h"
#include "platform/files.h"

namespace center {

namespace {

std::atomic<IResourceManager*> g_application{nullptr};

bool EndsWithLibrarySuffix(const std::u16string& path) {
  const std::u16string suffix = kResourceLibrarySuffix;
  if (path.size() <= suffix.size()) return false;  // the dot may not come first
  return ToLowerCopy(std::u16string_view(path).substr(path.size() - suffix.size())) == suffix;
}

std::shared_ptr<ResourceModule> LoadOrNull(const std::shared_ptr<ResourceManager::Library>& library) {
  return library ? ResourceModule::load(library->path) : nullptr;
}

}  // namespace

// The profile table is keyed by exact spelling, so the known names are brought to one form here.
// Other names are not: "Blue" and "BLUE" make two profiles.
std::u16string ProfileFromSpecialBuild(const std::u16string& specialBuild) {
  const std::u16string lower = ToLowerCopy(specialBuild);
  if (lower.empty() || lower == ToLowerCopy(kDefaultProfile)) return kDefaultProfile;
  if (lower == ToLowerCopy(kLectavoProfile)) return kLectavoProfile;
  return specialBuild;
}

VersionNumber VersionFromProductVersion(std::u16string_view text) {
  std::u16string joined;
  bool inRun = false;
  for (char16_t c : text) {
    const bool digit = c >= u'0' && c <= u'9';
    // A dot is added only where a new run starts after an earlier one. "v2.1 build 7" grows as
    // "2", "2.1", "2.1.7"; the "v" adds nothing in front.
    if (digit && !inRun && !joined.empty()) joined += u'.';
    if (digit) joined += c;
    inRun = digit;
  }
  return ParseVersionString(joined);
}

ResourceManager::~ResourceManager() {
  // The process's default module must not outlive the manager that chose it;
  // the dictionary goes first, the modules next, the table last (members
  // end in reverse order of declaration).
  if (language_) ResetDefaultResourceModule(language_);
}

int ResourceManager::scanLibraries(const std::u16string& folder, bool recursive) {
  const std::u16string prefix = !folder.empty() && folder.back() == u'/' ? folder : folder + u"/";
  // Names are bytes: read from the file system as they are, so that a folder
  // whose name is no UTF-8 is found again under the same name.
  const std::string native = plat::ToNativePath(prefix);
  std::vector<std::string> names;
  // A folder that cannot be opened gives no names and so a count of 0. The names are gathered
  // first, so no folder stays open during the recursion.
  if (DIR* dir = ::opendir(native.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  // readdir promises no order. Sorting settles which of two libraries with equal versions is kept,
  // since the first one registered stays.
  std::sort(names.begin(), names.end());
  int count = 0;
  for (const std::string& name : names) {
    struct stat st {};
    if (::stat((native + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (recursive) count += scanLibraries(prefix + plat::FromNativePath(name) + u"/", true);
    } else if (S_ISREG(st.st_mode)) {
      // Counts accepted files, including those that lost to a held library of the same or a
      // greater version.
      if (registerLibrary(prefix + plat::FromNativePath(name))) ++count;
    }
  }
  return count;
}

bool ResourceManager::registerLibrary(const std::u16string& path) {
  if (!EndsWithLibrarySuffix(path)) return false;
  std::optional<VersionBlock> block;
  // The module ends with this statement, which unregisters the file again; the block owns copies
  // of its strings.
  if (auto module = ResourceModule::load(path)) block = module->versionBlock();
  // A library is filed under a single language, so exactly one translation entry is required.
  if (!block || block->translations.size() != 1) return false;
  const auto [langId, codePage] = block->translations.front();
  if (codePage != kResourcesCodePage) return false;
  const auto value = [&](const char16_t* key) -> const std::u16string* {
    const auto it = block->strings.find(key);
    return it == block->strings.end() ? nullptr : &it->second;
  };
  const std::u16string* internalName = value(u"InternalName");
  const std::u16string* productName = value(u"ProductName");
  const std::u16string* productVersion = value(u"ProductVersion");
  if (!internalName || *internalName != kResourcesInternalName) return false;
  if (!productName || *productName != kResourcesProductName) return false;
  if (!productVersion) return false;
  auto library = std::make_shared<Library>();
  try {
    library->version = VersionFromProductVersion(*productVersion);
  } catch (const FormatException&) {
    return false;
  }
  library->path = path;
  library->langId = langId;
  const std::u16string* specialBuild = value(u"SpecialBuild");
  library->profile = ProfileFromSpecialBuild(specialBuild ? *specialBuild : std::u16string());

  // Reached only after every check has passed, so a refused file leaves no empty profile or slot
  // behind. A new slot is null and is filled at once.
  auto& languages = profiles_[library->profile];
  auto& held = languages[langId];
  if (!held || library->version > held->version) held = std::move(library);
  return true;
}

void ResourceManager::selectProfile(const std::u16string& profileName, uint16_t langId) {
  auto profile = profiles_.find(profileName);
  if (profile == profiles_.end()) profile = profiles_.find(kDefaultProfile);
  if (profile == profiles_.end()) throw std::runtime_error("Specified profile name not available.");
  const auto& languages = profile->second;
  const auto at = [&](uint16_t id) -> std::shared_ptr<Library> {
    const auto it = languages.find(id);
    return it == languages.end() ? nullptr : it->second;
  };
  // With libraries for 0 and 1033, a request for 1045 selects 1033. With only 0, the neutral
  // library is loaded twice, as two separate modules, and the language becomes 0.
  const auto neutral = at(0);
  auto language = at(langId);
  uint16_t selected = langId;
  if (!language) {
    language = at(kFallbackLangId);
    selected = kFallbackLangId;
  }
  if (!language) {
    language = neutral;
    selected = 0;
  }
  // Replacing the modules drops the manager's hold on the old ones, so views from earlier
  // resource() calls must not be used unless their module is held elsewhere.
  neutral_ = LoadOrNull(neutral);
  language_ = LoadOrNull(language);
  ExchangeDefaultResourceModule(language_);
  // Taken from the table, so an unknown profile name leaves the default's name here.
  profile_ = profile->first;
  langId_ = selected;
  // A change of language alone keeps the dictionary. `dictionaryProfile_` starts empty and no
  // filed profile is empty, so the first selection always gets here.
  if (dictionaryProfile_ != profile_) {
    dictionary_ = std::make_unique<TranslationDictionary>();
    dictionaryProfile_ = profile_;
    std::optional<MemoryView> text;
    if (language_) text = language_->find(u"XML", u"TranslationDictionary");
    // Asked only when the language library has no such entry; an empty entry there counts as found
    // and leaves the dictionary without texts.
    if (!text && neutral_) text = neutral_->find(u"XML", u"TranslationDictionary");
    if (text && text->size() > 0) {
      XmlParseResult result;
      const auto root = ParseXml(*text, &result);
      if (!root) throw std::runtime_error("broken translation dictionary: " + result.code);
      dictionary_->load(root);
    }
  }
}

void ResourceManager::listLanguages(const std::function<void(uint16_t)>& visitor) const {
  const auto profile = profiles_.find(profile_);
  if (profile == profiles_.end()) return;
  // Ids come in ascending order, with 0 for the neutral library if the profile has one.
  for (const auto& [langId, library] : profile->second) visitor(langId);
}

MemoryView ResourceManager::resource(const ResourceId& type, const ResourceId& name) const {
  std::optional<MemoryView> found;
  if (language_) found = language_->find(type, name);
  if (!found && neutral_) found = neutral_->find(type, name);
  if (!found) throw ResourceException("Resource not found.");
  // An empty entry in the language library does not fall back to the neutral one; it ends here.
  if (found->size() == 0) throw ResourceException("Resource is empty.");
  return *found;
}

std::u16string ResourceManager::translate(const std::u16string& phraseName) const {
  return dictionary_->translate(phraseName, langId_);
}

// The manager is borrowed, not owned: it has to be cleared or replaced here before it is
// destroyed.
void SetApplicationResources(IResourceManager* manager) { g_application = manager; }

IResourceManager* ApplicationResources() { return g_application.load(); }

std::u16string Translate(const std::u16string& phraseName) {
  // Read once, so that the null test and the call see the same pointer.
  IResourceManager* manager = g_application.load();
  return manager ? manager->translate(phraseName) : phraseName;
}

}  // namespace center
