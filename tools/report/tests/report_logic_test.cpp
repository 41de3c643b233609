// The report sender without its window: which reports are kept and shown,
// the upload's body, the upload to a real HTTPS server on 127.0.0.1, and
// what happens to the reports after sending, saving and loading.
#include "tools/report/report_logic.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "reader/sources/http.h"
#include "tools/report/report_terminal.h"
#include "tools/report/report_texts.h"
#include "tools/report/tests/report_server.h"

namespace {

using namespace report;
using plat::test::ReadFileBytes;
using plat::test::ScopedEnv;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;
namespace fs = std::filesystem;

// Report files named by their seconds, in a folder of the scratch area.
class ReportFolder {
 public:
  explicit ReportFolder(const std::string& path) : path_(path) { fs::create_directories(path_); }
  std::string Add(int seconds, const std::string& text) {
    const std::string file = path_ + "/" + std::to_string(1700000000 + seconds) + ".rpt";
    WriteFileBytes(file, text);
    return file;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::string> Names(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const auto& p : paths) names.push_back(fs::path(p).filename().string());
  return names;
}

TEST(ReportSender, SevenReportsKeepTheNewestFourOldestFirst) {
  ScratchFolder scratch;
  ReportFolder folder(scratch / "Lectavo");
  for (int i = 7; i >= 1; --i) folder.Add(i, "report " + std::to_string(i) + "\r\n");
  WriteFileBytes(folder.path() + "/notes.txt", "not a report");
  CReportModel model(folder.path());
  EXPECT_EQ(
      Names(ListReports(folder.path())),
      (std::vector<std::string>{"1700000004.rpt", "1700000005.rpt", "1700000006.rpt", "1700000007.rpt"}));
  EXPECT_TRUE(fs::exists(folder.path() + "/notes.txt"));
  EXPECT_EQ(model.Text(), u"report 4\r\nreport 5\r\nreport 6\r\nreport 7\r\n");
}

TEST(ReportSender, TextIsShownLineByLineFromUtf8) {
  ScratchFolder scratch;
  ReportFolder folder(scratch / "r");
  const std::string longLine(1500, 'x');
  folder.Add(1, "Zażółć\r\n" + longLine + "\r\n\r\nsign:ab\r\r\n\r\r\n");
  CReportModel model(folder.path());
  // A line longer than a piece is shown as two lines; one line feed is cut
  // from each piece, so the signature line keeps its extra CR.
  const std::u16string expected = u"Zażółć\r\n" + std::u16string(1023, u'x') + u"\r\n" +
                                  std::u16string(477, u'x') + u"\r\n\r\nsign:ab\r\r\n\r\r\n";
  EXPECT_EQ(model.Text(), expected);
}

TEST(ReportSender, AHugeReportIsShownSavedAndSentByItsHeadOnly) {
  ScratchFolder scratch;
  ReportFolder folder(scratch / "r");
  // Three times the bound: reading it whole would take three times the
  // memory the sender allows itself (and a 300 MB report 1 GB).
  const std::string head = "Unhandled exception\r\n";
  const std::string file = folder.Add(1, head + std::string(3 * kMaxReportBytes, 'x') + "\r\nTAIL\r\n");
  CReportModel model(folder.path());
  const std::u16string& text = model.Text();
  // The head, its pieces each shown as a line of its own (two more
  // characters per 1023 bytes), and the note.
  EXPECT_LE(text.size(), kMaxReportBytes + kMaxReportBytes / 500 + 1024);
  EXPECT_EQ(text.substr(0, 21), u"Unhandled exception\r\n");
  EXPECT_EQ(text.find(u"TAIL"), std::u16string::npos);
  const std::u16string note = plat::Utf8ToU16(CutReportNote(file)) + u"\r\n";
  ASSERT_GE(text.size(), note.size());
  EXPECT_EQ(text.substr(text.size() - note.size()), note) << "the user is told it was cut";

  const UploadBody body = BuildUploadBody(u"", folder.path(), "b");
  EXPECT_LE(body.bytes.size(), kMaxReportBytes + 2048);
  EXPECT_NE(body.bytes.find(CutReportNote(file)), std::string::npos);
  EXPECT_EQ(body.bytes.find("TAIL"), std::string::npos);

  const std::optional<std::u16string> loaded = LoadedReportText(file);
  ASSERT_TRUE(loaded);
  EXPECT_LE(loaded->size(), kMaxReportBytes + 1024);
  EXPECT_EQ(loaded->substr(loaded->size() - note.size()), note);
}

TEST(ReportSender, LinksAreNeverFollowed) {
  // A link named like a report would show and send the file it points to.
  ScratchFolder scratch;
  ReportFolder folder(scratch / "r");
  folder.Add(1, "a real report\r\n");
  const std::string secret = scratch / "secret.txt";
  WriteFileBytes(secret, "SECRET\r\n");
  const std::string link = folder.path() + "/1700000002.rpt";
  ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
  CReportModel model(folder.path());
  EXPECT_EQ(Names(ListReports(folder.path())), (std::vector<std::string>{"1700000001.rpt"}));
  EXPECT_EQ(model.Text(), u"a real report\r\n");
  EXPECT_EQ(BuildUploadBody(u"", folder.path(), "b").bytes.find("SECRET"), std::string::npos);
  EXPECT_EQ(BuildUploadBody(u"", link, "b").bytes.find("SECRET"), std::string::npos);

  // Named on the command line or chosen by the user: refused all the same.
  CReportModel named(link);
  EXPECT_TRUE(named.Reports().empty());
  EXPECT_EQ(named.Text(), u"");
  std::string error;
  EXPECT_FALSE(model.LoadReport(link, &error));
  EXPECT_NE(error.find(link), std::string::npos);
  EXPECT_EQ(model.Text(), u"a real report\r\n");
  ASSERT_TRUE(named.SaveReports(scratch / "saved.txt"));
  EXPECT_EQ(ReadFileBytes(scratch / "saved.txt").find("SECRET"), std::string::npos);
  EXPECT_TRUE(fs::exists(secret));
}

TEST(ReportSender, ArgumentsAndLanguage) {
  ScratchFolder scratch;
  ScopedEnv config("XDG_CONFIG_HOME", scratch.path());
  EXPECT_EQ(ReportPathOfArguments({}), scratch / "Lectavo");
  EXPECT_EQ(ReportPathOfArguments({"/some/folder"}), "/some/folder");
  EXPECT_EQ(ReportPathOfArguments({"/a", "/b"}), scratch / "Lectavo");

  struct Row {
    std::optional<std::u16string> value;
    uint16_t language;
    int dialogTemplate;
  };
  const Row rows[] = {
      {u"polish", kLangPolish, kTemplatePolish},      {u"japanese", kLangJapanese, kTemplateJapanese},
      {u"english", kLangEnglish, kTemplateEnglish},   {u"Polish", kLangEnglish, kTemplateEnglish},
      {u"romanian", kLangRomanian, kTemplateEnglish}, {std::nullopt, kLangEnglish, kTemplateEnglish},
  };
  for (const Row& r : rows) {
    const LanguageChoice c = ChooseLanguage(r.value);
    EXPECT_EQ(c.language, r.language);
    EXPECT_EQ(c.dialogTemplate, r.dialogTemplate);
  }
  // The value's name is matched without regard to case.
  plat::Registry store(scratch / "registry");
  ScopedEnv registry("TARN_REGISTRY_ROOT", scratch / "registry");
  ASSERT_EQ(store.SetString(plat::RegRoot::LocalMachine, kReaderKey, u"Language", u"polish"), 0);
  EXPECT_EQ(ReadLanguageValue(), std::optional<std::u16string>(u"polish"));
}

// The window's and the boxes' texts in every language: no misspelling an
// English reader stumbles over, and the maker named as the rest of the suite
// names it (the voice libraries' vendor), never under another company name.
TEST(ReportSender, TextsAreGoodEnglishAndNameTheMakerAsTheSuiteDoes) {
  const std::u16string maker = u"Tarn Software Sp. z o. o.";
  const DialogTexts en = TextsOfLanguage(kLangEnglish);
  std::u16string english;
  for (const std::u16string* t : {&en.title, &en.intro, &en.promise, &en.howTo, &en.reportLabel, &en.save,
                                  &en.load, &en.commentLabel, &en.privacy, &en.send, &en.cancel})
    english += *t + u"\n";
  english += LoadStringForLanguage(kStrPrivacyText, kLangEnglish) + TextsOfAbout(kLangEnglish).copyright;
  for (const char* wrong : {"occured", "informations", "Informations", "whan", "Raport", "pay attention",
                            "next released", "LLC", "send report to us"})
    EXPECT_EQ(plat::U16ToUtf8(english).find(wrong), std::string::npos) << wrong << " in\n"
                                                                       << plat::U16ToUtf8(english);
  for (uint16_t language : {kLangEnglish, kLangPolish, kLangRomanian, kLangJapanese}) {
    EXPECT_NE(LoadStringForLanguage(kStrPrivacyText, language).find(maker), std::u16string::npos) << language;
    EXPECT_NE(TextsOfAbout(language).copyright.find(maker), std::u16string::npos) << language;
  }
}

TEST(ReportSender, BoundaryOfSixteenLettersAndDigits) {
  for (uint32_t seed : {1u, 2u, 77777u, 4000000000u}) {
    const std::string b = MakeBoundary(seed);
    EXPECT_TRUE(std::regex_match(b, std::regex("[a-zA-Z0-9]{16}"))) << b;
  }
  EXPECT_NE(MakeBoundary(1), MakeBoundary(2));
}

TEST(ReportSender, BodyOfTheFolderCaseWithBackslashesDoubled) {
  ASSERT_EQ(plat::AnsiCodePage(), 1250);
  ScratchFolder scratch;
  ReportFolder folder(scratch / "raport\xc5\x82");  // "raportł": ł is 0xB3 in code page 1250
  folder.Add(2, "second\r\n");
  folder.Add(1, "C:\\path \xe2\x82\xac\r\nline two");
  const UploadBody body = BuildUploadBody(u"a\\b\r\nżółw 日本", folder.path(), "B0undary16charsX");
  const std::string name = scratch / "raport\xb3";
  const std::string expected =
      "--B0undary16charsX\r\n"
      "Content-Disposition: form-data; name=\"comment\"\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "\r\n"
      "a\\\\b\r\n\xc5\xbc\xc3\xb3\xc5\x82w \xe6\x97\xa5\xe6\x9c\xac\r\n"
      "--B0undary16charsX\r\n"
      "Content-Disposition: form-data; name=\"report\"; filename=\"" +
      name +
      "\"\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "\r\n"
      "C:\\\\path \xe2\x82\xac\nline two\r\n"
      "second\n\r\n"
      "--B0undary16charsX--\r\n";
  EXPECT_EQ(body.bytes, expected);
  EXPECT_EQ(Names(body.reports), (std::vector<std::string>{"1700000001.rpt", "1700000002.rpt"}));
}

TEST(ReportSender, BodyOfOneFileAndOfNoReportPath) {
  ScratchFolder scratch;
  const std::string file = scratch / "mine.rpt";
  WriteFileBytes(file, "only\\this\r\n");
  const UploadBody one = BuildUploadBody(u"", file, "XXXXXXXXXXXXXXXX");
  EXPECT_EQ(one.bytes,
            "--XXXXXXXXXXXXXXXX\r\nContent-Disposition: form-data; name=\"comment\"\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n\r\n\r\n"
            "--XXXXXXXXXXXXXXXX\r\nContent-Disposition: form-data; name=\"report\"; filename=\"" +
                file +
                "\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nonly\\\\this\n"
                "--XXXXXXXXXXXXXXXX--\r\n");
  EXPECT_EQ(one.reports, std::vector<std::string>{file});
  // Without a report path only the comment goes, its backslashes as typed.
  const UploadBody none = BuildUploadBody(u"x\\y", "", "XXXXXXXXXXXXXXXX");
  EXPECT_EQ(none.bytes,
            "--XXXXXXXXXXXXXXXX\r\nContent-Disposition: form-data; name=\"comment\"\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n\r\nx\\y\r\n--XXXXXXXXXXXXXXXX--\r\n");
}

TEST(HostileReportName, AFileNameCannotBreakTheFormsHeaders) {
  // A report loaded from a file whose name holds a quote and a line break:
  // the name stays inside its quotes on one header line, as browsers write it.
  ScratchFolder scratch;
  const std::string file = scratch / "a\"b\r\nContent-Type: text/html\r\n\r\nx.rpt";
  WriteFileBytes(file, "the report\r\n");
  const UploadBody body = BuildUploadBody(u"", file, "XXXXXXXXXXXXXXXX");
  const std::string escaped = scratch / "a%22b%0D%0AContent-Type: text/html%0D%0A%0D%0Ax.rpt";
  EXPECT_NE(body.bytes.find("name=\"report\"; filename=\"" + escaped +
                            "\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nthe report\n--"),
            std::string::npos)
      << body.bytes;
  EXPECT_EQ(body.bytes.find("\r\nContent-Type: text/html"), std::string::npos)
      << "a header of the name's own";
  EXPECT_EQ(body.reports, std::vector<std::string>{file});
}

TEST(ReportSender, SavingWritesEveryReportAndDeletesOnlyWhatWasSaved) {
  ScratchFolder scratch;
  ReportFolder folder(scratch / "Lectavo");
  const std::string a = folder.Add(1, "first\r\n"), b = folder.Add(2, "second");
  CReportModel model(folder.path());
  std::string error;
  // A target that cannot be written: the failure is told, nothing deleted.
  EXPECT_FALSE(model.SaveReports(scratch / "no/such/folder/out.rpt", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::exists(a) && fs::exists(b));

  ASSERT_TRUE(model.SaveReports(scratch / "out.rpt", &error)) << error;
  EXPECT_EQ(ReadFileBytes(scratch / "out.rpt"), "first\n\r\nsecond\r\n");
  EXPECT_FALSE(fs::exists(a) || fs::exists(b));
}

TEST(ReportSender, SavingIntoAReportOfTheFolderKeepsThatFile) {
  ScratchFolder scratch;
  ReportFolder folder(scratch / "Lectavo");
  const std::string a = folder.Add(1, "first\r\n"), b = folder.Add(2, "second\r\n");
  CReportModel model(folder.path());
  ASSERT_TRUE(model.SaveReports(b));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(ReadFileBytes(b), "first\n\r\nsecond\n\r\n");
}

// A report folder that holds a report the sender may not read: one the
// reader wrote while it ran as another user (root), left in the user's own
// folder, which the user may empty. The sender runs in a child process as
// a user other than the report's owner ("nobody" when the test runs as
// root, whom no mode keeps out), in the folder; what it prints to the pipe
// comes back.
class LockedReportFolder {
 public:
  explicit LockedReportFolder(const std::string& path) : folder_(path) {
    readable = folder_.Add(1, "readable report\r\n");
    locked = folder_.Add(2, "locked report\r\n");
    if (root_) {
      const passwd* nobody = getpwnam("nobody");
      if (!nobody) throw std::runtime_error("no user nobody");
      uid_ = nobody->pw_uid;
      gid_ = nobody->pw_gid;
      // The sender's own folder and report; the locked one stays root's.
      if (chown(folder_.path().c_str(), uid_, gid_) != 0 || chown(readable.c_str(), uid_, gid_) != 0)
        throw std::runtime_error("cannot hand the folder to nobody");
    }
    if (chmod(locked.c_str(), root_ ? 0600 : 0000) != 0) throw std::runtime_error("cannot lock the report");
  }

  // Runs `sender` (given the pipe's end) in the folder as the other user;
  // its output, or why it failed.
  std::string RunAsAnotherUser(const std::function<void(FILE* out)>& sender) const {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no child";
    if (child == 0) {
      close(ends[0]);
      // The folder is reached before the user changes: its parents are private.
      if (chdir(folder_.path().c_str()) != 0) _exit(2);
      if (root_ && (setgroups(0, nullptr) != 0 || setresgid(gid_, gid_, gid_) != 0 ||
                    setresuid(uid_, uid_, uid_) != 0))
        _exit(3);
      FILE* out = fdopen(ends[1], "w");
      sender(out);
      std::fclose(out);
      _exit(0);
    }
    close(ends[1]);
    std::string out;
    char block[256];
    for (ssize_t n; (n = read(ends[0], block, sizeof block)) > 0;) out.append(block, size_t(n));
    close(ends[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return out + "[the sender failed: " + std::to_string(status) + "]";
    return out;
  }

  std::string LockedText() const {
    chmod(locked.c_str(), 0600);
    return ReadFileBytes(locked);
  }

  std::string readable, locked;

 private:
  ReportFolder folder_;
  bool root_ = geteuid() == 0;
  uid_t uid_ = getuid();
  gid_t gid_ = getgid();
};

TEST(HostileReportFolder, AReportTheSenderCannotReadIsNeitherSentNorDeleted) {
  ScratchFolder scratch;
  LockedReportFolder folder(scratch / "Lectavo");
  const std::string out = folder.RunAsAnotherUser([](FILE* out) {
    CReportModel model(".");
    const CReportModel::PreparedUpload upload = model.PrepareUpload(u"", 1);
    std::fputs(upload.body.bytes.find("readable report") != std::string::npos ? "sent\n" : "missing\n", out);
    for (const std::string& name : Names(upload.body.reports)) std::fprintf(out, "%s\n", name.c_str());
    // The server took it.
    model.FinishUpload(upload, UploadResult{200, ""}, "https://127.0.0.1/recv.php");
  });
  // Only the report that went is listed as sent, and only it is gone.
  EXPECT_EQ(out, "sent\n1700000001.rpt\n");
  EXPECT_FALSE(fs::exists(folder.readable));
  EXPECT_EQ(folder.LockedText(), "locked report\r\n");
}

TEST(ReportSender, ALoadedFileIsShownByItsLinesThenSavedButNotDeleted) {
  ASSERT_EQ(plat::AnsiCodePage(), 1250);
  ScratchFolder scratch;
  ReportFolder folder(scratch / "Lectavo");
  const std::string kept = folder.Add(1, "in the folder\r\n");
  CReportModel model(folder.path());
  const std::string file = scratch / "chosen.rpt";
  WriteFileBytes(file,
                 "one\r\n\r\n\xb3\xb9"
                 "ka\n\nlast");
  ASSERT_TRUE(model.LoadReport(file));
  EXPECT_EQ(model.Text(), u"one\r\nłąka\r\nlast\r\n");
  ASSERT_TRUE(model.SaveReports(scratch / "saved.rpt"));
  EXPECT_EQ(ReadFileBytes(scratch / "saved.rpt"), "one\n\n\xb3\xb9ka\n\nlast\r\n");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(kept));

  // An unreadable choice keeps the text shown; the path is the choice.
  std::string error;
  EXPECT_FALSE(model.LoadReport(scratch / "missing.rpt", &error));
  EXPECT_EQ(model.Text(), u"one\r\nłąka\r\nlast\r\n");
  EXPECT_EQ(model.ReportPath(), scratch / "missing.rpt");
}

TEST(ReportProgram, StartsInTheReadersLanguageAndKeepsTheNewestFour) {
  // The program itself, its window answered headlessly by template number:
  // a window of any other template would wait for a user and time out.
  ScratchFolder scratch;
  ReportFolder folder(scratch / "Lectavo");
  for (int i = 1; i <= 6; ++i) folder.Add(i, "report\r\n");
  plat::Registry store(scratch / "registry");
  ASSERT_EQ(store.SetString(plat::RegRoot::LocalMachine, kReaderKey, kLanguageValue, u"polish"), 0);
  plat::ProcessOptions options;
  options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                         {"XDG_CONFIG_HOME", scratch.path()},
                         {"TARN_REGISTRY_ROOT", scratch / "registry"},
                         {"LECTAVO_ANSWERS", std::to_string(kTemplatePolish) + ":cancel"}};
  auto program = plat::Process::Start({LECTAVO_REPORT_PROGRAM}, options);
  ASSERT_TRUE(program);
  const std::optional<int> code = program->Wait(std::chrono::seconds(30));
  if (!code) program->Kill();
  ASSERT_EQ(code, std::optional<int>(0));
  EXPECT_EQ(
      Names(ListReports(folder.path())),
      (std::vector<std::string>{"1700000003.rpt", "1700000004.rpt", "1700000005.rpt", "1700000006.rpt"}));
}

TEST(ReportProgram, WithoutAScreenOrAnAnswerItEndsAndSaysWhy) {
  // Qt's offscreen platform shows the window to nobody: without the headless
  // policy to answer it, the program must not wait for a user.
  ScratchFolder scratch;
  ReportFolder folder(scratch / "Lectavo");
  for (int i = 1; i <= 6; ++i) folder.Add(i, "report\r\n");
  plat::ProcessOptions options;
  options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                         {"XDG_CONFIG_HOME", scratch.path()},
                         {"TARN_REGISTRY_ROOT", scratch / "registry"},
                         {"LECTAVO_ANSWERS", ""}};
  const std::string err = scratch / "stderr.txt";
  auto program =
      plat::Process::Start({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", LECTAVO_REPORT_PROGRAM, err}, options);
  ASSERT_TRUE(program);
  const std::optional<int> code = program->Wait(std::chrono::seconds(30));
  if (!code) program->Kill();
  ASSERT_TRUE(code) << "still waiting for a user who cannot see it";
  EXPECT_EQ(*code, 1);
  const std::string said = ReadFileBytes(err);
  EXPECT_NE(said.find("no screen"), std::string::npos) << said;
  EXPECT_NE(said.find(folder.path()), std::string::npos) << said;
  EXPECT_EQ(ListReports(folder.path()).size(), 6u) << "nothing is pruned unseen";
}

// The program started from a terminal without a display (Qt's X11 platform,
// DISPLAY unset), its reports and settings in `scratch`: its exit status
// and what it wrote.
struct Ran {
  std::optional<int> code;
  std::string out, err;
};
Ran RunWithoutDisplay(const ScratchFolder& scratch, const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& more = {}) {
  plat::ProcessOptions options;
  options.environment = {{"QT_QPA_PLATFORM", "xcb"},
                         {"XDG_CONFIG_HOME", scratch.path()},
                         {"TARN_REGISTRY_ROOT", scratch / "registry"},
                         {"LECTAVO_ANSWERS", ""}};
  options.environment.insert(options.environment.end(), more.begin(), more.end());
  std::vector<std::string> line = {
      "/bin/sh", "-c",
      "unset DISPLAY WAYLAND_DISPLAY; exec \"$0\" \"$@\" >\"$HOME/out\" 2>\"$HOME/err\" </dev/null",
      LECTAVO_REPORT_PROGRAM};
  line.insert(line.end(), arguments.begin(), arguments.end());
  options.environment.emplace_back("HOME", scratch.path());
  Ran ran;
  auto program = plat::Process::Start(line, options);
  if (!program) return ran;
  ran.code = program->Wait(std::chrono::seconds(30));
  if (!ran.code) program->Kill();
  ran.out = ReadFileBytes(scratch / "out");
  ran.err = ReadFileBytes(scratch / "err");
  return ran;
}

TEST(ReportProgram, WithoutADisplayItListsTheReportsOnTheTerminalAndDeletesNothing) {
  ScratchFolder scratch;
  ReportFolder folder(scratch / "Lectavo");
  std::vector<std::string> reports;
  for (int i = 1; i <= 6; ++i) reports.push_back(folder.Add(i, "report\r\n"));
  const Ran listed = RunWithoutDisplay(scratch, {});
  ASSERT_EQ(listed.code, std::optional<int>(0)) << listed.out << listed.err;
  for (const std::string& report : reports)
    EXPECT_NE(listed.out.find(report + "\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("DISPLAY is not set"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("report --send [--comment TEXT] " + folder.path()), std::string::npos)
      << listed.out;
  EXPECT_EQ(ListReports(folder.path()).size(), 6u) << "a list deletes nothing";

  // An empty folder: nothing to send, said so.
  const std::string empty = scratch / "empty";
  fs::create_directories(empty);
  const Ran none = RunWithoutDisplay(scratch, {empty});
  ASSERT_EQ(none.code, std::optional<int>(0)) << none.out << none.err;
  EXPECT_NE(none.out.find("There are no problem reports to send in " + empty), std::string::npos) << none.out;

  // Its usage, not a report path called "-h"; a switch it does not know.
  for (const char* ask : {"-h", "-?", "--help"}) {
    const Ran usage = RunWithoutDisplay(scratch, {ask});
    EXPECT_EQ(usage.code, std::optional<int>(0)) << ask << usage.err;
    EXPECT_EQ(usage.out.rfind("usage: report [REPORT-PATH]\n", 0), 0u) << ask << usage.out;
  }
  const Ran wrong = RunWithoutDisplay(scratch, {"--sent"});
  EXPECT_EQ(wrong.code, std::optional<int>(2));
  EXPECT_EQ(wrong.err.rfind("report: unknown switch \"--sent\"\nusage: report", 0), 0u) << wrong.err;
  EXPECT_EQ(ListReports(folder.path()).size(), 6u);
}

// ---- the upload, against a real HTTPS server ---------------------------------------

using ReportUpload = report::test::ReportServerTest;

TEST_F(ReportUpload, TheServerReceivesTheExactBodyAndTheSentReportsGo) {
  ScratchFolder scratch;
  ReportFolder folder(scratch / "Lectavo");
  const std::string a = folder.Add(1, "first\r\n"), b = folder.Add(2, "second\r\n");
  CReportModel model(folder.path());
  const UploadResult r =
      model.SendReport(u"it crashed\r\nwhile reading", PostForm, Server().Url("/echo"), 4242);
  ASSERT_EQ(r.status, 200) << r.reply;
  // The echo: method, path, user agent, content type, then the body.
  const std::string boundary = MakeBoundary(4242);
  const std::string head = "POST\n/echo\nTarn XOV\nmultipart/form-data; boundary=" + boundary + "\n";
  ASSERT_EQ(r.reply.substr(0, head.size()), head);
  EXPECT_EQ(r.reply.substr(head.size()),
            "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"comment\"\r\n"
                "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                "it crashed\r\nwhile reading\r\n--" +
                boundary + "\r\nContent-Disposition: form-data; name=\"report\"; filename=\"" +
                folder.path() +
                "\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                "first\n\r\nsecond\n\r\n--" +
                boundary + "--\r\n");
  EXPECT_FALSE(fs::exists(a) || fs::exists(b));
}

TEST_F(ReportUpload, ARefusedOrFailedUploadKeepsTheReportsAndSaysWhy) {
  ScratchFolder scratch;
  ReportFolder folder(scratch / "Lectavo");
  const std::string a = folder.Add(1, "first\r\n");
  CReportModel model(folder.path());
  struct Row {
    std::string url;
    int status;
    std::u16string reason;
  };
  const Row rows[] = {
      {Server().Url("/status/500/recv.php"), 500, u"the server answered 500"},
      {Server().Url("/status/403/recv.php"), 403, u"the server answered 403"},
      {"https://127.0.0.1:1/xov/recv.php", kHttpCannotConnect, u"the server could not be reached"},
      {"ftp://127.0.0.1/xov/recv.php", kHttpBadAddress, u"the server's address in the settings is not valid"},
      // It answers, but with more than any answer may be: the answer is not taken.
      {Server().Url("/big/" + std::to_string(kMaxPostReplyBytes + 1)), kHttpOtherError,
       u"the transfer failed"},
  };
  for (const Row& row : rows) {
    const UploadResult r = model.SendReport(u"", PostForm, row.url, 1);
    EXPECT_EQ(r.status, row.status) << row.url;
    EXPECT_EQ(UploadFailureText(r, kLangEnglish), row.reason);
    EXPECT_TRUE(fs::exists(a)) << row.url;
  }
  EXPECT_EQ(UploadFailureText({kHttpSecureChannel, ""}, kLangPolish),
            u"nie udało się nawiązać bezpiecznego połączenia z serwerem");
}

TEST_F(ReportUpload, AfterLoadingAFileThatFileAloneIsSentAndDeleted) {
  ScratchFolder scratch;
  ReportFolder folder(scratch / "Lectavo");
  const std::string kept = folder.Add(1, "in the folder\r\n");
  CReportModel model(folder.path());
  const std::string file = scratch / "chosen.rpt";
  WriteFileBytes(file, "chosen report\r\n");
  ASSERT_TRUE(model.LoadReport(file));
  const UploadResult r = model.SendReport(u"", PostForm, Server().Url("/echo"), 9);
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.reply.find("filename=\"" + file +
                         "\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nchosen report\n--"),
            std::string::npos)
      << r.reply;
  EXPECT_EQ(r.reply.find("in the folder"), std::string::npos);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(ReportUpload, FromATerminalWithoutADisplayTheNewestFourAreSentWithTheComment) {
  ScratchFolder scratch;
  ReportFolder folder(scratch / "Lectavo");
  for (int i = 1; i <= 6; ++i) folder.Add(i, "report " + std::to_string(i) + "\r\n");
  plat::Registry store(scratch / "registry");
  ASSERT_EQ(store.SetString(plat::RegRoot::LocalMachine, kReaderKey, kUploadAddressValue,
                            plat::Utf8ToU16(Server().Url("/keep/terminal"))),
            0);
  const Ran sent = RunWithoutDisplay(scratch, {"--send", "--comment", "it crashed\nagain"},
                                     {{"LECTAVO_TEST_CA_FILE", Server().CaFile()}});
  ASSERT_EQ(sent.code, std::optional<int>(0)) << sent.out << sent.err;
  EXPECT_NE(sent.out.find("The report has been sent."), std::string::npos) << sent.out;
  const std::string body = Server().Kept("terminal");
  // The comment with the edit's line ends, then the four newest reports.
  EXPECT_NE(body.find("charset=utf-8\r\n\r\nit crashed\r\nagain\r\n--"), std::string::npos) << body;
  EXPECT_NE(body.find("report 3\n\r\nreport 4\n\r\nreport 5\n\r\nreport 6\n\r\n--"), std::string::npos)
      << body;
  EXPECT_EQ(body.find("report 2"), std::string::npos) << body;
  EXPECT_TRUE(ListReports(folder.path()).empty()) << "the sent reports go, and the oldest two with them";

  // A refused upload keeps the report and says why, on the error stream.
  const std::string kept = folder.Add(7, "report 7\r\n");
  ASSERT_EQ(store.SetString(plat::RegRoot::LocalMachine, kReaderKey, kUploadAddressValue,
                            plat::Utf8ToU16(Server().Url("/status/503/recv.php"))),
            0);
  const Ran refused = RunWithoutDisplay(scratch, {"--send"}, {{"LECTAVO_TEST_CA_FILE", Server().CaFile()}});
  EXPECT_EQ(refused.code, std::optional<int>(1));
  EXPECT_NE(refused.err.find("the server answered 503"), std::string::npos) << refused.err;
  EXPECT_TRUE(fs::exists(kept));

  // Neither a report nor a comment: nothing goes.
  fs::remove(kept);
  const Ran nothing = RunWithoutDisplay(scratch, {"--send"}, {{"LECTAVO_TEST_CA_FILE", Server().CaFile()}});
  EXPECT_EQ(nothing.code, std::optional<int>(0));
  EXPECT_NE(nothing.out.find("There are no problem reports to send"), std::string::npos) << nothing.out;
}

TEST_F(ReportUpload, HostileFromATerminalAReportThatCannotBeReadIsNotToldAsSent) {
  ScratchFolder scratch;
  LockedReportFolder folder(scratch / "Lectavo");
  // The other user reads the server's certificate from the folder.
  fs::copy_file(Server().CaFile(), scratch / "Lectavo/ca.pem");
  chmod((scratch / "Lectavo/ca.pem").c_str(), 0644);
  const std::string url = Server().Url("/echo");
  const std::string out = folder.RunAsAnotherUser([&url](FILE* out) {
    SetHttpCaFile("ca.pem");
    std::fprintf(out, "code %d\n", SendReportsFromTerminal(".", "", url, out, out));
  });
  EXPECT_NE(out.find("  sent: ./1700000001.rpt\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("sent: ./1700000002.rpt"), std::string::npos) << out;
  EXPECT_NE(out.find("./1700000002.rpt"), std::string::npos) << "the report left behind is named\n" << out;
  EXPECT_NE(out.find("code 0\n"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(folder.readable));
  EXPECT_EQ(folder.LockedText(), "locked report\r\n");
}

}  // namespace
