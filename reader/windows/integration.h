// Desktop integration as the reader asks for it: the integration tool's two
// installed copies run with the targets to add and to remove, and the
// reader's autostart entry.
#pragma once

#include <string>
#include <vector>

#include "reader/core/app.h"

class CIntegr {
public:
  CIntegr() = default;
  explicit CIntegr(const IntegrationRequest& request) : request_(request) {}

  // Runs "integr/LecIntegrUser" then "integr/LecIntegr" under `programDir`
  // with the switches of the request, waiting for each. False with a code,
  // caption and text for the user when the tool is missing or fails.
  bool Apply(const std::string& programDir, const std::u16string& extensionList, int* code,
             std::u16string* caption, std::u16string* text) const;

  // The tool's arguments: "-i" and the targets to add, "-u" and the targets
  // to remove ("-l" takes the extension list). Empty when nothing changes.
  std::vector<std::string> Arguments(const std::u16string& extensionList) const;

  IntegrationRequest& Request() { return request_; }

private:
  IntegrationRequest request_;
};

// The reader's autostart entry: an XDG autostart desktop file that starts
// the running program with " -t -nosplash".
bool SetAutostart(bool enabled);
std::string AutostartFilePath();
