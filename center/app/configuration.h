// The control center's settings and self-description: its two flags under its
// own key of the registry store, the resource profile, the interface language
// shared with the reader, the start at logon (an XDG autostart entry), and the
// user agent it shows the update service (its version, its profile and the
// operating system it runs on).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "center/app/framework/version.h"
#include "platform/string_table.h"

namespace plat {
class Registry;
}

namespace center {

// Keys of the registry store (HKLM), and the value names kept there.
inline constexpr char16_t kFamilyKeyPath[] = u"SOFTWARE\\Kalemo";
inline constexpr char16_t kCenterKeyPath[] = u"SOFTWARE\\Kalemo\\Kalemo RerizadOdizuz";
inline constexpr char16_t kFirstRunValue[] = u"FirstRun";
inline constexpr char16_t kAutoUpdateChecksValue[] = u"AutoUpdateChecksEnabled";
inline constexpr char16_t kProfileValue[] = u"Profile";
inline constexpr char16_t kLanguageValue[] = u"language";
// What the reader reads to find the control center: its program file and
// version.
inline constexpr char16_t kInstallDirValue[] = u"install_dir";
inline constexpr char16_t kInstalledVersionValue[] = u"version";

// The longest string value read, terminator included.
inline constexpr size_t kMaxStringValueChars = 256;

// Own identity: the product code and version the update client names.
std::u16string GetOwnProductCode();
VersionNumber GetOwnVersion();

// Profiles. The two full ones run the whole control center; any other runs
// the updates-only mode.
inline constexpr char16_t kProfileKalemo[] = u"Kalemo";
inline constexpr char16_t kProfileLectavo[] = u"Lectavo";
inline constexpr char16_t kProfileOstrel[] = u"Ostrel";
inline constexpr char16_t kProfileNone[] = u"None";

// Language ids the stored language names stand for.
inline constexpr uint16_t kLangPolish = plat::kLangPolish;
inline constexpr uint16_t kLangEnglish = plat::kLangEnglishUs;
inline constexpr uint16_t kLangRomanian = plat::kLangRomanian;
inline constexpr uint16_t kLangJapanese = plat::kLangJapanese;

// Creates the family key and the control center's key when missing. False
// when the store cannot hold them.
bool OpenRerizadOdizuzKey(plat::Registry& registry);

// A string value by the control center's rules: REG_SZ or REG_EXPAND_SZ that
// fits kMaxStringValueChars with its terminator. False otherwise.
bool ReadStringValue(plat::Registry& registry, std::u16string_view key, std::u16string_view name,
                     std::u16string& out);

class ApplicationConfiguration {
 public:
  // Reads both flags (missing or other than REG_DWORD 0 reads as true) and
  // then marks the first start as done.
  static std::shared_ptr<ApplicationConfiguration> load(plat::Registry& registry);

  // The FirstRun state as read by load().
  bool firstRun() const { return firstRun_; }
  bool autoUpdateChecksEnabled() const { return autoUpdateChecks_; }
  // Stores the flag; the flag changes only when the store took it.
  void setAutoUpdateChecksEnabled(bool enabled);

 private:
  ApplicationConfiguration(plat::Registry& registry, bool firstRun, bool autoUpdateChecks)
      : registry_(&registry), firstRun_(firstRun), autoUpdateChecks_(autoUpdateChecks) {}

  plat::Registry* registry_;
  bool firstRun_;
  bool autoUpdateChecks_;
};

// The profile stored under the control center's key, in the spelling of the
// known names when it is one of them (case ignored), else as stored; a
// missing, unreadable or empty value gives "Kalemo".
std::u16string ReadProfile(plat::Registry& registry);
// The interface language stored under the family key (exact names
// "polish", "english", "romanian", "japanese"); anything else gives 1033.
uint16_t ReadLanguage(plat::Registry& registry);
// Stores "polish" for 1045, "english" for 1033, empty text for any other id.
// The family key must exist. Throws std::runtime_error when the write fails.
void WriteLanguage(plat::Registry& registry, uint16_t langId);

// Records the program file and the version where the reader looks for the
// control center. False when the store cannot take them.
bool PublishInstallation(plat::Registry& registry, const std::u16string& programFile);

// ---- Start at logon --------------------------------------------------------
//
// An XDG autostart entry named after the control center whose Exec line is
// the quoted program file followed by --action=run-stealth or
// --action=run-silent.

enum AutorunMode { kAutorunNone = 0, kAutorunStealth = 1, kAutorunSilent = 2 };

// $XDG_CONFIG_HOME/autostart (XDG_CONFIG_HOME defaults to ~/.config).
std::string AutostartFolder();
std::string AutostartEntryPath();

// One argument of an Exec line as the desktop-entry format quotes it
// (before the string escapes of the file): in double quotes with ", `, $ and
// \ escaped by a backslash; % doubled.
std::u16string QuoteExecArgument(std::u16string_view argument);

// True with the mode when there is no entry (mode 0) or an entry of this
// program's form (path and action compared without regard to case); false
// when the entry cannot be read or belongs to another program or action.
bool GetAutorun(AutorunMode& mode);
// Mode 0 removes the entry (none is no error); 1 and 2 write it. False when
// that fails.
bool SetAutorun(AutorunMode mode);
// The default start at logon (run-silent), written only on the first start
// or over an entry that is not of this program's form: an entry the user
// removed stays removed.
void ApplyDefaultAutorun(bool firstRun);

// ---- Self-description ------------------------------------------------------

// The operating system in one line: the distribution's name and version from
// os-release, the word size from the machine name and the kernel's release,
// such as "Debian GNU/Linux 12 (bookworm), 64-bit, Linux 6.1.0-13-amd64".
// Control characters and non-ASCII characters become "?" so that the text is
// safe in a header. "Unknown Linux Platform" when nothing is known.
std::u16string DescribeOperatingSystem(std::string_view osRelease, std::string_view kernelName,
                                       std::string_view kernelRelease, std::string_view machine);
// The same from /etc/os-release (else /usr/lib/os-release) and uname.
std::u16string DescribeOperatingSystem();
// Computed once per process.
const std::u16string& GetOperatingSystemDescription();

// "KalemoCenter/1.0.5.0/<profile>/(<system>)".
std::u16string BuildUserAgent(std::u16string_view profile);
// The profile the user agent names: the one the application selected
// ("Kalemo" until it has).
void SetSelectedProfile(const std::u16string& profile);
std::u16string SelectedProfile();
// Computed once per process, on its first call (after the profile is
// selected).
const std::u16string& GetUserAgent();

}  // namespace center
