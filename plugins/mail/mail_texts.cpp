#include "plugins/mail/mail_texts.h"

namespace postolan {
namespace {

struct StringRow {
  int id;
  const char16_t* english;
  const char16_t* polish;
  const char16_t* romanian;
};

// The string table; a null or empty entry falls back to English.
constexpr StringRow kStrings[] = {
    {kStrColName, u"Name", u"Nazwa", u"Denumire"},
    {kStrColServer, u"Server", u"Serwer", u"Server"},
    {kStrColStatus, u"Status", u"Status", u"Status"},
    {kStrErrOk, u"OK", u"OK", u"OK"},
    {kStrErrConnect, u"Connection failed", u"Błąd połączenia", u"Conectare eşuată"},
    {kStrErrLogin, u"Invalid user name or password", u"Nieprawidłowa nazwa użytkownika lub hasło",
     u"Nume de utilizator sau parolă incorecte"},
    {kStrErrServer, u"Server error", u"Błąd serwera", u"Eroare de server"},
    {kStrDeleteQuestion, u"Are you sure you want to delete this account ?",
     u"Czy jesteś pewien że chcesz usunąć konto ?", u"Eşti sigur(ă) că vrei să ştergi contul ?"},
    {kStrDeleteCaption, u"Delete account", u"Usuwanie konta", u"Ştergere cont"},
    {kStrErrorPopupTitle, u"An error has occurred in the following account: %s.",
     u"Wystąpił błąd na koncie: %s.", u"A apărut o eroare în contul: %s."},
    {kStrDownloadError, u"Download error", u"Błąd pobierania", u"Eroare descărcare"},
    {8016, u"Outlook Express", u"Outlook Express", u"Outlook Express"},
    {8017, u"Mozilla Thunderbird", u"Mozilla Thunderbird", u"Mozilla Thunderbird"},
    {8018, u"Outlook", u"Outlook", u"Outlook"},
    {8019, u"windows Mail", u"Poczta systemu windows", u"Poşta sistemului Windows"},
    {8020, u"The Bat!", u"The Bat!", u"The Bat!"},
    {kStrImportColName, u"Name", u"Nazwa", u"Denumire"},
    {kStrImportColClient, u"Mail client", u"Program pocztowy", u"Program de poştă electronică"},
    {kStrImportColEmail, u"E-mail", u"E-mail", u"E-mail"},
    {kStrImportCaption, u"Import settings", u"Importuj ustawienia", u"Importare setări"},
    {kStrImportTitle, u"Would you like to import your e-mail accounts settings ?",
     u"Czy chcesz zaimportować ustawienia kont pocztowych ?",
     u"Doriţi să importaţi setările conturilor de email ?"},
    {kStrImportContent,
     u"Click here to import accounts setting from mail clients installed in your system. (e.g. Outlook "
     u"Express, "
     u"Mozilla Thunderbird)",
     u"Kliknij tutaj, aby zaimportować ustawienia kont z programów pocztowych zainstalowanych w systemie. "
     u"(np. "
     u"Outlook Express, Mozilla Thunderbird)",
     u"Faceţi clic aici pentru a importa setările conturilor din programele de poştă instalate în sistem. "
     u"(de ex. "
     u"Outlook Express, Mozilla Thunderbird)"},
    {kStrFillAllFields, u"Please fill out all fields !", u"Nie wszystkie pola zostały wypełnione !",
     u"Nu au fost completate toate câmpurile !"},
    {kStrPeriodTooShort, u"Mail checking time interval must be longer than 5 !",
     u"Czas sprawdzania poczty jest mniejszy od 5 !",
     u"Intervalul de verificare a poştei este mai scurt de 5 !"},
    {kStrPluginName, u"Postolan", u"Postolan", u"Postolan"},
    {kStrErrorCaption, u"Error", u"Błąd", u"Eroare"},
    {kStrSettingsAction, u"Settings...", u"Ustawienia...", u"Setări..."},
    {kStrCheckAction, u"Check e-mail", u"Sprawdź pocztę", u"Verifică poşta"},
    {kStrErrNotChecked, u" ", u" ", u" "},
    {kStrErrImported, u"Enter password", u"Podaj hasło", u"Introduceţi parola"},
    {kStrOneTitle, u"You have %ile new email", u"Masz %ile nową wiadomość", u"Aveţi %ile mesaj nou"},
    {kStrOneSpoken, u"There is %ile new email in the %konto mail box",
     u"Jest %ile nowa wiadomość w skrzynce %konto", u"Există %ile mesaj nou în căsuţa %konto"},
    {kStrFewTitle, u"You have %ile new emails", u"Masz %ile nowe wiadomości", u"Aveţi %ile mesaje noi"},
    {kStrFewSpoken, u"There are %ile new emails in the %konto mail box",
     u"Są %ile nowe wiadomości w skrzynce %konto", u"Există %ile mesaje noi în căsuţa %konto"},
    {kStrManyTitle, u"You have %ile new emails", u"Masz %ile nowych wiadomości", u"Aveţi %ile mesaje noi"},
    {kStrManySpoken, u"There are %ile new emails in the %konto mail box",
     u"Jest %ile nowych wiadomości w skrzynce %konto", u"Există %ile mesaje noi în căsuţa %konto"},
    {kStrSingleMessage, u"You have a new email from %nadawca: %enter%tresc",
     u"Masz nową wiadomość od %nadawca: %enter%tresc", u"Aveţi un mesaj nou de la %nadawca: %enter%tresc"},
    {kStrAccountPrefix, u"Account: ", u"Konto: ", u"Cont: "},
    {kStrNoneTitle, u"There aren't any new emails in your account", u"Nie masz nowych wiadomości na koncie",
     u"Nu aveţi mesaje noi în cont"},
    {kStrNoneSpoken, u"There aren't any new emails in the %konto ",
     u"Nie ma nowych wiadomości w skrzynce %konto ", u"Nu există mesaje noi în căsuţa %konto "},
    {kStrStartClient, u"Click here to start mail client", u"Kliknij tutaj, aby uruchomić program pocztowy",
     u"Faceţi clic aici pentru a porni programul de poştă"},
    {kStrEditAccount, u"Edit account", u"Edycja konta", u"Editare cont"},
    {kStrCheckingCaption, u"Mail check", u"Sprawdzanie poczty", u"Verificare poştă"},
    {kStrChecking, u"Checking ", u"Sprawdzam ", u"Verific "},
    {kStrDescription, u"This plugin informs about new emails",
     u"Wtyczka informuje o nowych wiadomościach e-mail", u"Acest plugin anunţă mesajele email noi"},
    {kStrImportNothingFound, u"No e-mail account was found in the mail programs of this computer.",
     u"Nie znaleziono żadnego konta w programach pocztowych tego komputera.",
     u"Nu a fost găsit niciun cont în programele de poştă ale acestui calculator."},
    {kStrImportRegistryOnly,
     u"Outlook Express and Outlook do not run on this system: their accounts are looked for in the settings "
     u"store "
     u"only.",
     u"Outlook Express i Outlook nie działają w tym systemie: ich konta są szukane tylko w magazynie "
     u"ustawień.",
     u"Outlook Express şi Outlook nu rulează pe acest sistem: conturile lor sunt căutate doar în depozitul "
     u"de "
     u"setări."},
    {kStrImportFoundCount, u"%s: %d", u"%s: %d", u"%s: %d"},
};

const StringRow* Find(int id) {
  for (const StringRow& row : kStrings)
    if (row.id == id) return &row;
  return nullptr;
}

const char16_t* InLanguage(const StringRow& row, uint16_t language) {
  switch (language) {
    case kLangEnglish:
      return row.english;
    case kLangPolish:
      return row.polish;
    case kLangRomanian:
      return row.romanian;
  }
  return nullptr;
}

// Primary languages (the low 10 bits of a language id).
constexpr uint16_t kPrimaryEnglish = 9;
constexpr uint16_t kPrimaryPolish = 21;
constexpr uint16_t kPrimaryRomanian = 24;

struct TemplateRow {
  int nominal, english, polish, romanian;
};
constexpr TemplateRow kTemplates[] = {
    {kDlgSettings, kTplSettingsEn, kTplSettingsPl, kTplSettingsRo},
    {kDlgAccount, kTplAccountEn, kTplAccountPl, kTplAccountRo},
    {kDlgImport, kTplImportEn, kTplImportPl, kTplImportRo},
    {kDlgAbout, kTplAboutEn, kTplAboutPl, kTplAboutRo},
};

enum class Set { kEnglish, kPolish, kRomanian };
Set SetOf(int templateId, int polish, int romanian) {
  return templateId == polish ? Set::kPolish : templateId == romanian ? Set::kRomanian : Set::kEnglish;
}

}  // namespace

bool LoadStringInLanguageOnly(int id, std::u16string* out, uint16_t language) {
  out->clear();
  const StringRow* row = Find(id);
  const char16_t* text = row ? InLanguage(*row, language) : nullptr;
  if (!text || !*text) return false;
  *out = text;
  return true;
}

bool LoadStringForLanguage(int id, std::u16string* out, uint16_t language) {
  return LoadStringInLanguageOnly(id, out, language) || LoadStringInLanguageOnly(id, out, kLangEnglish);
}

std::u16string LoadStringForLanguage(int id, uint16_t language) {
  std::u16string text;
  LoadStringForLanguage(id, &text, language);
  return text;
}

int SelectDialogTemplate(int nominalId, uint16_t language) {
  const uint16_t primary = language & 0x3FF;
  for (const TemplateRow& row : kTemplates) {
    if (row.nominal != nominalId) continue;
    return primary == kPrimaryPolish ? row.polish : primary == kPrimaryRomanian ? row.romanian : row.english;
  }
  return nominalId;
}

SettingsDialogTexts SettingsTexts(int templateId) {
  switch (SetOf(templateId, kTplSettingsPl, kTplSettingsRo)) {
    case Set::kPolish:
      return {u"Postolan - Konfiguracja",
              u"&Dodaj...",
              u"&Edycja...",
              u"&Usuń",
              u"&Importuj...",
              u"Informuj o problemach z połączeniem w okienku popup",
              u"O &wtyczce",
              u"&OK",
              u"&Anuluj",
              u"Konta pocztowe",
              u"Sprawdzaj pocztę co",
              u"min",
              u"Ustawienia"};
    case Set::kRomanian:
      return {u"Postolan - Configurare",
              u"&Adaugă...",
              u"&Editare...",
              u"&Şterge",
              u"&Importare...",
              u"Raportează problemele de conectare în fereastra popup",
              u"D&espre plug-in",
              u"&OK",
              u"&Anulare",
              u"Conturi email",
              u"Verifică poşta la fiecare",
              u"minute",
              u"Setări"};
    case Set::kEnglish:
      break;
  }
  return {u"Postolan - Settings",
          u"&Add...",
          u"&Edit...",
          u"&Delete",
          u"&Import...",
          u"Report connection problems through the popup window",
          u"About",
          u"&OK",
          u"&Cancel",
          u"E-mail accounts",
          u"Check e-mail every",
          u"minutes",
          u"Settings"};
}

AccountDialogTexts AccountTexts(int templateId) {
  switch (SetOf(templateId, kTplAccountPl, kTplAccountRo)) {
    case Set::kPolish:
      return {u"Dodaj konto",
              u"Brak",
              u"SSL",
              u"TLS",
              u"Domyślny",
              u"&OK",
              u"&Cancel",
              u"Nazwa konta:",
              u"Nazwa użytkownika:",
              u"Hasło:",
              u"Adres Serwera POP:",
              u"np. Moje konto",
              u"np. jan.kowalski",
              u"np. pop.poczta.pl",
              u"Użyj połączenia szyfrowanego",
              u"Port",
              u"Informuj tylko o liczbie nowych wiadomości jeżeli jest ich więcej niz:"};
    case Set::kRomanian:
      return {u"Adaugă cont nou",
              u"Fără",
              u"SSL",
              u"TLS",
              u"Din oficiu",
              u"&OK",
              u"&Anulare",
              u"Numele contului:",
              u"Numele utilizatorului:",
              u"Parolă:",
              u"Adresa serverului POP:",
              u"ex. Contul meu",
              u"ex. ion.popescu",
              u"ex. pop.posta.ro",
              u"Foloseşte Conectare Sigură (SSL)",
              u"Port",
              u"Informează despre numărul mesajelor noi primite doar dacă sunt mai multe de:"};
    case Set::kEnglish:
      break;
  }
  return {u"Add new account",
          u"None",
          u"SSL",
          u"TLS",
          u"Default",
          u"&OK",
          u"&Cancel",
          u"Account name:",
          u"User name:",
          u"Password:",
          u"POP Server address:",
          u"e.g. My account",
          u"e.g. john.smith",
          u"e.g. pop.mail.com",
          u"Use secure connection",
          u"Port",
          u"Inform about new e-mails only when their number is larger than:"};
}

ImportDialogTexts ImportTexts(int templateId) {
  switch (SetOf(templateId, kTplImportPl, kTplImportRo)) {
    case Set::kPolish:
      return {u"Importuj ustawienia", u"&Importuj", u"&Anuluj",
              u"UWAGA! Aby móc w pełni korzystać z możliwości Postolan należy podać hasła do kont w oknie "
              u"konfiguracji"};
    case Set::kRomanian:
      return {
          u"Importare setări", u"&Importare", u"&Anulare",
          u"ATENŢIE! Pentru a putea folosi din plin funcţionalităţile pluginului trebuie introduse parolele "
          u"conturilor de email în fereastra configurării"};
    case Set::kEnglish:
      break;
  }
  return {
      u"Import settings", u"&Import", u"&Cancel",
      u"NOTE! Enter passwords for your e-mail accounts in the settings window to enable all features of this "
      u"plug-in"};
}

AboutDialogTexts AboutTexts(int templateId) {
  // OpenSSL 3 is under the Apache License 2.0: the box credits the project
  // and links its licence.
  const std::u16string link = u"https://www.openssl.org/";
  const std::u16string licence = u"https://www.openssl.org/source/license.html";
  switch (SetOf(templateId, kTplAboutPl, kTplAboutRo)) {
    case Set::kPolish:
      return {u"Postolan - O wtyczce",
              u"Połączenia szyfrowane zapewnia biblioteka OpenSSL, rozwijana przez OpenSSL Project i "
              u"rozpowszechniana na licencji Apache 2.0.",
              link, licence, u"OK"};
    case Set::kRomanian:
      return {u"Postolan - Despre",
              u"Conexiunile criptate folosesc biblioteca OpenSSL, dezvoltată de OpenSSL Project şi "
              u"distribuită sub "
              u"licenţa Apache 2.0.",
              link, licence, u"OK"};
    case Set::kEnglish:
      break;
  }
  return {u"Postolan - About",
          u"Secure connections use the OpenSSL library, developed by the OpenSSL Project and distributed "
          u"under the "
          u"Apache License 2.0.",
          link, licence, u"OK"};
}

}  // namespace postolan
