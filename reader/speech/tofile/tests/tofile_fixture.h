// What the speak-to-file tests share: the speech fixture's scratch folders
// and settings documents, the staged voices (own voices first, then
// espeak-ng's and Flite's) with no sound device, the staged encoder modules,
// and small helpers to make WAV pieces and to ask the test peers (ffprobe)
// about the files written.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/testing/process.h"
#include "platform/text.h"
#include "platform/wav.h"
#include "reader/speech/tests/speech_fixture.h"
#include "reader/speech/tofile/speak_to_file_task.h"
#include "reader/speech/voices/voice_directory.h"
#include "reader/speech/voices/voice_engines.h"

class ToFileFixture : public SpeechFixture {
 protected:
  ToFileFixture() : registry(MakeVoiceEngines(std::string(LECTAVO_STAGE_DIR) + "/voices", "null")) {
    services.env = &env;
    services.registry = &registry;
    services.pluginsDir = std::string(LECTAVO_STAGE_DIR) + "/plugins";
    out = dir_ / "out";
    plat::MakeDirs(out);
  }

  // Settings of a job into the scratch output folder with the first own voice.
  SpeakToFileSettings Settings(int type, int divMode = kDivNone) const {
    SpeakToFileSettings s = DefaultSpeakToFileSettings("");
    s.type = type;
    s.divMode = divMode;
    s.destDir = NormalizeFolder(plat::FromNativePath(out));
    s.synthSettings = 1;
    s.no = 0;
    s.silentMode = kPauseNone;
    return s;
  }

  // A 16-bit mono WAV of `samples` samples of a tone, at `rate`.
  std::u16string MakeWavFile(const std::string& name, size_t samples, uint32_t rate = 16000) const {
    std::vector<int16_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i) pcm[i] = int16_t((i / 20) % 2 ? 8000 : -8000);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    const std::vector<uint8_t> image = plat::MakeWav({rate, 1, 16}, {bytes, pcm.size() * 2});
    const std::string path = dir_ / name;
    WriteFile(path, std::string(image.begin(), image.end()));
    return plat::FromNativePath(path);
  }

  // The first line a command prints, or "" when it fails to run.
  static std::string FirstLine(const std::string& command) {
    std::string s = Output(command);
    s.erase(std::min(s.find('\n'), s.size()));
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
  }
  static std::string Output(const std::string& command) { return plat::test::CaptureOutput(command); }
  // Seconds of a sound file as ffprobe reads them (-1 when it cannot).
  static double Duration(const std::string& path) {
    const std::string line =
        FirstLine("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "' 2>/dev/null");
    return line.empty() ? -1.0 : plat::ParseDoubleC(line);
  }
  // Samples a peer decoder (ffmpeg) gets out of a sound file, mono 16-bit.
  static long DecodedSamples(const std::string& path) {
    const std::string line =
        FirstLine("ffmpeg -v error -i '" + path + "' -f s16le -ac 1 - 2>/dev/null | wc -c");
    return line.empty() ? -1 : std::stol(line) / 2;
  }
  // The codec ffprobe finds in the first audio stream.
  static std::string Codec(const std::string& path) {
    return FirstLine("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 '" +
                     path + "' 2>/dev/null");
  }

  VoiceRegistry registry;
  SpeakToFileServices services;
  std::string out;
};
