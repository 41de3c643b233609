#include "reader/speech/tofile/tofile_naming.h"

#include <limits.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/text.h"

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

OutputNames ComputeOutputNames(const std::u16string& destName, const std::u16string& destDir,
                               const std::u16string& fileName) {
  OutputNames names;
  SplitPath(fileName, &names.folder, &names.baseName, &names.extension);
  if (!destName.empty()) {
    names.title = destName;
    names.baseName = destName.substr(0, kMaxBaseName);
  } else {
    names.title = names.baseName + names.extension;
    names.baseName = names.baseName.substr(0, kMaxBaseName);
  }
  // The destination's last component is dropped: it names a file, unless
  // the folder ends with a separator (as settings read or collected do).
  SplitPath(destDir, &names.folder, nullptr, nullptr);
  return names;
}

bool MakeSubfolderPath(std::u16string& folder, const std::u16string& name, bool create) {
  std::u16string base;
  SplitPath(name, nullptr, &base, nullptr);
  while (!base.empty() && base.back() == u'.') base.pop_back();
  const std::u16string candidate = folder + base;
  if (create && mkdir(plat::ToNativePath(candidate).c_str(), 0755) != 0 && errno != EEXIST) return false;
  folder = candidate + u"/";
  return true;
}

std::u16string SingleFilePath(const OutputNames& n) { return n.folder + n.baseName + n.extension; }

std::u16string PartFilePath(const OutputNames& n, int part, int sentenceCount) {
  const std::u16string number = plat::Utf8ToU16(std::to_string(part));
  const size_t digits = std::to_string(sentenceCount).size();
  const std::u16string zeros(digits > number.size() ? digits - number.size() : 0, u'0');
  return n.folder + n.baseName + u"_" + zeros + number + n.extension;
}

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
  return n.folder + n.baseName + u".tmp.wav";
}

OutputNameFault CheckOutputPath(const OutputNames& names, const std::u16string& path) {
  if (names.baseName.find(u'/') != std::u16string::npos) return OutputNameFault::kHasSlash;
  const std::string native = plat::ToNativePath(path);
  if (native.size() >= PATH_MAX) return OutputNameFault::kTooLong;
  for (size_t at = 0; at <= native.size();) {
    size_t end = native.find('/', at);
    if (end == std::string::npos) end = native.size();
    if (end - at > NAME_MAX) return OutputNameFault::kTooLong;
    at = end + 1;
  }
  return OutputNameFault::kNone;
}
