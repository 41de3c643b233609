// Window messages between the toolkit's widgets and their owners. A message
// (number, wParam, lParam) travels as a Qt event, so any widget can answer it
// by overriding event() (or through an event filter), a sent message returns
// the receiver's result, and a posted message whose receiver is destroyed
// before it is delivered is dropped by Qt instead of reaching a dead window.
//
// Controls are found by their dialog control id, kept as a property of the
// widget (the reader's dialogs address their controls by these numbers).
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <functional>

#include "reader/controls/ctl_defs.h"

class QWidget;

namespace ctl {

class MessageEvent : public QEvent {
 public:
  MessageEvent(UINT message, WPARAM wParam, LPARAM lParam);
  static QEvent::Type EventType();

  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool handled = false;
};

// Delivers the message at once and returns the receiver's result; 0 for a
// null receiver or one that ignores it.
LRESULT SendCtlMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message for the receiver's thread. False for a null receiver.
bool PostCtlMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam);

// The two colours of a UWM_SETCOLORS message (wParam: COLORREF[2]); false
// for any other message.
bool TakeColourPair(const MessageEvent& m, COLORREF out[2]);

// A widget's dialog control id (0 when it has none).
int CtlId(const QObject* widget);
void SetCtlId(QObject* widget, int id);
// The child (at any depth) with that id, or null.
QWidget* FindCtl(const QWidget* parent, int id);

// A recorder of messages a widget receives: installs itself as an event
// filter and keeps every message event, answering each with `answer`.
struct MessageLog : public QObject {
  struct Entry {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  explicit MessageLog(QObject* target, std::function<LRESULT(const Entry&)> answer = {});
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::vector<Entry> Of(UINT message) const;

  std::vector<Entry> entries;
  std::function<LRESULT(const Entry&)> answer;
};

}  // namespace ctl
