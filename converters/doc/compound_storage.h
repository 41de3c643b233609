// CompoundStorage: read-only access to the named streams of a compound file
// over an open input. open() reads the header, both allocation tables and
// the directory; CompoundStream then reads one stream.
//
// The input is hostile: every table is bounded by the file's size, every
// chain is finite, and bytes that no read of the file supplies read as zero.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "converters/common/byte_input.h"
#include "converters/doc/compound_header.h"
#include "converters/doc/directory_tree.h"

namespace conv {

enum class OpenStatus { OpenOk, NotCompound, BadCompound };

class StorageCore {
 public:
  explicit StorageCore(ByteInput& input) : input(input) {
    bat.blockSize = 1u << header.b_shift;
    sbat.blockSize = 1u << header.s_shift;
  }
  bool open();

  // Copies `length` bytes of the file at `pos` to `dst`; what lies beyond the
  // end of the file is zero.
  void readFile(uint64_t pos, uint8_t* dst, size_t length);
  // The bytes of a big-block chain, at most `limit` of them.
  std::vector<uint8_t> loadBigBlocks(const std::vector<uint32_t>& chain, uint64_t limit);
  // Big blocks that start inside the file: chains end at the first other.
  uint64_t bigBlocksInFile() const;

  ByteInput& input;
  OpenStatus status = OpenStatus::OpenOk;
  uint64_t fileSize = 0;
  CompoundHeader header;
  DirectoryTree directory;
  BlockAllocTable bat, sbat;
  std::vector<uint32_t> containerChain;
};

class StreamCore {
 public:
  StreamCore(StorageCore& storage, const DirectoryEntry& entry);
  // Copies up to `length` bytes of the stream from `pos`; the count copied.
  // A read ends at the stream's size and at the end of its chain.
  size_t readAt(uint64_t pos, uint8_t* dst, size_t length);
  // Bytes the stream can deliver: its declared size, cut at the end of its
  // chain (a hostile size field cannot promise more than the file holds).
  uint64_t size() const { return std::min<uint64_t>(size_, uint64_t{chain_.size()} * blockSize_); }

  uint64_t position = 0;

 private:
  StorageCore& storage_;
  bool small_;
  uint32_t blockSize_;
  std::vector<uint32_t> chain_;
  uint64_t size_;
};

class CompoundStorage {
 public:
  explicit CompoundStorage(ByteInput& input) : core_(std::make_unique<StorageCore>(input)) {}
  bool open() { return core_->open(); }
  OpenStatus status() const { return core_->status; }
  StorageCore& core() { return *core_; }

 private:
  std::unique_ptr<StorageCore> core_;
};

class CompoundStream {
 public:
  CompoundStream() = default;
  CompoundStream(CompoundStorage& storage, std::string_view path);
  bool fail() const { return !core_; }
  void seek(uint64_t position) {
    if (core_) core_->position = position;
  }
  uint64_t tell() const { return core_ ? core_->position : 0; }
  // Bytes the stream holds (0 for a failed handle).
  uint64_t size() const { return core_ ? core_->size() : 0; }
  size_t read(void* dst, size_t length);

 private:
  std::unique_ptr<StreamCore> core_;
};

}  // namespace conv
