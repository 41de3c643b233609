// voice_probe: shows what the Polish front end makes of a text, stage by
// stage, with the voice loaded as the library loads it.
//
//   voice_probe [options] lts WORD...       phones with syllable and stress marks
//   voice_probe [options] words TEXT        the words of every token
//   voice_probe [options] segments TEXT     phrases, syllables, segments and times
//
// Options: --voices DIR (the folder of the voice data; default: the staged
// voices beside this program), --torvin (the Torvin voice's differences),
// --set NAME=INT (a voice feature such as spell_mode or pause_base_len).
// Arguments are UTF-8; the front end works in ISO-8859-2.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/text.h"
#include "platform/usage.h"
#include "voice/polish/pl_lts.h"
#include "voice/polish/pl_stages.h"
#include "voice/polish/pl_text.h"
#include "voice/v_build.h"
#include "voice/v_stages.h"
#include "voice/v_voice.h"

namespace {

// Turns command-line text into ISO-8859-2 and prints what the Polish front end derives from it.
// The lts command calls the letter-to-sound rules directly and returns before any voice is loaded.
// The words and segments commands load a voice, apply --torvin and the --set values to it, then
// run the text stages on one utterance and print the relations those leave behind. The features
// must be in place before the utterance is set up, and the utterance is released and deleted
// before the voice is unloaded.
constexpr int kIso88592 = 28592;

constexpr char kUsage[] =
    "usage: voice_probe [--voices DIR] [--torvin] [--set NAME=VALUE]... lts WORD...\n"
    "       voice_probe [options] words TEXT\n"
    "       voice_probe [options] segments TEXT\n";

int Usage() {
  fputs(kUsage, stderr);
  return 2;
}

std::string StagedVoices() {
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so one byte is held back for the one added below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "voices";
  exe[n] = 0;
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/'));
  // The path is taken from the program's own location, not the current folder: /a/bin/voice_probe
  // gives /a/bin/../stage/voices.
  return dir + "/../stage/voices";
}

bool ToIso(const char* utf8, std::string& out) {
  return plat::WideToNarrow(plat::Utf8ToU16(utf8), kIso88592, out);
}

std::string Show(const char* iso) { return pl_utf8(iso ? iso : ""); }

// Gives "" for a null item, an absent feature or a value that is not a string, so callers may
// dereference or compare the result without a null check.
const char* Str(const cst_item* i, const char* name) {
  const cst_val* v = i ? item_feat(i, name) : nullptr;
  return v && CST_VAL_TYPE(v) == CST_VAL_TYPE_STRING ? CST_VAL_STRING(v) : "";
}

void PrintWords(cst_utterance* utt) {
  for (cst_item* t = relation_head(utt_relation(utt, "Token")); t; t = item_next(t)) {
    printf("%s", Show(Str(t, "name")).c_str());
    if (*Str(t, "punc")) printf(" [%s]", Str(t, "punc"));
    printf(" @%d:", item_feat_int(t, "file_pos"));
    // A token's daughters are the words it was expanded to; a token with none prints only its name
    // and position.
    for (cst_item* w = item_daughter(t); w; w = item_next(w)) printf(" %s", Show(Str(w, "name")).c_str());
    printf("\n");
  }
}

void PrintSegments(cst_utterance* utt) {
  for (cst_item* p = relation_head(utt_relation(utt, "Phrase")); p; p = item_next(p)) {
    printf("phrase %s:", Str(p, "name"));
    for (cst_item* w = item_daughter(p); w; w = item_next(w)) printf(" %s", Show(Str(w, "name")).c_str());
    printf("\n");
    for (cst_item* w = item_daughter(p); w; w = item_next(w)) {
      printf("  %s:", Show(Str(w, "name")).c_str());
      // Under Phrase a word has no syllables below it; item_as moves to the same word in
      // SylStructure, where its daughters are syllables and theirs are segments.
      for (cst_item* s = item_daughter(item_as(w, "SylStructure")); s; s = item_next(s)) {
        printf(" [");
        for (cst_item* g = item_daughter(s); g; g = item_next(g))
          printf("%s%s", g == item_daughter(s) ? "" : " ", Str(g, "name"));
        printf("] stress %s", Str(s, "stress"));
        if (strcmp(Str(s, "endtone"), "NONE") != 0) printf(" endtone %s", Str(s, "endtone"));
      }
      printf("\n");
    }
  }
  // Segments carry only their end time, so each duration is the distance from the previous end:
  // ends of 0.100 and 0.250 print durations of 0.100 and 0.150.
  float previous = 0.0f;
  printf("segments:\n");
  for (cst_item* g = relation_head(utt_relation(utt, "Segment")); g; g = item_next(g)) {
    float end = item_feat_float(g, "end");
    printf("  %-4s end %.3f dur %.3f\n", Str(g, "name"), end, end - previous);
    previous = end;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  std::string voices = StagedVoices();
  bool torvin = false;
  std::vector<std::pair<std::string, std::string>> sets;
  int i = 1;
  // Stops at the first argument without a leading dash, which is the command; options placed after
  // it are not read as options.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (strcmp(argv[i], "--voices") == 0 && i + 1 < argc) {
      voices = argv[++i];
    } else if (strcmp(argv[i], "--torvin") == 0) {
      torvin = true;
    } else if (strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
      std::string s = argv[++i];
      // Splits at the first '=', so any later one stays in the value.
      size_t eq = s.find('=');
      if (eq == std::string::npos) return Usage();
      sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
    } else {
      return Usage();
    }
  }
  if (i >= argc) return Usage();
  std::string command = argv[i++];
  if (command == "lts") {
    if (i >= argc) return Usage();
    for (int k = i; k < argc; ++k) {
      // The rules also take the following word as context. For "lts pod domem", "pod" is given
      // "domem", and the last word is given "0".
      std::string word, next = "0";
      if (!ToIso(argv[k], word) || (k + 1 < argc && !ToIso(argv[k + 1], next))) {
        plat::LogError("voice_probe", "%s has letters outside ISO-8859-2", argv[k]);
        return 1;
      }
      word = pl_downcase(word);
      next = pl_downcase(next);
      printf("%s:", argv[k]);
      for (const std::string& phone : pl_lts_word(word, next)) printf(" %s", phone.c_str());
      printf("\n");
    }
    return 0;
  }
  // Exactly one argument must follow the command, so a text with spaces has to be quoted.
  if ((command != "words" && command != "segments") || i + 1 != argc) return Usage();
  std::string text;
  if (!ToIso(argv[i], text)) {
    plat::LogError("voice_probe", "the text has letters outside ISO-8859-2");
    return 1;
  }
  VoiceHandle* voice = vv_load(voices.c_str(), V_BUILD_DATA_MODULE);
  if (!voice) {
    plat::LogError("voice_probe", "no voice in %s", voices.c_str());
    return 1;
  }
  // Done before the --set loop, so that --set super_spelling=0 can still override the value set
  // here.
  if (torvin) {
    pl_lang_init(voice->voice, PL_TORVIN);
    feat_set_int(voice->voice->features, "super_spelling", 1);
  }
  for (const auto& [name, value] : sets) {
    // The spelling of the value picks the feature's type: 1.0 is stored as a float, 1 as an
    // integer. Pairs are applied in command-line order, so the last one for a name wins.
    if (value.find('.') != std::string::npos)
      feat_set_float(voice->voice->features, name.c_str(), static_cast<float>(plat::ParseDoubleC(value)));
    else
      feat_set_int(voice->voice->features, name.c_str(), atoi(value.c_str()));
  }
  cst_utterance* utt = new_utterance();
  // Stays 1 unless the stages complete, so a failure still passes through the clean-up below and
  // gives a non-zero exit.
  int rc = 1;
  if (vv_setup_utterance(voice, utt) == 0) {
    feat_set_string(utt->features, "input_text", text.c_str());
    if (vv_text_stages(utt)) {
      if (command == "words")
        PrintWords(utt);
      else
        PrintSegments(utt);
      rc = 0;
    } else {
      plat::LogError("voice_probe", "a stage gave no utterance");
    }
  }
  vv_release_utterance(utt);
  delete_utterance(utt);
  vv_unload(voice);
  return rc;
}
