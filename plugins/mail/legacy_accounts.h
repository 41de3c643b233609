// Accounts of the plug-in's earlier generation, which kept them among the
// settings the host stores for each plug-in, their passwords encrypted with
// AES-256 in CFB mode under a key derived (EVP_BytesToKey, MD5, one round)
// from the account's own texts and a salt folded from the reader program's
// path. A start without a configuration file of our own adopts them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/mail/mail_account.h"

namespace postolan {

// The host's setting reads (codes 11 and 15); false when the setting is
// missing.
struct LegacySettingsReader {
  std::function<bool(const std::u16string& name, int32_t* value)> readInt;
  std::function<bool(const std::u16string& name, std::u16string* value)> readText;
};

constexpr size_t kLegacySaltBuffer = 256;
constexpr size_t kLegacySaltBytes = 8;

// The 256-byte buffer whose first 8 bytes are the salt: the program path in
// the ANSI code page, its first byte replaced by a fixed letter, folded onto
// its first 32 bytes.
std::array<uint8_t, kLegacySaltBuffer> BuildLegacySalt(const std::string& programPath);

// The stored password's cipher bytes (`name` is "AccountN.Password").
std::string ReadLegacyCipherBytes(const LegacySettingsReader& reader, const std::u16string& name);

// Decrypts with the key and IV of `passPhrase` and the salt; the plain bytes.
std::string DecryptLegacyPassword(const std::string& cipher, const std::string& passPhrase,
                                  const uint8_t* salt);

// Reads the legacy accounts into `out`, giving each an id from
// `lastAccountID` (which goes up for every account read, adopted or not);
// false when "NumberOfAccounts" is missing or 0.
bool MigrateLegacyAccounts(const LegacySettingsReader& reader, const std::string& programPath,
                           int32_t* lastAccountID, std::vector<MailAccount>* out);

}  // namespace postolan
