/*
 * Builds compound files in memory, and minimal Word 97 documents inside them. BuildWordStreams
 * turns a spec into two byte strings, the text with its header and the table data that header
 * points into; BuildWordDocument stores them as named streams, and CompoundFileBuilder::Build lays
 * the streams out in blocks. Build first counts and places every block, then writes the allocation
 * tables, the data and the directory at those places, so the counts must be final before a byte is
 * written.
 */
#include "converters/testgen/compound_builder.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/text.h"

namespace convgen {

namespace {

constexpr uint32_t kBig = 512, kSmall = 64, kThreshold = 4096;
// Values in the allocation tables that are not a next-block index: an unused block, the end of a
// chain, a block holding part of the BAT, and a block holding part of the MBAT.
constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kBatMark = 0xFFFFFFFD, kMbatMark = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

// Little-endian, overwriting in place: the string must already reach past the last byte written.
// The Append functions grow it instead.
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Append16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Append32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Rounds up: 513 bytes in blocks of 512 give (513 + 511) / 512 = 2, and 0 bytes give 0.
uint32_t Blocks(uint64_t bytes, uint32_t size) { return static_cast<uint32_t>((bytes + size - 1) / size); }

// The order the format sorts sibling names in: shorter first, then by
// upper-cased characters.
bool NameLess(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = plat::AsciiUpper(a[i]), y = plat::AsciiUpper(b[i]);
    if (x != y) return x < y;
  }
  // Names equal apart from case are not less in either direction, which std::sort needs from its
  // comparison.
  return false;
}

}  // namespace

// The header fills the first 512 bytes, so block 0 starts at 512 and block 2 at 1536.
uint64_t BlockOffset(uint32_t block) { return (uint64_t{block} + 1) * kBig; }

// Four 128-byte entries fit a block. With directoryStart 1, entry 5 is the second one in block 2:
// 1536 + 128 = 1664.
uint64_t DirectoryEntryOffset(const CompoundLayout& layout, uint32_t index) {
  return BlockOffset(layout.directoryStart + index / 4) + (index % 4) * 128;
}

std::string CompoundFileBuilder::Build(CompoundLayout* layoutOut) const {
  CompoundLayout L;
  const size_t n = streams_.size();
  // Mini stream: every stream below the threshold, in 64-byte small blocks.
  std::vector<uint32_t> smallStart(n, kEnd), bigStart(n, kEnd);
  uint32_t smallBlocks = 0;
  for (size_t i = 0; i < n; ++i) {
    const std::string& d = streams_[i].second;
    // An empty stream takes no block and keeps kEnd as its start.
    if (d.size() < kThreshold && !d.empty()) {
      smallStart[i] = smallBlocks;
      smallBlocks += Blocks(d.size(), kSmall);
    }
  }
  L.containerCount = Blocks(uint64_t{smallBlocks} * kSmall, kBig);
  L.sbatCount = Blocks(uint64_t{smallBlocks} * 4, kBig);
  // One entry more than there are streams, for the root.
  L.directoryCount = Blocks((n + 1) * 128, kBig);
  uint32_t dataBlocks = L.containerCount + L.sbatCount + L.directoryCount;
  for (size_t i = 0; i < n; ++i)
    if (streams_[i].second.size() >= kThreshold) dataBlocks += Blocks(streams_[i].second.size(), kBig);
  uint32_t bat = 1, mbat = 0;
  // The BAT needs an entry for its own blocks and the MBAT's too, so its size depends on itself
  // and is raised until it fits. With 127 data blocks one BAT block is enough (128 >= 127 + 1);
  // with 128 it takes two.
  for (;;) {
    // The header lists 109 BAT blocks; each MBAT block lists 127 more and keeps its last slot for
    // the link.
    mbat = bat > 109 ? Blocks(bat - 109, 127) : 0;
    if (uint64_t{bat} * 128 >= uint64_t{dataBlocks} + bat + mbat) break;
    ++bat;
  }
  L.batCount = bat;
  L.mbatCount = mbat;
  // Blocks are handed out consecutively in this order, so each structure is one unbroken run; the
  // copies and table writes below rely on that.
  uint32_t next = 0;
  L.batStart = next;
  next += bat;
  L.mbatStart = next;
  next += mbat;
  L.directoryStart = next;
  next += L.directoryCount;
  L.sbatStart = next;
  next += L.sbatCount;
  L.containerStart = next;
  next += L.containerCount;
  for (size_t i = 0; i < n; ++i) {
    if (streams_[i].second.size() >= kThreshold) {
      bigStart[i] = next;
      next += Blocks(streams_[i].second.size(), kBig);
    }
  }
  const uint32_t total = next;

  std::string file(kBig + uint64_t{total} * kBig, '\0');
  std::vector<uint32_t> batEntries(uint64_t{bat} * 128, kFree);
  auto chain = [&](uint32_t start, uint32_t count) {
    // Each entry names the next block: start 4 and count 3 give 4 -> 5, 5 -> 6, 6 -> kEnd. A count
    // of 0 writes nothing.
    for (uint32_t k = 0; k < count; ++k) batEntries[start + k] = k + 1 < count ? start + k + 1 : kEnd;
  };
  for (uint32_t k = 0; k < bat; ++k) batEntries[L.batStart + k] = kBatMark;
  for (uint32_t k = 0; k < mbat; ++k) batEntries[L.mbatStart + k] = kMbatMark;
  chain(L.directoryStart, L.directoryCount);
  chain(L.sbatStart, L.sbatCount);
  chain(L.containerStart, L.containerCount);
  for (size_t i = 0; i < n; ++i)
    if (bigStart[i] != kEnd) chain(bigStart[i], Blocks(streams_[i].second.size(), kBig));

  // Header.
  std::memcpy(file.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  Put16(file, 0x18, 0x003E);
  Put16(file, 0x1A, 0x0003);
  Put16(file, 0x1C, 0xFFFE);
  // Block sizes are stored as powers of two: 1 << 9 is 512, and 1 << 6 below is 64.
  Put16(file, 0x1E, 9);
  Put16(file, 0x20, 6);
  Put32(file, 0x2C, bat);
  Put32(file, 0x30, L.directoryStart);
  Put32(file, 0x38, kThreshold);
  Put32(file, 0x3C, L.sbatCount ? L.sbatStart : kEnd);
  Put32(file, 0x40, L.sbatCount);
  Put32(file, 0x44, mbat ? L.mbatStart : kEnd);
  Put32(file, 0x48, mbat);
  for (uint32_t k = 0; k < 109; ++k) Put32(file, 0x4C + 4 * k, k < bat ? L.batStart + k : kFree);
  // MBAT blocks: 127 BAT block indices each, then the next MBAT block.
  for (uint32_t m = 0; m < mbat; ++m) {
    size_t at = BlockOffset(L.mbatStart + m);
    for (uint32_t k = 0; k < 127; ++k) {
      // The first slot of the first MBAT block holds BAT block 109, the first one the header has
      // no room for.
      uint32_t b = 109 + m * 127 + k;
      Put32(file, at + 4 * k, b < bat ? L.batStart + b : kFree);
    }
    Put32(file, at + 508, m + 1 < mbat ? L.mbatStart + m + 1 : kEnd);
  }
  for (uint32_t k = 0; k < bat * 128; ++k) Put32(file, BlockOffset(L.batStart) + 4 * k, batEntries[k]);
  // BAT blocks are consecutive, so entry k lies at BlockOffset(batStart) + 4k.

  // SBAT and the mini stream.
  std::vector<uint32_t> sbat(uint64_t{L.sbatCount} * 128, kFree);
  for (size_t i = 0; i < n; ++i) {
    if (smallStart[i] == kEnd) continue;
    uint32_t count = Blocks(streams_[i].second.size(), kSmall);
    for (uint32_t k = 0; k < count; ++k)
      sbat[smallStart[i] + k] = k + 1 < count ? smallStart[i] + k + 1 : kEnd;
    // The container's blocks are consecutive, so small block 3 simply lies 192 bytes into it, even
    // though a stream may cross a 512-byte boundary.
    std::memcpy(file.data() + BlockOffset(L.containerStart) + uint64_t{smallStart[i]} * kSmall,
                streams_[i].second.data(), streams_[i].second.size());
  }
  for (size_t k = 0; k < sbat.size(); ++k) Put32(file, BlockOffset(L.sbatStart) + 4 * k, sbat[k]);
  for (size_t i = 0; i < n; ++i)
    if (bigStart[i] != kEnd)
      std::memcpy(file.data() + BlockOffset(bigStart[i]), streams_[i].second.data(),
                  streams_[i].second.size());

  // Directory: the root, then the streams as a balanced tree of siblings.
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return NameLess(streams_[a].first, streams_[b].first); });
  std::vector<uint32_t> left(n + 1, kNoStream), right(n + 1, kNoStream);
  // Takes the middle of the sorted range [lo, hi) as the node and recurses into both halves,
  // returning the node's entry index. For three streams sorted as 2, 0, 1 the top is entry 1, with
  // entry 3 on its left and entry 2 on its right.
  std::function<uint32_t(size_t, size_t)> tree = [&](size_t lo, size_t hi) -> uint32_t {
    if (lo >= hi) return kNoStream;
    size_t mid = (lo + hi) / 2;
    // Entry 0 is the root, so stream i has entry i + 1.
    uint32_t e = order[mid] + 1;
    left[e] = tree(lo, mid);
    right[e] = tree(mid + 1, hi);
    return e;
  };
  uint32_t top = tree(0, n);
  auto entry = [&](uint32_t index, const std::string& name, uint8_t type, uint32_t l, uint32_t r,
                   uint32_t child, uint32_t start, uint32_t size) {
    size_t at = DirectoryEntryOffset(L, index);
    // At most 31 characters are stored, which leaves room for the terminating zero in the 64-byte
    // name field.
    for (size_t c = 0; c < name.size() && c < 31; ++c) Put16(file, at + 2 * c, static_cast<uint8_t>(name[c]));
    // The length is in bytes and includes the terminator: "Root Entry" gives 2 * (10 + 1) = 22.
    Put16(file, at + 0x40, static_cast<uint16_t>(2 * (std::min<size_t>(name.size(), 31) + 1)));
    file[at + 0x42] = static_cast<char>(type);
    file[at + 0x43] = 1;  // black
    Put32(file, at + 0x44, l);
    Put32(file, at + 0x48, r);
    Put32(file, at + 0x4C, child);
    Put32(file, at + 0x74, start);
    Put32(file, at + 0x78, size);
  };
  // The root's start and size describe the mini stream's container, and its child is the top of
  // the stream tree.
  entry(0, "Root Entry", 5, kNoStream, kNoStream, top, L.containerCount ? L.containerStart : kEnd,
        smallBlocks * kSmall);
  for (size_t i = 0; i < n; ++i) {
    uint32_t e = static_cast<uint32_t>(i + 1);
    const std::string& d = streams_[i].second;
    // The start is a big-block or a small-block index; a reader tells which by comparing the size
    // with the threshold.
    uint32_t start = d.size() >= kThreshold ? bigStart[i] : (d.empty() ? kEnd : smallStart[i]);
    entry(e, streams_[i].first, 2, left[e], right[e], kNoStream, start, static_cast<uint32_t>(d.size()));
    L.entryIndex.push_back(e);
  }
  // Unused directory slots are empty entries with no siblings.
  for (uint32_t e = static_cast<uint32_t>(n + 1); e < L.directoryCount * 4; ++e) {
    size_t at = DirectoryEntryOffset(L, e);
    Put32(file, at + 0x44, kNoStream);
    Put32(file, at + 0x48, kNoStream);
    Put32(file, at + 0x4C, kNoStream);
  }
  if (layoutOut) *layoutOut = L;
  return file;
}

// Replaces the contents of both strings. The text goes first, because the piece table needs each
// piece's offset; every table structure is then appended and its offset and length are written
// back into the header.
void BuildWordStreams(const WordDocSpec& spec, std::string& wordDocument, std::string& table) {
  constexpr size_t kFibBytes = 1024;
  wordDocument.assign(kFibBytes, '\0');
  std::string& w = wordDocument;
  Put16(w, 0, 0xA5EC);  // wIdent
  Put16(w, 2, 0x00C1);  // nFib of Word 97
  Put16(w, 6, 0x0409);  // lid
  // 0x1000: extended characters, set by every Word 97 writer.
  uint16_t flags = static_cast<uint16_t>(0x1000 | (spec.oneTable ? 0x0200 : 0) | spec.extraFlags);
  // Bit 0x0200 tells readers which table stream to use, matching the name chosen in
  // BuildWordDocument.
  Put16(w, 10, flags);
  Put16(w, 12, 0x00BF);  // nFibBack
  Put16(w, 32, 14);      // csw
  Put16(w, 62, 22);      // cslw
  Put16(w, 152, 93);     // cbRgFcLcb
  Put32(w, 76, spec.ccpText);
  Put32(w, 100, spec.ccpTxbx);

  // Characters: each piece at its own place after the FIB.
  std::vector<uint32_t> fcs;
  for (const WordPiece& p : spec.pieces) {
    if (p.eightBit) {
      // Eight-bit text is marked by bit 30 and stores twice its offset: a piece at 1024 becomes
      // 0x40000800.
      fcs.push_back(static_cast<uint32_t>(w.size() * 2) | 0x40000000u);
      w += plat::WideToNarrow(p.text, 1252);
    } else {
      // Sixteen-bit text starts at an even offset, so a piece after 5 eight-bit characters moves
      // from 1029 to 1030.
      if (w.size() % 2) w.push_back('\0');
      fcs.push_back(static_cast<uint32_t>(w.size()));
      for (char16_t c : p.text) Append16(w, c);
    }
  }
  Put32(w, 24, kFibBytes);                        // fcMin
  // Taken before the padding below, so it marks the end of the text, while cbMac marks the end of
  // the padded stream.
  Put32(w, 28, static_cast<uint32_t>(w.size()));  // fcMac
  // Other readers refuse a WordDocument stream below a few blocks.
  if (w.size() < 8192) w.resize(8192, '\0');
  Put32(w, 64, static_cast<uint32_t>(w.size()));  // cbMac

  table.clear();
  const uint32_t fcClx = static_cast<uint32_t>(table.size());
  // Each entry is 9 bytes (type, length 6, filler) and stands before the piece table, so a reader
  // has to step over it.
  for (int k = 0; k < spec.propertyEntries; ++k) {
    table.push_back('\x01');
    Append16(table, 6);
    table.append("\x01\x02\x03\x04\x05\x06", 6);
  }
  table.push_back('\x02');
  const size_t n = spec.pieces.size();
  // One more position than pieces, plus 8 bytes for each piece: two pieces give 12 + 16 = 28.
  Append32(table, static_cast<uint32_t>(4 * (n + 1) + 8 * n));
  uint32_t cp = 0;
  Append32(table, 0);
  for (const WordPiece& p : spec.pieces) {
    // Positions are running character counts, whatever the width: pieces of 5 and 3 characters
    // give 0, 5, 8.
    cp += static_cast<uint32_t>(p.text.size());
    Append32(table, cp);
  }
  for (size_t i = 0; i < n; ++i) {
    Append16(table, 0);
    Append32(table, fcs[i]);
    Append16(table, 0);
  }
  const uint32_t lcbClx = static_cast<uint32_t>(table.size()) - fcClx;
  // The same offset and length layout as fcLcb writes, here pair 33: 154 + 8 * 33 = 418.
  Put32(w, 418, fcClx);
  Put32(w, 422, lcbClx);
  // Structures other readers expect even in a minimal document: a
  // stylesheet header without styles, one section, and document properties.
  auto fcLcb = [&](int index, uint32_t fc, uint32_t lcb) {
    Put32(w, 154 + 8 * index, fc);
    Put32(w, 158 + 8 * index, lcb);
  };
  {
    const uint32_t fc = static_cast<uint32_t>(table.size());
    Append16(table, 18);  // cbStshi
    std::string stshi(18, '\0');
    Put16(stshi, 2, 10);  // cbSTDBaseInFile
    table += stshi;
    fcLcb(1, fc, static_cast<uint32_t>(table.size()) - fc);
  }
  {
    // Two positions covering all the characters, then one 12-byte section descriptor.
    const uint32_t fc = static_cast<uint32_t>(table.size());
    Append32(table, 0);
    Append32(table, cp);
    Append16(table, 0);
    Append32(table, 0xFFFFFFFF);  // no section properties
    Append16(table, 0);
    Append16(table, 0);
    Append16(table, 0);
    fcLcb(6, fc, static_cast<uint32_t>(table.size()) - fc);
  }
  {
    const uint32_t fc = static_cast<uint32_t>(table.size());
    table.append(84, '\0');
    fcLcb(31, fc, 84);
  }
  if (!spec.textBoxCps.empty()) {
    const uint32_t fc = static_cast<uint32_t>(table.size());
    for (uint32_t c : spec.textBoxCps) Append32(table, c);
    // One 22-byte record for each gap between positions: three positions give 12 + 44 = 56 bytes.
    for (size_t k = 0; k + 1 < spec.textBoxCps.size(); ++k) table.append(22, '\0');
    Put32(w, 602, fc);
    Put32(w, 606, static_cast<uint32_t>(table.size()) - fc);
  }
}

std::string BuildWordDocument(const WordDocSpec& spec) {
  std::string word, table;
  BuildWordStreams(spec, word, table);
  CompoundFileBuilder b;
  b.AddStream("WordDocument", word);
  // Without the table stream the header still carries offsets into it, giving a document whose
  // piece table cannot be found.
  if (spec.withTableStream) b.AddStream(spec.oneTable ? "1Table" : "0Table", table);
  return b.Build();
}

std::string SimpleWordDocument(const std::u16string& text, bool eightBit) {
  WordDocSpec spec;
  spec.pieces.push_back({text, eightBit});
  // Counts UTF-16 units, not bytes, for either storage width.
  spec.ccpText = static_cast<uint32_t>(text.size());
  return BuildWordDocument(spec);
}

}  // namespace convgen
