#include "reader/speech/engines/flite_engine.h"

#include <cctype>
#include <cmath>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/module.h"
#include "platform/text.h"

extern "C" {
#include <flite/flite.h>
}

namespace {

// Each voice lives in a library of its own, loaded when the voice is first
// selected: linked to the program, their relocations (over a hundred
// thousand) cost every start of it, whether a Flite voice speaks or not.
struct FliteVoiceKind {
  const char16_t* name;
  const char16_t* description;
  const char* library;   // in LECTAVO_FLITE_VOICE_DIR
  const char* registry;  // cst_voice* (const char* voxdir)
};

const FliteVoiceKind kVoices[] = {
    {u"kal", u"Flite kal (diphone, 8 kHz)", "libflite_cmu_us_kal.so.1", "register_cmu_us_kal"},
    {u"kal16", u"Flite kal16 (diphone, 16 kHz)", "libflite_cmu_us_kal16.so.1", "register_cmu_us_kal16"},
    {u"slt", u"Flite slt (clustergen)", "libflite_cmu_us_slt.so.1", "register_cmu_us_slt"},
    {u"rms", u"Flite rms (clustergen)", "libflite_cmu_us_rms.so.1", "register_cmu_us_rms"},
    {u"awb", u"Flite awb (clustergen)", "libflite_cmu_us_awb.so.1", "register_cmu_us_awb"},
};
constexpr int kVoiceCount = int(sizeof(kVoices) / sizeof(kVoices[0]));

// Flite keeps process-wide state (its voices' feature sets among it): one
// synthesis at a time in the process.
std::mutex& FliteLock() {
  static std::mutex lock;
  return lock;
}

cst_voice* VoiceLocked(int index) {
  static cst_voice* voices[kVoiceCount] = {};
  static bool initialised = false;
  if (!initialised) {
    flite_init();
    initialised = true;
  }
  if (!voices[index]) {
    std::string error;
    std::unique_ptr<plat::Module> library =
        plat::Module::Open(std::string(LECTAVO_FLITE_VOICE_DIR "/") + kVoices[index].library, &error);
    using Register = cst_voice* (*)(const char*);
    const Register registerVoice = library ? library->Function<Register>(kVoices[index].registry) : nullptr;
    if (!registerVoice) {
      plat::LogWarning("flite", "%s",
                       library ? "the voice library lacks its register function" : error.c_str());
      return nullptr;
    }
    voices[index] = registerVoice(nullptr);
    // The voice's data stays in use by Flite for the rest of the process.
    library->KeepLoaded();
  }
  return voices[index];
}

// Start time in seconds of a token's first segment: the end of the segment
// before it, or 0.
float TokenStart(cst_item* token) {
  cst_item* word = item_daughter(token);
  if (!word) return -1;
  cst_item* syllable = item_daughter(item_as(word, "SylStructure"));
  cst_item* segment = syllable ? item_daughter(syllable) : nullptr;
  if (!segment) return -1;
  cst_item* previous = item_prev(item_as(segment, "Segment"));
  return previous ? item_feat_float(previous, "end") : 0.0f;
}

bool SameLetters(const std::string& text, size_t at, const std::string& name) {
  if (at + name.size() > text.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (plat::AsciiLower(text[at + i]) != plat::AsciiLower(name[i])) return false;
  return true;
}

// Flite's tokenizer overruns its buffer for the punctuation that ends a
// token once a token ends in about three hundred marks (")" and quotes count
// for these voices): longer runs are cut to this many, the rest blanked.
constexpr size_t kMaxMarkRun = 64;

void ShortenMarkRuns(const cst_voice* voice, std::string& text) {
  const std::string boundaries =
      std::string(get_param_string(voice->features, "text_whitespace", " \t\n\r")) +
      get_param_string(voice->features, "text_singlecharsymbols", "");
  plat::ShortenRunsAtWordEnds(text, boundaries,
                              get_param_string(voice->features, "text_postpunctuation", "\"'`.,:;!?(){}[]"),
                              kMaxMarkRun);
}

// Flite's token to words calls itself once for every symbol of a run of
// symbols: a word longer than this many characters gets a blank in place of
// every character that would make it longer (positions stay), so that its
// depth stays bounded (a line of 70,000 dashes overran the stack).
constexpr size_t kMaxWordChars = 1024;

void BreakLongWords(std::string& text) {
  size_t run = 0;
  for (char& c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      run = 0;
    } else if (++run > kMaxWordChars) {
      c = ' ';
      run = 0;
    }
  }
}

// A long phrase is cut at a blank after this many characters, so that no
// single utterance keeps a stop waiting.
constexpr size_t kMaxPhraseChars = 100;

bool HasLetterOrDigit(std::string_view text) {
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return false;
}

// While it lives, Flite's audio stream callback of the voice gives up the
// utterance being made once `cancel` is set. The voice's features own the
// streaming record and free it when it is removed.
class StreamCancel {
 public:
  StreamCancel(cst_voice* voice, const std::atomic<bool>* cancel) : voice_(voice) {
    cst_audio_streaming_info* info = new_audio_streaming_info();
    info->asc = &StreamCancel::OnChunk;
    info->userdata = const_cast<std::atomic<bool>*>(cancel);
    feat_set(voice_->features, "streaming_info", audio_streaming_info_val(info));
  }
  ~StreamCancel() { feat_remove(voice_->features, "streaming_info"); }
  StreamCancel(const StreamCancel&) = delete;
  StreamCancel& operator=(const StreamCancel&) = delete;

 private:
  static int OnChunk(const cst_wave*, int, int, int, cst_audio_streaming_info* info) {
    return static_cast<const std::atomic<bool>*>(info->userdata)->load() ? CST_AUDIO_STREAM_STOP
                                                                         : CST_AUDIO_STREAM_CONT;
  }
  cst_voice* voice_;
};

}  // namespace

std::vector<FlitePhrase> FlitePhrases(std::string_view text, size_t maxChars) {
  static constexpr std::string_view kPhraseEnds = ",;:";
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::vector<FlitePhrase> phrases;
  size_t start = 0, lastBlank = std::string_view::npos;
  auto cut = [&](size_t end) {
    phrases.push_back({start, end - start});
    start = end;
    lastBlank = std::string_view::npos;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (blank(text[i]) && i > start && !blank(text[i - 1])) {
      if (kPhraseEnds.find(text[i - 1]) != std::string_view::npos) {
        cut(i);
        continue;
      }
      lastBlank = i;
    }
    if (i + 1 - start > maxChars && lastBlank != std::string_view::npos) cut(lastBlank);
  }
  if (start < text.size() || phrases.empty()) cut(text.size());
  // A piece without a word (a final " ." or blanks) would only add a pause:
  // it goes with the phrase before it.
  std::vector<FlitePhrase> merged;
  for (const FlitePhrase& p : phrases) {
    if (!merged.empty() && !HasLetterOrDigit(text.substr(p.offset, p.length)))
      merged.back().length += p.length;
    else
      merged.push_back(p);
  }
  if (merged.size() > 1 && !HasLetterOrDigit(text.substr(merged[0].offset, merged[0].length))) {
    merged[1].length += merged[1].offset - merged[0].offset;
    merged[1].offset = merged[0].offset;
    merged.erase(merged.begin());
  }
  return merged;
}

std::string FliteText(const std::u16string& text) {
  static const char16_t kFrom[] = u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻáéíúýčďěňřšťůžÁÉÍÚÝČĎĚŇŘŠŤŮŽäöüÄÖÜßàèìòùâêîôûç";
  static const char kTo[] = "acelnoszzACELNOSZZaeiuycdenrstuzAEIUYCDENRSTUZaouAOUsaeiouaeiouc";
  std::string out(text.size(), ' ');
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      out[i] = char(c);
      continue;
    }
    for (size_t k = 0; kFrom[k]; ++k)
      if (kFrom[k] == c) out[i] = kTo[k];
  }
  return out;
}

CSapi4Voice::CSapi4Voice(CTTSCallback* sink, std::string audioBackend)
    : CStandInVoice(sink, std::move(audioBackend)) {}

int CSapi4Voice::GetVoiceCount() { return kVoiceCount; }

int CSapi4Voice::GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize,
                              char16_t* name, int nameSize, char16_t* vendor, int vendorSize, int* language,
                              int* dialogMask) {
  if (index < 0 || index >= kVoiceCount) return -1;
  CopyVoiceText(description, descriptionSize, kVoices[index].description);
  CopyVoiceText(name, nameSize, kVoices[index].name);
  CopyVoiceText(vendor, vendorSize, u"Carnegie Mellon University");
  if (language) *language = 0x409;  // the voices are US English
  if (type) *type = 1;
  if (dialogMask) *dialogMask = GetDialogMask();
  return 0;
}

int CSapi4Voice::SelectVoice(int index) {
  if (index < 0 || index >= kVoiceCount) return -1;
  Stop();
  std::lock_guard<std::mutex> hold(FliteLock());
  if (!VoiceLocked(index)) return -1;
  voice_ = index;
  AllowFileOutput();
  return 0;
}

bool CSapi4Voice::Render(const std::u16string& text, bool silence, int silenceMs, RenderedSpeech* out,
                         const std::atomic<bool>& cancel) {
  std::lock_guard<std::mutex> hold(FliteLock());
  cst_voice* voice = VoiceLocked(voice_);
  if (!voice) return false;
  if (silence) {
    // The voice's own rate, learnt from its features.
    const int rate = get_param_int(voice->features, "sample_rate", 16000);
    out->sampleRate = rate > 0 ? rate : 16000;
    out->samples.assign(size_t(int64_t(std::max(silenceMs, 0)) * out->sampleRate / 1000), 0);
    return true;
  }
  // Speed -10 .. 10 as a duration stretch of 2 .. 0.5.
  feat_set_float(voice->features, "duration_stretch", float(std::pow(2.0, -speed_ / 10.0)));
  std::string narrow = FliteText(text);
  ShortenMarkRuns(voice, narrow);
  BreakLongWords(narrow);
  const int volume = volume_.load();
  // Flite analyses a whole utterance before its first sample, which takes
  // seconds for a long one: the text goes phrase by phrase, and while a
  // phrase's audio is made the stream callback gives up once cancelled.
  // A cancelled text keeps what was made so far (the caller drops it).
  StreamCancel streamCancel(voice, &cancel);
  for (const FlitePhrase& phrase : FlitePhrases(narrow, kMaxPhraseChars)) {
    if (cancel.load()) break;
    const std::string piece = narrow.substr(phrase.offset, phrase.length);
    cst_utterance* utt = flite_synth_text(piece.c_str(), voice);
    if (!utt) return false;
    cst_wave* wave = utt_wave(utt);
    if (!wave || wave->num_channels != 1 || (out->sampleRate && wave->sample_rate != out->sampleRate)) {
      delete_utterance(utt);
      if (cancel.load()) break;  // stopped before the phrase had its wave
      return false;
    }
    const size_t base = out->samples.size();
    out->sampleRate = wave->sample_rate;
    out->samples.insert(out->samples.end(), wave->samples, wave->samples + wave->num_samples);
    CountSpeechSamples(size_t(std::max(wave->num_samples, 0)));
    for (size_t i = base; i < out->samples.size(); ++i)
      out->samples[i] = int16_t(int(out->samples[i]) * volume / 100);
    // Words in order: each token's name is looked up in the phrase from
    // where the previous one ended, so offsets are those of the text given.
    size_t cursor = 0;
    for (cst_item* token = relation_head(utt_relation(utt, "Token")); token; token = item_next(token)) {
      const float start = TokenStart(token);
      if (start < 0) continue;
      const std::string name = item_feat_string(token, "name");
      size_t at = cursor;
      while (at < piece.size() && !SameLetters(piece, at, name)) ++at;
      if (at >= piece.size()) {
        at = cursor;
        while (at < piece.size() && std::isspace(static_cast<unsigned char>(piece[at]))) ++at;
      } else {
        cursor = at + name.size();
      }
      RenderedSpeech::Word w;
      w.offset = int(phrase.offset + at);
      w.length = -1;
      w.sample = base + size_t(double(start) * wave->sample_rate);
      out->words.push_back(w);
    }
    delete_utterance(utt);
  }
  if (out->sampleRate == 0) out->sampleRate = get_param_int(voice->features, "sample_rate", 16000);
  return true;
}
