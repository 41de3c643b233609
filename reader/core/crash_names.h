// Function names of the frames of a problem report, looked up by the signer
// process once the report is on disk: the crash handler writes only
// addresses, for a name lookup in the failing process could wait for ever on
// a lock of the dynamic loader held by another thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Goes through the frame lines of the report's call stacks (after an
// "Address\tFrame" line, up to the next empty line): `rewrite` gets each
// line's text without its line end and whether it is its stack's first
// frame; when it returns true it has appended the new text to `out` (the
// line end follows). Every other byte is copied as it is.
std::string RewriteFrameLines(
    std::string_view report,
    const std::function<bool(std::string_view body, bool first, std::string& out)>& rewrite);

// The report with " function+0xN" appended to every frame line of its call
// stacks ("ADDRESS\tFRAME\tSEG:OFFSET MODULE", after an "Address\tFrame" line
// up to the next empty line) whose function is known. The function is the
// one of the module file's symbol tables (its full table, the separate
// debugging file of its build id, or its dynamic table when the full one was
// stripped) whose extent holds the frame's address in the file: the segment's
// address plus the offset, one byte back for every frame but a stack's first
// (those are return addresses; the call may be its function's last
// instruction). Names stay as the tables hold them (C++ names mangled). Every
// other byte, and a frame of a module that cannot be read, stays as it was.
std::string NameCallStacks(std::string_view report);
