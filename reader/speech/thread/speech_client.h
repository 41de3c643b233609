// Speech clients and the speaking controller. Every part of the reader that
// asks for speech derives from CSpCl and hears, on the speaking thread, the
// life of each of its requests: started, word being read, finished. Engines
// report to the controller (CSpeechControl) from their own threads; the
// controller turns their events into messages posted to the speaking
// thread's hidden window, which notifies the client.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "reader/core/prompter.h"
#include "reader/core/reader_ids.h"
#include "reader/speech/dictionaries/dictionary.h"
#include "reader/speech/thread/text_segments.h"
#include "reader/speech/voices/voice_directory.h"

// What the user is told about a request that cannot be heard.
CPrompt SpeechFailurePrompt(int failure);

class CSpeakerLink;

class CSpCl {
 public:
  CSpCl() = default;
  // Called on the speaking thread with 1073, 1074, 1075 or 1071.
  virtual void OnSpeechNotify(unsigned message, int offset, int length, int requestId) = 0;

  // Leaves every speaking thread this client has spoken through: on return
  // no notification reaches it any more and none is in progress (unless it
  // is called from inside one), and what it has queued is spoken without it.
  // A client whose notifications may come while it is destroyed calls this
  // first in its own destructor; the base destructor calls it again, so a
  // destroyed client never stays in a queue.
  void Unregister();
  // The speaking thread records where a client has spoken (any thread).
  void Remember(const std::shared_ptr<CSpeakerLink>& link);

  int SetPriority(int p) {
    priority = p;
    return 0;
  }
  bool PriorityLess(const CSpCl& other) const { return priority < other.priority; }
  bool PriorityEqual(const CSpCl& other) const { return priority == other.priority; }

  // Set by the owner before it speaks; read by the speaking thread.
  std::atomic<bool> mute{false};
  std::atomic<bool> notifyBySound{true};
  std::atomic<bool> interruptible{false};
  std::atomic<bool> silentOnStop{false};
  std::atomic<int> volumeScale{100};
  // Written by Speak on the caller's thread, read by the interruption rule.
  std::atomic<int> lastRequestId{-1};
  std::atomic<int> priority{9999};

 protected:
  ~CSpCl() { Unregister(); }

 private:
  std::mutex linksLock_;
  std::vector<std::weak_ptr<CSpeakerLink>> links_;
};

// The tie between a speaking thread and the clients that have spoken through
// it. The thread clears it before it ends, so a client that goes later finds
// nobody to leave; a client leaving holds it, so the thread waits for that.
class CSpeakerLink {
 public:
  explicit CSpeakerLink(std::function<void(CSpCl*)> remove) : remove_(std::move(remove)) {}
  void Remove(CSpCl* client) {
    std::lock_guard<std::mutex> hold(lock_);
    if (remove_) remove_(client);
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    remove_ = nullptr;
  }

 private:
  std::mutex lock_;
  std::function<void(CSpCl*)> remove_;
};

// Record of message 1072; the window's handler frees it.
struct WordPositionRecord {
  int offset = 0;
  int length = -1;
};

// One text or silence handed to the engine and not yet done.
struct SentenceQueueItem {
  int pauseMs = 0;
  int start = 0;
  int length = 0;
  // The sentence after the dictionaries, kept for its offset maps; null for
  // a pause.
  std::unique_ptr<DictionaryOutput> output;
};

// The request being fed sentence by sentence.
struct ReadingJob {
  std::u16string text;
  CTextSegments segments;
  int paragraphPauseMs = 0;
  int nextSentence = 0;
  CDictionarySet* dictionary = nullptr;
  int nextParagraph = 1;  // the first paragraph gets no pause
  std::vector<std::u16string> abbreviations;
};

// Where the controller posts its events: the speaking thread's window.
class CSpeechControl : public CTTSCallback {
 public:
  explicit CSpeechControl(VoiceRegistry& registry = VoiceRegistry::Process());
  ~CSpeechControl() override;
  CSpeechControl(const CSpeechControl&) = delete;
  CSpeechControl& operator=(const CSpeechControl&) = delete;

  // The window handle that receives 1068, 1069 and 1072; set once.
  void SetWindow(plat::HWND window) { window_.store(window); }
  void SetDictionary(CDictionarySet* set) { dictionary_ = set; }
  CDictionarySet* Dictionary() const { return dictionary_; }

  void OnSpeechEvent(int type, int offset, int length, int cookie) override;
  // As OnSpeechEvent, with the result the engines' contract gives: -1 when
  // the event was dropped because there is no window or the controller is
  // being destroyed.
  int HandleEvent(int type, int offset, int length, int cookie);

  std::unique_ptr<ReadingJob> CreateJob(const std::u16string& text, CDictionarySet* dictionary,
                                        const std::vector<std::u16string>* abbreviations,
                                        int paragraphPauseMs);
  void ReleaseJob(std::unique_ptr<ReadingJob>& job);
  // Hands over at most one paragraph pause and one sentence: -1 nothing more
  // (or stopped), 0 wait, 1 feed again at once (a sentence without letters
  // or digits).
  int FeedNextSentence(ReadingJob* job);
  // Drops everything queued and stops the engine, waiting until it is idle.
  void StopAll();

  int QueuedItems();
  VoiceDirectory& Engines() { return engines_; }

 private:
  // Posts "finished" (1069) to the window.
  void PostFinished(plat::HWND window, int offset, int cookie);

  std::atomic<plat::HWND> window_{nullptr};
  CDictionarySet* dictionary_ = nullptr;
  std::atomic<bool> startPosted_{false};
  int cookieCounter_ = 0;
  std::atomic<int> firstCookie_{0};
  std::mutex queueLock_;  // never held while an engine is called
  std::list<SentenceQueueItem> sentenceQueue_;
  std::atomic<bool> stopped_{false};
  // Under queueLock_: a job is being fed; and the engine has done everything
  // handed over while it was, so its release ends the request.
  bool jobActive_ = false;
  bool drainedWhileActive_ = false;
  std::atomic<bool> closing_{false};
  // Last, so that it goes first: engine threads still report while their
  // engine is destroyed, and find the lock and the queue alive.
  VoiceDirectory engines_;
};
