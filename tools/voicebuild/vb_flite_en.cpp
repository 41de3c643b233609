// The English voice, recorded from Flite's rms voice at build time: carrier
// sentences (everyday sentences from a small grammar, and lists of common
// words for the rarer diphones), spoken by rms, its segments and their end
// times taken from rms's own utterance, and the contexts of the halves from
// the voice library's English front end run on the same sentence (a sentence
// whose segments differ from rms's is left out).
#include <math.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "vb_english.h"
#include "voice/english/en_stages.h"

extern "C" {
#include <flite/flite.h>
cst_voice* register_cmu_us_rms(const char* voxdir);
}

namespace {

// Candidates kept per diphone: several, so that selection has a choice; more
// cost selection time (every join of two columns is scored) and are not heard
// better (8 and 16 a row lost more words to the recogniser than 6; 5 lost
// more too).
constexpr size_t kEnglishCandidatesPerDiphone = 6;
// Everyday sentences made up from the grammar, and its seed. Each thousand
// of them costs about a minute of rms's time at build time; 800 leave the
// voice a fiftieth of the words recognised short of 1500, 3500 gain
// nothing more over it at 8 candidates a row.
constexpr size_t kMadeUpSentences = 1500;
constexpr uint32_t kSentenceSeed = 2024;
// Words per list sentence: short sentences stay one phrase in both front
// ends.
constexpr size_t kWordsPerSentence = 5;
// How many times the word list is shuffled into list sentences; every pass
// meets other neighbours across word boundaries.
constexpr int kPasses = 3;
// Decibels a step of the boundary vectors (vb_join_values): at 2 dB, joins
// weigh the spectral envelope half as much as at 1 dB. On the
// intelligibility benchmark (words wrong of 1660, mean of two shifts,
// Voice_Sorelle13 and Voice_Sorelle, 6 candidates a row): 132.5 and 123.5
// at 2 dB, 125.5 and 127.5 at 1 dB, 139 and 144.5 at 4 dB, 141 and 164.5
// with no spectral part at all: every other step costs one build or both
// words.
constexpr double kBoundaryDbStep = 2.0;
// The most processes that record rms at once.
constexpr long kMaxRecorders = 8;

// Everyday words covering the phones of US English in many neighbourhoods.
const char* const kWords[] = {
    "about",     "above",    "across",    "after",     "again",   "against",  "air",     "all",
    "almost",    "along",    "also",      "always",    "among",   "and",      "animal",  "another",
    "answer",    "any",      "around",    "away",      "back",    "bad",      "ball",    "bank",
    "bath",      "beach",    "bear",      "beautiful", "because", "bed",      "been",    "before",
    "began",     "behind",   "being",     "believe",   "best",    "better",   "between", "big",
    "bird",      "black",    "blue",      "boat",      "body",    "book",     "both",    "bottle",
    "box",       "boy",      "bread",     "bridge",    "bright",  "bring",    "brother", "brown",
    "build",     "busy",     "but",       "buy",       "call",    "came",     "can",     "car",
    "care",      "carry",    "catch",     "chair",     "change",  "check",    "child",   "choose",
    "church",    "city",     "clean",     "clear",     "close",   "cloud",    "coat",    "cold",
    "color",     "come",     "cook",      "corner",    "could",   "country",  "course",  "cover",
    "cup",       "cut",      "dark",      "daughter",  "day",     "dear",     "deep",    "did",
    "different", "dinner",   "do",        "doctor",    "does",    "dog",      "door",    "down",
    "draw",      "dream",    "dress",     "drink",     "drive",   "during",   "each",    "early",
    "earth",     "easy",     "eat",       "edge",      "eight",   "either",   "end",     "enough",
    "even",      "evening",  "ever",      "every",     "eye",     "face",     "fall",    "family",
    "far",       "farm",     "fast",      "father",    "feel",    "few",      "field",   "find",
    "fine",      "fire",     "first",     "fish",      "five",    "floor",    "flower",  "fly",
    "follow",    "food",     "foot",      "for",       "forest",  "four",     "free",    "friend",
    "from",      "front",    "fruit",     "full",      "game",    "garden",   "gave",    "girl",
    "give",      "glass",    "go",        "gold",      "good",    "got",      "great",   "green",
    "ground",    "group",    "grow",      "had",       "hair",    "half",     "hand",    "happy",
    "hard",      "has",      "have",      "he",        "head",    "hear",     "heart",   "heavy",
    "help",      "her",      "here",      "high",      "hill",    "him",      "his",     "hold",
    "home",      "hope",     "horse",     "hot",       "hour",    "house",    "how",     "hundred",
    "idea",      "if",       "important", "in",        "inside",  "into",     "is",      "island",
    "it",        "job",      "join",      "joy",       "judge",   "jump",     "just",    "keep",
    "key",       "kind",     "king",      "kitchen",   "knew",    "know",     "lake",    "land",
    "large",     "last",     "late",      "laugh",     "learn",   "leave",    "left",    "leg",
    "less",      "letter",   "life",      "light",     "like",    "line",     "listen",  "little",
    "live",      "long",     "look",      "lost",      "love",    "low",      "machine", "made",
    "make",      "man",      "many",      "map",       "mark",    "measure",  "meet",    "men",
    "might",     "mile",     "milk",      "mind",      "minute",  "miss",     "money",   "month",
    "moon",      "more",     "morning",   "most",      "mother",  "mountain", "mouth",   "move",
    "much",      "music",    "must",      "my",        "name",    "near",     "need",    "never",
    "new",       "next",     "night",     "nine",      "no",      "noise",    "north",   "nothing",
    "now",       "number",   "ocean",     "of",        "off",     "often",    "oil",     "old",
    "on",        "once",     "one",       "only",      "open",    "or",       "orange",  "other",
    "our",       "out",      "over",      "own",       "page",    "paper",    "part",    "party",
    "pass",      "people",   "perhaps",   "person",    "picture", "piece",    "place",   "plant",
    "play",      "please",   "point",     "poor",      "power",   "pretty",   "pull",    "push",
    "put",       "question", "quick",     "quiet",     "rain",    "ran",      "reach",   "read",
    "ready",     "real",     "red",       "remember",  "rest",    "rich",     "ride",    "right",
    "ring",      "river",    "road",      "rock",      "room",    "round",    "rule",    "run",
    "said",      "same",     "saw",       "say",       "school",  "sea",      "second",  "see",
    "seem",      "seven",    "shall",     "shape",     "she",     "ship",     "shoe",    "short",
    "should",    "show",     "side",      "sing",      "sister",  "sit",      "six",     "sleep",
    "small",     "smile",    "snow",      "so",        "soft",    "some",     "song",    "soon",
    "sound",     "south",    "speak",     "spring",    "stand",   "star",     "start",   "stay",
    "step",      "still",    "stone",     "stop",      "story",   "street",   "strong",  "study",
    "such",      "summer",   "sun",       "sure",      "table",   "take",     "talk",    "teacher",
    "tell",      "ten",      "than",      "thank",     "that",    "the",      "their",   "them",
    "then",      "there",    "these",     "they",      "thing",   "think",    "third",   "this",
    "those",     "though",   "thought",   "thousand",  "three",   "through",  "time",    "tired",
    "to",        "today",    "together",  "told",      "too",     "took",     "top",     "touch",
    "toward",    "town",     "tree",      "true",      "try",     "turn",     "twelve",  "two",
    "under",     "until",    "up",        "use",       "usual",   "valley",   "very",    "village",
    "visit",     "voice",    "wait",      "walk",      "wall",    "want",     "warm",    "was",
    "watch",     "water",    "way",       "we",        "weather", "week",     "well",    "went",
    "were",      "west",     "what",      "wheel",     "when",    "where",    "which",   "while",
    "white",     "who",      "whole",     "why",       "wide",    "wife",     "will",    "wind",
    "window",    "winter",   "wish",      "with",      "without", "woman",    "wood",    "word",
    "work",      "world",    "would",     "write",     "wrong",   "yard",     "year",    "yellow",
    "yes",       "yet",      "you",       "young",     "your",    "zero",     "zoo",     "measure",
    "vision",    "pleasure", "usually",   "azure",     "beige",   "rouge",    "genre",   "treasure",
    "leisure",   "casual",
};

// The made-up sentences, then the word lists in a fixed shuffle (a linear
// congruential generator), so builds are reproducible.
std::vector<std::string> vb_sentences(int limit) {
  std::vector<std::string> words(std::begin(kWords), std::end(kWords));
  std::vector<std::string> sentences = vb_en_sentences(kMadeUpSentences, kSentenceSeed);
  uint32_t state = 12345;
  for (int pass = 0; pass < kPasses; ++pass) {
    std::vector<std::string> order = words;
    for (size_t i = order.size(); i > 1; --i) {
      state = state * 1103515245u + 12345u;
      std::swap(order[i - 1], order[(state >> 8) % i]);
    }
    for (size_t i = 0; i + kWordsPerSentence <= order.size(); i += kWordsPerSentence) {
      std::string s;
      for (size_t k = 0; k < kWordsPerSentence; ++k) s += (k ? " " : "") + order[i + k];
      sentences.push_back(s + ".");
    }
  }
  if (limit > 0 && static_cast<size_t>(limit) < sentences.size()) sentences.resize(limit);
  return sentences;
}

const char* vb_phone_feature(const std::string& phone, const char* feature) {
  const cst_phoneset* set = en_phoneset();
  int f = -1;
  for (int i = 0; set->featnames[i]; ++i)
    if (!strcmp(set->featnames[i], feature)) f = i;
  for (int i = 0; i < set->num_phones; ++i)
    if (phone == set->phonenames[i]) {
      const cst_val* v = set->featvals[set->fvtable[i][f]];
      return val_string(v);
    }
  return "";
}

// Phones that may stand in for a missing one, nearest first: the same
// vowel class, consonant type and place; then type; then vowel class.
std::vector<std::string> vb_en_substitutes(const std::string& name) {
  const cst_phoneset* set = en_phoneset();
  std::vector<std::string> out;
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < set->num_phones; ++i) {
      std::string q = set->phonenames[i];
      if (q == name || q == "pau") continue;
      bool vc = !strcmp(vb_phone_feature(q, "vc"), vb_phone_feature(name, "vc"));
      bool type = !strcmp(vb_phone_feature(q, "ctype"), vb_phone_feature(name, "ctype"));
      bool place = !strcmp(vb_phone_feature(q, "cplace"), vb_phone_feature(name, "cplace"));
      bool take = pass == 0 ? vc && type && place : pass == 1 ? vc && type : vc;
      if (take && std::find(out.begin(), out.end(), q) == out.end()) out.push_back(q);
    }
  return out;
}

// The voice library's English front end over a sentence: its utterance,
// segments with the front end's own names.
cst_utterance* vb_front_end_utterance(cst_voice* front, const std::string& text) {
  cst_utterance* utt = new_utterance();
  feat_copy_into(front->features, utt->features);
  feat_copy_into(front->ffunctions, utt->ffunctions);
  utt_set_input_text(utt, text.c_str());
  if (!vv_run_stage_list(utt, en_stage_list(EN_LINE_13), true)) {
    delete_utterance(utt);
    return nullptr;
  }
  return utt;
}

std::vector<std::string> vb_segment_names(cst_utterance* utt) {
  std::vector<std::string> names;
  if (!utt_relation_present(utt, "Segment")) return names;
  for (cst_item* s = relation_head(utt_relation(utt, "Segment")); s; s = item_next(s))
    names.push_back(item_feat_string(s, "name"));
  return names;
}

// A sentence as rms spoke it: its samples at rms's rate, its segments'
// names and end times (seconds). Empty when rms gave no audio.
struct vb_spoken {
  int rate = 0;
  std::vector<int16_t> samples;
  std::vector<std::string> phones;
  std::vector<float> ends;
};

// Sentence `index` spoken. rms's voiceless sounds are noise from the C
// library's random numbers: seeded by the sentence, each recording is the
// same whichever process speaks it and whatever was spoken before.
vb_spoken vb_speak(cst_voice* rms, const std::string& sentence, size_t index) {
  vb_spoken out;
  srand(static_cast<unsigned>(index) + 1);
  cst_utterance* u = flite_synth_text(sentence.c_str(), rms);
  cst_wave* wave = u ? utt_wave(u) : nullptr;
  if (wave) {
    out.rate = wave->sample_rate;
    out.samples.assign(wave->samples, wave->samples + wave->num_samples);
    for (cst_item* s = relation_head(utt_relation(u, "Segment")); s; s = item_next(s)) {
      out.phones.push_back(item_feat_string(s, "name"));
      out.ends.push_back(item_feat_float(s, "end"));
    }
  }
  if (u) delete_utterance(u);
  return out;
}

template <class T>
void vb_put(FILE* f, const T& v) {
  fwrite(&v, sizeof v, 1, f);
}
template <class T>
bool vb_get(FILE* f, T& v) {
  return fread(&v, sizeof v, 1, f) == 1;
}

void vb_write_spoken(FILE* f, const vb_spoken& s) {
  vb_put(f, s.rate);
  vb_put(f, s.samples.size());
  fwrite(s.samples.data(), sizeof(int16_t), s.samples.size(), f);
  vb_put(f, s.phones.size());
  for (size_t i = 0; i < s.phones.size(); ++i) {
    vb_put(f, s.phones[i].size());
    fwrite(s.phones[i].data(), 1, s.phones[i].size(), f);
    vb_put(f, s.ends[i]);
  }
}

bool vb_read_spoken(FILE* f, vb_spoken& s) {
  size_t n = 0;
  if (!vb_get(f, s.rate) || !vb_get(f, n) || n > (1u << 28)) return false;
  s.samples.resize(n);
  if (fread(s.samples.data(), sizeof(int16_t), n, f) != n || !vb_get(f, n) || n > (1u << 20)) return false;
  s.phones.resize(n);
  s.ends.resize(n);
  for (size_t i = 0; i < n; ++i) {
    size_t length = 0;
    if (!vb_get(f, length) || length > 64) return false;
    s.phones[i].resize(length);
    if (fread(s.phones[i].data(), 1, length, f) != length || !vb_get(f, s.ends[i])) return false;
  }
  return true;
}

// rms speaking every sentence: most of the voice's build time, so spread
// over processes, one a core (each a copy of this one, rms loaded), each
// speaking every n-th sentence into a file of its own. One process does it
// all when no other can be started.
bool vb_speak_all(cst_voice* rms, const std::vector<std::string>& sentences, std::vector<vb_spoken>& out,
                  std::string* error) {
  out.assign(sentences.size(), {});
  // The cores this process may run on (a build limited to fewer gets fewer).
  cpu_set_t set;
  long cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  size_t workers = static_cast<size_t>(std::clamp(cores, 1L, kMaxRecorders));
  workers = std::min(workers, sentences.size());
  std::vector<FILE*> files;
  std::vector<pid_t> children;
  for (size_t w = 0; w < workers && workers > 1; ++w) {
    FILE* f = tmpfile();
    if (!f) break;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
      fclose(f);
      break;
    }
    if (pid == 0) {
      for (size_t i = w; i < sentences.size(); i += workers)
        vb_write_spoken(f, vb_speak(rms, sentences[i], i));
      _exit(fflush(f) == 0 ? 0 : 1);
    }
    files.push_back(f);
    children.push_back(pid);
  }
  bool ok = true;
  for (size_t w = 0; w < children.size(); ++w) {
    int status = 0;
    ok = waitpid(children[w], &status, 0) == children[w] && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         ok;
  }
  if (!ok || children.size() != workers) {
    // Some recorder failed or never started: speak everything here.
    for (FILE* f : files) fclose(f);
    for (size_t i = 0; i < sentences.size(); ++i) out[i] = vb_speak(rms, sentences[i], i);
    return true;
  }
  for (size_t w = 0; w < files.size() && ok; ++w) {
    rewind(files[w]);
    for (size_t i = w; i < sentences.size() && ok; i += workers) ok = vb_read_spoken(files[w], out[i]);
  }
  for (FILE* f : files) fclose(f);
  if (!ok) *error = "the recordings of rms could not be read back";
  return ok;
}

}  // namespace

bool vb_en_voiced(const std::string& phone) {
  return phone != "pau" &&
         (!strcmp(vb_phone_feature(phone, "vc"), "+") || !strcmp(vb_phone_feature(phone, "cvox"), "+"));
}

// The commonest neighbourhoods are those real text needs most; ties going to
// the earlier recording keep neighbouring diphones from the same recordings,
// where selection can join them as they were spoken.
std::vector<std::set<size_t>> vb_choose_instances(const std::vector<vb_recording>& recordings, size_t limit) {
  struct instance {
    size_t recording, position;
  };
  // Per diphone, per neighbourhood (in first-seen order), the instances.
  std::map<std::string, std::vector<std::pair<std::string, std::vector<instance>>>> rows;
  for (size_t k = 0; k < recordings.size(); ++k) {
    const std::vector<std::string>& p = recordings[k].phones;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      if (p[i] == "pau" && p[i + 1] == "pau") continue;
      std::string around = (i > 0 ? p[i - 1] : "pau") + "_" + (i + 2 < p.size() ? p[i + 2] : "pau");
      auto& groups = rows[p[i] + "-" + p[i + 1]];
      auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == around; });
      if (it == groups.end()) it = groups.insert(groups.end(), {around, {}});
      it->second.push_back({k, i});
    }
  }
  std::vector<std::set<size_t>> keep(recordings.size());
  for (auto& [name, groups] : rows) {
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    size_t kept = 0;
    for (size_t round = 0; kept < limit; ++round) {
      bool any = false;
      for (const auto& group : groups) {
        if (round >= group.second.size() || kept >= limit) continue;
        keep[group.second[round].recording].insert(group.second[round].position);
        ++kept;
        any = true;
      }
      if (!any) break;
    }
  }
  return keep;
}

bool vb_build_flite_en(int rate, const std::string& voice_name, const std::string& db_name, int limit,
                       vb_voice& voice, std::vector<vb_unit_audio>& audio, vb_english_report& report,
                       std::string* error) {
  flite_init();
  // Of Flite's voices, rms is the one a speech recogniser understands best,
  // and its speech comes through the voices' Speex coding intact (on the
  // intelligibility benchmark: rms 28 of 571 words wrong, coded 28; slt 59,
  // coded 79; awb 55, coded 49).
  cst_voice* rms = register_cmu_us_rms(nullptr);
  if (!rms) {
    *error = "Flite has no rms voice";
    return false;
  }
  cst_voice* front = new_voice();
  en_lang_init(front, EN_LINE_13);
  voice = vb_new_voice(voice_name, "en", db_name, rate, 0x524D5332u);
  voice.boundary_db_step = kBoundaryDbStep;
  audio.clear();
  report = vb_english_report();
  std::map<std::string, std::vector<vb_candidate>> rows;
  std::set<std::string> wanted;
  std::vector<vb_recording> recordings;
  std::vector<cst_utterance*> fronts;
  const std::vector<std::string> sentences = vb_sentences(limit);
  std::vector<vb_spoken> spoken;
  if (!vb_speak_all(rms, sentences, spoken, error)) {
    delete_voice(front);
    return false;
  }
  for (size_t k = 0; k < sentences.size(); ++k) {
    ++report.sentences;
    vb_spoken& said = spoken[k];
    cst_utterance* ours = vb_front_end_utterance(front, sentences[k]);
    if (!ours || said.samples.empty() || said.phones.size() < 3 || said.phones != vb_segment_names(ours)) {
      ++report.skipped;
      if (ours) delete_utterance(ours);
      continue;
    }
    vb_recording rec;
    rec.samples = vb_resample(said.samples, said.rate, rate);
    size_t start = 0;
    cst_item* mine = relation_head(utt_relation(ours, "Segment"));
    for (size_t i = 0; mine && i < said.phones.size(); mine = item_next(mine), ++i) {
      rec.phones.push_back(said.phones[i]);
      rec.starts.push_back(start);
      start = std::min(static_cast<size_t>(lrint(said.ends[i] * rate)), rec.samples.size());
      item_set_float(mine, "end", said.ends[i]);
    }
    for (size_t i = 0; i + 1 < said.phones.size(); ++i)
      wanted.insert(said.phones[i] + "-" + said.phones[i + 1]);
    said = vb_spoken();  // the samples are the recording's now
    recordings.push_back(std::move(rec));
    fronts.push_back(ours);
  }
  report.gain = vb_leave_headroom(recordings, voice.ranges[4]);
  const std::vector<std::set<size_t>> keep = vb_choose_instances(recordings, kEnglishCandidatesPerDiphone);
  for (size_t k = 0; k < recordings.size(); ++k) {
    cst_utterance* utt = fronts[k];
    fronts[k] = nullptr;
    // The front end's utterance, with rms's segment ends, gives the contexts.
    auto contexts = [&](const std::vector<std::string>&, const std::vector<double>&, std::string*) {
      cst_utterance* given = utt;
      utt = nullptr;
      return given;
    };
    bool ok = vb_cut_recording(recordings[k], rate, vb_en_voiced, contexts, kEnglishCandidatesPerDiphone,
                               voice, audio, rows, error, &keep[k]);
    if (utt) delete_utterance(utt);
    if (!ok) {
      for (cst_utterance* u : fronts)
        if (u) delete_utterance(u);
      delete_voice(front);
      return false;
    }
  }
  delete_voice(front);
  std::vector<std::string> names;
  const cst_phoneset* set = en_phoneset();
  for (int i = 0; i < set->num_phones; ++i) names.push_back(set->phonenames[i]);
  std::map<std::string, std::vector<vb_candidate>> aliases =
      vb_alias_rows(rows, wanted, names, vb_en_substitutes, report.recorded, report.missing);
  report.wanted = static_cast<int>(wanted.size());
  report.candidates = vb_store_rows(rows, aliases, voice);
  return true;
}
