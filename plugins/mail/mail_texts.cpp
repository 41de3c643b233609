/*
 * Holds the plug-in's texts in three languages and gives them out by number and language. One
 * constant table feeds a string table that is built on first use, and the string loaders and the
 * dialog text functions read from it. For a dialog, the caller first turns its nominal id and the
 * interface language into a template id with SelectDialogTemplate. It then passes that id to the
 * matching text function, which finds the language again from the id alone. The template id thus
 * carries the language from one step to the next, and the row table used by both steps must stay
 * consistent.
 */
#include "plugins/mail/mail_texts.h"

namespace postolan {
namespace {

// The numbers of the dialog templates' texts in the string table (ours,
// above the plug-in's string ids).
enum DialogString : int {
  // Each block starts at a fixed number and the names after it count up by one, so kSetAdd is 8101
  // and kSetSettingsGroup is 8112. A name put in the middle shifts the later ones of its block,
  // which does no harm here because the rows and the text functions use the names. A block must
  // end before the next one starts: this one has room up to 8119.
  kSetCaption = 8100,
  kSetAdd,
  kSetEdit,
  kSetRemove,
  kSetImport,
  kSetReportErrors,
  kSetAbout,
  kSetOk,
  kSetCancel,
  kSetAccountsGroup,
  kSetPeriodLabel,
  kSetPeriodUnit,
  kSetSettingsGroup,
  // The account block runs from 8120 to 8136, which leaves three free numbers before the import
  // block at 8140.
  kAccCaption = 8120,
  kAccNone,
  kAccSsl,
  kAccTls,
  kAccDefaultPort,
  kAccOk,
  kAccCancel,
  kAccNameLabel,
  kAccUserLabel,
  kAccPasswordLabel,
  kAccServerLabel,
  kAccNameExample,
  kAccUserExample,
  kAccServerExample,
  kAccSecureGroup,
  kAccPortGroup,
  kAccCountLabel,
  kImpCaption = 8140,
  kImpImport,
  kImpCancel,
  kImpNote,
  // The numbers must also stay clear of the string ids of the header, which end at 8062, because
  // both kinds live in the same table.
  kAboutCaption = 8150,
  kAboutNotice,
  kAboutOk,
};

// The string table in English, Polish and Romanian; a null entry is a text
// the language lacks.
constexpr plat::StringRow kRows[] = {
    {kStrColName, {u"Name", u"Nazwa", u"Denumire"}},
    {kStrColServer, {u"Server", u"Serwer", u"Server"}},
    {kStrColStatus, {u"Status", u"Status", u"Status"}},
    {kStrErrOk, {u"OK", u"OK", u"OK"}},
    {kStrErrConnect, {u"Connection failed", u"Błąd połączenia", u"Conectare eșuată"}},
    {kStrErrLogin,
     {u"Invalid user name or password", u"Nieprawidłowa nazwa użytkownika lub hasło",
      u"Nume de utilizator sau parolă incorecte"}},
    {kStrErrServer, {u"Server error", u"Błąd serwera", u"Eroare de server"}},
    {kStrDeleteQuestion,
     {u"Are you sure you want to delete this account ?", u"Czy jesteś pewien, że chcesz usunąć konto?",
      u"Ești sigur(ă) că vrei să ștergi contul?"}},
    {kStrDeleteCaption, {u"Delete account", u"Usuwanie konta", u"Ștergere cont"}},
    {kStrErrorPopupTitle,
     {u"An error has occurred in the following account: %s.", u"Wystąpił błąd na koncie: %s.",
      u"A apărut o eroare în contul: %s."}},
    {kStrDownloadError, {u"Download error", u"Błąd pobierania", u"Eroare descărcare"}},
    {8016, {u"Outlook Express", u"Outlook Express", u"Outlook Express"}},
    {8017, {u"Mozilla Thunderbird", u"Mozilla Thunderbird", u"Mozilla Thunderbird"}},
    {8018, {u"Outlook", u"Outlook", u"Outlook"}},
    {8019, {u"windows Mail", u"Poczta systemu Windows", u"Poșta sistemului Windows"}},
    {8020, {u"The Bat!", u"The Bat!", u"The Bat!"}},
    {kStrImportColName, {u"Name", u"Nazwa", u"Denumire"}},
    {kStrImportColClient, {u"Mail client", u"Program pocztowy", u"Program de poștă electronică"}},
    {kStrImportColEmail, {u"E-mail", u"E-mail", u"E-mail"}},
    {kStrImportCaption, {u"Import settings", u"Importuj ustawienia", u"Importare setări"}},
    {kStrImportTitle,
     {u"Would you like to import your e-mail accounts settings ?",
      u"Czy chcesz zaimportować ustawienia kont pocztowych?",
      u"Doriți să importați setările conturilor de email?"}},
    {kStrImportContent,
     {u"Click here to import accounts setting from mail clients installed in your system. (e.g. Outlook "
      u"Express, Mozilla Thunderbird)",
      u"Kliknij tutaj, aby zaimportować ustawienia kont z programów pocztowych zainstalowanych w systemie. "
      u"(np. Outlook Express, Mozilla Thunderbird)",
      u"Faceți clic aici pentru a importa setările conturilor din programele de poștă instalate în sistem. "
      u"(de ex. Outlook Express, Mozilla Thunderbird)"}},
    {kStrFillAllFields,
     {u"Please fill out all fields !", u"Nie wszystkie pola zostały wypełnione!",
      u"Nu au fost completate toate câmpurile!"}},
    {kStrPeriodTooShort,
     {u"Mail checking time interval must be longer than 5 !", u"Czas sprawdzania poczty jest mniejszy od 5!",
      u"Intervalul de verificare a poștei este mai scurt de 5!"}},
    {kStrPluginName, {u"Postolan", u"Postolan", u"Postolan"}},
    {kStrErrorCaption, {u"Error", u"Błąd", u"Eroare"}},
    {kStrSettingsAction, {u"Settings...", u"Ustawienia...", u"Configurare..."}},
    {kStrCheckAction, {u"Check e-mail", u"Sprawdź pocztę", u"Verifică poșta"}},
    {kStrErrNotChecked, {u" ", u" ", u" "}},
    {kStrErrImported, {u"Enter password", u"Podaj hasło", u"Introduceți parola"}},
    {kStrOneTitle, {u"You have %ile new email", u"Masz %ile nową wiadomość", u"Aveți %ile mesaj nou"}},
    {kStrOneSpoken,
     {u"There is %ile new email in the %konto mail box", u"Jest %ile nowa wiadomość w skrzynce %konto",
      u"Există %ile mesaj nou în căsuța %konto"}},
    {kStrFewTitle, {u"You have %ile new emails", u"Masz %ile nowe wiadomości", u"Aveți %ile mesaje noi"}},
    {kStrFewSpoken,
     {u"There are %ile new emails in the %konto mail box", u"Są %ile nowe wiadomości w skrzynce %konto",
      u"Există %ile mesaje noi în căsuța %konto"}},
    {kStrManyTitle, {u"You have %ile new emails", u"Masz %ile nowych wiadomości", u"Aveți %ile mesaje noi"}},
    {kStrManySpoken,
     {u"There are %ile new emails in the %konto mail box", u"Jest %ile nowych wiadomości w skrzynce %konto",
      u"Există %ile mesaje noi în căsuța %konto"}},
    {kStrSingleMessage,
     {u"You have a new email from %nadawca: %enter%tresc", u"Masz nową wiadomość od %nadawca: %enter%tresc",
      u"Aveți un mesaj nou de la %nadawca: %enter%tresc"}},
    {kStrAccountPrefix, {u"Account: ", u"Konto: ", u"Cont: "}},
    {kStrNoneTitle,
     {u"There aren't any new emails in your account", u"Nie masz nowych wiadomości na koncie",
      u"Nu aveți mesaje noi în cont"}},
    {kStrNoneSpoken,
     {u"There aren't any new emails in the %konto ", u"Nie ma nowych wiadomości w skrzynce %konto ",
      u"Nu există mesaje noi în căsuța %konto "}},
    {kStrStartClient,
     {u"Click here to start mail client", u"Kliknij tutaj, aby uruchomić program pocztowy",
      u"Faceți clic aici pentru a porni programul de poștă"}},
    {kStrEditAccount, {u"Edit account", u"Edycja konta", u"Editare cont"}},
    {kStrCheckingCaption, {u"Mail check", u"Sprawdzanie poczty", u"Verificare poștă"}},
    {kStrChecking, {u"Checking ", u"Sprawdzam ", u"Verific "}},
    {kStrDescription,
     {u"This plugin informs about new emails", u"Wtyczka informuje o nowych wiadomościach e-mail",
      u"Acest plugin anunță mesajele email noi"}},
    {kStrImportNothingFound,
     {u"No e-mail account was found in the mail programs of this computer.",
      u"Nie znaleziono żadnego konta w programach pocztowych tego komputera.",
      u"Nu a fost găsit niciun cont în programele de poștă ale acestui calculator."}},
    {kStrImportRegistryOnly,
     {u"Outlook Express and Outlook do not run on this system: their accounts are looked for in the settings "
      u"store only.",
      u"Outlook Express i Outlook nie działają w tym systemie: ich konta są szukane tylko w magazynie "
      u"ustawień.",
      u"Outlook Express și Outlook nu rulează pe acest sistem: conturile lor sunt căutate doar în depozitul "
      u"de setări."}},
    {kStrImportFoundCount, {u"%s: %d", u"%s: %d", u"%s: %d"}},

    // The settings dialog.
    {kSetCaption, {u"Postolan - Settings", u"Postolan - Konfiguracja", u"Postolan - Configurare"}},
    {kSetAdd, {u"&Add...", u"&Dodaj...", u"&Adaugă..."}},
    {kSetEdit, {u"&Edit...", u"&Edycja...", u"&Editare..."}},
    {kSetRemove, {u"&Delete", u"&Usuń", u"&Șterge"}},
    {kSetImport, {u"&Import...", u"&Importuj...", u"&Importare..."}},
    {kSetReportErrors,
     {u"Report connection problems through the popup window",
      u"Informuj o problemach z połączeniem w okienku popup",
      u"Raportează problemele de conectare în fereastra popup"}},
    {kSetAbout, {u"About", u"O &wtyczce", u"D&espre plug-in"}},
    {kSetOk, {u"&OK", u"&OK", u"&OK"}},
    {kSetCancel, {u"&Cancel", u"&Anuluj", u"&Anulare"}},
    {kSetAccountsGroup, {u"E-mail accounts", u"Konta pocztowe", u"Conturi email"}},
    {kSetPeriodLabel, {u"Check e-mail every", u"Sprawdzaj pocztę co", u"Verifică poșta la fiecare"}},
    {kSetPeriodUnit, {u"minutes", u"min", u"minute"}},
    {kSetSettingsGroup, {u"Settings", u"Ustawienia", u"Setări"}},

    // The account dialog.
    {kAccCaption, {u"Add new account", u"Dodaj konto", u"Adaugă cont nou"}},
    {kAccNone, {u"None", u"Brak", u"Fără"}},
    {kAccSsl, {u"SSL", u"SSL", u"SSL"}},
    {kAccTls, {u"TLS", u"TLS", u"TLS"}},
    {kAccDefaultPort, {u"Default", u"Domyślny", u"Din oficiu"}},
    {kAccOk, {u"&OK", u"&OK", u"&OK"}},
    {kAccCancel, {u"&Cancel", u"&Anuluj", u"&Anulare"}},
    {kAccNameLabel, {u"Account name:", u"Nazwa konta:", u"Numele contului:"}},
    {kAccUserLabel, {u"User name:", u"Nazwa użytkownika:", u"Numele utilizatorului:"}},
    {kAccPasswordLabel, {u"Password:", u"Hasło:", u"Parolă:"}},
    {kAccServerLabel, {u"POP Server address:", u"Adres serwera POP:", u"Adresa serverului POP:"}},
    {kAccNameExample, {u"e.g. My account", u"np. Moje konto", u"ex. Contul meu"}},
    {kAccUserExample, {u"e.g. john.smith", u"np. jan.kowalski", u"ex. ion.popescu"}},
    {kAccServerExample, {u"e.g. pop.mail.com", u"np. pop.poczta.pl", u"ex. pop.posta.ro"}},
    {kAccSecureGroup,
     {u"Use secure connection", u"Użyj połączenia szyfrowanego", u"Folosește conectare sigură (SSL)"}},
    {kAccPortGroup, {u"Port", u"Port", u"Port"}},
    {kAccCountLabel,
     {u"Inform about new e-mails only when their number is larger than:",
      u"Informuj tylko o liczbie nowych wiadomości, jeżeli jest ich więcej niż:",
      u"Informează despre numărul mesajelor noi primite doar dacă sunt mai multe de:"}},

    // The import dialog.
    {kImpCaption, {u"Import settings", u"Importuj ustawienia", u"Importare setări"}},
    {kImpImport, {u"&Import", u"&Importuj", u"&Importare"}},
    {kImpCancel, {u"&Cancel", u"&Anuluj", u"&Anulare"}},
    {kImpNote,
     {u"NOTE! Enter passwords for your e-mail accounts in the settings window to enable all features of this "
      u"plug-in",
      u"UWAGA! Aby móc w pełni korzystać z możliwości Postolan należy podać hasła do kont w oknie "
      u"konfiguracji",
      u"ATENȚIE! Pentru a putea folosi din plin funcționalitățile pluginului trebuie introduse parolele "
      u"conturilor de email în fereastra configurării"}},

    // The About box.
    {kAboutCaption, {u"Postolan - About", u"Postolan - O wtyczce", u"Postolan - Despre"}},
    {kAboutNotice,
     {u"Secure connections use the OpenSSL library, developed by the OpenSSL Project and distributed under "
      u"the Apache License 2.0.",
      u"Połączenia szyfrowane zapewnia biblioteka OpenSSL, rozwijana przez OpenSSL Project i "
      u"rozpowszechniana na licencji Apache 2.0.",
      u"Conexiunile criptate folosesc biblioteca OpenSSL, dezvoltată de OpenSSL Project și distribuită sub "
      u"licența Apache 2.0."}},
    {kAboutOk, {u"OK", u"OK", u"OK"}},
};

// Primary languages (the low 10 bits of a language id).
constexpr uint16_t kPrimaryPolish = 21;
// These are compared with the low 10 bits of a language id, so the region does not matter. The
// Romanian of Romania is 0x418 and that of Moldova 0x818, and both leave 0x18, which is 24.
constexpr uint16_t kPrimaryRomanian = 24;

// One dialog: the id the callers know it by, and its template in each language. English also
// serves the languages that have no column.
struct TemplateRow {
  int nominal, english, polish, romanian;
};
// Read in both directions: from nominal id and language to a template, and from a template back to
// its language. A template id may therefore stand in one place only, and a nominal id in one row.
// The settings row, for example, reads 8000, 8007, 8008, 8012. These ids are a numbering of their
// own: 8010 is a template here and a caption among the strings.
constexpr TemplateRow kTemplates[] = {
    {kDlgSettings, kTplSettingsEn, kTplSettingsPl, kTplSettingsRo},
    {kDlgAccount, kTplAccountEn, kTplAccountPl, kTplAccountRo},
    {kDlgImport, kTplImportEn, kTplImportPl, kTplImportRo},
    {kDlgAbout, kTplAboutEn, kTplAboutPl, kTplAboutRo},
};

// The language of a template's texts: English for a template of no table.
uint16_t LanguageOfTemplate(int templateId) {
  // The English column needs no test, since its ids end at the same result as unknown ones. So
  // 8008 gives Polish, 8012 gives Romanian, and 8007 passes through the loop.
  for (const TemplateRow& row : kTemplates) {
    if (templateId == row.polish) return kLangPolish;
    if (templateId == row.romanian) return kLangRomanian;
  }
  // This also covers a nominal id that SelectDialogTemplate handed back unchanged.
  return kLangEnglish;
}

// The texts of a template, by their numbers in the table.
struct Texts {
  // Fixed once per dialog, so that the texts of one window are asked for in the same language.
  uint16_t language;
  // The lookup goes through Text and not Find, so a text missing in the dialog's language comes in
  // English instead of leaving a control blank.
  std::u16string operator()(int id) const { return Strings().Text(id, language); }
};

}  // namespace

// The one way to the table for the functions below. The reference stays good until the program
// ends its static objects.
const plat::StringTable& Strings() {
  // A local static is built at the first call, and the language guarantees that this happens once
  // even when several threads call together. The order of the languages here must be the order of
  // the columns in kRows: a new language needs the same place in both, or texts would appear under
  // the wrong language.
  static const plat::StringTable table =
      plat::MakeStringTable("postolan", {kLangEnglish, kLangPolish, kLangRomanian}, kRows);
  return table;
}

// Uses Find, which reports a missing text with a null pointer, so a caller can tell that the
// language itself lacks the string.
bool LoadStringInLanguageOnly(int id, std::u16string* out, uint16_t language) {
  // The output is written in both cases, so a failed call leaves no text from an earlier one
  // behind. It must not be null.
  const std::u16string* text = Strings().Find(id, language);
  *out = text ? *text : std::u16string();
  // Success is judged by whether an entry was found and not by its length, unlike in
  // LoadStringForLanguage.
  return text != nullptr;
}

// Same output rule as above, but with the fall-back to English, so a true result does not tell
// which language the text is in.
bool LoadStringForLanguage(int id, std::u16string* out, uint16_t language) {
  *out = Strings().Text(id, language);
  // Emptiness is the only sign of a missing text here. An entry of one blank, such as
  // kStrErrNotChecked, is not empty and counts as found.
  return !out->empty();
}

// For callers that can use an empty string as it is and need no separate sign that the text is
// missing.
std::u16string LoadStringForLanguage(int id, uint16_t language) { return Strings().Text(id, language); }

// Does the first half of the work for a dialog; the result is what the text functions below
// expect. Passing them the nominal id would give English whatever the interface language is.
int SelectDialogTemplate(int nominalId, uint16_t language) {
  // Drops the region bits: 0x415, the Polish of Poland, becomes 0x15, which is 21.
  const uint16_t primary = language & 0x3FF;
  for (const TemplateRow& row : kTemplates) {
    if (row.nominal != nominalId) continue;
    // For the account dialog, 8001, this gives 8006 in Polish, 8011 in Romanian and 8005 in German
    // or any other language.
    return primary == kPrimaryPolish ? row.polish : primary == kPrimaryRomanian ? row.romanian : row.english;
  }
  // An id without a row comes back as it is, so a dialog with a single template for all languages
  // needs no entry.
  return nominalId;
}

// Takes a template id, not a nominal one, and finds the language from it.
SettingsDialogTexts SettingsTexts(int templateId) {
  const Texts t{LanguageOfTemplate(templateId)};
  // The texts fill the structure by position, in the order its fields are declared. All the fields
  // are of one type, so the compiler does not notice two that are swapped, and a new field must be
  // added at the same place in both.
  return {t(kSetCaption),      t(kSetAdd),        t(kSetEdit),         t(kSetRemove), t(kSetImport),
          t(kSetReportErrors), t(kSetAbout),      t(kSetOk),           t(kSetCancel), t(kSetAccountsGroup),
          t(kSetPeriodLabel),  t(kSetPeriodUnit), t(kSetSettingsGroup)};
}

AccountDialogTexts AccountTexts(int templateId) {
  const Texts t{LanguageOfTemplate(templateId)};
  // Seventeen texts for seventeen fields, again matched by position. A text left off the end would
  // compile and leave the last field empty.
  return {
      t(kAccCaption),     t(kAccNone),        t(kAccSsl),         t(kAccTls),           t(kAccDefaultPort),
      t(kAccOk),          t(kAccCancel),      t(kAccNameLabel),   t(kAccUserLabel),     t(kAccPasswordLabel),
      t(kAccServerLabel), t(kAccNameExample), t(kAccUserExample), t(kAccServerExample), t(kAccSecureGroup),
      t(kAccPortGroup),   t(kAccCountLabel)};
}

ImportDialogTexts ImportTexts(int templateId) {
  const Texts t{LanguageOfTemplate(templateId)};
  // The button text and the caption are separate entries although they say much the same, because
  // the button's text carries the "&" that marks its shortcut key.
  return {t(kImpCaption), t(kImpImport), t(kImpCancel), t(kImpNote)};
}

AboutDialogTexts AboutTexts(int templateId) {
  // OpenSSL 3 is under the Apache License 2.0: the box credits the project
  // and links its licence.
  const Texts t{LanguageOfTemplate(templateId)};
  // The two links are the same in every language and so stand here instead of in the table. They
  // sit between the notice and the button text because the fields are in that order.
  return {t(kAboutCaption), t(kAboutNotice), u"https://www.openssl.org/",
          u"https://www.openssl.org/source/license.html", t(kAboutOk)};
}

}  // namespace postolan
