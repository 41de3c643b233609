/*
 * Keeps the list of document converters, modules from the program's folder and external programs
 * from the settings, and runs the one that fits a file. Bind supplies the folder and settings, and
 * Init then fills the list, modules first. ConvertFile copies the matching entry, runs it under
 * that entry's own lock and hands over a temporary file. While it runs, the thread is mapped to a
 * window, through which the module's progress callback finds where to report. Temporary names
 * carry the process id, so that leftovers of ended processes can be recognised and removed.
 */
#include "reader/sources/converter_manager.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/sources/sources_common.h"

namespace {

constexpr char kConvertersLog[] = "converters";
constexpr char kConversionPrefix[] = "CNV";
constexpr char kTempSuffix[] = ".tmp";
constexpr char kConvFolder[] = "conv";
constexpr char16_t kConvertersElement[] = u"converters";
constexpr char16_t kConvElement[] = u"conv";
constexpr char16_t kAttrFile[] = u"file";
constexpr char16_t kAttrOn[] = u"on";
constexpr char16_t kAttrExt[] = u"ext";
constexpr char16_t kAttrCmdLine[] = u"cmdLine";
constexpr char16_t kAsTextExtension[] = u"txt";
constexpr char16_t kFileIn[] = u"%file_in";
constexpr char16_t kFileOut[] = u"%file_out";
// A module may tell us its progress through this optional data export.
constexpr char kProgressExport[] = "convCallback";
using ProgressFn = int (*)(int);

// The manager the progress callback reports to. Init sets it, the destructor clears it, and both
// it and the callback go through the lock below.
CConverterManager* g_progressTarget = nullptr;
std::mutex g_progressTargetLock;

// The path must name a regular file, so a folder does not pass even when it is readable.
bool ReadableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// The process id a conversion file name carries ("CNV<pid>-....tmp"), or -1.
pid_t PidOfConversionFile(const std::string& name) {
  // sizeof counts the terminating zero of the text, hence the -1: the prefix is 3 characters long.
  const size_t prefix = sizeof(kConversionPrefix) - 1;
  if (name.compare(0, prefix, kConversionPrefix) != 0) return -1;
  if (name.size() < prefix + sizeof(kTempSuffix) ||
      name.compare(name.size() - (sizeof(kTempSuffix) - 1), std::string::npos, kTempSuffix) != 0)
    return -1;
  size_t i = prefix;
  long pid = 0;
  // The bound keeps a long run of digits from overflowing the number. Such a name then still has a
  // digit where the '-' must be and is refused below. "CNV1234-ab.tmp" gives 1234, while
  // "CNV-ab.tmp" has no digits and gives -1.
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 1 << 30)
    pid = pid * 10 + (name[i++] - '0');
  if (i == prefix || i >= name.size() || name[i] != '-') return -1;
  return pid_t(pid);
}

}  // namespace

// ---- Temporary files ----------------------------------------------------------

CTempFileName::CTempFileName(const char* prefix) {
  std::string error;
  const std::string dir = plat::PrivateTempDir(&error);
  if (dir.empty()) {
    plat::LogError(kConvertersLog, "no private temporary folder: %s", error.c_str());
    return;
  }
  // The process id goes into the name because RemoveStaleConversionFiles reads it back: prefix
  // "CNV" in process 1234 gives names that start with "CNV1234-".
  const std::string name = std::string(prefix ? prefix : "TMP") + std::to_string(getpid()) + "-";
  plat::UniqueFile file = plat::CreateUniqueFile(dir, name, kTempSuffix, &error);
  if (file.fd < 0) {
    plat::LogError(kConvertersLog, "cannot create a temporary file: %s", error.c_str());
    return;
  }
  // The descriptor is closed but the file remains, so the name stays taken until a converter
  // writes to it. valid_ becomes true only after this point; each earlier return leaves the object
  // invalid.
  file.Close();
  path_ = file.path;
  valid_ = true;
}

int RemoveStaleConversionFiles() {
  const std::string dir = plat::PrivateTempDir();
  if (dir.empty()) return 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    const pid_t pid = PidOfConversionFile(name);
    // This also keeps 0 and -1 away from kill, where they would address a process group or all
    // processes instead of one.
    if (pid <= 0) continue;
    // A file of a process that still runs (this one included) is in use.
    if (pid == getpid() || kill(pid, 0) == 0 || errno == EPERM) continue;
    // A file that cannot be removed is left alone and not counted.
    if (unlink(plat::JoinPath(dir, name).c_str()) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

// ---- Lists and command lines ----------------------------------------------------

std::vector<std::u16string> SplitConverterList(const std::u16string& text) {
  // Empty parts are dropped but nothing is trimmed or changed in case: "doc;;rtf;" gives "doc" and
  // "rtf", while "doc; rtf" keeps the blank before "rtf". An empty text gives an empty list.
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u';', start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Splits at blanks and tabs outside quotes, and quoted pieces join the text next to them. The line
// "my dir"/x 'a\b' "" gives three tokens: my dir/x, then a\b, then an empty one. A quote that is
// never closed takes in the rest of the line.
std::vector<std::u16string> TokenizeCommandLine(const std::u16string& line) {
  std::vector<std::u16string> tokens;
  std::u16string current;
  bool inToken = false;
  char16_t quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char16_t c = line[i];
    // Inside single quotes a backslash is an ordinary character, so this test has to come before
    // the escape test.
    if (quote == u'\'') {
      if (c == u'\'')
        quote = 0;
      else
        current += c;
      continue;
    }
    // A backslash escapes only a double quote, another backslash or, outside quotes, a single
    // quote. Before other characters it stays, so C:\dir keeps its backslash without being
    // doubled.
    if (c == u'\\' && i + 1 < line.size() &&
        (line[i + 1] == u'"' || line[i + 1] == u'\\' || (!quote && line[i + 1] == u'\''))) {
      current += line[++i];
      inToken = true;
      continue;
    }
    if (quote == u'"') {
      if (c == u'"')
        quote = 0;
      else
        current += c;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
      inToken = true;
    } else if (c == u' ' || c == u'\t') {
      // inToken is tested rather than the text, because "" is an argument even though it is empty.
      if (inToken) tokens.push_back(std::move(current));
      current.clear();
      inToken = false;
    } else {
      current += c;
      inToken = true;
    }
  }
  if (inToken) tokens.push_back(std::move(current));
  return tokens;
}

bool HasFileMacros(const std::u16string& line) {
  return line.find(kFileIn) != std::u16string::npos && line.find(kFileOut) != std::u16string::npos;
}

bool ExpandCommandLine(const std::u16string& line, const std::u16string& source,
                       const std::u16string& destination, std::vector<std::u16string>& arguments) {
  if (!HasFileMacros(line)) return false;
  // Splitting comes before the paths are put in, so a path with blanks or quotes stays one
  // argument. With source /a/my doc.doc and destination /t/x.tmp, the line "-i %file_in
  // -o=%file_out" becomes -i, /a/my doc.doc and -o=/t/x.tmp.
  std::vector<std::u16string> tokens = TokenizeCommandLine(line);
  // Replaces just the first occurrence over all tokens; a second one stays in the arguments as
  // written.
  auto replaceFirst = [&tokens](std::u16string_view macro, const std::u16string& value) {
    for (std::u16string& t : tokens) {
      const size_t at = t.find(macro);
      if (at != std::u16string::npos) {
        t.replace(at, macro.size(), value);
        return true;
      }
    }
    return false;
  };
  // The output first, so that an input path that happens to contain
  // "%file_out" is never taken for the placeholder.
  if (!replaceFirst(kFileOut, destination) || !replaceFirst(kFileIn, source)) return false;
  // The caller's list is written only here, so it keeps its old content when the expansion fails.
  arguments = std::move(tokens);
  return true;
}

// ---- The manager ----------------------------------------------------------------

CConverterManager::CConverterManager() : programDir_(plat::ProgramDir()) { RemoveStaleConversionFiles(); }

CConverterManager::~CConverterManager() {
  {
    std::lock_guard<std::mutex> hold(g_progressTargetLock);
    // Another manager may have become the target since, and its registration must stay. Once this
    // is cleared, a late callback finds no manager and returns 0.
    if (g_progressTarget == this) g_progressTarget = nullptr;
  }
  RemoveStaleConversionFiles();
}

void CConverterManager::Bind(const std::string& programDir, XmlConfig* config) {
  // Init reads both values, so they have to be bound before it; a later Bind has no effect on the
  // loaded list until Init runs again.
  programDir_ = programDir;
  config_ = config;
}

bool CConverterManager::Init(bool skip) {
  // True means disabled here, as in the return at the end. A skipped start leaves the list and the
  // flag untouched.
  if (skip) return true;
  {
    // The lock is let go before the two loaders run, because they take it themselves and a
    // std::mutex cannot be locked twice by one thread. converters_ must be set by then, since both
    // loaders read it.
    std::lock_guard<std::mutex> hold(listLock_);
    entries_.clear();
    converters_ = XmlConfigElement();
    if (config_) converters_ = config_->GetRoot().GetElement(kConvertersElement, true);
  }
  // Modules enter the list before programs, and ConvertFile takes the first match, so a module
  // wins an extension that both offer.
  ScanModuleConverters();
  LoadCommandConverters();
  std::lock_guard<std::mutex> hold(listLock_);
  disabled_ = entries_.empty();
  if (!disabled_) {
    std::lock_guard<std::mutex> target(g_progressTargetLock);
    // Only a manager with at least one entry takes over the progress reports.
    g_progressTarget = this;
  }
  return disabled_;
}

// False means that the folder could not be opened. A module that fails to load is logged and
// skipped, and the result is still true.
bool CConverterManager::ScanModuleConverters() {
  const std::string folder = plat::JoinPath(programDir_, kConvFolder);
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    const std::string ext = plat::Extension(name);
    if (plat::EqualsNoCaseAscii(ext, kModuleExtension)) names.push_back(name);
  }
  closedir(d);
  // The folder's order is the file system's; sorting keeps the list (and the
  // converter that wins an extension) the same on every machine.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = plat::JoinPath(folder, name);
    std::string error;
    auto module = plat::Module::Open(path, &error);
    if (!module) {
      plat::LogWarning(kConvertersLog, "%s: not loaded: %s", path.c_str(), error.c_str());
      continue;
    }
    auto getInfo = module->Function<ConverterGetInfoFn>(CONVERTER_GETINFO_EXPORT);
    auto convert = module->Function<ConverterConvertFn>(CONVERTER_CONVERT_EXPORT);
    if (!getInfo || !convert) {
      plat::LogWarning(kConvertersLog, "%s: no GetInfo or Convert; skipped", path.c_str());
      continue;
    }
    ConverterEntry entry;
    entry.file = plat::FromNativePath(path);
    const ConverterInfo* info = getInfo(SourcesUiLanguageId());
    if (!info) continue;
    // The order must match the indexes of ConverterEntry::info, since the loop below copies by
    // position. The texts are copied because the module is open only for this turn of the loop;
    // null texts become empty ones.
    const char16_t* texts[ConverterEntry::kInfoCount] = {
        info->formatName, info->extensions, info->version, info->author, info->rightsHolder, info->reserved};
    for (int i = 0; i < ConverterEntry::kInfoCount; ++i) entry.info[i] = texts[i] ? texts[i] : u"";
    entry.kind = kConverterModule;
    entry.enabled = IsConverterEnabled(entry.file) ? 1 : 0;
    entry.lock = std::make_shared<std::mutex>();
    // The lock is taken for the insertion alone, so no module code runs while other threads wait
    // for the list.
    std::lock_guard<std::mutex> hold(listLock_);
    entries_.push_back(std::move(entry));
  }
  return true;
}

void CConverterManager::LoadCommandConverters() {
  std::lock_guard<std::mutex> hold(listLock_);
  const int count = converters_.GetChildCount();
  for (int i = 0; i < count; ++i) {
    const XmlConfigElement child = converters_.GetChild(i);
    std::u16string file, ext;
    // SaveSettings writes no extensions for modules, so their elements drop out here. They are in
    // the list already from the folder scan.
    if (!child.GetString(kAttrFile, &file) || !child.GetString(kAttrExt, &ext) || ext.empty()) continue;
    if (GetModuleKind(file) != kConverterCommand || !ReadableFile(plat::ToNativePath(file))) continue;
    ConverterEntry entry;
    int on = 1;
    // Only an explicit 0 switches a converter off; a missing attribute leaves it on.
    entry.enabled = child.GetInt(kAttrOn, &on) && on == 0 ? 0 : 1;
    std::u16string line;
    entry.commandLine = child.GetString(kAttrCmdLine, &line) ? line : kDefaultConverterCommandLine;
    entry.info[ConverterEntry::kName] = plat::FromNativePath(plat::BaseName(plat::ToNativePath(file)));
    entry.info[ConverterEntry::kExtensions] = ext;
    entry.file = file;
    entry.kind = kConverterCommand;
    entry.lock = std::make_shared<std::mutex>();
    entries_.push_back(std::move(entry));
  }
}

int CConverterManager::GetModuleKind(const std::u16string& path) {
  const std::string native = plat::ToNativePath(path);
  // The module extension is tested first, so a module counts as one even if its file is
  // executable. ".exe" and ".bat" are accepted by name without looking at the disk, while other
  // names need an executable regular file.
  const std::string ext = plat::Extension(native);
  if (plat::EqualsNoCaseAscii(ext, kModuleExtension)) return kConverterModule;
  if (plat::EqualsNoCaseAscii(ext, ".exe") || plat::EqualsNoCaseAscii(ext, ".bat")) return kConverterCommand;
  struct stat st {};
  if (stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(native.c_str(), X_OK) == 0)
    return kConverterCommand;
  return kConverterNone;
}

bool CConverterManager::FileExists(const std::u16string& path) {
  return ReadableFile(plat::ToNativePath(path));
}

bool CConverterManager::IsConverterEnabled(const std::u16string& file) {
  const int count = converters_.GetChildCount();
  for (int i = 0; i < count; ++i) {
    const XmlConfigElement child = converters_.GetChild(i);
    std::u16string f;
    // Paths are compared exactly, including case, and the first match decides. A converter without
    // an element, such as a newly added module, is enabled.
    if (child.GetString(kAttrFile, &f) && f == file) {
      int on = 1;
      return !(child.GetInt(kAttrOn, &on) && on == 0);
    }
  }
  return true;
}

XmlConfigElement CConverterManager::FindConverterSettings(const std::u16string& file) {
  const int count = converters_.GetChildCount();
  for (int i = 0; i < count; ++i) {
    const XmlConfigElement child = converters_.GetChild(i);
    std::u16string f;
    if (child.GetString(kAttrFile, &f) && f == file) return child;
  }
  // The new element is still empty; SaveSettings writes the file attribute by which later searches
  // find it.
  XmlConfigElement added;
  converters_.AddChild(kConvElement, &added);
  return added;
}

void CConverterManager::GetExtensionList(std::u16string& out) {
  out.clear();
  std::lock_guard<std::mutex> hold(listLock_);
  for (const ConverterEntry& e : entries_) {
    // Disabled converters are left out, in line with ConvertFile, which does not use them.
    if (!e.enabled) continue;
    for (const std::u16string& ext : SplitConverterList(e.info[ConverterEntry::kExtensions])) {
      if (!out.empty()) out += u';';
      out += ext;
    }
  }
}

namespace {

// Whether a "; "-joined pattern list holds `pattern` (compared ignoring case).
bool ContainsPattern(const std::u16string& patterns, const std::u16string& pattern) {
  size_t at = 0;
  while (at <= patterns.size()) {
    // Without a further separator find returns npos, and min turns that into the end of the text.
    // In "*.doc; *.TXT" the entries start at 0 and 7, and the second one matches "*.txt".
    const size_t end = std::min(patterns.find(u"; ", at), patterns.size());
    const std::u16string one = patterns.substr(at, end - at);
    // Whole entries are compared, so "*.txt2" does not count as "*.txt".
    if (one.size() == pattern.size() &&
        std::equal(one.begin(), one.end(), pattern.begin(),
                   [](char16_t a, char16_t b) { return plat::AsciiLower(a) == plat::AsciiLower(b); }))
      return true;
    at = end + 2;
  }
  return false;
}

}  // namespace

void CConverterManager::BuildOpenFilter(std::u16string& out, int* noConverters) {
  const std::u16string allDocuments = SourcesString(kStrAllDocuments, u"All documents");
  const std::u16string allFiles = SourcesString(kStrAllFiles, u"All files");
  std::u16string converterPart, allPatterns;
  bool any;
  {
    std::lock_guard<std::mutex> hold(listLock_);
    // Disabled entries count here as well. With all of them switched off, noConverters is still 0
    // and the filter offers text files and all files.
    any = !entries_.empty();
    for (const ConverterEntry& e : entries_) {
      if (!e.enabled) continue;
      std::u16string patterns;
      for (const std::u16string& ext : SplitConverterList(e.info[ConverterEntry::kExtensions])) {
        if (!patterns.empty()) patterns += u"; ";
        patterns += u"*." + ext;
      }
      // A converter named "Docs" for "doc;rtf" adds "Docs (*.doc; *.rtf)|*.doc; *.rtf|": a label,
      // then its pattern, each closed by '|'. The double '|' at the end of the whole filter closes
      // the list.
      converterPart += e.info[ConverterEntry::kName] + u" (" + patterns + u")|" + patterns + u"|";
      if (!patterns.empty()) {
        if (!allPatterns.empty()) allPatterns += u"; ";
        allPatterns += patterns;
      }
    }
  }
  if (any) {
    // The reader opens text files itself: they are documents too, with an
    // entry of their own (unless a converter already lists them).
    const std::u16string text = u"*." + std::u16string(kTextFileExtension);
    if (!ContainsPattern(allPatterns, text)) {
      allPatterns += (allPatterns.empty() ? u"" : u"; ") + text;
      converterPart += SourcesString(kStrTextFiles, u"Text files") + u" (" + text + u")|" + text + u"|";
    }
    out = allDocuments + u" (" + allPatterns + u")|" + allPatterns + u"|" + converterPart + allFiles +
          u" (*.*)|*.*||";
    if (noConverters) *noConverters = 0;
  } else {
    out = allDocuments + u" (*.txt)|*.txt|" + allFiles + u" (*.*)|*.*||";
    if (noConverters) *noConverters = 1;
  }
}

int CConverterManager::GetCount() {
  std::lock_guard<std::mutex> hold(listLock_);
  return int(entries_.size());
}

bool CConverterManager::GetEntry(int index, ConverterEntry* out) {
  std::lock_guard<std::mutex> hold(listLock_);
  // The entry is copied out under the lock, so the caller can read it after the list has changed.
  // An index out of range or a null target gives false.
  if (index < 0 || index >= int(entries_.size()) || !out) return false;
  *out = entries_[index];
  return true;
}

void CConverterManager::SaveSettings(bool deleteLocks) {
  // Without a settings element there is nowhere to write, and the entries keep their locks even
  // when deleteLocks is set.
  if (!converters_.IsValid()) return;
  // The elements are rebuilt from the list, so converters that are no longer in it disappear from
  // the settings.
  converters_.Clear();
  std::lock_guard<std::mutex> hold(listLock_);
  for (ConverterEntry& e : entries_) {
    const XmlConfigElement child = FindConverterSettings(e.file);
    child.SetInt(kAttrOn, e.enabled);
    child.SetString(kAttrFile, e.file);
    // This gives up only the list's share of the mutex. A running conversion holds its own shared
    // pointer, so the mutex it has locked lives on.
    if (deleteLocks) e.lock.reset();
    if (e.kind == kConverterCommand) {
      child.SetString(kAttrExt, e.info[ConverterEntry::kExtensions]);
      child.SetString(kAttrCmdLine, e.commandLine);
    }
  }
}

// The copies share their mutexes with the list. Entries that come back through Assign therefore
// still exclude a conversion that began before the edit.
void CConverterManager::CopyTo(std::vector<ConverterEntry>& working) {
  std::lock_guard<std::mutex> hold(listLock_);
  working = entries_;
}

void CConverterManager::Assign(const std::vector<ConverterEntry>& working) {
  std::lock_guard<std::mutex> hold(listLock_);
  entries_ = working;
  // Entries created in the working copy may come without a mutex and get one here.
  for (ConverterEntry& e : entries_)
    if (!e.lock) e.lock = std::make_shared<std::mutex>();
}

plat::HWND CConverterManager::ProgressWindowOfThisThread() {
  std::lock_guard<std::mutex> hold(threadMapLock_);
  auto it = progressWindows_.find(plat::CurrentThreadId());
  return it == progressWindows_.end() ? nullptr : it->second;
}

ConverterResult CConverterManager::ConvertFile(const std::u16string& source, std::u16string* outPath,
                                               bool asText, plat::HWND progressWindow,
                                               plat::HWND callbackWindow) {
  // The flag comes from Init, so ConvertFile works only after an Init that found converters.
  if (disabled_) return CONV_ERR_NO_CONVERTER;
  if (source.empty() || !ReadableFile(plat::ToNativePath(source))) return CONV_ERR_INPUT;
  std::u16string extension = kAsTextExtension;
  // With asText the file's own extension is ignored and the converter registered for "txt" is
  // looked up.
  if (!asText) {
    const std::string ext = plat::Extension(plat::ToNativePath(source));
    // The extension includes its dot, so a size below 2 means that there is none or only the dot.
    if (ext.size() < 2) return CONV_ERR_UNSUPPORTED;
    extension = plat::FromNativePath(ext.substr(1));
  }
  ConverterEntry entry;
  bool found = false;
  {
    std::lock_guard<std::mutex> hold(listLock_);
    for (const ConverterEntry& e : entries_) {
      if (!e.enabled) continue;
      // Extensions compare ignoring case: "LETTER.DOC" is a Word document
      // as "letter.doc" is (and ".TXT" is text to the loader).
      for (const std::u16string& ext : SplitConverterList(e.info[ConverterEntry::kExtensions]))
        if (plat::EqualsNoCaseAscii(ext, extension)) found = true;
      if (found) {
        // Working on a copy lets the list lock go before the conversion, which may take long, and
        // the list can be changed meanwhile.
        entry = e;
        break;
      }
    }
  }
  if (!found) return CONV_ERR_UNSUPPORTED;
  // A list entry the options page added last may have no lock yet.
  std::shared_ptr<std::mutex> lock = entry.lock ? entry.lock : std::make_shared<std::mutex>();
  // Held to the end of the method, so one converter handles one file at a time while different
  // converters can work in parallel.
  std::lock_guard<std::mutex> run(*lock);
  CTempFileName temp(kConversionPrefix);
  if (!temp.IsValid()) return CONV_ERR_OUTPUT;
  {
    std::lock_guard<std::mutex> hold(threadMapLock_);
    // The callback receives a number and no context, so the window is found through the id of the
    // converting thread. It has to be registered before the converter starts and is removed once
    // it returns.
    progressWindows_[plat::CurrentThreadId()] = callbackWindow;
  }
  ConverterResult result;
  if (entry.kind == kConverterModule)
    result = RunModuleConverter(entry, source, temp.GetPath(), progressWindow);
  else if (entry.kind == kConverterCommand)
    result = RunCommandConverter(entry, source, temp.GetPath());
  else
    result = CONV_ERR_NO_CONVERTER;
  {
    std::lock_guard<std::mutex> hold(threadMapLock_);
    progressWindows_.erase(plat::CurrentThreadId());
  }
  // CONV_READ_ONLY counts as success here: its output is kept and its path handed over.
  if (result >= 0 || result == CONV_READ_ONLY) {
    if (outPath) *outPath = plat::FromNativePath(temp.GetPath());
  } else {
    // Nobody will read the output of a failed conversion.
    unlink(temp.GetPath().c_str());
  }
  return result;
}

ConverterResult CConverterManager::RunModuleConverter(const ConverterEntry& entry,
                                                      const std::u16string& source,
                                                      const std::string& destination,
                                                      plat::HWND progressWindow) {
  std::string error;
  // The list holds only the path of a module, so it is loaded for each conversion and stays loaded
  // until convert has returned.
  auto module = plat::Module::Open(plat::ToNativePath(entry.file), &error);
  if (!module) {
    plat::LogWarning(kConvertersLog, "cannot load %s: %s", plat::U16ToUtf8(entry.file).c_str(),
                     error.c_str());
    return CONV_ERR_NO_CONVERTER;
  }
  auto convert = module->Function<ConverterConvertFn>(CONVERTER_CONVERT_EXPORT);
  auto getInfo = module->Function<ConverterGetInfoFn>(CONVERTER_GETINFO_EXPORT);
  if (!convert || !getInfo) return CONV_ERR_NO_CONVERTER;
  // A module without this export converts all the same, only without progress reports. The pointer
  // is set before convert runs so that the first report already gets through.
  if (auto* slot = module->Data<ProgressFn>(kProgressExport)) {
    *slot = &ConverterProgressCallback;
    if (progressWindow) plat::PostMessage(progressWindow, kMsgConverterProgress, 0, 0);
  }
  const std::u16string out = plat::FromNativePath(destination);
  return convert(source.c_str(), out.c_str(), progressWindow, SourcesUiLanguageId());
}

ConverterResult CConverterManager::RunCommandConverter(const ConverterEntry& entry,
                                                       const std::u16string& source,
                                                       const std::string& destination) {
  std::vector<std::u16string> arguments;
  // A line that lacks either placeholder stops here, before a process is started.
  if (!ExpandCommandLine(entry.commandLine, source, plat::FromNativePath(destination), arguments))
    return CONV_ERR_COMMAND_LINE;
  // The program itself goes first, as argv[0]; the expanded arguments follow in their order.
  std::vector<std::string> argv{plat::ToNativePath(entry.file)};
  // An argument may hold a path: its bytes are passed as they are.
  for (const std::u16string& a : arguments) argv.push_back(plat::U16ToBytesLossless(a));
  std::string error;
  auto process = plat::Process::Start(argv, {}, &error);
  if (!process) {
    plat::LogWarning(kConvertersLog, "command-line converter %s did not start: %s", argv[0].c_str(),
                     error.c_str());
    return CONV_ERR_NO_CONVERTER;
  }
  // Blocks until the program ends, and the converter's lock stays held for that time.
  const int code = process->Wait();
  if (code != 0) {
    // A program that reports failure has not made usable text.
    plat::LogWarning(kConvertersLog, "command-line converter %s ended with code %d", argv[0].c_str(), code);
    return CONV_ERR_UNSUPPORTED;
  }
  // The program does not tell how much text it wrote, so success is plain 0, which ConvertFile
  // accepts like any count.
  return 0;
}

CConverterManager& GetConverterManager() {
  // Built on the first call, and the constructor then clears the leftovers of ended processes.
  static CConverterManager manager;
  return manager;
}

// Has C linkage because modules call it through a plain function pointer. It must run on the
// thread that called ConvertFile; from another thread no window is found and it returns 0.
extern "C" int ConverterProgressCallback(int progress) {
  CConverterManager* manager;
  {
    std::lock_guard<std::mutex> hold(g_progressTargetLock);
    // The pointer is copied and the lock let go before the message is sent, because SendMessage
    // waits for the window to answer. That answer becomes the return value for the module.
    manager = g_progressTarget;
  }
  if (!manager) return 0;
  const plat::HWND window = manager->ProgressWindowOfThisThread();
  return window ? int(plat::SendMessage(window, kMsgConverterProgress, plat::WPARAM(progress), 0)) : 0;
}
