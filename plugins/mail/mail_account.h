// The mail monitor's account record and the values the plug-in keeps beside
// its accounts (check period, error popups, the next account id and the
// unique ids of the messages already seen), as one settings object that the
// configuration file reads and writes and the check engine works on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace postolan {

// Connection kinds (the account's "connType").
enum ConnKind : int32_t {
  kConnPlain = 1,  // plain POP3
  kConnSsl = 2,    // TLS from the first byte
  kConnTls = 3,    // TLS from the first byte, or through STLS when the port speaks plain POP3
};

// Results of a check kept in "errorNr"; 4 and 5 are set by the dialogs.
enum MailError : int32_t {
  kMailOk = 0,
  kMailConnectFailed = 1,
  kMailLoginRefused = 2,
  kMailServerError = 3,
  kMailNotChecked = 4,  // added by the user, not checked yet
  kMailImported = 5,    // imported, its password is still missing
};

// Mail clients started from an account's popups ("mailAppID"); their
// display names are strings 8016 to 8020.
enum MailApp : int32_t {
  kAppNone = 0,
  kAppOutlookExpress = 1,
  kAppThunderbird = 2,
  kAppOutlook = 3,
  kAppWindowsMail = 4,
  kAppTheBat = 5,
};

constexpr int32_t kDefaultPlainPort = 110;
constexpr int32_t kDefaultSecurePort = 995;
constexpr int32_t kDefaultCommonMessages = 3;
constexpr int32_t kDefaultPeriodMinutes = 10;
// The check period the settings accept, in minutes.
constexpr int32_t kMinPeriodMinutes = 1;
constexpr int32_t kMaxPeriodMinutes = 100000;

// The default port of a connection kind.
inline int32_t DefaultPortOf(int32_t connType) {
  return connType == kConnPlain ? kDefaultPlainPort : kDefaultSecurePort;
}

// Milliseconds since the system started, as a 32-bit count that wraps.
uint32_t TickCount();

struct MailAccount {
  int32_t accountID = 0;
  std::u16string accountName;
  std::u16string serverName;
  std::u16string login;
  std::u16string password;  // plain in memory
  int32_t connType = kConnPlain;
  int32_t port = kDefaultPlainPort;
  int32_t errorNr = kMailOk;
  int32_t nrOfError = 0;
  uint32_t lastTimeChecking = TickCount();
  bool useDefaultPort = true;
  int32_t nrOfCommonMessages = kDefaultCommonMessages;
  bool useCommonMessages = true;
  bool read = true;
  bool first = true;
  int32_t mailAppID = kAppNone;
  std::u16string email;  // found by an importer and shown in its list; never saved
  bool previousConnOK = false;

  // Same name, server and user name, character for character.
  bool IsSameAccount(const MailAccount& other) const {
    return accountName == other.accountName && serverName == other.serverName && login == other.login;
  }
};

// AccountID -> the unique ids of the messages the server listed at the
// account's last successful check, in the order they were added.
using SeenUidlMap = std::multimap<int32_t, std::u16string>;

// Everything the configuration file holds.
struct MailSettings {
  int32_t periodOfReadingMails = kDefaultPeriodMinutes;
  bool informAboutErrorInPopup = true;
  int32_t lastAccountID = 0;
  std::vector<MailAccount> accounts;
  SeenUidlMap seenUidls;
};

// The period within what the settings accept.
inline int32_t ClampPeriod(int64_t minutes) {
  return minutes < kMinPeriodMinutes   ? kMinPeriodMinutes
         : minutes > kMaxPeriodMinutes ? kMaxPeriodMinutes
                                       : static_cast<int32_t>(minutes);
}

}  // namespace postolan
