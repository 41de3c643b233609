/*
 * Turns a document into a temporary text file, either through a loaded converter module or by
 * decoding plain text here. Init loads the modules and keeps them in a sorted list, which the
 * extension list, the open filter and ConvertFile then read. ConvertFile picks the way by
 * extension and hands back an output path, a result code and, if asked for, a reason text on
 * failure. One lock covers the list and is held while a module converts, so a release waits for
 * the running conversion. The program folder has to be set before Init.
 */
#include "reader/sources/converter_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/sources/text_file.h"

namespace {

constexpr char kConverterFolder[] = "conv";
constexpr char16_t kTextExtension[] = u"txt";
constexpr size_t kMaxTextFileBytes = size_t(1) << 30;

// Language strings of the converter results -1 to -8, in that order.
constexpr int kStrConverterResultFirst = 901;
constexpr int kStrConverterResultCount = 8;
// Filter entries of plain text and of every file.
constexpr int kStrFilterText = 909;
constexpr int kStrFilterAll = 910;

std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s) c = plat::AsciiLower(c);
  return s;
}

// The result has the form the converter lists use, so the two compare directly: "LETTER.TXT" gives
// "txt". A name without an extension gives an empty string, which ConvertFile does not look up.
std::u16string ExtensionOf(const std::u16string& path) {
  const std::string ext = plat::Extension(plat::ToNativePath(path));
  return ext.empty() ? std::u16string() : LowerAscii(plat::Utf8ToU16(ext.substr(1)));
}

// The terminating zero is handled like a ';', so the last item is stored too. Blanks and '*' are
// dropped and leading dots cut: "*.DOC; .rtf;;" gives "doc" and "rtf". A null list gives no items.
std::vector<std::u16string> SplitExtensions(const char16_t* list) {
  std::vector<std::u16string> out;
  if (!list) return out;
  std::u16string item;
  for (const char16_t* p = list;; ++p) {
    if (*p == u';' || *p == 0) {
      while (!item.empty() && item.front() == u'.') item.erase(0, 1);
      if (!item.empty()) out.push_back(LowerAscii(item));
      item.clear();
      if (*p == 0) break;
    } else if (*p != u' ' && *p != u'*') {
      item.push_back(*p);
    }
  }
  return out;
}

}  // namespace

std::u16string DescribeConverterResult(ConverterResult result) {
  // Result -1 gives index 0 and string 901, -8 gives index 7 and string 908. Zero and positive
  // counts fall below the range and yield an empty text.
  const int index = -result - 1;
  if (index < 0 || index >= kStrConverterResultCount) return {};
  return LoadLanguageString(kStrConverterResultFirst + index);
}

CConverterLoader::CConverterLoader(std::string programDir) : programDir_(std::move(programDir)) {}

CConverterLoader::~CConverterLoader() = default;

bool CConverterLoader::Init(bool skip) {
  // True means that no converter is available, not that the start succeeded. With skip the list
  // stays as it was.
  if (skip) return true;
  std::lock_guard<std::mutex> hold(lock_);
  converters_.clear();
  initialised_ = true;
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(plat::JoinPath(programDir_, kConverterFolder), ec))
    if (entry.path().extension() == ".so") files.push_back(entry.path().string());
  // FindLocked takes the first match, so the path order decides which module wins an extension
  // that two of them claim.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    std::string error;
    Converter c;
    c.module = plat::Module::Open(file, &error);
    // The function pointers are good only while their module is loaded, which is why the entry
    // owns the module beside them.
    auto getInfo = c.module ? c.module->Function<ConverterGetInfoFn>(CONVERTER_GETINFO_EXPORT) : nullptr;
    c.convert = c.module ? c.module->Function<ConverterConvertFn>(CONVERTER_CONVERT_EXPORT) : nullptr;
    const ConverterInfo* info = getInfo ? getInfo(0) : nullptr;
    if (!info || !c.convert) {
      plat::LogWarning("converters", "%s is not a converter: %s", file.c_str(),
                       error.empty() ? "GetInfo or Convert missing" : error.c_str());
      continue;
    }
    c.extensions = SplitExtensions(info->extensions);
    // A null extension text ends here as well, so the log call below can use the pointer.
    if (c.extensions.empty()) continue;
    c.formatName = info->formatName ? info->formatName : u"";
    plat::LogDebug("converters", "%s takes %s", file.c_str(), plat::U16ToUtf8(info->extensions).c_str());
    converters_.push_back(std::move(c));
  }
  return converters_.empty();
}

void CConverterLoader::GetExtensionList(std::u16string& out) {
  std::lock_guard<std::mutex> hold(lock_);
  out.clear();
  for (const Converter& c : converters_)
    for (const std::u16string& ext : c.extensions) {
      if (!out.empty()) out += u";";
      out += ext;
    }
}

// The caller must hold lock_ for as long as it uses the returned pointer, since Init and
// SaveSettings clear the list it points into. The extension has to be lower case without a dot.
const CConverterLoader::Converter* CConverterLoader::FindLocked(const std::u16string& extension) const {
  for (const Converter& c : converters_)
    if (std::find(c.extensions.begin(), c.extensions.end(), extension) != c.extensions.end()) return &c;
  return nullptr;
}

bool CConverterLoader::MakeOutputFile(std::u16string& outPath, std::u16string* reason) {
  std::string error;
  plat::UniqueFile file = plat::CreateUniqueFile(tempDir_, "CNV", ".tmp", &error);
  if (file.fd < 0) {
    plat::LogError("converters", "no temporary file: %s", error.c_str());
    if (reason) *reason = DescribeConverterResult(CONV_ERR_OUTPUT);
    return false;
  }
  // Only the name is needed from here on. The empty file stays on disk to reserve it until the
  // converter or ConvertText fills it.
  file.Close();
  outPath = plat::FromNativePath(file.path);
  return true;
}

ConverterResult CConverterLoader::ConvertText(const std::u16string& source, std::u16string& outPath,
                                              std::u16string* reason) {
  std::string bytes, error;
  // The source is read before the output is created, so an unreadable source leaves no temporary
  // file behind.
  if (!plat::ReadWholeFile(plat::ToNativePath(source), bytes, kMaxTextFileBytes, &error)) {
    plat::LogWarning("converters", "%s", error.c_str());
    if (reason) *reason = DescribeConverterResult(CONV_ERR_INPUT);
    return CONV_ERR_INPUT;
  }
  const std::u16string text = DecodeTextFile(bytes);
  if (!MakeOutputFile(outPath, reason)) return CONV_ERR_OUTPUT;
  if (!plat::WriteFileAtomic(plat::ToNativePath(outPath),
                             plat::EncodeBytes(text, plat::ByteEncoding::Utf16LE, true), &error)) {
    plat::LogError("converters", "%s", error.c_str());
    if (reason) *reason = DescribeConverterResult(CONV_ERR_WRITE);
    return CONV_ERR_WRITE;
  }
  // Success returns the length in UTF-16 units, capped so that a huge text cannot turn into a
  // negative error code.
  return ConverterResult(std::min<size_t>(text.size(), size_t(INT32_MAX)));
}

ConverterResult CConverterLoader::ConvertFile(const std::u16string& source, std::u16string& outPath,
                                              bool treatAsText, std::u16string* reason) {
  const std::u16string extension = ExtensionOf(source);
  // A text file never needs a converter, so it never comes back unsupported.
  if (extension == kTextExtension) return ConvertText(source, outPath, reason);
  std::lock_guard<std::mutex> hold(lock_);
  // Not initialised, or no converter found: the manager is disabled.
  if (!initialised_ || converters_.empty()) {
    if (treatAsText) return ConvertText(source, outPath, reason);
    if (reason) *reason = DescribeConverterResult(CONV_ERR_NO_CONVERTER);
    return CONV_ERR_NO_CONVERTER;
  }
  const Converter* c = extension.empty() ? nullptr : FindLocked(extension);
  if (!c) {
    if (treatAsText) return ConvertText(source, outPath, reason);
    if (reason) *reason = DescribeConverterResult(CONV_ERR_UNSUPPORTED);
    return CONV_ERR_UNSUPPORTED;
  }
  if (!MakeOutputFile(outPath, reason)) return CONV_ERR_OUTPUT;
  // This runs under lock_, so module conversions follow one another and the module cannot be
  // released in the middle of one.
  const ConverterResult result = c->convert(source.c_str(), outPath.c_str(), nullptr, 0);
  // CONV_READ_ONLY is no failure: its output file is kept and no reason is set.
  if (result < 0 && result != CONV_READ_ONLY) {
    std::remove(plat::ToNativePath(outPath).c_str());
    if (reason) *reason = DescribeConverterResult(result);
    plat::LogInfo("converters", "%s: result %d", plat::U16ToUtf8(source).c_str(), result);
  }
  return result;
}

void CConverterLoader::BuildOpenFilter(std::u16string& filter, bool& onlyText) {
  std::lock_guard<std::mutex> hold(lock_);
  filter.clear();
  for (const Converter& c : converters_) {
    std::u16string patterns;
    // Extensions "doc" and "rtf" become "*.doc;*.rtf", which is used both in the label and as the
    // pattern after the '|'.
    for (const std::u16string& ext : c.extensions) patterns += (patterns.empty() ? u"*." : u";*.") + ext;
    filter += c.formatName + u" (" + patterns + u")|" + patterns + u"|";
  }
  onlyText = converters_.empty();
  filter += LoadLanguageString(kStrFilterText) + u" (*.txt)|*.txt|";
  filter += LoadLanguageString(kStrFilterAll) + u" (*.*)|*.*||";
}

void CConverterLoader::SaveSettings(bool release) {
  // The minimal loader has no settings of its own to write.
  if (!release) return;
  std::lock_guard<std::mutex> hold(lock_);
  // Clearing the list drops the modules with it. ConvertFile then acts as before Init and handles
  // plain text only.
  converters_.clear();
  initialised_ = false;
}

namespace {

CConverterLoader& ProcessLoader() {
  static CConverterLoader loader;
  return loader;
}

}  // namespace

CConverterManager& GetConverterManager() { return ProcessLoader(); }

void ConfigureConverterManager(const std::string& programDir, XmlConfig*) {
  // Init reads the folder, so a change takes effect at the next Init.
  ProcessLoader().SetProgramDir(programDir);
}
