// What the reader and its integration tool share about the desktop: the
// quoting of desktop entries' Exec lines, and where the Mozilla programs
// find the pointer file of our extension.
#pragma once

#include <string>

// A value of a desktop entry with the desktop-entry format's string escapes
// (a backslash doubled, control characters written as \n, \t, \r).
std::string DesktopEntryValue(const std::string& text);

// One argument of an Exec line, whatever characters it holds. Readers of
// desktop entries first undo the string escapes every value has, then the
// Exec quoting, then expand the field codes; so it is quoted with ", `, $
// and \ escaped, % doubled, and that is escaped as a string value (a
// backslash doubled, control characters written as \n, \t, \r).
std::string DesktopExecArgument(const std::string& argument);

// The program of an Exec line, as DesktopExecArgument writes an argument.
// GLib looks for the program before it expands the field codes, so a path
// that holds "%" (written "%%") is never found and the whole entry is
// refused: such a program is started by the shell, which is handed its
// path as an argument.
std::string DesktopExecProgram(const std::string& path);

// The id of our extension for Firefox and Thunderbird: the name of its
// pointer file, which holds the path of the extension's folder.
inline constexpr char kMozillaExtensionId[] = "lectavo-reader@tarn.software";

// The folder of our extension for Firefox (true) or Thunderbird under the
// installation's folder ("integr/kh-ffox", "integr/kh-tbird"). A pointer
// file is written only when the installation has that folder.
const char* MozillaExtensionFolder(bool firefox);

// The folder of Firefox's (true) or Thunderbird's extension pointer files:
// the user's (<home>/.mozilla/extensions/<program id>, the home of
// plat::HomeFolder; empty when there is none), or with `everyone` the machine's
// (/usr/lib/mozilla/extensions/<program id>; the environment variable
// LECTAVO_MOZILLA_EXTENSIONS names another folder in its place, as a test
// or a staged installation needs).
std::string MozillaExtensionsFolder(bool firefox, bool everyone);
