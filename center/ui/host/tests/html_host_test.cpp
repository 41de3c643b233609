// The host over the real engine: which operation answers each notification, data requests by
// address against real resource files, control requests, the element look-ups and the media type.
#include "center/ui/host/html_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "center/app/framework/file_download_task.h"
#include "center/ui/behaviors/dom.h"
#include "center/ui/tests/library_maker.h"
#include "platform/testing/bounded_child.h"
#include "platform/testing/handoff.h"
#include "platform/testing/local_https.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"

namespace center {
namespace {

using test::LibraryMaker;
using test::Manifest;
using test::N;
using test::W;

// A host that records which operation answered and answers with a value of its own per operation.
class RecordingHost : public CHTMLayoutHost {
 public:
  // The overrides add a number of their own to the base class's answer, or return it alone, so a
  // result shows which operation ran and what the base said. Here 100 means that no parent
  // answered, and 200 that one parent did.
  uintptr_t onDefaultNotify(NMHL_HEADER* r) override {
    return note("default", CHTMLayoutHost::onDefaultNotify(r) + 100);
  }
  uintptr_t onCreateControl(NMHL_CREATE_CONTROL* r) override {
    return note("createControl", CHTMLayoutHost::onCreateControl(r) + 1);
  }
  // This one, like onDestroyControl, onDataLoaded and onDocumentComplete, does not call the base
  // class, which would answer 0.
  uintptr_t onControlCreated(NMHL_CREATE_CONTROL*) override { return note("controlCreated", 2); }
  uintptr_t onDestroyControl(NMHL_CREATE_CONTROL*) override { return note("destroyControl", 3); }
  uintptr_t onLoadData(NMHL_LOAD_DATA* r) override {
    // A discarded request gives 1 + 4 = 5, the same number as onDataLoaded; the recorded names
    // tell the two apart.
    return note("loadData", CHTMLayoutHost::onLoadData(r) + 4);
  }
  uintptr_t onDataLoaded(NMHL_DATA_LOADED*) override { return note("dataLoaded", 5); }
  uintptr_t onDocumentComplete() override { return note("documentComplete", 6); }
  uintptr_t onAttachBehavior(NMHL_ATTACH_BEHAVIOR* r) override {
    return note("attachBehavior", CHTMLayoutHost::onAttachBehavior(r) + 7);
  }
  // The three make operations store the request before the base class runs, so a test can read the
  // style bits although no control comes of it.
  uintptr_t createFrame(NMHL_CREATE_CONTROL* r, const ControlRequest& q) override {
    made.push_back({"frame", q});
    return CHTMLayoutHost::createFrame(r, q);
  }
  uintptr_t createDateTimePicker(NMHL_CREATE_CONTROL* r, const ControlRequest& q) override {
    made.push_back({"datetime", q});
    return CHTMLayoutHost::createDateTimePicker(r, q);
  }
  uintptr_t createCalendar(NMHL_CREATE_CONTROL* r, const ControlRequest& q) override {
    made.push_back({"calendar", q});
    return CHTMLayoutHost::createCalendar(r, q);
  }
  CHTMLayoutHost* parentHost() const override { return parent; }

  // The result is an argument, so the base class's work is done before the name is stored.
  // Notifications raised during that work are therefore listed ahead of the one that caused them.
  uintptr_t note(const char* what, uintptr_t result) {
    calls.push_back(what);
    return result;
  }
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, ControlRequest>> made;
  CHTMLayoutHost* parent = nullptr;
};

// A view with a recording host; no element handle may stay used at the end.
class HostTest : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so the host is complete when the engine
  // gets its pointer.
  HostTest() : view_(HTMLayoutCreateView()) { host_.attachView(view_); }
  ~HostTest() override {
    // Must come before the view is destroyed: host_ is destroyed after this body, and its
    // destructor would otherwise reach for a view that is gone. It also keeps later notifications
    // away from a parent host that was local to a test.
    host_.attachView(nullptr);
    HTMLayoutDestroyView(view_);
    // Compared after the view is gone, so that uses held by the view's own document do not count.
    EXPECT_EQ(HTMLayoutUsesHeld(), usesBefore_) << "an element handle was used and never released";
  }
  void load(const std::string& html) {
    // A failed assertion leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(host_.loadHtml(reinterpret_cast<const uint8_t*>(html.data()), html.size()));
  }
  HELEMENT root() {
    HELEMENT r = nullptr;
    HTMLayoutGetRootElement(view_, &r);
    return r;
  }
  HELEMENT byId(const char16_t* id) { return FindElementById(root(), id); }
  std::string text(HELEMENT he) {
    htmlayout::dom::element e = he;
    return N(e.text());
  }

  // Declared ahead of view_, so the count is taken before the view exists.
  size_t usesBefore_ = HTMLayoutUsesHeld();
  HLVIEW view_;
  RecordingHost host_;
};

// The codes are written as numbers, so a constant with a changed value fails here. The rows cover
// 0xB00 to 0xB0F, a neighbour on either side and 0.
TEST_F(HostTest, EachNotificationCodeReachesItsOperation) {
  struct Case {
    unsigned code;
    const char* handler;  // null: ignored, answered 0
    uintptr_t result;
  };
  const std::vector<Case> cases = {
      {0xB00, "createControl", 1},  {0xB01, "loadData", 5},  // an empty address is discarded: 1 + 4
      {0xB02, "controlCreated", 2}, {0xB03, "dataLoaded", 5},     {0xB04, "documentComplete", 6},
      {0xB06, "destroyControl", 3}, {0xB07, "attachBehavior", 7}, {0xB08, nullptr, 0},
      {0xB09, nullptr, 0},          {0xB0A, nullptr, 0},          {0xB0F, nullptr, 0},
      {0xB05, "default", 100},      {0xB0B, "default", 100},      {0xB0C, "default", 100},
      {0xB0D, "default", 100},      {0xB0E, "default", 100},      {0xAFF, "default", 100},
      {0xB10, "default", 100},      {0, "default", 100},
  };
  for (const Case& c : cases) {
    // Without this the names of earlier rows would stay in the list and the comparison below would
    // fail.
    host_.calls.clear();
    // A record large enough for every kind, zeroed: no element, no address.
    union {
      NMHL_HEADER header;
      NMHL_CREATE_CONTROL create;
      NMHL_LOAD_DATA load;
      NMHL_DATA_LOADED loaded;
      NMHL_ATTACH_BEHAVIOR attach;
    } record{};
    static const char16_t kEmpty[] = u"";
    record.load.uri = kEmpty;
    // The union's records share their storage. Setting the header last gives the record its view
    // and code and leaves the address behind it as it is.
    record.header = {view_, c.code};
    EXPECT_EQ(CHTMLayoutHost::notifyCallback(&record.header, &host_), c.result) << std::hex << c.code;
    EXPECT_EQ(host_.calls, c.handler ? std::vector<std::string>{c.handler} : std::vector<std::string>{})
        << std::hex << c.code;
  }
  // A null record is answered 0 before the host is touched.
  EXPECT_EQ(CHTMLayoutHost::notifyCallback(nullptr, &host_), 0u);
}

TEST_F(HostTest, WhatTheHostLeavesGoesToTheParentHost) {
  RecordingHost parent;
  // The parent is a local and ends before the fixture does, so nothing may notify the host between
  // the end of this test and its detaching.
  host_.parent = &parent;
  NMHL_HEADER record{view_, 0xB05};
  // The host's override calls the base class, which passes the record to the parent. The parent
  // has none above it and answers 0 + 100, and the host adds its own 100.
  EXPECT_EQ(host_.onNotify(&record), 200u) << "the parent's default answer, then this one's";
  EXPECT_EQ(parent.calls, std::vector<std::string>{"default"});
}

TEST_F(HostTest, TheEngineReachesTheHostThroughTheRegisteredCallback) {
  load(
      "<div id=t style='behavior: tabs'><ul class=strip><li id=a panel=p1 selected>A</li>"
      "<li id=b panel=p2>B</li></ul><div name=p1 id=p1 selected>1</div><div name=p2 id=p2>2</div></div>"
      "<div id=u style='behavior: no-such-thing'></div>");
  // One for each of the two elements with a behaviour style. The unknown name counts too, because
  // the host is asked before anything is known about it.
  EXPECT_EQ(std::count(host_.calls.begin(), host_.calls.end(), "attachBehavior"), 2);
  EXPECT_EQ(std::count(host_.calls.begin(), host_.calls.end(), "documentComplete"), 1);
  // The tabs behaviour was attached: its selected tab and panel took their states.
  unsigned state = 0;
  // The page marks the first tab and its panel as selected, and these states appear only if the
  // behaviour really ran on them.
  HTMLayoutGetElementState(byId(u"a"), &state);
  EXPECT_TRUE(state & STATE_CURRENT);
  HTMLayoutGetElementState(byId(u"p1"), &state);
  EXPECT_TRUE(state & STATE_EXPANDED);
  // Event 146 from the second tab switches panels.
  HTMLayoutPostEvent(byId(u"t"), ACTIVATE_CHILD, byId(u"b"), 0);
  // A posted event waits in the queue; without this call the panels would not have switched when
  // the state is read.
  HTMLayoutDoPostedEvents(view_);
  HTMLayoutGetElementState(byId(u"p2"), &state);
  EXPECT_TRUE(state & STATE_EXPANDED);
}

// "#23" is the key of the default HTML type; other extensions are expected in upper case, letters
// outside ASCII included.
TEST(ResourceAddresses, AreReadAsTheDefaultLoaderReadsThem) {
  using Kind = ResourceAddress::Kind;
  struct Case {
    std::u16string address;
    Kind kind;
    std::u16string library, name, typeKey;
  };
  // Longer than the capacity of 260, so the row that uses it must come back with 259 characters.
  const std::u16string longName(300, u'n');
  const std::vector<Case> cases = {
      {u"", Kind::kDiscard, u"", u"", u"#23"},
      {u"file:///tmp/a.html", Kind::kEngine, u"", u"", u"#23"},
      {u"HTTP://example.org/", Kind::kEngine, u"", u"", u"#23"},
      {u"https:x", Kind::kEngine, u"", u"", u"#23"},
      {u"res:page", Kind::kResource, u"", u"page", u"#23"},
      {u"page.Html", Kind::kResource, u"", u"page", u"#23"},
      {u"res:logo.PNG", Kind::kResource, u"", u"logo", u"PNG"},
      {u"res:a.b.IMAGE", Kind::kResource, u"", u"a.b", u"IMAGE"},
      {u"RES:Skins/page.html", Kind::kResource, u"Skins", u"page", u"#23"},
      {u"res:/opt/x/lib.rcc/OkSign.image", Kind::kResource, u"/opt/x/lib.rcc", u"OkSign", u"IMAGE"},
      {u"res:x.", Kind::kResource, u"", u"x", u""},
      {u"res:Łódź.Żółw", Kind::kResource, u"", u"Łódź", u"ŻÓŁW"},
      {u"res:" + longName, Kind::kResource, u"", longName.substr(0, 259), u"#23"},
  };
  for (const Case& c : cases) {
    const ResourceAddress a = ParseResourceAddress(c.address);
    EXPECT_EQ(a.kind, c.kind) << N(c.address);
    // For discarded and engine addresses only the kind is compared; their other columns are not
    // checked.
    if (c.kind != Kind::kResource) continue;
    EXPECT_EQ(a.library, c.library) << N(c.address);
    EXPECT_EQ(a.name, c.name) << N(c.address);
    EXPECT_EQ(a.type.key(), c.typeKey) << N(c.address);
  }
}

TEST_F(HostTest, DataRequestsAreAnsweredFromTheLibraryTheAddressNamesOrTheDefaultModule) {
  LibraryMaker maker;
  const std::u16string main = maker.make(
      "main.rcc", Manifest("1033 1200", "1.0.0.1", "Kalemo"),
      {{"#23/PAGE", "<p id=w>from the default module</p>"}, {"#23/EMPTY", ""}, {"PNG/LOGO", "png bytes"}});
  // The second library has no extension, and its page has the same name as the one in the main
  // library, so the text shown tells which of them answered.
  maker.make("Skins", Manifest("0 1200", "1.0.0.1", "Kalemo"),
             {{"#23/PAGE", "<p id=w>from Skins, żółć</p>"}});
  // The default module is shared by the whole process. The previous one is kept and put back at
  // the end, or later tests would search this one.
  const auto previous = ExchangeDefaultResourceModule(ResourceModule::load(main));
  // Counted once the main library is loaded, so that only a library left over from a request could
  // change the number.
  const int loaded = ResourceModule::loadedCount();
  const std::u16string folder = maker.folder();

  ASSERT_TRUE(host_.loadFile(u"res:page"));
  EXPECT_EQ(text(byId(u"w")), "from the default module");
  // The folder has slashes of its own. The last slash separates the page, and everything before it
  // is the library's path.
  ASSERT_TRUE(host_.loadFile(u"res:" + folder + u"/Skins/page.html"));
  EXPECT_EQ(text(byId(u"w")), "from Skins, żółć");
  EXPECT_EQ(ResourceModule::loadedCount(), loaded) << "the named library is freed after the request";
  // The path names no file, so the library is passed over and "page" is found in the default
  // module.
  ASSERT_TRUE(host_.loadFile(u"res:" + folder + u"/NoSuchFile/page"));
  EXPECT_EQ(text(byId(u"w")), "from the default module");

  // Not found: left to the engine, which finds nothing either. Empty: discarded.
  EXPECT_EQ(host_.loadResourceData(view_, u"res:nothing"), LOAD_OK);
  // The same address through the engine: the host answers that it may try by itself, and the load
  // then fails.
  EXPECT_FALSE(host_.loadFile(u"res:nothing"));
  EXPECT_EQ(host_.loadResourceData(view_, u"res:empty"), LOAD_DISCARD);
  EXPECT_EQ(host_.loadResourceData(view_, u""), LOAD_DISCARD);
  EXPECT_EQ(host_.loadResourceData(view_, nullptr), LOAD_DISCARD);
  EXPECT_EQ(host_.loadResourceData(view_, u"http://localhost/"), LOAD_OK);

  // Other data arrives as a data-loaded notification with the address without "res:".
  host_.calls.clear();
  // The extension becomes the type and the rest the name, so "logo.PNG" finds the entry
  // "PNG/LOGO".
  EXPECT_EQ(host_.loadResourceData(view_, u"res:logo.PNG"), LOAD_OK);
  // The data request was made by a direct call and not by the engine, so no "loadData" stands
  // before this entry.
  EXPECT_EQ(host_.calls, std::vector<std::string>{"dataLoaded"});

  // A named HTML resource of a module; a missing one leaves the document as it is.
  host_.loadHtmlResource(u"Page");
  EXPECT_EQ(text(byId(u"w")), "from the default module");
  // Neither call may replace the page: the first name does not exist, and the second has no bytes.
  host_.loadHtmlResource(u"Missing");
  host_.loadHtmlResource(u"Empty");
  EXPECT_EQ(text(byId(u"w")), "from the default module");
  ExchangeDefaultResourceModule(previous);
}

// A host whose pages reach the local HTTPS server, answers handed over as a window's loop would.
class ServedHostTest : public HostTest {
 protected:
  void SetUp() override {
    DownloadSettings settings;
    // Downloads must accept the local server's certificate, so they get the authority file that
    // belongs to it.
    settings.caFile = server_.CaFile();
    FileDownloadTask::setSettings(settings);
    // An answer is only queued here. It runs when the test calls run_one, and so on the thread
    // that owns the view.
    host_.enablePageRequests([this](std::function<void()> fn) { handoff_.push(std::move(fn)); });
  }
  // The settings are static and would otherwise carry this server's authority file into later
  // tests.
  void TearDown() override { FileDownloadTask::setSettings(DownloadSettings()); }
  std::u16string url(const std::string& path) { return plat::U16(server_.Url(path)); }

  // Declared before the server, whose folder is built from this path.
  plat::test::ScratchFolder scratch_;
  plat::test::LocalHttpsServer server_{scratch_.path() + "/server"};
  plat::test::Handoff handoff_;
};

TEST_F(ServedHostTest, ALinkWithATargetShowsTheServersPageInThatElement) {
  const std::string page =
      "<html><head><style>a { behavior: hyperlink }</style></head><body>"
      "<a id=go href=\"part.html\" target=pane>go</a><div id=pane>empty</div></body></html>";
  // The page comes from memory, but this address is its base, so "part.html" in the link becomes
  // "/pages/part.html" on the server.
  const std::u16string base = url("/pages/index.html");
  ASSERT_TRUE(host_.loadHtml(reinterpret_cast<const uint8_t*>(page.data()), page.size(), base.c_str()));
  std::filesystem::create_directories(server_.Root() + "/pages");
  // Written after the page was loaded and before the click, which is early enough because the link
  // is followed only when it is clicked.
  std::ofstream(server_.Root() + "/pages/part.html") << "<p id=part>from the server</p>";
  // A click takes both halves, button down and button up, at the same point of the link.
  HTMLayoutTraverseMouseEvent(byId(u"go"), MOUSE_DOWN, {1, 1}, MAIN_MOUSE_BUTTON, 0);
  HTMLayoutTraverseMouseEvent(byId(u"go"), MOUSE_UP, {1, 1}, MAIN_MOUSE_BUTTON, 0);
  // Waits for one answer and runs it here. Before this the pane still shows its old text.
  ASSERT_TRUE(handoff_.run_one(plat::test::kEventDeadline));
  EXPECT_EQ(text(byId(u"part")), "from the server");
  EXPECT_EQ(text(byId(u"go")), "go");  // the page itself stays
}

TEST_F(ServedHostTest, AFormsRequestGoesToTheServerAndItsAnswerReplacesThePage) {
  const std::string page =
      "<html><head><style>.f { behavior: form }</style></head><body>"
      "<div class=f action=\"/form-echo\" method=post><input name=who value=Ann>"
      "<button id=send type=submit>send</button></div></body></html>";
  const std::u16string base = url("/index.html");
  ASSERT_TRUE(host_.loadHtml(reinterpret_cast<const uint8_t*>(page.data()), page.size(), base.c_str()));
  // Clicks the submit button by event. The action begins with a slash, so the request goes to
  // "/form-echo" at the server's root.
  htmlayout::dom::element(byId(u"send")).send_event(BUTTON_CLICK);
  ASSERT_TRUE(handoff_.run_one(plat::test::kEventDeadline));
  // The ids "method" and "body" are not in the page that was sent, so finding them shows that the
  // answer took its place.
  EXPECT_EQ(text(byId(u"method")), "POST");
  EXPECT_EQ(text(byId(u"body")), "who=Ann");
}

TEST_F(HostTest, DataForAnElementIsAnsweredToThatElement) {
  LibraryMaker maker;
  const std::u16string main = maker.make("main.rcc", Manifest("1033 1200", "1.0.0.1", "Kalemo"),
                                         {{"#23/PART", "<b id=got>part</b>"}});
  const auto previous = ExchangeDefaultResourceModule(ResourceModule::load(main));
  load("<div id=pane>empty</div>");
  // The whole round trip: the engine asks the host for the element's data, the host finds
  // "#23/PART" in the default module, and the bytes go to the pane.
  EXPECT_EQ(HTMLayoutRequestElementData(byId(u"pane"), u"res:part", 0, nullptr), HLDOM_OK);
  EXPECT_EQ(text(byId(u"got")), "part");
  // Without page requests a server's address brings nothing, and the parent host hears no request.
  host_.calls.clear();
  HTMLayoutRequestElementData(byId(u"pane"), u"https://127.0.0.1:1/x", 0, nullptr);
  // The discarded request leaves the pane with the part it already had.
  EXPECT_EQ(text(byId(u"got")), "part");
  const REQUEST_PARAM none[] = {{u"a", u"b"}};
  HTMLayoutHttpRequest(byId(u"pane"), u"https://127.0.0.1:1/x", 0, GET_ASYNC, none, 1);
  // The data request is discarded in "loadData" and goes no further. The second call is a page's
  // request, which this host passes on because page requests are not enabled; hence the single
  // "default".
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"loadData", "default"}));
  ExchangeDefaultResourceModule(previous);
}

// An element's data from a "file:" address comes only from a regular file of the resources, of
// at most the engine's bound: a device, a pipe, a file elsewhere or reached through ".." brings
// nothing, and the element keeps what it showed.
TEST_F(HostTest, HostileFileAddressesOfElementDataReadOnlyTheResources) {
  plat::test::ScratchFolder scratch;
  const std::string resources = scratch / "Resources";
  plat::test::WriteFileBytes(resources + "/part.html", "<b id=got>part</b>");
  // Lies beside the resources folder and uses the same id, so its text would appear in the pane if
  // it were ever read.
  plat::test::WriteFileBytes(scratch / "secret.html", "<b id=got>secret</b>");
  // Opening a pipe that nobody writes to would block a plain reader, so this row also shows that
  // the pipe is not waited for.
  ASSERT_EQ(mkfifo((resources + "/pipe.html").c_str(), 0600), 0);
  HTMLayoutSetFileFolder(W(resources));
  const struct {
    std::string address;
    const char* shown;
  } cases[] = {
      {"file://" + resources + "/part.html", "part"},  {"file:///dev/zero", "empty"},
      {"file://" + resources + "/pipe.html", "empty"}, {"file://" + resources + "/../secret.html", "empty"},
      {"file://" + scratch / "secret.html", "empty"},  {"file:///etc/passwd", "empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Each address runs under a limit of 256 MiB (256 << 20 bytes) and a deadline. Reading an
    // endless device or waiting on the pipe then fails the row and does not hang the tests.
    const auto run = plat::test::RunBounded(
        [&] {
          // A fresh page for each address, so "empty" means that this request brought nothing.
          load("<div id=pane><b id=got>empty</b></div>");
          HTMLayoutRequestElementData(byId(u"pane"), W(c.address).c_str(), 0, nullptr);
          return text(byId(u"got"));
        },
        size_t{256} << 20, plat::test::kEventDeadline);
    // Checked before the output, which means something only if the run came to its end.
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_EQ(run.output, c.shown);
  }
  HTMLayoutSetFileFolder(u"");
}

TEST_F(HostTest, ControlRequestsCarryTheStylesAndIdTheElementAsksFor) {
  // The names are written in mixed letter case on purpose of the look-up: WeekNumbers adds 0x4 and
  // clientedge 0x200, the latter in the extended style. The tabstop bit is already in the default
  // style and changes nothing. The id "abc" has no digits and becomes control id 0.
  load(
      "<input id=12 type=sys-datetime SHOWNONE tabstop>"
      "<input id=abc type=sys-calendar WeekNumbers clientedge>"
      "<iframe id=7></iframe><div id=plain></div>");
  struct Case {
    const char16_t* id;
    const char* made;  // null: nothing is made
    uint32_t style, exStyle;
    int controlId;
  };
  const std::vector<Case> cases = {
      {u"12", "datetime", 0x56010000u | 0x2u, 0, 12},
      {u"abc", "calendar", 0x56010000u | 0x4u, 0x200, 0},
      {u"7", "frame", 0x56010000u, 0, 7},
      {u"plain", nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Drops whatever was recorded earlier, loading the page included, so that the count below
    // belongs to this record alone.
    host_.made.clear();
    // The control field starts as null, so the checks below can tell an untouched record from one
    // answered with kNoControl.
    NMHL_CREATE_CONTROL record{{view_, HLN_CREATE_CONTROL}, byId(c.id), nullptr, nullptr};
    ASSERT_TRUE(record.helement) << N(c.id);
    host_.onNotify(&record.hdr);
    if (!c.made) {
      EXPECT_TRUE(host_.made.empty()) << N(c.id);
      EXPECT_EQ(record.outControl, nullptr) << "the record is left as it is";
      continue;
    }
    ASSERT_EQ(host_.made.size(), 1u) << N(c.id);
    EXPECT_EQ(host_.made[0].first, c.made);
    EXPECT_EQ(host_.made[0].second.style, c.style) << N(c.id);
    EXPECT_EQ(host_.made[0].second.exStyle, c.exStyle) << N(c.id);
    EXPECT_EQ(host_.made[0].second.id, c.controlId) << N(c.id);
    EXPECT_EQ(record.outControl, kNoControl) << "no window: no control";
  }
}

TEST_F(HostTest, ElementLookUps) {
  // " -17x" covers a leading space, a sign and a trailing letter; the empty value must give the
  // fallback. Two elements share the id "dup", and the second has an attribute without a value.
  load("<div id=a n=' -17x' e=''><p id=dup>1</p><p id=dup Data-X>2</p></div>");
  HELEMENT a = byId(u"a");
  ASSERT_TRUE(a);
  EXPECT_EQ(text(byId(u"dup")), "1") << "the first in document order";
  EXPECT_EQ(byId(u"none"), nullptr);
  EXPECT_EQ(FindElementById(nullptr, u"a"), nullptr);
  const std::vector<std::tuple<const char*, int, int>> ints = {
      {"n", 5, -17}, {"e", 5, 5}, {"missing", 5, 5}, {"id", 5, 0}};
  for (const auto& [name, fallback, expected] : ints)
    EXPECT_EQ(GetIntAttribute(a, name, fallback), expected) << name;
  HELEMENT second = nullptr;
  HTMLayoutGetNthChild(a, 1, &second);
  EXPECT_TRUE(HasAttribute(second, "data-x"));
  EXPECT_TRUE(HasAttribute(second, "DATA-X"));
  // Names are compared whole, so the beginning of "data-x" does not match.
  EXPECT_FALSE(HasAttribute(second, "data"));
  EXPECT_FALSE(HasAttribute(nullptr, "id"));
  EXPECT_FALSE(ElementContainsPoint(a, 0, 0)) << "without a layout an element has no box";
}

TEST_F(HostTest, HighContrastGivesTheDocumentsLoadedAfterItTheirMediaType) {
  load("<p>1</p>");
  EXPECT_EQ(std::u16string(HTMLayoutGetMediaType(view_)), u"screen");
  // The setting belongs to the process and not to this view. It takes effect when a load calls
  // applyMediaType, which is why the next check still sees the old type.
  SetHighContrast(true);
  EXPECT_EQ(std::u16string(HTMLayoutGetMediaType(view_)), u"screen") << "the shown document keeps its type";
  load("<p>2</p>");
  EXPECT_EQ(std::u16string(HTMLayoutGetMediaType(view_)), u"contrast-screen");
  // Also puts the setting back for the tests that follow.
  SetHighContrast(false);
  load("<p>3</p>");
  EXPECT_EQ(std::u16string(HTMLayoutGetMediaType(view_)), u"screen");
}

}  // namespace
}  // namespace center
