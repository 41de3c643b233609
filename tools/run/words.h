// How the job writes a name (a document's, a program's, a folder's) into its
// lines: as it is, or, when it holds a line end or another control character
// that would break the line or the terminal, quoted as a shell reads it back
// ($'new\nline.txt'); an empty name as a shell writes one ('').
#pragma once

#include <cstdio>
#include <string>

namespace run {

inline std::string Quoted(const std::string& name) {
  if (name.empty()) return "''";
  bool plain = true;
  for (unsigned char c : name) plain = plain && c >= 0x20 && c != 0x7f;
  if (plain) return name;
  std::string quoted = "$'";
  for (unsigned char c : name) {
    switch (c) {
      case '\n':
        quoted += "\\n";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\'':
        quoted += "\\'";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02x", c);
          quoted += escape;
        } else {
          quoted += char(c);
        }
    }
  }
  return quoted + "'";
}

}  // namespace run
