// The plug-in's texts by language: every text its windows and popups show
// is in the English, Polish and Romanian tables and templates themselves
// (not only through the fall-back to English), and the look-up falls back
// to English for other languages.
#include "plugins/mail/mail_texts.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/spelling.h"
#include "platform/testing/utf8.h"
#include "platform/text.h"
#include "plugins/mail/mail_account.h"

namespace postolan {
namespace {

// Looks strings up by id and language, and dialog texts by template, then judges what comes back.
// The strict look-up, LoadStringInLanguageOnly, shows a gap in one table that
// LoadStringForLanguage would hide by answering in English. For dialogs, SelectDialogTemplate
// turns a nominal id and a language into a template id, and the FieldsOf overloads flatten that
// template's struct into named fields, so that one loop can go through all four dialogs. The last
// test gathers English texts into one string for the spelling check. The tests share only this
// list of languages and can run in any order.
constexpr uint16_t kLanguages[] = {kLangEnglish, kLangPolish, kLangRomanian};

using plat::test::U8;

// The list of uses is kept by hand, so a string newly shown by a window is covered only once its
// id is added here.
TEST(MailTexts, EveryStringTheWindowsShowIsInEachLanguage) {
  struct Use {
    // Serves the failure message only; the look-up goes by id alone.
    const char* window;
    int id;
  };
  // The names of the mail clients form a run of ids: application number n has the string
  // kStrClientFirst + n - 1, so number 1 has kStrClientFirst itself.
  const Use uses[] = {
      // The settings dialog: the list's headings, the statuses of the check
      // results and what its buttons ask or warn.
      {"settings", kStrColName},
      {"settings", kStrColServer},
      {"settings", kStrColStatus},
      {"settings", kStrErrOk},
      {"settings", kStrErrConnect},
      {"settings", kStrErrLogin},
      {"settings", kStrErrServer},
      {"settings", kStrErrNotChecked},
      {"settings", kStrErrImported},
      {"settings", kStrDeleteQuestion},
      {"settings", kStrDeleteCaption},
      {"settings", kStrPeriodTooShort},
      {"settings", kStrPluginName},
      // The account dialog.
      {"account", kStrFillAllFields},
      {"account", kStrEditAccount},
      // The import dialog: headings, the clients' names and the notes.
      {"import", kStrImportColName},
      {"import", kStrImportColClient},
      {"import", kStrImportColEmail},
      {"import", int(kStrClientFirst) + kAppOutlookExpress - 1},
      {"import", int(kStrClientFirst) + kAppThunderbird - 1},
      {"import", int(kStrClientFirst) + kAppOutlook - 1},
      {"import", int(kStrClientFirst) + kAppWindowsMail - 1},
      {"import", int(kStrClientFirst) + kAppTheBat - 1},
      {"import", kStrImportNothingFound},
      {"import", kStrImportRegistryOnly},
      {"import", kStrImportFoundCount},
      {"import", kStrDownloadError},
      // The About box.
      {"about", kStrDescription},
      // The popups and the host's menu.
      {"popup", kStrErrorPopupTitle},
      {"popup", kStrErrorCaption},
      {"popup", kStrImportCaption},
      {"popup", kStrImportTitle},
      {"popup", kStrImportContent},
      {"popup", kStrOneTitle},
      {"popup", kStrOneSpoken},
      {"popup", kStrFewTitle},
      {"popup", kStrFewSpoken},
      {"popup", kStrManyTitle},
      {"popup", kStrManySpoken},
      {"popup", kStrSingleMessage},
      {"popup", kStrAccountPrefix},
      {"popup", kStrNoneTitle},
      {"popup", kStrNoneSpoken},
      {"popup", kStrStartClient},
      {"popup", kStrCheckingCaption},
      {"popup", kStrChecking},
      {"menu", kStrSettingsAction},
      {"menu", kStrCheckAction},
  };
  for (const Use& use : uses) {
    for (const uint16_t language : kLanguages) {
      // Declared inside the loop so that a text found for one language cannot pass the empty check
      // for the next.
      std::u16string text;
      // EXPECT rather than ASSERT, so one run names each missing string instead of stopping at the
      // first.
      EXPECT_TRUE(LoadStringInLanguageOnly(use.id, &text, language))
          << use.window << " string " << use.id << " in language " << language;
      EXPECT_FALSE(text.empty()) << use.window << " string " << use.id << " in language " << language;
    }
  }
}

// Each field of a template's texts, named.
using Fields = std::vector<std::pair<const char*, std::u16string>>;

// The order is fixed by this list and not by the language, so index i means the same field in two
// results and they can be compared pairwise. A field added to the struct is tested only when it
// gets a row here.
Fields FieldsOf(const SettingsDialogTexts& t) {
  return {{"caption", t.caption},
          {"add", t.add},
          {"edit", t.edit},
          {"remove", t.remove},
          {"import", t.import},
          {"reportErrors", t.reportErrors},
          {"about", t.about},
          {"ok", t.ok},
          {"cancel", t.cancel},
          {"accountsGroup", t.accountsGroup},
          {"periodLabel", t.periodLabel},
          {"periodUnit", t.periodUnit},
          {"settingsGroup", t.settingsGroup}};
}

Fields FieldsOf(const AccountDialogTexts& t) {
  return {{"caption", t.caption},
          {"none", t.none},
          {"ssl", t.ssl},
          {"tls", t.tls},
          {"defaultPort", t.defaultPort},
          {"ok", t.ok},
          {"cancel", t.cancel},
          {"nameLabel", t.nameLabel},
          {"userLabel", t.userLabel},
          {"passwordLabel", t.passwordLabel},
          {"serverLabel", t.serverLabel},
          {"nameExample", t.nameExample},
          {"userExample", t.userExample},
          {"serverExample", t.serverExample},
          {"secureGroup", t.secureGroup},
          {"portGroup", t.portGroup},
          {"countLabel", t.countLabel}};
}

Fields FieldsOf(const ImportDialogTexts& t) {
  return {{"caption", t.caption}, {"import", t.import}, {"cancel", t.cancel}, {"note", t.note}};
}

// The notice and both links count as texts too, so a template that leaves one of them blank fails.
Fields FieldsOf(const AboutDialogTexts& t) {
  return {{"caption", t.caption},
          {"openSslNotice", t.openSslNotice},
          {"openSslLink", t.openSslLink},
          {"licenceLink", t.licenceLink},
          {"ok", t.ok}};
}

// Two things are asked of each template: no field is empty, and a template that is not English
// differs from the English one somewhere.
TEST(MailTexts, EveryTemplateHasEachOfItsTextsInEachLanguage) {
  struct Dialog {
    const char* name;
    int nominal;
    // A plain function pointer is enough because the lambdas below capture nothing. Each hides its
    // own struct type behind the common Fields, which lets the four dialogs share one table.
    Fields (*fields)(int templateId);
  };
  const Dialog dialogs[] = {
      {"settings", kDlgSettings, [](int id) { return FieldsOf(SettingsTexts(id)); }},
      {"account", kDlgAccount, [](int id) { return FieldsOf(AccountTexts(id)); }},
      {"import", kDlgImport, [](int id) { return FieldsOf(ImportTexts(id)); }},
      {"about", kDlgAbout, [](int id) { return FieldsOf(AboutTexts(id)); }},
  };
  for (const Dialog& d : dialogs) {
    // The yardstick for the comparison below, read once for each dialog through the same selection
    // as the other languages.
    const Fields english = d.fields(SelectDialogTemplate(d.nominal, kLangEnglish));
    for (const uint16_t language : kLanguages) {
      const int templateId = SelectDialogTemplate(d.nominal, language);
      const Fields fields = d.fields(templateId);
      // Has to stop the test on a mismatch, since english[i] is read below for each index of
      // fields.
      ASSERT_EQ(fields.size(), english.size());
      size_t own = 0;
      for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_FALSE(fields[i].second.empty()) << d.name << " " << fields[i].first << " in " << language;
        // The comparison adds 0 or 1, so own ends as the number of fields whose text differs from
        // the English.
        own += fields[i].second != english[i].second;
      }
      // A template of another language is that language's own, not the
      // English one again (some texts, "OK" or "Port", are the same).
      if (language != kLangEnglish) {
        // One differing field is enough. A template with only "OK" in common with the English
        // passes, while a copy gives 0 and fails.
        EXPECT_GT(own, 0u) << d.name << " template " << templateId << " repeats the English one";
      }
    }
  }
}

TEST(MailTexts, LookUpFallsBackToEnglishOnly) {
  struct Case {
    int id;
    uint16_t language;
    bool found;
    const char* text;
  };
  // The rows cover a language's own text, a language without a table, and two ids with no text in
  // the language asked for or in English. The last of these is one past the highest string id that
  // the spelling test reads.
  const Case cases[] = {
      {kStrErrLogin, kLangPolish, true, "Nieprawidłowa nazwa użytkownika lub hasło"},
      {kStrErrLogin, kLangRomanian, true, "Nume de utilizator sau parolă incorecte"},
      {kStrErrLogin, 1031, true, "Invalid user name or password"},  // German: the English table
      {7999, kLangEnglish, false, ""},
      {kStrImportFoundCount + 1, kLangPolish, false, ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that the rows with found false prove something: a failed look-up must
    // empty the string, not leave the old words in it.
    std::u16string text = u"left over";
    EXPECT_EQ(LoadStringForLanguage(c.id, &text, c.language), c.found) << c.id << " " << c.language;
    EXPECT_EQ(U8(text), c.text) << c.id << " " << c.language;
  }
  std::u16string text = u"left over";
  // The same id and language that succeed through the fall-back above must fail here, and the
  // output is emptied as well.
  EXPECT_FALSE(LoadStringInLanguageOnly(kStrErrLogin, &text, 1031)) << "no German table";
  EXPECT_TRUE(text.empty());
}

// The English table and templates hold no word an English reader stumbles
// over (the other languages' tables are translations of them).
TEST(MailTexts, TheEnglishTextsAreSpelledRight) {
  std::string english;
  // Reads the ids as one unbroken range, so a string numbered outside these two ends is not
  // spell-checked. The line feed keeps the last word of a text from running into the first of the
  // next.
  for (int id = kStrColName; id <= kStrImportFoundCount; ++id)
    english += U8(LoadStringForLanguage(id, kLangEnglish)) + "\n";
  // The English templates are named directly, so this test does not depend on
  // SelectDialogTemplate.
  const SettingsDialogTexts s = SettingsTexts(kTplSettingsEn);
  const AccountDialogTexts a = AccountTexts(kTplAccountEn);
  const ImportDialogTexts i = ImportTexts(kTplImportEn);
  const AboutDialogTexts about = AboutTexts(kTplAboutEn);
  // Holds pointers into the four structs above, which must stay alive through the loop. Only the
  // texts listed are checked; a new label has to be added by hand.
  for (const std::u16string* t :
       {&s.caption, &s.reportErrors, &s.accountsGroup, &s.periodLabel, &s.settingsGroup, &a.caption,
        &a.nameLabel, &a.userLabel, &a.serverLabel, &a.secureGroup, &i.note, &about.openSslNotice})
    english += U8(*t) + "\n";
  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // words that were found.
  EXPECT_EQ(plat::test::Misspellings(english), std::vector<std::string>{}) << english;
}

}  // namespace
}  // namespace postolan
