// The thirteen exports of the voice library. Each converts its wide
// arguments, calls the area that does the work and turns the outcome into
// the interface's results; nothing is thrown across this boundary (v_guard).
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <optional>
#include <string>

#include "platform/log.h"
#include "platform/text.h"
#include "voice/v_build.h"
#include "voice/v_dict.h"
#include "voice/v_param.h"
#include "voice/v_stages.h"
#include "voice/v_streamer.h"
#include "voice/v_voice.h"
#include "voice_lib.h"

#define V_EXPORT extern "C" __attribute__((visibility("default")))

// Each deliverable compiles this file with the record of its build.
#ifndef V_THIS_BUILD
#define V_THIS_BUILD kVBuildLirae13
#endif

namespace {

// Text arguments: the thread's ANSI code page, as every byte of the engine
// is single-byte text. A null pointer stays null.
std::optional<std::string> v_narrow_text(const char16_t* text) {
  if (!text) return std::nullopt;
  return plat::WideToNarrow(std::u16string_view(text), plat::AnsiCodePage());
}

// File names: the file system's own encoding (UTF-8), so that folders with
// letters outside the code page still open.
std::optional<std::string> v_narrow_path(const char16_t* path) {
  if (!path) return std::nullopt;
  return plat::U16ToUtf8(std::u16string_view(path));
}

void v_log_failure(const char* name, const char* why) noexcept {
  try {
    plat::LogError("voice", "%s failed: %s", name, why);
  } catch (...) {
    // Nothing more can be done without memory: the result still says it.
  }
}

// Every export runs its work through here: whatever the work throws is
// logged and becomes the export's failure result, so that nothing crosses
// into the host.
template <class R, class F>
R v_guard(const char* name, R failure, F&& work) noexcept {
  try {
    return work();
  } catch (const std::exception& e) {
    v_log_failure(name, e.what());  // while the exception, and its text, still exist
  } catch (...) {
    v_log_failure(name, "an unknown exception");
  }
  return failure;
}

}  // namespace

V_EXPORT VoiceHandle* v_load_voice(const char16_t* folder) {
  return v_guard("v_load_voice", static_cast<VoiceHandle*>(nullptr), [&]() -> VoiceHandle* {
    auto narrow = v_narrow_path(folder);
    if (!narrow) {
      plat::LogError("voice", "v_load_voice: no folder given");
      return nullptr;
    }
    return vv_load(narrow->c_str(), V_THIS_BUILD.data_module, &V_THIS_BUILD);
  });
}

V_EXPORT int v_unload_voice(VoiceHandle* voice) {
  return v_guard("v_unload_voice", 0, [&] {
    vv_unload(voice);
    return 0;
  });
}

V_EXPORT int v_voice_param(VoiceHandle* voice, const char16_t* command, int* value) {
  return v_guard("v_voice_param", 0, [&] {
    auto narrow = v_narrow_text(command);
    if (!voice || !narrow) return 0;
    return vp_command(voice, narrow->c_str(), value);
  });
}

V_EXPORT SpeechStream* v_streamer_start(VoiceHandle* voice, const char16_t* text, float speed) {
  return v_guard("v_streamer_start", static_cast<SpeechStream*>(nullptr), [&]() -> SpeechStream* {
    auto narrow = v_narrow_text(text);
    if (!voice || !narrow) return nullptr;
    // Byte 255 is no letter of the engine's code pages: it is read as a blank.
    for (char& c : *narrow)
      if (static_cast<unsigned char>(c) == 0xFF) c = ' ';
    // The front end's built-in stages run wherever the voice's features
    // name no stage of their own.
    return vst_start(voice, narrow->c_str(), speed);
  });
}

V_EXPORT AudioChunk* v_streamer_synth(SpeechStream* stream, int maxSamples) {
  return v_guard("v_streamer_synth", static_cast<AudioChunk*>(nullptr),
                 [&] { return vst_synth(stream, maxSamples); });
}

V_EXPORT int v_wave_delete(AudioChunk* chunk) {
  return v_guard("v_wave_delete", 0, [&] {
    vst_chunk_free(chunk);
    return 0;
  });
}

V_EXPORT int v_streamer_stop(SpeechStream* stream) {
  return v_guard("v_streamer_stop", 0, [&] {
    vst_stop(stream);
    return 0;
  });
}

V_EXPORT int v_dict_insert(VoiceHandle* voice, const char16_t* pattern, const char16_t* replacement,
                           int position) {
  return v_guard("v_dict_insert", -1, [&] {
    if (!voice) return -1;
    auto p = v_narrow_text(pattern);
    auto r = v_narrow_text(replacement);
    if (!p || !r) return voice->dict.count;
    return vd_insert(&voice->dict, p->c_str(), r->c_str(), position);
  });
}

V_EXPORT int v_dict_remove(VoiceHandle* voice, int index) {
  return v_guard("v_dict_remove", -1, [&] { return voice ? vd_remove(&voice->dict, index) : -1; });
}

V_EXPORT int v_dict_save(VoiceHandle* voice, const char16_t* path, const char16_t* reserved) {
  (void)reserved;
  return v_guard("v_dict_save", -1, [&] {
    auto narrow = v_narrow_path(path);
    if (!voice || !narrow) return -1;
    return vd_save(&voice->dict, narrow->c_str());
  });
}

V_EXPORT int v_dict_load(VoiceHandle* voice, const char16_t* path) {
  return v_guard("v_dict_load", -1, [&] {
    auto narrow = v_narrow_path(path);
    if (!voice || !narrow) return -1;
    return vd_load(&voice->dict, narrow->c_str());
  });
}

V_EXPORT void* v_dict_cleanup(VoiceHandle* voice) {
  return v_guard("v_dict_cleanup", static_cast<void*>(nullptr), [&]() -> void* {
    if (!voice) return nullptr;
    if (vd_cleanup(&voice->dict) != 0) return nullptr;
    return voice->dict.rules;
  });
}

V_EXPORT int v_get_data(const char16_t** engine, const char16_t** voiceName, const char16_t** vendor,
                        const char16_t** version) {
  return v_guard("v_get_data", 0, [&] {
    if (engine) *engine = V_THIS_BUILD.engine;
    if (voiceName) *voiceName = V_THIS_BUILD.voice;
    if (vendor) *vendor = V_THIS_BUILD.vendor;
    if (version) *version = V_THIS_BUILD.version;
    return 0;
  });
}
