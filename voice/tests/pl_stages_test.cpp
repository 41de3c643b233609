// The Polish stages end to end on the loaded voice: tokens and their marks,
// phrases, syllables, tones, cross-word voicing, pauses and durations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pl_test_util.h"
#include "voice/polish/pl_flite.h"

namespace {

using pltest::FrontEnd;
using pltest::Items;
using pltest::Joined;
using pltest::Name;
using pltest::Names;

// Runs whole texts through the loaded Polish voice and reads the tokens, phrases, words, syllables
// and segments back from the finished utterance. Each test builds a FrontEnd and asserts ok()
// first, because the other calls use the voice without checking it. Run sets up a new utterance,
// lets an optional hook change its features, such as the duration tree, and then runs the text
// stages. Segments store end times, so lengths are worked out from neighbours and compared with
// mean and deviation rows of the Lirae or Torvin statistics. Items belong to their utterance,
// which must stay alive while they are read.
float End(const cst_item* seg) { return item_feat_float(seg, "end"); }
// The first segment has no predecessor, so its end time is also its length. The other lengths are
// differences of two floats, which is why they are compared with a tolerance.
float Dur(const cst_item* seg) { return item_prev(seg) ? End(seg) - End(item_prev(seg)) : End(seg); }

// "phrase-name: words" for every phrase.
std::string Phrases(cst_utterance* u) {
  std::string out;
  for (cst_item* p : Items(u, "Phrase")) {
    out += (out.empty() ? "" : " | ") + Name(p) + ":";
    // Words are reached as daughters of their phrase, so the result shows where each phrase was
    // cut, as in "SB: tak | LB: nie".
    for (cst_item* w = item_daughter(p); w; w = item_next(w)) out += " " + Name(w);
  }
  return out;
}

// Gives one entry for each syllable in text order. The strings are copied, so the list can outlive
// the utterance.
std::vector<std::string> Tones(cst_utterance* u) {
  std::vector<std::string> out;
  for (cst_item* s : Items(u, "Syllable")) out.push_back(item_feat_string(s, "endtone"));
  return out;
}

// The table ends with a null pointer. A phone without a row gets row 0, and the result points into
// the table itself.
const dur_stat* Stat(const char* phone, const dur_stat* const* rows = pl_lirae_dur_stats()) {
  for (int i = 0; rows[i]; ++i)
    if (std::string(rows[i]->phone) == phone) return rows[i];
  return rows[0];
}
const dur_stat* TorvinStat(const char* phone) { return Stat(phone, pl_torvin_dur_stats()); }

TEST(PlStages, TheVoiceCarriesTheLanguageSetUp) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  cst_features* f = fe.features();
  const cst_val* set = feat_val(f, "phoneset");
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(static_cast<const cst_phoneset*>(CST_VAL_VOID(set))->name, "lang_pl");
  // The fallback values here and below differ from the expected ones, so a feature that is not set
  // fails the check.
  EXPECT_STREQ(get_param_string(f, "silence", ""), "pau");
  EXPECT_STREQ(get_param_string(f, "text_whitespace", "x"), " \t\n\r");
  // The empty symbol sets exist, so the token stream keeps none of its own.
  EXPECT_STREQ(get_param_string(f, "text_singlecharsymbols", "x"), "");
  EXPECT_STREQ(get_param_string(f, "text_prepunctuation", "x"), "");
  EXPECT_STREQ(get_param_string(f, "text_postpunctuation", "x"), ".,:;!?");
  for (const char* fn : {"textconv_func", "textanalysis_func"}) {
    const cst_val* v = feat_val(f, fn);
    // The value must exist before its type tag can be read, hence the assertion ahead of the
    // comparison.
    ASSERT_NE(v, nullptr) << fn;
    EXPECT_EQ(CST_VAL_TYPE(v), cst_val_type_uttfunc) << fn;
  }
  for (const char* fn : {"pl_lts", "pl_int_accent", "pl_int_tone", "pl_duration"}) {
    const cst_val* v = feat_val(f, fn);
    ASSERT_NE(v, nullptr) << fn;
    EXPECT_EQ(CST_VAL_TYPE(v), cst_val_type_itemfunc) << fn;
  }
}

TEST(PlStages, ASentenceIsOnePhraseFramedByPauses) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  auto utt = fe.Run("Ala ma kota.");
  EXPECT_EQ(Phrases(utt.get()), "LB: ala ma kota");
  auto segs = Items(utt.get(), "Segment");
  ASSERT_EQ(Joined(Names(utt.get(), "Segment")), "pau a l a m a k o t a pau");
  EXPECT_FLOAT_EQ(End(segs.front()), 0.099f);
  EXPECT_NEAR(Dur(segs.back()), 0.4f, 1e-5);  // the last segment: no extra 0.1
  // One tone for each of the five syllables a-la-ma-ko-ta: only the last one, which closes the
  // phrase, carries the fall.
  EXPECT_EQ(Joined(Tones(utt.get())), "NONE NONE NONE NONE L");
  for (cst_item* s : Items(utt.get(), "Syllable")) EXPECT_STREQ(item_feat_string(s, "accent"), "NONE");
  std::string stress;
  for (cst_item* s : Items(utt.get(), "Syllable")) stress += item_feat_string(s, "stress");
  // Stress flags in syllable order: a 1, la 0, ma 1, ko 1, ta 0. A one-syllable word such as "ma"
  // counts as stressed.
  EXPECT_EQ(stress, "10110");
}

TEST(PlStages, ACommaAndAQuestionMarkGiveTheirBreaksTonesAndPauses) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  auto utt = fe.Run("Tak, nie?");
  EXPECT_EQ(Phrases(utt.get()), "SB: tak | LB: nie");
  EXPECT_EQ(Joined(Tones(utt.get())), "L* H");
  auto segs = Items(utt.get(), "Segment");
  ASSERT_EQ(Joined(Names(utt.get(), "Segment")), "pau t a k pau ni e pau");
  // Segment 4 is the pause between the two phrases and segment 7 the closing one; a comma's pause
  // is half as long as the final one here.
  EXPECT_NEAR(Dur(segs[4]), 0.2f, 1e-5);
  EXPECT_NEAR(Dur(segs[7]), 0.4f, 1e-5);
}

TEST(PlStages, PauseLengthsFollowThePauseBreakSetting) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  // This is set on the voice before Run, so that the utterance is set up with it. A pause after a
  // full stop inside the text lasts the base plus 0.1, here 0.75, while the closing pause lasts
  // just the base, 0.65.
  fe.SetFloat("pause_base_len", 0.65f);
  auto utt = fe.Run("Tak. Nie.");
  auto segs = Items(utt.get(), "Segment");
  ASSERT_EQ(Joined(Names(utt.get(), "Segment")), "pau t a k pau ni e pau");
  EXPECT_NEAR(Dur(segs[4]), 0.75f, 1e-5);
  EXPECT_NEAR(Dur(segs[7]), 0.65f, 1e-5);
}

TEST(PlStages, OnlyATokensTrailingPunctuationClosesAPhrase) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  auto utt = fe.Run("a,b c");
  // The comma inside "a,b" is not trailing punctuation, so it is read out as a word and makes no
  // break.
  EXPECT_EQ(Phrases(utt.get()), "LB: a przecinek be ce");
  auto two = fe.Run("raz; dwa: trzy! cztery");
  // A semicolon and a colon give the short break SB, an exclamation mark gives LB, and the last
  // word gets LB even without a mark.
  EXPECT_EQ(Phrases(two.get()), "SB: raz | SB: dwa | LB: trzy | LB: cztery");
}

// Past 64 words without a mark a phrase ends with a short break; a mark on
// the 64th word still gives its own break, and the text's last word ends
// the last phrase as before.
TEST(PlStages, LongStretchesWithoutMarksAreCutIntoPhrasesOf64Words) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  auto words = [](int n, const std::string& last_mark) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::string(i ? " " : "") + "kot";
    return text + last_mark;
  };
  auto sizes = [](cst_utterance* u) {
    std::string out;
    for (cst_item* p : Items(u, "Phrase")) {
      int n = 0;
      for (cst_item* w = item_daughter(p); w; w = item_next(w)) ++n;
      out += (out.empty() ? "" : " ") + Name(p) + std::to_string(n);
    }
    return out;
  };
  // The 64th word is also the last of the text, so the final break LB wins over the short one.
  EXPECT_EQ(sizes(fe.Run(words(64, "")).get()), "LB64");
  EXPECT_EQ(sizes(fe.Run(words(65, "")).get()), "SB64 LB1");
  // The full stop on the 64th word gives LB instead of SB, and the length limit adds no second
  // break after it.
  EXPECT_EQ(sizes(fe.Run(words(64, ". kot")).get()), "LB64 LB1");
  // 130 words split as 64 + 64 + 2, and the question mark closes only the last piece.
  EXPECT_EQ(sizes(fe.Run(words(130, "?")).get()), "SB64 SB64 LB2");
}

// A word longer than any real one is read as pieces of 64 letters.
TEST(PlStages, OverlongWordsAreReadInPiecesOf64Letters) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  std::string word;
  while (word.size() < 150) word += "konstantynopolita";
  // Nine copies of the 17-letter string make 153 letters, cut back here to 150, so the pieces hold
  // 64, 64 and 22 letters.
  word.resize(150);
  auto utt = fe.Run(word + " dom");
  EXPECT_EQ(Names(utt.get(), "Word"),
            (std::vector<std::string>{word.substr(0, 64), word.substr(64, 64), word.substr(128), "dom"}));
  // The pieces are separate words of one token: the cut comes after tokenizing and leaves the
  // token count at two.
  EXPECT_EQ(Items(utt.get(), "Token").size(), 2u);
}

// The end of a word takes its voicing from the next word's start: "przez" keeps z before "rzekę"
// and "ala" but ends in s before "kota". A full stop puts a pause between the words, and the z
// turns to s as it does at the end of a text.
TEST(PlStages, VoicingCrossesWordsOnlyInsideAPhrase) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  struct Case {
    const char* text;
    const char* segments;
  };
  const Case cases[] = {
      {"przez rzekę", "pau p sz e z rz e k e pau"}, {"przez. rzekę", "pau p sz e s pau rz e k e pau"},
      {"przez kota", "pau p sz e s k o t a pau"},   {"przez ala", "pau p sz e z a l a pau"},
      {"staw jest", "pau s t a w j e s t pau"},     {"staw kota", "pau s t a f k o t a pau"},
      {"las jest", "pau l a s j e s t pau"},  // "s" of a word not ending in "z" stays
  };
  // The utterance is a temporary that is deleted at the end of this statement; Names has copied
  // the strings by then.
  for (const Case& c : cases) EXPECT_EQ(Joined(Names(fe.Run(c.text).get(), "Segment")), c.segments) << c.text;
}

TEST(PlStages, EmptyOrBlankTextIsOneShortPause) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  for (const char* text : {"", "   \n\t", "\xAA"}) {
    // The texts go in as raw bytes, without the UTF-8 conversion, which the last input needs
    // because it is not valid UTF-8.
    auto utt = fe.Run(text, true);
    auto segs = Items(utt.get(), "Segment");
    ASSERT_EQ(segs.size(), 1u) << text;
    EXPECT_EQ(Name(segs[0]), "pau");
    EXPECT_FLOAT_EQ(End(segs[0]), 0.099f);
  }
}

TEST(PlStages, TokensCarryTheirMarksPositions) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  struct Case {
    const char* text;
    std::vector<int> positions;
  };
  // A position is one more than the zero-based index of the character after the token and its
  // marks. In "Ala ma kota." the blank after "Ala" has index 3, giving 4, and the text ends at
  // index 12, giving 13.
  const Case cases[] = {
      {"Ala ma kota.", {4, 7, 13}},  // the last token ends the text: one past it
      {"Ala ma ", {4, 7}},
      {"  Tak, nie?", {7, 12}},  // leading white space loses no word
      {"x\n\ny z", {2, 5, 7}},
  };
  for (const Case& c : cases) {
    auto utt = fe.Run(c.text);
    std::vector<int> got;
    for (cst_item* t : Items(utt.get(), "Token")) got.push_back(item_feat_int(t, "file_pos"));
    EXPECT_EQ(got, c.positions) << c.text;
  }
  auto utt = fe.Run("(Tak), nie?");
  auto tokens = Items(utt.get(), "Token");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(Name(tokens[0]), "(Tak)");  // brackets stay inside the name
  EXPECT_STREQ(item_feat_string(tokens[0], "punc"), ",");
  // A token's white space is what stood before it, here the blank between "(Tak)," and "nie?".
  EXPECT_STREQ(item_feat_string(tokens[1], "whitespace"), " ");
  EXPECT_STREQ(item_feat_string(tokens[1], "prepunctuation"), "");
}

TEST(PlStages, PhoneDurationsComeFromTheTreeAndTheStatistics) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  // The library's own tree is neutral: every phone lasts its mean.
  auto plain = fe.Run("kot", false, [](cst_utterance* u) {
    // The hook runs after the set-up, so this tree replaces the one the voice has put into the
    // utterance.
    feat_set(u->features, "dur_cart", cart_val(const_cast<cst_cart*>(pl_neutral_dur_cart())));
  });
  auto segs = Items(plain.get(), "Segment");
  ASSERT_EQ(Joined(Names(plain.get(), "Segment")), "pau k o t pau");
  EXPECT_NEAR(Dur(segs[1]), Stat("k")->mean, 1e-5);
  EXPECT_NEAR(Dur(segs[2]), Stat("o")->mean, 1e-5);

  // A voice's tree: z = 1 before a pause, else 0; and a token stretched by 2.
  static const char* const feats[] = {"n.name", nullptr};
  cst_val* pau = string_val("pau");
  cst_val* one = float_val(1.0f);
  cst_val* zero = float_val(0.0f);
  // Node 0 asks whether the next segment is "pau". A yes goes on to the following node, the leaf
  // with 1; a no jumps to node 2, the leaf with 0. A phone then lasts its mean plus that number
  // times its deviation.
  const cst_cart_node nodes[] = {
      {0, CST_CART_OP_IS, 2, pau}, {255, CST_CART_OP_LEAF, 0, one}, {255, CST_CART_OP_LEAF, 0, zero}};
  // The tree is handed over by address, so it and its three values must stay in place until the
  // stages have run.
  cst_cart cart{nodes, feats};
  auto utt =
      fe.Run("kot kot", false, [&](cst_utterance* u) { feat_set(u->features, "dur_cart", cart_val(&cart)); });
  segs = Items(utt.get(), "Segment");
  ASSERT_EQ(Joined(Names(utt.get(), "Segment")), "pau k o t k o t pau");
  // The first "t" is followed by "k" and keeps its mean; the second stands before the closing
  // pause and gains one full deviation.
  EXPECT_NEAR(Dur(segs[3]), Stat("t")->mean, 1e-5);
  EXPECT_NEAR(Dur(segs[6]), Stat("t")->mean + Stat("t")->stddev, 1e-5);

  // local_duration_stretch scales a token's phones (set here between stages).
  auto stretched = fe.Run("kot kot", false, [](cst_utterance* u) {
    feat_set(u->features, "dur_cart", cart_val(const_cast<cst_cart*>(pl_neutral_dur_cart())));
    feat_set(u->features, "duration_model_func", uttfunc_val([](cst_utterance* v) {
               item_set_float(relation_tail(utt_relation(v, "Token")), "local_duration_stretch", 2.0f);
               return pl_duration_model(v);
             }));
  });
  segs = Items(stretched.get(), "Segment");
  EXPECT_NEAR(Dur(segs[1]), Stat("k")->mean, 1e-5);
  // Only the last token was stretched, so the second "kot" doubles while the first keeps its
  // means.
  EXPECT_NEAR(Dur(segs[4]), 2 * Stat("k")->mean, 1e-5);
  delete_val(pau);
  delete_val(one);
  delete_val(zero);
}

TEST(PlStages, PlDurationAppliesItsContextRules) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  auto utt = fe.Run("kot piasek");
  auto segs = Items(utt.get(), "Segment");
  ASSERT_EQ(Joined(Names(utt.get(), "Segment")), "pau k o t p j a s e k pau");
  // pl_duration returns a value that the caller must delete, so the number is read out first.
  auto dur = [](cst_item* s) {
    cst_val* v = pl_duration(s);
    float f = val_float(v);
    delete_val(v);
    return f;
  };
  const dur_stat* k = Stat("k");
  const dur_stat* o = Stat("o");
  const dur_stat* j = Stat("j");
  const dur_stat* e = Stat("e");
  // Each rule here gives 1.5 times the mean plus a multiple of the deviation, and the multiple
  // depends on the phone's place: the same "k" gets 0.3 after a pause and 1.0 before one.
  EXPECT_NEAR(dur(segs[1]), 1.5f * k->mean + 0.3f * k->stddev, 1e-5);  // after the pause
  EXPECT_NEAR(dur(segs[2]), 1.5f * o->mean + 0.4f * o->stddev, 1e-5);  // stressed vowel
  EXPECT_NEAR(dur(segs[5]), 1.5f * j->mean - 0.4f * j->stddev, 1e-5);  // stressed glide before a vowel
  EXPECT_NEAR(dur(segs[8]), 1.5f * e->mean - 0.1f * e->stddev, 1e-5);  // unstressed vowel
  EXPECT_NEAR(dur(segs[9]), 1.5f * k->mean + 1.0f * k->stddev, 1e-5);  // before the pause
  struct PauCase {
    const char* length;
    float seconds;
  };
  // A pause takes its seconds from its "length" feature and not from the statistics; a name
  // outside the known four gives 0.1.
  for (const PauCase& c : {PauCase{"ultra_short", 0.001f}, PauCase{"short", 0.05f}, PauCase{"medium", 0.15f},
                           PauCase{"long", 0.2f}, PauCase{"other", 0.1f}}) {
    item_set_string(segs[0], "length", c.length);
    EXPECT_NEAR(dur(segs[0]), c.seconds, 1e-6) << c.length;
  }
  // A "medium_pau" feature on the utterance takes the place of the built-in 0.15. The pause must
  // be set to "medium" again because the loop left it at "other".
  feat_set_float(utt->features, "medium_pau", 0.3f);
  item_set_string(segs[0], "length", "medium");
  EXPECT_NEAR(dur(segs[0]), 0.3f, 1e-6);
}

TEST(PlStages, TheStagedVoiceLengthensPhraseEnds) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  // Its hook's tree: z = 1 before a pause, 0.5 in a phrase-final syllable.
  auto utt = fe.Run("kot kot");
  auto segs = Items(utt.get(), "Segment");
  ASSERT_EQ(Joined(Names(utt.get(), "Segment")), "pau k o t k o t pau");
  EXPECT_NEAR(Dur(segs[1]), Stat("k")->mean, 1e-5);
  EXPECT_NEAR(Dur(segs[3]), Stat("t")->mean, 1e-5);
  // "kot" has one syllable, so the whole second word is phrase-final and its "k" gets half a
  // deviation. Its "t" also stands before the pause, and there the pause rule decides, giving a
  // full deviation.
  EXPECT_NEAR(Dur(segs[4]), Stat("k")->mean + 0.5f * Stat("k")->stddev, 1e-5);
  EXPECT_NEAR(Dur(segs[6]), Stat("t")->mean + Stat("t")->stddev, 1e-5);
}

TEST(PlStages, TorvinLetterUnitsArePhrasesOfTheirOwn) {
  FrontEnd fe(PL_TORVIN);
  ASSERT_TRUE(fe.ok());
  auto utt = fe.Run("kot b c dom", false, [](cst_utterance* u) {
    feat_set(u->features, "dur_cart", cart_val(const_cast<cst_cart*>(pl_neutral_dur_cart())));
  });
  // A letter unit also closes the phrase before it, so "kot" ends with SSB although no mark
  // follows it.
  EXPECT_EQ(Phrases(utt.get()), "SSB: kot | SSB: Sb | SSB: Sc | LB: dom");
  auto segs = Items(utt.get(), "Segment");
  ASSERT_EQ(Joined(Names(utt.get(), "Segment")), "pau k o t pau Sb pau Sc pau d o m pau");
  EXPECT_NEAR(Dur(segs[4]), 0.1f, 1e-5);
  // A letter unit is outside the statistics: it takes the first row, Torvin's
  // own "pau" row.
  EXPECT_NEAR(Dur(segs[5]), 0.163f, 1e-5);
}

// The Torvin voice's statistics: 37 rows in Lirae's phone order, its own
// "pau" row first; the stages, the item function "pl_duration" and an
// utterance that lost its "dur_stats" all read Torvin's rows, never Lirae's.
TEST(PlStages, TorvinPhonesTakeTheirLengthsFromTorvinsOwnStatistics) {
  const dur_stat* const* torvin = pl_torvin_dur_stats();
  const dur_stat* const* lirae = pl_lirae_dur_stats();
  int rows = 0;
  for (; torvin[rows]; ++rows) {
    // Stops the test before a null Lirae row could be read, should that table be the shorter one.
    ASSERT_NE(lirae[rows], nullptr);
    EXPECT_STREQ(torvin[rows]->phone, lirae[rows]->phone);
  }
  EXPECT_EQ(rows, 37);
  EXPECT_STREQ(torvin[0]->phone, "pau");
  EXPECT_FLOAT_EQ(torvin[0]->mean, 0.163f);
  EXPECT_FLOAT_EQ(torvin[0]->stddev, 0.094f);
  // The two tables must differ for these phones, or the length checks below could not tell which
  // one was read.
  EXPECT_NE(TorvinStat("o")->mean, Stat("o")->mean);
  EXPECT_NE(TorvinStat("k")->mean, Stat("k")->mean);

  FrontEnd fe(PL_TORVIN);
  ASSERT_TRUE(fe.ok());
  const dur_stat* const* set = nullptr;
  auto neutral = [&](bool keep_stats) {
    // The inner function copies keep_stats, because the outer call has returned by the time Run
    // uses it, but it writes to the test's own "set" by reference.
    return [&, keep_stats](cst_utterance* u) {
      feat_set(u->features, "dur_cart", cart_val(const_cast<cst_cart*>(pl_neutral_dur_cart())));
      // The table's address is noted before the feature may be removed, so both passes can check
      // what the set-up handed over.
      const cst_val* v = feat_val(u->features, "dur_stats");
      set = v ? static_cast<const dur_stat* const*>(CST_VAL_VOID(v)) : nullptr;
      if (!keep_stats) feat_remove(u->features, "dur_stats");
    };
  };
  for (bool keep_stats : {true, false}) {
    SCOPED_TRACE(keep_stats ? "the voice's statistics" : "no statistics in the utterance");
    auto utt = fe.Run("kot", false, neutral(keep_stats));
    EXPECT_EQ(set, torvin) << "the language set-up hands over Torvin's table";
    auto segs = Items(utt.get(), "Segment");
    ASSERT_EQ(Joined(Names(utt.get(), "Segment")), "pau k o t pau");
    // In the second pass the utterance has no "dur_stats", yet the same Torvin means must come
    // out.
    EXPECT_NEAR(Dur(segs[1]), TorvinStat("k")->mean, 1e-6);
    EXPECT_NEAR(Dur(segs[2]), TorvinStat("o")->mean, 1e-6);
    EXPECT_NEAR(Dur(segs[3]), TorvinStat("t")->mean, 1e-6);
    // The item function: after the pause 1.5 mean + 0.3 deviation.
    cst_val* d = pl_duration(segs[1]);
    EXPECT_NEAR(val_float(d), 1.5f * TorvinStat("k")->mean + 0.3f * TorvinStat("k")->stddev, 1e-6);
    delete_val(d);
  }
}

// The Torvin libraries' own voice data: its hook gives Torvin's tree (z of
// its recordings: -0.333 inside a phrase, 0.095 in a phrase-final syllable,
// 0.635 before a pause) over Torvin's statistics.
TEST(PlStages, TheStagedTorvinVoiceUsesItsOwnTreeAndStatistics) {
  FrontEnd fe(&kVBuildTorvin13);
  ASSERT_TRUE(fe.ok());
  auto utt = fe.Run("kot kot");
  auto segs = Items(utt.get(), "Segment");
  ASSERT_EQ(Joined(Names(utt.get(), "Segment")), "pau k o t k o t pau");
  // The length in seconds is the mean plus z deviations, with both numbers taken from Torvin's row
  // for the phone.
  auto expected = [](const char* phone, float z) {
    return TorvinStat(phone)->mean + z * TorvinStat(phone)->stddev;
  };
  EXPECT_NEAR(Dur(segs[1]), expected("k", -0.333f), 1e-5);
  EXPECT_NEAR(Dur(segs[2]), expected("o", -0.333f), 1e-5);
  EXPECT_NEAR(Dur(segs[4]), expected("k", 0.095f), 1e-5);
  EXPECT_NEAR(Dur(segs[6]), expected("t", 0.635f), 1e-5);
  // A letter unit takes Torvin's "pau" row, lengthened before its pause.
  auto letter = fe.Run("b");
  segs = Items(letter.get(), "Segment");
  ASSERT_EQ(Joined(Names(letter.get(), "Segment")), "pau Sb pau");
  // The unit stands before the closing pause, so z is 0.635 and the length comes to about 0.223
  // seconds.
  EXPECT_NEAR(Dur(segs[1]), 0.163f + 0.635f * 0.094f, 1e-5);
}

}  // namespace
