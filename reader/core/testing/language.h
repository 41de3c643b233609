// Language packs in the reader's tests: a staged pack serving the strings
// for one scope, and an offscreen application whose strings a staged pack
// serves for a whole test program.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "reader/core/language.h"
#include "reader/core/language_pack.h"
// The offscreen application below is there for test programs that link the
// toolkit's widgets.
#if __has_include(<QApplication>)
#include "platform/testing/offscreen_qt.h"
#endif

namespace reader::test {

// Makes the pack `name` of the folder `packs` the current one while it
// lives; the one before comes back when it goes. A pack that does not open
// fails the test.
class ScopedLanguage {
 public:
  ScopedLanguage(const std::string& packs, const std::string& name) : before_(CurrentLanguagePack()) {
    std::string error;
    pack_ = LanguagePack::Open(packs, name, &error);
    EXPECT_TRUE(pack_) << name << ": " << error;
    if (pack_) SetCurrentLanguagePack(pack_.get());
  }
  ~ScopedLanguage() { SetCurrentLanguagePack(before_); }
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

  bool ok() const { return pack_ != nullptr; }

 private:
  const LanguagePack* before_;
  std::unique_ptr<LanguagePack> pack_;
};

#if __has_include(<QApplication>)
// plat::test::OffscreenQtEnvironment with the pack `name` of the folder
// `packs` as the current language pack from the application's start to its
// end. Register it once per test program:
//   [[maybe_unused]] auto* const kQt = testing::AddGlobalTestEnvironment(
//       new reader::test::LanguageQtEnvironment("my_tests", LECTAVO_STAGE_LANG));
class LanguageQtEnvironment : public plat::test::OffscreenQtEnvironment {
 public:
  LanguageQtEnvironment(const char* programName, std::string packs, std::string name = "english")
      : OffscreenQtEnvironment(programName), packs_(std::move(packs)), name_(std::move(name)) {}
  void SetUp() override {
    OffscreenQtEnvironment::SetUp();
    std::string error;
    pack_ = LanguagePack::Open(packs_, name_, &error);
    ASSERT_TRUE(pack_) << name_ << ": " << error;
    SetCurrentLanguagePack(pack_.get());
  }
  void TearDown() override {
    SetCurrentLanguagePack(nullptr);
    pack_.reset();
    OffscreenQtEnvironment::TearDown();
  }

 private:
  std::string packs_, name_;
  std::unique_ptr<LanguagePack> pack_;
};

#endif  // __has_include(<QApplication>)

}  // namespace reader::test
