/*
 * Rewrites an extended regular expression over single bytes and hands it to the POSIX regex calls.
 * vre_compile has vre_translate copy the pattern from left to right; a bracket expression goes
 * through vre_parse_bracket, which gathers its members in a 256-bit set, and vre_emit_set turns
 * that set back into text. vre_in_class and vre_case_partner supply the class and case rules for
 * this. An error found while rewriting ends the compile before regcomp runs. The thread's locale
 * is swapped just around regcomp and regexec.
 */
#include "voice/v_regex.h"

#include <locale.h>
#include <string.h>

#include <bitset>

namespace {

// The Polish letters of ISO-8859-2: lower case and, in the same places, upper.
const unsigned char kPlLower[9] = {0xB1, 0xEA, 0xB6, 0xE6, 0xF1, 0xF3, 0xBF, 0xBC, 0xB3};
const unsigned char kPlUpper[9] = {0xA1, 0xCA, 0xA6, 0xC6, 0xD1, 0xD3, 0xAF, 0xAC, 0xA3};

bool vre_pl_lower(unsigned char c) { return memchr(kPlLower, c, 9) != nullptr; }
bool vre_pl_upper(unsigned char c) { return memchr(kPlUpper, c, 9) != nullptr; }
bool vre_ascii_punct(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// Runs regcomp/regexec in the C locale on this thread only: in a UTF-8 locale
// glibc would read the ISO-8859-2 bytes as broken multibyte sequences.
class vre_c_locale {
 public:
  vre_c_locale() {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    // If newlocale failed, previous_ stays zero, and neither this constructor nor the destructor
    // changes the thread's locale.
    previous_ = c_locale ? uselocale(c_locale) : (locale_t)0;
  }
  ~vre_c_locale() {
    if (previous_) uselocale(previous_);
  }
  // A copy would restore the previous locale a second time, possibly after another one had been
  // set.
  vre_c_locale(const vre_c_locale&) = delete;
  vre_c_locale& operator=(const vre_c_locale&) = delete;

 private:
  locale_t previous_;
};

using vre_byte_set = std::bitset<256>;

void vre_add_with_partner(vre_byte_set& set, unsigned char c, bool icase) {
  set.set(c);
  if (icase) set.set(vre_case_partner(c));
}

// Writes a byte set as a bracket expression that means exactly that set in
// the C locale. Special members are placed where they stay literal.
std::string vre_emit_set(const vre_byte_set& set, bool negate) {
  // A lone caret cannot be written as "[^]", because a caret right after the bracket starts a
  // negated list.
  bool only_caret = !negate && set.count() == 1 && set.test('^');
  if (only_caret) return "\\^";
  std::string out = negate ? "[^" : "[";
  // A "]" is literal only as the first member; anywhere later it would close the list.
  if (set.test(']')) out += ']';
  // Starts at 1 because a zero byte would end the C string given to regcomp.
  for (int c = 1; c < 256; ++c) {
    if (!set.test(c) || c == ']' || c == '-' || c == '^' || c == '[') continue;
    out += static_cast<char>(c);
  }
  if (set.test('^')) out += '^';
  // Put after the ordinary bytes, "[" can never be followed by ":", "=" or ".", which would open a
  // class or collating element. The "-" goes last so that it forms no range.
  if (set.test('[')) out += '[';
  if (set.test('-')) out += '-';
  out += ']';
  return out;
}

// Reads one bracket expression starting at p (just after "["). On success
// returns the position after its closing "]".
const char* vre_parse_bracket(const char* p, bool icase, std::string& out, int* error) {
  vre_byte_set set;
  bool negate = false;
  if (*p == '^') {
    negate = true;
    ++p;
  }
  bool first = true;
  for (;;) {
    if (*p == '\0') {
      *error = REG_EBRACK;
      return nullptr;
    }
    // A "]" in first place is a member, so "[]a]" holds "]" and "a"; the same applies after a
    // leading "^".
    if (*p == ']' && !first) break;
    first = false;
    unsigned char start;
    if (p[0] == '[' && (p[1] == ':' || p[1] == '=' || p[1] == '.')) {
      char kind = p[1];
      const char* name = p + 2;
      const char* close = name;
      while (*close && !(close[0] == kind && close[1] == ']')) ++close;
      if (*close == '\0') {
        *error = REG_EBRACK;
        return nullptr;
      }
      std::string word(name, close - name);
      p = close + 2;
      if (kind == ':') {
        bool known = false;
        // The byte 'a' is arbitrary here: the call serves just to learn whether the class name
        // exists.
        vre_in_class(word.c_str(), 'a', &known);
        if (!known) {
          *error = REG_ECTYPE;
          return nullptr;
        }
        for (int c = 1; c < 256; ++c)
          if (vre_in_class(word.c_str(), static_cast<unsigned char>(c), nullptr)) {
            // Case-insensitive [:lower:] and [:upper:] both mean the letters.
            vre_add_with_partner(set, static_cast<unsigned char>(c), icase);
          }
        continue;
      }
      // Only single bytes are accepted between "[." and ".]" or "[=" and "=]"; longer symbolic
      // names give REG_ECOLLATE.
      if (word.size() != 1) {
        *error = REG_ECOLLATE;
        return nullptr;
      }
      start = static_cast<unsigned char>(word[0]);
      // An equivalence class stands for its one byte, plus the case partner under icase, and
      // cannot begin a range.
      if (kind == '=') {
        vre_add_with_partner(set, start, icase);
        continue;
      }
    } else {
      start = static_cast<unsigned char>(*p++);
    }
    // A range "x-y" unless the "-" is the last member.
    if (p[0] == '-' && p[1] != ']' && p[1] != '\0') {
      unsigned char end;
      if (p[1] == '[' && p[2] == '.') {
        const char* close = strstr(p + 3, ".]");
        if (!close || close - (p + 3) != 1) {
          *error = close ? REG_ECOLLATE : REG_EBRACK;
          return nullptr;
        }
        end = static_cast<unsigned char>(p[3]);
        p = close + 2;
      } else {
        end = static_cast<unsigned char>(p[1]);
        p += 2;
      }
      // Ends are compared as unsigned byte values, so the order is that of the ISO-8859-2 codes
      // and not of any alphabet.
      if (end < start) {
        *error = REG_ERANGE;
        return nullptr;
      }
      // The counter is an int so that a range ending at 255 terminates. With icase, "[x-z]" adds
      // x, X, y, Y, z and Z.
      for (int c = start; c <= end; ++c) vre_add_with_partner(set, static_cast<unsigned char>(c), icase);
      continue;
    }
    vre_add_with_partner(set, start, icase);
  }
  set.reset(0);
  // Partners are already in the set when the negation is applied, so "[^a]" with icase becomes
  // "[^Aa]" and excludes both cases.
  out += vre_emit_set(set, negate);
  return p + 1;
}

}  // namespace

// The two Polish tables are matched by index, so an entry added to or moved in one needs the same
// change in the other.
unsigned char vre_case_partner(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  for (int i = 0; i < 9; ++i) {
    if (kPlLower[i] == c) return kPlUpper[i];
    if (kPlUpper[i] == c) return kPlLower[i];
  }
  return c;
}

// Names are compared exactly, case included. `known` may be null; it tells an unknown name apart
// from a byte that is simply not in the class, as both return false.
bool vre_in_class(const char* name, unsigned char c, bool* known) {
  if (known) *known = true;
  // Bytes from 0x80 up count only if they are in the Polish tables; the rest belong to no class,
  // not even "print" or "cntrl".
  bool upper = (c >= 'A' && c <= 'Z') || vre_pl_upper(c);
  bool lower = (c >= 'a' && c <= 'z') || vre_pl_lower(c);
  bool digit = c >= '0' && c <= '9';
  bool alpha = upper || lower;
  if (!strcmp(name, "alpha")) return alpha;
  if (!strcmp(name, "alnum")) return alpha || digit;
  if (!strcmp(name, "upper")) return upper;
  if (!strcmp(name, "lower")) return lower;
  if (!strcmp(name, "digit")) return digit;
  if (!strcmp(name, "xdigit")) return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  if (!strcmp(name, "punct")) return vre_ascii_punct(c);
  if (!strcmp(name, "graph")) return alpha || digit || vre_ascii_punct(c);
  if (!strcmp(name, "print")) return alpha || digit || vre_ascii_punct(c) || c == ' ';
  if (!strcmp(name, "space")) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  if (!strcmp(name, "blank")) return c == ' ' || c == '\t';
  if (!strcmp(name, "cntrl")) return c < 0x20 || c == 0x7F;
  if (known) *known = false;
  return false;
}

// Adds brackets but never parentheses, so the group numbers of the caller's pattern still hold for
// the compiled one. On error the result is empty and `error` must be consulted, since an empty
// pattern also gives an empty result.
std::string vre_translate(const char* pattern, bool icase, int* error) {
  *error = 0;
  std::string out;
  const char* p = pattern;
  while (*p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '[') {
      p = vre_parse_bracket(p + 1, icase, out, error);
      if (!p) return std::string();
      continue;
    }
    if (c == '\\') {
      unsigned char next = static_cast<unsigned char>(p[1]);
      // The backslash is dropped here, because kept in front of the emitted set it would make the
      // "[" literal.
      if (next >= 0x80 && icase && vre_case_partner(next) != next) {
        vre_byte_set set;
        vre_add_with_partner(set, next, true);
        out += vre_emit_set(set, false);
        p += 2;
        continue;
      }
      // The escaped byte is copied together with its backslash, so "\[" does not start a bracket
      // expression. A backslash at the very end is passed on alone for regcomp to judge.
      out += *p++;
      if (*p) out += *p++;
      continue;
    }
    // ASCII case is folded by REG_ICASE itself; the Polish letters are not.
    if (c >= 0x80 && icase && vre_case_partner(c) != c) {
      vre_byte_set set;
      vre_add_with_partner(set, c, true);
      out += vre_emit_set(set, false);
      ++p;
      continue;
    }
    out += *p++;
  }
  return out;
}

int vre_compile(regex_t* re, const char* pattern, bool icase) {
  int error = 0;
  std::string translated = vre_translate(pattern, icase, &error);
  // Returning here leaves `re` uninitialised, so vre_free must not be called on it after a
  // failure.
  if (error) return error;
  vre_c_locale c_locale;
  return regcomp(re, translated.c_str(), REG_EXTENDED | (icase ? REG_ICASE : 0));
}

int vre_exec(const regex_t* re, const char* text, size_t nmatch, regmatch_t* match, int eflags) {
  // The guard lives until regexec has returned. Offsets in `match` count bytes of `text`.
  vre_c_locale c_locale;
  return regexec(re, text, nmatch, match, eflags);
}

void vre_free(regex_t* re) { regfree(re); }
