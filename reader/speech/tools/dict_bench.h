// lectavo-dev dict --bench: what a large user dictionary costs the reader's
// roads, measured against an empty one (dict_bench.cpp).
#pragma once

#include <string>

struct DictBenchOptions {
  int words = 200000;  // the large dictionary's
  int runs = 5;        // of every road, empty and large alternating
  std::string outDir;  // empty: a folder under the private temporary folder
  std::string voicesDir;
};

// Writes a user dictionary of `words` generated words (Polish and English
// letters, capitals, phrases and abbreviations, with replacements) as the
// reader writes it. False when the file cannot be written.
bool WriteBenchDictionary(const std::string& path, int words);
int RunDictBench(const DictBenchOptions& options);
