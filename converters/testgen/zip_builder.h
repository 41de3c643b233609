// Zip archives for tests, written with minizip: the containers of .odt and
// .sxw documents, and of the office formats the reader has no converter for
// (a .docx is one).
#pragma once

#include <string>
#include <vector>

namespace convgen {

struct ZipMember {
  std::string name;
  std::string data;
  bool stored = false;  // kept uncompressed (else deflated)
};
// A zip archive holding the members, in order (its bytes).
std::string MakeZip(const std::vector<ZipMember>& members);

// A small document of the .docx kind: the archive's members as a word
// processor writes them, with `text` in one paragraph.
std::string MakeDocx(const std::string& text);

}  // namespace convgen
