// The text stage list: utterance functions take precedence over the
// defaults, the two stages without a default are skipped, and a stage that
// returns no utterance stops the list.
#include <gtest/gtest.h>

#include <string>

#include "voice/v_stages.h"

namespace {

// Each stage appends its letter to the utterance feature "trace".
template <char Letter>
cst_utterance* Mark(cst_utterance* u) {
  std::string trace = get_param_string(u->features, "trace", "");
  feat_set_string(u->features, "trace", (trace + Letter).c_str());
  return u;
}
cst_utterance* Stop(cst_utterance*) { return nullptr; }

const cst_uttfunc kDefaults[VV_STAGE_COUNT] = {Mark<'t'>, Mark<'c'>, Mark<'a'>, Mark<'p'>,
                                               Mark<'l'>, Mark<'s'>, Mark<'i'>, Mark<'d'>};

std::string RunStages(void (*setup)(cst_utterance*), bool* stopped = nullptr) {
  cst_utterance* u = new_utterance();
  setup(u);
  cst_utterance* result = vv_run_stages(u, kDefaults);
  if (stopped) *stopped = result == nullptr;
  std::string trace = get_param_string(u->features, "trace", "");
  delete_utterance(u);
  return trace;
}

TEST(Stages, DefaultsRunInOrderWithoutTheTwoThatHaveNone) {
  EXPECT_EQ(RunStages([](cst_utterance*) {}), "tplsid");
}

TEST(Stages, UtteranceFunctionsReplaceDefaultsAndFillTheEmptyStages) {
  EXPECT_EQ(RunStages([](cst_utterance* u) {
              feat_set(u->features, "textconv_func", uttfunc_val(Mark<'C'>));
              feat_set(u->features, "textanalysis_func", uttfunc_val(Mark<'A'>));
              feat_set(u->features, "intonation_func", uttfunc_val(Mark<'I'>));
              // Not a function: the default runs instead.
              feat_set_int(u->features, "phrasing_func", 3);
            }),
            "tCAplsId");
}

TEST(Stages, AStageWithoutResultStopsTheList) {
  bool stopped = false;
  EXPECT_EQ(RunStages([](cst_utterance* u) { feat_set(u->features, "phrasing_func", uttfunc_val(Stop)); },
                      &stopped),
            "t");
  EXPECT_TRUE(stopped);
}

}  // namespace
