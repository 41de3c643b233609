// The main dialog's messages as a table (message -> what runs): the reader's
// own messages from its windows, its plug-ins, its remote control and its
// loader threads, the speech events, and the system's messages the dialog
// answers. Any other message gets the default handling.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/sources/text_sources.h"
#include "reader/speech/tofile/speak_to_file_road.h"
#include "reader/windows/reader_windows.h"

using namespace home;

namespace {

using D = CKalemoHomeDlg;
using plat::LPARAM;
using plat::LRESULT;
using plat::WPARAM;

// Whether the table's messages are `messages`, one row each.
template <typename Row, size_t N, size_t M>
constexpr bool SameMessages(const Row (&rows)[N], std::array<unsigned, M> messages) {
  if (N != M) return false;
  std::array<unsigned, N> ids{};
  for (size_t i = 0; i < N; ++i) ids[i] = rows[i].message;
  std::sort(ids.begin(), ids.end());
  std::sort(messages.begin(), messages.end());
  return ids == messages && reader_ids::Distinct(ids);
}

}  // namespace

plat::LRESULT CKalemoHomeDlg::WindowProc(unsigned message, plat::WPARAM wParam, plat::LPARAM lParam) {
  for (const MessageRow& row : MessageTable())
    if (row.message == message) return row.run(*this, wParam, lParam);
  return plat::DefWindowProc(hwnd_, message, wParam, lParam);
}

std::span<const D::MessageRow> CKalemoHomeDlg::MessageTable() {
  static constexpr MessageRow table[] = {
      // The system's messages.
      {plat::WM_CLOSE,
       [](D& d, WPARAM, LPARAM) -> LRESULT {
         // A menu or a modal window open meanwhile runs a loop of its own
         // further up this thread: it closes first, and the close comes
         // again once it has returned.
         if (d.Windows().CloseAfterOwnLoops(
                 [hwnd = d.hwnd_] { plat::PostMessage(hwnd, plat::WM_CLOSE, 0, 0); }))
           return 0;
         d.Close();
         return 0;
       }},
      {plat::WM_COMMAND,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         return d.OnCommand(plat::LoWord(w), plat::HiWord(w)) ? 0 : 1;
       }},
      {plat::WM_TIMER,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.OnTimer(unsigned(w));
         return 0;
       }},
      {plat::WM_HOTKEY,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.OnHotKey(int(w));
         return 1;
       }},
      {plat::WM_COPYDATA,
       [](D& d, WPARAM, LPARAM l) -> LRESULT {
         return d.OnCopyData(reinterpret_cast<const plat::COPYDATASTRUCT*>(l));
       }},
      {plat::WM_QUERYENDSESSION, [](D&, WPARAM, LPARAM) -> LRESULT { return 1; }},
      {plat::WM_ENDSESSION,
       [](D& d, WPARAM w, LPARAM l) -> LRESULT {
         // As for WM_CLOSE: a menu or a modal window (a question) closes
         // first, and the end comes again once it has returned. lParam: the
         // signal that ends the session (platform/signals.h), or 0.
         if (w != 0 && d.Windows().CloseAfterOwnLoops(
                           [hwnd = d.hwnd_, l] { plat::PostMessage(hwnd, plat::WM_ENDSESSION, 1, l); }))
           return 0;
         d.OnEndSession(w != 0, int(l));
         return 0;
       }},

      // The faces.
      {kMsgSwitchFaces,
       [](D& d, WPARAM, LPARAM) -> LRESULT {
         d.faces_.SwitchFaces();
         return 0;
       }},
      {kMsgFaceCommand,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.faces_.OnFaceCommand(unsigned(w));
         return 0;
       }},
      {kMsgStatus,
       [](D& d, WPARAM w, LPARAM l) -> LRESULT {
         d.faces_.ShowStatus(int(w), int(l));
         return 0;
       }},
      {kMsgSetVolume,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.reading_.SetVolume(int(w));
         return 0;
       }},
      {kMsgSetSpeed,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.reading_.SetSpeed(int(int32_t(w)));
         return 0;
       }},
      {kMsgMoveReadingPoint,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         // The percentage travels as the bits of a float.
         const uint32_t bits = uint32_t(w);
         float percent;
         std::memcpy(&percent, &bits, sizeof percent);
         d.reading_.MoveReadingPoint(percent);
         return 0;
       }},
      {kMsgReadTrack,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.reading_.OnReadTrack(w != 0);
         return 0;
       }},
      {kMsgCaretMoved,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.reading_.OnCaretMoved(int(w));
         return 0;
       }},
      {kMsgRemoveReadingMark,
       [](D& d, WPARAM, LPARAM) -> LRESULT {
         d.marks_.RemoveMarkOfActiveTab();
         return 0;
       }},

      // The tabs and their panels.
      {kMsgTabAdded,
       [](D& d, WPARAM, LPARAM) -> LRESULT {
         d.tabs_.OnTabAdded();
         return 0;
       }},
      {kMsgTabActivated,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.tabs_.OnTabActivated(int(w));
         return 0;
       }},
      {kMsgTabRemoved,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.tabs_.OnTabRemoved(int(w));
         return 0;
       }},
      {kMsgTabCommand,
       [](D& d, WPARAM w, LPARAM l) -> LRESULT { return d.OnTabCommand(unsigned(w), int(l)) ? 1 : 0; }},
      {kMsgLockTabs,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.tabs_.Lock(w != 0);
         return 0;
       }},
      {kMsgRemoveTab,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         // The loader's own tab, locked with the others while it loaded.
         d.Tabs().SetTabLocked(int(w), false);
         d.Tabs().RemoveTab(int(w));
         return 0;
       }},
      {kMsgPanelReadOnly,
       [](D& d, WPARAM w, LPARAM l) -> LRESULT {
         SetPanelReadOnly(d.Tabs(), int(l), w != 0);
         return 0;
       }},
      {kMsgLockPanel,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         if (CReadingPanelModel* panel = d.Tabs().GetTabPanel(int(w))) panel->LockReadOnly();
         return 0;
       }},
      {kMsgFocusPanel,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.Tabs().FocusTabPanel(int(w));
         return 0;
       }},

      // Documents and their loader threads.
      {kMsgDocumentLoaded,
       [](D& d, WPARAM w, LPARAM l) -> LRESULT {
         d.jobs_.OnDocumentLoaded(w != 0, int(l));
         return 0;
       }},
      {kMsgRunOnDialogThread,
       [](D&, WPARAM, LPARAM l) -> LRESULT {
         return (*reinterpret_cast<const std::function<LRESULT()>*>(l))();
       }},

      // Reading and the speech events.
      {kMsgSpeakTab,
       [](D& d, WPARAM w, LPARAM l) -> LRESULT { return d.reading_.SpeakTab(int(w), int(l)) ? 1 : 0; }},
      {kMsgReadFromCaret,
       [](D& d, WPARAM, LPARAM) -> LRESULT {
         d.reading_.ReadFromCaret();
         return 0;
       }},
      {kMsgStopSpeech,
       [](D& d, WPARAM, LPARAM) -> LRESULT {
         d.reading_.StopSpeaking();
         return 0;
       }},
      {kMsgIsReadingOwnText,
       [](D& d, WPARAM, LPARAM) -> LRESULT {
         // The remote control asks: its texts give way to the user's own reading.
         return d.reading_.IsSpeakingOwnRequest() ? 1 : 0;
       }},
      {kMsgQueuedSpeak,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.reading_.OnQueuedSpeak(reinterpret_cast<SpeakRequest*>(w));
         return 0;
       }},
      {kNotifyStarted,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.reading_.OnReadingStarted(int(w));
         return 0;
       }},
      {kNotifyFinished,
       [](D& d, WPARAM w, LPARAM l) -> LRESULT {
         d.reading_.OnReadingFinished(int(w), l == kEndedByStop);
         return 0;
       }},
      {kNotifyFailed,
       [](D& d, WPARAM w, LPARAM l) -> LRESULT {
         d.reading_.OnReadingFailed(int(w), int(l));
         return 0;
       }},
      {kNotifyWord,
       [](D& d, WPARAM w, LPARAM l) -> LRESULT {
         // The record was made on the speaking thread and is freed here, applied or not.
         std::unique_ptr<WordRecord> record(reinterpret_cast<WordRecord*>(l));
         if (!record) return -1;
         return d.reading_.OnWordBeingRead(int(w), record->offset, record->length) ? 0 : -1;
       }},

      // Plug-ins, popups and the speak-to-file monitor.
      {kMsgPluginModal,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.OnPluginModal(int(w));
         return 0;
       }},
      {kMsgPluginMenuChanged,
       [](D& d, WPARAM, LPARAM) -> LRESULT {
         d.OnPluginMenuChanged();
         return 0;
       }},
      {kMsgShowPopup,
       [](D& d, WPARAM w, LPARAM l) -> LRESULT {
         return d.popups_.Show(reinterpret_cast<const char16_t*>(w), l == kPopupFromReader);
       }},
      {kMsgClosePopups,
       [](D& d, WPARAM w, LPARAM l) -> LRESULT {
         return d.popups_.Close(int(l), reinterpret_cast<const char16_t*>(w));
       }},
      {kMsgPopupSwitch,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         d.popups_.Switch(w == 1);
         return 1;
       }},
      {kMsgPopupReading, [](D& d, WPARAM w, LPARAM l) -> LRESULT { return d.popups_.OnPopupReading(w, l); }},
      {kMsgQuietMode, [](D& d, WPARAM w, LPARAM) -> LRESULT { return d.popups_.OnQuietMode(w); }},
      {kMsgTaskMonitor,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         if (w != 0)
           d.deps_.speakToFile->ShowMonitor();
         else
           d.deps_.speakToFile->HideMonitor();
         return 0;
       }},
      {kMsgApplyOptions,
       [](D& d, WPARAM w, LPARAM) -> LRESULT {
         return d.ApplyOptions(reinterpret_cast<const HomeOptions*>(w));
       }},
  };
  // The table answers exactly the main dialog's messages, each once.
  static_assert(SameMessages(table, reader_ids::kDialogMessages),
                "the message table and the main dialog's messages differ");
  return table;
}
