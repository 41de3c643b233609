// voice_say: loads a voice library the way the reader does (dlopen by file
// name, every export resolved by name) and exercises it.
//
//   voice_say --lib PATH --info
//
// prints the library's four strings, loads its voice from the library's own
// folder, prints the sample rate as hosts read it through the handle, then
// sets and reads back every parameter. Exits non-zero when anything fails.
//
//   voice_say --lib PATH (--text TEXT | --text-file FILE) [--wav OUT.wav]
//             [--marks] [--chunk SAMPLES] [--speed X] [--param NAME=VALUE]...
//
// speaks a text (UTF-8 on the command line or in the file) through the
// streamer exports, chunk by chunk, writes the audio as a mono 16-bit WAV
// file and with --marks prints every word mark with its sample position
// from the start of the audio. Pacing is off unless --speed is given.
// --param sets a voice parameter ("set:NAME" with VALUE) before speaking,
// for example spell_capitals=1; a parameter the voice refuses fails.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <stdlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "platform/text.h"
#include "platform/usage.h"
#include "platform/wav.h"
#include "voice_lib.h"

namespace {

struct Exports {
  v_load_voice_fn load_voice;
  v_unload_voice_fn unload_voice;
  v_voice_param_fn voice_param;
  v_streamer_start_fn streamer_start;
  v_streamer_synth_fn streamer_synth;
  v_wave_delete_fn wave_delete;
  v_streamer_stop_fn streamer_stop;
  v_dict_insert_fn dict_insert;
  v_dict_remove_fn dict_remove;
  v_dict_save_fn dict_save;
  v_dict_load_fn dict_load;
  v_dict_cleanup_fn dict_cleanup;
  v_get_data_fn get_data;
};

template <class Fn>
bool Resolve(void* lib, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(dlsym(lib, name));
  if (!out) plat::LogError("voice_say", "the library lacks %s", name);
  return out != nullptr;
}

std::string Utf8(const char16_t* s) { return s ? plat::U16ToUtf8(s) : std::string("(null)"); }

// The library's own folder, where its voice data lies.
std::string LibraryFolder(const std::string& lib_path) {
  size_t slash = lib_path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : lib_path.substr(0, slash);
}

// What each parameter is set to and must read back as.
struct ParamCheck {
  const char* name;
  int values[3];
  int count;
  bool scale;
};
const ParamCheck kParams[] = {
    {"volume", {1, 50, 99}, 3, true},        {"dur_stretch", {1, 50, 99}, 3, true},
    {"pitch_stretch", {1, 50, 99}, 3, true}, {"read_full_numbers", {0, 1}, 2, false},
    {"spell_capitals", {1, 0}, 2, false},    {"read_dates", {0, 1}, 2, false},
    {"spell_mode", {1, 0}, 2, false},        {"lts_spec_char", {0, 1}, 2, false},
    {"pause_break", {2, 1}, 2, false},       {"use_devel_enc", {0, 1}, 2, false},
    {"pl_encoding", {2, 1}, 2, false},       {"dict_first_match", {1, 0}, 2, false},
    {"optimization", {2, 1}, 2, false},
};

bool Command(const Exports& e, VoiceHandle* voice, const std::string& command, int* value) {
  return e.voice_param(voice, plat::U16(command).c_str(), value) == 1;
}

int Info(const Exports& e, const std::string& lib_path) {
  const char16_t *engine = nullptr, *name = nullptr, *vendor = nullptr, *version = nullptr;
  if (e.get_data(&engine, &name, &vendor, &version) != 0) {
    plat::LogError("voice_say", "v_get_data failed");
    return 1;
  }
  printf("engine: %s\nvoice: %s\nvendor: %s\nversion: %s\n", Utf8(engine).c_str(), Utf8(name).c_str(),
         Utf8(vendor).c_str(), Utf8(version).c_str());
  // The voice data module is looked up in the library's own folder.
  std::string folder = LibraryFolder(lib_path);
  VoiceHandle* voice = e.load_voice(plat::U16(folder).c_str());
  if (!voice) {
    plat::LogError("voice_say", "v_load_voice failed for %s", folder.c_str());
    return 1;
  }
  // The two ways hosts read the rate: word 5 of the descriptor that word 0
  // points at, and word 1 of the handle.
  const intptr_t* words = reinterpret_cast<const intptr_t*>(voice);
  const intptr_t* descriptor = reinterpret_cast<const intptr_t*>(words[0]);
  printf("sample rate: %ld (descriptor word 5), %ld (handle word 1)\n", static_cast<long>(descriptor[5]),
         static_cast<long>(words[1]));
  int failures = descriptor[5] == words[1] ? 0 : 1;
  for (const ParamCheck& p : kParams) {
    int current = 0;
    bool ok = Command(e, voice, std::string("get:") + p.name, &current);
    printf("%s: %d", p.name, current);
    if (p.scale) {
      int lo = 0, hi = 0, def = 0;
      ok = ok && Command(e, voice, std::string("get:") + p.name + ":min", &lo) &&
           Command(e, voice, std::string("get:") + p.name + ":max", &hi) &&
           Command(e, voice, std::string("get:") + p.name + ":def", &def);
      printf(" (min %d, max %d, def %d)", lo, hi, def);
      ok = ok && lo == 1 && hi == 99;
    }
    for (int i = 0; i < p.count; ++i) {
      int set = p.values[i], got = -1;
      bool step = Command(e, voice, std::string("set:") + p.name, &set) &&
                  Command(e, voice, std::string("get:") + p.name, &got) && got == p.values[i];
      printf(" set %d->%d", p.values[i], got);
      ok = ok && step;
    }
    printf(ok ? " ok\n" : " FAILED\n");
    if (!ok) ++failures;
  }
  e.unload_voice(voice);
  if (failures) plat::LogError("voice_say", "%d check(s) failed", failures);
  return failures ? 1 : 0;
}

struct SpeakOptions {
  std::string text, wav;
  bool marks = false;
  int chunk = 4096;
  float speed = -1.0f;
  std::vector<std::pair<std::string, int>> params;
};

int Speak(const Exports& e, const std::string& lib_path, const SpeakOptions& o) {
  std::string folder = LibraryFolder(lib_path);
  VoiceHandle* voice = e.load_voice(plat::U16(folder).c_str());
  if (!voice) {
    plat::LogError("voice_say", "v_load_voice failed for %s", folder.c_str());
    return 1;
  }
  for (const auto& [name, value] : o.params) {
    int v = value;
    if (!Command(e, voice, "set:" + name, &v)) {
      plat::LogError("voice_say", "the voice refuses %s=%d", name.c_str(), value);
      e.unload_voice(voice);
      return 1;
    }
  }
  int result = 0;
  SpeechStream* stream = e.streamer_start(voice, plat::U16(o.text).c_str(), o.speed);
  if (!stream) {
    plat::LogError("voice_say", "v_streamer_start failed");
    e.unload_voice(voice);
    return 1;
  }
  int rate = static_cast<int>(reinterpret_cast<const VoiceHandleHead*>(voice)->sample_rate);
  long total = 0, marks = 0, chunks = 0;
  try {
    std::unique_ptr<plat::WavFileWriter> wav;
    while (AudioChunk* chunk = e.streamer_synth(stream, o.chunk)) {
      if (!wav && !o.wav.empty())
        wav = std::make_unique<plat::WavFileWriter>(
            o.wav, plat::WaveFormat{static_cast<uint32_t>(chunk->sample_rate), 1, 16});
      rate = chunk->sample_rate;
      if (wav) wav->Append(chunk->samples, static_cast<size_t>(chunk->sample_count) * sizeof(int16_t));
      for (int i = 0; i < chunk->mark_count; ++i, ++marks)
        if (o.marks)
          printf("mark: text offset %d, sample %ld\n", chunk->text_offsets[i],
                 total + chunk->sample_offsets[i]);
      total += chunk->sample_count;
      ++chunks;
      e.wave_delete(chunk);
    }
    // A text without audio still leaves a valid, empty file.
    if (!wav && !o.wav.empty())
      wav =
          std::make_unique<plat::WavFileWriter>(o.wav, plat::WaveFormat{static_cast<uint32_t>(rate), 1, 16});
    if (wav) wav->Close();
  } catch (const plat::AudioError& error) {
    plat::LogError("voice_say", "cannot write %s: %s", o.wav.c_str(), error.what());
    result = 1;
  }
  printf("audio: %ld samples at %d Hz (%.3f s) in %ld chunks, %ld marks\n", total, rate,
         rate ? static_cast<double>(total) / rate : 0.0, chunks, marks);
  e.streamer_stop(stream);
  e.unload_voice(voice);
  return result;
}

constexpr char kUsage[] =
    "usage: voice_say --lib PATH --info\n"
    "       voice_say --lib PATH (--text TEXT | --text-file FILE) [--wav OUT.wav] [--marks]\n"
    "                 [--chunk SAMPLES] [--speed X] [--param NAME=VALUE]...\n";

int Usage() {
  fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  std::string lib, text_file;
  bool info = false, have_text = false;
  SpeakOptions speak;
  for (int i = 1; i < argc; ++i) {
    bool more = i + 1 < argc;
    if (!strcmp(argv[i], "--lib") && more) {
      lib = argv[++i];
    } else if (!strcmp(argv[i], "--info")) {
      info = true;
    } else if (!strcmp(argv[i], "--text") && more) {
      speak.text = argv[++i];
      have_text = true;
    } else if (!strcmp(argv[i], "--text-file") && more) {
      text_file = argv[++i];
      have_text = true;
    } else if (!strcmp(argv[i], "--wav") && more) {
      speak.wav = argv[++i];
    } else if (!strcmp(argv[i], "--marks")) {
      speak.marks = true;
    } else if (!strcmp(argv[i], "--chunk") && more) {
      speak.chunk = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--speed") && more) {
      speak.speed = static_cast<float>(plat::ParseDoubleC(argv[++i]));
    } else if (!strcmp(argv[i], "--param") && more) {
      std::string param = argv[++i];
      size_t eq = param.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == param.size()) return Usage();
      speak.params.emplace_back(param.substr(0, eq), atoi(param.c_str() + eq + 1));
    } else {
      return Usage();
    }
  }
  if (lib.empty() || info == have_text) return Usage();
  if (!text_file.empty()) {
    std::ifstream in(text_file, std::ios::binary);
    if (!in) {
      plat::LogError("voice_say", "cannot read %s", text_file.c_str());
      return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    speak.text = bytes.str();
  }
  // A bare file name means the current folder, not the loader's search path.
  if (lib.find('/') == std::string::npos) lib = "./" + lib;
  void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    plat::LogError("voice_say", "cannot load %s: %s", lib.c_str(), dlerror());
    return 1;
  }
  Exports e{};
  bool ok =
      Resolve(handle, "v_load_voice", e.load_voice) & Resolve(handle, "v_unload_voice", e.unload_voice) &
      Resolve(handle, "v_voice_param", e.voice_param) &
      Resolve(handle, "v_streamer_start", e.streamer_start) &
      Resolve(handle, "v_streamer_synth", e.streamer_synth) &
      Resolve(handle, "v_wave_delete", e.wave_delete) & Resolve(handle, "v_streamer_stop", e.streamer_stop) &
      Resolve(handle, "v_dict_insert", e.dict_insert) & Resolve(handle, "v_dict_remove", e.dict_remove) &
      Resolve(handle, "v_dict_save", e.dict_save) & Resolve(handle, "v_dict_load", e.dict_load) &
      Resolve(handle, "v_dict_cleanup", e.dict_cleanup) & Resolve(handle, "v_get_data", e.get_data);
  int result = !ok ? 1 : info ? Info(e, lib) : Speak(e, lib, speak);
  dlclose(handle);
  return result;
}
