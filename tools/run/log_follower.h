// The reader's log as it grows (reader/core/reader_log.h says its lines): its
// word lines are printed as they come, the voice line as the run's own (once,
// and again only when the voice changes); the
// readings started and finished and the boxes shown are counted.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace run {

// A message box of the reader, from its log line (the text may go on over
// more lines): `message box ID "CAPTION" "TEXT": ANSWER`.
struct Box {
  int id = 0;
  std::string text;
};
Box BoxOf(const std::string& entry);

class LogFollower {
 public:
  LogFollower(std::string path, std::string document);

  // Takes in what was added; true when anything was.
  bool Follow();

  int started() const { return started_; }
  int finished() const { return finished_; }
  // The loader's line when the document could not be loaded, or "".
  const std::string& notLoaded() const { return notLoaded_; }
  // Whether the reader found no text in the document.
  bool nothingToRead() const { return nothingToRead_; }
  const std::vector<Box>& boxes() const { return boxes_; }
  bool Shown(int id) const;
  // The whole log, or its lines that are not words.
  std::string Text(bool wordsToo) const;

 private:
  void Take(const std::string& line);

  const std::string path_, document_;
  size_t read_ = 0;
  std::string partial_, box_, notLoaded_;
  std::string voice_;  // the voice line last said
  bool nothingToRead_ = false;
  int started_ = 0, finished_ = 0;
  std::vector<Box> boxes_;
};

}  // namespace run
