/* Polish number words, month names and the spoken names of bytes. */
#pragma once

#include <string>
#include <vector>

/* Units and teens (0-19), tens (20-90), hundreds (100-900) and group names
 * (three forms for each power of a thousand up to 10^18). */
struct NumberWords {
  std::vector<std::string> units;
  std::vector<std::string> tens;
  const std::vector<std::string>* hundreds;
  const std::vector<std::string>* groups;
};

const NumberWords& pl_cardinal();
const NumberWords& pl_ordinal_masculine();
const NumberWords& pl_ordinal_feminine(); /* hours */

/* The genitive month name, 1-12; empty outside. */
const std::string& pl_month_genitive(int month);

/* The spoken name of a byte, possibly empty. */
const std::string& pl_spoken_name(unsigned char c);

typedef std::vector<std::string> WordList;

/* Appends the words of a digit string. */
void pl_number_words(WordList& list, const std::string& digits, const NumberWords& table);
/* Appends the words of a group of at most three digits. */
void pl_group_words(WordList& list, const std::string& group, const NumberWords& table);
