// A Qt widget that shows one HTML document of the engine: it lays the document out and paints it
// with Qt, passes the pointer and the keyboard to the engine, runs the posted events and the element
// timers on the GUI thread, and answers the engine's notifications as its host. Pictures the page
// names come through the host's data loader, so "res:" images are read from the resource libraries.
#pragma once

#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "center/ui/host/html_host.h"
#include "platform/htmlayout/qt/qt_container.h"

namespace center {

// The developers' gallery: the page of the language-neutral resource library that uses every page
// behaviour, and the size of the window that shows it.
inline constexpr char16_t kGalleryPage[] = u"GalleryPage";
inline constexpr QSize kGallerySize{760, 640};

// Readies the gallery page once it is loaded into `view`: its texts (elements with a "tr"
// attribute) in the language of `translate`, and the figures of its chart, given as the value of
// the element the chart's `data` attribute names, with the chart animated over them.
void PrepareGalleryPage(HLVIEW view, const std::function<std::u16string(const std::u16string&)>& translate);
// The figures the gallery's chart shows: each bar's height (a share of the chart's) and colour
// (red, green, blue bytes from the lowest).
struct GalleryBar {
  double height;
  int color;
};
inline constexpr GalleryBar kGalleryBars[] = {
    {0.45, 0xC46F2F}, {0.8, 0x5AA02F}, {1.0, 0x3080D0}, {0.6, 0x6030C0}};

class HtmlHostWindow : public QWidget, public CHTMLayoutHost {
 public:
  explicit HtmlHostWindow(QWidget* parent = nullptr);
  ~HtmlHostWindow() override;

  HTMLayoutRenderer& renderer() { return renderer_; }
  // Runs what the engine queued (posted events, due timers) and repaints.
  void pump();

  // The host that answers this window's notifications: itself, or for a frame the form that owns
  // it (null: itself again).
  void answeredBy(CHTMLayoutHost* host) { answering_ = host ? host : this; }

  CHTMLayoutHost* parentHost() const override;
  // The controls the engine keeps for elements of the document this window shows: tracked and
  // placed on their elements' boxes, deleted when the engine lets them go.
  uintptr_t onControlCreated(NMHL_CREATE_CONTROL* record) override;
  uintptr_t onDestroyControl(NMHL_CREATE_CONTROL* record) override;
  uintptr_t createFrame(NMHL_CREATE_CONTROL* record, const ControlRequest& request) override;
  uintptr_t createDateTimePicker(NMHL_CREATE_CONTROL* record, const ControlRequest& request) override;
  uintptr_t createCalendar(NMHL_CREATE_CONTROL* record, const ControlRequest& request) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QImage picture(const std::string& address);
  void mouse(unsigned command, QMouseEvent* event);
  void armTimer();
  void placeControls();
  // The window a control record's controls belong to (its parent), when it is a host window.
  static HtmlHostWindow* owner(NMHL_CREATE_CONTROL* record);
  static void wake(HLVIEW view, void* param);
  static uintptr_t viewCallback(NMHL_HEADER* record, void* param);

  HLVIEW view_;
  HTMLayoutQtContainer container_;
  HTMLayoutRenderer renderer_;
  QTimer timer_;
  QTimer catchUp_;  // repaints when a rebuild the last paint held back may be made
  CHTMLayoutHost* answering_ = this;
  // Each control with its element, whose handle is used while the control lives.
  std::vector<std::pair<HELEMENT, QPointer<QWidget>>> controls_;
  // The picture being asked for and the bytes answered for it.
  std::u16string awaitedPicture_;
  std::optional<std::string> pictureBytes_;
  int wheelEighths_ = 0;  // wheel turn not yet passed on as a whole step
};

}  // namespace center
