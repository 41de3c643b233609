/*
 * Turns list numbers into text and reads numbers out of attribute values. FormatNumber picks the
 * converter for a format, and ToRoman and ToLetterSync hand over to ToDecimal when a number is too
 * large for them. Zero and negative numbers do not fail: the decimal form gives "0", the other
 * forms give the text of 1. No state is kept between calls.
 */
#include "converters/odf/odf_lists.h"

#include <string>

namespace conv {

std::u16string ToDecimal(int n) {
  if (n <= 0) return u"0";
  std::u16string s;
  for (; n > 0; n /= 10) s.insert(s.begin(), static_cast<char16_t>(u'0' + n % 10));
  return s;
}

std::u16string ToAlpha(int n, bool upper) {
  if (n <= 0) n = 1;
  const char16_t base = upper ? u'A' : u'a';
  std::u16string s;
  // Bijective base 26: 1 a, 26 z, 27 aa, 28 ab, 53 ba.
  while (n > 0) {
    s.insert(s.begin(), static_cast<char16_t>(base + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return s;
}

std::u16string ToLetterSync(int n, bool upper) {
  int a = n <= 0 ? 0 : n - 1;
  int run = a / 26 + 1;
  // For 28, a is 27 and run is 2, which gives "bb". The last number in letters is 416, sixteen
  // times "z"; 417 comes out in digits.
  if (run > kMaxLetterRun) return ToDecimal(n);
  return std::u16string(static_cast<size_t>(run), static_cast<char16_t>((upper ? u'A' : u'a') + a % 26));
}

std::u16string ToRoman(int n, bool upper) {
  if (n <= 0) n = 1;
  if (n > 3999) return ToDecimal(n);
  // Pairs of lower and upper case, so index 4 is "c" or "C". 1994 starts with "M", then the digits
  // 9, 9 and 4 add "CM", "XC" and "IV".
  static const char16_t kLetters[] = u"iIvVxXlLcCdDmM";
  auto letter = [&](int index) { return kLetters[2 * index + (upper ? 1 : 0)]; };
  std::u16string s(static_cast<size_t>(n / 1000), letter(6));
  // One, five and ten of hundreds, tens and units.
  const int places[3][3] = {{4, 5, 6}, {2, 3, 4}, {0, 1, 2}};
  const int digits[3] = {n / 100 % 10, n / 10 % 10, n % 10};
  for (int p = 0; p < 3; ++p) {
    int d = digits[p];
    char16_t one = letter(places[p][0]), five = letter(places[p][1]), ten = letter(places[p][2]);
    if (d == 9) {
      s += one;
      s += ten;
    } else if (d >= 5) {
      s += five;
      s.append(static_cast<size_t>(d - 5), one);
    } else if (d == 4) {
      s += one;
      s += five;
    } else {
      s.append(static_cast<size_t>(d), one);
    }
  }
  return s;
}

std::u16string FormatNumber(int n, NumberFormat format) {
  switch (format) {
    case NumberFormat::Decimal:
      return ToDecimal(n);
    case NumberFormat::LowerAlpha:
      return ToAlpha(n, false);
    case NumberFormat::UpperAlpha:
      return ToAlpha(n, true);
    case NumberFormat::LowerRoman:
      return ToRoman(n, false);
    case NumberFormat::UpperRoman:
      return ToRoman(n, true);
    case NumberFormat::LowerLetterSync:
      return ToLetterSync(n, false);
    case NumberFormat::UpperLetterSync:
      return ToLetterSync(n, true);
  }
  return ToDecimal(n);
}

int ParseAttributeNumber(const std::u16string& value) {
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && value[i] == u'-') {
    negative = true;
    ++i;
  }
  long long v = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    v = v * 10 + (value[i] - u'0');
    // Clamping after each digit keeps v from overflowing however many digits follow. "12pt" gives
    // 12; an empty string, "-" or "+5" gives 0.
    if (v > kMaxAttributeNumber) v = kMaxAttributeNumber;
  }
  return static_cast<int>(negative ? -v : v);
}

}  // namespace conv
