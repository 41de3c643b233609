/*
 * Decodes the little-endian header of a compound file and walks its allocation tables. parse
 * copies the fields out unchecked, isValid then decides whether they can be used, and
 * BlockAllocTable turns loaded bytes into entries, where entry n names the block that follows
 * block n.
 */
#include "converters/doc/compound_header.h"

#include <algorithm>
#include <cstring>

namespace conv {

uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

CompoundHeader::CompoundHeader() { std::fill(std::begin(bat_blocks), std::end(bat_blocks), kBlockFree); }

void CompoundHeader::parse(const uint8_t* b) {
  std::memcpy(signature, b, 8);
  b_shift = ReadLe16(b + 0x1E);
  s_shift = ReadLe16(b + 0x20);
  num_bat = ReadLe32(b + 0x2C);
  dirent_start = ReadLe32(b + 0x30);
  threshold = ReadLe32(b + 0x38);
  sbat_start = ReadLe32(b + 0x3C);
  num_sbat = ReadLe32(b + 0x40);
  mbat_start = ReadLe32(b + 0x44);
  num_mbat = ReadLe32(b + 0x48);
  // The last slot is read at 0x4C + 4 * 108 = 508, so b must hold all 512 bytes.
  for (int i = 0; i < kHeaderBatSlots; ++i) bat_blocks[i] = ReadLe32(b + 0x4C + 4 * i);
}

bool CompoundHeader::isValid() const {
  if (threshold != 4096) return false;
  if (num_bat == 0) return false;
  // Each MBAT block names 127 BAT blocks whatever the block size; the
  // bound is taken in 32-bit arithmetic, as the format's writers do.
  if (num_bat > static_cast<uint32_t>(kHeaderBatSlots) &&
      num_bat > static_cast<uint32_t>(num_mbat * 127u + kHeaderBatSlots))
    return false;
  if (num_bat < static_cast<uint32_t>(kHeaderBatSlots) && num_mbat != 0) return false;
  if (s_shift > b_shift) return false;
  // The upper bound keeps the block size, computed as 1u << b_shift, within 32 bits.
  return b_shift >= 7 && b_shift <= 30;
}

void BlockAllocTable::load(const uint8_t* bytes, size_t length) {
  entries_.resize(length / 4);
  for (size_t i = 0; i < entries_.size(); ++i) entries_[i] = ReadLe32(bytes + 4 * i);
}

std::vector<uint32_t> BlockAllocTable::follow(uint32_t start, uint64_t limit) const {
  std::vector<uint32_t> chain;
  const uint64_t count = std::min<uint64_t>(entries_.size(), limit);
  if (start >= count) return chain;
  std::vector<bool> seen(count, false);
  uint32_t p = start;
  // With entries {2, 0xFFFFFFFE, 1}, a start of 0 gives 0, 2, 1; the end marker is not below count
  // and stops the walk.
  while (p < count && !seen[p]) {
    seen[p] = true;
    chain.push_back(p);
    p = entries_[p];
  }
  return chain;
}

}  // namespace conv
