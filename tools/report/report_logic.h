// The report sender's work, apart from its window: which reports there are,
// the newest four kept, their text, loading and saving report files, the
// form upload's body and what happens to the reports after an upload.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace report {

// Reports are read in pieces as a line reader with this buffer returns them.
constexpr size_t kPieceBuffer = 1024;
// Of a report this big or bigger, only this much (its head) is shown, saved
// and sent, followed by a line saying so: a real report is a few hundred
// kilobytes, and a huge file in the folder must not take the memory.
constexpr size_t kMaxReportBytes = size_t(8) << 20;
// The newest reports kept when the sender starts.
constexpr size_t kKeptReports = 4;
// The boundary of the form upload.
constexpr size_t kBoundaryLength = 16;
constexpr char kBoundaryCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";

// The registry key of the reader and the sender's values under it.
inline constexpr char16_t kReaderKey[] = u"SOFTWARE\\tarn\\Lectavo";
inline constexpr char16_t kLanguageValue[] = u"language";
inline constexpr char16_t kUploadAddressValue[] = u"report-url";
// Where reports go when the settings name no other address.
inline constexpr char kDefaultUploadAddress[] = "https://www.tarn.example/xov/recv.php";

// The interface language and the main template by the reader's "language"
// value (its name matched without regard to case, its data exactly).
struct LanguageChoice {
  uint16_t language;
  int dialogTemplate;
};
LanguageChoice ChooseLanguage(const std::optional<std::u16string>& languageValue);
// The "language" value of the registry; nullopt when absent or empty.
std::optional<std::u16string> ReadLanguageValue();
// The upload address of the settings.
std::string UploadAddress();

// The reader's report folder.
std::string DefaultReportFolder();
// The report path of the command line (arguments after the program name):
// the one argument, else the default folder.
std::string ReportPathOfArguments(const std::vector<std::string>& arguments);

// The ".rpt" files of a folder as full paths, ascending (their age order);
// empty when `folder` is not a folder. Symbolic links are not reports: the
// sender would show and send what they point to.
std::vector<std::string> ListReports(const std::string& folder);
// Deletes the oldest reports while five or more remain; the rest, in order.
std::vector<std::string> PruneReports(std::vector<std::string> reports);

// The text shown for reports: each piece with one trailing line feed cut,
// decoded from UTF-8, followed by CR LF; after the head of a report cut at
// kMaxReportBytes, the line of CutReportNote.
std::u16string ReportText(const std::vector<std::string>& reports);
// The line that follows a report's head when the rest was left out.
std::string CutReportNote(const std::string& file);
// The text of a report file the user chose: its non-empty lines in the ANSI
// code page, each followed by CR LF (of its first kMaxReportBytes, then the
// line of CutReportNote); nullopt with the reason when unreadable, a link or
// no regular file.
std::optional<std::u16string> LoadedReportText(const std::string& file, std::string* error = nullptr);

// The form upload.
std::string MakeBoundary(uint32_t seed);
std::string UploadContentType(const std::string& boundary);
struct UploadBody {
  std::string bytes;
  // The reports it carries (deleted once the server has taken them).
  std::vector<std::string> reports;
};
// The comment (the edit's text, CR LF line ends) and, when `reportPath` is
// not empty, the report part: the file's text, or every report of the
// folder followed by CR LF; every backslash up to there doubled; then the
// closing boundary.
UploadBody BuildUploadBody(const std::u16string& comment, const std::string& reportPath,
                           const std::string& boundary);

// What an upload gave: the HTTP status with the server's page, or a
// negative HttpError (reader/sources/http.h) when no answer came.
struct UploadResult {
  int status = 0;
  std::string reply;
  bool Ok() const { return status >= 200 && status < 300; }
};
using Uploader = std::function<UploadResult(const std::string& url, const std::string& contentType,
                                            const std::string& body)>;
// The upload over HTTP(S): one POST of the body, certificates verified.
UploadResult PostForm(const std::string& url, const std::string& contentType, const std::string& body);
// Why an upload failed, in the interface language.
std::u16string UploadFailureText(const UploadResult& result, uint16_t language);

// The sender's state: the report path (a folder, or the one file the user
// loaded) and the text shown.
class CReportModel {
 public:
  // Starts with the path of the command line: the oldest reports beyond four
  // are deleted and the text of the rest is read.
  explicit CReportModel(std::string reportPath);

  const std::string& ReportPath() const { return path_; }
  const std::u16string& Text() const { return text_; }
  // The reports the path stands for now: the folder's, or the file.
  std::vector<std::string> Reports() const;
  // The same for any path, without a model (which would prune the folder).
  static std::vector<std::string> ReportsOf(const std::string& path);

  // Makes `file` the report path and shows its lines. False (the path is
  // still changed, the text kept) when it cannot be read.
  bool LoadReport(const std::string& file, std::string* error = nullptr);

  // Writes the reports' text (each followed by CR LF) to `target`, then
  // deletes the saved reports of the folder. Nothing is deleted when the
  // file cannot be written; a loaded file is saved but never deleted.
  bool SaveReports(const std::string& target, std::string* error = nullptr);

  // Uploads the comment and the reports; the reports are deleted only when
  // the server answered 2xx. `seed` draws the boundary.
  UploadResult SendReport(const std::u16string& comment, const Uploader& upload, const std::string& url,
                          uint32_t seed);

  // The same in two steps around an upload that runs elsewhere (the window
  // sends on a thread of its own): the body and its type, then the outcome.
  struct PreparedUpload {
    std::string contentType;
    UploadBody body;
  };
  PreparedUpload PrepareUpload(const std::u16string& comment, uint32_t seed) const;
  void FinishUpload(const PreparedUpload& upload, const UploadResult& result, const std::string& url);

 private:
  bool IsFile() const;

  std::string path_;
  std::u16string text_;
};

}  // namespace report
