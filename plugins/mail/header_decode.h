// Header texts as the popups show and speak them: RFC 2047 encoded words
// ("=?charset?Q|B?text?=") decoded in their charsets with everything else
// converted from a default code page, and the value of a "From:" header
// split into a display name and an address (the RFC 822 forms "Name
// <address>", "address (Name)" and a bare address).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace postolan {

// Decodes the encoded words of `text` and converts it to UTF-16; bytes
// outside words use `defaultCodePage` (a Windows code page number). A
// malformed word is taken as plain bytes; a word of an encoding other than
// Q or B becomes "<unknown>".
std::u16string DecodeHeaderWords(std::string_view text, int defaultCodePage);

struct SplitAddressResult {
  std::optional<std::u16string> name;
  std::optional<std::u16string> address;
};
// Splits a decoded "From:" value (without the "From:").
SplitAddressResult SplitAddress(std::u16string_view text);

// Bytes in a code page to UTF-16 up to the first zero byte; a code page this
// system cannot convert is read as ISO-8859-1, so no byte is lost.
std::u16string ConvertFromCodePage(std::string_view bytes, int codePage);

}  // namespace postolan
