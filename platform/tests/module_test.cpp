#include "platform/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "platform/files.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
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

// The way espeak-ng and the sound server's client are loaded on first use:
// every entry named must be found, a linked library's only when asked for.
TEST(ModuleLoading, AKeptLibraryIsCompleteOnlyWithEveryEntryItWasAskedFor) {
  int (*own)() = nullptr;
  int (*shared)() = nullptr;
  {
    KeptLibrary library(TESTMOD_LINKER);
    library.Find(own, "own_export");
    library.Find(shared, "shared_export", true);
    ASSERT_TRUE(library.Complete()) << library.Error();
  }
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own(), 8) << "unloaded with the object that loaded it";
  EXPECT_NE(shared, nullptr);

  KeptLibrary notOwn(TESTMOD_LINKER);
  notOwn.Find(own, "own_export");
  notOwn.Find(shared, "shared_export");
  notOwn.Find(own, "no_such_export");
  EXPECT_FALSE(notOwn.Complete());
  EXPECT_EQ(shared, nullptr);
  EXPECT_EQ(own, nullptr);
  EXPECT_NE(notOwn.Error().find("lacks shared_export"), std::string::npos) << notOwn.Error();

  KeptLibrary missing(WriteTemp("not_a_library.so", "hello"));
  missing.Find(own, "own_export");
  EXPECT_FALSE(missing.Complete());
  EXPECT_EQ(own, nullptr);
  EXPECT_NE(missing.Error().find("not_a_library.so"), std::string::npos) << missing.Error();
}

TEST(ModuleLoading, FailureSaysWhichFileAndWhy) {
  std::string error;
  EXPECT_EQ(Module::Open(WriteTemp("not_a_module.so", "hello"), &error), nullptr);
  EXPECT_NE(error.find("not_a_module.so"), std::string::npos) << error;
}

TEST(ModuleLoading, DamagedFilesAreRefusedBeforeTheLoaderSeesThem) {
  // dlopen maps what the headers name and trusts them: a cut file gives
  // SIGBUS inside it, a FIFO blocks it for ever. Each is refused with a
  // reason instead, and an intact copy still loads.
  const std::string elf = plat::test::ReadFileBytes(TESTMOD_LINKER);
  // Its first page alone is a cut module (the linker decides how far past it the file goes).
  ASSERT_GT(elf.size(), 4096u);
  const std::string fifo = WriteTemp("fifo_dir/.keep", "");
  const std::string fifoPath = plat::DirName(fifo) + "/fifo.so";
  ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
  std::string otherClass = elf;
  otherClass[EI_CLASS] = ELFCLASS32;
  std::string executable = elf;
  executable[16] = ET_EXEC;  // e_type, little-endian
  struct Case {
    const char* what;
    std::string path;
    const char* reason;
  } cases[] = {
      {"the first page of a module", WriteTemp("cut_page.so", elf.substr(0, 4096)), "past the end"},
      {"all but its last byte", WriteTemp("cut_byte.so", elf.substr(0, elf.size() - 1)), "past the end"},
      {"the ELF header alone", WriteTemp("cut_header.so", elf.substr(0, 64)), "past the end"},
      {"half the ELF header", WriteTemp("cut_half.so", elf.substr(0, 30)), "not an ELF file"},
      {"an empty file", WriteTemp("empty.so", ""), "not an ELF file"},
      {"a FIFO", fifoPath, "not a regular file"},
      {"a folder", plat::DirName(fifo), "not a regular file"},
      {"another class", WriteTemp("class.so", otherClass), "another class"},
      {"an executable", WriteTemp("exec.so", executable), "not a shared object"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Module::Open(c.path, &error), nullptr) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.path), std::string::npos) << c.what << ": " << error;
  }
  // Version blocks are read only from regular files too (a FIFO never blocks).
  std::string error;
  EXPECT_FALSE(GetFileVersion(fifoPath, &error));
  std::string copy = WriteTemp("intact_copy.so", elf);
  auto intact = Module::Open(copy, &error);
  ASSERT_TRUE(intact) << error;
  EXPECT_NE(intact->Function<int (*)()>("own_export"), nullptr);
}

// A module that gives up waiting for a thread running its own code (a
// plug-in's worker that does not stop in time) stays mapped when its owner
// closes it: the thread goes on in that code, and the process with it.
TEST(ModuleTest, AThreadLeftRunningKeepsTheModuleOfItsCodeLoaded) {
  std::atomic<int> gate{0};
  {
    auto module = plat::Module::Open(TESTMOD_ABANDONING);
    ASSERT_TRUE(module);
    const auto start = module->Function<int (*)(std::atomic<int>*)>("StartAndAbandon");
    ASSERT_TRUE(start);
    ASSERT_EQ(start(&gate), 0) << "the thread is left running";
  }
  EXPECT_NE(dlopen(TESTMOD_ABANDONING, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module was unloaded";
  gate = 2;
  EXPECT_TRUE(plat::test::Until([&] { return gate.load() == 3; })) << "the thread ran on in its code";
}
