// The misspellings an English reader stumbles over most, looked for in the
// texts a program carries itself (built-in messages, string tables of its
// own): a text shown to users must not hold any of them.
#pragma once

#include <string>
#include <vector>

namespace plat::test {

// The misspelled words in `text` (UTF-8), whole words compared without
// regard to case, as they are written there.
inline std::vector<std::string> Misspellings(const std::string& text) {
  static const char* const kWrong[] = {"occured",   "occuring",     "occurence",  "recieve",  "seperate",
                                       "succesful", "sucessful",    "adress",     "untill",   "begining",
                                       "accross",   "enviroment",   "neccessary", "existant", "refered",
                                       "writen",    "informations", "whan",       "winsows"};
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  const auto isLetter = [&](char c) { return lower(c) >= 'a' && lower(c) <= 'z'; };
  std::vector<std::string> found;
  size_t start = 0;
  while (start < text.size()) {
    while (start < text.size() && !isLetter(text[start])) ++start;
    size_t end = start;
    while (end < text.size() && isLetter(text[end])) ++end;
    std::string word;
    for (size_t i = start; i < end; ++i) word.push_back(lower(text[i]));
    for (const char* wrong : kWrong)
      if (word == wrong) found.push_back(text.substr(start, end - start));
    start = end;
  }
  return found;
}

}  // namespace plat::test
