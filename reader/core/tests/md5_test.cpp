/*
 * Checks the MD5 class against published digests, against itself with the input cut in two, and
 * against the system's md5sum. An object goes through update, finalize and hex_digest in that
 * order and serves for one digest; calls out of order are logged and leave the result alone. The
 * helpers for strings and files are compared with Digest, which runs that sequence once over a
 * block of bytes.
 */
#include "reader/core/md5.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "platform/process.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace {

// The reference for the other tests. The length comes from the string, so zero bytes inside it are
// digested too.
std::u16string Digest(const std::string& s) {
  MD5 md5;
  md5.update(reinterpret_cast<const unsigned char*>(s.data()), static_cast<unsigned>(s.size()));
  md5.finalize();
  return md5.hex_digest();
}

}  // namespace

TEST(MD5, Rfc1321TestSuite) {
  const struct {
    const char* in;
    const char16_t* out;
  } cases[] = {
      {"", u"d41d8cd98f00b204e9800998ecf8427e"},
      {"a", u"0cc175b9c0f1b6a831c399e269772661"},
      {"abc", u"900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", u"f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", u"c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", u"d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       u"57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Digest(c.in), c.out) << c.in;
}

TEST(MD5, PiecewiseInputEqualsOneCall) {
  std::string text;
  // The cast wraps the values, so the 300 bytes include zeros and negative chars. They fill four
  // 64-byte blocks and leave 44 bytes over.
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7);
  // Split points around the 64-byte block and the 56-byte padding boundary.
  for (size_t cut : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u}) {
    // A new object for each cut, since a finalized one takes no more input.
    MD5 md5;
    // At cut 0 this is an update of length zero, which must leave the state as it was.
    md5.update(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(cut));
    md5.update(reinterpret_cast<const unsigned char*>(text.data()) + cut,
               static_cast<unsigned>(text.size() - cut));
    md5.finalize();
    EXPECT_EQ(md5.hex_digest(), Digest(text)) << cut;
  }
}

TEST(MD5, MisuseIsReportedAndChangesNothing) {
  MD5 md5;
  testing::internal::CaptureStderr();
  EXPECT_EQ(md5.hex_digest(), u"");
  md5.finalize();
  // Nothing was fed in, so this is the digest of empty input; the two updates refused below must
  // not alter it.
  const std::u16string first = md5.hex_digest();
  md5.update(reinterpret_cast<const unsigned char*>("x"), 1);
  md5.update(reinterpret_cast<const unsigned char*>("y"), 1);
  md5.finalize();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(md5.hex_digest(), first);
  // Through the one logger, as lines of the "md5" component.
  EXPECT_EQ(err,
            "md5: MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n"
            "md5: MD5::update:  Can't update a finalized digest!\n"
            "md5: MD5::update:  Can't update a finalized digest!\n"
            "md5: MD5::finalize:  Already finalized this digest!\n");
}

TEST(MD5, WideStringsDigestTheirLittleEndianBytes) {
  std::u16string d;
  ASSERT_TRUE(MD5OfWideString(u"A", d));
  // The length is given because a plain literal would end at its zero byte; u"A" is the two bytes
  // 41 00.
  EXPECT_EQ(d, Digest(std::string("A\0", 2)));
  ASSERT_TRUE(MD5OfString(u"ż", d));
  // U+017C, low byte first.
  EXPECT_EQ(d, Digest("\x7C\x01"));
  std::u16string untouched = u"keep";
  // An empty string is refused here and the output keeps its old value, whereas MD5OfWideString
  // accepts one and gives the digest of no bytes.
  EXPECT_FALSE(MD5OfString(u"", untouched));
  EXPECT_EQ(untouched, u"keep");
  ASSERT_TRUE(MD5OfWideString(u"", d));
  EXPECT_EQ(d, u"d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5, FilesOfBlockSizeAndMissingFiles) {
  plat::test::ScratchFolder dir;
  const std::string path = dir / "md5_1024.bin";
  // 1024 bytes are exactly 16 blocks, so the padding needs a block of its own.
  std::string content(1024, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i);
  std::ofstream(path, std::ios::binary) << content;
  std::u16string d;
  ASSERT_TRUE(MD5OfFile(std::u16string(path.begin(), path.end()), d));
  EXPECT_EQ(d, Digest(content));
  EXPECT_FALSE(MD5OfFile(u"/nonexistent/file.txt", d));
  // A FIFO (a document that is one, digested at the session's save) is no
  // file: refused at once instead of blocking for a writer.
  const std::string fifo = dir / "fifo.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(MD5OfFile(plat::Utf8ToU16(fifo), d));
}

TEST(MD5, AgreesWithMd5sum) {
  plat::test::ScratchFolder dir;
  std::string content;
  // The shifted term changes every 128 bytes, so the data does not simply repeat with a period of
  // 256.
  for (int i = 0; i < 100000; ++i) content += static_cast<char>((i * 131) ^ (i >> 7));
  plat::test::WriteFileBytes(dir / "data.bin", content);
  // The words after the script arrive as $0 and $1, so the shell does not parse the paths and
  // blanks in them do no harm.
  auto p =
      plat::Process::Start({"/bin/sh", "-c", "md5sum \"$0\" > \"$1\"", dir / "data.bin", dir / "sum.txt"});
  ASSERT_TRUE(p);
  // The sum file is complete only once the shell has ended.
  ASSERT_EQ(p->Wait(), 0);
  std::u16string d;
  ASSERT_TRUE(MD5OfFile(plat::Utf8ToU16(dir / "data.bin"), d));
  // The digest is the first 32 characters of the line; the file name follows it.
  EXPECT_EQ(plat::test::ReadFileBytes(dir / "sum.txt").substr(0, 32), plat::U16ToUtf8(d));
}
