#include "reader/speech/engines/standin_engine.h"

#include <fstream>

#include "platform/log.h"
#include "platform/text.h"
#include "platform/wav.h"

namespace {
constexpr size_t kTailMs = 10;        // a block after the done event carries it out
constexpr size_t kWritePiece = 2048;  // samples written between looks at the stop flag
// Characters of a text rendered at a time: minutes of speech, far more than a
// sentence of ordinary prose, which is rendered whole.
constexpr size_t kRenderPiece = 4000;
}  // namespace

CQueuedVoice::ItemResult CStandInVoice::SpeakItem(const SpeechItem& item) {
  // A long text (a sentence without punctuation thousands of words long) is
  // rendered and played a piece at a time: made whole, its audio would be
  // held in memory and nothing heard until all of it was made.
  const std::u16string& text = item.text;
  std::shared_ptr<WaveOutPlayer> player;
  const int cookie = item.silence ? 0 : item.cookie;
  bool ok = true;
  int sampleRate = 0;
  size_t from = 0;
  do {
    const size_t to = item.silence ? text.size() : TextPieceEnd(text, from, kRenderPiece);
    RenderedSpeech speech;
    const bool whole = from == 0 && to == text.size();
    if (!HasVoice() || !Render(whole ? text : text.substr(from, to - from), item.silence, item.silenceMs,
                               &speech, StopFlag())) {
      plat::LogWarning("voice", "the engine could not render a text of %zu characters", to - from);
      if (player) break;  // the part already heard ends the text
      // The engine could not say it: the item is still answered by its start
      // and done, as the speaking thread relies on.
      AnswerUnheard(item);
      return ItemResult::kSpoken;
    }
    if (!player) {
      player = EnsurePlayer(speech.sampleRate);
      if (!player) return ItemResult::kNoOutput;
      sampleRate = speech.sampleRate;
      QueueEvent(kSpeechStarted, 0, -1, cookie);
    }
    size_t written = 0;
    auto writeUpTo = [&](size_t end) {
      end = std::min(end, speech.samples.size());
      // A piece at a time, so that a stop is not kept waiting by a long text.
      while (ok && written < end && !Stopping()) {
        const size_t n = std::min(end - written, kWritePiece);
        ok = player->Write(speech.samples.data() + written, n, events_.Counter());
        written += n;
      }
    };
    for (const RenderedSpeech::Word& w : speech.words) {
      if (Stopping() || !ok) break;
      writeUpTo(w.sample);
      QueueEvent(kSpeechWord, w.offset + int(from), w.length, cookie);
    }
    writeUpTo(speech.samples.size());
    from = to;
  } while (from < text.size() && ok && !Stopping());
  // A stop resets the player too, which releases a write waiting for room.
  if (Stopping()) player->Reset();
  QueueEvent(kSpeechDone, 0, -1, cookie);
  const std::vector<int16_t> tail(size_t(sampleRate) * kTailMs / 1000 + 1, 0);
  ok = ok && player->Write(tail.data(), tail.size(), events_.Counter());
  return ok ? ItemResult::kSpoken : ItemResult::kOutputFailed;
}

int CStandInVoice::SilenceToFile(const char16_t* path, int ms) {
  RenderedSpeech speech;
  if (!path || !HasVoice() || !Render(std::u16string(), true, ms, &speech, FileCancelFlag())) return -1;
  return !FileOutputCancelled() && WriteSpeechWav(path, speech) ? 0 : -1;
}

int CStandInVoice::SpeakToFile(std::u16string text, const char16_t* path, int, float) {
  RenderedSpeech speech;
  // A stop from another thread ends a file before it is written (espeak-ng
  // also stops rendering at once).
  if (!path || !HasVoice() || !Render(text, false, 0, &speech, FileCancelFlag())) return -1;
  return !FileOutputCancelled() && WriteSpeechWav(path, speech) ? 0 : -1;
}

bool WriteSpeechWav(const std::u16string& path, const RenderedSpeech& speech) {
  const plat::WaveFormat format{uint32_t(speech.sampleRate), 1, 16};
  const auto* bytes = reinterpret_cast<const uint8_t*>(speech.samples.data());
  const std::vector<uint8_t> image = plat::MakeWav(format, {bytes, speech.samples.size() * 2});
  std::ofstream out(plat::U16ToUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  out.close();
  return bool(out);
}
