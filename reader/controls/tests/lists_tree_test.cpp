// The button list (3181), the marked-row list, the tooltip combo box and
// the PNG icon tree: keys and clicks and what they change or send.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "reader/controls/ctl_message.h"
#include "reader/controls/list_ctrls.h"
#include "reader/controls/png_tree.h"
#include "reader/controls/tests/test_app.h"
#include "reader/controls/tt_combo.h"

using namespace ctl;

namespace {

// Three columns, then three rows, since a column is refused once a row exists. The log hangs on
// the parent because the list sends its notices there, and both pointers are children that Qt
// deletes with the parent.
struct ButtonList {
  QWidget parent;
  MessageLog* log = new MessageLog(&parent);
  CBtListCtrl* list = new CBtListCtrl(&parent);
  ButtonList() {
    list->setGeometry(0, 0, 400, 200);
    // The null button text leaves the cells of column 0 without a button; columns 1 and 2 get one
    // in each row.
    list->InsertButtonColumn(0, QStringLiteral("Sound"), nullptr, Qt::AlignLeft, 150);
    list->InsertButtonColumn(1, QStringLiteral("Play"), u"Play", Qt::AlignCenter, 70);
    list->InsertButtonColumn(2, QStringLiteral("Browse"), u"Browse", Qt::AlignCenter, 70);
    // Row 1 starts checked and rows 0 and 2 unchecked, which the check box and menu tests rely on.
    for (int i = 0; i < 3; ++i) list->InsertRow(i, QStringLiteral("Sound %1").arg(i), i == 1);
    parent.show();
    test::Drain();
  }
  // Flattens the logged UWM_BTLIST messages to (wParam, lParam) in the order they came. The first
  // is the row; the second is the column for a button or key, as in {2, 2}, and the mapped value
  // for a menu command, as in {2, 7}.
  std::vector<std::pair<WPARAM, LPARAM>> Sent() const {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    for (const auto& e : log->Of(UWM_BTLIST)) out.push_back({e.wParam, e.lParam});
    return out;
  }
};

}  // namespace

TEST(ButtonList, ColumnsAfterTheFirstRowAreRefused) {
  ButtonList b;
  // Index 3 would be the next free column, so the -1 comes from the rows the fixture has already
  // added.
  EXPECT_EQ(b.list->InsertButtonColumn(3, QStringLiteral("Late"), u"Late", Qt::AlignLeft, 50), -1);
  EXPECT_EQ(b.list->columnCount(), 3);
  // Buttons carry row * 100 + column.
  ASSERT_NE(b.list->Button(2, 1), nullptr);
  EXPECT_EQ(CtlId(b.list->Button(2, 1)), 201);
  EXPECT_EQ(b.list->Button(0, 0), nullptr);
  EXPECT_EQ(b.list->RowCheck(1), 1);
  EXPECT_EQ(b.list->RowCheck(0), 0);
}

TEST(ButtonList, ButtonsKeysAndCheckBoxesReachTheParent) {
  ButtonList b;
  // No row has been selected here, so the pair {2, 2} comes from the button itself and not from
  // the selection.
  QTest::mouseClick(b.list->Button(2, 2), Qt::LeftButton);
  EXPECT_EQ(b.Sent(), (std::vector<std::pair<WPARAM, LPARAM>>{{2, 2}}));
  // "P" is the Play column's key: with no row selected it is only consumed.
  b.list->setFocus();
  // Without this the {2, 2} of the click would still be in the log and the check for an empty one
  // would fail.
  b.log->entries.clear();
  QTest::keyClick(b.list, Qt::Key_P);
  EXPECT_TRUE(b.Sent().empty());
  // The selection supplies the row for the keys: P then sends {1, 1} and B sends {1, 2}.
  b.list->topLevelItem(1)->setSelected(true);
  QTest::keyClick(b.list, Qt::Key_P);
  QTest::keyClick(b.list, Qt::Key_B);
  EXPECT_EQ(b.Sent(), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 1}, {1, 2}}));
  // The check box of a row updates its stored state.
  b.list->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(b.list->RowCheck(0), 1);
  // Row 0 went from unchecked to checked and row 1 goes the other way, so both directions are
  // covered.
  b.list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(b.list->RowCheck(1), 0);
  // Changing check boxes has not moved the selection from row 1.
  EXPECT_EQ(GetSelectedListItem(b.list), 1);
  EXPECT_EQ(GetSelectedListItem(nullptr), -1);
}

TEST(ButtonList, MenuCommandsToggleOrSendTheirValue) {
  ButtonList b;
  // Menu 900 is the one in the pack below. Command 40 flips the selected row's check box, while 41
  // is looked up in the map and sent as 7.
  b.list->m_menuId = 900;
  b.list->m_toggleCommand = 40;
  b.list->m_commandValues = {{41, 7}};
  // Outside a menu nothing is the list's.
  EXPECT_FALSE(b.list->OnMenuCommand(41));
  test::ScratchPack pack({std::make_pair(std::string("menus.xml"), std::string(R"(<menus><menu id="900">
      <popup text="Row"><item id="40" text="&amp;Enabled"/><item id="41" text="&amp;Play"/></popup>
      </menu></menus>)"))});
  b.list->topLevelItem(2)->setSelected(true);
  b.list->setFocus();
  // Sends a keyboard context menu event and picks the item by its mnemonic. The local position is
  // (0, 0), yet the commands act on row 2, because the selected row is what counts.
  auto choose = [&](Qt::Key key) {
    EXPECT_TRUE(test::ChooseInNextPopup(key, [&] {
      QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(), b.list->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(b.list, &e);
    }));
  };
  choose(Qt::Key_E);
  // Row 2 started at 0, so one toggle gives 1. The toggle sends nothing to the parent: the check
  // after the next choice finds {2, 7} alone.
  EXPECT_EQ(b.list->RowCheck(2), 1);
  choose(Qt::Key_P);
  EXPECT_EQ(b.Sent(), (std::vector<std::pair<WPARAM, LPARAM>>{{2, 7}}));
}

TEST(MarkedRows, HeadingsAreSkippedAndNeverSelected) {
  QWidget parent;
  auto* list = new CColorListCtrl(&parent);
  list->setGeometry(0, 0, 300, 200);
  for (int i = 0; i < 6; ++i) list->InsertRow(i, QStringLiteral("Row %1").arg(i));
  // Six rows have indexes 0 to 5, so 6 is the first one refused.
  EXPECT_EQ(list->SetRowMark(6, true), -1);  // no such row
  EXPECT_EQ(list->SetRowMark(0, true), 0);
  EXPECT_EQ(list->SetRowMark(3, true), 0);
  EXPECT_TRUE(list->topLevelItem(3)->font(0).bold());
  parent.show();
  test::Drain();
  list->setFocus();
  list->setCurrentItem(list->topLevelItem(2));
  // Current item and selection are both put on row 2, so the keys start from one definite place.
  list->topLevelItem(2)->setSelected(true);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(GetSelectedListItem(list), 4);  // over the heading in row 3
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(GetSelectedListItem(list), 2);
  // Home lands on the first row that is not marked, here row 1, and not on row 0.
  QTest::keyClick(list, Qt::Key_Home);
  EXPECT_EQ(GetSelectedListItem(list), 1);  // row 0 is a heading
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(GetSelectedListItem(list), 1);  // nothing above: it stays
  // A click on a heading keeps the selection.
  const QRect heading = list->visualItemRect(list->topLevelItem(3));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, heading.center());
  EXPECT_EQ(GetSelectedListItem(list), 1);
  list->DeleteAllRows();
  // The same call returned 0 while the list had rows; after the deletion row 0 no longer exists.
  EXPECT_EQ(list->SetRowMark(0, true), -1);
}

TEST(TooltipCombo, DescriptionsAndTheTrackedSelection) {
  QWidget parent;
  auto* combo = new CTTComboBox(&parent);
  auto* other = new QPushButton(&parent);
  combo->setGeometry(0, 0, 120, 24);
  other->setGeometry(0, 40, 80, 24);
  EXPECT_EQ(combo->AddStringWithTip(nullptr, u"x"), -1);
  EXPECT_EQ(combo->AddStringWithTip(u"x", nullptr), -1);
  // Index 0 shows that the two refused calls above added no entry.
  EXPECT_EQ(combo->AddStringWithTip(u"Lirae", u"Polish"), 0);
  EXPECT_EQ(combo->AddStringWithTip(u"Sorelle", u"English"), 1);
  combo->addItem(QStringLiteral("Without a description"));
  EXPECT_EQ(combo->Description(1), QStringLiteral("English"));
  EXPECT_TRUE(combo->Description(2).isEmpty());
  // Sets the selection that the combo goes back to when the focus leaves.
  combo->SetCurSelTracked(0);
  parent.show();
  test::Drain();
  // A selection made with the keys on the closed combo is put back when the
  // focus leaves; one chosen in the drop list stays.
  combo->setFocus();
  // The key moves the current index to 1 but leaves the tracked selection at 0, which is why
  // losing the focus brings back 0.
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(combo->currentIndex(), 1);
  other->setFocus();
  test::Drain();
  EXPECT_EQ(combo->currentIndex(), 0);
  combo->setFocus();
  combo->showPopup();
  test::Drain();
  QTest::keyClick(combo->view(), Qt::Key_Down);
  // Return accepts the entry in the drop list and makes it the tracked selection, so this time the
  // loss of focus changes nothing.
  QTest::keyClick(combo->view(), Qt::Key_Return);
  test::Drain();
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(combo->TrackedSelection(), 1);
  other->setFocus();
  test::Drain();
  EXPECT_EQ(combo->currentIndex(), 1);
  // Entries and descriptions must go together, or new entries would show the descriptions of old
  // ones at the same index.
  combo->ResetContentWithTips();
  EXPECT_EQ(combo->count(), 0);
  EXPECT_TRUE(combo->Description(0).isEmpty());
}

TEST(TooltipCombo, TheDropListShowsFullTextsAndDescriptions) {
  QWidget parent;
  auto* combo = new CTTComboBox(&parent);
  combo->setGeometry(0, 0, 90, 24);
  combo->AddStringWithTip(u"Short", u"First");
  combo->AddStringWithTip(u"An item whose text is far wider than the list", u"Second");
  combo->addItem(QStringLiteral("No description"));
  parent.show();
  combo->showPopup();
  test::Drain();
  QAbstractItemView* view = combo->view();
  // The drop list is made narrow so that the second text surely does not fit while "Short" does;
  // the truncation checks below depend on this width.
  view->window()->resize(100, view->window()->height());
  test::Drain();
  CTTListBox* drop = combo->DropList();
  EXPECT_FALSE(drop->IsTruncated(0));
  EXPECT_TRUE(drop->IsTruncated(1));
  auto moveTo = [&](int row) {
    test::MoveMouse(view->viewport(), view->visualRect(view->model()->index(row, 0)).center());
  };
  moveTo(1);
  // The full text appears with the mouse move itself. The description is first held as a pending
  // item and shown by ShowPendingDescription, which the test calls directly instead of waiting.
  EXPECT_TRUE(drop->InPlaceTip()->isVisible());
  EXPECT_EQ(drop->InPlaceTip()->text(), QStringLiteral("An item whose text is far wider than the list"));
  EXPECT_EQ(drop->PendingItem(), 1);
  drop->ShowPendingDescription();
  EXPECT_TRUE(drop->DescriptionTip()->isVisible());
  EXPECT_EQ(drop->DescriptionTip()->text(), QStringLiteral("Second"));
  moveTo(0);  // fits: no full text in place
  EXPECT_FALSE(drop->InPlaceTip()->isVisible());
  moveTo(2);  // more items than descriptions: none shown
  drop->ShowPendingDescription();
  EXPECT_FALSE(drop->DescriptionTip()->isVisible());
  // The wheel hides the tips at once.
  moveTo(1);
  // Both tips are brought up again first; otherwise finding them hidden after the wheel would
  // prove nothing.
  drop->ShowPendingDescription();
  QWheelEvent wheel(QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // sendEvent delivers the event before it returns, so the checks that follow need no draining.
  QApplication::sendEvent(view->viewport(), &wheel);
  EXPECT_FALSE(drop->InPlaceTip()->isVisible());
  EXPECT_FALSE(drop->DescriptionTip()->isVisible());
  combo->hidePopup();
}

TEST(PngTree, AnAccordionOfTopLevelBranches) {
  test::StagedPack();
  QWidget parent;
  auto* tree = new CPngTreeCtrl(&parent);
  tree->setGeometry(0, 0, 200, 300);
  std::vector<QTreeWidgetItem*> tops;
  for (int i = 0; i < 3; ++i) {
    auto* top = new QTreeWidgetItem(tree, {QStringLiteral("Page %1").arg(i)});
    new QTreeWidgetItem(top, {QStringLiteral("Child %1").arg(i)});
    tops.push_back(top);
  }
  parent.show();
  test::Drain();
  // Opens all the branches so that ExpandOnly has two others to close.
  for (auto* t : tops) t->setExpanded(true);
  // A child keeps its own branch open and closes the others.
  tree->ExpandOnly(tops[1]->child(0));
  EXPECT_FALSE(tops[0]->isExpanded());
  EXPECT_TRUE(tops[1]->isExpanded());
  EXPECT_FALSE(tops[2]->isExpanded());
  // A click opens the branch clicked and closes the open one.
  const QRect row = tree->visualItemRect(tops[2]);
  // The rectangle was read after ExpandOnly, since closing the first branch moves the rows below
  // it up and an earlier position would be stale.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_TRUE(tops[2]->isExpanded());
  EXPECT_FALSE(tops[1]->isExpanded());
  // Moving with the keys onto a top-level item opens it, closing the other.
  tree->setFocus();
  // The first branch has to stay closed here: if it opened, Down would go to its child and not to
  // the next top-level item.
  tree->setCurrentItem(tops[0]);
  QTest::keyClick(tree, Qt::Key_Down);
  ASSERT_EQ(tree->currentItem(), tops[1]);
  EXPECT_TRUE(tops[1]->isExpanded());
  EXPECT_FALSE(tops[2]->isExpanded());
  // A double click neither opens nor closes.
  const bool open = tops[1]->isExpanded();
  // The state is compared with the one read just before, so the check holds whether the branch was
  // open or closed.
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tops[1]).center());
  EXPECT_EQ(tops[1]->isExpanded(), open);
}

TEST(PngTree, IconsComeFromTheStripAndAnIndexPastItIsEmpty) {
  test::StagedPack();
  QWidget parent;
  auto* tree = new CPngTreeCtrl(&parent);
  tree->setGeometry(0, 0, 200, 100);
  ASSERT_FALSE(tree->Strip().isNull());
  auto* known = new QTreeWidgetItem(tree, {QStringLiteral("Voices")});
  CPngTreeCtrl::SetItemImage(known, 1);
  auto* missing = new QTreeWidgetItem(tree, {QStringLiteral("Missing")});
  // Index 999 stands for one past the end of the strip; such an item must still be drawn, just
  // without a picture.
  CPngTreeCtrl::SetItemImage(missing, 999);
  EXPECT_EQ(CPngTreeCtrl::ItemImage(known), 1);
  parent.show();
  test::Drain();
  const QImage image = test::Render(tree);
  auto colours = [&](QTreeWidgetItem* item) {
    // The item rectangle is relative to the viewport but the image shows the whole tree, so it is
    // shifted by the viewport's position.
    const QRect r = tree->visualItemRect(item).translated(tree->viewport()->pos());
    // Counts the different colours in the first 22 pixels of the row, over its full height. Going
    // further right would take in the label, whose text would add colours to the row without an
    // icon.
    QSet<QRgb> seen;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x < r.left() + 22; ++x) seen.insert(image.pixel(x, y));
    return seen.size();
  };
  // An empty icon area has exactly one colour, so more than four can only come from something
  // painted there.
  EXPECT_GT(colours(known), 4);    // a picture
  EXPECT_EQ(colours(missing), 1);  // only the background
}
