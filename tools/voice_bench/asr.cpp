/*
 * Turns audio into scored text in three stages. Batch::Start writes the utterances and a control
 * file into a folder and launches pocketsphinx_batch on them; Batch::Finish waits for that process
 * and reads its result file back into utterance order. Words then normalises both the meant and
 * the heard text, and WordErrors counts the differences. The two Batch calls share the folder, the
 * utterance count and the process, so Finish has to follow a successful Start on the same object.
 */
#include "asr.h"

#include <ctype.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/text.h"

namespace asr {

namespace {

// Debian's US English model of pocketsphinx (package pocketsphinx-en-us).
constexpr const char* kModel = "/usr/share/pocketsphinx/model/en-us";

// One name serves as audio file name, control file entry and lookup key in Finish, so the three
// must keep using this function. Padding is to three digits: 7 gives u007 and 1234 gives u1234.
// The size test keeps the unsigned subtraction from wrapping for longer numbers.
std::string Id(size_t i) {
  std::string digits = std::to_string(i);
  return "u" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

}  // namespace

std::vector<std::string> Words(const std::string& text) {
  // The recogniser's dictionary spells some words the British way too; a
  // word heard right is not an error for its spelling.
  static const std::map<std::string, std::string> kAmerican = {
      {"centre", "center"}, {"colour", "color"}, {"neighbour", "neighbor"}, {"theatre", "theater"}};
  std::vector<std::string> words;
  std::string word;
  // The empty check makes a run of separators end one word only, so the digits and colon of 7:15
  // add nothing to the list.
  auto end_word = [&] {
    if (word.empty()) return;
    auto it = kAmerican.find(word);
    words.push_back(it == kAmerican.end() ? word : it->second);
    word.clear();
  };
  for (char c : text) {
    // isalpha is undefined for negative values, which a plain char can hold for bytes above 127.
    unsigned char u = static_cast<unsigned char>(c);
    if (isalpha(u) || c == '\'') {
      word += plat::AsciiLower(c);
      continue;
    }
    end_word();
  }
  // A text that ends in a letter has no separator after it to close its last word.
  end_word();
  return words;
}

// Keeps two rows of the edit distance table: row[j] is the distance from the meant words handled
// so far to the first j heard ones. Meant "two eggs" against heard "eggs" starts as 0 1, becomes 1
// 1, then 2 1, so the result is 1. With one side empty the result is the length of the other, and
// extra heard words can push it above the number of meant words.
int WordErrors(const std::vector<std::string>& meant, const std::vector<std::string>& heard) {
  std::vector<int> row(heard.size() + 1), next(heard.size() + 1);
  for (size_t j = 0; j <= heard.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= meant.size(); ++i) {
    next[0] = static_cast<int>(i);
    for (size_t j = 1; j <= heard.size(); ++j)
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (meant[i - 1] == heard[j - 1] ? 0 : 1)});
    row.swap(next);
  }
  return row[heard.size()];
}

bool Batch::Start(const std::string& folder, const std::vector<std::vector<int16_t>>& utterances,
                  std::string* error) {
  folder_ = folder;
  count_ = utterances.size();
  // The error code overload does not throw; a folder that could not be made shows up below as a
  // failed write.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::ofstream control(folder + "/utterances.ctl", std::ios::trunc);
  for (size_t i = 0; i < utterances.size(); ++i) {
    std::ofstream raw(folder + "/" + Id(i) + ".raw", std::ios::binary | std::ios::trunc);
    // Little-endian 16-bit samples, as the recogniser reads raw audio.
    std::vector<char> bytes;
    bytes.reserve(utterances[i].size() * 2);
    for (int16_t s : utterances[i]) {
      bytes.push_back(static_cast<char>(s & 0xFF));
      // The high byte follows the low one: -2 is 0xFFFE and is written as FE FF.
      bytes.push_back(static_cast<char>((static_cast<uint16_t>(s) >> 8) & 0xFF));
    }
    raw.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Listed without folder or extension, which the recogniser adds from -cepdir and -cepext.
    control << Id(i) << "\n";
    if (!raw) {
      *error = "cannot write the audio into " + folder;
      return false;
    }
  }
  // The stream is still open when the process starts, so its buffer must be written out before the
  // recogniser reads the list.
  if (!control.flush()) {
    *error = "cannot write the control file into " + folder;
    return false;
  }
  // A result left by an earlier run must not be taken for this one's.
  std::filesystem::remove(folder + "/heard.txt", ec);
  const std::string model = kModel;
  process_ = plat::Process::Start({"pocketsphinx_batch",
                                   "-adcin",
                                   "yes",
                                   "-cepdir",
                                   folder,
                                   "-cepext",
                                   ".raw",
                                   "-ctl",
                                   folder + "/utterances.ctl",
                                   "-samprate",
                                   std::to_string(kRate),
                                   "-hmm",
                                   model + "/en-us",
                                   "-lm",
                                   model + "/en-us.lm.bin",
                                   "-dict",
                                   model + "/cmudict-en-us.dict",
                                   "-hyp",
                                   folder + "/heard.txt",
                                   "-logfn",
                                   folder + "/recogniser.log"},
                                  {}, error);
  if (!process_ && error) *error = "pocketsphinx_batch cannot be started (package pocketsphinx): " + *error;
  return process_.has_value();
}

bool Batch::Finish(std::vector<std::string>* heard, std::string* error) {
  if (!process_) {
    *error = "the recogniser was not started";
    return false;
  }
  int code = process_->Wait();
  // Cleared before the exit code is looked at, so a second Finish reports that nothing was
  // started.
  process_.reset();
  if (code != 0) {
    *error =
        "pocketsphinx_batch failed with " + std::to_string(code) + " (see " + folder_ + "/recogniser.log)";
    return false;
  }
  // One line per utterance: the words, then "(id score)". Alternative
  // pronunciations carry "(2)", fillers are "<sil>" or "[NOISE]".
  std::map<std::string, std::string> by_id;
  std::ifstream in(folder_ + "/heard.txt");
  std::string line;
  while (std::getline(in, line)) {
    // Searched from the end, because a pronunciation mark such as "read(2)" opens a bracket
    // earlier in the line.
    size_t open = line.rfind('(');
    if (open == std::string::npos) continue;
    std::istringstream tail(line.substr(open + 1));
    std::string id;
    tail >> id;
    std::istringstream words(line.substr(0, open));
    std::string word, text;
    while (words >> word) {
      if (word[0] == '<' || word[0] == '[') continue;
      size_t alt = word.find('(');
      if (alt != std::string::npos) word.resize(alt);
      text += (text.empty() ? "" : " ") + word;
    }
    // An utterance in which no words were heard is stored as empty text and still counts as found,
    // unlike one without a line.
    by_id[id] = text;
  }
  heard->assign(count_, "");
  size_t found = 0;
  for (size_t i = 0; i < count_; ++i) {
    auto it = by_id.find(Id(i));
    if (it == by_id.end()) continue;
    (*heard)[i] = it->second;
    ++found;
  }
  if (found != count_) {
    *error = "the recogniser gave no line for some utterances (see " + folder_ + "/recogniser.log)";
    return false;
  }
  return true;
}

}  // namespace asr
