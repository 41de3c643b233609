// Files, mappings and buffers against real files in a scratch folder.
#include "center/app/framework/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "center/app/framework/exceptions.h"
#include "center/app/framework/tests/full_disk.h"
#include "platform/files.h"
#include "platform/testing/scratch.h"

namespace center {
namespace {

using plat::test::ReadFileBytes;
using plat::test::WriteFileBytes;

// Exercises File, FileMapping, ByteBuffer and the whole-file helpers on real files, and mostly
// judges the result from outside them, through stat, fcntl or a direct read of the bytes. Test
// files are prepared by native path and then opened through wide(), so both routes must lead to
// the same place. gtest builds a new fixture for each test, so no File or fixture state passes
// from one test to the next. The ByteBuffer test at the end needs no folder and stands outside the
// fixture.
class FilesTest : public ::testing::Test {
 protected:
  std::u16string wide(const std::string& name) const { return plat::FromNativePath(scratch_ / name); }
  plat::test::ScratchFolder scratch_;
};

TEST_F(FilesTest, CreationModesOpenCreateOrRefuseAsNamed) {
  struct Case {
    FileCreation creation;
    bool exists;
    bool opens;
    const char* contentAfter;  // null: no file afterwards
  };
  // The rows pair a mode with a file that is there or not. CreateNew on an existing file must
  // refuse and leave "old" untouched, while CreateAlways on the same file opens it emptied.
  const Case cases[] = {
      {FileCreation::CreateNew, true, false, "old"},
      {FileCreation::CreateNew, false, true, ""},
      {FileCreation::CreateAlways, true, true, ""},
      {FileCreation::CreateAlways, false, true, ""},
      {FileCreation::OpenExisting, true, true, "old"},
      {FileCreation::OpenExisting, false, false, nullptr},
      {FileCreation::OpenAlways, true, true, "old"},
      {FileCreation::OpenAlways, false, true, ""},
      {FileCreation::TruncateExisting, true, true, ""},
      {FileCreation::TruncateExisting, false, false, nullptr},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row);
    // A new name per row, f0 to f9, keeps a file left by one row from deciding the outcome of the
    // next.
    const std::string name = "f" + std::to_string(row++);
    if (c.exists) WriteFileBytes(scratch_ / name, "old");
    bool opened = false;
    try {
      File file(wide(name), FileAccess::ReadWrite, FileShare::Read, FileCreation(c.creation));
      opened = !file.empty();
    } catch (const FileException& e) {
      EXPECT_EQ(e.file(), nullptr) << "no file was open";
    }
    EXPECT_EQ(opened, c.opens);
    struct stat st {};
    const bool present = stat((scratch_ / name).c_str(), &st) == 0;
    // Stops the whole test on a mismatch, because contentAfter may be null below and can't be
    // compared with file content then.
    ASSERT_EQ(present, c.contentAfter != nullptr);
    if (present) {
      EXPECT_EQ(ReadFileBytes(scratch_ / name), c.contentAfter);
    }
  }
}

TEST_F(FilesTest, WritesAppendInOrderAndStartAgainAfterTruncate) {
  WriteFileBytes(scratch_ / "a", "existing");
  File file(wide("a"), FileAccess::ReadWrite, FileShare::None, FileCreation::OpenExisting);
  file.writeAtEnd(MemoryView(std::string_view("+one")));
  File sharer = file;  // a copy writes through the same open file
  sharer.writeAtEnd(MemoryView(std::string_view("+two")));
  EXPECT_EQ(ReadFileBytes(scratch_ / "a"), "existing+one+two");
  // 8 bytes of "existing" plus two appends of 4 make 16.
  EXPECT_EQ(file.size(), 16);

  // The next write must land at offset 0. Had the old end of 16 been kept, the file would begin
  // with a gap of 16 zero bytes.
  file.truncate();
  EXPECT_EQ(file.size(), 0);
  file.writeAtEnd(MemoryView(std::string_view("first")));
  file.writeAtEnd(MemoryView(std::string_view(" second")));
  EXPECT_EQ(ReadFileBytes(scratch_ / "a"), "first second");
}

TEST_F(FilesTest, CopiesShareTheFileUntilTheLastIsReset) {
  File file(wide("shared"), FileAccess::Write, FileShare::None, FileCreation::CreateNew);
  File copy = file;
  EXPECT_TRUE(copy.sameAs(file));
  // Taken while the file is open, since the number is needed after both handles have let go.
  const int fd = file.descriptor();
  file.reset();
  EXPECT_TRUE(file.empty());
  copy.writeAtEnd(MemoryView(std::string_view("still open")));
  EXPECT_EQ(ReadFileBytes(scratch_ / "shared"), "still open");
  copy.reset();
  // F_GETFD gives -1 for a closed descriptor. Nothing may open a file between the reset and this
  // check, as the system could hand out the same number again.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the last release closes the descriptor";
}

TEST_F(FilesTest, AFailedWriteNamesTheFile) {
  WriteFileBytes(scratch_ / "ro", "x");
  File file = File::openForReading(wide("ro"));
  try {
    file.writeAtEnd(MemoryView(std::string_view("y")));
    FAIL() << "a read-only handle wrote";
  } catch (const FileException& e) {
    // The exception carries a handle to the file that failed, unlike a failed open, which has none
    // to carry.
    ASSERT_NE(e.file(), nullptr);
    EXPECT_TRUE(e.file()->sameAs(file));
  }
  EXPECT_EQ(ReadFileBytes(scratch_ / "ro"), "x");
}

TEST_F(FilesTest, AShortWriteThrowsAndKeepsWhatFitted) {
  File file(wide("big"), FileAccess::Write, FileShare::None, FileCreation::CreateNew);
  const std::string bytes(10000, 'b');
  bool threw = false;
  {
    // Of the 10000 bytes the first 4096 fit and the rest are refused. The inner scope ends the
    // limit before the checks, so that it doesn't touch other output of the process.
    const test::FullDiskAt full(4096);
    try {
      file.writeAtEnd(MemoryView(std::string_view(bytes)));
    } catch (const FileException& e) {
      threw = e.file() != nullptr;
    }
  }
  EXPECT_TRUE(threw);
  // The part that was written stays: a failed write isn't rolled back.
  EXPECT_EQ(file.size(), 4096);
}

TEST_F(FilesTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(mkdir((scratch_ / "folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((scratch_ / "pipe").c_str(), 0600), 0);
  // A plain open for reading succeeds on a folder under POSIX, so refusing it takes a check of
  // what was opened.
  for (const char* name : {"folder", "pipe"}) {
    SCOPED_TRACE(name);
    // A FIFO with no writer would block an ordinary open for ever.
    EXPECT_THROW(File::openForReading(wide(name)), FileException);
  }
}

TEST_F(FilesTest, RemoveFileDeletesOrThrows) {
  WriteFileBytes(scratch_ / "gone", "x");
  RemoveFile(wide("gone"));
  struct stat st {};
  EXPECT_NE(stat((scratch_ / "gone").c_str(), &st), 0);
  // Removing a name that is already gone is an error, not a silent success.
  EXPECT_THROW(RemoveFile(wide("gone")), FileException);
}

TEST_F(FilesTest, ReadWholeFileCopiesTheBytes) {
  // The explicit length of 20 takes in both zero bytes; without it the string would end after
  // "zero", at 13 bytes.
  const std::string bytes("line one\nzero\0byte\xff\0", 20);
  WriteFileBytes(scratch_ / "doc", bytes);
  const ByteBuffer buffer = ReadWholeFile(wide("doc"));
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), bytes);
}

TEST_F(FilesTest, ReadWholeFileTakesNoMoreThanItsBound) {
  WriteFileBytes(scratch_ / "ten", "0123456789");
  // The bound is inclusive: 10 bytes pass a limit of 10 and fail a limit of 9.
  EXPECT_EQ(ReadWholeFile(wide("ten"), 10).view().bytes(), "0123456789");
  try {
    ReadWholeFile(wide("ten"), 9);
    ADD_FAILURE() << "read past its bound";
  } catch (const FileTooLargeException& e) {
    EXPECT_EQ(e.size(), 10);
    EXPECT_EQ(e.limit(), 9);
    EXPECT_NE(e.file(), nullptr);
  }
  // A file far larger than the default bound (sparse: it takes no room) is
  // refused before anything of it is copied.
  const std::string large = scratch_ / "large";
  WriteFileBytes(large, "");
  ASSERT_EQ(truncate(large.c_str(), kWholeFileReadLimit + 1), 0);
  EXPECT_THROW(ReadWholeFile(wide("large")), FileTooLargeException);
  // Shrunk by one byte to exactly the default bound, the file must be read in full.
  ASSERT_EQ(truncate(large.c_str(), kWholeFileReadLimit), 0);
  EXPECT_EQ(ReadWholeFile(wide("large")).size(), static_cast<size_t>(kWholeFileReadLimit));
}

TEST_F(FilesTest, MappingRefusesAnEmptyOrUnreadableFile) {
  WriteFileBytes(scratch_ / "empty", "");
  // An empty file is an error here, not an empty buffer, since a mapping of length zero can't be
  // made.
  EXPECT_THROW(ReadWholeFile(wide("empty")), FileMappingException);
  WriteFileBytes(scratch_ / "writeonly", "data");
  File writeOnly(wide("writeonly"), FileAccess::Write, FileShare::None, FileCreation::OpenExisting);
  // Mapping needs read access on the descriptor, even though this file has content.
  EXPECT_THROW(FileMapping::create(writeOnly), FileMappingException);
  EXPECT_THROW(FileMapping::create(File()), FileMappingException);
  EXPECT_THROW(ReadWholeFile(wide("missing")), FileException);
}

TEST_F(FilesTest, AMappingKeepsItsSizeAndMapsAgain) {
  WriteFileBytes(scratch_ / "m", "0123456789");
  // The File is a temporary that is gone after this statement, so the mapping has to work without
  // the caller holding it.
  auto mapping = FileMapping::create(File::openForReading(wide("m")));
  EXPECT_EQ(mapping->fileSize(), 10);
  const MemoryView first = mapping->mapView();
  // Copied before the second mapView, because the first view's memory may not be read after that
  // call.
  const std::string firstBytes(first.bytes());
  const MemoryView second = mapping->mapView();  // the first view is let go
  EXPECT_EQ(firstBytes, "0123456789");
  EXPECT_EQ(second.bytes(), "0123456789");
}

TEST(ByteBufferTest, CopiesOwnTheirBytes) {
  std::string source = "abc";
  const ByteBuffer copy{MemoryView(std::string_view(source))};
  source[0] = 'X';
  EXPECT_EQ(copy.view().bytes(), "abc");
  const ByteBuffer zeros(4);
  // The expected string is built by count, as a literal of zeros would compare as empty.
  EXPECT_EQ(zeros.view().bytes(), std::string(4, '\0'));
}

}  // namespace
}  // namespace center
