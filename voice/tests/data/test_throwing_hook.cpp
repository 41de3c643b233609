// A voice data module whose utterance hook throws, as outside code loaded
// into the library may: the exception must end at the library's boundary.
#include <stdexcept>

#include "voice_data.h"

extern "C" {
#include <flite/cst_utterance.h>
#include <flite/cst_voice.h>
}

static const v_param_ranges ranges = {{0.5f, 2.0f, 1.0f}, {0.1f, 2.0f, 1.0f}, {0.8f, 1.25f, 1.0f}};
static const v_unit_db unit_db = {"vox_test", 7u, 16000, 0, nullptr};
extern "C" __attribute__((visibility("default")))
const v_voice_data voice_lib = {"Test", "pl", {0, 0, 0}, 16000, &ranges, &unit_db};

extern "C" __attribute__((visibility("default"))) cst_utterance* utt_init(cst_utterance*, cst_voice*) {
  throw std::runtime_error("the hook gave up");
}
