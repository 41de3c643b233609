// The reader's output as it comes (reader/core/reader_log.h says its lines),
// through a pipe: copied into the reader's log file, its word lines printed
// as they come, the voice line as the run's own (once, and again only when
// the voice changes); the readings started, finished and stopped, the boxes
// shown, the signal that ended the reader and the reader's report that the
// speech cannot be heard are taken in. Nothing is printed once an ending
// signal has come.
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

// Whether one of the signals in EndingSet has come and not been taken yet.
bool EndingSignalPending();

// The reader's LECTAVO_LOG: the channels the user asks for (`asked`), and the
// words channel, whose lines the follower follows the reading by.
std::string ChannelsToFollow(const std::string& asked);

// What one Follow takes in at most: a reader that writes without end is read
// in rounds, between which the job looks for a signal.
inline constexpr size_t kFollowBytes = size_t(256) << 10;

class LogFollower {
 public:
  // `output`: the reading end of the pipe the reader writes to, read without
  // waiting, closed with the follower. `path`: the log file, made anew; a
  // file that cannot be written (a full disk) cuts the copy short, not what
  // the follower takes in.
  LogFollower(int output, std::string path, std::string document);
  ~LogFollower();
  LogFollower(const LogFollower&) = delete;
  LogFollower& operator=(const LogFollower&) = delete;

  // Takes in what the reader has written, up to kFollowBytes; the bytes taken.
  size_t Follow();
  // Follow until the pipe is empty, or `bytes` (the pipe's room: all that an
  // ended reader can have left there) have been taken, so that a process the
  // reader left writing holds up nothing.
  void FollowAll(size_t bytes);
  // From here on nothing of the reader's is printed.
  void Mute() { muted_ = true; }

  // The readings started, read to their end, and ended by a stop before it.
  int started() const { return started_; }
  int finished() const { return finished_; }
  int stopped() const { return stopped_; }
  // Whether every reading started has ended, the last read to its end (one a
  // stop cut short before it, a tip of the start page, say, is read on by
  // another).
  bool Read() const { return finished_ > 0 && started_ == finished_ + stopped_ && lastWhole_; }
  // The signal that ended the reader ("SIGTERM"), or "".
  const std::string& endedBy() const { return endedBy_; }
  // The loader's line when the document could not be loaded, or "".
  const std::string& notLoaded() const { return notLoaded_; }
  // Whether the reader found no text in the document.
  bool nothingToRead() const { return nothingToRead_; }
  // Whether the reader has reported that the speech cannot be heard (or
  // written to its file), and why, as its voice or sound output said ("" when
  // neither did).
  bool cannotBeHeard() const { return cannotBeHeard_; }
  const std::string& whyNotHeard() const { return whyNotHeard_; }
  const std::vector<Box>& boxes() const { return boxes_; }
  bool Shown(int id) const;
  // Why the log file is cut short, or "".
  const std::string& fileError() const { return fileError_; }
  // The whole log, or its lines that are not words (its first 16 MiB).
  std::string Text(bool wordsToo) const;

 private:
  void Keep(const std::string& added);
  void Print(const std::string& line);
  void Take(const std::string& line);

  const int output_;
  int file_ = -1;
  const std::string path_, document_;
  std::string text_, partial_, box_, notLoaded_, whyNotHeard_, fileError_, endedBy_;
  std::string voice_;  // the voice line last said
  bool nothingToRead_ = false, cannotBeHeard_ = false, muted_ = false, lastWhole_ = false;
  int started_ = 0, finished_ = 0, stopped_ = 0;
  std::vector<Box> boxes_;
};

}  // namespace run
