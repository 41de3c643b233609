// Where a speak-to-file output begins a new part, and every name a job
// derives: its title, its output folder (with the optional sub-folder named
// after the source), single and numbered output files, the temporary WAV
// files and the words spoken at the start of each output file.
#pragma once

#include <string>

// Decides before each sentence whether it opens a new part; a job cuts only
// when the current part already holds something.
class DivAlgorithm {
 public:
  virtual ~DivAlgorithm() = default;
  virtual bool ShouldCut(bool newParagraph, float sentenceSeconds, int sentenceBytes, float partSeconds,
                         int partBytes) const = 0;
  virtual int GetCode() const = 0;
};

// Every paragraph opens a part.
class DivByParagraphAlgorithm : public DivAlgorithm {
 public:
  bool ShouldCut(bool newParagraph, float, int, float, int) const override { return newParagraph; }
  int GetCode() const override { return 1; }
};

// The sentence that would make the part last the limit or longer opens the
// next one.
class DivByTimeAlgorithm : public DivAlgorithm {
 public:
  explicit DivByTimeAlgorithm(int minutes) : minutes_(minutes), limit_(float(minutes) * 60.0f) {}
  bool ShouldCut(bool, float sentenceSeconds, int, float partSeconds, int) const override {
    return limit_ <= sentenceSeconds + partSeconds;
  }
  int GetCode() const override { return 2; }
  float Limit() const { return limit_; }

 private:
  int minutes_;
  float limit_;
};

// The pieces of an output path. `folder` ends with "/" (the drive of the
// original system has no counterpart here).
struct OutputNames {
  std::u16string title;
  std::u16string folder;
  std::u16string baseName;
  std::u16string extension;  // with its dot
  // The base name was made from the source's name or title (not given by
  // hand): the output paths cut it to what a file name holds.
  bool fitted = false;
};

// Longest base name given by hand that is kept (the name buffers held 256
// characters); a longer one is refused when the path is checked.
constexpr size_t kMaxBaseName = 255;
// Most bytes of one name the file system takes (NAME_MAX).
constexpr size_t kMaxNameBytes = 255;

// A name made from a text: every control character (NUL, line breaks, tabs,
// DEL and the C1 controls) becomes a space, runs of spaces become one, and
// spaces at either end go. A NUL would otherwise end the name early.
std::u16string CleanNameText(std::u16string_view text);
// Whether `name` holds a control character.
bool HasControlCharacters(std::u16string_view name);
// The longest start of `name` whose file-system form (UTF-8) takes at most
// `maxBytes` bytes, cut only between characters: never inside a surrogate
// pair, nor before a combining mark (which belongs to the letter before it).
std::u16string FitNameBytes(const std::u16string& name, size_t maxBytes);

// Splits "a/b/name.ext" into "a/b/", "name" and ".ext" (the last dot of the
// file name starts the extension). Only "/" separates.
void SplitPath(const std::u16string& path, std::u16string* folder, std::u16string* base, std::u16string* ext);

// Title, folder and base name from the destination settings and the source's
// file name; the extension is the source's until the job sets its writer's.
// A base name from the source is cleaned of control characters and later
// cut to fit; one given by hand is kept as typed (its faults are refused).
OutputNames ComputeOutputNames(const std::u16string& destName, const std::u16string& destDir,
                               const std::u16string& fileName);

// `folder` (ending with "/") followed by the base name of `name` without its
// trailing dots, cleaned of control characters and cut to a name's bytes;
// with create the folder is made (an existing one is fine).
// On success `folder` becomes that path with a final "/".
bool MakeSubfolderPath(std::u16string& folder, const std::u16string& name, bool create);

std::u16string SingleFilePath(const OutputNames& names);
// Numbered so that every part of the job sorts in order: as many leading
// zeros as the sentence count has more digits than the part number.
std::u16string PartFilePath(const OutputNames& names, int part, int sentenceCount);
// "MP3. 2. story of life " for part 2 of story_of.life written as MP3.
std::u16string PartAnnouncement(const OutputNames& names, int part);

// Why the file system would refuse an output path of a job: its base name
// holds a "/" (a name given by hand cannot choose another folder), or a name
// in the path is longer than NAME_MAX bytes or the path PATH_MAX bytes or
// more, or a base name given by hand holds a control character (a NUL would
// cut the name short). Every other name is the file system's to take.
enum class OutputNameFault { kNone, kHasSlash, kTooLong, kHasControl };
OutputNameFault CheckOutputPath(const OutputNames& names, const std::u16string& path);

// A new, empty WAV file of our own in the private temporary folder ("LEC"
// names); when there is none, next to the output (base name + ".tmp.wav").
std::u16string NewTempWavPath(const OutputNames& names);
