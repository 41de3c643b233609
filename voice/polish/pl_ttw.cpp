/*
 * Turns the bytes of each token into spoken words and hangs them in the Word relation. The stage
 * picks a rule table, and for each blank-separated piece of a token the search asks pl_candidates
 * for lengths worth trying, longest first, then runs through the table in order until a rule fits.
 * The fitting rule adds its fixed word or calls its handler, and all handlers append to the same
 * word list, so the order of calls is the order of speech. Spelling is the common way out:
 * handlers that turn down their stretch pass it to pl_spell, and so does the search for a byte
 * that no rule takes. The patterns, the shapes derived from them and the run lengths must agree,
 * or the search skips lengths that a rule would accept.
 */
#include "voice/polish/pl_ttw.h"

#include <stdlib.h>
#include <string.h>

#include "platform/text.h"
#include "voice/polish/pl_feat.h"
#include "voice/polish/pl_text.h"

// The longest word the front end reads as one; Polish words have fewer
// than fifty letters.
constexpr size_t kPlMaxWordBytes = 64;

// What a handler may consult besides the stretch it was given. It lives on the stack of
// pl_tokentowords, so a handler must not keep a reference to it.
struct pl_ttw_context {
  const cst_features* features;
  // Gives pl_read_letters access to the following token and to this token's own punctuation.
  cst_item* token;
  // The whole token, not the current piece, so a 0xAA byte anywhere in it silences the spelling of
  // all its pieces.
  std::string token_name;
  char special;
};

namespace {

int pl_option(const pl_ttw_context& ctx, const char* name, int def) {
  return pl_feat_int(ctx.features, name, def);
}

// An escape pair, "~'" or "~!", counts as part of the run, but only if both bytes lie before `to`:
// "a~'" passes while its first two bytes "a~" fail. An empty range passes, so "/$" also accepts an
// empty side.
bool pl_is_letter_run(std::string_view s, size_t from, size_t to, char special) {
  size_t i = from;
  while (i < to) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (pl_is_letter(c)) {
      ++i;
    } else if (special && s[i] == special && i + 1 < to && (s[i + 1] == '\'' || s[i + 1] == '!')) {
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// True for an empty range as well. The "minus" rule relies on this: in "-5" the left side is empty
// and still fits "/#".
bool pl_is_digit_run(std::string_view s, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (!pl_is_digit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Spoken names of every byte; nothing at all for a token holding the byte
// 0xAA. The Torvin voice says a lone letter as a letter unit ("S" and the
// letter, lowered so that capitals spelled by spell_capitals have phones too).
void pl_spell(const pl_ttw_context& ctx, const std::string& middle, pl_word_list& list) {
  // Only spelling is silenced. Words that other handlers or fixed-word rules add for the same
  // token stay in the list.
  if (ctx.token_name.find('\xAA') != std::string::npos) return;
  if (strcmp(pl_feat_string(ctx.features, "pl_variant", ""), "torvin") == 0 &&
      pl_option(ctx, "super_spelling", 1) != 0 && middle.size() == 1 &&
      pl_is_letter(static_cast<unsigned char>(middle[0]))) {
    list.push_back("S" + pl_downcase(middle));
    return;
  }
  for (char c : middle) {
    const std::string& name = pl_spoken_name(static_cast<unsigned char>(c));
    // A byte without a spoken name adds no word, which keeps empty names out of the list.
    if (!name.empty()) list.push_back(name);
  }
}

// The rules pass exactly three bytes here, a backslash and an escape pair, so dropping the first
// is always possible. With "lts_spec_char" off the backslash is spelled too.
void pl_spell_escaped(const pl_ttw_context& ctx, const std::string& middle, pl_word_list& list) {
  pl_spell(ctx, pl_option(ctx, "lts_spec_char", 1) != 0 ? middle.substr(1) : middle, list);
}

void pl_read_digits(const pl_ttw_context& ctx, const std::string& digits, pl_word_list& list) {
  // Runs of 19 digits or more are read digit by digit, as are all runs when the option is off:
  // "12" then gives the words for "1" followed by those for "2".
  if (pl_option(ctx, "read_full_numbers", 1) != 0 && digits.size() <= 18) {
    pl_number_words(list, digits, pl_cardinal());
    return;
  }
  for (char d : digits) pl_number_words(list, std::string(1, d), pl_cardinal());
}

// The marks ' and ! count as capitals because pl_read_letters has already removed the "~" before
// them: "A~'B" arrives as "A'B" and must still pass as all capitals.
bool pl_is_capital_for_spelling(unsigned char c) {
  static const std::string capitals = pl_iso("ŹŃĆŻÓŚĘĄŁ");
  return (c >= 'A' && c <= 'Z') || c == '\'' || c == '!' ||
         capitals.find(static_cast<char>(c)) != std::string::npos;
}

// Decides whether a letter run is said as a word or spelled. The tests work on the lowered text
// without escape characters, so case matters only for the "spell_capitals" check, which comes
// first.
void pl_read_letters(const pl_ttw_context& ctx, const std::string& middle, pl_word_list& list) {
  std::string m;
  for (size_t i = 0; i < middle.size(); ++i) {
    // Drops only the "~" of a pair and keeps the mark after it, so "b~'" becomes "b'".
    if (middle[i] == '~' && i + 1 < middle.size() && (middle[i + 1] == '\'' || middle[i + 1] == '!'))
      continue;
    m += middle[i];
  }
  if (pl_option(ctx, "spell_capitals", 0) != 0 && m.size() > 1) {
    bool all = true;
    for (char c : m) all = all && pl_is_capital_for_spelling(static_cast<unsigned char>(c));
    if (all) {
      pl_spell(ctx, m, list);
      return;
    }
  }
  std::string w = pl_downcase(m);
  bool word = false;
  // A lone letter is a word only if it is one of the short words and something suitable follows.
  // "w" before "domu" is a word; as the last token, or before a lone "b", it is spelled.
  if (w.size() == 1) {
    static const char kShortWords[] = "zwioua";
    cst_item* next = item_next(ctx.token);
    if (strchr(kShortWords, w[0]) && w[0] && next) {
      // The next name is not lowered here, so a lone capital "I" counts as a letter to be spelled
      // and not as a short word.
      std::string n = pl_item_string(next, "name", "");
      bool next_ok = n.size() > 1 || (n.size() == 1 && strchr(kShortWords, n[0])) ||
                     (n.size() == 1 && !pl_is_letter(static_cast<unsigned char>(n[0])));
      std::string punc = pl_item_string(ctx.token, "punc", "");
      const char* post = pl_feat_string(ctx.features, "text_postpunctuation", "");
      // A mark after the letter that belongs to "text_postpunctuation" cuts it off from the next
      // token, so it is spelled. With that feature empty, punctuation has no say.
      bool quiet = punc.find_first_of(post) == std::string::npos || !*post;
      word = next_ok && quiet;
    }
  } else if (w.size() == 2 && w[1] == '\'') {
    // A single letter with its escape mark, such as "b'", is a word although it has no vowel.
    word = true;
  } else {
    static const std::string vowels = pl_iso("aeiouxyźóęą");
    // Longer runs need at least one byte of this set: "kot" is a word, "pkp" is spelled. The set
    // also holds x and ź.
    word = w.find_first_of(vowels) != std::string::npos;
  }
  if (word)
    list.push_back(w);
  else
    pl_spell(ctx, w, list);
}

// Splits at "." and "-".
std::vector<std::string> pl_date_parts(const std::string& s) {
  // Starts with one part, so the result is never empty, and two separators in a row give an empty
  // part between them.
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == '.' || c == '-')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// Speaks day, month, year in that order for both layouts: "2024-03-05" gives the ordinal of "5",
// the third month's genitive and the cardinal of "2024". All checks come before the first push, so
// a rejected date is spelled without leaving half its words in the list.
void pl_read_date(const pl_ttw_context& ctx, const std::string& middle, pl_word_list& list, bool ymd) {
  if (pl_option(ctx, "read_dates", 1) == 0) return pl_spell(ctx, middle, list);
  std::vector<std::string> parts = pl_date_parts(middle);
  if (parts.size() != 3) return pl_spell(ctx, middle, list);
  std::string day = ymd ? parts[2] : parts[0];
  const std::string& month = parts[1];
  const std::string& year = ymd ? parts[0] : parts[2];
  int d = atoi(day.c_str()), m = atoi(month.c_str());
  if (d < 1 || d > 31 || m < 1 || m > 12) return pl_spell(ctx, middle, list);
  // The range check has ensured a day of at least 1, so removing the zero of "05" leaves a digit.
  if (!day.empty() && day[0] == '0') day.erase(0, 1);
  pl_number_words(list, day, pl_ordinal_masculine());
  list.push_back(pl_month_genitive(m));
  pl_number_words(list, year, pl_cardinal());
}

void pl_read_date_dmy(const pl_ttw_context& ctx, const std::string& middle, pl_word_list& list) {
  pl_read_date(ctx, middle, list, false);
}
void pl_read_date_ymd(const pl_ttw_context& ctx, const std::string& middle, pl_word_list& list) {
  pl_read_date(ctx, middle, list, true);
}

// Shares the "read_dates" switch with the dates. "07:30" becomes the ordinal of "7" and the
// cardinal of "30", while "00:15" keeps "0" as its hour. Hour 24 is accepted; "25:10" is spelled
// from the original text, zero included.
void pl_read_time(const pl_ttw_context& ctx, const std::string& middle, pl_word_list& list) {
  if (pl_option(ctx, "read_dates", 1) == 0) return pl_spell(ctx, middle, list);
  std::string t = !middle.empty() && middle[0] == '0' ? middle.substr(1) : middle;
  size_t colon = t.find(':');
  if (colon == std::string::npos) return pl_spell(ctx, middle, list);
  std::string hour = t.substr(0, colon), minute = t.substr(colon + 1);
  int h = atoi(hour.c_str()), m = atoi(minute.c_str());
  if (hour.empty() || minute.empty() || h < 0 || h > 24 || m < 0 || m > 59)
    return pl_spell(ctx, middle, list);
  pl_number_words(list, hour, pl_ordinal_feminine());
  pl_number_words(list, minute, pl_cardinal());
}

// Double quotes of Windows-1250 that the conversion to ISO-8859-2 keeps.
#define LOW_QUOTE "\x84"
#define RIGHT_QUOTE "\x94"

// Length is settled before table order, so order matters only between rules that fit the same
// stretch. "/?" on a side demands exactly one byte there: in "(12:30)" the bracket is spelled
// first, then the time fits between "(" and ")". The empty last row ends the loops over the table.
const pl_ttw_rule kNormalRules[] = {
    {nullptr, "/!/!./!/!./!/!/!/!", nullptr, nullptr, pl_read_date_dmy},
    {nullptr, "/!/!-/!/!-/!/!/!/!", nullptr, nullptr, pl_read_date_dmy},
    {nullptr, "/!/!/!/!./!/!./!/!", nullptr, nullptr, pl_read_date_ymd},
    {nullptr, "/!/!/!/!-/!/!-/!/!", nullptr, nullptr, pl_read_date_ymd},
    {nullptr, "/!/!:/!/!", nullptr, nullptr, pl_read_time},
    {"/?", "/!/!:/!/!", "/?", nullptr, pl_read_time},
    {"/?", "/!/!/!/!-/!/!-/!/!", "/?", nullptr, pl_read_date_ymd},
    {"/?", "/!/!./!/!./!/!/!/!", "/?", nullptr, pl_read_date_dmy},
    {"/?", "/!/!-/!/!-/!/!/!/!", "/?", nullptr, pl_read_date_dmy},
    {"/?", "/!/!/!/!./!/!./!/!", "/?", nullptr, pl_read_date_ymd},
    {"/*", "\\~'", "/*", nullptr, pl_spell_escaped},
    {"/*", "\\~!", "/*", nullptr, pl_spell_escaped},
    {"/#", "-", "/!/#", "minus", nullptr},
    {"/!/#", "*", "/!/#", "razy", nullptr},
    {"/*", "/#", "/*", nullptr, pl_read_digits},
    {"/*", "/$", "/*", nullptr, pl_read_letters},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// In spell mode a letter run is read as a word only when it is the whole
// token or stands in quotes or brackets.
const pl_ttw_rule kSpellRules[] = {
    {nullptr, "/!/!./!/!./!/!/!/!", nullptr, nullptr, pl_read_date_dmy},
    {nullptr, "/!/!-/!/!-/!/!/!/!", nullptr, nullptr, pl_read_date_dmy},
    {nullptr, "/!/!/!/!./!/!./!/!", nullptr, nullptr, pl_read_date_ymd},
    {nullptr, "/!/!/!/!-/!/!-/!/!", nullptr, nullptr, pl_read_date_ymd},
    {"/?", "/!/!:/!/!", "/?", nullptr, pl_read_time},
    {"/?", "/!/!/!/!-/!/!-/!/!", "/?", nullptr, pl_read_date_ymd},
    {"/?", "/!/!./!/!./!/!/!/!", "/?", nullptr, pl_read_date_dmy},
    {"/?", "/!/!-/!/!-/!/!/!/!", "/?", nullptr, pl_read_date_dmy},
    {"/?", "/!/!/!/!./!/!./!/!", "/?", nullptr, pl_read_date_ymd},
    {"/*", "\\~'", "/*", nullptr, pl_spell_escaped},
    {"/*", "\\~!", "/*", nullptr, pl_spell_escaped},
    {"/#", "-", "/!/#", "minus", nullptr},
    {"/!/#", "*", "/!/#", "razy", nullptr},
    {"/*\"", "/$", "\"/*", nullptr, pl_read_letters},
    {"/*\"/*", "/$", "\"/*", nullptr, pl_read_letters},
    {"/*\"", "/$", "/*\"/*", nullptr, pl_read_letters},
    {"/*" LOW_QUOTE, "/$", RIGHT_QUOTE "/*", nullptr, pl_read_letters},
    {"/*", "/$", RIGHT_QUOTE, nullptr, pl_read_letters},
    {LOW_QUOTE, "/$", "/*", nullptr, pl_read_letters},
    {"(", "/$", ")", nullptr, pl_read_letters},
    {"/*", "/$", ")", nullptr, pl_read_letters},
    {"(", "/$", "/*)", nullptr, pl_read_letters},
    {"[", "/$", "]", nullptr, pl_read_letters},
    {"/*", "/$", "]", nullptr, pl_read_letters},
    {"[", "/$", "/*]", nullptr, pl_read_letters},
    {"{", "/$", "}", nullptr, pl_read_letters},
    {"/*", "/$", "}", nullptr, pl_read_letters},
    {"{", "/$", "/*}", nullptr, pl_read_letters},
    {"/*", "/#", "/*", nullptr, pl_read_digits},
    {nullptr, "/$", nullptr, nullptr, pl_read_letters},
    {"/*", "/$", "/*", nullptr, pl_spell},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The middle lengths a rule can accept at a position: a fixed length, or a
// run of digits or letters. Knowing them lets the longest-first search skip
// lengths no rule can take, which keeps long tokens linear.
struct pl_middle_shape {
  enum pl_middle_kind { PL_MIDDLE_FIXED, PL_MIDDLE_DIGITS, PL_MIDDLE_LETTERS, PL_MIDDLE_ANY } kind;
  // Meaningful for PL_MIDDLE_FIXED only; the other kinds leave it 0.
  size_t length;
};

// Counts how many bytes a pattern consumes, a class such as "/!" being one: "/!/!:/!/!" has length
// 5. A run inside a longer pattern has no knowable length and yields PL_MIDDLE_ANY.
pl_middle_shape pl_shape_of(const char* pattern) {
  if (strcmp(pattern, "/#") == 0) return {pl_middle_shape::PL_MIDDLE_DIGITS, 0};
  if (strcmp(pattern, "/$") == 0) return {pl_middle_shape::PL_MIDDLE_LETTERS, 0};
  size_t length = 0;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '/' && p[1] && strchr("!#$*?^", p[1])) {
      if (strchr("#$*", p[1])) return {pl_middle_shape::PL_MIDDLE_ANY, 0};
      ++p;
    }
    ++length;
  }
  return {pl_middle_shape::PL_MIDDLE_FIXED, length};
}

// Must accept the same bytes as pl_is_letter_run and pl_is_digit_run, escape pairs included. If it
// stopped earlier, the search would never offer the longer stretch.
size_t pl_run_length(const std::string& s, size_t from, bool letters, char special) {
  size_t i = from;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (letters ? pl_is_letter(c) : pl_is_digit(c)) {
      ++i;
    } else if (letters && special && s[i] == special && i + 1 < s.size() &&
               (s[i + 1] == '\'' || s[i + 1] == '!')) {
      i += 2;
    } else {
      break;
    }
  }
  return i - from;
}

// Candidate middle lengths at `from`, longest first.
std::vector<size_t> pl_candidates(const pl_ttw_rule* table, const std::string& piece, size_t from,
                                  char special) {
  size_t rest = piece.size() - from;
  // Indexed by length, so 11 slots reach the ten bytes of a full date; a longer fixed pattern
  // enlarges it.
  std::vector<bool> fixed(11, false);
  size_t range = 0;
  for (const pl_ttw_rule* r = table; r->middle; ++r) {
    pl_middle_shape shape = pl_shape_of(r->middle);
    switch (shape.kind) {
      case pl_middle_shape::PL_MIDDLE_FIXED:
        if (shape.length <= rest) {
          if (shape.length >= fixed.size()) fixed.resize(shape.length + 1, false);
          fixed[shape.length] = true;
        }
        break;
      case pl_middle_shape::PL_MIDDLE_DIGITS:
        range = std::max(range, pl_run_length(piece, from, false, 0));
        break;
      case pl_middle_shape::PL_MIDDLE_LETTERS:
        range = std::max(range, pl_run_length(piece, from, true, special));
        break;
      case pl_middle_shape::PL_MIDDLE_ANY:
        range = rest;
        break;
    }
  }
  range = std::min(range, rest);
  std::vector<size_t> out;
  size_t top = std::max(range, fixed.size() - 1);
  // Length 0 is never offered, so a fitting rule always moves the search forward. For "12:30" at
  // its start the digit run gives 2 and the fixed patterns 1, 3 and 5, hence 5, 3, 2, 1.
  for (size_t a = std::min(top, rest); a >= 1; --a)
    if (a <= range || (a < fixed.size() && fixed[a])) out.push_back(a);
  return out;
}

}  // namespace

bool pl_ttw_pattern_match(std::string_view s, const char* pattern, char special) {
  size_t si = 0;
  const char* p = pattern;
  while (*p) {
    if (p[0] == '/' && p[1] && strchr("!#$*?^", p[1])) {
      char op = p[1];
      p += 2;
      switch (op) {
        case '!':
          if (si >= s.size() || !pl_is_digit(static_cast<unsigned char>(s[si]))) return false;
          ++si;
          break;
        case '?':
          if (si >= s.size()) return false;
          ++si;
          break;
        case '^':
          if (si >= s.size() || !pl_is_letter(static_cast<unsigned char>(s[si]))) return false;
          ++si;
          break;
        case '*':
        case '#':
        case '$': {
          if (!*p) {
            if (op == '*') return true;
            return op == '#' ? pl_is_digit_run(s, si, s.size()) : pl_is_letter_run(s, si, s.size(), special);
          }
          size_t x = s.find(*p, si);
          if (x == std::string_view::npos) return false;
          if (op == '#' && !pl_is_digit_run(s, si, x)) return false;
          // Passing 0 means that escape pairs are accepted only in a run that ends the pattern.
          if (op == '$' && !pl_is_letter_run(s, si, x, 0)) return false;
          si = x;  // the character itself is matched next, as an ordinary one
          break;
        }
      }
      continue;
    }
    if (si >= s.size() || s[si] != *p) return false;
    ++si;
    ++p;
  }
  return si == s.size();
}

bool pl_ttw_rule_match(std::string_view left, std::string_view middle, std::string_view right,
                       const pl_ttw_rule& rule, char special) {
  if (!pl_ttw_pattern_match(middle, rule.middle, special)) return false;
  if (rule.left ? !pl_ttw_pattern_match(left, rule.left, special) : !left.empty()) return false;
  if (rule.right ? !pl_ttw_pattern_match(right, rule.right, special) : !right.empty()) return false;
  return true;
}

const pl_ttw_rule* pl_ttw_normal_rules() { return kNormalRules; }
const pl_ttw_rule* pl_ttw_spell_rules() { return kSpellRules; }

// In "3-5" the digit rule takes "3", the "-" then has digits on both sides and becomes "minus",
// and "5" is read last.
pl_word_list pl_tokentowords(cst_utterance* utt, cst_item* token, const pl_ttw_rule* table) {
  pl_ttw_context ctx{utt->features, token, pl_item_string(token, "name", ""), 0};
  ctx.special = pl_feat_int(utt->features, "lts_spec_char", 1) != 0 ? '~' : 0;
  pl_word_list list;
  const std::string& name = ctx.token_name;
  size_t start = 0;
  while (start < name.size()) {
    size_t end = name.find_first_of(" \t\n\r", start);
    if (end == std::string::npos) end = name.size();
    std::string piece = name.substr(start, end - start);
    // May step past the end of the name, which ends the outer loop. Blanks in a row give an empty
    // piece, which adds nothing.
    start = end + 1;
    size_t b = 0;
    while (b < piece.size()) {
      bool fired = false;
      for (size_t a : pl_candidates(table, piece, b, ctx.special)) {
        std::string_view whole(piece);
        // The left side reaches back to the start of the piece, including bytes already read, but
        // never across a blank.
        std::string_view left = whole.substr(0, b), middle = whole.substr(b, a), right = whole.substr(b + a);
        for (const pl_ttw_rule* r = table; r->middle; ++r) {
          if (!pl_ttw_rule_match(left, middle, right, *r, ctx.special)) continue;
          if (r->word)
            list.push_back(r->word);
          else
            r->handler(ctx, std::string(middle), list);
          b += a;
          fired = true;
          break;
        }
        if (fired) break;
      }
      if (!fired) {
        // Spelling one byte and stepping over it guarantees progress where no rule fits.
        pl_spell(ctx, piece.substr(b, 1), list);
        ++b;
      }
    }
  }
  return list;
}

cst_utterance* pl_textanalysis(cst_utterance* utt) {
  // Byte tests stay byte tests whatever locale the host runs in; the locale
  // is this thread's only, as two threads may synthesise at once.
  plat::ScopedThreadLocale c_locale("C");
  const pl_ttw_rule* table = pl_feat_int(utt->features, "spell_mode", 0) != 0 ? kSpellRules : kNormalRules;
  // Created before the tokens are looked up, so later stages find a Word relation, if an empty
  // one, even without tokens.
  cst_relation* words = utt_relation_create(utt, "Word");
  cst_relation* tokens = pl_relation(utt, "Token");
  for (cst_item* t = tokens ? relation_head(tokens) : nullptr; t; t = item_next(t)) {
    cst_item* last = nullptr;  // appending after it keeps long tokens linear
    for (const std::string& w : pl_tokentowords(utt, t, table)) {
      // A word longer than any real one is read in pieces: finding a
      // segment's syllable and word walks their elder siblings, so the cost
      // of every segment grows with its word.
      for (size_t at = 0; at < w.size(); at += kPlMaxWordBytes) {
        // The first word becomes the token's daughter and later ones its following siblings, so
        // all of them stay below the token.
        cst_item* word = last ? item_append(last, nullptr) : item_add_daughter(t, nullptr);
        last = word;
        // A word of 130 bytes becomes items of 64, 64 and 2. The text has one byte per letter, so
        // a cut cannot split a letter.
        item_set_string(word, "name", w.substr(at, kPlMaxWordBytes).c_str());
        // The new item in the Word relation shares its contents with the token's daughter, so the
        // name is visible from both.
        relation_append(words, word);
      }
    }
  }
  return utt;
}
