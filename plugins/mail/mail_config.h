// The configuration file "PostolanCfg.xml" in the user's settings folder
// ($XDG_CONFIG_HOME/Lectavo/): the check period, the error-popup switch,
// the next account id, every account (passwords scrambled) and the unique
// ids of the messages already seen. The registry store keeps, under HKCU
// "SOFTWARE\tarn\Lectavo\Postolan", the mark that the plug-in ran before
// and the scramble key "hash".
//
// The file is read once at start and written once at the end, whole and
// atomically, readable by the user only. A file that cannot be parsed is
// kept aside as "PostolanCfg.xml.bad" before anything replaces it.
#pragma once

#include <string>

#include "plugins/mail/mail_account.h"

namespace plat {
class Registry;
}

namespace postolan {

inline constexpr char16_t kPostolanKey[] = u"SOFTWARE\\tarn\\Lectavo\\Postolan";
inline constexpr char16_t kHashValue[] = u"hash";
inline constexpr char kConfigFileName[] = "PostolanCfg.xml";
inline constexpr char kBadSuffix[] = ".bad";

// $XDG_CONFIG_HOME/Lectavo/PostolanCfg.xml.
std::string DefaultConfigPath();

// The document's bytes for `settings`, passwords scrambled with `key`.
std::string WriteConfigDocument(const MailSettings& settings, const std::u16string& key);
// Reads a document into `settings` (which keeps what the document lacks);
// false when it is not well-formed XML.
bool ReadConfigDocument(const std::string& bytes, const std::u16string& key, MailSettings& settings);

// Renames `path` to path + ".bad" (or path + ".N.bad" when that is taken);
// the name used, empty when nothing could be moved.
std::string KeepAside(const std::string& path);

class MailConfigStore {
 public:
  explicit MailConfigStore(std::string path = DefaultConfigPath(), plat::Registry* registry = nullptr);

  // Fills `settings`; true when the file was read. False on a first run
  // (the registry key was missing: it is created with a new key, and an
  // existing file is kept aside unread) and when the file is missing or
  // damaged or cannot be read whole (kept aside); the settings then hold the
  // defaults.
  bool Load(MailSettings& settings);
  // Writes the whole file; false (with `error`) when it could not be written,
  // or when Load found a file it could not take and could not keep aside.
  bool Save(const MailSettings& settings, std::string* error = nullptr);

  const std::string& Path() const { return path_; }

 private:
  // The scramble key from the registry store; a missing or short one is
  // replaced by a new key (`renewed` tells).
  std::u16string Key(bool* renewed);

  std::string path_;
  plat::Registry& registry_;
  bool mustNotSave_ = false;
};

}  // namespace postolan
