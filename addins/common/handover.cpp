/*
 * Hands a command's text to the reader through a file. HandOver runs the steps in order:
 * WriteHandOverFile stores the bytes, ReadReaderPath looks the program up in the registry, and
 * StartReader launches it with what ReaderArguments builds. A failed write ends the hand-over
 * before any process starts, while a failed start still leaves the file in place.
 */
#include "addins/common/handover.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "reader/core/language.h"

namespace addins {

const char* ActionSwitch(HandOverAction action) {
  switch (action) {
    case HandOverAction::ReadAloud:
      return "-p";
    case HandOverAction::AddToPanel:
      return "-k";
    case HandOverAction::SaveToSound:
      return "-x";
  }
  // Reached only by a value outside the three enumerators, such as a cast integer, which then
  // reads aloud.
  return "-p";
}

std::vector<std::string> ReaderArguments(const std::string& file, HandOverAction action) {
  return {ActionSwitch(action), "-q", "--", file};
}

std::string WriteHandOverFile(std::string_view prefix, std::string_view extension, std::string_view bytes,
                              std::string* error) {
  plat::UniqueFile file = plat::CreateUniqueFile("", prefix, extension, error);
  if (file.fd < 0) return {};
  size_t done = 0;
  // write may take fewer bytes than asked: of 10 bytes with 4 taken, the next round offers the 6
  // from offset 4. Empty input skips the loop and gives an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = file.path + ": " + std::strerror(errno);
      file.Close();
      ::unlink(file.path.c_str());
      return {};
    }
    done += size_t(n);
  }
  const std::string path = file.path;
  // Some file systems report a failed write only at close, so its result also decides whether the
  // file is whole.
  if (::close(file.fd) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

std::string Utf16LeWithBom(std::u16string_view text) {
  std::string out;
  out.reserve(2 + text.size() * 2);
  out += "\xFF\xFE";
  for (char16_t c : text) {
    // Low byte first whatever the host's byte order: U+017C becomes 7C 01. Surrogates are written
    // one by one as they stand.
    out.push_back(char(c & 0xFF));
    out.push_back(char(c >> 8));
  }
  return out;
}

std::string ReadReaderPath() {
  std::u16string path;
  if (plat::Registry::Default().GetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"exe-path",
                                          path) != plat::ERROR_SUCCESS)
    return {};
  return plat::U16ToUtf8(path);
}

bool StartReader(const std::string& readerPath, const std::string& file, HandOverAction action,
                 std::string* error) {
  if (readerPath.empty()) {
    if (error) *error = "the reader's program is not known";
    return false;
  }
  std::vector<std::string> argv{readerPath};
  for (std::string& a : ReaderArguments(file, action)) argv.push_back(std::move(a));
  // The Process object goes away without a wait: the reader keeps running and
  // is reaped in the background when it ends.
  return plat::Process::Start(argv, {}, error).has_value();
}

std::string HandOver(std::string_view prefix, std::string_view extension, std::string_view bytes,
                     HandOverAction action, bool* started) {
  // Set before the first return, so a failed write also reports false.
  if (started) *started = false;
  const std::string file = WriteHandOverFile(prefix, extension, bytes);
  if (file.empty()) return {};
  const bool ok = StartReader(ReadReaderPath(), file, action);
  if (started) *started = ok;
  return file;
}

}  // namespace addins
