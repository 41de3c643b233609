/*
 * Builds random but grammatical sentences by filling fixed templates from phrase lists, and stops
 * once a word target is met. ProseSentences makes one Dice per call and hands it by reference to a
 * sentence builder, which passes it on to the helpers for things and numbers. That generator is
 * the only changing state they share, so each draw shifts all the draws after it. Adding a list
 * entry, a template or an extra draw therefore changes the text a given seed produces. The Polish
 * half also carries grammatical gender from its lists through to verbs, adjectives and feelings,
 * which must agree.
 */
#include "platform/tools/bench_prose.h"

#include <cstring>

namespace bench {
namespace {

// xorshift32: the same numbers everywhere.
class Dice {
 public:
  // A state of zero would stay zero through every shift and xor, and each draw would then return
  // 0, so seed 0 is swapped for a fixed non-zero value. Seed 0 and that value give the same
  // sequence.
  explicit Dice(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  // A number from 0 to n - 1. n must not be zero, since it is the divisor below, and it must fit
  // in 32 bits because it is narrowed before the division.
  size_t Below(size_t n) {
    // Seed 1, traced: the shift by 13 makes 1 into 8193, the shift by 17 adds nothing yet, and the
    // shift by 5 gives 8193 ^ 262176 = 270369. The three shifts and their order belong together:
    // other values can shorten the period.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The remainder favours low results very slightly when n does not divide the generator's
    // range. With lists of a few dozen entries that is far too small to show in the text.
    return size_t(state_ % uint32_t(n));
  }
  // Takes the array by reference so that its length is deduced: a list can grow without a count to
  // keep in step. A pointer will not match. For a two-dimensional table the element is a whole
  // row, which PlSentence then indexes by gender.
  template <class T, size_t N>
  const T& Pick(const T (&list)[N]) {
    // The result refers into the list itself, so it lives as long as the list does. The lists here
    // are static, which is why callers can hold on to the reference.
    return list[Below(N)];
  }

 private:
  // Never zero: the constructor refuses it, and each xorshift step can be undone, so no non-zero
  // state leads to zero.
  uint32_t state_;
};

// The first letter in upper case: ASCII, and the Polish letters (two bytes
// of UTF-8 whose upper case differs in the second byte, or Ó).
std::string Capital(std::string s) {
  // s[0] is read next as a real letter, so an empty string goes back as it came.
  if (s.empty()) return s;
  const unsigned char c = static_cast<unsigned char>(s[0]);
  // Only the first byte is changed, and a phrase that already starts with a capital, such as a
  // name, falls through to the end unchanged.
  if (c >= 'a' && c <= 'z') {
    s[0] = char(c - 'a' + 'A');
    return s;
  }
  // The two lists are matched by index, so they need the same length and order. A letter is two
  // bytes here, hence strings rather than single characters.
  static const char* const kLower[] = {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż"};
  static const char* const kUpper[] = {"Ą", "Ć", "Ę", "Ł", "Ń", "Ó", "Ś", "Ź", "Ż"};
  // Compares the start of s with each letter and, on a match, puts the capital before the rest:
  // "żeby nikt" becomes "Ż" + "eby nikt". A string shorter than the letter simply does not match,
  // because compare stops at its end.
  for (size_t i = 0; i < sizeof kLower / sizeof kLower[0]; ++i)
    if (s.compare(0, std::strlen(kLower[i]), kLower[i]) == 0)
      return kUpper[i] + s.substr(std::strlen(kLower[i]));
  // Digits, punctuation, capitals and letters of other alphabets arrive here and are left alone.
  return s;
}

// ---- English ----

const char* const kEnSubjects[] = {"the old watchmaker",
                                   "a young teacher",
                                   "my neighbour",
                                   "the doctor",
                                   "our grandmother",
                                   "a tired farmer",
                                   "the little girl",
                                   "Anna",
                                   "Thomas",
                                   "Mrs Taylor",
                                   "the baker",
                                   "his younger brother",
                                   "the night porter",
                                   "a quiet student",
                                   "the postman",
                                   "her aunt",
                                   "the captain",
                                   "an elderly pilot",
                                   "the gardener",
                                   "Peter",
                                   "Margaret",
                                   "the mayor",
                                   "a travelling poet",
                                   "the carpenter",
                                   "my cousin Jack",
                                   "the nurse",
                                   "the shopkeeper",
                                   "Uncle Robert",
                                   "the fisherman",
                                   "a stranger in a grey coat",
                                   "the librarian",
                                   "Helen",
                                   "the engineer",
                                   "our landlady",
                                   "the blacksmith",
                                   "a group of boys",
                                   "the painter",
                                   "Lucy",
                                   "the conductor",
                                   "the schoolmaster"};

// Both forms are stored because English needs each: the past in plain statements, and the base
// after "did" and "must". Irregular pairs such as "found" and "find" rule out deriving one from
// the other.
struct EnVerb {
  const char* past;
  const char* base;
};
// Every verb takes a direct object, since the templates put a thing or a counted plural right
// after it. One that cannot take an object would break the sentence.
const EnVerb kEnVerbs[] = {{"repaired", "repair"},  {"painted", "paint"},      {"opened", "open"},
                           {"carried", "carry"},    {"found", "find"},         {"bought", "buy"},
                           {"sold", "sell"},        {"washed", "wash"},        {"cleaned", "clean"},
                           {"measured", "measure"}, {"described", "describe"}, {"borrowed", "borrow"},
                           {"returned", "return"},  {"noticed", "notice"},     {"remembered", "remember"},
                           {"packed", "pack"},      {"hid", "hide"},           {"lifted", "lift"},
                           {"wrapped", "wrap"},     {"checked", "check"},      {"built", "build"},
                           {"drew", "draw"},        {"ordered", "order"},      {"delivered", "deliver"},
                           {"brought", "bring"},    {"moved", "move"},         {"locked", "lock"},
                           {"polished", "polish"},  {"tested", "test"},        {"folded", "fold"},
                           {"kept", "keep"},        {"showed", "show"},        {"photographed", "photograph"},
                           {"weighed", "weigh"},    {"examined", "examine"},   {"replaced", "replace"},
                           {"dropped", "drop"},     {"mended", "mend"},        {"sketched", "sketch"},
                           {"admired", "admire"}};

// "a" is left out because it would have to become "an" before a vowel, depending on the adjective
// or noun drawn next. The words here fit before either sound, and "this", "that" and "one" need a
// singular noun after them.
const char* const kEnDeterminers[] = {"the",   "this", "that", "his", "her",
                                      "their", "our",  "one",  "my",  "your"};
const char* const kEnAdjectives[] = {"wooden",  "heavy",    "broken",  "shiny",  "ancient",  "yellow",
                                     "narrow",  "enormous", "fragile", "dusty",  "silver",   "velvet",
                                     "crooked", "curious",  "elegant", "cheap",  "precious", "rusty",
                                     "painted", "folding",  "quiet",   "small",  "leather",  "woollen",
                                     "copper",  "crimson",  "smooth",  "square", "spare",    "famous"};
// Singular nouns only, to agree with the determiners above. An entry may be several words long,
// and CountWords then counts each: "jar of honey" is three.
const char* const kEnNouns[] = {
    "bench",    "parcel",      "umbrella", "bicycle",      "lantern",       "clock",       "ladder",
    "teapot",   "violin",      "suitcase", "window",       "mirror",        "basket",      "envelope",
    "hammer",   "carpet",      "notebook", "kettle",       "compass",       "telescope",   "chimney",
    "wardrobe", "bucket",      "saddle",   "photograph",   "sweater",       "necklace",    "doorbell",
    "cupboard", "wheelbarrow", "map",      "jar of honey", "loaf of bread", "bottle",      "scarf",
    "key",      "typewriter",  "fence",    "boat",         "chessboard",    "recipe book", "postcard",
    "spoon",    "armchair",    "rug",      "calendar",     "helmet",        "trumpet"};
// Kept apart from the singular nouns because these follow a number of two or more, with no
// determiner or adjective.
const char* const kEnPlurals[] = {"apples",  "letters", "chairs",  "candles",  "nails",   "stamps",
                                  "bottles", "books",   "tickets", "potatoes", "buttons", "photographs",
                                  "pencils", "eggs",    "boxes",   "cups",     "keys",    "shells"};
// Each entry carries its own preposition, so a template can append it after a thing or a feeling
// without knowing which one came up.
const char* const kEnPlaces[] = {
    "in the garden",      "by the river",         "near the station",      "at the market",
    "in the kitchen",     "under the bridge",     "behind the church",     "in the cellar",
    "in the attic",       "outside the school",   "behind the barn",       "in the library",
    "at the post office", "in the workshop",      "by the window",         "on a bench in the park",
    "in a small shop",    "at the neighbours'",   "on the platform",       "in the old mill",
    "beside the lake",    "in the forest",        "on the beach",          "at the hospital",
    "in the corner cafe", "on the road to Dover", "on the train to Leeds", "at the bus stop",
    "in the town hall",   "on the top floor"};
// These stand both at the end of a sentence and, through Capital, at its start, so each must read
// well in either place and begin in lower case.
const char* const kEnTimes[] = {"every morning",
                                "last winter",
                                "on Sunday",
                                "after lunch",
                                "before dawn",
                                "yesterday evening",
                                "this summer",
                                "last Tuesday",
                                "late at night",
                                "in the afternoon",
                                "during the storm",
                                "right after breakfast",
                                "all week",
                                "two days ago",
                                "in the autumn",
                                "at midnight",
                                "on Friday",
                                "at the start of May",
                                "at the end of December",
                                "today",
                                "the next morning",
                                "once a month",
                                "in the spring",
                                "before the holidays"};
// Whole clauses with their conjunction. The templates supply the comma, before the clause when it
// ends the sentence and after it when it opens one, so entries hold no punctuation.
const char* const kEnReasons[] = {
    "because it was raining",         "although nobody had asked",     "before it got dark",
    "while the children were asleep", "because the shop was closed",   "when the telephone rang",
    "although it was very cold",      "before the train arrived",      "after everyone had left",
    "because winter was coming",      "as soon as the lesson ended",   "so that nobody would wait",
    "because tomorrow is a holiday",  "although the wind was strong",  "since the road was flooded",
    "while the kettle was boiling",   "because the roof was leaking",  "unless the weather changes",
    "until the lights went out",      "because the guests were hungry"};
const char* const kEnFeelings[] = {"tired",   "happy",    "worried", "surprised", "calm",    "angry",
                                   "curious", "cheerful", "nervous", "proud",     "patient", "busy"};

// Determiner, perhaps an adjective, then noun: "the lantern" or "the rusty lantern".
std::string EnThing(Dice& d) {
  std::string s = d.Pick(kEnDeterminers);
  // Below(3) gives 0, 1 or 2, so about two things in three get an adjective. The std::string
  // around the space is needed, as two plain C strings cannot be added.
  if (d.Below(3) != 0) s += std::string(" ") + d.Pick(kEnAdjectives);
  return s + " " + d.Pick(kEnNouns);
}

// A phrase with digits in it, to close a sentence. The lower bounds keep each amount above one, so
// the plural "dollars", "days" and "miles" is right.
std::string EnNumber(Dice& d) {
  switch (d.Below(5)) {
    case 0:
      // The hour runs from 5 to 11. The parentheses around the choice are needed because ?: binds
      // more loosely than +.
      return "at " + std::to_string(5 + d.Below(7)) + ":" + (d.Below(2) ? "30" : "15");
    case 1:
      return "for " + std::to_string(3 + d.Below(60)) + " dollars";
    case 2:
      // Years 1890 to 2019: Below(130) reaches 129 at most.
      return "in " + std::to_string(1890 + d.Below(130));
    case 3:
      return "for " + std::to_string(2 + d.Below(20)) + " days";
    default:
      return std::to_string(3 + d.Below(90)) + " miles from home";
  }
}

// One sentence from one of eleven templates, each about equally likely. It ends in its own
// punctuation but with no space or line end, which ProseSentences adds.
std::string EnSentence(Dice& d) {
  // Copied into a std::string and kept in lower case, because many templates use it in
  // mid-sentence. Those that open with it call Capital, which works on its own copy.
  const std::string subject = d.Pick(kEnSubjects);
  const EnVerb& verb = d.Pick(kEnVerbs);
  switch (d.Below(11)) {
    case 0:
      return Capital(subject) + " " + verb.past + " " + EnThing(d) + " " + d.Pick(kEnPlaces) + ".";
    case 1:
      return Capital(d.Pick(kEnTimes)) + ", " + subject + " " + verb.past + " " + EnThing(d) + ".";
    case 2:
      return Capital(subject) + " " + verb.past + " " + EnThing(d) + " " + d.Pick(kEnTimes) + ", " +
             d.Pick(kEnReasons) + ".";
    case 3:
      return Capital(d.Pick(kEnReasons)) + ", " + subject + " " + verb.past + " " + EnThing(d) + " " +
             d.Pick(kEnPlaces) + ".";
    case 4:
      // "did" already carries the past, so the verb is in its base form: "Why did the baker repair
      // ...", not "repaired".
      return "Why did " + subject + " " + verb.base + " " + EnThing(d) + " " + d.Pick(kEnPlaces) + "?";
    case 5:
      // The second half draws a subject and verb of its own. Nothing stops either from repeating
      // the first half's, which still makes a valid sentence.
      return Capital(subject) + " " + verb.past + " " + EnThing(d) + ", and " + d.Pick(kEnSubjects) + " " +
             d.Pick(kEnVerbs).past + " " + EnThing(d) + ".";
    case 6:
      return Capital(subject) + " " + verb.past + " " + EnThing(d) + " " + EnNumber(d) + ".";
    case 7:
      return "\"Have you seen " + EnThing(d) + "?\" asked " + subject + ".";
    case 8:
      return Capital(subject) + " was " + d.Pick(kEnFeelings) + " " + d.Pick(kEnPlaces) + " " +
             d.Pick(kEnTimes) + ".";
    case 9:
      // The count runs from 2 to 41 and so never needs a singular noun.
      return Capital(subject) + " " + verb.past + " " + std::to_string(2 + d.Below(40)) + " " +
             d.Pick(kEnPlurals) + " " + d.Pick(kEnPlaces) + "!";
    // Reached only for a draw of 10. The std::string around the verb makes the first + a string
    // join, as a literal and a char pointer cannot be added.
    default:
      return "\"We must " + std::string(verb.base) + " " + EnThing(d) + " " + d.Pick(kEnTimes) + ",\" said " +
             subject + ".";
  }
}

// ---- Polish ----

struct PlPerson {
  const char* name;
  bool feminine;
};
// The flag is the gender the verb must agree with, and it cannot be read off the ending: "wędrowny
// poeta" ends in -a but is masculine, and "pani doktor" is feminine without one. A wrong flag
// gives an ungrammatical sentence, not an error.
const PlPerson kPlSubjects[] = {{"stary zegarmistrz", false},
                                {"młoda nauczycielka", true},
                                {"nasz sąsiad", false},
                                {"pani doktor", true},
                                {"babcia Zofia", true},
                                {"zmęczony rolnik", false},
                                {"mała dziewczynka", true},
                                {"Anna", true},
                                {"Tomasz", false},
                                {"pani Kowalska", true},
                                {"piekarz z rogu", false},
                                {"jego młodszy brat", false},
                                {"nocny portier", false},
                                {"cicha studentka", true},
                                {"listonosz", false},
                                {"jej ciotka", true},
                                {"kapitan statku", false},
                                {"emerytowany pilot", false},
                                {"ogrodniczka", true},
                                {"Piotr", false},
                                {"Małgorzata", true},
                                {"burmistrz", false},
                                {"wędrowny poeta", false},
                                {"stolarz", false},
                                {"mój kuzyn Jacek", false},
                                {"pielęgniarka", true},
                                {"sklepikarka", true},
                                {"wujek Robert", false},
                                {"rybak znad zatoki", false},
                                {"nieznajomy w szarym płaszczu", false},
                                {"bibliotekarka", true},
                                {"Helena", true},
                                {"inżynier", false},
                                {"nasza gospodyni", true},
                                {"kowal", false},
                                {"malarka", true},
                                {"Łucja", true},
                                {"konduktor", false},
                                {"kierowniczka szkoły", true},
                                {"Żaneta", true}};

// Past forms for one person. Polish marks gender in the past tense, and the question template uses
// these same forms, so no base form is stored as it is for English.
struct PlVerb {
  const char* masculine;
  const char* feminine;
};
// The feminine is written out because it is not always the masculine plus -a: "przyniósł" gives
// "przyniosła" and "zamknął" gives "zamknęła".
const PlVerb kPlVerbs[] = {
    {"naprawił", "naprawiła"},   {"pomalował", "pomalowała"}, {"otworzył", "otworzyła"},
    {"przyniósł", "przyniosła"}, {"znalazł", "znalazła"},     {"kupił", "kupiła"},
    {"sprzedał", "sprzedała"},   {"umył", "umyła"},           {"policzył", "policzyła"},
    {"opisał", "opisała"},       {"pożyczył", "pożyczyła"},   {"oddał", "oddała"},
    {"zauważył", "zauważyła"},   {"zapakował", "zapakowała"}, {"schował", "schowała"},
    {"podniósł", "podniosła"},   {"sprawdził", "sprawdziła"}, {"zbudował", "zbudowała"},
    {"narysował", "narysowała"}, {"zamówił", "zamówiła"},     {"dostarczył", "dostarczyła"},
    {"przesunął", "przesunęła"}, {"zamknął", "zamknęła"},     {"wypolerował", "wypolerowała"},
    {"złożył", "złożyła"},       {"pokazał", "pokazała"},     {"zgubił", "zgubiła"},
    {"wyczyścił", "wyczyściła"}, {"wymienił", "wymieniła"},   {"przygotował", "przygotowała"},
    {"obejrzał", "obejrzała"},   {"zważył", "zważyła"},       {"postawił", "postawiła"},
    {"wyniósł", "wyniosła"},     {"ukrył", "ukryła"},         {"sfotografował", "sfotografowała"},
    {"podziwiał", "podziwiała"}, {"upuścił", "upuściła"},     {"zszył", "zszyła"},
    {"odnalazł", "odnalazła"}};

// Adjectives in the accusative of the three genders (masculine things: as
// the nominative).
struct PlAdjective {
  // Indexed directly by PlThing::gender, so the order must stay masculine, feminine, neuter.
  const char* forms[3];
};
const PlAdjective kPlAdjectives[] = {{{"stary", "starą", "stare"}},
                                     {{"nowy", "nową", "nowe"}},
                                     {{"drewniany", "drewnianą", "drewniane"}},
                                     {{"ciężki", "ciężką", "ciężkie"}},
                                     {{"mały", "małą", "małe"}},
                                     {{"ogromny", "ogromną", "ogromne"}},
                                     {{"zielony", "zieloną", "zielone"}},
                                     {{"czerwony", "czerwoną", "czerwone"}},
                                     {{"biały", "białą", "białe"}},
                                     {{"ciemny", "ciemną", "ciemne"}},
                                     {{"pusty", "pustą", "puste"}},
                                     {{"pełny", "pełną", "pełne"}},
                                     {{"szklany", "szklaną", "szklane"}},
                                     {{"metalowy", "metalową", "metalowe"}},
                                     {{"wełniany", "wełnianą", "wełniane"}},
                                     {{"piękny", "piękną", "piękne"}},
                                     {{"tani", "tanią", "tanie"}},
                                     {{"drogi", "drogą", "drogie"}},
                                     {{"złoty", "złotą", "złote"}},
                                     {{"srebrny", "srebrną", "srebrne"}},
                                     {{"niebieski", "niebieską", "niebieskie"}},
                                     {{"żółty", "żółtą", "żółte"}},
                                     {{"ostatni", "ostatnią", "ostatnie"}},
                                     {{"długi", "długą", "długie"}},
                                     {{"krótki", "krótką", "krótkie"}},
                                     {{"zardzewiały", "zardzewiałą", "zardzewiałe"}},
                                     {{"lekki", "lekką", "lekkie"}},
                                     {{"zakurzony", "zakurzoną", "zakurzone"}},
                                     {{"skórzany", "skórzaną", "skórzane"}},
                                     {{"miedziany", "miedzianą", "miedziane"}}};

struct PlThing {
  // Stored already inflected as a direct object, the only role the templates give it: "ławkę", not
  // "ławka".
  const char* accusative;
  // Used unchecked as an index into the adjective forms, so no value outside 0 to 2 may be
  // entered.
  int gender;  // 0 masculine, 1 feminine, 2 neuter
};
// Masculine entries are all objects, not people or animals, whose accusative would differ from the
// nominative and need other adjective forms. "skrzypce" is a plural noun, but is marked 2 because
// its adjective looks like the neuter one: "stare skrzypce".
const PlThing kPlThings[] = {
    {"zegarek", 0},  {"rower", 0},    {"stół", 0},    {"kufer", 0},     {"parasol", 0},   {"sweter", 0},
    {"szalik", 0},   {"klucz", 0},    {"dzban", 0},   {"obraz", 0},     {"koszyk", 0},    {"płaszcz", 0},
    {"kapelusz", 0}, {"samochód", 0}, {"list", 0},    {"bilet", 0},     {"zeszyt", 0},    {"talerz", 0},
    {"garnek", 0},   {"nóż", 0},      {"portfel", 0}, {"kalendarz", 0}, {"dywan", 0},     {"fotel", 0},
    {"ławkę", 1},    {"paczkę", 1},   {"lampę", 1},   {"filiżankę", 1}, {"mapę", 1},      {"książkę", 1},
    {"skrzynkę", 1}, {"łyżeczkę", 1}, {"gazetę", 1},  {"torbę", 1},     {"walizkę", 1},   {"kurtkę", 1},
    {"szafę", 1},    {"półkę", 1},    {"butelkę", 1}, {"drabinę", 1},   {"pocztówkę", 1}, {"sukienkę", 1},
    {"miskę", 1},    {"skrzypce", 2}, {"okno", 2},    {"krzesło", 2},   {"lustro", 2},    {"jabłko", 2},
    {"pudełko", 2},  {"wiadro", 2},   {"radio", 2},   {"zdjęcie", 2},   {"biurko", 2},    {"łóżko", 2},
    {"koło", 2},     {"siodło", 2},   {"pióro", 2},   {"ciasto", 2}};
// Genitive plurals, the case Polish uses after numbers from five up: "7 jabłek". They would be
// wrong after 2, 3 or 4.
const char* const kPlPlurals[] = {"jabłek",  "listów",  "krzeseł", "świec",      "gwoździ", "znaczków",
                                  "butelek", "książek", "biletów", "ziemniaków", "guzików", "zdjęć",
                                  "ołówków", "jajek",   "pudełek", "kubków",     "kluczy",  "muszelek"};
const char* const kPlPlaces[] = {"w ogrodzie",
                                 "nad rzeką",
                                 "przy dworcu",
                                 "na rynku",
                                 "w kuchni",
                                 "pod mostem",
                                 "obok kościoła",
                                 "w piwnicy",
                                 "na strychu",
                                 "przed szkołą",
                                 "za stodołą",
                                 "w bibliotece",
                                 "na poczcie",
                                 "w warsztacie",
                                 "przy oknie",
                                 "na ławce w parku",
                                 "w małym sklepie",
                                 "u sąsiadów",
                                 "na peronie",
                                 "w starym młynie",
                                 "nad jeziorem",
                                 "w lesie za wsią",
                                 "na plaży",
                                 "w szpitalu",
                                 "w kawiarni na rogu",
                                 "na drodze do Lublina",
                                 "w pociągu do Gdańska",
                                 "na przystanku",
                                 "w ratuszu",
                                 "na ostatnim piętrze"};
const char* const kPlTimes[] = {"każdego ranka",      "zeszłej zimy",    "w niedzielę",
                                "po obiedzie",        "przed świtem",    "wczoraj wieczorem",
                                "tego lata",          "w zeszły wtorek", "późno w nocy",
                                "po południu",        "w czasie burzy",  "zaraz po śniadaniu",
                                "przez cały tydzień", "dwa dni temu",    "jesienią",
                                "o północy",          "w piątek",        "na początku maja",
                                "pod koniec grudnia", "dzisiaj",         "następnego dnia",
                                "raz w miesiącu",     "wiosną",          "przed świętami"};
// Subordinate clauses, which Polish sets off with a comma. The templates add it, while the times
// above are joined without one.
const char* const kPlReasons[] = {"bo padał deszcz",
                                  "chociaż nikt o to nie prosił",
                                  "zanim zrobiło się ciemno",
                                  "kiedy dzieci już spały",
                                  "ponieważ sklep był zamknięty",
                                  "gdy zadzwonił telefon",
                                  "chociaż było bardzo zimno",
                                  "zanim przyjechał pociąg",
                                  "kiedy wszyscy już wyszli",
                                  "bo zbliżała się zima",
                                  "gdy tylko skończyła się lekcja",
                                  "żeby nikt nie czekał",
                                  "bo jutro jest święto",
                                  "chociaż wiatr był silny",
                                  "skoro droga była zalana",
                                  "kiedy gotowała się woda",
                                  "bo przeciekał dach",
                                  "zanim zmieni się pogoda",
                                  "aż zgasły wszystkie światła",
                                  "bo goście byli głodni"};
// Column 0 is masculine and column 1 feminine. PlSentence picks the column from the subject's
// flag.
const char* const kPlFeelings[][2] = {
    {"zmęczony", "zmęczona"},   {"szczęśliwy", "szczęśliwa"}, {"zmartwiony", "zmartwiona"},
    {"zdziwiony", "zdziwiona"}, {"spokojny", "spokojna"},     {"zły", "zła"},
    {"ciekawy", "ciekawa"},     {"wesoły", "wesoła"},         {"zdenerwowany", "zdenerwowana"},
    {"dumny", "dumna"},         {"cierpliwy", "cierpliwa"},   {"zajęty", "zajęta"}};

// A direct object with, about two times in three, an adjective in front. There is no determiner,
// as Polish has no articles.
std::string PlThingPhrase(Dice& d) {
  const PlThing& t = d.Pick(kPlThings);
  if (d.Below(3) == 0) return t.accusative;
  // The thing is drawn before the adjective because its gender selects the form: "lampę" has
  // gender 1, so "stary" is used as "starą", giving "starą lampę".
  return std::string(d.Pick(kPlAdjectives).forms[t.gender]) + " " + t.accusative;
}

std::string PlNumber(Dice& d) {
  // Only counts that take the genitive plural: "25 złotych" is right, but 22 would need "złote".
  // So numbers ending in 2, 3 or 4 are left out, except those like 12 that end in a teen. Keep to
  // this when adding one.
  static const int kCounts[] = {5,  6,  7,  8,  9,  10, 11, 12,  15,  17, 20,
                                25, 30, 35, 40, 50, 60, 75, 100, 120, 200};
  switch (d.Below(5)) {
    case 0:
      return "o " + std::to_string(5 + d.Below(7)) + ":" + (d.Below(2) ? "30" : "15");
    case 1:
      return "za " + std::to_string(d.Pick(kCounts)) + " złotych";
    case 2:
      return "w " + std::to_string(1890 + d.Below(130)) + " roku";
    case 3:
      return "przez " + std::to_string(d.Pick(kCounts)) + " dni";
    default:
      return std::to_string(d.Pick(kCounts)) + " kilometrów od domu";
  }
}

// Works like EnSentence, with the same number of templates and the same unfinished ending, but
// each verb form must follow the gender of its own subject.
std::string PlSentence(Dice& d) {
  const PlPerson& who = d.Pick(kPlSubjects);
  const PlVerb& verb = d.Pick(kPlVerbs);
  const std::string subject = who.name;
  // Settled once here for the main subject. Templates with another verb, such as "zapytał" or
  // "był", test the flag again.
  const std::string did = who.feminine ? verb.feminine : verb.masculine;
  switch (d.Below(11)) {
    case 0:
      return Capital(subject) + " " + did + " " + PlThingPhrase(d) + " " + d.Pick(kPlPlaces) + ".";
    case 1:
      return Capital(d.Pick(kPlTimes)) + " " + subject + " " + did + " " + PlThingPhrase(d) + ".";
    case 2:
      return Capital(subject) + " " + did + " " + PlThingPhrase(d) + " " + d.Pick(kPlTimes) + ", " +
             d.Pick(kPlReasons) + ".";
    case 3:
      return Capital(d.Pick(kPlReasons)) + ", " + subject + " " + did + " " + PlThingPhrase(d) + " " +
             d.Pick(kPlPlaces) + ".";
    case 4:
      return "Dlaczego " + subject + " " + did + " " + PlThingPhrase(d) + " " + d.Pick(kPlPlaces) + "?";
    case 5: {
      // The second person gets a separate flag and verb, because the two halves may differ in
      // gender. Both are held in names, since the name and the verb form must come from the same
      // draw.
      const PlPerson& other = d.Pick(kPlSubjects);
      const PlVerb& second = d.Pick(kPlVerbs);
      return Capital(subject) + " " + did + " " + PlThingPhrase(d) + ", a " + other.name + " " +
             (other.feminine ? second.feminine : second.masculine) + " " + PlThingPhrase(d) + ".";
    }
    case 6:
      return Capital(subject) + " " + did + " " + PlThingPhrase(d) + " " + PlNumber(d) + ".";
    case 7:
      return "„Czy widziałeś " + PlThingPhrase(d) + "?” — " + (who.feminine ? "zapytała " : "zapytał ") +
             subject + ".";
    case 8:
      // The flag chooses twice, for "był" or "była" and for the column of the feeling, so the two
      // agree: "była zmęczona".
      return Capital(subject) + (who.feminine ? " była " : " był ") +
             d.Pick(kPlFeelings)[who.feminine ? 1 : 0] + " " + d.Pick(kPlPlaces) + " " + d.Pick(kPlTimes) +
             ".";
    case 9:
      // Counts from 5 to 19 all take the genitive plural that kPlPlurals holds.
      return Capital(subject) + " " + did + " " + std::to_string(5 + d.Below(15)) + " " + d.Pick(kPlPlurals) +
             " " + d.Pick(kPlPlaces) + "!";
    default:
      // The quoted words are fixed apart from the time, so the verb drawn at the top goes unused
      // here; only the speaker's gender matters.
      return "„Musimy to skończyć " + std::string(d.Pick(kPlTimes)) + "” — " +
             (who.feminine ? "powiedziała " : "powiedział ") + subject + ".";
  }
}

}  // namespace

// Counts the places where a word begins, a non-blank after a blank or at the start, so runs of
// blanks and blanks at the ends add nothing. Punctuation counts with the word it touches, but a
// dash standing alone is a word.
size_t CountWords(const std::string& text) {
  size_t words = 0;
  bool inWord = false;
  for (char c : text) {
    // Testing single bytes works for UTF-8, as the bytes of a multi-byte letter never equal one of
    // these ASCII blanks.
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

// Stops at the first sentence that reaches the target, so the total is at least `words` and can
// pass it by part of one sentence. A target of zero gives an empty list.
std::vector<std::string> ProseSentences(ProseLanguage language, size_t words, uint32_t seed) {
  Dice d(seed);
  std::vector<std::string> sentences;
  size_t written = 0;
  while (written < words) {
    // Four to seven sentences. With seed 1 the first draw is 270369, whose remainder by 4 is 1, so
    // the first paragraph is planned as five.
    const size_t length = 4 + d.Below(4);
    // The target is tested here as well, so the last paragraph may be cut short of its planned
    // length.
    for (size_t i = 0; i < length && written < words; ++i) {
      std::string s = language == ProseLanguage::kPolish ? PlSentence(d) : EnSentence(d);
      // Added before the separator is chosen, because the next line must know whether this
      // sentence was the last. With a target of 10 and sentences of 7 and 9 words, the first gets
      // a space and the second, at 16, a line end.
      written += CountWords(s);
      s += i + 1 == length || written >= words ? "\n" : " ";
      sentences.push_back(std::move(s));
    }
  }
  return sentences;
}

// Adds nothing between sentences, since each already ends in its own separator. The same arguments
// therefore give the same words here as in ProseSentences.
std::string Prose(ProseLanguage language, size_t words, uint32_t seed) {
  std::string text;
  for (const std::string& s : ProseSentences(language, words, seed)) text += s;
  return text;
}

}  // namespace bench
