/*
 * Shows an engine document in a Qt widget and keeps Qt's event loop and the engine's own queue in
 * step. Input handlers translate a Qt event into the engine's codes, pass it to the view and call
 * pump(), which runs posted events and due timers, arms one timer for the next and asks for a
 * repaint. Painting lays the page out, moves the child controls onto their elements' boxes and
 * draws. The engine calls back through static functions that carry the window as their parameter,
 * so the destructor withdraws them before it destroys the view. Wake-ups and download answers
 * arrive as queued calls on the widget's thread.
 */
#include "center/ui/window/html_host_window.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "center/app/framework/text.h"
#include "platform/htmlayout/qt/qt_graphics.h"

namespace center {

namespace {

// Several bits may be set at once; buttons other than these three are dropped, so a side button
// alone gives 0.
unsigned Buttons(Qt::MouseButtons buttons) {
  unsigned out = 0;
  if (buttons & Qt::LeftButton) out |= MAIN_MOUSE_BUTTON;
  if (buttons & Qt::RightButton) out |= PROP_MOUSE_BUTTON;
  if (buttons & Qt::MiddleButton) out |= MIDDLE_MOUSE_BUTTON;
  return out;
}

unsigned KeyboardState(Qt::KeyboardModifiers modifiers) {
  unsigned out = 0;
  if (modifiers & Qt::ControlModifier) out |= CONTROL_KEY_PRESSED;
  if (modifiers & Qt::ShiftModifier) out |= SHIFT_KEY_PRESSED;
  if (modifiers & Qt::AltModifier) out |= ALT_KEY_PRESSED;
  return out;
}

// The virtual-key code the engine's handlers expect for a Qt key; 0 for keys they never see.
unsigned VirtualKey(int key) {
  switch (key) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; both become 9, and the shift bit from
    // KeyboardState() tells them apart.
    case Qt::Key_Backtab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Delete:
      return 46;
    default:
      break;
  }
  // For digits and letters Qt's key values equal the virtual-key codes: Key_A is 65 with or
  // without Shift.
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
  // Qt numbers the function keys in sequence, so F5 gives 0x70 + 4 = 0x74.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 0x70 + (key - Qt::Key_F1);
  return 0;
}

}  // namespace

void PrepareGalleryPage(HLVIEW view, const std::function<std::u16string(const std::u16string&)>& translate) {
  HELEMENT root = nullptr;
  if (!view || HTMLayoutGetRootElement(view, &root) != HLDOM_OK || !root) return;
  // The callback has no captures, so `translate` travels by address as the untyped parameter and
  // is cast back inside. The texts come first: a page without a chart is still translated.
  HTMLayoutVisitElements(
      root, nullptr, "tr", nullptr,
      [](HELEMENT he, void* param) -> int {
        const char16_t* phrase = nullptr;
        HTMLayoutGetAttributeByName(he, "tr", &phrase);
        const std::u16string text =
            (*static_cast<const std::function<std::u16string(const std::u16string&)>*>(param))(phrase ? phrase
                                                                                                      : u"");
        HTMLayoutSetElementInnerText16(he, text.c_str(), static_cast<unsigned>(text.size()));
        // 0 goes on to the next element; the searches below return 1 to stop at their first match.
        return 0;
      },
      const_cast<void*>(static_cast<const void*>(&translate)), 0);

  // The chart reads its figures from the element its `data` names when it attaches, and again
  // when it is asked to animate.
  HELEMENT chart = nullptr;
  HTMLayoutSelectElements(
      root, "#chart",
      [](HELEMENT he, void* found) -> int {
        *static_cast<HELEMENT*>(found) = he;
        return 1;
      },
      &chart);
  const char16_t* data = nullptr;
  if (!chart || HTMLayoutGetAttributeByName(chart, "data", &data) != HLDOM_OK || !data) return;
  HELEMENT holder = nullptr;
  // The attribute's text is used as a selector, and the first element it matches receives the
  // figures.
  HTMLayoutSelectElementsW(
      root, data,
      [](HELEMENT he, void* found) -> int {
        *static_cast<HELEMENT*>(found) = he;
        return 1;
      },
      &holder);
  if (!holder) return;
  VALUE bars, item, key, number;
  // Each VALUE has to be initialised before its first use, since setting or clearing one deals
  // with what it held before.
  ValueInit(&bars);
  ValueInit(&item);
  ValueInit(&key);
  ValueInit(&number);
  int index = 0;
  for (const GalleryBar& bar : kGalleryBars) {
    ValueClear(&item);
    ValueFloatDataSet(&number, bar.height, T_FLOAT, 0);
    // 5 is the length in characters of "value", and of "color" below.
    ValueStringDataSet(&key, u"value", 5, 0);
    ValueSetValueToKey(&item, &key, &number);
    // The colour goes over as a plain integer with red lowest: 0xC46F2F is red 0x2F, green 0x6F,
    // blue 0xC4.
    ValueIntDataSet(&number, bar.color, T_INT, 0);
    ValueStringDataSet(&key, u"color", 5, 0);
    ValueSetValueToKey(&item, &key, &number);
    ValueNthElementValueSet(&bars, index++, &item);
  }
  // The figures must be in place before the animate call below, which makes the chart read them
  // again.
  HTMLayoutControlSetValue(holder, &bars);
  for (VALUE* v : {&bars, &item, &key, &number}) ValueClear(v);
  XCALL_PARAMS animate{};
  animate.methodID = XCALL;
  animate.method_name = "animate";
  HTMLayoutCallBehaviorMethod(chart, &animate);
}

HtmlHostWindow::HtmlHostWindow(QWidget* parent)
    : QWidget(parent), view_(HTMLayoutCreateView()), renderer_(container_) {
  // Without tracking, Qt reports moves only while a button is held, and the page would miss
  // hovering.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt then skips erasing the background, which obliges paintEvent() to fill the whole widget
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  container_.set_default_font("DejaVu Sans", 13);
  container_.set_image_source([this](const std::string& address) { return picture(address); });
  HTMLayoutSetViewHost(view_, static_cast<QWidget*>(this));
  HTMLayoutSetLayout(view_, &renderer_);
  // Behaviours that paint their elements draw with Qt, as the windows do.
  static HTMLayoutQtGraphics graphics;
  // Set for the engine, not for one view, so the object is static and outlives this window.
  HTMLayoutSetGraphics(&graphics);
  HTMLayoutSetWakeCallback(view_, &HtmlHostWindow::wake, this);
  attachView(view_, false);
  // Notifications pass through viewCallback(), which picks out awaited picture bytes before the
  // answering host sees the record.
  HTMLayoutSetCallback(view_, &HtmlHostWindow::viewCallback, this);
  // Answers of the page's requests arrive on download threads and are handed to the page here.
  enablePageRequests([this](std::function<void()> answer) {
    // The window is the call's context object: Qt drops a queued call whose context has been
    // destroyed.
    QMetaObject::invokeMethod(
        this,
        [this, answer = std::move(answer)] {
          answer();
          pump();
        },
        Qt::QueuedConnection);
  });
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { pump(); });
  // Typing, hovering and timers change a page faster than a large one rebuilds: the window's paints
  // keep to the renderer's pace.
  renderer_.set_paced(true);
  catchUp_.setSingleShot(true);
  QObject::connect(&catchUp_, &QTimer::timeout, this, [this] { update(); });
}

HtmlHostWindow::~HtmlHostWindow() {
  // Gives back the uses taken in onControlCreated() while the view still exists. Controls made
  // here are children of their window, so Qt deletes the widgets.
  for (auto& [element, control] : controls_) HTMLayout_UnuseElement(element);
  controls_.clear();
  HTMLayoutSetCallback(view_, nullptr, nullptr);
  attachView(nullptr);
  HTMLayoutSetWakeCallback(view_, nullptr, nullptr);
  HTMLayoutSetLayout(view_, nullptr);
  HTMLayoutDestroyView(view_);
}

void HtmlHostWindow::wake(HLVIEW, void* param) {
  auto* self = static_cast<HtmlHostWindow*>(param);
  // Queued, so that pump() runs from the event loop and not inside the engine call that woke the
  // window.
  QMetaObject::invokeMethod(
      self, [self] { self->pump(); }, Qt::QueuedConnection);
}

void HtmlHostWindow::pump() {
  HTMLayoutDoPostedEvents(view_);
  HTMLayoutDoTimers(view_, HTMLayoutNow());
  // A second pass, because timer handlers may post events that would otherwise wait for the next
  // wake-up. The timer is armed afterwards, to count timers those handlers set.
  HTMLayoutDoPostedEvents(view_);
  armTimer();
  update();
}

void HtmlHostWindow::armTimer() {
  const int64_t next = HTMLayoutNextTimer(view_, HTMLayoutNow());
  // A negative answer means that no timer is pending; 0 means one is due and fires on the next
  // turn of the loop.
  if (next < 0) {
    timer_.stop();
  } else {
    timer_.start(static_cast<int>(std::min<int64_t>(next, INT32_MAX)));
  }
}

CHTMLayoutHost* HtmlHostWindow::parentHost() const {
  // Climbs the Qt parents to the nearest one that is also a host; a top-level window gives null.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* host = dynamic_cast<CHTMLayoutHost*>(w)) return host;
  }
  return nullptr;
}

// Asks the host for a picture just as the engine would and takes the answer within the call. The
// host may fill `outData`, or send the bytes as a data-loaded notification that viewCallback()
// catches. No answer, or bytes Qt cannot decode, gives a null image.
QImage HtmlHostWindow::picture(const std::string& address) {
  if (address.empty()) return {};
  const std::u16string wide = ToWide(address, TextEncoding::kUtf8);
  awaitedPicture_ = wide;
  // Answers name the resource without its scheme, so "res:flag" is awaited as "flag".
  if (ToLowerCopy(std::u16string_view(awaitedPicture_).substr(0, 4)) == u"res:") awaitedPicture_.erase(0, 4);
  pictureBytes_.reset();
  NMHL_LOAD_DATA request{{view_, HLN_LOAD_DATA}, wide.c_str(), nullptr, 0, 0, nullptr};
  const uintptr_t result = viewCallback(&request.hdr, this);
  // From here on, data-loaded records for other requests are no longer taken for this picture.
  awaitedPicture_.clear();
  QImage image;
  if (request.outData) {
    image.loadFromData(request.outData, static_cast<int>(request.outDataSize));
  } else if (pictureBytes_ && result != LOAD_DISCARD) {
    image.loadFromData(reinterpret_cast<const uchar*>(pictureBytes_->data()),
                       static_cast<int>(pictureBytes_->size()));
  }
  pictureBytes_.reset();
  return image;
}

uintptr_t HtmlHostWindow::viewCallback(NMHL_HEADER* record, void* param) {
  auto* self = static_cast<HtmlHostWindow*>(param);
  if (!record || !self) return 0;
  // The bytes of a picture this window asked for come back as a data-loaded notification.
  if (record->code == HLN_DATA_LOADED) {
    auto* loaded = reinterpret_cast<NMHL_DATA_LOADED*>(record);
    if (!self->awaitedPicture_.empty() && loaded->uri && self->awaitedPicture_ == loaded->uri) {
      // Copied, so that decoding does not depend on how long the sender keeps its buffer.
      self->pictureBytes_.emplace(reinterpret_cast<const char*>(loaded->data), loaded->dataSize);
    }
  }
  return self->answering_->onNotify(record);
}

HtmlHostWindow* HtmlHostWindow::owner(NMHL_CREATE_CONTROL* record) {
  return record->parent ? dynamic_cast<HtmlHostWindow*>(static_cast<QWidget*>(record->parent)) : nullptr;
}

uintptr_t HtmlHostWindow::onControlCreated(NMHL_CREATE_CONTROL* record) {
  // A form also answers for its frames, so the control is filed with the window the record names,
  // which may not be this one.
  HtmlHostWindow* window = owner(record);
  if (!window || !record->helement || !record->outControl || record->outControl == kNoControl) return 0;
  // Keeps the handle valid for as long as the entry stays in `controls_`; each use is matched by a
  // release in onDestroyControl() or the destructor.
  HTMLayout_UseElement(record->helement);
  window->controls_.emplace_back(record->helement, static_cast<QWidget*>(record->outControl));
  window->update();
  return 0;
}

uintptr_t HtmlHostWindow::onDestroyControl(NMHL_CREATE_CONTROL* record) {
  HtmlHostWindow* window = owner(record);
  if (!window) return 0;
  auto& controls = window->controls_;
  for (auto it = controls.begin(); it != controls.end(); ++it) {
    if (it->first != record->helement) continue;
    // Inside the engine's call: the widget goes once the call has returned.
    if (it->second) it->second->deleteLater();
    // Released before the erase, which invalidates the iterator the handle is read through.
    HTMLayout_UnuseElement(it->first);
    controls.erase(it);
    break;
  }
  return 0;
}

void HtmlHostWindow::placeControls() {
  for (auto& [element, control] : controls_) {
    if (!control) continue;
    HL_RECT box{};
    // An element whose box cannot be read leaves its control where it was, shown or hidden as
    // before.
    if (HTMLayoutGetElementLocation(element, &box, ROOT_RELATIVE | CONTENT_BOX) != HLDOM_OK) continue;
    const QRect place(box.left, box.top, box.right - box.left, box.bottom - box.top);
    // Runs during a paint, so an unchanged control is left alone and causes no further move or
    // resize events.
    if (control->geometry() != place) control->setGeometry(place);
    control->setVisible(place.width() > 0 && place.height() > 0);
  }
}

uintptr_t HtmlHostWindow::createFrame(NMHL_CREATE_CONTROL* record, const ControlRequest& request) {
  auto* parent = record->parent ? static_cast<QWidget*>(record->parent) : this;
  auto* frame = new HtmlHostWindow(parent);
  frame->setProperty("controlId", request.id);
  // Must come before loadFrame(): the frame's own page request already goes to the host that
  // answers here. Passing `answering_` on makes frames within frames reach the same form.
  frame->answeredBy(answering_);
  HL_RECT box{};
  if (HTMLayoutGetElementLocation(record->helement, &box, ROOT_RELATIVE | CONTENT_BOX) == HLDOM_OK) {
    frame->setGeometry(box.left, box.top, box.right - box.left, box.bottom - box.top);
  }
  loadFrame(*frame, record->helement);
  frame->show();
  // Stored as a QWidget pointer because onControlCreated() casts it back to that type, and this
  // class has a second base.
  record->outControl = static_cast<QWidget*>(frame);
  return 0;
}

uintptr_t HtmlHostWindow::createDateTimePicker(NMHL_CREATE_CONTROL* record, const ControlRequest& request) {
  auto* parent = record->parent ? static_cast<QWidget*>(record->parent) : this;
  auto* picker = new QDateTimeEdit(parent);
  picker->setProperty("controlId", request.id);
  picker->setProperty("controlStyle", request.style);
  // TIMEFORMAT shows the time; LONGDATEFORMAT the long date; the short date otherwise. UPDOWN
  // trades the drop-down calendar for arrows.
  const uint32_t own = request.style & 0xFF;
  // Both bits are needed: 0x9 contains the arrows bit 0x1, so a time field never gets the
  // calendar. A low byte of 0x2 gives the short date with a calendar.
  if ((own & 0x9) == 0x9) {
    picker->setDisplayFormat(QLocale().timeFormat(QLocale::ShortFormat));
  } else if ((own & 0xC) == 0x4) {
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
  } else {
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  }
  picker->setCalendarPopup((own & 0x1) == 0);
  record->outControl = static_cast<QWidget*>(picker);
  return 0;
}

uintptr_t HtmlHostWindow::createCalendar(NMHL_CREATE_CONTROL* record, const ControlRequest& request) {
  auto* parent = record->parent ? static_cast<QWidget*>(record->parent) : this;
  auto* calendar = new QCalendarWidget(parent);
  calendar->setProperty("controlId", request.id);
  calendar->setProperty("controlStyle", request.style);
  // Both cases are set explicitly, as Qt's calendar shows week numbers by default.
  if (request.style & 0x4)
    calendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
  else
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  record->outControl = static_cast<QWidget*>(calendar);
  return 0;
}

void HtmlHostWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  renderer_.paint_layout(view_);
  // A rebuild held back leaves the controls where the document shown has their elements.
  const int64_t held = renderer_.held_back_ms();
  // Negative means nothing was held back, so the boxes match what is about to be drawn; otherwise
  // the value is the wait in milliseconds.
  if (held < 0) placeControls();
  renderer_.draw(view_, reinterpret_cast<litehtml::uint_ptr>(&painter), HL_RECT{0, 0, width(), height()});
  // The page catches up with its changes as soon as its pace lets it.
  if (held >= 0) catchUp_.start(static_cast<int>(std::min<int64_t>(held, INT32_MAX)));
}

void HtmlHostWindow::resizeEvent(QResizeEvent*) {
  container_.set_size(width(), height());
  // The layout was made for the old size; the paint that follows a resize builds it anew.
  renderer_.invalidate(view_);
}

void HtmlHostWindow::mouse(unsigned command, QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // On release Qt's buttons() no longer includes the button let go, so it is taken from button();
  // other commands pass the set still held.
  const unsigned buttons = command == MOUSE_UP ? Buttons(event->button()) : Buttons(event->buttons());
  HTMLayoutMouseInput(view_, command, HL_POINT{at.x(), at.y()}, buttons, KeyboardState(event->modifiers()));
  pump();
}

void HtmlHostWindow::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  mouse(MOUSE_DOWN, event);
}
void HtmlHostWindow::mouseReleaseEvent(QMouseEvent* event) { mouse(MOUSE_UP, event); }
void HtmlHostWindow::mouseDoubleClickEvent(QMouseEvent* event) { mouse(MOUSE_DCLICK, event); }
void HtmlHostWindow::mouseMoveEvent(QMouseEvent* event) { mouse(MOUSE_MOVE, event); }

// The wheel in whole steps (a notch is 120 eighths of a degree), positive away from the user; a
// fine-grained wheel's part steps add up until they make one.
void HtmlHostWindow::wheelEvent(QWheelEvent* event) {
  wheelEighths_ += event->angleDelta().y();
  // Three turns of 50 add up to 150: one step is sent and 30 stay for later. Division rounds
  // towards zero, so turning back works alike.
  const int steps = wheelEighths_ / 120;
  if (steps == 0) return;
  wheelEighths_ -= steps * 120;
  const QPoint at = event->position().toPoint();
  // A step towards the user is negative and travels as its unsigned bit pattern, -1 as 0xFFFFFFFF.
  HTMLayoutMouseInput(view_, MOUSE_WHEEL, HL_POINT{at.x(), at.y()}, static_cast<unsigned>(steps),
                      KeyboardState(event->modifiers()));
  pump();
}

void HtmlHostWindow::leaveEvent(QEvent*) {
  // The point lies outside the window, so no element counts as under the pointer.
  HTMLayoutMouseInput(view_, MOUSE_LEAVE, HL_POINT{-1, -1}, 0, 0);
  pump();
}

void HtmlHostWindow::keyPressEvent(QKeyEvent* event) {
  const unsigned code = VirtualKey(event->key());
  const unsigned state = KeyboardState(event->modifiers());
  int handled = code ? HTMLayoutKeyInput(view_, KEY_DOWN, code, state) : 0;
  for (const QChar c : event->text()) {
    // Return and Backspace carry control characters as text; these are filtered out and reach the
    // page through KEY_DOWN alone.
    if (c.isPrint()) handled |= HTMLayoutKeyInput(view_, KEY_CHAR, c.unicode(), state);
  }
  pump();
  // A key the page did not use goes to the base class, which ignores it so that Qt offers it to
  // the parent widget.
  if (!handled) QWidget::keyPressEvent(event);
}

void HtmlHostWindow::keyReleaseEvent(QKeyEvent* event) {
  const unsigned code = VirtualKey(event->key());
  if (code) HTMLayoutKeyInput(view_, KEY_UP, code, KeyboardState(event->modifiers()));
  pump();
}

}  // namespace center
