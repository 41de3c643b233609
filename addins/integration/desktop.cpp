#include "addins/integration/desktop.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
// The extension folders under the installation.
constexpr char kFirefoxExtensionFolder[] = "integr/kh-ffox";
constexpr char kThunderbirdExtensionFolder[] = "integr/kh-tbird";

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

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
// writer would reformat the user's file).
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
        lines_[at] = key + "=" + value;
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
      if (!lines_.empty() && !Trimmed(lines_.back()).empty()) lines_.push_back("");
      lines_.push_back("[" + std::string(group) + "]");
      lines_.push_back(key + "=" + value);
      return;
    }
    size_t last = groupAt;
    for (size_t i = groupAt + 1; i < lines_.size() && Trimmed(lines_[i]).rfind('[', 0) != 0; ++i)
      if (!Trimmed(lines_[i]).empty()) last = i;
    lines_.insert(lines_.begin() + long(last + 1), key + "=" + value);
  }

  bool Save(std::string* error) {
    if (!changed_) return true;
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i)
      text += lines_[i] + (i + 1 < lines_.size() || endsWithNewline_ ? "\n" : "");
    // Nothing left (the file held only what we had added): no file.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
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

  std::string path_;
  std::vector<std::string> lines_;
  bool endsWithNewline_ = true;
  bool changed_ = false;
};

std::string JoinList(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += s + ";";
  return out;
}

// Our files for the desktop (entries, packages, pointer files) are read by
// other programs, those of other users too when they lie in shared folders.
bool Readable(const std::string& path, std::string* error) {
  if (chmod(path.c_str(), 0644) == 0) return true;
  if (error) *error = path + ": " + std::strerror(errno);
  return false;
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

// A script that starts the reader with the files it is given.
std::string ReaderScript(const char* marker, const std::string& reader, const char* after) {
  return std::string("#!/bin/sh\n") + marker + "\nexec " + ShellQuote(reader) + " -l -o \"$@\"" + after +
         "\n";
}

bool WriteExecutable(const std::string& path, const std::string& text, std::string* error) {
  if (!plat::MakeDirs(plat::DirName(path), 0755, error) || !plat::WriteFileAtomic(path, text, error))
    return false;
  if (chmod(path.c_str(), 0755) == 0) return true;
  if (error) *error = path + ": " + std::strerror(errno);
  return false;
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file the tool made, known by the line it always writes into it.
bool CarriesMark(const std::string& path, const std::string& mark) {
  std::string text;
  return plat::ReadWholeFile(path, text, 1 << 16) && text.find(mark) != std::string::npos;
}

// A file the user made stands where ours would go: it is never written over.
bool OursOrAbsent(const std::string& path, const std::string& mark) {
  return access(path.c_str(), F_OK) != 0 || CarriesMark(path, mark);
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

bool DesktopTargets::WriteEntries(const std::vector<ManifestRow>& rows) {
  std::string error;
  const std::string dir = ApplicationsDir();
  std::vector<std::string> types, extensions;
  for (const ManifestRow& r : rows) {
    if (std::find(types.begin(), types.end(), r.mimeType) == types.end()) types.push_back(r.mimeType);
    extensions.push_back(r.extension);
  }
  std::string list;
  for (const std::string& e : extensions) list += (list.empty() ? "" : ";") + e;
  std::vector<std::string> made = ReadMadeFiles();
  const bool managersOk = UpdateFileManagers(rows, types, list, made);
  if (rows.empty()) {
    for (const char* id : {kOpenEntryId, kConvertEntryId}) unlink(plat::JoinPath(dir, id).c_str());
    // A file the tool could not take back stays recorded.
    if (made.empty()) {
      unlink(ManifestPath().c_str());
      return managersOk;
    }
  }
  if (!rows.empty() && !plat::MakeDirs(dir, 0755, &error)) {
    Say(error);
    return false;
  }
  for (bool convert : {false, true}) {
    if (rows.empty()) break;
    const std::string entry =
        "[Desktop Entry]\nType=Application\nName=" +
        DesktopEntryValue(plat::U16ToUtf8(convert ? texts_.convertVerb : texts_.openVerb)) +
        "\nExec=" + ExecLine(convert) + "\nNoDisplay=true\nMimeType=" + JoinList(types) + "\n" +
        kExtensionsKey + "=" + list + "\n";
    const std::string path = plat::JoinPath(dir, convert ? kConvertEntryId : kOpenEntryId);
    if (!plat::WriteFileAtomic(path, entry, &error) || !Readable(path, &error)) {
      Say(error);
      return false;
    }
  }
  std::string manifest;
  for (const ManifestRow& r : rows)
    manifest += r.extension + "\t" + r.mimeType + "\t" + (r.madeType ? "1" : "0") + "\t" + r.pinned + "\t" +
                (r.associated ? "1" : "0") + "\n";
  for (const std::string& path : made) manifest += kMadePrefix + path + "\n";
  if (!plat::MakeDirs(plat::DirName(ManifestPath()), 0700, &error) ||
      !plat::WriteFileAtomic(ManifestPath(), manifest, &error)) {
    Say(error);
    return false;
  }
  return managersOk;
}

std::string DesktopTargets::ExecLine(bool convert) const {
  return DesktopExecArgument(installation_.readerPath) + (convert ? " -l -o %f -x" : " -l -o %f");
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
    if (!OursOrAbsent(ServiceMenuPath(), std::string("\n") + kExtensionsKey + "="))
      fail(ServiceMenuPath() + " is not ours: left as it is.");
    else if (WriteExecutable(ServiceMenuPath(), menu, &error))
      now.push_back(ServiceMenuPath());
    else
      fail(error);
  }

  // Nautilus and Nemo: a script for each action in the folders that exist.
  for (const std::string& dir : ActionScriptDirs()) {
    if (rows.empty() || !IsDir(dir)) continue;
    for (bool convert : {false, true}) {
      const std::string path = plat::JoinPath(dir, ScriptName(convert ? convertText : openText));
      if (!OursOrAbsent(path, kActionScriptMarker))
        fail(path + " is not ours: left as it is.");
      else if (WriteExecutable(
                   path, ReaderScript(kActionScriptMarker, installation_.readerPath, convert ? " -x" : ""),
                   &error))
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
      wanted = {{kThunarOpenId, openText, reader + " -l -o %F", patterns},
                {kThunarConvertId, convertText, reader + " -l -o %F -x", patterns}};
    }
    std::string edited = text;
    size_t left = 0;
    if (!EditThunarActions(edited, wanted, {kThunarOpenId, kThunarConvertId}, &left, &error)) {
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
    if (!CarriesMark(path, kActionScriptMarker) &&
        !CarriesMark(path, std::string("\n") + kExtensionsKey + "="))
      continue;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      fail(path + ": " + std::strerror(errno));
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
  MimeApps mimeApps(MimeAppsPath());
  if (!mimeApps.Load(&error)) {
    Say("The file actions were not added: " + error);
    return false;
  }
  std::vector<ManifestRow> rows = ReadManifest();
  bool newTypes = false, ok = true;
  for (const std::string& extension : extensions) {
    if (std::any_of(rows.begin(), rows.end(),
                    [&](const ManifestRow& r) { return SameExtension(r.extension, extension); }))
      continue;
    ManifestRow row;
    row.extension = extension;
    row.mimeType = MimeTypeOf(extension);
    if (row.mimeType.empty()) {
      row.mimeType = kOwnMimePrefix + Lower(extension);
      const std::string package =
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
          "  <mime-type type=\"" +
          row.mimeType +
          "\">\n"
          "    <comment>" +
          extension +
          " document</comment>\n"
          "    <glob pattern=\"*." +
          Lower(extension) +
          "\"/>\n"
          "  </mime-type>\n"
          "</mime-info>\n";
      const std::string path = MimePackagePath(extension);
      if (!plat::MakeDirs(plat::DirName(path), 0755, &error) ||
          !plat::WriteFileAtomic(path, package, &error) || !Readable(path, &error)) {
        Say(error);
        ok = false;
        continue;
      }
      row.madeType = newTypes = true;
    }
    const bool shared = std::any_of(rows.begin(), rows.end(),
                                    [&](const ManifestRow& r) { return r.mimeType == row.mimeType; });
    if (!shared) {
      // Pinning first: an added association may otherwise become the default.
      if (mimeApps.List(kDefaultGroup, row.mimeType).empty() && !row.madeType) {
        const std::string current = CurrentDefault(row.mimeType);
        if (!current.empty() && !IsOurEntry(current)) {
          mimeApps.SetList(kDefaultGroup, row.mimeType, {current});
          row.pinned = current;
        }
      }
      std::vector<std::string> added = mimeApps.List(kAddedGroup, row.mimeType);
      for (const char* id : {kOpenEntryId, kConvertEntryId}) {
        if (std::find(added.begin(), added.end(), id) != added.end()) continue;
        added.push_back(id);
        row.associated = true;
      }
      if (row.associated) mimeApps.SetList(kAddedGroup, row.mimeType, added);
    }
    rows.push_back(row);
  }
  if (!mimeApps.Save(&error)) {
    Say(error);
    return false;
  }
  if (!WriteEntries(rows)) return false;
  if (newTypes && !RunWaited({"update-mime-database",
                              plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::LocalData), "mime")},
                             &error)) {
    Say("The new file types are not known yet: " + error);
    return false;
  }
  return ok;
}

bool DesktopTargets::UninstallVerbs(const std::vector<std::string>& extensions) {
  std::string error;
  MimeApps mimeApps(MimeAppsPath());
  if (!mimeApps.Load(&error)) {
    Say("The file actions were not removed: " + error);
    return false;
  }
  std::vector<ManifestRow> rows = ReadManifest();
  bool removedTypes = false, any = false;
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
      unlink(MimePackagePath(row.extension).c_str());
      removedTypes = true;
    }
  }
  if (!any) return true;
  if (!mimeApps.Save(&error)) {
    Say(error);
    return false;
  }
  if (!WriteEntries(rows)) return false;
  if (removedTypes && !RunWaited({"update-mime-database",
                                  plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::LocalData), "mime")},
                                 &error)) {
    Say("The removed file types are still known: " + error);
    return false;
  }
  return true;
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
  const std::string script = ReaderScript(kSendToMarker, installation_.readerPath, "");
  bool ok = true;
  for (const std::string& d : dirs) {
    std::string error;
    const std::string path = plat::JoinPath(d, kSendToScriptName);
    if (!WriteExecutable(path, script, &error)) {
      Say(error);
      ok = false;
    }
  }
  return ok;
}

bool DesktopTargets::UninstallSendTo() {
  bool ok = true;
  for (const std::string& d : SendToDirs()) {
    const std::string path = plat::JoinPath(d, kSendToScriptName);
    // Only a script of ours goes.
    if (!CarriesMark(path, kSendToMarker)) continue;
    if (unlink(path.c_str()) != 0) {
      Say(path + ": " + std::strerror(errno));
      ok = false;
    }
  }
  return ok;
}

bool DesktopTargets::InstallMozilla(bool firefox) {
  if (installation_.rootPath.empty()) {
    Say("The Mozilla extension was not added: the reader's folder is not recorded (start the reader once).");
    return false;
  }
  std::string error;
  const std::string dir = MozillaExtensionsFolder(firefox, systemScope_);
  const std::string folder =
      plat::JoinPath(installation_.rootPath, firefox ? kFirefoxExtensionFolder : kThunderbirdExtensionFolder);
  if (!plat::MakeDirs(dir, 0755, &error) ||
      !plat::WriteFileAtomic(plat::JoinPath(dir, kMozillaExtensionId), folder, &error) ||
      !Readable(plat::JoinPath(dir, kMozillaExtensionId), &error)) {
    Say(error);
    return false;
  }
  return true;
}

bool DesktopTargets::UninstallMozilla(bool firefox) {
  const std::string path =
      plat::JoinPath(MozillaExtensionsFolder(firefox, systemScope_), kMozillaExtensionId);
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    Say(path + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace integr
