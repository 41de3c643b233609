#include "voice/polish/pl_lts.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/log.h"
#include "voice/polish/pl_text.h"
#include "voice/v_regex.h"

namespace {

// Does some choice of one alternative per slot, starting with slot `k`, match
// s forward from `at` and end no later than `limit`?
bool pl_slots_forward(const pl_lts_context& ctx, size_t k, const std::string& s, size_t at, size_t limit) {
  if (k == ctx.slots.size()) return true;
  for (const std::string& alt : ctx.slots[k]) {
    if (at + alt.size() > limit) continue;
    if (s.compare(at, alt.size(), alt) == 0 && pl_slots_forward(ctx, k + 1, s, at + alt.size(), limit))
      return true;
  }
  return false;
}

// Slots matched backwards so that the last slot ends exactly at `end`.
bool pl_slots_backward(const pl_lts_context& ctx, size_t k, const std::string& s, size_t end) {
  if (k == 0) return true;
  for (const std::string& alt : ctx.slots[k - 1]) {
    if (alt.size() > end) continue;
    if (s.compare(end - alt.size(), alt.size(), alt) == 0 &&
        pl_slots_backward(ctx, k - 1, s, end - alt.size()))
      return true;
  }
  return false;
}

// The smallest end of a match of slots k.. starting at `at`, or npos.
size_t pl_slots_min_end(const pl_lts_context& ctx, size_t k, const std::string& s, size_t at) {
  if (k == ctx.slots.size()) return at;
  size_t best = std::string::npos;
  for (const std::string& alt : ctx.slots[k]) {
    if (at + alt.size() > s.size() || s.compare(at, alt.size(), alt) != 0) continue;
    best = std::min(best, pl_slots_min_end(ctx, k + 1, s, at + alt.size()));
  }
  return best;
}

// The smallest end of any occurrence of a star context in s, or npos.
size_t pl_star_end(const pl_lts_context& ctx, const std::string& s) {
  size_t best = std::string::npos;
  for (size_t at = 0; at < s.size() && (best == std::string::npos || at < best); ++at)
    best = std::min(best, pl_slots_min_end(ctx, 0, s, at));
  return best;
}

// Star-context answers of one rule run, by context id.
struct pl_star_cache {
  std::vector<size_t> ends;
  std::vector<bool> known;
};

bool pl_left_matches(const pl_lts_context& ctx, const std::string& s, size_t i, pl_star_cache* cache) {
  if (ctx.none()) return true;
  if (ctx.star) {
    // "occurs somewhere before the focus": its earliest end lies at or before i.
    size_t end;
    if (cache && ctx.id > 0) {
      if (cache->known.size() <= static_cast<size_t>(ctx.id)) {
        cache->known.resize(ctx.id + 1, false);
        cache->ends.resize(ctx.id + 1, std::string::npos);
      }
      if (!cache->known[ctx.id]) {
        cache->ends[ctx.id] = pl_star_end(ctx, s);
        cache->known[ctx.id] = true;
      }
      end = cache->ends[ctx.id];
    } else {
      end = pl_star_end(ctx, s);
    }
    return end != std::string::npos && end <= i;
  }
  return pl_slots_backward(ctx, ctx.slots.size(), s, i);
}

bool pl_right_matches(const pl_lts_context& ctx, const std::string& s, size_t at) {
  if (ctx.none()) return true;
  if (ctx.star) {
    // A right context cannot look "anywhere after": a table error.
    plat::LogError("voice", "nie mozna uzywac '*' w prawym kontekscie !");
    return false;
  }
  return pl_slots_forward(ctx, 0, s, at, s.size());
}

// The longest run of plain letters outside groups and brackets: a word
// without it cannot match, so most words skip the expression matcher.
std::string pl_required_literal(const std::string& pattern) {
  std::string best, run;
  int depth = 0;
  for (char c : pattern) {
    if (c == '(' || c == '[') ++depth;
    bool plain = depth == 0 && !strchr("^$*()[]|L", c);
    if (plain) {
      run += c;
    } else {
      if (run.size() > best.size()) best = run;
      run.clear();
    }
    if (c == ')' || c == ']') --depth;
  }
  return run.size() > best.size() ? run : best;
}

// The exception patterns compiled once, with L expanded to the lower-case
// letters.
struct pl_compiled_exceptions {
  std::vector<std::unique_ptr<regex_t>> res;
  std::vector<std::string> templates;
  std::vector<std::string> required;  // a literal every match contains
  pl_compiled_exceptions() {
    const std::string letters = pl_iso("abcdefghijklmnopqrstuvwxyząęśćżźłóń");
    for (int i = 0; i < kPlLtsExceptionCount; ++i) {
      std::string pattern;
      for (char c : pl_iso(kPlLtsExceptions[i].pattern)) {
        if (c == 'L')
          pattern += "[" + letters + "]";
        else
          pattern += c;
      }
      auto re = std::make_unique<regex_t>();
      if (vre_compile(re.get(), pattern.c_str(), false) != 0) {
        plat::LogError("voice", "letter-to-sound: bad exception pattern %s", kPlLtsExceptions[i].pattern);
        res.push_back(nullptr);
      } else {
        res.push_back(std::move(re));
      }
      templates.push_back(pl_iso(kPlLtsExceptions[i].templ));
      required.push_back(pl_required_literal(pl_iso(kPlLtsExceptions[i].pattern)));
    }
  }
  ~pl_compiled_exceptions() {
    for (auto& re : res)
      if (re) vre_free(re.get());
  }
};

const pl_compiled_exceptions& pl_compiled_exceptions_table() {
  static const pl_compiled_exceptions compiled;
  return compiled;
}

std::string pl_substitute(const std::string& templ, const std::string& s, const regmatch_t* m, size_t nm) {
  std::string out;
  auto group = [&](size_t n) {
    if (n < nm && m[n].rm_so >= 0) out.append(s, m[n].rm_so, m[n].rm_eo - m[n].rm_so);
  };
  for (size_t i = 0; i < templ.size(); ++i) {
    char c = templ[i];
    if (c == '&') {
      group(0);
    } else if (c == '\\' && i + 1 < templ.size()) {
      char n = templ[++i];
      if (n >= '0' && n <= '9')
        group(static_cast<size_t>(n - '0'));
      else
        out += n;  // "\\" and "\&" give the plain character
    } else {
      out += c;
    }
  }
  return out;
}

// The one-letter prepositions "z" and "w" take their voicing from the next
// word's first sound.
bool pl_starts_voiced(const std::string& next) {
  static const std::vector<std::string> starts = [] {
    std::vector<std::string> v;
    for (const char* s : {"dż", "ż", "b", "g", "d", "z", "w", "dź", "ź", "m", "n", "r",
                          "l",  "ł", "j", "a", "e", "y", "ą", "ę",  "u", "o", "ó"})
      v.push_back(pl_iso(s));
    return v;
  }();
  for (const std::string& s : starts)
    if (next.compare(0, s.size(), s) == 0) return true;
  return false;
}

// True when s ends with tail and has something before it.
bool pl_ends_with(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

namespace {

bool pl_rule_matches(const pl_lts_rule& rule, const std::string& s, size_t i, pl_star_cache* cache) {
  if (i + rule.focus.size() > s.size() || s.compare(i, rule.focus.size(), rule.focus) != 0) return false;
  return pl_left_matches(rule.left, s, i, cache) && pl_right_matches(rule.right, s, i + rule.focus.size());
}

// The rules by the first byte of their focus, in table order: only those
// can fire at a position. The two tables' indexes are built once.
typedef std::array<std::vector<const pl_lts_rule*>, 256> RuleIndex;

RuleIndex pl_build_index(const std::vector<pl_lts_rule>& rules) {
  RuleIndex index;
  for (const pl_lts_rule& rule : rules)
    if (!rule.focus.empty()) index[static_cast<unsigned char>(rule.focus[0])].push_back(&rule);
  return index;
}

const RuleIndex& pl_index_of(const std::vector<pl_lts_rule>& rules) {
  static const RuleIndex letters = pl_build_index(pl_lts_rules_letters());
  static const RuleIndex syllables = pl_build_index(pl_lts_rules_syllables());
  if (&rules == &pl_lts_rules_letters()) return letters;
  if (&rules == &pl_lts_rules_syllables()) return syllables;
  thread_local RuleIndex other;
  other = pl_build_index(rules);
  return other;
}

}  // namespace

bool pl_lts_rule_matches(const pl_lts_rule& rule, const std::string& s, size_t i) {
  return pl_rule_matches(rule, s, i, nullptr);
}

void pl_lts_apply_rules(const std::string& input, const std::vector<pl_lts_rule>& rules, std::string* out) {
  const RuleIndex& by_first = pl_index_of(rules);
  pl_star_cache cache;
  size_t i = 0;
  while (i < input.size()) {
    const pl_lts_rule* fired = nullptr;
    for (const pl_lts_rule* rule : by_first[static_cast<unsigned char>(input[i])])
      if (pl_rule_matches(*rule, input, i, &cache)) {
        fired = rule;
        break;
      }
    if (fired) {
      *out += fired->output;
      i += fired->focus.size();
    } else {
      ++i;
    }
  }
}

bool pl_lts_exception_rewrite(const std::string& word, std::string* out) {
  const pl_compiled_exceptions& ex = pl_compiled_exceptions_table();
  regmatch_t m[10];
  for (size_t i = 0; i < ex.res.size(); ++i) {
    if (!ex.res[i] || word.find(ex.required[i]) == std::string::npos) continue;
    if (vre_exec(ex.res[i].get(), word.c_str(), 10, m, 0) != 0) continue;
    *out = pl_substitute(ex.templates[i], word, m, 10);
    return true;
  }
  return false;
}

int pl_count_syllables(const std::string& s) {
  int n = 1;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i] == '-') ++n;
  return n;
}

std::string pl_stress_penultimate(const std::string& s) {
  int n = pl_count_syllables(s);
  std::string out;
  bool placed = false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool boundary = i == 0 || s[i] == '-';
    if (boundary) --n;
    if (boundary && !placed && n <= 1) {
      placed = true;
      out += '!';
      if (s[i] == '-') continue;  // the mark replaces the "-"
    }
    out += s[i];
  }
  return out;
}

std::string pl_stress_antepenultimate(const std::string& s) {
  int n = pl_count_syllables(s);
  if (n < 3) return pl_stress_penultimate(s);
  if (n == 3) return "!" + s;
  // The "-" from which three syllables remain.
  int seen = 1;
  std::string out = s;
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i] == '-' && ++seen == n - 2) {
      out[i] = '!';
      break;
    }
  return out;
}

std::string pl_stress_at_phone(const std::string& s, int phone) {
  // Phones end at "|"; find the last of phones 0..phone that starts with "-".
  size_t mark = std::string::npos;
  int index = 0;
  size_t start = 0;
  while (start < s.size() && index <= phone) {
    if (s[start] == '-') mark = start;
    size_t bar = s.find('|', start);
    if (bar == std::string::npos) break;
    start = bar + 1;
    ++index;
  }
  std::string out = s;
  if (mark != std::string::npos) {
    out[mark] = '!';
    return out;
  }
  return "!" + s;
}

std::string pl_place_stress(const std::string& s) {
  // -yka / -ika words: the third syllable from the end.
  size_t ika = s.find("i|-k|a|");
  if ((ika != std::string::npos && ika >= 1) || pl_ends_with(s, "y|-k|a|") || s == "y|-k|a|")
    return pl_stress_antepenultimate(s);
  // The conditional (-bym, -byś, -by, -byśmy, -byście) and past plural
  // (-ście, -śmy) endings leave the stress where the word without them has it.
  static const char* const kConditional[] = {"-b|y|m|", "-b|y|si|", "-b|y|", "-b|y|si|-m|y|",
                                             "-b|y|-si|ci|e|"};
  static const char* const kPastPlural[] = {"-si|ci|e|", "si|-m|y|"};
  for (const char* const* set : {kConditional, kPastPlural}) {
    size_t count = set == kConditional ? 5 : 2;
    // The longest head wins, which is the shortest ending that fits.
    const char* best = nullptr;
    for (size_t k = 0; k < count; ++k)
      if (pl_ends_with(s, set[k]) && (!best || strlen(set[k]) < strlen(best))) best = set[k];
    if (best) {
      size_t head = s.size() - strlen(best);
      return pl_stress_penultimate(s.substr(0, head)) + s.substr(head);
    }
  }
  return pl_stress_penultimate(s);
}

std::vector<std::string> pl_lts_word(const std::string& name, const std::string& next_word) {
  std::string w;
  if (!pl_lts_exception_rewrite(name, &w)) w = name;
  // The stress mark: where the first "!" stood among the letters.
  long mark = -1;
  std::string letters;
  for (char c : w) {
    if (c == '!') {
      if (mark < 0) mark = static_cast<long>(letters.size());
    } else {
      letters += c;
    }
  }
  w = letters;
  std::string phones;
  if (w == "z" || w == "w") {
    bool voiced = pl_starts_voiced(next_word);
    phones = w == "z" ? (voiced ? "z|" : "s|") : (voiced ? "w|" : "f|");
  } else {
    pl_lts_apply_rules("#" + w + "#", pl_lts_rules_letters(), &phones);
  }
  std::string phones2;
  pl_lts_apply_rules(phones, pl_lts_rules_syllables(), &phones2);
  std::string stressed;
  if (mark < 0 || w.empty()) {
    stressed = pl_place_stress(phones2);
  } else {
    size_t n = 0;
    for (char c : phones2)
      if (c == '|') ++n;
    double q = static_cast<double>(n) * static_cast<double>(mark) / static_cast<double>(w.size());
    double f = floor(q);
    int index = static_cast<int>(q - f < 0.5 ? f : ceil(q));
    stressed = pl_stress_at_phone(phones2, index);
  }
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= stressed.size()) {
    size_t bar = stressed.find('|', start);
    if (bar == std::string::npos) bar = stressed.size();
    if (bar > start) out.push_back(stressed.substr(start, bar - start));
    start = bar + 1;
  }
  return out;
}

cst_val* pl_lts(cst_item* word) {
  const char* name = word ? item_feat_string(word, "name") : nullptr;
  if (!name) return nullptr;
  const cst_val* next = nullptr;
  cst_item* n = item_next(word);
  if (n) next = item_feat(n, "name");
  std::string next_name = next && CST_VAL_TYPE(next) == CST_VAL_TYPE_STRING ? CST_VAL_STRING(next) : "0";
  std::vector<std::string> phones = pl_lts_word(name, next_name);
  cst_val* list = nullptr;
  for (auto it = phones.rbegin(); it != phones.rend(); ++it) list = cons_val(string_val(it->c_str()), list);
  return list;
}
