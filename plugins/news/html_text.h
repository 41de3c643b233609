// Plain text from the HTML of feed titles and descriptions: the text is
// kept, a few tags become line breaks or separators, the basic entities and
// numeric references are decoded, heads, scripts and list boxes are left
// out, and white space is collapsed.
//
// Malformed HTML never fails: an unfinished construct at the end is
// dropped, an "&" or "<" that starts no entity or tag is text, and unknown
// tags and entities give nothing. The text is always UTF-8 inside (the
// caller's wide text converted), so charset declarations in the HTML are
// ignored, and no locale of the process is touched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace radozo {

// The plain text of `html` (trailing white space removed).
std::u16string HtmlToText(std::u16string_view html);
// The same from UTF-8 bytes.
std::u16string HtmlBytesToText(std::string_view utf8);
// The bytes of HTML the conversions on this thread have looked at so far,
// each time they looked: their work.
uint64_t HtmlBytesLookedAt();

// Longest entity name taken between "&" and ";".
constexpr size_t kMaxEntityLength = 32;

}  // namespace radozo
