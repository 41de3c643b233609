/*
 * Turns a file, raw bytes or UTF-16 text into an MD5 digest in hex. Input gathers in buffer_ until
 * 64 bytes are there, then transform folds that block into state_, while count_ keeps the total in
 * bits. finalize pads the last block through update itself and copies state_ to digest_, which
 * hex_digest reads. So the order is update, finalize once, hex_digest; init readies the object for
 * another input.
 */
#include "reader/core/md5.h"

#include <cstring>

#include "platform/files.h"
#include "platform/log.h"

namespace {

// One constant per step of transform, picked by step number, so their order matters as much as
// their values.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie between 1 and 31, since shifting 32 bits by 32 is undefined; kShift holds 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// A digest used out of order is a fault of the caller: said in the log.
void Complain(const char* line) { plat::LogError("md5", "%s", line); }

bool DigestBytes(const void* data, size_t size, std::u16string& digest) {
  MD5 md5;
  const auto* p = static_cast<const unsigned char*>(data);
  // update takes an unsigned length: feed very large inputs in pieces.
  while (size > 0) {
    const unsigned n = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    md5.update(p, n);
    p += n;
    size -= n;
  }
  md5.finalize();
  digest = md5.hex_digest();
  return true;
}

// Low byte first whatever the machine's byte order: the letter A (0x0041) gives the bytes 41 00.
std::string Utf16LeBytes(const char16_t* text, size_t length) {
  std::string bytes;
  bytes.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    bytes.push_back(static_cast<char>(text[i] & 0xFF));
    bytes.push_back(static_cast<char>(text[i] >> 8));
  }
  return bytes;
}

}  // namespace

void MD5::init() {
  finalized_ = false;
  count_[0] = count_[1] = 0;
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  std::memset(buffer_, 0, sizeof buffer_);
  std::memset(digest_, 0, sizeof digest_);
}

void MD5::transform(const unsigned char block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[i * 4]) | (uint32_t(block[i * 4 + 1]) << 8) | (uint32_t(block[i * 4 + 2]) << 16) |
           (uint32_t(block[i * 4 + 3]) << 24);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int g;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d), g = i;
        break;
      case 1:
        f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d, g = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d), g = (7 * i) % 16;
        break;
    }
    // Needs all four old values, so it comes before they move along. Step 17, in round 1, takes
    // word (5 * 17 + 1) % 16 = 6 and rotates by 9.
    const uint32_t next = b + Rotl(a + f + kSine[i] + x[g], kShift[round][i % 4]);
    a = d, d = c, c = b, b = next;
  }
  state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
}

void MD5::update(const unsigned char* input, unsigned length) {
  if (finalized_) {
    Complain("MD5::update:  Can't update a finalized digest!");
    return;
  }
  unsigned index = (count_[0] >> 3) & 0x3F;
  // The shift drops the top three bits of length; length >> 29 below adds them to the high word. A
  // sum smaller than its addend means the low word wrapped, hence the carry.
  const uint32_t bits = length << 3;
  if ((count_[0] += bits) < bits) ++count_[1];
  count_[1] += length >> 29;
  const unsigned space = 64 - index;
  unsigned i = 0;
  // With 60 bytes waiting and 10 new ones, 4 complete the block and the other 6 start the next.
  if (length >= space) {
    std::memcpy(buffer_ + index, input, space);
    transform(buffer_);
    for (i = space; i + 63 < length; i += 64) transform(input + i);
    index = 0;
  }
  std::memcpy(buffer_ + index, input + i, length - i);
}

void MD5::update_file(FILE* file) {
  unsigned char block[1024];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) update(block, static_cast<unsigned>(n));
  std::fclose(file);
}

void MD5::finalize() {
  if (finalized_) {
    Complain("MD5::finalize:  Already finalized this digest!");
    return;
  }
  unsigned char length[8];
  // Taken before the padding, because update counts padding bytes too.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(count_[i / 4] >> ((i % 4) * 8));
  static const unsigned char kPadding[64] = {0x80};
  const unsigned index = (count_[0] >> 3) & 0x3F;
  // Leaves exactly 8 bytes of a block for the length: after 3 bytes of input 53 are added, after
  // 56 a full 64.
  update(kPadding, index < 56 ? 56 - index : 120 - index);
  update(length, 8);
  for (int i = 0; i < 16; ++i) digest_[i] = static_cast<unsigned char>(state_[i / 4] >> ((i % 4) * 8));
  // Set last, as update refuses a finalized digest.
  finalized_ = true;
}

std::u16string MD5::hex_digest() const {
  if (!finalized_) {
    Complain("MD5::hex_digest:  Can't get digest if you haven't finalized the digest!");
    return {};
  }
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string out;
  for (unsigned char b : digest_) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

bool MD5OfFile(const std::u16string& path, std::u16string& digest) {
  FILE* f = plat::OpenRegularFileStream(plat::ToNativePath(path));
  if (!f) return false;
  MD5 md5;
  // Closes f as well, so there is no fclose here.
  md5.update_file(f);
  md5.finalize();
  digest = md5.hex_digest();
  return true;
}

bool MD5OfWideString(const char16_t* text, std::u16string& digest) {
  // Null counts as empty text, which still gets a digest.
  const size_t length = text ? std::char_traits<char16_t>::length(text) : 0;
  const std::string bytes = Utf16LeBytes(text, length);
  return DigestBytes(bytes.data(), bytes.size(), digest);
}

bool MD5OfString(const std::u16string& text, std::u16string& digest) {
  // Unlike MD5OfWideString, refuses empty text and leaves digest as it was.
  if (text.empty()) return false;
  const std::string bytes = Utf16LeBytes(text.data(), text.size());
  return DigestBytes(bytes.data(), bytes.size(), digest);
}
