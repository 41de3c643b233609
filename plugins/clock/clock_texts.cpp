/*
 * Holds the texts in one constant table and answers lookups by number and language for strings,
 * dialog templates and the schedule window's menu. Strings wraps the table once, and both string
 * lookups and the menu builder read through it, so the choice of language and the fallback to
 * English are made in one place. Dialog templates follow a simpler rule: one number for Polish and
 * another for everything else. Apart from the string table, built on first use, nothing is kept
 * between calls, so the lookups can come in any order.
 */
#include "plugins/clock/clock_texts.h"

namespace chronotal {

namespace {

// The string table in English, Polish and Romanian.
constexpr plat::StringRow kRows[] = {
    {kStrReminderAction, {u"&Reminder", u"&Przypominacz", u"&Memento"}},
    {kStrTaskNeedsContent,
     {u"The task must have a content", u"Zadanie powinno mieć treść.",
      u"Sarcina trebuie să aibă un conținut."}},
    {kStrTemplateHelp,
     {u"Variables of the template:\r\n%T - the time in words\r\n%H - the hour\r\n%M - the minutes\r\n"
      u"%d - the date\r\n%e - the day of the month\r\n%n - the month\r\n%y - the year\r\n"
      u"%w - the day of the week\r\n%% - the percent sign",
      u"Zmienne szablonu:\r\n%T - czas słownie\r\n%H - godzina\r\n%M - minuty\r\n"
      u"%d - data (dwunasty grudnia dwa tysiące sześć)\r\n%D - data w dopełniaczu (dwunastego grudnia ... "
      u"roku)\r\n"
      u"%e, %E - dzień miesiąca\r\n%n, %N - miesiąc\r\n%u - rok liczebnikiem głównym\r\n"
      u"%y, %Y - rok liczebnikiem porządkowym\r\n%w - dzień tygodnia\r\n%% - znak procentu",
      u"Variabilele șablonului:\r\n%T - ora în cuvinte\r\n%H - ora\r\n%M - minutele\r\n"
      u"%d - data\r\n%e - ziua lunii\r\n%n - luna\r\n%y - anul\r\n"
      u"%w - ziua săptămânii\r\n%% - semnul procent"}},
    {kStrRemoveCategoryQuestion,
     {u"Do you want to remove category \"%s\"?", u"Czy chcesz usunąć kategorię „%s”?",
      u"Doriți să ștergeți categoria „%s”?"}},
    {kStrWarning, {u"Warning!", u"Uwaga!", u"Atenție!"}},
    {kStrNewCategory, {u"New category", u"Nowa kategoria", u"Categorie nouă"}},
    {kStrStateColumn, {u"State", u"Stan", u"Stare"}},
    {kStrExampleSeparator, {u" -- ", u" -- ", u" -- "}},
    {kStrPluginName, {u"&Chronotal", u"&Chronotal", u"&Chronotal"}},
    {kStrPluginDescription,
     {u"Talking clock and reminder", u"Mówiący zegar i przypominacz", u"Ceas vorbitor și memento"}},
    {kStrConfigurationAction, {u"&Configuration...", u"&Konfiguracja...", u"&Configurare..."}},
    {kStrTellTimeAction, {u"&What's the time?", u"&Która godzina?", u"&Cât este ceasul?"}},
    {kStrReminderWindowAction, {u"&Reminder...", u"&Przypominacz...", u"&Memento..."}},
    {3090, {u"every 5 minutes", u"co 5 minut", u"la fiecare 5 minute"}},
    {3091, {u"every 10 minutes", u"co 10 minut", u"la fiecare 10 minute"}},
    {3092, {u"every quarter", u"co kwadrans", u"la fiecare sfert de oră"}},
    {3093, {u"every half hour", u"co pół godziny", u"la fiecare jumătate de oră"}},
    {3094, {u"every hour", u"co godzinę", u"la fiecare oră"}},
    // Unit words after a number: one, a few, many (Romanian: 1, up to 19,
    // from 20 on with "de").
    {kStrOneDay, {u" day", u" dzień", u" zi"}},
    {kStrDays, {u" days", u" dni", u" zile"}},
    {kStrOneHour, {u" hour", u" godzinę", u" oră"}},
    {kStrHoursFew, {u" hours", u" godziny", u" ore"}},
    {kStrHoursMany, {u" hours", u" godzin", u" de ore"}},
    {kStrOneMinute, {u" minute", u" minutę", u" minut"}},
    {kStrMinutesFew, {u" minutes", u" minuty", u" minute"}},
    {kStrMinutesMany, {u" minutes", u" minut", u" de minute"}},
    {kStrOneSecond, {u" second", u" sekundę", u" secundă"}},
    {kStrSecondsFew, {u" seconds", u" sekundy", u" secunde"}},
    {kStrSecondsMany, {u" seconds", u" sekund", u" de secunde"}},
    {kStrTipAddCategory, {u"Add new category", u"Dodaj nową kategorię", u"Adaugă o categorie nouă"}},
    {kStrTipDeleteCategory, {u"Delete category", u"Usuń kategorię", u"Șterge categoria"}},
    {kStrTipChangeCategory,
     {u"Change category settings", u"Zmień ustawienia kategorii", u"Modifică setările categoriei"}},
    {kStrCategoryColumn, {u"Category", u"Kategoria", u"Categorie"}},
    {kStrNewTask, {u"New task", u"Nowe zadanie", u"Sarcină nouă"}},
    {kStrTypeColumn, {u"Type", u"Typ", u"Tip"}},
    {kStrTimeColumn, {u"Time", u"Czas", u"Ora"}},
    {kStrTaskColumn, {u"Task", u"Zadanie", u"Sarcină"}},
    {3135, {u"Does not repeat", u"Nie powtarza się", u"Nu se repetă"}},
    {3136, {u"Daily", u"Codziennie", u"Zilnic"}},
    {3137, {u"Every weekday (Mon-Fri)", u"W dni robocze (pon.-pt.)", u"În zilele lucrătoare (lun.-vin.)"}},
    {3138, {u"Every Mon, Wed and Fri", u"W pon., śr. i pt.", u"Lunea, miercurea și vinerea"}},
    {3139, {u"Every Tues and Thurs", u"We wt. i czw.", u"Marțea și joia"}},
    {3140, {u"Every week", u"Co tydzień", u"Săptămânal"}},
    {3141, {u"Every month", u"Co miesiąc", u"Lunar"}},
    {3142, {u"Every year", u"Co rok", u"Anual"}},
    {kStrImportedTasks, {u"Imported tasks", u"Zaimportowane zadania", u"Sarcini importate"}},
    {kStrFromClipboard, {u"From clipboard", u"Ze schowka", u"Din clipboard"}},
    {kStrTalkingClockTab, {u"Talking clock", u"Mówiący zegar", u"Ceas vorbitor"}},
    {kStrReminderTab, {u"Reminder", u"Przypominacz", u"Memento"}},
    {kStrAlarmFormat, {u"Alarm! %S", u"Uwaga alarm! %S", u"Alarmă! %S"}},
    {kStrTaskAdded, {u"New task was added", u"Dodano nowe zadanie", u"A fost adăugată o sarcină nouă"}},
    {kStrRemindMeAfter, {u"Remind me after %s", u"Przypomnij mi za %s", u"Amintește-mi peste %s"}},
    {kStrTomorrowSameTime,
     {u"tommorow at the same time", u"jutro o tej samej porze", u"mâine la aceeași oră"}},
    {kStrErrorCaption, {u"Chronotal - Error", u"Chronotal - Błąd", u"Chronotal - Eroare"}},
    {kStrBadFile,
     {u"Bad file name or file does not exist", u"Zła nazwa pliku lub plik nie istnieje",
      u"Numele fișierului este greșit sau fișierul nu există"}},
    {kStrBadICalendar,
     {u"Bad format iCal file", u"Zły format pliku iCal", u"Fișierul iCal are un format greșit"}},
    {kStrBadUrl,
     {u"It is not a valid URL", u"To nie jest poprawny adres URL", u"Nu este o adresă URL validă"}},
    {kStrCannotDownload,
     {u"Calendar file can't be downloaded", u"Nie można pobrać pliku kalendarza",
      u"Fișierul calendarului nu poate fi descărcat"}},
    {3156, {u"1 day", u"1 dzień", u"1 zi"}},
    {3157, {u"1 week", u"1 tydzień", u"1 săptămână"}},
    {3158, {u"1 month", u"1 miesiąc", u"1 lună"}},

    // The category dialog.
    {kStrCatCaption, {u"Category", u"Kategoria", u"Categorie"}},
    {kStrCatName, {u"Name:", u"Nazwa:", u"Nume:"}},
    {kStrCatColour, {u"Color:", u"Kolor:", u"Culoare:"}},
    {kStrCatLocal, {u"Local", u"Lokalna", u"Locală"}},
    {kStrCatPurge,
     {u"Remove tasks older than", u"Usuwaj zadania starsze niż", u"Șterge sarcinile mai vechi de"}},
    {kStrCatImport, {u"Import", u"Importuj", u"Importare"}},
    {kStrCatFromFile, {u"from file", u"z pliku", u"din fișier"}},
    {kStrCatFromInternet, {u"from Internet", u"z Internetu", u"de pe Internet"}},
    {kStrCatEvery, {u"Update every", u"Aktualizuj co", u"Actualizează la fiecare"}},
    {kStrCatMinutes, {u"minutes", u"minut", u"minute"}},
    {kStrCatFileFilter,
     {u"iCalendar Files (*.ics *.ical *.icalendar);;All Files (*)",
      u"Pliki iCalendar (*.ics *.ical *.icalendar);;Wszystkie pliki (*)",
      u"Fișiere iCalendar (*.ics *.ical *.icalendar);;Toate fișierele (*)"}},
    // The buttons and the configuration's frame.
    {kStrOk, {u"OK", u"OK", u"OK"}},
    {kStrCancel, {u"Cancel", u"Anuluj", u"Anulare"}},
    {kStrCfgCaption,
     {u"Chronotal plugin configuration", u"Konfiguracja wtyczki Chronotal",
      u"Configurarea pluginului Chronotal"}},
    // The talking clock's page.
    {kStrClockTellTime, {u"&Tell time", u"&Mów czas", u"&Spune ora"}},
    {kStrClockTelling, {u"Telling", u"Mówienie", u"Anunțarea orei"}},
    {kStrClockDefault, {u"&Default", u"&Domyślny", u"&Implicit"}},
    {kStrClock12Hours, {u"&12-hour format", u"format &12-godzinny", u"format de &12 ore"}},
    {kStrClock24Hours, {u"&24-hour format", u"format &24-godzinny", u"format de &24 de ore"}},
    {kStrClockDescriptive, {u"de&scriptive format", u"format &opisowy", u"format de&scriptiv"}},
    {kStrClockUseMinutes,
     {u"&use the word \"minutes\"", u"&używaj słowa „minut”", u"folosește cuvântul „&minute”"}},
    {kStrClockExamples, {u"Examples", u"Przykłady", u"Exemple"}},
    // The reminder's page.
    {kStrRemAnnouncement, {u"Announcement (popup)", u"Ogłoszenie (okienko)", u"Anunț (fereastră popup)"}},
    {kStrRemFormat, {u"Format (%S - sentence):", u"Format (%S - zdanie):", u"Format (%S - propoziția):"}},
    {kStrRemDefault, {u"Default", u"Domyślny", u"Implicit"}},
    {kStrRemPropose,
     {u"Propose task repeat every", u"Proponuj powtórzenie zadania za", u"Propune repetarea sarcinii peste"}},
    {kStrRemClipboard, {u"Clipboard monitoring", u"Monitorowanie schowka", u"Monitorizarea clipboardului"}},
    {kStrRemEnable, {u"Enable", u"Włącz", u"Activează"}},
    {kStrRemIgnore,
     {u"Ignore texts longer than", u"Pomijaj teksty dłuższe niż", u"Ignoră textele mai lungi de"}},
    {kStrRemWords, {u"words", u"słów", u"cuvinte"}},
    {kStrRemInCategory,
     {u"Place new task in following category", u"Umieszczaj nowe zadania w kategorii",
      u"Pune sarcinile noi în categoria"}},
    {kStrRemAsk,
     {u"Ask for task content before adding", u"Pytaj o treść zadania przed dodaniem",
      u"Cere conținutul sarcinii înainte de adăugare"}},
    {kStrRemAutomatic,
     {u"Add task automatically using intelligent events adding\n(announcement by popup)",
      u"Dodawaj zadania automatycznie (inteligentne dodawanie)\n(ogłoszenie w okienku)",
      u"Adaugă sarcinile automat, recunoscând evenimentele din text\n(anunț în fereastră popup)"}},
    // The clipboard's new-task window.
    {kStrCbCaption,
     {u"Reminder - Clipboard monitoring", u"Przypominacz - monitorowanie schowka",
      u"Memento - monitorizarea clipboardului"}},
    {kStrCbRemind, {u"Remind me", u"Przypomnij mi", u"Amintește-mi"}},
    {kStrCbOnTime, {u"on time", u"o godzinie", u"la ora"}},
    {kStrCbOnDate, {u"on date", u"dnia", u"în data de"}},
    {kStrCbAutoAdd,
     {u"Next tasks add automatically using intelligent events adding",
      u"Następne zadania dodawaj automatycznie (inteligentne dodawanie zdarzeń)",
      u"Adaugă automat sarcinile următoare, recunoscând evenimentele din text"}},
    // The schedule window.
    {kStrWinCaption, {u"Reminder", u"Przypominacz", u"Memento"}},
    {kStrWinHide, {u"Hide", u"Ukryj", u"Ascunde"}},
    {kStrWinGroup, {u"Relative task", u"Zadanie względne", u"Sarcină relativă"}},
    {kStrWinAddIn, {u"Add new task in", u"Dodaj zadanie za ", u"Adaugă o sarcină nouă peste"}},
    {kStrWinMinutes, {u"minutes:", u"minut o treści:", u"minute, cu textul:"}},
    {kStrWinAdd, {u"Add", u"Dodaj", u"Adaugă"}},
    {kStrWinConfiguration, {u"Configuration...", u"Konfiguracja...", u"Configurare..."}},
    {kStrWinDeleteTask, {u"Delete task", u"Usuń zadanie", u"Șterge sarcina"}},
    {kStrRepeatLabel, {u"Repeat", u"Powtarzaj", u"Repetare"}},
    // The schedule window's context menu.
    {kStrMenuAdd, {u"&Add", u"&Dodaj", u"&Adaugă"}},
    {kStrMenuChange, {u"&Change", u"&Zmień", u"&Modifică"}},
    {kStrMenuDelete, {u"&Delete", u"&Usuń", u"Ș&terge"}},
    {kStrMenuRefresh, {u"&Refresh now", u"&Odśwież teraz", u"&Reîmprospătează acum"}},
    {kStrMenuAddTask, {u"&Add new task", u"&Dodaj zadanie", u"&Adaugă o sarcină nouă"}},
    {kStrMenuEditContent, {u"Edit &content", u"Zmień &treść", u"Modifică &conținutul"}},
    {kStrMenuChangeTime, {u"Change &time", u"Zmień &czas", u"Modifică &ora"}},
    {kStrMenuChangeParameters, {u"Change &parameters", u"Zmień &parametry", u"Modifică &parametrii"}},
};

// The two template numbers of one dialog kind. English, Romanian and any other language share the
// second, so adding a language with its own templates needs a new member here and a new case in
// DialogIdForLanguage. The entries below are filled by position, which makes the member order
// matter.
struct DialogIds {
  int polish, other;
};
// The position in this array is the DialogKind value, so the order must follow that enum and a new
// kind goes at the same place in both. For example, kDialogClipboardTask is 4 and picks the fifth
// pair, {3134, 3152}. The time pop-up, kind 6, has the same number in both columns because it uses
// one template for all languages.
const DialogIds kDialogs[] = {{3035, 3151}, {3148, 3133}, {3147, 3149}, {3132, 3150},
                              {3134, 3152}, {3033, 3153}, {3126, 3126}, {3127, 3154}};

// Builds the four pop-ups anew on each call, so the caller gets its own copy in the language asked
// for. Only the item texts depend on the language: the pop-up names and command numbers are the
// same in all of them, so code that handles a command need not know the language. Pop-ups are
// found by position, so a new one belongs at the end. The same command may stand in more than one
// pop-up, as 32784 does in both category lists, and the item with command 0 and no text is the
// separator.
std::vector<MenuPopup> ScheduleMenu(uint16_t language) {
  auto t = [language](int id) { return LoadString(id, language); };
  return {
      {u"CategoryList_1",
       {{32784, t(kStrMenuAdd)},
        {32785, t(kStrMenuChange)},
        {32786, t(kStrMenuDelete)},
        {0, u""},
        {32796, t(kStrMenuRefresh)}}},
      {u"CategoryList_2", {{32784, t(kStrMenuAdd)}}},
      {u"ScheduleList_1", {{32791, t(kStrMenuAddTask)}}},
      {u"ScheduleList_2",
       {{32792, t(kStrMenuEditContent)},
        {32793, t(kStrMenuChangeTime)},
        {32794, t(kStrMenuChangeParameters)}}},
  };
}

}  // namespace

// The one way to the table for the functions below. It is built on the first call and then shared,
// and the language guarantees that this happens once even if several threads call at the same
// time. Callers get a reference that stays valid until the program ends its static objects.
const plat::StringTable& Strings() {
  // The order of the languages here must match the order of the three texts in each row of kRows:
  // English, Polish, Romanian. If two were swapped here alone, users of one language would read
  // the other's texts, and nothing would fail to compile.
  static const plat::StringTable table = plat::MakeStringTable(
      "chronotal", {plat::kLangEnglishUs, plat::kLangPolish, plat::kLangRomanian}, kRows);
  return table;
}

// Use this form where a missing text must be told apart from a found one. The result is judged by
// emptiness alone, so a row left empty on purpose would also be reported as missing. Texts of
// blanks and signs count as found: kStrExampleSeparator gives " -- " and true.
bool LoadStringForLanguage(int id, uint16_t language, std::u16string& out) {
  // The old content of out is replaced even when the lookup fails, so a default put there before
  // the call is lost. Set a default after a false result instead.
  out = Strings().Text(id, language);
  return !out.empty();
}

// Gives an empty string when there is no text, with no other sign of failure. Marks such as %s, %S
// and the & of a shortcut key come back as written, for the caller to fill in or interpret, and
// unit words keep their leading blank, so "5" followed by kStrDays reads "5 days". The number is a
// plain int because some rows belong to runs with only the first one named: kStrRepeatNone + 3 is
// 3138, "Every Mon, Wed and Fri".
std::u16string LoadString(int id, uint16_t language) { return Strings().Text(id, language); }

// Compares the whole language number, so only the exact value of kLangPolish counts as Polish.
// DialogIdForLanguage relies on this test, which keeps the choice of template set in one place.
bool UsesPolishTemplates(uint16_t language) { return language == plat::kLangPolish; }

// Turns a dialog kind into the template number for the language. Kind 4 gives 3134 for Polish and
// 3152 for English or Romanian, while kind 8, one past the last, gives 0.
int DialogIdForLanguage(int kind, uint16_t language) {
  // The kind arrives as a plain int and is used as an array index, so both ends are checked. The
  // size is cast to int to keep the comparison signed, and taking it from the array means that the
  // limit follows when a pair is added.
  if (kind < 0 || kind >= int(std::size(kDialogs))) return 0;
  return UsesPolishTemplates(language) ? kDialogs[kind].polish : kDialogs[kind].other;
}

// Unlike LoadStringForLanguage, a failed call leaves out as it was, so a caller that reuses a
// vector must check the result or it may show the previous menu. On success the assignment
// replaces the whole content, and nothing is appended to older pop-ups.
bool LoadMenuForLanguage(int menuId, uint16_t language, std::vector<MenuPopup>& out) {
  // The check comes before any text is loaded, so an unknown menu number costs no lookup. A second
  // menu would need its own builder and a branch here.
  if (menuId != kScheduleMenu) return false;
  out = ScheduleMenu(language);
  return true;
}

}  // namespace chronotal
