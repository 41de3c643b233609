// The engine and its layout against hostile pages: nesting deep enough to exhaust a stack, spans
// and lengths at the ends of an int, "file:" addresses that name devices or other people's files,
// and pages made to hold the GUI thread. Each runs in a child process bounded in memory and time,
// so an unmended fault fails the test instead of taking the test, or the machine, down.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/htmlayout/render.h"
#include "platform/htmlayout/tree.h"
#include "platform/testing/bounded_child.h"
#include "platform/testing/log_capture.h"
#include "platform/testing/polish_locale.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"

namespace {

using namespace std::chrono_literals;
using plat::test::RunBounded;

constexpr size_t kMemory = size_t{512} << 20;
// The second of processor time a page may take, a backstop of the engine's own bounds held in the
// plain build only: a sanitizer's build runs the engine several times slower and the libraries it
// calls no slower, so there a run is measured once and held to nothing.
constexpr double kSecond = plat::test::kTimesHeld ? 1.0 : std::numeric_limits<double>::infinity();

std::string repeat(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * size_t(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A view with the layout of the fixed container, as a window has it. It keeps the most steps of
// the engine's own loops (HTMLayoutEngineSteps) one event took: each load, selection, layout and
// paint it makes, and each call a test makes through `event`.
struct Laid {
  Laid() : renderer(container) {
    view = HTMLayoutCreateView();
    HTMLayoutSetLayout(view, &renderer);
  }
  ~Laid() { HTMLayoutDestroyView(view); }
  // Runs `call` (one call of the engine's, with whatever it calls back) as one event of the view.
  template <typename Call>
  void event(Call&& call) {
    const uint64_t before = HTMLayoutEngineSteps(view);
    call();
    most_steps = std::max(most_steps, HTMLayoutEngineSteps(view) - before);
  }
  bool load(const std::string& html) {
    bool loaded = false;
    event([&] {
      loaded = HTMLayoutLoadHtml(view, reinterpret_cast<const uint8_t*>(html.data()), html.size()) != 0;
    });
    return loaded;
  }
  HELEMENT root() {
    HELEMENT r = nullptr;
    HTMLayoutGetRootElement(view, &r);
    return r;
  }
  HELEMENT first(const char* css) {
    HELEMENT found = nullptr;
    event([&] {
      HTMLayoutSelectElements(
          root(), css,
          [](HELEMENT he, void* p) {
            *static_cast<HELEMENT*>(p) = he;
            return 1;
          },
          &found);
    });
    return found;
  }
  // Lays out and paints the whole document.
  void show() {
    event([&] { renderer.layout(view); });
    event([&] { renderer.draw(view, 0, HL_RECT{0, 0, container.width(), container.height()}); });
  }
  // Whether every event was within the budget of the engine's own work (none was cut).
  bool within_the_budget() const { return most_steps <= kHTMLayoutMaxEventSteps; }
  HTMLayoutFixedContainer container;
  HTMLayoutRenderer renderer;
  HLVIEW view = nullptr;
  uint64_t most_steps = 0;
};

// The deepest nesting of elements under `he` (it counts 1) and their number.
std::pair<int, size_t> shape(HELEMENT he) {
  std::vector<std::pair<HELEMENT, int>> stack{{he, 1}};
  int depth = 0;
  size_t count = 0;
  while (!stack.empty()) {
    auto [e, level] = stack.back();
    stack.pop_back();
    depth = std::max(depth, level);
    ++count;
    unsigned n = 0;
    HTMLayoutGetChildrenCount(e, &n);
    for (unsigned i = 0; i < n; ++i) {
      HELEMENT c = nullptr;
      HTMLayoutGetNthChild(e, i, &c);
      stack.push_back({c, level + 1});
    }
  }
  return {depth, count};
}

// Whatever a page nests, the document that stands afterwards (the new one or, refused, the one
// before) nests no deeper than the bound and holds no more elements than it, and laying it out,
// painting it and writing it out again run to the end.
TEST(HostileDocuments, DeepNestingIsRefusedOrFlattenedWithoutExhaustingTheStack) {
  const struct {
    const char* name;
    std::string html;
  } cases[] = {
      {"20,000 nested divs", "<html><body>" + repeat("<div>", 20000) + "x"},
      {"100,000 nested spans", "<html><body>" + repeat("<span>", 100000) + "x"},
      {"5,000 nested tables", "<html><body>" + repeat("<table><tr><td>", 5000) + "x"},
      {"50,000 captions", "<html><body>" + repeat("<caption>", 50000) + "x"},
      {"tables the parser nests twice as deep as written", "<html><body>" + repeat("<table><td>", 100) + "x"},
      {"just at the bound", "<html><body>" + repeat("<div>", kHTMLayoutMaxDepth - 2) + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = RunBounded(
        [&] {
          Laid laid;
          laid.load("<html><body><p id=before>before</p></body></html>");
          const bool loaded = laid.load(c.html);
          const auto [depth, count] = shape(laid.root());
          laid.show();
          const uint8_t* html = nullptr;
          HTMLayoutGetElementHtml(laid.root(), &html, 1);
          const bool before = laid.first("#before") != nullptr;
          return std::to_string(loaded) + " " + std::to_string(depth) + " " + std::to_string(count) + " " +
                 std::to_string(before);
        },
        kMemory, 120s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    int loaded = 0, depth = 0, before = 0;
    size_t count = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str(), "%d %d %zu %d", &loaded, &depth, &count, &before), 4)
        << run.output;
    EXPECT_LE(depth, kHTMLayoutMaxDepth);
    EXPECT_LE(count, kHTMLayoutMaxElements);
    EXPECT_EQ(before, !loaded) << "a refused page leaves the one shown before";
  }
  // The page at the bound is taken whole.
  const auto run = RunBounded(
      [] {
        Laid laid;
        return std::to_string(laid.load("<html><body>" + repeat("<div>", kHTMLayoutMaxDepth - 2) + "x"));
      },
      kMemory, 60s);
  EXPECT_EQ(run.output, "1") << run.Describe();
}

// Content a page's behaviour adds goes under the same bounds: an element chain built one insert at
// a time, a fragment nested too deep for where it goes, and rows added past the elements a
// document may hold are refused, and what stands is still laid out, painted and freed.
TEST(HostileDocuments, ContentAddedPastTheBoundsIsRefused) {
  const auto run = RunBounded(
      [] {
        Laid laid;
        laid.load("<html><body>" + repeat("<div>", 10) + "<div id=holder></div>" + repeat("</div>", 10) +
                  "<table id=grid></table></body></html>");
        std::string out;
        // A detached chain of 100,000, each element inserted into the last.
        HELEMENT top = nullptr, last = nullptr;
        HTMLayoutCreateElement("div", nullptr, &top);
        HTMLayout_UseElement(top);
        last = top;
        int refused = 0;
        for (int i = 0; i < 100000; ++i) {
          HELEMENT e = nullptr;
          HTMLayoutCreateElement("span", u"x", &e);
          HTMLayout_UseElement(e);
          if (HTMLayoutInsertElement(e, last, 0) == HLDOM_OK) {
            last = e;
          } else {
            ++refused;
          }
          HTMLayout_UnuseElement(e);
        }
        out += "chain " + std::to_string(shape(top).first) + " refused " + std::to_string(refused > 0) + "\n";
        // Into the page (the holder lies 13 deep): the chain is too deep to go in.
        const int into = HTMLayoutInsertElement(top, laid.first("#holder"), 0);
        out += "into the page " + std::to_string(into == HLDOM_OK) + "\n";
        HTMLayout_UnuseElement(top);
        // A fragment the parser takes, but too deep for where it goes.
        const std::string deep = repeat("<div>", kHTMLayoutMaxDepth - 10) + "x";
        const int fragment =
            HTMLayoutSetElementHtml(laid.first("#holder"), reinterpret_cast<const uint8_t*>(deep.data()),
                                    deep.size(), SIH_APPEND_AFTER_LAST);
        out += "deep fragment " + std::to_string(fragment == HLDOM_OK) + "\n";
        // Rows, a thousand (2,000 elements) at a time.
        const size_t before = shape(laid.root()).second;
        const std::string rows = repeat("<tr><td>cell</td></tr>", 1000);
        int added = 0;
        for (int i = 0; i < 10; ++i)
          added += HTMLayoutSetElementHtml(laid.first("#grid"), reinterpret_cast<const uint8_t*>(rows.data()),
                                           rows.size(), SIH_APPEND_AFTER_LAST) == HLDOM_OK;
        const auto [depth, count] = shape(laid.root());
        out += "rows added " + std::to_string(added) + " of " +
               std::to_string((kHTMLayoutMaxElements - before) / 2000) + " depth " + std::to_string(depth) +
               " count " + std::to_string(count) + "\n";
        laid.show();
        return out;
      },
      kMemory, 120s);
  ASSERT_TRUE(run.Returned()) << run.Describe();
  EXPECT_NE(run.output.find("chain " + std::to_string(kHTMLayoutMaxDepth) + " refused 1\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("into the page 0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("deep fragment 0\n"), std::string::npos) << run.output;
  int added = 0, fitting = 0, depth = 0;
  size_t count = 0;
  const size_t at = run.output.find("rows added ");
  ASSERT_NE(at, std::string::npos) << run.output;
  ASSERT_EQ(std::sscanf(run.output.c_str() + at, "rows added %d of %d depth %d count %zu", &added, &fitting,
                        &depth, &count),
            4);
  EXPECT_EQ(added, fitting) << "whole fragments while they fit";
  EXPECT_LE(count, kHTMLayoutMaxElements);
  EXPECT_LE(depth, kHTMLayoutMaxDepth);
}

// Spans are clamped as browsers clamp them before the layout sees them (colspan 1 to 1,000, rowspan
// 1 to 65,534), while the element keeps what the page wrote; a table whose grid would still be too
// large is laid out as blocks.
TEST(HostileTables, SpansAreClampedBeforeLayout) {
  const struct {
    const char* name;
    std::string cell;
    int rows;             // plain rows after the first
    const char* written;  // the cell's colspan as the page wrote it
  } cases[] = {
      {"colspan 2147483647 (a page of 123 bytes)", "<td id=c colspan=2147483647>x</td>", 0, "2147483647"},
      {"colspan far past any int", "<td id=c colspan=99999999999999999999999>x</td>", 1,
       "99999999999999999999999"},
      {"rowspan 2147483647", "<td id=c rowspan=2147483647>x</td>", 3, ""},
      {"a negative colspan", "<td id=c colspan=-5>x</td>", 1, "-5"},
      {"a span that is no number", "<td id=c colspan=\"1e9\" rowspan=\"&#x39;9999999999\">x</td>", 1, "1e9"},
      {"colspan 1,000 over 2,000 rows", "<td id=c colspan=1000>x</td>", 2000, "1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string html = "<html><body><table><tr>" + c.cell + "</tr>" +
                             repeat("<tr><td>y</td></tr>", c.rows) + "</table></body></html>";
    const auto run = RunBounded(
        [&] {
          Laid laid;
          if (!laid.load(html)) return std::string("not loaded");
          const double seconds = plat::test::ThreadCpuSeconds([&] { laid.show(); });
          HL_RECT r{};
          HTMLayoutGetElementLocation(laid.first("#c"), &r, ROOT_RELATIVE | BORDER_BOX);
          const char16_t* kept = nullptr;
          HTMLayoutGetAttributeByName(laid.first("#c"), "colspan", &kept);
          // The engine's counts of the table's layout work and of each event's steps, within their
          // bounds, and in time.
          return std::string(r.right > r.left && r.bottom > r.top ? "shown" : "not shown") + " " +
                 std::to_string(laid.renderer.table_work() <= kHTMLayoutMaxTableWork &&
                                laid.within_the_budget() && seconds < kSecond) +
                 " " + (kept ? plat::U16ToUtf8(kept) : std::string());
        },
        kMemory, 60s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_EQ(run.output, std::string("shown 1 ") + c.written)
        << "shown, in time, and the page's own span kept";
  }
}

// The quickest of up to three runs of `work` in processor time: a virtual machine's processor time
// grows when its host is busy, so work over `bound` is measured again; work that truly holds the
// thread is over it every time.
template <typename Work>
double QuickestSeconds(double bound, Work&& work) {
  double quickest = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const double seconds = plat::test::ThreadCpuSeconds(work);
    quickest = attempt == 0 ? seconds : std::min(quickest, seconds);
    if (quickest < bound) break;
  }
  return quickest;
}

// Whatever makes elements tables (their style attribute, the style sheet, a sheet's important
// declaration over their own, "inherit", the engine's style calls, a fragment set later), tables
// nested past the bound, around much content or with a grid past the bound are laid out as blocks:
// the page is laid out and painted within a second of processor time, with its innermost content
// shown and its outer tables still laid out as tables (as narrow as their content).
TEST(HostileTables, TablesOfEveryKindAreBoundedWhateverMakesThemTables) {
  const std::string in = "<p id=in>x</p>";
  const struct {
    const char* name;
    std::string css, body;
    std::string fragment;  // set into #holder after the load
    bool styled;           // each .s is made a table through HTMLayoutSetStyleAttribute
    bool outer_table;      // #out is laid out as a table
  } cases[] = {
      {"30 tables by their style attribute", "",
       "<div id=out style='display:table'>" + repeat("<div style='display:table'>", 29) + in, "", false,
       true},
      {"30 tables by the style sheet", "div { display: table }", "<div id=out>" + repeat("<div>", 29) + in,
       "", false, true},
      {"30 tables by important declarations over their own style", "div { display: table !important }",
       "<div id=out style='display:block'>" + repeat("<div style='display:block'>", 29) + in, "", false,
       true},
      {"30 inline tables", ".t { display: inline-table }",
       "<div id=out class=t>" + repeat("<div class=t>", 29) + in, "", false, true},
      {"30 rows, each in a table of its own", ".t { display: table-row }",
       "<div id=out class=t>" + repeat("<div class=t>", 29) + in, "", false, true},
      {"30 cells", ".t { display: table-cell }", "<div id=out class=t>" + repeat("<div class=t>", 29) + in,
       "", false, true},
      {"30 row groups", ".t { display: table-row-group }",
       "<div id=out class=t>" + repeat("<div class=t>", 29) + in, "", false, true},
      {"30 tables by inherit", ".t { display: table } .t div { display: inherit }",
       "<div id=out class=t>" + repeat("<div>", 29) + in, "", false, true},
      {"30 tables through the style calls", "", "<div id=out class=s>" + repeat("<div class=s>", 29) + in, "",
       true, true},
      {"30 tables in a fragment", "", "<div id=holder></div>",
       "<div id=out style='display:table'>" + repeat("<div style='display:table'>", 29) + in, false, true},
      {"8 tables around 4,000 elements", "",
       "<table id=out><tr><td>" + repeat("<table><tr><td>", 7) + in + repeat("<p>x</p>", 4000), "", false,
       true},
      {"8 CSS tables around 4,000 elements", ".t { display: table }",
       "<div id=out class=t>" + repeat("<div class=t>", 7) + in + repeat("<p>x</p>", 4000), "", false, true},
      {"a CSS table of 2,000 rows and a row of 2,000 cells",
       ".r { display: table-row } .c { display: table-cell }",
       "<div id=out style='display:table'>" + repeat("<div class=r>y</div>", 2000) + "<div class=r>" + in +
           repeat("<i class=c>x</i>", 2000) + "</div></div>",
       "", false, false},
      {"elements laid out as cells that span 1,000 columns",
       ".r { display: table-row } .c { display: table-cell }",
       "<div id=out style='display:table'>" +
           repeat("<div class=r>" + repeat("<div class=c colspan=1000>x</div>", 10) + "</div>", 100) +
           "</div>" + in,
       "", false, true},
      {"2,000 rows of a cell spanning the rows below", "",
       "<table id=out>" + repeat("<tr><td rowspan=65534>x</td></tr>", 2000) + "</table>" + in, "", false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string html =
        "<html><head><style>" + c.css + "</style></head><body>" + c.body + "</body></html>";
    const auto run = RunBounded(
        [&] {
          bool shown = false, outer_table = false, within = false;
          const double seconds = QuickestSeconds(kSecond, [&] {
            Laid laid;
            laid.load(html);
            if (!c.fragment.empty()) {
              HELEMENT holder = laid.first("#holder");
              laid.event([&] {
                HTMLayoutSetElementHtml(holder, reinterpret_cast<const uint8_t*>(c.fragment.data()),
                                        c.fragment.size(), SIH_REPLACE_CONTENT);
              });
            }
            if (c.styled)
              laid.event([&] {
                HTMLayoutSelectElements(
                    laid.root(), ".s",
                    [](HELEMENT he, void*) {
                      HTMLayoutSetStyleAttribute(he, "display", u"table");
                      return 0;
                    },
                    nullptr);
              });
            laid.show();
            HL_RECT inner{}, outer{};
            HTMLayoutGetElementLocation(laid.first("#in"), &inner, ROOT_RELATIVE | BORDER_BOX);
            HTMLayoutGetElementLocation(laid.first("#out"), &outer, ROOT_RELATIVE | BORDER_BOX);
            shown = inner.right > inner.left && inner.bottom > inner.top;
            outer_table = outer.right - outer.left < 100;
            within = laid.within_the_budget();
          });
          return std::to_string(within && seconds < kSecond) + " " + std::to_string(shown) + " " +
                 std::to_string(outer_table) + " " + std::to_string(seconds);
        },
        kMemory, 60s);
    EXPECT_TRUE(run.Returned()) << run.Describe();
    EXPECT_EQ(run.output.substr(0, 5), "1 1 " + std::to_string(c.outer_table))
        << "within the budget of the engine's work and in time, the content shown, the outer table as a "
           "table: "
        << run.output;
  }
}

// Tables of every kind nested up to the bound, around content within the work bound, are all laid
// out as tables: each as narrow as what it holds, inside the one around it.
TEST(HostileTables, TablesWithinTheBoundsAreLaidOutAsTables) {
  const struct {
    const char* name;
    std::string css, open, after_id;  // each table: `open`, its id, `after_id`
  } cases[] = {
      {"table elements", "td { padding: 0 } table { border-spacing: 0 }", "<table", "><tr><td>"},
      {"CSS tables", ".t { display: table }", "<div class=t", ">"},
      {"CSS cells", ".t { display: table-cell }", "<div class=t", ">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid laid;
    std::string body;
    for (int i = 0; i < kHTMLayoutMaxTableNesting; ++i)
      body += c.open + " id=t" + std::to_string(i) + c.after_id;
    ASSERT_TRUE(laid.load("<html><head><style>" + c.css + "</style></head><body>" + body +
                          repeat("<p style='margin:0'>x</p>", 200) + "</body></html>"));
    laid.show();
    for (int i = 0; i < kHTMLayoutMaxTableNesting; ++i) {
      HL_RECT r{};
      ASSERT_TRUE(HTMLayoutGetElementLocation(laid.first(("#t" + std::to_string(i)).c_str()), &r,
                                              ROOT_RELATIVE | BORDER_BOX) == HLDOM_OK);
      EXPECT_GT(r.right - r.left, 0) << i;
      EXPECT_LT(r.right - r.left, 100) << "table " << i << " is as narrow as what it holds";
      EXPECT_GE(r.bottom - r.top, 200 * 16) << "table " << i << " holds every line";
    }
  }
}

// Pages and fragments past a bound of size (their bytes, one attribute's length, a document's
// attributes, its style sheets' rules and the nesting of their blocks) are refused before they are
// parsed, with a line in the log saying why, and the view keeps what it had; those just within the
// bounds are taken. Either way the engine is done within a second of processor time.
struct SizeCase {
  const char* name;
  std::string css, body;
  size_t bytes;          // the page filled with text to this size (0: as it is)
  std::string fragment;  // set into #holder once the page is loaded
  const char* refused;   // what the log says, or null when taken
};

void ExpectTakenOrRefused(const std::vector<SizeCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string html = "<html><head><style>" + c.css + "</style></head><body><p id=after>after</p>" +
                       "<div id=holder></div>" + c.body + "</body></html>";
    if (c.bytes) html.insert(html.size() - 14, c.bytes - html.size(), 'x');
    const auto run = RunBounded(
        [&] {
          plat::test::LogCapture log;
          bool taken = false, before = false, after = false, within = false;
          const double seconds = QuickestSeconds(kSecond, [&] {
            Laid laid;
            laid.load("<html><body><p id=before>before</p></body></html>");
            if (c.fragment.empty()) {
              taken = laid.load(html);
            } else {
              laid.load(html);
              HELEMENT holder = laid.first("#holder");
              laid.event([&] {
                taken = HTMLayoutSetElementHtml(holder, reinterpret_cast<const uint8_t*>(c.fragment.data()),
                                                c.fragment.size(), SIH_APPEND_AFTER_LAST) == HLDOM_OK;
              });
            }
            laid.show();
            before = laid.first("#before") != nullptr;
            after = laid.first("#after") != nullptr;
            within = laid.within_the_budget();
          });
          size_t lines = 0;
          for (const std::string& line : log.Lines("htmlayout: "))
            lines += line.find("refused") != std::string::npos &&
                     (!c.refused || line.find(c.refused) != std::string::npos);
          return std::to_string(taken) + std::to_string(before) + std::to_string(after) +
                 std::to_string(lines > 0) + std::to_string(within && seconds < kSecond) + " " +
                 std::to_string(seconds);
        },
        kMemory, 60s);
    EXPECT_TRUE(run.Returned()) << run.Describe();
    // Taken, refused, a fragment taken and refused: whether it was, whether the page before or the
    // one loaded stands, whether the log says it was refused and why, and each event within the
    // budget of the engine's work and in time.
    const std::string expected =
        c.fragment.empty() ? (c.refused ? "01011" : "10101") : (c.refused ? "00111" : "10101");
    EXPECT_EQ(run.output.substr(0, 5), expected) << run.output;
  }
}

// Elements of as many attributes as one may hold, `n` attributes in all.
std::string WithAttributes(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += (i % kHTMLayoutMaxAttributes ? " a" : "><i a") + std::to_string(i) + "=x";
  return "<b" + out + ">x";
}

TEST(HostileDocuments, PagesPastTheSizeBoundsAreRefusedBeforeTheyAreParsed) {
  const std::string attribute(kHTMLayoutMaxAttributeBytes, 'a');
  std::string thousand = "<b";
  for (int i = 0; i < 1000; ++i) thousand += " a" + std::to_string(i) + "=x";
  thousand += ">x</b>";
  ExpectTakenOrRefused({
      {"a page of more bytes than the bound", "", "", kHTMLayoutMaxPageBytes + 1, "", "bytes"},
      {"a page of as many bytes as the bound", "", "", kHTMLayoutMaxPageBytes, "", nullptr},
      {"an attribute of 50 MB", "", "<p title='" + std::string(size_t{50} << 20, 'a') + "'>", 0, "", "bytes"},
      {"an attribute longer than the bound", "", "<p title='" + attribute + "a'>x</p>", 0, "", "longer than"},
      {"an unquoted attribute longer than the bound", "", "<p title=" + attribute + "a>x</p>", 0, "",
       "longer than"},
      {"a name longer than the bound", "", "<p " + attribute + "a=x>x</p>", 0, "", "longer than"},
      {"an attribute as long as the bound", "", "<p title='" + attribute + "'>x</p>", 0, "", nullptr},
      {"1,000 elements of 1,000 attributes", "", repeat(thousand, 1000), 0, "", "bytes"},
      {"more attributes than the bound", "", WithAttributes(kHTMLayoutMaxDocumentAttributes + 1), 0, "",
       "attributes"},
      {"as many attributes as the bound", "", WithAttributes(kHTMLayoutMaxDocumentAttributes - 8), 0, "",
       nullptr},
  });
}

// Names in capitals are read as in lower case under any locale (a Turkish tolower leaves their
// "I"): a void element nests nothing, and the text of a raw-text element holds no elements.
TEST(HostileDocuments, NamesInCapitalsNestAsInLowerCase) {
  const std::string tags = repeat("<div>", 300);
  ExpectTakenOrRefused({
      {"300 void elements", "", repeat("<IMG SRC=x.png>", 300), 0, "", nullptr},
      {"300 elements that nest", "", tags + "x", 0, "", "nested deeper than"},
      {"a script", "", "<SCRIPT>" + tags + "</SCRIPT>", 0, "", nullptr},
      {"a title", "", "<TITLE>" + tags + "</TITLE>", 0, "", nullptr},
      {"a text area", "", "<TEXTAREA>" + tags + "</TEXTAREA>", 0, "", nullptr},
      {"an inline frame", "", "<IFRAME>" + tags + "</IFRAME>", 0, "", nullptr},
      {"plain text to the end", "", "<PLAINTEXT>" + tags, 0, "", nullptr},
  });
}

TEST(HostileDocuments, StyleSheetsPastTheirBoundsAreRefusedBeforeTheyAreParsed) {
  auto rules = [](size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += ".c" + std::to_string(i) + " span { color: red }\n";
    return out;
  };
  ExpectTakenOrRefused({
      {"a style sheet of 120,000 rules", rules(120000), "x", 0, "", "bytes"},
      {"more style rules than the bound", rules(kHTMLayoutMaxStyleRules + 1), "x", 0, "", "style rules"},
      {"a list of more selectors than the bound",
       repeat(".c span, ", kHTMLayoutMaxStyleRules) + "b { color: red }", "x", 0, "", "style rules"},
      {"as many style rules as the bound", rules(kHTMLayoutMaxStyleRules),
       repeat("<div><span>x</span></div>", 1900), 0, "", nullptr},
      {"style blocks nested deeper than the bound",
       repeat("@media screen { ", kHTMLayoutMaxStyleNesting) + "p { color: red }" +
           repeat(" }", kHTMLayoutMaxStyleNesting),
       "x", 0, "", "nested deeper"},
      {"style blocks nested as deep as the bound",
       repeat("@media screen { ", kHTMLayoutMaxStyleNesting - 1) + "p { color: red }" +
           repeat(" }", kHTMLayoutMaxStyleNesting - 1),
       "x", 0, "", nullptr},
      {"a style attribute of 2,000,000 declarations", "",
       "<p style='" + repeat("color:red;", 2000000) + "'>x</p>", 0, "", "bytes"},
      {"a style attribute as long as the bound", "",
       "<p style='font-family:" + std::string(kHTMLayoutMaxAttributeBytes - 12, 'a') + "'>x</p>", 0, "",
       nullptr},
  });
}

TEST(HostileDocuments, FragmentsPastTheSizeBoundsAreRefusedBeforeTheyAreParsed) {
  const std::string attribute(kHTMLayoutMaxAttributeBytes, 'a');
  ExpectTakenOrRefused({
      {"a fragment of more bytes than the bound", "", "", 0, std::string(kHTMLayoutMaxPageBytes + 1, 'x'),
       "bytes"},
      {"a fragment of as many bytes as the bound", "", "", 0, std::string(kHTMLayoutMaxPageBytes, 'x'),
       nullptr},
      {"a fragment with an attribute longer than the bound", "", "", 0, "<p title='" + attribute + "a'>x</p>",
       "longer than"},
      {"a fragment that takes the document past its attributes", "",
       WithAttributes(kHTMLayoutMaxDocumentAttributes - 100), 0, WithAttributes(200), "attributes"},
  });
}

// Selectors whose matching over the document would walk its ancestors or siblings, or compare and
// search names and values, past the bound (the layout walks every ancestor once per descendant
// combinator) are refused with the page or fragment before layout; a page of descendant selectors
// just inside it is taken and styled.
TEST(HostileDocuments, SelectorsPastTheirMatchingBoundAreRefusedBeforeLayout) {
  std::string sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four += "x" + std::to_string(i) + " div div { color: red }\n";
  std::string nth_child;
  for (int i = 0; i < 512; ++i)
    nth_child += "p:nth-last-of-type(" + std::to_string(i + 2) + "n) { color: red }\n";
  // `spans` spans inside 97 nested divs, each matched by a rule of two descendant combinators.
  auto nested_spans = [](int spans) {
    return "<div class=a>" + repeat("<div>", 96) + "<span id=first>x</span>" +
           repeat("<span>x</span>", spans - 1);
  };
  const std::string near = ".a div span { display: block; height: 3px }";
  // Adjacent siblings: litehtml finds the sibling before an element by walking from the first.
  const std::string adjacent = repeat("p+p+p { color: red }\n", 512);
  // A child's place inside ":not", which litehtml reads again at each test.
  std::string negated_place;
  for (int k = 2; k < 514; ++k)
    negated_place += "p:not(:nth-last-of-type(" + std::to_string(k) + "n+1)) { color: red }\n";
  // The siblings litehtml walks are the words and blanks of a text as well as the elements.
  std::string placed;
  for (int k = 2; k < 514; ++k) placed += "p:nth-last-child(" + std::to_string(k) + "n+1) { color: red }\n";
  // Each class a selector names is compared with each class of the element, up to the one it is.
  auto of_classes = [](int rules) {
    std::string out;
    for (int k = 0; k < rules; ++k)
      out += "p" + repeat(".c31", 7) + "[data-z" + std::to_string(k) + "] { color: red }\n";
    return out;
  };
  std::string classes_32 = "<p class='";
  for (int i = 0; i < 32; ++i) classes_32 += " c" + std::to_string(i);
  classes_32 += "'>x</p>";
  // A part of a value is looked for through the whole value, on every ancestor.
  std::string in_values;
  for (int k = 0; k < 512; ++k) in_values += "[title*=\"z" + std::to_string(k) + "\"] p { color: red }\n";
  // The same through values of one letter, for parts of it: litehtml's slowest search.
  auto in_letters = [](int rules) {
    std::string out;
    for (int k = 0; k < rules; ++k) out += "[title*=\"aaaa" + std::to_string(k) + "\"] p { color: red }\n";
    return out;
  };
  auto paragraphs_in_titles = [](size_t bytes) {
    return repeat("<div title='" + std::string(bytes, 'a') + "'>" + repeat("<p>x</p>", 35) + "</div>", 10);
  };
  // Class names of 240 bytes, compared a character at a time with each class of every ancestor.
  const std::string long_name(240, 'k');
  auto long_classes = [&](int rules) {
    std::string out;
    for (int k = 0; k < rules; ++k) out += "." + long_name + std::to_string(k) + " p { color: red }\n";
    return out;
  };
  const std::string in_long_classes =
      repeat("<div class='" + long_name + "a " + long_name + "b " + long_name + "c " + long_name + "d'>",
             40) +
      repeat("<p>x</p>", 500);
  // The cells of tables nested deeper than the bound, which the copy lays out flat under a name of
  // their own, named so by a page's rules.
  auto flat_cells = [](int rules) {
    std::string out;
    for (int k = 0; k < rules; ++k) out += "x" + std::to_string(k) + " hl-flat-td { color: red }\n";
    return out;
  };
  const int tables = kHTMLayoutMaxTableNesting + 4;
  const std::string deep_cells =
      repeat("<table><tr><td>", tables) + repeat("<td>x</td>", 2000) + repeat("</td></tr></table>", tables);
  ExpectTakenOrRefused({
      {"512 rules naming the flat cells of tables nested too deep, over 2,000 of them", flat_cells(512),
       deep_cells, 0, "", "selectors"},
      {"4 such rules", flat_cells(4), deep_cells, 0, "", nullptr},
      {"4,000 siblings under 512 rules of two adjacent sibling combinators", adjacent,
       repeat("<p>x</p>", 4000), 0, "", "selectors"},
      {"80 siblings under 512 rules of two adjacent sibling combinators", adjacent, repeat("<p>x</p>", 80), 0,
       "", nullptr},
      {"4,000 siblings under 512 rules of a child's place inside :not", negated_place,
       repeat("<p>x</p>", 4000), 0, "", "selectors"},
      {"100 siblings under 512 rules of a child's place inside :not", negated_place, repeat("<p>x</p>", 100),
       0, "", nullptr},
      {"100 siblings beside 32,000 words under 512 rules of a child's place", placed,
       "<div>" + repeat("a ", 32000) + repeat("<p>x</p>", 100) + "</div>", 0, "", "selectors"},
      {"100 siblings under 512 rules of a child's place", placed,
       "<div>" + repeat("<p>x</p>", 100) + "</div>", 0, "", nullptr},
      {"512 rules looking through 64 KB values on the ancestors of 100 paragraphs", in_values,
       repeat("<div title='" + std::string(65000, 'a') + "'>", 15) + repeat("<p>x</p>", 100), 0, "",
       "selectors"},
      {"the same rules over short values", in_values, repeat("<div title=a>", 15) + repeat("<p>x</p>", 100),
       0, "", nullptr},
      {"50 rules looking for parts of one letter through 60 KB values of it around 350 paragraphs",
       in_letters(50), paragraphs_in_titles(60000), 0, "", "selectors"},
      {"10 such rules through values of 1 KB", in_letters(10), paragraphs_in_titles(1000), 0, "", nullptr},
      {"100 rules of a class of 240 bytes over 500 paragraphs in 40 divs of four such classes",
       long_classes(100), in_long_classes, 0, "", "selectors"},
      {"4 such rules", long_classes(4), in_long_classes, 0, "", nullptr},
      {"512 rules of seven classes over 2,000 paragraphs of 32", of_classes(512), repeat(classes_32, 2000), 0,
       "", "selectors"},
      {"60 such rules over 1,000", of_classes(60), repeat(classes_32, 1000), 0, "", nullptr},
      {"250 nested divs under a rule of four descendant combinators", "x div div div div { color: red }",
       repeat("<div>", 250), 0, "", "selectors"},
      {"3,800 divs inside 250 nested divs under 64 rules of two", sixty_four,
       repeat("<div>", 250) + repeat("<div>x</div>", 3800), 0, "", "selectors"},
      {"a fragment of 240 nested divs under a rule of four", "x div div div div { color: red }", "x", 0,
       repeat("<div>", 240), "selectors"},
      {"4,000 siblings under a rule of three general sibling combinators", "x ~ p ~ p ~ p { color: red }",
       repeat("<p>x</p>", 4000), 0, "", "selectors"},
      {"4,000 siblings under 512 rules of a child's place", nth_child, repeat("<p>x</p>", 4000), 0, "",
       "selectors"},
      {"400 spans 100 deep under a rule of two descendant combinators", near, nested_spans(400), 0, "",
       nullptr},
      {"1,200 spans 100 deep under a rule of two descendant combinators", near, nested_spans(1200), 0, "",
       "selectors"},
  });
  // The page just inside the bound is styled by its rule.
  Laid laid;
  ASSERT_TRUE(laid.load("<html><head><style>" + near + "</style></head><body>" + nested_spans(400) +
                        "</body></html>"));
  laid.show();
  HL_RECT box{};
  ASSERT_EQ(HTMLayoutGetElementLocation(laid.first("#first"), &box, BORDER_BOX | ROOT_RELATIVE), HLDOM_OK);
  EXPECT_EQ(box.bottom - box.top, 3);
}

// Selecting elements tries each element once per compound of a selector, however many ancestor
// paths lead to it: over 250 nested divs, a selector of four descendant combinators that matches
// nothing, and one that matches all but the outermost three, are answered within a few of the
// engine's steps for each element and compound (a walk over each element's ancestors for each
// compound takes several times as many), and, in the plain build, within a second.
TEST(HostileDocuments, SelectingWithDescendantCombinatorsTriesEachElementOnce) {
  const auto run = RunBounded(
      [&] {
        Laid laid;
        laid.load("<html><body>" + repeat("<div>", 250) + "</body></html>");
        std::string counts;
        const double seconds = plat::test::ThreadCpuSeconds([&] {
          for (const char* css : {"x div div div div", "div div div div"}) {
            size_t count = 0;
            const uint64_t steps = HTMLayoutEngineSteps(laid.view);
            HTMLayoutSelectElements(
                laid.root(), css,
                [](HELEMENT, void* p) {
                  ++*static_cast<size_t*>(p);
                  return 0;
                },
                &count);
            counts +=
                std::to_string(count) + " " + std::to_string(HTMLayoutEngineSteps(laid.view) - steps) + " ";
          }
        });
        return counts + std::to_string(seconds < kSecond);
      },
      kMemory, 60s);
  ASSERT_TRUE(run.Returned()) << run.Describe();
  std::istringstream figures(run.output);
  size_t none = 1, all = 0;
  uint64_t none_steps = 0, all_steps = 0;
  int in_time = 0;
  ASSERT_TRUE(figures >> none >> none_steps >> all >> all_steps >> in_time) << run.output;
  EXPECT_EQ(none, 0u) << run.output;
  EXPECT_EQ(all, 247u) << run.output;
  // The elements (the 250 divs, the body and the root) times the selector's five compounds.
  constexpr uint64_t kTries = 252 * 5;
  EXPECT_LE(none_steps, 16 * kTries) << "steps of the engine's loops: " << run.output;
  EXPECT_LE(all_steps, 16 * kTries) << "steps of the engine's loops: " << run.output;
  if (plat::test::kTimesHeld) {
    EXPECT_EQ(in_time, 1) << "two selections within a second";
  }
}

// An event that uses up the budget of the engine's own work is cut there (in time, as the plain
// build shows) and said once for a run of such events: a selection by a list of 8,000 selectors (a host's
// selector has no bound of its own) over 3,750 elements answers what it found within the budget, and the log
// says so; the same again adds no line; an ordinary selection between is answered whole, and the next one
// past the budget is said again.
TEST(HostileDocuments, AnEventPastTheBudgetOfTheEnginesWorkIsCutAndSaidOnce) {
  const auto run = RunBounded(
      [&] {
        plat::test::LogCapture log;
        Laid laid;
        laid.load("<html><body>" + repeat("<div>" + repeat("<i>x</i>", 15), 250) + "</body></html>");
        auto select = [&](const std::string& css) {
          size_t count = 0;
          const uint64_t steps = HTMLayoutEngineSteps(laid.view);
          HTMLayoutSelectElements(
              laid.root(), css.c_str(),
              [](HELEMENT, void* p) {
                ++*static_cast<size_t*>(p);
                return 0;
              },
              &count);
          return std::to_string(count) + " " + std::to_string(HTMLayoutEngineSteps(laid.view) - steps);
        };
        auto cut_lines = [&] {
          size_t lines = 0;
          for (const std::string& line : log.Lines("htmlayout: "))
            lines += line.find("past its budget of the engine's own work") != std::string::npos;
          return std::to_string(lines);
        };
        std::string heavy;
        for (int i = 0; i < 8000; ++i) heavy += "x" + std::to_string(i) + " i, ";
        heavy += "i";
        std::string out;
        const double seconds = plat::test::ThreadCpuSeconds([&] {
          for (const std::string& css : {heavy, heavy, std::string("i"), heavy}) {
            out += select(css);
            out += " " + cut_lines() + "|";
          }
        });
        return out + std::to_string(seconds < 2.0);
      },
      kMemory, 120s);
  ASSERT_TRUE(run.Returned()) << run.Describe();
  std::istringstream events(run.output);
  const struct {
    size_t lines;
    bool cut;
  } expected[] = {{1, true}, {1, true}, {1, false}, {2, true}};
  for (const auto& e : expected) {
    std::string event;
    ASSERT_TRUE(std::getline(events, event, '|')) << run.output;
    std::istringstream figures(event);
    size_t found = 0, lines = 0;
    uint64_t steps = 0;
    ASSERT_TRUE(figures >> found >> steps >> lines) << run.output;
    EXPECT_EQ(lines, e.lines) << "lines in the log: " << run.output;
    // A cut selection found what it did before the budget ran out, and stopped there (a step or so
    // of each loop under way); an ordinary one found all, well within it.
    if (e.cut) {
      EXPECT_GT(found, 0u) << run.output;
      EXPECT_LT(found, 3750u) << run.output;
      EXPECT_GE(steps, kHTMLayoutMaxEventSteps) << run.output;
      EXPECT_LT(steps, kHTMLayoutMaxEventSteps + kHTMLayoutMaxEventSteps / 100) << run.output;
    } else {
      EXPECT_EQ(found, 3750u) << run.output;
      EXPECT_LT(steps, kHTMLayoutMaxEventSteps / 100) << run.output;
    }
  }
  std::string in_time;
  std::getline(events, in_time);
  if (plat::test::kTimesHeld) {
    EXPECT_EQ(in_time, "1") << "four selections within two seconds";
  }
}

// Each bound of the style litehtml reads (htmlayout.h) has its two sides: a page at the bound is
// taken and laid out within a second of processor time, and one past it is refused with a line in
// the log saying why.
TEST(HostileStyle, EachBoundOfTheStyleTakesAPageAtItAndRefusesOnePast) {
  auto declarations = [](size_t n) { return repeat("a:b;", int(n)); };
  // `rules` rules of `each` declarations, each selecting elements of a class of its own.
  auto rules = [&](size_t count, size_t each) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += ".c" + std::to_string(i) + " {" + declarations(each) + "}\n";
    return out;
  };
  auto classes = [](size_t n) {
    std::string out = "<p class='";
    for (size_t i = 0; i < n; ++i) out += " c" + std::to_string(i);
    return out + "'>x</p>";
  };
  const size_t per_rule = kHTMLayoutMaxRuleDeclarations;
  // Declarations read over the elements: 1,000 and 4,000 paragraphs under one rule of border
  // shorthands, litehtml's slowest to read.
  const std::string borders = "p {" + repeat("border:1px solid red;", int(per_rule)) + "}";
  // Generated content: 17 words each ("a, a blank, ... and the closing quote").
  const std::string generated = "p::before { content: \"" + repeat("a ", 8) + "\" }";
  const size_t words_each = 17;
  const std::string floats = "i { float: left; width: 700px } b { float: right; width: 700px }";
  // A rule of 500 selectors that select nothing, its one declaration of about `bytes`.
  auto held = [](size_t bytes) {
    std::string out;
    for (int i = 0; i < 500; ++i) out += (i ? ",x" : "x") + std::to_string(i);
    return out + " { font-family: " + std::string(bytes - 16, 'a') + " }";
  };
  ExpectTakenOrRefused({
      {"a rule of as many declarations as the bound over 1,000 paragraphs",
       "p {" + declarations(per_rule) + "}", repeat("<p>x</p>", 1000), 0, "", nullptr},
      {"a rule of one declaration more", "p {" + declarations(per_rule + 1) + "}", "<p>x</p>", 0, "",
       "a style rule of more than"},
      {"a rule of as many declarations as the bound over 4,000 paragraphs",
       "p {" + declarations(per_rule) + "}", repeat("<p>x</p>", 4000), 0, "", "declarations would be read"},
      {"a style attribute of as many declarations as the bound", "",
       repeat("<p style='" + declarations(per_rule) + "'>x</p>", 60), 0, "", nullptr},
      {"a style attribute of one declaration more", "", "<p style='" + declarations(per_rule + 1) + "'>x</p>",
       0, "", "a style attribute of more than"},
      {"as many declarations in a page as the bound",
       rules(kHTMLayoutMaxPageDeclarations / per_rule, per_rule), classes(8), 0, "", nullptr},
      {"one declaration more, in a style attribute",
       rules(kHTMLayoutMaxPageDeclarations / per_rule, per_rule), "<p style='a:b'>x</p>", 0, "",
       "style declarations"},
      {"as many classes on an element as the bound", ".c0 { color: red }",
       repeat(classes(kHTMLayoutMaxElementClasses), 100), 0, "", nullptr},
      {"one class more", "", classes(kHTMLayoutMaxElementClasses + 1), 0, "", "classes"},
      {"declarations read over 1,000 paragraphs", borders, repeat("<p>x</p>", 1000), 0, "", nullptr},
      {"the same declarations read over 4,000 paragraphs", borders, repeat("<p>x</p>", 4000), 0, "",
       "declarations would be read"},
      {"generated content just within the bound", generated,
       repeat("<p>x</p>", int(kHTMLayoutMaxGeneratedWords / words_each) - 2), 0, "", nullptr},
      {"generated content past it", generated,
       repeat("<p>x</p>", int(kHTMLayoutMaxGeneratedWords / words_each) + 1), 0, "", "generate more than"},
      // One word of 1,000 letters generated on each paragraph: few words, many characters, which
      // share the bound of the text's characters.
      {"generated characters within the bound of the text's",
       "p::before { content: \"" + repeat("a", 1000) + "\" }",
       repeat("<p>.</p>", int(kHTMLayoutMaxLaidOutText / 1000) - 2), 0, "", nullptr},
      {"generated characters past it", "p::before { content: \"" + repeat("a", 1000) + "\" }",
       repeat("<p>.</p>", int(kHTMLayoutMaxLaidOutText / 1000) + 1), 0, "", "characters of content"},
      {"escaped characters past it", "p::before { content: \"" + repeat("\\61", 1000) + "\" }",
       repeat("<p>.</p>", int(kHTMLayoutMaxLaidOutText / 1000) + 1), 0, "", "characters of content"},
      {"marks past those a letter may carry do not count",
       "p::before { content: \"a" + repeat("\\301", 1000) + "\" }",
       repeat("<p>.</p>", int(kHTMLayoutMaxLaidOutText / 1000) + 1), 0, "", nullptr},
      {"an attribute's words generated over every paragraph", "p::after { content: attr(title) }",
       repeat("<p title='" + repeat("a ", 1000) + "'>x</p>", 40), 0, "", "generate more than"},
      {"an attribute's words generated again for each function that names it",
       "p::after { content: " + repeat("ATTR (title) ", 40) + "}",
       "<p title='" + repeat("a ", 1000) + "'>x</p>", 0, "", "generate more than"},
      {"declarations held once for each of 500 selectors, as many bytes as the bound", held(8000), "", 0, "",
       nullptr},
      {"the same rule of 900 KB", held(900000), "", 0, "", "would hold more than"},
      {"the rules of the page's own in a fragment", ".c0 { color: red }", "", 0,
       repeat(classes(kHTMLayoutMaxElementClasses + 1), 2), "classes"},
      // 250 nested divs (about 64,000 boxes deep in all): their text lies 253 deep.
      {"7,400 words 253 deep", "", repeat("<div>", 250) + repeat("a ", 3700), 0, "", nullptr},
      {"the same inside divs a rule lays out inline", "div { display: inline }",
       repeat("<div>", 250) + repeat("a ", 3700), 0, "", "nested deeper than"},
      {"the same with the rule's value in capitals", "div { display: INLINE }",
       repeat("<div>", 250) + repeat("a ", 3700), 0, "", "nested deeper than"},
      {"the same inside divs of a display litehtml does not know, an inline to it", "div { display: x }",
       repeat("<div>", 250) + repeat("a ", 3700), 0, "", "nested deeper than"},
      // Inside 250 nested spans each word counts the inline elements around it three times.
      {"2,400 words 253 deep inside spans", "", repeat("<span>", 250) + repeat("a ", 1200), 0, "", nullptr},
      {"2,600 words 253 deep inside spans", "", repeat("<span>", 250) + repeat("a ", 1300), 0, "",
       "nested deeper than"},
      {"8,000 words 253 deep", "", repeat("<span>", 250) + repeat("a ", 4000), 0, "", "nested deeper than"},
      {"the same as a fragment", "", "", 0, repeat("<span>", 248) + repeat("a ", 4000), "nested deeper than"},
      {"content generated in each of 250 nested spans",
       "span::before { content: \"" + repeat("a ", 20) + "\" }", repeat("<span>", 250), 0, "", nullptr},
      {"twice the content", "span::before { content: \"" + repeat("a ", 40) + "\" }", repeat("<span>", 250),
       0, "", "nested deeper than"},
      // Floats of 700 px, two to a row that holds one: litehtml's slowest floats.
      {"as many floats as the bound", floats, repeat("<i>x</i><b>y</b>", int(kHTMLayoutMaxFloats) / 2), 0, "",
       nullptr},
      {"one float more, by its style attribute", floats,
       repeat("<i>x</i><b>y</b>", int(kHTMLayoutMaxFloats) / 2) + "<p style='float:left'>z</p>", 0, "",
       "float"},
  });
}

// A selector of a list past a bound of one selector, as litehtml would read it, is dropped alone:
// the page is taken, the others of its list still style what they select, the line in the log names
// the selector, and one at the bound styles its element.
TEST(HostileStyle, ASelectorPastItsBoundsIsDroppedAlone) {
  const size_t bytes = kHTMLayoutMaxSelectorBytes, compounds = kHTMLayoutMaxSelectorCompounds;
  const size_t pseudo = kHTMLayoutMaxSelectorPseudoClasses, conditions = kHTMLayoutMaxCompoundConditions;
  // A selector of `n` bytes selecting #a: an attribute test of the value the element has.
  auto of_bytes = [](size_t n) { return "#a[title=\"" + std::string(n - 13, 'v') + "\"]"; };
  auto title_of = [](size_t n) { return std::string(n - 13, 'v'); };
  const struct {
    const char* name;
    std::string selector, element;  // a selector, and an element #a it selects
    bool dropped;
  } cases[] = {
      {"as many bytes as the bound", of_bytes(bytes), "<i id=a title='" + title_of(bytes) + "'>x</i>", false},
      {"one byte more", of_bytes(bytes + 1), "<i id=a title='" + title_of(bytes + 1) + "'>x</i>", true},
      {"as many compounds as the bound", repeat("b > ", int(compounds) - 1) + "#a",
       repeat("<b>", int(compounds)) + "<i id=a>x</i>", false},
      {"one compound more, by every kind of combinator",
       repeat("b ", int(compounds) - 4) + "b > b + b ~ b #a",
       repeat("<b>", int(compounds)) + "<b></b><b></b><b><i id=a>x</i>", true},
      {"as many pseudo-classes as the bound, inside :not",
       "#a" + repeat(":not(:first-child)", int(pseudo) / 2), "<i>y</i><i id=a>x</i>", false},
      {"one pseudo-class more", "#a:not(p)" + repeat(":not(:first-child)", int(pseudo) / 2),
       "<i>y</i><i id=a>x</i>", true},
      {"as many conditions in a compound as the bound", "i#a" + repeat(".k", int(conditions) - 1),
       "<i id=a class=k>x</i>", false},
      {"one condition more, a state the copy tests as an attribute",
       "i#a" + repeat(".k", int(conditions) - 1) + ":focusable", "<i id=a class=k>x</i>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rule = "#b, " + c.selector + " { display: block; height: 3px }";
    const auto run = RunBounded(
        [&] {
          plat::test::LogCapture log;
          Laid laid;
          const bool taken = laid.load("<html><head><style>" + rule + "</style></head><body><i id=b>b</i>" +
                                       c.element + "</body></html>");
          HTMLayoutSetElementState(laid.first("#a"), STATE_FOCUSABLE, 0, 1);
          laid.show();
          auto height = [&](const char* css) {
            HL_RECT r{};
            HTMLayoutGetElementLocation(laid.first(css), &r, ROOT_RELATIVE | BORDER_BOX);
            return std::to_string(r.bottom - r.top);
          };
          size_t named = 0;
          for (const std::string& line : log.Lines("htmlayout: "))
            named += line.find("dropped") != std::string::npos && line.find(c.selector) != std::string::npos;
          return std::to_string(taken) + " " + height("#b") + " " + height("#a") + " " +
                 std::to_string(named);
        },
        kMemory, 60s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_EQ(run.output, c.dropped ? "1 3 16 1" : "1 3 3 0")
        << "taken, #b styled, #a styled unless its selector was dropped, the dropped one named once";
  }
}

// The shapes that held litehtml for many seconds while the bounds were estimates of its work: at
// their bounds each is laid out, or refused, within a second of processor time.
TEST(HostileStyle, ShapesThatHeldTheThreadAreLaidOutOrRefusedInTime) {
  std::string negated_place;
  for (int k = 2; k < 514; ++k)
    negated_place += "p:not(:nth-last-of-type(" + std::to_string(k) + "n+1)) { color: red }\n";
  const std::string tables = repeat("<table><tr><td>", 8);
  const std::string css_tables = repeat("<div style='display:table'>", 8);
  ExpectTakenOrRefused({
      {"a rule of 50,000 declarations over 4,000 paragraphs", "p {" + repeat("a:b;", 50000) + "}",
       repeat("<p>x</p>", 4000), 0, "", "declarations"},
      {"a rule of 5,000 declarations over 4,000 paragraphs", "p {" + repeat("a:b;", 5000) + "}",
       repeat("<p>x</p>", 4000), 0, "", "declarations"},
      {"a rule of 250,000 declarations over one paragraph", "p {" + repeat("a:b;", 250000) + "}", "<p>x</p>",
       0, "", "declarations"},
      {"512 rules of a child's place inside :not over 4,000 siblings", negated_place,
       repeat("<p>x</p>", 4000), 0, "", "selectors"},
      {"512 rules p+p+p over 4,000 siblings", repeat("p+p+p { color: red }\n", 512), repeat("<p>x</p>", 4000),
       0, "", "selectors"},
      {"words cut by line feeds in 8 nested tables", "", tables + repeat("a\n", 32000), 0, "", nullptr},
      {"words cut by tabs in 8 nested tables", "", tables + repeat("a\t", 32000), 0, "", nullptr},
      {"CJK ideographs in 8 nested tables", "", tables + repeat("\xe4\xb8\x80", 32000), 0, "", nullptr},
      {"words cut by line feeds in 8 CSS tables", "", css_tables + repeat("a\n", 4000), 0, "", nullptr},
      {"the same as a fragment", "", "", 0, css_tables + repeat("a\n", 4000), nullptr},
      {"2,400 words in 200 nested spans in 8 nested tables", "",
       tables + repeat("<span>", 200) + repeat("a ", 1200), 0, "", nullptr},
      {"content generated over 900 elements in 8 nested tables", "i::before { content: \"a a a a a a a\" }",
       tables + repeat("<i>y</i>", 900), 0, "", nullptr},
      // litehtml lays out a float or an inline block twice to find its width, and all it holds with it.
      {"250 floats nested in one another, each beside a word", "i { float: left }", repeat("<i>a ", 250), 0,
       "", nullptr},
      {"250 inline blocks nested in one another, each beside a word", "i { display: inline-block }",
       repeat("<i>a ", 250), 0, "", nullptr},
      {"250 floats by their style attribute, as a fragment", "", "", 0,
       repeat("<i style='float:right'>a ", 250), nullptr},
      {"4,000 Roman numerals from 2,147,480,000",
       "ol { list-style-type: lower-roman; list-style-position: inside }",
       "<ol start=2147480000>" + repeat("<li>x", 4000) + "</ol>", 0, "", nullptr},
      {"the same from minus as much", "ol { list-style-type: lower-roman; list-style-position: inside }",
       "<ol start=-2147480000>" + repeat("<li>x", 4000) + "</ol>", 0, "", nullptr},
  });
}

// Pages made to drive litehtml far along each path on which it lays boxes out again, walks up
// their parents or walks over their siblings (render.cpp lists them with what bounds each). Each,
// as a page or as a fragment, is laid out and painted at the control center's window size within
// a second of the whole process's processor time and, on the plain build, 256 MiB; a page past
// what litehtml can do in that time is refused with its reason in the log, and the view keeps the
// page it had.
TEST(HostileLayoutPaths, EachCostlyPathOfLitehtmlIsLaidOutAndPaintedInTime) {
  // Boxes nested `depth` deep, each holding a word one letter shorter than its parent's and a
  // plain div that holds the next: each box is narrower than its parent's, so litehtml measures
  // each again at its own width, and all it holds with it.
  auto shrinking = [](const std::string& style, int depth) {
    std::string out;
    for (int k = 0; k < depth; ++k)
      out += "<div style='" + style + "'>" + std::string(size_t(depth - k + 1), 'w') + " <div>";
    return out;
  };
  std::string z_indexes;
  for (int i = 0; i < 1000; ++i)
    z_indexes += "<b style='position:relative;z-index:" + std::to_string(i) + "'>x</b>";
  const struct {
    const char* name;
    std::string body;
    bool fragment;        // set into a div of a small page instead of loaded as one
    const char* refused;  // what the log says, or null when taken
  } cases[] = {
      {"position:absolute boxes of auto width, 18 deep", shrinking("position:absolute", 18), false, nullptr},
      {"position:absolute boxes of auto width, 20 deep", shrinking("position:absolute", 20), false, nullptr},
      {"position:absolute boxes of auto width, 24 deep", shrinking("position:absolute", 24), false, nullptr},
      {"position:fixed boxes of auto width, 20 deep", shrinking("position:fixed", 20), false, nullptr},
      {"position:absolute boxes of auto width, 20 deep, as a fragment", shrinking("position:absolute", 20),
       true, nullptr},
      {"absolute boxes in floats in inline blocks in a cell, 8 deep each",
       "<table><tr><td>" + shrinking("display:inline-block", 8) + shrinking("float:left", 8) +
           shrinking("position:absolute", 8),
       false, nullptr},
      {"32,000 words in an element displayed as a table", "<div style='display:table'>" + repeat("a ", 32000),
       false, nullptr},
      {"the same as a fragment", "<div style='display:table'>" + repeat("a ", 32000), true, nullptr},
      {"2,000 cells outside any row, between words", repeat("<b style='display:table-cell'>x</b>y ", 2000),
       false, nullptr},
      {"500 floats after a line of 30,000 words",
       "<div style='white-space:nowrap'>" + repeat("a ", 30000) + repeat("<i style='float:left'>x</i>", 500),
       false, nullptr},
      {"500 floats after 2,000 inline blocks on one line",
       "<div style='white-space:nowrap'>" + repeat("<b style='display:inline-block'>x</b>", 2000) +
           repeat("<i style='float:left'>x</i>", 500),
       false, nullptr},
      {"1,500 blocks with collapsing margins after 600 floats 100 deep",
       repeat("<div>", 100) + repeat("<i style='float:left'>x</i>", 600) + repeat("</div>", 100) +
           repeat("<div><p>y</p></div>", 1500),
       false, nullptr},
      {"30,000 words after 3,000 empty elements in a span",
       "<span>" + repeat("<b></b>", 3000) + repeat("a ", 30000), false, "siblings"},
      {"the same as a fragment", "<span>" + repeat("<b></b>", 3000) + repeat("a ", 30000), true, "siblings"},
      {"4,000 list items between 28,000 words", "<ol>" + repeat("<li>x</li>" + repeat("a ", 7), 4000), false,
       "siblings"},
      {"1,000 z-indexes beside 30,000 words", z_indexes + repeat("a ", 30000), false, "z-index"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = RunBounded(
        [&] {
          plat::test::LogCapture log;
          const std::string host = "<html><body><p id=before>before</p><div id=holder></div></body></html>";
          bool taken = false, kept = false;
          uint64_t steps = 0;
          double quickest = 0;
          for (int attempt = 0; attempt < 3; ++attempt) {
            const double seconds = plat::test::ProcessCpuSeconds([&] {
              Laid laid;
              laid.load(host);
              if (c.fragment) {
                HELEMENT holder = laid.first("#holder");
                laid.event([&] {
                  taken = HTMLayoutSetElementHtml(holder, reinterpret_cast<const uint8_t*>(c.body.data()),
                                                  c.body.size(), SIH_APPEND_AFTER_LAST) == HLDOM_OK;
                });
              } else {
                taken = laid.load("<html><body>" + c.body + "</body></html>");
              }
              laid.show();
              kept = laid.first("#before") != nullptr;
              steps = laid.most_steps;
            });
            quickest = attempt == 0 ? seconds : std::min(quickest, seconds);
            if (quickest < kSecond) break;
          }
          size_t why = 0;
          for (const std::string& line : log.Lines("htmlayout: "))
            why += c.refused && line.find("refused") != std::string::npos &&
                   line.find(c.refused) != std::string::npos;
          return std::to_string(taken) + std::to_string(kept == (!taken || c.fragment)) +
                 std::to_string(why > 0) + " " + std::to_string(steps) + " " + std::to_string(quickest);
        },
        kMemory, 300s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    // Taken or refused, the page before standing only where it should, and the log saying why.
    EXPECT_EQ(run.output.substr(0, 3), c.refused ? "011" : "110") << run.output;
    std::istringstream figures(run.output.substr(4));
    uint64_t steps = 0;
    std::string seconds;
    ASSERT_TRUE(figures >> steps >> seconds) << run.output;
    EXPECT_LE(steps, kHTMLayoutMaxEventSteps) << "steps of the engine's loops in one event";
    plat::test::ExpectSecondsBackstop(plat::ParseDoubleC(seconds), 1.0, "the page laid out and painted");
    if (plat::test::kTimesHeld) {
      EXPECT_LT(run.peakBytes, size_t{256} << 20) << run.Describe();
    }
  }
}

// "file:" addresses: only regular files inside the file folder are read, up to the size bound; a
// device, a pipe, a folder, a file outside (by path, by "..", by a link) and a file too large
// read nothing, and the view keeps its page.
TEST(HostileFiles, FileAddressesReadOnlyRegularFilesOfTheResources) {
  plat::test::ScratchFolder scratch;
  const std::string resources = scratch / "Resources";
  plat::test::WriteFileBytes(resources + "/page.html", "<html><body><p id=read>read</p></body></html>");
  plat::test::WriteFileBytes(scratch / "secret.html", "<html><body><p id=read>secret</p></body></html>");
  ASSERT_EQ(symlink((scratch / "secret.html").c_str(), (resources + "/link.html").c_str()), 0);
  ASSERT_EQ(mkfifo((resources + "/pipe.html").c_str(), 0600), 0);
  mkdir((resources + "/folder.html").c_str(), 0700);
  {
    // Larger than the bound, without taking the disk: a hole.
    const std::string big = resources + "/big.html";
    plat::test::WriteFileBytes(big, "<html>");
    ASSERT_EQ(truncate(big.c_str(), off_t(kHTMLayoutMaxFileBytes) + 1), 0);
  }
  HTMLayoutSetFileFolder(plat::Utf8ToU16(resources));
  const struct {
    std::string address;
    bool read;
  } cases[] = {
      {"file://" + resources + "/page.html", true},
      {"file:" + resources + "/page.html", true},
      {"file:///dev/zero", false},
      {"file:///dev/urandom", false},
      {"file://" + scratch / "secret.html", false},
      {"file://" + resources + "/../secret.html", false},
      {"file://" + resources + "/link.html", false},
      {"file://" + resources + "/pipe.html", false},
      {"file://" + resources + "/folder.html", false},
      {"file://" + resources + "/big.html", false},
      {"file://" + resources, false},
      {"file:///etc/passwd", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto run = RunBounded(
        [&] {
          Laid laid;
          laid.load("<html><body><p id=before>before</p></body></html>");
          const int loaded = HTMLayoutLoadFile(laid.view, plat::Utf8ToU16(c.address).c_str());
          std::string bytes;
          const bool read = HTMLayoutReadFile(plat::Utf8ToU16(c.address), &bytes);
          return std::to_string(loaded) + " " + std::to_string(read) + " " +
                 std::to_string(laid.first("#read") != nullptr) + " " +
                 std::to_string(laid.first("#before") != nullptr) + " " + std::to_string(bytes.empty());
        },
        kMemory, plat::test::kEventDeadline);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_EQ(run.output, c.read ? "1 1 1 0 0" : "0 0 0 1 1");
  }
  HTMLayoutSetFileFolder(u"");
}

// No page holds the thread for more than about a second: pages just inside each bound, and past
// them, are loaded, laid out and painted within a second of processor time. A virtual machine's
// processor time grows when its host is busy, so a page over the second is laid out twice more
// and its quickest time counts: a page that truly holds the thread is over it every time.
TEST(HostileDocuments, NoPageHoldsTheThreadLong) {
  auto floats = [](int n) { return repeat("<div style='float:left;width:10px;height:10px'>x</div>", n); };
  std::string attributes = "<div";
  for (int i = 0; i < 100000; ++i) attributes += " a" + std::to_string(i) + "=x";
  std::string bound_attributes = "<div";
  for (size_t i = 0; i < kHTMLayoutMaxAttributes; ++i) bound_attributes += " a" + std::to_string(i) + "=x";
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"100,000 attributes on one element", attributes + ">x</div>"},
      {"as many attributes as allowed", bound_attributes + ">x</div>"},
      {"a table of 100,000 rows", "<table>" + repeat("<tr><td>x</td></tr>", 100000) + "</table>"},
      {"a table of 2,000 rows", "<table>" + repeat("<tr><td>x</td></tr>", 2000) + "</table>"},
      {"50,000 floats", floats(50000)},
      {"4,000 floats", floats(4000)},
      {"5,000 nested divs", repeat("<div>", 5000) + "x"},
      {"250 nested divs", repeat("<div>", 250) + "x"},
      {"2,000 captions outside a table", repeat("<caption>", 2000) + "x"},
      {"20 nested tables", repeat("<table><tr><td>", 20) + "x"},
      {"a table of 1,000 columns by 1,000 rows", "<table><tr>" + repeat("<td>x</td>", 1000) + "</tr>" +
                                                     repeat("<tr><td>y</td></tr>", 1000) + "</table>"},
      {"200,000 words (a megabyte, past the text laid out)", repeat("word ", 200000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = RunBounded(
        [&] {
          const std::string html = "<html><body>" + c.body + "</body></html>";
          double quickest = 0;
          uint64_t steps = 0;
          for (int attempt = 0; attempt < 3; ++attempt) {
            Laid laid;
            const double seconds = plat::test::ThreadCpuSeconds([&] {
              laid.load(html);
              laid.show();
            });
            steps = laid.most_steps;
            quickest = attempt == 0 ? seconds : std::min(quickest, seconds);
            if (quickest < kSecond) break;
          }
          return std::to_string(steps) + " " + std::to_string(quickest);
        },
        kMemory, 120s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    std::istringstream figures(run.output);
    uint64_t steps = 0;
    std::string seconds;
    ASSERT_TRUE(figures >> steps >> seconds) << run.output;
    EXPECT_LE(steps, kHTMLayoutMaxEventSteps) << "steps of the engine's loops in one event";
    plat::test::ExpectSecondsBackstop(plat::ParseDoubleC(seconds), 1.0,
                                      "the page loaded, laid out and painted");
  }
}

// Locating the elements of a layout costs in proportion to them, however they nest: each element's
// place is worked out once per layout, not summed over its parents each time it is asked.
TEST(HostileDocuments, PaintingCostsInProportionToTheNesting) {
  plat::test::ExpectLinearWork("painting nested elements", 60, [](size_t n) {
    Laid laid;
    laid.load("<html><body>" + repeat("<div><span>", int(n)) + "</body></html>");
    laid.renderer.layout(laid.view);
    const uint64_t before = HTMLayoutEngineSteps(laid.view);
    plat::test::MeasuredWork work;
    work.seconds = plat::test::ThreadCpuSeconds([&] {
      for (int i = 0; i < 3; ++i) {
        laid.renderer.invalidate(laid.view);  // geometry worked out again with each paint
        laid.renderer.draw(laid.view, 0, HL_RECT{0, 0, 712, 485});
      }
    });
    // The steps of the engine's loops, its walks over the elements' places among them.
    work.count = HTMLayoutEngineSteps(laid.view) - before;
    return work;
  });
}

// Lengths at the ends of an int (margins and borders, a font of 999,999,999 px, margins that
// add up past the largest int) give locations at the bounds, in order, never wrapped round.
TEST(HostileLayout, ExtremeLengthsSaturateTheLocations) {
  const char* const styles[] = {
      "margin-left:2147483647px;border-left:2147483647px solid black",
      "margin-left:-2147483647px;border-right:2147483647px solid black;padding-left:2147483647px",
      "font-size:999999999px",
      "margin-top:2147483647px;margin-bottom:2147483647px;line-height:999999999px",
      "width:2147483647px;height:2147483647px;padding:2147483647px",
  };
  for (const char* style : styles) {
    SCOPED_TRACE(style);
    const auto run = RunBounded(
        [&] {
          Laid laid;
          const std::string inner = std::string("<div id=e style='") + style + "'>text</div>";
          laid.load("<html><body>" + repeat("<div style='margin-left:1000000000px'>", 3) + inner +
                    "</body></html>");
          laid.show();
          std::string out;
          for (unsigned kind : {CONTENT_BOX, PADDING_BOX, BORDER_BOX, MARGIN_BOX}) {
            for (unsigned relation : {ROOT_RELATIVE, SELF_RELATIVE, CONTAINER_RELATIVE, VIEW_RELATIVE}) {
              HL_RECT r{};
              HTMLayoutGetElementLocation(laid.first("#e"), &r, kind | relation);
              const bool bounded = std::abs(int64_t{r.left}) <= 2 * int64_t{kHTMLayoutCoordinate} &&
                                   std::abs(int64_t{r.right}) <= 2 * int64_t{kHTMLayoutCoordinate} &&
                                   std::abs(int64_t{r.top}) <= 2 * int64_t{kHTMLayoutCoordinate} &&
                                   std::abs(int64_t{r.bottom}) <= 2 * int64_t{kHTMLayoutCoordinate};
              out += bounded && r.left <= r.right && r.top <= r.bottom ? "." : "x";
            }
          }
          HELEMENT hit = nullptr;
          HTMLayoutFindElement(laid.view, HL_POINT{10, 10}, &hit);
          return out;
        },
        kMemory, 60s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_EQ(run.output, std::string(16, '.')) << "each location in order and within the bounds";
  }
}

// Every text litehtml is given is stream-safe: a letter carries no more than
// kHTMLayoutMaxMarksInARow combining marks, those after them are left out up to the next letter,
// whatever brings the text: a text node, an attribute value, the strings of generated content
// (written out or escaped), a text field's value, a fragment put in later. The document keeps what
// it was given.
TEST(HostileText, RunsOfCombiningMarksAreCutWhereverTheTextComesFrom) {
  const std::string acute = "\xCC\x81";               // U+0301, a mark of class 230
  const std::string overlay = "\xCC\xB8";             // U+0338, of class 1
  const std::string stem = "\xF0\x9D\x85\xA9";        // U+1D169, of class 1, beyond the BMP
  const std::string circle = "\xE2\x83\x9D";          // U+20DD, an enclosing mark of class 0
  const std::string cyrillic_i = "\xF0\x9E\x82\x8F";  // U+1E08F, of class 230, new in Unicode 15
  const std::string kawi = "\xF0\x91\xBC\x80";        // U+11F00, a non-spacing mark of class 0, too
  const size_t most = kHTMLayoutMaxMarksInARow;
  const struct {
    const char* name;
    std::string css, body;
    char letter;
    size_t marks;  // in a row on the letter, as laid out
  } cases[] = {
      {"a text node", "", "<p>a" + repeat(acute, 40) + "</p>", 'a', most},
      {"as many as may be", "", "<p>a" + repeat(acute, int(most)) + "</p>", 'a', most},
      {"marks of other classes and planes", "", "<p>a" + repeat(overlay + stem + circle, 20) + "</p>", 'a',
       most},
      {"a second letter carries its own", "", "<p>a" + repeat(acute, 40) + "b" + repeat(acute, 12) + "</p>",
       'b', 12},
      {"generated content", "p::before { content: \"g" + repeat(overlay, 500) + "\" }", "<p></p>", 'g', most},
      {"escaped generated content", "p::before { content: \"e" + repeat("\\338", 500) + "\" }", "<p></p>",
       'e', most},
      {"an attribute's value", "p::after { content: attr(title) }",
       "<p title='t" + repeat(acute, 500) + "'></p>", 't', most},
      {"a text field's value", "", "<input value='v" + repeat(acute, 500) + "'>", 'v', most},
      {"marks new in Unicode 15", "", "<p>n" + repeat(cyrillic_i + kawi, 20) + "</p>", 'n', most},
  };
  // The longest run of marks after `letter` in what the container drew (the pages' other
  // characters are ASCII; a character beyond the BMP counts once).
  auto longest = [](const HTMLayoutFixedContainer& container, char letter) {
    size_t longest = 0;
    for (const auto& drawn : container.drawn) {
      const std::u16string text = plat::Utf8ToU16(drawn.text);
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != char16_t(letter)) continue;
        size_t marks = 0;
        for (size_t k = i + 1; k < text.size() && text[k] > 0x7F; ++k)
          marks += text[k] < 0xDC00 || text[k] >= 0xE000;
        longest = std::max(longest, marks);
      }
    }
    return longest;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid laid;
    ASSERT_TRUE(
        laid.load("<html><head><style>" + c.css + "</style></head><body>" + c.body + "</body></html>"));
    laid.show();
    EXPECT_EQ(longest(laid.container, c.letter), c.marks);
  }
  // Put in later, and the element's text as it was given.
  Laid laid;
  ASSERT_TRUE(laid.load("<html><body><div id=holder></div></body></html>"));
  const std::string fragment = "<span>f" + repeat(acute, 500) + "</span>";
  ASSERT_EQ(HTMLayoutSetElementHtml(laid.first("#holder"), reinterpret_cast<const uint8_t*>(fragment.data()),
                                    fragment.size(), SIH_REPLACE_CONTENT),
            HLDOM_OK);
  laid.show();
  EXPECT_EQ(longest(laid.container, 'f'), most) << "a fragment";
  char16_t* text = nullptr;
  unsigned length = 0;
  ASSERT_EQ(HTMLayoutGetElementInnerText16(laid.first("span"), &text, &length), HLDOM_OK);
  EXPECT_EQ(length, 501u) << "the document's own text";
}

// The marks counted in a row are those of the Unicode version the shaper knows, from its own
// character data: non-starters (a combining class other than 0) and non-spacing or enclosing marks,
// whatever their class, in any plane, among them marks new in Unicode 15; no letter, spacing mark
// of class 0, joiner or unassigned code point.
TEST(HostileText, TheMarksCountedAreTheShapersOwn) {
  const struct {
    char32_t c;
    bool mark;
    const char* what;
  } cases[] = {
      {U'a', false, "a letter"},
      {0x2FF, false, "the last character before the marks"},
      {0x300, true, "a grave accent, class 230"},
      {0x338, true, "an overlay, class 1"},
      {0x34F, true, "the grapheme joiner, non-spacing of class 0"},
      {0x94D, true, "a virama, class 9"},
      {0x903, false, "a spacing mark of class 0 (Devanagari visarga)"},
      {0x20DD, true, "an enclosing circle, class 0"},
      {0x200D, false, "the zero width joiner"},
      {0x378, false, "an unassigned code point"},
      {0x1D169, true, "a musical stem, class 1, beyond the BMP"},
      {0xE0100, true, "a variation selector, plane 14"},
      {0x0ECE, true, "Lao yamakkan, new in Unicode 15"},
      {0x1E08F, true, "a Cyrillic combining letter, class 230, new in Unicode 15"},
      {0x11F00, true, "a Kawi sign, non-spacing of class 0, new in Unicode 15"},
      {0x11F41, true, "the Kawi killer, a spacing mark of class 9, new in Unicode 15"},
      {0x11F04, false, "a Kawi letter, new in Unicode 15"},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlengine::combining_mark(c.c), c.mark) << c.what;
}

// Every length and number a page gives reaches litehtml clamped, so that its int pixels and their
// sums stay inside int: a page of each length-taking property, in a style attribute or a style
// sheet, and of each length-taking attribute, at 3e9px, -3e9px, 1e40px, 1e400px, 1 and 40 zeros,
// inf and nan, is laid out and painted, and its elements stand where the same page puts them with
// the value clamped to a million pixels either way (inf and nan, which no browser reads as numbers,
// where it puts a word that is no number).
TEST(HostileLengths, EveryLengthAPageGivesIsClampedBeforeLayout) {
  const char* const pages[] = {
      // "@" stands for the value.
      "<div id=e style='width:@'>x</div>",
      "<div id=e style='height:@'>x</div>",
      "<div id=e style='min-width:@;min-height:@'>x</div>",
      "<div id=e style='max-width:@;max-height:@'>x</div>",
      "<div id=e style='margin:@'>x</div>",
      "<div id=e style='margin-left:@;margin-top:@'>x</div>",
      "<div id=e style='padding:@'>x</div>",
      "<div id=e style='padding-right:@;padding-bottom:@'>x</div>",
      "<div id=e style='border-style:solid;border-width:@'>x</div>",
      "<div id=e style='border:@ solid red'>x</div>",
      "<div id=e style='border-left:@ solid;border-top-width:@;border-top-style:solid'>x</div>",
      "<div id=e style='border:1px solid;border-radius:@'>x</div>",
      "<div id=e style='position:absolute;left:@;top:@'>x</div>",
      "<div id=e style='position:relative;right:@;bottom:@'>x</div>",
      "<div id=e style='text-indent:@'>x</div>",
      "<div id=e style='line-height:@'>x</div>",
      // litehtml reads a line height whole: a unit followed by more is none, times the font.
      "<div id=e style='font-size:4096px;line-height:@ solid'>x</div>",
      "<div id=e style='font-size:@'>x</div>",
      "<div id=e style='background:url(a.png) @ @;background-size:@'>x</div>",
      "<div id=e style='vertical-align:@;display:inline-block'>x</div>",
      "<table id=e style='border-spacing:@'><tr><td>x</td></tr></table>",
      "<style>#e { margin: @; padding: @ @; border: @ solid }</style><div id=e>x</div>",
      "<table id=e width=@ border=@ cellspacing=@ cellpadding=@><tr><td width=@>x</td></tr></table>",
      "<p id=e><img width=@ height=@><font size=@>x</font></p>",
      // Numbers litehtml reads in a comment, after a quote never closed, in an address after a blank.
      "<div id=e style='margin:/* @ */ @'>x</div>",
      "<div id=e style=\"padding:'x @\">x</div>",
      "<div id=e style='padding:url(x @)'>x</div>",
      // A quote the page's parse ended at a ';' that litehtml would run on past it.
      "<div id=e style='margin:\";\" @:'>x</div>",
      "<style>#e { margin:\";\" @: }</style><div id=e>x</div>",
      "<style>#e { padding: 'a @ b' }</style><div id=e>x</div>",
  };
  const struct {
    const char* value;
    const char* clamped;
  } values[] = {
      {"3e9px", "1000000px"},
      {"-3e9px", "-1000000px"},
      {"1e40px", "1000000px"},
      {"1e400px", "1000000px"},
      {"10000000000000000000000000000000000000000px", "1000000px"},
      {"inf", "none-such"},
      {"nan", "none-such"},
  };
  auto with = [](std::string page, const std::string& value) {
    for (size_t at = page.find('@'); at != std::string::npos; at = page.find('@', at + value.size()))
      page.replace(at, 1, value);
    return "<html><body style='margin:0'>" + page + "<p id=after>y</p></body></html>";
  };
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    const auto run = RunBounded(
        [&] {
          // Where the element and the paragraph after it stand: their border boxes.
          auto boxes = [](const std::string& html) {
            Laid laid;
            if (!laid.load(html)) return std::string("refused");
            laid.show();
            std::string out;
            for (const char* id : {"#e", "#after"}) {
              HL_RECT r{};
              HTMLayoutGetElementLocation(laid.first(id), &r, ROOT_RELATIVE | BORDER_BOX);
              out += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                     std::to_string(r.right) + "," + std::to_string(r.bottom);
            }
            return out;
          };
          std::string out;
          for (const auto& v : values) {
            const std::string given = boxes(with(page, v.value)), clamped = boxes(with(page, v.clamped));
            // Each page is within the bound of the sums: taken, with its lengths clamped.
            if (given != clamped || given == "refused")
              out += std::string(v.value) + ":" + given + " against" + clamped + "; ";
          }
          return out;
        },
        kMemory, 60s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_EQ(run.output, "") << "each value where the clamped one stands";
  }
}

// litehtml adds up the pixels of boxes one under another and side by side, of lines and of a table's
// spacing, as int. A page whose lengths, each within its own bound, could add up past that is
// refused, however it gives them (style attributes, a rule over many elements, a line height over
// many lines, a spacing over many columns, percentages that widen what each box holds); the same
// shapes at a size within are taken, and what follows 300 blocks a million pixels tall stands
// where they end.
TEST(HostileLengths, LengthsThatWouldAddUpPastIntAreRefused) {
  const char* refused = "lengths that layout would add up";
  auto nested = [](const std::string& open, int n) { return repeat(open, n) + "x" + repeat("</div>", n); };
  const std::string wide_cells = "<td colspan=1000>x</td>";
  ExpectTakenOrRefused({
      {"3,000 blocks a million pixels tall", "", repeat("<div style='height:1000000px'>x</div>", 3000), 0, "",
       refused},
      {"300 of them", "", repeat("<div style='height:1000000px'>x</div>", 300), 0, "", nullptr},
      {"2,000 blocks of a custom property a million pixels long, which the copy leaves out", "",
       repeat("<div style='--n:1000000px;height:var(--n)'>x</div>", 2000), 0, "", nullptr},
      {"a rule making 3,000 blocks that tall", "div.t { height: 1000000px }",
       repeat("<div class=t>x</div>", 3000), 0, "", refused},
      {"a million pixels of margin on each side of 1,000 blocks", "",
       repeat("<div style='margin:1000000px'>x</div>", 1000), 0, "", refused},
      {"3,000 lines a million pixels tall", "",
       "<div style='line-height:1000000px'>" + repeat("x<br>", 3000) + "</div>", 0, "", refused},
      {"100 of them", "", "<div style='line-height:1000000px'>" + repeat("x<br>", 100) + "</div>", 0, "",
       nullptr},
      {"a million pixels of spacing by 3,000 columns", "",
       "<table style='border-spacing:1000000px'><tr>" + repeat(wide_cells, 3) + "</tr></table>", 0, "",
       refused},
      {"the same spacing by 3 columns", "",
       "<table cellspacing=1000000><tr><td>x</td><td>y</td></tr></table>", 0, "", nullptr},
      {"widths of 1000 % nested 20 deep", "", nested("<div style='width:1000%'>", 20), 0, "", refused},
      {"nested twice", "", nested("<div style='width:1000%'>", 2), 0, "", nullptr},
      {"margins of -100 % each side nested 40 deep", "", nested("<div style='margin:0 -100%'>", 40), 0, "",
       refused},
      {"paddings of -100 % nested 40 deep, set by a rule", "div.p { padding: -100% }",
       nested("<div class=p>", 40), 0, "", refused},
      {"a fragment of 3,000 blocks a million pixels tall", "", "", 0,
       repeat("<div style='height:1000000px'>x</div>", 3000), refused},
  });
  // The 300 blocks: the paragraph after them stands 300 million pixels down.
  const auto run = RunBounded(
      [] {
        Laid laid;
        laid.load("<html><body style='margin:0'>" + repeat("<div style='height:1000000px'>x</div>", 300) +
                  "<p id=after style='margin:0'>y</p></body></html>");
        laid.show();
        HL_RECT r{};
        HTMLayoutGetElementLocation(laid.first("#after"), &r, ROOT_RELATIVE | BORDER_BOX);
        return std::to_string(r.top);
      },
      kMemory, 60s);
  ASSERT_TRUE(run.Returned()) << run.Describe();
  EXPECT_EQ(run.output, "300000000");
}

// litehtml computes each element's font size from its parent's, in int: relative sizes nested
// multiply, each within its own bound. However a page nests them (in style attributes, style
// sheets, the "font" shorthand, "inherit", rem, the master sheet's headings), the page is laid out
// and painted (the sanitizers halt on an overflow) and no font litehtml asks for passes
// kHTMLayoutMaxFontPixels; the largest is the bound where the sizes would pass it, and an ordinary
// page's sizes are those it gives.
TEST(HostileLengths, NestedRelativeFontSizesStopAtTheBound) {
  auto nested = [](int depth, const std::string& open, const std::string& close) {
    return repeat(open, depth) + "x" + repeat(close, depth);
  };
  const std::string div = "<div>", end = "</div>";
  const struct {
    const char* name;
    std::string css, body;
    int largest;  // the largest font asked for
  } cases[] = {
      {"style attributes at 200em", "", nested(4, "<div style='font-size:200em'>", end),
       kHTMLayoutMaxFontPixels},
      {"a rule of 300% over 60 divs", "div { font-size: 300% }", nested(60, div, end),
       kHTMLayoutMaxFontPixels},
      {"an important rule", "div { font-size: 200em !important }",
       nested(4, "<div style='font-size:1px'>", end), kHTMLayoutMaxFontPixels},
      {"the font shorthand", "div { font: bold 200em/1 serif }", nested(4, div, end),
       kHTMLayoutMaxFontPixels},
      {"inherit", "div div { font-size: inherit }", nested(4, "<div style='font-size:200em'>", end),
       kHTMLayoutMaxFontPixels},
      {"rem of a large root", "html { font-size: 4000px } div { font-size: 244rem }", nested(2, div, end),
       kHTMLayoutMaxFontPixels},
      {"negative sizes", "", nested(4, "<div style='font-size:-200em'>", end), kHTMLayoutMaxFontPixels},
      {"headings in headings", "", nested(12, "<h1><span>", "</span></h1>"), kHTMLayoutMaxFontPixels},
      {"larger keeps the parent's size", "div { font-size: larger }", nested(60, div, end), 16},
      // Boxes generated before and after content take their size from their element's.
      {"generated boxes of a large element",
       "div { font-size: 4096px } p::before, p::after { content: 'x'; display: block; font-size: 244em;"
       " margin: 244em; padding: 244em; height: 244em }",
       "<div><p>a</p><p>b</p></div>", kHTMLayoutMaxFontPixels},
      {"an important generated rule with ids", "#a #b::before { content: 'x'; font-size: 244em !important }",
       "<div id=a style='font-size:4096px'><p id=b>a</p></div>", kHTMLayoutMaxFontPixels},
      {"the root's generated box in rem",
       "html { font-size: 4000px } :root::after { content: 'r'; font-size: 244rem }", "x",
       kHTMLayoutMaxFontPixels},
      {"one colon, in capitals, negative",
       "div { font-size: 4096px } P:AFTER { content: 'x'; font-size: -10000% }", "<div><p>a</p></div>",
       kHTMLayoutMaxFontPixels},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = RunBounded(
        [&] {
          Laid laid;
          if (!laid.load("<html><head><style>" + c.css + "</style></head><body>" + c.body + "</body></html>"))
            return std::string("refused");
          laid.show();
          const auto& sizes = laid.container.font_sizes;
          if (sizes.empty()) return std::string("no font asked for");
          std::string out;
          for (int size : sizes)
            if (size > kHTMLayoutMaxFontPixels || size < -kHTMLayoutMaxFontPixels)
              out += std::to_string(size) + " ";
          return "past the bound: " + out +
                 "largest: " + std::to_string(*std::max_element(sizes.begin(), sizes.end()));
        },
        kMemory, 60s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_EQ(run.output, "past the bound: largest: " + std::to_string(c.largest));
  }
  // The ordinary page asks for the sizes it gives, none written anew: 16, the headings' 32 and
  // 24, the paragraph's 32 and its small's 0.83 of it.
  Laid laid;
  ASSERT_TRUE(
      laid.load("<html><head><style>.big { font-size: 2em }</style></head><body><h1>a</h1><h2>b</h2>"
                "<p class=big>c <small>d</small></p></body></html>"));
  laid.show();
  std::vector<int> sizes = laid.container.font_sizes;
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 27, 32}));

  // Beside a generated box at the bound, another element's keeps the size it is given, and so do
  // the elements whose list selects both.
  Laid beside;
  ASSERT_TRUE(beside.load(
      "<html><head><style>p::before, p { content: 'x'; font-size: 3em !important } #big { font-size: 4096px }"
      " p { font-size: 1em }</style></head><body><p>a</p><div id=big><span>b</span></div>"
      "<div id=big><p>c</p></div></body></html>"));
  beside.show();
  sizes = beside.container.font_sizes;
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 48, 144, 4096}));
}

// What litehtml asks of a page laid out and painted in a bounded child: whether it was refused, each
// font size past kHTMLayoutMaxFontPixels and the largest, and each box of an element whose id starts
// with "e" wider or taller than the bound, or of negative size (a cast past int).
std::string FontsAndBoxesPastTheBounds(const std::string& html) {
  Laid laid;
  if (!laid.load(html)) return "refused";
  laid.show();
  std::string out;
  if (const int height = laid.renderer.layout(laid.view); height > 2 * kHTMLayoutMaxLength)
    out += "tall " + std::to_string(height) + " ";
  const auto& sizes = laid.container.font_sizes;
  for (int size : sizes)
    if (size > kHTMLayoutMaxFontPixels || size < -kHTMLayoutMaxFontPixels)
      out += "font " + std::to_string(size) + " ";
  HTMLayoutSelectElements(
      laid.root(), "[id]",
      [](HELEMENT he, void* p) {
        const char16_t* id = nullptr;
        HTMLayoutGetAttributeByName(he, "id", &id);
        HL_RECT r{};
        HTMLayoutGetElementLocation(he, &r, ROOT_RELATIVE | BORDER_BOX);
        const long long w = (long long)r.right - r.left, h = (long long)r.bottom - r.top;
        if (id && id[0] == u'e' &&
            (w < 0 || h < 0 || w > 2LL * kHTMLayoutMaxLength || h > 2LL * kHTMLayoutMaxLength))
          *static_cast<std::string*>(p) += "box " + std::to_string(w) + "x" + std::to_string(h) + " ";
        return 0;
      },
      &out);
  return out + "largest font " +
         std::to_string(sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end()));
}

// litehtml puts the text of any property an element or its parents have in place of "var(name)"
// before it reads a value, as long as one is left: through custom properties, nested ones, the
// page's ordinary properties, in shorthands, rules and style attributes. No such page makes it
// read a length or font past the bounds, loop or grow without end: the copy references nothing.
TEST(HostileLengths, ReferencesToOtherPropertiesAddNothingPastTheBounds) {
  std::string doubling = "--v0:1px 1px";
  for (int i = 1; i <= 40; ++i)
    doubling += ";--v" + std::to_string(i) + ":var(--v" + std::to_string(i - 1) + ") var(--v" +
                std::to_string(i - 1) + ")";
  const struct {
    const char* name;
    std::string css, body;
  } cases[] = {
      {"a custom property in a style attribute", "", "<div id=e style='--n:999999;width:var(--n)em'>x</div>"},
      {"inherited from a rule", "div { --n: 999999 } #e { width: var(--n)em; height: var(--n)em }",
       "<div><div id=e>x</div></div>"},
      {"in shorthands",
       "#e { --n: 999999; margin: 0 var(--n)em; padding: var(--n)em; border: var(--n)em solid }",
       "<div id=e>x</div>"},
      {"nested custom properties", "",
       "<div id=e style='--a:999999;--b:var(--a);--c:var(--b);width:var(--c)em'>x</div>"},
      {"an ordinary property", "", "<div id=e style='z-index:1000000;width:var(z-index)em'>x</div>"},
      {"a font size nested 40 deep", "div { --f: 1.9em } div { font-size: var(--f) }",
       repeat("<div id=e>", 40) + "x" + repeat("</div>", 40)},
      {"a property naming itself", "", "<div id=e style='--a:var(--a);width:var(--a)'>x</div>"},
      {"two naming each other", "#e { --a: var(--b); --b: var(--a) } #e { width: var(--a) }",
       "<div id=e>x</div>"},
      {"an ordinary property naming itself",
       "#e { text-align: var(text-align) } #e { text-align: var(text-align) }", "<div id=e>x</div>"},
      {"each custom property twice the one before", "",
       "<div id=e style='" + doubling + ";width:var(--v40)'>x</div>"},
      {"attributes", "",
       "<table id=e width='var(z-index)em' style='z-index:1000000' bgcolor='var(--c)'><tr>"
       "<td id=e2 align='var(text-align)'>x</td></tr></table>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = RunBounded(
        [&] {
          return FontsAndBoxesPastTheBounds("<html><head><style>" + c.css + "</style></head><body>" + c.body +
                                            "</body></html>");
        },
        kMemory, 60s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_EQ(run.output.rfind("largest font ", 0), 0u) << run.output;
  }
}

// Under a Polish locale, whose decimal point is a comma, the copy reads and writes numbers as
// litehtml does, with a point: nested relative font sizes grow and stop at the bound as under C,
// clamped values are written with a point, and an alpha past 1 is held however it is written.
TEST(HostileLengths, UnderAPolishLocaleNumbersAreReadAndWrittenWithAPoint) {
  if (const std::string why = plat::test::PolishLocaleAvailable(); !why.empty()) GTEST_SKIP() << why;
  const auto run = RunBounded(
      [] {
        if (!plat::test::UsePolishLocale()) return std::string("no Polish locale in the child");
        std::string out;
        if (plat::FormatDoubleC(1.5, "%.1f") != "1.5" || std::to_string(1.5).find(',') == std::string::npos)
          out += "the locale does not write a comma; ";
        auto nested = [](int depth, const std::string& css) {
          return "<html><head><style>" + css + "</style></head><body>" + repeat("<div>", depth) + "x" +
                 repeat("</div>", depth) + "</body></html>";
        };
        out += FontsAndBoxesPastTheBounds(nested(60, "div { font-size: 1.5em }")) + "; ";
        out += FontsAndBoxesPastTheBounds(nested(40, "div { font-size: 1.9em }")) + "; ";
        out += FontsAndBoxesPastTheBounds(nested(40, "div { font: bold 1.9em serif }")) + "; ";
        out += htmlengine::clamped_lengths("width", "3e9px") + " " +
               htmlengine::clamped_lengths("text-indent", "1e9em") + " " +
               htmlengine::clamped_lengths("width", "1.5e3px") + " " +
               htmlengine::clamped_lengths("width", "1.25px") + "; ";
        out += htmlengine::clamped_declarations("color: rgba(1,2,3,1.5); background-color: rgba(1,2,3,0.5)") +
               " " + plat::U16ToUtf8(htmlengine::clamped_attribute("bgcolor", u"rgb(1 2 3 1.5)"));
        VALUE v;
        ValueInit(&v);
        ValueFloatDataSet(&v, 2.5, T_FLOAT, 0);
        ValueToString(&v, 0);
        const char16_t* chars = nullptr;
        unsigned length = 0;
        ValueStringData(&v, &chars, &length);
        out += "; " + plat::U16ToUtf8(std::u16string(chars, length));
        ValueClear(&v);
        return out;
      },
      kMemory, 60s);
  ASSERT_TRUE(run.Returned()) << run.Describe();
  const std::string largest = "largest font " + std::to_string(kHTMLayoutMaxFontPixels) + "; ";
  EXPECT_EQ(run.output, largest + largest + largest +
                            "1000000px 244.1406em 1500px 1.25px; "
                            "color:rgba(1,2,3,1);background-color:rgba(1,2,3,0.5); rgb(1 2 3 1); 2.5");
}

// Pages that made the copy hand litehtml what the engine never counted or clamped: colour alphas
// its own strtod reads otherwise than the C library (an exponent past an int, inside an address;
// "inf" and "nan" with digits after them), comments that erasing another forms, a "</style" that
// ends the copy's sheet where the page's text goes on as markup (a reference, 5,000 nested
// elements, a box 100 million pixels tall), a sheet written into a style element inside svg, a
// style that the pre-scan of the page ended early, and the font shorthand's single quotes. Each
// is refused with a line in the log or laid out and painted within a second of processor time and,
// on the plain build, 256 MiB; no font and no box of litehtml's passes the bounds, and the document
// is no taller than the bound on what layout adds up.
TEST(HostileCopy, WhatTheCopyWritesIsReadByLitehtmlWithinTheBounds) {
  std::string doubling;
  for (int i = 1; i <= 30; ++i)
    doubling += "x" + std::to_string(i) + ":va//**/*x*/r(x" + std::to_string(i - 1) + ") va//**/*x*/r(x" +
                std::to_string(i - 1) + ");";
  const struct {
    const char* name;
    std::string css, body;
  } cases[] = {
      {"an alpha whose exponent passes an int, inside an address", "",
       "<p id=e style=\"color: rgb(url(a,b,c,1e-2147483648))\">x</p>"},
      {"alphas of inf and nan with digits after them", "",
       "<p id=e style='color: rgba(0,0,0,inf9)'>x</p><p id=e2 style='color: "
       "rgba(0,0,0,nan99999999999)'>y</p>"},
      {"a width that a formed comment joins", "#e { width:999999//**/*x*/999999px }", "<div id=e>x</div>"},
      {"a reference that a formed comment makes, naming itself", "#e { x-a: va//**/*x*/r(x-a); width: 1px }",
       "<div id=e>x</div>"},
      {"references that double, formed by comments", "#e { x0: 1px 1px; " + doubling + " width: var(x30) }",
       "<div id=e>x</div>"},
      {"a line height between formed comments",
       "p{content:\"//**/*\"} q{content:'*/\";line-height:99999999;x:\"'}", "<p id=e>a</p><q id=e2>b</q>"},
      {"a \"</style\" in a value, and a reference after it",
       "p { x: </style!important } q { content: \"<b id=e style='width:&#118;ar(width)'>b</b>\" }",
       "<q>q</q>"},
      {"a \"</style\" in a value, and 5,000 nested elements after it",
       "p { x: </style!important } q { content: \"" + repeat("<div>", 5000) + "\" }", "<q>q</q>"},
      {"a \"</style>\" that a comment hides from the page",
       "p { content: \"</sty/**/le><div style='height:100000000px'>x</div>\" }", "<p>p</p>"},
      {"the first style element inside svg", "q { content: \"<div style='height:100000000px'>x</div>\" }",
       "<svg><style></style></svg><q>q</q>"},
      {"a single quote in the font shorthand", "",
       "<p id=e style=\"font: 9'x 5/99999999' serif\">x<br>y</p>"},
      {"a single quote in the font shorthand, past an int", "",
       "<p id=e style=\"font: 9'x 5/9999999999' serif\">x<br>y</p><p id=e2 style=\"font: 9'x 9999999999' "
       "serif\">"
       "z</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = RunBounded(
        [&] {
          plat::test::LogCapture log;
          std::string out;
          const double seconds = QuickestSeconds(1.0 * plat::test::kSanitizerSlowdown, [&] {
            out = FontsAndBoxesPastTheBounds("<html><head><style>" + c.css + "</style></head><body>" +
                                             c.body + "</body></html>");
          });
          size_t refused = 0;
          for (const std::string& line : log.Lines("htmlayout: "))
            refused += line.find("refused") != std::string::npos;
          return std::to_string(seconds < 1.0 * plat::test::kSanitizerSlowdown) +
                 std::to_string(refused > 0) + " " + out;
        },
        kMemory, 120s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_EQ(run.output.substr(0, 1), "1") << run.output;
    // Laid out within the bounds (nothing said before its largest font), or refused.
    if (run.output.substr(1, 1) == "0") {
      EXPECT_EQ(run.output.find("largest font "), 3u) << run.output;
    }
    if (plat::test::kSanitizerSlowdown == 1.0) {
      EXPECT_LT(run.peakBytes, size_t{256} << 20) << run.Describe();
    }
  }
}

// Pages whose rules litehtml reads otherwise than our own matcher: classes, ids and attribute
// values in another case (".A" for class="a", litehtml compares them whatever their case),
// pseudo-classes of a child's place, and "inherit" in any case or under the master style sheet's
// heading. Each nests font sizes or tables past the bounds where litehtml selects; each is laid out
// and painted within a second, no font or box past the bounds, or refused.
TEST(HostileStyle, WhatLitehtmlSelectsIsBoundedWhateverOurMatcherReads) {
  auto nested = [](int depth, const std::string& open, const std::string& close) {
    return repeat(open, depth) + "x" + repeat(close, depth);
  };
  const struct {
    const char* name;
    std::string css, body;
  } cases[] = {
      {"a class in another case", ".A { font-size: 2em }", nested(40, "<div class=a>", "</div>")},
      {"an id in another case, made a table", "div#X { display: table }", nested(18, "<div id=x>", "</div>")},
      {"an attribute value in another case, made a table", "[class=A] { display: table }",
       nested(18, "<div class=a>", "</div>")},
      {"a pseudo-class of the child's place", "div:nth-child(1n) { font-size: 2em }",
       nested(40, "<div>", "</div>")},
      {"a pseudo-class of the child's place, made a table", "div:only-child { display: table-cell }",
       nested(18, "<div>", "</div>")},
      {"inherit under a heading", "div { font-size: inherit }",
       "<h1>" + nested(40, "<div>", "</div>") + "</h1>"},
      {"inherit in capitals", "h1 { font-size: 2em } div { font-size: INHERIT }",
       "<h1>" + nested(40, "<div>", "</div>") + "</h1>"},
      {"a generated box of a class in another case", ".A::before { content: 'b'; font-size: 240em }",
       "<div class=a style='font-size: 4000px'>x</div>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = RunBounded(
        [&] {
          std::string out;
          const double seconds = QuickestSeconds(1.0 * plat::test::kSanitizerSlowdown, [&] {
            out = FontsAndBoxesPastTheBounds("<html><head><style>" + c.css + "</style></head><body>" +
                                             c.body + "</body></html>");
          });
          return std::to_string(seconds < 1.0 * plat::test::kSanitizerSlowdown) + " " + out;
        },
        kMemory, 120s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_EQ(run.output.substr(0, 1), "1") << run.output;
    EXPECT_TRUE(run.output.find("largest font ") == 2 || run.output == "1 refused") << run.output;
  }
}

// The control center's own pages are taken whole: none is refused and no selector of theirs is
// dropped, so the bounds above never cost a person a page the center shows.
TEST(ShippedPages, AreTakenWithEverySelector) {
  const auto pages = plat::test::FilesEndingIn(CENTER_PAGES_DIR, ".html");
  for (const auto& [name, html] : pages) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(html.empty());
    plat::test::LogCapture log;
    Laid laid;
    EXPECT_TRUE(laid.load(html));
    laid.show();
    EXPECT_NE(laid.first("body"), nullptr);
    EXPECT_TRUE(log.Lines("htmlayout: ").empty()) << log.Text();
  }
  EXPECT_FALSE(pages.empty()) << "no page in " << CENTER_PAGES_DIR;
}

}  // namespace
