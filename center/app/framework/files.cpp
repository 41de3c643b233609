/*
 * Wraps POSIX descriptors and mmap into shared owners whose failures surface as exceptions. A File
 * opens its path, checks it, and keeps the descriptor in a Holder that copies share, along with
 * its file offset. Reading a whole file goes through a FileMapping: create checks the file and
 * fixes its size, mapView maps it, and the bytes are copied into a ByteBuffer that outlives both.
 * Apart from the per-thread read counter nothing here is global, and there is no locking.
 */
#include "center/app/framework/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "center/app/framework/exceptions.h"
#include "platform/files.h"

namespace center {

// A size of 0 still allocates one byte, so data() is not null here, unlike in a
// default-constructed buffer. The trailing () zero-fills the array.
ByteBuffer::ByteBuffer(size_t size) : bytes_(new char[size ? size : 1]()), size_(size) {}

ByteBuffer::ByteBuffer(const MemoryView& view) : ByteBuffer(view.size()) {
  // An empty view may hold a null pointer, which memcpy must not be given even for a length of 0.
  if (view.size()) std::memcpy(bytes_.get(), view.data(), view.size());
}

struct File::Holder {
  explicit Holder(int descriptor) : fd(descriptor) {}
  ~Holder() { ::close(fd); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  int fd;
};

namespace {

int OpenFlags(FileAccess access, FileCreation creation) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (access) {
    case FileAccess::Read:
      flags |= O_RDONLY;
      break;
    case FileAccess::Write:
      flags |= O_WRONLY;
      break;
    case FileAccess::ReadWrite:
      flags |= O_RDWR;
      break;
  }
  switch (creation) {
    case FileCreation::CreateNew:
      // O_EXCL makes the existence check and the creation one step, so two creators cannot both
      // succeed.
      flags |= O_CREAT | O_EXCL;
      break;
    case FileCreation::CreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case FileCreation::OpenExisting:
      break;
    case FileCreation::OpenAlways:
      flags |= O_CREAT;
      break;
    case FileCreation::TruncateExisting:
      flags |= O_TRUNC;
      break;
  }
  return flags;
}

}  // namespace

File::File(const std::u16string& path, FileAccess access, FileShare, FileCreation creation) {
  const int flags = OpenFlags(access, creation);
  // Emptying an existing file asks for the right to write it.
  if (creation == FileCreation::TruncateExisting && access == FileAccess::Read) throw FileException();
  const std::string native = plat::ToNativePath(path);
  // Opened without waiting (a FIFO would block for ever), then checked to be
  // a regular file before the descriptor goes back to blocking use.
  const int fd = ::open(native.c_str(), flags, 0666);
  if (fd < 0) throw FileException();
  struct stat st {};
  const int status = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 ||
      ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    ::close(fd);
    throw FileException();
  }
  holder_ = std::make_shared<Holder>(fd);
}

File File::openForReading(const std::u16string& path) {
  return File(path, FileAccess::Read, FileShare::Read, FileCreation::OpenExisting);
}

int File::descriptor() const { return holder_ ? holder_->fd : -1; }

// The exception carries a copy of this handle, so the descriptor stays open at least as long as
// the exception does.
void File::fail() const { throw FileException(std::make_shared<const File>(*this)); }

void File::writeAtEnd(const MemoryView& bytes) {
  if (!holder_) throw FileException();
  // Copies share one offset, so it is moved to the end on every call.
  if (::lseek(holder_->fd, 0, SEEK_END) < 0) fail();
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(holder_->fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    // A partial write goes round again: if 6 of 10 bytes are taken, the next call offers the last
    // 4. Bytes written before a failure stay in the file.
    if (n <= 0) fail();
    at += n;
    left -= static_cast<size_t>(n);
  }
}

void File::truncate() {
  if (!holder_) throw FileException();
  if (::lseek(holder_->fd, 0, SEEK_SET) < 0 || ::ftruncate(holder_->fd, 0) != 0) fail();
}

int64_t File::size() const {
  if (!holder_) throw FileException();
  struct stat st {};
  if (::fstat(holder_->fd, &st) != 0) fail();
  return static_cast<int64_t>(st.st_size);
}

void RemoveFile(const std::u16string& path) {
  if (::unlink(plat::ToNativePath(path).c_str()) != 0) throw FileException();
}

std::shared_ptr<FileMapping> FileMapping::create(const File& file) {
  if (file.empty()) throw FileMappingException();
  struct stat st {};
  // The system maps nothing of an empty file, and a read view needs a file
  // opened for reading: both fail here, before any view is asked for.
  const int mode = ::fcntl(file.descriptor(), F_GETFL);
  if (::fstat(file.descriptor(), &st) != 0 || st.st_size <= 0 || mode < 0 || (mode & O_ACCMODE) == O_WRONLY)
    throw FileMappingException();
  return std::shared_ptr<FileMapping>(new FileMapping(file, static_cast<int64_t>(st.st_size)));
}

FileMapping::~FileMapping() {
  if (view_) ::munmap(view_, static_cast<size_t>(size_));
}

void FileMapping::unmap() {
  if (!view_) return;
  // view_ is still set at this point, so the destructor tries the unmapping again.
  if (::munmap(view_, static_cast<size_t>(size_)) != 0) throw std::runtime_error("");
  view_ = nullptr;
}

MemoryView FileMapping::mapView() {
  const auto failure = [this] {
    return FileMappingException(std::make_shared<const File>(file_), shared_from_this());
  };
  if (size_ < 0) throw failure();
  // Views handed out by an earlier call point into the old mapping and are invalid from here on.
  unmap();
  // The length is the size taken in create, so bytes appended since then are not in the view.
  void* view = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE, file_.descriptor(), 0);
  if (view == MAP_FAILED) throw failure();
  view_ = view;
  return MemoryView(view_, static_cast<size_t>(size_));
}

namespace {
thread_local int64_t g_wholeFileBytesRead = 0;
}  // namespace

ByteBuffer ReadWholeFile(const File& file, int64_t maxBytes) {
  const std::shared_ptr<FileMapping> mapping = FileMapping::create(file);
  // The bound is inclusive: with maxBytes 100, a file of 100 bytes is read and one of 101 throws.
  if (mapping->fileSize() > maxBytes)
    throw FileTooLargeException(std::make_shared<const File>(file), mapping->fileSize(), maxBytes);
  g_wholeFileBytesRead += mapping->fileSize();
  return ByteBuffer(mapping->mapView());
}

int64_t WholeFileBytesRead() { return g_wholeFileBytesRead; }

ByteBuffer ReadWholeFile(const std::u16string& path, int64_t maxBytes) {
  return ReadWholeFile(File::openForReading(path), maxBytes);
}

}  // namespace center
