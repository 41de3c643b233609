// The items list box and its item controls: layout rules, row heights,
// hit tests, clicks and keys and the notifications they give (1124, 1125,
// 1126, 4124), tooltips and the row context menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "reader/controls/ctl_message.h"
#include "reader/controls/items_list.h"
#include "reader/controls/tests/test_app.h"

using namespace ctl;

namespace {

// A derived list as the reader's lists are: it records what its two hooks
// are told and passes item notices to its parent as 4125 (row, id).
class RecordingList : public CItemsListBox {
 public:
  using CItemsListBox::CItemsListBox;
  std::vector<std::pair<int, int>> notified;
  std::vector<int> commands;

 protected:
  void OnItemNotify(int row, int id) override {
    notified.push_back({row, id});
    SendCtlMessage(parentWidget(), UWM_ILB_ROWCOMMAND, static_cast<WPARAM>(row), id);
  }
  void OnItemCommand(int id) override { commands.push_back(id); }
};

// A list of rows "check box, text" 300 x 200, with row `unselectable`
// not selectable.
struct ListFixture {
  QWidget parent;
  RecordingList* list = new RecordingList(&parent);
  MessageLog* parentLog = new MessageLog(&parent);
  MessageLog* listLog = new MessageLog(list);

  ListFixture(int rows = 5, int unselectable = -1) {
    parent.resize(300, 200);
    list->setGeometry(0, 0, 300, 200);
    for (int i = 0; i < rows; ++i) AddRow(QStringLiteral("Row %1").arg(i), i != unselectable);
    parent.show();
    test::Drain();
    list->RecalcRows(true);
  }
  int AddRow(const QString& text, bool selectable = true, int menuId = -1) {
    auto* box = new CILB_CheckBox(list);
    box->m_rc = Rect::Sized(0, 0, 16, 16);
    auto* label = new CILB_Text(list);
    label->m_text = text;
    label->m_nId = 7;
    label->PlaceRightOf(box);
    CILB_Control* items[] = {box, label};
    ItemsListRowInfo info;
    info.selectable = selectable;
    info.tooltip = u"row tip";
    info.menuId = menuId;
    info.subMenu = 0;
    if (menuId != -1) {
      info.commandMap = {{500, 1}, {501, 0}};
      info.checkMap = {{501, 0}};
    }
    return list->AddRow(items, 2, &info);
  }
  QPoint InRow(int row, int x) { return QPoint(x, list->RowTop(row) + 8); }
  void Click(QPoint at) {
    QTest::mouseMove(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    test::Drain();
  }
};

}  // namespace

TEST(ListItems, LayoutRules) {
  CItemsListBox list;
  list.resize(300, 100);
  const Rect area(4, 4, 296, 96);
  // Right of a neighbour with the gap; below another.
  CILB_Icon icon(&list);
  icon.m_rc = Rect::Sized(0, 0, 16, 16);
  CILB_Icon second(&list);
  second.m_rc = Rect::Sized(0, 0, 16, 16);
  second.PlaceRightOf(&icon);
  CILB_Icon under(&list);
  under.m_rc = Rect::Sized(10, 0, 16, 16);
  under.PlaceBelow(&icon);
  icon.Layout(area);
  second.Layout(area);
  under.Layout(area);
  EXPECT_EQ(icon.m_rc, Rect(4, 4, 20, 20));
  EXPECT_EQ(second.m_rc, Rect(23, 4, 39, 20));
  EXPECT_EQ(under.m_rc, Rect(10, 23, 26, 39));
  // Anchored at the row's right edge, with and without the gap; anchored to
  // an item it overlaps it by the gap.
  CILB_Icon edge(&list);
  edge.m_rc = Rect::Sized(0, 0, 20, 10);
  edge.SetAnchor(CILB_Control::kAnchorRightEdge);
  edge.Layout(area);
  EXPECT_EQ(edge.m_rc.right, 296);
  edge.m_bRightEdgeGap = true;
  edge.Layout(area);
  EXPECT_EQ(edge.m_rc.right, 293);
  CILB_Icon left(&list);
  left.m_rc = Rect::Sized(0, 0, 10, 10);
  left.SetAnchor(&edge);
  left.Layout(area);
  EXPECT_EQ(left.m_rc.right, edge.m_rc.left + 3);
}

TEST(ListItems, AutoSizedTextWrapsToKeepARightAnchoredButtonInside) {
  CItemsListBox list;
  list.resize(200, 100);
  const Rect area(4, 4, 196, 96);
  CILB_Icon icon(&list);
  icon.m_rc = Rect::Sized(0, 0, 16, 16);
  CILB_Text text(&list);
  text.m_text = QStringLiteral("A description long enough to need more than one line here");
  text.PlaceRightOf(&icon);
  CILB_Icon button(&list);
  button.m_rc = Rect::Sized(0, 0, 40, 16);
  button.PlaceRightOf(&text);
  for (CILB_Control* c : std::initializer_list<CILB_Control*>{&icon, &text, &button}) c->Layout(area);
  EXPECT_LE(button.m_rc.right, area.right);
  EXPECT_EQ(button.m_rc.Width(), 40);
  EXPECT_LT(text.m_rc.right, button.m_rc.left);
  EXPECT_GT(text.m_rc.Height(), QFontMetrics(list.font()).height());  // wrapped
  // A text too wide for a fixed place ends in an ellipsis.
  CILB_Text fixed(&list);
  fixed.m_text = QStringLiteral("Averyveryverylongwordthatcannotwrap");
  fixed.m_format = DT_SINGLELINE;
  fixed.m_rc = Rect::Sized(0, 0, 40, 12);
  fixed.CalcSize();
  EXPECT_EQ(fixed.m_rc.Width(), 40);
  EXPECT_TRUE(fixed.m_format & DT_END_ELLIPSIS);
}

TEST(ListItems, CheckBoxThemeStates) {
  struct Case {
    int check;
    bool enabled, hot, pressed;
    int state;
  } cases[] = {{0, false, true, true, 4}, {0, true, false, true, 1},   {0, true, true, false, 2},
               {0, true, true, true, 3},  {1, false, false, false, 8}, {1, true, false, false, 5},
               {1, true, false, true, 1}, {1, true, true, false, 6},   {1, true, true, true, 7}};
  for (const Case& c : cases)
    EXPECT_EQ(CheckBoxThemeState(c.check, c.enabled, c.hot, c.pressed), c.state)
        << c.check << c.enabled << c.hot << c.pressed;
}

TEST(ItemsListBox, RowHeightsAreClampedAndSelectedOnlyItemsGrowTheSelectedRow) {
  ItemsListRow row;
  CItemsListBox list;
  CILB_Icon small(&list), tall(&list), extra(&list);
  small.m_rc = Rect::Sized(0, 0, 5, 2);
  row.items = {&small};
  EXPECT_EQ(RowHeight(row, false), 10);  // 2 + 2 + 4 is raised to 10
  tall.m_rc = Rect::Sized(4, 4, 5, 400);
  row.items = {&tall};
  EXPECT_EQ(RowHeight(row, false), 255);  // at most 255
  row.visible = false;
  EXPECT_EQ(RowHeight(row, false), 0);
  row.visible = true;
  small.m_rc = Rect::Sized(4, 4, 16, 16);
  extra.m_rc = Rect::Sized(4, 24, 16, 16);
  extra.m_bSelectedOnly = true;
  row.items = {&small, &extra};
  EXPECT_EQ(RowHeight(row, false), 20 + 2 + 4);
  EXPECT_EQ(RowHeight(row, true), 40 + 2 + 4);
  row.items.clear();

  // In a list: selecting grows the row, the previous one shrinks back.
  ListFixture f(3);
  for (int i = 0; i < 3; ++i) {
    auto* more = new CILB_Text(f.list);
    more->m_text = QStringLiteral("Details shown when selected");
    more->m_bSelectedOnly = true;
    more->PlaceBelow(f.list->GetItem(i, 1));
    // Rows own their items: give the extra one to the row through a restyle.
    const_cast<ItemsListRow*>(f.list->Row(i))->items.push_back(more);
    const_cast<ItemsListRow*>(f.list->Row(i))->laidOut = false;
  }
  f.list->RecalcRows(true);
  const int plain = f.list->Row(0)->height;
  f.list->SelectRow(0);
  EXPECT_GT(f.list->Row(0)->height, plain);
  f.list->SelectRow(1);
  EXPECT_EQ(f.list->Row(0)->height, plain);
  EXPECT_GT(f.list->Row(1)->height, plain);
}

TEST(ItemsListBox, ClicksOnCheckBoxesAndTextsAndTheirNotifications) {
  ListFixture f;
  // A check box in an unselected row toggles without selecting the row; the
  // click reaches OnItemNotify (row, column: the box has no id) and the
  // parent as 4125.
  f.Click(f.InRow(2, 8));
  EXPECT_EQ(f.list->GetCurSel(), -1);
  EXPECT_EQ(static_cast<CILB_CheckBox*>(f.list->GetItem(2, 0))->m_nCheck, 1);
  EXPECT_EQ(f.list->notified, (std::vector<std::pair<int, int>>{{2, 0}}));
  ASSERT_EQ(f.parentLog->Of(UWM_ILB_ROWCOMMAND).size(), 1u);
  EXPECT_TRUE(f.listLog->Of(UWM_ILB_SELCHANGE).empty());
  // The text selects its row (4124) and reports its id 7.
  f.Click(f.InRow(3, 40));
  EXPECT_EQ(f.list->GetCurSel(), 3);
  EXPECT_EQ(f.listLog->Of(UWM_ILB_SELCHANGE).size(), 1u);
  EXPECT_EQ(f.list->notified.back(), std::make_pair(3, 7));
  // Below the last row: nothing.
  f.Click(QPoint(100, 195));
  EXPECT_EQ(f.list->GetCurSel(), 3);
}

TEST(ItemsListBox, ReleasingOutsideAndDisabledItemsDoNotClick) {
  ListFixture f;
  auto* box = static_cast<CILB_CheckBox*>(f.list->GetItem(1, 0));
  const QPoint on = f.InRow(1, 8), away = f.InRow(1, 150);
  QTest::mouseMove(f.list->viewport(), on);
  QTest::mousePress(f.list->viewport(), Qt::LeftButton, {}, on);
  EXPECT_TRUE(box->m_bPressed);
  QTest::mouseMove(f.list->viewport(), away);
  QTest::mouseRelease(f.list->viewport(), Qt::LeftButton, {}, away);
  test::Drain();
  EXPECT_EQ(box->m_nCheck, 0);
  EXPECT_FALSE(box->m_bPressed);
  box->m_bEnabled = false;
  f.Click(on);
  EXPECT_EQ(box->m_nCheck, 0);
  EXPECT_TRUE(f.list->notified.empty());
}

TEST(ItemsListBox, KeysSkipUnselectableRowsAndRunAccelerators) {
  ListFixture f(5, 2);
  f.list->setFocus();
  f.list->SelectRow(1);
  QTest::keyClick(f.list, Qt::Key_Down);
  EXPECT_EQ(f.list->GetCurSel(), 3);  // row 2 is skipped
  QTest::keyClick(f.list, Qt::Key_Up);
  EXPECT_EQ(f.list->GetCurSel(), 1);
  QTest::keyClick(f.list, Qt::Key_End);
  EXPECT_EQ(f.list->GetCurSel(), 4);
  QTest::keyClick(f.list, Qt::Key_Home);
  EXPECT_EQ(f.list->GetCurSel(), 0);

  // With no selectable row in that direction the selection stays.
  ListFixture g(3, 0);
  g.list->setFocus();
  g.list->SelectRow(1);
  QTest::keyClick(g.list, Qt::Key_Up);
  EXPECT_EQ(g.list->GetCurSel(), 1);

  // An accelerator of an item of the selected row posts 1125 with its id.
  auto* text = f.list->GetItem(0, 1);
  text->AddAccelerator('E');
  text->m_nId = 42;
  QTest::keyClick(f.list, Qt::Key_E);
  test::Drain();
  EXPECT_EQ(f.list->commands, std::vector<int>{42});
  text->m_bEnabled = false;
  QTest::keyClick(f.list, Qt::Key_E);
  test::Drain();
  EXPECT_EQ(f.list->commands.size(), 1u);
}

TEST(ItemsListBox, TooltipsAndOutOfRangeIndexes) {
  ListFixture f(2);
  f.list->GetItem(0, 0)->m_tooltip = QStringLiteral("box tip");
  EXPECT_EQ(f.list->TooltipTextAt(f.InRow(0, 8)), QStringLiteral("box tip"));
  EXPECT_EQ(f.list->TooltipTextAt(f.InRow(0, 150)), QStringLiteral("row tip"));
  EXPECT_TRUE(f.list->TooltipTextAt(QPoint(100, 190)).isEmpty());
  EXPECT_EQ(f.list->GetItem(5, 0), nullptr);
  EXPECT_EQ(f.list->GetItem(0, 9), nullptr);
  EXPECT_EQ(f.list->GetItem(-1, 0), nullptr);
  EXPECT_EQ(f.list->FindItemById(0, 7), 1);
  EXPECT_EQ(f.list->FindItemById(4, 7), -1);
  EXPECT_EQ(f.list->DeleteRow(5), -1);
  EXPECT_EQ(f.list->GetRowData(9), 0);
  ItemsListRowInfo info;
  EXPECT_FALSE(f.list->SetRowStyle(3, info));
  EXPECT_FALSE(f.list->GetRowStyle(-1, info));
  EXPECT_EQ(f.list->DeleteRow(0), 1);
  EXPECT_EQ(f.list->GetCount(), 1);
}

TEST(ItemsListBox, TheScrollBarMakesRowsLayOutAgainNarrower) {
  ListFixture f(0);
  std::vector<CILB_Control*> anchored;
  for (int i = 0; i < 3; ++i) {
    auto* b = new CILB_Icon(f.list);
    b->m_rc = Rect::Sized(0, 0, 20, 30);
    b->SetAnchor(CILB_Control::kAnchorRightEdge);
    CILB_Control* items[] = {b};
    f.list->AddRow(items, 1);
    anchored.push_back(b);
  }
  f.list->RecalcRows(false);
  const int wide = anchored[0]->m_rc.right;
  EXPECT_EQ(wide, 300 - 4 - 2 * f.list->frameWidth());
  for (int i = 0; i < 12; ++i) {
    auto* b = new CILB_Icon(f.list);
    b->m_rc = Rect::Sized(0, 0, 20, 30);
    CILB_Control* items[] = {b};
    f.list->AddRow(items, 1);
  }
  f.list->RecalcRows(false);
  EXPECT_TRUE(f.list->verticalScrollBar()->isVisible() ||
              f.list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn);
  EXPECT_LT(anchored[0]->m_rc.right, wide);
  EXPECT_EQ(anchored[0]->m_rc.right, f.list->viewport()->width() - 4);
}

TEST(ItemsListBox, RowContextMenuCommandsReachOnItemNotify) {
  test::ScratchPack pack(
      {std::make_pair(std::string("menus.xml"), std::string(R"(<menus><menu id="900"><popup text="Row">
      <item id="500" text="&amp;Open"/><item id="501" text="&amp;Enabled"/></popup></menu></menus>)"))});
  ListFixture f(0);
  f.AddRow(QStringLiteral("plain"));                   // no menu
  f.AddRow(QStringLiteral("with a menu"), true, 900);  // menu 900, sub-menu 0
  f.list->RecalcRows(true);
  f.list->setFocus();

  // Chooses the item `key` of the menu the list opens for the selection.
  auto openAndChoose = [&](int row, Qt::Key key) {
    f.list->SelectRow(row);
    return test::ChooseInNextPopup(key, [&] {
      QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(5, 5), f.list->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(f.list, &e);
    });
  };
  EXPECT_FALSE(openAndChoose(0, Qt::Key_O));  // menu -1: none opens
  EXPECT_TRUE(openAndChoose(1, Qt::Key_O));
  EXPECT_EQ(f.list->notified, (std::vector<std::pair<int, int>>{{1, 1}}));
  // A command of the check map toggles the mapped check box.
  EXPECT_TRUE(openAndChoose(1, Qt::Key_E));
  EXPECT_EQ(static_cast<CILB_CheckBox*>(f.list->GetItem(1, 0))->m_nCheck, 1);
  EXPECT_EQ(f.list->notified.back(), std::make_pair(1, 0));
  // Commands outside a menu are not the list's.
  EXPECT_FALSE(f.list->OnMenuCommand(500));
}
