// Varied prose for the speech benchmarks, in English or Polish: sentences
// put together from a few hundred words and phrases of everyday narration
// (people, things, places, times, reasons, numbers and dates, questions and
// speech), in paragraphs of four to seven sentences. A fixed seed gives the
// same text on every machine. Speech engines meet new diphones in it all the
// time, as in a book, where one passage repeated would let a cache of decoded
// units answer everything after the first round.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class ProseLanguage { kEnglish, kPolish };

// The sentences of about `words` words (UTF-8), the last of each paragraph
// ending in "\n", the others in " ": joined, they are the text.
std::vector<std::string> ProseSentences(ProseLanguage language, size_t words, uint32_t seed = 1);
// The sentences joined into one text.
std::string Prose(ProseLanguage language, size_t words, uint32_t seed = 1);
// Words of a text: runs of characters between blanks and line ends.
size_t CountWords(const std::string& text);

}  // namespace bench
