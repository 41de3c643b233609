#include "platform/testing/x_desktop.h"
#include "platform/testing/timing.h"
#include "platform/text.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

// Xlib's macros clash with Qt's names: its headers come after every Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace plat::test {

namespace {

using namespace std::chrono_literals;

// How long the window manager and the tray host get to come up (only a
// hang reaches it), and one input command to finish.
constexpr auto kComeUp = plat::test::kEventDeadline;
constexpr auto kCommandTime = 15s;

bool HaveProgram(const char* path) { return access(path, X_OK) == 0; }

// An Xlib connection for one question.
class Connection {
 public:
  explicit Connection(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
  ~Connection() {
    if (d_) XCloseDisplay(d_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* get() const { return d_; }

 private:
  Display* d_;
};

// The items of a property of type `type` and format 32 (longs in Xlib); none
// when the window is gone (its error, which Xlib's default handler would end
// the program with, is caught for this one call).
std::vector<unsigned long> Property(Display* d, Window w, const char* name, Atom type) {
  std::vector<unsigned long> out;
  Atom actual;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(d, name, False);
  XSync(d, False);
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      data && format == 32)
    out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
  XSync(d, False);
  XSetErrorHandler(previous);
  if (data) XFree(data);
  return out;
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kComeUp;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);  // another process coming up
  }
  return done();
}

}  // namespace

// The screen's size: kWidth x kHeight logical pixels, so a run with
// QT_SCALE_FACTOR (a high-density screen) gets as many times the pixels and
// its windows have the same room.
static std::string ScreenSpec() {
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  const double factor = scale && *scale && plat::ParseDoubleC(scale) > 0 ? plat::ParseDoubleC(scale) : 1.0;
  return std::to_string(int(XDesktop::kWidth * factor)) + "x" +
         std::to_string(int(XDesktop::kHeight * factor)) + "x24";
}

XDesktop::XDesktop() : server_(ScreenSpec()) {
  if (server_.display().empty()) {
    problem_ = "Xvfb did not start";
    return;
  }
  for (const char* tool : {"/usr/bin/openbox", "/usr/bin/xdotool", "/usr/bin/trayer"})
    if (!HaveProgram(tool)) {
      problem_ = std::string(tool) + " is not installed (scripts/setup installs it)";
      return;
    }
  // The server takes clients once a connection opens (it does not reset when
  // this one closes): a window manager started before that fails to open the
  // display and ends.
  if (!WaitUntil([this] { return Connection(display()).get() != nullptr; })) {
    problem_ = "the X server takes no connection";
    return;
  }
  std::string error;
  // The system's configuration but for its Ctrl+Alt+Up/Down desktop keys:
  // the reader's default global keys are those, and a window manager that
  // holds them makes every start report them (their own tests hold a key on
  // purpose). Its complaints about the desktop's menu files are no test's
  // business.
  config_ = (std::filesystem::temp_directory_path() /
             ("lectavo-openbox-" + std::to_string(getpid()) + "-" + display().substr(1) + ".xml"))
                .string();
  const std::string start =
      "sed -e '/<keybind key=\"C-A-Up\">/,/<\\/keybind>/d' -e '/<keybind key=\"C-A-Down\">/,/<\\/keybind>/d' "
      "/etc/xdg/openbox/rc.xml >\"$0\" && exec /usr/bin/openbox --sm-disable --config-file \"$0\" "
      "2>/dev/null";
  windowManager_ = Process::Start({"/bin/sh", "-c", start, config_}, {}, &error);
  if (!windowManager_) {
    problem_ = "openbox: " + error;
    return;
  }
  // The window manager is up once it has named itself on the root window and
  // given the desktop its work area: it names itself early in its start, and
  // a window mapped before the rest of the start is done may be passed over.
  const bool up = WaitUntil([this] {
    Connection c(display());
    if (!c.get()) return false;
    const Window root = DefaultRootWindow(c.get());
    return !Property(c.get(), root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty() &&
           !Property(c.get(), root, "_NET_WORKAREA", XA_CARDINAL).empty();
  });
  if (!up) {
    problem_ = "openbox did not come up";
    return;
  }
  // A key pressed through the test extension is let go a moment later, a moment a busy machine can
  // stretch past the server's delay before a held key repeats: a Delete pressed once then deleted
  // twice. No test wants a key to repeat by itself, so the private server does not repeat keys.
  Connection c(display());
  if (c.get()) {
    XAutoRepeatOff(c.get());
    XSync(c.get(), False);
  }
}

XDesktop::~XDesktop() {
  StopTray();
  if (windowManager_) {
    windowManager_->Kill(SIGTERM);
    if (!windowManager_->Wait(5000ms)) windowManager_->Kill();
  }
  if (!config_.empty()) std::remove(config_.c_str());
}

bool XDesktop::Ready(std::string* why) const {
  if (why) *why = problem_;
  return problem_.empty();
}

bool XDesktop::StartTray() {
  if (tray_) return TrayHeld();
  std::string error;
  tray_ = Process::Start(
      {"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
       "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false", "--expand", "true"},
      {}, &error);
  if (!tray_) return false;
  return WaitUntil([this] { return TrayHeld(); });
}

void XDesktop::StopTray() {
  if (!tray_) return;
  tray_->Kill(SIGTERM);
  if (!tray_->Wait(5000ms)) tray_->Kill();
  tray_.reset();
  WaitUntil([this] { return !TrayHeld(); });
}

bool XDesktop::TrayHeld() const {
  Connection c(display());
  if (!c.get()) return false;
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(c.get()));
  return XGetSelectionOwner(c.get(), XInternAtom(c.get(), name.c_str(), False)) != 0;
}

bool XDesktop::Run(std::vector<std::string> argv) const {
  std::string error;
  auto p = Process::Start(argv, {}, &error);
  if (!p) return false;
  const auto code = p->Wait(std::chrono::duration_cast<std::chrono::milliseconds>(kCommandTime));
  if (!code) {
    p->Kill();
    p->Wait();
    return false;
  }
  return *code == 0;
}

bool XDesktop::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> argv = {"/usr/bin/xdotool", "key", "--clearmodifiers", "--delay", "60"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  return Run(argv);
}

namespace {

// The code points of UTF-8 text (a malformed byte stands for itself).
std::vector<char32_t> CodePoints(const std::string& text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    size_t j = 1;
    for (; j <= size_t(extra) && i + j < text.size(); ++j)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
    out.push_back(cp);
    i += j;
  }
  return out;
}

// Gives every letter of `text` that the keyboard map lacks a key of its own.
// xdotool would otherwise bind a spare key for each such letter while typing
// and take the binding back at once; a client that reads the changed map a
// moment late then sees another letter or none (an "ś" typed into a file
// dialog went missing that way). Bound here beforehand, the letters stay.
void BindLettersOfText(const std::string& display, const std::string& text) {
  Connection c(display);
  Display* d = c.get();
  if (!d) return;
  int first = 0, last = 0, perKey = 0;
  XDisplayKeycodes(d, &first, &last);
  KeySym* map = XGetKeyboardMapping(d, KeyCode(first), last - first + 1, &perKey);
  if (!map) return;
  auto mapped = [&](KeySym sym) {
    for (int i = 0; i < (last - first + 1) * perKey; ++i)
      if (map[i] == sym) return true;
    return false;
  };
  int spare = last;
  bool changed = false;
  for (char32_t cp : CodePoints(text)) {
    if (cp < 0x80) continue;
    const KeySym sym = cp < 0x100 ? KeySym(cp) : KeySym(0x01000000 | cp);
    if (mapped(sym)) continue;
    // A key with nothing on it, from the top of the range down.
    while (spare >= first) {
      bool empty = true;
      for (int k = 0; k < perKey; ++k) empty = empty && map[(spare - first) * perKey + k] == NoSymbol;
      if (empty) break;
      --spare;
    }
    if (spare < first) break;
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(d, spare, 2, both, 1);
    for (int k = 0; k < perKey; ++k) map[(spare - first) * perKey + k] = k < 2 ? sym : NoSymbol;
    changed = true;
    --spare;
  }
  XFree(map);
  XSync(d, False);
  // Clients read the new map when its notice reaches them.
  if (changed) std::this_thread::sleep_for(300ms);
}

}  // namespace

bool XDesktop::Type(const std::string& text) {
  BindLettersOfText(display(), text);
  return Run({"/usr/bin/xdotool", "type", "--clearmodifiers", "--delay", "25", "--", text});
}

namespace {

// Presses and releases `button` `count` times through the X server's test
// extension in one batch; false when its library is not installed. The
// library is opened at run time (its development files are not needed to
// build the tests) and stays loaded: it hooks the closing of every display
// it has served.
bool FakeClicks(const std::string& display, int button, int count) {
  using ButtonFn = int (*)(Display*, unsigned, Bool, unsigned long);
  static const ButtonFn fake = [] {
    void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    return lib ? reinterpret_cast<ButtonFn>(dlsym(lib, "XTestFakeButtonEvent")) : nullptr;
  }();
  Connection c(display);
  if (!fake || !c.get()) return false;
  for (int i = 0; i < count; ++i) {
    fake(c.get(), unsigned(button), True, 0);
    fake(c.get(), unsigned(button), False, 0);
  }
  XSync(c.get(), False);
  return true;
}

}  // namespace

bool XDesktop::Click(int x, int y, int button, int count) {
  // A move with --sync waits for the pointer to move: it starts a pixel away
  // so that it never waits for a pointer that is already there.
  std::vector<std::string> argv = {
      "/usr/bin/xdotool", "mousemove",       std::to_string(x + 1), std::to_string(y), "mousemove",
      "--sync",           std::to_string(x), std::to_string(y),     "sleep",           "0.15"};
  // The clicks of a double click reach the server in one batch: sent by
  // xdotool with a pause between them, a busy machine could part them by
  // more than the toolkit's double-click time, and they came as single
  // clicks.
  if (count > 1 && Run(argv) && FakeClicks(display(), button, count)) return true;
  for (const std::string& tail : {std::string("click"), std::string("--repeat"), std::to_string(count),
                                  std::string("--delay"), std::string("90"), std::to_string(button)})
    argv.push_back(tail);
  return Run(argv);
}

bool XDesktop::Drag(int fromX, int fromY, int toX, int toY) {
  std::vector<std::string> argv = {"/usr/bin/xdotool",
                                   "mousemove",
                                   std::to_string(fromX + 1),
                                   std::to_string(fromY),
                                   "mousemove",
                                   "--sync",
                                   std::to_string(fromX),
                                   std::to_string(fromY),
                                   "sleep",
                                   "0.15",
                                   "mousedown",
                                   "1"};
  constexpr int kSteps = 5;
  for (int i = 1; i <= kSteps; ++i) {
    const std::vector<std::string> step = {"sleep", "0.05", "mousemove",
                                           std::to_string(fromX + (toX - fromX) * i / kSteps),
                                           std::to_string(fromY + (toY - fromY) * i / kSteps)};
    argv.insert(argv.end(), step.begin(), step.end());
  }
  for (const char* tail : {"sleep", "0.1", "mouseup", "1"}) argv.push_back(tail);
  return Run(argv);
}

bool XDesktop::Activate(unsigned long window) {
  return Run({"/usr/bin/xdotool", "windowactivate", std::to_string(window)});
}

int XDesktop::WmState(unsigned long window) const {
  Connection c(display());
  if (!c.get()) return 0;
  const Atom type = XInternAtom(c.get(), "WM_STATE", False);
  const std::vector<unsigned long> state = Property(c.get(), window, "WM_STATE", type);
  return state.empty() ? 0 : static_cast<int>(state[0]);
}

namespace {

std::vector<std::string> AtomNames(const std::string& display, unsigned long window, const char* property) {
  std::vector<std::string> names;
  Connection c(display);
  if (!c.get()) return names;
  for (unsigned long atom : Property(c.get(), window, property, XA_ATOM)) {
    char* name = XGetAtomName(c.get(), atom);
    if (name) names.emplace_back(name);
    XFree(name);
  }
  return names;
}

}  // namespace

std::vector<std::string> XDesktop::NetWmState(unsigned long window) const {
  return AtomNames(display(), window, "_NET_WM_STATE");
}

std::vector<std::string> XDesktop::WindowType(unsigned long window) const {
  return AtomNames(display(), window, "_NET_WM_WINDOW_TYPE");
}

std::optional<std::pair<int, int>> XDesktop::Origin(unsigned long window) const {
  Connection c(display());
  if (!c.get() || window == 0) return std::nullopt;
  int x = 0, y = 0;
  Window child;
  // An error (a window gone meanwhile) would end the program through Xlib's
  // default handler: it is caught for this one call.
  XSync(c.get(), False);
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Bool ok = XTranslateCoordinates(c.get(), window, DefaultRootWindow(c.get()), 0, 0, &x, &y, &child);
  XSync(c.get(), False);
  XSetErrorHandler(previous);
  if (!ok) return std::nullopt;
  return std::make_pair(x, y);
}

bool XDesktop::Viewable(unsigned long window) const {
  Connection c(display());
  if (!c.get() || window == 0) return false;
  XSync(c.get(), False);
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XWindowAttributes a{};
  const Status known = XGetWindowAttributes(c.get(), window, &a);
  XSync(c.get(), False);
  XSetErrorHandler(previous);
  return known && a.map_state == IsViewable;
}

bool XDesktop::Embedded(unsigned long window) const {
  Connection c(display());
  if (!c.get() || window == 0) return false;
  Display* d = c.get();
  XSync(d, False);
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XWindowAttributes a{};
  const bool known =
      XQueryTree(d, window, &root, &parent, &children, &count) && XGetWindowAttributes(d, window, &a);
  if (children) XFree(children);
  XSync(d, False);
  XSetErrorHandler(previous);
  if (!known || a.map_state != IsViewable || parent == root) return false;
  // Inside a client of the window manager that is not one of its frames:
  // the parent's top-level ancestor is a tray host, not a managed window.
  return WmState(window) == 0;
}

unsigned long XDesktop::PopupAt(int x, int y) const {
  Connection c(display());
  if (!c.get()) return 0;
  Display* d = c.get();
  const Window root = DefaultRootWindow(d);
  // The root's child that holds the point, topmost first: the server answers for mapped windows
  // only. A window gone meanwhile is caught as in the other questions.
  XSync(d, False);
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  int atX = 0, atY = 0;
  Window top = 0;
  XWindowAttributes a{};
  const bool popup = XTranslateCoordinates(d, root, root, x, y, &atX, &atY, &top) && top != 0 &&
                     XGetWindowAttributes(d, top, &a) && a.override_redirect && a.map_state == IsViewable;
  XSync(d, False);
  XSetErrorHandler(previous);
  return popup ? top : 0;
}

std::vector<unsigned long> XDesktop::ClientList() const {
  Connection c(display());
  if (!c.get()) return {};
  return Property(c.get(), DefaultRootWindow(c.get()), "_NET_CLIENT_LIST", XA_WINDOW);
}

unsigned long XDesktop::ActiveWindow() const {
  Connection c(display());
  if (!c.get()) return 0;
  const std::vector<unsigned long> active =
      Property(c.get(), DefaultRootWindow(c.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return active.empty() ? 0 : active[0];
}

std::vector<std::string> XDesktop::ClientTitles(const std::vector<unsigned long>& except) const {
  std::vector<std::string> titles;
  Connection c(display());
  if (!c.get()) return titles;
  Display* d = c.get();
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  // A window of the list may be gone before its title is read: the error
  // would end the program through Xlib's default handler, so it is caught
  // while the titles are read.
  XSync(d, False);
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  for (unsigned long w : Property(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW)) {
    if (std::find(except.begin(), except.end(), w) != except.end()) continue;
    Atom actual;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False, utf8, &actual,
                           &format, &count, &after, &data) == Success &&
        data)
      title.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (title.empty()) {
      char* name = nullptr;
      if (XFetchName(d, w, &name) && name) title = name;
      if (name) XFree(name);
    }
    titles.push_back(title);
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  return titles;
}

namespace {

// The screen's pixels (0xRRGGBB) and its width; none when it cannot be read.
std::vector<uint32_t> ScreenPixels(const std::string& display, int* width, int* height) {
  Connection c(display);
  if (!c.get()) return {};
  Display* d = c.get();
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  XImage* image = XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<uint32_t> pixels(size_t(a.width) * size_t(a.height));
  // The server's usual layout (32 bits a pixel, 8 bits a colour) is copied
  // a line at a time; any other is read pixel by pixel.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
  for (int y = 0; y < a.height; ++y) {
    uint32_t* line = pixels.data() + size_t(y) * size_t(a.width);
    if (direct) {
      std::memcpy(line, image->data + size_t(y) * size_t(image->bytes_per_line), size_t(a.width) * 4);
      for (int x = 0; x < a.width; ++x) line[x] &= 0xFFFFFFu;
      continue;
    }
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      line[x] = uint32_t((p & image->red_mask) >> 16) << 16 | uint32_t((p & image->green_mask) >> 8) << 8 |
                uint32_t(p & image->blue_mask);
    }
  }
  XDestroyImage(image);
  *width = a.width;
  *height = a.height;
  return pixels;
}

}  // namespace

std::vector<uint32_t> XDesktop::Pixels() const {
  int width = 0, height = 0;
  return ScreenPixels(display(), &width, &height);
}

bool XDesktop::WaitDrawn(unsigned long window, const std::vector<uint32_t>& before,
                         std::chrono::milliseconds within) const {
  const auto end = std::chrono::steady_clock::now() + within;
  for (;;) {
    int width = 0, height = 0;
    size_t all = 0, changed = 0;
    const std::vector<uint32_t> screen = ScreenPixels(display(), &width, &height);
    Connection c(display());
    XWindowAttributes a{};
    const auto origin = Origin(window);
    if (c.get() && origin && screen.size() == before.size() && Viewable(window)) {
      XSync(c.get(), False);
      const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
      const Status known = XGetWindowAttributes(c.get(), window, &a);
      XSync(c.get(), False);
      XSetErrorHandler(previous);
      if (!known) a.width = a.height = 0;
      for (int y = std::max(origin->second, 0); y < std::min(origin->second + a.height, height); ++y)
        for (int x = std::max(origin->first, 0); x < std::min(origin->first + a.width, width); ++x) {
          const size_t at = size_t(y) * size_t(width) + size_t(x);
          ++all;
          changed += screen[at] != before[at];
        }
    }
    if (all > 0 && changed * 4 > all) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(100ms);  // the poll of a bounded wait
  }
}

QImage XDesktop::Screen() const {
  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = ScreenPixels(display(), &width, &height);
  if (pixels.empty()) return {};
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = 0xFF000000u | pixels[size_t(y) * size_t(width) + size_t(x)];
  }
  return picture;
}

bool XDesktop::Shows(const QImage& picture, int x, int y) const {
  if (picture.isNull()) return false;
  return Screen().copy(x, y, picture.width(), picture.height()) ==
         picture.convertToFormat(QImage::Format_RGB32);
}

bool XDesktop::Shot(const std::string& path, std::string* why) const {
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  const QImage picture = Screen();
  if (picture.isNull()) return fail("the screen of " + display() + " could not be read");
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (!picture.save(QString::fromStdString(path), "PNG")) return fail("cannot write " + path);
  return true;
}

namespace {

// Grab errors are counted while a grab is asked for (Xlib would end the
// process on the BadAccess of a key another program holds).
int g_grabErrors = 0;
int CountGrabError(Display*, XErrorEvent*) {
  ++g_grabErrors;
  return 0;
}

}  // namespace

OtherXProgram::OtherXProgram(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

OtherXProgram::~OtherXProgram() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

unsigned long OtherXProgram::ShowWindow(const std::string& title) {
  auto* d = static_cast<Display*>(display_);
  if (!d) return 0;
  const int screen = DefaultScreen(d);
  const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 40, 40, 360, 200, 1, BlackPixel(d, screen),
                                       WhitePixel(d, screen));
  XStoreName(d, w, title.c_str());
  const Atom name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  XChangeProperty(d, w, name, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                  int(title.size()));
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(d, w, &hints);
  XMapRaised(d, w);
  XSync(d, False);
  return w;
}

bool OtherXProgram::GrabKey(const std::string& keys) {
  auto* d = static_cast<Display*>(display_);
  if (!d) return false;
  unsigned modifiers = 0;
  std::string key;
  size_t at = 0;
  while (at <= keys.size()) {
    const size_t end = std::min(keys.find('+', at), keys.size());
    const std::string part = keys.substr(at, end - at);
    if (part == "ctrl")
      modifiers |= ControlMask;
    else if (part == "alt")
      modifiers |= Mod1Mask;
    else if (part == "shift")
      modifiers |= ShiftMask;
    else
      key = part;
    at = end + 1;
  }
  const KeySym sym = XStringToKeysym(key.c_str());
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (!code) return false;
  XSync(d, False);
  g_grabErrors = 0;
  XErrorHandler previous = XSetErrorHandler(CountGrabError);
  for (unsigned lock : {0u, unsigned(Mod2Mask), unsigned(LockMask), unsigned(Mod2Mask | LockMask)})
    XGrabKey(d, code, modifiers | lock, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  XSetErrorHandler(previous);
  return g_grabErrors == 0;
}

}  // namespace plat::test
