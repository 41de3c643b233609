// What both encoder modules share: the table of open streams behind their
// integer handles, the output file whose every write and close is checked,
// and a reader that hands a PCM WAV file's samples over in blocks (so memory
// stays flat however long the speech is).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace encoders {

// The UTF-16 path of the interface as the system's path.
std::string NativePath(const char16_t* path);

// A stream's output file. A failed write, flush or close makes the file
// failed for good: later writes do nothing, Flush and Close answer false, and
// Close removes the file, so an output that could not be written whole is
// never left looking complete (a full disk, a quota, an I/O error).
class OutputFile {
 public:
  OutputFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* get() const { return file_; }
  bool Write(const void* data, size_t size);
  // Pushes what stdio buffers to the file: a full disk shows here at the
  // latest, not only at the close.
  bool Flush();
  // Closes once; false (and the file removed) when anything failed.
  bool Close();
  bool Failed() const { return failed_; }
  void MarkFailed() { failed_ = true; }

 private:
  std::FILE* file_;
  std::string path_;
  bool failed_ = false;
  bool closed_ = false;
};

// Calls `block` with successive runs of 16-bit mono samples of the WAV file
// at `path` (at most kBlockSamples each) after `start` got its rate. False
// when the file cannot be read, is not 16-bit mono PCM, or a callback fails.
constexpr size_t kBlockSamples = 4096;
bool ReadWavBlocks(const std::string& path, const std::function<bool(int rate)>& start,
                   const std::function<bool(const int16_t* samples, size_t count)>& block);

// Handles start at 1; 0 is the interface's failure. Every call finds its
// stream under one lock, so the streams of different writers stay apart.
template <class Stream>
class StreamTable {
 public:
  int Add(std::unique_ptr<Stream> stream) {
    std::lock_guard<std::mutex> hold(lock_);
    const int handle = ++last_;
    streams_[handle] = std::move(stream);
    return handle;
  }
  // Runs `work` on the stream of `handle`; false when there is none.
  bool With(int handle, const std::function<bool(Stream&)>& work) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = streams_.find(handle);
    return it != streams_.end() && work(*it->second);
  }
  std::unique_ptr<Stream> Take(int handle) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = streams_.find(handle);
    if (it == streams_.end()) return nullptr;
    std::unique_ptr<Stream> stream = std::move(it->second);
    streams_.erase(it);
    return stream;
  }

 private:
  std::mutex lock_;
  int last_ = 0;
  std::map<int, std::unique_ptr<Stream>> streams_;
};

// The module's encodeWav and closeStream over its table: a stream class has
// Begin(rate), Encode(samples, count), Finish() and its OutputFile Output().
// A stream whose output failed answers -1 to every later encodeWav, and its
// closeStream removes the output: the interface's closeStream returns
// nothing, so a caller learns of a failed close by the missing file.
template <class Stream>
int EncodeWavInto(StreamTable<Stream>& table, const char16_t* wavPath, int stream) {
  if (!wavPath) return -1;
  const std::string path = NativePath(wavPath);
  const bool ok = table.With(stream, [&](Stream& s) {
    if (s.Output().Failed()) return false;
    const bool read = ReadWavBlocks(
        path, [&](int rate) { return s.Begin(rate); },
        [&](const int16_t* samples, size_t count) { return s.Encode(samples, count); });
    return s.Output().Flush() && read;
  });
  return ok ? 0 : -1;
}

// The module's encodeSamples: the samples go to the stream in the runs of
// kBlockSamples that ReadWavBlocks hands over for a WAV file of them, so the
// encoder sees the same calls and writes the same output.
template <class Stream>
int EncodeSamplesInto(StreamTable<Stream>& table, const int16_t* samples, int count, int rate, int stream) {
  if ((!samples && count > 0) || count < 0 || rate <= 0) return -1;
  const bool ok = table.With(stream, [&](Stream& s) {
    if (s.Output().Failed() || !s.Begin(rate)) return false;
    bool encoded = true;
    for (int at = 0; encoded && at < count; at += int(kBlockSamples))
      encoded = s.Encode(samples + at, std::min<size_t>(kBlockSamples, size_t(count - at)));
    return s.Output().Flush() && encoded;
  });
  return ok ? 0 : -1;
}

template <class Stream>
void CloseStreamOf(StreamTable<Stream>& table, int stream) {
  std::unique_ptr<Stream> s = table.Take(stream);
  if (!s) return;
  if (!s->Finish()) s->Output().MarkFailed();
  s->Output().Close();
}

}  // namespace encoders
