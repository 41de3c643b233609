/*
 * Converts the mail settings to and from an XML document and moves that document between memory
 * and disk. Load looks for the registry key, then the scramble key, then the file, and fills the
 * caller's settings only after a whole document has parsed. Save scrambles the passwords under the
 * key the registry holds at that moment, so file and registry belong together. The two share
 * mustNotSave_: Load sets it when a file it could not use could not be moved away either, and Save
 * then refuses to write. Load therefore has to run before Save on the same store.
 */
#include "plugins/mail/mail_config.h"

#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <set>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/xml/guarded_parse.h"
#include "plugins/mail/mail_texts.h"
#include "plugins/mail/scramble.h"

namespace postolan {
namespace {

constexpr char kRoot[] = "POSTOLAN";
// Files hold passwords: the user alone reads them.
constexpr mode_t kFileMode = 0600;
constexpr size_t kMaxConfigBytes = size_t(64) << 20;

// A signed decimal at the start of `text`; false (value unchanged) when
// there is none.
bool ReadDecimal(const char* text, int64_t* value) {
  // Attribute returns null for a missing attribute, so a missing one and one without digits end
  // the same way: false, value untouched.
  if (!text) return false;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // Tested after each digit, so v is at most 2^40 (1,099,511,627,776) before it is multiplied by
    // 10 and cannot overflow 64 bits. A longer number counts as no number.
    if (v > int64_t(1) << 40) return false;
  }
  *value = negative ? -v : v;
  // Text after the digits is ignored: "15 min" gives 15.
  return true;
}

// On false the target keeps its value, which is how a field's default survives a missing
// attribute.
bool ReadInt(const TiXmlElement* e, const char* name, int32_t* out) {
  int64_t v = 0;
  if (!ReadDecimal(e->Attribute(name), &v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Just the number 1 means true; 0, 2 or -1 mean false, and a missing or unreadable attribute
// leaves the default.
void ReadFlag(const TiXmlElement* e, const char* name, bool* out) {
  int64_t v = 0;
  if (ReadDecimal(e->Attribute(name), &v)) *out = v == 1;
}

// Unlike the number readers this one overwrites the target: a missing attribute gives an empty
// text, not the old one.
void ReadText(const TiXmlElement* e, const char* name, std::u16string* out) {
  const char* v = e->Attribute(name);
  *out = v ? plat::Utf8ToU16(v) : std::u16string();
}

void SetInt(TiXmlElement* e, const char* name, int64_t v) {
  e->SetAttribute(name, std::to_string(v).c_str());
}
void SetFlag(TiXmlElement* e, const char* name, bool v) { e->SetAttribute(name, v ? "1" : "0"); }
void SetText(TiXmlElement* e, const char* name, const std::u16string& v) {
  e->SetAttribute(name, plat::U16ToUtf8(v).c_str());
}

// LinkEndChild passes the new element to root, which deletes it with the rest of the tree; the
// returned pointer is borrowed.
TiXmlElement* AddValue(TiXmlElement* root, const char* name, int64_t value) {
  auto* e = new TiXmlElement(name);
  SetInt(e, "value", value);
  root->LinkEndChild(e);
  return e;
}

// Starts from a default MailAccount and replaces what the element holds. hasId tells
// ReadConfigDocument whether the id came from the file, as the default 0 could also be a stored
// id.
MailAccount ReadAccount(const TiXmlElement* e, const std::u16string& key, bool* hasId) {
  MailAccount a;
  *hasId = ReadInt(e, "AccountID", &a.accountID);
  ReadText(e, "accountName", &a.accountName);
  ReadText(e, "serverName", &a.serverName);
  ReadText(e, "login", &a.login);
  StoredPassword stored;
  ReadText(e, "password", &stored.text);
  ReadFlag(e, "passwordEscaped", &stored.escaped);
  a.password = RestorePassword(key, stored);
  ReadInt(e, "connType", &a.connType);
  // Settled before the port, whose default depends on it: connType 7 becomes 1 and a missing port
  // then 110, while connType 2 gives 995.
  if (a.connType < kConnPlain || a.connType > kConnTls) a.connType = kConnPlain;
  if (!ReadInt(e, "port", &a.port)) a.port = DefaultPortOf(a.connType);
  ReadInt(e, "errorNr", &a.errorNr);
  ReadInt(e, "nrOfError", &a.nrOfError);
  int32_t tick = 0;
  // The tick count travels as a signed number: 4294967295 is stored as -1 and the cast brings it
  // back. Without the attribute, the tick taken when the record was built stays.
  if (ReadInt(e, "lastTimeChecking", &tick)) a.lastTimeChecking = static_cast<uint32_t>(tick);
  ReadFlag(e, "useDefaultPort", &a.useDefaultPort);
  ReadInt(e, "nrOfCommonMessages", &a.nrOfCommonMessages);
  ReadFlag(e, "useCommonMessages", &a.useCommonMessages);
  ReadFlag(e, "read", &a.read);
  ReadFlag(e, "first", &a.first);
  ReadInt(e, "mailAppID", &a.mailAppID);
  ReadFlag(e, "previousConnOK", &a.previousConnOK);
  return a;
}

void WriteAccount(TiXmlElement* e, const MailAccount& a, const std::u16string& key) {
  SetInt(e, "AccountID", a.accountID);
  SetText(e, "accountName", a.accountName);
  SetText(e, "serverName", a.serverName);
  SetText(e, "login", a.login);
  const StoredPassword stored = StorePassword(key, a.password);
  SetText(e, "password", stored.text);
  // Only passwords the plain scrambling would corrupt carry the mark, so
  // every other file keeps the format older readers know.
  if (stored.escaped) SetFlag(e, "passwordEscaped", true);
  SetInt(e, "connType", a.connType);
  SetInt(e, "port", a.port);
  SetInt(e, "errorNr", a.errorNr);
  SetInt(e, "nrOfError", a.nrOfError);
  SetInt(e, "lastTimeChecking", static_cast<int32_t>(a.lastTimeChecking));
  SetFlag(e, "useDefaultPort", a.useDefaultPort);
  SetInt(e, "nrOfCommonMessages", a.nrOfCommonMessages);
  SetFlag(e, "useCommonMessages", a.useCommonMessages);
  SetFlag(e, "read", a.read);
  SetFlag(e, "first", a.first);
  SetInt(e, "mailAppID", a.mailAppID);
  SetFlag(e, "previousConnOK", a.previousConnOK);
}

}  // namespace

std::string DefaultConfigPath() {
  return plat::JoinPath(plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::AppData), "Lectavo"),
                        kConfigFileName);
}

std::string WriteConfigDocument(const MailSettings& settings, const std::u16string& key) {
  TiXmlDocument doc;
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
  auto* root = new TiXmlElement(kRoot);
  doc.LinkEndChild(root);
  AddValue(root, "periodOfReadingMails", settings.periodOfReadingMails);
  AddValue(root, "informAboutErrorInPopup", settings.informAboutErrorInPopup ? 1 : 0);
  AddValue(root, "lastAccountID", settings.lastAccountID);
  for (const MailAccount& a : settings.accounts) {
    auto* e = new TiXmlElement("account");
    WriteAccount(e, a, key);
    root->LinkEndChild(e);
  }
  // A multimap keeps ascending ids and, within one id, the order of adding.
  for (const auto& [id, uidl] : settings.seenUidls) {
    auto* e = new TiXmlElement("message");
    SetInt(e, "accountID", id);
    SetText(e, "messageUIDL", uidl);
    root->LinkEndChild(e);
  }
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return printer.Str();
}

// Accounts are appended while hasId starts empty, and both are later read by the same index, so
// settings.accounts must be empty on entry; Load passes a fresh MailSettings. After a parse error
// settings is untouched.
bool ReadConfigDocument(const std::string& bytes, const std::u16string& key, MailSettings& settings) {
  TiXmlDocument doc;
  std::string text = bytes;
  ParseXmlGuarded(doc, text, TIXML_ENCODING_UTF8);
  if (doc.Error() || !doc.RootElement()) return false;
  // The root's name is not checked: only its children matter.
  std::vector<bool> hasId;
  for (const TiXmlElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string name = e->Value();
    int64_t v = 0;
    if (name == "periodOfReadingMails") {
      if (ReadDecimal(e->Attribute("value"), &v)) settings.periodOfReadingMails = ClampPeriod(v);
    } else if (name == "informAboutErrorInPopup") {
      if (ReadDecimal(e->Attribute("value"), &v)) settings.informAboutErrorInPopup = v == 1;
    } else if (name == "lastAccountID") {
      if (ReadDecimal(e->Attribute("value"), &v)) settings.lastAccountID = static_cast<int32_t>(v);
    } else if (name == "message") {
      int32_t id = 0;
      // A message of no account belongs to none.
      if (ReadInt(e, "accountID", &id)) {
        std::u16string uidl;
        ReadText(e, "messageUIDL", &uidl);
        settings.seenUidls.emplace(id, uidl);
      }
    } else if (name == "account") {
      bool withId = false;
      settings.accounts.push_back(ReadAccount(e, key, &withId));
      hasId.push_back(withId);
    }
  }
  // Ids stay unique: an account without one, or a damaged file whose next id
  // is not above every account's, gets fresh ids from above the largest.
  std::set<int32_t> used;
  // With lastAccountID 2, one account of id 5 and one without an id, next goes from 2 to 6, the
  // second account gets 6 and lastAccountID ends at 7. The first loop must finish before ids are
  // given out, or a new id could equal one read later.
  int32_t next = settings.lastAccountID;
  for (size_t i = 0; i < settings.accounts.size(); ++i)
    if (hasId[i]) {
      used.insert(settings.accounts[i].accountID);
      if (settings.accounts[i].accountID >= next) next = settings.accounts[i].accountID + 1;
    }
  for (size_t i = 0; i < settings.accounts.size(); ++i)
    if (!hasId[i]) settings.accounts[i].accountID = next++;
  settings.lastAccountID = next;
  return true;
}

// Tries path.bad, then path.2.bad up to path.999.bad. The first free name gets the single rename
// attempt; if that fails, or no name is free, the result is empty and the file stays where it was.
std::string KeepAside(const std::string& path) {
  for (int n = 1; n < 1000; ++n) {
    const std::string target = n == 1 ? path + kBadSuffix : path + "." + std::to_string(n) + kBadSuffix;
    struct stat st {};
    // rename would replace an existing target, so a taken name is skipped; lstat also counts a
    // dangling symbolic link as taken.
    if (lstat(target.c_str(), &st) == 0) continue;
    if (rename(path.c_str(), target.c_str()) == 0) return target;
    return {};
  }
  return {};
}

// Without a registry the default one is used. Just a reference is kept, so a registry passed in
// has to outlive the store.
MailConfigStore::MailConfigStore(std::string path, plat::Registry* registry)
    : path_(std::move(path)), registry_(registry ? *registry : plat::Registry::Default()) {}

// A value of the wrong length is treated like a missing one. The new key is written back at once,
// so that later calls find it.
std::u16string MailConfigStore::Key(bool* renewed) {
  *renewed = false;
  std::vector<uint8_t> bytes;
  if (registry_.GetBinary(plat::RegRoot::CurrentUser, kPostolanKey, kHashValue, bytes) != 0 ||
      bytes.size() != kScrambleKeySize) {
    bytes = NewScrambleKey();
    registry_.SetBinary(plat::RegRoot::CurrentUser, kPostolanKey, kHashValue, bytes);
    *renewed = true;
  }
  return ScrambleKeyText(bytes);
}

// Each return of false leaves the defaults set by the first line, as the file's content goes
// through a separate object first.
bool MailConfigStore::Load(MailSettings& settings) {
  settings = MailSettings();
  struct stat st {};
  const bool fileExists = lstat(path_.c_str(), &st) == 0;
  if (!registry_.KeyExists(plat::RegRoot::CurrentUser, kPostolanKey)) {
    // A first run: a new key, and a file that cannot be read without the old
    // one is kept aside rather than overwritten at the end.
    registry_.CreateKey(plat::RegRoot::CurrentUser, kPostolanKey);
    registry_.SetBinary(plat::RegRoot::CurrentUser, kPostolanKey, kHashValue, NewScrambleKey());
    if (fileExists) {
      const std::string kept = KeepAside(path_);
      // An empty name means the old file is still in place; the flag stops Save from writing over
      // it.
      mustNotSave_ = kept.empty();
      plat::LogWarning(kLog, "first run with an existing %s: kept aside as %s", path_.c_str(), kept.c_str());
    }
    return false;
  }
  bool renewed = false;
  const std::u16string key = Key(&renewed);
  if (!fileExists) return false;
  std::string bytes, error;
  if (!plat::ReadWholeFile(path_, bytes, kMaxConfigBytes, &error)) {
    // Left in place it would be replaced by the defaults at the next save:
    // it is kept aside, and while it cannot be, nothing is saved over it.
    const std::string kept = KeepAside(path_);
    mustNotSave_ = kept.empty();
    plat::LogWarning(kLog, "%s cannot be read: %s; %s%s", path_.c_str(), error.c_str(),
                     kept.empty() ? "it could not be kept aside and is not saved over" : "kept aside as ",
                     kept.c_str());
    return false;
  }
  MailSettings read;
  if (!ReadConfigDocument(bytes, key, read)) {
    const std::string kept = KeepAside(path_);
    mustNotSave_ = kept.empty();
    plat::LogWarning(kLog, "%s is not well-formed XML: kept aside as %s, starting with defaults",
                     path_.c_str(), kept.c_str());
    return false;
  }
  if (renewed) {
    // Passwords scrambled with a lost key cannot be restored: they are asked
    // for again rather than sent garbled.
    plat::LogWarning(kLog, "the scramble key was missing: the stored passwords are cleared");
    // Accounts and seen messages stay; just the passwords depended on the key.
    for (MailAccount& a : read.accounts) a.password.clear();
  }
  settings = std::move(read);
  return true;
}

bool MailConfigStore::Save(const MailSettings& settings, std::string* error) {
  if (mustNotSave_) {
    if (error) *error = path_ + " could not be taken nor kept aside";
    plat::LogWarning(kLog, "%s is not replaced: it could not be taken nor kept aside", path_.c_str());
    return false;
  }
  bool renewed = false;
  // renewed is not looked at here: passwords in memory are plain, so a new key still gives a file
  // that matches it.
  const std::u16string key = Key(&renewed);
  const std::string folder = plat::DirName(path_);
  if (!plat::MakeDirs(folder, 0700, error)) return false;
  // The replacement keeps the old file's mode: it is made private first.
  chmod(path_.c_str(), kFileMode);
  if (!plat::WriteFileAtomic(path_, WriteConfigDocument(settings, key), error)) {
    plat::LogError(kLog, "%s cannot be written: %s", path_.c_str(), error ? error->c_str() : "");
    return false;
  }
  // When no file existed, the first chmod had nothing to act on; this one makes the new file
  // private.
  chmod(path_.c_str(), kFileMode);
  return true;
}

}  // namespace postolan
