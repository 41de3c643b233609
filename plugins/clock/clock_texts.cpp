#include "plugins/clock/clock_texts.h"

#include <map>

namespace chronotal {

namespace {

struct Entry {
  int id;
  const char16_t* text;
};

const Entry kEnglish[] = {
    {kStrReminderAction, u"&Reminder"},
    {kStrTaskNeedsContent, u"The task must have a content"},
    {kStrTemplateHelp,
     u"Variables of the template:\r\n%T - the time in words\r\n%H - the hour\r\n%M - the minutes\r\n"
     u"%d - the date\r\n%e - the day of the month\r\n%n - the month\r\n%y - the year\r\n"
     u"%w - the day of the week\r\n%% - the percent sign"},
    {kStrRemoveCategoryQuestion, u"Do you want to remove category \"%s\"?"},
    {kStrWarning, u"Warning!"},
    {kStrNewCategory, u"New category"},
    {kStrStateColumn, u"State"},
    {kStrExampleSeparator, u" -- "},
    {kStrPluginName, u"&Chronotal"},
    {kStrPluginDescription, u"Talking clock and reminder"},
    {kStrConfigurationAction, u"&Configuration..."},
    {kStrTellTimeAction, u"&What's the time?"},
    {kStrReminderWindowAction, u"&Reminder..."},
    {3090, u"every 5 minutes"},
    {3091, u"every 10 minutes"},
    {3092, u"every quarter"},
    {3093, u"every half hour"},
    {3094, u"every hour"},
    {kStrOneDay, u" day"},
    {kStrDays, u" days"},
    {kStrOneHour, u" hour"},
    {kStrHoursFew, u" hours"},
    {kStrHoursMany, u" hours"},
    {kStrOneMinute, u" minute"},
    {kStrMinutesFew, u" minutes"},
    {kStrMinutesMany, u" minutes"},
    {kStrOneSecond, u" second"},
    {kStrSecondsFew, u" seconds"},
    {kStrSecondsMany, u" seconds"},
    {kStrTipAddCategory, u"Add new category"},
    {kStrTipDeleteCategory, u"Delete category"},
    {kStrTipChangeCategory, u"Change category settings"},
    {kStrCategoryColumn, u"Category"},
    {kStrNewTask, u"New task"},
    {kStrTypeColumn, u"Type"},
    {kStrTimeColumn, u"Time"},
    {kStrTaskColumn, u"Task"},
    {3135, u"Does not repeat"},
    {3136, u"Daily"},
    {3137, u"Every weekday (Mon-Fri)"},
    {3138, u"Every Mon, Wed and Fri"},
    {3139, u"Every Tues and Thurs"},
    {3140, u"Every week"},
    {3141, u"Every month"},
    {3142, u"Every year"},
    {kStrImportedTasks, u"Imported tasks"},
    {kStrFromClipboard, u"From clipboard"},
    {kStrTalkingClockTab, u"Talking clock"},
    {kStrReminderTab, u"Reminder"},
    {kStrAlarmFormat, u"Alarm! %S"},
    {kStrTaskAdded, u"New task was added"},
    {kStrRemindMeAfter, u"Remind me after %s"},
    {kStrTomorrowSameTime, u"tommorow at the same time"},
    {kStrErrorCaption, u"Chronotal - Error"},
    {kStrBadFile, u"Bad file name or file does not exist"},
    {kStrBadICalendar, u"Bad format iCal file"},
    {kStrBadUrl, u"It is not a valid URL"},
    {kStrCannotDownload, u"Calendar file can't be downloaded"},
    {3156, u"1 day"},
    {3157, u"1 week"},
    {3158, u"1 month"},
};

const Entry kPolish[] = {
    {kStrReminderAction, u"&Przypominacz"},
    {kStrTaskNeedsContent, u"Zadanie powinno mieć treść."},
    {kStrTemplateHelp,
     u"Zmienne szablonu:\r\n%T - czas słownie\r\n%H - godzina\r\n%M - minuty\r\n"
     u"%d - data (dwunasty grudnia dwa tysiące sześć)\r\n%D - data w dopełniaczu (dwunastego grudnia ... "
     u"roku)\r\n"
     u"%e, %E - dzień miesiąca\r\n%n, %N - miesiąc\r\n%u - rok liczebnikiem głównym\r\n"
     u"%y, %Y - rok liczebnikiem porządkowym\r\n%w - dzień tygodnia\r\n%% - znak procentu"},
    {kStrRemoveCategoryQuestion, u"Czy chcesz usunąć kategorię \"%s\"?"},
    {kStrWarning, u"Uwaga!"},
    {kStrNewCategory, u"Nowa kategoria"},
    {kStrStateColumn, u"Stan"},
    {kStrExampleSeparator, u" -- "},
    {kStrPluginName, u"&Chronotal"},
    {kStrPluginDescription, u"Mówiący zegar i przypominacz"},
    {kStrConfigurationAction, u"&Konfiguracja..."},
    {kStrTellTimeAction, u"&Która godzina?"},
    {kStrReminderWindowAction, u"&Przypominacz..."},
    {3090, u"co 5 minut"},
    {3091, u"co 10 minut"},
    {3092, u"co kwadrans"},
    {3093, u"co pół godziny"},
    {3094, u"co godzinę"},
    {kStrOneDay, u" dzień"},
    {kStrDays, u" dni"},
    {kStrOneHour, u" godzinę"},
    {kStrHoursFew, u" godziny"},
    {kStrHoursMany, u" godzin"},
    {kStrOneMinute, u" minutę"},
    {kStrMinutesFew, u" minuty"},
    {kStrMinutesMany, u" minut"},
    {kStrOneSecond, u" sekundę"},
    {kStrSecondsFew, u" sekundy"},
    {kStrSecondsMany, u" sekund"},
    {kStrTipAddCategory, u"Dodaj nową kategorię"},
    {kStrTipDeleteCategory, u"Usuń kategorię"},
    {kStrTipChangeCategory, u"Zmień ustawienia kategorii"},
    {kStrCategoryColumn, u"Kategoria"},
    {kStrNewTask, u"Nowe zadanie"},
    {kStrTypeColumn, u"Typ"},
    {kStrTimeColumn, u"Czas"},
    {kStrTaskColumn, u"Zadanie"},
    {3135, u"Nie powtarza się"},
    {3136, u"Codziennie"},
    {3137, u"W dni robocze (pon.-pt.)"},
    {3138, u"W pon., śr. i pt."},
    {3139, u"We wt. i czw."},
    {3140, u"Co tydzień"},
    {3141, u"Co miesiąc"},
    {3142, u"Co rok"},
    {kStrImportedTasks, u"Zaimportowane zadania"},
    {kStrFromClipboard, u"Ze schowka"},
    {kStrTalkingClockTab, u"Mówiący zegar"},
    {kStrReminderTab, u"Przypominacz"},
    {kStrAlarmFormat, u"Uwaga alarm! %S"},
    {kStrTaskAdded, u"Dodano nowe zadanie"},
    {kStrRemindMeAfter, u"Przypomnij mi za %s"},
    {kStrTomorrowSameTime, u"jutro o tej samej porze"},
    {kStrErrorCaption, u"Chronotal - Błąd"},
    {kStrBadFile, u"Zła nazwa pliku lub plik nie istnieje"},
    {kStrBadICalendar, u"Zły format pliku iCal"},
    {kStrBadUrl, u"To nie jest poprawny adres URL"},
    {kStrCannotDownload, u"Nie można pobrać pliku kalendarza"},
    {3156, u"1 dzień"},
    {3157, u"1 tydzień"},
    {3158, u"1 miesiąc"},
};

const std::map<int, const char16_t*>& Table(bool polish) {
  static const auto build = [](const Entry* begin, const Entry* end) {
    std::map<int, const char16_t*> m;
    for (const Entry* e = begin; e != end; ++e) m[e->id] = e->text;
    return m;
  };
  static const std::map<int, const char16_t*> english = build(std::begin(kEnglish), std::end(kEnglish));
  static const std::map<int, const char16_t*> polish_ = build(std::begin(kPolish), std::end(kPolish));
  return polish ? polish_ : english;
}

bool Lookup(const std::map<int, const char16_t*>& table, int id, std::u16string& out) {
  auto it = table.find(id);
  if (it == table.end() || !it->second[0]) return false;
  out = it->second;
  return true;
}

struct DialogIds {
  int polish, other;
};
const DialogIds kDialogs[] = {{3035, 3151}, {3148, 3133}, {3147, 3149}, {3132, 3150},
                              {3134, 3152}, {3033, 3153}, {3126, 3126}, {3127, 3154}};

std::vector<MenuPopup> ScheduleMenu(bool polish) {
  auto t = [polish](const char16_t* english, const char16_t* pl) {
    return std::u16string(polish ? pl : english);
  };
  return {
      {u"CategoryList_1",
       {{32784, t(u"&Add", u"&Dodaj")},
        {32785, t(u"&Change", u"&Zmień")},
        {32786, t(u"&Delete", u"&Usuń")},
        {0, u""},
        {32796, t(u"&Refresh now", u"Odśwież teraz")}}},
      {u"CategoryList_2", {{32784, t(u"&Add", u"&Dodaj")}}},
      {u"ScheduleList_1", {{32791, t(u"&Add new task", u"&Dodaj zadanie")}}},
      {u"ScheduleList_2",
       {{32792, t(u"Edit &content", u"Zmień &treść")},
        {32793, t(u"Change &time", u"Zmień &czas")},
        {32794, t(u"Change &parameters", u"Zmień &parametry")}}},
  };
}

}  // namespace

bool LoadStringForLanguage(int id, uint16_t language, std::u16string& out) {
  out.clear();
  if (language == 1045 && Lookup(Table(true), id, out)) return true;
  return Lookup(Table(false), id, out);
}

std::u16string LoadString(int id, uint16_t language) {
  std::u16string s;
  LoadStringForLanguage(id, language, s);
  return s;
}

bool UsesPolishTemplates(uint16_t language) { return language == 1045; }

int DialogIdForLanguage(int kind, uint16_t language) {
  if (kind < 0 || kind >= int(std::size(kDialogs))) return 0;
  return UsesPolishTemplates(language) ? kDialogs[kind].polish : kDialogs[kind].other;
}

bool LoadMenuForLanguage(int menuId, uint16_t language, std::vector<MenuPopup>& out) {
  if (menuId != kScheduleMenu) return false;
  out = ScheduleMenu(language == 1045);
  return true;
}

}  // namespace chronotal
