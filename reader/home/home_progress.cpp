// The panels follow the speech: the panel being read is read-only while it
// is read, the word being read is highlighted, the status displays show the
// read share, and the temporary panel reads on while readable text follows.
#include <algorithm>
#include <cstring>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/prompter.h"
#include "reader/core/reader_log.h"
#include "reader/home/home_dependencies.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/home/home_reading.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/windows/reader_windows.h"

using namespace home;

namespace {

// Text after the end of a reading of the temporary panel that holds one of
// these is read on: Latin letters, the Polish letters and digits.
bool IsContinuationChar(char16_t c) {
  static constexpr std::u16string_view kPolish = u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         kPolish.find(c) != std::u16string_view::npos;
}

// Share in percent of `position` in the panel's text (0 for an empty panel).
int ShareOf(const CReadingPanelModel& panel, int position) {
  const int length = panel.GetTextLength();
  if (length <= 0) return 0;
  return std::min(int(int64_t(position) * 100 / length), 100);
}

}  // namespace

void CHomeReading::OnReadingStarted(int requestId) {
  int curTab = -1;
  if (speakSettings_.IsValid()) speakSettings_.GetInt(u"curTab", &curTab);
  plat::LogDebug(reader_log::kWordsChannel, reader_log::kStartedFormat, kNotifyStarted, requestId, curTab);
  // Which voice reads, for whoever follows the reading in the log.
  CVoiceDescription voice;
  if (languageVoices_.GetVoice(IntOr(Synth(), u"no", 0), &voice, nullptr))
    plat::LogDebug(reader_log::kWordsChannel, "%s%s (%s)", reader_log::kVoicePrefix,
                   plat::U16ToUtf8(voice.name).c_str(), plat::U16ToUtf8(voice.description).c_str());
  speakSettings_.SetInt(u"speakTab", curTab);
  // A reading the selection reader asked for has begun.
  deps_.windows->SelectionReader().OnReadingStarted();
  ClearBusyCursor();
  faces_.Main().SetPlayState(1);
  faces_.PostStatus(kStatusStarted, 0);
  SetPanelReadOnly(faces_.Tabs(), curTab, true);
  UpdateSpeakTabButton();
}

void CHomeReading::OnReadingFinished(int requestId, bool stopped) {
  int speakTab = -1;
  // The selection reader's read button is itself again.
  deps_.windows->SelectionReader().OnSpeechFinished();
  // Whoever follows the log (scripts/run's main job) tells a reading read
  // to its end from one a stop cut short.
  plat::LogDebug(reader_log::kWordsChannel,
                 stopped ? reader_log::kStoppedFormat : reader_log::kFinishedFormat, kNotifyFinished,
                 requestId);
  if (speakSettings_.IsValid() && speakSettings_.GetInt(u"speakTab", &speakTab) && speakTab != -1) {
    CReadingPanelModel* panel = PanelOf(speakTab);
    if (panel && !panel->HasEmbeddedPage()) {
      panel->ClearHighlight(true);
      int start = 0, end = 0;
      panel->GetSelection(&start, &end);
      const std::u16string rest = panel->GetText(end, -1);
      int share = panel->GetTextLength() > 0 ? int(int64_t(end) * 100 / panel->GetTextLength()) : 0;
      if (share > 100) share = 0;
      // A reading that ended with nothing but blanks and punctuation left
      // has read the whole text.
      if (panel->GetTextLength() > 0 && std::none_of(rest.begin(), rest.end(), speech::IsAlnumChar))
        share = 100;
      faces_.ShowStatus(kStatusReadShare, share);
      // The temporary panel reads on when readable text follows what was
      // read, unless the reading could not be heard. (The panel is not
      // touched after asking the speaking thread, which serves what other
      // threads send meanwhile.)
      const bool temporary = panel->IsTemporaryPanel();
      if (temporary && noContinue_ == 0 && requestId != failedRequestId_ && thread_ &&
          !thread_->IsSessionStopped() && std::any_of(rest.begin(), rest.end(), IsContinuationChar))
        PlayStop();
      SetPanelReadOnly(faces_.Tabs(), speakTab, false);
    }
  }
  faces_.Main().SetPlayState(3);
  faces_.PostStatus(kStatusEnded, 0);
  speakSettings_.SetInt(u"speakTab", -1);
  UpdateSpeakTabButton();
}

bool CHomeReading::OnWordBeingRead(int requestId, int offset, int length) {
  int curTab = -1;
  if (!speakSettings_.IsValid() || !speakSettings_.GetInt(u"curTab", &curTab)) return false;
  CReadingPanelModel* panel = PanelOf(curTab);
  if (!panel || panel->HasEmbeddedPage()) return false;
  const int position = offset + readBase_;
  readPosition_ = position;
  int start = position;
  if (length == -1) {
    // The engine does not know the word's length: the whole word around it.
    const int word = segments_.FindWord(position);
    start = segments_.GetWordStart(word);
    length = segments_.GetWordLength(word);
  }
  panel->HighlightRangeKeepScroll(start, start + length, true, panel->ReadTrack());
  panel->SetCaretHidden(true);
  faces_.PostStatus(kStatusReadShare, ShareOf(*panel, position));
  if (plat::LogChannelOn(reader_log::kWordsChannel))
    plat::LogDebug(reader_log::kWordsChannel, "%s%d (request %d): \"%s\"", reader_log::kWordPrefix, start,
                   requestId, plat::U16ToUtf8(panel->GetText(start, start + length)).c_str());
  return true;
}

void CHomeReading::MoveReadingPoint(float percent) {
  CReadingPanelModel* panel = faces_.Tabs().GetActivePanel();
  if (!panel) return;
  int speakTab = -1;
  bool stopped = false;
  if (speakSettings_.GetInt(u"speakTab", &speakTab) && speakTab != -1 && PanelOf(speakTab) == panel &&
      IsSpeakingOwnRequest()) {
    thread_->Stop(this);
    stopped = true;
    panel = faces_.Tabs().GetActivePanel();
    if (!panel) return;
  }
  const int position = int(double(panel->GetTextLength()) * (double(percent) / 100.0));
  panel->SetCaret(position);
  // Back to the start of the word the point fell into.
  const int line = panel->LineFromChar(position);
  const int lineStart = panel->LineIndex(line);
  const std::u16string lineText = panel->GetLine(line);
  if (lineStart >= 0 && lineStart + int(lineText.size()) >= position) {
    const std::u16string head = lineText.substr(0, size_t(position - lineStart));
    const size_t space = head.rfind(u' ');
    panel->SetCaret(space == std::u16string::npos ? lineStart : lineStart + int(space) + 1);
  }
  if (stopped) PlayStop();
}

void CHomeReading::OnReadTrack(bool on) {
  if (CReadingPanelModel* panel = faces_.Tabs().GetActivePanel()) panel->SetReadTrack(on);
  UpdateSpeakTabButton();
}

void CHomeReading::OnCaretMoved(int caret) {
  CReadingPanelModel* panel = faces_.Tabs().GetActivePanel();
  if (!panel) return;
  faces_.PostStatus(kStatusCaretShare, ShareOf(*panel, caret));
}

void CHomeReading::OnReadingFailed(int failure, int requestId) {
  // No sound output: the user is told, and the reading's "finished", which
  // follows as usual, does not read on (no word moved the reading mark, so
  // reading on would start it over and over).
  failedRequestId_ = requestId;
  // Said in the log too, whatever becomes of the box (a box in a window is
  // seen by whoever sits at it, and logs its answer only when answered): the
  // reason is the line of the voice or of the audio output before it.
  plat::LogInfo(reader_log::kReadingComponent, reader_log::kCannotBeHeardFormat, kMsgSpeechFailed, requestId);
  Prompter().Show(SpeechFailurePrompt(failure));
}

void CHomeReading::OnTabRemoved(int removed) {
  int current = -1;
  if (!speakSettings_.IsValid() || !speakSettings_.GetInt(u"curTab", &current)) return;
  if (current == removed)
    Stop();
  else if (current > removed)
    speakSettings_.SetInt(u"curTab", current - 1);
}
