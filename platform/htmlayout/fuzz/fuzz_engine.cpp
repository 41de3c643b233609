// libFuzzer target: the HTML engine over arbitrary bytes, as the control center's windows use it.
// Bytes that begin as a page does ("<html" or "<!", after blanks, in any case) are loaded as a
// page into a view; any others are put as a fragment into an element of a small page (before its
// content, after it or in its place): rows ("<tr" first) into a table's body, as the control center
// fills its lists, anything else into a div. The document is laid out and painted once with Qt into
// an offscreen picture of the control center's main window's size; then the pointer moves onto
// kUsedElements of its elements in turn (hover) and clicks each, and the events that posts are run. Every
// picture the page names is answered as the center's windows answer it: PNG bytes of the size of
// the center's own pictures, decoded by Qt.
// Which elements, where a fragment goes, and whether the input is read under a Polish locale (whose
// decimal point is a comma: every input of odd length, on the fuzzing thread) follow from the input's
// length, so that every input is a plain HTML file and any page or fragment can be a seed. The
// libFuzzer executables need that locale (scripts/fuzz makes it where the system has not); the
// replay of the corpus uses it where it is there and says once when it is not.
//
// The same source makes two fuzzers over one corpus (platform/htmlayout/fuzz/CMakeLists.txt). The
// engine's (htmlayout_fuzz_engine, and the replay of the corpus) does all of the above. The layout
// one (built with LECTAVO_FUZZ_USED_ELEMENTS=0) only lays out and paints: a pointer that enters or
// presses an element changes its states, and when the page's rules select those states the engine
// builds litehtml's document anew, which about doubles what an input costs. What the layout one
// does is the start of what the engine's does, so the replay runs each of its findings.
//
// Each input is meant to cost milliseconds: the picture painted into is made once and kept, and the
// fuzz build (not the replay) has the engine's bounds divided (LECTAVO_HTMLAYOUT_WORK_DIVISOR).
// The replay holds each input's events within the budget of the engine's own work by the engine's
// count of its steps (LectavoFuzzCount), in every build.
#include <locale.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <string>
#include <string_view>
#include <vector>

#include "platform/htmlayout/fuzz/fuzz_watchdog.h"
#include "platform/htmlayout/qt/qt_container.h"
#include "platform/text.h"

namespace {

// The size of the control center's main window (kMainWindowWidth and kMainWindowHeight of its
// form), which the build reads from the form's header: the engine's layer includes none of the
// center's headers.
constexpr int kWidth = LECTAVO_CENTER_WINDOW_WIDTH;
constexpr int kHeight = LECTAVO_CENTER_WINDOW_HEIGHT;
static_assert(kWidth > 0 && kHeight > 0);

// The elements each input hovers and clicks: each move and click lays the document out again (its
// states changed), so one only; none in the layout fuzzer.
#ifndef LECTAVO_FUZZ_USED_ELEMENTS
#define LECTAVO_FUZZ_USED_ELEMENTS 1
#endif
constexpr size_t kUsedElements = LECTAVO_FUZZ_USED_ELEMENTS;

// The sizes of the control center's own pictures: its status signs and symbols, and its flags.
struct PictureSize {
  int width;
  int height;
};
constexpr PictureSize kPictureSizes[] = {{32, 32}, {24, 16}};

// A picture of each size, drawn once and encoded as PNG, as the center's resource libraries hold
// its pictures.
const std::vector<QByteArray>& PngPictures() {
  static const std::vector<QByteArray> pictures = [] {
    std::vector<QByteArray> out;
    for (const PictureSize& size : kPictureSizes) {
      QImage drawn(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
      drawn.fill(Qt::transparent);
      QPainter painter(&drawn);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(QColor(0x1d, 0x5a, 0x2b), 2));
      painter.setBrush(QColor(0x2f, 0x6f, 0xc4));
      painter.drawEllipse(QRectF(1, 1, size.width - 2, size.height - 2));
      painter.end();
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      drawn.save(&buffer, "PNG");
      out.push_back(png);
    }
    return out;
  }();
  return pictures;
}

// The picture at an address: one of the PNG pictures (by the address's length, so that a page
// reaches both sizes), decoded as the windows decode what their resource libraries answer. An
// empty address names no picture and gets none, as in the windows.
QImage Picture(const std::string& url) {
  if (url.empty()) return {};
  const std::vector<QByteArray>& pictures = PngPictures();
  return QImage::fromData(pictures[url.size() % pictures.size()], "PNG");
}

// The page a fragment goes into: a styled holder between other content, inside a table cell, and
// a list of rows.
constexpr std::string_view kHostPage =
    "<html><head><style>#holder { padding: 4px } #holder:hover { color: red } p { margin: 2px }"
    " tr:hover { background: #ddf }</style></head><body><p>before</p><table><tr><td><div id=holder>"
    "<p>held</p></div></td></tr></table><table><tbody id=rows><tr><th>header</th></tr></tbody></table>"
    "<p>after</p></body></html>";

// The most steps of the engine's own loops one event of the last input took (HTMLayoutEngineSteps).
uint64_t most_steps = 0;

// A window's view with the Qt layout and painting, every picture answered.
struct Window {
  Window() : renderer(container) {
    container.set_size(kWidth, kHeight);
    container.set_image_source(Picture);
    view = HTMLayoutCreateView();
    HTMLayoutSetLayout(view, &renderer);
  }
  ~Window() { HTMLayoutDestroyView(view); }

  // Runs `call` (one call of the engine's) as one event of the view, keeping its steps in most_steps.
  template <typename Call>
  auto event(Call&& call) {
    const uint64_t before = HTMLayoutEngineSteps(view);
    const auto answer = call();
    most_steps = std::max(most_steps, HTMLayoutEngineSteps(view) - before);
    return answer;
  }

  HELEMENT root() {
    HELEMENT r = nullptr;
    HTMLayoutGetRootElement(view, &r);
    return r;
  }
  // The elements of the document in document order.
  std::vector<HELEMENT> elements() {
    std::vector<HELEMENT> out;
    event([&] {
      return HTMLayoutSelectElements(
          root(), "*",
          [](HELEMENT he, void* p) {
            static_cast<std::vector<HELEMENT>*>(p)->push_back(he);
            return 0;
          },
          &out);
    });
    return out;
  }
  // Lays the document out and paints it whole into the picture of the window's size, which is
  // made once for the process.
  void paint() {
    static QImage surface(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    event([&] { return renderer.layout(view); });
    surface.fill(Qt::white);
    QPainter painter(&surface);
    event([&] {
      renderer.draw(view, reinterpret_cast<litehtml::uint_ptr>(&painter), HL_RECT{0, 0, kWidth, kHeight});
      return 0;
    });
  }
  // Paints once, then moves the pointer onto the middle of kUsedElements elements in turn, from the
  // `pick`-th (modulo their number, each a third of the way on from the one before), clicks each
  // and runs what that posted.
  void use(size_t pick) {
    paint();
    if constexpr (kUsedElements == 0) return;
    const std::vector<HELEMENT> all = elements();
    for (size_t i = 0; i < kUsedElements; ++i) {
      HL_POINT at{kWidth / 2, kHeight / 2};
      HL_RECT box{};
      if (!all.empty() && event([&] {
                            return HTMLayoutGetElementLocation(
                                all[(pick + i * (all.size() / 3 + 1)) % all.size()], &box,
                                ROOT_RELATIVE | BORDER_BOX);
                          }) == HLDOM_OK)
        at = HL_POINT{box.left + (box.right - box.left) / 2, box.top + (box.bottom - box.top) / 2};
      event([&] { return HTMLayoutMouseInput(view, MOUSE_MOVE, at, 0, 0); });
      event([&] { return HTMLayoutMouseInput(view, MOUSE_DOWN, at, MAIN_MOUSE_BUTTON, 0); });
      event([&] { return HTMLayoutMouseInput(view, MOUSE_UP, at, MAIN_MOUSE_BUTTON, 0); });
      event([&] { return HTMLayoutDoPostedEvents(view); });
    }
  }

  HTMLayoutQtContainer container;
  HTMLayoutRenderer renderer;
  HLVIEW view = nullptr;
};

// Up to `count` bytes from the first that is no blank, in lower case.
std::string head(std::string_view bytes, size_t count) {
  const size_t start = bytes.find_first_not_of(" \t\r\n\f");
  return plat::AsciiLower(start == std::string_view::npos ? std::string_view() : bytes.substr(start, count));
}

bool is_page(std::string_view bytes) { return head(bytes, 2) == "<!" || head(bytes, 5) == "<html"; }
bool is_row(std::string_view bytes) { return head(bytes, 3) == "<tr"; }

HELEMENT holder(HELEMENT root, const char* css) {
  HELEMENT found = nullptr;
  HTMLayoutSelectElements(
      root, css,
      [](HELEMENT he, void* p) {
        *static_cast<HELEMENT*>(p) = he;
        return 1;
      },
      &found);
  return found;
}

// The Polish locale, whose decimal point is a comma (null where it cannot be had), for the inputs
// of odd length.
locale_t comma_locale = nullptr;

// Reads the input under the comma locale while it lives, when `size` is odd and there is one.
class CommaLocaleFor {
 public:
  explicit CommaLocaleFor(size_t size)
      : previous_(size % 2 && comma_locale ? uselocale(comma_locale) : nullptr) {}
  ~CommaLocaleFor() {
    if (previous_) uselocale(previous_);
  }
  CommaLocaleFor(const CommaLocaleFor&) = delete;
  CommaLocaleFor& operator=(const CommaLocaleFor&) = delete;

 private:
  locale_t previous_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* fuzzer_argc, char*** fuzzer_argv) {
  fuzz_watchdog::Start(*fuzzer_argc, *fuzzer_argv);
  // Qt draws offscreen unless told otherwise; its fonts are loaded here, once, and not in the
  // first input's time.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char* argv[] = {(*fuzzer_argv)[0], nullptr};
  // The application lives as long as the process (Qt's own statics go after it at exit).
  static QGuiApplication* const app = new QGuiApplication(argc, argv);
  (void)app;
  comma_locale = newlocale(LC_ALL_MASK, "pl_PL.UTF-8", static_cast<locale_t>(0));
  if (!comma_locale) {
#ifdef LECTAVO_HTMLAYOUT_WORK_DIVISOR
    std::fprintf(stderr, "%s: no pl_PL.UTF-8 locale here (scripts/locales makes one)\n", argv[0]);
    std::abort();
#else
    std::fprintf(stderr, "%s: no pl_PL.UTF-8 locale here: every input is read under the process's own\n",
                 argv[0]);
#endif
  }
  // Pages must get real pictures: a build of Qt that cannot decode PNG would fuzz with none.
  for (const std::string url : {"a", "ab"}) {
    if (Picture(url).isNull()) {
      std::fprintf(stderr, "%s: Qt decodes no PNG picture here\n", argv[0]);
      std::abort();
    }
  }
  Window warm;
  const std::string page =
      "<html><body><p style='background: url(b.png)'>warm <b>up</b><img src=a.png></p></body></html>";
  HTMLayoutLoadHtml(warm.view, reinterpret_cast<const uint8_t*>(page.data()), page.size());
  warm.use(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz_watchdog::Unit unit(data, size);
  const CommaLocaleFor comma(size);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  most_steps = 0;
  Window window;
  if (is_page(bytes)) {
    window.event([&] { return HTMLayoutLoadHtml(window.view, data, size); });
  } else {
    window.event([&] {
      return HTMLayoutLoadHtml(window.view, reinterpret_cast<const uint8_t*>(kHostPage.data()),
                               kHostPage.size());
    });
    static const unsigned kPlaces[] = {SIH_REPLACE_CONTENT, SIH_INSERT_AT_START, SIH_APPEND_AFTER_LAST};
    const HELEMENT into =
        window.event([&] { return holder(window.root(), is_row(bytes) ? "#rows" : "#holder"); });
    window.event([&] { return HTMLayoutSetElementHtml(into, data, size, kPlaces[size % 3]); });
  }
  window.use(size / 3);
  return 0;
}

// The replay's count of an input's cost (fuzz_replay_main.cpp): the most steps of the engine's own
// loops one of its events took, held within the budget of an event, where the meter would have
// cut it (no page of the corpus is cut).
extern "C" uint64_t LectavoFuzzCount() { return most_steps; }
extern "C" uint64_t LectavoFuzzCountBound() { return kHTMLayoutMaxEventSteps; }
