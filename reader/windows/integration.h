// Desktop integration as the reader asks for it: the integration tool's two
// installed copies run with the targets to add and to remove, and the
// reader's autostart entry.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "reader/core/app.h"

// States of a target as its probe finds it.
enum IntegrationState {
  kIntegrHostMissing = -1,
  kIntegrNotInstalled = 0,
  kIntegrInstalled = 1,
  kIntegrHostTooOld = -2,
};

// How long the reader waits for one run of the integration tool before it
// gives up on it (the tool is then stopped and the apply reported failed).
inline constexpr std::chrono::milliseconds kIntegrationToolTimeout{60000};
// While it waits, the reader serves its own window messages this often.
inline constexpr std::chrono::milliseconds kIntegrationPumpSlice{50};

class CIntegr {
 public:
  CIntegr() = default;
  explicit CIntegr(const IntegrationRequest& request) : request_(request) {}

  // Runs "integr/LecIntegrUser" then "integr/LecIntegr" under `programDir`
  // with the switches of the request, waiting for each. False with a code,
  // caption and text for the user when the tool is missing or fails.
  // `pump` runs between slices of the wait so the windows stay responsive;
  // a tool still running after `timeout` is stopped and reported.
  bool Apply(const std::string& programDir, const std::u16string& extensionList, int* code,
             std::u16string* caption, std::u16string* text, const std::function<void()>& pump = {},
             std::chrono::milliseconds timeout = kIntegrationToolTimeout) const;

  // The state of target 0..7 (IntegrationState); -1 outside the range.
  static int GetState(int target, const std::u16string& extensionList);
  // Whether the installation under `programDir` has what target 0..7 needs
  // of its own: for Firefox (3) and Thunderbird (4) the folder of our
  // extension, which the tool's pointer file names; true for the others.
  static bool IsShipped(int target, const std::string& programDir);
  // The "CurrentVersion" of Firefox (3) or Thunderbird (4); empty otherwise.
  static std::u16string GetHostVersion(int target);
  // The options list shows states as images: 0 -> 4, -2 -> 2, -1 -> 1, else 3.
  static int StateToImage(int state);
  static int ImageToState(int image);

  // The tool's arguments: "-i" and the targets to add, "-u" and the targets
  // to remove ("-l" takes the extension list). Empty when nothing changes.
  std::vector<std::string> Arguments(const std::u16string& extensionList) const;

  IntegrationRequest& Request() { return request_; }

 private:
  IntegrationRequest request_;
};

// Where the integration tool leaves its traces on this desktop: the
// file-manager script of the "send to" menu, and the desktop entries of the
// two shell verbs, each naming the extensions it serves in a line
// "X-Lectavo-Extensions=txt;doc".
std::string SendToTracePath();
std::string ShellVerbTracePath(bool convert);

// The reader's autostart entry: an XDG autostart desktop file that starts
// the running program with " -t -nosplash".
bool SetAutostart(bool enabled);
// The text of that entry for a program, whatever characters its path holds.
std::string AutostartEntry(const std::string& programPath);
bool IsAutostartEnabled();
std::string AutostartFilePath();
