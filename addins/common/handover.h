// What every add-in does to hand text to the reader: it writes the text into
// a new file of the user's private temporary folder and starts a new reader
// process with that file and the action's switches. A running reader takes
// the request over from the new process (single-instance hand-over), so the
// add-ins never talk to the reader themselves and never wait for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace addins {

// The three requests an add-in can make; each is one reader switch followed
// by "-q".
enum class HandOverAction { ReadAloud, AddToPanel, SaveToSound };

// "-p", "-k" or "-x".
const char* ActionSwitch(HandOverAction action);

// The reader's arguments after its program: the switch, "-q", then "--"
// and the file, so the file's name can never be taken for a switch.
std::vector<std::string> ReaderArguments(const std::string& file, HandOverAction action);

// Writes `bytes` whole into a new file named prefix + random + extension in
// the private temporary folder (mode 0700), created with O_EXCL|O_NOFOLLOW
// and mode 0600, so no other user can read it or plant a file or link under
// its name, and two commands never share a name. Returns the path; empty
// with a reason in `error` when no file could be written (a half-written one
// is removed).
std::string WriteHandOverFile(std::string_view prefix, std::string_view extension, std::string_view bytes,
                              std::string* error = nullptr);

// The text as UTF-16LE behind the byte-order mark FF FE, two bytes per unit.
std::string Utf16LeWithBom(std::u16string_view text);

// The reader's program as the reader records it at every start ("exe-path"
// under its HKLM key); empty when unknown.
std::string ReadReaderPath();

// Starts `readerPath` with ReaderArguments and does not wait for it (the
// process is reaped in the background when it ends). False with a reason
// when the path is empty or the program cannot be started.
bool StartReader(const std::string& readerPath, const std::string& file, HandOverAction action,
                 std::string* error = nullptr);

// The whole hand-over of one command: write the file, read the reader's path
// and start it. Returns the file's path (empty when it could not be written);
// `started` tells whether a reader was started.
std::string HandOver(std::string_view prefix, std::string_view extension, std::string_view bytes,
                     HandOverAction action, bool* started = nullptr);

}  // namespace addins
