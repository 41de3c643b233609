#include "addins/integration/desktop.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "addins/integration/thunar_actions.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "reader/core/desktop_integration.h"

namespace integr {

namespace {

constexpr char kDefaultGroup[] = "Default Applications";
constexpr char kAddedGroup[] = "Added Associations";
constexpr char kExtensionsKey[] = "X-Lectavo-Extensions";
// The line that marks a SendTo script as ours.
constexpr char kSendToMarker[] = "# Lectavo: opens the files sent to it in the reader";
// The line that marks a file-action script as ours.
constexpr char kActionScriptMarker[] = "# Lectavo: a file action of the reader";
// The manifest's lines for the files made for the file managers.
constexpr char kMadePrefix[] = "made\t";
// The line that marks our desktop entries and KDE service menu as ours.
constexpr char kEntryMark[] = "\nX-Lectavo-Extensions=";

std::string Lower(std::string s) { return plat::AsciiLower(s); }

bool SameExtension(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

bool IsOurEntry(const std::string& id) { return id == kOpenEntryId || id == kConvertEntryId; }

// The type the shared MIME database gives files of `extension`; empty when
// it knows none.
std::string MimeTypeOf(const std::string& extension) {
  gboolean uncertain = FALSE;
  gchar* guessed = g_content_type_guess(("file." + extension).c_str(), nullptr, 0, &uncertain);
  std::string type;
  if (guessed && !g_content_type_is_unknown(guessed)) {
    gchar* mime = g_content_type_get_mime_type(guessed);
    if (mime) type = mime;
    g_free(mime);
  }
  g_free(guessed);
  return type;
}

// The id of the program that opens `type` now; empty when none does.
std::string CurrentDefault(const std::string& type) {
  GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
  if (!app) return {};
  const char* id = g_app_info_get_id(app);
  std::string out = id ? id : "";
  g_object_unref(app);
  return out;
}

// mimeapps.list, edited line by line: only the lines of the keys we change
// are touched, every other byte of the file stays as it was (GLib's key-file
// writer would reformat the user's file): a byte-order mark at its start,
// and the line ends of its lines (a line we write ends as the file's first
// line does, CR LF or LF).
class MimeApps {
 public:
  explicit MimeApps(std::string path) : path_(std::move(path)) {}

  // False when the file exists but cannot be read, or is not a key file (a
  // line outside any group that is neither blank nor a comment, a group line
  // without its "]", bytes that are not UTF-8): it is then never written over.
  bool Load(std::string* error) {
    std::string text;
    std::string why;
    if (!plat::ReadWholeFile(path_, text, 1 << 22, &why)) {
      if (access(path_.c_str(), F_OK) != 0 && errno == ENOENT) return true;
      if (error) *error = why;
      return false;
    }
    gchar* invalid = nullptr;
    if (!g_utf8_validate(text.data(), gssize(text.size()), const_cast<const gchar**>(&invalid))) {
      if (error) *error = path_ + ": not UTF-8 text";
      return false;
    }
    if (text.rfind(kUtf8Mark, 0) == 0) {
      mark_ = kUtf8Mark;
      text.erase(0, mark_.size());
    }
    const size_t firstEnd = text.find('\n');
    if (firstEnd != std::string::npos && firstEnd > 0 && text[firstEnd - 1] == '\r') lineEnd_ = "\r";
    std::istringstream in(text);
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
      const std::string t = Trimmed(line);
      if (!t.empty() && t[0] == '[' && t.back() != ']') {
        if (error) *error = path_ + ": a group line without its \"]\": " + line;
        return false;
      }
      if (!t.empty() && t[0] == '[') inGroup = true;
      if (!inGroup && !t.empty() && t[0] != '#') {
        if (error) *error = path_ + ": a line outside any group: " + line;
        return false;
      }
      lines_.push_back(line);
    }
    endsWithNewline_ = text.empty() || text.back() == '\n';
    return true;
  }

  std::vector<std::string> List(const char* group, const std::string& key) const {
    std::vector<std::string> out;
    const size_t at = Find(group, key);
    if (at == kNone) return out;
    const std::string& line = lines_[at];
    std::istringstream items(line.substr(line.find('=') + 1));
    for (std::string item; std::getline(items, item, ';');)
      if (!Trimmed(item).empty()) out.push_back(Trimmed(item));
    return out;
  }

  void SetList(const char* group, const std::string& key, const std::vector<std::string>& items) {
    changed_ = true;
    const size_t at = Find(group, key);
    std::string value;
    for (const std::string& s : items) value += s + ";";
    if (at != kNone) {
      if (!items.empty()) {
        // The line keeps its own end, and its key and items as the user
        // spelled them: only the items that go or come change.
        std::string& line = lines_[at];
        const bool cr = !line.empty() && line.back() == '\r';
        const size_t eq = line.find('=');
        line = line.substr(0, eq + 1) + EditedValue(line.substr(eq + 1, line.size() - eq - 1 - cr), items) +
               (cr ? "\r" : "");
        return;
      }
      lines_.erase(lines_.begin() + long(at));
      DropEmptyGroup(group);
      return;
    }
    if (items.empty()) return;
    // A new key goes after the last line of its group that is not blank; a
    // new group at the end of the file.
    size_t groupAt = kNone;
    for (size_t i = 0; i < lines_.size(); ++i)
      if (Trimmed(lines_[i]) == "[" + std::string(group) + "]") groupAt = i;
    if (groupAt == kNone) {
      if (!lines_.empty() && !Trimmed(lines_.back()).empty()) lines_.push_back(lineEnd_);
      lines_.push_back("[" + std::string(group) + "]" + lineEnd_);
      lines_.push_back(key + "=" + value + lineEnd_);
      return;
    }
    size_t last = groupAt;
    for (size_t i = groupAt + 1; i < lines_.size() && Trimmed(lines_[i]).rfind('[', 0) != 0; ++i)
      if (!Trimmed(lines_[i]).empty()) last = i;
    lines_.insert(lines_.begin() + long(last + 1), key + "=" + value + lineEnd_);
  }

  bool Save(std::string* error) {
    if (!changed_) return true;
    std::string text = mark_;
    for (size_t i = 0; i < lines_.size(); ++i)
      text += lines_[i] + (i + 1 < lines_.size() || endsWithNewline_ ? "\n" : "");
    // Nothing left (the file held only what we had added): no file.
    if (text.find_first_not_of(" \t\r\n", mark_.size()) == std::string::npos)
      return unlink(path_.c_str()) == 0 || errno == ENOENT;
    return plat::MakeDirs(plat::DirName(path_), 0700, error) && plat::WriteFileAtomic(path_, text, error);
  }

 private:
  static constexpr size_t kNone = size_t(-1);
  static std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
  }
  // A list value with `items` in it, written over `value` as the user
  // wrote it: the items that stay keep their bytes (blanks, empty items
  // between them), the ones that go are taken out with their ";", and new
  // ones come at the end, after a ";" of their own or followed by one as
  // the value ends (with a ";" after its last item, or without).
  static std::string EditedValue(const std::string& value, const std::vector<std::string>& items) {
    std::vector<std::string> parts;
    std::istringstream in(value);
    if (!Trimmed(value).empty())
      for (std::string part; std::getline(in, part, ';');) parts.push_back(part);
    const size_t lastSemicolon = value.find_last_of(';');
    const bool closed = parts.empty() || (lastSemicolon != std::string::npos &&
                                          Trimmed(value.substr(lastSemicolon + 1)).empty());
    // Blanks after the last ";" of a closed value stay after it.
    std::string tail;
    if (!parts.empty() && closed) {
      tail = value.substr(lastSemicolon + 1);
      if (!tail.empty()) parts.pop_back();
    }
    std::vector<std::string> kept, present;
    for (const std::string& part : parts) {
      const std::string item = Trimmed(part);
      if (!item.empty() && std::find(items.begin(), items.end(), item) == items.end()) continue;
      kept.push_back(part);
      if (!item.empty()) present.push_back(item);
    }
    for (const std::string& item : items)
      if (std::find(present.begin(), present.end(), item) == present.end()) kept.push_back(item);
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) out += (i ? ";" : "") + kept[i];
    return closed ? out + ";" + tail : out;
  }
  // A group left with no line but blank ones goes, with the blank line
  // that set it apart (as a group is added).
  void DropEmptyGroup(const char* group) {
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (Trimmed(lines_[i]) != "[" + std::string(group) + "]") continue;
      size_t end = i + 1;
      while (end < lines_.size() && Trimmed(lines_[end]).empty()) ++end;
      if (end < lines_.size() && Trimmed(lines_[end])[0] != '[') continue;
      size_t begin = i;
      if (begin > 0 && Trimmed(lines_[begin - 1]).empty()) --begin;
      // Blank lines after it that separated it from the next group stay one.
      if (end < lines_.size() && end > i + 1) --end;
      lines_.erase(lines_.begin() + long(begin), lines_.begin() + long(end));
      return;
    }
  }
  // The line of `key` in `group` (the last group of that name wins, as the
  // last value does for GLib).
  size_t Find(const char* group, const std::string& key) const {
    size_t found = kNone;
    bool inGroup = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const std::string t = Trimmed(lines_[i]);
      if (!t.empty() && t[0] == '[') {
        inGroup = t == "[" + std::string(group) + "]";
        continue;
      }
      const size_t eq = t.find('=');
      if (inGroup && eq != std::string::npos && Trimmed(t.substr(0, eq)) == key) found = i;
    }
    return found;
  }

  static constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

  std::string path_;
  std::vector<std::string> lines_;  // without their "\n" (a CR stays)
  std::string mark_;                // the byte-order mark the file began with
  std::string lineEnd_;             // "\r" when the file's lines end in CR LF
  bool endsWithNewline_ = true;
  bool changed_ = false;
};

std::string JoinList(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += s + ";";
  return out;
}

bool RunWaited(const std::vector<std::string>& argv, std::string* error) {
  auto process = plat::Process::Start(argv, {}, error);
  if (!process) return false;
  const int code = process->Wait();
  if (code != 0 && error) *error = argv[0] + " ended with code " + std::to_string(code);
  return code == 0;
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The reader's switches of the two file actions. Every way into the reader
// that the tool writes ends them with "--" before the files: a file manager
// hands over names relative to the folder, and one named "-u" or "-r" must
// never become a switch.
const char* ActionSwitches(bool convert) { return convert ? "-l -x --" : "-l --"; }

// A script that starts the reader with the files it is given.
std::string ReaderScript(const char* marker, const std::string& reader, bool convert) {
  return std::string("#!/bin/sh\n") + marker + "\nexec " + ShellQuote(reader) + " " +
         ActionSwitches(convert) + " \"$@\"\n";
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What stands at the name of a file of ours: nothing, a file the tool made
// (a regular file, no link, holding the mark the tool always writes into
// it), or something of the user's, which is never written over, removed or
// given another mode.
enum class Place { Free, Ours, Users };

Place PlaceOf(const std::string& path, const std::string& mark) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Place::Free : Place::Users;
  if (!S_ISREG(st.st_mode)) return Place::Users;
  std::string text;
  return plat::ReadWholeFile(path, text, 1 << 16) && text.find(mark) != std::string::npos ? Place::Ours
                                                                                          : Place::Users;
}

// What the user is told of a name that is not ours. When something other
// than a folder stands where one of its folders should be, that is what is
// in the way, and it is named.
std::string NotOurs(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 && errno == ENOTDIR) {
    for (std::string dir = plat::DirName(path); dir != "/" && dir != "."; dir = plat::DirName(dir))
      if (stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return dir + " is not a folder: left as it is.";
  }
  return path + " is not ours: left as it is.";
}

// Writes a file of ours with `mode`: the files for the desktop are read by
// other programs (of other users too, in shared folders), scripts and KDE's
// service menus must be executable. A file of the user's at the name stays.
bool WriteOwnFile(const std::string& path, const std::string& mark, const std::string& text, unsigned mode,
                  std::string* error) {
  if (PlaceOf(path, mark) == Place::Users) {
    if (error) *error = NotOurs(path);
    return false;
  }
  return plat::MakeDirs(plat::DirName(path), 0755, error) && plat::ReplaceFileAtomic(path, text, mode, error);
}

// Removes a file of ours; one of the user's at the name stays and `said`
// receives why. False when a file of ours could not be removed.
bool RemoveOwnFile(const std::string& path, const std::string& mark, std::string* said) {
  switch (PlaceOf(path, mark)) {
    case Place::Free:
      return true;
    case Place::Users:
      if (said) *said = NotOurs(path);
      return true;
    case Place::Ours:
      break;
  }
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  if (said) *said = path + ": " + std::strerror(errno);
  return false;
}

// The files update-mime-database makes from the packages of a MIME folder.
constexpr const char* kMimeDatabaseFiles[] = {"XMLnamespaces", "aliases",   "generic-icons", "globs",
                                              "globs2",        "icons",     "magic",         "mime.cache",
                                              "subclasses",    "treemagic", "types",         "version"};

// A MIME folder whose packages are all gone (the last of them ours) keeps
// only a database that knows no type: its files go, with the folders of
// media types that its updater left empty. The folders themselves stay, as
// the other folders the tool made for its files do.
void RemoveEmptyMimeDatabase(const std::string& mime) {
  std::error_code ec;
  if (!std::filesystem::is_empty(plat::JoinPath(mime, "packages"), ec) || ec) return;
  for (const char* name : kMimeDatabaseFiles) unlink(plat::JoinPath(mime, name).c_str());
  for (const auto& entry : std::filesystem::directory_iterator(mime, ec))
    if (entry.path().filename() != "packages" && entry.is_directory(ec) && !entry.is_symlink(ec))
      rmdir(entry.path().c_str());  // only when empty
}

// A menu text as a file name: no folder separators, not hidden.
std::string ScriptName(const std::string& text) {
  std::string name = text;
  std::replace(name.begin(), name.end(), '/', '-');
  while (!name.empty() && name[0] == '.') name.erase(0, 1);
  return name.empty() ? "Lectavo action" : name;
}

}  // namespace

DesktopTargets::DesktopTargets(Installation installation, ToolTexts texts, bool systemScope, std::FILE* out)
    : installation_(std::move(installation)),
      texts_(std::move(texts)),
      systemScope_(systemScope),
      out_(out) {}

std::string DesktopTargets::ApplicationsDir() {
  return plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::LocalData), "applications");
}
std::string DesktopTargets::MimeAppsPath() {
  return plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::AppData), "mimeapps.list");
}
std::string DesktopTargets::ManifestPath() {
  return plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::LocalData),
                        "lectavo/desktop-integration.list");
}
std::string DesktopTargets::MimePackagePath(const std::string& extension) {
  return plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::LocalData),
                        "mime/packages/lectavo-" + Lower(extension) + ".xml");
}
std::vector<std::string> DesktopTargets::SendToDirs() {
  const std::string data = plat::GetKnownFolder(plat::KnownFolder::LocalData);
  return {plat::JoinPath(data, "nautilus/scripts"), plat::JoinPath(data, "nemo/scripts"),
          plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::AppData), "caja/scripts")};
}
std::string DesktopTargets::ServiceMenuPath() {
  return plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::LocalData),
                        std::string("kio/servicemenus/") + kServiceMenuName);
}
std::string DesktopTargets::ThunarActionsPath() {
  return plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::AppData), "Thunar/uca.xml");
}
std::vector<std::string> DesktopTargets::ActionScriptDirs() {
  const std::vector<std::string> all = SendToDirs();
  return {all[0], all[1]};
}
std::vector<std::string> DesktopTargets::ReadMadeFiles() {
  std::vector<std::string> made;
  std::string text;
  if (!plat::ReadWholeFile(ManifestPath(), text, 1 << 20)) return made;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(kMadePrefix, 0) == 0 && line.size() > std::strlen(kMadePrefix))
      made.push_back(line.substr(std::strlen(kMadePrefix)));
  return made;
}
std::vector<ManifestRow> DesktopTargets::ReadManifest() {
  std::vector<ManifestRow> rows;
  std::string text;
  if (!plat::ReadWholeFile(ManifestPath(), text, 1 << 20)) return rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    if (f.size() != 5 || f[0].empty() || f[1].empty()) continue;
    rows.push_back({f[0], f[1], f[2] == "1", f[3], f[4] == "1"});
  }
  return rows;
}

void DesktopTargets::Say(const std::string& line) {
  if (out_) std::fprintf(out_, "%s\n", line.c_str());
}

bool DesktopTargets::Install(Target target, const std::vector<std::string>& extensions) {
  switch (target) {
    case kShellVerbs:
      return InstallVerbs(extensions);
    case kSendTo:
      return InstallSendTo();
    case kFirefox:
    case kThunderbird:
      return InstallMozilla(target == kFirefox);
    default:
      break;
  }
  static const char* const kNames[kTargetCount] = {
      "", "Internet Explorer", "", "", "", "Outlook Express", "Microsoft Outlook", "Microsoft Word"};
  Say(std::string(kNames[target]) + " is not available on this system: nothing changed.");
  return true;
}

bool DesktopTargets::Uninstall(Target target, const std::vector<std::string>& extensions) {
  switch (target) {
    case kShellVerbs:
      return UninstallVerbs(extensions);
    case kSendTo:
      return UninstallSendTo();
    case kFirefox:
    case kThunderbird:
      return UninstallMozilla(target == kFirefox);
    default:
      return Install(target, extensions);  // says the same line
  }
}

namespace {

// Runs of the tool side by side take turns at the user's file actions: the
// lock (an flock on the manifest's folder, released by the kernel however
// the run ends) is held from reading the manifest and mimeapps.list until
// both are written back, so no run's change is lost under another's.
class StateLock {
 public:
  explicit StateLock(std::string* error) {
    const std::string folder = plat::DirName(DesktopTargets::ManifestPath());
    if (!plat::MakeDirs(folder, 0700, error)) return;
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      close(fd_);
      fd_ = -1;
    }
    if (fd_ < 0 && error) *error = folder + ": " + std::strerror(errno);
  }
  ~StateLock() {
    if (fd_ >= 0) close(fd_);
  }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string MimePackage(const ManifestRow& row) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"" +
         row.mimeType + "\">\n    <comment>" + row.extension + " document</comment>\n    <glob pattern=\"*." +
         Lower(row.extension) + "\"/>\n  </mime-type>\n</mime-info>\n";
}

// Puts into mimeapps.list (in memory) what `row` records: the default it
// pinned, while the type has none, and our entries among the type's added
// associations. Run again over a recorded row, it completes what a run that
// stopped part way left undone and changes nothing else.
void ApplyRow(MimeApps& mimeApps, const ManifestRow& row) {
  if (!row.pinned.empty() && mimeApps.List(kDefaultGroup, row.mimeType).empty())
    mimeApps.SetList(kDefaultGroup, row.mimeType, {row.pinned});
  if (!row.associated) return;
  std::vector<std::string> added = mimeApps.List(kAddedGroup, row.mimeType);
  bool missing = false;
  for (const char* id : {kOpenEntryId, kConvertEntryId}) {
    if (std::find(added.begin(), added.end(), id) != added.end()) continue;
    added.push_back(id);
    missing = true;
  }
  if (missing) mimeApps.SetList(kAddedGroup, row.mimeType, added);
}

}  // namespace

std::string DesktopTargets::EntryPath(bool convert) {
  return plat::JoinPath(ApplicationsDir(), convert ? kConvertEntryId : kOpenEntryId);
}

std::string DesktopTargets::ActionScriptPath(const std::string& dir, bool convert) const {
  return plat::JoinPath(dir, ScriptName(plat::U16ToUtf8(convert ? texts_.convertVerb : texts_.openVerb)));
}

std::vector<std::string> DesktopTargets::FilesForManagers() const {
  std::vector<std::string> files;
  if (PlaceOf(ServiceMenuPath(), kEntryMark) != Place::Users) files.push_back(ServiceMenuPath());
  for (const std::string& dir : ActionScriptDirs())
    for (bool convert : {false, true})
      if (IsDir(dir) && PlaceOf(ActionScriptPath(dir, convert), kActionScriptMarker) != Place::Users)
        files.push_back(ActionScriptPath(dir, convert));
  if (access(ThunarActionsPath().c_str(), F_OK) != 0) files.push_back(ThunarActionsPath());
  return files;
}

bool DesktopTargets::WriteManifest(const std::vector<ManifestRow>& rows,
                                   const std::vector<std::string>& made) {
  std::string error;
  if (rows.empty() && made.empty()) {
    if (unlink(ManifestPath().c_str()) == 0 || errno == ENOENT) return true;
    Say(ManifestPath() + ": " + std::strerror(errno));
    return false;
  }
  std::string manifest;
  for (const ManifestRow& r : rows)
    manifest += r.extension + "\t" + r.mimeType + "\t" + (r.madeType ? "1" : "0") + "\t" + r.pinned + "\t" +
                (r.associated ? "1" : "0") + "\n";
  for (const std::string& path : made) manifest += kMadePrefix + path + "\n";
  if (plat::MakeDirs(plat::DirName(ManifestPath()), 0700, &error) &&
      plat::ReplaceFileAtomic(ManifestPath(), manifest, 0600, &error))
    return true;
  Say(error);
  return false;
}

bool DesktopTargets::WriteEntries(const std::vector<ManifestRow>& rows) {
  std::vector<std::string> types, extensions;
  for (const ManifestRow& r : rows) {
    if (std::find(types.begin(), types.end(), r.mimeType) == types.end()) types.push_back(r.mimeType);
    extensions.push_back(r.extension);
  }
  std::string list;
  for (const std::string& e : extensions) list += (list.empty() ? "" : ";") + e;
  std::vector<std::string> made = ReadMadeFiles();
  bool ok = UpdateFileManagers(rows, types, list, made);
  for (bool convert : {false, true}) {
    std::string said;
    if (rows.empty()) {
      ok = RemoveOwnFile(EntryPath(convert), kEntryMark, &said) && ok;
    } else {
      const std::string entry =
          "[Desktop Entry]\nType=Application\nName=" +
          DesktopEntryValue(plat::U16ToUtf8(convert ? texts_.convertVerb : texts_.openVerb)) +
          "\nExec=" + ExecLine(convert) + "\nNoDisplay=true\nMimeType=" + JoinList(types) + "\n" +
          kExtensionsKey + "=" + list + "\n";
      ok = WriteOwnFile(EntryPath(convert), kEntryMark, entry, 0644, &said) && ok;
    }
    if (!said.empty()) Say(said);
  }
  // A file the tool could not take back stays recorded.
  return WriteManifest(rows, made) && ok;
}

std::string DesktopTargets::ExecLine(bool convert) const {
  // %F: the files selected together go to one reader, which opens them all.
  return DesktopExecProgram(installation_.readerPath) + " " + ActionSwitches(convert) + " %F";
}

bool DesktopTargets::UpdateFileManagers(const std::vector<ManifestRow>& rows,
                                        const std::vector<std::string>& types, const std::string& extensions,
                                        std::vector<std::string>& made) {
  bool ok = true;
  std::vector<std::string> now;
  auto fail = [&](const std::string& what) {
    Say(what);
    ok = false;
  };
  const std::string openText = plat::U16ToUtf8(texts_.openVerb);
  const std::string convertText = plat::U16ToUtf8(texts_.convertVerb);
  std::string patterns;
  for (const ManifestRow& r : rows) patterns += (patterns.empty() ? "*." : ";*.") + Lower(r.extension);
  std::string error;

  // KDE: one service menu of ours for all the types, executable as KDE asks
  // of the menus in a user's folder.
  if (!rows.empty()) {
    const std::string menu = "[Desktop Entry]\nType=Service\nName=Lectavo\nMimeType=" + JoinList(types) +
                             "\nActions=open;convert;\n" + kExtensionsKey + "=" + extensions +
                             "\n\n[Desktop Action open]\nName=" + DesktopEntryValue(openText) +
                             "\nExec=" + ExecLine(false) +
                             "\n\n[Desktop Action convert]\nName=" + DesktopEntryValue(convertText) +
                             "\nExec=" + ExecLine(true) + "\n";
    if (WriteOwnFile(ServiceMenuPath(), kEntryMark, menu, 0755, &error))
      now.push_back(ServiceMenuPath());
    else
      fail(error);
  }

  // Nautilus and Nemo: a script for each action in the folders that exist.
  for (const std::string& dir : ActionScriptDirs()) {
    if (rows.empty() || !IsDir(dir)) continue;
    for (bool convert : {false, true}) {
      const std::string path = ActionScriptPath(dir, convert);
      if (WriteOwnFile(path, kActionScriptMarker,
                       ReaderScript(kActionScriptMarker, installation_.readerPath, convert), 0755, &error))
        now.push_back(path);
      else
        fail(error);
    }
  }
  // Thunar: our two custom actions in the user's actions file, made when
  // there is none.
  const std::string uca = ThunarActionsPath();
  const bool ucaMade = std::find(made.begin(), made.end(), uca) != made.end();
  std::string text;
  const bool ucaExists = access(uca.c_str(), F_OK) == 0;
  if (ucaExists && !plat::ReadWholeFile(uca, text, 1 << 22, &error)) {
    fail("Thunar's custom actions were not changed: " + error);
    if (ucaMade) now.push_back(uca);
  } else if (ucaExists || !rows.empty()) {
    std::vector<ThunarAction> wanted;
    if (!rows.empty()) {
      // Thunar puts each path in quotes itself and reads "%%" as "%".
      std::string reader = ShellQuote(installation_.readerPath);
      for (size_t at = 0; (at = reader.find('%', at)) != std::string::npos; at += 2) reader.insert(at, "%");
      wanted = {{kThunarOpenId, openText, reader + " " + ActionSwitches(false) + " %F", patterns},
                {kThunarConvertId, convertText, reader + " " + ActionSwitches(true) + " %F", patterns}};
    }
    std::string edited = text;
    size_t left = 0;
    std::vector<std::string> taken;
    const std::vector<OwnThunarAction> ours = {
        {kThunarOpenId, std::string(" ") + ActionSwitches(false) + " %F"},
        {kThunarConvertId, std::string(" ") + ActionSwitches(true) + " %F"}};
    const bool edits = EditThunarActions(edited, wanted, ours, &left, &taken, &error);
    for (const std::string& id : taken)
      fail("Thunar's custom action " + id + " in " + uca + " is not ours: left as it is.");
    if (!edits) {
      fail("Thunar's custom actions were not changed: " + uca + ": " + error);
      if (ucaMade) now.push_back(uca);
    } else if (left == 0 && ucaMade) {
      if (unlink(uca.c_str()) != 0 && errno != ENOENT) fail(uca + ": " + std::strerror(errno));
    } else {
      const bool written = edited == text || (plat::MakeDirs(plat::DirName(uca), 0700, &error) &&
                                              plat::WriteFileAtomic(uca, edited, &error));
      if (!written) fail(error);
      if (ucaMade || (!ucaExists && written)) now.push_back(uca);
    }
  }

  // What was made before and is not wanted now goes, when it is still ours.
  for (const std::string& path : made) {
    if (path == uca || std::find(now.begin(), now.end(), path) != now.end()) continue;
    const bool script = PlaceOf(path, kActionScriptMarker) == Place::Ours;
    if (!script && PlaceOf(path, kEntryMark) != Place::Ours) continue;
    std::string said;
    if (!RemoveOwnFile(path, script ? kActionScriptMarker : kEntryMark, &said)) {
      fail(said);
      now.push_back(path);
    }
  }
  made = now;
  return ok;
}

bool DesktopTargets::InstallVerbs(const std::vector<std::string>& extensions) {
  if (installation_.readerPath.empty()) {
    Say("The file actions were not added: the reader's program is not recorded (start the reader once).");
    return false;
  }
  std::string error;
  StateLock lock(&error);
  if (!lock.held()) {
    Say("The file actions were not added: " + error);
    return false;
  }
  // The associations name our entries: with a file of the user's at either
  // name they would name the user's file, so nothing is added.
  for (bool convert : {false, true}) {
    if (PlaceOf(EntryPath(convert), kEntryMark) == Place::Users) {
      Say("The file actions were not added: " + NotOurs(EntryPath(convert)));
      return false;
    }
  }
  MimeApps mimeApps(MimeAppsPath());
  if (!mimeApps.Load(&error)) {
    Say("The file actions were not added: " + error);
    return false;
  }
  std::vector<ManifestRow> rows = ReadManifest();
  for (const std::string& extension : extensions) {
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const ManifestRow& r) { return SameExtension(r.extension, extension); });
    if (it != rows.end()) {
      ApplyRow(mimeApps, *it);
      continue;
    }
    ManifestRow row;
    row.extension = extension;
    row.mimeType = MimeTypeOf(extension);
    if (row.mimeType.empty()) {
      row.mimeType = kOwnMimePrefix + Lower(extension);
      row.madeType = true;
    }
    const bool shared = std::any_of(rows.begin(), rows.end(),
                                    [&](const ManifestRow& r) { return r.mimeType == row.mimeType; });
    if (!shared) {
      // Pinning first: an added association may otherwise become the default.
      if (mimeApps.List(kDefaultGroup, row.mimeType).empty() && !row.madeType) {
        const std::string current = CurrentDefault(row.mimeType);
        if (!current.empty() && !IsOurEntry(current)) row.pinned = current;
      }
      const std::vector<std::string> added = mimeApps.List(kAddedGroup, row.mimeType);
      for (const char* id : {kOpenEntryId, kConvertEntryId})
        if (std::find(added.begin(), added.end(), id) == added.end()) row.associated = true;
      ApplyRow(mimeApps, row);
    }
    rows.push_back(row);
  }
  // Every change is recorded before it is made: a run that stops part way
  // leaves a manifest from which the removal takes back all it did, and
  // installing again completes it.
  std::vector<std::string> made = ReadMadeFiles();
  for (const std::string& path : FilesForManagers())
    if (std::find(made.begin(), made.end(), path) == made.end()) made.push_back(path);
  if (!WriteManifest(rows, made)) return false;
  bool ok = true, newTypes = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool requested = std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) {
      return SameExtension(e, rows[i].extension);
    });
    if (!rows[i].madeType || !requested) continue;
    std::string said, present;
    const std::string package = MimePackage(rows[i]);
    if (plat::ReadWholeFile(MimePackagePath(rows[i].extension), present, 1 << 16) && present == package)
      continue;
    if (WriteOwnFile(MimePackagePath(rows[i].extension), kOwnMimePrefix, package, 0644, &said)) {
      newTypes = true;
    } else {
      Say(said);
      ok = false;
    }
  }
  if (!mimeApps.Save(&error)) {
    Say(error);
    return false;
  }
  if (!WriteEntries(rows)) ok = false;
  if (newTypes && !RunWaited({"update-mime-database",
                              plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::LocalData), "mime")},
                             &error)) {
    Say("The new file types are not known yet: " + error);
    return false;
  }
  return ok;
}

bool DesktopTargets::UninstallVerbs(const std::vector<std::string>& extensions) {
  // Nothing was ever recorded: nothing to take back (and no folder to make
  // for the lock).
  if (access(ManifestPath().c_str(), F_OK) != 0 && errno == ENOENT) return true;
  std::string error;
  StateLock lock(&error);
  if (!lock.held()) {
    Say("The file actions were not removed: " + error);
    return false;
  }
  MimeApps mimeApps(MimeAppsPath());
  if (!mimeApps.Load(&error)) {
    Say("The file actions were not removed: " + error);
    return false;
  }
  std::vector<ManifestRow> rows = ReadManifest();
  bool removedTypes = false, any = false, ok = true;
  for (const std::string& extension : extensions) {
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const ManifestRow& r) { return SameExtension(r.extension, extension); });
    if (it == rows.end()) continue;
    const ManifestRow row = *it;
    rows.erase(it);
    any = true;
    auto other = std::find_if(rows.begin(), rows.end(),
                              [&](const ManifestRow& r) { return r.mimeType == row.mimeType; });
    if (other != rows.end()) {
      // The type still serves another extension of ours: what was done for
      // the type now belongs to that one.
      if (other->pinned.empty()) other->pinned = row.pinned;
      other->associated = other->associated || row.associated;
    } else {
      if (row.associated) {
        std::vector<std::string> added = mimeApps.List(kAddedGroup, row.mimeType);
        added.erase(std::remove_if(added.begin(), added.end(), IsOurEntry), added.end());
        mimeApps.SetList(kAddedGroup, row.mimeType, added);
      }
      // The pin goes only while it still names what we pinned: a default the
      // user chose since stays.
      if (!row.pinned.empty() &&
          mimeApps.List(kDefaultGroup, row.mimeType) == std::vector<std::string>{row.pinned})
        mimeApps.SetList(kDefaultGroup, row.mimeType, {});
    }
    if (row.madeType) {
      std::string said;
      ok = RemoveOwnFile(MimePackagePath(row.extension), kOwnMimePrefix, &said) && ok;
      if (!said.empty()) Say(said);
      removedTypes = true;
    }
  }
  if (!any) return true;
  if (!mimeApps.Save(&error)) {
    Say(error);
    return false;
  }
  if (!WriteEntries(rows)) return false;
  const std::string mime = plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::LocalData), "mime");
  if (removedTypes && !RunWaited({"update-mime-database", mime}, &error)) {
    Say("The removed file types are still known: " + error);
    return false;
  }
  if (removedTypes) RemoveEmptyMimeDatabase(mime);
  return ok;
}

bool DesktopTargets::InstallSendTo() {
  if (installation_.readerPath.empty()) {
    Say("The SendTo entry was not added: the reader's program is not recorded (start the reader once).");
    return false;
  }
  std::vector<std::string> dirs;
  for (const std::string& d : SendToDirs())
    if (IsDir(d)) dirs.push_back(d);
  // Without any file manager's folder, the one of the desktop's own file
  // manager is made.
  if (dirs.empty()) dirs.push_back(SendToDirs()[0]);
  const std::string script = ReaderScript(kSendToMarker, installation_.readerPath, false);
  bool ok = true;
  for (const std::string& d : dirs) {
    std::string error;
    if (!WriteOwnFile(plat::JoinPath(d, kSendToScriptName), kSendToMarker, script, 0755, &error)) {
      Say(error);
      ok = false;
    }
  }
  return ok;
}

bool DesktopTargets::UninstallSendTo() {
  bool ok = true;
  for (const std::string& d : SendToDirs()) {
    std::string said;
    ok = RemoveOwnFile(plat::JoinPath(d, kSendToScriptName), kSendToMarker, &said) && ok;
    if (!said.empty()) Say(said);
  }
  return ok;
}

bool DesktopTargets::InstallMozilla(bool firefox) {
  const char* name = firefox ? "Firefox" : "Thunderbird";
  if (installation_.rootPath.empty()) {
    Say("The Mozilla extension was not added: the reader's folder is not recorded (start the reader once).");
    return false;
  }
  // The pointer file names the extension's folder: none is written to a
  // folder this installation does not have.
  const std::string folder = plat::JoinPath(installation_.rootPath, MozillaExtensionFolder(firefox));
  if (!IsDir(folder)) {
    Say(std::string(name) + " is not available on this system (this installation has no extension for it): " +
        "nothing changed.");
    return true;
  }
  const std::string dir = MozillaExtensionsFolder(firefox, systemScope_);
  if (dir.empty()) {
    Say(std::string("The ") + name + " extension was not added: no home folder is known for the user.");
    return false;
  }
  std::string error;
  if (!WriteOwnFile(plat::JoinPath(dir, kMozillaExtensionId), MozillaExtensionFolder(firefox), folder, 0644,
                    &error)) {
    Say(error);
    return false;
  }
  return true;
}

bool DesktopTargets::UninstallMozilla(bool firefox) {
  const std::string dir = MozillaExtensionsFolder(firefox, systemScope_);
  if (dir.empty()) {
    Say(std::string("The ") + (firefox ? "Firefox" : "Thunderbird") +
        " extension was not removed: no home folder is known for the user.");
    return false;
  }
  std::string said;
  const bool ok =
      RemoveOwnFile(plat::JoinPath(dir, kMozillaExtensionId), MozillaExtensionFolder(firefox), &said);
  if (!said.empty()) Say(said);
  return ok;
}

}  // namespace integr
