/*
 * Builds a small synthetic voice in memory from a fixed phone table and stores it as a database.
 * vb_build_tone fills the voice and a list of unit audio, tied together by the index in each
 * candidate's audio field. vb_encode_voice turns that list into records in the same order, and
 * vb_write_voice_db writes them and copies each record's position back into the candidates, which
 * hold no usable position before that.
 */
#include "vb_tone.h"

#include <math.h>

const std::vector<vb_tone_phone>& vb_tone_phones() {
  static const std::vector<vb_tone_phone> phones = {
      {"pau", 0, 0.1},  {"a", 100, 0.08},  {"e", 90, 0.07},   {"i", 80, 0.06},
      {"o", 110, 0.09}, {"u", 125, 0.075}, {"m", 140, 0.065},
  };
  return phones;
}

double vb_tone_seconds(const std::string& phone) {
  for (const vb_tone_phone& p : vb_tone_phones())
    if (phone == p.name) return p.seconds;
  return 0;
}

// The division truncates: "u" has 125 samples at 16000 and 62 at 8000.
int vb_tone_period(const std::string& phone, int rate) {
  for (const vb_tone_phone& p : vb_tone_phones())
    if (phone == p.name) return p.period_16k * rate / 16000;
  return 0;
}

namespace {

// Silence is cut into 10 ms periods so that it has pitch marks like speech.
int vb_period_or_silence(const std::string& phone, int rate) {
  int period = vb_tone_period(phone, rate);
  return period ? period : rate / 100;
}

// `count` periods of the phone's waveform: three harmonics, the same in
// every period, so the signal is exactly periodic.
void vb_append_periods(const std::string& phone, int rate, int count, vb_unit_audio& unit) {
  int period = vb_period_or_silence(phone, rate);
  // Asked of vb_tone_period again, because `period` already holds the 10 ms substitute for silence
  // and is not 0.
  bool silent = vb_tone_period(phone, rate) == 0;
  for (int k = 0; k < count; ++k) {
    for (int j = 0; j < period; ++j) {
      // x covers one full turn per period, so the harmonics are back at zero where the next period
      // starts and the periods join without a step. The sum stays within 6000 + 3000 + 1500 =
      // 10500, which fits int16_t.
      double x = 2 * M_PI * j / period;
      double v = silent ? 0 : 6000 * sin(x) + 3000 * sin(2 * x) + 1500 * sin(3 * x);
      unit.samples.push_back(static_cast<int16_t>(lrint(v)));
    }
    unit.periods.push_back(static_cast<uint16_t>(period));
  }
}

int vb_periods_in_half(const std::string& phone, int rate) {
  int period = vb_period_or_silence(phone, rate);
  // Rounds the phone to whole periods before halving: "a" at 16000 gives 0.08 * 16000 / 100 =
  // 12.8, so 13 periods, of which a half gets 6.
  int whole = static_cast<int>(lrint(vb_tone_seconds(phone) * rate / period));
  return whole / 2 > 0 ? whole / 2 : 1;
}

}  // namespace

void vb_build_tone(int rate, const std::string& voice_name, const std::string& db_name, vb_voice& voice,
                   std::vector<vb_unit_audio>& audio) {
  voice = vb_new_voice(voice_name, "pl", db_name, rate, 0x544F4E45u);
  // One default syllable, word and phrase serve all the halves, whose context indices stay 0.
  voice.syls.push_back(vb_syl());
  voice.words.push_back(vb_word());
  voice.phrases.push_back(vb_phrase());
  audio.clear();
  const auto& phones = vb_tone_phones();
  for (const auto& left : phones)
    for (const auto& right : phones) {
      // Each diphone is recorded on its own, between pauses: "pau L R pau".
      vb_half l, r;
      l.duration = static_cast<float>(left.seconds);
      r.duration = static_cast<float>(right.seconds);
      l.names = {"pau", "pau", left.name, right.name, "pau"};
      r.names = {"pau", left.name, right.name, "pau", "pau"};
      int lp = vb_tone_period(left.name, rate), rp = vb_tone_period(right.name, rate);
      // Whole hertz, rounded down: "e" at 16000 gives 16000 / 90 = 177. The test keeps the zero
      // period of "pau" out of the division.
      l.pitch = lp ? rate / lp : 0;
      r.pitch = rp ? rate / rp : 0;
      voice.halves.push_back(l);
      voice.halves.push_back(r);
      vb_unit_audio unit;
      vb_append_periods(left.name, rate, vb_periods_in_half(left.name, rate), unit);
      vb_append_periods(right.name, rate, vb_periods_in_half(right.name, rate), unit);
      audio.push_back(unit);
      vb_candidate c;
      // These indices name the entries just appended, so both halves and the unit must be pushed
      // first.
      c.left = static_cast<int>(voice.halves.size()) - 2;
      c.right = static_cast<int>(voice.halves.size()) - 1;
      c.audio = static_cast<int>(audio.size()) - 1;
      voice.diphones.push_back({std::string(left.name) + "-" + right.name, {c}});
    }
}

bool vb_encode_voice(const vb_voice& voice, const std::vector<vb_unit_audio>& audio,
                     std::vector<std::vector<uint8_t>>& records, std::string* error) {
  // Record i belongs to unit i; the writers and the candidates rely on that order.
  records.assign(audio.size(), {});
  for (size_t i = 0; i < audio.size(); ++i)
    if (!vb_encode_record(voice.sample_rate, kVbQuality, audio[i], records[i], error)) return false;
  return true;
}

bool vb_write_voice_db(vb_voice& voice, const std::vector<vb_unit_audio>& audio, int format,
                       const std::string& path, std::string* error) {
  std::vector<std::vector<uint8_t>> records;
  return vb_encode_voice(voice, audio, records, error) &&
         vb_write_voice_db(voice, records, format, path, error);
}

bool vb_write_voice_db(vb_voice& voice, const std::vector<std::vector<uint8_t>>& records, int format,
                       const std::string& path, std::string* error) {
  std::vector<vb_record_ref> refs;
  vb_db_header header{voice.db_name, voice.sample_rate, voice.timestamp};
  // A format other than 4 is written as format 6.
  bool ok = format == 4 ? vb_write_db4(path, header, records, refs, error)
                        : vb_write_db6(path, header, records, refs, error);
  if (!ok) return false;
  // Reached only once the file is written, so a failure leaves the old positions in place. Writing
  // the same voice in the other format replaces them, since `offset` means something else there.
  for (vb_diphone& d : voice.diphones)
    for (vb_candidate& c : d.candidates)
      if (c.audio >= 0) {
        c.offset = refs[c.audio].offset;
        c.length = refs[c.audio].length;
      }
  return true;
}
