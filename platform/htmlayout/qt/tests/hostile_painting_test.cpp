// The Qt container against hostile pages: pictures, boxes, radii and borders far larger than the
// window. Each page is laid out and painted at the control center's window size in a child process
// of its own (with its own offscreen Qt application) bounded in memory and time, so an unmended
// fault fails the test instead of taking the test, or the machine, down.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/htmlayout/qt/paint_cost.h"
#include "platform/htmlayout/qt/qt_container.h"
#include "platform/testing/bounded_child.h"
#include "platform/testing/log_capture.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"

namespace {

using namespace std::chrono_literals;
using plat::test::RunBounded;

constexpr size_t kMemory = size_t{512} << 20;

// A view laid out and painted by the Qt container, as the control center's window has it.
struct QtView {
  QtView() : renderer(container) {
    view = HTMLayoutCreateView();
    HTMLayoutSetLayout(view, &renderer);
  }
  ~QtView() { HTMLayoutDestroyView(view); }
  QtView(const QtView&) = delete;
  QtView& operator=(const QtView&) = delete;
  bool load(const std::string& html) {
    return HTMLayoutLoadHtml(view, reinterpret_cast<const uint8_t*>(html.data()), html.size()) != 0;
  }
  // The `n`-th element of the page's body, and its border box.
  HELEMENT in_body(unsigned n) {
    HELEMENT root = nullptr, body = nullptr, found = nullptr;
    HTMLayoutGetRootElement(view, &root);
    HTMLayoutGetNthChild(root, 1, &body);
    HTMLayoutGetNthChild(body, n, &found);
    return found;
  }
  HL_RECT border_box(unsigned n) {
    HL_RECT r{};
    HTMLayoutGetElementLocation(in_body(n), &r, ROOT_RELATIVE | BORDER_BOX);
    return r;
  }
  HTMLayoutQtContainer container;
  HTMLayoutRenderer renderer;
  HLVIEW view = nullptr;
};

// An offscreen Qt application for the child it is made in: the test process itself holds none, so
// that it has no threads of Qt's when it forks.
struct ChildQtApplication {
  ChildQtApplication() {
    // Qt scales and paints on as many threads as there are cores, and each thread's first
    // allocation would reserve an arena of 64 MiB of the child's bounded address space: past the
    // bound a further thread cannot start, and Qt waits for its part of the work for ever. Shared
    // arenas keep the address space to what is allocated.
    mallopt(M_ARENA_MAX, 2);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  int argc = 1;
  char name[24] = "htmlayout_qt_painting";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QGuiApplication> app;
};

// Painting with Qt. Pages whose pictures, boxes, radii and borders are far larger than the window
// are laid out and painted by the Qt container at the control center's window size within a
// second of the whole process's processor time (Qt scales and paints on threads of its own) and
// 256 MiB, and what shows is still right: a tiled picture inside its box only, round corners
// round, a huge border drawn where it crosses the window, nothing past the window.

// What a bounded child's painting comes to: processor time, growth of the peak resident memory,
// and the colours read at the points asked for.
struct PaintedPage {
  double seconds = 0;
  double grown_mib = 0;
  std::string colours;  // "#rrggbb" per point, separated by blanks
  std::string notes;    // what else the child reports, and whether the engine refused the page
};

// The picture every address of a painted page names: 8 x 8, its left half red and its right half
// blue, so that where a tile starts and how far it is stretched both show.
const QColor kPictureLeft(0xff, 0, 0), kPictureRight(0, 0, 0xff);
QImage TwoColourPicture() {
  QImage picture(8, 8, QImage::Format_ARGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) picture.setPixelColor(x, y, x < 4 ? kPictureLeft : kPictureRight);
  return picture;
}

// The control center's main window, which the fuzz target paints at too; the picture painted
// into is larger by kBeyond each way, so what is painted past the window shows.
constexpr int kWindowWidth = 712, kWindowHeight = 485, kBeyond = 100;

// The peak resident memory of this process so far, in MiB.
double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024;
}

// Loads `html` into a view over the Qt container in a child process of its own (with an offscreen
// Qt application, warmed up on a small page as the window is), lays it out and paints it once; the
// quickest of up to three tries when one is over a second. `points` gives, from the painted view,
// the points whose colours are read; `notes` what else to report.
PaintedPage PaintBounded(const std::string& html, const std::function<std::vector<QPoint>(QtView&)>& points,
                         const std::function<std::string(QtView&)>& notes = {}) {
  const auto run = RunBounded(
      [&] {
        ChildQtApplication qt;
        QImage surface(kWindowWidth + kBeyond, kWindowHeight + kBeyond, QImage::Format_RGB32);
        bool loaded = true;
        auto paint = [&surface, &loaded](QtView& laid, const std::string& page) {
          laid.container.set_size(kWindowWidth, kWindowHeight);
          laid.container.set_image_source([](const std::string&) { return TwoColourPicture(); });
          loaded = laid.load(page);
          laid.renderer.layout(laid.view);
          surface.fill(Qt::white);
          QPainter painter(&surface);
          laid.renderer.draw(laid.view, reinterpret_cast<litehtml::uint_ptr>(&painter),
                             HL_RECT{0, 0, kWindowWidth, kWindowHeight});
        };
        {
          QtView warm;
          paint(warm, "<html><body><p>warm <b>up</b></p></body></html>");
        }
        const double before = PeakResidentMiB();
        double quickest = 0;
        std::string out;
        for (int attempt = 0; attempt < 3; ++attempt) {
          QtView laid;
          const double seconds = plat::test::ProcessCpuSeconds([&] { paint(laid, html); });
          quickest = attempt == 0 ? seconds : std::min(quickest, seconds);
          if (attempt > 0 && quickest >= 1.0 * plat::test::kSanitizerSlowdown) continue;
          out = " |";
          for (const QPoint& at : points(laid))
            out += " " + (surface.rect().contains(at) ? surface.pixelColor(at).name().toStdString()
                                                      : std::string("outside"));
          out += " |" + (notes ? notes(laid) : std::string()) + (loaded ? "" : " (the page was refused)");
          if (quickest < 1.0 * plat::test::kSanitizerSlowdown) break;
        }
        return plat::FormatDoubleC(quickest) + " " + plat::FormatDoubleC(PeakResidentMiB() - before) + out;
      },
      kMemory, 60s);
  EXPECT_TRUE(run.Returned()) << run.Describe();
  PaintedPage page;
  const size_t bar = run.output.find(" |");
  const size_t second = run.output.find(" |", bar == std::string::npos ? 0 : bar + 2);
  if (!run.Returned() || bar == std::string::npos || second == std::string::npos) return page;
  // The child's figures, read with a point whatever this process's locale.
  size_t used = 0;
  page.seconds = plat::ParseDoubleC(run.output, &used);
  page.grown_mib = plat::ParseDoubleC(std::string_view(run.output).substr(used));
  page.colours = run.output.substr(bar + 3, second - bar - 3);
  page.notes = run.output.substr(second + 2);
  return page;
}

// The page's bound: a second of processor time (scaled for the sanitizers) and 256 MiB, the
// memory checked on the plain build only, whose peak is not raised by a quarantine.
void ExpectWithinThePaintingBounds(const PaintedPage& page) {
  EXPECT_LT(page.seconds, 1.0 * plat::test::kSanitizerSlowdown) << "processor time";
  if (plat::test::kSanitizerSlowdown == 1.0) {
    EXPECT_LT(page.grown_mib, 256) << "MiB of peak memory";
  }
}

std::string Names(std::initializer_list<QColor> colours) {
  std::string out;
  for (const QColor& c : colours) out += (out.empty() ? "" : " ") + c.name().toStdString();
  return out;
}

// A repeated picture stretched to 8,000, 16,000 or 30,000 px fills its box from its first pixel,
// and one of 16 px is tiled across it, within the bounds: no picture larger than the area it fills
// is made, nothing is painted outside the box, nor past the window the box reaches beyond.
TEST(HostilePainting, BackgroundPicturesOfAnySizeFillTheirBoxWithinTheBounds) {
  const QColor l = kPictureLeft, r = kPictureRight, page = Qt::white;
  const struct {
    int size;
    QColor at4, at12, at20;  // 4, 12 and 20 px into the box
  } cases[] = {
      {8000, l, l, l},
      {16000, l, l, l},
      {30000, l, l, l},
      {16, l, r, l},
  };
  const int64_t window_bytes = int64_t{kWindowWidth + 8} * (kWindowHeight + 8) * 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " px");
    const std::string size = std::to_string(c.size) + "px";
    const std::string html =
        "<html><body style='margin:0'><div id=box style='margin:20px 0 0 30px;width:1200px;height:200px;"
        "background:url(tiles.png) repeat;background-size:" +
        size + " " + size + "'></div></body></html>";
    const PaintedPage painted = PaintBounded(
        html,
        [](QtView& laid) {
          const HL_RECT b = laid.border_box(0);
          return std::vector<QPoint>{{b.left + 4, b.top + 4},
                                     {b.left + 12, b.top + 4},
                                     {b.left + 20, b.top + 4},
                                     {b.left - 4, b.top + 10},
                                     {b.left + 10, b.bottom + 4},
                                     {b.left + 10, b.top - 4},
                                     {kWindowWidth + kBeyond / 2, b.top + 10}};
        },
        [](QtView& laid) { return std::to_string(laid.container.largest_scaled_picture_bytes()); });
    ExpectWithinThePaintingBounds(painted);
    EXPECT_EQ(painted.colours, Names({c.at4, c.at12, c.at20, page, page, page, page}))
        << "the tiles 4, 12 and 20 px into the box; left of it, below, above; past the window";
    EXPECT_LE(std::atoll(painted.notes.c_str()), window_bytes) << "bytes of the largest scaled picture";
  }
}

// Two hundred boxes a million pixels square with corners of 400,000 px, pulled up into the window
// by negative margins, each 100 px below the last: the last one's bottom-left corner crosses the
// window, and is round there: page beyond its curve, its 3 px border on it, its colour inside.
TEST(HostilePainting, HugeRoundedBoxesPulledIntoTheWindowArePaintedRoundWithinTheBounds) {
  std::string boxes;
  for (int i = 0; i < 200; ++i)
    boxes += std::string("<div style='width:1000000px;height:1000000px;margin:") +
             (i == 0 ? "-902509px" : "-999906px") +
             " 0 0 -116801px;border:3px solid #c00000;border-radius:400000px;background:#00a000'></div>";
  const std::string html = "<html><body style='margin:0'>" + boxes + "</body></html>";
  const PaintedPage painted = PaintBounded(
      html,
      [](QtView& laid) {
        // Along the diagonal of the last box's bottom-left corner from its circle's centre: past the
        // curve, on the border, inside.
        const HL_RECT b = laid.border_box(199);
        const double radius = 400000, cx = b.left + radius, cy = b.bottom - radius, d = std::sqrt(0.5);
        std::vector<QPoint> points;
        for (double distance : {radius + 3, radius - 1.5, radius - 10})
          points.emplace_back(int(std::floor(cx - distance * d)), int(std::floor(cy + distance * d)));
        return points;
      },
      [](QtView& laid) {
        const HL_RECT b = laid.border_box(199);
        return "the last box at " + std::to_string(b.left) + "," + std::to_string(b.top) + " to " +
               std::to_string(b.right) + "," + std::to_string(b.bottom);
      });
  ExpectWithinThePaintingBounds(painted);
  EXPECT_EQ(painted.colours, Names({Qt::white, QColor("#c00000"), QColor("#00a000")}))
      << "beyond the curve, on its border, inside; " << painted.notes;
}

// Borders of extreme widths: 3,000,000,000 px (past an int, which litehtml reads as the float's
// conversion gives it) paints without an overflow in the container, and a border a million pixels
// wide that crosses the window, square or round, is drawn there and not past it.
TEST(HostilePainting, BordersOfExtremeWidthsArePaintedWithinTheBounds) {
  const std::string red = QColor("#c00000").name().toStdString();
  const struct {
    const char* name;
    const char* style;
    const char* colours;  // at the window's middle, its corner, and past the window
  } cases[] = {
      {"3,000,000,000 px", "border:3000000000px solid #c00000", nullptr},
      {"a million px across the window",
       "margin:-999000px 0 0 -999000px;width:100px;height:100px;"
       "border:1000000px solid #c00000",
       "#c00000 #c00000 #ffffff"},
      {"a million px with round corners",
       "margin:-999000px 0 0 -999000px;width:100px;height:100px;"
       "border:1000000px solid #c00000;border-radius:1500000px",
       "#c00000 #c00000 #ffffff"},
      {"a million px, each side its own colour",
       "margin:-999000px 0 0 -999000px;width:100px;height:100px;"
       "border:1000000px solid #c00000;border-left-color:#0000c0;border-radius:1500000px",
       "#c00000 #c00000 #ffffff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PaintedPage painted = PaintBounded(
        std::string("<html><body style='margin:0'><div id=e style='") + c.style + "'>x</div></body></html>",
        [](QtView&) {
          return std::vector<QPoint>{{kWindowWidth / 2, kWindowHeight / 2},
                                     {kWindowWidth - 1, kWindowHeight - 1},
                                     {kWindowWidth + kBeyond / 2, kWindowHeight / 2}};
        });
    ExpectWithinThePaintingBounds(painted);
    if (c.colours) {
      EXPECT_EQ(painted.colours, c.colours);
    }
  }
}

// A page of `count` elements the window's size piled on one another (in blocks of 100, so that
// litehtml walks few siblings), each styled by `style`; `tag(i)` is the i-th one's tag.
std::string Piled(const std::function<std::string(int)>& tag, const std::string& style, int count) {
  const std::string size = "width:" + std::to_string(kWindowWidth) +
                           "px;height:" + std::to_string(kWindowHeight) + "px;margin:0 0 -" +
                           std::to_string(kWindowHeight) + "px 0;";
  std::string blocks;
  for (int block = 0; block < count / 100; ++block) {
    blocks += "<s>";
    for (int i = 0; i < 100; ++i) blocks += tag(block * 100 + i);
    blocks += "</s>";
  }
  return "<html><head><style>body{margin:0} s{display:block} .e{display:block;" + size + style +
         "}</style></head><body>" + blocks + "</body></html>";
}

// 4,000 boxes the window's size piled on one another.
std::string PiledBoxes(const std::string& style) {
  return Piled([](int) { return "<p class=e>"; }, style, 4000);
}

// 1,000 boxes the window's size piled on one another, each with a picture of a width of its own.
std::string PiledPicturesOfEverySize(const std::string& style) {
  return Piled([](int i) { return "<p class=e style=background-size:" + std::to_string(300 + i) + "px>"; },
               style, 1000);
}

// Borders 200 px wide around a box whose border box is the window's.
std::string PiledBorders(const std::string& style) {
  return PiledBoxes("width:" + std::to_string(kWindowWidth - 400) +
                    "px;height:" + std::to_string(kWindowHeight - 400) + "px;border:200px " + style);
}

// 8,000 words of 600 px glyphs, a word a line and every line on the one before.
std::string PiledText() {
  std::string words;
  for (int i = 0; i < 8000; ++i) words += "W@M ";
  return "<html><head><style>body{margin:0} p{margin:0;width:10px;font-size:600px;line-height:0}</style>"
         "</head><body><p>" +
         words + "</body></html>";
}

// 3,800 list items of 1,000 px fonts, their markers on one another.
std::string PiledMarkers() {
  std::string lists;
  for (int list = 0; list < 190; ++list) {
    lists += "<s>";
    for (int i = 0; i < 20; ++i) lists += "<p>";
    lists += "</s>";
  }
  return "<html><head><style>body{margin:0} s{display:block} p{display:list-item;margin:0 0 0 400px;"
         "font-size:1000px;line-height:0;height:0;list-style:disc inside}</style></head><body>" +
         lists + "</body></html>";
}

// 250 boxes the window's size, each inside the last, each clipping what it holds to its rounded
// corners (`style`) and holding `words`.
std::string NestedRoundedClips(const std::string& style, const std::string& words = "") {
  std::string open, close;
  for (int i = 0; i < 250; ++i) {
    open += "<i>" + words;
    close += "</i>";
  }
  return "<html><head><style>body{margin:0} i{display:block;width:" + std::to_string(kWindowWidth) +
         "px;height:" + std::to_string(kWindowHeight) + "px;overflow:hidden;" + style +
         "}</style></head><body>" + open + close + "</body></html>";
}

// Thousands of boxes, borders, markers, words or clips the window's size piled on one another,
// each painted over the last: the window is painted within the bounds however deep the pile, and
// where the pile is of one opaque colour, that colour shows.
TEST(HostilePainting, DrawingsPiledOnTheWindowArePaintedWithinTheBounds) {
  const QPoint middle(kWindowWidth / 2, kWindowHeight / 2), top_border(kWindowWidth / 2, 100);
  const struct {
    const char* name;
    std::string page;
    QPoint at;
    const char* colour;  // at `at`, or nullptr where blending and pictures make it any
  } cases[] = {
      {"a colour", PiledBoxes("background:#2060a0"), middle, "#2060a0"},
      {"a colour with alpha", PiledBoxes("background:rgba(32,96,160,0.5)"), middle, nullptr},
      {"a picture of 1 px repeated", PiledBoxes("background:url(p.png) repeat;background-size:1px 1px"),
       middle, nullptr},
      {"round corners", PiledBoxes("background:#2060a0;border-radius:60px"), middle, "#2060a0"},
      {"round corners, a colour with alpha", PiledBoxes("background:rgba(32,96,160,0.5);border-radius:60px"),
       middle, nullptr},
      {"round corners and a picture",
       PiledBoxes("background:#2060a0 url(p.png) repeat;background-size:1px 1px;border-radius:60px"), middle,
       nullptr},
      {"borders of four colours", PiledBorders("solid;border-color:#a00 #0a0 #00a #aa0"), top_border,
       "#aa0000"},
      {"dashed borders", PiledBorders("dashed #a00"), top_border, "#aa0000"},
      {"round dotted borders of four colours",
       PiledBorders("dotted;border-color:#a00 #0a0 #00a #aa0;border-radius:150px"), top_border, "#aa0000"},
      {"a round picture of 1,000 sizes",
       PiledPicturesOfEverySize("background:url(p.png) repeat;border-radius:30px"), middle, nullptr},
      {"round borders of four colours",
       PiledBorders("solid;border-color:#a00 #0a0 #00a #aa0;border-radius:150px"), top_border, "#aa0000"},
      {"list markers", PiledMarkers(), middle, nullptr},
      {"checked check boxes", Piled([](int) { return "<input class=e type=checkbox checked>"; }, "", 3900),
       middle, nullptr},
      {"checked radio buttons", Piled([](int) { return "<input class=e type=radio checked>"; }, "", 3900),
       middle, nullptr},
      {"words of 600 px", PiledText(), middle, nullptr},
      {"nested rounded clips", NestedRoundedClips("border-radius:60px;background:#2060a0"), middle,
       "#2060a0"},
      {"words of 600 px in nested rounded clips of an alpha colour",
       NestedRoundedClips(
           "border-radius:60px 200px;background:rgba(32,96,160,.3);font-size:600px;line-height:0", "W@M"),
       middle, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PaintedPage painted = PaintBounded(c.page, [&c](QtView&) { return std::vector<QPoint>{c.at}; });
    EXPECT_EQ(painted.notes.find("refused"), std::string::npos) << "a page the engine accepts";
    ExpectWithinThePaintingBounds(painted);
    if (c.colour) {
      EXPECT_EQ(painted.colours, c.colour);
    }
  }
}

std::string Repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Marks that stack on a letter: U+0338 (a slash across it, of class 1) and U+0301 (an acute
// accent, of class 230); and a letter with as many of them as stream-safe text keeps.
const std::string kOverlay = "\xCC\xB8", kAcute = "\xCC\x81";
std::string Stacked(const std::string& mark) { return "a" + Repeated(mark, int(kHTMLayoutMaxMarksInARow)); }

std::string Page(const std::string& css, const std::string& body) {
  return "<html><head><style>" + css + "</style></head><body>" + body + "</body></html>";
}

// `count` elements `tag`, the i-th of style `style(i)`, each holding `text`.
std::string EachStyled(const char* tag, int count, const std::function<std::string(int)>& style,
                       const std::string& text) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += std::string("<") + tag + " style='" + style(i) + "'>" + text + "</" + tag + ">";
  return out;
}

// Text and fonts at the sizes the bounds allow, each shape of text that took seconds or gigabytes
// before: letters with every mark they may carry at 4,096 px piled in the window, written out or
// generated; generated words up to the bound of characters; thousands of distinct fonts, by size
// or by face, weight and slant, each with a CJK letter; letters of 16 scripts in 64 fonts; a
// font-family list of 20,000 names over
// 3,000 sizes; 65,536 characters of letters with marks, as one word or many; 20,000 distinct CJK
// ideographs piled at the largest size whose glyphs Qt keeps drawn. Each is laid out and painted
// at the control center's window size within the painting's bounds, with no more fonts than a page
// may have.
TEST(HostileText, ShapesOfTextAndFontsAreLaidOutAndPaintedWithinTheBounds) {
  const std::string piled = "font-size:4096px;margin:-500px 0 0 0;line-height:0";
  std::string ideographs;
  for (int i = 0; i < 20000; ++i) ideographs += QString(QChar(0x4e00 + i)).toStdString();
  std::string names;
  for (int i = 0; i < 20000; ++i) names += (i ? ",f" : "f") + std::to_string(i);
  const std::string cjk = "\xE4\xB8\x80";  // U+4E00
  // Han, Greek, Arabic, Hebrew, Thai, Devanagari, Georgian, Armenian, Ethiopic, Hangul, Tamil,
  // Telugu, Malayalam, Bengali, Gurmukhi, Khmer: Qt looks through every font for each one a font
  // has no glyphs of.
  std::string scripts;
  for (const char16_t c :
       u"\u4e00\u03b1\u0627\u05d0\u0e01\u0915\u10d0\u0531\u1200\uac00\u0b85\u0c15\u0d15\u0985\u0a15\u1780")
    if (c) scripts += QString(QChar(c)).toStdString() + " ";
  const struct {
    const char* name;
    std::string page;
  } cases[] = {
      {"letters with 30 overlays at 4,096 px, 2,000 words piled",
       Page("", "<p style='" + piled + "'>" + Repeated(Stacked(kOverlay) + " ", 2000) + "</p>")},
      {"the same as one word",
       Page("", "<p style='" + piled + "'>" + Repeated(Stacked(kOverlay), 2000) + "</p>")},
      {"the same generated on 2,000 paragraphs",
       Page("p{" + piled + "} p::before{content:\"" + Stacked(kOverlay) + "\"}", Repeated("<p>.</p>", 2000))},
      {"long generated words up to the bound of characters",
       Page("p::before{content:\"" + std::string(60, 'x') + Repeated(kAcute, 30) + "\"}",
            Repeated("<p>.</p>", 700))},
      {"4,000 sizes of a CJK letter",
       Page("", EachStyled(
                    "b", 4000, [](int i) { return "font-size:" + std::to_string(i + 1) + "px"; }, cjk))},
      {"3,000 faces, weights, slants and sizes", Page("", EachStyled(
                                                              "i", 3000,
                                                              [](int i) {
                                                                return std::string("font:") +
                                                                       (i % 2 ? "italic " : "") +
                                                                       std::to_string(100 * (1 + i % 9)) +
                                                                       " " + std::to_string(1 + i) + "px f" +
                                                                       std::to_string(i) + ",serif";
                                                              },
                                                              cjk + "\xCE\xB1"))},
      {"a font-family list of 20,000 names over 3,000 sizes",
       Page("body{font-family:" + names + "}",
            EachStyled(
                "b", 3000, [](int i) { return "font-size:" + std::to_string(i + 1) + "px"; }, "x"))},
      {"a letter of each of 16 scripts, some no font has, 10 times in 64 fonts",
       Page("", EachStyled(
                    "p", 64,
                    [](int i) {
                      return std::string("margin:0;font:") + (i % 2 ? "italic " : "") +
                             std::to_string(100 * (1 + i % 9)) + " " + std::to_string(10 + i) + "px serif";
                    },
                    Repeated(scripts, 10)))},
      {"65,536 characters of letters with marks, one word", Page("", Repeated(Stacked(kAcute), 2114))},
      {"the same as 2,114 words", Page("", Repeated(Stacked(kAcute) + " ", 2114))},
      {"20,000 CJK ideographs piled at 64 px",
       Page("", "<p style='font-size:64px;line-height:0;margin:0;width:700px'>" + ideographs + "</p>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PaintedPage painted = PaintBounded(
        c.page, [](QtView&) { return std::vector<QPoint>{}; },
        [](QtView& laid) { return std::to_string(laid.container.fonts()); });
    EXPECT_EQ(painted.notes.find("refused"), std::string::npos) << "a page the engine accepts";
    ExpectWithinThePaintingBounds(painted);
    EXPECT_LE(std::atoi(painted.notes.c_str()), int(htmlpaint::kMaxFonts)) << "fonts";
  }
}

// A child with an offscreen Qt application running `work` within the bounds of these tests.
std::string InQtChild(const std::function<std::string()>& work) {
  const auto run = RunBounded(
      [&] {
        ChildQtApplication qt;
        return work();
      },
      kMemory, 60s);
  EXPECT_TRUE(run.Returned()) << run.Describe();
  return run.output;
}

// A page's fonts: one for each distinct face list (its first kHTMLayoutMaxFontFamilies names),
// size, weight, style and decoration, up to htmlpaint::kMaxFonts; past them litehtml is handed the
// nearest font made, with its metrics, and the fonts go with the last of litehtml's handles.
TEST(HostileText, FontsPastTheBoundAreTheNearestMade) {
  const std::string out = InQtChild([] {
    HTMLayoutQtContainer container;
    std::string names, other_tail;
    for (size_t i = 0; i < 200; ++i) names += (i ? ",f" : "f") + std::to_string(i);
    std::vector<litehtml::uint_ptr> handles;
    litehtml::font_metrics fm{}, at64{};
    std::string out;
    // 100 sizes of the same list: the first kMaxFonts made.
    for (int size = 1; size <= 100; ++size) {
      handles.push_back(container.create_font(names.c_str(), size, 400, litehtml::fontStyleNormal, 0, &fm));
      if (size == int(htmlpaint::kMaxFonts)) at64 = fm;
    }
    out += std::to_string(container.fonts()) + " ";
    // The 100 px font is the 64 px one.
    out += std::to_string(handles[99] == handles[63] && fm.height == at64.height) + " ";
    // Lists that differ past their first names are one list.
    std::string differs = names.substr(0, names.find(",f8,")) + ",other";
    out += std::to_string(container.create_font(differs.c_str(), 10, 400, litehtml::fontStyleNormal, 0,
                                                nullptr) == handles[9]) +
           " ";
    container.delete_font(handles[9]);
    for (litehtml::uint_ptr handle : handles) container.delete_font(handle);
    out += std::to_string(container.fonts());
    return out;
  });
  EXPECT_EQ(out, std::to_string(htmlpaint::kMaxFonts) + " 1 1 0")
      << "fonts made; the nearest for a size past them; a list cut; none left once litehtml let all go";
}

// Past a budget the container's answers are cheap and sound, and the log says so once however many
// times the page is laid out and painted: a layout of 64 fonts each with 500 distinct CJK words
// goes past the layout's (the rest of the fonts are the nearest made, the rest of the widths from
// their average advance), and 2,000 letters with 30 overlays at 4,096 px piled in the window past
// the paint's. The page still shows as far as each budget went (its lines laid out, the first of
// its words drawn), and all is done in time: painted, hovered and clicked (its states change, so it
// is built and laid out anew) and painted again.
TEST(HostileText, PastABudgetAnswersAreCheapAndTheLogSaysSoOnce) {
  std::string words;
  for (int i = 0; i < 500; ++i) words += QString(QChar(0x4e00 + i)).toStdString() + " ";
  const struct {
    const char* name;
    std::string page;
    const char* said;
    std::function<bool(QtView&)> shown;
  } cases[] = {
      {"the layout's budget",
       Page("",
            EachStyled(
                "p", 64, [](int i) { return "margin:0;font-size:" + std::to_string(10 + i) + "px"; }, words)),
       "layout went past its budget",
       [](QtView& laid) {
         return laid.container.layout_work().cheap > 0 && laid.renderer.layout(laid.view) > kWindowHeight;
       }},
      {"the paint's budget",
       Page("", "<p style='font-size:4096px;margin:-500px 0 0 0;line-height:0'>" +
                    Repeated(Stacked(kOverlay) + " ", 2000) + "</p>"),
       "painting went past its bounds",
       [](QtView& laid) {
         const HTMLayoutQtContainer::PaintWork& work = laid.container.paint_work();
         return work.skipped > 0 && work.text > 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The quickest of up to three tries, each in a view of its own, when one is over the bound.
    const std::string out = InQtChild([&] {
      std::string quickest;
      double least = 0;
      for (int attempt = 0; attempt < 3 && (attempt == 0 || least >= 1.0 * plat::test::kSanitizerSlowdown);
           ++attempt) {
        plat::test::LogCapture log;
        QImage surface(kWindowWidth, kWindowHeight, QImage::Format_RGB32);
        QtView laid;
        laid.container.set_size(kWindowWidth, kWindowHeight);
        auto paint = [&] {
          QPainter painter(&surface);
          laid.renderer.draw(laid.view, reinterpret_cast<litehtml::uint_ptr>(&painter),
                             HL_RECT{0, 0, kWindowWidth, kWindowHeight});
        };
        bool shown = false;
        const double seconds = plat::test::ProcessCpuSeconds([&] {
          laid.load(c.page);
          paint();
          shown = c.shown(laid);
          const HL_POINT middle{kWindowWidth / 2, kWindowHeight / 2};
          HTMLayoutMouseInput(laid.view, MOUSE_MOVE, middle, 0, 0);
          HTMLayoutMouseInput(laid.view, MOUSE_DOWN, middle, MAIN_MOUSE_BUTTON, 0);
          HTMLayoutMouseInput(laid.view, MOUSE_UP, middle, MAIN_MOUSE_BUTTON, 0);
          HTMLayoutDoPostedEvents(laid.view);
          paint();
        });
        if (attempt > 0 && seconds >= least) continue;
        least = seconds;
        size_t said = 0;
        for (const std::string& line : log.Lines("htmlayout: "))
          said += line.find(c.said) != std::string::npos;
        quickest = std::to_string(said) + " " + std::to_string(shown) + " " +
                   std::to_string(seconds < 1.0 * plat::test::kSanitizerSlowdown) + " " +
                   plat::FormatDoubleC(seconds) + " " + std::to_string(laid.renderer.rebuilds());
      }
      return quickest;
    });
    EXPECT_EQ(out.substr(0, 5), "1 1 1") << "said once; shown as far as the budget went; in time: " << out;
  }
}

// The control center's own pages are painted as they are written: their work stays far within the
// first bound of a paint, so none of their drawings is made plain or left out, and the bounds above
// change no pixel of theirs; their text, drawn for the first time, within a quarter of its budget;
// their layout within a quarter of the container's budget, none of its answers cheap, and their
// fonts a fraction of those a page may have. What each spends is recorded with the test's result.
TEST(ShippedPagesPainted, AsTheyAreWritten) {
  const auto pages = plat::test::FilesEndingIn(CENTER_PAGES_DIR, ".html");
  for (const auto& [name, html] : pages) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(html.empty());
    const PaintedPage painted = PaintBounded(
        html, [](QtView&) { return std::vector<QPoint>{}; },
        [](QtView& laid) {
          const HTMLayoutQtContainer::PaintWork& work = laid.container.paint_work();
          const HTMLayoutQtContainer::LayoutWork& layout = laid.container.layout_work();
          return plat::FormatDoubleC(work.windows) + " " + std::to_string(work.plain) + " " +
                 std::to_string(work.skipped) + " " + plat::FormatDoubleC(work.text) + " " +
                 plat::FormatDoubleC(layout.microseconds) + " " + std::to_string(layout.cheap) + " " +
                 std::to_string(laid.container.fonts());
        });
    double windows = -1, text = -1, layout = -1;
    int plain = -1, skipped = -1, cheap = -1, fonts = -1;
    const plat::ScopedThreadLocale numbers("C");  // the notes' numbers have a point whatever the locale
    ASSERT_EQ(std::sscanf(painted.notes.c_str(), "%lf %d %d %lf %lf %d %d", &windows, &plain, &skipped, &text,
                          &layout, &cheap, &fonts),
              7)
        << painted.notes;
    RecordProperty(name + " spent", painted.notes);
    EXPECT_GT(windows, 0) << "the page's drawings counted";
    EXPECT_LT(windows, htmlpaint::kFullPaintWindows / 4)
        << "windows' worth of work, far within the first bound";
    EXPECT_EQ(plain, 0) << "drawings made plain";
    EXPECT_EQ(skipped, 0) << "drawings left out";
    EXPECT_LT(text, htmlpaint::kTextPaintWindows / 4) << "windows' worth of text";
    EXPECT_GT(layout, 0) << "the layout's work counted";
    EXPECT_LT(layout, htmlpaint::kLayoutBudgetMicroseconds / 4) << "microseconds of the layout's work";
    EXPECT_EQ(cheap, 0) << "answers made cheap";
    EXPECT_LE(fonts, int(htmlpaint::kMaxFonts / 4)) << "fonts";
  }
  EXPECT_FALSE(pages.empty()) << "no page in " << CENTER_PAGES_DIR;
}

// A paint device of the test's own that counts what a painter hands its engine: how often the
// clip changes and how many shapes and texts are drawn (Qt's raster engine, which the window
// paints with, applies clips without telling).
class ClipCountingEngine : public QPaintEngine {
 public:
  ClipCountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & (QPaintEngine::DirtyClipPath | QPaintEngine::DirtyClipRegion)) ++clips;
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++drawings; }
  void drawPath(const QPainterPath&) override { ++drawings; }
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++drawings; }
  void drawTextItem(const QPointF&, const QTextItem&) override { ++drawings; }
  Type type() const override { return QPaintEngine::User; }
  int clips = 0, drawings = 0;
};

class ClipCountingDevice : public QPaintDevice {
 public:
  QPaintEngine* paintEngine() const override { return &engine; }
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return kWindowWidth;
      case PdmHeight:
        return kWindowHeight;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
      default:
        return 0;
    }
  }
  mutable ClipCountingEngine engine;
};

// Words in three nested rounded boxes whose overflow is hidden: each clip litehtml sets is set on
// the painter once, at the first drawing under it, and not again for each word drawn, so 600 words
// change the clip as often as one.
TEST(HostilePainting, EachClipIsSetOnceForAllTheDrawingUnderIt) {
  const auto run = RunBounded(
      [&] {
        ChildQtApplication qt;
        std::string out;
        for (int count : {1, 600}) {
          std::string words;
          for (int i = 0; i < count; ++i) words += "<span>w" + std::to_string(i % 10) + "</span> ";
          QtView laid;
          laid.container.set_size(kWindowWidth, kWindowHeight);
          laid.load(
              "<html><head><style>.c { overflow: hidden; border-radius: 12px; padding: 4px; "
              "background: #eef }</style></head><body><div class=c><div class=c><div class=c>" +
              words + "</div></div></div></body></html>");
          laid.renderer.layout(laid.view);
          ClipCountingDevice device;
          {
            QPainter painter(&device);
            laid.renderer.draw(laid.view, reinterpret_cast<litehtml::uint_ptr>(&painter),
                               HL_RECT{0, 0, kWindowWidth, kWindowHeight});
          }
          out += std::to_string(device.engine.clips) + " " + std::to_string(device.engine.drawings) + " ";
        }
        return out;
      },
      kMemory, 60s);
  ASSERT_TRUE(run.Returned()) << run.Describe();
  int one_clips = 0, one_drawings = 0, clips = 0, drawings = 0;
  ASSERT_EQ(std::sscanf(run.output.c_str(), "%d %d %d %d", &one_clips, &one_drawings, &clips, &drawings), 4)
      << run.output;
  EXPECT_GE(drawings, one_drawings + 599) << "each word drawn";
  EXPECT_GT(one_clips, 0) << "the boxes clip what they hold";
  EXPECT_EQ(clips, one_clips) << "changes of the clip for " << drawings << " drawings, and for "
                              << one_drawings << " with one word";
}

// The pages of the engine's fuzz corpus that came nearest the second: text that litehtml makes a
// word of each character of (each blank is one, each CJK ideograph too) inside eight nested
// tables, HTML or CSS, and a CSS table round 32,000 words, or 500 floats after a line of 20,000.
// Each is taken and used as the window uses a page: laid out and painted with Qt, hovered and
// clicked in its middle (with a rule on the pointer's states put before it, so that it is laid out
// anew) and painted again, in half the bound, so that the bound holds on a busy machine too. The
// layout counts the work of nested tables through the tables inside that it lays out as blocks, and
// the container measures a word it has measured already at once.
TEST(HostileLayoutPaths, TheCorpusPagesNearestTheBoundAreUsedInHalfOfIt) {
  const char* const pages[] = {
      "shape-tabs-in-8-tables.html",
      "shape-newlines-in-8-tables.html",
      "shape-cjk-in-8-tables.html",
      "shape-newlines-in-8-css-tables.html",
      "slow-under-asan-8-nested-css-tables-544a085be616",
      "shape-32000-words-in-a-css-table.html",
      "shape-500-floats-after-a-line-of-20000-words.html",
  };
  constexpr double kShare = 0.5;
  for (const char* name : pages) {
    SCOPED_TRACE(name);
    std::ifstream file(std::string(LECTAVO_HTMLAYOUT_CORPUS) + "/" + name, std::ios::binary);
    const std::string html{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_GT(html.size(), size_t{4000}) << "the corpus page is read";
    const auto run = RunBounded(
        [&] {
          ChildQtApplication qt;
          QImage surface(kWindowWidth, kWindowHeight, QImage::Format_RGB32);
          auto paint = [&surface](QtView& laid) {
            laid.renderer.layout(laid.view);
            QPainter painter(&surface);
            laid.renderer.draw(laid.view, reinterpret_cast<litehtml::uint_ptr>(&painter),
                               HL_RECT{0, 0, kWindowWidth, kWindowHeight});
          };
          // A rule that selects by the pointer's states, so that the mouse changes what litehtml
          // reads and the page is laid out anew.
          auto use = [&](QtView& laid, const std::string& page) {
            laid.container.set_size(kWindowWidth, kWindowHeight);
            const bool taken = laid.load("<style>:hover, :active { color: inherit }</style>" + page);
            paint(laid);
            const unsigned before = laid.renderer.rebuilds();
            const HL_POINT middle{kWindowWidth / 2, kWindowHeight / 2};
            HTMLayoutMouseInput(laid.view, MOUSE_MOVE, middle, 0, 0);
            HTMLayoutMouseInput(laid.view, MOUSE_DOWN, middle, MAIN_MOUSE_BUTTON, 0);
            HTMLayoutMouseInput(laid.view, MOUSE_UP, middle, MAIN_MOUSE_BUTTON, 0);
            HTMLayoutDoPostedEvents(laid.view);
            paint(laid);
            return std::to_string(taken) + " " + std::to_string(laid.renderer.rebuilds() > before);
          };
          {
            QtView warm;
            use(warm, "<html><body><p>warm <b>up</b></p></body></html>");
          }
          double quickest = 0;
          std::string out;
          for (int attempt = 0; attempt < 3; ++attempt) {
            QtView laid;
            const double seconds = plat::test::ProcessCpuSeconds([&] { out = use(laid, html); });
            quickest = attempt == 0 ? seconds : std::min(quickest, seconds);
            if (quickest < kShare * plat::test::kSanitizerSlowdown) break;
          }
          return out + " " + plat::FormatDoubleC(quickest);
        },
        kMemory, 120s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    // Taken, and laid out anew for the states the mouse gave it.
    EXPECT_EQ(run.output.substr(0, 4), "1 1 ") << run.output;
    EXPECT_LT(plat::ParseDoubleC(run.output.substr(4)), kShare * plat::test::kSanitizerSlowdown)
        << "processor time";
  }
}

}  // namespace
