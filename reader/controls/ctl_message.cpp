/*
 * Carries toolkit messages as Qt events. A sent message lives on the stack and is dispatched
 * synchronously, so the result its receiver stored in it can be read back; a posted one goes on
 * the heap and belongs to Qt's queue, so no result returns. Control ids sit in a dynamic property
 * of the widget, which the search by id reads. The log watches its target as an event filter.
 */
#include "reader/controls/ctl_message.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace ctl {

namespace {
constexpr char kIdProperty[] = "lectavo_ctl_id";
}

MessageEvent::MessageEvent(UINT msg, WPARAM w, LPARAM l)
    : QEvent(EventType()), message(msg), wParam(w), lParam(l) {}

QEvent::Type MessageEvent::EventType() {
  // Registered on the first call and then kept: a second registration would yield another number,
  // and receivers would no longer recognise the event.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

LRESULT SendCtlMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!target) return 0;
  MessageEvent event(message, wParam, lParam);
  QCoreApplication::sendEvent(target, &event);
  return event.result;
}

bool PostCtlMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!target) return false;
  // Qt removes events posted to an object when the object is destroyed.
  QCoreApplication::postEvent(target, new MessageEvent(message, wParam, lParam));
  return true;
}

bool TakeColourPair(const MessageEvent& m, COLORREF out[2]) {
  // wParam is read as a pointer below, so zero is refused and out stays untouched.
  if (m.message != UWM_SETCOLORS || !m.wParam) return false;
  const auto* colours = reinterpret_cast<const COLORREF*>(m.wParam);
  out[0] = colours[0];
  out[1] = colours[1];
  return true;
}

int CtlId(const QObject* widget) { return widget ? widget->property(kIdProperty).toInt() : 0; }

void SetCtlId(QObject* widget, int id) {
  if (widget) widget->setProperty(kIdProperty, id);
}

QWidget* FindCtl(const QWidget* parent, int id) {
  // CtlId reports 0 for a widget without an id, so a search for 0 would match an unnumbered child.
  if (!parent || id == 0) return nullptr;
  for (QWidget* w : parent->findChildren<QWidget*>())
    if (CtlId(w) == id) return w;
  return nullptr;
}

MessageLog::MessageLog(QObject* target, std::function<LRESULT(const Entry&)> a)
    : QObject(target), answer(std::move(a)) {
  target->installEventFilter(this);
}

bool MessageLog::eventFilter(QObject*, QEvent* event) {
  if (event->type() != MessageEvent::EventType()) return false;
  auto* m = static_cast<MessageEvent*>(event);
  Entry e{m->message, m->wParam, m->lParam};
  entries.push_back(e);
  if (answer) {
    m->result = answer(e);
    m->handled = true;
  }
  // With an answer the message stops here and the target never sees it; without one it is recorded
  // and travels on.
  return answer != nullptr;
}

std::vector<MessageLog::Entry> MessageLog::Of(UINT message) const {
  std::vector<Entry> out;
  for (const Entry& e : entries)
    if (e.message == message) out.push_back(e);
  return out;
}

}  // namespace ctl
