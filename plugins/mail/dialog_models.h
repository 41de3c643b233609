// What the plug-in's dialogs do, without their windows: the account dialog
// (one account's fields, the connection kind and its default port, the
// check of the fields), the import dialog (the importers' candidates with a
// check box each) and the settings dialog (its own copy of the account
// list with each account's status and colour, add, edit, delete, import,
// the check period and OK). The windows show these models and forward the
// user's input to them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plugins/mail/mail_account.h"

namespace postolan {

class CheckEngine;

// ---- Account dialog ----

// Fields the account dialog's OK checks, in the order the focus goes to
// the first empty one.
enum AccountField : int { kFieldName, kFieldUser, kFieldPassword, kFieldServer, kFieldPort, kFieldCount };

struct AccountFields {
  std::u16string name, user, password, server, port, count;
  int32_t connType = kConnSsl;
  bool defaultPort = true;
};

class AccountDialogModel {
 public:
  AccountDialogModel();
  // An existing account (Edit): its values and the caption "Edit account".
  void FillFrom(const MailAccount& account, uint16_t language);

  AccountFields& Fields() { return fields_; }
  const AccountFields& Fields() const { return fields_; }
  // A connection kind was chosen: with "Default" on, the port follows it.
  void SelectKind(int32_t connType);
  // "Default" switched: on puts the kind's port in and locks the edit.
  void SetDefaultPort(bool on);
  bool PortEditable() const { return !fields_.defaultPort; }
  // The OK check: the first empty field, or nothing when all are filled. An
  // empty count becomes "3" first.
  std::optional<AccountField> FirstEmptyField();
  // The values into a record (texts, kind, default-port flag, port, count,
  // and the carried flags).
  void ReadBack(MailAccount& record) const;
  const std::u16string& Caption() const { return caption_; }

 private:
  AccountFields fields_;
  bool useCommonMessages_ = true;
  bool first_ = true;
  std::u16string caption_;
};

// ---- Import dialog ----

class ImportDialogModel {
 public:
  struct Row {
    std::u16string client, name, email;
    bool checked = true;
  };
  explicit ImportDialogModel(uint16_t language) : language_(language) {}

  // One importer's result, listed from its end.
  void AddImportedAccounts(const std::vector<MailAccount>& accounts);
  // What one importer found (for the note under the list).
  void NoteSource(int32_t client, bool readsRegistry, size_t found);
  // Opening: every row checked and every candidate marked "Enter password".
  void Open();
  std::vector<Row> Rows() const;
  void SetChecked(size_t row, bool on);
  // Import: the unchecked candidates leave the list.
  void Accept();
  const std::vector<MailAccount>& Candidates() const { return candidates_; }
  // The lines under the list: what was found, and that the registry-only
  // clients cannot run here.
  std::u16string Notes() const;

 private:
  uint16_t language_;
  std::vector<MailAccount> candidates_;
  std::vector<bool> checked_;
  struct Source {
    int32_t client;
    bool registry;
    size_t found;
  };
  std::vector<Source> sources_;
};

// ---- Settings dialog ----

// The status column's text and the row colour (0xRRGGBB) of an account.
std::u16string StatusText(const MailAccount& account, uint16_t language);
uint32_t RowColour(const MailAccount& account);
constexpr uint32_t kColourRed = 0xFF0000;
constexpr uint32_t kColourBlack = 0x000000;

class SettingsDialogModel {
 public:
  struct Row {
    std::u16string name, server, status;
    uint32_t colour = kColourBlack;
    bool checked = true;
  };

  SettingsDialogModel(CheckEngine& engine, uint16_t language);

  // The accounts the import run hands a dialog it opens.
  void SetPendingImported(std::vector<MailAccount> accounts) { pending_ = std::move(accounts); }
  // Opening: the working list is the engine's followed by the pending
  // imported accounts; accounts that are not checked get "first".
  void Open();
  // Redraws from the working list; a full refresh also drops duplicates.
  void Refresh(bool full);
  // Every 15 s: check results of the engine merged into the working list.
  void OnTimer();
  const std::vector<Row>& Rows() const { return rows_; }
  const std::vector<MailAccount>& Working() const { return working_; }
  bool Updating() const { return updating_; }

  // A row's check box changed (ignored while the list is rebuilt).
  void OnCheckChanged(size_t row, bool checked);
  // Add: a new account from the dialog's values.
  void Add(const AccountDialogModel& dialog);
  // Edit: the dialog filled from the row's account, or nothing without one.
  std::optional<AccountDialogModel> BeginEdit(size_t row) const;
  void ApplyEdit(size_t row, const AccountDialogModel& dialog);
  void Delete(size_t row);
  // Accounts an import chose, added to this dialog's list.
  void AddImported(const std::vector<MailAccount>& accounts);

  int32_t Period() const { return period_; }
  bool InformAboutErrors() const { return inform_; }
  void SetInformAboutErrors(bool on) { inform_ = on; }
  // OK's check of the typed period: its digits, clamped to 1..100000; false
  // (the field then shows "10") when nothing of 1 or more is left.
  bool AcceptPeriod(const std::u16string& text);
  // OK: the engine takes the working list, the period and the switch.
  void Apply();

  // The import button's work (the plug-in runs the import over this dialog).
  std::function<void()> onImport;

 private:
  void RemoveDuplicates();

  CheckEngine& engine_;
  uint16_t language_;
  std::vector<MailAccount> working_;
  std::vector<MailAccount> pending_;
  std::vector<Row> rows_;
  bool updating_ = false;
  int32_t period_ = kDefaultPeriodMinutes;
  bool inform_ = true;
};

}  // namespace postolan
