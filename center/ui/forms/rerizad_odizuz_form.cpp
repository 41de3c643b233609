/*
 * Joins the Qt window to the page: engine events go through eventProc to MainPage::handleEvent,
 * and the page's callbacks minimise or close the window and run the progress timer. A mouse press
 * is first classed by hitTest, which reads the link and prompt boxes from the current layout and
 * passes them to MainWindowHitTest. The constructor wires the callbacks and the event handler but
 * loads nothing, so create() has to run before there is a page to refresh or click.
 */
#include "center/ui/forms/rerizad_odizuz_form.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include "center/app/framework/text.h"
#include "center/ui/resource_manager.h"

namespace center {

namespace {

// The drawn frame's corner radius; the window's shape follows it.
constexpr qreal kFrameRadius = 8;

// Right and bottom are exclusive: with the frame's right edge at 693, x = 692 is inside and 693 is
// not. An empty rectangle therefore holds no point.
bool Inside(const HL_RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A null element gives no box, so a FindElementById result can be passed in unchecked.
std::optional<HL_RECT> ContentBox(HELEMENT he, unsigned area) {
  HL_RECT r{};
  if (!he || HTMLayoutGetElementLocation(he, &r, ROOT_RELATIVE | area) != HLDOM_OK) return std::nullopt;
  return r;
}

}  // namespace

HitCode MainWindowHitTest(int x, int y, const HL_RECT& client, const std::optional<HL_RECT>& link,
                          const std::optional<HL_RECT>& prompt) {
  if (Inside(kMainFrameRect, x, y)) {
    // An open prompt is modal: outside its box even the content counts as caption, so a press
    // there drags the window and never reaches the page.
    if (prompt) return Inside(*prompt, x, y) ? HitCode::Client : HitCode::Caption;
    if (Inside(kMainContentRect, x, y) || (link && Inside(*link, x, y))) return HitCode::Client;
    return HitCode::Caption;
  }
  (void)client;  // the margin and everything outside let the pointer through alike
  return HitCode::Nowhere;
}

RerizadOdizuzForm::RerizadOdizuzForm(IResourceManager& resources, IMainWindowServices& services)
    : ResourcePageWindow(resources), services_(services) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  page_ = std::make_unique<MainPage>(view(), services_);
  page_->minimize = [this] { showMinimized(); };
  // The callback runs while the page is handling an event, so closing waits for the next turn of
  // the event loop. With this window as context, the call is dropped if the window goes first.
  page_->close = [this] { QTimer::singleShot(0, this, [this] { close(); }); };
  // Single shot: each further progress update needs a new startProgressTimer call.
  progressTimer_.setSingleShot(true);
  page_->startProgressTimer = [this](unsigned ms) { progressTimer_.start(static_cast<int>(ms)); };
  page_->stopProgressTimer = [this] { progressTimer_.stop(); };
  connect(&progressTimer_, &QTimer::timeout, this, [this] {
    page_->refreshDownloadProgress();
    pump();
  });
  HTMLayoutWindowAttachEventHandler(view(), &RerizadOdizuzForm::eventProc, this, 0xFFFFFFFF);
}

RerizadOdizuzForm::~RerizadOdizuzForm() {
  progressTimer_.stop();
  // The body runs before page_ is destroyed, so no event can reach a page that is gone.
  HTMLayoutWindowDetachEventHandler(view(), &RerizadOdizuzForm::eventProc, this);
}

int RerizadOdizuzForm::eventProc(void* tag, HELEMENT, unsigned group, void* params) {
  if (group != HANDLE_BEHAVIOR_EVENT) return 0;
  auto* self = static_cast<RerizadOdizuzForm*>(tag);
  auto& p = *static_cast<BEHAVIOR_EVENT_PARAMS*>(params);
  return self->page_->handleEvent(p.heTarget, p) ? 1 : 0;
}

void RerizadOdizuzForm::loadPage() {
  loadHtmlResource(kMainPageName, resources_.neutralModule().get());
  // A fresh load brings untranslated texts, so this follows every load.
  page_->translatePage();
}

void RerizadOdizuzForm::create() {
  setWindowTitle(QString::fromStdU16String(resources_.translate(u"Common.KalemoRerizadOdizuz")));
  try {
    const MemoryView icon = resources_.resource(u"ICON", u"KalemoIcon");
    QPixmap pixmap;
    if (pixmap.loadFromData(reinterpret_cast<const uchar*>(icon.data()), static_cast<uint>(icon.size())))
      setWindowIcon(QIcon(pixmap));
  } catch (const ResourceException&) {
    // The window goes without its icon.
  }
  resize(kMainWindowWidth, kMainWindowHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // On an area 1920 wide starting at 0 the left edge is (1920 - 712) / 2 = 604. An area smaller
    // than the window gives 0, which keeps the top left corner visible.
    move(area.left() + std::max(0, (area.width() - kMainWindowWidth) / 2),
         area.top() + std::max(0, (area.height() - kMainWindowHeight) / 2));
  }
  loadPage();
  // The window asks quietly whether anything new is offered.
  services_.startCheck(UpdateCheckFeedbackMode::NonInvasive);
  page_->refresh();
  pump();
}

void RerizadOdizuzForm::onLanguageChanged() {
  setWindowTitle(QString::fromStdU16String(resources_.translate(u"Common.KalemoRerizadOdizuz")));
  page_->onLanguageChanged([this] { loadHtmlResource(kMainPageName, resources_.neutralModule().get()); });
  pump();
}

HitCode RerizadOdizuzForm::hitTest(const QPoint& point) {
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(view(), &root);
  const std::optional<HL_RECT> link =
      ContentBox(FindElementById(root, u"makerSiteLinkContainer"), CONTENT_BOX);
  std::optional<HL_RECT> prompt;
  if (!page_->openPrompt().empty()) {
    prompt = ContentBox(FindElementById(root, page_->openPrompt()), BORDER_BOX);
    // A prompt that cannot be located still blocks the page: the empty box makes the whole frame
    // caption.
    if (!prompt) prompt = HL_RECT{0, 0, 0, 0};
  }
  return MainWindowHitTest(point.x(), point.y(), HL_RECT{0, 0, width(), height()}, link, prompt);
}

void RerizadOdizuzForm::mousePressEvent(QMouseEvent* event) {
  const HitCode hit = hitTest(event->position().toPoint());
  if (hit == HitCode::Caption) {
    // windowHandle() is null until the native window exists.
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    return;
  }
  if (hit == HitCode::Nowhere) {
    event->ignore();
    return;
  }
  HtmlHostWindow::mousePressEvent(event);
}

void RerizadOdizuzForm::mouseDoubleClickEvent(QMouseEvent* event) {
  if (hitTest(event->position().toPoint()) != HitCode::Client) return;
  HtmlHostWindow::mouseDoubleClickEvent(event);
}

void RerizadOdizuzForm::resizeEvent(QResizeEvent* event) {
  HtmlHostWindow::resizeEvent(event);
  // The shape is the drawn frame: the margin around it takes neither paint nor pointer.
  QPainterPath frame;
  frame.addRoundedRect(
      QRectF(kMainFrameRect.left, kMainFrameRect.top, kMainFrameRect.right - kMainFrameRect.left,
             kMainFrameRect.bottom - kMainFrameRect.top),
      kFrameRadius, kFrameRadius);
  setMask(QRegion(frame.toFillPolygon().toPolygon()));
}

}  // namespace center
