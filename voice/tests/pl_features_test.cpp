// The feature functions the duration trees and unit selection ask by name,
// on utterances the front end built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pl_test_util.h"
#include "voice/polish/pl_ffeatures.h"
#include "voice/polish/pl_phoneset.h"

namespace {

using pltest::Ff;
using pltest::FrontEnd;
using pltest::Items;
using pltest::Name;

// One feature over every syllable, blank-separated.
std::string OverSyllables(cst_utterance* u, const char* path) {
  std::string out;
  bool first = true;
  for (cst_item* s : Items(u, "Syllable")) {
    // The flag, not an empty out, decides on the blank, so empty values keep their place. Three
    // empty marks and two full stops give "   . ."; testing out.empty() would shrink that to ".
    // .".
    out += (first ? "" : " ") + Ff(s, path);
    first = false;
  }
  return out;
}

TEST(PlFeatures, SyllableCountsWithinThePhraseAndTheUtterance) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  // Syllables a-la ma ko-ta, stress 1 0 1 1 0; the last is accented (tone L).
  auto utt = fe.Run("Ala ma kota.");
  // A borrowed pointer: utt owns the utterance and must outlive the use of u.
  cst_utterance* u = utt.get();
  struct Case {
    const char* path;
    const char* values;
  };
  // Counts leave out the syllable itself. For the fourth, ko, ssyl_in is 2 (a and ma), ssyl_from
  // is 1 (back to ma) and ssyl_to is 0, as no stressed syllable follows. With no earlier accent,
  // last_accent counts from the phrase start: 0 1 2 3 4. Toward the accented last syllable asyl_to
  // gives 4 3 2 1 0 but next_accent 3 2 1 0 0. Expected "i2" and "2" are different answers here.
  const Case cases[] = {
      {"stress", "1 0 1 1 0"},
      {"syl_in", "0 1 2 3 4"},
      {"syl_out", "4 3 2 1 0"},
      {"ssyl_in", "0 1 1 2 3"},
      {"ssyl_out", "2 2 1 0 0"},
      {"ssyl_from", "0 1 2 1 1"},
      {"ssyl_to", "2 1 1 0 0"},
      {"accented", "0 0 0 0 1"},
      {"asyl_in", "0 0 0 0 0"},
      {"asyl_out", "1 1 1 1 0"},
      {"asyl_from", "0 0 0 0 0"},
      {"asyl_to", "4 3 2 1 0"},
      {"last_accent", "0 1 2 3 4"},
      {"next_accent", "3 2 1 0 0"},
      {"syl_break", "0 1 1 0 1"},
      {"syl_final", "0 1 1 0 1"},
      {"pos_in_word", "0 1 0 0 1"},
      {"position_type", "initial final single initial final"},
      {"syl_onsetsize", "0 1 1 1 1"},
      {"syl_codasize", "0 0 0 0 0"},
      {"syl_num_phones", "i1 i2 i2 i2 i2"},
      {"sub_phrases", "0 0 0 0 0"},
      {"syl_vowel", "0 0 0 0 0"},  // asked of the Syllable relation's items
      {"R:SylStructure.syl_vowel", "a a a o a"},
      {"R:SylStructure.parent.word_num_syls", "i2 i2 i1 i2 i2"},
      {"R:SylStructure.parent.word_punc", "   . ."},
      {"R:SylStructure.parent.R:Phrase.parent.phrase_num_words", "3 3 3 3 3"},
      {"R:SylStructure.parent.R:Phrase.parent.phrase_num_syls", "5 5 5 5 5"},
      {"R:SylStructure.parent.R:Phrase.parent.num_phrases", "1 1 1 1 1"},
      {"R:SylStructure.parent.pos_in_phrase", "0 0 1 2 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(OverSyllables(u, c.path), c.values) << c.path;
}

TEST(PlFeatures, SegmentQuestions) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  auto utt = fe.Run("kot rzeki");
  auto segs = Items(utt.get(), "Segment");
  // Fatal on purpose, since the table below indexes segs by fixed positions.
  ASSERT_EQ(segs.size(), 9u);  // pau k o t rz e k i pau
  struct Case {
    int seg;
    const char* path;
    const char* value;
  };
  // The onset and coda questions ask about the whole syllable, so k answers 1 for a coda stop
  // because of the t in kot. The vowel itself counts as coda. The pause at 0 belongs to no
  // syllable and gets fallbacks: coda, position 0, break 0. num_digits is the length of the name:
  // 3 for pau, 2 for rz.
  const Case cases[] = {
      {1, "seg_onsetcoda", "onset"}, {2, "seg_onsetcoda", "coda"},
      {3, "seg_onsetcoda", "coda"},  {0, "seg_onsetcoda", "coda"},
      {2, "pos_in_syl", "1"},        {0, "pos_in_syl", "0"},
      {1, "seg_onset_stop", "1"},    {1, "seg_coda_stop", "1"},
      {4, "seg_onset_fric", "1"},    {4, "seg_coda_fric", "0"},
      {4, "seg_onset_stop", "0"},    {3, "seg_onset_nasal", "0"},
      {4, "ph_ctype", "f"},          {4, "ph_cplace", "a"},
      {4, "ph_cvox", "+"},           {2, "ph_vc", "+"},
      {2, "ph_vcar", "o"},           {2, "ph_vheight", "2"},
      {2, "ph_vfront", "3"},         {2, "ph_vrnd", "+"},
      {1, "n.ph_vc", "+"},           {0, "num_digits", "i3"},
      {4, "num_digits", "i2"},       {0, "R:SylStructure.parent.syl_break", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ff(segs[c.seg], c.path), c.value) << c.seg << " " << c.path;
  // The first segment has no earlier end to subtract, so its duration is its own end time.
  EXPECT_NEAR(ffeature_float(segs[0], "segment_duration"), 0.099f, 1e-5);
  EXPECT_NEAR(ffeature_float(segs[2], "segment_duration"),
              item_feat_float(segs[2], "end") - item_feat_float(segs[1], "end"), 1e-5);
  // A segment reaches its syllable through the SylStructure relation; in the Segment relation it
  // has no such parent.
  EXPECT_EQ(Ff(item_as(segs[2], "SylStructure") ? item_parent(item_as(segs[2], "SylStructure")) : nullptr,
               "syl_in"),
            "0");
  // Not in Segment: no duration.
  EXPECT_EQ(Ff(Items(utt.get(), "Word")[0], "segment_duration"), "0");
}

TEST(PlFeatures, AOneConsonantWordIsAllOnsetAndAllCoda) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  auto utt = fe.Run("z domu");
  // The word z is a syllable without a vowel. With nothing to divide onset from coda, its one
  // consonant is counted in both, and the vowel question answers "0".
  cst_item* z = Items(utt.get(), "Syllable")[0];
  EXPECT_EQ(Ff(z, "syl_onsetsize"), "1");
  EXPECT_EQ(Ff(z, "syl_codasize"), "1");
  EXPECT_EQ(Ff(z, "R:SylStructure.syl_vowel"), "0");
  EXPECT_EQ(Ff(z, "position_type"), "single");
}

TEST(PlFeatures, CountsStopAt19) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  std::string word;
  // Gives 25 syllables and 50 letters per word, both well past the limit.
  for (int i = 0; i < 25; ++i) word += "ta";
  auto utt = fe.Run(word + " " + word);
  auto syls = Items(utt.get(), "Syllable");
  ASSERT_EQ(syls.size(), 50u);
  EXPECT_EQ(Ff(syls[0], "R:SylStructure.parent.word_num_syls"), "i19");
  EXPECT_EQ(Ff(syls[0], "syl_out"), "19");
  // Syllable 40 is at 40 - 25 = 15 in the second word, below the limit and so exact; syllable 49
  // would be at 24 and reads 19.
  EXPECT_EQ(Ff(syls[40], "pos_in_word"), "15");
  EXPECT_EQ(Ff(syls[49], "pos_in_word"), "19");
  EXPECT_EQ(Ff(syls[49], "R:SylStructure.parent.R:Phrase.parent.phrase_num_syls"), "19");
  EXPECT_EQ(Ff(Items(utt.get(), "Word")[0], "num_digits"), "i19");
}

TEST(PlFeatures, FunctionWordClasses) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  auto utt = fe.Run("to jest był det kot bo ale kto tego są ma każdemu w z kotem");
  std::string got;
  for (cst_item* w : Items(utt.get(), "Word")) got += (got.empty() ? "" : " ") + Ff(w, "gpos");
  // One class is itself labelled "każdemu", and it is given to the words to and det. The word
  // każdemu in the text is not in it and comes out as content, like any unlisted word.
  EXPECT_EQ(got, "każdemu in md każdemu content in cc wp pps aux aux content to to content");
}

TEST(PlFeatures, PhoneQuestionsFallBackToTheLastPhone) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  const cst_phoneset* set = pl_phoneset(PL_LIRAE);
  EXPECT_EQ(set->num_phones, 37);
  // Unknown phones answer with the features of the last phone, here zi with ctype f and cplace p.
  // Adding a phone at the end or reordering the set changes those answers.
  EXPECT_STREQ(set->phonenames[set->num_phones - 1], "zi");
  for (const char* unknown : {"Sa", "#", "v", "x"}) {
    const cst_val* v = pl_phone_feature(set, unknown, "ctype");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(CST_VAL_STRING(v), "f") << unknown;
    EXPECT_STREQ(CST_VAL_STRING(pl_phone_feature(set, unknown, "cplace")), "p") << unknown;
  }
  // A feature the set lacks gives null, whatever the phone.
  EXPECT_EQ(pl_phone_feature(set, "a", "vlng"), nullptr);
}

TEST(PlFeatures, TorvinHasItsOwnNamesAndStops) {
  cst_features* lirae = new_features();
  cst_features* torvin = new_features();
  pl_ff_register(lirae, PL_LIRAE);
  pl_ff_register(torvin, PL_TORVIN);
  for (const char* name : {"ssyl_from", "ssyl_to", "asyl_from", "asyl_to", "ph_vcar"}) {
    EXPECT_TRUE(feat_present(lirae, name)) << name;
    EXPECT_FALSE(feat_present(torvin, name)) << name;
  }
  for (const char* name : {"ssyls_from", "ssyls_to", "asyls_from", "asyls_to", "ph_vlng"}) {
    EXPECT_FALSE(feat_present(lirae, name)) << name;
    EXPECT_TRUE(feat_present(torvin, name)) << name;
  }
  // Equal totals fit the lists above: five names of one voice are replaced by five others in the
  // second.
  EXPECT_EQ(feat_length(lirae), 51);
  EXPECT_EQ(feat_length(torvin), 51);
  delete_features(lirae);
  delete_features(torvin);

  FrontEnd fe(PL_TORVIN);
  ASSERT_TRUE(fe.ok());
  auto utt = fe.Run("trop");
  auto segs = Items(utt.get(), "Segment");  // pau t r o p pau
  ASSERT_EQ(segs.size(), 6u);
  EXPECT_EQ(Ff(segs[1], "ph_ctype"), "p");
  EXPECT_EQ(Ff(segs[2], "ph_ctype"), "t");
  EXPECT_EQ(Ff(segs[3], "ph_vlng"), "0");         // the set has no such feature
  EXPECT_EQ(Ff(segs[1], "seg_onset_stop"), "0");  // its stops are "p", not "s"
  // The only syllable has no stressed one before it, so the distance is 0.
  EXPECT_EQ(Ff(Items(utt.get(), "Syllable")[0], "ssyls_from"), "0");
}

}  // namespace
