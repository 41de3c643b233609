// A staged voice library driven as hosts drive it: opened by file name, its
// exports resolved by name, the text handed over wide.
#pragma once

#include <dlfcn.h>

#include <string>
#include <type_traits>
#include <vector>

#include "platform/text.h"
#include "voice_lib.h"

namespace bench {

struct VoiceLibrary {
  void* handle = nullptr;
  v_load_voice_fn load = nullptr;
  v_unload_voice_fn unload = nullptr;
  v_voice_param_fn param = nullptr;
  v_streamer_start_fn start = nullptr;
  v_streamer_synth_fn synth = nullptr;
  v_wave_delete_fn free_chunk = nullptr;
  v_streamer_stop_fn stop = nullptr;

  bool Open(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    auto get = [&](const char* name, auto& fn) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
      return fn != nullptr;
    };
    return get("v_load_voice", load) & get("v_unload_voice", unload) & get("v_voice_param", param) &
           get("v_streamer_start", start) & get("v_streamer_synth", synth) &
           get("v_wave_delete", free_chunk) & get("v_streamer_stop", stop);
  }

  // The whole audio of a text (pacing off); `rate` receives its sample rate.
  // Empty when the stream does not start.
  std::vector<int16_t> Speak(VoiceHandle* voice, const std::string& utf8, int* rate) const {
    std::vector<int16_t> samples;
    SpeechStream* s = start(voice, plat::U16(utf8).c_str(), -1.0f);
    if (!s) return samples;
    while (AudioChunk* c = synth(s, 4096)) {
      samples.insert(samples.end(), c->samples, c->samples + c->sample_count);
      *rate = c->sample_rate;
      free_chunk(c);
    }
    stop(s);
    return samples;
  }
};

}  // namespace bench
