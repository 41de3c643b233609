// The English front end on the examples of its stages: token to words,
// lexicon and apostrophe words, phrasing, end tones and pause lengths.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/text.h"
#include "voice/english/en_stages.h"
#include "voice/polish/pl_ffeatures.h"
#include "voice/tests/target_fields.h"
#include "voice/v_flite_guard.h"
#include "voice/v_select.h"

#include "voice/english/en_flite.h"

namespace {

std::atomic<long> flite_allocations{0};

}  // namespace

// Flite's allocations, counted: the library calls its allocator through its
// symbol table, so this definition in the test program is the one it calls;
// it counts, and Flite's own allocator allocates.
extern "C" void* cst_safe_alloc(int size) {
  using allocator = void* (*)(int);
  static const allocator flites = reinterpret_cast<allocator>(dlsym(RTLD_NEXT, "cst_safe_alloc"));
  flite_allocations.fetch_add(1, std::memory_order_relaxed);
  return flites(size);
}

namespace {

class EnglishFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    voice_ = new_voice();
    en_lang_init(voice_, EN_LINE_13);
  }
  void TearDown() override {
    if (utt_) delete_utterance(utt_);
    delete_voice(voice_);
  }

  // Runs the line's stages over `text`; without `durations` the last
  // stage, the duration model, is left out.
  cst_utterance* Run(const std::string& text, en_line line = EN_LINE_13, bool durations = true) {
    if (utt_) delete_utterance(utt_);
    if (line == EN_LINE_142) {
      delete_voice(voice_);
      voice_ = new_voice();
      en_lang_init(voice_, EN_LINE_142);
    }
    utt_ = new_utterance();
    feat_copy_into(voice_->features, utt_->features);
    feat_copy_into(voice_->ffunctions, utt_->ffunctions);
    utt_set_input_text(utt_, text.c_str());
    cst_utterance* out = nullptr;
    const vv_stage_list* list = en_stage_list(line);
    std::vector<cst_uttfunc> stages(list->defaults, list->defaults + list->count);
    EXPECT_STREQ(list->names[list->count - 1], "duration_func");
    if (!durations) stages.back() = nullptr;
    const vv_stage_list chosen = {list->count, list->names, stages.data()};
    auto run = [&] { out = vv_run_stage_list(utt_, &chosen, true); };
    EXPECT_TRUE(vv_flite_guarded(run));
    return out;
  }

  std::vector<std::string> Items(const char* relation, const char* feature = "name") {
    std::vector<std::string> out;
    if (!utt_relation_present(utt_, relation)) return out;
    for (cst_item* i = relation_head(utt_relation(utt_, relation)); i; i = item_next(i)) {
      const cst_val* v = item_feat(i, feature);
      out.push_back(v ? val_string(v) : "-");
    }
    return out;
  }

  // End tones of the phrase-final syllables, in order.
  std::vector<std::string> Tones() {
    std::vector<std::string> out;
    for (cst_item* s = relation_head(utt_relation(utt_, "Syllable")); s; s = item_next(s))
      if (item_feat_present(s, "endtone")) out.push_back(item_feat_string(s, "endtone"));
    return out;
  }

  // Lengths of the pauses, in order.
  std::vector<float> Pauses() {
    std::vector<float> out;
    float before = 0;
    for (cst_item* s = relation_head(utt_relation(utt_, "Segment")); s; s = item_next(s)) {
      float end = item_feat_float(s, "end");
      if (!strcmp(item_feat_string(s, "name"), "pau")) out.push_back(end - before);
      before = end;
    }
    return out;
  }

  cst_voice* voice_ = nullptr;
  cst_utterance* utt_ = nullptr;
};

TEST_F(EnglishFrontEnd, TokenToWordsExpandsNumbersAndSymbols) {
  ASSERT_TRUE(Run("It costs $12.50 on 3/4/2006."));
  std::vector<std::string> words = Items("Word");
  std::string all;
  for (const std::string& w : words) all += w + " ";
  EXPECT_NE(all.find("twelve dollars"), std::string::npos) << all;
  EXPECT_NE(all.find("fifty cents"), std::string::npos) << all;
  EXPECT_NE(all.find("two thousand six"), std::string::npos) << all;
  // Every word is a daughter of its token; no word is empty.
  for (const std::string& w : words) EXPECT_FALSE(w.empty());
}

// Token to words gives the words of a hyphenated number with a feature set
// of their own (a break after each group): the words take those features,
// where reading the set as a list was a fault that lost the whole sentence.
TEST_F(EnglishFrontEnd, NumberGroupsTakeTheirWordsFeatureSets) {
  ASSERT_TRUE(Run("We met on 2006-03-12, then left."));
  EXPECT_EQ(Items("Word"), (std::vector<std::string>{"we", "met", "on", "two", "zero", "zero", "six", "zero",
                                                     "three", "one", "two", "then", "left"}));
  EXPECT_EQ(Items("Word", "break"),
            (std::vector<std::string>{"-", "-", "-", "-", "-", "-", "1", "-", "1", "-", "1", "-", "-"}));
}

TEST_F(EnglishFrontEnd, HelloWorldPhrasesTonesAndPauses) {
  ASSERT_TRUE(Run("Hello, world."));
  EXPECT_EQ(Items("Phrase"), (std::vector<std::string>{"B", "BB"}));
  EXPECT_EQ(Tones(), (std::vector<std::string>{"L*", "L"}));
  std::vector<float> pauses = Pauses();
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_NEAR(pauses[0], 0.099f, 1e-4);
  EXPECT_NEAR(pauses[1], 0.2f, 1e-4);
  EXPECT_NEAR(pauses[2], 0.4f, 1e-4);
  // The lexicon's phones, stress marks gone, in syllables with stress.
  EXPECT_EQ(Items("Segment"),
            (std::vector<std::string>{"pau", "hh", "ax", "l", "ow", "pau", "w", "er", "l", "d", "pau"}));
  EXPECT_EQ(Items("Syllable", "stress"), (std::vector<std::string>{"0", "1", "1"}));
}

TEST_F(EnglishFrontEnd, QuestionRisesAndDashesBreak) {
  ASSERT_TRUE(Run("Is it?"));
  EXPECT_EQ(Tones(), (std::vector<std::string>{"H"}));
  // The tree closes a phrase before "--" without punctuation: "BB", "L".
  ASSERT_TRUE(Run("wait -- now"));
  std::vector<std::string> phrases = Items("Phrase");
  ASSERT_GE(phrases.size(), 2u);
  EXPECT_EQ(phrases[0], "BB");
  EXPECT_EQ(Tones()[0], "L");
}

// A phone list as one string.
std::string Phones(const cst_val* list) {
  std::string out;
  for (const cst_val* p = list; p; p = val_cdr(p)) out += std::string(val_string(val_car(p))) + " ";
  return out;
}

TEST_F(EnglishFrontEnd, ApostropheWordsSplitWhenTheLexiconLacksThem) {
  const cst_lexicon* lex = cmu_lex_init();
  // A word the lexicon holds with its apostrophe is looked up whole.
  cst_val* whole = en_lex_lookup_apostrophe(lex, "don't");
  cst_val* direct = lex_lookup(const_cast<cst_lexicon*>(lex), "don't", nullptr, nullptr);
  EXPECT_EQ(Phones(whole), Phones(direct));
  EXPECT_FALSE(Phones(whole).empty());
  // One it lacks: the part before the last apostrophe, then the rest.
  cst_val* split = en_lex_lookup_apostrophe(lex, "zorbix's");
  cst_val* head = lex_lookup(const_cast<cst_lexicon*>(lex), "zorbix", nullptr, nullptr);
  cst_val* tail = lex_lookup(const_cast<cst_lexicon*>(lex), "'s", nullptr, nullptr);
  cst_val* expected = val_append(lex_lookup(const_cast<cst_lexicon*>(lex), "zorbix", nullptr, nullptr), tail);
  EXPECT_EQ(Phones(split), Phones(expected));
  EXPECT_NE(Phones(split), Phones(head)) << "the tail's phones follow";
  for (cst_val* v : {whole, direct, split, expected, head}) delete_val(v);
}

// A word is looked up in lower case under any locale (a Turkish tolower would leave the "I" of
// "IT'S" and miss the lexicon's "it's"), in the user's lexicon as in this one.
TEST_F(EnglishFrontEnd, WordsInCapitalsAreLookedUpInLowerCase) {
  const cst_lexicon* lex = cmu_lex_init();
  for (const char* word : {"IT'S", "LIVING", "ZORBIX'S"}) {
    const std::string lower = plat::AsciiLower(word);
    cst_val* capitals = en_lex_lookup_apostrophe(lex, word);
    cst_val* looked = en_lex_lookup_apostrophe(lex, lower.c_str());
    EXPECT_EQ(Phones(capitals), Phones(looked)) << word;
    EXPECT_FALSE(Phones(looked).empty()) << word;
    delete_val(capitals);
    delete_val(looked);
  }
}

TEST_F(EnglishFrontEnd, TheLetterToSoundLineMarksSyllables) {
  // The 1.4.2 line: the voice's letter-to-sound with "-" between syllables
  // and integer stress on the syllables.
  ASSERT_TRUE(Run("Hello, world.", EN_LINE_142));
  EXPECT_EQ(Items("Segment"),
            (std::vector<std::string>{"pau", "hh", "ax", "l", "ow", "pau", "w", "er", "l", "d", "pau"}));
  std::vector<int> stress;
  for (cst_item* s = relation_head(utt_relation(utt_, "Syllable")); s; s = item_next(s))
    stress.push_back(item_feat_int(s, "stress"));
  EXPECT_EQ(stress, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(Tones(), (std::vector<std::string>{"L*", "L"}));
}

// A duration tree of one leaf: every phone gets the z-score `z`.
struct OneLeafTree {
  explicit OneLeafTree(float z) : value(float_val(z)) {}
  ~OneLeafTree() { delete_val(value); }
  cst_val* value;
  cst_cart_node nodes[1] = {{255, CST_CART_OP_LEAF, 0, value}};
  const char* feats[2] = {"name", nullptr};
  cst_cart cart{nodes, feats};
};

// Phone lengths: z x deviation + mean of the phone's row, with no stretch of
// the word's token; a phone without a row takes the first row ("ah"); the
// table's last row ("hh") is found.
TEST_F(EnglishFrontEnd, PhoneLengthsAreTheTreesScoreOfTheirRow) {
  ASSERT_TRUE(Run("Hello, world."));
  struct Row {
    const char* phone;
    float mean, deviation;
  };
  const Row rows[] = {{"hh", 0.088540f, 0.032537f}, {"ax", 0.045273f, 0.024539f},
                      {"l", 0.091122f, 0.054499f},  {"ow", 0.136391f, 0.079214f},
                      {"w", 0.095029f, 0.036570f},  {"er", 0.117847f, 0.061222f},
                      {"d", 0.064630f, 0.034916f}};
  auto row_of = [&](const std::string& phone) {
    for (const Row& r : rows)
      if (phone == r.phone) return r;
    return Row{"ah", 0.061785f, 0.032229f};  // the first row
  };
  // "world"'s last "l" becomes a phone without a row.
  cst_item* last_l = nullptr;
  for (cst_item* s = relation_head(utt_relation(utt_, "Segment")); s; s = item_next(s))
    if (!strcmp(item_feat_string(s, "name"), "l")) last_l = s;
  ASSERT_NE(last_l, nullptr);
  item_set_string(last_l, "name", "zz");
  // A stretch on every token changes nothing in the English model.
  for (cst_item* t = relation_head(utt_relation(utt_, "Token")); t; t = item_next(t))
    item_set_float(t, "local_duration_stretch", 2.0f);
  for (float z : {0.0f, 0.5f, -1.25f}) {
    OneLeafTree tree(z);
    feat_set(utt_->features, "dur_cart", cart_val(&tree.cart));
    ASSERT_EQ(en_duration_model(utt_), utt_);
    float before = 0;
    int phones = 0;
    for (cst_item* s = relation_head(utt_relation(utt_, "Segment")); s; s = item_next(s)) {
      const std::string name = item_feat_string(s, "name");
      const float end = item_feat_float(s, "end");
      if (name != "pau") {
        const Row r = row_of(name);
        EXPECT_NEAR(end - before, z * r.deviation + r.mean, 1e-6) << name << " z=" << z;
        ++phones;
      }
      before = end;
    }
    EXPECT_EQ(phones, 8);
    feat_remove(utt_->features, "dur_cart");
  }
  // The pauses keep their lengths whatever the tree says.
  std::vector<float> pauses = Pauses();
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_NEAR(pauses[0], 0.099f, 1e-4);
  EXPECT_NEAR(pauses[1], 0.2f, 1e-4);
  EXPECT_NEAR(pauses[2], 0.4f, 1e-4);
}

// A word longer than 64 letters is read in pieces of 64, all of them words
// of its one token, in order; the words around it keep their tokens.
TEST_F(EnglishFrontEnd, ALongWordIsReadInPiecesOfItsToken) {
  std::string long_word;
  while (long_word.size() < 200) long_word += "ko";
  ASSERT_TRUE(Run("The " + long_word + " ends."));
  const std::vector<std::string> words = Items("Word");
  ASSERT_EQ(words.size(), 6u) << "the, four pieces, ends";
  EXPECT_EQ(words.front(), "the");
  EXPECT_EQ(words.back(), "ends");
  std::string joined;
  for (size_t i = 1; i + 1 < words.size(); ++i) {
    EXPECT_EQ(words[i].size(), i < 4 ? 64u : 8u);
    joined += words[i];
  }
  EXPECT_EQ(joined, long_word);
  std::vector<std::string> tokens;
  for (cst_item* w = relation_head(utt_relation(utt_, "Word")); w; w = item_next(w))
    tokens.push_back(item_feat_string(path_to_item(w, "R:Token.parent"), "name"));
  EXPECT_EQ(tokens, (std::vector<std::string>{"The", long_word, long_word, long_word, long_word, "ends"}));
}

// A document's line of a hundred thousand dashes is one token of symbols:
// it is read as a short line of them is, on a thread with the usual 8 MiB of
// stack, where the dependency's token to words once called itself for every
// dash until the stack ran out and the reader crashed.
TEST_F(EnglishFrontEnd, HostileLongRunOfSymbolsIsReadOnAnOrdinaryStack) {
  const std::string dashes(100000, '-');
  auto* self = this;
  struct Job {
    decltype(self) test;
    std::string text;
    bool ran = false;
  } job{this, "Before " + dashes + " after.", false};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, size_t(8) << 20), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto* j = static_cast<Job*>(arg);
                  j->ran = j->test->Run(j->text, EN_LINE_13, false) != nullptr;
                  return nullptr;
                },
                &job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_TRUE(job.ran);
  const std::vector<std::string> words = Items("Word");
  // The words a short line of dashes gives, read whole.
  ASSERT_TRUE(Run("Before " + dashes.substr(0, 40) + " after.", EN_LINE_13, false));
  const std::vector<std::string> short_words = Items("Word");
  ASSERT_GE(short_words.size(), 2u);
  EXPECT_EQ(short_words.front(), "before");
  EXPECT_EQ(short_words.back(), "after");
  EXPECT_EQ(words, short_words);
}

// The stress context of every syllable, counted once for the whole
// utterance by the duration stage, is what the walks of the feature
// functions find for it, on texts with phrases of many stressed syllables,
// a question, spelled letters and a long word without stress.
TEST_F(EnglishFrontEnd, TheStressContextCountedOnceIsWhatTheWalksFind) {
  std::string many = "Hello";
  for (int i = 0; i < 30; ++i) many += " hello";
  std::string long_word;
  while (long_word.size() < 300) long_word += "ko";
  const std::string texts[] = {
      many + ", and then, after a while, nothing at all. Is it over? Yes.",
      "XQZ, BBC and the FBI; " + long_word + " now.",
      "It costs $12.50 on 3/4/2006 -- wait -- not today.",
  };
  const char* const features[] = {"ssyl_in", "ssyl_out", "ssyl_from", "ssyl_to"};
  for (en_line line : {EN_LINE_13, EN_LINE_142})
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      ASSERT_TRUE(Run(text, line, false));
      std::vector<int> walked, counted;
      auto read = [&](std::vector<int>& out) {
        for (cst_item* s = relation_head(utt_relation(utt_, "Syllable")); s; s = item_next(s))
          for (const char* f : features) out.push_back(ffeature_int(s, f));
      };
      read(walked);
      pl_mark_stress_context(utt_);
      read(counted);
      EXPECT_EQ(counted, walked);
      if (line == EN_LINE_13) {
        // Counts between none and the cap, and the cap in the long phrase.
        EXPECT_GT(std::count_if(walked.begin(), walked.end(), [](int v) { return v > 0 && v < 19; }), 0);
        if (text == texts[0]) {
          EXPECT_EQ(*std::max_element(walked.begin(), walked.end()), 19);
        }
      }
    }
}

// Unit selection reads a phrase's targets with the feature functions looked
// up once by name; what it reads is what Flite's own path reading gives, for
// every segment of both lines' utterances (functions of the phone set and of
// the stress context, the items' own features, pauses, paths that lead past
// the utterance's ends), whichever segment is read first.
TEST_F(EnglishFrontEnd, TargetsReadWithTheFunctionsFoundOnceAreWhatFlitesPathsGive) {
  const std::string texts[] = {
      "Hello world, said the man. Is it over? Yes -- not today.",
      "XQZ, BBC and the FBI; it costs $12.50 on 3/4/2006.",
  };
  for (en_line line : {EN_LINE_13, EN_LINE_142})
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      ASSERT_TRUE(Run(text, line));
      std::vector<cst_item*> segments;
      for (cst_item* s = relation_head(utt_relation(utt_, "Segment")); s; s = item_next(s))
        segments.push_back(s);
      ASSERT_GT(segments.size(), 20u);
      for (bool backwards : {false, true}) {
        vs_target_cache cache;
        int vowels = 0;
        for (size_t i = 0; i < segments.size(); ++i) {
          cst_item* s = segments[backwards ? segments.size() - 1 - i : i];
          const vs_target alone = vs_target_of(s);
          EXPECT_EQ(vtest::TargetFields(vs_target_of(s, &cache)), vtest::TargetFields(alone)) << i;
          EXPECT_STREQ(vs_feature_string(s, "n.name", &cache), ffeature_string(s, "n.name")) << i;
          vowels += alone.vowel();
        }
        // The phone set's functions answered: the text has vowels.
        EXPECT_GT(vowels, 5);
        EXPECT_FALSE(cache.functions.empty());
      }
    }
}

// The duration tree is read without a feature set for each segment: the
// model makes as many of Flite's allocations with the voice's tree of
// hundreds of questions as with a tree of one leaf (the ends it sets, the
// stress marks).
TEST_F(EnglishFrontEnd, TheDurationTreeAllocatesNothingForItsQuestions) {
  for (en_line line : {EN_LINE_13, EN_LINE_142}) {
    ASSERT_TRUE(Run("Hello, world. The quick brown fox jumps over the lazy dog, twice! Is it 3:45?", line));
    auto allocations = [&] {
      const long before = flite_allocations.load();
      EXPECT_EQ(en_duration_model(utt_), utt_);
      return flite_allocations.load() - before;
    };
    const long with_voice_tree = allocations();
    OneLeafTree leaf(0.0f);
    feat_set(utt_->features, "dur_cart", cart_val(&leaf.cart));
    const long with_leaf = allocations();
    feat_remove(utt_->features, "dur_cart");
    EXPECT_GT(with_leaf, 40) << "Flite's allocations are counted";
    EXPECT_EQ(with_voice_tree, with_leaf) << line;
  }
}

}  // namespace
