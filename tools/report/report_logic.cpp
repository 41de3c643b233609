/*
 * Finds the crash reader's report files, turns them into text for display and into bytes for
 * saving or uploading, and deletes them once they are dealt with. CReportModel ties the free
 * functions together around one path, a folder or a single file. Its text is for display only:
 * saving and uploading read the files again through AppendPieces. An upload goes from
 * PrepareUpload through an uploader to FinishUpload, which deletes exactly the reports listed in
 * the prepared body, and only after a 2xx answer. The language and the upload address come from
 * the registry, with fixed defaults.
 */
#include "tools/report/report_logic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "reader/core/text_mode_file.h"
#include "reader/sources/http.h"
#include "tools/report/report_texts.h"

namespace report {
namespace {

constexpr char kComponent[] = "report";
constexpr char kReportExtension[] = ".rpt";
constexpr char kProductFolder[] = "Lectavo";

struct LanguageRow {
  const char16_t* value;
  LanguageChoice choice;
};
// The value is compared exactly: "Polish" is not "polish".
constexpr LanguageRow kLanguages[] = {
    {u"polish", {kLangPolish, kTemplatePolish}},
    {u"romanian", {kLangRomanian, kTemplateEnglish}},
    {u"japanese", {kLangJapanese, kTemplateJapanese}},
    {u"english", {kLangEnglish, kTemplateEnglish}},
};

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HasReportExtension(const std::string& name) {
  const size_t n = sizeof kReportExtension - 1;
  return name.size() > n &&
         plat::EqualsNoCaseAscii(std::string_view(name).substr(name.size() - n), kReportExtension);
}

void LogCut(const std::string& file) {
  plat::LogWarning(kComponent, "%s is larger than %zu bytes: only its head is shown and sent", file.c_str(),
                   kMaxReportBytes);
}

// The text-mode pieces of a report as they are uploaded and saved: empty
// pieces are skipped. False when the file cannot be opened.
bool AppendPieces(const std::string& file, std::string& out) {
  bool cut = false;
  const bool read = ReadTextModePieces(
      file, kPieceBuffer,
      [&](std::string_view piece) {
        if (!piece.empty()) out.append(piece);
      },
      kMaxReportBytes, &cut);
  if (cut) {
    LogCut(file);
    out += "\n" + CutReportNote(file) + "\n";
  }
  return read;
}

void DoubleBackslashes(std::string& text) {
  std::string doubled;
  doubled.reserve(text.size() + 16);
  for (const char c : text) {
    doubled.push_back(c);
    if (c == '\\') doubled.push_back('\\');
  }
  text.swap(doubled);
}

// A value between a header's quotes as browsers write a form's file name:
// a quote or line break in it would end the value or the header line.
std::string QuotedFieldValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out.push_back(c);
  }
  return out;
}

void DeleteReport(const std::string& file) {
  if (unlink(file.c_str()) != 0 && errno != ENOENT)
    plat::LogWarning(kComponent, "%s could not be deleted: %s", file.c_str(), std::strerror(errno));
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

LanguageChoice ChooseLanguage(const std::optional<std::u16string>& languageValue) {
  if (languageValue)
    for (const LanguageRow& row : kLanguages)
      if (*languageValue == row.value) return row.choice;
  return {kLangEnglish, kTemplateEnglish};
}

std::optional<std::u16string> ReadLanguageValue() {
  std::vector<plat::RegNamedValue> values;
  if (plat::Registry::Default().EnumValues(plat::RegRoot::LocalMachine, kReaderKey, values) != 0)
    return std::nullopt;
  for (const plat::RegNamedValue& v : values) {
    if (!plat::EqualsNoCaseAscii(v.name, kLanguageValue)) continue;
    if (v.value.type != plat::REG_SZ && v.value.type != plat::REG_EXPAND_SZ) return std::nullopt;
    if (v.value.text.empty()) return std::nullopt;
    return v.value.text;
  }
  return std::nullopt;
}

std::string UploadAddress() {
  std::u16string address;
  if (plat::Registry::Default().GetString(plat::RegRoot::LocalMachine, kReaderKey, kUploadAddressValue,
                                          address) == 0 &&
      !address.empty())
    return plat::U16ToUtf8(address);
  return kDefaultUploadAddress;
}

std::string DefaultReportFolder() {
  return plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::AppData), kProductFolder);
}

std::string ReportPathOfArguments(const std::vector<std::string>& arguments) {
  return arguments.size() == 1 ? arguments[0] : DefaultReportFolder();
}

std::vector<std::string> ListReports(const std::string& folder) {
  std::vector<std::string> reports;
  if (!IsFolder(folder)) return reports;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (HasReportExtension(name) && entry.symlink_status(ec).type() == std::filesystem::file_type::regular)
      reports.push_back(plat::JoinPath(folder, name));
  }
  std::sort(reports.begin(), reports.end());
  return reports;
}

std::vector<std::string> PruneReports(std::vector<std::string> reports) {
  while (reports.size() > kKeptReports) {
    DeleteReport(reports.front());
    reports.erase(reports.begin());
  }
  return reports;
}

std::u16string ReportText(const std::vector<std::string>& reports) {
  std::u16string text;
  for (const std::string& file : reports) {
    bool cut = false;
    ReadTextModePieces(
        file, kPieceBuffer,
        [&](std::string_view piece) {
          if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
          text += plat::Utf8ToU16(piece);
          text += u"\r\n";
        },
        kMaxReportBytes, &cut);
    if (cut) {
      LogCut(file);
      text += plat::Utf8ToU16(CutReportNote(file)) + u"\r\n";
    }
  }
  return text;
}

std::string CutReportNote(const std::string& file) {
  return "[" + file + " is larger than " + std::to_string(kMaxReportBytes >> 20) +
         " MB: only its beginning is shown and sent]";
}

std::optional<std::u16string> LoadedReportText(const std::string& file, std::string* error) {
  // Read as it is, not in text mode: every line is split at its line feed.
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int reason = fd < 0 ? errno : EINVAL;
    if (fd >= 0) close(fd);
    if (error) *error = file + ": " + std::strerror(reason);
    return std::nullopt;
  }
  std::string bytes(kMaxReportBytes + 1, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  const bool cut = got > kMaxReportBytes;
  bytes.resize(cut ? kMaxReportBytes : got);
  std::u16string text;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    text += plat::NarrowToWide(std::string(line), plat::AnsiCodePage());
    text += u"\r\n";
  }
  if (cut) {
    LogCut(file);
    text += plat::Utf8ToU16(CutReportNote(file)) + u"\r\n";
  }
  return text;
}

std::string MakeBoundary(uint32_t seed) {
  std::minstd_rand random(seed ? seed : 1);
  const size_t choices = sizeof kBoundaryCharacters - 1;
  std::string boundary;
  for (size_t i = 0; i < kBoundaryLength; ++i) boundary.push_back(kBoundaryCharacters[random() % choices]);
  return boundary;
}

std::string UploadContentType(const std::string& boundary) {
  return "multipart/form-data; boundary=" + boundary;
}

UploadBody BuildUploadBody(const std::u16string& comment, const std::string& reportPath,
                           const std::string& boundary) {
  UploadBody body;
  std::string& b = body.bytes;
  b += "--" + boundary + "\r\n";
  b += "Content-Disposition: form-data; name=\"comment\"\r\n";
  b += "Content-Type: text/plain; charset=utf-8\r\n";
  b += "\r\n";
  b += plat::U16ToUtf8(comment) + "\r\n";
  if (!reportPath.empty()) {
    b += "--" + boundary + "\r\n";
    b += "Content-Disposition: form-data; name=\"report\"; filename=\"";
    b += QuotedFieldValue(plat::WideToNarrow(plat::Utf8ToU16(reportPath), plat::AnsiCodePage()));
    b += "\"\r\n";
    b += "Content-Type: text/plain; charset=utf-8\r\n";
    b += "\r\n";
    if (IsFolder(reportPath)) {
      // Only what was read goes, and only that is deleted once the server
      // took it: a report that cannot be read (another user's) stays.
      for (const std::string& file : ListReports(reportPath)) {
        if (AppendPieces(file, b)) body.reports.push_back(file);
        // The line end follows each report, also one that cannot be read.
        b += "\r\n";
      }
    } else if (AppendPieces(reportPath, b)) {
      body.reports.push_back(reportPath);
    }
    // The receiving side undoes this doubling of every backslash.
    DoubleBackslashes(b);
  }
  b += "--" + boundary + "--\r\n";
  return body;
}

// ---- CReportModel ------------------------------------------------------------

CReportModel::CReportModel(std::string reportPath) : path_(std::move(reportPath)) {
  if (IsFolder(path_))
    text_ = ReportText(PruneReports(ListReports(path_)));
  else
    text_ = ReportText(Reports());
}

bool CReportModel::IsFile() const { return !IsFolder(path_); }

std::vector<std::string> CReportModel::ReportsOf(const std::string& path) {
  if (IsFolder(path)) return ListReports(path);
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return {path};
  return {};
}

std::vector<std::string> CReportModel::Reports() const { return ReportsOf(path_); }

bool CReportModel::LoadReport(const std::string& file, std::string* error) {
  path_ = file;
  std::optional<std::u16string> text = LoadedReportText(file, error);
  if (!text) return false;
  text_ = std::move(*text);
  return true;
}

bool CReportModel::SaveReports(const std::string& target, std::string* error) {
  const std::vector<std::string> reports = Reports();
  std::string bytes;
  std::vector<std::string> read;
  for (const std::string& file : reports) {
    if (AppendPieces(file, bytes)) read.push_back(file);
    bytes += "\r\n";
  }
  if (!plat::WriteFileAtomic(target, bytes, error)) return false;
  // A file the user loaded is theirs; the target itself is never deleted.
  if (IsFile()) return true;
  for (const std::string& file : read)
    if (!SameFile(file, target)) DeleteReport(file);
  return true;
}

UploadResult PostForm(const std::string& url, const std::string& contentType, const std::string& body) {
  HttpOptions options;
  options.contentType = contentType;
  UploadResult result;
  result.status = HttpPostPlain(url, body, result.reply, options);
  return result;
}

std::u16string UploadFailureText(const UploadResult& result, uint16_t language) {
  struct Row {
    int error, text;
  };
  static constexpr Row kReasons[] = {
      {kHttpCannotConnect, kStrNoConnection},
      {kHttpSecureChannel, kStrNoSecureChannel},
      {kHttpNameNotResolved, kStrUnknownServer},
      {kHttpBadAddress, kStrBadAddress},
  };
  if (result.status > 0) {
    std::u16string text = LoadStringForLanguage(kStrServerAnswered, language);
    const size_t at = text.find(u"%d");
    if (at != std::u16string::npos) text.replace(at, 2, plat::Utf8ToU16(std::to_string(result.status)));
    return text;
  }
  for (const Row& row : kReasons)
    if (row.error == result.status) return LoadStringForLanguage(row.text, language);
  return LoadStringForLanguage(kStrTransferFailed, language);
}

CReportModel::PreparedUpload CReportModel::PrepareUpload(const std::u16string& comment, uint32_t seed) const {
  const std::string boundary = MakeBoundary(seed);
  return {UploadContentType(boundary), BuildUploadBody(comment, path_, boundary)};
}

void CReportModel::FinishUpload(const PreparedUpload& upload, const UploadResult& result,
                                const std::string& url) {
  if (!result.Ok()) {
    plat::LogWarning(kComponent, "the upload to %s failed (%d); the reports are kept", url.c_str(),
                     result.status);
    return;
  }
  for (const std::string& file : upload.body.reports) DeleteReport(file);
}

UploadResult CReportModel::SendReport(const std::u16string& comment, const Uploader& upload,
                                      const std::string& url, uint32_t seed) {
  const PreparedUpload prepared = PrepareUpload(comment, seed);
  const UploadResult result = upload(url, prepared.contentType, prepared.body.bytes);
  FinishUpload(prepared, result, url);
  return result;
}

}  // namespace report
