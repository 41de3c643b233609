/*
 * Turns a button press into selected text for the reader. OnButton records a mode, then either
 * delivers the desktop's selection at once or starts a countdown that a clipboard change, a cancel
 * or the last tick ends. The started and finished notices then track whether the text being read
 * came from here.
 */
#include "reader/windows/selection_reader.h"

#include "reader/windows/clipboard_monitor.h"

namespace {

int FlagsOfMode(int mode) {
  switch (mode) {
    case 1:
      return kPanelStopAndRead;
    case 2:
      return kPanelAppend;
    case 3:
      return kPanelReadFromStart;
  }
  return 0;
}

}  // namespace

void CSelectionReaderModel::OnButton(int id) {
  switch (id) {
    case kSelReadButton:
      // A second press while text from here is read only stops it.
      if (host_.stopIfSpeaking && host_.stopIfSpeaking() && started_) {
        started_ = requested_ = readingHere_ = false;
        Changed();
        return;
      }
      mode_ = 1;
      break;
    case kSelAddButton:
      mode_ = 2;
      break;
    case kSelReadPanelButton:
      mode_ = 3;
      break;
    case kSelCancelButton:
      EndWaiting();
      return;
    default:
      return;
  }
  // Nothing returned leads to the wait; an empty selection just ends the press.
  if (host_.primarySelection) {
    if (std::optional<std::u16string> selected = host_.primarySelection()) {
      if (!selected->empty()) Deliver(*selected);
      return;
    }
  }
  StartWaiting();
}

void CSelectionReaderModel::StartWaiting() {
  // Only a monitor that was running is marked as paused, so EndWaiting never turns on one that was
  // off.
  if (monitor_ && monitor_->IsMonitoring()) {
    monitor_->EnableMonitor(false, false, false);
    monitorPaused_ = true;
  }
  secondsLeft_ = kSelCountdownSeconds;
  Changed();
}

void CSelectionReaderModel::EndWaiting() {
  secondsLeft_ = -1;
  if (monitorPaused_ && monitor_) monitor_->EnableMonitor(true, false, false);
  monitorPaused_ = false;
  Changed();
}

void CSelectionReaderModel::OnCountdownTick() {
  if (!IsWaiting()) return;
  // From 5, four ticks show 4 to 1 and the fifth ends the wait.
  if (--secondsLeft_ > 0) {
    Changed();
    return;
  }
  EndWaiting();
  if (host_.inform) host_.inform(kStrSelNothingCopied);
}

void CSelectionReaderModel::OnClipboardChanged(const std::u16string& text) {
  if (!IsWaiting()) return;
  EndWaiting();
  if (!text.empty()) Deliver(text);
}

void CSelectionReaderModel::Deliver(const std::u16string& text) {
  if (!host_.addTextToPanel) return;
  // Set before the host call, so a reading that starts within it is already recognised.
  if (mode_ == 1) {
    requested_ = true;
    readingHere_ = true;
  }
  host_.addTextToPanel(text, FlagsOfMode(mode_));
  Changed();
}

void CSelectionReaderModel::OnReadingStarted() {
  if (requested_) started_ = true;
}

void CSelectionReaderModel::OnSpeechFinished() {
  // Speech that ends before the requested reading starts leaves the request standing.
  if (!(requested_ && started_)) return;
  requested_ = started_ = readingHere_ = false;
  Changed();
}
