// The numbers the main dialog answers to: its window messages, timers,
// commands and the language strings it shows. Messages are WM_USER + n.
#pragma once

#include "platform/messages.h"

namespace home {

using plat::WM_USER;

// ---- Messages of the main dialog's window ----
constexpr unsigned kMsgPluginModal = WM_USER + 1;   // 1025: a plug-in's modal window begins (1) or ends (0)
constexpr unsigned kMsgSwitchFaces = WM_USER + 16;  // 1040
constexpr unsigned kMsgLockTabs = WM_USER + 17;     // 1041: 1 lock every tab, 0 unlock
constexpr unsigned kMsgSetVolume = WM_USER + 18;    // 1042: the volume in wParam
constexpr unsigned kMsgSetSpeed = WM_USER + 19;     // 1043: the speed in wParam
constexpr unsigned kMsgStatus = WM_USER + 20;       // 1044: status code, value
constexpr unsigned kMsgPluginMenuChanged = WM_USER + 24;  // 1048
constexpr unsigned kMsgPanelReadOnly = WM_USER + 25;      // 1049: 1/0, tab
constexpr unsigned kMsgFocusPanel = WM_USER + 26;         // 1050: tab
constexpr unsigned kMsgReadFromCaret = WM_USER + 27;      // 1051
constexpr unsigned kMsgStopSpeech = WM_USER + 28;         // 1052
constexpr unsigned kMsgRemoveTab = WM_USER + 29;          // 1053: tab
constexpr unsigned kMsgRecentCount = WM_USER + 30;        // 1054, to the main window
constexpr unsigned kMsgPopup = WM_USER + 31;              // 1055: popup markup
// lParam of 1055 for the reader's own markup (its speak-to-file jobs), whose
// links may open a local folder; plug-ins and the news send 0.
constexpr plat::LPARAM kPopupFromReader = 1;
constexpr unsigned kMsgLockPanel = WM_USER + 38;         // 1062: tab
constexpr unsigned kMsgMoveReadingPoint = WM_USER + 67;  // 1091: a float in percent
constexpr unsigned kMsgReadTrack = WM_USER + 68;         // 1092: the read-track flag
constexpr unsigned kMsgSpeakTab = WM_USER + 74;          // 1098: mode, tab
constexpr unsigned kMsgCaretMoved = WM_USER + 76;        // 1100: caret position
constexpr unsigned kMsgApplyOptions = WM_USER + 77;      // 1101
constexpr unsigned kMsgDocumentLoaded = WM_USER + 78;    // 1102: 1 loaded / 0 failed, tab
constexpr unsigned kMsgFaceCommand = WM_USER + 82;       // 1106: SC_MINIMIZE, SC_CLOSE, SC_RESTORE
constexpr unsigned kMsgRemoveBookmark = WM_USER + 83;    // 1107
constexpr unsigned kMsgPopupSwitch = WM_USER + 85;       // 1109: 1 popups off, 0 on
constexpr unsigned kMsgIsReadingOwnText = WM_USER + 87;  // 1111: asked by the remote control
constexpr unsigned kMsgTaskMonitor = WM_USER + 91;       // 1115: 1 show the task monitor, 0 hide it
constexpr unsigned kMsgPopupReading = WM_USER + 94;      // 1118: 0 ask whether muted, 1 set (lParam 1 mutes)
constexpr unsigned kMsgQuietMode = WM_USER + 95;         // 1119: 1 a temporary mute begins, else it ends
// The document loader's edits of a panel, run on the dialog's thread: lParam
// points at a std::function<LRESULT()> the sender keeps.
constexpr unsigned kMsgRunOnDialogThread = plat::WM_APP + 1;

constexpr plat::UINT WM_COMMAND = 0x0111;
constexpr plat::UINT WM_HOTKEY = 0x0312;
constexpr plat::UINT WM_ENDSESSION = 0x0016;
constexpr plat::UINT WM_QUERYENDSESSION = 0x0011;
// The notification code (high word of WM_COMMAND's wParam) of an accelerator.
constexpr unsigned kFromAccelerator = 1;

// System commands of message 1106.
constexpr unsigned SC_MINIMIZE = 0xF020;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned SC_RESTORE = 0xF120;

// Status codes of message 1044.
constexpr int kStatusStarted = 1;
constexpr int kStatusReadShare = 4;
constexpr int kStatusEnded = 5;
constexpr int kStatusCaretShare = 9;

// ---- Timers of the dialog's window ----
constexpr unsigned kTimerFirstShow = 505;
constexpr unsigned kTimerBusyCursor = 23128;
constexpr unsigned kTimerUpdateCheck = 23132;
constexpr unsigned kTimerNews = 23137;
constexpr unsigned kTimerDaily = 23138;
constexpr unsigned kTimerUpdateRetry = 23139;
constexpr unsigned kFirstShowMs = 50;
constexpr unsigned kBusyCursorMs = 3000;
constexpr unsigned kUpdateCheckMs = 1000;
constexpr unsigned kNewsFirstMs = 30000;
constexpr unsigned kNewsPeriodMs = 1800000;
constexpr unsigned kDailyMs = 86400000;

// ---- Commands ----
constexpr unsigned kCmdOpenDocuments = 32771;
constexpr unsigned kCmdOpenDocumentApplet = 1022;
constexpr unsigned kCmdOpenDocumentButton = 1251;
constexpr unsigned kCmdSaveAsText = 32772;
constexpr unsigned kCmdOptions = 32773;
constexpr unsigned kCmdSetReadingPosition = 32777;
constexpr unsigned kCmdBookmarkManager = 32778;
constexpr unsigned kCmdPlayStop = 32784;
constexpr unsigned kCmdPlayStop2 = 32788;
constexpr unsigned kCmdPlayStopApplet = 1114;
constexpr unsigned kCmdPlayStopButton = 1083;
constexpr unsigned kCmdSaveSelectionAsSpeech = 32785;
constexpr unsigned kCmdSaveSelectionAsSpeechButton = 1252;
constexpr unsigned kCmdTaskMonitor = 32951;
constexpr unsigned kCmdPreviousParagraph = 32786;
constexpr unsigned kCmdPreviousParagraphApplet = 1120;
constexpr unsigned kCmdPreviousParagraphButton = 1081;
constexpr unsigned kCmdPreviousSentence = 32787;
constexpr unsigned kCmdPreviousSentenceApplet = 1012;
constexpr unsigned kCmdPreviousSentenceButton = 1082;
constexpr unsigned kCmdNextSentence = 32791;
constexpr unsigned kCmdNextSentenceApplet = 1016;
constexpr unsigned kCmdNextSentenceButton = 1086;
constexpr unsigned kCmdNextParagraph = 32792;
constexpr unsigned kCmdNextParagraphApplet = 1020;
constexpr unsigned kCmdNextParagraphButton = 1087;
constexpr unsigned kCmdVolumeUp = 32793;
constexpr unsigned kCmdVolumeDown = 32794;
constexpr unsigned kCmdSpeedUp = 32795;
constexpr unsigned kCmdSpeedDown = 32796;
constexpr unsigned kCmdNoAction1 = 32797;
constexpr unsigned kCmdNoAction2 = 32947;
constexpr unsigned kCmdCloseActiveTab = 32801;
constexpr unsigned kCmdNewPanel = 32803;
constexpr unsigned kCmdGoToReadingPosition = 32850;
constexpr unsigned kCmdGoToReadingPositionButton = 1088;
constexpr unsigned kCmdToggleReadTracking = 32898;
constexpr unsigned kCmdChangeWordMeaning = 33011;
constexpr unsigned kCmdSpellWord = 33013;
constexpr unsigned kCmdDictionaryEditor = 32900;
constexpr unsigned kCmdStop = 1015;
constexpr unsigned kCmdStopButton = 1085;
constexpr unsigned kCmdDocumentsFolder = 33030;
constexpr unsigned kCmdDocumentsFolderStartPage = 117;
constexpr unsigned kCmdShowStartPage = 33021;
constexpr unsigned kCmdCheckForUpdates = 32810;
constexpr unsigned kCmdControlCenter = 33035;   // the update check through the control center
constexpr unsigned kCmdStatusReadTrack = 7262;  // to the status bar
constexpr unsigned kCmdOpenTabFile = 32775;
constexpr unsigned kCmdExit = 32776;
constexpr unsigned kCmdUndo = 32836;
constexpr unsigned kCmdCut = 32837;
constexpr unsigned kCmdCopy = 32838;
constexpr unsigned kCmdPaste = 32839;
constexpr unsigned kCmdDelete = 32840;
constexpr unsigned kCmdSelectAll = 32841;
constexpr unsigned kCmdRedo = 32844;
constexpr unsigned kCmdFind = 32940;
constexpr unsigned kCmdHelp = 32798;
constexpr unsigned kCmdAbout = 32799;
constexpr unsigned kCmdAddOnsPage = 32908;
constexpr unsigned kCmdClipboardMonitor = 32936;
constexpr unsigned kCmdSelectionReader = 33033;
constexpr unsigned kCmdSoundFilesFolder = 33004;
constexpr unsigned kCmdProblemReport = 32930;
constexpr unsigned kCmdEBooksPage = 32949;
constexpr unsigned kCmdForumPage = 32910;
constexpr unsigned kCmdSupportPage = 33027;

// Shortcut commands (accelerators, hot keys).
constexpr unsigned kShortNewPanel = 32877;
constexpr unsigned kShortCloseTab = 32878;
constexpr unsigned kShortOpenDocuments = 32879;
constexpr unsigned kShortPreviousParagraph = 32880;
constexpr unsigned kShortNextParagraph = 32881;
constexpr unsigned kShortPreviousSentence = 32882;
constexpr unsigned kShortNextSentence = 32883;
constexpr unsigned kShortPlayStop = 32884;
constexpr unsigned kShortStop = 32885;
constexpr unsigned kShortVolumeUp = 32886;
constexpr unsigned kShortVolumeDown = 32887;
constexpr unsigned kShortSpeedUp = 32888;
constexpr unsigned kShortSpeedDown = 32889;
constexpr unsigned kShortReadTrack = 32895;
constexpr unsigned kShortFind = 32934;
constexpr unsigned kShortClipboardLatest = 32946;
constexpr unsigned kShortStartPage = 33022;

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
    {kCmdNoAction1, "the grayed \"(none)\" item of a generated submenu that has nothing to offer"},
    {kCmdNoAction2, "taken and ignored, so that it never counts as an unknown command"},
    {kShortStop, "stop as a shortcut command: no row of the shortcut table offers it"},
};

// ---- Language strings ----
constexpr int kStrSettingsCaption = 259;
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

// ---- Speech ----
constexpr int kDialogPriority = 0;
constexpr int kDefaultSilentShortMs = 500;
constexpr int kDefaultSilentLongMs = 1500;
constexpr unsigned kSpeechThreadQuitMs = 1000;

}  // namespace home
