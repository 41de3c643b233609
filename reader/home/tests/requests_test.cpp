// Requests that reach the main dialog besides the command line: chosen and
// dropped files, a finished speak-to-file task's document, closing with
// changed text, and the window options of the command line.
#include "home_fixture.h"
#include "reader/core/md5.h"

TEST_F(HomeTest, ChosenAndDroppedFilesAreQueuedFoldersRefusedAndManyAskedFor) {
  Start();
  plat::MakeDirs(dir_ / "docs/folder");
  std::vector<std::u16string> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(U(Write("f" + std::to_string(i) + ".txt", "text")));
  const std::u16string folder = U(dir_ / "docs/folder"), file = eleven[0];
  const struct {
    const char* what;
    std::vector<std::u16string> items;
    int answer;  // to the question that comes, if any
    std::vector<int> prompts;
    size_t opened;
  } cases[] = {
      {"a folder alone", {folder}, plat::IDOK, {home::kStrFolderRefused}, 0},
      {"a folder among files, Yes", {folder, file}, plat::IDYES, {home::kStrFoldersAmongFiles}, 1},
      {"a folder among files, No", {folder, file}, plat::IDNO, {home::kStrFoldersAmongFiles}, 0},
      {"eleven files, No", eleven, plat::IDNO, {0}, 0},  // the question about the count
      {"eleven files, Yes", eleven, plat::IDYES, {0}, 11},
  };
  for (const auto& c : cases) {
    while (Tabs().GetItemCount() > 0) Tabs().RemoveTab(0);
    prompter_.Clear();
    prompter_.Answer(c.answer);
    Dlg().Requests().OnDropFiles(c.items);
    ASSERT_TRUE(Dlg().Jobs().WaitForLoader(plat::test::kEventDeadlineMs)) << c.what;
    EXPECT_EQ(prompter_.Ids(), c.prompts) << c.what;
    EXPECT_EQ(size_t(Tabs().GetItemCount()), c.opened) << c.what;
  }
  EXPECT_NE(PromptText(prompter_.Shown()[0]).find(u"11"), std::u16string::npos)
      << "the question names the count";

  // The open dialog: files queued in order of their paths, folders refused once.
  while (Tabs().GetItemCount() > 0) Tabs().RemoveTab(0);
  prompter_.Clear();
  dialogs_.open = {eleven[2], folder, eleven[1]};
  Dlg().Requests().OnOpenDocuments();
  ASSERT_TRUE(Dlg().Jobs().WaitForLoader(plat::test::kEventDeadlineMs));
  EXPECT_EQ(prompter_.Ids(), std::vector<int>{home::kStrFolderRefused});
  ASSERT_EQ(Tabs().GetItemCount(), 2);
  EXPECT_EQ(Tabs().GetTabFilePath(0), eleven[1]);
  EXPECT_EQ(Tabs().GetTabFilePath(1), eleven[2]);
}

TEST_F(HomeTest, AFinishedTasksDocumentIsShownAgainOrItsTextWhenTheFileChanged) {
  Start();
  const std::string path = Write("task.txt", "Task text.");
  ShownTaskInfo info;
  info.fromFile = true;
  info.path = U(path);
  MD5OfFile(info.path, info.fileDigest);
  MD5OfWideString(u"Task text.", info.textDigest);
  info.title = u"task.txt";
  info.text = u"Task text.";
  info.changedTitle = u"task.txt (as it was)";
  // Not open: the unchanged file is opened.
  EXPECT_EQ(Dlg().Requests().ShowDocument(info, nullptr), 0);
  ASSERT_TRUE(Dlg().Jobs().WaitForLoader(plat::test::kEventDeadlineMs));
  ASSERT_EQ(Tabs().GetItemCount(), 1);
  // Open already: only activated.
  Tabs().AddTab(u"other", {}, true);
  Tabs().ActivateTab(1);
  EXPECT_EQ(Dlg().Requests().ShowDocument(info, nullptr), 0);
  EXPECT_EQ(Tabs().GetCurSel(), 0);
  EXPECT_EQ(Tabs().GetItemCount(), 2);
  // The file changed since the task and its tab shows another text: the
  // task's text in a new tab under the title for a changed file.
  Write("task.txt", "Another text.");
  Tabs().GetTabPanel(0)->InsertText(u"Edited.", 0, true);
  std::u16string title;
  EXPECT_EQ(Dlg().Requests().ShowDocument(info, &title), 1);
  EXPECT_EQ(title, u"task.txt (as it was)");
  ASSERT_EQ(Tabs().GetItemCount(), 3);
  EXPECT_EQ(Tabs().GetTabPanel(2)->Text(), u"Task text.");
  EXPECT_EQ(Tabs().GetCurSel(), 2);
}

TEST_F(HomeTest, ClosingWithChangedTextAsksAndCancelKeepsTheReaderOpen) {
  Start();
  const int tab = Tabs().AddTab(u"notes", {}, true);
  Tabs().ActivateTab(tab);
  Tabs().GetTabPanel(tab)->ReplaceSelection(u"Something typed.");
  prompter_.Answer(home::kStrSaveChanges, plat::IDCANCEL);
  Dlg().WindowProc(plat::WM_CLOSE, 0, 0);
  EXPECT_FALSE(Dlg().HasEnded());
  EXPECT_EQ(prompter_.Ids(), std::vector<int>{home::kStrSaveChanges});
  // Yes: saved through the save dialog, then the reader ends.
  const std::string saved = dir_ / "docs/notes.txt";
  dialogs_.save = U(saved);
  prompter_.Answer(home::kStrSaveChanges, plat::IDYES);
  Dlg().WindowProc(plat::WM_CLOSE, 0, 0);
  EXPECT_TRUE(Dlg().HasEnded());
  EXPECT_EQ(dialogs_.calls.back(), "save notes.txt");
  EXPECT_EQ(plat::test::ReadFileBytes(saved),
            plat::EncodeBytes(u"Something typed.", plat::ByteEncoding::Utf16LE, true));
  EXPECT_EQ(plat::RunMessageLoop(), 0);
}

TEST_F(HomeTest, WindowSwitchesOfTheCommandLinePlaceTheMainWindow) {
  SetScreenSizeSource([] { return ScreenSize{1280, 1024}; });
  Start();
  CCmdLine cmd;
  cmd.ParseArguments({u"Lectavo", u"-sx", u"400", u"-sy", u"5000", u"-q"});
  ASSERT_EQ(Dlg().Faces().ApplyCommandLine(cmd.Record()), 0);
  const FaceRect r = Dlg().Faces().Main().Rect();
  EXPECT_EQ(r.width, 630) << "at least 630 wide";
  EXPECT_EQ(r.left, (1280 - 630) / 2) << "centred";
  EXPECT_EQ(r.height, 1024) << "at most the screen";
  EXPECT_EQ(r.top, 0);
  SetScreenSizeSource(nullptr);
}

namespace {

// The headless windows, recording the popups they are asked to show.
class PopupRecordingWindows : public CHeadlessReaderWindows {
 public:
  int ShowPopup(const std::u16string& markup, bool fromReader) override {
    shown.push_back({plat::U16ToUtf8(markup), fromReader});
    return 1;
  }
  std::vector<std::pair<std::string, bool>> shown;
};

}  // namespace

// Popup markup reaches the windows marked by its route: the reader's own
// (its speak-to-file jobs) may open a local folder; the plug-ins' and the
// news' only web addresses.
TEST_F(HomeTest, PopupMarkupReachesTheWindowsMarkedByItsRoute) {
  PopupRecordingWindows windows;
  deps_.windows = &windows;
  Start();
  const std::u16string markup = u"<TITLE text=\"Done\" />";
  EXPECT_EQ(Dlg().WindowProc(kMsgShowPopup, plat::WPARAM(markup.c_str()), kPopupFromReader), 1);
  EXPECT_EQ(Dlg().WindowProc(kMsgShowPopup, plat::WPARAM(markup.c_str()), 0), 1);
  EXPECT_EQ(Dlg().WindowProc(kMsgShowPopup, plat::WPARAM(markup.c_str()), 7), 1);
  EXPECT_EQ(Dlg().WindowProc(kMsgShowPopup, 0, kPopupFromReader), 0) << "no markup, no popup";
  const std::vector<std::pair<std::string, bool>> expected = {{"<TITLE text=\"Done\" />", true},
                                                              {"<TITLE text=\"Done\" />", false},
                                                              {"<TITLE text=\"Done\" />", false}};
  EXPECT_EQ(windows.shown, expected);
  dlg_.reset();  // before the windows go
}
