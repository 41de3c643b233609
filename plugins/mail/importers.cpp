/*
 * Collects the account settings that other mail programs have stored and turns them into
 * MailAccount records. MakeImporters builds one object per program, and the CollectAccounts of
 * each walks its own store: registry subkeys, the prefs.js of profile folders, or XML files in a
 * folder. The helpers at the top read single values and return false for a missing one; the
 * importers then skip the account, put in a fallback text or take a default port. An account that
 * can't be used is skipped and the walk goes on.
 */
#include "plugins/mail/importers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <set>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/xml/guarded_parse.h"
#include "plugins/mail/mail_texts.h"

namespace postolan {
namespace {

constexpr char16_t kOutlookExpressKey[] = u"Software\\Microsoft\\Internet Account Manager\\Accounts";
constexpr char16_t kOutlookKey[] =
    u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\Outlook\\"
    u"9375CFF0413111d3B88A00104B2A6676";
// Registry texts are read into this many bytes; longer ones count as missing.
constexpr size_t kValueBufferBytes = 1000;
constexpr size_t kMaxPrefsBytes = size_t(64) << 20;
constexpr size_t kMaxAccountFileBytes = size_t(4) << 20;
constexpr char kAccountFileSuffix[] = ".oeaccount";
// This is the length of ".oeaccount" itself. A file name must be longer, so the bare suffix is not
// taken for an account.
constexpr size_t kMinAccountFileName = 10;

// A registry value as text, whatever its type: strings as they are, binary
// data as UTF-16LE up to its terminator.
bool ReadText(plat::Registry& r, const std::u16string& key, const char16_t* name, std::u16string* out) {
  plat::RegValue v;
  if (r.GetValue(plat::RegRoot::CurrentUser, key, name, v) != 0) return false;
  if (v.type == plat::REG_SZ || v.type == plat::REG_EXPAND_SZ) {
    // The terminator counts too, at two bytes a character, so the longest text accepted has 499
    // characters: (499 + 1) * 2 = 1000.
    if ((v.text.size() + 1) * 2 > kValueBufferBytes) return false;
    *out = v.text;
    return true;
  }
  if (v.type == plat::REG_BINARY) {
    if (v.bytes.size() > kValueBufferBytes) return false;
    out->clear();
    // Bytes are paired low byte first, so 41 00 42 00 gives "AB"; an odd last byte is ignored.
    for (size_t i = 0; i + 1 < v.bytes.size(); i += 2) {
      const char16_t c = char16_t(v.bytes[i] | v.bytes[i + 1] << 8);
      if (c == 0) break;
      *out += c;
    }
    return true;
  }
  if (v.type == plat::REG_DWORD) {
    *out = plat::Utf8ToU16(std::to_string(v.dword));
    return true;
  }
  return false;
}

// A registry value as a 4-byte number.
bool ReadNumber(plat::Registry& r, const std::u16string& key, const char16_t* name, uint32_t* out) {
  plat::RegValue v;
  if (r.GetValue(plat::RegRoot::CurrentUser, key, name, v) != 0) return false;
  if (v.type == plat::REG_DWORD) {
    *out = v.dword;
    return true;
  }
  // Binary data counts by its first four bytes, low byte first: 6E 00 00 00 is 110. Shorter data
  // is no number.
  if (v.type == plat::REG_BINARY && v.bytes.size() >= 4) {
    *out = uint32_t(v.bytes[0]) | uint32_t(v.bytes[1]) << 8 | uint32_t(v.bytes[2]) << 16 |
           uint32_t(v.bytes[3]) << 24;
    return true;
  }
  return false;
}

std::vector<std::u16string> SubKeys(plat::Registry& r, const std::u16string& key) {
  std::vector<std::u16string> names;
  // The result of the call isn't checked; the callers loop over whatever names were filled in.
  r.EnumSubKeys(plat::RegRoot::CurrentUser, key, names);
  return names;
}

void SetPort(MailAccount& a, bool found, uint32_t port) {
  a.useDefaultPort = !found;
  a.port = found ? int32_t(port) : kDefaultPlainPort;
}

// Names in a folder, sorted, so the order does not depend on the file system.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that can't be opened gives an empty list, and so no accounts.
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && !name.empty()) names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsFolder(const std::string& path) {
  // stat follows symbolic links, so a link to a folder counts as a folder; a failed call counts as
  // none.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int ParseNumber(const std::u16string& text, int base) {
  const std::string narrow = plat::U16ToUtf8(text);
  // strtol stops at the first character that is no digit in `base` and gives 0 when there are no
  // digits, so bad text and a real zero look the same to the caller.
  return int(std::strtol(narrow.c_str(), nullptr, base));
}

}  // namespace

std::vector<MailAccount> OutlookExImport::CollectAccounts() {
  std::vector<MailAccount> out;
  const std::u16string fallback = LoadStringForLanguage(kStrDownloadError, language_);
  for (const std::u16string& name : SubKeys(registry_, kOutlookExpressKey)) {
    const std::u16string key = std::u16string(kOutlookExpressKey) + u"\\" + name;
    MailAccount a;
    // Only the server name is required here. The other texts get the fallback, so the account is
    // still listed without them.
    if (!ReadText(registry_, key, u"POP3 Server", &a.serverName)) continue;
    if (!ReadText(registry_, key, u"POP3 User Name", &a.login)) a.login = fallback;
    if (!ReadText(registry_, key, u"SMTP Display Name", &a.accountName)) a.accountName = fallback;
    if (!ReadText(registry_, key, u"SMTP Email Address", &a.email)) a.email = fallback;
    uint32_t port = 0;
    const bool hasPort = ReadNumber(registry_, key, u"POP3 Port", &port);
    SetPort(a, hasPort, port);
    plat::RegValue secure;
    a.connType = registry_.GetValue(plat::RegRoot::CurrentUser, key, u"POP3 Secure Connection", secure) == 0
                     ? kConnSsl
                     : kConnPlain;
    a.mailAppID = kAppOutlookExpress;
    out.push_back(a);
  }
  return out;
}

std::vector<MailAccount> BigOutlookImport::CollectAccounts() {
  std::vector<MailAccount> out;
  const std::u16string fallback = LoadStringForLanguage(kStrDownloadError, language_);
  for (const std::u16string& name : SubKeys(registry_, kOutlookKey)) {
    const std::u16string key = std::u16string(kOutlookKey) + u"\\" + name;
    MailAccount a;
    // These three are required, and the first one missing drops the account; only the display name
    // has a fallback.
    if (!ReadText(registry_, key, u"Email", &a.email) ||
        !ReadText(registry_, key, u"POP3 Server", &a.serverName) ||
        !ReadText(registry_, key, u"POP3 User", &a.login))
      continue;
    if (!ReadText(registry_, key, u"Display Name", &a.accountName)) a.accountName = fallback;
    uint32_t port = 0, ssl = 0;
    const bool hasPort = ReadNumber(registry_, key, u"POP3 Port", &port);
    SetPort(a, hasPort, port);
    // An absent value, or a number other than 1, means a plain connection.
    a.connType = ReadNumber(registry_, key, u"POP3 Use SSL", &ssl) && ssl == 1 ? kConnSsl : kConnPlain;
    a.mailAppID = kAppOutlook;
    out.push_back(a);
  }
  return out;
}

std::string ThunderbirdImport::DefaultRoot() {
  const std::string home = plat::HomeFolder();
  // Without a home folder the root stays empty, so opendir finds nothing and "/.thunderbird" is
  // never searched.
  return home.empty() ? std::string() : home + "/.thunderbird";
}

bool ThunderbirdImport::Preference(const std::u16string& prefs, const std::u16string& key,
                                   std::u16string* value) {
  // The key as prefs.js writes it, quoted, so "server1" never matches
  // "server10" or a longer name.
  const size_t at = prefs.find(u"\"" + key + u"\"");
  if (at == std::u16string::npos) return false;
  // The 2 stands for the quotes around the key, so the search starts just behind the closing one.
  const size_t comma = prefs.find(u',', at + key.size() + 2);
  if (comma == std::u16string::npos) return false;
  size_t p = comma + 1;
  const auto quoteAt = [&](size_t i) { return i < prefs.size() && prefs[i] == u'"'; };
  // A quote right after the comma, or one character later, makes the value a string; otherwise it
  // runs to the ")". So `"k", "id1")` gives id1 and `"k", 995)` gives 995.
  if (quoteAt(p) || quoteAt(p + 1)) {
    const size_t open = prefs.find(u'"', p);
    const size_t close = prefs.find(u'"', open + 1);
    if (close == std::u16string::npos) return false;
    *value = prefs.substr(open + 1, close - open - 1);
    return true;
  }
  while (p < prefs.size() && (prefs[p] == u' ' || prefs[p] == u'\t')) ++p;
  const size_t close = prefs.find(u')', p);
  if (close == std::u16string::npos) return false;
  *value = prefs.substr(p, close - p);
  return true;
}

// Finds the account numbers by a text search, then looks up each account's settings in the whole
// text, so the order of the lines doesn't matter for them. Accounts come out in the order their
// numbers first appear.
std::vector<MailAccount> ThunderbirdImport::AccountsOfPrefs(const std::u16string& prefs) {
  static constexpr char16_t kAccountKey[] = u"mail.account.account";
  std::vector<MailAccount> out;
  std::set<std::u16string> seen;
  for (size_t at = prefs.find(kAccountKey); at != std::u16string::npos;
       at = prefs.find(kAccountKey, at + 1)) {
    const size_t lineStart = prefs.rfind(u'\n', at);
    const size_t begin = lineStart == std::u16string::npos ? 0 : lineStart + 1;
    size_t end = prefs.find(u'\n', at);
    if (end == std::u16string::npos) end = prefs.size();
    std::u16string line = prefs.substr(begin, end - begin);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    // The account number: the first digits after the line's second ".".
    const size_t first = line.find(u'.');
    const size_t second = first == std::u16string::npos ? first : line.find(u'.', first + 1);
    if (second == std::u16string::npos) continue;
    // In "mail.account.account12.server" the text after the second dot begins with "account12",
    // which gives the number "12".
    const size_t digits = line.find_first_of(u"0123456789", second + 1);
    if (digits == std::u16string::npos) continue;
    const size_t digitsEnd = line.find_first_not_of(u"0123456789", digits);
    const std::u16string number = line.substr(digits, digitsEnd - digits);
    // Several lines can name the same account. Only the first gets past this test, even when the
    // account is then skipped as incomplete.
    if (!seen.insert(number).second) continue;

    const std::u16string account = std::u16string(kAccountKey) + number;
    std::u16string identities, server;
    if (!Preference(prefs, account + u".identities", &identities) ||
        !Preference(prefs, account + u".server", &server))
      continue;
    // An account with several identities is known by its first.
    const std::u16string identity = identities.substr(0, identities.find(u','));
    // The account entry only names its server and identity; their details stand under keys of
    // their own. With "server1" the host is looked up as "mail.server.server1.hostname".
    const std::u16string s = u"mail.server." + server + u".";
    const std::u16string i = u"mail.identity." + identity + u".";
    MailAccount a;
    if (!Preference(prefs, s + u"hostname", &a.serverName) || !Preference(prefs, s + u"userName", &a.login) ||
        !Preference(prefs, i + u"fullName", &a.accountName) || !Preference(prefs, i + u"useremail", &a.email))
      continue;
    std::u16string socketType, port;
    // An absent or different value leaves connType as MailAccount starts it.
    if (Preference(prefs, s + u"socketType", &socketType)) {
      if (socketType == u"0" || socketType == u"1")
        a.connType = kConnPlain;
      else if (socketType == u"2")
        a.connType = kConnTls;
      else if (socketType == u"3")
        a.connType = kConnSsl;
    }
    // This comes after the socket type because the default port depends on connType.
    if (Preference(prefs, s + u"port", &port)) {
      a.port = ParseNumber(port, 10);
      a.useDefaultPort = false;
    } else {
      a.useDefaultPort = true;
      a.port = DefaultPortOf(a.connType);
    }
    a.mailAppID = kAppThunderbird;
    out.push_back(a);
  }
  return out;
}

std::vector<MailAccount> ThunderbirdImport::CollectAccounts() {
  std::vector<MailAccount> out;
  for (const std::string& name : FolderEntries(root_)) {
    const std::string profile = root_ + "/" + name;
    // Plain files beside the profile folders are passed over.
    if (!IsFolder(profile)) continue;
    std::string bytes;
    if (!plat::ReadWholeFile(profile + "/prefs.js", bytes, kMaxPrefsBytes)) continue;
    for (MailAccount& a : AccountsOfPrefs(plat::Utf8ToU16(bytes))) out.push_back(std::move(a));
  }
  return out;
}

std::string WindowsMailImport::DefaultFolder() {
  return plat::GetKnownFolder(plat::KnownFolder::LocalData) + "/Microsoft/Windows Mail/Local Folders";
}

// Fills a local record from the children of the XML root and writes `account` only on success.
// When an element is repeated, the last one with text counts.
bool WindowsMailImport::AccountOfFile(const std::string& bytes, MailAccount* account) {
  // The files are UTF-16; TinyXML reads the UTF-8 form, from memory.
  std::string utf8 = plat::U16ToUtf8(plat::DecodeBytes(bytes, plat::ByteEncoding::Utf16LE));
  TiXmlDocument doc;
  ParseXmlGuarded(doc, utf8, TIXML_ENCODING_UTF8);
  const TiXmlElement* root = doc.RootElement();
  // A parse error rejects the whole file, even if some elements were read before it.
  if (doc.Error() || !root) return false;
  MailAccount a;
  bool server = false, user = false, port = false;
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string name = e->Value();
    const TiXmlNode* child = e->FirstChild();
    const TiXmlText* text = child ? child->ToText() : nullptr;
    // An element without text gives nothing.
    if (!text) continue;
    const std::u16string value = plat::Utf8ToU16(text->Value());
    if (name == "Account_Name") {
      a.accountName = value;
    } else if (name == "POP3_Server") {
      a.serverName = value;
      server = true;
    } else if (name == "POP3_User_Name") {
      a.login = value;
      user = true;
    } else if (name == "SMTP_Email_Address") {
      a.email = value;
    } else if (name == "Connection_Type") {
      a.connType = kConnSsl;
    } else if (name == "POP3_Port") {
      // The port is read as hexadecimal: "0000006E" gives 6 * 16 + 14 = 110.
      a.port = ParseNumber(value, 16);
      a.useDefaultPort = false;
      port = true;
    }
  }
  if (!server || !user) return false;
  // The default is chosen after the loop because Connection_Type may stand anywhere among the
  // elements.
  if (!port) a.port = a.connType == kConnSsl ? kDefaultSecurePort : kDefaultPlainPort;
  a.mailAppID = kAppWindowsMail;
  *account = a;
  return true;
}

std::vector<MailAccount> WindowsMailImport::CollectAccounts() {
  std::vector<MailAccount> out;
  for (const std::string& name : FolderEntries(folder_)) {
    if (name.size() <= kMinAccountFileName || !name.ends_with(kAccountFileSuffix)) continue;
    const std::string path = folder_ + "/" + name;
    if (IsFolder(path)) continue;
    std::string bytes;
    MailAccount a;
    if (plat::ReadWholeFile(path, bytes, kMaxAccountFileBytes) && AccountOfFile(bytes, &a)) out.push_back(a);
  }
  return out;
}

// A null `registry` selects the default store. The two registry importers keep a reference to the
// store, so it must outlive the returned list. `language` only reaches those two, for their
// fallback texts.
std::vector<std::unique_ptr<AccountsImport>> MakeImporters(uint16_t language, plat::Registry* registry) {
  plat::Registry& r = registry ? *registry : plat::Registry::Default();
  std::vector<std::unique_ptr<AccountsImport>> list;
  list.push_back(std::make_unique<OutlookExImport>(language, r));
  list.push_back(std::make_unique<BigOutlookImport>(language, r));
  list.push_back(std::make_unique<ThunderbirdImport>());
  list.push_back(std::make_unique<WindowsMailImport>());
  return list;
}

}  // namespace postolan
