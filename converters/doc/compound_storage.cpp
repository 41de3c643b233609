/*
 * Opens a compound file and reads its streams by position. StorageCore::open loads the header,
 * then the big-block table, and through that table's chains the small-block table, the directory
 * and the container of the small blocks; each step needs the ones before it. StreamCore picks big
 * or small blocks by the stream's size and resolves its chain once, readAt maps positions through
 * that chain to file offsets, and CompoundStream adds a path lookup and a moving position.
 */
#include "converters/doc/compound_storage.h"

#include <algorithm>
#include <cstring>

namespace conv {

// Always fills all of dst: what the file cannot deliver becomes zeros, so callers parse the bytes
// without checking a count. After a hard input error every further call gives zeros only.
void StorageCore::readFile(uint64_t pos, uint8_t* dst, size_t length) {
  size_t have = 0;
  if (pos < fileSize && !input.Bad()) {
    have = static_cast<size_t>(std::min<uint64_t>(length, fileSize - pos));
    input.ClearEof();
    input.Seek(pos);
    have = input.Read(dst, have);
  }
  if (have < length) std::memset(dst + have, 0, length - have);
}

// A partly present last block counts: with 512-byte blocks, 1536 bytes give 2 and 1537 give 3.
uint64_t StorageCore::bigBlocksInFile() const {
  if (fileSize <= kCompoundHeaderSize) return 0;
  uint64_t b = bat.blockSize;
  // Big block n starts at (n + 1) * block size.
  return (fileSize - 1) / b;
}

std::vector<uint8_t> StorageCore::loadBigBlocks(const std::vector<uint32_t>& chain, uint64_t limit) {
  uint64_t want = std::min<uint64_t>(uint64_t{chain.size()} * bat.blockSize, limit);
  std::vector<uint8_t> bytes(static_cast<size_t>(want));
  uint64_t done = 0;
  for (size_t i = 0; i < chain.size() && done < want; ++i) {
    // The last piece may be partial: three 512-byte blocks under a limit of 1200 load 512, 512 and
    // 176 bytes.
    size_t n = static_cast<size_t>(std::min<uint64_t>(bat.blockSize, want - done));
    readFile((uint64_t{chain[i]} + 1) * bat.blockSize, bytes.data() + done, n);
    done += n;
  }
  return bytes;
}

bool StorageCore::open() {
  fileSize = input.Size();
  uint8_t head[kCompoundHeaderSize];
  readFile(0, head, sizeof head);
  header.parse(head);
  // Set ahead of each check, so an early return leaves the matching reason behind.
  status = OpenStatus::NotCompound;
  if (std::memcmp(header.signature, kCompoundSignature, 8) != 0) return false;
  status = OpenStatus::BadCompound;
  if (!header.isValid()) return false;
  bat.blockSize = 1u << header.b_shift;
  sbat.blockSize = 1u << header.s_shift;

  // Tables, chains and the directory all lie in the file, so none can be
  // longer than the file: that bounds what a hostile header can ask for.
  const uint64_t blocks = bigBlocksInFile();
  if (header.num_bat > blocks) return false;

  std::vector<uint32_t> batList(header.num_bat, 0);
  size_t filled = std::min<size_t>(header.num_bat, kHeaderBatSlots);
  std::copy(header.bat_blocks, header.bat_blocks + filled, batList.begin());
  if (filled < batList.size() && header.num_mbat > 0) {
    // The last entry of an MBAT block links to the next one, so 512 bytes name 127 BAT blocks, not
    // 128.
    const uint32_t perBlock = bat.blockSize / 4 - 1;
    std::vector<uint8_t> mbat(bat.blockSize);
    std::vector<bool> seen(static_cast<size_t>(blocks), false);
    uint32_t next = header.mbat_start;
    for (uint32_t m = 0; m < header.num_mbat && filled < batList.size(); ++m) {
      if (next >= blocks || seen[next]) break;
      seen[next] = true;
      readFile((uint64_t{next} + 1) * bat.blockSize, mbat.data(), mbat.size());
      for (uint32_t k = 0; k < perBlock && filled < batList.size(); ++k)
        batList[filled++] = ReadLe32(&mbat[4 * k]);
      next = ReadLe32(&mbat[bat.blockSize - 4]);
    }
  }

  // The BAT needs no entry beyond the blocks that exist.
  std::vector<uint8_t> batBytes = loadBigBlocks(batList, std::min<uint64_t>(blocks * 4, fileSize));
  bat.load(batBytes.data(), batBytes.size());

  std::vector<uint8_t> sbatBytes = loadBigBlocks(bat.follow(header.sbat_start, blocks), fileSize);
  if (!sbatBytes.empty()) sbat.load(sbatBytes.data(), sbatBytes.size());

  std::vector<uint8_t> dirBytes = loadBigBlocks(bat.follow(header.dirent_start, blocks), fileSize);
  directory.load(dirBytes.data(), dirBytes.size());

  containerChain.clear();
  // The first directory entry is the root, whose start block at byte 116 begins the container that
  // small blocks are cut from.
  if (dirBytes.size() >= kDirectoryEntrySize) containerChain = bat.follow(ReadLe32(&dirBytes[116]), blocks);

  status = OpenStatus::OpenOk;
  return true;
}

StreamCore::StreamCore(StorageCore& storage, const DirectoryEntry& entry)
    : storage_(storage), small_(entry.stream_size < storage.header.threshold), size_(entry.stream_size) {
  // The comparison is strict: with the threshold of 4096 that isValid demands, 4095 bytes use
  // small blocks and 4096 use big ones.
  if (small_) {
    blockSize_ = storage.sbat.blockSize;
    // Small blocks beyond the container cannot hold data.
    uint64_t capacity = uint64_t{storage.containerChain.size()} * storage.bat.blockSize / blockSize_;
    chain_ = storage.sbat.follow(entry.start_block, capacity);
  } else {
    blockSize_ = storage.bat.blockSize;
    chain_ = storage.bat.follow(entry.start_block, storage.bigBlocksInFile());
  }
}

size_t StreamCore::readAt(uint64_t pos, uint8_t* dst, size_t length) {
  if (!dst || length == 0) return 0;
  const uint64_t end = size();
  if (pos >= end) return 0;
  length = static_cast<size_t>(std::min<uint64_t>(length, end - pos));
  size_t total = 0;
  uint64_t i = pos / blockSize_;
  uint32_t offset = static_cast<uint32_t>(pos % blockSize_);
  const uint32_t big = storage_.bat.blockSize;
  while (total < length && i < chain_.size()) {
    size_t n = std::min<size_t>(blockSize_ - offset, length - total);
    if (small_) {
      // Small blocks are cut in order from the container's big blocks; a
      // small block never straddles two of them.
      uint64_t at = uint64_t{chain_[i]} * blockSize_ + offset;
      // For position 1000 with 64-byte small and 512-byte big blocks, i is 15 and offset 40; if
      // chain_[15] is 20, at is 1320, which is byte 296 of container block 2.
      uint64_t container = at / big;
      if (container < storage_.containerChain.size())
        storage_.readFile((uint64_t{storage_.containerChain[container]} + 1) * big + at % big, dst + total,
                          n);
      else
        std::memset(dst + total, 0, n);
    } else {
      storage_.readFile((uint64_t{chain_[i]} + 1) * big + offset, dst + total, n);
    }
    total += n;
    // Only the first block can be entered midway.
    offset = 0;
    ++i;
  }
  // Falls short of length when the chain ends before the recorded stream size.
  return total;
}

CompoundStream::CompoundStream(CompoundStorage& storage, std::string_view path) {
  if (path.empty()) return;
  const DirectoryEntry* e = storage.core().directory.find(path);
  if (!e || e->is_dir) return;
  core_ = std::make_unique<StreamCore>(storage.core(), *e);
}

size_t CompoundStream::read(void* dst, size_t length) {
  // No core means the path was empty, not found or a folder; such a stream reads as empty.
  if (!core_) return 0;
  size_t n = core_->readAt(core_->position, static_cast<uint8_t*>(dst), length);
  core_->position += n;
  return n;
}

}  // namespace conv
