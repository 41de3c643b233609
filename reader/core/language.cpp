/*
 * Chooses the interface language, loads its pack and serves the pack's strings through one
 * process-wide pointer. LanguageResources::Load takes the language name from the registry or else
 * from the locale, requires the pack's version to equal the program's, and then publishes the pack
 * it owns; LoadLanguageString answers from that pack. With no pack published, lookups give empty
 * text, which is why the load error draws on built-in strings. The functions at the end build help
 * paths and page addresses, and two of them hand these to the desktop's opener.
 */
#include "reader/core/language.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "reader/core/desktop_open.h"
#include "reader/core/prompter.h"

namespace {

// A borrowed pointer: the LanguageResources that loaded the pack owns it. The atomic covers the
// pointer alone, so the owner must outlive every use of the pack.
std::atomic<const LanguagePack*> g_pack{nullptr};

// Where the product keeps its add-ons page; the language name is appended.
constexpr char kAddOnsPage[] = "https://lectavo.example/add-ons/";
constexpr char kEBooksPage[] = "https://lectavo.example/ebooks/";
constexpr char kForumPage[] = "https://lectavo.example/forum/";
constexpr char kSupportPage[] = "https://secure.lectavo.example/support";

// The test that separates a pack folder, whose version and language stand in a manifest, from a
// file that carries its own version block.
bool IsPackFolder(const std::string& path) {
  struct stat st;
  return stat(plat::JoinPath(path, "pack.xml").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Windows language ids of the three interface languages.
constexpr uint16_t kLangIdEnglish = 1033;
constexpr uint16_t kLangIdPolish = 1045;
constexpr uint16_t kLangIdRomanian = 1048;

// The system's language: the first of LC_ALL, LC_MESSAGES and LANG.
uint16_t SystemLanguageId() {
  // The first variable that is set and not empty decides, even for a language without a pack:
  // LC_ALL=de_DE gives English although LANG may say pl_PL.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    const std::string s = v;
    if (s.rfind("pl", 0) == 0) return kLangIdPolish;
    if (s.rfind("ro", 0) == 0) return kLangIdRomanian;
    return kLangIdEnglish;
  }
  return kLangIdEnglish;
}

std::u16string RegistryLanguage() {
  // An empty name stands for "no language recorded", and Load and GetUiLanguageId test for it.
  std::u16string name;
  plat::Registry::Default().GetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"language", name);
  return name;
}

// Splits a version text at commas when it has one, else at points.
void SplitVersion(const std::u16string& text, int out[4]) {
  // "2, 1, 0, 7" splits at its commas, and atoi skips the blanks before each number. A shorter
  // text such as "2.1" leaves the remaining elements untouched, so the caller must have zeroed
  // them.
  const std::string s = plat::U16ToUtf8(text);
  const char sep = s.find(',') != std::string::npos ? ',' : '.';
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t end = s.find(sep, pos);
    out[i] = std::atoi(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos).c_str());
    if (end == std::string::npos) break;
    pos = end + 1;
  }
}

}  // namespace

// ---- Built-in texts --------------------------------------------------------

std::u16string BuiltInString(int id) {
  switch (id) {
    case kBuiltInLoadErrorPolish:
      return u"Błąd ładowania wersji językowych.\nProszę ponownie zainstalować Lectavo!";
    case kBuiltInLoadErrorEnglish:
    case kBuiltInLoadErrorRomanian:
      return u"An error occurred while loading language settings.\nPlease try to reinstall Lectavo!";
    case kBuiltInCaptionPolish:
      return u"Błąd ładowania DLL";
    case kBuiltInCaptionEnglish:
    case kBuiltInCaptionRomanian:
      return u"Resource DLL Error";
  }
  return {};
}

void ShowLanguageLoadError(const char16_t* languageName) {
  // A null or unknown name gets the English texts.
  const std::u16string name = languageName ? languageName : u"";
  int caption = kBuiltInCaptionEnglish, text = kBuiltInLoadErrorEnglish;
  if (plat::EqualsNoCaseAscii(name, u"polish")) {
    caption = kBuiltInCaptionPolish;
    text = kBuiltInLoadErrorPolish;
  } else if (plat::EqualsNoCaseAscii(name, u"romanian")) {
    caption = kBuiltInCaptionRomanian;
    text = kBuiltInLoadErrorRomanian;
  }
  Prompter().Show(CPrompt::BuiltIn(text, caption, plat::MB_OK | plat::MB_ICONERROR));
}

// ---- Versions --------------------------------------------------------------

bool GetFileVersion(const char16_t* path, int out[4]) {
  // A null path asks for the version of the running program itself.
  const std::string native = path ? plat::ToNativePath(path) : plat::ProgramPath();
  if (IsPackFolder(native)) {
    LanguageManifest m;
    if (!ReadLanguageManifest(native, m)) return false;
    std::copy(m.version.begin(), m.version.end(), out);
    return true;
  }
  auto info = plat::GetFileVersion(native);
  if (!info || info->translations.empty()) return false;
  // One FileVersion string serves every translation of our version blocks.
  if (const std::u16string* v = info->Find("FileVersion")) SplitVersion(*v, out);
  return true;
}

int CompareVersions(const int a[4], const int b[4]) {
  for (int i = 0; i < 4; ++i) {
    if (a[i] < b[i]) return -1;
    if (a[i] > b[i]) return 1;
  }
  return 0;
}

// ---- Current pack ------------------------------------------------------------

void SetCurrentLanguagePack(const LanguagePack* pack) { g_pack.store(pack); }
const LanguagePack* CurrentLanguagePack() { return g_pack.load(); }

std::u16string LoadLanguageString(int id) {
  // The pointer is read once, so the null test and the lookup see the same pack.
  const LanguagePack* pack = g_pack.load();
  return pack ? pack->String(id) : std::u16string();
}

std::u16string GetUiLanguageCode() { return LoadLanguageString(kStringLanguageCode); }
// Without a pack the code is empty and the suffix is "_" alone.
std::u16string GetDefaultsSuffix() { return u"_" + GetUiLanguageCode(); }

// ---- LanguageResources -------------------------------------------------------

LanguageResources::LanguageResources(std::string programDir)
    : programDir_(programDir.empty() ? plat::ProgramDir() : std::move(programDir)) {}

LanguageResources::~LanguageResources() {
  // Withdraws the pointer before the pack goes with this object, but leaves it alone when a
  // different pack has been published since.
  if (g_pack.load() == pack_.get()) SetCurrentLanguagePack(nullptr);
}

void LanguageResources::GetLanguageDir(std::u16string& out) const {
  // The closing slash lets callers append a pack's name directly.
  out = plat::FromNativePath(plat::JoinPath(programDir_, "lang")) + u"/";
}

bool LanguageResources::IsVersionMatching(const char16_t* path) const {
  // Null has to be refused here, because GetFileVersion would take it for the program itself and
  // the versions would match.
  if (!path) return false;
  int mine[4] = {}, theirs[4] = {};
  return GetFileVersion(nullptr, mine) && GetFileVersion(path, theirs) && CompareVersions(mine, theirs) == 0;
}

uint16_t LanguageResources::GetTranslationLanguage(const char16_t* path) {
  // 0xFFFF reports a missing path, an unreadable manifest or a file without translations.
  if (!path) return 0xFFFF;
  const std::string native = plat::ToNativePath(path);
  if (IsPackFolder(native)) {
    LanguageManifest m;
    return ReadLanguageManifest(native, m) ? m.languageId : 0xFFFF;
  }
  auto info = plat::GetFileVersion(native);
  if (!info || info->translations.empty()) return 0xFFFF;
  // Where a file lists several translations, the last one counts.
  return info->translations.back().first;
}

uint16_t LanguageResources::GetUiLanguageId() const {
  const std::u16string name = RegistryLanguage();
  // 0 says that no language is recorded, as distinct from the 0xFFFF of a pack that cannot be
  // read.
  if (name.empty()) return 0;
  std::u16string dir;
  GetLanguageDir(dir);
  return GetTranslationLanguage((dir + name).c_str());
}

LanguagePack* LanguageResources::Load() {
  std::u16string name = RegistryLanguage();
  // On a first run the locale decides, and the choice is recorded so that later runs and the other
  // readers of the registry value agree with it. A failure to record is only logged; this run goes
  // on with the name.
  if (name.empty()) {
    const uint16_t system = SystemLanguageId();
    name = system == kLangIdPolish ? u"polish" : system == kLangIdRomanian ? u"romanian" : u"english";
    const plat::WinError e = plat::Registry::Default().SetString(plat::RegRoot::LocalMachine,
                                                                 kReaderRegistryKey, u"language", name);
    if (e != 0)
      plat::LogWarning("language pack",
                       "no language recorded; \"%s\" (from the locale) could not be recorded: error %u",
                       plat::U16ToUtf8(name).c_str(), unsigned(e));
    else
      plat::LogInfo("language pack", "no language recorded; \"%s\" taken from the locale and recorded",
                    plat::U16ToUtf8(name).c_str());
  }
  std::u16string dir;
  GetLanguageDir(dir);
  const std::u16string path = dir + name;
  // The name is appended to a path, so one with a slash is refused before anything is read: it
  // could lead out of the language folder.
  if (name.find(u'/') != std::u16string::npos || !IsVersionMatching(path.c_str())) {
    ShowLanguageLoadError(name.c_str());
    return nullptr;
  }
  std::string error;
  pack_ = LanguagePack::Open(plat::JoinPath(programDir_, "lang"), plat::U16ToUtf8(name), &error);
  // This failure goes to the log only; the box above is for a refused name or a version that does
  // not match.
  if (!pack_) {
    plat::LogError("language pack", "%s: %s", plat::U16ToUtf8(name).c_str(), error.c_str());
    return nullptr;
  }
  current_ = {pack_->String(kStringLanguageName), name};
  // Published only once the pack is open. The caller gets a borrowed pointer, as pack_ keeps the
  // ownership.
  SetCurrentLanguagePack(pack_.get());
  return pack_.get();
}

bool LanguageResources::ListLanguages(std::vector<FileNamePair>& out) {
  // The folder is scanned until a scan finds something; after that the kept list is returned, and
  // packs added later do not appear in it. An empty result is not remembered.
  if (!list_.empty()) {
    out = list_;
    return true;
  }
  const std::string langDir = plat::JoinPath(programDir_, "lang");
  std::error_code ec;
  std::filesystem::directory_iterator it(langDir, ec);
  // A language folder that cannot be read is a failure, while one without packs succeeds with an
  // empty list.
  if (ec) return false;
  std::vector<std::string> names;
  for (const auto& entry : it) {
    const std::string n = entry.path().filename().string();
    if (n != "common" && entry.is_directory(ec) && IsPackFolder(entry.path().string())) names.push_back(n);
  }
  // Directory iteration has no fixed order. The sort goes by folder name, not by the name shown to
  // the user.
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    LanguageManifest m;
    // A pack whose manifest cannot be read or has no name is left out.
    if (ReadLanguageManifest(plat::JoinPath(langDir, n), m) && !m.name.empty())
      list_.push_back({m.name, plat::Utf8ToU16(n)});
  }
  out = list_;
  return true;
}

// ---- Help and the add-ons page -------------------------------------------------

std::string HelpTopicPath(const std::string& programDir, const char16_t* topic) {
  static std::u16string helpFile;  // kept once known
  // While no pack supplies the name, each call tries again; once found it stays for the life of
  // the process, even if the pack changes.
  if (helpFile.empty()) helpFile = LoadLanguageString(kStringHelpFile);
  const std::string file = plat::JoinPath(programDir, plat::ToNativePath(helpFile));
  if (!topic) return file;
  // Topics are pages beside the help file.
  return plat::JoinPath(plat::DirName(file), plat::ToNativePath(topic));
}

void ShowHelpTopic(const char16_t* topic) {
  OpenWithDesktopOrTell(HelpTopicPath(plat::ProgramDir(), topic), "help");
}

// The language is the recorded name, so Polish gives an address ending in "?lang=polish".
std::string AddOnsPageAddress(const std::u16string& languageName) {
  return std::string(kAddOnsPage) + "?lang=" + plat::U16ToUtf8(languageName);
}

std::string EBooksPageAddress(const std::u16string& languageName) {
  // The page's address ends in "/", and the query follows a "/" of its own.
  return std::string(kEBooksPage) + "/?lang=" + plat::U16ToUtf8(languageName);
}

std::string ForumPageAddress(const std::u16string& languageName) {
  return std::string(kForumPage) + "?lang=" + plat::U16ToUtf8(languageName);
}

std::string SupportPageAddress(const std::u16string& languageName, const std::u16string& version,
                               const std::string& encodedOsVersion) {
  // Nothing is escaped here: the system's version must arrive already encoded, and the other two
  // values go in as they are.
  return std::string(kSupportPage) + "?lang=" + plat::U16ToUtf8(languageName) +
         "&version=" + plat::U16ToUtf8(version) + "&os_version=" + encodedOsVersion;
}

// This is the name in the registry, not that of the loaded pack, and it is empty when none is
// recorded.
std::u16string InterfaceLanguageName() { return RegistryLanguage(); }

void OpenAddOnsPage() { OpenWithDesktopOrTell(AddOnsPageAddress(RegistryLanguage()), "add-ons page"); }
