#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/speech/dictionaries/dictionary.h"

namespace {

// Groups 0 to 9: a template can refer to no more.
constexpr int kGroups = 10;

// How long the rules may make a sentence: 16 times its own length, and at
// least 64K characters. Each rule sees what the rules before it made, so rules
// whose replacements contain their own matches ("(.+)" to "\1\1", listed a
// few times) would double the sentence again and again, until the memory ran
// out; a rule that would take the sentence past this is left out for it.
constexpr size_t kGrowthFactor = 16;
constexpr size_t kMinLengthLimit = 65536;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// UTF-8 of a UTF-16 text, with the character index of every byte and, at
// the end, the text length (so an end offset maps too). A surrogate pair is
// presented to the pattern as the one character it stands for, its four
// bytes mapping to the pair's first unit; a lone surrogate becomes U+FFFD so
// the subject is always valid UTF-8.
void Encode(const std::u16string& text, std::string& utf8, std::vector<int>& byteToChar) {
  utf8.clear();
  byteToChar.clear();
  const size_t n = text.size();
  for (size_t k = 0; k < n; ++k) {
    char32_t c = text[k];
    const size_t first = k;
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < n && text[k + 1] >= 0xDC00 && text[k + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[k + 1] - 0xDC00);
      ++k;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    const size_t before = utf8.size();
    AppendUtf8(utf8, c);
    byteToChar.insert(byteToChar.end(), utf8.size() - before, int(first));
  }
  byteToChar.push_back(int(n));
}

// PCRE2 gave up at a limit of its own (steps, backtracking depth, heap): the
// text may still match elsewhere.
bool IsLimitError(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT;
}

// Length in bytes of the UTF-8 character that starts at `at`.
size_t CharBytes(const std::string& utf8, size_t at) {
  const unsigned char b = utf8[at];
  return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

}  // namespace

CDictRegex::~CDictRegex() { Free(); }

void CDictRegex::Free() {
  for (RegexRuleEntry& e : entries_) pcre2_code_free(static_cast<pcre2_code*>(e.code));
  entries_.clear();
}

int CDictRegex::Build(const std::vector<DictRule>& rules) {
  Free();
  entries_.reserve(rules.size());
  for (const DictRule& rule : rules) {
    RegexRuleEntry entry;
    entry.pattern = rule.from;
    entry.replacement = rule.to;
    std::string pattern;
    std::vector<int> unused;
    Encode(rule.from, pattern, unused);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    // A pattern that fails to compile is kept but never applied; the user's
    // other rules still work. The user hears why in the log.
    entry.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF,
                               &error, &errorOffset, nullptr);
    if (!entry.code) {
      PCRE2_UCHAR message[256];
      if (pcre2_get_error_message(error, message, sizeof message) < 0) message[0] = 0;
      plat::LogWarning(
          "dictionary", "the rule \"%s\" is not a valid pattern (%s at character %zu); it is skipped",
          pattern.c_str(), reinterpret_cast<const char*>(message), static_cast<size_t>(errorOffset));
    }
    entries_.push_back(std::move(entry));
  }
  return 0;
}

MappedText* CDictRegex::Apply(MappedText* out, const char16_t* text) const {
  out->Clear();
  std::u16string current(text ? text : u"");
  const size_t lengthLimit = std::max(kMinLengthLimit, kGrowthFactor * current.size());
  std::string utf8;
  std::vector<int> byteToChar;
  bool needsEncoding = true;
  pcre2_match_data* match = pcre2_match_data_create(kGroups, nullptr);
  if (!match) {
    out->text = current;
    return out;
  }

  for (const RegexRuleEntry& entry : entries_) {
    if (!entry.code) continue;
    const auto* code = static_cast<const pcre2_code*>(entry.code);
    if (needsEncoding) {
      Encode(current, utf8, byteToChar);
      needsEncoding = false;
    }
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(utf8.data());
    std::u16string result;
    // The rule's edits are recorded once it has been applied within the limit.
    std::vector<EditRecord> edits;
    bool tooLong = false;
    size_t start = 0;
    int last = 0;
    // After a search stopped at one of PCRE2's limits, positions are tried one
    // by one (anchored) until the one that reaches the limit again; that one
    // is passed over and the search goes on from the next.
    bool stepping = false;
    while (start <= utf8.size()) {
      int rc = pcre2_match(code, subject, utf8.size(), start,
                           PCRE2_NO_UTF_CHECK | (stepping ? PCRE2_ANCHORED : 0), match, nullptr);
      // 0: the pattern has more groups than are kept; the match itself counts.
      if (rc == 0) rc = kGroups;
      if (!stepping && IsLimitError(rc)) {
        stepping = true;  // the same start again, anchored
        continue;
      }
      if (stepping && (rc == PCRE2_ERROR_NOMATCH || IsLimitError(rc))) {
        // Nothing here; past the position that reached the limit the search
        // runs free again.
        if (IsLimitError(rc)) stepping = false;
        if (start >= utf8.size()) break;
        start += CharBytes(utf8, start);
        continue;
      }
      // No match, or another match error: this rule ends here for this text.
      if (rc < 1) break;
      stepping = false;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match);
      const int matchStart = byteToChar[ov[0]];
      const int matchEnd = byteToChar[ov[1]];
      if (matchStart < last) break;  // a match reaching back before the last one (\K)

      std::u16string replacement;
      const std::u16string& tpl = entry.replacement;
      for (size_t i = 0; i < tpl.size(); ++i) {
        const char16_t c = tpl[i];
        if (c == u'\\' && i + 1 < tpl.size() && tpl[i + 1] >= u'0' && tpl[i + 1] <= u'9') {
          const int d = tpl[i + 1] - u'0';
          if (d < rc && ov[2 * d] != PCRE2_UNSET) {
            const int gs = byteToChar[ov[2 * d]];
            const int ge = byteToChar[ov[2 * d + 1]];
            if (ge > gs) replacement.append(current, gs, ge - gs);
            ++i;
          }
          // An unavailable group: only the backslash is consumed and the
          // digit is copied as an ordinary character.
          continue;
        }
        replacement += c;
      }

      result.append(current, last, matchStart - last);
      // What is left of the text after this match is copied as it is.
      if (result.size() + replacement.size() + (current.size() - size_t(matchEnd)) > lengthLimit) {
        tooLong = true;
        break;
      }
      edits.push_back(
          {int(result.size()), int(replacement.size()), (matchEnd - matchStart) - int(replacement.size())});
      result += replacement;
      last = matchEnd;

      if (ov[1] > ov[0]) {
        start = ov[1];
      } else {
        // An empty match would be found again at the same place: step over
        // one character (the character itself is kept by the next copy).
        if (ov[1] >= utf8.size()) break;
        start = ov[1] + CharBytes(utf8, ov[1]);
      }
    }
    if (tooLong) {
      if (!warnedTooLong_.exchange(true))
        plat::LogWarning("dictionary",
                         "the rule \"%s\" would make a sentence longer than %zu characters; it is left out "
                         "where it would",
                         plat::U16ToUtf8(entry.pattern).c_str(), lengthLimit);
      continue;
    }
    if (edits.empty()) continue;
    result.append(current, last, std::u16string::npos);
    for (const EditRecord& edit : edits) out->AddEdit(edit);
    current = std::move(result);
    needsEncoding = true;
  }
  pcre2_match_data_free(match);
  out->text = std::move(current);
  return out;
}
