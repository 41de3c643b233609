/*
 * Keeps the center's small persistent state and turns it into values the rest of the program can
 * use. Flags, profile, language and installation record go through the registry store, where a
 * missing or unusable value falls back to a default instead of an error. Start at logon is a
 * desktop entry file: the writer quotes the program path and then escapes the whole line, and the
 * reader undoes only the escapes and compares the quoted form. The user agent is built from the
 * version, the selected profile and the system description, and is then fixed for the process, so
 * the profile must be selected before it is first asked for. One mutex guards the selected profile
 * and the system description.
 */
#include "center/app/configuration.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "center/app/framework/path.h"
#include "center/app/framework/text.h"
#include "center/app/update/server_communicator.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace center {

namespace {

using plat::RegRoot;

// Each row has room for seven characters and the terminator, exactly what "Lectavo" needs; a
// longer name will not compile until the width is raised.
constexpr char16_t kProfileNames[][8] = {u"Kalemo", u"Lectavo", u"Ostrel", u"None"};

// One row serves both directions: ReadLanguage() goes from name to id, WriteLanguage() from id to
// name. A row with `written` false would still be read, but its id would be stored as empty text.
struct LanguageName {
  const char16_t* name;
  uint16_t langId;
  bool written;
};
// Every language the center offers is written by its name: an empty value
// would read back as English, here and in every program that reads it.
constexpr LanguageName kLanguageNames[] = {
    {u"polish", kLangPolish, true},
    {u"english", kLangEnglish, true},
    {u"romanian", kLangRomanian, true},
    {u"japanese", kLangJapanese, true},
};

// The autostart entry: its file name and the action option's prefix.
constexpr char kAutostartFileName[] = "Kalemo RerizadOdizuz.desktop";
constexpr char16_t kEntryName[] = u"Kalemo RerizadOdizuz";
// The leading space separates the option from the quoted program path. GetAutorun() compares it as
// part of the prefix, so an entry with two spaces there is not recognized.
constexpr char16_t kActionPrefix[] = u" --action=";
// Both action names must stay in lower case, because GetAutorun() compares them with a lower-cased
// Exec line.
constexpr char16_t kRunStealth[] = u"run-stealth";
constexpr char16_t kRunSilent[] = u"run-silent";
// An autostart entry is a few lines: a larger file is no entry of ours and is
// not read (one of gigabytes would hold every start for seconds).
constexpr size_t kMaxAutostartEntryBytes = 64 * 1024;

constexpr char16_t kUnknownPlatform[] = u"Unknown Linux Platform";

// True when the value is REG_DWORD 0.
bool IsDWordZero(plat::Registry& registry, std::u16string_view name) {
  plat::RegValue value;
  if (registry.GetValue(RegRoot::LocalMachine, kCenterKeyPath, name, value) != plat::ERROR_SUCCESS)
    return false;
  // A value of another type does not count as zero, so a flag stored as the string "0" still reads
  // as true in load().
  return value.type == plat::REG_DWORD && value.dword == 0;
}

// A desktop entry's string escapes undone: \s, \n, \t, \r and \\.
std::u16string UnescapeDesktopString(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != u'\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case u's':
        out += u' ';
        break;
      case u'n':
        out += u'\n';
        break;
      case u't':
        out += u'\t';
        break;
      case u'r':
        out += u'\r';
        break;
      case u'\\':
        out += u'\\';
        break;
      default:
        // An unknown escape keeps its backslash, so \$ stays \$.
        out += u'\\';
        out += text[i];
    }
  }
  return out;
}

// Counterpart of UnescapeDesktopString() for the text SetAutorun() writes. Spaces stay plain: the
// parser strips them only at the start of a value, and the Exec value starts with a quote.
std::u16string EscapeDesktopString(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    switch (c) {
      case u'\\':
        out += u"\\\\";
        break;
      case u'\n':
        out += u"\\n";
        break;
      case u'\t':
        out += u"\\t";
        break;
      case u'\r':
        out += u"\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// What an autostart entry says, as far as this program reads it.
struct AutostartEntry {
  bool hasGroup = false;
  std::optional<std::u16string> exec;
  bool disabled = false;  // Hidden=true or X-GNOME-Autostart-enabled=false
};

// Reads line by line and takes keys only from the [Desktop Entry] group, so an Exec line of
// another group in the same file is ignored. The first Exec line wins, while a single disabling
// key is enough to set `disabled`, wherever it stands in the group.
AutostartEntry ParseAutostartEntry(const std::string& bytes) {
  AutostartEntry entry;
  std::istringstream in(bytes);
  std::string line;
  bool inGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == "[Desktop Entry]";
      entry.hasGroup = entry.hasGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (key == "Exec" && !entry.exec) entry.exec = UnescapeDesktopString(plat::Utf8ToU16(value));
    if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
      entry.disabled = true;
  }
  return entry;
}

// "KEY=value" lines of os-release, with the shell quoting of the value undone.
std::string OsReleaseValue(std::string_view text, std::string_view key) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // The length test comes first because it makes line[key.size()] a valid index. The "=" test
    // keeps a key from matching a longer one: VERSION does not match "VERSION_ID=12".
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
    std::string_view raw = line.substr(key.size() + 1);
    std::string value;
    char quote = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (quote == 0 && (c == '"' || c == '\'')) {
        quote = c;
      } else if (quote != 0 && c == quote) {
        // A closing quote ends only the quoted stretch, not the value; text after it is still
        // appended.
        quote = 0;
      } else if (c == '\\' && quote != '\'' && i + 1 < raw.size()) {
        value += raw[++i];
      } else {
        value += c;
      }
    }
    return value;
  }
  return {};
}

// Control and non-ASCII characters become "?".
std::u16string HeaderSafe(std::string_view text) {
  // Replacement works on UTF-16 units, so a character that takes a surrogate pair becomes two
  // question marks.
  std::u16string out = plat::Utf8ToU16(text);
  for (char16_t& c : out)
    if (c < 0x20 || c >= 0x7F) c = u'?';
  return out;
}

// The search for "64" must come before the "arm" prefix test, or "arm64" would be called 32-bit.
// An unknown machine gives an empty text, which the description leaves out.
std::string WordSize(std::string_view machine) {
  if (machine.find("64") != std::string_view::npos || machine == "s390x") return "64-bit";
  // The length test also protects substr(2), which throws on a name shorter than two characters.
  const bool x86 = machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86";
  if (x86 || machine.substr(0, 3) == "arm" || machine == "mips" || machine == "ppc") return "32-bit";
  return {};
}

std::mutex& DescriptionLock() {
  static std::mutex lock;
  return lock;
}

// Hands out a bare reference, so callers must hold DescriptionLock() for as long as they use it.
std::u16string& SelectedProfileStorage() {
  static std::u16string profile = kProfileKalemo;
  return profile;
}

}  // namespace

std::u16string GetOwnProductCode() { return kCenterProductCode; }
VersionNumber GetOwnVersion() { return kCenterVersion; }

// Creates the parent key first and stops at the first failure. Both the loading and the storing of
// the flags go through here, so a key deleted while the program runs is made again by the next
// store.
bool OpenRerizadOdizuzKey(plat::Registry& registry) {
  return registry.CreateKey(RegRoot::LocalMachine, kFamilyKeyPath) == plat::ERROR_SUCCESS &&
         registry.CreateKey(RegRoot::LocalMachine, kCenterKeyPath) == plat::ERROR_SUCCESS;
}

bool ReadStringValue(plat::Registry& registry, std::u16string_view key, std::u16string_view name,
                     std::u16string& out) {
  plat::RegValue value;
  if (registry.GetValue(RegRoot::LocalMachine, key, name, value) != plat::ERROR_SUCCESS) return false;
  if (value.type != plat::REG_SZ && value.type != plat::REG_EXPAND_SZ) return false;
  // The terminator counts towards the limit of 256: a text of 255 characters is accepted, one of
  // 256 is refused. On any refusal `out` keeps its former content.
  if (value.text.size() + 1 > kMaxStringValueChars) return false;
  out = value.text;
  return true;
}

// When the keys cannot be opened, both flags stay true and nothing is marked, so the next start
// counts as a first one again.
std::shared_ptr<ApplicationConfiguration> ApplicationConfiguration::load(plat::Registry& registry) {
  bool firstRun = true;
  bool autoUpdateChecks = true;
  if (OpenRerizadOdizuzKey(registry)) {
    firstRun = !IsDWordZero(registry, kFirstRunValue);
    autoUpdateChecks = !IsDWordZero(registry, kAutoUpdateChecksValue);
    // Must follow the reading of the flag above; written earlier, it would make every start look
    // like a later one.
    registry.SetDWord(RegRoot::LocalMachine, kCenterKeyPath, kFirstRunValue, 0);
  }
  // The constructor is private, so std::make_shared cannot reach it. The object keeps a plain
  // pointer to the registry, which must outlive it.
  return std::shared_ptr<ApplicationConfiguration>(
      new ApplicationConfiguration(registry, firstRun, autoUpdateChecks));
}

void ApplicationConfiguration::setAutoUpdateChecksEnabled(bool enabled) {
  if (!OpenRerizadOdizuzKey(*registry_)) return;
  if (registry_->SetDWord(RegRoot::LocalMachine, kCenterKeyPath, kAutoUpdateChecksValue, enabled ? 1 : 0) ==
      plat::ERROR_SUCCESS)
    autoUpdateChecks_ = enabled;
}

std::u16string ReadProfile(plat::Registry& registry) {
  std::u16string value;
  if (!ReadStringValue(registry, kCenterKeyPath, kProfileValue, value) || value.empty())
    return kProfileKalemo;
  // Returns the table's spelling, so a stored "OSTREL" comes back as "Ostrel" and callers can
  // compare exactly.
  for (const char16_t* name : kProfileNames)
    if (plat::EqualsNoCaseAscii(value, name)) return name;
  return value;
}

uint16_t ReadLanguage(plat::Registry& registry) {
  std::u16string value;
  if (!ReadStringValue(registry, kFamilyKeyPath, kLanguageValue, value)) return kLangEnglish;
  for (const LanguageName& language : kLanguageNames)
    if (value == language.name) return language.langId;
  return kLangEnglish;
}

void WriteLanguage(plat::Registry& registry, uint16_t langId) {
  // Stays empty for an id outside the table; that empty text is stored, and ReadLanguage() then
  // answers English.
  std::u16string text;
  for (const LanguageName& language : kLanguageNames)
    if (language.written && language.langId == langId) text = language.name;
  if (!registry.KeyExists(RegRoot::LocalMachine, kFamilyKeyPath))
    throw std::runtime_error("CRegKey::Open() failed");
  if (registry.SetString(RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, text) != plat::ERROR_SUCCESS)
    throw std::runtime_error("CRegKey::SetStringValue() failed");
}

// Writes a value only when it is missing or differs, so a start with nothing changed leaves the
// store untouched.
bool PublishInstallation(plat::Registry& registry, const std::u16string& programFile) {
  const std::u16string version = GetOwnVersion().toString(4);
  std::u16string stored;
  bool ok = true;
  if (registry.GetString(RegRoot::LocalMachine, kCenterKeyPath, kInstallDirValue, stored) !=
          plat::ERROR_SUCCESS ||
      stored != programFile)
    ok = registry.SetString(RegRoot::LocalMachine, kCenterKeyPath, kInstallDirValue, programFile) ==
         plat::ERROR_SUCCESS;
  if (registry.GetString(RegRoot::LocalMachine, kCenterKeyPath, kInstalledVersionValue, stored) !=
          plat::ERROR_SUCCESS ||
      stored != version)
    ok = registry.SetString(RegRoot::LocalMachine, kCenterKeyPath, kInstalledVersionValue, version) ==
             plat::ERROR_SUCCESS &&
         ok;
  return ok;
}

// ---- Start at logon --------------------------------------------------------

std::string AutostartFolder() {
  const std::string base = plat::GetKnownFolder(plat::KnownFolder::AppData);
  // Without a base folder the result is empty rather than "/autostart", and the functions below
  // treat an empty path as failure.
  return base.empty() ? std::string() : base + "/autostart";
}

std::string AutostartEntryPath() {
  const std::string folder = AutostartFolder();
  return folder.empty() ? std::string() : folder + "/" + kAutostartFileName;
}

// For the path /opt/a$b this gives "/opt/a\$b" in its quotes; EscapeDesktopString() then doubles
// the backslash for the file. The two layers must be applied in that order, since the reader
// removes the outer one first.
std::u16string QuoteExecArgument(std::u16string_view argument) {
  std::u16string out = u"\"";
  for (char16_t c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
    if (c == u'%') out += u'%';
    out += c;
  }
  return out + u"\"";
}

bool GetAutorun(AutorunMode& mode) {
  mode = kAutorunNone;
  const std::string path = AutostartEntryPath();
  if (path.empty()) return false;
  // Only a regular file is read (a FIFO there would block the start), and
  // only up to the bound.
  std::string bytes;
  // Cleared so that an ENOENT left by an earlier call cannot pass for a missing entry when the
  // read fails for another reason.
  errno = 0;
  if (!plat::ReadWholeFile(path, bytes, kMaxAutostartEntryBytes)) return errno == ENOENT;
  const AutostartEntry entry = ParseAutostartEntry(bytes);
  if (!entry.hasGroup || !entry.exec) return false;
  // A disabled entry reports mode 0 before its command is looked at, so on later starts
  // ApplyDefaultAutorun() leaves it alone.
  if (entry.disabled) return true;
  const std::u16string value = ToLowerCopy(*entry.exec);
  // The expected start of the line is built with the same quoting SetAutorun() uses, so a command
  // naming this program without quotes does not match.
  const std::u16string prefix = QuoteExecArgument(ToLowerCopy(GetProgramFileText())) + kActionPrefix;
  if (value.compare(0, prefix.size(), prefix) != 0) return false;
  // Whatever follows the prefix must be exactly one action name; a further option after it makes
  // the entry a foreign one.
  const std::u16string rest = value.substr(prefix.size());
  if (rest == kRunSilent) {
    mode = kAutorunSilent;
    return true;
  }
  if (rest == kRunStealth) {
    mode = kAutorunStealth;
    return true;
  }
  return false;
}

bool SetAutorun(AutorunMode mode) {
  const std::string path = AutostartEntryPath();
  if (path.empty()) return false;
  if (mode == kAutorunNone) {
    std::error_code ec;
    // Removing a file that does not exist sets no error code, so this case counts as success.
    std::filesystem::remove(path, ec);
    return !ec;
  }
  if (mode != kAutorunStealth && mode != kAutorunSilent) return false;
  const std::u16string exec = QuoteExecArgument(GetProgramFileText()) + kActionPrefix +
                              (mode == kAutorunStealth ? kRunStealth : kRunSilent);
  std::error_code ec;
  std::filesystem::create_directories(AutostartFolder(), ec);
  if (ec) return false;
  const std::string text = "[Desktop Entry]\nType=Application\nName=" + plat::U16ToUtf8(kEntryName) +
                           "\nExec=" + plat::U16ToUtf8(EscapeDesktopString(exec)) + "\nTerminal=false\n";
  return plat::WriteFileAtomic(path, text);
}

void ApplyDefaultAutorun(bool firstRun) {
  AutorunMode mode;
  // GetAutorun() sets `mode` even when it fails. On a first start an existing stealth entry is
  // kept and a missing one is written; on later starts only an unrecognized entry is replaced.
  if (!GetAutorun(mode) || (firstRun && mode == kAutorunNone)) SetAutorun(kAutorunSilent);
}

// ---- Self-description ------------------------------------------------------

std::u16string DescribeOperatingSystem(std::string_view osRelease, std::string_view kernelName,
                                       std::string_view kernelRelease, std::string_view machine) {
  std::string system = OsReleaseValue(osRelease, "PRETTY_NAME");
  if (system.empty()) {
    system = OsReleaseValue(osRelease, "NAME");
    const std::string version = OsReleaseValue(osRelease, "VERSION");
    if (!system.empty() && !version.empty()) system += " " + version;
  }
  std::string text = system;
  auto append = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += ", ";
    text += part;
  };
  // The machine name alone does not count as knowing the system: with neither a distribution nor a
  // kernel name the word size is left out and the fallback text is returned.
  if (!text.empty() || !kernelName.empty()) append(WordSize(machine));
  if (!kernelName.empty()) {
    std::string kernel(kernelName);
    if (!kernelRelease.empty()) kernel += " " + std::string(kernelRelease);
    append(kernel);
  }
  return text.empty() ? std::u16string(kUnknownPlatform) : HeaderSafe(text);
}

std::u16string DescribeOperatingSystem() {
  std::string osRelease;
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path, std::ios::binary);
    // The first file that opens is used, even if it is empty; the second is not consulted then.
    if (!in) continue;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    osRelease = bytes.str();
    break;
  }
  struct utsname names {};
  // If uname fails, the line consists of the distribution's name alone, without word size or
  // kernel.
  if (uname(&names) != 0) return DescribeOperatingSystem(osRelease, {}, {}, {});
  return DescribeOperatingSystem(osRelease, names.sysname, names.release, names.machine);
}

const std::u16string& GetOperatingSystemDescription() {
  // Held while the text is first computed. The mutex is not recursive, so
  // DescribeOperatingSystem() must not call anything that takes it, such as SelectedProfile().
  std::lock_guard<std::mutex> guard(DescriptionLock());
  static const std::u16string description = DescribeOperatingSystem();
  return description;
}

std::u16string BuildUserAgent(std::u16string_view profile) {
  // The profile may be any text found in the store, so it is cleaned here; the system description
  // already was.
  return u"KalemoCenter/" + GetOwnVersion().toString(4) + u"/" + HeaderSafe(plat::U16ToUtf8(profile)) +
         u"/(" + GetOperatingSystemDescription() + u")";
}

void SetSelectedProfile(const std::u16string& profile) {
  std::lock_guard<std::mutex> guard(DescriptionLock());
  SelectedProfileStorage() = profile;
}

// Returns a copy, because a reference would be read after the lock is released.
std::u16string SelectedProfile() {
  std::lock_guard<std::mutex> guard(DescriptionLock());
  return SelectedProfileStorage();
}

const std::u16string& GetUserAgent() {
  // SelectedProfile() releases the lock before BuildUserAgent() runs, which takes it again for the
  // system description. A profile selected after this first call no longer changes the text.
  static const std::u16string userAgent = BuildUserAgent(SelectedProfile());
  return userAgent;
}

}  // namespace center
