#include "reader/speech/dictionaries/wide_ctype.h"

#include <locale.h>
#include <string.h>
#include <wctype.h>

namespace speech {
namespace {

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

locale_t MakeUserCtype() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0));
  if (loc) {
    // A locale whose wide classification covers only ASCII would leave every
    // accented key unfolded; prefer the UTF-8 variant of "C" then.
    wint_t probe = towlower_l(0x0141, loc);  // LATIN CAPITAL LETTER L WITH STROKE
    if (probe != 0x0142) {
      freelocale(loc);
      loc = locale_t(0);
    }
  }
  if (!loc) loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (!loc) loc = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
  return loc;
}

locale_t UserCtype() {
  // Made once and never freed: it is used from every thread for the life of
  // the process.
  static const locale_t loc = MakeUserCtype();
  return loc;
}

}  // namespace

char16_t LowerChar(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  if (IsSurrogate(c)) return c;
  wint_t lower = towlower_l(wint_t(c), UserCtype());
  // A unit of the basic plane never lowers outside it; guard anyway so a
  // lowered text keeps its length.
  return lower <= 0xFFFF ? char16_t(lower) : c;
}

bool IsSpaceChar(char16_t c) {
  if (IsSurrogate(c)) return false;
  return iswspace_l(wint_t(c), UserCtype()) != 0;
}

bool IsPunctChar(char16_t c) {
  if (IsSurrogate(c)) return false;
  return iswpunct_l(wint_t(c), UserCtype()) != 0;
}

bool IsAlnumChar(char16_t c) {
  if (IsSurrogate(c)) return true;
  return iswalnum_l(wint_t(c), UserCtype()) != 0;
}

}  // namespace speech
