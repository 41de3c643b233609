/*
 * Disguises passwords with modular inverses and adds an escape layer for those the arithmetic
 * cannot give back. StorePassword tests the round trip, escapes if needed, then scrambles;
 * RestorePassword undoes these steps in reverse order and needs the same key. The only shared
 * state is the modulus table, built on first use and constant afterwards.
 */
#include "plugins/mail/scramble.h"

#include <array>
#include <random>

namespace postolan {
namespace {

// Key bytes the plug-in makes lie in [kKeyByteBase, kKeyByteBase + kKeyByteSpan).
constexpr int kKeyByteBase = 200;
// These bytes give moduli from 173 to 223. All exceed 127, so the ASCII-only escaped form survives
// scrambling under a key made here; a lower base could break that.
constexpr int kKeyByteSpan = 50;

bool IsPrime(int p) {
  if (p < 2) return false;
  for (int d = 2; d * d <= p; ++d)
    if (p % d == 0) return false;
  return true;
}

// The modulus of every possible key byte, worked out once.
const std::array<int, 256>& ModulusTable() {
  static const std::array<int, 256> table = [] {
    std::array<int, 256> t{};
    for (int k = 0; k < 256; ++k) {
      std::vector<int> primes;
      for (int p = 2; p < 2 * k; ++p)
        if (IsPrime(p)) primes.push_back(p);
      // For k = 5 the primes below 10 are 2, 3, 5, 7, and index 4 / 2 picks 5.
      t[k] = primes.empty() ? 0 : primes[primes.size() / 2];
    }
    return t;
  }();
  return table;
}

char16_t HexDigit(int v) { return static_cast<char16_t>(v < 10 ? u'0' + v : u'a' + v - 10); }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

int ModulusOfKeyByte(int keyByte) { return keyByte < 0 || keyByte > 255 ? 0 : ModulusTable()[keyByte]; }

std::vector<uint8_t> NewScrambleKey() {
  std::random_device source;
  std::vector<uint8_t> key(kScrambleKeySize);
  for (uint8_t& b : key) b = static_cast<uint8_t>(kKeyByteBase + source() % kKeyByteSpan);
  return key;
}

std::u16string ScrambleKeyText(const std::vector<uint8_t>& bytes) {
  return std::u16string(bytes.begin(), bytes.end());
}

void ScramblePassword(const std::u16string& key, std::u16string& password) {
  if (key.empty()) return;
  for (size_t i = 0; i < password.size(); ++i) {
    // The key repeats when the password is longer.
    const int n = ModulusOfKeyByte(key[i % key.size()] & 0xFF);
    if (n == 0) continue;
    const int c = password[i];
    // The inverse exists for every c that n (a prime) does not divide.
    if (c % n == 0) continue;
    // With n = 173, "A" (65) becomes 8, since 8 x 65 = 520 = 3 x 173 + 1, and 8 leads back to 65.
    // The product stays far within int, as n is below 256.
    for (int j = 1; j < n; ++j) {
      if ((j * c) % n == 1) {
        password[i] = static_cast<char16_t>(j);
        break;
      }
    }
  }
}

// Results lie below the modulus, so under 173 the character 322 returns as 322 - 173 = 149 and the
// test fails.
bool RoundTrips(const std::u16string& key, const std::u16string& password) {
  std::u16string twice = password;
  ScramblePassword(key, twice);
  ScramblePassword(key, twice);
  return twice == password;
}

std::u16string EscapePassword(const std::u16string& plain) {
  std::u16string out;
  for (const char16_t c : plain) {
    if (c < 0x80 && c != u'\\') {
      out += c;
      continue;
    }
    // Four digits are written even for small values: a backslash becomes "\005c".
    out += u'\\';
    for (int shift = 12; shift >= 0; shift -= 4) out += HexDigit((c >> shift) & 0xF);
  }
  return out;
}

std::u16string UnescapePassword(const std::u16string& escaped) {
  std::u16string out;
  for (size_t i = 0; i < escaped.size(); ++i) {
    // Requires all four digits to be present. On a bad digit only the backslash is copied and
    // scanning resumes right after it.
    if (escaped[i] == u'\\' && i + 4 < escaped.size()) {
      int v = 0;
      bool ok = true;
      for (size_t k = 1; k <= 4; ++k) {
        const int d = HexValue(escaped[i + k]);
        ok = ok && d >= 0;
        v = v * 16 + (d < 0 ? 0 : d);
      }
      if (ok) {
        out += static_cast<char16_t>(v);
        i += 4;
        continue;
      }
    }
    out += escaped[i];
  }
  return out;
}

StoredPassword StorePassword(const std::u16string& key, const std::u16string& plain) {
  StoredPassword stored;
  stored.escaped = !RoundTrips(key, plain);
  stored.text = stored.escaped ? EscapePassword(plain) : plain;
  ScramblePassword(key, stored.text);
  return stored;
}

std::u16string RestorePassword(const std::u16string& key, const StoredPassword& stored) {
  std::u16string text = stored.text;
  ScramblePassword(key, text);
  // The flag decides, not the text: an unescaped password may itself contain "\0041" and must keep
  // it.
  return stored.escaped ? UnescapePassword(text) : text;
}

}  // namespace postolan
