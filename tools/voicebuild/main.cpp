// voicebuild: builds voice data at build time.
//
//   voicebuild tone --db PATH --c PATH [--rate 16000] [--format 6|4]
//                   [--voice NAME] [--db-name NAME]
//
// writes the tone voice's audio database to --db and its data module's C
// source to --c. The database's file name must equal --db-name (the unit
// database's name), as the voice library looks it up beside the module.
//
//   voicebuild espeak-pl --db PATH --c PATH [--rate 16000] [--voice NAME]
//                        [--db-name NAME] [--limit N] [--torvin]
//
// records the Polish carrier corpus with espeak-ng and writes the Polish
// voice the same way; it reports the diphones the corpus asked for and did
// not get (those get alias rows to a substitute pair). --torvin records the
// Torvin voice: a lower espeak-ng variant, its letter units, its front end.
//
//   voicebuild flite-en --db PATH --c PATH [--db4 PATH --c4 PATH] [--voice NAME]
//                       [--db-name NAME] [--limit N]
//
// records English carrier sentences with Flite's rms voice and writes the
// English voice; --db4/--c4 write the same voice a second time as a "VXDB"
// database (format 4) with its module source.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>

#include "platform/log.h"
#include "platform/usage.h"
#include "vb_english.h"
#include "vb_espeak.h"
#include "vb_tone.h"
#include "voice/v_voxdb.h"

namespace {

const char vb_usage_text[] =
    "usage: voicebuild tone --db PATH --c PATH [--rate 8000|16000|32000] [--format 6|4] "
    "[--voice NAME] [--db-name NAME]\n"
    "       voicebuild espeak-pl --db PATH --c PATH [--rate 8000|16000|32000] [--voice NAME] "
    "[--db-name NAME] [--limit N] [--torvin]\n"
    "       voicebuild flite-en --db PATH --c PATH [--db4 PATH --c4 PATH] [--voice NAME] [--db-name NAME] "
    "[--limit N]\n";

int vb_usage() {
  fputs(vb_usage_text, stderr);
  return 2;
}

// Writes the database and then the module source (the candidates' record
// places are known once the database is written).
bool vb_write(vb_voice& voice, const std::vector<std::vector<uint8_t>>& records, int format,
              const std::string& db_path, const std::string& c_path) {
  std::string error;
  if (!vb_write_voice_db(voice, records, format, db_path, &error)) {
    plat::LogError("voicebuild", "%s", error.c_str());
    return false;
  }
  std::string temp = c_path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!vb_emit_c(voice, out, &error) || !out.flush()) {
      plat::LogError("voicebuild", "cannot write %s: %s", c_path.c_str(), error.c_str());
      remove(temp.c_str());
      return false;
    }
  }
  if (rename(temp.c_str(), c_path.c_str()) != 0) {
    plat::LogError("voicebuild", "cannot write %s", c_path.c_str());
    return false;
  }
  return true;
}

// The coding's cost: how far the units read back from the written database
// (decoded as the voice library decodes them) stray from their own audio,
// in dB of the bands' levels (vb_add_spectral_distance).
bool vb_coding_figure(const vb_voice& voice, const std::vector<vb_unit_audio>& audio, int format,
                      const std::string& db_path, vb_spectral_distance& distance) {
  vx_db* db = nullptr;
  if (vx_open(db_path.c_str(), &db) != VX_OK) return false;
  std::vector<bool> seen(audio.size(), false);
  for (const vb_diphone& d : voice.diphones)
    for (const vb_candidate& c : d.candidates) {
      if (c.audio < 0 || seen[static_cast<size_t>(c.audio)]) continue;
      seen[static_cast<size_t>(c.audio)] = true;
      v_track* t = format == 4 ? vx_read_entry(db, c.offset) : vx_read_record(db, c.offset, c.length);
      if (!t) continue;
      std::vector<int16_t> decoded;
      for (int p = 0; p < t->count; ++p)
        decoded.insert(decoded.end(), t->periods[p], t->periods[p] + vt_period_length(t, p));
      vt_free(t);
      vb_add_spectral_distance(audio[static_cast<size_t>(c.audio)].samples, decoded, voice.sample_rate,
                               distance);
    }
  vx_close(db);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(vb_usage_text);
  if (argc < 2) return vb_usage();
  bool espeak = !strcmp(argv[1], "espeak-pl");
  bool english = !strcmp(argv[1], "flite-en");
  if (!espeak && !english && strcmp(argv[1], "tone") != 0) return vb_usage();
  std::string db_path, c_path, db4_path, c4_path;
  std::string voice_name = espeak ? "Lirae" : english ? "Sorelle" : "Tone";
  std::string db_name = espeak ? "vox_pl_lirae16s" : english ? "vox_us_sorelle13s" : "vox_pl_tone16s";
  int rate = 16000, format = 6, limit = 0;
  bool torvin = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--torvin" && espeak) {
      torvin = true;
      continue;
    }
    if (i + 1 >= argc) return vb_usage();
    std::string value = argv[++i];
    if (arg == "--db")
      db_path = value;
    else if (arg == "--c")
      c_path = value;
    else if (arg == "--db4" && english)
      db4_path = value;
    else if (arg == "--c4" && english)
      c4_path = value;
    else if (arg == "--rate")
      rate = atoi(value.c_str());
    else if (arg == "--format")
      format = atoi(value.c_str());
    else if (arg == "--voice")
      voice_name = value;
    else if (arg == "--db-name")
      db_name = value;
    else if (arg == "--limit" && (espeak || english))
      limit = atoi(value.c_str());
    else
      return vb_usage();
  }
  if (db_path.empty() || c_path.empty() || (format != 4 && format != 6) ||
      db4_path.empty() != c4_path.empty())
    return vb_usage();
  vb_voice voice;
  std::vector<vb_unit_audio> audio;
  std::string error;
  if (espeak) {
    vb_espeak_report report;
    vb_espeak_options options;
    if (torvin) {
      // A distinct, lower voice than Lirae's, with the letter units.
      options.espeak_variant = "m3";
      options.espeak_pitch = 22;
      options.letter_units = true;
      options.pitch_as_join_pitch = true;
      options.front_end = PL_TORVIN;
    }
    if (!vb_build_espeak_pl(rate, voice_name, db_name, limit, options, voice, audio, report, &error)) {
      plat::LogError("voicebuild", "%s", error.c_str());
      return 1;
    }
    printf("espeak-pl: %d diphones asked for, %d recorded, %d missing; %zu rows, %d candidates, %zu units\n",
           report.wanted, report.recorded, static_cast<int>(report.missing.size()), voice.diphones.size(),
           report.candidates, audio.size());
    printf("espeak-pl: recordings scaled by %.3f to leave room for the loudest volume\n", report.gain);
    for (const std::string& name : report.missing)
      printf("espeak-pl: missing %s (alias row)\n", name.c_str());
  } else if (english) {
    vb_english_report report;
    if (!vb_build_flite_en(rate, voice_name, db_name, limit, voice, audio, report, &error)) {
      plat::LogError("voicebuild", "%s", error.c_str());
      return 1;
    }
    printf("flite-en: %d sentences, %d left out; %d diphones recorded; %zu rows, %d candidates, %zu units\n",
           report.sentences, report.skipped, report.recorded, voice.diphones.size(), report.candidates,
           audio.size());
    printf("flite-en: recordings scaled by %.3f to leave room for the loudest volume\n", report.gain);
  } else {
    vb_build_tone(rate, voice_name, db_name, voice, audio);
  }
  // One encoding serves both databases.
  std::vector<std::vector<uint8_t>> records;
  if (!vb_encode_voice(voice, audio, records, &error)) {
    plat::LogError("voicebuild", "%s", error.c_str());
    return 1;
  }
  if (!vb_write(voice, records, format, db_path, c_path)) return 1;
  vb_spectral_distance coding;
  if (vb_coding_figure(voice, audio, format, db_path, coding))
    printf(
        "%s (%s): the records decoded stray from their units by %.2f dB of the bands' levels (%ld frames)\n",
        argv[1], voice_name.c_str(), coding.mean(), coding.frames);
  if (!db4_path.empty() && !vb_write(voice, records, 4, db4_path, c4_path)) return 1;
  return 0;
}
