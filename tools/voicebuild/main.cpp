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
//                        [--db-name NAME] [--limit N]
//
// records the Polish carrier corpus with espeak-ng and writes the Polish
// voice the same way; it reports the diphones the corpus asked for and did
// not get (those get alias rows to a substitute pair).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>

#include "vb_espeak.h"
#include "vb_tone.h"

namespace {

int vb_usage() {
  fputs(
      "usage: voicebuild tone --db PATH --c PATH [--rate 8000|16000|32000] [--format 6|4] "
      "[--voice NAME] [--db-name NAME]\n"
      "       voicebuild espeak-pl --db PATH --c PATH [--rate 8000|16000|32000] [--voice NAME] "
      "[--db-name NAME] [--limit N]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return vb_usage();
  bool espeak = !strcmp(argv[1], "espeak-pl");
  if (!espeak && strcmp(argv[1], "tone") != 0) return vb_usage();
  std::string db_path, c_path, voice_name = espeak ? "Lirae" : "Tone";
  std::string db_name = espeak ? "vox_pl_lirae16s" : "vox_pl_tone16s";
  int rate = 16000, format = 6, limit = 0;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return vb_usage();
    std::string value = argv[++i];
    if (arg == "--db")
      db_path = value;
    else if (arg == "--c")
      c_path = value;
    else if (arg == "--rate")
      rate = atoi(value.c_str());
    else if (arg == "--format")
      format = atoi(value.c_str());
    else if (arg == "--voice")
      voice_name = value;
    else if (arg == "--db-name")
      db_name = value;
    else if (arg == "--limit" && espeak)
      limit = atoi(value.c_str());
    else
      return vb_usage();
  }
  if (db_path.empty() || c_path.empty() || (format != 4 && format != 6)) return vb_usage();
  vb_voice voice;
  std::vector<vb_unit_audio> audio;
  std::string error;
  if (espeak) {
    vb_espeak_report report;
    if (!vb_build_espeak_pl(rate, voice_name, db_name, limit, voice, audio, report, &error)) {
      fprintf(stderr, "voicebuild: %s\n", error.c_str());
      return 1;
    }
    printf("espeak-pl: %d diphones asked for, %d recorded, %d missing; %zu rows, %d candidates, %zu units\n",
           report.wanted, report.recorded, static_cast<int>(report.missing.size()), voice.diphones.size(),
           report.candidates, audio.size());
    printf("espeak-pl: recordings scaled by %.3f to leave room for the loudest volume\n", report.gain);
    for (const std::string& name : report.missing)
      printf("espeak-pl: missing %s (alias row)\n", name.c_str());
  } else {
    vb_build_tone(rate, voice_name, db_name, voice, audio);
  }
  if (!vb_write_voice_db(voice, audio, format, db_path, &error)) {
    fprintf(stderr, "voicebuild: %s\n", error.c_str());
    return 1;
  }
  std::string temp = c_path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!vb_emit_c(voice, out, &error) || !out.flush()) {
      fprintf(stderr, "voicebuild: cannot write %s: %s\n", c_path.c_str(), error.c_str());
      remove(temp.c_str());
      return 1;
    }
  }
  if (rename(temp.c_str(), c_path.c_str()) != 0) {
    fprintf(stderr, "voicebuild: cannot write %s\n", c_path.c_str());
    return 1;
  }
  return 0;
}
