// Content digest: RFC 1321 MD5 with an incremental interface. Documents are
// identified by it (bookmarks, the open-document check, sessions, tasks and
// the signature of problem reports), always as 32 lower-case hex digits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class MD5 {
 public:
  MD5() { init(); }
  void init();
  void update(const unsigned char* input, unsigned length);
  // Reads the stream in 1024-byte blocks to its end and closes it.
  void update_file(FILE* file);
  void finalize();
  // Empty (with a line on stderr) until finalize has run.
  std::u16string hex_digest() const;

 private:
  void transform(const unsigned char block[64]);

  uint32_t state_[4];
  uint32_t count_[2];  // bits processed, low word first
  unsigned char buffer_[64];
  unsigned char digest_[16];
  bool finalized_;
};

bool MD5OfFile(const std::u16string& path, std::u16string& digest);
bool MD5OfWideString(const char16_t* text, std::u16string& digest);
bool MD5OfString(const std::u16string& text, std::u16string& digest);
