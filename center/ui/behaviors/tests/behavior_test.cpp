// The registry's lookup and the element procedure's routing of each event group.
#include <set>
#include <string>
#include <vector>

#include "center/ui/behaviors/tests/page.h"

namespace {

using behaviors_testing::PageTest;

// The near misses of "tabs" (another case, a letter short, a trailing space) must find nothing, so
// the lookup may not fold case, trim or accept a prefix.
TEST(Registry, NamesAreExactAndCaseSensitive) {
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"tabs", true},
               {"Tabs", false},
               {"tab", false},
               {"tabs ", false},
               {"expandable-list", true},
               {"collapsible-list", true},
               {"collapsible-by-icon", true},
               {"", false},
               {"unknown", false}};
  for (const Case& c : cases)
    EXPECT_EQ(htmlayout::behavior::find(c.name, nullptr) != nullptr, c.found) << c.name;
  // A null name is a separate input from the empty one in the table, and it too must give null.
  EXPECT_EQ(htmlayout::behavior::find(nullptr, nullptr), nullptr);
  // Shared behaviours answer themselves: two elements get the same object.
  EXPECT_EQ(htmlayout::behavior::find("tabs", nullptr), htmlayout::behavior::find("tabs", nullptr));
}

TEST(Registry, TheListRunsFromTheLastRegisteredBack) {
  std::vector<std::string> names;
  // Walks the raw list rather than using find(), because the order itself is under test.
  for (auto* b = htmlayout::behavior::first(); b; b = b->next) names.push_back(b->name);
  // The first ones registered end the list, in reverse; no name is registered twice.
  ASSERT_GE(names.size(), 4u);
  // The assertion on the size comes first because end() - 4 would be invalid on a shorter list.
  EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
            (std::vector<std::string>{"tabs", "collapsible-list", "expandable-list", "collapsible-by-icon"}));
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  // Every behaviour the pages may name is there.
  const std::set<std::string> expected{"tabs",
                                       "collapsible-list",
                                       "expandable-list",
                                       "collapsible-by-icon",
                                       "editable-select",
                                       "select-buddy",
                                       "select-checkmark",
                                       "popup",
                                       "dropdown",
                                       "richtext-current-objects",
                                       "splitter",
                                       "sizer",
                                       "gripper",
                                       "scroller",
                                       "font-size",
                                       "chart",
                                       "graphin-clock",
                                       "clock",
                                       "path",
                                       "shell-icon",
                                       "grid",
                                       "sortable-grid",
                                       "virtual-grid",
                                       "sample-data-source",
                                       "accesskeys",
                                       "command",
                                       "hyperlink",
                                       "hover-click",
                                       "actions",
                                       "form"};
  // Equality works both ways: a missing name fails, and so does an extra one, so a newly
  // registered behaviour has to be added to the set above.
  EXPECT_EQ(unique, expected);
}

TEST(Registry, AnAttachRequestGetsTheProcedureTheHandlerAndItsMask) {
  // The procedure, tag and mask start out empty, so whatever the checks find there was written by
  // the call.
  NMHL_ATTACH_BEHAVIOR rq{
      {nullptr, HLN_ATTACH_BEHAVIOR}, nullptr, "collapsible-by-icon", nullptr, nullptr, 0};
  ASSERT_TRUE(htmlayout::attach_behavior(&rq));
  EXPECT_EQ(rq.elementProc, &htmlayout::element_proc);
  // The tag is the handler itself, which element_proc() takes back as its first argument.
  EXPECT_EQ(rq.elementTag, htmlayout::behavior::find("collapsible-by-icon", nullptr));
  // Exactly one event group; a literal is used so that a changed mask shows up here.
  EXPECT_EQ(rq.elementEvents, 0x1u);
  // "Grid" differs from the registered "grid" by case alone. The mask starts at 7 rather than 0 so
  // that a refused request which cleared it would be noticed.
  NMHL_ATTACH_BEHAVIOR none{{nullptr, HLN_ATTACH_BEHAVIOR}, nullptr, "Grid", nullptr, nullptr, 7};
  EXPECT_FALSE(htmlayout::attach_behavior(&none));
  EXPECT_EQ(none.elementProc, nullptr);
  EXPECT_EQ(none.elementEvents, 7u);  // left as it was
}

// Notes which operation each call reached and answers 1 from every one of them.
class Recorder : public htmlayout::event_handler {
 public:
  Recorder() : event_handler(HANDLE_ALL) {}
  // The latest call as text, with its arguments; the test resets it to "-" before each record.
  std::string last;
  void attached(HELEMENT) override { last = "attached"; }
  void detached(HELEMENT) override { last = "detached"; }
  int on_mouse(HELEMENT, HELEMENT, unsigned c, int x, int y, unsigned b, unsigned a) override {
    last = "mouse " + std::to_string(c) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
           std::to_string(b) + " " + std::to_string(a);
    return 1;
  }
  int on_key(HELEMENT, HELEMENT, unsigned c, unsigned k, unsigned a) override {
    last = "key " + std::to_string(c) + " " + std::to_string(k) + " " + std::to_string(a);
    return 1;
  }
  // The comma operator stores the text first and then yields 1 as the answer; several operations
  // below use the same form.
  int on_focus(HELEMENT, HELEMENT, unsigned c) override { return last = "focus " + std::to_string(c), 1; }
  int on_timer(HELEMENT, uintptr_t id) override { return last = "timer " + std::to_string(id), 1; }
  // Separate from the overload with an id: the table expects a timer record with id 0 to arrive
  // here and one with id 9 to arrive there.
  int on_timer(HELEMENT) override { return last = "own timer", 1; }
  // Returns nothing, so the recorder cannot influence the answer; the table expects 0 for this
  // group.
  void on_size(HELEMENT) override { last = "size"; }
  int on_scroll(HELEMENT, HELEMENT, unsigned c, int pos, int v) override {
    return last = "scroll " + std::to_string(c) + " " + std::to_string(pos) + " " + std::to_string(v), 1;
  }
  int on_draw(HELEMENT, unsigned layer, void*, const HL_RECT& r) override {
    return last = "draw " + std::to_string(layer) + " " + std::to_string(r.right), 1;
  }
  int on_method_call(HELEMENT, unsigned id, METHOD_PARAMS*) override {
    return last = "method " + std::to_string(id), 1;
  }
  int on_script_call(HELEMENT, const char* name, unsigned argc, void*, void*) override {
    return last = std::string("script ") + name + " " + std::to_string(argc), 1;
  }
  int on_event(HELEMENT, HELEMENT, unsigned code, uintptr_t reason) override {
    return last = "event " + std::to_string(code) + " " + std::to_string(reason), 1;
  }
  int on_data_arrived(HELEMENT, HELEMENT, const uint8_t*, unsigned size, unsigned type) override {
    return last = "data " + std::to_string(size) + " " + std::to_string(type), 1;
  }
};

TEST(ElementProc, EachGroupReachesItsOperationWithTheRecordsFields) {
  Recorder r;
  // 7 is neither attach nor detach. Such a record must still be answered with 1 but reach no
  // operation, hence the "-" in its row.
  INITIALIZATION_PARAMS attach{BEHAVIOR_ATTACH}, detach{BEHAVIOR_DETACH}, other{7};
  MOUSE_PARAMS mouse{};
  // The fields get different values (4, 3, 4, 1, 2 in the order they are printed), so that buttons
  // swapped with the alt state, or x with y, would change the text.
  mouse.cmd = MOUSE_DOWN;
  mouse.pos = {3, 4};
  mouse.button_state = 1;
  mouse.alt_state = 2;
  KEY_PARAMS key{KEY_UP, nullptr, 32, 4};
  FOCUS_PARAMS focus{FOCUS_GOT, nullptr};
  TIMER_PARAMS own{0}, named{9};
  SCROLL_PARAMS scroll{SCROLL_POS, nullptr, 120, 1};
  DRAW_PARAMS draw{DRAW_CONTENT, nullptr, {0, 0, 50, 20}};
  // Two records of the same group: the method's id decides the way. DO_CLICK goes to
  // on_method_call(), while XCALL goes to on_script_call() with its name and argument count.
  METHOD_PARAMS click{DO_CLICK};
  XCALL_PARAMS xcall{};
  xcall.methodID = XCALL;
  xcall.method_name = "run";
  xcall.argc = 2;
  BEHAVIOR_EVENT_PARAMS event{ELEMENT_EXPANDED, nullptr, nullptr, 6};
  DATA_ARRIVED_PARAMS data{nullptr, nullptr, 10, 0};
  struct Case {
    unsigned group;
    void* record;
    int answer;
    const char* reached;
  } cases[] = {
      {HANDLE_INITIALIZATION, &attach, 1, "attached"},
      {HANDLE_INITIALIZATION, &detach, 1, "detached"},
      {HANDLE_INITIALIZATION, &other, 1, "-"},
      {HANDLE_MOUSE, &mouse, 1, "mouse 4 3,4 1 2"},
      {HANDLE_KEY, &key, 1, "key 1 32 4"},
      {HANDLE_FOCUS, &focus, 1, "focus 1"},
      {HANDLE_TIMER, &own, 1, "own timer"},
      {HANDLE_TIMER, &named, 1, "timer 9"},
      {HANDLE_SIZE, nullptr, 0, "size"},
      {HANDLE_SCROLL, &scroll, 1, "scroll 6 120 1"},
      {HANDLE_DRAW, &draw, 1, "draw 1 50"},
      {HANDLE_METHOD_CALL, &click, 1, "method 0"},
      {HANDLE_METHOD_CALL, &xcall, 1, "script run 2"},
      {HANDLE_BEHAVIOR_EVENT, &event, 1, "event 145 6"},
      {HANDLE_DATA_ARRIVED, &data, 1, "data 10 0"},
      {0x400, &event, 0, "-"},
  };
  for (const Case& c : cases) {
    // Without the reset, a record that reached nothing could pass on the text left by the row
    // before it.
    r.last = "-";
    EXPECT_EQ(htmlayout::element_proc(&r, nullptr, c.group, c.record), c.answer) << c.reached;
    EXPECT_EQ(r.last, c.reached);
  }
  // Without a handler the answer is 0 for both groups, even for the attach record, which gets 1
  // when a handler is there.
  EXPECT_EQ(htmlayout::element_proc(nullptr, nullptr, HANDLE_MOUSE, &mouse), 0);
  EXPECT_EQ(htmlayout::element_proc(nullptr, nullptr, HANDLE_INITIALIZATION, &attach), 0);
}

class Attachment : public PageTest {};

TEST_F(Attachment, TheStylesBehaviourPropertyPicksTheHandler) {
  // The cascade picks the name: `#x` outranks `div.t`, so that element asks for "Tabs", and
  // `p.none` outranks `p`, so #q asks for none. #s gets its behaviour from an inline style
  // instead.
  load(R"(<html><head><style>
    div.t { behavior: tabs } #x { behavior: Tabs } p { behavior: collapsible-by-icon } p.none { behavior: none }
  </style></head><body><div id=x class=t></div><div id=y class=t></div><p id=p></p><p id=q class=none></p>
  <span id=s style="behavior: expandable-list"></span></body></html>)");
  // A behaviour that answers the mouse consumes a click on its own element; others let it pass.
  struct Case {
    const char* css;
    bool consumes_click;
  } cases[] = {{"#x", false}, {"#y", false}, {"#p", true}, {"#q", false}, {"#s", true}};
  // A press is sent straight to each element; a result other than 0 means that a handler claimed
  // it.
  for (const Case& c : cases)
    EXPECT_EQ(HTMLayoutTraverseMouseEvent(find(c.css), MOUSE_DOWN, {0, 0}, MAIN_MOUSE_BUTTON, 0) != 0,
              c.consumes_click)
        << c.css;
  // "tabs" on #y answers the activate-child event; #x asked for "Tabs", which nobody is.
  EXPECT_TRUE(find("#y").send_event(ACTIVATE_CHILD));
  // The press cannot tell #x from #y, as neither consumes it. The event can: the handler on #y
  // answers it, and #x has none to do so.
  EXPECT_FALSE(find("#x").send_event(ACTIVATE_CHILD));
}

}  // namespace
