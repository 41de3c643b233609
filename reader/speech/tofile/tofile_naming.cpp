/*
 * Builds the names and paths of the files that speech is saved to, and checks them against the
 * limits of the file system. ComputeOutputNames gathers folder, base name, extension and title
 * into an OutputNames; the path functions then join these for a single file, a numbered part or a
 * temporary WAV. Text is held as UTF-16, but lengths are measured in the bytes of the native path,
 * since those are what the system limits. Names taken from the source file are cleaned and
 * shortened to fit, while a name given as the destination is kept and left to CheckOutputPath to
 * judge.
 */
#include "reader/speech/tofile/tofile_naming.h"

#include <limits.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/text.h"

// The folder keeps its final slash and the extension its dot, so the three parts joined give the
// path again: "a/b.tar.gz" becomes "a/", "b.tar" and ".gz". A name such as ".wav" is all extension
// with an empty base. Null pointers skip a part.
void SplitPath(const std::u16string& path, std::u16string* folder, std::u16string* base,
               std::u16string* ext) {
  // Only "/" separates: "\\" is a character of a name here.
  const size_t slash = path.rfind(u'/');
  const size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
  const std::u16string name = path.substr(nameAt);
  const size_t dot = name.rfind(u'.');
  if (folder) *folder = path.substr(0, nameAt);
  if (base) *base = dot == std::u16string::npos ? name : name.substr(0, dot);
  if (ext) *ext = dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

namespace {

bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Marks that join the character before them (combining diacritics and the
// variation selectors): a cut never separates them from it.
bool JoinsPrevious(char16_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         c == 0x200D;
}

// One UTF-16 unit may take several bytes in a native path, so size() of the text cannot stand in
// for this.
size_t NativeBytes(std::u16string_view text) { return plat::ToNativePath(text).size(); }

// The base name of an output path with `suffix` after it.
std::u16string BaseFor(const OutputNames& n, const std::u16string& suffix) {
  // A name that is not marked as fitted goes out whole, however long it is.
  if (!n.fitted) return n.baseName;
  const size_t suffixBytes = NativeBytes(suffix);
  // The suffix takes its share of the limit first: "_007.mp3" leaves the base 8 bytes less. A
  // suffix that fills the limit alone leaves an empty base.
  return FitNameBytes(n.baseName, suffixBytes < kMaxNameBytes ? kMaxNameBytes - suffixBytes : 0);
}

}  // namespace

std::u16string CleanNameText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (IsControl(c)) c = u' ';
    // Runs after the replacement above, so a tab or line end next to a blank merges with it:
    // "a\t\nb" gives "a b".
    if (c == u' ' && (out.empty() || out.back() == u' ')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

bool HasControlCharacters(std::u16string_view name) {
  for (char16_t c : name)
    if (IsControl(c)) return true;
  return false;
}

// Cuts between whole characters and may return less than the limit allows: three letters of two
// bytes each at a limit of 5 give two letters. If the first character is already too large, the
// result is empty.
std::u16string FitNameBytes(const std::u16string& name, size_t maxBytes) {
  size_t bytes = 0, cut = 0;
  for (size_t at = 0; at < name.size();) {
    // One character: a surrogate pair and every mark joining it.
    size_t end =
        at + (IsHighSurrogate(name[at]) && at + 1 < name.size() && IsLowSurrogate(name[at + 1]) ? 2 : 1);
    while (end < name.size() && JoinsPrevious(name[end])) ++end;
    bytes += NativeBytes(std::u16string_view(name).substr(at, end - at));
    if (bytes > maxBytes) break;
    // Moves on only once the whole character has fitted, so the break above leaves the cut at the
    // last good end.
    cut = at = end;
  }
  return name.substr(0, cut);
}

OutputNames ComputeOutputNames(const std::u16string& destName, const std::u16string& destDir,
                               const std::u16string& fileName) {
  OutputNames names;
  SplitPath(fileName, &names.folder, &names.baseName, &names.extension);
  if (!destName.empty()) {
    names.title = destName;
    // The base is limited in UTF-16 units here, while the title keeps the full text.
    names.baseName = destName.substr(0, kMaxBaseName);
  } else {
    names.title = names.baseName + names.extension;
    names.baseName = CleanNameText(names.baseName);
    names.fitted = true;
  }
  // The destination's last component is dropped: it names a file, unless
  // the folder ends with a separator (as settings read or collected do).
  SplitPath(destDir, &names.folder, nullptr, nullptr);
  return names;
}

// Appends a folder named after `name` without its extension; `folder` must already end with a
// slash and does so again afterwards. With create false no folder is made. On failure `folder` is
// unchanged.
bool MakeSubfolderPath(std::u16string& folder, const std::u16string& name, bool create) {
  std::u16string base;
  SplitPath(name, nullptr, &base, nullptr);
  base = FitNameBytes(CleanNameText(base), kMaxNameBytes);
  while (!base.empty() && base.back() == u'.') base.pop_back();
  const std::u16string candidate = folder + base;
  // A name that already exists is accepted, so a second run can use the same folder.
  if (create && mkdir(plat::ToNativePath(candidate).c_str(), 0755) != 0 && errno != EEXIST) return false;
  folder = candidate + u"/";
  return true;
}

std::u16string SingleFilePath(const OutputNames& n) {
  return n.folder + BaseFor(n, n.extension) + n.extension;
}

std::u16string PartFilePath(const OutputNames& n, int part, int sentenceCount) {
  const std::u16string number = plat::Utf8ToU16(std::to_string(part));
  const size_t digits = std::to_string(sentenceCount).size();
  // Pads to the width of the sentence count so that names sort in order: part 7 of 120 gives
  // "_007". The comparison keeps the unsigned subtraction from wrapping when the number is already
  // wider.
  const std::u16string zeros(digits > number.size() ? digits - number.size() : 0, u'0');
  const std::u16string suffix = u"_" + zeros + number + n.extension;
  return n.folder + BaseFor(n, suffix) + suffix;
}

// Text to be spoken before a part: base "my_book.v2", extension ".mp3" and part 3 give "MP3. 3. my
// book v2 ". Underscores and dots become blanks, and just the letters a to z are raised.
std::u16string PartAnnouncement(const OutputNames& n, int part) {
  std::u16string text;
  for (size_t i = n.extension.empty() ? 0 : 1; i < n.extension.size(); ++i) {
    const char16_t c = n.extension[i];
    text += c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
  }
  text += u". " + plat::Utf8ToU16(std::to_string(part)) + u". ";
  size_t at = 0;
  for (;;) {
    const size_t end = n.baseName.find_first_of(u"_.", at);
    text += n.baseName.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at) + u" ";
    if (end == std::u16string::npos) break;
    at = end + 1;
  }
  return text;
}

std::u16string NewTempWavPath(const OutputNames& n) {
  plat::UniqueFile file = plat::CreateUniqueFile("", "LEC", ".wav");
  if (file.fd >= 0) {
    file.Close();
    return plat::FromNativePath(file.path);
  }
  // Falls back to a name beside the output when no temporary file can be made.
  return n.folder + BaseFor(n, u".tmp.wav") + u".tmp.wav";
}

OutputNameFault CheckOutputPath(const OutputNames& names, const std::u16string& path) {
  if (HasControlCharacters(names.baseName)) return OutputNameFault::kHasControl;
  if (names.baseName.find(u'/') != std::u16string::npos) return OutputNameFault::kHasSlash;
  const std::string native = plat::ToNativePath(path);
  // PATH_MAX counts the closing zero byte, so a path of exactly that length is already too long.
  // NAME_MAX below does not count it, hence the different comparison.
  if (native.size() >= PATH_MAX) return OutputNameFault::kTooLong;
  // Measures each component between slashes. The last one ends at the end of the path, after which
  // `at` passes the size and the loop stops.
  for (size_t at = 0; at <= native.size();) {
    size_t end = native.find('/', at);
    if (end == std::string::npos) end = native.size();
    if (end - at > NAME_MAX) return OutputNameFault::kTooLong;
    at = end + 1;
  }
  return OutputNameFault::kNone;
}
