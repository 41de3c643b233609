#include "voice/polish/pl_lts_rules.h"

#include <string.h>

#include <sstream>

#include "voice/polish/pl_text.h"

// L in the patterns below is the class of lower-case letters, ASCII and
// Polish; it is expanded before the patterns are compiled.
const pl_lts_exception_row kPlLtsExceptions[] = {
    {"^tarzan(L*)$", "tar'zan\\1"},
    {"^yeti$", "jeti"},
    {"^budżet(L*)$", "bud'żet\\1"},
    {"^(L*)marzn(L*)$", "\\1mar'zn\\2"},
    {"^(L*)marzl(L*)$", "\\1mar'zl\\2"},
    {"^(L*)marzł(L*)$", "\\1mar'zł\\2"},
    {"^(L*)marza(L*)$", "\\1mar'za\\2"},
    {"^zintegrowa(L*)$", "z'integrowa\\1"},
    {"^(L*)zidentyfik(L*)$", "\\1z'identyfik\\2"},
    {"^klien(L*)$", "klijen\\1"},
    {"^sinus(L*)$", "s'inus\\1"},
    {"^cosinus(L*)$", "kos'inus\\1"},
    {"^maksi(L*)$", "maks'i\\1"},
    {"^kwazi(L*)$", "kwaz'i\\1"},
    {"^bezi(L*)$", "bez'i\\1"},
    {"^dezi(L*)$", "dez'i\\1"},
    {"^(po|na)dziem(L*)$", "\\1d'ziem\\2"},
    {"^odzwierciedl(L*)$", "od'zwierciedl\\1"},
    {"^zinter(L*)$", "z'inter\\1"},
    // The program's own name, in a spelling the rules read as it is said.
    {"^lectavo(L*)$", "lektawo\\1"},
    {"^helsink(L*)$", "hels'ink\\1"},
    {"^nazd([oó]rL*)$", "nad'z\\1"},
    {"^(L*)ziszcza(L*)$", "\\1z'iszcza\\2"},
    {"^ziści(L*)$", "z'iści\\1"},
    {"^mierz([iłn]L*)$", "mier'z\\1"},
    {"^obmierz([iłn]L*)$", "obmier'z\\1"},
    {"^odzew(L*)$", "od'zew\\1"},
};
const int kPlLtsExceptionCount = sizeof kPlLtsExceptions / sizeof kPlLtsExceptions[0];

namespace {

// Rule set 1, letters to phones: "focus [left _ right] → output", rules
// separated by ";". In contexts the capitals are classes (below), anything
// else is literal; "nothing" is the empty output. Input is "#" word "#";
// each phone of the output ends with "|", and "#|" is a word boundary.
const char kLetterRules[] = R"(
# [_W#] → nothing; # [#W_] → nothing; ' → nothing; Sa → Sa|; Sb → Sb|; Sc → Sc|; Sd → Sd|; Se → Se|;
Sf → Sf|; Sg → Sg|; Sh → Sh|; Si → Si|; Sk → Sk|; Sł → Sll|;
Sm → Sm|; Sn → Sn|; So → So|; Sp → Sp|; Sr → Sr|; Ss → Ss|; St → St|; Su → Su|; Sv → Sv|; Sw → Sw|;
Sz → Sz|; Sź → Szi|; Sż → Srz|; Sl → Sl|;
Sj → Sj|; Sy → Sy|; Sx → Sx|; Są → Saa|; Sę → See|; Sś → Ssi|; Sć → Sci|; Sń → Sni|; akże → a|g|rz|e|;
akrze → a|g|rz|e|; źdżcz → si|cz|cz|; ądźż [_#] → o|ni|dzi|sz|; ądźż → o|ni|dzi|rz|; źdźb [_#] → zi|dzi|p|;
źdźb → zi|dzi|b|; źdź → si|ci|; ździ → zi|dzi|; źdz → si|ci|; źc → si|c|; źk → si|k|; zś → s|si|;
zsi → s|si|; ęćdzi → e|ni|dzi|; ęci [_#] → e|ni|ci|i|; ęci [_V] → e|ni|ci|; ęci [_D] → e|ni|ci|i|;
ęci [_T] → e|ni|ci|i|; ęć → e|ni|ci|;
ądź → o|ni|ci|; czb [_#] → cz|p|; czb → drz|b|; dźci → ci|ci|; dźć → ci|ci|; żdż [_T] → sz|cz|;
rzdż [_T] → sz|cz|; żt → sz|t|; ą [_ć] → o|n|; ę [_p] → e|m|; ę [_b] → e|m|; ą [_b] → o|m|; ą [_p] → o|m|;
ę [_cz] → e|n|;
ę [_dż] → e|n|; ą [_cz] → o|n|; ą [_dż] → o|n|; ę [_ć] → e|ni|; ę [_dź] → e|ni|; ą [_dź] → o|ni|;
ę [_#] → e|; ę [_l] → e|; ę [_ł] → e|; ą [_l] → o|; ą [_ł] → o|; ę [_dzi] → e|ni|; ą [_dzi] → o|ni|;
ę [_dz] → e|n|;
ą [_dz] → o|n|; ę [_drz] → e|n|; ą [_drz] → o|n|; ę [_t] → e|n|; ę [_d] → e|n|; ę [_c] → e|n|;
ą [_t] → o|n|; ą [_d] → o|n|; ą [_c] → o|n|; rz [_s] → sz|; ż [_s] → sz|; rz [_c] → sz|; ż [_c] → sz|;
rz [_k] → sz|;
ż [_k] → sz|; rz [k_] → sz|; ż [k_] → sz|; rz [_cz] → sz|; ż [_cz] → sz|; dz [_T] → c|; śb → zi|b|;
ćb → ci|b|; ź [_ć] → si|; y [V_] → j|; i [P_V] → j|; i [ch_V] → j|; odzię → o|dzi|ee|; d [#po_ź] → d|;
d [#po_ż] → d|; d [#po_zi] → d|; d [#o_ź] → d|; d [#o_ż] → d|; d [#o_zi] → d|; ci [_V] → ci|;
si [_V] → si|; zi [_V] → zi|; ni [_V] → ni|; dzi [_V] → dzi|; ci → ci|i|; si → si|i|; zi → zi|i|;
ni → ni|i|;
dzi → dzi|i|; sz [_cz] → sz|; sz [_sz] → sz|; cz [_cz] → cz|; w [sz_V] → f|; w [cz_V] → f|;
w [ch_V] → f|; v [sz_V] → f|; v [cz_V] → f|; v [ch_V] → f|; rz [T_] → sz|; trw → t|r|f|; kb → g|b|;
w [T_] → f|;
v [T_] → f|; b [T_] → p|; g [T_] → k|; d [T_] → t|; w [_T] → f|; v [_T] → f|; b [_T] → p|; g [_T] → k|;
d [_T] → t|; rz [sz_V] → sz|; rz [cz_V] → cz|; rz [ch_V] → sz|; ż [_ci] → sz|; rz [_ci] → sz|;
ż [_ć] → sz|; rz [_ć] → sz|; ż [_p] → sz|; rz [_p] → sz|; dz [_#] → c|; dż [_#] → cz|; dź [_#] → ci|;
rz [_#] → sz|; b [_#] → p|; d [_#] → t|; g [_#] → k|; v [_#] → f|; w [_#] → f|; z [_#] → s|;
ż [_#] → sz|; ź [_#] → si|; ń [_F] → ni|; ń [_ch] → ni|; ń [_rz] → ni|; ń [_sz] → ni|; en [_ch] → ee|;
en [_sz] → ee|; en [_rz] → ee|; en [_F] → ee|; on [_ch] → aa|; on [_sz] → aa|; on [_rz] → aa|;
on [_F] → aa|;
s [_sz] → sz|; s [_ś] → si|; s [_cz] → sz|; z [_p] → s|; z [_k] → s|; z [_c] → s|; z [_t] → s|;
z [_s] → s|; z [_h] → s|; z [_sz] → sz|; z [_ź] → zi|; z [_zi] → zi|; z [_cz] → sz|; z [_ć] → si|;
z [_ci] → si|; z [_ś] → si|; z [_si] → si|; dz → dz|; cz → cz|; dż → drz|; ch → h|; dź → dzi|;
sz → sz|; rz → rz|; i → i|; y → y|; e → e|; a → a|;
o → o|; u → u|; ó → u|; ę → ee|; ą → aa|; p → p|; b → b|; t → t|; d → d|; k → k|; g → g|; f → f|;
w → w|; r → r|;
s → s|; z → z|; ż → rz|; ś → si|; ź → zi|; h → h|; c → c|; ć → ci|; m → m|; n → n|; ń → ni|; l → l|;
ł → ll|; j → j|;
v → w|; x → k|s|; q → k|u|; # → #|
)";

// The letter classes of rule set 1's contexts.
struct pl_letter_class {
  char name;
  const char* members;
};
const pl_letter_class kLetterClasses[] = {
    {'V', "a e y ą ę u o ó"},
    {'T', "cz sz p k t s c h f ć ś"},
    {'D', "dż ż b g d z w dź ź m n r l ł j"},
    {'F', "f w s z ź ś ż h"},
    {'P', "p b m n w f l ń r h g t d"},
    {'W', "cz sz dż dź si ni ci rz ch dzi drz p k t s c h f ć ś ż b g d z w ź m n r l ł a e y ą ę u o"},
};

std::vector<std::string> pl_words(const char* utf8) {
  std::vector<std::string> out;
  std::istringstream in(pl_iso(utf8));
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

std::string pl_trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \n\t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \n\t");
  return s.substr(b, e - b + 1);
}

// One side of a rule-set-1 context: class capitals become class slots, runs of
// other characters one literal slot.
pl_lts_context pl_letter_context(const std::string& text) {
  pl_lts_context ctx;
  std::string literal;
  for (char c : text) {
    const pl_letter_class* cls = nullptr;
    for (const pl_letter_class& k : kLetterClasses)
      if (k.name == c) cls = &k;
    if (cls) {
      if (!literal.empty()) ctx.slots.push_back({literal});
      literal.clear();
      ctx.slots.push_back(pl_words(cls->members));
    } else {
      literal += c;
    }
  }
  if (!literal.empty()) ctx.slots.push_back({literal});
  return ctx;
}

std::vector<pl_lts_rule> pl_parse_letter_rules() {
  std::vector<pl_lts_rule> rules;
  std::string all = pl_iso(kLetterRules);
  const std::string arrow = " \xE2\x86\x92 ";  // the arrow is ASCII-free, so pl_iso leaves it alone
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    std::string entry = pl_trim(all.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    size_t at = entry.find(arrow);
    pl_lts_rule rule;
    std::string lhs = entry.substr(0, at);
    rule.output = pl_trim(entry.substr(at + arrow.size()));
    if (rule.output == "nothing") rule.output.clear();
    size_t bracket = lhs.find(" [");
    rule.focus = pl_trim(lhs.substr(0, bracket));
    if (bracket != std::string::npos) {
      std::string ctx = lhs.substr(bracket + 2, lhs.find(']') - bracket - 2);
      size_t blank = ctx.find('_');
      rule.left = pl_letter_context(ctx.substr(0, blank));
      rule.right = pl_letter_context(ctx.substr(blank + 1));
    }
    rules.push_back(rule);
  }
  return rules;
}

// Rule set 2 works on phone strings; its classes are phones with their "|".
const char kVowels2[] = "aa| ee| y| a| e| u| o| i|";
const char kConsonants2[] =
    "drz| dzi| cz| sz| rz| zi| ci| si| ni| dz| p| k| j| b| g| d| z| w| t| s| c| h| f| m| n| r| l| ll|";

// Two-consonant onsets after an earlier vowel-consonant pair.
const char kOnsetsAfterVC[] =
    "b|r| d|ll| rz|n| rz|l| rz|d| k|l| k|r| k|s| d|r| f|l| f|r| g|l| g|r| p|l| p|ll| p|r| t|l| t|r| "
    "rz|j| f|j| w|j| cz|j| dz|j| drz|j| h|j| l|j| r|j| ll|j| m|j| n|j| p|j| t|j| k|j| b|j| d|j| "
    "g|j| s|j| c|j| z|j| sz|j|";
// Clusters that open a syllable between two vowels.
const char kOnsetsBetweenVowels[] =
    "si|ci| sz|cz| w|ll| b|ll| f|ll| t|ll| s|ll| z|ll| m|ll| p|ll| d|ll| k|ll| g|ll| sz|ll| rz|ll| "
    "cz|ll| d|ni| w|ni| w|n| b|n| f|n| t|n| z|n| m|n| p|n| d|n| g|n| sz|n| rz|n| cz|n| w|r| b|r| "
    "f|r| t|r| z|r| m|r| p|r| d|r| g|r| sz|r| rz|r| cz|r| si|r| ci|r| ni|r| f|t| s|t| cz|t| sz|t| "
    "f|k| c|k| s|k| sz|k| cz|k| w|l| b|l| t|l| s|l| z|l| m|l| p|l| d|l| k|l| g|l| sz|l| rz|l| "
    "cz|l| si|l| ci|l| zi|l| w|j| b|j| t|j| s|j| z|j| m|j| p|j| d|j| k|j| g|j| sz|j| rz|j| cz|j| "
    "k|sz| p|sz| t|sz|";
// Single consonants that open a syllable before a vowel.
const char kSingleOnsets[] =
    "dzi| drz| cz| sz| dz| ki| gi| ni| ci| si| zi| rz| p| t| k| b| d| g| s| c| z| w| f| h| m| n| l| j| "
    "r| ll|";
// Every phone, unchanged, when nothing else applies.
const char kPlainPhones[] =
    "dzi| drz| sz| rz| cz| dz| ni| ci| si| zi| aa| ee| ki| gi| p| t| k| b| d| g| s| c| z| f| w| h| m| n| "
    "l| j| r| ll| a| i| u| e| o| y| v| x|";

pl_lts_context pl_slots(std::initializer_list<const char*> sets, bool star = false) {
  pl_lts_context ctx;
  for (const char* set : sets) ctx.slots.push_back(pl_words(set));
  ctx.star = star;
  return ctx;
}

// "ki|" and "gi|" come out as two phones.
std::string pl_split_ki_gi(const std::string& phone) {
  if (phone == "ki|") return "k|i|";
  if (phone == "gi|") return "g|i|";
  return phone;
}

std::vector<pl_lts_rule> pl_build_syllable_rules() {
  std::vector<pl_lts_rule> rules;
  const pl_lts_context none;
  pl_lts_context vc_before = pl_slots({kVowels2, kConsonants2}, true);
  vc_before.id = 1;
  const pl_lts_context cv_left = pl_slots({kConsonants2, kVowels2});
  const pl_lts_context v_left = pl_slots({kVowels2});
  const pl_lts_context v_right = pl_slots({kVowels2});
  auto add = [&](const pl_lts_context& l, const std::string& f, const pl_lts_context& r,
                 const std::string& o) {
    rules.push_back(pl_lts_rule{l, f, r, o});
  };
  // 1. Letter units pass unchanged.
  add(none, "S", none, "S");
  // 2. A word-initial vowel before a consonant and a vowel is a syllable.
  for (const std::string& x : pl_words("aa| a| i| u| ee| e| o| y|"))
    add(pl_slots({"#|"}), x, pl_slots({kConsonants2, kVowels2}), x + "-");
  // 3. Onset clusters once a vowel-consonant pair has been seen.
  for (const std::string& x : pl_words(kOnsetsAfterVC)) add(vc_before, x, v_right, "-" + x);
  // 4. Onset clusters between two vowels.
  for (const std::string& x : pl_words(kOnsetsBetweenVowels)) add(v_left, x, v_right, "-" + x);
  // 5.
  for (const std::string& x : pl_words("s|ll| s|c|")) add(vc_before, x, v_right, "-" + x);
  // 6. No break after "i".
  for (const std::string& x : pl_words("aa| ee| a| e| o| u| y|")) add(pl_slots({"i|"}), x, none, x);
  // 7. A palatal consonant with the vowel i.
  const std::vector<std::string> palatals = pl_words("dzi| zi| ni| si| ci|");
  for (const std::string& x : palatals) add(vc_before, x + "i|", none, "-" + x + "i|");
  for (const std::string& x : palatals) add(cv_left, x + "i|", none, "-" + x + "i|");
  for (const std::string& x : palatals) add(none, x + "i|", none, x + "i|");
  // 8.
  add(pl_slots({"i|"}), "i|", pl_slots({"#"}), "i|");
  // 9. Hiatus: a vowel after a vowel starts a syllable.
  for (const std::string& x : pl_words("aa| ee| a| i| u| e| o| y|")) add(v_left, x, none, "-" + x);
  // 10, 11. A single consonant before a vowel opens the syllable.
  for (const std::string& x : pl_words(kSingleOnsets)) add(vc_before, x, v_right, "-" + pl_split_ki_gi(x));
  for (const std::string& x : pl_words(kSingleOnsets)) add(cv_left, x, v_right, "-" + pl_split_ki_gi(x));
  // 12. Everything else unchanged.
  for (const std::string& x : pl_words(kPlainPhones)) add(none, x, none, pl_split_ki_gi(x));
  return rules;
}

}  // namespace

const std::vector<pl_lts_rule>& pl_lts_rules_letters() {
  static const std::vector<pl_lts_rule> rules = pl_parse_letter_rules();
  return rules;
}

const std::vector<pl_lts_rule>& pl_lts_rules_syllables() {
  static const std::vector<pl_lts_rule> rules = pl_build_syllable_rules();
  return rules;
}
