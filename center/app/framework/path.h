// Normalised file-system paths. A path keeps the system's own grammar where
// paths are compared as texts: "\" or "/" separate elements, "X:" is a drive,
// "." and ".." are resolved as far as they can be, and the normalised text
// uses "\". nativeText() gives the same path with "/" for the file system.
//
// A path that breaks the grammar (two separators in a row, a character such
// as "<" or "|", a ".." above a root or drive, a name that begins or ends
// with a space) is empty: paths never throw.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace center {

enum class PathElementKind {
  Root = 1,           // "\" at the very beginning
  Drive = 2,          // "X:", upper-case letter
  CurrentFolder = 3,  // "."
  ParentFolder = 4,   // ".."
  FolderName = 5,     // followed by a separator
  FileName = 6,       // the last element, no separator after it
};

struct PathElement {
  size_t offset;  // in the normalised text
  size_t length;
  PathElementKind kind;
  bool operator==(const PathElement&) const = default;
};

class Path {
 public:
  Path() = default;
  explicit Path(std::u16string_view text);

  // A folder path combined with a relative text or another path: "..",
  // a root or a drive act on this path as they would in the text. A file
  // path as base, or any failure, gives an empty path; so does an empty
  // (invalid) path as the relative part.
  Path combine(std::u16string_view relative) const;
  Path combine(const Path& relative) const {
    return relative.isEmpty() ? Path() : combine(std::u16string_view(relative.text_));
  }

  const std::u16string& text() const { return text_; }
  // The text with "/" separators.
  std::u16string nativeText() const;
  const std::vector<PathElement>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  bool isFilePath() const { return !elements_.empty() && elements_.back().kind == PathElementKind::FileName; }
  bool isFolderPath() const { return !elements_.empty() && !isFilePath(); }

 private:
  struct Token {
    std::u16string text;
    PathElementKind kind;
  };
  static bool tokenize(std::u16string_view text, std::vector<Token>& tokens);
  bool append(const Token& token);
  void removeLast();
  void add(std::u16string_view text, PathElementKind kind, bool separator);
  // Appends the tokens; an empty result becomes ".\", a failure empties the path.
  void appendAll(const std::vector<Token>& tokens);

  std::u16string text_;
  std::vector<PathElement> elements_;
};

// Cached for the life of the process. The temporary folder is the user's
// private one (mode 0700); the program file is the running executable.
const std::u16string& GetTempFolderText();
const Path& GetTempFolderPath();
const std::u16string& GetProgramFileText();
const Path& GetProgramFilePath();
// The program file's text up to and including its last separator.
const std::u16string& GetProgramFolderText();
const Path& GetProgramFolderPath();

}  // namespace center
