// plugins/oggencoder.so: Ogg Vorbis output of speak-to-file through
// libvorbisenc. One logical Ogg stream per output file, mono, at the rate of
// the first WAV file encoded into it.
//
// Quality (the reader passes 6, 3 or 0) maps to Vorbis VBR quality chosen
// for speech, which needs far less than music. What they give on the own
// voices' 16 kHz mono speech (measured on a few minutes of varied prose):
//   6 -> 0.4 (about 40-44 kbit/s, clear speech)
//   3 -> 0.2 (about 31-33 kbit/s)
//   0 -> 0.0 (about 23-25 kbit/s, still intelligible)
// Anything else counts as 3.
#include <vorbis/vorbisenc.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "encoder_module.h"
#include "encoder_stream.h"

namespace {

float VorbisQuality(int quality) {
  switch (quality) {
    case 6:
      return 0.4f;
    case 0:
      return 0.0f;
    default:
      return 0.2f;
  }
}

class OggStream {
 public:
  OggStream(std::FILE* out, const std::string& path, float quality) : out_(out, path), quality_(quality) {}
  ~OggStream() {
    if (started_) Clear();
  }

  encoders::OutputFile& Output() { return out_; }

  // The encoder is set up by the first WAV file, which gives the rate.
  bool Begin(int rate) {
    if (started_) return rate == rate_;
    vorbis_info_init(&info_);
    if (vorbis_encode_init_vbr(&info_, 1, rate, quality_) != 0) {
      vorbis_info_clear(&info_);
      return false;
    }
    rate_ = rate;
    vorbis_comment_init(&comment_);
    vorbis_comment_add_tag(&comment_, "ENCODER", "Lectavo");
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    ogg_stream_init(&stream_, std::rand());
    started_ = true;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&dsp_, &comment_, &header, &comments, &codebooks);
    ogg_stream_packetin(&stream_, &header);
    ogg_stream_packetin(&stream_, &comments);
    ogg_stream_packetin(&stream_, &codebooks);
    ogg_page page;
    // The headers stand on pages of their own, as players expect.
    while (ogg_stream_flush(&stream_, &page) != 0)
      if (!WritePage(page)) return false;
    return true;
  }

  bool Encode(const int16_t* samples, size_t count) {
    float** buffer = vorbis_analysis_buffer(&dsp_, int(count));
    for (size_t i = 0; i < count; ++i) buffer[0][i] = float(samples[i]) / 32768.0f;
    vorbis_analysis_wrote(&dsp_, int(count));
    return Drain();
  }

  bool Finish() {
    if (!started_) return true;
    vorbis_analysis_wrote(&dsp_, 0);
    return Drain();
  }

 private:
  bool WritePage(const ogg_page& page) {
    return out_.Write(page.header, size_t(page.header_len)) && out_.Write(page.body, size_t(page.body_len));
  }

  bool Drain() {
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
      vorbis_analysis(&block_, nullptr);
      vorbis_bitrate_addblock(&block_);
      while (vorbis_bitrate_flushpacket(&dsp_, &packet)) {
        ogg_stream_packetin(&stream_, &packet);
        while (ogg_stream_pageout(&stream_, &page) != 0)
          if (!WritePage(page)) return false;
      }
    }
    if (ogg_stream_eos(&stream_))
      while (ogg_stream_flush(&stream_, &page) != 0)
        if (!WritePage(page)) return false;
    return true;
  }

  void Clear() {
    ogg_stream_clear(&stream_);
    vorbis_block_clear(&block_);
    vorbis_dsp_clear(&dsp_);
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }

  encoders::OutputFile out_;
  float quality_;
  bool started_ = false;
  int rate_ = 0;
  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_;
  vorbis_block block_;
  ogg_stream_state stream_;
};

encoders::StreamTable<OggStream>& Streams() {
  static encoders::StreamTable<OggStream> table;
  return table;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int openStream(const char16_t* outputPath, int quality) {
  if (!outputPath) return 0;
  const std::string path = encoders::NativePath(outputPath);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  static const bool seeded = (std::srand(unsigned(std::time(nullptr))), true);
  (void)seeded;
  return Streams().Add(std::make_unique<OggStream>(out, path, VorbisQuality(quality)));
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
