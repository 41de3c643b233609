/*
 * Reads a language folder into memory and answers text and file lookups from it.
 * LanguagePack::Open checks the name, reads pack.xml through ReadLanguageManifest and then loads
 * strings.tsv under the language id found there, so the manifest has to come first. It also adds
 * the English strings to the same table and builds the list of folders that FilePath searches. A
 * failure in the pack's own manifest or strings gives null and a reason, while the English strings
 * and the fallback folders are optional.
 */
#include "reader/core/language_pack.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"

namespace {

constexpr size_t kMaxStringTable = 8 << 20;

// True for a folder as well as a file; Open needs this for the fallback folders and FilePath for
// assets.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// "1.5.1.0" or "1, 5, 1, 0" into four numbers.
std::array<int, 4> ParseVersion(const std::u16string& text) {
  // Starts as four zeros, so "1.5" gives 1, 5, 0, 0; numbers past the fourth are ignored.
  std::array<int, 4> v{};
  std::string s = plat::U16ToUtf8(text);
  const char sep = s.find(',') != std::string::npos ? ',' : '.';
  size_t pos = 0;
  for (int i = 0; i < 4 && pos <= s.size(); ++i) {
    const size_t end = s.find(sep, pos);
    // atoi skips leading blanks, so the piece " 5" of "1, 5, 1, 0" reads as 5.
    v[i] = std::atoi(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos).c_str());
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return v;
}

// Works on UTF-8 bytes before the conversion, which is possible because a backslash byte cannot
// occur inside a multi-byte character. A backslash before a character other than n, t or r yields
// that character; one at the very end is kept.
std::u16string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char n = text[++i];
      out.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n);
    } else {
      out.push_back(text[i]);
    }
  }
  return plat::Utf8ToU16(out);
}

// Adds the pack's strings.tsv to `out` as the texts of `language`.
bool LoadStrings(const std::string& dir, uint16_t language, plat::StringTable& out, std::string* error) {
  const std::string path = plat::JoinPath(dir, "strings.tsv");
  std::string text;
  if (!plat::ReadWholeFile(path, text, kMaxStringTable, error)) return false;
  std::vector<int> bad;
  for (auto& [id, string] : ParseStringTable(text, &bad)) out.Add(language, id, std::move(string));
  // Malformed lines are logged and do not fail the load.
  for (int line : bad)
    plat::LogWarning("language pack", "%s:%d: not a string line, skipped", path.c_str(), line);
  return true;
}

}  // namespace

std::unordered_map<int, std::u16string> ParseStringTable(const std::string& text,
                                                         std::vector<int>* badLines) {
  std::unordered_map<int, std::u16string> table;
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so the number matches the line in the
    // file.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    char* numEnd = nullptr;
    const std::string idText(line.substr(0, tab));
    const long id = std::strtol(idText.c_str(), &numEnd, 10);
    // Without a tab, idText holds the whole line; with "12x", strtol stops at the x. Both are
    // reported as bad.
    if (tab == std::string_view::npos || idText.empty() || *numEnd != '\0' || id < 0 || id > 65535) {
      if (badLines) badLines->push_back(lineNo);
      continue;
    }
    // A repeated id replaces the earlier text. The split is at the first tab, so further tabs
    // belong to the text.
    table[static_cast<int>(id)] = Unescape(line.substr(tab + 1));
  }
  return table;
}

bool ReadLanguageManifest(const std::string& packDir, LanguageManifest& out, std::string* error) {
  XmlConfig doc;
  const std::string path = plat::JoinPath(packDir, "pack.xml");
  if (!doc.Load(plat::Utf8ToU16(path))) {
    if (error)
      *error = path + ": " + (doc.ErrorText().empty() ? "cannot be read" : plat::U16ToUtf8(doc.ErrorText()));
    return false;
  }
  XmlConfigElement root = doc.GetRoot(u"pack");
  std::u16string version;
  int language = 0, codePage = 0;
  // Version and language are mandatory, and `out` is not touched until both are found. The code
  // page and the texts read below are optional, so their results are ignored.
  if (!root.IsValid() || !root.GetString(u"version", &version) || !root.GetInt(u"language", &language)) {
    if (error) *error = path + ": a pack needs a version and a language";
    return false;
  }
  root.GetInt(u"codepage", &codePage);
  out.version = ParseVersion(version);
  out.languageId = static_cast<uint16_t>(language);
  out.codePage = static_cast<uint16_t>(codePage);
  root.GetString(u"name", &out.name);
  root.GetString(u"code", &out.code);
  root.GetString(u"help", &out.help);
  return true;
}

std::unique_ptr<LanguagePack> LanguagePack::Open(const std::string& langDir, const std::string& name,
                                                 std::string* error) {
  // The name becomes one folder directly under langDir, so it is checked before a path is built
  // from it.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    if (error) *error = "not a language name: " + name;
    return nullptr;
  }
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<LanguagePack> pack(new LanguagePack());
  pack->name_ = name;
  pack->dir_ = plat::JoinPath(langDir, name);
  if (!ReadLanguageManifest(pack->dir_, pack->manifest_, error)) return nullptr;
  pack->strings_ = plat::StringTable("language pack " + name);
  if (!LoadStrings(pack->dir_, pack->manifest_.languageId, pack->strings_, error)) return nullptr;
  // A pack that is itself US English skips this step, since both files would fill the same
  // language in the table. The null error argument and the unused result let the pack open even if
  // the English strings fail to load.
  const std::string english = plat::JoinPath(langDir, "english");
  // The English pack's strings stand behind the pack's, as US English.
  if (name != "english" && pack->manifest_.languageId != plat::kLangEnglishUs && Exists(english))
    LoadStrings(english, plat::kLangEnglishUs, pack->strings_, nullptr);
  // For "polish" the order is polish, common, english. The name test below keeps a pack from being
  // listed twice.
  pack->chain_.push_back(pack->dir_);
  for (const char* fallback : {"common", "english"}) {
    const std::string dir = plat::JoinPath(langDir, fallback);
    if (name != fallback && Exists(dir)) pack->chain_.push_back(dir);
  }
  return pack;
}

bool LanguagePack::HasString(int id) const {
  // These ids are answered before the table is asked, just as in String, so an entry for them in
  // strings.tsv affects neither method.
  switch (id) {
    case kStringLanguageName:
      return !manifest_.name.empty();
    case kStringHelpFile:
      return !manifest_.help.empty();
    case kStringLanguageCode:
      return !manifest_.code.empty();
  }
  return strings_.Find(id, manifest_.languageId) || strings_.Find(id, plat::kLangEnglishUs);
}

std::u16string LanguagePack::String(int id) const {
  switch (id) {
    case kStringLanguageName:
      return manifest_.name;
    case kStringHelpFile:
      return manifest_.help;
    case kStringLanguageCode:
      return manifest_.code;
  }
  return strings_.Text(id, manifest_.languageId);
}

// The first match wins, so a file in the pack hides one of the same name in "common" or "english".
// Two dots in a row are refused anywhere in the name, even in "a..b".
std::string LanguagePack::FilePath(const std::string& relative) const {
  if (relative.empty() || relative[0] == '/' || relative.find("..") != std::string::npos) return {};
  for (const auto& dir : chain_) {
    const std::string path = plat::JoinPath(dir, relative);
    if (Exists(path)) return path;
  }
  return {};
}

// The extension carries its own dot: "wave", 7 and ".wav" ask for "wave/7.wav".
std::string LanguagePack::AssetPath(const std::string& kind, int id, const std::string& extension) const {
  return FilePath(plat::JoinPath(kind, std::to_string(id) + extension));
}
