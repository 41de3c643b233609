#include "reader/core/report_sign.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <gmp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/crash_names.h"
#include "reader/core/crash_text.h"
#include "reader/core/md5.h"
#include "reader/core/text_mode_file.h"

extern char** environ;

// The project's own key; its private half stays with the receiver of reports.
const char kReportSigningModulus[] =
    "1328909135838763610783180959038478106984189802108619802166291108299771758251906455936263971054894838"
    "4993291260048988838374244409259054570758613566964839191172958030814422060692315943875693705892677749"
    "24752990279818078795128865391016466646610199384693875537437708360221115390722589085671321232835088908629"
    "35351";

namespace {

constexpr char kComponent[] = "problem report";

bool IsAsciiSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr size_t kMaxReportBytes = size_t(64) << 20;

// The frame line `body` (without its line end) with its function name
// demangled; false when it holds no name that demangles.
bool DemangleFrameLine(std::string_view body, std::string& out) {
  // Mangled names hold no blanks: the name is the last word, before "+0x".
  const size_t blank = body.rfind(' ');
  if (blank == std::string_view::npos) return false;
  const std::string_view word = body.substr(blank + 1);
  const size_t plus = word.rfind("+0x");
  if (plus == std::string_view::npos || word.substr(0, 2) != "_Z") return false;
  const std::string mangled(word.substr(0, plus));
  int status = -1;
  char* readable = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !readable) {
    std::free(readable);
    return false;
  }
  out.append(body.substr(0, blank + 1)).append(readable).append(word.substr(plus));
  std::free(readable);
  return true;
}

}  // namespace

std::string DemangleCallStacks(std::string_view report) {
  return RewriteFrameLines(
      report, [](std::string_view body, bool, std::string& out) { return DemangleFrameLine(body, out); });
}

bool MakeReportReadable(const std::string& path, std::string* error) {
  std::string bytes, readError;
  if (!plat::ReadWholeFile(path, bytes, kMaxReportBytes, &readError)) {
    if (error) *error = readError;
    return false;
  }
  const std::string readable = DemangleCallStacks(NameCallStacks(bytes));
  if (readable == bytes) return true;
  // A new file beside the report, never one that exists, then put in its
  // place: a failure on the way leaves the report as the handler wrote it.
  const std::string part = path + ".part";
  const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = part + ": " + std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, readable.data(), readable.size());
  const int savedErrno = errno;
  close(fd);
  if (!written || rename(part.c_str(), path.c_str()) != 0) {
    if (error) *error = path + ": " + std::strerror(written ? errno : savedErrno);
    unlink(part.c_str());
    return false;
  }
  return true;
}

std::string ReportDigestHex(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text)
    if (!IsAsciiSpace(static_cast<unsigned char>(c))) kept.push_back(c);
  MD5 md5;
  md5.update(reinterpret_cast<const unsigned char*>(kept.data()), unsigned(kept.size()));
  md5.finalize();
  return plat::U16ToUtf8(md5.hex_digest());
}

std::string ReportSignatureHex(std::string_view text) {
  mpz_t digest, modulus, signature;
  mpz_inits(digest, modulus, signature, nullptr);
  mpz_set_str(digest, ReportDigestHex(text).c_str(), 16);
  mpz_set_str(modulus, kReportSigningModulus, 10);
  mpz_powm_ui(signature, digest, kReportSigningExponent, modulus);
  char* digits = mpz_get_str(nullptr, 16, signature);
  std::string hex(digits);
  void (*release)(void*, size_t) = nullptr;
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(digits, std::strlen(digits) + 1);
  mpz_clears(digest, modulus, signature, nullptr);
  return hex;
}

bool SignReportFile(const std::string& path, std::string* error) {
  std::string text;
  if (!ReadTextModeFile(path, text)) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  // Written as a text-mode stream writes "sign:%s\r\n\r\n": each line feed
  // becomes CR LF, after the CR already there.
  const std::string line = "sign:" + ReportSignatureHex(text) + "\r\r\n\r\r\n";
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || !WriteAll(fd, line.data(), line.size())) {
    if (error) *error = path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  return true;
}

int RunReportSignerIfAsked(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], kSignReportSwitch) != 0) return -1;
  if (argc != 5) {
    plat::LogError(kComponent, "%s takes the report, its folder and the sender", kSignReportSwitch);
    return 2;
  }
  const std::string report = argv[2], folder = argv[3];
  std::string sender = argv[4];
  // A report that could not be written, or not read now, goes unsigned; the
  // sender is started all the same, so the user still sees what is there.
  std::string error;
  if (!report.empty() && !MakeReportReadable(report, &error))
    plat::LogError(kComponent, "function names left as they were: %s", error.c_str());
  if (!report.empty() && !SignReportFile(report, &error))
    plat::LogError(kComponent, "not signed: %s", error.c_str());
  if (const char* seam = std::getenv(kReportSenderVariable); seam && *seam) sender = seam;
  std::vector<char*> args = {sender.data(), const_cast<char*>(folder.c_str()), nullptr};
  execve(sender.c_str(), args.data(), environ);
  plat::LogError(kComponent, "the report sender %s could not be started: %s", sender.c_str(),
                 std::strerror(errno));
  return 1;
}
