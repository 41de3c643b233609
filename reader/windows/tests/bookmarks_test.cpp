// Bookmarks in the configuration document, matched by the file's digest and
// name, and the recent-documents part of a menu.
#include "reader/windows/bookmarks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

namespace {

// Each test gets its own scratch folder, configuration document and store. The clock given to the
// store reads now_ at every call, so a test sets a bookmark's timestamp by assigning now_ before
// Save.
class BookmarksTest : public ::testing::Test {
 protected:
  BookmarksTest() {
    config_.Create(u"LECTAVO");
    store_.SetClock([this] { return now_; });
    plat::MakeDirs(dir_ / "a");
    plat::MakeDirs(dir_ / "b");
  }
  // Writes the file and returns its full path as UTF-16, so a call inside a table of cases has the
  // file on disk before the loop looks it up.
  std::u16string File(const std::string& name, const std::string& bytes) {
    WriteFileBytes(dir_ / name, bytes);
    return plat::Utf8ToU16(dir_ / name);
  }
  ScratchFolder dir_;
  XmlConfig config_;
  // The store is given the address of config_, which is therefore declared first: it is built
  // before the store and destroyed after it.
  BookmarkStore store_{&config_};
  int32_t now_ = 100;
};

}  // namespace

TEST_F(BookmarksTest, AFileIsRecognisedByItsContentAndNameWhereverItLies) {
  const std::u16string original = File("a/story.txt", "Once upon a time.");
  // Position 5 is where "upon a time." starts in the 17 characters, and 5 * 100 / 17 gives 29
  // percent.
  store_.Save(original, 5, u"upon a time.", 29);
  ASSERT_EQ(store_.GetCount(), 1);
  BookmarkInfo b;
  store_.GetAt(0, &b);
  EXPECT_EQ(b.filename, u"story.txt");
  EXPECT_EQ(b.pathname, original);
  EXPECT_EQ(b.md5sum.size(), 32u);
  EXPECT_EQ(b.timestamp, 100);

  // The lookup returns the saved position, or -1 without a match. The copy in folder b matches
  // although its path was never saved, while the same bytes under another name do not.
  const struct {
    const char* what;
    std::u16string path;
    int position;
  } cases[] = {
      {"the file itself", original, 5},
      {"a copy in another folder", File("b/story.txt", "Once upon a time."), 5},
      {"the file under another name", File("b/tale.txt", "Once upon a time."), -1},
      {"changed content", File("b/story2.txt", "Once upon a time!"), -1},
      {"a file that is not there", plat::Utf8ToU16(dir_ / "a/none.txt"), -1},
      {"no path", u"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(store_.FindForFile(c.path), c.position) << c.what;

  // Saving again updates the same bookmark; an unreadable file saves nothing.
  now_ = 200;
  store_.Save(original, 9, u"a time.", 52);
  store_.Save(plat::Utf8ToU16(dir_ / "a/none.txt"), 1, u"x", 1);
  ASSERT_EQ(store_.GetCount(), 1);
  store_.GetAt(0, &b);
  EXPECT_EQ(b.position, 9);
  EXPECT_EQ(b.timestamp, 200);
  // The record still holds story.txt from the call before, so the empty name shows that GetAt
  // clears it for a bad index.
  store_.GetAt(7, &b);
  EXPECT_EQ(b.filename, u"") << "out of range: an empty record";
}

TEST_F(BookmarksTest, TheRecentMenuListsTheNewestFirstAndRebuildsCleanly) {
  CMenuItemList menu;  // outlives the part that fills it
  RecentDocsMenu recent(&config_);
  recent.Store().SetClock([this] { return now_; });
  for (int i = 0; i < 7; ++i) {
    // Seven different times in mixed order, so neither the order of saving nor its reverse passes
    // for newest first. With five places, doc4 (1001) and doc0 (1000) drop out.
    now_ = 1000 + (i * 37) % 7;  // 1000, 1002, 1004, 1006, 1001, 1003, 1005
    recent.Store().Save(File("a/doc" + std::to_string(i) + ".rtf", "text " + std::to_string(i)), i, u"quote",
                        i * 10);
  }
  MenuItem open;
  open.id = 1;
  open.text = u"Open...";
  menu.InsertItem(-1, open);
  // With true a separator precedes the recent items; the menu test below passes false and gets
  // none.
  ASSERT_TRUE(recent.Attach(&menu, true, -1));
  recent.SetMaxItems(5);
  ASSERT_TRUE(recent.Rebuild());
  ASSERT_EQ(menu.GetItemCount(), 1 + 1 + 5);
  EXPECT_TRUE(menu.ItemAt(1)->separator);
  std::vector<std::u16string> shown;
  for (int i = 2; i < menu.GetItemCount(); ++i) shown.push_back(menu.ItemAt(i)->text);
  // The newest first: a document read last is never left out.
  EXPECT_EQ(shown,
            (std::vector<std::u16string>{u"doc3.rtf (30%) \"quote ...\"", u"doc6.rtf (60%) \"quote ...\"",
                                         u"doc2.rtf (20%) \"quote ...\"", u"doc5.rtf (50%) \"quote ...\"",
                                         u"doc1.rtf (10%) \"quote ...\""}));
  EXPECT_EQ(menu.ItemAt(2)->iconKey, u"rtf");
  // The five items take the ids 6024 to 6028, so 6029 is not yet a recent command.
  EXPECT_EQ(menu.ItemAt(2)->id, 6024u);
  EXPECT_TRUE(recent.IsRecentCommand(6028));
  EXPECT_FALSE(recent.IsRecentCommand(6029));
  // The result is the bookmark's index in the store, not its place in the menu: the first item
  // shown is doc3, saved fourth.
  EXPECT_EQ(recent.FindBookmarkIndex(6024), 3);

  // Rebuilt: one set of items, the command ids go on.
  ASSERT_TRUE(recent.Rebuild());
  ASSERT_EQ(menu.GetItemCount(), 7);
  EXPECT_EQ(menu.ItemAt(0)->text, u"Open...");
  // Fresh ids keep a command still carrying 6024 from opening whichever document now stands first.
  EXPECT_EQ(menu.ItemAt(2)->id, 6029u);
  EXPECT_EQ(recent.FindBookmarkIndex(6024), -1) << "the old items are gone";
  EXPECT_EQ(recent.FindBookmarkIndex(6029), 3);

  // None to show: no items and no separator.
  recent.SetMaxItems(0);
  recent.SetMaxItems(-1);  // ignored
  ASSERT_TRUE(recent.Rebuild());
  EXPECT_EQ(menu.GetItemCount(), 1);
  // The order comes from the store with its own limit, so the menu's maximum of 0 does not shorten
  // it.
  EXPECT_EQ(GetRecentOrder(recent.Store(), 3), (std::vector<int>{3, 6, 2}));
}

TEST_F(BookmarksTest, MenuTextsCollapseWhiteSpaceAndCutTheQuotationAtABlank) {
  CMenuItemList menu;
  RecentDocsMenu recent(&config_);
  recent.Store().SetClock([this] { return now_; });
  recent.Attach(&menu, false, -1);
  // The second text collapses to 21 characters, one too many. Its first 20 end in "a lin", so the
  // cut falls back to the blank before "lin".
  const struct {
    std::u16string quotation, shown;
  } cases[] = {
      {u"short one", u"short one"},
      {u"two  blanks\r\nand a line", u"two blanks and a"},       // cut before the last blank from the 10th
      {u"abcdefghijklmnopqrstuvwxyz", u"abcdefghijklmnopqrst"},  // no blank: 20 characters
  };
  int i = 0;
  for (const auto& c : cases) {
    // Each later save is one second older (10, 9, 8), so the newest-first menu keeps the table's
    // order and item k belongs to case k.
    now_ = 10 - i;
    recent.Store().Save(File("a/q" + std::to_string(i++) + ".txt", plat::U16ToUtf8(c.quotation)), 0,
                        c.quotation, 0);
  }
  recent.Rebuild();
  ASSERT_EQ(menu.GetItemCount(), 3);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(menu.ItemAt(k)->text,
              u"q" + plat::Utf8ToU16(std::to_string(k)) + u".txt (0%) \"" + cases[k].shown + u" ...\"");
  EXPECT_EQ(CollapseWhitespace(u"a \t\r\n b", 100), u"a b");
  // The limit counts characters after collapsing: "a b c" cut to 3 is "a b", whereas the first 3
  // raw characters hold only the "a" and blanks.
  EXPECT_EQ(CollapseWhitespace(u"a  b  c", 3), u"a b");
}

TEST_F(BookmarksTest, BookmarksThatCanNoLongerBeMatchedAreKeptAside) {
  store_.Save(File("a/good.txt", "good"), 1, u"ood", 25);
  XmlConfigElement root = config_.GetRoot().GetElement(u"bookmarks", false);
  // The damaged entry is put into the document by hand, beside the good one, because Save works
  // out the digest from a real file.
  XmlConfigElement bad;
  root.AddChild(u"bookmark", &bad);
  bad.SetString(u"filename", u"lost.txt");
  bad.SetString(u"md5sum", u"not a digest");
  const std::string aside = dir_ / "bookmarks.damaged.xml";
  EXPECT_EQ(store_.KeepDamagedAside(aside), 1);
  EXPECT_EQ(store_.GetCount(), 1);
  XmlConfig kept;
  ASSERT_TRUE(kept.Load(plat::Utf8ToU16(aside)));
  std::u16string name;
  // The kept file is a configuration document of its own, with the damaged bookmarks directly
  // under its root.
  kept.GetRoot().GetChild(0).GetString(u"filename", &name);
  EXPECT_EQ(name, u"lost.txt");
  // The first call took the damaged entry out of the configuration, so a second one finds none.
  EXPECT_EQ(store_.KeepDamagedAside(aside), 0) << "nothing more to keep";
}

// Damaged bookmarks found twice within one second go to the same name: the
// second lot is kept beside the first, which stays as it was.
TEST_F(BookmarksTest, DamagedBookmarksKeptTwiceUnderOneNameKeepBothLots) {
  const std::string aside = dir_ / "bookmarks.damaged-20240611-101500.xml";
  // Nothing has been saved in this test, so true is passed to have the "bookmarks" element
  // created.
  XmlConfigElement root = config_.GetRoot().GetElement(u"bookmarks", true);
  std::vector<std::string> kept;
  for (const char16_t* name : {u"first.txt", u"second.txt"}) {
    XmlConfigElement bad;
    root.AddChild(u"bookmark", &bad);
    bad.SetString(u"filename", name);
    std::string keptAs;
    // The count is 1 in both rounds, as the first lot has left the configuration by then. keptAs
    // receives the name really used, which differs from aside in the second round.
    EXPECT_EQ(store_.KeepDamagedAside(aside, &keptAs), 1);
    kept.push_back(keptAs);
  }
  EXPECT_EQ(kept, (std::vector<std::string>{aside, aside + "-2"}));
  for (size_t i = 0; i < kept.size(); ++i) {
    XmlConfig lot;
    ASSERT_TRUE(lot.Load(plat::Utf8ToU16(kept[i])));
    // One child in each file shows that the second lot was neither added to the first nor written
    // over it.
    ASSERT_EQ(lot.GetRoot().GetChildCount(), 1);
    std::u16string name;
    lot.GetRoot().GetChild(0).GetString(u"filename", &name);
    EXPECT_EQ(name, i == 0 ? u"first.txt" : u"second.txt");
  }
}
