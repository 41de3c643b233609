// The compound file's header as far as the reader uses it, and the block
// allocation tables that turn a stream's first block into its chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace conv {

constexpr uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kCompoundHeaderSize = 512;
constexpr int kHeaderBatSlots = 109;
constexpr uint32_t kBlockFree = 0xFFFFFFFF;
constexpr uint32_t kBlockEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kBlockBat = 0xFFFFFFFD;
constexpr uint32_t kBlockMbat = 0xFFFFFFFC;

uint16_t ReadLe16(const uint8_t* p);
uint32_t ReadLe32(const uint8_t* p);

struct CompoundHeader {
  uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  uint32_t b_shift = 9;
  uint32_t s_shift = 6;
  uint32_t num_bat = 0;
  uint32_t dirent_start = 0;
  uint32_t threshold = 4096;
  uint32_t sbat_start = 0;
  uint32_t num_sbat = 0;
  uint32_t mbat_start = 0;
  uint32_t num_mbat = 0;
  uint32_t bat_blocks[kHeaderBatSlots];

  CompoundHeader();
  // Fills every field from the 512 header bytes.
  void parse(const uint8_t* bytes);
  // The consistency rules a header must meet before anything else is read.
  bool isValid() const;
};

class BlockAllocTable {
 public:
  BlockAllocTable() : entries_(128, kBlockFree) {}
  uint32_t blockSize = 4096;

  size_t size() const { return entries_.size(); }
  uint32_t at(size_t i) const { return entries_[i]; }
  void resize(size_t count) { entries_.resize(count, kBlockFree); }
  // Replaces the entries with the little-endian values of `bytes`.
  void load(const uint8_t* bytes, size_t length);
  // The chain that starts at `start`, in chain order. It ends at an entry out
  // of range (the special values included), at an index at or above `limit`,
  // and at the first index already on it, so it is always finite.
  std::vector<uint32_t> follow(uint32_t start, uint64_t limit = UINT64_MAX) const;

 private:
  std::vector<uint32_t> entries_;
};

}  // namespace conv
