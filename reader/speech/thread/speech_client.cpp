#include "reader/speech/thread/speech_client.h"

#include "reader/core/reader_log.h"
#include "reader/speech/dictionaries/wide_ctype.h"

CPrompt SpeechFailurePrompt(int /*failure*/) {
  // One failure is known so far: the audio output.
  CPrompt prompt = CPrompt::String(reader_log::kNoSoundText, plat::MB_OK | plat::MB_ICONERROR);
  prompt.captionId = reader_log::kNoSoundCaption;
  return prompt;
}

void CSpCl::Remember(const std::shared_ptr<CSpeakerLink>& link) {
  std::lock_guard<std::mutex> hold(linksLock_);
  for (auto it = links_.begin(); it != links_.end();) {
    const std::shared_ptr<CSpeakerLink> known = it->lock();
    if (known == link) return;
    it = known ? it + 1 : links_.erase(it);
  }
  links_.push_back(link);
}

void CSpCl::Unregister() {
  std::vector<std::weak_ptr<CSpeakerLink>> links;
  {
    std::lock_guard<std::mutex> hold(linksLock_);
    links.swap(links_);
  }
  for (const auto& weak : links)
    if (const std::shared_ptr<CSpeakerLink> link = weak.lock()) link->Remove(this);
}

CSpeechControl::CSpeechControl(VoiceRegistry& registry) : engines_(registry) { engines_.SetSink(this); }

CSpeechControl::~CSpeechControl() {
  // From here on engine events are dropped; the engines (destroyed first,
  // see the member order) may still report while they stop.
  closing_.store(true);
}

void CSpeechControl::OnSpeechEvent(int type, int offset, int length, int cookie) {
  HandleEvent(type, offset, length, cookie);
}

int CSpeechControl::HandleEvent(int type, int offset, int length, int cookie) {
  const plat::HWND window = window_.load();
  if (!window || closing_.load() || !plat::IsWindow(window)) return -1;
  switch (type) {
    case kSpeechStarted:
      // Only the first sentence of a job starts it; later sentences and
      // pauses start nothing the client hears about.
      if (!startPosted_.load() && cookie == firstCookie_.load()) {
        startPosted_.store(true);
        plat::PostMessage(window, kMsgSpeechStarted, plat::WPARAM(offset), plat::LPARAM(cookie));
      }
      break;
    case kSpeechDone: {
      std::lock_guard<std::mutex> hold(queueLock_);
      if (!sentenceQueue_.empty()) sentenceQueue_.pop_front();
      if (!sentenceQueue_.empty()) break;
      if (jobActive_) {
        // Everything handed over is done, but the job may still feed more:
        // its release decides (the engine can be done with the last
        // sentence before the feeding thread has released the job).
        drainedWhileActive_ = true;
        break;
      }
      PostFinished(window, offset, cookie);
      break;
    }
    case kSpeechFailed:
      plat::PostMessage(window, kMsgSpeechFailed, plat::WPARAM(offset), plat::LPARAM(cookie));
      break;
    case kSpeechWord: {
      std::lock_guard<std::mutex> hold(queueLock_);
      // Words of a pause, or with nothing queued, belong to nobody.
      if (sentenceQueue_.empty() || !sentenceQueue_.front().output) break;
      const SentenceQueueItem& head = sentenceQueue_.front();
      int from = head.output->MapOffset(offset);
      if (from < 0) from = 0;
      auto* record = new WordPositionRecord{head.start + from, -1};
      if (length != -1) record->length = head.output->MapOffset(offset + length) - from;
      plat::PostMessage(window, kMsgSpeechWord, plat::WPARAM(record), plat::LPARAM(cookie),
                        plat::DeleteWParam<WordPositionRecord>());
      break;
    }
    default:
      break;
  }
  return 0;
}

std::unique_ptr<ReadingJob> CSpeechControl::CreateJob(const std::u16string& text, CDictionarySet* dictionary,
                                                      const std::vector<std::u16string>* abbreviations,
                                                      int paragraphPauseMs) {
  auto job = std::make_unique<ReadingJob>();
  if (dictionary) dictionary_ = dictionary;
  firstCookie_.store(cookieCounter_ + 1);
  // Its start is still to come, even when the job before it was stopped
  // and its engine never reported that job's end.
  startPosted_.store(false);
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    jobActive_ = true;
    drainedWhileActive_ = false;
  }
  stopped_.store(false);
  job->text = text;
  job->dictionary = dictionary;
  job->paragraphPauseMs = paragraphPauseMs;
  // The abbreviation list only comes with a dictionary of the request.
  if (dictionary && abbreviations) {
    job->abbreviations = *abbreviations;
    job->segments.SetAbbreviations(&job->abbreviations);
  }
  job->segments.Segment(job->text);
  return job;
}

void CSpeechControl::ReleaseJob(std::unique_ptr<ReadingJob>& job) {
  job.reset();
  std::lock_guard<std::mutex> hold(queueLock_);
  // The engine finished all the job gave it before the job was let go: no
  // later done will say so, so the end is posted here.
  const bool finished = jobActive_ && drainedWhileActive_ && sentenceQueue_.empty();
  jobActive_ = false;
  drainedWhileActive_ = false;
  if (finished) {
    const plat::HWND window = window_.load();
    if (window && !closing_.load() && plat::IsWindow(window)) PostFinished(window, 0, cookieCounter_);
  }
}

void CSpeechControl::PostFinished(plat::HWND window, int offset, int cookie) {
  plat::PostMessage(window, kMsgSpeechFinished, plat::WPARAM(offset), plat::LPARAM(cookie));
  startPosted_.store(false);
}

int CSpeechControl::FeedNextSentence(ReadingJob* job) {
  if (!job) return -1;
  const int i = job->nextSentence;
  if (i >= job->segments.GetSentenceCount()) return -1;
  const int start = job->segments.GetSentenceStart(i);
  const int length = job->segments.GetSentenceLength(i);
  const std::u16string sentence = job->text.substr(start, length);
  if (stopped_.load()) return -1;

  if (job->nextParagraph < job->segments.GetParagraphCount() &&
      job->segments.GetParagraphStart(job->nextParagraph) <= start) {
    {
      std::lock_guard<std::mutex> hold(queueLock_);
      sentenceQueue_.push_back(SentenceQueueItem{job->paragraphPauseMs, 0, 0, nullptr});
      drainedWhileActive_ = false;
    }
    // Queued before the engine has it, so its events find it; the engine is
    // called outside the lock, which its event threads take.
    engines_.SpeakSilence(job->paragraphPauseMs);
    ++job->nextParagraph;
  }

  std::unique_ptr<DictionaryOutput> output;
  if (dictionary_) {
    output = ApplyDictionary(*dictionary_, sentence);
  } else {
    output = std::make_unique<DictionaryOutput>();
    output->final.text = sentence;
  }
  const std::u16string spoken = std::move(output->final.text);
  // Only the offset maps are kept while the sentence is queued.
  output->final.text.clear();
  output->firstPass.text.clear();
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    sentenceQueue_.push_back(SentenceQueueItem{0, start, length, std::move(output)});
    drainedWhileActive_ = false;
  }
  ++cookieCounter_;
  engines_.Speak(spoken, kSpeakAsync, cookieCounter_);

  ++job->nextSentence;
  if (job->nextSentence >= job->segments.GetSentenceCount()) return -1;
  for (char16_t c : spoken)
    if (speech::IsAlnumChar(c)) return 0;
  return 1;
}

void CSpeechControl::StopAll() {
  stopped_.store(true);
  bool drained;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    // The job's sentences so far are all done and its end still to be told
    // (see ReleaseJob): the engine has nothing that a stop would report.
    drained = jobActive_ && drainedWhileActive_ && sentenceQueue_.empty();
    jobActive_ = false;
    drainedWhileActive_ = false;
    sentenceQueue_.clear();
  }
  engines_.Stop();
  engines_.WaitUntilDone();
  // The engine reports the end of what it was given before the stop; a job
  // that had nothing with the engine (its last sentence done, the next one
  // not yet fed) gets no such report, so its end is posted here: otherwise
  // the thread would count it as speaking for good.
  const plat::HWND window = window_.load();
  if (drained && startPosted_.load() && window && !closing_.load() && plat::IsWindow(window))
    PostFinished(window, 0, cookieCounter_);
}

int CSpeechControl::QueuedItems() {
  std::lock_guard<std::mutex> hold(queueLock_);
  return int(sentenceQueue_.size());
}
