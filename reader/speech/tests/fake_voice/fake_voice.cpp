// A fake voice library, in place of the built voices (voice/) in the tests of
// the own-voice engine and its binding: the real voices carry one version
// note and rate, and their audio tells no word from another. This one
// exports the thirteen v_ functions and speaks every word of a text as
// FAKE_WORD_MS of a square tone whose amplitude tells the word's number
// (1000 for the first word, 2000 for the second, ...), with one mark at each
// word's first sample. Built several times with different version notes and
// sample rates (FAKE_VERSION_*, FAKE_DESCRIPTOR_RATE, FAKE_HANDLE_RATE), so
// the tests see which adapter read which word of the handle.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/version_note.h"
#include "voice_lib.h"

#if defined(FAKE_VERSION_MAJOR) && defined(FAKE_NAMES_IN_NOTE)
// A version block that names the voice as v_get_data does: hosts list the
// library from it without loading it.
LECTAVO_VERSION_BLOCK(FAKE_VERSION_MAJOR, FAKE_VERSION_MINOR, FAKE_VERSION_BUILD, FAKE_VERSION_REVISION,
                      "ProductName\tFake voice\n"
                      "VoiceEngine\tFake Engine " FAKE_TAG
                      "\n"
                      "VoiceName\tFake " FAKE_TAG
                      "\n"
                      "VoiceVendor\tLectavo tests\n"
                      "VoiceVersion\tfake\n");
#elif defined(FAKE_VERSION_MAJOR)
LECTAVO_VERSION_BLOCK(FAKE_VERSION_MAJOR, FAKE_VERSION_MINOR, FAKE_VERSION_BUILD, FAKE_VERSION_REVISION,
                      "ProductName\tFake voice\n");
#endif

// Every load of the library appends its tag and a line end to the file that
// LECTAVO_FAKE_VOICE_LOADS names, so that the tests see when a host loads it.
__attribute__((constructor)) static void NoteTheLoad() {
  if (const char* log = std::getenv("LECTAVO_FAKE_VOICE_LOADS")) {
    if (std::FILE* f = std::fopen(log, "a")) {
      std::fputs(FAKE_TAG "\n", f);
      std::fclose(f);
    }
  }
}

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The descriptor: only word 5 (the sample rate) is read by hosts.
const intptr_t kDescriptor[8] = {0, 0, 0, 0, 0, FAKE_DESCRIPTOR_RATE, 0, 0};

struct FakeVoice {
  VoiceHandleHead head;
  int volume = 50;
  int stretch = 50;
  std::vector<std::u16string> log;
};

struct FakeStream {
  FakeVoice* voice;
  std::vector<int> wordStarts;  // text offsets
  int rate;
  int64_t wordSamples;
  int64_t position = 0;
};

bool Blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

int Rate() { return FAKE_HANDLE_RATE > 0 ? FAKE_HANDLE_RATE : FAKE_DESCRIPTOR_RATE; }

// The furthest any stream of this load has made audio into its text: the
// offset of the last word it began.
std::atomic<int64_t> g_textMade{0};

}  // namespace

// How far into its texts this library has made audio (the offset of the
// furthest word begun), for tests that see how far the audio made runs
// ahead of what has been heard; found with dlsym.
FAKE_EXPORT int64_t fake_voice_text_made() { return g_textMade.load(); }

FAKE_EXPORT VoiceHandle* v_load_voice(const char16_t* folder) {
  if (!folder) return nullptr;
  auto* voice = new FakeVoice;
  voice->head.descriptor = kDescriptor;
  voice->head.sample_rate = FAKE_HANDLE_RATE;
  return reinterpret_cast<VoiceHandle*>(voice);
}

FAKE_EXPORT int v_unload_voice(VoiceHandle* voice) {
  delete reinterpret_cast<FakeVoice*>(voice);
  return 0;
}

FAKE_EXPORT int v_voice_param(VoiceHandle* handle, const char16_t* command, int* value) {
  auto* voice = reinterpret_cast<FakeVoice*>(handle);
  if (!voice || !command || !value) return -1;
  const std::u16string c = command;
  const struct {
    const char16_t* name;
    int fixed;
  } ranges[] = {{u"get:volume:min", 1},
                {u"get:volume:max", 99},
                {u"get:dur_stretch:def", 50},
                {u"get:dur_stretch:min", 1},
                {u"get:dur_stretch:max", 99}};
  for (const auto& r : ranges)
    if (c == r.name) return *value = r.fixed, 0;
  if (c == u"set:volume") return voice->volume = *value, 0;
  if (c == u"get:volume") return *value = voice->volume, 0;
  if (c == u"set:dur_stretch") return voice->stretch = *value, 0;
  if (c == u"get:dur_stretch") return *value = voice->stretch, 0;
  if (c.rfind(u"set:", 0) == 0) return 0;
  return -1;
}

FAKE_EXPORT SpeechStream* v_streamer_start(VoiceHandle* handle, const char16_t* text, float) {
  if (!handle || !text) return nullptr;
  auto* stream = new FakeStream{reinterpret_cast<FakeVoice*>(handle), {}, Rate(), 0};
  stream->wordSamples = int64_t(stream->rate) * FAKE_WORD_MS / 1000;
  const std::u16string s = text;
  for (size_t k = 0; k < s.size(); ++k)
    if (!Blank(s[k]) && (k == 0 || Blank(s[k - 1]))) stream->wordStarts.push_back(int(k));
  return reinterpret_cast<SpeechStream*>(stream);
}

FAKE_EXPORT AudioChunk* v_streamer_synth(SpeechStream* handle, int maxSamples) {
  auto* stream = reinterpret_cast<FakeStream*>(handle);
  if (!stream || maxSamples <= 0) return nullptr;
  const int64_t total = stream->wordSamples * int64_t(stream->wordStarts.size());
  if (stream->position >= total) return nullptr;
  const int n = int(std::min<int64_t>(maxSamples, total - stream->position));
  auto* chunk = static_cast<AudioChunk*>(std::calloc(1, sizeof(AudioChunk)));
  chunk->samples = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * size_t(n)));
  chunk->sample_rate = stream->rate;
  chunk->sample_count = n;
  std::vector<int> marks, at;
  for (int i = 0; i < n; ++i) {
    const int64_t p = stream->position + i;
    const int64_t word = p / stream->wordSamples;
    const int amplitude = int(1000 * (word + 1));
    chunk->samples[i] = int16_t((p / 8) % 2 ? -amplitude : amplitude);
    if (p % stream->wordSamples == 0) {
      marks.push_back(stream->wordStarts[size_t(word)]);
      at.push_back(i);
    }
  }
  stream->position += n;
  const int64_t begun = stream->wordStarts[size_t((stream->position - 1) / stream->wordSamples)];
  for (int64_t seen = g_textMade.load(); begun > seen && !g_textMade.compare_exchange_weak(seen, begun);) {
  }
  chunk->mark_count = int(marks.size());
  if (!marks.empty()) {
    chunk->text_offsets = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * marks.size()));
    chunk->sample_offsets = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * marks.size()));
    for (size_t j = 0; j < marks.size(); ++j) {
      chunk->text_offsets[j] = marks[j];
      chunk->sample_offsets[j] = at[j];
    }
  }
  return chunk;
}

FAKE_EXPORT int v_wave_delete(AudioChunk* chunk) {
  if (!chunk) return -1;
  std::free(chunk->samples);
  std::free(chunk->text_offsets);
  std::free(chunk->sample_offsets);
  std::free(chunk);
  return 0;
}

FAKE_EXPORT int v_streamer_stop(SpeechStream* stream) {
  delete reinterpret_cast<FakeStream*>(stream);
  return 0;
}

FAKE_EXPORT int v_dict_insert(VoiceHandle*, const char16_t*, const char16_t*, int) { return 0; }
FAKE_EXPORT int v_dict_remove(VoiceHandle*, int) { return 0; }
FAKE_EXPORT int v_dict_save(VoiceHandle*, const char16_t*, const char16_t*) { return 0; }
FAKE_EXPORT int v_dict_load(VoiceHandle*, const char16_t*) { return 0; }
FAKE_EXPORT void* v_dict_cleanup(VoiceHandle*) { return nullptr; }

FAKE_EXPORT int v_get_data(const char16_t** engine, const char16_t** voiceName, const char16_t** vendor,
                           const char16_t** version) {
  if (engine) *engine = FAKE_ENGINE_NAME;
  if (voiceName) *voiceName = FAKE_VOICE_NAME;
  if (vendor) *vendor = u"Lectavo tests";
  if (version) *version = u"fake";
  return 0;
}
