// The Polish front end under test: the staged voice loaded as the library
// loads it, and readers of the utterance it leaves.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "voice/polish/pl_stages.h"
#include "voice/polish/pl_text.h"
#include "voice/v_build.h"
#include "voice/v_stages.h"
#include "voice/v_voice.h"

namespace pltest {

struct UttDeleter {
  void operator()(cst_utterance* u) const {
    vv_release_utterance(u);
    delete_utterance(u);
  }
};
using Utt = std::unique_ptr<cst_utterance, UttDeleter>;

class FrontEnd {
 public:
  explicit FrontEnd(pl_variant variant = PL_LIRAE) {
    voice_ = vv_load(VOICE_STAGE_DIR, V_BUILD_DATA_MODULE);
    if (voice_ && variant == PL_TORVIN) {
      // A fresh function table, as a Torvin voice registers only its own names.
      delete_features(voice_->voice->ffunctions);
      voice_->voice->ffunctions = new_features();
      pl_lang_init(voice_->voice, PL_TORVIN);
      feat_set_int(voice_->voice->features, "super_spelling", 1);
    }
  }
  // A build's own voice as its library loads it: its data module and front
  // end set-up (for example kVBuildTorvin13 with the Torvin voice data).
  explicit FrontEnd(const v_build* build) { voice_ = vv_load(VOICE_STAGE_DIR, build->data_module, build); }
  ~FrontEnd() { vv_unload(voice_); }
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  bool ok() const { return voice_ != nullptr; }
  cst_features* features() { return voice_->voice->features; }
  void Set(const char* name, int value) { feat_set_int(features(), name, value); }
  void SetFloat(const char* name, float value) { feat_set_float(features(), name, value); }

  // Runs every text stage over `text` (UTF-8 with Polish letters, or raw
  // ISO-8859-2 bytes when `iso` is set).
  // `prepare` runs after the set-up, before the stages (as a voice's own
  // utterance hook would).
  Utt Run(const std::string& text, bool iso = false,
          const std::function<void(cst_utterance*)>& prepare = {}) {
    Utt utt(new_utterance());
    EXPECT_EQ(vv_setup_utterance(voice_, utt.get()), 0);
    if (prepare) prepare(utt.get());
    std::string input = iso ? text : pl_iso(text);
    feat_set_string(utt->features, "input_text", input.c_str());
    EXPECT_EQ(vv_text_stages(utt.get()), utt.get());
    return utt;
  }

 private:
  VoiceHandle* voice_ = nullptr;
};

inline std::string Name(const cst_item* i) {
  const cst_val* v = i ? item_feat(i, "name") : nullptr;
  return v && CST_VAL_TYPE(v) == CST_VAL_TYPE_STRING ? pl_utf8(CST_VAL_STRING(v)) : std::string();
}

inline std::vector<cst_item*> Items(cst_utterance* u, const char* relation) {
  std::vector<cst_item*> out;
  cst_relation* r = utt_relation(u, relation);
  for (cst_item* i = r ? relation_head(r) : nullptr; i; i = item_next(i)) out.push_back(i);
  return out;
}

inline std::vector<std::string> Names(cst_utterance* u, const char* relation) {
  std::vector<std::string> out;
  for (cst_item* i : Items(u, relation)) out.push_back(Name(i));
  return out;
}

// The words as one line, blank-separated.
inline std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// A feature path's value as text (counts are integers or strings).
inline std::string Ff(const cst_item* item, const char* path) {
  const cst_val* v = ffeature(item, path);
  if (!v) return "(none)";
  if (CST_VAL_TYPE(v) == CST_VAL_TYPE_INT) return "i" + std::to_string(CST_VAL_INT(v));
  if (CST_VAL_TYPE(v) == CST_VAL_TYPE_FLOAT) return std::to_string(CST_VAL_FLOAT(v));
  if (CST_VAL_TYPE(v) == CST_VAL_TYPE_STRING) return pl_utf8(CST_VAL_STRING(v));
  return "(other)";
}

}  // namespace pltest
