// The control center's private working folder: the update contract and the
// downloads folder live in it. Both folders are made with mode 0700 and
// checked to be real folders (no symbolic link is followed) owned by this
// user, and closed to everybody else, so no one else can plant a file or a
// link where the control center reads, writes or runs installers.
#pragma once

#include <string>

namespace center {

// The folder "KalemoCenter/" in the user's private temporary folder.
std::u16string DefaultWorkFolder();

// Creates `folder` (mode 0700) when missing and checks it as above, also
// when it is named with a "/" at the end (a link there is not followed). A
// folder of this user's own that others may reach is closed (made 0700); a
// link, a folder of another user or anything but a folder is refused with a
// line in the log that names it. False when refused or not made.
bool EnsurePrivateFolder(const std::u16string& folder);

// The same check of an existing `folder`, which is not made when missing:
// false then, and when refused.
bool IsPrivateFolder(const std::u16string& folder);

// True when `path` names an existing regular file (not a link) directly in
// `folder`, written as that folder's text followed by the file's name.
bool IsFileDirectlyIn(const std::u16string& path, const std::u16string& folder);

// True when `path` does not exist or is a regular file: never a link.
bool IsNoLink(const std::u16string& path);

}  // namespace center
