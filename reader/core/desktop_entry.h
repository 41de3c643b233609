// Desktop entries (freedesktop.org Desktop Entry files) that the reader's
// programs write: the autostart entry and the integration's file actions.
#pragma once

#include <string>

// One argument of an Exec line, whatever characters it holds. Readers of
// desktop entries first undo the string escapes every value has, then the
// Exec quoting, then expand the field codes; so it is quoted with ", `, $
// and \ escaped, % doubled, and that is escaped as a string value (a
// backslash doubled, control characters written as \n, \t, \r).
std::string DesktopExecArgument(const std::string& argument);
