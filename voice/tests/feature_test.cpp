// The voice's tree reader against Flite's interpreter: the same answer for
// every segment of English and Polish texts spoken by the real voices, with
// the voices' own duration trees and with one-question trees that ask every
// kind of move and every operator; each path of a tree is parsed once.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "voice/v_build.h"
#include "voice/v_feature.h"
#include "voice/v_streamer.h"
#include "voice/v_voice.h"

namespace {

struct SpokenBuild {
  const char* name;
  const v_build* build;
  std::vector<const char*> texts;
};

void PrintTo(const SpokenBuild& b, std::ostream* os) { *os << b.name; }

const std::vector<const char*> kEnglishTexts = {
    "Hello, world. The quick brown fox jumps over the lazy dog!",
    "Is it 3:45 already? Dr. Smith's patients waited in the hall, reading old magazines.",
    "Strengths, rhythms and twelfths: unusual clusters; then a pause -- and a whisper.",
};
const std::vector<const char*> kPolishTexts = {
    "Ala ma kota, a kot ma Al\xea"
    ". Czy pami\xea"
    "tasz, co by\xb3"
    "o wczoraj?",
    "W Szczebrzeszynie chrz\xb1"
    "szcz brzmi w trzcinie; 12 os\xf3"
    "b przysz\xb3"
    "o o 7:30.",
    "Pi\xea"
    "knie! Zdanie bez akcentu na ko\xf1"
    "cu i d\xb3"
    "ugie s\xb3"
    "owo konstantynopolita\xf1"
    "czykowianeczka.",
};

// A tree of one question: node 0 asks, node 1 is the answer "yes", node 2
// the answer "no".
struct OneQuestion {
  OneQuestion(const char* path, unsigned char op, cst_val* value) : value(value), feats{path, nullptr} {
    nodes[0] = {0, op, 2, value};
    nodes[1] = {255, CST_CART_OP_LEAF, 0, yes};
    nodes[2] = {255, CST_CART_OP_LEAF, 0, no};
  }
  ~OneQuestion() {
    delete_val(value);
    delete_val(yes);
    delete_val(no);
  }
  cst_val* value;
  cst_val* yes = string_val("yes");
  cst_val* no = string_val("no");
  cst_cart_node nodes[3];
  const char* feats[2];
  cst_cart cart{nodes, feats};
};

cst_val* List(std::initializer_list<const char*> names) {
  cst_val* out = nullptr;
  for (const char* n : names) out = cons_val(string_val(n), out);
  return out;
}

// Every move ffeature knows, an item feature, feature functions of the
// voice, a feature no item has, numbers compared both ways, lists and a
// pattern of Flite's table.
std::vector<std::unique_ptr<OneQuestion>> Questions() {
  std::vector<std::unique_ptr<OneQuestion>> q;
  auto add = [&](const char* path, unsigned char op, cst_val* value) {
    q.push_back(std::make_unique<OneQuestion>(path, op, value));
  };
  add("name", CST_CART_OP_IS, string_val("a"));
  add("p.name", CST_CART_OP_IS, string_val("pau"));
  add("n.name", CST_CART_OP_IN, List({"t", "d", "n", "s"}));
  add("pp.name", CST_CART_OP_IN, List({"pau", "a", "e"}));
  add("nn.name", CST_CART_OP_IS, string_val("pau"));
  add("ph_vc", CST_CART_OP_IS, string_val("+"));
  add("p.ph_ctype", CST_CART_OP_IS, string_val("s"));
  add("seg_onsetcoda", CST_CART_OP_IS, string_val("coda"));
  add("R:SylStructure.parent.stress", CST_CART_OP_IS, string_val("1"));
  add("R:SylStructure.parent.syl_numphones", CST_CART_OP_GREATER, float_val(2.5f));
  add("R:SylStructure.parent.R:Syllable.n.syl_numphones", CST_CART_OP_LESS, float_val(2.5f));
  add("R:SylStructure.parent.daughter.name", CST_CART_OP_IS, string_val("s"));
  add("R:SylStructure.parent.daughter1.ph_vc", CST_CART_OP_IS, string_val("-"));
  add("R:SylStructure.parent.daughtern.ph_vc", CST_CART_OP_IS, string_val("+"));
  add("R:SylStructure.parent.parent.R:Word.first.name", CST_CART_OP_MATCHES, int_val(1));
  add("R:SylStructure.parent.parent.R:Word.last.name", CST_CART_OP_IS, string_val("the"));
  add("R:SylStructure.parent.parent.R:Phrase.parent.name", CST_CART_OP_IS, string_val("BB"));
  add("R:SylStructure.parent.parent.pos_in_phrase", CST_CART_OP_LESS, float_val(1.5f));
  add("R:SylStructure.parent.no_such_feature", CST_CART_OP_IS, string_val("0"));
  add("pos_in_syl", CST_CART_OP_GREATER, float_val(0.5f));
  add("n.n.n.n.n.n.n.n.n.n.n.n.name", CST_CART_OP_IS, string_val("0"));
  add("first.name", CST_CART_OP_IS, string_val("pau"));
  add("last.p.name", CST_CART_OP_IS, string_val("pau"));
  return q;
}

class TreeReaderTest : public ::testing::TestWithParam<SpokenBuild> {};

TEST_P(TreeReaderTest, GivesFlitesAnswerForEverySegmentOfTheVoicesTexts) {
  VoiceHandle* voice = vv_load(VOICE_STAGE_DIR, GetParam().build->data_module, GetParam().build);
  ASSERT_NE(voice, nullptr);
  const auto questions = Questions();
  for (const char* text : GetParam().texts) {
    SpeechStream* stream = vst_start(voice, text, -1.0f);
    ASSERT_NE(stream, nullptr) << text;
    cst_utterance* utt = stream->utt;
    const cst_val* tree_val = feat_val(utt->features, "dur_cart");
    ASSERT_NE(tree_val, nullptr);
    const cst_cart* voice_tree = val_cart(tree_val);
    vf_tree_reader reader(voice_tree);
    std::vector<std::unique_ptr<vf_tree_reader>> readers;
    for (const auto& q : questions) readers.push_back(std::make_unique<vf_tree_reader>(&q->cart));
    int segments = 0, yes = 0;
    std::set<const cst_val*> answers;
    for (cst_item* s = relation_head(utt_relation(utt, "Segment")); s; s = item_next(s), ++segments) {
      const cst_val* flite = cart_interpret(s, voice_tree);
      EXPECT_EQ(reader.interpret(s), flite) << text << ", segment " << segments;
      answers.insert(flite);
      for (size_t i = 0; i < questions.size(); ++i) {
        const cst_val* expected = cart_interpret(s, &questions[i]->cart);
        EXPECT_EQ(readers[i]->interpret(s), expected)
            << text << ", segment " << segments << ", " << questions[i]->feats[0];
        yes += expected == questions[i]->yes;
      }
    }
    EXPECT_GT(segments, 20) << text;
    // The texts reach several leaves of the voice's tree, and the questions
    // are answered both ways.
    EXPECT_GT(answers.size(), 2u) << text;
    EXPECT_GT(yes, segments) << text;
    EXPECT_LT(yes, segments * static_cast<int>(questions.size()) - segments) << text;
    // Every path is parsed once however many segments ask it, and its
    // function found once in the one utterance's table.
    EXPECT_GT(reader.paths_parsed(), 1u);
    EXPECT_LE(reader.paths_parsed(), 256u);
    EXPECT_LE(reader.function_lookups(), reader.paths_parsed());
    for (const auto& r : readers) {
      EXPECT_EQ(r->paths_parsed(), 1u);
      EXPECT_LE(r->function_lookups(), 1u);
    }
    vst_stop(stream);
  }
  vv_unload(voice);
}

INSTANTIATE_TEST_SUITE_P(Voices, TreeReaderTest,
                         ::testing::Values(SpokenBuild{"Sorelle13", &kVBuildSorelle13, kEnglishTexts},
                                           SpokenBuild{"Sorelle", &kVBuildSorelle, kEnglishTexts},
                                           SpokenBuild{"Lirae13", &kVBuildLirae13, kPolishTexts},
                                           SpokenBuild{"Torvin", &kVBuildTorvin, kPolishTexts}),
                         [](const ::testing::TestParamInfo<SpokenBuild>& info) { return info.param.name; });

// Paths as ffeature reads them: the moves, and the relation of an "R" move;
// a move it does not know, or a relation without a name after it, is left
// to ffeature.
TEST(FeaturePath, IsReadAsFfeatureReadsIt) {
  vf_path p;
  ASSERT_TRUE(vf_parse("R:SylStructure.parent.parent.R:Phrase.parent.name", &p));
  EXPECT_EQ(p.count, 5);
  EXPECT_STREQ(vf_name(p), "name");
  EXPECT_STREQ(p.text + p.relations[0], "SylStructure");
  EXPECT_STREQ(p.text + p.relations[3], "Phrase");
  ASSERT_TRUE(vf_parse("stress", &p));
  EXPECT_EQ(p.count, 0);
  EXPECT_STREQ(vf_name(p), "stress");
  EXPECT_TRUE(vf_parse("first.last.daughter1.daughtern.nn.pp.n.p.daughter.name", &p));
  EXPECT_EQ(p.count, 9);
  for (const char* unknown : {"x.name", "p..name", "R:Segment", ".name", "n.R:Word"})
    EXPECT_FALSE(vf_parse(unknown, &p)) << unknown;
}

}  // namespace
