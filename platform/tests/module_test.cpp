#include "platform/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/testing/scratch.h"
#include "platform/text.h"

using namespace plat;

namespace {

// Files go to a folder of this test process's own.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
  static plat::test::ScratchFolder scratch;
  const std::string path = scratch / name;
  plat::test::WriteFileBytes(path, bytes);
  return path;
}

}  // namespace

TEST(FileVersion, ReadsTheBlockWithoutLoadingTheModule) {
  std::string error;
  auto info = GetFileVersion(TESTMOD_VERSIONED, &error);
  ASSERT_TRUE(info) << error;
  EXPECT_EQ(info->fixed, (std::array<int, 4>{1, 4, 1, 1}));
  ASSERT_EQ(info->translations.size(), 2u);
  EXPECT_EQ(info->translations[0], (std::pair<uint16_t, uint16_t>{0x415, 0x4e2}));
  EXPECT_EQ(info->translations[1], (std::pair<uint16_t, uint16_t>{0x409, 0x4b0}));
  ASSERT_NE(info->Find("FileVersion"), nullptr);
  EXPECT_EQ(*info->Find("FileVersion"), u"1, 4, 1, 1");
  EXPECT_EQ(*info->Find("ProductName"), u"Lectavo głos");
  EXPECT_EQ(info->Find("CompanyName"), nullptr);
  // Reading the version must not have mapped the module into this process.
  EXPECT_EQ(dlopen(TESTMOD_VERSIONED, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(FileVersion, RefusesFilesWithoutABlock) {
  const std::string elf = plat::test::ReadFileBytes(TESTMOD_VERSIONED);
  ASSERT_GT(elf.size(), 256u);
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"text file", WriteTemp("version_text.txt", "FileVersion\t1, 0, 0, 0\n")},
      {"missing file", "/nonexistent/no_such_module.so"},
      {"empty file", WriteTemp("version_empty.so", "")},
      {"truncated ELF", WriteTemp("version_cut.so", elf.substr(0, 100))},
      {"ELF without a block", TESTMOD_BASE},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(GetFileVersion(c.path, &error)) << c.what;
    EXPECT_EQ(error.rfind("no version: ", 0), 0u) << c.what << ": " << error;
  }
}

TEST(FileVersion, SurvivesDamagedNoteSizes) {
  // Corrupt every byte of the note header in turn: the reader must never read
  // outside the file (checked under ASan) and never report garbage numbers.
  std::string elf = plat::test::ReadFileBytes(TESTMOD_VERSIONED);
  const size_t at = elf.find("Lectavo");
  ASSERT_NE(at, std::string::npos);
  for (size_t i = at - 12; i < at; ++i) {
    std::string bad = elf;
    bad[i] = static_cast<char>(0xFF);
    auto info = GetFileVersion(WriteTemp("version_bad.so", bad));
    if (info) {
      EXPECT_EQ(info->fixed, (std::array<int, 4>{1, 4, 1, 1})) << "byte " << i - at;
    }
  }
}

TEST(ModuleLoading, TellsOwnExportsFromThoseOfLinkedLibraries) {
  std::string error;
  auto mod = Module::Open(TESTMOD_LINKER, &error);
  ASSERT_TRUE(mod) << error;
  // dlsym finds the dependency's export through the module...
  EXPECT_NE(mod->Symbol("shared_export"), nullptr);
  // ...but it is not the module's own.
  EXPECT_EQ(mod->OwnSymbol("shared_export"), nullptr);
  auto own = mod->Function<int (*)()>("own_export");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own(), 8);
  EXPECT_EQ(mod->OwnSymbol("no_such_export"), nullptr);
}

TEST(ModuleLoading, FailureSaysWhichFileAndWhy) {
  std::string error;
  EXPECT_EQ(Module::Open(WriteTemp("not_a_module.so", "hello"), &error), nullptr);
  EXPECT_NE(error.find("not_a_module.so"), std::string::npos) << error;
}
