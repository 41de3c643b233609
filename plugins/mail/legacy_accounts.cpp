/*
 * Carries accounts over from an older settings layout, read through the caller's
 * LegacySettingsReader. MigrateLegacyAccounts builds the salt once, then reads the numbered fields
 * of each account, collects the encrypted password bytes and decrypts them with a pass phrase made
 * from the account's own texts. Those texts must therefore be read before the password.
 */
#include "plugins/mail/legacy_accounts.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/text.h"

namespace postolan {
namespace {

// The fixed letter that replaces the path's first byte (its drive letter on
// the system the accounts come from).
constexpr uint8_t kSaltLetter = 'L';
constexpr size_t kFoldWidth = 32;
// Eight rows of 32 are 256 bytes. The salt buffer must hold at least that many, as the fold reads
// up to index 32 * 7 + 31 = 255.
constexpr size_t kFoldRows = 8;

std::string Ansi(const std::u16string& text) { return plat::WideToNarrow(text, plat::CP_ACP); }

std::u16string Field(int32_t account, const char16_t* field) {
  return u"Account" + plat::Utf8ToU16(std::to_string(account)) + u"." + field;
}

}  // namespace

std::array<uint8_t, kLegacySaltBuffer> BuildLegacySalt(const std::string& programPath) {
  std::array<uint8_t, kLegacySaltBuffer> buffer{};
  const std::string ansi = Ansi(plat::Utf8ToU16(programPath));
  for (size_t i = 0; i < ansi.size() && i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(ansi[i]);
  // Set after the copy and before the fold, so the letter takes part in the sum. With 'a' at index
  // 32 and nothing beyond, byte 0 becomes 76 + 97 = 173; sums wrap at 256.
  buffer[0] = kSaltLetter;
  for (size_t r = 1; r < kFoldRows; ++r)
    for (size_t j = 0; j < kFoldWidth; ++j)
      buffer[j] = static_cast<uint8_t>(buffer[j] + buffer[kFoldWidth * r + j]);
  return buffer;
}

std::string ReadLegacyCipherBytes(const LegacySettingsReader& reader, const std::u16string& name) {
  int32_t count = 0, pad = 0;
  if (!reader.readInt(name + u".Count", &count) || count <= 0) return {};
  if (!reader.readInt(name + u".P" + plat::Utf8ToU16(std::to_string(count - 1)), &pad)) return {};
  // The last entry tells how much filler to leave out. With Count 12 and P11 = 2, 12 - 4 - 1 = 7
  // bytes are read, P0 to P6. A missing entry among them empties the whole result.
  const int64_t n = int64_t(count) - 2 * int64_t(pad) - 1;
  std::string cipher;
  for (int64_t k = 0; k < n; ++k) {
    int32_t entry = 0;
    if (!reader.readInt(name + u".P" + plat::Utf8ToU16(std::to_string(k)), &entry)) return {};
    cipher += static_cast<char>(entry & 0xFF);
  }
  return cipher;
}

std::string DecryptLegacyPassword(const std::string& cipher, const std::string& passPhrase,
                                  const uint8_t* salt) {
  const EVP_CIPHER* type = EVP_aes_256_cfb128();
  unsigned char key[EVP_MAX_KEY_LENGTH], iv[EVP_MAX_IV_LENGTH];
  // Key and IV both come from the salt and pass phrase, with MD5 and one round; OpenSSL reads
  // eight bytes of the salt. A wrong pass phrase isn't reported, as CFB then just yields other
  // bytes.
  if (EVP_BytesToKey(type, EVP_md5(), salt, reinterpret_cast<const unsigned char*>(passPhrase.data()),
                     int(passPhrase.size()), 1, key, iv) <= 0)
    return {};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          EVP_CIPHER_CTX_free);
  if (!context || EVP_DecryptInit_ex(context.get(), type, nullptr, key, iv) != 1) return {};
  std::string plain(cipher.size() + EVP_MAX_BLOCK_LENGTH, '\0');
  int written = 0, tail = 0;
  if (EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                        reinterpret_cast<const unsigned char*>(cipher.data()), int(cipher.size())) != 1)
    return {};
  // CFB adds nothing in the final step.
  EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &tail);
  plain.resize(size_t(written));
  return plain;
}

bool MigrateLegacyAccounts(const LegacySettingsReader& reader, const std::string& programPath,
                           int32_t* lastAccountID, std::vector<MailAccount>* out) {
  const std::array<uint8_t, kLegacySaltBuffer> salt = BuildLegacySalt(programPath);
  int32_t number = 0;
  if (!reader.readInt(u"NumberOfAccounts", &number) || number == 0) return false;
  for (int32_t i = 0; i < number; ++i) {
    MailAccount a;
    int32_t encryption = 0, active = 0;
    if (!reader.readInt(Field(i, u"Port"), &a.port)) continue;
    if (!reader.readText(Field(i, u"ServerName"), &a.serverName)) continue;
    if (!reader.readInt(Field(i, u"Encryption"), &encryption)) continue;
    static constexpr int32_t kKindOfEncryption[] = {kConnPlain, kConnTls, kConnSsl};
    // Also guards the table index below. An account with another value is read to the end but not
    // added.
    const bool adopt = encryption >= 0 && encryption <= 2;
    a.connType = adopt ? kKindOfEncryption[encryption] : kConnPlain;
    if (!reader.readInt(Field(i, u"Active"), &active)) continue;
    a.read = active == 1;
    if (!reader.readText(Field(i, u"AccountName"), &a.accountName)) continue;
    if (!reader.readText(Field(i, u"Login"), &a.login)) continue;
    const std::string cipher = ReadLegacyCipherBytes(reader, Field(i, u"Password"));
    // The order of the three texts and their ANSI form decide the key, so changing either makes
    // stored passwords unreadable.
    const std::string passPhrase = Ansi(a.login) + Ansi(a.accountName) + Ansi(a.serverName);
    std::string plain =
        cipher.empty() ? std::string() : DecryptLegacyPassword(cipher, passPhrase, salt.data());
    const size_t zero = plain.find('\0');
    if (zero != std::string::npos) plain.resize(zero);
    a.password = plat::NarrowToWide(plain, plat::CP_ACP);
    // The legacy settings hold neither; the port tells whether it is the
    // default one.
    a.useDefaultPort = a.port == DefaultPortOf(a.connType);
    a.mailAppID = kAppNone;
    // The counter also moves on for an account that isn't adopted, but not for one skipped above
    // for a missing field.
    a.accountID = (*lastAccountID)++;
    if (adopt) out->push_back(a);
  }
  return true;
}

}  // namespace postolan
