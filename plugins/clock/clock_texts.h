// The clock plug-in's own texts: its string table in English, Polish and
// Romanian (its windows' texts and menus among them), looked up by the suite's
// rule (plat::StringTable), and the dialog templates of each language set.
// Like every module of the suite that is not the reader, the plug-in carries
// its texts itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/string_table.h"

namespace chronotal {

// The component the plug-in's log lines are written under.
inline constexpr char kComponent[] = "chronotal";

// String numbers.
enum StringId {
  kStrReminderAction = 3000,  // "&Reminder"
  kStrTaskNeedsContent = 3001,
  kStrTemplateHelp = 3037,
  kStrRemoveCategoryQuestion = 3038,  // %s: the category's name
  kStrWarning = 3039,
  kStrNewCategory = 3040,
  kStrStateColumn = 3042,
  kStrExampleSeparator = 3044,  // " -- "
  kStrPluginName = 3085,
  kStrPluginDescription = 3086,
  kStrConfigurationAction = 3087,
  kStrTellTimeAction = 3088,
  kStrReminderWindowAction = 3089,
  kStrInterval5 = 3090,  // ... 3094, by everyMinutes
  kStrOneDay = 3102,     // duration unit words, 3102 .. 3112
  kStrDays = 3103,
  kStrOneHour = 3104,
  kStrHoursFew = 3105,
  kStrHoursMany = 3106,
  kStrOneMinute = 3107,
  kStrMinutesFew = 3108,
  kStrMinutesMany = 3109,
  kStrOneSecond = 3110,
  kStrSecondsFew = 3111,
  kStrSecondsMany = 3112,
  kStrTipAddCategory = 3116,
  kStrTipDeleteCategory = 3117,
  kStrTipChangeCategory = 3118,
  kStrCategoryColumn = 3127,
  kStrNewTask = 3128,
  kStrTypeColumn = 3129,
  kStrTimeColumn = 3132,
  kStrTaskColumn = 3133,
  kStrRepeatNone = 3135,  // ... 3142, by repeat preset
  kStrImportedTasks = 3143,
  kStrFromClipboard = 3144,
  kStrTalkingClockTab = 3145,
  kStrReminderTab = 3146,
  kStrAlarmFormat = 3147,
  kStrTaskAdded = 3148,
  kStrRemindMeAfter = 3149,  // %s: the snooze span in words
  kStrTomorrowSameTime = 3150,
  kStrErrorCaption = 3151,
  kStrBadFile = 3152,
  kStrBadICalendar = 3153,
  kStrBadUrl = 3154,
  kStrCannotDownload = 3155,
  kStrPurgeDay = 3156,  // "1 day", "1 week", "1 month"

  // The windows' texts (ours, above the string ids of the original table).
  kStrCatCaption = 3200,
  kStrCatName,
  kStrCatColour,
  kStrCatLocal,
  kStrCatPurge,
  kStrCatImport,
  kStrCatFromFile,
  kStrCatFromInternet,
  kStrCatEvery,
  kStrCatMinutes,
  kStrCatFileFilter,
  kStrOk = 3220,
  kStrCancel,
  kStrCfgCaption,
  kStrClockTellTime = 3230,
  kStrClockTelling,
  kStrClockDefault,
  kStrClock12Hours,
  kStrClock24Hours,
  kStrClockDescriptive,
  kStrClockUseMinutes,
  kStrClockExamples,
  kStrRemAnnouncement = 3240,
  kStrRemFormat,
  kStrRemDefault,
  kStrRemPropose,
  kStrRemClipboard,
  kStrRemEnable,
  kStrRemIgnore,
  kStrRemWords,
  kStrRemInCategory,
  kStrRemAsk,
  kStrRemAutomatic,
  kStrCbCaption = 3260,
  kStrCbRemind,
  kStrCbOnTime,
  kStrCbOnDate,
  kStrCbAutoAdd,
  kStrWinCaption = 3270,
  kStrWinHide,
  kStrWinGroup,
  kStrWinAddIn,
  kStrWinMinutes,
  kStrWinAdd,
  kStrWinConfiguration,
  kStrWinDeleteTask,
  kStrRepeatLabel = 3280,
  // The schedule window's context menu.
  kStrMenuAdd = 3300,
  kStrMenuChange,
  kStrMenuDelete,
  kStrMenuRefresh,
  kStrMenuAddTask,
  kStrMenuEditContent,
  kStrMenuChangeTime,
  kStrMenuChangeParameters,
};

// The plug-in's table.
const plat::StringTable& Strings();

// The string by the suite's rule: in `language`, else in English (1033); an
// empty entry counts as missing. False, with `out` empty, when neither has it.
bool LoadStringForLanguage(int id, uint16_t language, std::u16string& out);
std::u16string LoadString(int id, uint16_t language);

// Dialog kinds and their templates (English set, Polish set for 1045; the
// English layouts carry the Romanian texts too).
enum DialogKind {
  kDialogCategory = 0,
  kDialogConfiguration = 1,
  kDialogClockPage = 2,
  kDialogReminderPage = 3,
  kDialogClipboardTask = 4,
  kDialogSchedule = 5,
  kDialogTimePopup = 6,
  kDialogTypePopup = 7,
};
int DialogIdForLanguage(int kind, uint16_t language);
// True for the Polish set of templates.
bool UsesPolishTemplates(uint16_t language);

// A context menu of the schedule window (menu 3023): its pop-ups by position.
struct MenuItem {
  int command = 0;  // 0: a separator
  std::u16string text;
};
struct MenuPopup {
  std::u16string name;
  std::vector<MenuItem> items;
};
constexpr int kScheduleMenu = 3023;
// False (and nothing filled) for a menu the plug-in does not have.
bool LoadMenuForLanguage(int menuId, uint16_t language, std::vector<MenuPopup>& out);

}  // namespace chronotal
