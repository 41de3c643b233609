// Resource libraries for tests: a manifest and entries written to a scratch folder and made into
// a Qt binary resource file with rcc (CENTER_RCC names it).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "center/app/framework/files.h"
#include "center/app/framework/text.h"
#include "platform/testing/process.h"
#include "platform/testing/scratch.h"

namespace center::test {

using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

inline std::u16string W(const std::string& s) { return ToWide(s, TextEncoding::kUtf8); }
inline std::string N(const std::u16string& s) { return ToNarrow(s, TextEncoding::kUtf8); }
// The view's size sets the length, so zero bytes inside an entry are kept, and the copy may be
// used after the view has gone.
inline std::string Bytes(const MemoryView& v) { return std::string(v.data(), v.size()); }

// What a test library holds: its manifest text (none: no manifest at all)
// and its entries ("TYPE/NAME" -> bytes).
struct LibrarySpec {
  std::optional<std::string> manifest;
  std::map<std::string, std::string> entries;
};

// A null specialBuild leaves the SpecialBuild line out altogether, while "" writes the line with
// nothing after the equals sign. Tests use both, so the two must stay apart.
inline std::string Manifest(const std::string& translation, const std::string& version,
                            const char* specialBuild,
                            const std::string& internalName = "KalemoCenterResources",
                            const std::string& productName = "Kalemo RerizadOdizuz Resources") {
  std::string m = "Translation=" + translation + "\nInternalName=" + internalName +
                  "\nProductName=" + productName + "\nProductVersion=" + version + "\n";
  if (specialBuild) m += std::string("SpecialBuild=") + specialBuild + "\n";
  return m;
}

// Makes libraries with rcc in a scratch folder.
class LibraryMaker {
 public:
  // Writes the sources to a folder of their own for each call (src-0, src-1 and so on), so
  // libraries made in one test never mix their entries. The path comes back even if rcc failed,
  // since the check on its exit code doesn't stop the test.
  std::u16string make(const std::string& file, const LibrarySpec& spec) {
    const std::string work = folder_ / ("src-" + std::to_string(count_++));
    std::string qrc = "<RCC><qresource prefix=\"/\">\n";
    int n = 0;
    // An entry's bytes go to a plain numbered file (e0, e1), and only the alias carries its name,
    // so a name such as "#23/PAGE" never becomes a file path. Alias and path are put into the XML
    // as they are, without escaping.
    const auto add = [&](const std::string& alias, const std::string& bytes) {
      const std::string source = work + "/e" + std::to_string(n++);
      WriteFileBytes(source, bytes);
      qrc += "<file alias=\"" + alias + "\">" + source + "</file>\n";
    };
    // The manifest is an ordinary entry with the alias VERSION. With no manifest the entry is left
    // out, which differs from an entry with empty text.
    if (spec.manifest) add("VERSION", *spec.manifest);
    for (const auto& [alias, bytes] : spec.entries) add(alias, bytes);
    qrc += "</qresource></RCC>\n";
    WriteFileBytes(work + "/lib.qrc", qrc);
    const std::string out = folder_ / file;
    // The file may name subfolders, as in "Resources/en/k1033.rcc", so they are made before rcc
    // writes there.
    std::filesystem::create_directories(std::filesystem::path(out).parent_path());
    // Starts as a failure, so the check below can't pass unless an exit code of 0 was really
    // stored.
    int code = -1;
    plat::test::CaptureOutput(std::string(CENTER_RCC) + " --binary -o '" + out + "' '" + work + "/lib.qrc'",
                              &code);
    EXPECT_EQ(code, 0) << file;
    return W(out);
  }
  std::u16string make(const std::string& file, const std::string& manifest,
                      std::map<std::string, std::string> entries = {}) {
    return make(file, LibrarySpec{manifest, std::move(entries)});
  }
  std::u16string folder() const { return W(folder_.path()); }
  const ScratchFolder& scratch() const { return folder_; }

 private:
  ScratchFolder folder_;
  int count_ = 0;
};

}  // namespace center::test
