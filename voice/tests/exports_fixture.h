// The library's exports as a host calls them: the staged Voice_Lirae13
// module opened once for a test suite, its exports looked up by name, and a
// voice loaded from a folder through v_load_voice.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "voice_lib.h"

namespace vtest {

class VoiceExportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lib_ = dlopen(VOICE_STAGE_DIR "/Voice_Lirae13.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
  }
  static void TearDownTestSuite() {
    if (lib_) dlclose(lib_);
    lib_ = nullptr;
  }
  template <class Fn>
  static Fn Get(const char* name) {
    return reinterpret_cast<Fn>(dlsym(lib_, name));
  }
  // A voice of the data module in `folder` (the staged voices by default).
  static VoiceHandle* Load(const std::string& folder = VOICE_STAGE_DIR) {
    return Get<v_load_voice_fn>("v_load_voice")(plat::U16(folder).c_str());
  }

  static inline void* lib_ = nullptr;
};

}  // namespace vtest
