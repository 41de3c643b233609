// The bookmark manager over bookmarks of real files: the rows it shows,
// Open ending the dialog with the chosen bookmark (any row, the third
// included, whose number is Cancel's code), Remove taking the bookmark out
// of the store and the list, and Cancel choosing nothing.
#include "reader/windows/dialogs/bookmark_manager_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/testing/scratch.h"
#include "platform/testing/shots.h"
#include "platform/text.h"
#include "reader/windows/dialogs/list_menus.h"
#include "reader/windows/dialogs/tests/shown_menu.h"

using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

namespace {

// Each test starts from a fresh store with four bookmarks saved in table order, so rows 0 to 3
// mean letter.txt, report.rtf, notes.odt and story.doc until a removal shifts the later ones up.
class BookmarkManagerTest : public ::testing::Test {
 protected:
  BookmarkManagerTest() {
    config_.Create(u"LECTAVO");
    // The store takes its time from now_, so a test moves time by assigning it. The clock is set
    // before the first Save, which gives the four bookmarks the time 5000.
    store_.SetClock([this] { return now_; });
    const struct {
      const char* name;
      int position, percent;
      const char16_t* quotation;
    } files[] = {
        {"letter.txt", 120, 12, u"Dear  Anna,\r\nthank you for the parcel"},
        {"report.rtf", 5000, 63,
         u"The results  of the second\tquarter were better than any of us expected, and so the board"},
        {"notes.odt", 10, 1, u"Short"},
        {"story.doc", 900, 95, u"and they lived"},
    };
    // The file is written before its bookmark is saved, so the path names a real file. Later
    // lookups must build the same full path, because the store finds a bookmark by it.
    for (const auto& f : files) {
      WriteFileBytes(dir_ / f.name, std::string("contents of ") + f.name);
      store_.Save(plat::Utf8ToU16(dir_ / f.name), f.position, f.quotation, f.percent);
    }
  }
  void Shot(QWidget& w, const char* name) {
    plat::test::Shot(w, std::string(LECTAVO_SHOTS "/bookmarks/") + name + ".png");
  }
  ScratchFolder dir_;
  XmlConfig config_;
  // Holds a pointer to config_, so config_ must stay declared above it to be built first and
  // destroyed last.
  BookmarkStore store_{&config_};
  int32_t now_ = 5000;
};

}  // namespace

// A run of blanks, tabs or line ends becomes one blank, and the three dots are added even when
// nothing was cut. The last case has 70 digits, of which the first 60 remain.
TEST(BookmarkRows, QuotationsAreCollapsedAndCutAtSixtyCharacters) {
  struct Case {
    const char16_t* quotation;
    const char16_t* shown;
  } cases[] = {
      {u"Short", u"\"Short...\""},
      {u"two  blanks\r\nand a line end", u"\"two blanks and a line end...\""},
      {u"", u"\"...\""},
      {u"0123456789012345678901234567890123456789012345678901234567890123456789",
       u"\"012345678901234567890123456789012345678901234567890123456789...\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BookmarkQuotationText(c.quotation), c.shown) << plat::U16ToUtf8(c.quotation);
}

TEST_F(BookmarkManagerTest, RowsShowEveryBookmarkInStorageOrder) {
  CBookmarkManagerModel model(store_);
  const std::vector<BookmarkRow> rows = model.Rows();
  // Stops the test here on a wrong count, since the rows are indexed below.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(plat::U16ToUtf8(rows[0].fileName), "letter.txt");
  EXPECT_EQ(plat::U16ToUtf8(rows[0].percent), "12 %");
  EXPECT_EQ(plat::U16ToUtf8(rows[0].quotation), "\"Dear Anna, thank you for the parcel...\"");
  EXPECT_EQ(plat::U16ToUtf8(rows[3].fileName), "story.doc");
  EXPECT_EQ(model.Chosen(), -1);

  CBookmarkMngrDlg dialog(store_);
  ASSERT_TRUE(dialog.EnsureInitialized());
  // Has to be set before show(): Qt then treats the dialog as visible and lays it out without
  // putting it on the screen.
  dialog.setAttribute(Qt::WA_DontShowOnScreen);
  dialog.show();
  EXPECT_EQ(dialog.List()->GetCount(), 4);
  dialog.List()->SelectRow(1);
  Shot(dialog, "bookmark-manager");
}

TEST_F(BookmarkManagerTest, RemoveTakesTheBookmarkOutOfTheStoreAndTheList) {
  CBookmarkMngrDlg dialog(store_);
  ASSERT_TRUE(dialog.EnsureInitialized());
  dialog.setAttribute(Qt::WA_DontShowOnScreen);
  dialog.show();
  // Row 1 is report.rtf; the action is called directly in place of a click.
  dialog.OnAction(1, kBookmarkActionRemove);
  EXPECT_EQ(store_.GetCount(), 3);
  EXPECT_EQ(dialog.List()->GetCount(), 3);
  EXPECT_EQ(store_.FindForFile(plat::Utf8ToU16(dir_ / "report.rtf")), -1)
      << "its document has no bookmark now";
  // FindForFile answers with the saved position, not a row: 10 is what the fixture stored for
  // notes.odt, and -1 means no bookmark.
  EXPECT_EQ(store_.FindForFile(plat::Utf8ToU16(dir_ / "notes.odt")), 10) << "the others keep theirs";
  Shot(dialog, "bookmark-manager-removed");
  EXPECT_EQ(dialog.result(), 0) << "Remove leaves the dialog open";
  dialog.OnAction(7, kBookmarkActionRemove);
  EXPECT_EQ(store_.GetCount(), 3) << "a row that does not exist removes nothing";
}

TEST_F(BookmarkManagerTest, OpenEndsWithTheChosenBookmarkAndCancelWithNone) {
  // Every row can be chosen, those whose numbers are the dialog's own OK
  // and Cancel codes too.
  for (int row : {0, 1, 2, 3}) {
    SCOPED_TRACE(row);
    // A different time for each pass, all later than the 5000 of the fixture, so the timestamp
    // checked below can only come from this opening.
    now_ = 7000 + row;
    CBookmarkMngrDlg dialog(store_);
    dialog.setAttribute(Qt::WA_DontShowOnScreen);
    // Queued before Run() because Run() blocks; the action fires once the dialog's event loop is
    // turning.
    QTimer::singleShot(0, &dialog, [&dialog, row] { dialog.OnAction(row, kBookmarkActionOpen); });
    EXPECT_EQ(dialog.Run(), row);
    BookmarkInfo b;
    store_.GetAt(row, &b);
    // Reading the same row back works because opening a bookmark does not change its place in the
    // store.
    EXPECT_EQ(b.timestamp, 7000 + row) << "an opened bookmark counts as used now";
  }
  CBookmarkMngrDlg dialog(store_);
  dialog.setAttribute(Qt::WA_DontShowOnScreen);
  QTimer::singleShot(0, &dialog, [&dialog] { static_cast<QDialog&>(dialog).reject(); });
  EXPECT_EQ(dialog.Run(), -1);
  // A removal and then Cancel: nothing chosen, the removal stays.
  CBookmarkMngrDlg again(store_);
  again.setAttribute(Qt::WA_DontShowOnScreen);
  // Both steps run in one callback, so the removal is complete before the dialog is rejected.
  QTimer::singleShot(0, &again, [&again] {
    again.OnAction(0, kBookmarkActionRemove);
    static_cast<QDialog&>(again).reject();
  });
  EXPECT_EQ(again.Run(), -1);
  // Four less the one removed: the openings above took nothing out, and Cancel does not bring the
  // removed bookmark back.
  EXPECT_EQ(store_.GetCount(), 3);
}

TEST_F(BookmarkManagerTest, TheRowMenuOpensAndRemovesAsTheLinksDo) {
  CBookmarkMngrDlg dialog(store_);
  ASSERT_TRUE(dialog.EnsureInitialized());
  dialog.setAttribute(Qt::WA_DontShowOnScreen);
  dialog.show();
  // Lets pending layout and paint events run first, as the clicks below depend on where the rows
  // really are.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  CBookmarkListCtrl* list = dialog.List();
  // The context key: the selected row's menu; Remove takes that row's bookmark.
  list->SelectRow(2);
  const menutest::ShownMenu keyed =
      menutest::ChooseInMenu([&] { menutest::PressContextKey(list); }, kCmdBookmarkRemove,
                             LECTAVO_SHOTS "/bookmarks/bookmark-menu.png");
  ASSERT_TRUE(keyed.opened);
  EXPECT_EQ(keyed.Ids(), (std::vector<unsigned>{kCmdBookmarkOpen, kCmdBookmarkRemove}));
  EXPECT_EQ(store_.GetCount(), 3);
  EXPECT_EQ(store_.FindForFile(plat::Utf8ToU16(dir_ / "notes.odt")), -1);
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(dialog.result(), 0) << "Remove leaves the dialog open";
  // Below the last row there is no menu.
  EXPECT_FALSE(
      menutest::ChooseInMenu(
          [&] { menutest::RightClick(list->viewport(), QPoint(40, list->viewport()->height() - 5)); }, 0)
          .opened);
  // The right button on the second row: Open ends the dialog with that bookmark.
  const QPoint second(40, list->RowTop(1) + 10);
  // Makes sure the point, 10 pixels below the top of row 1, really lies in that row before it is
  // clicked.
  ASSERT_EQ(list->RowAt(second.y()), 1);
  const menutest::ShownMenu clicked =
      menutest::ChooseInMenu([&] { menutest::RightClick(list->viewport(), second); }, kCmdBookmarkOpen);
  ASSERT_TRUE(clicked.opened);
  // The dialog was shown with show() and not Run(), so the result is the plain OK code and the row
  // has to be read from the model.
  EXPECT_EQ(dialog.result(), plat::IDOK);
  EXPECT_EQ(dialog.Model().Chosen(), 1);
}
