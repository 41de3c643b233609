// Utterances built by hand for the back-end tests: the relations Token,
// Word, Phrase, Syllable, SylStructure and Segment that a front end leaves,
// with the features unit selection reads also stored on the items
// themselves, so that they hold whether or not a voice registers feature
// functions of the same names.
//
// A text is words separated by blanks; every letter of a word is a phone of
// the tone voice; a word ending in "," ends its phrase. Each syllable is a
// run of consonants and the vowel after it (trailing consonants join the
// last syllable); the first syllable of a word is stressed. Phrases are
// separated by a pause and the utterance begins and ends with one. A "-"
// has no phone: a word of dashes stands for punctuation read as a word.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "vb_tone.h"
#include "voice/v_flite.h"
#include "voice/v_stages.h"

namespace vtest {

inline bool IsVowel(const std::string& p) { return p == "a" || p == "e" || p == "i" || p == "o" || p == "u"; }

struct BuiltWord {
  std::string name;
  int file_pos = 0;  // the end position: just after the blank that ends it, length + 1 at the end
  std::vector<std::vector<std::string>> syls;
};
struct BuiltPhrase {
  std::vector<BuiltWord> words;
};

inline std::vector<BuiltPhrase> ParseText(const std::string& text) {
  std::vector<BuiltPhrase> phrases(1);
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  while (i < text.size()) {
    size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    std::string w = text.substr(start, i - start);
    bool ends_phrase = !w.empty() && w.back() == ',';
    if (ends_phrase) w.pop_back();
    BuiltWord word;
    word.name = w;
    word.file_pos = static_cast<int>(i + 1);
    std::vector<std::string> cur;
    for (char c : w) {
      if (c == '-') continue;  // a word of dashes has no segments
      cur.push_back(std::string(1, c));
      if (IsVowel(cur.back())) {
        word.syls.push_back(cur);
        cur.clear();
      }
    }
    if (!cur.empty()) {
      if (word.syls.empty())
        word.syls.push_back(cur);
      else
        word.syls.back().insert(word.syls.back().end(), cur.begin(), cur.end());
    }
    phrases.back().words.push_back(word);
    if (ends_phrase) phrases.emplace_back();
    while (i < text.size() && text[i] == ' ') ++i;
  }
  if (phrases.back().words.empty()) phrases.pop_back();
  return phrases;
}

inline void SetPhoneFeatures(cst_item* seg, const std::string& name) {
  bool vowel = IsVowel(name);
  item_set_string(seg, "ph_vc", vowel ? "+" : "-");
  item_set_string(seg, "ph_cvox", name == "pau" ? "-" : "+");
  item_set_string(seg, "ph_ctype", vowel || name == "pau" ? "0" : "n");
}

inline cst_item* AddPause(cst_relation* segments, float& time, float seconds) {
  cst_item* s = relation_append(segments, nullptr);
  item_set_string(s, "name", "pau");
  time += seconds;
  item_set_float(s, "end", time);
  SetPhoneFeatures(s, "pau");
  return s;
}

// Builds the relations of `text` into `utt`. Phone lengths are the tone
// voice's recorded lengths times `stretch`.
inline void BuildUtterance(cst_utterance* utt, const std::string& text, float stretch = 1.0f) {
  std::vector<BuiltPhrase> phrases = ParseText(text);
  cst_relation* tokens = utt_relation_create(utt, "Token");
  cst_relation* words = utt_relation_create(utt, "Word");
  cst_relation* phrase_rel = utt_relation_create(utt, "Phrase");
  cst_relation* syllables = utt_relation_create(utt, "Syllable");
  cst_relation* sylstructure = utt_relation_create(utt, "SylStructure");
  cst_relation* segments = utt_relation_create(utt, "Segment");
  float time = 0;
  AddPause(segments, time, static_cast<float>(vb_tone_seconds("pau")));
  // Stressed syllables of the whole utterance, for the distance features.
  int phrase_index = 0;
  for (const BuiltPhrase& ph : phrases) {
    if (phrase_index > 0) AddPause(segments, time, static_cast<float>(vb_tone_seconds("pau")));
    cst_item* phrase = relation_append(phrase_rel, nullptr);
    item_set_string(phrase, "name", "B");
    int phrase_syls = 0;
    for (const BuiltWord& w : ph.words) phrase_syls += static_cast<int>(w.syls.size());
    item_set_string(phrase, "phrase_num_words", std::to_string(ph.words.size()).c_str());
    item_set_string(phrase, "phrase_num_syls", std::to_string(phrase_syls).c_str());
    item_set_string(phrase, "num_phrases", std::to_string(phrases.size()).c_str());
    item_set_string(phrase, "pos_in_utt", std::to_string(phrase_index).c_str());
    int syl_in = 0;
    cst_item* last_syl = nullptr;
    for (size_t wi = 0; wi < ph.words.size(); ++wi) {
      const BuiltWord& bw = ph.words[wi];
      cst_item* word = relation_append(words, nullptr);
      item_set_string(word, "name", bw.name.c_str());
      item_set_int(word, "word_num_syls", static_cast<int>(bw.syls.size()));
      item_set_string(word, "pos_in_phrase", std::to_string(wi).c_str());
      cst_item* token = relation_append(tokens, nullptr);
      item_set_string(token, "name", bw.name.c_str());
      item_set_int(token, "file_pos", bw.file_pos);
      item_add_daughter(token, word);
      item_add_daughter(phrase, word);
      cst_item* sw = relation_append(sylstructure, word);
      for (size_t si = 0; si < bw.syls.size(); ++si) {
        cst_item* syl = relation_append(syllables, nullptr);
        item_set_string(syl, "name", "syl");
        item_set_string(syl, "stress", si == 0 ? "1" : "0");
        item_set_int(syl, "syl_num_phones", static_cast<int>(bw.syls[si].size()));
        item_set_string(syl, "pos_in_word", std::to_string(si).c_str());
        item_set_string(syl, "syl_in", std::to_string(syl_in).c_str());
        item_set_string(syl, "syl_out", std::to_string(phrase_syls - syl_in - 1).c_str());
        std::string vowel = "0";
        for (const std::string& p : bw.syls[si])
          if (IsVowel(p)) {
            vowel = p;
            break;
          }
        item_set_string(syl, "syl_vowel", vowel.c_str());
        ++syl_in;
        cst_item* ss = item_add_daughter(sw, syl);
        for (size_t pi = 0; pi < bw.syls[si].size(); ++pi) {
          const std::string& name = bw.syls[si][pi];
          cst_item* seg = relation_append(segments, nullptr);
          item_set_string(seg, "name", name.c_str());
          // Phones the tone voice lacks (a recorded voice's) last 70 ms.
          double seconds = vb_tone_seconds(name);
          time += static_cast<float>(seconds > 0 ? seconds : 0.07) * stretch;
          item_set_float(seg, "end", time);
          item_set_string(seg, "pos_in_syl", std::to_string(pi).c_str());
          SetPhoneFeatures(seg, name);
          item_add_daughter(ss, seg);
        }
        last_syl = syl;
      }
    }
    if (last_syl) item_set_string(last_syl, "endtone", "L");
    ++phrase_index;
  }
  AddPause(segments, time, static_cast<float>(vb_tone_seconds("pau")));
}

// A tokenizer stage that builds the whole utterance from its input text;
// the later stages have nothing left to do.
inline cst_utterance* ToneFrontEnd(cst_utterance* utt) {
  BuildUtterance(utt, utt_input_text(utt));
  return utt;
}

inline cst_utterance* PassOn(cst_utterance* utt) { return utt; }

// Makes the hand-built front end the voice's whole front end: it is the
// tokenizer stage and every later stage passes the utterance on, so neither
// the Polish stages the voice's set-up names nor the built-in defaults
// rebuild its relations.
inline void UseHandBuiltFrontEnd(cst_voice* voice) {
  for (int i = 0; i < VV_STAGE_COUNT; ++i)
    feat_set(voice->features, vv_stage_names[i], uttfunc_val(i == 0 ? ToneFrontEnd : PassOn));
}

}  // namespace vtest
