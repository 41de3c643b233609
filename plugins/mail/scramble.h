// Password scrambling of the configuration file. Each character of a
// password is replaced by its multiplicative inverse modulo a prime that a
// byte of the user's 26-byte scramble key chooses; the key lives in the
// registry store, not in the file. The transform is its own inverse.
//
// Characters at or above the modulus of their position would not survive a
// save and a load, so such passwords are stored in an escaped form (ASCII
// only, "\" and every character from U+0080 up written as "\XXXX") that is
// scrambled the same way and marked in the file; passwords that round-trip
// keep the plain scrambled form older files hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace postolan {

constexpr size_t kScrambleKeySize = 26;

// The prime a key byte chooses: the upper median of the primes below
// 2 x byte; 0 for bytes below 2, which have none.
int ModulusOfKeyByte(int keyByte);

// A new key: 26 bytes from 200 to 249.
std::vector<uint8_t> NewScrambleKey();

// The key as the transform takes it: one character per byte.
std::u16string ScrambleKeyText(const std::vector<uint8_t>& bytes);

// Scrambles (or, applied again, restores) `password` in place. A character
// whose position's key byte has no modulus, or that is a multiple of it, is
// left as it is.
void ScramblePassword(const std::u16string& key, std::u16string& password);

// True when scrambling twice gives the password back.
bool RoundTrips(const std::u16string& key, const std::u16string& password);

// What the file holds for a password.
struct StoredPassword {
  std::u16string text;   // scrambled
  bool escaped = false;  // `text` scrambles back to the escaped form
};
StoredPassword StorePassword(const std::u16string& key, const std::u16string& plain);
std::u16string RestorePassword(const std::u16string& key, const StoredPassword& stored);

// The escaped form and back; an unfinished or malformed escape is kept as
// it stands.
std::u16string EscapePassword(const std::u16string& plain);
std::u16string UnescapePassword(const std::u16string& escaped);

}  // namespace postolan
