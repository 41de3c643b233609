/*
 * Turns digit strings, month numbers and single bytes into Polish words. pl_number_words speaks
 * leading zeros one by one, cuts the rest into groups of three from the right, has pl_group_words
 * say each group and adds the thousand, million or higher name after it. The number tables are
 * built once and differ in their units and tens, while all of them point to the same hundreds and
 * group names. Digit strings must hold decimal digits only.
 */
#include "voice/polish/pl_numbers.h"

#include <array>
#include <sstream>

#include "voice/polish/pl_text.h"

namespace {

// Cuts at whitespace, so each entry is a single word and its position in the literal is its index.
std::vector<std::string> pl_split(const char* utf8) {
  std::vector<std::string> out;
  std::istringstream in(pl_iso(utf8));
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The tens of 50, 60 and 90 are written as they are said.
const std::vector<std::string> kHundreds =
    pl_split("sto dwieście trzysta czterysta pięćset sześćset siedemset osiemset dziewięćset");
// Three forms stand together for each power of a thousand, in the order pl_number_words counts
// them: for one, for 2 to 4, and for the rest.
const std::vector<std::string> kGroups = pl_split(
    "tysiąc tysiące tysięcy milion miliony milionów miliard miliardy miliardów bilion biliony bilionów "
    "biliard biliardy biliardow trylion tryliony trylionow");

}  // namespace

const pl_number_table& pl_cardinal() {
  static const pl_number_table table{
      pl_split("zero jeden dwa trzy cztery pięć sześć siedem osiem dziewięć dziesięć jedenaście dwanaście "
               "trzynaście czternaście piętnaście szesnaście siedemnaście osiemnaście dziewiętnaście"),
      pl_split("dwadzieścia trzydzieści czterdzieści piędziesiąt sześdziesiąt siedemdziesiąt osiemdziesiąt "
               "dziewiędziesiąt"),
      &kHundreds, &kGroups};
  return table;
}

// Only units and tens are ordinal; the hundreds stay cardinal, so 125 gives "sto dwudziesty
// piąty".
const pl_number_table& pl_ordinal_masculine() {
  static const pl_number_table table{
      pl_split("zerowy pierwszy drugi trzeci czwarty piąty szósty siódmy ósmy dziewiąty dziesiąty jedenasty "
               "dwunasty trzynasty czternasty piętnasty szesnasty siedemnasty osiemnasty dziewiętnasty"),
      pl_split(
          "dwudziesty trzydziesty czterdziesty piędziesiąty sześdziesiąty siedemdziesiąty osiemdziesiąty "
          "dziewiędziesiąty"),
      &kHundreds, &kGroups};
  return table;
}

// With "dwudziesta" as its one ten, this table covers 0 to 29.
const pl_number_table& pl_ordinal_feminine() {
  static const pl_number_table table{
      pl_split("zero pierwsza druga trzecia czwarta piąta szósta siódma ósma dziewiąta dziesiąta jedenasta "
               "dwunasta trzynasta czternasta piętnasta szesnasta siedemnasta osiemnasta dziewiętnasta"),
      pl_split("dwudziesta"), &kHundreds, &kGroups};
  return table;
}

const std::string& pl_month_genitive(int month) {
  static const std::vector<std::string> months = pl_split(
      "stycznia lutego marca kwietnia maja czerwca lipca sierpnia września października listopada grudnia");
  // Static, so that the reference returned for a month out of range stays valid.
  static const std::string none;
  return month >= 1 && month <= 12 ? months[month - 1] : none;
}

const std::string& pl_spoken_name(unsigned char c) {
  // Filled once, on the first call; a byte without a row, digit or letter keeps an empty string.
  static const std::array<std::string, 256> names = [] {
    std::array<std::string, 256> n;
    struct pl_name_row {
      unsigned char byte;
      const char* name;
    };
    const pl_name_row rows[] = {
        {'!', "wykrzyknik"},
        {'"', "cudzysłów"},
        {'#', "hasz"},
        {'$', "dolar"},
        {'%', "procent"},
        {'&', "ampersand"},
        {'\'', "apostrof"},
        {'(', "nawias"},
        {')', "po nawiasie"},
        {'*', "gwiazdka"},
        {'+', "plus"},
        {',', "przecinek"},
        {'-', "myślnik"},
        {'.', "kropka"},
        {'/', "slesz"},
        {':', "dwukropek"},
        {';', "średnik"},
        {'<', "mniejsze"},
        {'=', "równe"},
        {'>', "większe"},
        {'?', "znak zapytania"},
        {'@', "małpa"},
        {'[', "nawias kwadratowy"},
        {'\\', "bekslesz"},
        {']', "ponawias kwadratowy"},
        {'^', "daszek"},
        {'_', "podkreślenie"},
        {'`', "akcent"},
        {'{', "klamra"},
        {'|', "kreska"},
        {'}', "po klamrze"},
        {'~', "tylda"},
        {0x84, "cudzysłów"},
        {0x8C, "eś"},
        {0x8F, "ziet"},
        {0x94, "po cudzysłowiu"},
        {0x9C, "eś"},
        {0x9F, "ziet"},
        {0xA3, "eł"},
        {0xAF, "żet"},
        {0xB1, "ą"},
        {0xB3, "eł"},
        {0xB6, "eś"},
        {0xB9, "ąn"},
        {0xBC, "ziet"},
        {0xBE, "ziet"},
        {0xBF, "żet"},
        {0xC6, "ci"},
        {0xC7, "ci"},
        {0xCA, "ęn"},
        {0xD1, "eń"},
        {0xD3, "u"},
        {0xE6, "ci"},
        {0xEA, "ęn"},
        {0xF1, "eń"},
        {0xF3, "u"},
    };
    for (const pl_name_row& r : rows) n[r.byte] = pl_iso(r.name);
    const char* digits[] = {"zero", "jeden", "dwa",    "trzy",  "cztery",
                            "pięć", "sześć", "siedem", "osiem", "dziewięć"};
    for (int d = 0; d < 10; ++d) n['0' + d] = pl_iso(digits[d]);
    const char* letters[] = {"a",   "be", "ce", "de",  "e",  "ef",  "gie",   "ha", "i",
                             "jot", "ka", "el", "em",  "en", "o",   "pe",    "ku", "er",
                             "es",  "te", "u",  "fał", "wu", "iks", "igrek", "zet"};
    for (int l = 0; l < 26; ++l) n['A' + l] = n['a' + l] = pl_iso(letters[l]);
    return n;
  }();
  return names[c];
}

void pl_group_words(pl_word_list& list, const std::string& group, const pl_number_table& table) {
  size_t at = 0;
  while (at < group.size()) {
    int v = 0;
    // The value of the digits still unread, taken anew after each step: 125 gives "sto", then 25
    // gives "dwadzieścia", then 5 gives "pięć".
    for (size_t i = at; i < group.size(); ++i) v = v * 10 + (group[i] - '0');
    if (v > 99) {
      size_t h = static_cast<size_t>(group[at] - '1');
      if (h < table.hundreds->size()) list.push_back((*table.hundreds)[h]);
      ++at;
    } else if (v < 20) {
      // Zero adds no word, so 120 ends after its ten and a group of 000 stays silent.
      if (v != 0 && static_cast<size_t>(v) < table.units.size()) list.push_back(table.units[v]);
      return;
    } else {
      // A group such as 045 still has its zero in front; skipping it brings the tens digit to the
      // index.
      if (group[at] == '0') ++at;
      size_t t = static_cast<size_t>(group[at] - '2');
      if (t < table.tens.size()) list.push_back(table.tens[t]);
      ++at;
    }
  }
}

void pl_number_words(pl_word_list& list, const std::string& digits, const pl_number_table& table) {
  std::string q = digits;
  // Each leading zero is spoken: 007 is "zero zero siedem". A string of zeros is finished after
  // this loop.
  while (!q.empty() && q[0] == '0') {
    list.push_back(table.units[0]);
    q.erase(0, 1);
  }
  if (q.empty()) return;
  size_t groups = (q.size() - 1) / 3;
  // The first group takes the one to three digits left over: 1234567 has groups 2 and first 1,
  // giving 1, 234 and 567.
  size_t first = q.size() - 3 * groups;
  size_t at = 0;
  for (size_t k = groups + 1; k-- > 0;) {
    std::string g = q.substr(at, at == 0 ? first : 3);
    at += g.size();
    int v = std::stoi(g);
    // A one before a group name is not spoken: 1000 is just "tysiąc".
    if (v > 1 || k == 0) pl_group_words(list, g, table);
    if (k > 0 && v > 0) {
      int form;
      int last = g.back() - '0';
      // Teens take the third form whatever their last digit: 12 gives "tysięcy", 22 gives
      // "tysiące".
      bool teen = g.size() >= 2 && g[g.size() - 2] == '1';
      if (v == 1)
        form = 0;
      else if (teen || (v > 4 && (last < 2 || last > 4)))
        form = 2;
      else
        form = 1;
      size_t index = (k - 1) * 3 + form;
      // Above the sixth power of a thousand a group is spoken without a name.
      if (index < table.groups->size()) list.push_back((*table.groups)[index]);
    }
  }
}
