// The compound-file reader: header rules, chains, the directory tree, and
// stream reads over files built by the test generator or patched by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "converters/doc/compound_header.h"
#include "converters/doc/compound_storage.h"
#include "converters/doc/directory_tree.h"
#include "converters/testgen/compound_builder.h"

namespace {

using namespace conv;
using convgen::CompoundFileBuilder;
using convgen::CompoundLayout;

// Overwrites four bytes in place, low byte first: 0x7FFFFFFF becomes FF FF FF 7F. The string must
// already reach at + 4, as nothing here makes it grow.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

// Byte i is 7 * i + seed, cut to eight bits. As 7 is odd, the values repeat only after 256 bytes,
// so a read that starts 1 to 255 bytes off gives different data. Different seeds tell the streams
// of one file apart.
std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return s;
}

// A storage opened over bytes held by the fixture.
struct Opened {
  // The input is opened over the member `bytes`, not over the parameter, which has been moved from
  // by then.
  explicit Opened(std::string b) : bytes(std::move(b)) {
    input.OpenMemory(bytes.data(), bytes.size());
    storage = std::make_unique<CompoundStorage>(input);
    ok = storage->open();
  }
  // Opens a new handle for each call, so no position carries over. The result is cut to the count
  // that was read: a short read gives a shorter string, and a failed handle an empty one.
  std::string Read(const char* name, uint64_t pos, size_t n) {
    CompoundStream s(*storage, name);
    std::string out(n, '\0');
    s.seek(pos);
    out.resize(s.read(out.data(), n));
    return out;
  }
  // Declared before `input` and `storage`, so that it is destroyed after them; both work on these
  // bytes.
  std::string bytes;
  ByteInput input;
  std::unique_ptr<CompoundStorage> storage;
  bool ok = false;
};

// With numMbat MBAT blocks the limit is 109 + 127 * numMbat BAT blocks: 236 passes with one, 237
// does not, and 4096-byte blocks don't raise it. An MBAT beside only 50 BAT blocks is refused, yet
// 109 with five is accepted. Big block shifts pass at 9, 12 and 30 and fail at 6 and 31; a small
// shift above the big one fails.
TEST(CompoundHeader, ValidityRules) {
  struct Case {
    uint32_t numBat, numMbat, bShift, sShift, threshold;
    bool valid;
  } cases[] = {
      {109, 5, 9, 6, 4096, true},   {110, 0, 9, 6, 4096, false}, {236, 1, 9, 6, 4096, true},
      {237, 1, 9, 6, 4096, false},  {50, 1, 9, 6, 4096, false},  {1, 0, 12, 6, 4096, true},
      {237, 1, 12, 6, 4096, false}, {1, 0, 6, 6, 4096, false},   {1, 0, 31, 6, 4096, false},
      {1, 0, 9, 10, 4096, false},   {1, 0, 9, 0, 4096, true},    {1, 0, 9, 6, 4095, false},
      {1, 0, 9, 6, 8192, false},    {0, 0, 9, 6, 4096, false},   {1, 0, 30, 6, 4096, true},
  };
  for (const Case& c : cases) {
    CompoundHeader h;
    h.num_bat = c.numBat;
    h.num_mbat = c.numMbat;
    h.b_shift = c.bShift;
    h.s_shift = c.sShift;
    h.threshold = c.threshold;
    EXPECT_EQ(h.isValid(), c.valid) << c.numBat << " " << c.numMbat << " " << c.bShift << " " << c.sShift;
  }
}

TEST(BlockAllocTable, ChainsAreFiniteAndInRange) {
  BlockAllocTable t;
  t.resize(16);
  // A start equal to the table's size is already out of range, so the chain is empty.
  EXPECT_TRUE(t.follow(16).empty());
  std::string bytes(64, '\xFF');
  Put32(bytes, 4 * 5, 9);
  Put32(bytes, 4 * 9, 2);
  Put32(bytes, 4 * 2, kBlockEndOfChain);
  t.load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(t.follow(5), (std::vector<uint32_t>{5, 9, 2}));
  // Entry 9 now points to 16, one past the last of the 16 entries: the chain keeps 9 and stops
  // there.
  Put32(bytes, 4 * 9, 16);
  t.load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(t.follow(5), (std::vector<uint32_t>{5, 9}));
  // A loop back onto the chain ends at the first repeated block.
  Put32(bytes, 4 * 9, 5);
  t.load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(t.follow(5), (std::vector<uint32_t>{5, 9}));
  // Ten bytes hold two whole entries; the odd two bytes are dropped, and the table shrinks from 16
  // entries to fit.
  t.load(reinterpret_cast<const uint8_t*>(bytes.data()), 10);
  EXPECT_EQ(t.size(), 2u);
}

// Directory bytes with entries written by hand.
struct RawDirectory {
  std::string bytes;
  // Writes one 128-byte entry, growing the directory with zeros when needed. Calling it again for
  // the same index patches that entry, but a shorter name leaves the old name's tail in place.
  void Entry(uint32_t index, const std::string& name, uint8_t type, uint32_t left, uint32_t right,
             uint32_t child, int nameLength = -1) {
    if (bytes.size() < (index + 1) * 128) bytes.resize((index + 1) * 128, '\0');
    size_t at = index * 128;
    for (size_t i = 0; i < name.size() && i < 32; ++i)
      Put16(bytes, at + 2 * i, static_cast<uint8_t>(name[i]));
    // The length counts bytes and includes the terminating zero: "Alpha" gives 2 * 6 = 12. A
    // `nameLength` of 0 or more is written as given, to forge a wrong one.
    Put16(bytes, at + 0x40, static_cast<uint16_t>(nameLength >= 0 ? nameLength : 2 * (name.size() + 1)));
    bytes[at + 0x42] = static_cast<char>(type);
    Put32(bytes, at + 0x44, left);
    Put32(bytes, at + 0x48, right);
    Put32(bytes, at + 0x4C, child);
  }
  // Parses the bytes as they are now; after a further Entry call the tree must be loaded again.
  DirectoryTree Load() const {
    DirectoryTree t;
    t.load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return t;
  }
};

// Stands for "no entry" in the left, right and child links.
constexpr uint32_t kNone = 0xFFFFFFFF;

TEST(DirectoryTree, PathLookup) {
  RawDirectory d;
  // The root's child is entry 2, with 1 on its left and 3 on its right; 4 hangs to the right of 3.
  // The listing expected below therefore starts at 2, not at the lowest index.
  d.Entry(0, "Root Entry", 5, kNone, kNone, 2);
  d.Entry(1, "1Table", 2, kNone, kNone, kNone);
  d.Entry(2, "WordDocument", 2, 1, 3, kNone);
  d.Entry(3, "\x05SummaryInformation", 2, kNone, 4, kNone);
  d.Entry(4, "X", 2, kNone, kNone, kNone);
  DirectoryTree t = d.Load();
  ASSERT_NE(t.find("WordDocument"), nullptr);
  EXPECT_EQ(t.find("WordDocument"), t.find("/WordDocument"));
  EXPECT_EQ(t.find("WordDocument/"), t.find("WordDocument"));
  EXPECT_EQ(t.find("worddocument"), nullptr);
  EXPECT_NE(t.find("SummaryInformation"), nullptr);               // the control character is dropped
  EXPECT_EQ(t.find("X"), nullptr);                                // one-character names are never found...
  EXPECT_EQ(t.children(0), (std::vector<uint32_t>{2, 1, 3, 4}));  // ...though listed
  EXPECT_EQ(t.find("/"), t.entry(0));
  EXPECT_EQ(t.find(""), nullptr);
  EXPECT_EQ(t.find("WordDocument//1Table"), nullptr);
}

TEST(DirectoryTree, NamesTypesAndLinks) {
  RawDirectory d;
  d.Entry(0, "Root Entry", 5, kNone, kNone, 1);
  d.Entry(1, "Alpha", 2, 2, 3, kNone, 0);  // name length 0: invalid, hides 2 and 3
  d.Entry(2, "Beta", 2, kNone, kNone, kNone);
  d.Entry(3, "Gamma", 2, kNone, kNone, kNone);
  EXPECT_TRUE(d.Load().children(0).empty());
  d.Entry(1, "Alpha", 2, 2, 3, kNone, 200);  // 200 reads as 64
  EXPECT_EQ(d.Load().entry(1)->name, "Alpha");
  // Beta is a sound entry of type 2, yet it can't be found either: it is reached only through
  // entry 1, and an invalid entry's links are not followed.
  for (uint8_t type : {0, 3, 4}) {
    d.Entry(1, "Alpha", type, 2, 3, kNone);
    DirectoryTree t = d.Load();
    EXPECT_FALSE(t.entry(1)->valid);
    EXPECT_EQ(t.find("Alpha"), nullptr);
    EXPECT_EQ(t.find("Beta"), nullptr);
  }
  // Second code unit with a zero low byte cuts the name.
  d.Entry(1, "Ab", 2, 2, 3, kNone);
  // Entry 1 starts at byte 128, so these two bytes turn its second unit, 'b', into 0x0100. That is
  // not a zero unit, but the name still ends before it.
  d.bytes[128 + 2] = 0;
  d.bytes[128 + 3] = 1;
  EXPECT_EQ(d.Load().entry(1)->name, "A");
}

TEST(DirectoryTree, DuplicatesLoopsAndDeepTreesEndWell) {
  RawDirectory d;
  d.Entry(0, "Root Entry", 5, kNone, kNone, 1);
  d.Entry(1, "Same", 2, kNone, 2, kNone);
  d.Entry(2, "Same", 2, kNone, 1, kNone);  // loops back to 1
  DirectoryTree t = d.Load();
  // Each entry is listed once although 2 links back to 1. Of the two equal names, the lookup gives
  // entry 2.
  EXPECT_EQ(t.children(0), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(t.find("Same"), t.entry(2));
  // A left-leaning chain of 100000 siblings: the walk is iterative.
  RawDirectory deep;
  const uint32_t n = 100000;
  // Sized in advance, so that the 100001 Entry calls below never have to grow the string.
  deep.bytes.assign((n + 1) * 128, '\0');
  deep.Entry(0, "Root Entry", 5, kNone, kNone, 1);
  for (uint32_t i = 1; i <= n; ++i)
    deep.Entry(i, "E" + std::to_string(i), 2, i < n ? i + 1 : kNone, kNone, kNone);
  DirectoryTree big = deep.Load();
  EXPECT_EQ(big.children(0).size(), n);
  // A tree that has loaded nothing must still answer lookups: the root path agrees with entry 0,
  // and a name gives null.
  DirectoryTree fresh;
  EXPECT_EQ(fresh.find("/"), fresh.entry(0));
  EXPECT_EQ(fresh.find("WordDocument"), nullptr);
}

TEST(CompoundStorage, SmallAndBigStreamsReadBack) {
  CompoundFileBuilder b;
  // 4095 and 4096 lie on either side of the header's threshold of 4096: the smaller stream belongs
  // in the mini stream, the other in big blocks of its own.
  std::string small = Pattern(4095, 1), big = Pattern(4096, 2), bigger = Pattern(5000, 3),
              tiny = Pattern(100, 4);
  b.AddStream("Small", small);
  b.AddStream("Big", big);
  b.AddStream("Bigger", bigger);
  b.AddStream("Tiny", tiny);
  Opened f(b.Build());
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.Read("Small", 0, 4095), small);
  EXPECT_EQ(f.Read("Big", 0, 4096), big);
  // Bytes 510 to 519 cross from the first 512-byte block into the second; the Tiny read below, 30
  // to 79, crosses a 64-byte small block in the same way.
  EXPECT_EQ(f.Read("Big", 510, 10), big.substr(510, 10));
  EXPECT_EQ(f.Read("Tiny", 30, 50), tiny.substr(30, 50));
  // Reads end at the stream's size, not at the end of its last block.
  EXPECT_EQ(f.Read("Bigger", 0, 8000), bigger);
  EXPECT_EQ(f.Read("Tiny", 0, 200), tiny);
  EXPECT_EQ(f.Read("Tiny", 100, 10), "");
  // Cut to 32 bits, this position would be 0 and the read would return data, so it must stay 64
  // bits wide.
  EXPECT_EQ(f.Read("Tiny", uint64_t{1} << 40, 10), "");
}

TEST(CompoundStorage, HandlesHaveTheirOwnPositionsAndFailedHandlesReadNothing) {
  CompoundFileBuilder b;
  b.AddStream("WordDocument", Pattern(5000, 5));
  Opened f(b.Build());
  CompoundStream one(*f.storage, "WordDocument"), two(*f.storage, "WordDocument");
  char x[10], y[10];
  one.seek(100);
  EXPECT_EQ(one.read(x, 10), 10u);
  EXPECT_EQ(two.read(y, 10), 10u);
  EXPECT_EQ(std::string(x, 10), Pattern(5000, 5).substr(100, 10));
  EXPECT_EQ(std::string(y, 10), Pattern(5000, 5).substr(0, 10));
  // Seeking to the exact end is allowed: the read gives nothing and the position stays at 5000.
  one.seek(5000);
  EXPECT_EQ(one.read(x, 10), 0u);
  EXPECT_EQ(one.tell(), 5000u);
  for (const char* name : {"", "/", "Missing", "Root Entry"}) {
    CompoundStream s(*f.storage, name);
    EXPECT_TRUE(s.fail()) << name;
    EXPECT_EQ(s.read(x, 10), 0u);
  }
}

TEST(CompoundStorage, MoreThan109BatBlocksUseTheMbat) {
  CompoundFileBuilder b;
  // 7 MiB fill 14336 blocks of 512 bytes. A BAT block maps 128 of them, so the data alone needs
  // 112 BAT blocks, three more than the header can list.
  std::string data = Pattern(7 << 20, 6);
  b.AddStream("Large", data);
  CompoundLayout layout;
  Opened f(b.Build(&layout));
  ASSERT_GT(layout.batCount, 109u);
  ASSERT_TRUE(f.ok);
  // Reaching the end takes the whole chain, including links kept in BAT blocks that only the MBAT
  // names.
  EXPECT_EQ(f.Read("Large", data.size() - 1000, 1000), data.substr(data.size() - 1000));
}

TEST(CompoundStorage, RefusesWhatIsNotACompoundFile) {
  Opened text(std::string(2000, 'x'));
  EXPECT_FALSE(text.ok);
  EXPECT_EQ(text.storage->status(), OpenStatus::NotCompound);
  EXPECT_TRUE(CompoundStream(*text.storage, "WordDocument").fail());
  CompoundFileBuilder b;
  b.AddStream("WordDocument", Pattern(100, 1));
  std::string bytes = b.Build();
  // The signature stays intact and only the block shift is bad, which is why the status differs
  // from that of the plain text above.
  Put16(bytes, 0x1E, 6);  // 64-byte big blocks
  Opened bad(bytes);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.storage->status(), OpenStatus::BadCompound);
  Opened empty(std::string{});
  EXPECT_FALSE(empty.ok);
}

TEST(CompoundStorage, HostileHeadersAndTablesStayBounded) {
  CompoundFileBuilder b;
  b.AddStream("WordDocument", Pattern(6000, 7));
  CompoundLayout layout;
  const std::string good = b.Build(&layout);
  {
    // Far more BAT blocks than the file holds.
    std::string s = good;
    Put32(s, 0x2C, 0x7FFFFFFF);
    // 0x7FFFFFFF / 127 MBAT blocks are enough to satisfy the 109 + 127 * n rule, so the counts
    // agree with each other and the refusal has to come from the file's size.
    Put32(s, 0x48, 0x7FFFFFFF / 127);
    EXPECT_FALSE(Opened(s).ok);
  }
  {
    // An MBAT block that names itself as the next one, with a count that
    // would walk a million blocks: the walk stops at the repeat.
    CompoundFileBuilder big;
    // 240 data blocks make the file large enough for the BAT count of 240 set below.
    big.AddStream("Data", Pattern(240 * 512, 9));
    CompoundLayout l;
    std::string s = big.Build(&l);
    const uint32_t m = l.containerStart + l.containerCount;
    // 240 - 109 leaves 131 BAT blocks for the MBAT, more than the 127 one block lists, so the
    // reader has to follow the next link. That link is the block's last entry, at byte 508.
    Put32(s, 0x2C, 240);
    Put32(s, 0x44, m);
    Put32(s, 0x48, 1000000);
    Put32(s, convgen::BlockOffset(m) + 508, m);
    EXPECT_TRUE(Opened(s).ok);
  }
  {
    // A stream chain that loops: the read ends, and what it has is real data.
    std::string s = good;
    uint32_t start = layout.containerStart + layout.containerCount;
    // The stream's fourth block now links back to its first. The chain ends after four blocks, so
    // 2048 of the 6000 bytes come back.
    Put32(s, convgen::BlockOffset(layout.batStart) + 4 * (start + 3), start);
    Opened f(s);
    std::string got = f.Read("WordDocument", 0, 6000);
    EXPECT_EQ(got.size(), 4u * 512);
    EXPECT_EQ(got, Pattern(6000, 7).substr(0, 2048));
  }
  {
    // Huge blocks (1 GiB) in a small file: nothing lies in the file.
    std::string s = good;
    Put16(s, 0x1E, 30);
    // A shift of 30 passes the header rules, so `ok` is not checked here; what counts is that the
    // read gives nothing.
    Opened f(s);
    EXPECT_EQ(f.Read("WordDocument", 0, 100), "");
  }
}

TEST(CompoundStorage, TruncatedFileReadsZerosForMissingBytes) {
  CompoundFileBuilder b;
  std::string data = Pattern(6000, 8);
  b.AddStream("WordDocument", data);
  std::string bytes = b.Build();
  // Cut off the stream's last block and 188 bytes of the one before: a block
  // beyond the end ends the chain, a block cut short reads zeros where the
  // file ends.
  bytes.resize(bytes.size() - 700);
  Opened f(bytes);
  ASSERT_TRUE(f.ok);
  std::string got = f.Read("WordDocument", 0, 6000);
  // 6000 bytes took 12 blocks. With the last one gone, the read gives 11 * 512 = 5632 bytes, of
  // which the first 5444 come from the file.
  ASSERT_EQ(got.size(), 11u * 512);
  size_t kept = 11 * 512 - 188;
  EXPECT_EQ(got.substr(0, kept), data.substr(0, kept));
  EXPECT_EQ(got.substr(kept), std::string(188, '\0'));
}

}  // namespace
