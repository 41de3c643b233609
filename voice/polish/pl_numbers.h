/* Polish number words, month names and the spoken names of bytes. */
#pragma once

#include <string>
#include <vector>

/* Units and teens (0-19), tens (20-90), hundreds (100-900) and group names
 * (three forms for each power of a thousand up to 10^18). */
struct pl_number_table {
  std::vector<std::string> units;
  std::vector<std::string> tens;
  const std::vector<std::string>* hundreds;
  const std::vector<std::string>* groups;
};

const pl_number_table& pl_cardinal();
const pl_number_table& pl_ordinal_masculine();
const pl_number_table& pl_ordinal_feminine(); /* hours */

/* The genitive month name, 1-12; empty outside. */
const std::string& pl_month_genitive(int month);

/* The spoken name of a byte, possibly empty. */
const std::string& pl_spoken_name(unsigned char c);

typedef std::vector<std::string> pl_word_list;

/* Appends the words of a digit string. */
void pl_number_words(pl_word_list& list, const std::string& digits, const pl_number_table& table);
/* Appends the words of a group of at most three digits. */
void pl_group_words(pl_word_list& list, const std::string& group, const pl_number_table& table);
