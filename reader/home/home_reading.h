// Reading aloud for the main dialog: the speaking thread it owns and
// speaks through (as the client of highest rank), the reading commands
// (read the tab from the caret, play and stop, move by sentences and
// paragraphs, volume and speed) and the
// panels following the speech: the panel being read is read-only while it is
// read, the word being read is highlighted, the status displays show the read
// share, and the temporary panel reads on while readable text follows.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "reader/core/xml_config.h"
#include "reader/home/home_window.h"
#include "reader/speech/thread/speech_thread.h"
#include "reader/speech/thread/text_segments.h"
#include "reader/speech/voices/language_voices.h"

class CHomeFaces;
class CHomeWords;
class CReadingPanelModel;
struct HomeDependencies;

class CHomeReading : public CSpCl {
 public:
  CHomeReading(const HomeDependencies& deps, IHomeWindow& home, CHomeFaces& faces, CHomeWords& words);
  ~CHomeReading();
  CHomeReading(const CHomeReading&) = delete;
  CHomeReading& operator=(const CHomeReading&) = delete;

  // ---- The speaking thread ----
  // Starts it with the configured voice and volume (a voice that cannot be
  // selected is replaced once by voice 0, and the configuration follows),
  // then selects the default voice of the voice's language. The speech
  // events go to the dialog's window from then on.
  void Start();
  // The shutdown: this dialog's speech stops; the voices are kept in the
  // settings; the thread gets its time to end, then is forgotten.
  void StopOwnSpeech();
  void SaveVoices();
  void Quit();
  // The end of the dialog: no event is posted any more, and a thread still
  // running is waited for.
  void StopEvents();
  void QuitAndWait();

  // The thread, for this dialog's own thread (which owns it).
  CVTTSThread* SpeechThread() const { return thread_; }
  // The thread as the plug-ins, the remote control, the windows and the
  // options reach it from their threads (empty once it has ended).
  const CSpeechThreadSlot* SpeechThreadSlot() const { return &slot_; }
  CLanguageVoices& LanguageVoices() { return languageVoices_; }
  // The language of the current voice (the voice bar's).
  int CurrentLanguage();

  // ---- Commands ----
  // Mode 0 reads the tab (-1: the selected one) from the caret or its
  // selection; mode 1 hands its text to speak-to-file.
  bool SpeakTab(int mode, int tab);
  int SpeakCurrentTab();
  // Message 1051: what is spoken stops, and the tab is read from the caret.
  void ReadFromCaret();
  int MoveBySentences(int delta);
  int MoveByParagraphs(int delta);
  void ToggleReadTracking();
  void SaveSelectionAsSpeech();
  void Stop();
  // Stops this dialog's own reading; false when it was not reading.
  bool StopIfSpeaking();
  // Stops whatever the thread speaks (message 1052).
  void StopSpeaking();
  void PlayStop();
  void StepVolume(int delta);
  void StepSpeed(int delta);
  // Volume and speed values posted by the shortcuts and the bars.
  void SetVolume(int volume);
  void SetSpeed(int speed);
  void UpdateSpeakTabButton();
  void ClearBusyCursor();
  // This dialog's request is being spoken.
  bool IsSpeakingOwnRequest();
  // A request queued for the thread from another thread (message 1078).
  void OnQueuedSpeak(SpeakRequest* request);

  // ---- Speech events and the panels (home_progress.cpp) ----
  void OnReadingStarted(int requestId);
  // `stopped`: a stop ended the reading before its end (the log says it was
  // stopped, not finished).
  void OnReadingFinished(int requestId, bool stopped);
  // The reading cannot be heard: the user is told, and its "finished" does
  // not read on.
  void OnReadingFailed(int failure, int requestId);
  // False when the event was not applied (no tab, no panel, a start page).
  bool OnWordBeingRead(int requestId, int offset, int length);
  void MoveReadingPoint(float percent);
  void OnReadTrack(bool on);
  void OnCaretMoved(int caret);
  // A tab was removed: reading it stops; the number of the tab being read
  // follows the tabs after it.
  void OnTabRemoved(int removed);

  // What the last reading request started from, and where its last word was
  // (offsets in the panel's text).
  int ReadBase() const { return readBase_; }
  int ReadPosition() const { return readPosition_; }
  // The last request read a selection only: the temporary panel does not read on after it.
  bool ReadSelectionOnly() const { return noContinue_ != 0; }
  // The sentences and words of `text`, the active panel's: cut again when
  // the tabs report a change since the last cut, or when nothing was cut yet.
  const CTextSegments& Segments(const std::u16string& text);

  // Speech events arrive on the speaking thread and are posted to the window.
  void OnSpeechNotify(unsigned message, int offset, int length, int requestId) override;

 private:
  enum class Unit { kSentence, kParagraph };
  int MoveBy(Unit unit, int delta);
  bool StartThread(int voice, int volume);
  void SelectCurrentVoice();
  int Volume();
  void HandSpeedAndVolume();
  CReadingPanelModel* PanelOf(int tab);
  XmlConfigElement Synth() const;

  const HomeDependencies& deps_;
  IHomeWindow& home_;
  CHomeFaces& faces_;
  CHomeWords& words_;
  // The thread, shared with the calls under way on other threads (slot_);
  // thread_ is this dialog's view of it.
  std::shared_ptr<CVTTSThread> owner_;
  CVTTSThread* thread_ = nullptr;
  CSpeechThreadSlot slot_;
  std::shared_ptr<CVTTSThread> abandoned_;  // did not end in time at shutdown
  std::atomic<plat::HWND> notify_{nullptr};
  CLanguageVoices languageVoices_;
  // The in-memory "speakSettings": which tab is read ("curTab") and which
  // one the speech is in ("speakTab").
  XmlConfigElement speakSettings_;
  CTextSegments segments_;
  std::u16string segmentedText_;  // the text segments_ cut (it points into it)
  int readBase_ = 0;
  int readPosition_ = 0;
  int lastRequestId_ = -1;
  int failedRequestId_ = -1;  // the last request that could not be heard
  int noContinue_ = 0;
};
