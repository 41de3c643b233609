// libFuzzer target: the voice library's text path over arbitrary bytes, from
// the text through the front end, unit selection and concatenation to the
// audio chunks, with a staged voice: the Lirae build's, or the build that
// VOICE_FUZZ_BUILD names (Lirae13, Sorelle13, Sorelle: the English front end),
// from the staged voices or the folder VOICE_FUZZ_FOLDER names.
// The first byte sets the voice's reading options, so that every rule table
// of the front end is reached; the rest is the text as the exports hand it to
// the engine. A voice that does not load ends the run at once: an input
// passed over for want of a voice would test nothing.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "voice/v_build.h"
#include "voice/v_param.h"
#include "voice/v_streamer.h"
#include "voice/v_voice.h"

namespace {

// The option each bit of the first byte sets, with the value of a set bit
// and of a clear one.
struct vz_option {
  const char* command;
  int set, clear;
};
const vz_option kOptions[] = {
    {"set:spell_mode", 1, 0},        {"set:spell_capitals", 1, 0}, {"set:read_dates", 0, 1},
    {"set:read_full_numbers", 0, 1}, {"set:lts_spec_char", 0, 1},  {"set:use_devel_enc", 0, 1},
    {"set:pl_encoding", 2, 1},       {"set:optimization", 2, 1},
};

struct vz_build {
  const char* name;
  const v_build* build;
};
const vz_build kBuilds[] = {
    {"Lirae13", &kVBuildLirae13}, {"Sorelle13", &kVBuildSorelle13}, {"Sorelle", &kVBuildSorelle}};

VoiceHandle* vz_load() {
  const char* wanted = getenv("VOICE_FUZZ_BUILD");
  if (!wanted || !*wanted) wanted = kBuilds[0].name;
  const char* folder = getenv("VOICE_FUZZ_FOLDER");
  if (!folder || !*folder) folder = VOICE_STAGE_DIR;
  for (const vz_build& b : kBuilds) {
    if (strcmp(b.name, wanted) != 0) continue;
    VoiceHandle* voice = vv_load(folder, b.build->data_module, b.build);
    if (!voice) {
      fprintf(stderr, "fuzz_text: the %s voice does not load from %s\n", b.name, folder);
      exit(1);
    }
    return voice;
  }
  fprintf(stderr, "fuzz_text: VOICE_FUZZ_BUILD names no build: %s\n", wanted);
  exit(1);
}

VoiceHandle* vz_voice() {
  static VoiceHandle* voice = vz_load();
  return voice;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VoiceHandle* voice = vz_voice();
  if (size == 0) return 0;
  for (size_t bit = 0; bit < sizeof kOptions / sizeof kOptions[0]; ++bit) {
    int value = (data[0] >> bit) & 1 ? kOptions[bit].set : kOptions[bit].clear;
    vp_command(voice, kOptions[bit].command, &value);
  }
  // The engine reads a zero-terminated text, and byte 255 reaches it as a
  // blank (the exports replace it).
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));
  for (char& c : text)
    if (static_cast<unsigned char>(c) == 0xFF) c = ' ';
  SpeechStream* stream = vst_start(voice, text.c_str(), -1.0f);
  if (!stream) return 0;
  while (AudioChunk* chunk = vst_synth(stream, 8192)) vst_chunk_free(chunk);
  vst_stop(stream);
  return 0;
}
