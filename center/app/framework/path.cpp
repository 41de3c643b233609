/*
 * Parses text with either separator into a normalized path and gives the program's own folders in
 * that form. tokenize() checks the spelling and sorts the names into kinds; append() then folds
 * each token into text_ and elements_, which must change together because the elements hold
 * offsets into the text. So `a/./b/../c.txt` ends as `a\c.txt`. Text that is refused at either
 * step leaves an empty path, not an exception, so callers have to check for it.
 */
#include "center/app/framework/path.h"

#include "platform/files.h"
#include "platform/text.h"

namespace center {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsForbidden(char16_t c) {
  return c < 32 || c == u'"' || c == u'*' || c == u'<' || c == u'>' || c == u'?' || c == u'|';
}

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

bool Path::tokenize(std::u16string_view text, std::vector<Token>& tokens) {
  size_t at = 0;
  if (!text.empty() && IsSeparator(text[0])) {
    tokens.push_back({u"\\", PathElementKind::Root});
    at = 1;
    // Nothing may follow the root separator but a name: this also refuses
    // network paths, which begin with two separators.
    if (at < text.size() && IsSeparator(text[at])) return false;
  }
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    const std::u16string_view token = text.substr(at, end - at);
    const bool separated = end < text.size();
    if (token.empty()) return false;  // two separators in a row
    for (char16_t c : token)
      if (IsForbidden(c)) return false;
    if (token.find(u':') != std::u16string_view::npos) {
      // A colon is allowed only in a drive, a single ASCII letter before it: `c:` passes, `ab:`
      // and `c:x` refuse the whole text.
      if (token.size() != 2 || !IsLetter(token[0]) || token[1] != u':') return false;
      tokens.push_back({std::u16string(token), PathElementKind::Drive});
    } else if (token.front() == u' ' || token.back() == u' ') {
      return false;
    } else if (token == u".") {
      tokens.push_back({u".", PathElementKind::CurrentFolder});
    } else if (token == u"..") {
      tokens.push_back({u"..", PathElementKind::ParentFolder});
    } else {
      // A name with a separator after it is a folder, a last name without one a file: `a/b` gives
      // folder a and file b, `a/b/` two folders.
      tokens.push_back(
          {std::u16string(token), separated ? PathElementKind::FolderName : PathElementKind::FileName});
    }
    // After a final separator `at` equals the size and the loop ends, so `a/` yields no empty
    // token.
    at = separated ? end + 1 : end;
  }
  return true;
}

void Path::add(std::u16string_view text, PathElementKind kind, bool separator) {
  // The offset is the length before the text goes in, and the size leaves out the separator.
  // removeLast() cuts at that offset and so drops name and separator together.
  elements_.push_back({text_.size(), text.size(), kind});
  text_ += text;
  if (separator) text_ += u'\\';
}

void Path::removeLast() {
  text_.resize(elements_.back().offset);
  elements_.pop_back();
}

bool Path::append(const Token& token) {
  switch (token.kind) {
    case PathElementKind::Root:
      // A rooted text keeps the drive it is appended to: `\b` on `C:\a\` gives `C:\b`. On `a\`
      // everything goes and a root is added, giving `\b`.
      while (!elements_.empty() && elements_.back().kind != PathElementKind::Drive &&
             elements_.back().kind != PathElementKind::Root)
        removeLast();
      if (elements_.empty()) add(u"\\", PathElementKind::Root, false);
      return true;
    case PathElementKind::Drive: {
      text_.clear();
      elements_.clear();
      std::u16string drive = token.text;
      if (drive[0] >= u'a' && drive[0] <= u'z') drive[0] = static_cast<char16_t>(drive[0] - u'a' + u'A');
      add(drive, PathElementKind::Drive, true);
      return true;
    }
    case PathElementKind::CurrentFolder:
      return true;
    case PathElementKind::ParentFolder:
      // Leading parents have no folder to cancel, so they pile up: `../../a` becomes `..\..\a`.
      if (elements_.empty() || elements_.back().kind == PathElementKind::ParentFolder) {
        add(u"..", PathElementKind::ParentFolder, true);
        return true;
      }
      if (elements_.back().kind == PathElementKind::FolderName) {
        removeLast();
        return true;
      }
      return false;  // above a root or a drive
    case PathElementKind::FolderName:
      add(token.text, PathElementKind::FolderName, true);
      return true;
    case PathElementKind::FileName:
      add(token.text, PathElementKind::FileName, false);
      return true;
  }
  return false;
}

void Path::appendAll(const std::vector<Token>& tokens) {
  for (const Token& token : tokens) {
    if (!append(token)) {
      *this = Path();
      return;
    }
  }
  // Tokens can cancel out, as in `a/..`; the result is then `.\`, which keeps it apart from the
  // empty path of refused text.
  if (elements_.empty()) add(u".", PathElementKind::CurrentFolder, true);
}

Path::Path(std::u16string_view text) {
  if (text.empty()) return;
  std::vector<Token> tokens;
  if (!tokenize(text, tokens)) return;
  appendAll(tokens);
}

Path Path::combine(std::u16string_view relative) const {
  if (!isFolderPath()) return Path();
  Path result = *this;
  // A `.` left in front would make a following `..` fail in append(). If nothing is appended,
  // appendAll() puts it back.
  if (result.elements_.back().kind == PathElementKind::CurrentFolder) result.removeLast();
  std::vector<Token> tokens;
  if (!tokenize(relative, tokens)) return Path();
  result.appendAll(tokens);
  return result;
}

std::u16string Path::nativeText() const {
  std::u16string native = text_;
  for (char16_t& c : native)
    if (c == u'\\') c = u'/';
  return native;
}

namespace {

// The platform gives native folders without their final "/". No folder
// stays empty text, never the file system's root. A folder's name is bytes:
// what is no UTF-8 is kept, so that the text names the same folder again.
std::u16string FolderText(const std::string& folder) {
  if (folder.empty()) return {};
  std::u16string text = plat::FromNativePath(folder);
  // Without the final separator tokenize() would take the last name for a file, not a folder.
  if (text.empty() || text.back() != u'/') text += u'/';
  return text;
}

}  // namespace

const std::u16string& GetTempFolderText() {
  static const std::u16string text = FolderText(plat::PrivateTempDir());
  return text;
}

const Path& GetTempFolderPath() {
  // A folder name that tokenize() refuses leaves this path empty, while the text form still holds
  // it.
  static const Path path(GetTempFolderText());
  return path;
}

const std::u16string& GetProgramFileText() {
  static const std::u16string text = plat::FromNativePath(plat::ProgramPath());
  return text;
}

const Path& GetProgramFilePath() {
  static const Path path(GetProgramFileText());
  return path;
}

const std::u16string& GetProgramFolderText() {
  static const std::u16string text = [] {
    const std::u16string& file = GetProgramFileText();
    // `/opt/app/center` gives `/opt/app/`. With no slash at all, npos + 1 wraps to 0 and the
    // folder text is empty.
    return file.substr(0, file.find_last_of(u'/') + 1);
  }();
  return text;
}

const Path& GetProgramFolderPath() {
  static const Path path(GetProgramFolderText());
  return path;
}

}  // namespace center
