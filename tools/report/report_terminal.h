// The report sender without its window, on a terminal: where there is no
// display it lists the reports, and "--send" uploads them from there. Its
// lines are in English, as every usage and terminal line of the suite.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace report {

// The command line of the sender (arguments after the program name).
struct TerminalRequest {
  bool send = false;    // "--send": upload from the terminal, without a window
  std::string comment;  // "--comment TEXT", sent with the reports
  std::string path;     // the report path of the remaining arguments
  std::string error;    // a switch the sender does not know, or one without its value
};
TerminalRequest ParseTerminalRequest(const std::vector<std::string>& arguments);

// Lists the reports of `path` (a folder or one file) on `out` with the line
// that sends them; `why` says why there is no window. Nothing is deleted.
// The exit status: 0.
int ListReportsOnTerminal(const std::string& path, const std::string& why, FILE* out);

// Uploads the reports of `path` (the newest four, as the window keeps them)
// with `comment` to `url`, deleting them once the server has taken them;
// what happened on `out`, a failure on `err`. With neither a report nor a
// comment nothing is sent. The exit status: 0, or 1 when the upload failed.
int SendReportsFromTerminal(const std::string& path, const std::string& comment, const std::string& url,
                            FILE* out, FILE* err);

}  // namespace report
