// The report sender's window, offscreen: the reports shown, a comment sent
// to a real HTTPS server on 127.0.0.1, a refused upload that keeps the
// window and the reports, and a picture of every window and state in
// build/shots/report/.
#include "tools/report/report_dlg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/testing/offscreen_qt.h"
#include "platform/testing/scratch.h"
#include "platform/ui/ui_thread.h"
#include "reader/controls/ctl_message.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/core/prompter.h"
#include "reader/core/testing/language.h"
#include "reader/core/testing/recording_prompter.h"
#include "reader/sources/http.h"
#include "tools/report/report_texts.h"
#include "tools/report/tests/report_server.h"

namespace {

using namespace report;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;
namespace fs = std::filesystem;
using plat::test::Settle;
using reader::test::RecordingPrompter;

// Registered while the program's globals are initialised, before the tests run. GoogleTest takes
// ownership of the environment and deletes it, so the pointer is kept only to have an initialiser
// to run.
[[maybe_unused]] testing::Environment* const kQt = testing::AddGlobalTestEnvironment(
    new reader::test::LanguageQtEnvironment("report_window_tests", LECTAVO_STAGE_LANG));

// Saves a picture of the window for the gallery of shots.
void Shot(QWidget* w, const std::string& name) {
  // A failed ASSERT leaves only this function: the test is marked as failed, but its caller goes
  // on.
  ASSERT_TRUE(plat::test::SaveShot(w, LECTAVO_SHOTS_DIR, name)) << name;
}

// Gives each test a scratch folder of its own with two reports in it, next to the HTTPS server of
// the base class, and opens the window on a model of the test's choice.
class ReportWindow : public report::test::ReportServerTest {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    // Added oldest first; the seconds in the file name give the order, so the text shown begins
    // with this report.
    reports_.push_back(
        Add(1700000001, "LANG:en\r\nVERSION:1.5.1 \r\nCPU num:8 fam:6 id:Intel(R) Core(TM) md:10\r\n"));
    reports_.push_back(Add(1700000002,
                           "Unhandled exception: 05/06/2024 10:11:12\r\nException code: C0000005 "
                           "ACCESS_VIOLATION\r\nsign:1f2e3d\r\r\n\r\r\n"));
  }

  std::string Add(int seconds, const std::string& text) {
    const std::string file = folder_ + "/" + std::to_string(seconds) + ".rpt";
    WriteFileBytes(file, text);
    return file;
  }

  // Waits for the upload to come back.
  static void WaitUntilSent(CReportDlg& dlg) {
    // Runs the event loop between the sleeps, so that the end of the upload can reach the window.
    // 3000 rounds of at least 5 ms bound the wait at no less than 15 seconds, after which the
    // ASSERT below reports an upload that hangs.
    for (int i = 0; i < 3000 && dlg.Sending(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(dlg.Sending());
  }

  // The model is passed by reference and has to outlive the window. The tests declare it first, so
  // that it is destroyed last.
  static std::unique_ptr<CReportDlg> Open(CReportModel& model,
                                          LanguageChoice language = {kLangEnglish, kTemplateEnglish}) {
    auto dlg = std::make_unique<CReportDlg>(language, model);
    // Has to be set before show(): Qt then treats the window as visible without putting it on a
    // screen, which is what lets the tests ask isVisible().
    dlg->setAttribute(Qt::WA_DontShowOnScreen);
    dlg->SetUploader(PostForm);
    dlg->show();
    Settle();
    return dlg;
  }

  // Declared before folder_, whose initialiser uses it; members are initialised in the order of
  // their declaration.
  ScratchFolder scratch_;
  std::string folder_ = scratch_ / "Lectavo";
  std::vector<std::string> reports_;
};

TEST_F(ReportWindow, ShowsTheReportsAndSendsTheCommentThenCloses) {
  RecordingPrompter prompts;
  CReportModel model(folder_);
  auto dlg = Open(model);
  const QString shown = dlg->ReportEdit()->toPlainText();
  // The files have CR LF line ends, but the edit gives its plain text back with LF alone; the
  // space after the version stays.
  EXPECT_TRUE(shown.startsWith(QStringLiteral("LANG:en\nVERSION:1.5.1 \n"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("ACCESS_VIOLATION"))) << shown.toStdString();
  EXPECT_TRUE(dlg->ReportEdit()->isReadOnly());
  dlg->CommentEdit()->setPlainText(QStringLiteral("It failed while I was reading a long document."));
  Shot(dlg.get(), "report_en");

  dlg->SetUploadAddress(Server().Url("/echo"));
  dlg->SendReport();
  WaitUntilSent(*dlg);
  ASSERT_EQ(prompts.Texts().size(), 1u);
  EXPECT_EQ(prompts.Texts()[0], "The report has been sent. Thank you.");
  EXPECT_EQ(prompts.Captions()[0], "Error report");
  EXPECT_EQ(dlg->result(), plat::IDOK);
  EXPECT_FALSE(dlg->isVisible());
  // The server took the upload, so the files are gone as well as the window.
  for (const std::string& r : reports_) EXPECT_FALSE(fs::exists(r)) << r;
}

TEST_F(ReportWindow, ARefusedUploadKeepsTheWindowAndTheReports) {
  RecordingPrompter prompts;
  CReportModel model(folder_);
  auto dlg = Open(model, {kLangPolish, kTemplatePolish});
  // A slow answer leaves time to look at the window while it is still sending.
  dlg->SetUploadAddress(Server().Url("/slow/1500/status/503/recv.php"));
  dlg->SendReport();
  Settle();
  ASSERT_TRUE(dlg->Sending());
  QPushButton* send = nullptr;
  for (auto* b : dlg->findChildren<QPushButton*>())
    if (ctl::CtlId(b) == kIdSend) send = b;
  EXPECT_FALSE(send->isEnabled());
  Shot(dlg.get(), "report_pl_sending");
  WaitUntilSent(*dlg);
  ASSERT_EQ(prompts.Texts().size(), 1u);
  // Two strings of the table in one: kStrServerAnswered with 503 for its %d, put in for the %s of
  // kStrNotSent.
  EXPECT_EQ(prompts.Texts()[0],
            "Nie udało się wysłać raportu: serwer odpowiedział kodem 503\nRaporty zostały zachowane; możesz "
            "wysłać je "
            "później.");
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(send->isEnabled());
  for (const std::string& r : reports_) EXPECT_TRUE(fs::exists(r)) << r;
}

// The lines at the top of the window, by control id: the intro (1005) first.
std::vector<QLabel*> TopLines(const CReportDlg& dlg) {
  // Two passes, because findChildren gives the labels in the order of the object tree, which need
  // not start with the intro. The pointers belong to the dialog and are good only as long as it
  // lives.
  std::vector<QLabel*> lines;
  for (QLabel* label : dlg.findChildren<QLabel*>())
    if (ctl::CtlId(label) == kIdIntro) lines.push_back(label);
  for (QLabel* label : dlg.findChildren<QLabel*>())
    if (ctl::CtlId(label) != kIdIntro && label->wordWrap()) lines.push_back(label);
  return lines;
}

std::string Shown(const std::vector<QLabel*>& lines) {
  std::string text;
  // Hidden labels are left out, so a line the window keeps but does not show does not count as
  // said.
  for (const QLabel* label : lines)
    if (label->isVisible()) text += label->text().toStdString() + "\n";
  return text;
}

TEST_F(ReportWindow, WithNoReportItSaysThereIsNothingToSendUntilOneIsLoaded) {
  // Started from the reader's menu with an empty report folder: no word of
  // an error that was reported, in every language of the window.
  const struct {
    // `nothing` is the whole first line, while `reported` is only the beginning of the intro,
    // which is why the checks below compare one for equality and search for the other.
    LanguageChoice language;
    const char* nothing;
    const char* reported;
    const char* shot;
  } cases[] = {
      {{kLangEnglish, kTemplateEnglish},
       "There are no problem reports to send.",
       "An error occurred",
       "report_en_no_reports"},
      {{kLangPolish, kTemplatePolish},
       "Nie ma raportów o błędach do wysłania.",
       "Wystąpił błąd",
       "report_pl_no_reports"},
      {{kLangJapanese, kTemplateJapanese},
       "送信するエラーレポートはありません。",
       "エラーが発生しました",
       "report_ja_no_reports"},
  };
  fs::create_directories(scratch_ / "none");
  const std::string saved = scratch_ / "saved.rpt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shot);
    WriteFileBytes(saved, "Unhandled exception: 05/06/2024 10:11:12\r\n");
    CReportModel empty(scratch_ / "none");
    auto dlg = Open(empty, c.language);
    const std::vector<QLabel*> lines = TopLines(*dlg);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]->text().toStdString(), c.nothing);
    EXPECT_EQ(Shown(lines).find(c.reported), std::string::npos) << Shown(lines);
    Shot(dlg.get(), c.shot);
    // A report saved earlier, loaded from its file, is one to send.
    dlg->LoadReportFrom(saved);
    Settle();
    // The labels were collected before the load, so this also checks that the window changes the
    // text of the same labels. A find at position 0 means that the line starts with the words.
    EXPECT_EQ(lines[0]->text().toStdString().rfind(c.reported, 0), 0u) << Shown(lines);
    EXPECT_NE(Shown(lines).find(c.reported), std::string::npos);
  }
  // With reports in the folder, the window speaks of the error at once.
  CReportModel model(folder_);
  auto dlg = Open(model);
  EXPECT_EQ(TopLines(*dlg)[0]->text().toStdString().rfind("An error occurred", 0), 0u);
}

TEST_F(ReportWindow, PicturesOfTheOtherTemplatesAndBoxes) {
  RecordingPrompter prompts;
  CReportModel model(folder_);
  auto jp = Open(model, {kLangJapanese, kTemplateJapanese});
  EXPECT_EQ(jp->windowTitle(), QStringLiteral("エラーレポート"));
  Shot(jp.get(), "report_ja");
  jp->ShowPrivacyPolicy();
  ASSERT_EQ(prompts.Captions().size(), 1u);
  EXPECT_EQ(prompts.Captions()[0], "プライバシーポリシー");
  // Closed before the next window opens on the same model. The prompter stays, so its captions add
  // up: the Romanian privacy box is the second one, at index 1.
  jp.reset();

  // Romanian: the English layout with Romanian texts, the boxes too.
  auto ro = Open(model, {kLangRomanian, kTemplateEnglish});
  EXPECT_EQ(ro->windowTitle(), QStringLiteral("Raport de eroare"));
  Shot(ro.get(), "report_ro");
  ro->ShowPrivacyPolicy();
  ASSERT_EQ(prompts.Captions().size(), 2u);
  EXPECT_EQ(prompts.Captions()[1], "Politica de confidențialitate");
  {
    // Lives on the stack with the window as its parent, so the block has to end before ro.reset():
    // a parent deletes the children it still has, and this one was not made with new.
    CAboutReportDlg aboutRo(kLangRomanian, ro.get());
    aboutRo.setAttribute(Qt::WA_DontShowOnScreen);
    aboutRo.show();
    EXPECT_EQ(aboutRo.windowTitle(), QStringLiteral("Despre Report"));
    Shot(&aboutRo, "report_about_ro");
  }
  ro.reset();

  // Without reports: an empty text, the comment still can go.
  CReportModel empty(scratch_ / "none");
  // This test never creates the folder "none", so the model is also tried on a path that does not
  // exist.
  auto en = Open(empty);
  EXPECT_TRUE(en->ReportEdit()->toPlainText().isEmpty());
  Shot(en.get(), "report_en_empty");

  // Declared after its parent `en`, so it is destroyed first and has left the parent's children by
  // the time the window goes.
  CAboutReportDlg about(kLangEnglish, en.get());
  about.setAttribute(Qt::WA_DontShowOnScreen);
  about.show();
  Shot(&about, "report_about");
}

}  // namespace
