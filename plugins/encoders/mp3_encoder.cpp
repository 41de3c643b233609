// plugins/mp3encoder.so: MP3 output of speak-to-file through LAME. Mono
// VBR at the rate of the first WAV file encoded (LAME picks the MPEG version
// that carries it: 16 kHz speech becomes MPEG-2 Layer III), with a Xing/LAME
// header written at the close so players know the exact duration. No ID3
// tag is written here: the reader tags the finished file.
//
// Quality (the reader passes 6, 3 or 0) maps to LAME VBR levels chosen for
// speech. What they give on the own voices' 16 kHz mono speech (measured on
// a few minutes of varied prose: Sorelle the lowest, Torvin the highest);
// LAME's MPEG-2 frames at this rate never go below about 40 kbit/s on
// speech, so the three levels lie close together:
//   6 -> V5 (about 48-65 kbit/s)
//   3 -> V7 (about 44-60 kbit/s)
//   0 -> V9 (about 40-55 kbit/s, the smallest)
// Anything else counts as 3.
#include <lame/lame.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "encoder_module.h"
#include "encoder_stream.h"

namespace {

int LameVbrQuality(int quality) {
  switch (quality) {
    case 6:
      return 5;
    case 0:
      return 9;
    default:
      return 7;
  }
}

class Mp3Stream {
 public:
  Mp3Stream(std::FILE* out, const std::string& path, int vbrQuality)
      : out_(out, path), vbrQuality_(vbrQuality) {}
  ~Mp3Stream() {
    if (lame_) lame_close(lame_);
  }

  encoders::OutputFile& Output() { return out_; }

  bool Begin(int rate) {
    if (lame_) return rate == rate_;
    lame_ = lame_init();
    if (!lame_) return false;
    lame_set_in_samplerate(lame_, rate);
    lame_set_num_channels(lame_, 1);
    lame_set_mode(lame_, MONO);
    lame_set_VBR(lame_, vbr_default);
    lame_set_VBR_quality(lame_, float(vbrQuality_));
    lame_set_write_id3tag_automatic(lame_, 0);
    lame_set_bWriteVbrTag(lame_, 1);
    if (lame_init_params(lame_) < 0) return false;
    rate_ = rate;
    return true;
  }

  bool Encode(const int16_t* samples, size_t count) {
    buffer_.resize(count * 5 / 4 + 7200);  // LAME's own worst case
    const int n =
        lame_encode_buffer(lame_, samples, samples, int(count), buffer_.data(), int(buffer_.size()));
    return n >= 0 && out_.Write(buffer_.data(), size_t(n));
  }

  bool Finish() {
    if (!lame_) return true;
    buffer_.resize(7200);
    const int n = lame_encode_flush(lame_, buffer_.data(), int(buffer_.size()));
    if (n < 0 || !out_.Write(buffer_.data(), size_t(n)) || !out_.Flush()) return false;
    // The Xing/LAME frame at the start: frame count and encoder delays.
    lame_mp3_tags_fid(lame_, out_.get());
    return out_.Flush();
  }

 private:
  encoders::OutputFile out_;
  int vbrQuality_;
  lame_t lame_ = nullptr;
  int rate_ = 0;
  std::vector<unsigned char> buffer_;
};

encoders::StreamTable<Mp3Stream>& Streams() {
  static encoders::StreamTable<Mp3Stream> table;
  return table;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int openStream(const char16_t* outputPath, int quality) {
  if (!outputPath) return 0;
  // Read and write: the Xing frame is written over the start at the close.
  const std::string path = encoders::NativePath(outputPath);
  std::FILE* out = std::fopen(path.c_str(), "w+b");
  if (!out) return 0;
  return Streams().Add(std::make_unique<Mp3Stream>(out, path, LameVbrQuality(quality)));
}

__attribute__((visibility("default"))) int encodeWav(const char16_t* wavPath, int stream) {
  return encoders::EncodeWavInto(Streams(), wavPath, stream);
}

__attribute__((visibility("default"))) int encodeSamples(const short* samples, int count, int rate,
                                                         int stream) {
  return encoders::EncodeSamplesInto(Streams(), samples, count, rate, stream);
}

__attribute__((visibility("default"))) void closeStream(int stream) {
  encoders::CloseStreamOf(Streams(), stream);
}

}  // extern "C"
