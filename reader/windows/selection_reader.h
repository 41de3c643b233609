// The selection reader: a small popup with three buttons that take the text
// selected in another program and hand it to the reader (1 read it aloud,
// 2 add it to the temporary panel, 3 read the panel from its start). On X11
// the selected text is the PRIMARY selection, read at once. Where the
// desktop has none, the popup waits up to five seconds for the user to copy
// the text (the clipboard route): the clipboard monitor is paused meanwhile
// and resumes however the wait ends.
#pragma once

#include <functional>
#include <optional>
#include <string>

class CClipboardMonitorModel;

inline constexpr int kSelReadButton = 1124;
inline constexpr int kSelAddButton = 1125;
inline constexpr int kSelReadPanelButton = 1126;
inline constexpr int kSelCancelButton = 1205;
inline constexpr int kSelCountdownSeconds = 5;
inline constexpr unsigned kSelCountdownMs = 1000;
// The read button's pictures: ready, and "reading what came from here".
inline constexpr int kSelPngRead = 579;
inline constexpr int kSelPngReading = 581;
// Strings: the message when the wait ran out, the window's caption and the
// buttons' texts.
inline constexpr int kStrSelNothingCopied = 736;
inline constexpr int kStrSelCaption = 737;
inline constexpr int kStrSelRead = 345;
inline constexpr int kStrSelAdd = 346;
inline constexpr int kStrSelReadPanel = 347;
inline constexpr int kStrSelCancel = 738;
inline constexpr int kStrSelWaiting = 739;

struct SelectionReaderHost {
  // The selected text of the desktop (X11 PRIMARY), or nothing when the
  // desktop keeps no selection.
  std::function<std::optional<std::u16string>()> primarySelection;
  std::function<bool()> stopIfSpeaking;
  std::function<int(const std::u16string&, int)> addTextToPanel;
  // Tells the user (language string).
  std::function<void(int)> inform;
};

class CSelectionReaderModel {
 public:
  void SetHost(SelectionReaderHost host) { host_ = std::move(host); }
  void SetMonitor(CClipboardMonitorModel* monitor) { monitor_ = monitor; }

  // Buttons 1124 (mode 1), 1125 (mode 2), 1126 (mode 3) and cancel (1205).
  void OnButton(int id);
  // The clipboard changed while the popup may be waiting.
  void OnClipboardChanged(const std::u16string& text);
  // One second of the countdown.
  void OnCountdownTick();
  // The main dialog: a reading began, and speech ended.
  void OnReadingStarted();
  void OnSpeechFinished();

  bool IsWaiting() const { return secondsLeft_ >= 0; }
  int SecondsLeft() const { return secondsLeft_; }
  int Mode() const { return mode_; }
  bool MonitorPaused() const { return monitorPaused_; }
  // The read button's picture.
  int ReadButtonImage() const { return readingHere_ ? kSelPngReading : kSelPngRead; }
  bool Requested() const { return requested_; }
  bool StartedHere() const { return started_; }

  std::function<void()> onChanged;

 private:
  void Deliver(const std::u16string& text);
  void StartWaiting();
  // Every way out of the wait: the countdown stops and a monitor paused for
  // it resumes.
  void EndWaiting();
  void Changed() {
    if (onChanged) onChanged();
  }

  SelectionReaderHost host_;
  CClipboardMonitorModel* monitor_ = nullptr;
  int mode_ = 0;
  int secondsLeft_ = -1;
  bool monitorPaused_ = false;
  bool requested_ = false;
  bool started_ = false;
  bool readingHere_ = false;
};
