/*
 * Turns what the user types or picks into mail account records and hands them to the check engine.
 * The account model keeps its numbers as text and converts them when it writes a record back. The
 * import model keeps candidates and check marks in two parallel lists, so whatever adds or removes
 * an entry must do it in both. The settings model edits its own copy of the engine's accounts:
 * Open loads it, Refresh rebuilds the visible rows from it, and the engine's list, period and
 * error switch stay as they are until Apply. Account ids are the exception, since they are taken
 * from the engine at once.
 */
#include "plugins/mail/dialog_models.h"

#include "platform/text.h"
#include "plugins/mail/check_engine.h"
#include "plugins/mail/mail_texts.h"
#include "plugins/mail/notifications.h"

namespace postolan {
namespace {

std::u16string Decimal(int64_t v) { return plat::Utf8ToU16(std::to_string(v)); }

// A decimal read from a text field (leading digits; 0 when none).
int32_t ReadDecimal(const std::u16string& text) {
  int64_t v = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + (text[i] - u'0');
    // Checked after every digit, so the 64-bit value cannot overflow however long the text is:
    // "2147483648" gives 2147483647.
    if (v > INT32_MAX) return INT32_MAX;
  }
  return int32_t(v);
}

}  // namespace

// ---- Account dialog ----

AccountDialogModel::AccountDialogModel() {
  fields_.connType = kConnSsl;
  fields_.defaultPort = true;
  fields_.port = Decimal(kDefaultSecurePort);
  fields_.count = Decimal(kDefaultCommonMessages);
}

void AccountDialogModel::FillFrom(const MailAccount& a, uint16_t language) {
  fields_.name = a.accountName;
  fields_.user = a.login;
  fields_.password = a.password;
  fields_.server = a.serverName;
  fields_.port = Decimal(a.port);
  // A stored kind outside kConnPlain..kConnTls falls back to plain, so the dialog always has a
  // valid kind to show.
  fields_.connType = a.connType >= kConnPlain && a.connType <= kConnTls ? a.connType : kConnPlain;
  fields_.count = Decimal(a.nrOfCommonMessages);
  fields_.defaultPort = a.useDefaultPort;
  useCommonMessages_ = a.useCommonMessages;
  first_ = a.first;
  caption_ = LoadStringForLanguage(kStrEditAccount, language);
}

void AccountDialogModel::SelectKind(int32_t connType) {
  fields_.connType = connType;
  if (fields_.defaultPort) fields_.port = Decimal(DefaultPortOf(connType));
}

void AccountDialogModel::SetDefaultPort(bool on) {
  fields_.defaultPort = on;
  if (on) fields_.port = Decimal(DefaultPortOf(fields_.connType));
}

std::optional<AccountField> AccountDialogModel::FirstEmptyField() {
  // The order must match AccountField, because the index of the first empty text is cast straight
  // to that enum.
  const std::u16string* ordered[] = {&fields_.name,   &fields_.user, &fields_.password,
                                     &fields_.server, &fields_.port, &fields_.count};
  std::optional<AccountField> empty;
  for (int i = 0; i < 6 && !empty; ++i)
    if (ordered[i]->empty()) empty = AccountField(i);
  // Filled in whichever field was reported, so an account missing both server and count reports
  // the server and already has its count on the next try.
  if (empty && fields_.count.empty()) fields_.count = Decimal(kDefaultCommonMessages);
  return empty;
}

// Leaves the id, the read flag and the check results alone; the caller sets those. It does
// overwrite `first` with the carried value, so a caller that wants it true must set it afterwards.
void AccountDialogModel::ReadBack(MailAccount& r) const {
  r.accountName = fields_.name;
  r.login = fields_.user;
  r.password = fields_.password;
  r.serverName = fields_.server;
  r.connType = fields_.connType;
  r.useDefaultPort = fields_.defaultPort;
  r.port = ReadDecimal(fields_.port);
  r.nrOfCommonMessages = ReadDecimal(fields_.count);
  r.useCommonMessages = useCommonMessages_;
  r.first = first_;
}

// ---- Import dialog ----

void ImportDialogModel::AddImportedAccounts(const std::vector<MailAccount>& accounts) {
  // Within one call the order is reversed, while later calls go below: {A, B} followed by {C} is
  // listed as B, A, C.
  for (auto it = accounts.rbegin(); it != accounts.rend(); ++it) {
    candidates_.push_back(*it);
    checked_.push_back(true);
  }
}

void ImportDialogModel::NoteSource(int32_t client, bool readsRegistry, size_t found) {
  sources_.push_back({client, readsRegistry, found});
}

void ImportDialogModel::Open() {
  for (size_t i = 0; i < candidates_.size(); ++i) {
    checked_[i] = true;
    candidates_[i].errorNr = kMailImported;
  }
}

std::vector<ImportDialogModel::Row> ImportDialogModel::Rows() const {
  std::vector<Row> rows;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    const MailAccount& a = candidates_[i];
    // Client numbers count from 1, so client 1 maps to kStrClientFirst itself.
    rows.push_back({LoadStringForLanguage(kStrClientFirst - 1 + a.mailAppID, language_), a.accountName,
                    a.email, checked_[i]});
  }
  return rows;
}

void ImportDialogModel::SetChecked(size_t row, bool on) {
  if (row < checked_.size()) checked_[row] = on;
}

void ImportDialogModel::Accept() {
  // Runs from the end so that an erase shifts only entries already visited.
  for (size_t i = candidates_.size(); i-- > 0;) {
    if (checked_[i]) continue;
    candidates_.erase(candidates_.begin() + long(i));
    checked_.erase(checked_.begin() + long(i));
  }
}

std::u16string ImportDialogModel::Notes() const {
  std::u16string found;
  bool registryOnly = false;
  for (const Source& s : sources_) {
    // A registry client that found nothing adds no count of its own; however many there are, they
    // share the single line appended at the end.
    if (s.registry && s.found == 0) {
      registryOnly = true;
      continue;
    }
    if (!found.empty()) found += u", ";
    found += plat::FormatU16(LoadStringForLanguage(kStrImportFoundCount, language_).c_str(),
                             LoadStringForLanguage(kStrClientFirst - 1 + s.client, language_).c_str(),
                             int(s.found));
  }
  std::u16string notes =
      candidates_.empty() ? LoadStringForLanguage(kStrImportNothingFound, language_) : found;
  if (registryOnly) {
    if (!notes.empty()) notes += u"\n";
    notes += LoadStringForLanguage(kStrImportRegistryOnly, language_);
  }
  return notes;
}

// ---- Settings dialog ----

std::u16string StatusText(const MailAccount& a, uint16_t language) {
  // Up to three failures in a row still read as OK once a login has worked; the fourth shows the
  // error. Codes from kMailNotChecked up are shown as they are.
  if (a.nrOfError <= 3 && a.errorNr < kMailNotChecked && a.previousConnOK)
    return LoadErrorText(kMailOk, language);
  return LoadErrorText(a.errorNr, language);
}

uint32_t RowColour(const MailAccount& a) {
  uint32_t colour;
  if (a.errorNr != kMailOk && a.nrOfError > 3)
    colour = kColourRed;
  else
    colour = a.previousConnOK ? kColourBlack : kColourRed;
  // These two states override the colour chosen above: an account not yet checked has no earlier
  // connection and would otherwise come out red.
  if (a.errorNr == kMailNotChecked) colour = kColourBlack;
  if (a.errorNr == kMailImported) colour = kColourRed;
  return colour;
}

SettingsDialogModel::SettingsDialogModel(CheckEngine& engine, uint16_t language)
    : engine_(engine), language_(language) {}

void SettingsDialogModel::Open() {
  period_ = engine_.Period();
  inform_ = engine_.InformAboutErrors();
  working_ = engine_.Accounts();
  working_.insert(working_.end(), pending_.begin(), pending_.end());
  // Emptied here because Apply appends whatever is pending, which would add these accounts a
  // second time.
  pending_.clear();
  // An account that is not checked records the waiting mail again when it
  // is switched back on, rather than announcing it.
  for (MailAccount& a : working_)
    if (!a.read) a.first = true;
  Refresh(true);
}

void SettingsDialogModel::RemoveDuplicates() {
  // Each account is compared with those before it and the later one goes, so an account already in
  // the list wins over an imported or newly added copy.
  for (size_t i = working_.size(); i-- > 1;) {
    for (size_t j = 0; j < i; ++j) {
      if (working_[j].IsSameAccount(working_[i])) {
        working_.erase(working_.begin() + long(i));
        break;
      }
    }
  }
}

void SettingsDialogModel::Refresh(bool full) {
  // While this is set, OnCheckChanged ignores check box events, so filling the list is not taken
  // for the user's clicks.
  updating_ = true;
  if (full) RemoveDuplicates();
  rows_.clear();
  for (const MailAccount& a : working_)
    rows_.push_back({a.accountName, a.serverName, StatusText(a, language_), RowColour(a), a.read});
  updating_ = false;
}

void SettingsDialogModel::OnTimer() {
  for (const MailAccount& fresh : engine_.Accounts()) {
    for (MailAccount& a : working_) {
      // Matched by id, as rows may have been added, edited or deleted here since Open. Copying
      // just the check results keeps edits not yet applied.
      if (a.accountID != fresh.accountID) continue;
      a.errorNr = fresh.errorNr;
      a.lastTimeChecking = fresh.lastTimeChecking;
      a.nrOfError = fresh.nrOfError;
      a.previousConnOK = fresh.previousConnOK;
    }
  }
  Refresh(false);
}

void SettingsDialogModel::OnCheckChanged(size_t row, bool checked) {
  if (updating_ || row >= working_.size()) return;
  working_[row].read = checked;
  rows_[row].checked = checked;
}

void SettingsDialogModel::Add(const AccountDialogModel& dialog) {
  MailAccount a;
  // The id is used up even if the dialog is never applied.
  a.accountID = engine_.TakeAccountId();
  a.errorNr = kMailNotChecked;
  a.read = true;
  dialog.ReadBack(a);
  a.first = true;
  working_.push_back(a);
  Refresh(true);
}

std::optional<AccountDialogModel> SettingsDialogModel::BeginEdit(size_t row) const {
  if (row >= working_.size()) return std::nullopt;
  AccountDialogModel dialog;
  dialog.FillFrom(working_[row], language_);
  return dialog;
}

// `row` must still mean the account BeginEdit was given, since adding or deleting in between can
// shift rows. The row can also vanish here if the edited account now equals an earlier one.
void SettingsDialogModel::ApplyEdit(size_t row, const AccountDialogModel& dialog) {
  if (row >= working_.size()) return;
  MailAccount a = working_[row];
  if (a.errorNr == kMailImported) a.errorNr = kMailNotChecked;
  // A new id leaves the messages remembered for the old one behind, so the
  // account starts over: its first check records the mail already waiting.
  a.accountID = engine_.TakeAccountId();
  dialog.ReadBack(a);
  a.first = true;
  working_[row] = a;
  Refresh(true);
}

void SettingsDialogModel::Delete(size_t row) {
  if (row >= working_.size()) return;
  working_.erase(working_.begin() + long(row));
  Refresh(true);
}

void SettingsDialogModel::AddImported(const std::vector<MailAccount>& accounts) {
  working_.insert(working_.end(), accounts.begin(), accounts.end());
  Refresh(true);
}

bool SettingsDialogModel::AcceptPeriod(const std::u16string& text) {
  std::u16string digits;
  for (const char16_t c : text)
    if (c >= u'0' && c <= u'9') digits += c;
  const int32_t value = ReadDecimal(digits);
  if (digits.empty() || value < kMinPeriodMinutes) {
    period_ = kDefaultPeriodMinutes;
    return false;
  }
  period_ = ClampPeriod(value);
  return true;
}

void SettingsDialogModel::Apply() {
  std::vector<MailAccount> list = working_;
  list.insert(list.end(), pending_.begin(), pending_.end());
  pending_.clear();
  // Replacing the list does not wake the worker; it works out its new slot length when it handles
  // kCheckFlagAccountsChanged.
  engine_.ReplaceAccounts(std::move(list));
  engine_.SetInformAboutErrors(inform_);
  engine_.SetPeriod(period_);
}

}  // namespace postolan
