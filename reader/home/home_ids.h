// The main dialog's own numbers: the language strings it shows, the periods
// of its timers, its speech settings, and the commands its tables run that
// nothing of the reader sends. Its messages, commands and timers are the
// reader's (reader/core/reader_ids.h).
#pragma once

#include "reader/core/reader_ids.h"

namespace home {

// ---- Timers' periods ----
constexpr unsigned kFirstShowMs = 50;
constexpr unsigned kBusyCursorMs = 3000;
constexpr unsigned kNewsFirstMs = 30000;
constexpr unsigned kNewsPeriodMs = 1800000;
// A folder's opener is looked at this often, this many times (a minute): one
// that ends with a failure meanwhile is reported, one still running has
// opened it. The desktop's opener finds out that nothing opens folders only
// after several programs of its own, which a busy machine makes take well
// over ten seconds: a shorter watch let such a failure go untold.
constexpr unsigned kOpenerWatchMs = 100;
constexpr int kOpenerWatchTimes = 600;

// Commands the dialog runs that no menu, shortcut or button of the reader
// sends, each with the reason it stays. Every other command of the dialog's
// tables is reachable from the language packs' menus, the shortcut table or
// a window's buttons, and the menus' tests hold the packs to that.
struct InternalCommand {
  unsigned id;
  const char* why;
};
inline constexpr InternalCommand kInternalCommands[] = {
    {kCmdPlayStop, "play/stop under a second number: the menus show 32788, whose item carries the shortcut"},
    {kCmdStopButton, "a stop button no window of this reader has; the number still stops reading"},
    {kCmdNoAction, "the grayed \"(none)\" item of a generated submenu that has nothing to offer"},
    {kCmdIgnored, "taken and ignored, so that it never counts as an unknown command"},
    {kShortStop, "stop as a shortcut command: no row of the shortcut table offers it"},
};

// ---- Language strings ----
// The caption of the boxes about what went wrong: a document, the settings file.
constexpr int kStrErrorCaption = 259;
constexpr int kStrFolderRefused = 263;
constexpr int kStrManyFiles = 264;
constexpr int kStrOpenAsText = 265;
constexpr int kStrOpenAsTextCaption = 267;
constexpr int kStrCannotOpen = 269;
constexpr int kStrFoldersAmongFiles = 276;
constexpr int kStrWordListCaption = 300;
constexpr int kStrTemporaryPanel = 426;
constexpr int kStrNewDocument = 427;
constexpr int kStrSaveChanges = 445;
constexpr int kStrSaveChangesCaption = 446;
constexpr int kStrTextFilter = 549;
constexpr int kStrWordExists = 574;
// Strings of this program beyond the design's.
constexpr int kStrSpeakToFileUnavailable = 900;
constexpr int kStrStartPageTitle = 911;
constexpr int kStrDefaultTip = 912;
constexpr int kStrConvertReason = 913;
constexpr int kStrDamagedKeptAside = 914;
constexpr int kStrArchiveNotText = 1203;
constexpr int kStrFolderNotMade = 1204;
constexpr int kStrFolderNotOpened = 1205;

// ---- Speech ----
constexpr int kDialogPriority = 0;
constexpr int kDefaultSilentShortMs = 500;
constexpr int kDefaultSilentLongMs = 1500;
constexpr unsigned kSpeechThreadQuitMs = 1000;

}  // namespace home
