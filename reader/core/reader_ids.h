// The reader's own numbers, once for its logic and its windows: the messages
// its windows and threads send each other, by the window that receives them;
// the commands of its menus, buttons and shortcuts; and the main dialog's
// timers. The values are those of the reader's menus, language packs and
// plug-ins, and must not change. A number means one thing to the window that
// receives it; two windows may give one number different meanings, and the
// numbers of each receiver are checked distinct below. The ids a single
// window keeps to itself (a dialog's own context menus) stay with it; the
// system's numbers are in platform/win_constants.h.
#pragma once

#include <algorithm>
#include <array>

#include "platform/win_constants.h"

// ---- Messages to the main dialog's window ---------------------------------------

using plat::WM_APP;
using plat::WM_USER;

// A plug-in's modal window begins (wParam 1, lParam the plug-in) or ends (0):
// posted by the plug-in host when a plug-in's hidden window is disabled or
// enabled again.
inline constexpr unsigned kMsgPluginModal = WM_USER + 1;         // 1025
inline constexpr unsigned kMsgSwitchFaces = WM_USER + 16;        // 1040: from the faces
inline constexpr unsigned kMsgLockTabs = WM_USER + 17;           // 1041: 1 lock every tab, 0 unlock
inline constexpr unsigned kMsgSetVolume = WM_USER + 18;          // 1042: the volume in wParam
inline constexpr unsigned kMsgSetSpeed = WM_USER + 19;           // 1043: the speed in wParam
inline constexpr unsigned kMsgStatus = WM_USER + 20;             // 1044: status code (below), value
inline constexpr unsigned kMsgTabAdded = WM_USER + 21;           // 1045, posted: wParam the new tab
inline constexpr unsigned kMsgTabRemoved = WM_USER + 22;         // 1046, sent: wParam the removed index
inline constexpr unsigned kMsgTabActivated = WM_USER + 23;       // 1047, posted: wParam the tab
inline constexpr unsigned kMsgPluginMenuChanged = WM_USER + 24;  // 1048: the plug-ins' actions changed
inline constexpr unsigned kMsgPanelReadOnly = WM_USER + 25;      // 1049: 1/0, the tab
inline constexpr unsigned kMsgFocusPanel = WM_USER + 26;         // 1050: the tab
inline constexpr unsigned kMsgReadFromCaret = WM_USER + 27;      // 1051
inline constexpr unsigned kMsgStopSpeech = WM_USER + 28;         // 1052
inline constexpr unsigned kMsgRemoveTab = WM_USER + 29;          // 1053: the tab
// Popup markup (wParam: const char16_t*) from the plug-ins, the news and the
// reader's own speak-to-file jobs; 1 when shown or queued.
inline constexpr unsigned kMsgShowPopup = WM_USER + 31;  // 1055
// lParam of 1055 for the reader's own markup, whose links may open a local
// folder; plug-ins and the news send 0.
inline constexpr plat::LPARAM kPopupFromReader = 1;
inline constexpr unsigned kMsgLockPanel = WM_USER + 38;          // 1062: the tab
inline constexpr unsigned kMsgMoveReadingPoint = WM_USER + 67;   // 1091: a float's bits, percent
inline constexpr unsigned kMsgReadTrack = WM_USER + 68;          // 1092: the read-track flag
inline constexpr unsigned kMsgSpeakTab = WM_USER + 74;           // 1098: mode, tab
inline constexpr unsigned kMsgCaretMoved = WM_USER + 76;         // 1100: the caret's position
inline constexpr unsigned kMsgApplyOptions = WM_USER + 77;       // 1101: the options' record in wParam
inline constexpr unsigned kMsgDocumentLoaded = WM_USER + 78;     // 1102: 1 loaded / 0 failed, the tab
inline constexpr unsigned kMsgFaceCommand = WM_USER + 82;        // 1106: SC_MINIMIZE, SC_CLOSE, SC_RESTORE
inline constexpr unsigned kMsgRemoveReadingMark = WM_USER + 83;  // 1107: the active tab's mark and bookmark
inline constexpr unsigned kMsgPopupSwitch = WM_USER + 85;        // 1109: 1 popups off, 0 on
inline constexpr unsigned kMsgIsReadingOwnText = WM_USER + 87;   // 1111: asked by the remote control
inline constexpr unsigned kMsgTaskMonitor = WM_USER + 91;        // 1115: 1 show the task monitor, 0 hide it
inline constexpr unsigned kMsgPopupReading =
    WM_USER + 94;  // 1118: 0 ask whether muted, 1 set (lParam 1 mutes)
inline constexpr unsigned kMsgQuietMode =
    WM_USER + 95;  // 1119: 1 a plug-in's quiet time begins, else it ends
// The document loader's edits of a panel, run on the dialog's thread: lParam
// points at a std::function<LRESULT()> the sender keeps.
inline constexpr unsigned kMsgRunOnDialogThread = WM_APP + 1;
// A command of a reading tab's context menu: wParam the command, lParam the tab.
inline constexpr unsigned kMsgTabCommand = WM_APP + 2;
// A plug-in's popups named by a TAG are over (wParam: const char16_t* the
// name, lParam: the plug-in); the number closed.
inline constexpr unsigned kMsgClosePopups = WM_APP + 3;

// Status codes of message 1044.
inline constexpr int kStatusStarted = 1;
inline constexpr int kStatusPaused = 2;
inline constexpr int kStatusResumed = 3;
inline constexpr int kStatusReadShare = 4;
inline constexpr int kStatusEnded = 5;
inline constexpr int kStatusCaretShare = 9;

// ---- Messages of the speaking thread ------------------------------------------------

// To a speech client's window (the main dialog's among them): the request
// cannot be heard (1071, offset the failure; "finished" still follows), has
// started (1073), has ended (1074, offset how: read to its end, or ended by a
// stop before it), and the word being read (1075).
inline constexpr unsigned kNotifyFailed = WM_USER + 47;    // 1071
inline constexpr unsigned kNotifyStarted = WM_USER + 49;   // 1073
inline constexpr unsigned kNotifyFinished = WM_USER + 50;  // 1074
inline constexpr unsigned kNotifyWord = WM_USER + 51;      // 1075
// How a request has ended (the offset of 1074): a stop ends it when a client
// stops it, when a request of another takes its place, and when it is
// dropped unspoken.
inline constexpr int kEndedWhole = 0;
inline constexpr int kEndedByStop = 1;
// To the speaking thread's window: from its engines' controller...
inline constexpr unsigned kMsgSpeechStarted = WM_USER + 44;   // 1068
inline constexpr unsigned kMsgSpeechFinished = WM_USER + 45;  // 1069
inline constexpr unsigned kMsgSpeechFailed = WM_USER + 46;    // 1070, SpeechFailure in wParam
inline constexpr unsigned kMsgSpeechWord = WM_USER + 48;      // 1072, WordPositionRecord* in wParam
// ... and from its clients.
inline constexpr unsigned kMsgSpeak = WM_USER + 52;             // 1076, sent
inline constexpr unsigned kMsgStop = WM_USER + 53;              // 1077
inline constexpr unsigned kMsgQueuedSpeak = WM_USER + 54;       // 1078, posted with a heap SpeakRequest
inline constexpr unsigned kMsgSelectVoice = WM_USER + 56;       // 1080
inline constexpr unsigned kMsgSetParam = WM_USER + 57;          // 1081
inline constexpr unsigned kMsgGetParam = WM_USER + 58;          // 1082
inline constexpr unsigned kMsgParamMask = WM_USER + 59;         // 1083
inline constexpr unsigned kMsgDialogMask = WM_USER + 60;        // 1084
inline constexpr unsigned kMsgVoiceCount = WM_USER + 61;        // 1085
inline constexpr unsigned kMsgShowDialog = WM_USER + 62;        // 1086, posted
inline constexpr unsigned kMsgVoiceInfo = WM_USER + 63;         // 1087
inline constexpr unsigned kMsgVoiceRecord = WM_USER + 64;       // 1088
inline constexpr unsigned kMsgCurrentClient = WM_USER + 65;     // 1089
inline constexpr unsigned kMsgIsSpeaking = WM_USER + 89;        // 1113
inline constexpr unsigned kMsgIsClientSpeaking = WM_USER + 90;  // 1114
inline constexpr unsigned kMsgRemoveClient = WM_USER + 91;      // 1115, CSpCl* in wParam
// The request a newcomer must be allowed to interrupt (CSpCl** in wParam,
// int* in lParam, each may be null): 1 when there is one.
inline constexpr unsigned kMsgCurrentRequest = WM_USER + 92;  // 1116
// 1 while anything is spoken or still to be spoken.
inline constexpr unsigned kMsgHasSpeech = WM_USER + 93;  // 1117

// ---- Messages of the other windows ----------------------------------------------------

// To a plug-in's hidden window: wParam the event, lParam its parameter.
inline constexpr unsigned kMsgPluginEvent = WM_USER + 2;  // 1026
// To the window that asked for a conversion: wParam the module's progress.
inline constexpr unsigned kMsgConverterProgress = WM_USER + 86;  // 1110
// To the start page: the tips of the day were downloaded.
inline constexpr unsigned kMsgTipsDownloaded = WM_USER + 5238;  // 6262
// To a task list's notification window, wParam the task: its position,
// status text or state changed, or its progress range.
inline constexpr unsigned kMsgTaskChanged = WM_USER + 199;
inline constexpr unsigned kMsgTaskRangeChanged = WM_USER + 200;
// To the same window, sent by a task's worker that needs the user's answer
// (wParam the task, lParam a const CPrompt*): the window's thread asks and
// returns the button chosen; 0 when it asks nobody.
inline constexpr unsigned kMsgTaskQuestion = WM_USER + 201;
// To the hidden windows through which the news reader and the update check
// run a call on the UI thread (lParam a std::function<void()>).
inline constexpr unsigned kMsgNewsRunOnUi = WM_APP + 20;
inline constexpr unsigned kMsgUpdateRunOnUi = WM_APP + 52;

// ---- Commands -----------------------------------------------------------------------------
// WM_COMMAND to the main dialog from the menus, the buttons of both faces
// and the start page; several commands have a second number for a button.

// File
inline constexpr unsigned kCmdOpenDocuments = 32771;
inline constexpr unsigned kCmdOpenDocumentApplet = 1022;
inline constexpr unsigned kCmdOpenDocumentButton = 1251;
inline constexpr unsigned kCmdSaveAsText = 32772;
inline constexpr unsigned kCmdOpenTabFile = 32775;
inline constexpr unsigned kCmdExit = 32776;
inline constexpr unsigned kCmdCloseActiveTab = 32801;
inline constexpr unsigned kCmdNewPanel = 32803;
inline constexpr unsigned kCmdSoundFilesFolder = 33004;
inline constexpr unsigned kCmdDocumentsFolder = 33030;
inline constexpr unsigned kCmdDocumentsFolderStartPage = 117;
// Edit
inline constexpr unsigned kCmdUndo = 32836;
inline constexpr unsigned kCmdCut = 32837;
inline constexpr unsigned kCmdCopy = 32838;
inline constexpr unsigned kCmdPaste = 32839;
inline constexpr unsigned kCmdDelete = 32840;
inline constexpr unsigned kCmdSelectAll = 32841;
inline constexpr unsigned kCmdRedo = 32844;
inline constexpr unsigned kCmdFind = 32940;
// Bookmarks
inline constexpr unsigned kCmdSetReadingPosition = 32777;
inline constexpr unsigned kCmdBookmarkManager = 32778;
inline constexpr unsigned kCmdGoToReadingPosition = 32850;
inline constexpr unsigned kCmdGoToReadingPositionButton = 1088;
// Reading
inline constexpr unsigned kCmdPlayStop = 32784;
inline constexpr unsigned kCmdPlayStop2 = 32788;
inline constexpr unsigned kCmdPlayStopApplet = 1114;
inline constexpr unsigned kCmdPlayStopButton = 1083;
inline constexpr unsigned kCmdStop = 1015;
inline constexpr unsigned kCmdStopButton = 1085;
inline constexpr unsigned kCmdSaveSelectionAsSpeech = 32785;
inline constexpr unsigned kCmdSaveSelectionAsSpeechButton = 1252;
inline constexpr unsigned kCmdPreviousParagraph = 32786;
inline constexpr unsigned kCmdPreviousParagraphApplet = 1120;
inline constexpr unsigned kCmdPreviousParagraphButton = 1081;
inline constexpr unsigned kCmdPreviousSentence = 32787;
inline constexpr unsigned kCmdPreviousSentenceApplet = 1012;
inline constexpr unsigned kCmdPreviousSentenceButton = 1082;
inline constexpr unsigned kCmdNextSentence = 32791;
inline constexpr unsigned kCmdNextSentenceApplet = 1016;
inline constexpr unsigned kCmdNextSentenceButton = 1086;
inline constexpr unsigned kCmdNextParagraph = 32792;
inline constexpr unsigned kCmdNextParagraphApplet = 1020;
inline constexpr unsigned kCmdNextParagraphButton = 1087;
inline constexpr unsigned kCmdVolumeUp = 32793;
inline constexpr unsigned kCmdVolumeDown = 32794;
inline constexpr unsigned kCmdSpeedUp = 32795;
inline constexpr unsigned kCmdSpeedDown = 32796;
inline constexpr unsigned kCmdToggleReadTracking = 32898;
// Words and the dictionary
inline constexpr unsigned kCmdDictionaryEditor = 32900;
inline constexpr unsigned kCmdChangeWordMeaning = 33011;
inline constexpr unsigned kCmdSpellWord = 33013;
// Tools
inline constexpr unsigned kCmdOptions = 32773;
inline constexpr unsigned kCmdClipboardMonitor = 32936;
inline constexpr unsigned kCmdPopupsOnOff = 32942;
inline constexpr unsigned kCmdCloseAllPopups = 32945;
inline constexpr unsigned kCmdTaskMonitor = 32951;
inline constexpr unsigned kCmdShowStartPage = 33021;
inline constexpr unsigned kCmdPopupReadingOnOff = 33025;
inline constexpr unsigned kCmdSelectionReader = 33033;
// Help
inline constexpr unsigned kCmdHelp = 32798;
inline constexpr unsigned kCmdAbout = 32799;
inline constexpr unsigned kCmdCheckForUpdates = 32810;
inline constexpr unsigned kCmdAddOnsPage = 32908;
inline constexpr unsigned kCmdForumPage = 32910;
inline constexpr unsigned kCmdProblemReport = 32930;
inline constexpr unsigned kCmdEBooksPage = 32949;
inline constexpr unsigned kCmdSupportPage = 33027;
// The update check through the control center (shown only where it is installed).
inline constexpr unsigned kCmdControlCenter = 33035;
// Taken without doing anything: the grayed "(none)" item of a generated
// submenu that has nothing to offer, and a number taken and ignored.
inline constexpr unsigned kCmdNoAction = 32797;
inline constexpr unsigned kCmdIgnored = 32947;

// The special commands of the shortcuts (accelerators and global hot keys).
inline constexpr unsigned kShortNewPanel = 32877;
inline constexpr unsigned kShortCloseTab = 32878;
inline constexpr unsigned kShortOpenDocuments = 32879;
inline constexpr unsigned kShortPreviousParagraph = 32880;
inline constexpr unsigned kShortNextParagraph = 32881;
inline constexpr unsigned kShortPreviousSentence = 32882;
inline constexpr unsigned kShortNextSentence = 32883;
inline constexpr unsigned kShortPlayStop = 32884;
inline constexpr unsigned kShortStop = 32885;
inline constexpr unsigned kShortVolumeUp = 32886;
inline constexpr unsigned kShortVolumeDown = 32887;
inline constexpr unsigned kShortSpeedUp = 32888;
inline constexpr unsigned kShortSpeedDown = 32889;
inline constexpr unsigned kShortReadTrack = 32895;
inline constexpr unsigned kShortFind = 32934;
inline constexpr unsigned kShortClipboardLatest = 32946;
inline constexpr unsigned kShortStartPage = 33022;

// A reading tab's context menu (menu 546, sub-menu 6), sent with the tab the
// menu was opened on (message kMsgTabCommand). Its numbers overlap those of
// the reader's menus (32930 there sends a problem report), so these travel
// apart from WM_COMMAND.
inline constexpr unsigned kTabCmdSaveAsText = 32929;
inline constexpr unsigned kTabCmdClose = 32930;
inline constexpr unsigned kTabCmdOpenFile = 32931;
// The tab strip's list of tabs: the first tab's command, one per tab after it.
inline constexpr unsigned kTabCmdActivateFirst = 10001;

// The rebar's context menu (menu 546, sub-menu 5): a band shown or hidden,
// the buttons' captions on or off. The main window runs them itself.
inline constexpr unsigned kCmdToggleButtonsBar = 32872;
inline constexpr unsigned kCmdToggleVoiceBar = 32874;
inline constexpr unsigned kCmdButtonsCaptions = 32904;
inline constexpr unsigned kCmdToggleVolumeBar = 32919;
inline constexpr unsigned kCmdToggleSpeedBar = 32920;

// Generated menu items: the recent documents' and the plug-ins' commands
// run from these numbers upwards.
inline constexpr unsigned kFirstRecentCommand = 6024;
inline constexpr unsigned kFirstPluginCommand = 2024;

// The commands the buttons send to the main dialog, in the buttons' order:
// the buttons bar's eight, and the compact window's six player buttons (its
// menu button opens the tray menu instead).
inline constexpr unsigned kButtonsBarCommands[] = {
    kCmdPreviousParagraphButton, kCmdPreviousSentenceButton,     kCmdPlayStopButton,
    kCmdNextSentenceButton,      kCmdNextParagraphButton,        kCmdGoToReadingPositionButton,
    kCmdOpenDocumentButton,      kCmdSaveSelectionAsSpeechButton};
inline constexpr unsigned kAppletPlayerCommands[] = {kCmdPreviousParagraphApplet, kCmdPreviousSentenceApplet,
                                                     kCmdPlayStopApplet,          kCmdNextSentenceApplet,
                                                     kCmdNextParagraphApplet,     kCmdOpenDocumentApplet};

// ---- The main dialog's timers ------------------------------------------------------------

inline constexpr unsigned kTimerFirstShow = 505;
inline constexpr unsigned kTimerBusyCursor = 23128;
// The update check: shortly after the start and after the two below, every
// day, and a while after a failed automatic check.
inline constexpr unsigned kTimerUpdateCheck = 23132;
inline constexpr unsigned kTimerNews = 23137;
inline constexpr unsigned kTimerUpdateDaily = 23138;
inline constexpr unsigned kTimerUpdateRetry = 23139;
// Watches the desktop's opener of a folder the user asked for, to tell when it failed.
inline constexpr unsigned kTimerOpenerWatch = 23140;

// ---- Each receiver's numbers are its own ----------------------------------------------------

namespace reader_ids {

template <size_t N>
constexpr bool Distinct(std::array<unsigned, N> ids) {
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

// Everything the main dialog's window receives besides the system's messages.
inline constexpr std::array kDialogMessages{kMsgPluginModal,       kMsgSwitchFaces,
                                            kMsgLockTabs,          kMsgSetVolume,
                                            kMsgSetSpeed,          kMsgStatus,
                                            kMsgTabAdded,          kMsgTabRemoved,
                                            kMsgTabActivated,      kMsgPluginMenuChanged,
                                            kMsgPanelReadOnly,     kMsgFocusPanel,
                                            kMsgReadFromCaret,     kMsgStopSpeech,
                                            kMsgRemoveTab,         kMsgShowPopup,
                                            kMsgLockPanel,         kMsgMoveReadingPoint,
                                            kMsgReadTrack,         kMsgSpeakTab,
                                            kMsgCaretMoved,        kMsgApplyOptions,
                                            kMsgDocumentLoaded,    kMsgFaceCommand,
                                            kMsgRemoveReadingMark, kMsgPopupSwitch,
                                            kMsgIsReadingOwnText,  kMsgTaskMonitor,
                                            kMsgPopupReading,      kMsgQuietMode,
                                            kMsgRunOnDialogThread, kMsgTabCommand,
                                            kMsgClosePopups,       kNotifyFailed,
                                            kNotifyStarted,        kNotifyFinished,
                                            kNotifyWord,           kMsgQueuedSpeak,
                                            plat::WM_CLOSE,        plat::WM_COMMAND,
                                            plat::WM_TIMER,        plat::WM_HOTKEY,
                                            plat::WM_COPYDATA,     plat::WM_QUERYENDSESSION,
                                            plat::WM_ENDSESSION};
static_assert(Distinct(kDialogMessages), "two messages of the main dialog share a number");

inline constexpr std::array kSpeechThreadMessages{
    kMsgSpeechStarted,  kMsgSpeechFinished, kMsgSpeechFailed, kMsgSpeechWord,       kMsgSpeak,
    kMsgStop,           kMsgQueuedSpeak,    kMsgSelectVoice,  kMsgSetParam,         kMsgGetParam,
    kMsgParamMask,      kMsgDialogMask,     kMsgVoiceCount,   kMsgShowDialog,       kMsgVoiceInfo,
    kMsgVoiceRecord,    kMsgCurrentClient,  kMsgIsSpeaking,   kMsgIsClientSpeaking, kMsgRemoveClient,
    kMsgCurrentRequest, kMsgHasSpeech};
static_assert(Distinct(kSpeechThreadMessages), "two messages of the speaking thread share a number");

// The commands the main dialog runs, and the ones the main window runs
// itself from the same menus: one number, one command.
inline constexpr std::array kDialogCommands{kCmdOpenDocuments,
                                            kCmdOpenDocumentApplet,
                                            kCmdOpenDocumentButton,
                                            kCmdSaveAsText,
                                            kCmdOpenTabFile,
                                            kCmdExit,
                                            kCmdCloseActiveTab,
                                            kCmdNewPanel,
                                            kCmdSoundFilesFolder,
                                            kCmdDocumentsFolder,
                                            kCmdDocumentsFolderStartPage,
                                            kCmdUndo,
                                            kCmdCut,
                                            kCmdCopy,
                                            kCmdPaste,
                                            kCmdDelete,
                                            kCmdSelectAll,
                                            kCmdRedo,
                                            kCmdFind,
                                            kCmdSetReadingPosition,
                                            kCmdBookmarkManager,
                                            kCmdGoToReadingPosition,
                                            kCmdGoToReadingPositionButton,
                                            kCmdPlayStop,
                                            kCmdPlayStop2,
                                            kCmdPlayStopApplet,
                                            kCmdPlayStopButton,
                                            kCmdStop,
                                            kCmdStopButton,
                                            kCmdSaveSelectionAsSpeech,
                                            kCmdSaveSelectionAsSpeechButton,
                                            kCmdPreviousParagraph,
                                            kCmdPreviousParagraphApplet,
                                            kCmdPreviousParagraphButton,
                                            kCmdPreviousSentence,
                                            kCmdPreviousSentenceApplet,
                                            kCmdPreviousSentenceButton,
                                            kCmdNextSentence,
                                            kCmdNextSentenceApplet,
                                            kCmdNextSentenceButton,
                                            kCmdNextParagraph,
                                            kCmdNextParagraphApplet,
                                            kCmdNextParagraphButton,
                                            kCmdVolumeUp,
                                            kCmdVolumeDown,
                                            kCmdSpeedUp,
                                            kCmdSpeedDown,
                                            kCmdToggleReadTracking,
                                            kCmdDictionaryEditor,
                                            kCmdChangeWordMeaning,
                                            kCmdSpellWord,
                                            kCmdOptions,
                                            kCmdClipboardMonitor,
                                            kCmdPopupsOnOff,
                                            kCmdCloseAllPopups,
                                            kCmdTaskMonitor,
                                            kCmdShowStartPage,
                                            kCmdPopupReadingOnOff,
                                            kCmdSelectionReader,
                                            kCmdHelp,
                                            kCmdAbout,
                                            kCmdCheckForUpdates,
                                            kCmdAddOnsPage,
                                            kCmdForumPage,
                                            kCmdProblemReport,
                                            kCmdEBooksPage,
                                            kCmdSupportPage,
                                            kCmdControlCenter,
                                            kCmdNoAction,
                                            kCmdIgnored,
                                            kShortNewPanel,
                                            kShortCloseTab,
                                            kShortOpenDocuments,
                                            kShortPreviousParagraph,
                                            kShortNextParagraph,
                                            kShortPreviousSentence,
                                            kShortNextSentence,
                                            kShortPlayStop,
                                            kShortStop,
                                            kShortVolumeUp,
                                            kShortVolumeDown,
                                            kShortSpeedUp,
                                            kShortSpeedDown,
                                            kShortReadTrack,
                                            kShortFind,
                                            kShortClipboardLatest,
                                            kShortStartPage,
                                            kCmdToggleButtonsBar,
                                            kCmdToggleVoiceBar,
                                            kCmdButtonsCaptions,
                                            kCmdToggleVolumeBar,
                                            kCmdToggleSpeedBar};
static_assert(Distinct(kDialogCommands), "two commands of the reader's menus share a number");

inline constexpr std::array kTaskListMessages{kMsgTaskChanged, kMsgTaskRangeChanged, kMsgTaskQuestion};
static_assert(Distinct(kTaskListMessages), "two messages of a task list share a number");

inline constexpr std::array kTabCommands{kTabCmdSaveAsText, kTabCmdClose, kTabCmdOpenFile};
static_assert(Distinct(kTabCommands), "two commands of a tab's menu share a number");

// The generated items count upwards from their first numbers: the plug-ins'
// towards the recent documents', those towards the tabs'. The menus' and
// buttons' commands lie below them all or from 32000 on.
template <size_t N>
constexpr bool NoneIn(const std::array<unsigned, N>& ids, unsigned from, unsigned to) {
  return std::none_of(ids.begin(), ids.end(), [&](unsigned id) { return id >= from && id < to; });
}
static_assert(kFirstPluginCommand < kFirstRecentCommand && kFirstRecentCommand < kTabCmdActivateFirst);
static_assert(NoneIn(kDialogCommands, kFirstPluginCommand, 32000) &&
                  NoneIn(kTabCommands, kFirstPluginCommand, 32000),
              "a command of the menus lies among the generated ones");

}  // namespace reader_ids
