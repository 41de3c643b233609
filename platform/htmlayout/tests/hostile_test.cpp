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
#include <string>
#include <vector>

#include "platform/htmlayout/render.h"
#include "platform/testing/bounded_child.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"

namespace {

using namespace std::chrono_literals;
using plat::test::RunBounded;

constexpr size_t kMemory = size_t{512} << 20;

std::string repeat(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * size_t(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A view with the layout of the fixed container, as a window has it.
struct Laid {
  Laid() : renderer(container) {
    view = HTMLayoutCreateView();
    HTMLayoutSetLayout(view, &renderer);
  }
  ~Laid() { HTMLayoutDestroyView(view); }
  bool load(const std::string& html) {
    return HTMLayoutLoadHtml(view, reinterpret_cast<const uint8_t*>(html.data()), html.size()) != 0;
  }
  HELEMENT root() {
    HELEMENT r = nullptr;
    HTMLayoutGetRootElement(view, &r);
    return r;
  }
  HELEMENT first(const char* css) {
    HELEMENT found = nullptr;
    HTMLayoutSelectElements(
        root(), css,
        [](HELEMENT he, void* p) {
          *static_cast<HELEMENT*>(p) = he;
          return 1;
        },
        &found);
    return found;
  }
  // Lays out and paints the whole document.
  void show() {
    renderer.layout(view);
    renderer.draw(view, 0, HL_RECT{0, 0, container.width(), container.height()});
  }
  HTMLayoutFixedContainer container;
  HTMLayoutRenderer renderer;
  HLVIEW view = nullptr;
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
          return std::string(r.right > r.left && r.bottom > r.top ? "shown" : "not shown") + " " +
                 std::to_string(seconds < 1.0 * plat::test::kSanitizerSlowdown) + " " +
                 (kept ? plat::U16ToUtf8(kept) : std::string());
        },
        kMemory, 60s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_EQ(run.output, std::string("shown 1 ") + c.written)
        << "shown, in time, and the page's own span kept";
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
        kMemory, 20s);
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
      {"500,000 words", repeat("word ", 500000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = RunBounded(
        [&] {
          const std::string html = "<html><body>" + c.body + "</body></html>";
          double quickest = 0;
          for (int attempt = 0; attempt < 3; ++attempt) {
            Laid laid;
            const double seconds = plat::test::ThreadCpuSeconds([&] {
              laid.load(html);
              laid.show();
            });
            quickest = attempt == 0 ? seconds : std::min(quickest, seconds);
            if (quickest < 1.0 * plat::test::kSanitizerSlowdown) break;
          }
          return std::to_string(quickest);
        },
        kMemory, 120s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_LT(std::stod(run.output), 1.0 * plat::test::kSanitizerSlowdown);
  }
}

// Locating the elements of a layout costs in proportion to them, however they nest: each element's
// place is worked out once per layout, not summed over its parents each time it is asked.
TEST(HostileDocuments, PaintingCostsInProportionToTheNesting) {
  plat::test::ExpectLinearCost("painting nested elements", 60, [](size_t n) {
    Laid laid;
    laid.load("<html><body>" + repeat("<div><span>", int(n)) + "</body></html>");
    laid.renderer.layout(laid.view);
    return plat::test::ThreadCpuSeconds([&] {
      for (int i = 0; i < 3; ++i) {
        laid.renderer.invalidate(laid.view);  // geometry worked out again with each paint
        laid.renderer.draw(laid.view, 0, HL_RECT{0, 0, 712, 485});
      }
    });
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

}  // namespace
