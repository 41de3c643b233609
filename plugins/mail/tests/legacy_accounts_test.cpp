// Passwords of the earlier generation's accounts: encrypted by the openssl
// program (aes-256-cfb, key and IV from EVP_BytesToKey with MD5 and one
// round) under the salt folded from a program path and the account's texts,
// they decrypt to the text the user typed.
#include "plugins/mail/legacy_accounts.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/process.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace postolan {
namespace {

using plat::test::ReadFileBytes;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string out;
  char buffer[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
    out += buffer;
  }
  return out;
}

// The cipher text the openssl program makes of `plain`.
std::string OpensslEncrypt(const ScratchFolder& dir, const std::string& plain, const std::string& passPhrase,
                           const uint8_t* salt) {
  WriteFileBytes(dir / "plain", plain);
  WriteFileBytes(dir / "phrase", passPhrase + "\n");
  auto p = plat::Process::Start({"openssl", "enc", "-aes-256-cfb", "-md", "md5", "-S",
                                 Hex(salt, kLegacySaltBytes), "-pass", "file:" + (dir / "phrase"), "-in",
                                 dir / "plain", "-out", dir / "cipher"});
  EXPECT_TRUE(p && p->Wait() == 0);
  return ReadFileBytes(dir / "cipher");
}

TEST(LegacyAccounts, PasswordsEncryptedByOpensslDecrypt) {
  ScratchFolder dir;
  const auto salt = BuildLegacySalt("/opt/Tarn/Lectavo/Lectavo");
  struct Case {
    const char* plain;  // UTF-8; encrypted as bytes of the ANSI code page 1250
    const char* login;
    const char* name;
    const char* server;
  };
  const Case cases[] = {{"secret", "jan", "Praca", "pop.example.pl"},
                        {"zażółć gęślą", "łucja", "Dom Łódź", "pop.łódź.pl"},
                        {"a much longer password than one AES block of sixteen bytes", "x", "", "s"}};
  for (const Case& c : cases) {
    const auto ansi = [](const char* utf8) { return plat::WideToNarrow(plat::Utf8ToU16(utf8), 1250); };
    const std::string phrase = ansi(c.login) + ansi(c.name) + ansi(c.server);
    const std::string cipher = OpensslEncrypt(dir, ansi(c.plain), phrase, salt.data());
    ASSERT_EQ(cipher.size(), ansi(c.plain).size()) << "CFB adds no padding";
    const std::string plain = DecryptLegacyPassword(cipher, phrase, salt.data());
    EXPECT_EQ(plat::U16ToUtf8(plat::NarrowToWide(plain, 1250)), c.plain);
    EXPECT_NE(DecryptLegacyPassword(cipher, phrase + "x", salt.data()), plain) << "another account's key";
  }
}

TEST(LegacyAccounts, TheSaltFoldsThePathOntoItsFirstBytes) {
  const auto a = BuildLegacySalt("/opt/Lectavo/Lectavo");
  const auto b = BuildLegacySalt("X/opt/Lectavo/Lectavo");
  EXPECT_NE(std::vector<uint8_t>(a.begin(), a.begin() + 8), std::vector<uint8_t>(b.begin(), b.begin() + 8));
  // The first byte is the fixed letter whatever the path begins with.
  EXPECT_EQ(BuildLegacySalt("Aabc")[0], BuildLegacySalt("Babc")[0]);
  // A path byte 32 places on lands on the same salt byte as the one before.
  std::string p(40, 'a'), q = p;
  q[33] = 'b';
  EXPECT_EQ(uint8_t(BuildLegacySalt(q)[1] - BuildLegacySalt(p)[1]), 1);
}

}  // namespace
}  // namespace postolan
