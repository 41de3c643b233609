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
#include <limits>
#include <map>
#include <memory>
#include <sstream>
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
// The second of processor time a page may take, a backstop of the engine's and the container's
// own bounds held in the plain build only: a sanitizer's build runs our code several times slower
// and Qt no slower, so there a run is measured once and held to nothing.
constexpr double kSecond = plat::test::kTimesHeld ? 1.0 : std::numeric_limits<double>::infinity();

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
// the container's count of the paint's work (in windows' worth, and of its text), and the colours
// read at the points asked for.
struct PaintedPage {
  double seconds = 0;
  double grown_mib = 0;
  double windows = -1, text = -1;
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
          if (attempt > 0 && quickest >= kSecond) continue;
          out = " " + plat::FormatDoubleC(laid.container.paint_work().windows) + " " +
                plat::FormatDoubleC(laid.container.paint_work().text) + " |";
          for (const QPoint& at : points(laid))
            out += " " + (surface.rect().contains(at) ? surface.pixelColor(at).name().toStdString()
                                                      : std::string("outside"));
          out += " |" + (notes ? notes(laid) : std::string()) + (loaded ? "" : " (the page was refused)");
          if (quickest < kSecond) break;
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
  size_t at = 0;
  for (double* figure : {&page.seconds, &page.grown_mib, &page.windows, &page.text}) {
    size_t used = 0;
    *figure = plat::ParseDoubleC(std::string_view(run.output).substr(at), &used);
    at += used;
  }
  page.colours = run.output.substr(bar + 3, second - bar - 3);
  page.notes = run.output.substr(second + 2);
  return page;
}

// The page's bounds: the container's count of its paint within the paint's bounds, and its text
// within its own, in every build; a second of processor time and 256 MiB in the plain build, whose
// peak is not raised by a quarantine.
void ExpectWithinThePaintingBounds(const PaintedPage& page) {
  EXPECT_GE(page.windows, 0) << "the paint's work counted";
  // Past the last bound nothing more is drawn: what is counted after it is the calls that drew
  // nothing and the drawing that crossed it.
  EXPECT_LT(page.windows, 2 * htmlpaint::kAllPaintWindows) << "windows' worth painted";
  EXPECT_LE(page.text, htmlpaint::kTextPaintWindows) << "windows' worth of text";
  plat::test::ExpectSecondsBackstop(page.seconds, 1.0, "the page's painting");
  if (plat::test::kTimesHeld) {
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

// Twelve languages named in their own scripts, each a script Qt shapes only with a font's OpenType
// tables of it, of which the test machine has none: Hindi, Bengali, Tamil, Telugu, Kannada,
// Punjabi, Gujarati, Odia, Malayalam, Sinhala, Khmer and Dhivehi.
const std::vector<std::string>& LanguagesShapedByTables() {
  static const std::vector<std::string> kNames = {
      "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80",
      "\xE0\xA6\xAC\xE0\xA6\xBE\xE0\xA6\x82\xE0\xA6\xB2\xE0\xA6\xBE",
      "\xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF\xE0\xAE\xB4\xE0\xAF\x8D",
      "\xE0\xB0\xA4\xE0\xB1\x86\xE0\xB0\xB2\xE0\xB1\x81\xE0\xB0\x97\xE0\xB1\x81",
      "\xE0\xB2\x95\xE0\xB2\xA8\xE0\xB3\x8D\xE0\xB2\xA8\xE0\xB2\xA1",
      "\xE0\xA8\xAA\xE0\xA9\xB0\xE0\xA8\x9C\xE0\xA8\xBE\xE0\xA8\xAC\xE0\xA9\x80",
      "\xE0\xAA\x97\xE0\xAB\x81\xE0\xAA\x9C\xE0\xAA\xB0\xE0\xAA\xBE\xE0\xAA\xA4\xE0\xAB\x80",
      "\xE0\xAC\x93\xE0\xAC\xA1\xE0\xAC\xBC\xE0\xAC\xBF\xE0\xAC\x86",
      "\xE0\xB4\xAE\xE0\xB4\xB2\xE0\xB4\xAF\xE0\xB4\xBE\xE0\xB4\xB3\xE0\xB4\x82",
      "\xE0\xB7\x83\xE0\xB7\x92\xE0\xB6\x82\xE0\xB7\x84\xE0\xB6\xBD",
      "\xE1\x9E\x81\xE1\x9F\x92\xE1\x9E\x98\xE1\x9F\x82\xE1\x9E\x9A",
      "\xDE\x8B\xDE\xA8\xDE\x88\xDE\xAC\xDE\x80\xDE\xA8",
  };
  return kNames;
}

// The texts, each followed by a blank.
std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += text + " ";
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
  // Paragraphs in 64 fonts: sizes, weights and slants.
  const auto sixty_four_fonts = [](int i) {
    return std::string("margin:0;font:") + (i % 2 ? "italic " : "") + std::to_string(100 * (1 + i % 9)) +
           " " + std::to_string(10 + i) + "px serif";
  };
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
       Page("", EachStyled("p", 64, sixty_four_fonts, Repeated(scripts, 10)))},
      {"twelve languages each in a script no installed font shapes, 10 times in 64 fonts",
       Page("", EachStyled("p", 64, sixty_four_fonts, Repeated(Joined(LanguagesShapedByTables()), 10)))},
      {"65,536 characters of letters with marks, one word", Page("", Repeated(Stacked(kAcute), 2114))},
      {"the same as 2,114 words", Page("", Repeated(Stacked(kAcute) + " ", 2114))},
      {"20,000 CJK ideographs piled at 64 px",
       Page("", "<p style='font-size:64px;line-height:0;margin:0;width:700px'>" + ideographs + "</p>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PaintedPage painted = PaintBounded(
        c.page, [](QtView&) { return std::vector<QPoint>{}; },
        [](QtView& laid) {
          return std::to_string(laid.container.fonts()) + " " +
                 std::to_string(laid.container.layout_work().searches);
        });
    EXPECT_EQ(painted.notes.find("refused"), std::string::npos) << "a page the engine accepts";
    ExpectWithinThePaintingBounds(painted);
    int fonts = -1, searches = -1;
    ASSERT_EQ(std::sscanf(painted.notes.c_str(), "%d %d", &fonts, &searches), 2) << painted.notes;
    EXPECT_LE(fonts, int(htmlpaint::kMaxFonts)) << "fonts";
    EXPECT_LE(searches, int(htmlpaint::kFallbackSearches)) << "searches through every font";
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
    // A name in quotes is one name whatever commas it holds, as the copy counts them: lists that
    // differ in their fifth such name are two fonts.
    std::string quoted, fifth;
    for (int i = 0; i < 8; ++i) {
      quoted += std::string(i ? "," : "") + "\"q," + std::to_string(i) + "\"";
      fifth += std::string(i ? "," : "") + "\"q," + std::to_string(i == 4 ? 99 : i) + "\"";
    }
    const litehtml::uint_ptr a =
        container.create_font(quoted.c_str(), 10, 400, litehtml::fontStyleNormal, 0, nullptr);
    const litehtml::uint_ptr b =
        container.create_font(fifth.c_str(), 10, 400, litehtml::fontStyleNormal, 0, nullptr);
    out += std::to_string(a != b) + " ";
    container.delete_font(a);
    container.delete_font(b);
    out += std::to_string(container.fonts());
    return out;
  });
  EXPECT_EQ(out, std::to_string(htmlpaint::kMaxFonts) + " 1 1 1 0")
      << "fonts made; the nearest for a size past them; a list cut; names in quotes one each; none left "
         "once litehtml let all go";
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
      for (int attempt = 0; attempt < 3 && (attempt == 0 || least >= kSecond); ++attempt) {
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
                   std::to_string(seconds < kSecond) + " " + plat::FormatDoubleC(seconds) + " " +
                   std::to_string(laid.renderer.rebuilds());
      }
      return quickest;
    });
    EXPECT_EQ(out.substr(0, 5), "1 1 1") << "said once; shown as far as the budget went; in time: " << out;
  }
}

// The control center's own pages are painted as they are written: their work stays far within the
// first bound of a paint, so none of their drawings is made plain or left out, and the bounds above
// change no pixel of theirs; their text, drawn for the first time, within a quarter of its budget;
// their layout within a quarter of the container's budget, none of its answers cheap, their
// fonts a fraction of those a page may have, and the engine's own loops, loading, laying out and
// painting them all, a hundredth of one event's budget. What each spends is recorded with the
// test's result.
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
          // In the C locale, which the child's Qt application left for the environment's.
          return plat::FormatDoubleC(work.windows) + " " + std::to_string(work.plain) + " " +
                 std::to_string(work.skipped) + " " + plat::FormatDoubleC(work.text) + " " +
                 plat::FormatDoubleC(layout.microseconds) + " " + std::to_string(layout.cheap) + " " +
                 std::to_string(laid.container.fonts()) + " " + plat::FormatDoubleC(layout.measured) + " " +
                 std::to_string(HTMLayoutEngineSteps(laid.view));
        });
    double windows = -1, text = -1, layout = -1, measured = 0;
    int plain = -1, skipped = -1, cheap = -1, fonts = -1;
    unsigned long long steps = 0;
    const plat::ScopedThreadLocale numbers("C");  // the notes' numbers have a point whatever the locale
    ASSERT_EQ(std::sscanf(painted.notes.c_str(), "%lf %d %d %lf %lf %d %d %lf %llu", &windows, &plain,
                          &skipped, &text, &layout, &cheap, &fonts, &measured, &steps),
              9)
        << painted.notes;
    RecordProperty(name + " spent", painted.notes);
    EXPECT_GT(windows, 0) << "the page's drawings counted";
    EXPECT_LT(windows, htmlpaint::kFullPaintWindows / 4)
        << "windows' worth of work, far within the first bound";
    EXPECT_EQ(plain, 0) << "drawings made plain";
    EXPECT_EQ(skipped, 0) << "drawings left out";
    EXPECT_LT(text, htmlpaint::kTextPaintWindows / 4) << "windows' worth of text";
    EXPECT_GT(layout, 0) << "the layout's work counted";
    // The meter's count, in every build; with what it measured of Qt's searches for fallback
    // fonts (the machine's time, which a sanitizer's build multiplies) in the plain build.
    EXPECT_LT(layout - measured, htmlpaint::kLayoutBudgetMicroseconds / 4)
        << "microseconds the meter counted";
    plat::test::ExpectSecondsBackstop(layout / 1e6, htmlpaint::kLayoutBudgetMicroseconds / 4 / 1e6,
                                      "the layout's work with what it measured");
    EXPECT_EQ(cheap, 0) << "answers made cheap";
    EXPECT_LE(fonts, int(htmlpaint::kMaxFonts / 4)) << "fonts";
    EXPECT_LT(steps, kHTMLayoutMaxEventSteps / 100)
        << "steps of the engine's loops, loaded, laid out and painted";
  }
  EXPECT_FALSE(pages.empty()) << "no page in " << CENTER_PAGES_DIR;
}

// Ordinary pages in many scripts, fonts and sizes are drawn as they are without the budgets of
// layout and paint: a paragraph naming twelve languages in their own scripts, the same in headings,
// bold, italic and small print from 10 to 32 px, a table of languages in serif and monospace, a
// picker of twelve languages each named in a script Qt shapes only with a font's tables of it, and
// five of those in a heading and a paragraph. Some of their scripts have no installed font (with
// the test machine's fonts: Devanagari, Thai, Tamil, Bengali, Khmer, Hangul ...), and none has the
// tables of those Qt would look through every font for, with each font: their runs are drawn with
// Qt's boxes at once. Each page is laid out and painted with the meter, once as loaded and once
// loaded again (built anew, with its fonts made again and its texts' widths known), and then in a
// view without it, in the same child; the pixels are the same, the log has no line of a budget, no answer was
// cheap and nothing was drawn plainly or left out.
TEST(MultilingualPagesPainted, AsTheyAreWithoutTheMeter) {
#ifdef LECTAVO_TEST_SANITIZED
  // The meter charges what the work took on this machine, and a sanitizer's build takes several
  // times over what the product takes: there a search for a fallback font alone can use the
  // budget. Ordinary pages are held to being drawn whole in the plain build, under C and Polish.
  GTEST_SKIP() << "the meter's charges are the plain build's";
#endif
  const std::string languages =
      "<p>Lectavo reads aloud in many languages: English, polski (Polish), Deutsch, fran\xC3\xA7"
      "ais, "
      "\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9 (Russian), "
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC (Greek), "
      "\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA (Hebrew), "
      "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9 (Arabic), "
      "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 (Hindi), "
      "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2 (Thai), "
      "\xE4\xB8\xAD\xE6\x96\x87 (Chinese), "
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E (Japanese), "
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 (Korean) and "
      "\xE1\x83\xA5\xE1\x83\x90\xE1\x83\xA0\xE1\x83\x97\xE1\x83\xA3\xE1\x83\x9A\xE1\x83\x98 (Georgian). "
      "Each voice speaks the words of its own language and spells the others.</p>";
  const std::string hindi = "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80";
  const std::string thai = "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2";
  const std::string tamil = "\xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF\xE0\xAE\xB4\xE0\xAF\x8D";
  const std::string bengali = "\xE0\xA6\xAC\xE0\xA6\xBE\xE0\xA6\x82\xE0\xA6\xB2\xE0\xA6\xBE";
  const std::string khmer = "\xE1\x9E\x81\xE1\x9F\x92\xE1\x9E\x98\xE1\x9F\x82\xE1\x9E\x9A";
  const std::string greek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC";
  const std::string russian = "\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9";
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";
  std::string picker;
  for (const std::string& name : LanguagesShapedByTables()) picker += "<li><a href='#'>" + name + "</a></li>";
  std::string five;
  for (int i = 0; i < 5; ++i) five += (i ? " \xC2\xB7 " : "") + LanguagesShapedByTables()[i];
  const struct {
    const char* name;
    std::string page;
  } pages[] = {
      {"a paragraph naming twelve languages", "<html><body>" + languages + "</body></html>"},
      {"headings, bold, italic and small print from 10 to 32 px",
       "<html><head><style>h1{font-size:32px} h2{font-size:20px} small{font-size:10px}</style></head><body>"
       "<h1>Languages \xC2\xB7 J\xC4\x99zyki \xC2\xB7 " +
           russian + " \xC2\xB7 " + greek + "</h1><h2>" + hindi + " \xC2\xB7 " + thai + " \xC2\xB7 " +
           chinese + "</h2>" + languages + "<p style='font-size:16px'><b>" + greek + "</b>, <i>" + russian +
           "</i>, " + tamil + ", " + bengali + ", " + khmer + "</p><p><small>" + hindi + " " + chinese +
           " (small print)</small></p></body></html>"},
      {"a table of languages in serif and monospace",
       "<html><head><style>td{padding:2px 8px} .n{font-family:serif;font-size:18px} "
       ".c{font-family:monospace}</style></head><body><table>"
       "<tr><td class=c>hi</td><td class=n>" +
           hindi + "</td><td>Hindi</td></tr><tr><td class=c>th</td><td class=n>" + thai +
           "</td><td>Thai</td></tr><tr><td class=c>el</td><td class=n>" + greek +
           "</td><td>Greek</td></tr><tr><td class=c>ru</td><td class=n>" + russian +
           "</td><td>Russian</td></tr><tr><td class=c>zh</td><td class=n>" + chinese +
           "</td><td>Chinese</td></tr></table></body></html>"},
      {"a picker of twelve languages, each named in its own script, in one font",
       "<html><head><style>ul{list-style:none;margin:0;padding:0} li{display:inline-block;margin:4px 8px}"
       "</style></head><body><p>Choose the language of the voice:</p><ul>" +
           picker + "</ul></body></html>"},
      {"five such scripts in one heading and one paragraph",
       "<html><body><h1>" + five + "</h1><p>The voices of " + five +
           " read the words of their languages.</p>" + "</body></html>"},
  };
  for (const auto& c : pages) {
    SCOPED_TRACE(c.name);
    const auto run = RunBounded(
        [&] {
          ChildQtApplication qt;
          plat::test::LogCapture log;
          // `loads` times: a page loaded again is built anew, with its fonts made again.
          auto draw = [&](bool metered, int loads, std::string& notes) {
            QImage surface(kWindowWidth, kWindowHeight, QImage::Format_RGB32);
            surface.fill(Qt::white);
            QtView laid;
            laid.container.set_metered(metered);
            laid.container.set_size(kWindowWidth, kWindowHeight);
            for (int load = 0; load < loads; ++load) {
              laid.load(c.page);
              laid.renderer.layout(laid.view);
            }
            {
              QPainter painter(&surface);
              laid.renderer.draw(laid.view, reinterpret_cast<litehtml::uint_ptr>(&painter),
                                 HL_RECT{0, 0, kWindowWidth, kWindowHeight});
            }
            const HTMLayoutQtContainer::LayoutWork& layout = laid.container.layout_work();
            const HTMLayoutQtContainer::PaintWork& paint = laid.container.paint_work();
            notes = std::to_string(layout.cheap) + " " + std::to_string(paint.plain) + " " +
                    std::to_string(paint.skipped) + " " + std::to_string(layout.searches) + " " +
                    plat::FormatDoubleC(layout.microseconds);
            return surface;
          };
          std::string metered_notes, reloaded_notes, unmetered_notes;
          const QImage metered = draw(true, 1, metered_notes);
          const QImage reloaded = draw(true, 2, reloaded_notes);
          const QImage unmetered = draw(false, 1, unmetered_notes);
          int differ = 0, inked = 0;
          for (int y = 0; y < kWindowHeight; ++y)
            for (int x = 0; x < kWindowWidth; ++x) {
              differ += metered.pixel(x, y) != unmetered.pixel(x, y);
              differ += reloaded.pixel(x, y) != unmetered.pixel(x, y);
              inked += unmetered.pixel(x, y) != QColor(Qt::white).rgb();
            }
          size_t said = 0;
          for (const std::string& line : log.Lines("htmlayout: "))
            said += line.find("past its") != std::string::npos;
          return std::to_string(differ) + " " + std::to_string(said) + " " + metered_notes + " | " +
                 std::to_string(inked) + " " + unmetered_notes;
        },
        kMemory, 60s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    int differ = -1, said = -1, cheap = -1, plain = -1, skipped = -1, searches = -1, inked = -1;
    const plat::ScopedThreadLocale numbers("C");  // the notes' numbers have a point whatever the locale
    ASSERT_EQ(std::sscanf(run.output.c_str(), "%d %d %d %d %d %d %*f | %d", &differ, &said, &cheap, &plain,
                          &skipped, &searches, &inked),
              7)
        << run.output;
    RecordProperty(std::string(c.name) + " spent", run.output);
    EXPECT_EQ(differ, 0) << "pixels that differ from the page drawn without the meter: " << run.output;
    EXPECT_EQ(said, 0) << "lines of the log saying the page went past a budget";
    EXPECT_EQ(cheap, 0) << "answers of the layout made cheap";
    EXPECT_EQ(plain + skipped, 0) << "drawings made plain or left out";
    EXPECT_LE(searches, int(htmlpaint::kFallbackSearches)) << "searches for fonts of scripts none has";
    EXPECT_GT(inked, 1000) << "pixels of text drawn";
  }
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
// anew) and painted again. The layout counts the work of nested tables through the tables inside
// that it lays out as blocks, and the container measures a word it has measured already at once.
//
// What the engine counts of each holds to half of its bounds: the layout work the copy counted
// (kHTMLayoutMaxTableWork's measure) and the meter's microseconds of each layout, with no answer
// made cheap. Processor time, which other processes sharing the cores raise for every run alike,
// is held to the bound itself, the quickest of up to five runs: the pages take about half of it
// on an idle machine, and a layout that counts too little of what litehtml does still breaks it.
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
          // The most the meter spent on one layout, and the answers it made cheap.
          double most_microseconds = 0;
          int cheap = 0;
          size_t most_table_work = 0;
          auto paint = [&](QtView& laid) {
            laid.renderer.layout(laid.view);
            most_microseconds = std::max(most_microseconds, laid.container.layout_work().microseconds);
            cheap += laid.container.layout_work().cheap;
            most_table_work = std::max(most_table_work, laid.renderer.table_work());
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
          most_microseconds = 0;
          cheap = 0;
          most_table_work = 0;
          double quickest = 0;
          std::string out;
          for (int attempt = 0; attempt < 5; ++attempt) {
            QtView laid;
            const double seconds = plat::test::ProcessCpuSeconds([&] { out = use(laid, html); });
            quickest = attempt == 0 ? seconds : std::min(quickest, seconds);
            if (quickest < kShare * kSecond) break;
          }
          return out + " " + plat::FormatDoubleC(quickest) + " " + plat::FormatDoubleC(most_microseconds) +
                 " " + std::to_string(cheap) + " " + std::to_string(most_table_work);
        },
        kMemory, 240s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    // Taken, and laid out anew for the states the mouse gave it.
    EXPECT_EQ(run.output.substr(0, 4), "1 1 ") << run.output;
    std::istringstream figures(run.output.substr(4));
    std::string seconds_text, microseconds_text;
    int cheap = -1;
    unsigned long long table_work = 0;
    ASSERT_TRUE(figures >> seconds_text >> microseconds_text >> cheap >> table_work) << run.output;
    const double seconds = plat::ParseDoubleC(seconds_text),
                 microseconds = plat::ParseDoubleC(microseconds_text);
    EXPECT_LE(double(table_work), double(kHTMLayoutMaxTableWork)) << "layout work the copy counted";
    EXPECT_LE(microseconds, kShare * htmlpaint::kLayoutBudgetMicroseconds) << "the meter's count of a layout";
    EXPECT_EQ(cheap, 0) << "answers the meter made cheap";
    EXPECT_LT(seconds, kSecond) << "processor time, the quickest run";
  }
}

// --- What each event costs against the size of the page ---

// A page used as the window uses it: laid out and painted by the Qt container at the window's
// size, and pointed at, pressed, typed into and scrolled through the engine's input.
struct UsedPage {
  // The page loaded, and painted unless `painted` is false.
  explicit UsedPage(const std::string& html, bool painted = true) {
    laid.container.set_size(kWindowWidth, kWindowHeight);
    loaded = laid.load(html);
    if (painted) paint();
  }
  // Laid out and painted as the window paints (paced when the renderer is).
  void paint() {
    laid.renderer.paint_layout(laid.view);
    QPainter painter(&surface);
    laid.renderer.draw(laid.view, reinterpret_cast<litehtml::uint_ptr>(&painter),
                       HL_RECT{0, 0, kWindowWidth, kWindowHeight});
  }
  // The elements `css` selects, in document order.
  std::vector<HELEMENT> all(const char* css) {
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(laid.view, &root);
    std::vector<HELEMENT> found;
    HTMLayoutSelectElements(
        root, css,
        [](HELEMENT he, void* p) {
          static_cast<std::vector<HELEMENT>*>(p)->push_back(he);
          return 0;
        },
        &found);
    return found;
  }
  HELEMENT first(const char* css) {
    const std::vector<HELEMENT> found = all(css);
    return found.empty() ? nullptr : found.front();
  }
  // The middle of an element's content box, where the window shows it.
  HL_POINT middle(HELEMENT he) {
    HL_RECT r{};
    HTMLayoutGetElementLocation(he, &r, ROOT_RELATIVE | CONTENT_BOX);
    return HL_POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2 - laid.renderer.scroll_top()};
  }
  void move(HL_POINT at) {
    HTMLayoutMouseInput(laid.view, MOUSE_MOVE, at, 0, 0);
    HTMLayoutDoPostedEvents(laid.view);
  }
  void press(HL_POINT at) {
    HTMLayoutMouseInput(laid.view, MOUSE_MOVE, at, 0, 0);
    HTMLayoutMouseInput(laid.view, MOUSE_DOWN, at, MAIN_MOUSE_BUTTON, 0);
    HTMLayoutMouseInput(laid.view, MOUSE_UP, at, MAIN_MOUSE_BUTTON, 0);
    HTMLayoutDoPostedEvents(laid.view);
  }
  void type(unsigned character) {
    HTMLayoutKeyInput(laid.view, KEY_CHAR, character, 0);
    HTMLayoutDoPostedEvents(laid.view);
  }
  void wheel(HL_POINT at, int step) {
    HTMLayoutMouseInput(laid.view, MOUSE_WHEEL, at, static_cast<unsigned>(step), 0);
    HTMLayoutDoPostedEvents(laid.view);
  }
  QImage surface{kWindowWidth, kWindowHeight, QImage::Format_RGB32};
  QtView laid;
  bool loaded = false;
};

// Text of `chars` characters: words of four digits (so that a number field takes it too).
std::string DigitWords(size_t chars) {
  std::string text;
  while (text.size() < chars) text += (text.size() / 5) % 7 == 6 ? ' ' : char('0' + text.size() % 10);
  return text;
}

// A text field of `kind` holding `chars` characters: an input of that type, a text area of one
// line ("textarea") or of lines of 60 ("textarea-lines"), or an option of a list being edited.
std::string LongFieldPage(const std::string& kind, size_t chars) {
  std::string text = DigitWords(chars);
  std::string field;
  if (kind == "textarea") {
    field = "<textarea id=f rows=4 cols=40>" + text + "</textarea>";
  } else if (kind == "textarea-lines") {
    for (size_t at = 60; at < text.size(); at += 61) text.insert(at, 1, '\n');
    field = "<textarea id=f rows=4 cols=40>" + text + "</textarea>";
  } else if (kind == "option") {
    field = "<select editable size=3><option id=f>" + text + "</option></select>";
  } else {
    field = "<input id=f type=" + kind + " value=\"" + text + "\">";
  }
  return "<html><head><style>input, textarea, select { width: 300px } textarea { height: 100px "
         "}</style></head>"
         "<body><p>A field:</p>" +
         field + "<p>after</p></body></html>";
}

// `depth` nested blocks around `fields` text inputs (the innermost block scrolls), under `rules`
// rules that each set `property` through a descendant selector no element matches, so that each
// is matched against every element around a field: the page litehtml lays out at once, and the
// engine read again through the whole style sheet for each field at each paint and event.
std::string DeepFieldsPage(size_t depth, size_t fields, size_t rules, const std::string& property = "color",
                           const std::string& value = "red", const std::string& extra = "") {
  std::string html = "<html><head><style>#inner { overflow: auto; height: 120px }" + extra;
  for (size_t i = 0; i < rules; ++i)
    html += " x" + std::to_string(i) + " div { " + property + ": " + value + " }";
  html += "</style></head><body>";
  for (size_t i = 0; i < depth; ++i) html += i + 1 == depth ? "<div id=inner>" : "<div>";
  for (size_t i = 0; i < fields; ++i) html += "<input value=\"field " + std::to_string(i) + "\"><br>";
  for (size_t i = 0; i < depth; ++i) html += "</div>";
  return html + "</body></html>";
}

// Paragraphs of words, `words` in all, each paragraph a hundred words, every tenth word in an
// element of its own (for the pointer to move over).
std::string WordsPage(size_t words, const std::string& head = "") {
  std::string html = "<html><head><style>p { margin: 2px }" + head + "</style></head><body><div id=box>";
  for (size_t i = 0; i < words; ++i) {
    if (i % 100 == 0) html += i ? "</p><p>" : "<p>";
    const std::string word = "w" + std::to_string(i % 97);
    html += (i % 10 == 0 ? "<span>" + word + "</span>" : word) + " ";
  }
  return html + "</p></div></body></html>";
}

// Fields among rules at a depth that stays: `fields` text inputs inside 30 nested blocks under 100
// rules that each block is matched against. The shape of a page whose events change the document,
// which litehtml then matches anew with every element's ancestors.
std::string FieldsInRulesPage(size_t fields) { return DeepFieldsPage(30, fields, 100); }

// `count` text inputs side by side, each with a short value.
std::string FieldsPage(size_t count) {
  std::string html = "<html><body><div id=box>";
  for (size_t i = 0; i < count; ++i) html += "<input size=6 value=\"v" + std::to_string(i) + "\"> ";
  return html + "</div></body></html>";
}

// `count` rules of one class each over 200 paragraphs, one of which each rule selects.
std::string RulesPage(size_t count) {
  std::string html = "<html><head><style>";
  for (size_t i = 0; i < count; ++i)
    html += " .c" + std::to_string(i) + " { color: #" + std::to_string(100 + i % 800) + " }";
  html += "</style></head><body><div id=box>";
  for (size_t i = 0; i < 200; ++i)
    html += "<p class=c" + std::to_string(i * 7 % count) + ">p" + std::to_string(i) + "</p>";
  return html + "</div></body></html>";
}

// `count` paragraphs side by side under one parent, after `first`, under `rules` (over the pointer's
// state, across the siblings, setting the overflow every paint asks each element for).
std::string SiblingsPage(size_t count, const std::string& rules, const std::string& first = "") {
  std::string html =
      "<html><head><style>p { margin: 0 }" + rules + "</style></head><body><div id=box>" + first;
  for (size_t i = 0; i < count; ++i) html += "<p>p" + std::to_string(i) + "</p>";
  return html + "</div></body></html>";
}

// `count` text inputs inside a block whose `attribute` (a class or an id) is a name of 10 x `count`
// characters, under 16 rules that test that attribute with the pointer over the block, each for a
// name it does not have: each input's colour tests the attribute once for each rule.
std::string LongNamePage(size_t count, const std::string& attribute) {
  const char mark = attribute == "class" ? '.' : '#';
  std::string html = "<html><head><style>";
  for (int i = 0; i < 16; ++i)
    html += mark + std::string("k") + std::to_string(i) + ":hover input { color: red }";
  html += "</style></head><body><div " + attribute + "=\"" + std::string(10 * count, 'a') + "\">";
  for (size_t i = 0; i < count; ++i) html += "<input size=4 value=v" + std::to_string(i) + "> ";
  return html + "</div></body></html>";
}

// `count` rules of descendant selectors (that select nothing) over ten times as many paragraphs:
// litehtml would read each rule's declarations over every paragraph, by the rules' types, so the
// check of content added counts what the rules select.
std::string RulesOverParagraphsPage(size_t count) {
  std::string html = "<html><head><style>";
  for (size_t i = 0; i < count; ++i)
    html += " x" + std::to_string(i) + " p { margin: 1px 2px; border: 1px solid red; padding: 2px }";
  html += "</style></head><body><div id=box>";
  for (size_t i = 0; i < 10 * count; ++i) html += "<p>p" + std::to_string(i) + "</p>";
  return html + "</div></body></html>";
}

// One event of the table: the page it meets at size n, and the event, measured with the paint
// that shows what it did.
struct EventCase {
  std::string name;
  size_t n;
  std::function<std::string(size_t)> page;
  std::function<void(UsedPage&, size_t)> event;
};

// What the engine itself counts of an event: the characters of text fields it measures, the
// rules it matches to answer styles, and the steps of all its own loops.
struct EventWork {
  size_t measured = 0;
  uint64_t matches = 0;
  uint64_t steps = 0;
};

EventWork WorkOf(UsedPage& page, const std::function<void()>& event) {
  const size_t measured = page.laid.renderer.measured_characters();
  const uint64_t matches = HTMLayoutStyleMatches(page.laid.view);
  const uint64_t steps = HTMLayoutEngineSteps(page.laid.view);
  event();
  return {page.laid.renderer.measured_characters() - measured,
          HTMLayoutStyleMatches(page.laid.view) - matches, HTMLayoutEngineSteps(page.laid.view) - steps};
}

void PressInTheMiddleOfField(UsedPage& p) {
  p.press(p.middle(p.first("#f")));
  p.paint();
}

std::vector<EventCase> EventCases() {
  std::vector<EventCase> cases;
  auto add = [&](const std::string& name, size_t n, std::function<std::string(size_t)> page,
                 std::function<void(UsedPage&, size_t)> event) {
    std::string named = name;  // as a test's name: letters, digits and underscores
    std::replace(named.begin(), named.end(), '-', '_');
    cases.push_back({named, n, page, event});
  };
  auto paint = [](UsedPage& p, size_t) { p.paint(); };
  auto words = [](size_t n) { return WordsPage(n); };
  auto reload = [](const std::function<std::string(size_t)>& page) {
    return [page](UsedPage& p, size_t n) {
      p.laid.load(page(n));
      p.paint();
    };
  };
  // Loading a page (and its first layout and paint), by its text, elements, fields and rules.
  add("load_text", 1500, words, reload(words));
  add("load_fields", 100, FieldsPage, reload(FieldsPage));
  add("load_rules", 100, RulesPage, reload(RulesPage));
  add("load_fields_in_rules", 15, FieldsInRulesPage, reload(FieldsInRulesPage));
  add(
      "load_siblings_under_a_general_sibling_display_rule", 500,
      [](size_t n) { return SiblingsPage(n, "q ~ p { display: inline-block }"); },
      reload([](size_t n) { return SiblingsPage(n, "q ~ p { display: inline-block }"); }));
  add(
      "load_long_field", 4000, [](size_t n) { return LongFieldPage("text", n); },
      reload([](size_t n) { return LongFieldPage("text", n); }));
  // Laying out again at another width.
  auto relayout = [](UsedPage& p, size_t) {
    static int turn = 0;
    p.laid.container.set_size(kWindowWidth - 50 * (++turn % 2), kWindowHeight);
    p.paint();
  };
  add("layout_text", 1500, words, relayout);
  add(
      "layout_fields_deep_in_rules", 60, [](size_t n) { return DeepFieldsPage(n, n / 4, 100); }, relayout);
  // Painting a page that did not change.
  add("paint_text", 1500, words, paint);
  add("paint_fields", 100, FieldsPage, paint);
  add(
      "paint_fields_deep_in_rules", 60, [](size_t n) { return DeepFieldsPage(n, n / 4, 100); }, paint);
  add(
      "paint_long_field", 4000, [](size_t n) { return LongFieldPage("text", n); }, paint);
  // The pointer moving over sixteen elements, with a paint after each.
  auto moves = [](const char* css) {
    return [css](UsedPage& p, size_t) {
      const std::vector<HELEMENT> over = p.all(css);
      for (size_t i = 0; i < 16 && !over.empty(); ++i) {
        p.move(p.middle(over[i * over.size() / 16]));
        p.paint();
      }
    };
  };
  add("moves_over_words", 1500, words, moves("span"));
  add(
      "moves_over_words_with_hover_rules", 1500,
      [](size_t n) { return WordsPage(n, "span:hover { color: red }"); }, moves("span"));
  add(
      "moves_over_fields_deep_in_rules", 60, [](size_t n) { return DeepFieldsPage(n, n / 4, 100); },
      moves("input"));
  add(
      "moves_over_fields_deep_in_hover_rules", 60,
      [](size_t n) { return DeepFieldsPage(n, n / 4, 100, "color", "red", " input:hover { color: blue }"); },
      moves("input"));
  // The pointer over siblings under a rule that selects those after the one it is over, or the one
  // after it; over fields in a block whose class or id is long, under rules that test it.
  add(
      "moves_over_siblings_under_a_general_sibling_rule", 200,
      [](size_t n) { return SiblingsPage(n, "p:hover ~ p { overflow: auto }"); }, moves("p"));
  add(
      "moves_over_siblings_under_an_adjacent_sibling_rule", 200,
      [](size_t n) { return SiblingsPage(n, "p:hover + p { overflow: auto }"); }, moves("p"));
  // The same where the rule sets what the layout's bounds count of what litehtml may select: a
  // display, and a font size.
  add(
      "moves_over_siblings_under_a_general_sibling_display_rule", 200,
      [](size_t n) { return SiblingsPage(n, "p:hover ~ p { display: inline-block }"); }, moves("p"));
  add(
      "moves_over_siblings_under_a_general_sibling_font_rule", 200,
      [](size_t n) { return SiblingsPage(n, "p:hover ~ p { font-size: 2em }"); }, moves("p"));
  add(
      "moves_over_fields_in_a_long_class", 100, [](size_t n) { return LongNamePage(n, "class"); },
      moves("input"));
  add(
      "moves_over_fields_in_a_long_id", 100, [](size_t n) { return LongNamePage(n, "id"); }, moves("input"));
  // A press in a text field of each kind, by the length of its text.
  for (const char* kind : {"text", "password", "search", "email", "url", "tel", "number", "textarea",
                           "textarea-lines", "option"}) {
    const std::string k = kind;
    add(
        std::string("press_in_a_long_") + kind, 4000, [k](size_t n) { return LongFieldPage(k, n); },
        [](UsedPage& p, size_t) { PressInTheMiddleOfField(p); });
  }
  add(
      "press_in_a_field_deep_in_rules", 60, [](size_t n) { return DeepFieldsPage(n, n / 4, 100); },
      [](UsedPage& p, size_t) {
        p.press(p.middle(p.first("input")));
        p.paint();
      });
  // A key typed into a text field (which lays the page out anew), by the field's length and by
  // the fields and rules around it.
  auto key = [](const char* css) {
    return [css](UsedPage& p, size_t) {
      HELEMENT field = p.first(css);
      if (field) HTMLayoutSetElementState(field, STATE_FOCUS, 0, 1);
      p.type('7');
      p.paint();
    };
  };
  add(
      "key_in_a_long_field", 4000, [](size_t n) { return LongFieldPage("text", n); }, key("#f"));
  add(
      "key_in_a_long_text_area", 4000, [](size_t n) { return LongFieldPage("textarea-lines", n); },
      key("#f"));
  add(
      "key_in_a_field_deep_in_rules", 60, [](size_t n) { return DeepFieldsPage(n, n / 4, 100); },
      key("input"));
  add(
      "key_in_a_field_among_text", 1500, [](size_t n) { return WordsPage(n) + "<input id=f value=v>"; },
      key("input"));
  // A wheel step over the innermost element, with rules on overflow around it.
  auto wheel = [](const char* css) {
    return [css](UsedPage& p, size_t) {
      static int turn = 0;
      p.wheel(p.middle(p.first(css)), ++turn % 2 ? -1 : 1);
      p.paint();
    };
  };
  add(
      "wheel_over_fields_deep_in_rules", 60,
      [](size_t n) { return DeepFieldsPage(n, n / 4, 100, "overflow", "visible"); }, wheel("input"));
  add(
      "wheel_over_text", 1500,
      [](size_t n) { return WordsPage(n, "#box { overflow: auto; height: 300px }"); }, wheel("span"));
  // Each call that changes the document, on a page of words and on fields deep in rules.
  struct Call {
    const char* name;
    std::function<void(UsedPage&)> call;
  };
  const Call calls[] = {
      {"set_attribute",
       [](UsedPage& p) { HTMLayoutSetAttributeByName(p.first("#box, #inner"), "title", u"changed"); }},
      {"set_style",
       [](UsedPage& p) { HTMLayoutSetStyleAttribute(p.first("#box, #inner"), "color", u"blue"); }},
      {"set_state",
       [](UsedPage& p) { HTMLayoutSetElementState(p.first("#box, #inner"), STATE_CHECKED, 0, 1); }},
      {"set_text",
       [](UsedPage& p) {
         const std::vector<HELEMENT> all = p.all("span, input");
         if (!all.empty()) HTMLayoutSetElementInnerText16(all[all.size() / 2], u"new", 3);
       }},
      {"set_html",
       [](UsedPage& p) {
         const std::string html = "<b>new</b> words";
         HTMLayoutSetElementHtml(p.first("#box, #inner"), reinterpret_cast<const uint8_t*>(html.data()),
                                 html.size(), SIH_APPEND_AFTER_LAST);
       }},
      {"insert",
       [](UsedPage& p) {
         HELEMENT made = nullptr;
         HTMLayoutCreateElement("span", u"made", &made);
         HTMLayoutInsertElement(made, p.first("#box, #inner"), 0);
       }},
      {"delete",
       [](UsedPage& p) {
         const std::vector<HELEMENT> all = p.all("span, input");
         if (!all.empty()) HTMLayoutDeleteElement(all[all.size() / 2]);
       }},
      {"scroll", [](UsedPage& p) {
         static int turn = 0;
         HTMLayoutSetScrollPos(p.first("#box, #inner"), HL_POINT{0, ++turn % 2 ? 40 : 0}, 0);
       }}};
  for (const Call& call : calls) {
    add(
        std::string("call_") + call.name + "_among_text", 1500,
        [](size_t n) { return WordsPage(n, "#box { overflow: auto; height: 300px }"); },
        [call](UsedPage& p, size_t) {
          call.call(p);
          p.paint();
        });
    add(std::string("call_") + call.name + "_on_fields_in_rules", 15, FieldsInRulesPage,
        [call](UsedPage& p, size_t) {
          call.call(p);
          p.paint();
        });
  }
  // Content added where many rules would read their declarations over many elements, alone: the
  // check of what it adds, not the layout of the page.
  for (const Call& call : calls)
    if (call.name == std::string("set_html") || call.name == std::string("insert"))
      add(std::string("check_of_") + call.name + "_among_rules", 80, RulesOverParagraphsPage,
          [call](UsedPage& p, size_t) { call.call(p); });
  return cases;
}

// Each kind of event the engine takes, measured on pages of size n and 4n of the shapes that
// matter to it (text, its fields' text, elements, fields, nesting, rules, siblings, the length of a
// class or an id), each with the paint that shows what it did: what the engine counts of its own
// work (the steps of all its loops, and of them the characters of fields measured and the rules
// matched for a style) grows no faster than in proportion (ExpectLinearCost's allowance: 7 times
// at four times the size, where work that grows with the square of the page costs 16). A press in
// a field measured each of its prefixes, a key matched every rule that sets a colour against each
// element around each field, "~" walked back from the first sibling at each step, a class or an
// id was read whole at each test of it, and content added was checked by matching every rule over
// the whole document again: each grew with the square of the page or faster. Processor time is a
// loose backstop of the plain build alone (the quickest of three runs at four times the size within
// 16 times the quickest at the size and 50 ms, in one of three rounds: only work that grows faster
// than the square of the page breaks it); the sanitizers' builds hold the counts.
class HostileEventCosts : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileEventCosts, GrowInProportionToThePage) {
  EventCase c;
  for (EventCase& each : EventCases())
    if (each.name == GetParam()) c = each;
  ASSERT_FALSE(c.name.empty());
  const auto run = RunBounded(
      [&]() -> std::string {
        ChildQtApplication qt;
        { UsedPage warm("<html><body><p>warm <b>up</b></p><input value=w></body></html>"); }
        // The engine's own counts of one event at each size, each on a page of its own.
        std::string out;
        for (size_t n : {c.n, 4 * c.n}) {
          UsedPage p(c.page(n));
          if (!p.loaded) return "the page of " + std::to_string(n) + " was refused |";
          const EventWork work = WorkOf(p, [&] { c.event(p, n); });
          out += std::to_string(work.measured) + " " + std::to_string(work.matches) + " " +
                 std::to_string(work.steps) + " ";
        }
        if (!plat::test::kTimesHeld) return out + "|";
        std::map<size_t, std::unique_ptr<UsedPage>> pages;
        const std::string verdict = plat::test::LinearCostVerdict(
            c.n,
            [&](size_t n) {
              auto& page = pages[n];
              if (!page) page = std::make_unique<UsedPage>(c.page(n));
              return plat::test::ProcessCpuSeconds([&] { c.event(*page, n); });
            },
            0.05, 4, 16);
        return out + "|" + verdict;
      },
      kMemory, 600s);
  ASSERT_TRUE(run.Returned()) << run.Describe();
  const size_t bar = run.output.find('|');
  ASSERT_NE(bar, std::string::npos) << run.output;
  std::istringstream counts(run.output.substr(0, bar));
  unsigned long long measured = 0, matches = 0, steps = 0, measured_4n = 0, matches_4n = 0, steps_4n = 0;
  ASSERT_TRUE(counts >> measured >> matches >> steps >> measured_4n >> matches_4n >> steps_4n) << run.output;
  constexpr double kAllowed = 16 / 2.3;
  EXPECT_LE(double(steps_4n), kAllowed * double(steps) + 256)
      << "steps of the engine's loops at " << c.n << " and at " << 4 * c.n;
  EXPECT_LE(double(measured_4n), kAllowed * double(measured) + 64)
      << "characters of fields measured at " << c.n << " and at " << 4 * c.n;
  EXPECT_LE(double(matches_4n), kAllowed * double(matches) + 64)
      << "rules matched for a style at " << c.n << " and at " << 4 * c.n;
  EXPECT_EQ(run.output.substr(bar + 1), "")
      << "processor time (the loose backstop), the least of each size's runs, in each round";
}

std::vector<std::string> EventCaseNames() {
  std::vector<std::string> names;
  for (const EventCase& c : EventCases()) names.push_back(c.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Events, HostileEventCosts, ::testing::ValuesIn(EventCaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The text a field holds: an input's value, or the text of a text area or an option.
std::u16string FieldValue(HELEMENT field) {
  const char* tag = nullptr;
  HTMLayoutGetElementType(field, &tag);
  if (tag && std::string(tag) == "input") {
    const char16_t* value = nullptr;
    HTMLayoutGetAttributeByName(field, "value", &value);
    return value ? std::u16string(value) : std::u16string();
  }
  char16_t* text = nullptr;
  unsigned length = 0;
  HTMLayoutGetElementInnerText16(field, &text, &length);
  return text ? std::u16string(text, length) : std::u16string();
}

// Pages of a field of every kind holding 60,000 characters, and of 50 fields inside 250 nested
// blocks under 100 rules of colour, display or overflow that each block is matched against, are
// used as the window uses a page (laid out and painted, the pointer moved onto a field, a press in
// its middle, a key typed, a wheel step, each with a paint) within a second of processor time and
// 256 MiB. The press puts the caret where it was pressed: the key lands inside the text, not at
// its end where the focus put the caret.
TEST(HostilePainting, LongFieldsAndFieldsDeepInRulesAreUsedWithinTheBounds) {
  struct Page {
    std::string name, html;
    const char* field;
    bool inside;  // the press falls inside the text
  };
  std::vector<Page> pages;
  for (const char* kind : {"text", "password", "search", "email", "url", "tel", "number", "textarea",
                           "textarea-lines", "option"})
    pages.push_back({kind, LongFieldPage(kind, 60000), "#f", true});
  pages.push_back({"colour rules", DeepFieldsPage(250, 50, 100), "input", false});
  pages.push_back({"display rules", DeepFieldsPage(250, 50, 100, "display", "block"), "input", false});
  pages.push_back({"overflow rules", DeepFieldsPage(250, 50, 100, "overflow", "visible"), "input", false});
  pages.push_back(
      {"visibility rules", DeepFieldsPage(250, 50, 100, "visibility", "visible"), "input", false});
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    const auto run = RunBounded(
        [&] {
          ChildQtApplication qt;
          { UsedPage warm("<html><body><p>warm <b>up</b></p><input value=w></body></html>"); }
          const double before = PeakResidentMiB();
          double quickest = 0;
          std::string out;
          for (int attempt = 0; attempt < 3; ++attempt) {
            std::unique_ptr<UsedPage> p;
            const double seconds = plat::test::ProcessCpuSeconds([&] {
              p = std::make_unique<UsedPage>(page.html);
              const HL_POINT at = p->middle(p->first(page.field));
              p->move(at);
              p->paint();
              p->press(at);
              p->paint();
              p->type('Z');
              p->paint();
              p->wheel(at, -1);
              p->paint();
            });
            const std::u16string value = FieldValue(p->first(page.field));
            const size_t typed = value.find(u'Z');
            // The engine's counts of its work: characters of the fields measured, rules matched.
            out = std::to_string(p->loaded) + " " +
                  std::to_string(typed == std::u16string::npos ? -1 : static_cast<long long>(typed)) + " " +
                  std::to_string(value.size()) + " " +
                  std::to_string(p->laid.renderer.measured_characters()) + " " +
                  std::to_string(HTMLayoutStyleMatches(p->laid.view)) + " " +
                  plat::FormatDoubleC(p->laid.container.paint_work().windows) + " " +
                  plat::FormatDoubleC(p->laid.container.paint_work().text);
            quickest = attempt == 0 ? seconds : std::min(quickest, seconds);
            if (quickest < kSecond) break;
          }
          return out + " " + plat::FormatDoubleC(quickest) + " " +
                 plat::FormatDoubleC(PeakResidentMiB() - before);
        },
        kMemory, 300s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    std::istringstream figures(run.output);
    int loaded = 0;
    long long typed = -1;
    size_t length = 0;
    unsigned long long measured = 0, matches = 0;
    std::string windows, text, seconds, grown;
    ASSERT_TRUE(figures >> loaded >> typed >> length >> measured >> matches >> windows >> text >> seconds >>
                grown)
        << run.output;
    RecordProperty(page.name + " counted", run.output);
    // Some twenty measurings of a field's text at most (64 Ki characters) for the paints, the press
    // and the key, and every block matched against the rules a few times: where the press or a
    // paint measured the text character by character, or a key matched every element again for
    // each rule, these counts grow with the square of the page.
    EXPECT_LE(measured, 32 * kHTMLayoutMaxLaidOutText) << "characters of the fields measured";
    EXPECT_LE(matches, 4'000'000u) << "rules matched";
    EXPECT_EQ(loaded, 1) << "the page is taken";
    EXPECT_GE(typed, 0) << "the key is typed into the field";
    if (page.inside) {
      EXPECT_GT(typed, 0) << run.output;
      EXPECT_LT(typed + 1, static_cast<long long>(length)) << "the press put the caret inside the text";
    }
    ExpectWithinThePaintingBounds(PaintedPage{plat::ParseDoubleC(seconds),
                                              plat::ParseDoubleC(grown),
                                              plat::ParseDoubleC(windows),
                                              plat::ParseDoubleC(text),
                                              {},
                                              {}});
  }
}

// --- Pages whose every event walked far ---

// What using a page as the window and its program use it cost, event by event: loaded; painted;
// the pointer moved onto sixteen of its elements in turn; a press in its first field and a
// key typed there; an attribute some rule reads set, content appended, an element inserted, a style
// set, each with the paint that shows it; and a style asked of sixteen elements. The slowest event's
// processor time (the quickest of up to three tries of the whole) and the most steps of the engine's loops
// one took; how much the peak memory grew; and the log's lines of a page refused and of an event past its
// budget.
struct UseOfAPage {
  bool loaded = false;
  double slowest = 0;
  std::string slowest_event;
  uint64_t most_steps = 0;
  double grown_mib = 0;
  size_t refused_lines = 0, cut_lines = 0;
};

UseOfAPage UseBounded(const std::string& html) {
  const auto run = RunBounded(
      [&] {
        ChildQtApplication qt;
        { UsedPage warm("<html><body><p>warm <b>up</b></p><input value=w></body></html>"); }
        plat::test::LogCapture log;
        const double before = PeakResidentMiB();
        UseOfAPage use;
        for (int attempt = 0; attempt < 3; ++attempt) {
          double slowest = 0;
          std::string slowest_event;
          uint64_t most_steps = 0;
          std::unique_ptr<UsedPage> p;
          auto event = [&](const char* name, const std::function<void()>& work) {
            const uint64_t steps = p ? HTMLayoutEngineSteps(p->laid.view) : 0;
            const double seconds = plat::test::ProcessCpuSeconds(work);
            most_steps = std::max(most_steps, HTMLayoutEngineSteps(p->laid.view) - steps);
            if (seconds > slowest) {
              slowest = seconds;
              slowest_event = name;
            }
          };
          event("loaded", [&] { p = std::make_unique<UsedPage>(html, false); });
          use.loaded = p->loaded;
          if (p->loaded) {
            event("painted", [&] { p->paint(); });
            HELEMENT body = p->first("body");
            std::vector<HELEMENT> all = p->all("body *");
            HELEMENT field = p->first("input");
            HELEMENT target = field ? field : all.empty() ? body : all.front();
            for (size_t i = 0; i < 16 && !all.empty(); ++i)
              event("a pointer move", [&] {
                p->move(p->middle(all[i * all.size() / 16]));
                p->paint();
              });
            event("pressed", [&] {
              p->press(p->middle(target));
              p->paint();
            });
            event("typed into", [&] {
              p->type('7');
              p->paint();
            });
            event("an attribute set", [&] {
              HTMLayoutSetAttributeByName(all.empty() ? body : all.front(), "class", u"k1 k2");
              p->paint();
            });
            event("content appended", [&] {
              const std::string more = "<p>x</p>";
              HTMLayoutSetElementHtml(body, reinterpret_cast<const uint8_t*>(more.data()), more.size(),
                                      SIH_APPEND_AFTER_LAST);
              p->paint();
            });
            event("an element inserted", [&] {
              HELEMENT made = nullptr;
              HTMLayoutCreateElement("p", u"made", &made);
              HTMLayoutInsertElement(made, body, 0);
              p->paint();
            });
            event("a style set", [&] {
              HTMLayoutSetStyleAttribute(target, "color", u"blue");
              p->paint();
            });
            for (size_t i = 0; i < 16 && !all.empty(); ++i)
              event("a style asked for", [&] {
                const char16_t* value = nullptr;
                HTMLayoutGetStyleAttribute(all[i * all.size() / 16], "overflow", &value);
              });
          }
          if (attempt == 0 || slowest < use.slowest) {
            use.slowest = slowest;
            use.slowest_event = slowest_event;
            use.most_steps = most_steps;
          }
          if (use.slowest < kSecond) break;
        }
        use.grown_mib = PeakResidentMiB() - before;
        for (const std::string& line : log.Lines("htmlayout: ")) {
          use.refused_lines += line.find("is refused") != std::string::npos;
          use.cut_lines += line.find("past its budget of the engine's own work") != std::string::npos;
        }
        return std::to_string(use.loaded) + " " + plat::FormatDoubleC(use.slowest) + " " +
               std::to_string(use.most_steps) + " " + plat::FormatDoubleC(use.grown_mib) + " " +
               std::to_string(use.refused_lines) + " " + std::to_string(use.cut_lines) + " " +
               use.slowest_event;
      },
      kMemory, 600s);
  EXPECT_TRUE(run.Returned()) << run.Describe();
  UseOfAPage use;
  std::istringstream figures(run.output);
  std::string slowest, grown;
  if (!(figures >> use.loaded >> slowest >> use.most_steps >> grown >> use.refused_lines >> use.cut_lines)) {
    ADD_FAILURE() << run.output;
    return use;
  }
  std::getline(figures >> std::ws, use.slowest_event);
  use.slowest = plat::ParseDoubleC(slowest);
  use.grown_mib = plat::ParseDoubleC(grown);
  return use;
}

// A page is refused with a line in the log, or used with each event within the budget of the
// engine's work and none past it, and, on the plain build, within a second of processor time an
// event and 256 MiB.
void ExpectRefusedOrUsedWithinTheBounds(const std::string& name, const std::string& html) {
  SCOPED_TRACE(name + " (" + std::to_string(html.size() / 1024) + " KB)");
  const UseOfAPage use = UseBounded(html);
  if (!use.loaded) {
    EXPECT_GT(use.refused_lines, 0u) << "a page refused says so";
    return;
  }
  EXPECT_LE(use.most_steps, kHTMLayoutMaxEventSteps) << "steps of the engine's loops in one event";
  EXPECT_EQ(use.cut_lines, 0u) << "events past the budget of the engine's work";
  plat::test::ExpectSecondsBackstop(use.slowest, 1.0, "processor time of " + use.slowest_event);
  if (plat::test::kTimesHeld) {
    EXPECT_LT(use.grown_mib, 256) << "MiB of peak memory";
  }
}

// Paragraphs side by side under a rule across them ("~" or "+"), by itself and with the pointer's
// state on either side, that sets what the engine reads of every element (its overflow, display
// and font) and what it paints a field with: each such rule walked back from the first sibling
// at each step (a key 1.7 s at 1,800 siblings, a pointer move 2.4 s at 2,000).
TEST(HostilePagesUsed, SiblingsUnderRulesAcrossThem) {
  const std::string declarations = " { overflow: auto; display: table-cell; font-size: 2em; color: red }";
  for (const char* combinator : {"~", "+"})
    for (const std::string& selector :
         {std::string("q ") + combinator + " p", std::string("p:hover ") + combinator + " p",
          std::string("q ") + combinator + " p:hover"})
      for (size_t count : {900, 1800, 3600})
        ExpectRefusedOrUsedWithinTheBounds(
            selector + " over " + std::to_string(count) + " siblings",
            SiblingsPage(count, selector + declarations, "<input id=f value=v>"));
}

// Fields inside blocks nested six deep, each with a class or an id of 4,000 to 60,000 characters,
// under 16 rules that test it on every ancestor of each field: each test read the whole value (a
// key 1.5 s at 4,000 characters, setting an attribute 2.2 s at 60,000).
TEST(HostilePagesUsed, FieldsInLongClassesAndIds) {
  for (const char* attribute : {"class", "id"})
    for (size_t length : {4000, 16000, 60000}) {
      const char mark = std::string(attribute) == "class" ? '.' : '#';
      std::string html = "<html><head><style>";
      for (int i = 0; i < 16; ++i)
        html += mark + std::string("k") + std::to_string(i) + " input { color: red; overflow: auto }";
      html += "</style></head><body>";
      const std::string name(length, 'a');
      for (int i = 0; i < 6; ++i) html += "<div " + std::string(attribute) + "=\"" + name + "\">";
      for (int i = 0; i < 200; ++i) html += "<input size=4 value=v" + std::to_string(i) + "> ";
      ExpectRefusedOrUsedWithinTheBounds(std::string(attribute) + " of " + std::to_string(length),
                                         html + Repeated("</div>", 6) + "</body></html>");
    }
}

// Many rules over many elements: rules that set the overflow every paint asks each shown element
// for, and rules whose declarations litehtml would read over every paragraph by their type, so that
// content added is checked by what they select (an append to such a page of 133 KB took 1.3 s).
TEST(HostilePagesUsed, ManyRulesOverManyElements) {
  for (size_t rules : {250, 500}) {
    std::string overflow = "<html><head><style>", declarations = overflow;
    for (size_t i = 0; i < rules; ++i) {
      overflow += " x" + std::to_string(i) + " p { overflow: auto }";
      declarations +=
          " x" + std::to_string(i) + " p { margin: 1px 2px 3px 4px; border: 1px solid red; padding: 2px }";
    }
    const std::string paragraphs =
        "</style></head><body><input id=f value=v>" +
        Repeated("<div>" + Repeated("<p>x y</p>", 10) + "</div>", int(rules * 7 / 10)) + "</body></html>";
    ExpectRefusedOrUsedWithinTheBounds(std::to_string(rules) + " rules of overflow", overflow + paragraphs);
    ExpectRefusedOrUsedWithinTheBounds(std::to_string(rules) + " rules of boxes", declarations + paragraphs);
  }
}

// Typing into a page that rebuilds slowly, faster than it rebuilds, as the window paints it (a
// paint after each key, the clock the renderer keeps its pace by moved 10 ms a key, and a last key
// at once after the one before): its rebuilds spend at most the burst (a small one here) and a
// share of the time typed, where each key used to pay a rebuild of its own. Once the keys stop,
// the paint the pace asks for builds the document with everything typed. A page of ours, with
// the window's own burst, is rebuilt at each key, never held.
TEST(HostilePainting, TypingFasterThanAPageRebuildsSpendsAShareOfTheTimeOnItsRebuilds) {
  constexpr int kKeys = 150;
  constexpr uint64_t kKeyMs = 10;
  struct Typed {
    const char* name;
    std::string html;
    bool large;
    double burst_ms;
  };
  const Typed pages[] = {
      {"words around a text area", WordsPage(10000) + "<textarea id=f cols=40></textarea>", true, 200},
      {"a text area of its own", LongFieldPage("textarea", 100), false, kHTMLayoutRebuildBurstMs},
  };
  for (const Typed& page : pages) {
    SCOPED_TRACE(page.name);
    const auto run = RunBounded(
        [&] {
          ChildQtApplication qt;
          UsedPage p(page.html);
          uint64_t now = 1'000'000;
          HTMLayoutRenderer& renderer = p.laid.renderer;
          renderer.set_paced(true, page.burst_ms);
          renderer.set_clock([&now] { return now; });
          HELEMENT field = p.first("#f");
          HTMLayoutSetElementState(field, STATE_FOCUS, 0, 1);
          p.paint();
          const size_t length = FieldValue(field).size();
          const double spent_before = renderer.rebuild_ms();
          double longest = 0;
          int held = 0, rebuilt = 0;
          for (int key = 0; key < kKeys; ++key) {
            if (key + 1 < kKeys) now += kKeyMs;
            if (key % 20 == 19)
              HTMLayoutKeyInput(p.laid.view, KEY_DOWN, 13, 0);
            else
              p.type('a' + key % 26);
            const double before = renderer.rebuild_ms();
            const unsigned rebuilds = renderer.rebuilds();
            p.paint();
            longest = std::max(longest, renderer.rebuild_ms() - before);
            held += renderer.held_back_ms() >= 0;
            rebuilt += renderer.rebuilds() != rebuilds;
          }
          const double spent = renderer.rebuild_ms() - spent_before;
          // The paint the window makes when the pace lets it, and an answer after it.
          const int64_t wait = renderer.held_back_ms();
          if (wait >= 0) now += static_cast<uint64_t>(wait);
          const unsigned rebuilds = renderer.rebuilds();
          p.paint();
          const int caught_up = renderer.rebuilds() - rebuilds;
          const int64_t still = renderer.held_back_ms();
          HL_RECT box{};
          HTMLayoutGetElementLocation(field, &box, ROOT_RELATIVE | BORDER_BOX);
          const int answered = renderer.rebuilds() - rebuilds - caught_up;
          return plat::FormatDoubleC(spent) + " " + plat::FormatDoubleC(longest) + " " +
                 std::to_string(held) + " " + std::to_string(rebuilt) + " " + std::to_string(wait) + " " +
                 std::to_string(caught_up) + " " + std::to_string(still) + " " + std::to_string(answered) +
                 " " + std::to_string(FieldValue(field).size() - length);
        },
        kMemory, 300s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    std::istringstream figures(run.output);
    std::string spent_text, longest_text;
    int held = 0, rebuilt = 0, caught_up = 0, answered = 0;
    long long wait = 0, still = 0;
    size_t typed = 0;
    ASSERT_TRUE(figures >> spent_text >> longest_text >> held >> rebuilt >> wait >> caught_up >> still >>
                answered >> typed)
        << run.output;
    const double spent = plat::ParseDoubleC(spent_text), longest = plat::ParseDoubleC(longest_text);
    EXPECT_EQ(typed, size_t{kKeys}) << "every key is in the field";
    EXPECT_EQ(still, -1) << "the page caught up";
    EXPECT_EQ(answered, 0) << "the paint that caught up built the document with every key";
    if (!page.large) {
      EXPECT_EQ(held, 0) << run.output;
      EXPECT_EQ(rebuilt, kKeys) << "each key is shown laid out at its paint";
      continue;
    }
    EXPECT_GT(held, 0) << run.output;
    EXPECT_LT(rebuilt, kKeys) << run.output;
    EXPECT_GE(wait, 0) << "the last keys wait for the pace";
    EXPECT_EQ(caught_up, 1);
    const double allowed = page.burst_ms + kHTMLayoutRebuildShare * (kKeys - 1) * kKeyMs + longest;
    EXPECT_LE(spent, allowed) << run.output;
    // The page is large enough for the test to mean something: a rebuild at each key would spend
    // more.
    EXPECT_GT(longest * kKeys, 1.5 * allowed) << run.output;
  }
}

}  // namespace
