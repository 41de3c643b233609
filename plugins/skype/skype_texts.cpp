/*
 * Supplies the plug-in's wording in English, Polish and Romanian, looked up by numeric id. Two
 * constant tables, one for announcements and status texts and one for the configuration dialog,
 * are merged on first use into a single string table, and every lookup goes through it. The lookup
 * functions differ in how they report a text that is not there. Two further functions turn a
 * language into a setting-key suffix and a dialog template; they look only at the primary
 * language, so regional variants of one language are treated alike.
 */
#include "plugins/skype/skype_texts.h"

namespace callumo {
namespace {

// The string table in US English, Polish and Romanian; a null entry is a text
// the language does not have.
constexpr plat::StringRow kTable[] = {
    {2001, {u"%user says: %body", u"%user napisał: %body", u"%user a scris: %body"}},
    {2002, {u"%body", u"%body", u"%body"}},
    {2003, {u"Configuration...", u"Konfiguracja...", u"Configurare..."}},
    {2004, {u"Connected", u"Połączony", u"Conectat"}},
    {2005, {u"Pending", u"Czekam na akceptację", u"În așteptarea acceptării"}},
    {2006, {u"Refused", u"Zablokowany", u"Refuzat"}},
    {2008,
     {u"Require Skype at least 3.6", u"Wymaga Skype w wyższej wersji", u"Necesită Skype cel puțin 3.6"}},
    {2009, {u"Connect", u"Połącz", u"Conectare"}},
    {2010, {u"Check", u"Sprawdź", u"Verificare"}},
    {2011, {u"Skype SDK not available", u"Brak SDK Skype", u"SDK Skype indisponibil"}},
    {2012, {u"Waiting for Skype", u"Oczekiwanie na Skype", u"Se așteaptă Skype"}},
    {2013, {u"Skype is turned off", u"Skype jest wyłączony", u"Skype este oprit"}},
    {2014, {u"Turn on Skype", u"Uruchom", u"Pornește Skype"}},
    {2015,
     {u"You have changed status to online", u"Zmieniłeś status na dostępny",
      u"Ai schimbat starea în conectat"}},
    {2016,
     {u"You have changed status to offline", u"Zmieniłeś status na niedostępny",
      u"Ai schimbat starea în deconectat"}},
    {2017,
     {u"You have changed status to away", u"Zmieniłeś status na zaraz wracam",
      u"Ai schimbat starea în plecat"}},
    {2018,
     {u"You have changed status to not available", u"Zmieniłeś status na nieobecny",
      u"Ai schimbat starea în indisponibil"}},
    {2019,
     {u"You have changed status to invisible", u"Zmieniłeś status na niewidoczny",
      u"Ai schimbat starea în invizibil"}},
    {2020, {u"You have logged out", u"Wylogowałeś się", u"Te-ai deconectat"}},
    {2021, {u"SkypeMe Mode", u"Tryb SkypeMe", u"Modul SkypeMe"}},
    {2022, {u"Incoming messages", u"Wiadomości przychodzące", u"Mesaje primite"}},
    {2023, {u"Outgoing messages", u"Wiadomości wychodzące", u"Mesaje trimise"}},
    {2024,
     {u"Own status change, became online", u"Zmiana własnego statusu na dostępny",
      u"Schimbarea stării proprii în conectat"}},
    {2025,
     {u"Own status change, became offline", u"Zmiana własnego statusu na niedostępny",
      u"Schimbarea stării proprii în deconectat"}},
    {2026,
     {u"Own status change, became away", u"Zmiana własnego statusu na zaraz wracam",
      u"Schimbarea stării proprii în plecat"}},
    {2027,
     {u"Own status change, became not available", u"Zmiana własnego statusu na nieobecny",
      u"Schimbarea stării proprii în indisponibil"}},
    {2028,
     {u"Own status change, became do not disturb", u"Zmiana własnego statusu na nie przeszkadzać",
      u"Schimbarea stării proprii în nu deranjați"}},
    {2029,
     {u"Own status change, became invisible", u"Zmiana własnego statusu na niewidoczny",
      u"Schimbarea stării proprii în invizibil"}},
    {2030,
     {u"Own status change, logged out", u"Zmiana własnego statusu, wylogowanie",
      u"Schimbarea stării proprii, deconectare"}},
    {2031,
     {u"You have changed status to do not disturb", u"Zmieniłeś status na nie przeszkadzać",
      u"Ai schimbat starea în nu deranjați"}},
    {2032,
     {u"Own status change, SkypeMe mode", u"Zmiana własnego statusu na tryb SkypeMe",
      u"Schimbarea stării proprii, modul SkypeMe"}},
    {2033,
     {u"%user has changed status to online", u"%user zmienił status na dostępny",
      u"%user și-a schimbat starea în conectat"}},
    {2034,
     {u"%user has changed status to offline", u"%user zmienił status na niedostępny",
      u"%user și-a schimbat starea în deconectat"}},
    {2035,
     {u"%user has changed status to away", u"%user zmienił status na zaraz wracam",
      u"%user și-a schimbat starea în plecat"}},
    {2037,
     {u"%user has changed status to do not disturb", u"%user zmienił status na nie przeszkadzać",
      u"%user și-a schimbat starea în nu deranjați"}},
    {2038,
     {u"%user has changed status to skypeOut", u"%user zmienił status na skypeOut",
      u"%user și-a schimbat starea în skypeOut"}},
    {2039,
     {u"%user has changed status to skypeMe", u"%user zmienił status na skypeMe",
      u"%user și-a schimbat starea în skypeMe"}},
    {2040,
     {u"Online user status change, became online", u"Zmiana statusu kontaktu na dostępny",
      u"Schimbarea stării unui contact în conectat"}},
    {2041,
     {u"Online user status change, became offline", u"Zmiana statusu kontaktu na niedostępny",
      u"Schimbarea stării unui contact în deconectat"}},
    {2042,
     {u"Online user status change, became away", u"Zmiana statusu kontaktu na zaraz wracam",
      u"Schimbarea stării unui contact în plecat"}},
    {2044,
     {u"Online user status change, became do not disturb", u"Zmiana statusu kontaktu na nie przeszkadzać",
      u"Schimbarea stării unui contact în nu deranjați"}},
    {2045,
     {u"Online user status change, SkypeOut mode", u"Zmiana statusu kontaktu na tryb SkypeOut",
      u"Schimbarea stării unui contact, modul SkypeOut"}},
    {2046,
     {u"Online user status change, SkypeMe mode", u"Zmiana statusu kontaktu na tryb SkypeMe",
      u"Schimbarea stării unui contact, modul SkypeMe"}},
    {2047,
     {u"Exchanging file %file with %user has started", u"Rozpoczęto wymianę pliku %file z %user",
      u"Schimbul fișierului %file cu %user a început"}},
    {2048, {u"Connecting with %user", u"Łączenie z %user", u"Conectare cu %user"}},
    {2049,
     {u"Exchanging file %file with %user waiting for acceptance",
      u"Wymiana pliku %file z %user czeka na akceptację",
      u"Schimbul fișierului %file cu %user așteaptă acceptarea"}},
    {2050,
     {u"Exchanging file %file with %user has started", u"Trwa przesyłanie pliku %file z %user",
      u"Transferul fișierului %file cu %user a început"}},
    {2051,
     {u"Exchanging file %file with %user has been localy paused",
      u"Wymiana pliku %file z %user została wstrzymana u Ciebie",
      u"Schimbul fișierului %file cu %user a fost întrerupt local"}},
    {2052,
     {u"Exchanging file %file with %user has been remotely paused",
      u"Wymiana pliku %file z %user została wstrzymana przez rozmówcę",
      u"Schimbul fișierului %file cu %user a fost întrerupt de partener"}},
    {2053,
     {u"Exchanging file %file with %user has been cancelled",
      u"Wymiana pliku %file z %user została anulowana", u"Schimbul fișierului %file cu %user a fost anulat"}},
    {2054,
     {u"Exchanging file %file with %user has been completed",
      u"Wymiana pliku %file z %user została zakończona", u"Schimbul fișierului %file cu %user s-a încheiat"}},
    {2055,
     {u"Exchanging file %file with %user has failed", u"Wymiana pliku %file z %user nie powiodła się",
      u"Schimbul fișierului %file cu %user a eșuat"}},
    {2056,
     {u"Starting file transfer", u"Rozpoczęcie przesyłania pliku", u"Începerea transferului de fișier"}},
    {2057,
     {u"Trying connect with user ", u"Próba połączenia z użytkownikiem ",
      u"Încercare de conectare cu utilizatorul "}},
    {2058, {u"Waiting for accept", u"Oczekiwanie na akceptację", u"Se așteaptă acceptarea"}},
    {2059,
     {u"File transfer has been started", u"Przesyłanie pliku rozpoczęte",
      u"Transferul fișierului a început"}},
    {2060,
     {u"File transfer has been localy paused", u"Przesyłanie pliku wstrzymane u Ciebie",
      u"Transferul fișierului a fost întrerupt local"}},
    {2061,
     {u"File transfer has been remotely paused", u"Przesyłanie pliku wstrzymane przez rozmówcę",
      u"Transferul fișierului a fost întrerupt de partener"}},
    {2062,
     {u"File transfer has been cancelled", u"Przesyłanie pliku anulowane",
      u"Transferul fișierului a fost anulat"}},
    {2063,
     {u"File transfer has been completed", u"Przesyłanie pliku zakończone",
      u"Transferul fișierului s-a încheiat"}},
    {2064,
     {u"File trasnfer has been failed", u"Przesyłanie pliku nie powiodło się",
      u"Transferul fișierului a eșuat"}},
    {2065, {u"You are offline", u"Jesteś rozłączony", u"Ești deconectat"}},
    {2066, {u"Connecting", u"Łączenie", u"Conectare"}},
    {2067, {u"Connection paused", u"Połączenie wstrzymane", u"Conexiune întreruptă"}},
    {2068, {u"You are online", u"Jesteś połączony", u"Ești conectat"}},
    {2069,
     {u"Change connection status, became offline", u"Zmiana stanu połączenia na rozłączony",
      u"Schimbarea stării conexiunii în deconectat"}},
    {2070,
     {u"Change connection status, became connecting", u"Zmiana stanu połączenia na łączenie",
      u"Schimbarea stării conexiunii în conectare"}},
    {2071,
     {u"Change connection status, became paused", u"Zmiana stanu połączenia na wstrzymane",
      u"Schimbarea stării conexiunii în întrerupt"}},
    {2072,
     {u"Change connection status, became online", u"Zmiana stanu połączenia na połączony",
      u"Schimbarea stării conexiunii în conectat"}},
    {2073, {u"Read", u"Czytaj", u"Citește"}},
    {2074, {u"Function", u"Funkcja", u"Funcție"}},
    {2075, {u"Format", u"Format", u"Format"}},
    {2076,
     {u"Adds voice announcements of a change in the status and reads the message text in accord with "
      u"settings.",
      u"Dodaje głosowe powiadomienia o zmianie statusu i czyta treść wiadomości zgodnie z ustawieniami.",
      u"Adaugă anunțuri vocale la schimbarea stării și citește textul mesajelor conform setărilor."}},
    {2078, {u"User %user calling", u"Dzwoni do Ciebie %user", u"%user te sună"}},
    {2079, {u"Incoming call", u"Połączenie przychodzące", u"Apel primit"}},
    {2090,
     {u"Skype is not available on this system", u"Skype nie jest dostępny w tym systemie",
      u"Skype nu este disponibil pe acest sistem"}},
    {2091,
     {u"No Skype client can be reached here, so nothing will be announced.",
      u"Nie ma tu klienta Skype, z którym można się połączyć, więc nic nie będzie ogłaszane.",
      u"Niciun client Skype nu poate fi contactat aici, deci nu va fi anunțat nimic."}},
};

// The configuration dialog's texts and the defaults message (ours, above
// the plug-in's string ids).
enum DialogString : int {
  // Only the first value is written out; the others count up from it, so kDlgAnnouncementGroup is
  // 2101 and kDlgDefaultsRestored is 2114. Both tables end up in one string table, so this range
  // must stay clear of the ids above, the highest of which is 2091. Inserting a name in the middle
  // renumbers those after it, which the code here tolerates because it uses the names throughout.
  kDlgCaption = 2100,
  kDlgAnnouncementGroup,
  kDlgAwayOnly,
  kDlgShortMode,
  kDlgConnectionGroup,
  kDlgStartClient,
  kDlgStatusLabel,
  kDlgStatusInitial,
  // Has the same wording as string 2009 in all three languages, but is a separate entry: changing
  // one leaves the other as it was.
  kDlgConnect,
  kDlgHelp,
  kDlgDefaults,
  kDlgOk,
  kDlgCancel,
  kDlgApply,
  // The one dialog string that DialogTexts leaves out. It is fetched on its own through
  // DefaultsRestoredText.
  kDlgDefaultsRestored,
};

// Each row carries its own id, so the rows need not follow the order of the enum. The three texts
// inside a row do have a fixed order: English, Polish, Romanian, as in the language list in
// Strings(). The compiler does not notice an enum name that has no row here, so a new dialog
// string needs both.
constexpr plat::StringRow kDialogTable[] = {
    {kDlgCaption,
     {u"Integration with Skype - Configuration panel", u"Konfiguracja integracji ze Skype",
      u"Integrarea cu Skype - panou de configurare"}},
    {kDlgAnnouncementGroup, {u"Announcement settings", u"Ustawienia powiadomień", u"Setările anunțurilor"}},
    {kDlgAwayOnly,
     {u"Announce events only when my status is \"Away\"",
      u"Powiadamiaj o zdarzeniach tylko w trybie „zaraz wracam”",
      u"Anunță evenimentele doar când starea mea este „Plecat”"}},
    {kDlgShortMode,
     {u"Read only a message text from user I'm talking to",
      u"Czytaj samą treść wiadomości od użytkownika, z którym rozmawiam",
      u"Citește doar textul mesajelor de la utilizatorul cu care vorbesc"}},
    {kDlgConnectionGroup, {u"Connection with Skype", u"Połączenie ze Skype", u"Conexiunea cu Skype"}},
    {kDlgStartClient,
     {u"Run Skype when Lectavo starts", u"Uruchamiaj Skype wraz z Lectavo",
      u"Pornește Skype odată cu Lectavo"}},
    {kDlgStatusLabel, {u"Connection status:", u"Stan połączenia:", u"Starea conexiunii:"}},
    {kDlgStatusInitial, {u"State", u"Stan", u"Stare"}},
    {kDlgConnect, {u"Connect", u"Połącz", u"Conectare"}},
    {kDlgHelp, {u"Help", u"Pomoc", u"Ajutor"}},
    {kDlgDefaults, {u"Default settings", u"Ustawienia domyślne", u"Setări implicite"}},
    {kDlgOk, {u"OK", u"OK", u"OK"}},
    {kDlgCancel, {u"Cancel", u"Anuluj", u"Anulare"}},
    {kDlgApply, {u"Apply", u"Zastosuj", u"Aplicare"}},
    {kDlgDefaultsRestored,
     {u"Default changes have been restored", u"Ustawienia domyślne zostały przywrócone",
      u"Setările implicite au fost restabilite"}},
};

}  // namespace

// The table is built on the first call and kept until the program ends, so the returned reference
// can be held. C++ guarantees that a local static is initialised once even when several threads
// arrive together; later calls only read it, which is why there is no lock.
const plat::StringTable& Strings() {
  // The lambda is called on the spot, so the table can be filled in two steps and still be const
  // afterwards.
  static const plat::StringTable table = [] {
    // The position in this list gives each text column its language, and the same list serves both
    // tables. Swapping two entries would hand out Polish texts as Romanian without any error. A
    // further language needs an entry here, a column in the rows of both tables, and a case in
    // LanguageSuffix if its edited templates are to be stored apart from the English ones.
    const std::vector<uint16_t> languages = {kLangEnglish, kLangPolish, kLangRomanian};
    plat::StringTable t = plat::MakeStringTable("callumo", languages, kTable);
    // Added to the table that already holds the plug-in's own strings, so that one lookup by id
    // reaches both sets.
    plat::AddStringRows(t, languages, kDialogTable);
    return t;
  }();
  return table;
}

// Overwrites `out` in every case, so a caller cannot keep a preset value in it as a fallback.
// `out` must not be null.
bool LoadStringForLanguage(int id, std::u16string* out, uint16_t language) {
  *out = Strings().Text(id, language);
  // Success is judged by the text alone: false means the result is empty, and an entry that is
  // present but empty would count as a failure too.
  return !out->empty();
}

// Unlike LoadStringForLanguage, this one goes by whether an entry was found, so an entry with an
// empty text still returns true. When there is none, `out` is cleared rather than left with its
// old content.
bool LoadStringInLanguageOnly(int id, std::u16string* out, uint16_t language) {
  // Find hands back a pointer, null when there is no entry. The text is copied into `out` before
  // returning, so the caller never holds a pointer into the table.
  const std::u16string* text = Strings().Find(id, language);
  *out = text ? *text : std::u16string();
  return text != nullptr;
}

// The short form for callers that need no success flag, such as RestoreDefaultRows, which fills
// all 30 templates with it. The result is the caller's own string, so a template can be edited
// without touching the table.
std::u16string Text(int id, uint16_t language) { return Strings().Text(id, language); }

// The suffix becomes part of the keys in the host's store: row 1 in English is kept under
// "read_msg_sent_format_en". Changing a suffix would therefore cut users off from the templates
// they have saved, and loading would fall back to the defaults. The result is a string literal,
// never null, so TemplateKey can append it unchecked and nobody has to free it.
const char16_t* LanguageSuffix(uint16_t language) {
  switch (PrimaryLanguage(language)) {
    case kPrimaryPolish:
      return u"pl";
    case kPrimaryRomanian:
      return u"ro";
    // Takes every language other than Polish and Romanian, not just English. The default language
    // 1033 ends here, and so does any language without a case of its own; all of these share one
    // set of stored templates, so an edit made under one shows up under the others.
    default:
      return u"en";
  }
}

// There are only two templates, so Romanian gets the English one. That does not make its dialog
// English: the wording comes separately from DialogTexts, which has Romanian strings.
int SelectDialogTemplate(uint16_t language) {
  return PrimaryLanguage(language) == kPrimaryPolish ? kTplConfigPolish : kTplConfigEnglish;
}

// Collects the 14 strings of the dialog in one language, so the dialog code needs no string ids.
ConfigDialogTexts DialogTexts(uint16_t language) {
  auto t = [language](int id) { return Text(id, language); };
  // The values are matched to the fields of ConfigDialogTexts by position, not by name. All of
  // them are strings, so two swapped entries would still compile and only show up as wrong labels
  // on screen. A field added or moved in that type has to be matched here.
  return {t(kDlgCaption),         t(kDlgAnnouncementGroup),
          t(kDlgAwayOnly),        t(kDlgShortMode),
          t(kDlgConnectionGroup), t(kDlgStartClient),
          t(kDlgStatusLabel),     t(kDlgStatusInitial),
          t(kDlgConnect),         t(kDlgHelp),
          t(kDlgDefaults),        t(kDlgOk),
          t(kDlgCancel),          t(kDlgApply)};
}

// The enum is private to this file, so code outside it cannot name the id; this function is its
// way to the message.
std::u16string DefaultsRestoredText(uint16_t language) { return Text(kDlgDefaultsRestored, language); }

}  // namespace callumo
