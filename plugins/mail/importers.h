// Account importers: the POP3 accounts the user's mail clients already know,
// as MailAccount records for the import dialog (passwords are never read).
// Thunderbird's profiles (~/.thunderbird/*/prefs.js) and Windows Mail's
// ".oeaccount" files are files here and are read; Outlook Express and
// Outlook keep their accounts in the Windows registry, whose keys are read
// from the suite's registry store, where a normal system has none.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugins/mail/mail_account.h"

namespace plat {
class Registry;
}

namespace postolan {

class AccountsImport {
 public:
  virtual ~AccountsImport() = default;
  // The accounts found; never fails (a missing source gives none).
  virtual std::vector<MailAccount> CollectAccounts() { return {}; }
  // The client's id (mailAppID) and whether its store is the registry.
  virtual int32_t Client() const = 0;
  virtual bool ReadsRegistry() const { return false; }
};

// HKCU "Software\Microsoft\Internet Account Manager\Accounts".
class OutlookExImport : public AccountsImport {
 public:
  OutlookExImport(uint16_t language, plat::Registry& registry) : language_(language), registry_(registry) {}
  std::vector<MailAccount> CollectAccounts() override;
  int32_t Client() const override { return kAppOutlookExpress; }
  bool ReadsRegistry() const override { return true; }

 private:
  uint16_t language_;
  plat::Registry& registry_;
};

// HKCU "...\Windows Messaging Subsystem\Profiles\Outlook\9375CFF0...".
class BigOutlookImport : public AccountsImport {
 public:
  BigOutlookImport(uint16_t language, plat::Registry& registry) : language_(language), registry_(registry) {}
  std::vector<MailAccount> CollectAccounts() override;
  int32_t Client() const override { return kAppOutlook; }
  bool ReadsRegistry() const override { return true; }

 private:
  uint16_t language_;
  plat::Registry& registry_;
};

// Every profile folder of `root` (default ~/.thunderbird) with a prefs.js.
class ThunderbirdImport : public AccountsImport {
 public:
  explicit ThunderbirdImport(std::string root = DefaultRoot()) : root_(std::move(root)) {}
  std::vector<MailAccount> CollectAccounts() override;
  int32_t Client() const override { return kAppThunderbird; }
  static std::string DefaultRoot();

  // The accounts of one prefs.js text (for the tests of the parsing).
  static std::vector<MailAccount> AccountsOfPrefs(const std::u16string& prefs);
  // A preference's value; false when the key does not occur.
  static bool Preference(const std::u16string& prefs, const std::u16string& key, std::u16string* value);

 private:
  std::string root_;
};

// The ".oeaccount" files of `folder` (default $XDG_DATA_HOME/Microsoft/
// Windows Mail/Local Folders).
class WindowsMailImport : public AccountsImport {
 public:
  explicit WindowsMailImport(std::string folder = DefaultFolder()) : folder_(std::move(folder)) {}
  std::vector<MailAccount> CollectAccounts() override;
  int32_t Client() const override { return kAppWindowsMail; }
  static std::string DefaultFolder();
  // The account of one file's bytes; false when it holds none.
  static bool AccountOfFile(const std::string& bytes, MailAccount* account);

 private:
  std::string folder_;
};

// The four importers in the order they are asked: Outlook Express, Outlook,
// Thunderbird, Windows Mail.
std::vector<std::unique_ptr<AccountsImport>> MakeImporters(uint16_t language,
                                                           plat::Registry* registry = nullptr);

}  // namespace postolan
