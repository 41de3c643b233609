/*
 * Turns the raw bytes of the reader's pipe into the facts the job asks for. Follow reads a bounded
 * round, Keep copies it to memory and to the log file, and Take gets it line by line, sets the
 * counters and flags, and hands the lines for the user to Print. Incomplete lines wait in
 * `partial_` and incomplete message boxes in `box_`, so a round may end anywhere. Muting and a
 * failed log file stop only the printing or the copy: the taking in goes on.
 */
#include "tools/run/log_follower.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "reader/core/reader_log.h"
#include "tools/run/supervision.h"
#include "tools/run/words.h"

namespace run {

namespace {

// What the job keeps of the reader's log, and of one line.
constexpr size_t kMaxLogBytes = size_t(16) << 20;
// Bounds both `partial_` and `box_`, so that output without a line's end, or a box without an
// answer, cannot grow without limit.
constexpr size_t kMaxLineBytes = size_t(1) << 20;

constexpr std::string_view kBoxPrefix = "message box ";

// The channel's prefix on the log's lines: "words: ".
std::string WordsPrefix() { return std::string(reader_log::kWordsChannel) + ": "; }

}  // namespace

// The entry must begin with kBoxPrefix, as Take sees to. In `message box 7 "A" "Hi": OK` the first
// `" "` is at 16 and the last `": ` at 21, so the text is the 2 characters from 19, "Hi". Where
// the quotes are not found so, or the text between them is empty, everything after the prefix is
// given instead.
Box BoxOf(const std::string& entry) {
  Box box;
  box.id = std::atoi(entry.c_str() + kBoxPrefix.size());
  const size_t from = entry.find("\" \"");
  const size_t to = entry.rfind("\": ");
  box.text = from != std::string::npos && to != std::string::npos && to > from + 3
                 ? entry.substr(from + 3, to - from - 3)
                 : entry.substr(kBoxPrefix.size());
  return box;
}

// Only a blocked signal stays pending, so this relies on MainJob's having blocked the signals
// first. Looking does not take the signal: it remains for whoever waits for it.
bool EndingSignalPending() {
  sigset_t pending;
  const sigset_t ending = EndingSet();
  if (sigpending(&pending) != 0) return false;
  for (int number = 1; number < NSIG; ++number)
    if (sigismember(&ending, number) == 1 && sigismember(&pending, number) == 1) return true;
  return false;
}

std::string ChannelsToFollow(const std::string& asked) {
  // Split as the logger splits them: at commas and blanks.
  for (size_t start = 0, end; start < asked.size(); start = end + 1) {
    // Without a further separator find_first_of gives npos, which min turns into the end of the
    // text. Two separators in a row give an empty channel, which matches nothing.
    end = std::min(asked.find_first_of(", ", start), asked.size());
    const std::string_view channel = std::string_view(asked).substr(start, end - start);
    if (channel == reader_log::kWordsChannel || channel == "all") return asked;
  }
  return asked.empty() ? reader_log::kWordsChannel : asked + "," + reader_log::kWordsChannel;
}

LogFollower::LogFollower(int output, std::string path, std::string document)
    : output_(output), path_(std::move(path)), document_(std::move(document)) {
  // O_NOFOLLOW makes the opening fail where the path is a link, so that the file it leads to is
  // not emptied. After a failure `file_` stays negative, Keep skips the writing, and the reading
  // is followed all the same.
  file_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file_ < 0) fileError_ = strerror(errno);
}

LogFollower::~LogFollower() {
  if (file_ >= 0) close(file_);
  close(output_);
}

// Gives 0 both when nothing is waiting and when the writers have closed the pipe, so the caller
// cannot tell the two apart by it. The last read asks only for what is left of kFollowBytes.
size_t LogFollower::Follow() {
  std::string added;
  char buffer[65536];
  ssize_t got;
  while (added.size() < kFollowBytes &&
         (got = read(output_, buffer, std::min(sizeof buffer, kFollowBytes - added.size()))) > 0)
    added.append(buffer, size_t(got));
  if (added.empty()) return 0;
  Keep(added);
  partial_ += added;
  size_t start = 0;
  // With "ab\ncd" read, "ab" is taken and "cd" stays in `partial_`; when "e\n" follows, "cde" is
  // taken.
  for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
    Take(partial_.substr(start, end - start));
  partial_.erase(0, start);
  // A line without end is taken in pieces.
  if (partial_.size() > kMaxLineBytes) Take(std::exchange(partial_, {}));
  std::fflush(stdout);
  return added.size();
}

void LogFollower::FollowAll(size_t bytes) {
  // The bound is looked at between rounds, so the last round may go past `bytes` by less than
  // kFollowBytes.
  for (size_t taken = 0, part; taken < bytes && (part = Follow()) > 0;) taken += part;
}

// The memory copy stops at kMaxLogBytes, while the file gets everything. A write may take only a
// part, hence the loop; after a failure the file is closed and -1 keeps later rounds from trying
// again.
void LogFollower::Keep(const std::string& added) {
  if (text_.size() < kMaxLogBytes) text_ += added.substr(0, kMaxLogBytes - text_.size());
  for (size_t at = 0; file_ >= 0 && at < added.size();) {
    const ssize_t put = write(file_, added.data() + at, added.size() - at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      fileError_ = put < 0 ? strerror(errno) : "nothing more could be written";
      close(file_);
      file_ = -1;
      return;
    }
    at += size_t(put);
  }
}

void LogFollower::Print(const std::string& line) {
  // Looked at for each line: a signal that comes while the reader's lines are
  // printed ends their printing at once.
  if (!muted_ && EndingSignalPending()) muted_ = true;
  if (!muted_) std::printf("%s\n", line.c_str());
}

bool LogFollower::Shown(int id) const {
  return std::any_of(boxes_.begin(), boxes_.end(), [id](const Box& b) { return b.id == id; });
}

std::string LogFollower::Text(bool wordsToo) const {
  const std::string& text = text_;
  if (wordsToo) return text;
  const std::string words = WordsPrefix();
  std::string kept;
  // Filters what Keep holds, not what was printed: a last line still without its end is included
  // and given one.
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = std::min(text.find('\n', start), text.size());
    if (text.compare(start, words.size(), words) != 0) kept += text.substr(start, end - start) + "\n";
  }
  return kept;
}

void LogFollower::Take(const std::string& line) {
  // A new box discards one whose answer never came; otherwise the new one would be joined to the
  // old one's text.
  if (line.starts_with(kBoxPrefix)) box_.clear();
  if (line.starts_with(kBoxPrefix) || !box_.empty()) {
    box_ += (box_.empty() ? "" : "\n") + line;
    // The answer ends the entry.
    if (line.find("\": ") != std::string::npos || box_.size() > kMaxLineBytes) {
      boxes_.push_back(BoxOf(box_));
      box_.clear();
    }
    // Lines within a box go no further, so a box text that looks like a log line changes no
    // counter.
    return;
  }
  const std::string words = WordsPrefix();
  const std::string voice = words + reader_log::kVoicePrefix;
  const std::string ended = words + reader_log::MessageTag(kNotifyFinished);
  if (line.starts_with(words + reader_log::MessageTag(kNotifyStarted))) ++started_;
  if (line.starts_with(ended)) {
    // Set anew by each ending, so it speaks of the last reading only: one that is stopped after a
    // finished one makes Read() false until another is finished.
    lastWhole_ = std::string_view(line).substr(ended.size()).starts_with(reader_log::kFinishedWords);
    if (lastWhole_)
      ++finished_;
    else
      ++stopped_;
  }
  if (line.starts_with(std::string(reader_log::kLoaderComponent) + ": ") &&
      line.find(reader_log::kNotLoaded) != std::string::npos)
    notLoaded_ = line;
  if (line.starts_with(std::string(reader_log::kReadingComponent) + ": ") &&
      line.ends_with(std::string(": ") + reader_log::kNoTextToRead))
    nothingToRead_ = true;
  // "main dialog: ended by signal 15 (SIGTERM)": the name in parentheses.
  if (const std::string signal =
          std::string(reader_log::kMainDialogComponent) + ": " + reader_log::kEndedBySignal;
      line.starts_with(signal) && line.ends_with(")") && line.find('(') != std::string::npos)
    endedBy_ = line.substr(line.rfind('(') + 1, line.size() - line.rfind('(') - 2);
  // The voice's or the sound output's reason comes before the reader's report.
  for (const std::string_view why : reader_log::kWhyNotHeardPrefixes)
    if (line.starts_with(why)) whyNotHeard_ = line.substr(why.size());
  if (line.starts_with(std::string(reader_log::kReadingComponent) + ": " +
                       reader_log::MessageTag(kMsgSpeechFailed)))
    cannotBeHeard_ = true;
  // The voice line carries the words prefix too, so it must be tested before the general branch
  // below, which would print it as read text.
  if (line.starts_with(voice)) {
    // Said once a run: each part of the document the reader reads on with
    // logs its voice again; a voice that changes is said again.
    if (line != voice_) Print("run: " + Quoted(document_) + " is read by " + line.substr(voice.size()));
    voice_ = line;
  } else if (line.starts_with(words)) {
    Print(line.substr(words.size()));
  }
}

}  // namespace run
