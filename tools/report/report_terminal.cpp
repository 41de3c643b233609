/*
 * Gives the report sender a command line: the arguments are parsed into a TerminalRequest, whose
 * fields feed either the listing or the upload. Listing asks only for the report names and builds
 * no model. Sending goes through a CReportModel in a fixed order, PrepareUpload, PostForm,
 * FinishUpload, and prints its outcome from the prepared body and the result of the post.
 */
#include "tools/report/report_terminal.h"

#include <algorithm>
#include <chrono>

#include "platform/text.h"
#include "reader/core/prompter.h"
#include "tools/report/report_logic.h"
#include "tools/report/report_texts.h"

namespace report {

TerminalRequest ParseTerminalRequest(const std::vector<std::string>& arguments) {
  TerminalRequest request;
  std::vector<std::string> rest;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--send") {
      request.send = true;
    } else if (a == "--comment") {
      if (i + 1 == arguments.size()) {
        request.error = "--comment needs the text of the comment";
        // The first bad switch ends the parsing with path still empty, so error has to be looked
        // at before the other fields.
        return request;
      }
      // Whatever follows is taken as the text: "--comment --send" gives the comment "--send" and
      // leaves send false. A second --comment replaces the first.
      request.comment = arguments[++i];
    } else if (a.rfind("--", 0) == 0) {
      request.error = "unknown switch \"" + a + "\"";
      return request;
    } else {
      rest.push_back(a);
    }
  }
  request.path = ReportPathOfArguments(rest);
  return request;
}

int ListReportsOnTerminal(const std::string& path, const std::string& why, FILE* out) {
  const std::vector<std::string> reports = CReportModel::ReportsOf(path);
  std::fprintf(out, "No window to show the problem reports in: %s.\n", why.c_str());
  if (reports.empty()) {
    std::fprintf(out, "There are no problem reports to send in %s.\n", path.c_str());
    return 0;
  }
  std::fprintf(out, "The problem reports in %s:\n", path.c_str());
  for (const std::string& report : reports) std::fprintf(out, "  %s\n", report.c_str());
  std::fprintf(out, "To send them (the newest %zu) with a comment: report --send [--comment TEXT] %s\n",
               kKeptReports, path.c_str());
  return 0;
}

int SendReportsFromTerminal(const std::string& path, const std::string& comment, const std::string& url,
                            FILE* out, FILE* err) {
  CReportModel model(path);
  const std::vector<std::string> reports = model.Reports();
  if (reports.empty() && comment.empty()) {
    std::fprintf(out, "There are no problem reports to send in %s.\n", path.c_str());
    return 0;
  }
  // The comment goes as the window's edit sends its text: CR LF line ends.
  std::u16string text;
  for (const char16_t c : plat::Utf8ToU16(comment)) {
    if (c == u'\n') text += u'\r';
    text += c;
  }
  // The cast keeps the low 32 bits of the millisecond count, so the seed starts over after 2^32
  // ms, about 49.7 days of the steady clock.
  const auto seed = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
  const CReportModel::PreparedUpload upload = model.PrepareUpload(text, seed);
  const UploadResult result = PostForm(url, upload.contentType, upload.body.bytes);
  // Stands before the check of the result because a failed upload is handed over too; the model
  // needs the result to tell reports that may go from those to keep.
  model.FinishUpload(upload, result, url);
  if (!result.Ok()) {
    std::fprintf(err, "report: %s\n",
                 plat::U16ToUtf8(FillIn(LoadStringForLanguage(kStrNotSent, kLangEnglish),
                                        UploadFailureText(result, kLangEnglish)))
                     .c_str());
    return 1;
  }
  std::fprintf(out, "%s\n", plat::U16ToUtf8(LoadStringForLanguage(kStrSent, kLangEnglish)).c_str());
  // Only what went is told as sent; a report that could not be read stays.
  const std::vector<std::string>& sent = upload.body.reports;
  // The names were read before the upload, as the files that went are deleted by now. Both lists
  // come from the same model, so comparing the path strings is enough.
  for (const std::string& report : reports)
    if (std::find(sent.begin(), sent.end(), report) != sent.end())
      std::fprintf(out, "  sent: %s\n", report.c_str());
    else
      std::fprintf(out, "  not sent, it could not be read: %s\n", report.c_str());
  return 0;
}

}  // namespace report
