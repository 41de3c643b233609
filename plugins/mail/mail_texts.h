// The plug-in's own texts: its string table (ids 8002 to 8049 and a few of
// our own above them) and the texts of its dialog templates, in English,
// Polish and Romanian, shown in the interface language the host reports.
#pragma once

#include <cstdint>
#include <string>

#include "platform/string_table.h"

namespace postolan {

// The component the plug-in's log lines are written under.
inline constexpr char kLog[] = "postolan";

constexpr uint16_t kLangEnglish = plat::kLangEnglishUs;
constexpr uint16_t kLangPolish = plat::kLangPolish;
constexpr uint16_t kLangRomanian = plat::kLangRomanian;

// String ids.
enum MailString : int {
  kStrColName = 8002,
  kStrColServer = 8003,
  kStrColStatus = 8004,
  kStrErrOk = 8005,
  kStrErrConnect = 8006,
  kStrErrLogin = 8007,
  kStrErrServer = 8008,
  kStrDeleteQuestion = 8009,
  kStrDeleteCaption = 8010,
  kStrErrorPopupTitle = 8011,  // %s: the account name
  kStrDownloadError = 8015,    // the importers' text for a missing value
  kStrClientFirst = 8016,      // 8016 + mailAppID - 1: the mail clients' names
  kStrImportColName = 8021,
  kStrImportColClient = 8022,
  kStrImportColEmail = 8023,
  kStrImportCaption = 8024,
  kStrImportTitle = 8025,
  kStrImportContent = 8026,
  kStrFillAllFields = 8027,
  kStrPeriodTooShort = 8028,
  kStrPluginName = 8029,
  kStrErrorCaption = 8030,
  kStrSettingsAction = 8031,
  kStrCheckAction = 8032,
  kStrErrNotChecked = 8033,
  kStrErrImported = 8034,
  kStrOneTitle = 8035,  // %ile: the count; %konto: the account
  kStrOneSpoken = 8036,
  kStrFewTitle = 8037,
  kStrFewSpoken = 8038,
  kStrManyTitle = 8039,
  kStrManySpoken = 8040,
  kStrSingleMessage = 8041,  // %nadawca: the sender, %tresc: the subject, %enter removed
  kStrAccountPrefix = 8042,
  kStrNoneTitle = 8043,
  kStrNoneSpoken = 8044,
  kStrStartClient = 8045,
  kStrEditAccount = 8046,
  kStrCheckingCaption = 8047,
  kStrChecking = 8048,
  kStrDescription = 8049,
  // Ours: the import dialog's notes on what the importers found.
  kStrImportNothingFound = 8060,
  kStrImportRegistryOnly = 8061,
  kStrImportFoundCount = 8062,  // %s: a client's name, %d: its accounts
};

// The plug-in's table: its strings and its dialogs' texts, in English,
// Polish and Romanian.
const plat::StringTable& Strings();

// String `id` by the suite's rule (plat::StringTable): in `language`, else in
// US English; false (and `out` empty) when neither has it. An empty entry
// counts as missing.
bool LoadStringForLanguage(int id, std::u16string* out, uint16_t language);
// String `id` in exactly `language`, without the fall-back to English.
bool LoadStringInLanguageOnly(int id, std::u16string* out, uint16_t language);
std::u16string LoadStringForLanguage(int id, uint16_t language);

// Nominal dialog ids and the templates by primary language.
enum MailDialog : int {
  kDlgSettings = 8000,
  kDlgAccount = 8001,
  kDlgImport = 8004,
  kDlgAbout = 8050,
};
int SelectDialogTemplate(int nominalId, uint16_t language);

struct SettingsDialogTexts {
  std::u16string caption, add, edit, remove, import, reportErrors, about, ok, cancel, accountsGroup,
      periodLabel, periodUnit, settingsGroup;
};
struct AccountDialogTexts {
  std::u16string caption, none, ssl, tls, defaultPort, ok, cancel, nameLabel, userLabel, passwordLabel,
      serverLabel, nameExample, userExample, serverExample, secureGroup, portGroup, countLabel;
};
struct ImportDialogTexts {
  std::u16string caption, import, cancel, note;
};
struct AboutDialogTexts {
  std::u16string caption, openSslNotice, openSslLink, licenceLink, ok;
};
// The texts of a template, in its language; English for a template of
// another dialog.
SettingsDialogTexts SettingsTexts(int templateId);
AccountDialogTexts AccountTexts(int templateId);
ImportDialogTexts ImportTexts(int templateId);
AboutDialogTexts AboutTexts(int templateId);

// Template ids.
constexpr int kTplSettingsEn = 8007, kTplSettingsPl = 8008, kTplSettingsRo = 8012;
constexpr int kTplAccountEn = 8005, kTplAccountPl = 8006, kTplAccountRo = 8011;
constexpr int kTplImportEn = 8009, kTplImportPl = 8010, kTplImportRo = 8013;
constexpr int kTplAboutEn = 8016, kTplAboutPl = 8014, kTplAboutRo = 8017;

}  // namespace postolan
