// Grids on pages that attach them through the style: selection with the mouse and the keyboard,
// sorting by a header cell, and the virtual grid over the sample data source.
#include <string>
#include <vector>

#include "center/ui/behaviors/grids.h"
#include "center/ui/behaviors/tests/page.h"
#include "platform/htmlayout/render.h"

namespace {

using behaviors_testing::PageTest;
using htmlayout::dom::element;

const char kGrids[] = R"(<html><head><style>
  table.one { behavior: grid } table.many { behavior: grid } table.sort { behavior: sortable-grid }
  tr.gone { display: none }
</style></head><body>
<table id=one class=one fixedrows=1>
  <tr id=h><th id=h0>A</th><th id=h1>B</th></tr>
  <tr id=r1><td id=c1>1</td></tr><tr id=r2><td id=c2>2</td></tr><tr id=r3 class=gone><td>3</td></tr>
  <tr id=r4><td id=c4>4</td></tr>
</table>
<table id=many class=many multiple fixedrows=1>
  <tr id=mh><th>A</th></tr>
  <tr id=m1><td id=mc1>1</td></tr><tr id=m2><td id=mc2>2</td></tr><tr id=m3><td id=mc3>3</td></tr>
  <tr id=m4><td id=mc4>4</td></tr>
</table>
<table id=plain class=one><tr id=p0><td id=pc0>0</td></tr><tr id=p1><td>1</td></tr></table>
<table id=sort class=sort fixedrows=1>
  <tr><th id=s0>name</th><th id=s1>size</th></tr>
  <tr id=x><td>b</td><td>2</td></tr><tr id=y><td>a</td><td>2</td></tr>
  <tr id=z><td>B</td><td>10</td></tr><tr id=w><td>ab</td><td>1</td></tr>
</table>
<table id=broken class=one fixedrows=-3><tr id=b0><td id=bc0>0</td></tr></table>
<table id=over class=one fixedrows=99><tr id=o0><td id=oc0>0</td></tr></table>
</body></html>)";

// The row events (header, row and double clicks) that reached the page, as "code:id:reason".
struct EventLog {
  std::vector<std::string> heard;
  static int listen(void* tag, HELEMENT, unsigned group, void* prms) {
    auto* p = static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
    if (group != HANDLE_BEHAVIOR_EVENT || (p->cmd & SINKING)) return 0;
    unsigned code = p->cmd & ~HANDLED;
    if (code != TABLE_HEADER_CLICK && code != TABLE_ROW_CLICK && code != TABLE_ROW_DBL_CLICK) return 0;
    element src = p->he;
    const char16_t* id = src.get_attribute("id");
    std::string sid;
    for (; id && *id; ++id) sid += char(*id);
    static_cast<EventLog*>(tag)->heard.push_back(std::to_string(code) + ":" + sid + ":" +
                                                 std::to_string(p->reason));
    return 0;
  }
};

TEST(GridRegistry, EveryGridBehaviourIsRegisteredByItsName) {
  for (std::string name : {"grid", "sortable-grid", "virtual-grid", "sample-data-source"}) {
    bool found = false;
    for (auto* b = htmlayout::behavior::first(); b; b = b->next) found = found || name == b->name;
    EXPECT_TRUE(found) << name;
  }
}

class Grids : public PageTest {
 protected:
  void SetUp() override {
    load(kGrids);
    HTMLayoutAttachEventHandler(root_, &EventLog::listen, &log, HANDLE_BEHAVIOR_EVENT);
  }
  // The ids of the table's rows with any of the bits, in row order.
  std::string with(const char* table, unsigned bits) {
    std::string out;
    element t = find(table);
    for (unsigned i = 0; i < t.children_count(); ++i) {
      element r = t.child(i);
      if (!r.get_state(bits)) continue;
      const char16_t* id = r.get_attribute("id");
      if (!out.empty()) out += ",";
      for (; id && *id; ++id) out += char(*id);
    }
    return out;
  }
  int press(const char* css, unsigned cmd = MOUSE_DOWN, unsigned buttons = MAIN_MOUSE_BUTTON,
            unsigned alt = 0) {
    return HTMLayoutTraverseMouseEvent(find(css), cmd, {1, 1}, buttons, alt);
  }
  std::vector<std::string> events() {
    run_posted();
    auto out = log.heard;
    log.heard.clear();
    return out;
  }
  EventLog log;
};

TEST_F(Grids, ASingleGridMakesTheClickedDataRowCurrentAndChecked) {
  EXPECT_TRUE(press("#c2"));
  EXPECT_EQ(with("#one", STATE_CURRENT), "r2");
  EXPECT_EQ(with("#one", STATE_CHECKED), "r2");
  EXPECT_EQ(events(), (std::vector<std::string>{"130:r2:2"}));

  EXPECT_TRUE(press("#c4", MOUSE_DCLICK));
  EXPECT_EQ(with("#one", STATE_CURRENT | STATE_CHECKED), "r4");
  EXPECT_EQ(events(), (std::vector<std::string>{"131:r4:4"}));

  // Another button selects but leaves the event to others.
  EXPECT_FALSE(press("#c1", MOUSE_DOWN, PROP_MOUSE_BUTTON));
  EXPECT_EQ(with("#one", STATE_CURRENT | STATE_CHECKED), "r1");

  // A header cell is no row: it reports its column and selects nothing.
  EXPECT_TRUE(press("#h1"));
  EXPECT_EQ(with("#one", STATE_CURRENT | STATE_CHECKED), "r1");
  EXPECT_EQ(events(), (std::vector<std::string>{"130:r1:1", "129:h1:1"}));

  // Without fixedrows the first row is a data row; a bad or too large count is kept in range.
  EXPECT_TRUE(press("#pc0"));
  EXPECT_EQ(with("#plain", STATE_CURRENT | STATE_CHECKED), "p0");
  EXPECT_TRUE(press("#bc0"));
  EXPECT_EQ(with("#broken", STATE_CURRENT), "b0");
  EXPECT_TRUE(press("#oc0"));  // every row a header: a click selects nothing
  EXPECT_EQ(with("#over", STATE_CURRENT), "");
}

TEST_F(Grids, AMultipleGridExtendsWithShiftTogglesWithControlAndSelectsAllWithControlA) {
  struct Step {
    const char* cell;
    unsigned alt;
    const char* checked;
    const char* anchor;
    const char* current;
  };
  const Step steps[] = {
      {"#mc3", SHIFT_KEY_PRESSED, "m1,m2,m3", "", "m3"},  // no anchor: from row 0, not the header
      {"#mc2", 0, "m2", "m2", "m2"},
      {"#mc4", SHIFT_KEY_PRESSED, "m2,m3,m4", "m2", "m4"},
      {"#mc1", SHIFT_KEY_PRESSED, "m1,m2", "m2", "m1"},
      {"#mc4", CONTROL_KEY_PRESSED, "m1,m2,m4", "m4", "m4"},
      {"#mc1", CONTROL_KEY_PRESSED, "m2,m4", "m1", "m1"},
  };
  for (const Step& s : steps) {
    press(s.cell, MOUSE_DOWN, MAIN_MOUSE_BUTTON, s.alt);
    EXPECT_EQ(with("#many", STATE_CHECKED), s.checked) << s.cell << " " << s.alt;
    EXPECT_EQ(with("#many", STATE_ANCHOR), s.anchor) << s.cell << " " << s.alt;
    EXPECT_EQ(with("#many", STATE_CURRENT), s.current) << s.cell;
  }
  EXPECT_TRUE(key("#many", 65, CONTROL_KEY_PRESSED));
  EXPECT_EQ(with("#many", STATE_CHECKED), "mh,m1,m2,m3,m4");
  htmlayout::grid::checkall(find("#many"), false);
  EXPECT_EQ(with("#many", STATE_CHECKED), "");

  // Control-A belongs to multiple grids only.
  EXPECT_FALSE(key("#one", 65, CONTROL_KEY_PRESSED));
  EXPECT_EQ(with("#one", STATE_CHECKED), "");
}

TEST_F(Grids, ArrowsHomeAndEndMoveOverVisibleDataRowsOnly) {
  struct Step {
    unsigned key;
    const char* current;
  };
  const Step steps[] = {{40, "r1"}, {40, "r2"}, {40, "r4"}, {40, "r4"}, {38, "r2"},
                        {35, "r4"}, {36, "r1"}, {38, "r1"}, {34, "r4"}, {33, "r1"}};
  for (const Step& s : steps) {
    EXPECT_TRUE(key("#one", s.key)) << s.key;
    EXPECT_EQ(with("#one", STATE_CURRENT | STATE_CHECKED), s.current) << s.key;
  }
  // Up with no current row starts from the last one.
  EXPECT_TRUE(key("#plain", 38));
  EXPECT_EQ(with("#plain", STATE_CURRENT), "p1");
  // Other keys and key-up are left alone.
  EXPECT_FALSE(key("#one", 13));
  EXPECT_FALSE(HTMLayoutKeyInput(view_, KEY_UP, 40, 0));
}

TEST_F(Grids, ASortableGridSortsByTheClickedColumnAndOnlyWhenTheColumnChanges) {
  auto order = [&] {
    std::string out;
    element t = find("#sort");
    for (unsigned i = 1; i < t.children_count(); ++i) out += char(t.child(i).get_attribute("id")[0]);
    return out;
  };
  press("#y td");  // the current row stays current wherever it goes
  press("#s0");
  EXPECT_EQ(order(), "zywx");  // "B" < "a" < "ab" < "b": code units, case-sensitive
  EXPECT_EQ(state("#s0") & STATE_CHECKED, unsigned{STATE_CHECKED});
  press("#s1");
  EXPECT_EQ(order(), "wzyx");  // as text "10" < "2"; equal cells keep their order (y before x)
  EXPECT_EQ(state("#s0") & STATE_CHECKED, 0u);
  EXPECT_EQ(with("#sort", STATE_CURRENT), "y");
  events();

  // The sort column again: reported, but the rows stay as they are.
  find("#w").child(1).set_text(u"9");
  press("#s1");
  EXPECT_EQ(order(), "wzyx");
  EXPECT_EQ(events(), (std::vector<std::string>{"129:s1:1"}));
}

const char kVirtual[] = R"(<html><head><style>
  #data { behavior: sample-data-source } #vg { behavior: virtual-grid }
</style></head><body><div id=data><div id=vg>
<table id=t fixedrows=1><tr id=hd><th id=th0>A</th><th>B</th></tr>
  <tr id=v0><td id=first>-</td><td>-</td></tr><tr><td>-</td><td>-</td></tr><tr><td>-</td><td>-</td></tr>
  <tr><td>-</td><td>-</td></tr><tr><td>-</td><td>-</td></tr><tr><td>-</td><td>-</td></tr>
  <tr><td>-</td><td>-</td></tr><tr><td>-</td><td>-</td></tr><tr><td>-</td><td>-</td></tr>
  <tr id=v9><td id=last>-</td><td id=lastb>-</td></tr>
</table>
<widget id=bar type=vscrollbar></widget>
</div></div></body></html>)";

// Stands in for the scroll bar's own behaviour: notes the values a grid gives it.
struct ScrollBarLog {
  std::vector<std::vector<int>> values;
  static int on_call(void* tag, HELEMENT, unsigned group, void* prms) {
    auto* m = static_cast<METHOD_PARAMS*>(prms);
    if (group != HANDLE_METHOD_CALL || m->methodID != SET_SCROLL_BAR_VALUES) return 0;
    auto* v = static_cast<htmlayout::SCROLLBAR_VALUE_PARAMS*>(m);
    static_cast<ScrollBarLog*>(tag)->values.push_back(
        {v->value, v->min_value, v->max_value, v->page_value, v->step_value});
    return 1;
  }
};

class VirtualGrid : public PageTest {
 protected:
  void SetUp() override {
    load(kVirtual);
    HTMLayoutAttachEventHandler(find("#bar"), &ScrollBarLog::on_call, &bar, HANDLE_METHOD_CALL);
    run_posted();
  }
  std::string text(const char* css) {
    std::string out;
    for (char16_t c : find(css).text()) out += char(c);
    return out;
  }
  int scroll(unsigned cmd, int pos = 0) { return HTMLayoutTraverseScrollEvent(find("#t"), cmd, pos, 1); }
  ScrollBarLog bar;
};

TEST_F(VirtualGrid, AFreshViewShowsTheFirstRecordsAndSetsItsScrollBar) {
  EXPECT_EQ(text("#first"), "row 0, col 0");
  EXPECT_EQ(text("#lastb"), "row 9, col 1");
  EXPECT_EQ(text("#th0"), "A");  // header rows are not data rows
  EXPECT_EQ(bar.values, (std::vector<std::vector<int>>{{0, 0, 300, 10, 1}}));
}

TEST_F(VirtualGrid, ScrollCommandsMoveTheFirstRecordWithinTheDataSet) {
  struct Step {
    unsigned cmd;
    int pos;
    int first;
  };
  // 300 records, 10 data rows: the last view shows records 290 to 299, whichever way it is reached
  // (paging past the end, the end key's command, the scroll bar's thumb dragged past the end).
  const Step steps[] = {{SCROLL_STEP_PLUS, 0, 1},   {SCROLL_PAGE_PLUS, 0, 11}, {SCROLL_PAGE_MINUS, 0, 1},
                        {SCROLL_PAGE_MINUS, 0, 0},  {SCROLL_STEP_MINUS, 0, 0}, {SCROLL_END, 0, 290},
                        {SCROLL_STEP_PLUS, 0, 290}, {SCROLL_POS, 50, 50},      {SCROLL_POS, -5, 0},
                        {SCROLL_POS, 1000, 290},    {SCROLL_POS, 285, 285},    {SCROLL_PAGE_PLUS, 0, 290},
                        {SCROLL_POS, 291, 290},     {SCROLL_HOME, 0, 0},       {SCROLL_POS, 290, 290}};
  for (const Step& s : steps) {
    bar.values.clear();
    EXPECT_TRUE(scroll(s.cmd, s.pos)) << s.cmd;
    EXPECT_EQ(text("#first"), "row " + std::to_string(s.first) + ", col 0") << s.cmd << " " << s.pos;
    EXPECT_EQ(text("#lastb"), "row " + std::to_string(s.first + 9) + ", col 1") << s.cmd << " " << s.pos;
    if (!bar.values.empty()) {
      EXPECT_EQ(bar.values.back()[0], s.first);
    }
  }
  // Horizontal scrolling is not the grid's.
  EXPECT_FALSE(HTMLayoutTraverseScrollEvent(find("#t"), SCROLL_STEP_PLUS, 0, 0));
}

// A data source of five records under a grid of ten rows: every record fits, so no command moves
// the first record from 0.
struct FiveRecords {
  static int answer(void*, HELEMENT, unsigned group, void* prms) {
    auto* p = static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
    if (group != HANDLE_BEHAVIOR_EVENT || p->cmd != ROWS_DATA_REQUEST || !p->reason) return 0;
    reinterpret_cast<htmlayout::DATA_ROWS_PARAMS*>(p->reason)->total_records = 5;
    return 1;
  }
};

TEST_F(VirtualGrid, ADataSetSmallerThanTheViewNeverScrolls) {
  HTMLayoutAttachEventHandler(find("#vg"), &FiveRecords::answer, nullptr, HANDLE_BEHAVIOR_EVENT);
  // The grid still counts the 300 records of its first view: it moves to the end, learns there are
  // five and goes back to the first.
  EXPECT_TRUE(scroll(SCROLL_END));
  ASSERT_FALSE(bar.values.empty());
  EXPECT_EQ(bar.values.back(), (std::vector<int>{0, 0, 5, 10, 1}));
  find("#vg").post_event(INIT_DATA_VIEW);
  run_posted();
  ASSERT_EQ(bar.values.back(), (std::vector<int>{0, 0, 5, 10, 1}));
  bar.values.clear();
  for (unsigned cmd : {SCROLL_END, SCROLL_STEP_PLUS, SCROLL_PAGE_PLUS, SCROLL_POS, SCROLL_STEP_MINUS}) {
    EXPECT_TRUE(scroll(cmd, 3));
    EXPECT_TRUE(bar.values.empty()) << "the first record stays 0 on command " << cmd;
  }
  HTMLayoutDetachEventHandler(find("#vg"), &FiveRecords::answer, nullptr);
}

TEST_F(VirtualGrid, TheWheelStepsOneRecordAndClicksChooseRowsOrReportColumns) {
  scroll(SCROLL_POS, 20);
  EXPECT_TRUE(HTMLayoutTraverseMouseEvent(find("#first"), MOUSE_WHEEL, {1, 1}, 1, 0));
  EXPECT_EQ(text("#first"), "row 19, col 0");
  EXPECT_TRUE(HTMLayoutTraverseMouseEvent(find("#first"), MOUSE_WHEEL, {1, 1}, 0, 0));
  EXPECT_EQ(text("#first"), "row 18, col 0");
  EXPECT_TRUE(HTMLayoutTraverseMouseEvent(find("#first"), MOUSE_WHEEL, {1, 1}, static_cast<unsigned>(-1), 0));
  EXPECT_EQ(text("#first"), "row 19, col 0");

  EventLog log;
  HTMLayoutAttachEventHandler(root_, &EventLog::listen, &log, HANDLE_BEHAVIOR_EVENT);
  EXPECT_TRUE(HTMLayoutTraverseMouseEvent(find("#first"), MOUSE_DOWN, {1, 1}, MAIN_MOUSE_BUTTON, 0));
  EXPECT_TRUE(HTMLayoutTraverseMouseEvent(find("#last"), MOUSE_DCLICK, {1, 1}, MAIN_MOUSE_BUTTON, 0));
  EXPECT_TRUE(HTMLayoutTraverseMouseEvent(find("#th0"), MOUSE_DOWN, {1, 1}, MAIN_MOUSE_BUTTON, 0));
  EXPECT_FALSE(HTMLayoutTraverseMouseEvent(find("#first"), MOUSE_DOWN, {1, 1}, PROP_MOUSE_BUTTON, 0));
  run_posted();
  EXPECT_EQ(log.heard, (std::vector<std::string>{"130:v0:1", "131:v9:10", "129:th0:0"}));
  EXPECT_EQ(state("#v9") & STATE_CURRENT, unsigned{STATE_CURRENT});
  EXPECT_EQ(state("#v0") & STATE_CURRENT, 0u);
  HTMLayoutDetachEventHandler(root_, &EventLog::listen, &log);
}

// Paging depends on the rows' boxes: a grid 60 pixels high with rows of 20 pages by three rows
// beyond what it shows.
class GridLayout : public PageTest {
 protected:
  void TearDown() override {
    if (view_) HTMLayoutSetLayout(view_, nullptr);
    PageTest::TearDown();
  }
  HTMLayoutFixedContainer container_;
  HTMLayoutRenderer renderer_{container_};
};

TEST_F(GridLayout, PageDownGoesOneViewBeyondTheVisibleArea) {
  load(R"(<html><head><style>
    body { margin: 0 } #g { behavior: grid; height: 60px; overflow: hidden }
    #g div { height: 20px } #g .gone { display: none }
  </style></head><body><div id=g fixedrows=1>
    <div>head</div><div id=d1>1</div><div class=gone>x</div><div id=d2>2</div><div id=d3>3</div>
    <div id=d4>4</div><div id=d5>5</div><div id=d6>6</div><div id=d7>7</div><div id=d8>8</div>
  </div></body></html>)");
  HTMLayoutSetLayout(view_, &renderer_);
  auto current = [&] {
    element g = find("#g");
    for (unsigned i = 0; i < g.children_count(); ++i)
      if (g.child(i).get_state(STATE_CURRENT)) return std::string(1, char(g.child(i).text()[0]));
    return std::string();
  };
  // The view is 0..60, the limit 120: row 5 ends at 120 (the hidden row has no box), row 6 beyond.
  EXPECT_TRUE(key("#g", 34));
  EXPECT_EQ(current(), "5");
  EXPECT_TRUE(key("#g", 34));
  EXPECT_EQ(current(), "5");
  // Up from there: every row lies below the limit -60, so the scan ends at the first data row.
  EXPECT_TRUE(key("#g", 33));
  EXPECT_EQ(current(), "1");
}

// The virtual grid with the engine's own scroll bar, laid out: its arrows, its track and its
// thumb move the view, the paging keys of the focused grid too, and no way goes past the last
// record. Rows are 20 pixels, the bar 14 wide and 200 high (arrows 14 high).
TEST_F(GridLayout, TheScrollBarAndThePagingKeysReachTheLastRecordAndNoFurther) {
  std::string page = R"(<html><head><style>
    body { margin: 0 } #data { behavior: sample-data-source } #vg { behavior: virtual-grid }
    table { border-spacing: 0; width: 150px } td, th { height: 20px; padding: 0 }
    #vg > table, #bar { float: left } #bar { height: 200px }
  </style></head><body><div id=data><div id=vg tabindex=0><table fixedrows=1><tr><th>A</th></tr>)";
  for (int i = 0; i < 10; ++i)
    page += i == 0   ? "<tr><td id=first>-</td></tr>"
            : i == 9 ? "<tr><td id=last>-</td></tr>"
                     : "<tr><td>-</td></tr>";
  page += "</table><widget id=bar type=vscrollbar></widget></div></div></body></html>";
  load(page);
  HTMLayoutSetLayout(view_, &renderer_);
  run_posted();
  auto text = [&](const char* css) { return behaviors_testing::narrow(find(css).text()); };
  ASSERT_EQ(text("#first"), "row 0, col 0");
  HL_RECT bar{};
  HTMLayoutGetElementLocation(find("#bar"), &bar, ROOT_RELATIVE | BORDER_BOX);
  ASSERT_EQ(bar.bottom - bar.top, 200);
  const int x = (bar.left + bar.right) / 2;
  auto press = [&](int y, int to_y = -1) {
    HTMLayoutMouseInput(view_, MOUSE_DOWN, {x, y}, MAIN_MOUSE_BUTTON, 0);
    if (to_y >= 0) HTMLayoutMouseInput(view_, MOUSE_MOVE, {x, to_y}, MAIN_MOUSE_BUTTON, 0);
    HTMLayoutMouseInput(view_, MOUSE_UP, {x, to_y >= 0 ? to_y : y}, MAIN_MOUSE_BUTTON, 0);
  };
  auto thumb = [&] {
    renderer_.draw(view_, 0, HL_RECT{0, 0, 712, 485});
    EXPECT_EQ(container_.bars.size(), 1u);
    return container_.bars.empty()
               ? std::pair<int, int>{0, 0}
               : std::pair<int, int>{container_.bars[0].thumb_top, container_.bars[0].thumb_bottom};
  };
  // The track is 172 high, the thumb 10 / 300 of it, at least 8.
  EXPECT_EQ(thumb(), (std::pair<int, int>{bar.top + 14, bar.top + 14 + 8}));
  press(bar.bottom - 3);  // the lower arrow
  EXPECT_EQ(text("#first"), "row 1, col 0");
  press(bar.bottom - 30);  // the track below the thumb
  EXPECT_EQ(text("#first"), "row 11, col 0");
  press(bar.top + 3);  // the upper arrow
  EXPECT_EQ(text("#first"), "row 10, col 0");
  // The thumb dragged far past the bottom: the last view ends with the last record.
  const auto [top, bottom] = thumb();
  press((top + bottom) / 2, bar.bottom + 300);
  EXPECT_EQ(text("#first"), "row 290, col 0");
  EXPECT_EQ(text("#last"), "row 299, col 0");
  EXPECT_EQ(thumb().second, bar.bottom - 14) << "the thumb at the end of its track";
  press(bar.bottom - 3);
  EXPECT_EQ(text("#last"), "row 299, col 0") << "the arrow goes no further";

  // A click on a row gives the grid the focus; its paging keys go through the scroll bar.
  HL_RECT cell{};
  HTMLayoutGetElementLocation(find("#first"), &cell, ROOT_RELATIVE | BORDER_BOX);
  HTMLayoutMouseInput(view_, MOUSE_DOWN, {cell.left + 2, cell.top + 2}, MAIN_MOUSE_BUTTON, 0);
  HTMLayoutMouseInput(view_, MOUSE_UP, {cell.left + 2, cell.top + 2}, MAIN_MOUSE_BUTTON, 0);
  EXPECT_TRUE(state("#vg") & STATE_FOCUS);
  const struct {
    unsigned key;
    int first;
  } keys[] = {{36, 0}, {34, 10}, {40, 11}, {38, 10}, {35, 290}, {34, 290}, {40, 290}, {33, 280}};
  for (const auto& k : keys) {
    EXPECT_TRUE(HTMLayoutKeyInput(view_, KEY_DOWN, k.key, 0)) << k.key;
    EXPECT_EQ(text("#first"), "row " + std::to_string(k.first) + ", col 0") << k.key;
  }
}

}  // namespace
