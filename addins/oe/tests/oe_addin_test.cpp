// The mail client add-in: the collection of selected messages and the
// message window's text, through a fake client and document.
#include "addins/oe/oe_addin.h"

#include "addins/common/testing/handover_testing.h"

namespace addins {
namespace {

using test::HandOverTest;
using test::Utf16File;

// Fake of the mail client's main window and store (Outlook Express with its
// plug-in framework does not exist here): a scripted selection, and messages
// that save themselves as the given bytes.
class FakeMailClient : public IMailClient {
 public:
  std::vector<long> selected;
  long current = kNoMessage;
  std::map<long, std::string> store;
  long FirstSelectedMessage() override {
    next_ = 0;
    return NextSelectedMessage();
  }
  long NextSelectedMessage() override { return next_ < selected.size() ? selected[next_++] : kNoMessage; }
  long CurrentMessage() override { return current; }
  bool SaveMessage(long id, const std::string& path) override {
    auto it = store.find(id);
    if (it == store.end()) return false;
    plat::test::WriteFileBytes(path, it->second);
    return true;
  }

 private:
  size_t next_ = 0;
};

// Fake of a message window's document: a selection, and the whole text
// selected by SelectAll; records the calls.
class FakeMessageDocument : public IMessageDocument {
 public:
  std::u16string selection, whole;
  std::vector<std::string> calls;
  std::u16string SelectionText() override { return selected_ ? whole : selection; }
  void SelectAll() override {
    calls.push_back("SelectAll");
    selected_ = true;
  }
  void Unselect() override {
    calls.push_back("Unselect");
    selected_ = false;
  }

 private:
  bool selected_ = false;
};

const std::string kMessage1 = "Subject: one\r\n\r\nfirst body\r\n";
const std::string kMessage2 = "Subject: two\r\n\r\nsecond body\r\n";
const std::string kMessage3 = "Subject: three\r\n\r\n\x80 third";

TEST_F(HandOverTest, OneMessageIsHandedOverAsItsOwnFileWithoutAFromLine) {
  FakeMailClient client;
  client.selected = {7};
  client.store = {{7, kMessage1}};
  const OeOutcome outcome = RunMainWindowCommand(client, 0);
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(outcome.messages, 1);
  EXPECT_EQ(plat::test::ReadFileBytes(outcome.file), kMessage1);
  EXPECT_EQ(plat::Extension(outcome.file), ".eml");
  // The file after the switches and the end of them.
  EXPECT_EQ(ReaderCalls(), (std::vector<std::string>{"-p", "-q", "--", outcome.file, "."}));
}

TEST_F(HandOverTest, ThreeMessagesAreJoinedBehindFromLinesAndTheirFilesGo) {
  FakeMailClient client;
  client.selected = {1, 2, 3};
  client.store = {{1, kMessage1}, {2, kMessage2}, {3, kMessage3}};
  const OeOutcome outcome = RunMainWindowCommand(client, 2);
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(outcome.messages, 3);
  EXPECT_EQ(plat::test::ReadFileBytes(outcome.file),
            "From -\r\n" + kMessage1 + "\r\nFrom -\r\n" + kMessage2 + "\r\nFrom -\r\n" + kMessage3);
  EXPECT_EQ(ReaderCalls(), (std::vector<std::string>{"-x", "-q", "--", outcome.file, "."}));
  // Only the collection stays in the private folder.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(TempDir())) files += e.path() != outcome.file;
  EXPECT_EQ(files, 0);
}

TEST_F(HandOverTest, WithoutASelectionTheCurrentMessageElseNothing) {
  FakeMailClient client;
  client.current = 4;
  client.store = {{4, kMessage2}};
  const OeOutcome outcome = RunMainWindowCommand(client, 1);
  EXPECT_EQ(plat::test::ReadFileBytes(outcome.file), kMessage2);
  EXPECT_EQ(ReaderCalls(), (std::vector<std::string>{"-k", "-q", "--", outcome.file, "."}));
  client.current = kNoMessage;
  EXPECT_TRUE(RunMainWindowCommand(client, 1).file.empty());
  EXPECT_TRUE(RunMainWindowCommand(client, 3).file.empty()) << "another button";
}

TEST_F(HandOverTest, AMessageTheStoreCannotGiveEndsTheCommandWithoutAReader) {
  FakeMailClient client;
  client.selected = {1, 99};
  client.store = {{1, kMessage1}};
  const OeOutcome outcome = RunMainWindowCommand(client, 0);
  EXPECT_FALSE(outcome.started);
  EXPECT_TRUE(outcome.file.empty());
  EXPECT_TRUE(ReaderCalls(std::chrono::milliseconds(300)).empty());
  EXPECT_TRUE(std::filesystem::is_empty(TempDir())) << "no half-written file stays";
}

TEST_F(HandOverTest, AMessageWindowHandsItsSelectionElseAllOfItsText) {
  FakeMessageDocument document;
  document.selection = u"chosen words";
  document.whole = u"whole message";
  // Each command's reader is waited for before the next command.
  auto run = [&](int button) {
    std::filesystem::remove(ReaderScript() + ".calls");
    const OeOutcome outcome = RunMessageWindowCommand(&document, button);
    EXPECT_EQ(ReaderCalls(),
              (std::vector<std::string>{button == 2 ? "-x" : "-p", "-q", "--", outcome.file, "."}));
    return plat::test::ReadFileBytes(outcome.file);
  };
  EXPECT_EQ(run(0), Utf16File(u"chosen words"));
  EXPECT_TRUE(document.calls.empty());
  document.selection.clear();
  EXPECT_EQ(run(0), Utf16File(u"whole message"));
  EXPECT_EQ(document.calls, (std::vector<std::string>{"SelectAll", "Unselect"}));
  // An empty message still gives a file with only the mark.
  document.whole.clear();
  EXPECT_EQ(run(2), "\xFF\xFE");
}

TEST(OeTexts, TheSameButtonGivesTheSameActionAndItsOwnTooltip) {
  EXPECT_EQ(OeButtonAction(0), HandOverAction::ReadAloud);
  EXPECT_EQ(OeButtonAction(1), HandOverAction::AddToPanel);
  EXPECT_EQ(OeButtonAction(2), HandOverAction::SaveToSound);
  EXPECT_EQ(OeButtonAction(3), std::nullopt);
  EXPECT_EQ(OeTooltip(2, kLangPolish), u"Zapisz do pliku");
  EXPECT_EQ(OeTooltip(1, kLangRomanian), u"Adaugă la panoul temporar");
  UnavailableMailClient none;
  EXPECT_TRUE(RunMainWindowCommand(none, 0).file.empty());
}

}  // namespace
}  // namespace addins
