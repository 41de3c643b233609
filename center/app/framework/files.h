// Files, read-only mapped views and byte buffers of the control center's
// framework. `File` is a shared owner of one open file: copies share it and
// the last one closes it. Every failing call throws `FileException` (or
// `FileMappingException`) naming the objects involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "center/app/framework/text.h"

namespace center {

// Bytes the view does not own.
class MemoryView {
 public:
  MemoryView() = default;
  MemoryView(const void* data, size_t size) : data_(static_cast<const char*>(data)), size_(size) {}
  explicit MemoryView(std::string_view bytes) : data_(bytes.data()), size_(bytes.size()) {}
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  std::string_view bytes() const { return {data_, size_}; }
  // The bytes decoded as text (see ToWide).
  std::u16string toWideString(TextEncoding encoding) const { return ToWide(data_, size_, encoding); }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

// An owned array of bytes; copies share the array.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  // `size` zero bytes.
  explicit ByteBuffer(size_t size);
  // A copy of the viewed bytes.
  explicit ByteBuffer(const MemoryView& view);
  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  MemoryView view() const { return MemoryView(bytes_.get(), size_); }

 private:
  std::shared_ptr<char[]> bytes_;
  size_t size_ = 0;
};

enum class FileAccess { Read = 1, Write = 2, ReadWrite = 3 };
// Kept for the callers' sake: other processes are never kept out of a file
// here (the system has no sharing modes), so every value opens alike.
enum class FileShare { None = 0, Read = 1, Write = 2 };
enum class FileCreation {
  CreateNew = 0,         // fails when the file exists
  CreateAlways = 1,      // creates, or empties an existing file
  OpenExisting = 2,      // fails when the file does not exist
  OpenAlways = 3,        // opens, creating it when missing
  TruncateExisting = 4,  // empties an existing file; fails when missing
};

class File {
 public:
  // Empty: holds no file.
  File() = default;
  // Opens `path` (native, "/" between folders). Only regular files are
  // opened: a folder, a device or a pipe is refused as a failure.
  File(const std::u16string& path, FileAccess access, FileShare share, FileCreation creation);
  // Read access, read sharing, the file must exist.
  static File openForReading(const std::u16string& path);

  bool empty() const { return !holder_; }
  explicit operator bool() const { return !empty(); }
  // Two handles that share one open file.
  bool sameAs(const File& other) const { return holder_ == other.holder_; }

  // Appends `bytes` at the current end of the file; a short write (a full
  // disk) throws.
  void writeAtEnd(const MemoryView& bytes);
  // Empties the file.
  void truncate();
  int64_t size() const;
  // Lets go of this handle's share of the file.
  void reset() { holder_.reset(); }

  // The descriptor, for the mapping; -1 when empty.
  int descriptor() const;

 private:
  struct Holder;
  [[noreturn]] void fail() const;
  std::shared_ptr<Holder> holder_;
};

// Deletes the file `path`; a failure throws `FileException` without a file.
void RemoveFile(const std::u16string& path);

// A read-only view of a whole file. The file's size is taken when the
// mapping is made; an empty file cannot be mapped.
class FileMapping : public std::enable_shared_from_this<FileMapping> {
 public:
  static std::shared_ptr<FileMapping> create(const File& file);
  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  const File& file() const { return file_; }
  int64_t fileSize() const { return size_; }
  // Maps the whole file from its start (any earlier view is let go first).
  MemoryView mapView();

 private:
  FileMapping(File file, int64_t size) : file_(std::move(file)), size_(size) {}
  void unmap();
  File file_;
  int64_t size_ = 0;
  void* view_ = nullptr;
};

// The most ReadWholeFile takes unless its caller names another bound.
inline constexpr int64_t kWholeFileReadLimit = 64LL * 1024 * 1024;

// The whole file's bytes, copied through a mapping. A file larger than
// `maxBytes` throws `FileTooLargeException` before anything of it is mapped
// or copied: a caller that reads larger files names its own bound.
ByteBuffer ReadWholeFile(const File& file, int64_t maxBytes = kWholeFileReadLimit);
ByteBuffer ReadWholeFile(const std::u16string& path, int64_t maxBytes = kWholeFileReadLimit);
// The bytes ReadWholeFile has read on this thread so far: a file past its
// bound is refused unread.
int64_t WholeFileBytesRead();

}  // namespace center
