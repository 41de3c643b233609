// The integration tool's targets on a freedesktop.org desktop.
//
// File actions (-l): two desktop entries of ours in $XDG_DATA_HOME/
// applications, "open in the reader" (-l -- %F) and "convert to speech"
// (-l -x -- %F), hidden from the menus, listed for each extension's MIME type
// under [Added Associations] of $XDG_CONFIG_HOME/mimeapps.list. Adding an
// association can make it the type's default, so the type's current default
// is pinned under [Default Applications] first. An extension that has no
// MIME type gets one of ours from a MIME package in $XDG_DATA_HOME/mime.
// A manifest records every extension installed with its type and what was
// created or pinned for it, and the files made for the file managers, before
// any of it is made; removal undoes only that, and a type shared by several
// of our extensions stays until the last of them goes. Runs side by side
// take turns: each holds a lock on the manifest's folder while it reads and
// writes the manifest and mimeapps.list.
//
// SendTo (-s): an executable script named after the reader in the script
// folders of the file managers (Nautilus, Nemo, Caja) that exist.
// Firefox and Thunderbird (-f, -t): the pointer file of our extension in the
// user's Mozilla extension folder of each program (the machine's, for every
// user, when the machine-wide copy of the tool runs as root), written only
// when the installation has the extension's folder. Internet Explorer,
// Outlook Express, Outlook and Word do not exist here: their targets say so
// on the console and change nothing.
//
// Every file of ours is written or removed only where nothing stands or a
// file of ours does (a regular file holding the line the tool always writes
// into it); whatever else stands at its name (the user's file, a link) is
// left as it is and reported.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "addins/integration/work.h"
#include "reader/core/desktop_integration.h"

namespace integr {

// Our desktop entries' ids (file names).
inline constexpr char kOpenEntryId[] = "lectavo-open.desktop";
inline constexpr char kConvertEntryId[] = "lectavo-convert.desktop";
// The name of the SendTo script.
inline constexpr char kSendToScriptName[] = "Lectavo";
// The name of our KDE service menu.
inline constexpr char kServiceMenuName[] = "lectavo-file-actions.desktop";
// The unique ids of our two Thunar custom actions.
inline constexpr char kThunarOpenId[] = "lectavo-open";
inline constexpr char kThunarConvertId[] = "lectavo-convert";
// The prefix of the MIME types we make for extensions without one.
inline constexpr char kOwnMimePrefix[] = "application/x-lectavo-";

// One extension of the manifest.
struct ManifestRow {
  std::string extension;
  std::string mimeType;
  bool madeType = false;    // our MIME package made the type
  std::string pinned;       // the default we pinned (empty: none)
  bool associated = false;  // we added our entries under [Added Associations]
};

class DesktopTargets : public ITargets {
 public:
  // `out` receives the tool's lines for the user. `systemScope`: the Mozilla
  // pointer files go to the folders of every user of the machine.
  DesktopTargets(Installation installation, ToolTexts texts, bool systemScope, std::FILE* out);

  bool Install(Target target, const std::vector<std::string>& extensions) override;
  bool Uninstall(Target target, const std::vector<std::string>& extensions) override;

  // Where things go (from XDG_DATA_HOME, XDG_CONFIG_HOME and HOME).
  static std::string ApplicationsDir();
  static std::string MimeAppsPath();
  static std::string ManifestPath();
  static std::string MimePackagePath(const std::string& extension);
  static std::vector<std::string> SendToDirs();
  static std::string ServiceMenuPath();
  static std::string ThunarActionsPath();
  // The script folders that get the two file actions (Nautilus, Nemo).
  static std::vector<std::string> ActionScriptDirs();

  // Our two desktop entries.
  static std::string EntryPath(bool convert);

  static std::vector<ManifestRow> ReadManifest();
  // The files the manifest records as made for the file managers.
  static std::vector<std::string> ReadMadeFiles();

 private:
  bool InstallVerbs(const std::vector<std::string>& extensions);
  bool UninstallVerbs(const std::vector<std::string>& extensions);
  // Writes the entries for `rows` (removes them for none), brings the file
  // managers' menus in line and records both in the manifest.
  bool WriteEntries(const std::vector<ManifestRow>& rows);
  // The manifest of `rows` and the files `made` for the file managers (no
  // manifest when both are empty).
  bool WriteManifest(const std::vector<ManifestRow>& rows, const std::vector<std::string>& made);
  // The files an installation of the actions may make for the file managers
  // (those of the user's at their names left out), recorded before any is made.
  std::vector<std::string> FilesForManagers() const;
  std::string ActionScriptPath(const std::string& dir, bool convert) const;
  // Brings the file managers' menus in line with `rows`; `made` is what the
  // manifest recorded and receives what it records now.
  bool UpdateFileManagers(const std::vector<ManifestRow>& rows, const std::vector<std::string>& types,
                          const std::string& extensions, std::vector<std::string>& made);
  // The Exec line of a desktop entry or action that starts the reader.
  std::string ExecLine(bool convert) const;
  bool InstallSendTo();
  bool UninstallSendTo();
  bool InstallMozilla(bool firefox);
  bool UninstallMozilla(bool firefox);
  void Say(const std::string& line);

  Installation installation_;
  ToolTexts texts_;
  bool systemScope_;
  std::FILE* out_;
};

}  // namespace integr
