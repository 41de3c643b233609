// Everyday English sentences for the English voice's recordings, made up
// from a small grammar: statements, questions, requests and sentences of
// two clauses over common words, names, places, numbers and times. Real
// text is mostly such sentences, and its commonest diphones sit in
// function words ("in the", "to a", "and the"): the voice's units are best
// cut where the words meet as they meet in speech, with the rhythm and
// intonation of whole sentences.
#include <stdint.h>

#include <string>
#include <vector>

#include "vb_english.h"

namespace {

using vb_words = std::vector<const char*>;

// These lists are namespace-scope vectors filled before main starts, so the generator must not be
// called from another source file's static initialiser, where they could still be empty and a pick
// would divide by zero. Names stand as subjects, before "'s" and after "did", so an entry must be
// a singular proper noun with its capital already in place.
const vb_words kNames = {"Alice",   "Daniel", "Emma",   "Frank",  "Grace",  "Henry", "Irene",  "Jack",
                         "Karen",   "Laura",  "Martin", "Nora",   "Oliver", "Paul",  "Rachel", "Simon",
                         "Tina",    "Victor", "Walter", "Helen",  "Kevin",  "Lucy",  "Mark",   "Nancy",
                         "Oscar",   "Ruth",   "Steven", "Diana",  "Edward", "Julia", "Brian",  "Carol",
                         "David",   "Ellen",  "James",  "Kate",   "Susan",  "Tom",   "Amy",    "Ben",
                         "Jessica", "Ryan",   "Megan",  "Joseph", "Olivia"};
// Entries follow a bare "in", both in place phrases and after "lives in", so a place that needs an
// article would not fit here.
const vb_words kPlaces = {"London",  "Paris",   "Denver",  "Texas",   "Seattle",  "Ohio",    "Canada",
                          "Mexico",  "Dallas",  "Berlin",  "Miami",   "Portland", "Florida", "Oregon",
                          "Vermont", "Atlanta", "Phoenix", "Detroit", "Madrid",   "Tokyo",   "Kansas"};
// Singular nouns: templates put them after "a", "every" or "one" and before "is". The article rule
// in vb_noun_phrase looks at the first letter alone, which suits the present entries; a word such
// as "hour" or "uniform" would get the wrong article.
const vb_words kNouns = {
    "house",    "door",    "table",   "window",  "garden",   "kitchen", "office",    "letter",   "box",
    "bag",      "hat",     "coat",    "shirt",   "cup",      "plate",   "knife",     "chair",    "lamp",
    "clock",    "phone",   "key",     "map",     "book",     "pen",     "picture",   "road",     "bridge",
    "tree",     "flower",  "horse",   "cat",     "dog",      "bird",    "fish",      "truck",    "bus",
    "boat",     "plane",   "ticket",  "card",    "gift",     "song",    "game",      "story",    "movie",
    "teacher",  "driver",  "nurse",   "student", "child",    "friend",  "uncle",     "aunt",     "brother",
    "mother",   "father",  "family",  "city",    "village",  "shop",    "school",    "church",   "station",
    "park",     "hill",    "forest",  "island",  "floor",    "wall",    "roof",      "basket",   "blanket",
    "pocket",   "engine",  "button",  "ladder",  "hammer",   "bucket",  "candle",    "mirror",   "pillow",
    "towel",    "kettle",  "stove",   "oven",    "sink",     "apple",   "orange",    "lemon",    "cake",
    "cheese",   "butter",  "rice",    "salad",   "sandwich", "lunch",   "breakfast", "tea",      "juice",
    "wine",     "radio",   "camera",  "wagon",   "jacket",   "sweater", "garage",    "cottage",  "valley",
    "desk",     "drawer",  "closet",  "ceiling", "fountain", "canal",   "tunnel",    "parcel",   "package",
    "puzzle",   "record",  "drum",    "guitar",  "violin",   "pencil",  "notebook",  "envelope", "magazine",
    "computer", "printer", "battery", "machine", "factory",  "harbor",  "castle",    "tower",    "museum",
    "theater",  "kitten",  "puppy",   "rabbit",  "turtle",   "monkey",  "tiger",     "lion",     "elephant",
    "spider",   "ocean",   "meadow",  "path",    "gate"};
// Plurals follow a number or "How many". vb_number gives nothing below 2, so no singular form is
// needed beside them.
const vb_words kPlurals = {
    "apples",   "boxes",   "shoes",    "boots",   "socks",   "gloves",  "stamps",   "coins",    "cards",
    "books",    "keys",    "trees",    "flowers", "birds",   "horses",  "cows",     "cakes",    "cookies",
    "tomatoes", "onions",  "carrots",  "beans",   "grapes",  "plates",  "cups",     "glasses",  "chairs",
    "tables",   "windows", "doors",    "letters", "photos",  "candles", "bottles",  "papers",   "pencils",
    "children", "people",  "students", "friends", "farmers", "drivers", "visitors", "tourists", "soldiers",
    "doctors",  "sisters", "brothers", "parents", "boys",    "girls",   "dishes",   "towels",   "lemons",
    "oranges",  "buttons", "bridges",  "houses",  "songs",   "games",   "stories",  "pictures", "animals",
    "engines",  "buses",   "trucks",   "boats",   "ships",   "shops"};
// An adjective must work both before a noun ("the old house") and after "is" ("is old and quiet"),
// since the templates use it in both places.
const vb_words kAdjectives = {
    "big",    "small",  "old",     "new",    "young",    "long",    "short",  "tall",   "warm",   "cold",
    "cool",   "bright", "quiet",   "loud",   "soft",     "hard",    "heavy",  "light",  "clean",  "dirty",
    "empty",  "cheap",  "rich",    "poor",   "happy",    "sad",     "tired",  "hungry", "busy",   "lazy",
    "quick",  "slow",   "strange", "famous", "pretty",   "ugly",    "wet",    "dry",    "sweet",  "sour",
    "fresh",  "red",    "blue",    "green",  "white",    "black",   "gray",   "pink",   "purple", "wooden",
    "broken", "narrow", "wide",    "deep",   "friendly", "careful", "simple", "early",  "large",  "thin",
    "thick",  "sharp",  "round",   "square", "golden",   "silver",  "lovely", "useful", "modern", "ancient",
    "noisy",  "sunny",  "cloudy",  "foggy",  "angry",    "brave",   "clever", "gentle", "honest", "polite"};
// Verbs: base, past, third person, present participle.
struct vb_verb {
  // Rows are filled by position, so the order matters, and all four forms must be given: a short
  // row leaves null pointers, which must not be appended to a string. The forms are stored, not
  // derived, as many are irregular, such as "buy" and "bought".
  const char *base, *past, *third, *ing;
};
// Each verb here is followed by a noun phrase or a counted plural, so it must take a direct
// object. The base form goes after "did", "will", "can you" and "please", the past into clauses,
// and the third person after a single name.
const std::vector<vb_verb> kTransitive = {
    {"open", "opened", "opens", "opening"},
    {"close", "closed", "closes", "closing"},
    {"carry", "carried", "carries", "carrying"},
    {"bring", "brought", "brings", "bringing"},
    {"buy", "bought", "buys", "buying"},
    {"sell", "sold", "sells", "selling"},
    {"find", "found", "finds", "finding"},
    {"lose", "lost", "loses", "losing"},
    {"take", "took", "takes", "taking"},
    {"make", "made", "makes", "making"},
    {"paint", "painted", "paints", "painting"},
    {"clean", "cleaned", "cleans", "cleaning"},
    {"fix", "fixed", "fixes", "fixing"},
    {"build", "built", "builds", "building"},
    {"draw", "drew", "draws", "drawing"},
    {"hold", "held", "holds", "holding"},
    {"keep", "kept", "keeps", "keeping"},
    {"need", "needed", "needs", "needing"},
    {"want", "wanted", "wants", "wanting"},
    {"like", "liked", "likes", "liking"},
    {"watch", "watched", "watches", "watching"},
    {"read", "read", "reads", "reading"},
    {"send", "sent", "sends", "sending"},
    {"throw", "threw", "throws", "throwing"},
    {"catch", "caught", "catches", "catching"},
    {"pull", "pulled", "pulls", "pulling"},
    {"push", "pushed", "pushes", "pushing"},
    {"wash", "washed", "washes", "washing"},
    {"cook", "cooked", "cooks", "cooking"},
    {"cut", "cut", "cuts", "cutting"},
    {"visit", "visited", "visits", "visiting"},
    {"call", "called", "calls", "calling"},
    {"help", "helped", "helps", "helping"},
    {"meet", "met", "meets", "meeting"},
    {"see", "saw", "sees", "seeing"},
    {"hear", "heard", "hears", "hearing"},
    {"move", "moved", "moves", "moving"},
    {"borrow", "borrowed", "borrows", "borrowing"},
    {"order", "ordered", "orders", "ordering"},
    {"pack", "packed", "packs", "packing"},
    {"hide", "hid", "hides", "hiding"},
    {"touch", "touched", "touches", "touching"},
    {"check", "checked", "checks", "checking"},
    {"count", "counted", "counts", "counting"},
    {"choose", "chose", "chooses", "choosing"},
    {"forget", "forgot", "forgets", "forgetting"},
    {"show", "showed", "shows", "showing"},
    {"follow", "followed", "follows", "following"},
    {"fill", "filled", "fills", "filling"},
    {"drop", "dropped", "drops", "dropping"},
    {"break", "broke", "breaks", "breaking"},
    {"wrap", "wrapped", "wraps", "wrapping"},
    {"lift", "lifted", "lifts", "lifting"},
    {"share", "shared", "shares", "sharing"},
    {"return", "returned", "returns", "returning"},
    {"describe", "described", "describes", "describing"},
    {"measure", "measured", "measures", "measuring"},
    {"deliver", "delivered", "delivers", "delivering"},
};
// These verbs stand without an object, followed by an adverb, a place, a time or "for" and a
// length. One that needs an object belongs in kTransitive.
const std::vector<vb_verb> kIntransitive = {
    {"sleep", "slept", "sleeps", "sleeping"},
    {"walk", "walked", "walks", "walking"},
    {"run", "ran", "runs", "running"},
    {"laugh", "laughed", "laughs", "laughing"},
    {"smile", "smiled", "smiles", "smiling"},
    {"sing", "sang", "sings", "singing"},
    {"dance", "danced", "dances", "dancing"},
    {"wait", "waited", "waits", "waiting"},
    {"swim", "swam", "swims", "swimming"},
    {"cry", "cried", "cries", "crying"},
    {"shout", "shouted", "shouts", "shouting"},
    {"work", "worked", "works", "working"},
    {"travel", "traveled", "travels", "traveling"},
    {"arrive", "arrived", "arrives", "arriving"},
    {"rest", "rested", "rests", "resting"},
    {"listen", "listened", "listens", "listening"},
    {"jump", "jumped", "jumps", "jumping"},
    {"fall", "fell", "falls", "falling"},
    {"stay", "stayed", "stays", "staying"},
    {"play", "played", "plays", "playing"},
    {"whisper", "whispered", "whispers", "whispering"},
    {"sit", "sat", "sits", "sitting"},
    {"stand", "stood", "stands", "standing"},
    {"hurry", "hurried", "hurries", "hurrying"},
    {"argue", "argued", "argues", "arguing"},
    {"climb", "climbed", "climbs", "climbing"},
    {"study", "studied", "studies", "studying"},
    {"breathe", "breathed", "breathes", "breathing"},
};
const vb_words kAdverbs = {"slowly",   "quickly", "quietly", "loudly",    "carefully", "happily", "suddenly",
                           "often",    "always",  "never",   "sometimes", "usually",   "finally", "again",
                           "together", "alone",   "later",   "soon",      "already",   "almost",  "gladly",
                           "politely", "badly",   "easily",  "gently",    "rarely",    "nearly",  "early"};
// The caller adds " the " and a singular noun, so an entry carries no article of its own.
const vb_words kPrepositions = {"in",     "on",      "under",  "behind", "near",   "at",      "into",
                                "across", "through", "from",   "over",   "beside", "inside",  "around",
                                "along",  "between", "toward", "past",   "onto",   "outside", "below"};
// Each goes before a singular noun, which rules out words like "these". The entry "a" must keep
// this exact spelling, because vb_noun_phrase compares against it to form "an".
const vb_words kDeterminers = {"the", "a",     "my",   "your", "his",   "her",
                               "our", "their", "this", "that", "every", "one"};
// Used after "did", where the verb keeps its base form whatever the subject, so no agreement is
// needed.
const vb_words kSubjects = {"I", "you", "he", "she", "we", "they", "it"};
// Subjects of past-tense verbs. The verb lists hold one past form per verb, which fits all of
// these, so person and number need no handling.
const vb_words kPastSubjects = {"I", "you", "he", "she", "we", "they"};
const vb_words kDays = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const vb_words kMonths = {"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
// Entries are complete phrases with their own preposition where they need one. Days and months are
// bare words instead, and vb_when adds "on" or "in" to them.
const vb_words kTimes = {"today",          "tonight",       "yesterday",        "tomorrow",    "last night",
                         "last week",      "next month",    "in the morning",   "at noon",     "every day",
                         "in the evening", "after lunch",   "before dinner",    "at midnight", "this year",
                         "twice a week",   "all afternoon", "in the afternoon", "last summer", "next year"};
const vb_words kRelatives = {"mother",   "father",  "sister",      "brother",     "aunt",
                             "uncle",    "cousin",  "grandmother", "grandfather", "friends",
                             "children", "parents", "neighbors",   "family"};
// Plural, since the number before them is at least 2.
const vb_words kUnits = {"minutes", "hours", "days",    "weeks", "months",
                         "years",   "miles", "dollars", "pounds"};

// A fixed linear congruential generator, so that builds are reproducible.
class vb_dice {
 public:
  // Any seed will do, zero included, because the added constant moves the state off zero at the
  // first draw.
  explicit vb_dice(uint32_t seed) : state_(seed) {}
  // Gives a value from 0 to n - 1; n must not be zero. From seed 0 the first state is 12345,
  // shifted right by 8 it is 48, and 48 % 20 = 8, so the first sentence comes from case 8 of
  // vb_sentence.
  size_t below(size_t n) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, which is the generator's modulus, so no
    // explicit reduction is needed.
    state_ = state_ * 1103515245u + 12345u;
    // The lowest bits of such a generator repeat after very few steps (the last one merely
    // alternates), so they are dropped before the remainder is taken. The 24 bits left are ample
    // for the largest range asked for, 9000.
    return (state_ >> 8) % n;
  }
  // A pick costs one draw whatever the list's length. Adding a word therefore changes which words
  // come from that list but leaves the other choices for the same seed alone, while a new branch
  // or chance() shifts all that follows.
  const char* pick(const vb_words& words) { return words[below(words.size())]; }
  const vb_verb& pick(const std::vector<vb_verb>& verbs) { return verbs[below(verbs.size())]; }
  // below(100) gives 0 to 99, so 0 never succeeds and 100 always does; a draw is used up in either
  // case.
  bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

 private:
  uint32_t state_;
};

// Changes a leading ASCII small letter and nothing else, so names and "I" pass through as they
// are, and so does an empty string.
std::string vb_cap(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// A number as digits, of a size the sentence's kind asks for.
std::string vb_number(vb_dice& d) {
  // The first draw picks one of four equally likely ranges, 2-19, 20-99, 100-999 or 1000-9999, and
  // the second a value within it. Short numbers thus come up far more often than in one even draw
  // up to 9999. Starting at 2 keeps the plural after it correct.
  switch (d.below(4)) {
    case 0:
      return std::to_string(2 + d.below(18));
    case 1:
      return std::to_string(20 + d.below(80));
    case 2:
      return std::to_string(100 + d.below(900));
    default:
      return std::to_string(1000 + d.below(9000));
  }
}

std::string vb_clock(vb_dice& d) {
  int hour = 1 + static_cast<int>(d.below(12));
  // Minutes are multiples of five from 0 to 55. Those below ten need the padding zero: hour 7 with
  // minute 5 reads "7:05".
  int minute = static_cast<int>(d.below(12)) * 5;
  return std::to_string(hour) + ":" + (minute < 10 ? "0" : "") + std::to_string(minute);
}

std::string vb_noun_phrase(vb_dice& d) {
  std::string np = std::string(d.pick(kDeterminers)) + " ";
  if (d.chance(45)) np += std::string(d.pick(kAdjectives)) + " ";
  // The noun is drawn before the article is settled, as "a" depends on the noun's first letter: "a
  // " and "apple" give "an apple".
  std::string noun = d.pick(kNouns);
  // "a" before a vowel is "an".
  if (np == "a " && std::string("aeiou").find(noun[0]) != std::string::npos) np = "an ";
  return np + noun;
}

std::string vb_place_phrase(vb_dice& d) {
  // 15 in 100 phrases name a town, state or country; the rest have the form "under the table".
  if (d.chance(15)) return std::string("in ") + d.pick(kPlaces);
  return std::string(d.pick(kPrepositions)) + " the " + d.pick(kNouns);
}

std::string vb_when(vb_dice& d) {
  // Values 3 and 4 both reach the default, so the ready-made phrases get two fifths of the draws,
  // and days, months and clock times one fifth each.
  switch (d.below(5)) {
    case 0:
      return std::string("on ") + d.pick(kDays);
    case 1:
      return std::string("in ") + d.pick(kMonths);
    case 2:
      return "at " + vb_clock(d);
    default:
      return d.pick(kTimes);
  }
}

std::string vb_subject(vb_dice& d) {
  // May start with a small letter ("my old coat", "she"); a caller that opens a sentence with it
  // must pass the result through vb_cap.
  switch (d.below(3)) {
    case 0:
      return d.pick(kNames);
    case 1:
      return vb_noun_phrase(d);
    default:
      return d.pick(kPastSubjects);
  }
}

// A clause in the past tense.
std::string vb_past_clause(vb_dice& d) {
  // The clause is left without a capital or final stop, so that it can also follow "When", ", and"
  // or "but".
  std::string s = vb_subject(d);
  // Half the clauses take an object, and half of those a place too: "she opened the door near the
  // garden". The others have no object, so they always end in a place or a time to give them some
  // length: "Tom slept quietly on Monday".
  if (d.chance(50)) {
    s += std::string(" ") + d.pick(kTransitive).past + " " + vb_noun_phrase(d);
    if (d.chance(50)) s += " " + vb_place_phrase(d);
  } else {
    s += std::string(" ") + d.pick(kIntransitive).past;
    if (d.chance(40)) s += std::string(" ") + d.pick(kAdverbs);
    s += " " + (d.chance(60) ? vb_place_phrase(d) : vb_when(d));
  }
  return s;
}

std::string vb_sentence(vb_dice& d) {
  // Nineteen cases and the default share the 20 values evenly, and seven of the templates are
  // questions. A new case needs a larger bound as well: a case 19 under the present bound would
  // leave the default unreachable.
  switch (d.below(20)) {
    case 0:
      // The clause may already end in a time, so two can meet: "Tom slept on Monday at noon."
      return vb_cap(vb_past_clause(d)) + " " + vb_when(d) + ".";
    case 1:
      return vb_cap(vb_past_clause(d)) + ", and " + vb_past_clause(d) + ".";
    case 2:
      return std::string("Did ") + d.pick(kSubjects) + " " + d.pick(kTransitive).base + " " +
             vb_noun_phrase(d) + " " + vb_when(d) + "?";
    case 3:
      return std::string("Where did ") + d.pick(kSubjects) + " " + d.pick(kTransitive).base + " " +
             vb_noun_phrase(d) + "?";
    case 4:
      return std::string("Why is the ") + d.pick(kNouns) + " so " + d.pick(kAdjectives) + "?";
    case 5:
      return vb_cap(d.pick(kPastSubjects)) + " " + d.pick(kTransitive).past + " " + vb_number(d) + " " +
             d.pick(kPlurals) + " and " + vb_noun_phrase(d) + ".";
    case 6:
      return std::string("Please ") + d.pick(kTransitive).base + " " + vb_noun_phrase(d) + " " +
             vb_place_phrase(d) + ".";
    case 7:
      return std::string("When ") + vb_past_clause(d) + ", " + vb_past_clause(d) + ".";
    case 8:
      return std::string(d.pick(kNames)) + " and " + d.pick(kNames) + " " + d.pick(kIntransitive).past + " " +
             d.pick(kAdverbs) + " " + vb_place_phrase(d) + ".";
    case 9:
      return std::string("How many ") + d.pick(kPlurals) + " did " + d.pick(kNames) + " " +
             d.pick(kTransitive).base + " " + vb_when(d) + "?";
    case 10:
      return std::string(d.chance(50) ? "There are " : "There were ") + vb_number(d) + " " +
             d.pick(kPlurals) + " " + vb_place_phrase(d) + ".";
    case 11:
      return vb_cap(vb_noun_phrase(d)) + " " + vb_place_phrase(d) + " is " + d.pick(kAdjectives) + " and " +
             d.pick(kAdjectives) + ".";
    case 12:
      return std::string(d.pick(kNames)) + " lives in " + d.pick(kPlaces) + " with " +
             (d.chance(50) ? "her " : "his ") + d.pick(kRelatives) + ".";
    case 13:
      return std::string("We will ") + d.pick(kTransitive).base + " " + vb_noun_phrase(d) + " at " +
             vb_clock(d) + " " + d.pick(kTimes) + ".";
    case 14:
      return std::string(d.chance(50) ? "Can you " : "Could you ") + d.pick(kTransitive).base + " " +
             vb_noun_phrase(d) + " for me?";
    case 15:
      return vb_cap(d.pick(kPastSubjects)) + " " + d.pick(kIntransitive).past + " for " + vb_number(d) + " " +
             d.pick(kUnits) + ".";
    case 16:
      return std::string(d.pick(kNames)) + " " + d.pick(kTransitive).third + " " + vb_noun_phrase(d) +
             " every " + d.pick(kDays) + ".";
    case 17:
      return std::string("Is ") + vb_noun_phrase(d) + " " + vb_place_phrase(d) + "?";
    case 18:
      return std::string("Who ") + d.pick(kTransitive).past + " " + vb_noun_phrase(d) + " " +
             vb_place_phrase(d) + "?";
    default:
      // "cost" serves as its own past form, in keeping with the past-tense clause after "but".
      return std::string(d.pick(kNames)) + "'s " + d.pick(kNouns) + " cost " + vb_number(d) +
             " dollars, but " + vb_past_clause(d) + ".";
  }
}

}  // namespace

std::vector<std::string> vb_en_sentences(size_t count, uint32_t seed) {
  // The generator is local, so calls share no state: the same seed gives the same list again, and
  // a larger count only adds sentences at its end. Repeated sentences are kept, so count is the
  // list's length and not the number of different sentences; zero gives an empty list.
  vb_dice dice(seed);
  std::vector<std::string> out;
  out.reserve(count);
  while (out.size() < count) out.push_back(vb_sentence(dice));
  return out;
}
