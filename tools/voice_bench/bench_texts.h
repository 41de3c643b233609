// The benchmark's texts: a Polish passage and an English one of about the
// same length, each repeated to about 2000 words.
#pragma once

#include <string>

namespace bench {

// Supplies two fixed UTF-8 passages, one per language, and two helpers that turn either into
// benchmark input. Repeat lengthens a passage to a wanted word count, and FirstSentence cuts out
// its opening sentence. Both helpers depend on how the passages are written: single spaces between
// words, and a closing space that separates one copy from the next.
inline const char* PolishPassage() {
  return "W małym miasteczku nad rzeką mieszkał stary zegarmistrz, który każdego ranka otwierał swój "
         "warsztat punktualnie o siódmej. Sąsiedzi mówili, że można według niego nastawiać zegarki. "
         "Przychodzili do niego rolnicy z targu, nauczyciele ze szkoły i dzieci, które chciały zobaczyć, "
         "jak drobne kółka obracają się pod szkłem. Zegarmistrz chętnie opowiadał o dawnych czasach, "
         "kiedy pociąg do stolicy jechał cały dzień, a listy szły tygodniami. Mówił powoli i wyraźnie, "
         "a jego słuchacze siedzieli cicho na drewnianej ławce przy oknie. Pewnego dnia do warsztatu "
         "weszła młoda kobieta z kieszonkowym zegarkiem po dziadku. Zegarek nie chodził od trzydziestu "
         "lat, ale ona wierzyła, że da się go naprawić. Zegarmistrz obejrzał mechanizm, uśmiechnął się "
         "i poprosił, żeby wróciła za tydzień. Przez siedem wieczorów czyścił sprężyny, wymieniał osie "
         "i smarował łożyska. Gdy kobieta wróciła, zegarek tykał równo, a ona długo nie mogła uwierzyć "
         "własnym uszom. ";
}

inline const char* EnglishPassage() {
  return "In a small town by the river there lived an old watchmaker who opened his workshop at exactly "
         "seven every morning. The neighbours said you could set your watch by him. Farmers came from the "
         "market, teachers came from the school, and children came to see the tiny wheels turning under "
         "the glass. The watchmaker liked to talk about the old days, when the train to the capital took "
         "a whole day and letters travelled for weeks. He spoke slowly and clearly, and his listeners sat "
         "quietly on the wooden bench by the window. One day a young woman walked in with her grandfather's "
         "pocket watch. It had not run for thirty years, but she believed it could be repaired. The "
         "watchmaker examined the movement, smiled, and asked her to come back in a week. For seven "
         "evenings he cleaned the springs, replaced the pivots and oiled the bearings. When the woman "
         "came back the watch was ticking steadily, and for a long time she could not believe her ears. ";
}

// Appends whole copies until the spaces counted reach `words`, so the text never stops mid-passage
// and may overshoot: a passage of "a b " with words = 3 gives two copies, four words. Zero words
// gives an empty string. The passage must contain a space, or the count never grows and the loop
// does not end.
inline std::string Repeat(const char* passage, size_t words) {
  std::string text;
  size_t count = 0;
  while (count < words) {
    text += passage;
    for (const char* p = passage; *p; ++p)
      if (*p == ' ') ++count;
  }
  return text;
}

// The + 1 keeps the full stop and drops the space after it. Without any ". " in the passage, npos
// + 1 wraps to 0 and the result is empty.
inline std::string FirstSentence(const char* passage) {
  std::string s = passage;
  return s.substr(0, s.find(". ") + 1);
}

}  // namespace bench
