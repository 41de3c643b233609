#include "tools/run/log_follower.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "reader/core/reader_log.h"
#include "tools/run/words.h"

namespace run {

namespace {

// What the job reads of the reader's log: all of it, and one line.
constexpr size_t kMaxLogBytes = size_t(16) << 20;
constexpr size_t kMaxLineBytes = size_t(1) << 20;

constexpr std::string_view kBoxPrefix = "message box ";

// The channel's prefix on the log's lines: "words: ".
std::string WordsPrefix() { return std::string(reader_log::kWordsChannel) + ": "; }

}  // namespace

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

LogFollower::LogFollower(std::string path, std::string document)
    : path_(std::move(path)), document_(std::move(document)) {}

bool LogFollower::Follow() {
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string added;
  char buffer[65536];
  ssize_t got;
  while ((got = pread(fd, buffer, sizeof buffer, off_t(read_ + added.size()))) > 0)
    added.append(buffer, size_t(got));
  close(fd);
  if (added.empty()) return false;
  read_ += added.size();
  partial_ += added;
  size_t start = 0;
  for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
    Take(partial_.substr(start, end - start));
  partial_.erase(0, start);
  // A line without end is taken in pieces.
  if (partial_.size() > kMaxLineBytes) Take(std::exchange(partial_, {}));
  std::fflush(stdout);
  return true;
}

bool LogFollower::Shown(int id) const {
  return std::any_of(boxes_.begin(), boxes_.end(), [id](const Box& b) { return b.id == id; });
}

std::string LogFollower::Text(bool wordsToo) const {
  std::string text;
  if (!plat::ReadWholeFile(path_, text, kMaxLogBytes)) return "";
  if (wordsToo) return text;
  const std::string words = WordsPrefix();
  std::string kept;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = std::min(text.find('\n', start), text.size());
    if (text.compare(start, words.size(), words) != 0) kept += text.substr(start, end - start) + "\n";
  }
  return kept;
}

void LogFollower::Take(const std::string& line) {
  if (line.starts_with(kBoxPrefix)) box_.clear();
  if (line.starts_with(kBoxPrefix) || !box_.empty()) {
    box_ += (box_.empty() ? "" : "\n") + line;
    // The answer ends the entry.
    if (line.find("\": ") != std::string::npos || box_.size() > kMaxLineBytes) {
      boxes_.push_back(BoxOf(box_));
      box_.clear();
    }
    return;
  }
  const std::string words = WordsPrefix();
  const std::string voice = words + reader_log::kVoicePrefix;
  if (line.starts_with(words + reader_log::MessageTag(kNotifyStarted))) ++started_;
  if (line.starts_with(words + reader_log::MessageTag(kNotifyFinished))) ++finished_;
  if (line.starts_with("loader: ") && line.find(" was not loaded") != std::string::npos) notLoaded_ = line;
  if (line.starts_with("reading: ") && line.ends_with(": no text to read")) nothingToRead_ = true;
  if (line.starts_with(voice)) {
    // Said once a run: each part of the document the reader reads on with
    // logs its voice again; a voice that changes is said again.
    if (line != voice_)
      std::printf("run: %s is read by %s\n", Quoted(document_).c_str(), line.c_str() + voice.size());
    voice_ = line;
  } else if (line.starts_with(words)) {
    std::printf("%s\n", line.c_str() + words.size());
  }
}

}  // namespace run
