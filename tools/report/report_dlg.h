// The report sender's window: the reports' text, a comment, and the buttons
// that save, load, explain the privacy rules, send or cancel. What the
// buttons do is CReportModel's; the window shows it and asks for files.
#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "reader/controls/grad_dialog.h"
#include "tools/report/report_logic.h"
#include "tools/report/report_texts.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace report {

// Control ids of the main templates.
constexpr int kIdReport = 1001;
constexpr int kIdComment = 1002;
constexpr int kIdPrivacy = 1003;
constexpr int kIdSave = 1000;
constexpr int kIdLoad = 1004;
constexpr int kIdIntro = 1005;
constexpr int kIdPicture = 1008;
constexpr int kIdSend = 1;
constexpr int kIdCancel = 2;
// The system-menu item of the about box.
constexpr int kAboutCommand = 16;

// The program's pictures, drawn by us: the report picture (PNG 130) and
// the icon (128).
QImage ReportPicture();
QImage ReportIcon(int size);

// Waits until uploads the windows started have ended (a window closed while
// it was sending leaves its upload running; its reports are then kept).
void WaitForUploads();

// The about box (template 100): the icon, the version and OK.
class CAboutReportDlg : public CGradDialog {
 public:
  CAboutReportDlg(uint16_t language, QWidget* parent);
};

class CReportDlg : public CGradDialog {
 public:
  CReportDlg(LanguageChoice language, CReportModel& model, QWidget* parent = nullptr);
  ~CReportDlg() override;

  // The upload (the tests point it at their server).
  void SetUploader(Uploader uploader) { upload_ = std::move(uploader); }
  void SetUploadAddress(std::string url) { url_ = std::move(url); }

  // The buttons' work once a file is chosen (the file dialogs come first).
  void SaveReportsTo(const std::string& target);
  void LoadReportFrom(const std::string& file);
  // Send: the upload runs on a thread of its own; the window waits for it.
  void SendReport();
  bool Sending() const { return sending_; }
  void ShowPrivacyPolicy();
  void ShowAbout();

  QPlainTextEdit* ReportEdit() const { return report_; }
  QPlainTextEdit* CommentEdit() const { return comment_; }

 protected:
  bool OnInitDialog() override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void OnSave();
  void OnLoad();
  void OnUploadDone(const CReportModel::PreparedUpload& upload, const UploadResult& result);
  // The lines at the top for the reports there are now: the template's, or
  // the ones that say there is none.
  void ShowWhatThereIsToSend();
  std::u16string Text(int id) const { return LoadStringForLanguage(id, language_.language); }
  // Tells the user string `textId` (its "%s" filled with `value`) through
  // the prompter, captioned with the window's title or string `captionId`.
  int Tell(int textId, unsigned type, const std::u16string& value = {}, int captionId = 0) const;
  // The file-dialog filter of string 104 ("Report file (*.rpt)|*.rpt||").
  QString FileFilter() const;

  LanguageChoice language_;
  CReportModel& model_;
  Uploader upload_;
  std::string url_;
  bool sending_ = false;
  // Lets a finished upload know whether the window is still there.
  std::shared_ptr<CReportDlg*> self_;
  DialogTexts texts_;
  QLabel* picture_ = nullptr;
  QLabel* intro_ = nullptr;
  QLabel* promise_ = nullptr;
  QLabel* howTo_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
  QPlainTextEdit* comment_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace report
