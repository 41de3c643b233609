// A voice data module opened as the voice library opens it, with its
// "voice_lib" descriptor, for the tests that inspect a built voice.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "voice_data.h"

namespace vtest {

class DataModuleTest : public ::testing::Test {
 protected:
  explicit DataModuleTest(const char* path) : path_(path) {}
  void SetUp() override {
    module_ = dlopen(path_, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    data_ = static_cast<const v_voice_data*>(dlsym(module_, "voice_lib"));
    ASSERT_NE(data_, nullptr);
  }
  void TearDown() override {
    if (module_) dlclose(module_);
  }

  const char* path_;
  void* module_ = nullptr;
  const v_voice_data* data_ = nullptr;
};

}  // namespace vtest
