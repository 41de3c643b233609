/* Byte-level text helpers of the Polish front end. Everything the front end
 * reads is ISO-8859-2; its tables are written in UTF-8 source and converted
 * once, on first use, with pl_iso. */
#pragma once

#include <string>
#include <string_view>

/* The ISO-8859-2 form of a UTF-8 string made of ASCII and the eighteen Polish
 * letters. Any other byte passes through unchanged, so that raw single bytes
 * such as "\x84" can stand in the same literals. */
std::string pl_iso(std::string_view utf8);

/* The UTF-8 form of an ISO-8859-2 string (for printing and tests). */
std::string pl_utf8(std::string_view iso);

/* A-Z, a-z and the eighteen Polish letters of ISO-8859-2. */
bool pl_is_letter(unsigned char c);
bool pl_is_digit(unsigned char c);

/* A copy with A-Z and the nine Polish capitals lowered; no locale involved. */
std::string pl_downcase(std::string_view s);
