// Reader jobs: every command-line form to its jobs, the hand-over record of
// a second instance, the queue, and the document loader over real files and
// the real converter modules.
#include <cstring>

#include "converters/testgen/compound_builder.h"
#include "converters/testgen/sample_documents.h"
#include "converters/testgen/zip_builder.h"
#include "home_fixture.h"
#include "reader/core/line_ends.h"
#include "reader/home/home_loader.h"

namespace {

struct JobShape {
  int kind, mode;
  bool restore, activate, track;
  bool operator==(const JobShape&) const = default;
};

std::vector<JobShape> Shapes(const std::deque<ReaderJob>& jobs) {
  std::vector<JobShape> out;
  for (const ReaderJob& j : jobs)
    out.push_back({j.kind, j.mode, j.restoreSelection, j.activateAtEnd, j.readTrack});
  return out;
}

std::ostream& operator<<(std::ostream& o, const JobShape& s) {
  return o << "{kind " << s.kind << " mode " << s.mode << " r" << s.restore << " a" << s.activate << " t"
           << s.track << "}";
}

}  // namespace

TEST_F(HomeTest, EveryCommandLineFormBecomesItsJobs) {
  const std::u16string a = U(dir_ / "a.txt"), b = U(dir_ / "b.txt");
  struct Case {
    std::vector<std::u16string> args;
    const char* also;  // switches set in the record afterwards, as a record handed over may carry them
    std::vector<JobShape> jobs;
  };
  const JobShape tab0{1, 0, true, false, true}, tab1{1, 1, true, false, true}, tab3{1, 3, true, false, true};
  auto temp = [](int flags) { return JobShape{2, flags, true, true, true}; };
  const Case cases[] = {
      {{a}, "", {tab0}},  // bare files are opened in tabs
      {{a, b}, "", {tab0, tab0}},
      {{a, u"-p"}, "", {temp(8)}},  // a bare file with a switch is not "l"
      {{u"-o", a, u"-l"}, "", {tab0}},
      {{u"-o", a, u"-o", b, u"-l"}, "", {tab0, tab0}},
      {{u"-o", a, u"-l", u"-x"}, "", {tab1}},
      {{u"-o", a, u"-l", u"-p"}, "x", {tab3}},  // "p" wins over "x"
      {{u"-o", a, u"-p"}, "", {temp(8)}},
      {{u"-o", a, u"-k", u"-q"}, "", {temp(1)}},
      {{u"-o", a, u"-x"}, "", {temp(4)}},
      {{u"-o", a, u"-k", u"-p"}, "x", {temp(13)}},
      {{u"-c"}, "", {temp(2)}},
      {{u"-c", u"-k", u"-p"}, "", {temp(11)}},
      {{u"-c", u"-x"}, "", {temp(6)}},
      {{u"-q"}, "", {}},
  };
  for (const Case& c : cases) {
    CKalemoHomeDlg dlg(deps_);
    CCmdLine cmd;
    std::vector<std::u16string> args = c.args;
    args.insert(args.begin(), u"Lectavo");
    cmd.ParseArguments(args);
    ASSERT_FALSE(cmd.Record().error) << plat::U16ToUtf8(args[1]) << " ... " << args.size();
    if (std::string(c.also).find('x') != std::string::npos) cmd.Record().x = 1;
    const std::vector<ReaderJob> jobs = CommandLineJobs(cmd);
    // Before the start no load reaches a window: the jobs are only queued and taken.
    EXPECT_EQ(dlg.Requests().ExecuteCommandLineRequest(cmd), 0);
    EXPECT_EQ(Shapes({jobs.begin(), jobs.end()}), c.jobs)
        << plat::U16ToUtf8(args[1]) << " ... " << args.size();
    for (const ReaderJob& j : jobs)
      if (!(j.mode & kLoadClipboard) || j.kind == kJobOpenInTab) {
        EXPECT_TRUE(j.path == a || j.path == b);
      }
  }
  CKalemoHomeDlg dlg(deps_);
  CCmdLine bad;
  bad.ParseArguments({u"Lectavo", u"-z"});
  ASSERT_TRUE(bad.Record().error);
  EXPECT_EQ(dlg.Requests().ExecuteCommandLineRequest(bad), -1);
  EXPECT_TRUE(CommandLineJobs(bad).empty());
  EXPECT_FALSE(dlg.Jobs().HasPendingJobs());
}

TEST_F(HomeTest, AHandedOverRecordIsTakenOnlyWholeAndChecked) {
  // Before the start the tabs are not ready: files for tabs wait in the queue.
  auto dlg = std::make_unique<CKalemoHomeDlg>(deps_);
  CCmdLine sent;
  sent.ParseArguments({u"Lectavo", u"-o", U(dir_ / "a.txt"), u"-o", U(dir_ / "b.txt"), u"-l", u"-q"});
  std::vector<char> bytes(sizeof(CmdLineRecord) + 1);
  std::memcpy(bytes.data(), &sent.Record(), sizeof(CmdLineRecord));
  auto deliver = [&](plat::UINT_PTR id, size_t size, const void* data) {
    plat::COPYDATASTRUCT cds;
    cds.dwData = id;
    cds.cbData = plat::DWORD(size);
    cds.lpData = data;
    return dlg->WindowProc(plat::WM_COPYDATA, 0, reinterpret_cast<plat::LPARAM>(&cds));
  };
  auto pending = [&]() -> const std::deque<ReaderJob>& { return dlg->Jobs().PendingJobs(); };
  // Not a whole record, or not a command line: dropped.
  EXPECT_EQ(deliver(1000, sizeof(CmdLineRecord) - 1, bytes.data()), 0);
  EXPECT_EQ(deliver(1000, sizeof(CmdLineRecord) + 1, bytes.data()), 0);
  EXPECT_EQ(deliver(1001, sizeof(CmdLineRecord), bytes.data()), 0);
  EXPECT_EQ(deliver(1000, sizeof(CmdLineRecord), nullptr), 0);
  EXPECT_EQ(dlg->WindowProc(plat::WM_COPYDATA, 0, 0), 0);
  EXPECT_TRUE(pending().empty());

  EXPECT_EQ(deliver(1000, sizeof(CmdLineRecord), bytes.data()), 1);
  ASSERT_EQ(pending().size(), 2u);
  EXPECT_EQ(pending()[1].path, U(dir_ / "b.txt"));

  // A count beyond the slots and a slot without a terminator: the count is
  // clamped, the slot cut at its last unit, and empty slots name no file.
  dlg = std::make_unique<CKalemoHomeDlg>(deps_);
  CmdLineRecord hostile = sent.Record();
  hostile.fileCount = 200;
  for (auto& unit : hostile.files[0]) unit = u'x';
  EXPECT_EQ(deliver(1000, sizeof hostile, &hostile), 1);
  ASSERT_EQ(pending().size(), 2u);
  EXPECT_EQ(pending()[0].path, std::u16string(kCmdLinePathUnits - 1, u'x'));
  EXPECT_EQ(pending()[1].path, U(dir_ / "b.txt"));

  dlg = std::make_unique<CKalemoHomeDlg>(deps_);
  hostile.fileCount = -7;
  EXPECT_EQ(deliver(1000, sizeof hostile, &hostile), 1);
  EXPECT_TRUE(pending().empty());
}

TEST_F(HomeTest, AJobThatStartsNoLoaderDoesNotHoldUpTheOnesBehindIt) {
  Start();
  const std::string a = Write("a.txt", "first"), b = Write("b.txt", "second"), c = Write("c.txt", "third");
  ASSERT_EQ(Open(a), 1);
  struct Head {
    const char* what;
    ReaderJob job;
  };
  ReaderJob already;
  already.kind = kJobOpenInTab;
  already.path = U(a);
  already.mode = kOpenActivate;  // a is open already: only activated
  ReaderJob startPage;
  startPage.kind = kJobStartPage;
  for (const Head& head : {Head{"open document", already}, Head{"start page", startPage}}) {
    Dlg().Jobs().Queue(head.job);
    for (const std::string& path : {b, c}) {
      ReaderJob job;
      job.kind = kJobOpenInTab;
      job.path = U(path);
      job.mode = kOpenPlain;
      Dlg().Jobs().Queue(job);
    }
    Dlg().Jobs().ProcessNextJob();
    ASSERT_TRUE(Dlg().Jobs().WaitForLoader(plat::test::kEventDeadlineMs)) << head.what;
    EXPECT_FALSE(Dlg().Jobs().HasPendingJobs()) << head.what;
    EXPECT_FALSE(Dlg().DocumentTabs().IsLocked()) << head.what;
    for (int i = 0; i < Tabs().GetItemCount(); ++i) EXPECT_FALSE(Tabs().IsTabLocked(i)) << head.what << i;
    // b and c are loaded again into their tabs the second time round.
    std::vector<std::u16string> texts;
    for (int i = 0; i < Tabs().GetItemCount(); ++i)
      if (!Tabs().GetTabPanel(i)->HasEmbeddedPage()) texts.push_back(Tabs().GetTabPanel(i)->Text());
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"first", u"second", u"third"})) << head.what;
  }
}

TEST_F(HomeTest, TextFilesAreAppendedInBlocksWithOneBreakPerLineEnd) {
  Start();
  auto utf16 = [](const std::u16string& text, bool bom) {
    return plat::EncodeBytes(text, plat::ByteEncoding::Utf16LE, bom);
  };
  std::u16string exact(kLoadBlockUnits, u'a');
  std::u16string split(kLoadBlockUnits - 1, u'b');
  split += u"\r\nnext line\nlast\r";  // CR the last unit of the first block, LF the first of the next
  std::u16string pair(kLoadBlockUnits - 1, u'c');
  pair += u"\U0001F600 end";  // a surrogate pair across the block boundary
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"exact", utf16(exact, true), exact},
      {"split", utf16(split, true), NormalizeLineEnds(split)},
      {"pair", utf16(pair, true), pair},
      {"nomark", utf16(u"Ala\r\nma kota", false), u"Ala\rma kota"},
      {"empty", "", u""},
  };
  for (const auto& c : cases) {
    const std::string path = Write(std::string(c.name) + ".tmp", c.bytes);
    EXPECT_EQ(Dlg().Jobs().LoadIntoTemporaryPanel(U(path), kLoadUtf16File), 1) << c.name;
    ASSERT_TRUE(Dlg().Jobs().WaitForLoader(plat::test::kEventDeadlineMs)) << c.name;
    const int tab = Tabs().FindTemporaryPanel();
    ASSERT_GE(tab, 0) << c.name << ": an empty file still counts as loaded";
    EXPECT_EQ(Tabs().GetTabPanel(tab)->Text(), c.text) << c.name;
    EXPECT_FALSE(Dlg().DocumentTabs().IsLocked());
    ASSERT_TRUE(Tabs().RemoveTab(tab));
  }
}

TEST_F(HomeTest, DocumentsOpenThroughTheConvertersIntoTheirTabs) {
  Start();
  const std::string doc =
      Write("list.doc", convgen::SimpleWordDocument(u"Zażółć gęślą jaźń.\rDrugi akapit.\r"));
  const std::string rtf =
      Write("note.rtf", "{\\rtf1\\ansi\\ansicpg1250 Ala ma kota.\\par Kot ma Al\\'ea.\\par}");
  const std::string txt = Write("plain.TXT", "line one\r\nline two\n");
  ASSERT_EQ(Open(doc), 1);
  ASSERT_EQ(Open(rtf), 1);
  ASSERT_EQ(Open(txt, kOpenTextOnly), 1);
  ASSERT_EQ(Tabs().GetItemCount(), 3);
  const std::u16string expected[] = {u"Zażółć gęślą jaźń.\rDrugi akapit.\r", u"Ala ma kota.\rKot ma Alę.\r",
                                     u"line one\rline two\r"};
  for (int i = 0; i < 3; ++i) {
    const CReadingPanelModel* panel = Tabs().GetTabPanel(i);
    EXPECT_EQ(panel->Text(), expected[i]);
    EXPECT_FALSE(panel->IsModified());
    EXPECT_FALSE(panel->IsReadOnly()) << "writable again once loaded";
    EXPECT_FALSE(Tabs().IsTabHidden(i));
  }
  EXPECT_EQ(Tabs().GetTabTitle(0), u"list.doc");
  EXPECT_EQ(Tabs().GetTabFilePath(1), U(rtf));
  EXPECT_TRUE(prompter_.Shown().empty()) << "TXT in capitals is taken without a question";
  // The converters' temporary text files are gone.
  int left = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "tmp"))
    left += e.path().extension() == ".tmp";
  EXPECT_EQ(left, 0);
}

namespace {

// A message nobody posts: peeking for it serves only what other threads send.
constexpr plat::UINT kNothingPosted = plat::WM_USER + 0x7000;

// A view of the loading panel that, once, lets the dialog handle what was
// posted to it at the moment `when` holds: the dialog's thread serves the
// loader's calls and its own posted messages in an order a busy machine
// decides.
class PumpingView : public IReadingPanelObserver {
 public:
  explicit PumpingView(std::function<bool(const CReadingPanelModel&)> when) : when_(std::move(when)) {}
  void OnPanelChanged(CReadingPanelModel& panel, unsigned) override {
    if (pumped_ || !when_(panel)) return;
    pumped_ = true;
    plat::PumpWaitingMessages();
  }
  bool pumped_ = false;

 private:
  std::function<bool(const CReadingPanelModel&)> when_;
};

}  // namespace

// The status bar shows the share of the caret where a load left it (the top,
// or the document's reading mark), whether the tab's activation was handled
// before the load or once the text was in, with the caret after it.
// A document whose extension is in capitals, as files from other systems
// often are, opens through its converter as one in small letters does: it
// was "not a document the reader knows", and read aloud as its RTF markup.
TEST_F(HomeTest, ADocumentWithItsExtensionInCapitalsOpensThroughItsConverter) {
  Start();
  ASSERT_EQ(Open(Write("NOTE.RTF", "{\\rtf1\\ansi Ala ma kota.\\par}")), 1);
  ASSERT_EQ(Open(Write("LIST.Doc", convgen::SimpleWordDocument(u"Drugi akapit.\r"))), 1);
  ASSERT_EQ(Tabs().GetItemCount(), 2);
  EXPECT_EQ(Tabs().GetTabPanel(0)->Text(), u"Ala ma kota.\r");
  EXPECT_EQ(Tabs().GetTabPanel(1)->Text(), u"Drugi akapit.\r");
  EXPECT_TRUE(prompter_.Shown().empty()) << "asked " << prompter_.Ids().front();
}

TEST_F(HomeTest, AfterALoadTheStatusShowsTheShareOfTheCaretWhereTheLoadLeftIt) {
  Start();
  const std::string text = "Ala ma kota.\n\nKot ma psa. Pies ma kość.\n";
  const std::string plain = Write("plain.txt", text), marked = Write("marked.txt", text);
  // The second document has its reading mark at "Kot".
  ASSERT_EQ(Open(marked), 1);
  Tabs().GetActivePanel()->SetCaret(13);
  Dlg().Marks().SetReadingPositionAtCaret();
  ASSERT_TRUE(Tabs().RemoveTab(Tabs().GetCurSel()));
  plat::PumpWaitingMessages();
  const int length = int(plat::Utf8ToU16(text).size());

  const struct {
    const char* what;
    const std::string& path;
    bool textIn;  // the activation is handled once the text is in
    int caret;
  } cases[] = {
      {"activated before the load", plain, false, 0},
      {"activated with the text in", plain, true, 0},
      {"with a reading mark, activated before the load", marked, false, 14},
      {"with a reading mark, activated with the text in", marked, true, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PumpingView view([&](const CReadingPanelModel& p) { return (p.GetTextLength() > 0) == c.textIn; });
    ASSERT_EQ(Dlg().Jobs().OpenDocumentInTab(U(c.path), kOpenPlain), 1);
    const int tab = Tabs().GetCurSel();
    CReadingPanelModel* panel = Tabs().GetTabPanel(tab);
    ASSERT_TRUE(panel);
    panel->SetObserver(&view);
    // Only the loader's calls are served until its end is told: what was
    // posted waits for the view.
    EXPECT_TRUE(plat::test::Until([&] {
      plat::MSG msg;
      plat::PeekMessage(&msg, nullptr, kNothingPosted, kNothingPosted, plat::PM_NOREMOVE);
      return !Tabs().IsTabHidden(tab);
    }));
    ASSERT_TRUE(Dlg().Jobs().WaitForLoader(plat::test::kEventDeadlineMs));
    panel->SetObserver(nullptr);
    EXPECT_TRUE(view.pumped_);
    EXPECT_EQ(panel->Caret(), c.caret);
    EXPECT_EQ(plat::U16ToUtf8(Dlg().Faces().Main().Status().percentText),
              std::to_string(c.caret * 100 / length) + " %");
    ASSERT_TRUE(Tabs().RemoveTab(tab));
    plat::PumpWaitingMessages();
  }
}

TEST_F(HomeTest, ADocumentThatFailsToConvertIsReportedWithTheReasonAndLeavesNoTab) {
  Start();
  // The converter cannot read it: the box names the document and the reason.
  const std::string missing = dir_ / "docs/missing.doc";
  EXPECT_EQ(Open(missing), 1);
  EXPECT_EQ(Tabs().GetItemCount(), 0) << "no empty tab that looks loaded";
  EXPECT_FALSE(Dlg().DocumentTabs().IsLocked());
  ASSERT_EQ(prompter_.Shown().size(), 1u);
  const std::u16string text = PromptText(prompter_.Shown()[0]);
  EXPECT_NE(text.find(u"missing.doc"), std::u16string::npos) << plat::U16ToUtf8(text);
  EXPECT_NE(text.find(DescribeConverterResult(CONV_ERR_INPUT)), std::u16string::npos)
      << plat::U16ToUtf8(text);
  EXPECT_EQ(prompter_.Shown()[0].type & plat::MB_ICONMASK, plat::MB_ICONERROR);

  // Silent opening (the restored session) shows nothing.
  prompter_.Clear();
  EXPECT_EQ(Open(missing, kOpenSilent), 1);
  EXPECT_TRUE(prompter_.Shown().empty());
  EXPECT_EQ(Tabs().GetItemCount(), 0);

  // A document its converter does not recognise: the user is asked whether
  // to take it as text; No leaves nothing behind and says nothing more.
  const std::string broken = Write("broken.doc", "this is not a Word document at all");
  prompter_.Answer(home::kStrOpenAsText, plat::IDNO);
  EXPECT_EQ(Open(broken), 1);
  EXPECT_EQ(prompter_.Ids(), std::vector<int>{home::kStrOpenAsText});
  EXPECT_EQ(Tabs().GetItemCount(), 0);
  prompter_.Answer(home::kStrOpenAsText, plat::IDYES);
  EXPECT_EQ(Open(broken), 1);
  ASSERT_EQ(Tabs().GetItemCount(), 1);
  EXPECT_EQ(Tabs().GetTabPanel(0)->Text(), u"this is not a Word document at all");
}

// A file named .doc that is no Word document and cannot be text (random
// bytes, a compound file cut short or without a Word stream), and a Word
// document that cannot be read (encrypted, no piece table), is refused by its
// converter as a document that cannot be read: one box with the reason, no
// question about text, no tab. It used to be offered as text, and taken so
// where the question is answered by default, as the main job answers it.
TEST_F(HomeTest, HostileDocThatIsNoWordDocumentIsRefusedWithTheConvertersReason) {
  Start();
  for (const char* sample : {"random", "cutheader", "workbook", "encrypted", "nopieces"}) {
    SCOPED_TRACE(sample);
    std::string bytes;
    ASSERT_TRUE(convgen::SampleDocument(sample, bytes));
    prompter_.Clear();
    prompter_.Answer(home::kStrOpenAsText, plat::IDYES);
    EXPECT_EQ(Open(Write(std::string(sample) + ".doc", bytes)), 1);
    EXPECT_EQ(Tabs().GetItemCount(), 0) << "no tab with the file's bytes";
    ASSERT_EQ(prompter_.Ids(), std::vector<int>{0}) << "one box, and no question about text";
    const std::u16string text = PromptText(prompter_.Shown()[0]);
    EXPECT_NE(text.find(U(std::string(sample) + ".doc")), std::u16string::npos) << plat::U16ToUtf8(text);
    EXPECT_NE(text.find(DescribeConverterResult(CONV_ERR_READ)), std::u16string::npos)
        << plat::U16ToUtf8(text);
    EXPECT_EQ(prompter_.Shown()[0].type & plat::MB_ICONMASK, plat::MB_ICONERROR);
  }
}

// A file whose first bytes cannot be text is never offered to be opened as
// text, whatever road it comes by: a format its converter does not read (an
// old Write or Word document), a kind no converter takes (a picture), a file
// opened as plain text. One box says why, and no tab is left. Text under any
// of those names is still asked about (above).
TEST_F(HomeTest, HostileBinaryFilesAreNeverOfferedAsText) {
  Start();
  std::string write, word2;
  ASSERT_TRUE(convgen::SampleDocument("write", write));
  ASSERT_TRUE(convgen::SampleDocument("word2", word2));
  const std::string picture =
      std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\b\x06\0\0\0", 33);
  const std::string utf16 = plat::EncodeBytes(u"Ala ma kota.", plat::ByteEncoding::Utf16LE, false);
  const struct Case {
    const char* name;
    std::string bytes;
    int mode;
  } cases[] = {
      {"write.doc", write, kOpenPlain},    {"word2.doc", word2, kOpenPlain},
      {"photo.png", picture, kOpenPlain},  {"photo.png", picture, kOpenTextOnly},
      {"notes.log", utf16, kOpenTextOnly},  // UTF-16 without its mark: no text the reader decodes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    prompter_.Clear();
    prompter_.Answer(home::kStrOpenAsText, plat::IDYES);
    EXPECT_EQ(Open(Write(c.name, c.bytes), c.mode), 1);
    EXPECT_EQ(Tabs().GetItemCount(), 0) << "no tab with the file's bytes";
    ASSERT_EQ(prompter_.Ids(), std::vector<int>{0}) << "one box, and no question about text";
    const std::u16string text = PromptText(prompter_.Shown()[0]);
    EXPECT_NE(text.find(U(c.name)), std::u16string::npos) << plat::U16ToUtf8(text);
    EXPECT_NE(text.find(DescribeConverterResult(CONV_ERR_UNSUPPORTED)), std::u16string::npos)
        << plat::U16ToUtf8(text);
    EXPECT_EQ(prompter_.Shown()[0].type & plat::MB_ICONMASK, plat::MB_ICONERROR);
  }
}

// A text file of blanks alone, in every encoding the reader takes, has no
// text to read, as an empty one has: the log says so, and the voice is
// handed nothing.
TEST_F(HomeTest, HostileTextFilesOfBlanksAloneHaveNoTextToRead) {
  Start();
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"UTF-8", "  \t\r\n\xc2\xa0\xe3\x80\x80\xe2\x80\x83\n"},
      {"UTF-8 with its mark", "\xef\xbb\xbf \xe2\x80\xa8\t\n"},
      {"UTF-16 LE with its mark", std::string("\xff\xfe \0\t\0\x00\x30\r\0\n\0", 12)},
      {"UTF-16 BE with its mark", std::string("\xfe\xff\0 \x20\x03\0\n", 8)},
      {"ANSI", "\xa0 \xa0\r\n"},
      {"UTF-16 without its mark", std::string(" \0\n\0", 4)},
  };
  LogCapture log;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(Open(Write("blanks" + std::to_string(i) + ".txt", cases[i].bytes), kOpenRead), 1);
    ASSERT_TRUE(PumpUntil([&] { return log.Lines("reading: tab ").size() == i + 1; }));
    EXPECT_EQ(log.Lines("reading: tab " + std::to_string(Tabs().GetCurSel()) + ": no text to read").size(),
              1u);
  }
  Settle();
  EXPECT_TRUE(state_->Texts().empty());
  // A word among the blanks is read.
  EXPECT_EQ(Open(Write("words.txt", "\xef\xbb\xbf\xe3\x80\x80 Ala ma kota.\n"), kOpenRead), 1);
  ASSERT_TRUE(WaitHanded(1));
  EXPECT_EQ(log.Lines("reading: tab ").size(), std::size(cases));
}

// An .odt its converter refuses (encrypted here) is reported as that
// converter's failure, with its reason: it was called a compressed archive
// "of the .docx kind" the reader cannot read, in a box that then listed .odt
// among the formats the reader opens. It is never offered as text either.
TEST_F(HomeTest, HostileOdtItsConverterRefusesIsReportedWithTheConvertersReason) {
  Start();
  const std::string manifest =
      "<?xml version=\"1.0\"?><manifest:manifest "
      "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\">"
      "<manifest:encryption-data manifest:checksum-type=\"SHA1/1K\" manifest:checksum=\"AAAA\"/>"
      "</manifest:file-entry></manifest:manifest>";
  const std::string locked =
      Write("locked.odt", convgen::MakeZip({{"mimetype", "application/vnd.oasis.opendocument.text", true},
                                            {"META-INF/manifest.xml", manifest},
                                            {"content.xml", std::string(64, '\x9c')}}));
  prompter_.Answer(home::kStrOpenAsText, plat::IDYES);
  EXPECT_EQ(Open(locked), 1);
  EXPECT_EQ(Tabs().GetItemCount(), 0);
  ASSERT_EQ(prompter_.Ids(), std::vector<int>{0}) << "one box, and no question about text";
  const std::u16string text = PromptText(prompter_.Shown()[0]);
  EXPECT_NE(text.find(u"locked"), std::u16string::npos) << plat::U16ToUtf8(text);
  EXPECT_NE(text.find(DescribeConverterResult(CONV_ERR_UNSUPPORTED)), std::u16string::npos)
      << plat::U16ToUtf8(text);
  EXPECT_EQ(text.find(u".doc, .odt"), std::u16string::npos) << plat::U16ToUtf8(text);
}

// A text file the reader cannot read is reported as a document that cannot
// be converted is: named, with the reason, and no tab is left. It used to
// vanish without a word (a mistyped name on the command line, a folder named
// like a text file, a recent document since removed).
TEST_F(HomeTest, HostileTextFileThatCannotBeReadIsReportedAsADocumentIs) {
  Start();
  plat::MakeDirs(dir_ / "docs/folder.txt");
  struct Case {
    const char* name;
    int mode;
    bool box;
  } cases[] = {
      {"missing.txt", kOpenPlain, true},
      {"folder.txt", kOpenPlain, true},
      {"folder.txt", kOpenTextOnly, true},
      {"missing.txt", kOpenSilent, false},  // the session's road: nothing shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    prompter_.Clear();
    EXPECT_EQ(Open(dir_ / ("docs/" + std::string(c.name)), c.mode), 1);
    EXPECT_EQ(Tabs().GetItemCount(), 0);
    EXPECT_FALSE(Dlg().DocumentTabs().IsLocked());
    if (!c.box) {
      EXPECT_TRUE(prompter_.Shown().empty());
      continue;
    }
    ASSERT_EQ(prompter_.Ids(), std::vector<int>{0});
    const std::u16string text = PromptText(prompter_.Shown()[0]);
    EXPECT_NE(text.find(plat::Utf8ToU16(c.name)), std::u16string::npos) << plat::U16ToUtf8(text);
    EXPECT_NE(text.find(DescribeConverterResult(CONV_ERR_INPUT)), std::u16string::npos)
        << plat::U16ToUtf8(text);
    EXPECT_EQ(prompter_.Shown()[0].type & plat::MB_ICONMASK, plat::MB_ICONERROR);
  }
}

TEST_F(HomeTest, AnUnknownFileIsOpenedAsTextOnlyWhenTheUserAgrees) {
  Start();
  const std::string log = Write("notes.log", "some log lines");
  prompter_.Answer(home::kStrOpenAsText, plat::IDNO);
  EXPECT_EQ(Open(log, kOpenTextOnly), 1);
  EXPECT_EQ(Tabs().GetItemCount(), 0);
  EXPECT_EQ(prompter_.Ids(), (std::vector<int>{home::kStrOpenAsText, 0}));
  prompter_.Answer(home::kStrOpenAsText, plat::IDYES);
  EXPECT_EQ(Open(log), 1);
  ASSERT_EQ(Tabs().GetItemCount(), 1);
  EXPECT_EQ(Tabs().GetTabPanel(0)->Text(), u"some log lines");
}

// Zip archives (a .docx and the other office formats without a converter)
// are never read as text: whatever road they come by, nobody is asked to take
// them as text, and the box names the file and the formats the reader opens.
TEST_F(HomeTest, AZipArchiveIsRefusedWithTheFormatsTheReaderOpens) {
  Start();
  const std::string docx = convgen::MakeDocx("Ala ma kota.");
  struct Case {
    const char* name;
    int mode;
    bool box;
  } cases[] = {
      {"letter.docx", kOpenPlain, true},     // the Open dialog's road: no converter takes it
      {"letter.docx", kOpenTextOnly, true},  // opened as plain text
      {"packed.txt", kOpenPlain, true},      // a text file's name on an archive
      {"letter.docx", kOpenSilent, false},   // the session's road: nothing shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    prompter_.Clear();
    prompter_.Answer(home::kStrOpenAsText, plat::IDYES);
    EXPECT_EQ(Open(Write(c.name, docx), c.mode), 1);
    EXPECT_EQ(Tabs().GetItemCount(), 0) << "no tab with the archive's bytes";
    EXPECT_FALSE(Dlg().DocumentTabs().IsLocked());
    if (!c.box) {
      EXPECT_TRUE(prompter_.Shown().empty());
      continue;
    }
    ASSERT_EQ(prompter_.Ids(), std::vector<int>{0}) << "one box, and no question about text";
    const std::string text = plat::U16ToUtf8(PromptText(prompter_.Shown()[0]));
    EXPECT_NE(text.find(c.name), std::string::npos) << text;
    EXPECT_NE(text.find(".doc, .odt, .rtf, .sxw, .txt"), std::string::npos) << text;
    EXPECT_EQ(prompter_.Shown()[0].type & plat::MB_ICONMASK, plat::MB_ICONERROR);
  }
  // An archive a converter reads is a document like any other.
  EXPECT_EQ(Open(Write("empty.odt",
                       convgen::MakeZip({{"mimetype", "application/vnd.oasis.opendocument.text", true}})),
                 kOpenPlain),
            1);
  EXPECT_EQ(prompter_.Shown().size(), 1u) << "the converter's own failure is reported";
  EXPECT_EQ(plat::U16ToUtf8(PromptText(prompter_.Shown()[0])).find(".doc, .odt"), std::string::npos);
}
