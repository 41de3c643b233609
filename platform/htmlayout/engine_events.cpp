// Events: dispatch through the tree (sinking, then bubbling), the visibility behaviours learn,
// event handlers attached and detached, behaviour events sent and posted, behaviour methods, and the
// element timers.
#include <algorithm>
#include <chrono>

#include "platform/htmlayout/engine_internal.h"

using namespace htmlengine;

namespace htmlengine {

// The elements from the root down to `n`.
std::vector<Node*> path_to(Node* n) {
  std::vector<Node*> path;
  for (Node* p = n; p; p = p->parent) path.push_back(p);
  spend(path.size());
  std::reverse(path.begin(), path.end());
  return path;
}

HL_POINT relative_to(View* view, Node* n, HL_POINT doc) {
  HL_RECT r{0, 0, 0, 0};
  // With the border box at left 100 and top 50, the point 120, 80 becomes 20, 30. Without a layout
  // or a location the point comes back in document coordinates.
  if (view->layout && view->layout->location(as_hlview(view), n, ROOT_RELATIVE | BORDER_BOX, &r))
    return HL_POINT{doc.x - r.left, doc.y - r.top};
  return doc;
}

bool no_builtin(Node*) { return false; }

bool shown(const Node* n) {
  if (!n->view) return false;
  return computed_style(n->view, n, "visibility") != "hidden" && displayed(n->view, n);
}

namespace {

// At most this many posted events run in one HTMLayoutDoPostedEvents, so two handlers that post to
// each other cannot hold the GUI thread for ever.
constexpr unsigned kMaxPostedPerRun = 10000;

// Elements whose behaviours hear behaviour events learn when they are shown or hidden (a tab
// panel opened, a popup closed): VISIBILITY_CHANGED, reason 1 when the element became visible.
// Their first comparison only notes what they are; they learned it when they were attached.
void tell_visibility(View* view) {
  if (!view->visibility_stale || !view->root) return;
  // Cleared before any event goes out, so that a handler below that makes the flag true again is
  // served by the next run.
  view->visibility_stale = false;
  std::vector<Node*> all;
  all_elements(view->root, all);
  Holder hold;
  // Changes are gathered first and sent afterwards, since a handler may alter the tree that is
  // being compared.
  std::vector<std::pair<Node*, bool>> changed;
  for (Node* n : all) {
    if (std::none_of(n->handlers.begin(), n->handlers.end(),
                     [](const Handler& h) { return h.mask & HANDLE_BEHAVIOR_EVENT; }))
      continue;
    const bool now = shown(n);
    // A negative `shown` means the element was not compared before, so its state is noted below
    // without an event.
    if (n->shown >= 0 && (n->shown != 0) != now) {
      hold.add(n);
      changed.emplace_back(n, now);
    }
    n->shown = now ? 1 : 0;
  }
  for (auto [n, now] : changed)
    if (alive(n) && n->view == view) send_event(n, VISIBILITY_CHANGED, n, now ? 1 : 0);
}

}  // namespace

bool send_event(Node* he, unsigned code, Node* source, uintptr_t reason) {
  View* view = view_of(he);
  // The record lives on this stack frame, so it is gone once dispatch returns. Dispatch adds its
  // phase bits to `cmd` in place, which is why it gets a pointer to the field as well as to the
  // record.
  BEHAVIOR_EVENT_PARAMS p{code, he, source, reason};
  return dispatch(view, he, HANDLE_BEHAVIOR_EVENT, &p.cmd, &p, no_builtin);
}

}  // namespace htmlengine

// --- events ---

HLDOM_RESULT HTMLayoutAttachEventHandler(HELEMENT he, ElementEventProc proc, void* tag, unsigned mask) {
  CHECK_ELEMENT(he);
  if (!proc) return HLDOM_INVALID_PARAMETER;
  Handler h{proc, tag, mask};
  // The handler is in the list before it hears BEHAVIOR_ATTACH. Nothing looks for duplicates, so
  // the same `proc` and `tag` attached twice are called twice. The call below uses the local copy,
  // which stays valid if the handler changes the list.
  n->handlers.push_back(h);
  // A handler that paints the element takes its content's painting from the document.
  if (mask & (HANDLE_DRAW | HANDLE_DRAW_FOREGROUND)) invalidate(n->view);
  INITIALIZATION_PARAMS p{BEHAVIOR_ATTACH};
  call_handler(h, n, HANDLE_INITIALIZATION, &p);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutDetachEventHandler(HELEMENT he, ElementEventProc proc, void* tag) {
  CHECK_ELEMENT(he);
  // Only the first entry with this `proc` and `tag` goes; one attached twice needs two calls.
  auto it = std::find_if(n->handlers.begin(), n->handlers.end(),
                         [&](const Handler& h) { return h.proc == proc && h.tag == tag; });
  if (it == n->handlers.end()) return HLDOM_INVALID_PARAMETER;
  // Copied because the erase destroys the entry, and BEHAVIOR_DETACH is sent only after the
  // handler has left the list.
  Handler h = *it;
  n->handlers.erase(it);
  if (h.mask & (HANDLE_DRAW | HANDLE_DRAW_FOREGROUND)) invalidate(n->view);
  INITIALIZATION_PARAMS p{BEHAVIOR_DETACH};
  call_handler(h, n, HANDLE_INITIALIZATION, &p);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutPostEvent(HELEMENT he, unsigned code, HELEMENT source, uintptr_t reason) {
  CHECK_ELEMENT(he);
  View* view = n->view;
  if (!view) return HLDOM_PASSIVE_HANDLE;
  Node* src = element(source);
  // The queue owns one use of the target and one of the source, if any; HTMLayoutDoPostedEvents
  // gives them back.
  use(n);
  if (src) use(src);
  bool was_empty = view->posted.empty();
  view->posted.push_back(PostedEvent{n, src, code, reason});
  // Only the step from empty to not empty wakes the host: three events posted in a row wake it
  // once, and one run takes all three.
  if (was_empty && view->wake) view->wake(as_hlview(view), view->wake_param);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSendEvent(HELEMENT he, unsigned code, HELEMENT source, uintptr_t reason, int* handled) {
  if (handled) *handled = 0;
  CHECK_ELEMENT(he);
  bool h = send_event(n, code, element(source), reason);
  if (handled) *handled = h ? 1 : 0;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutCallBehaviorMethod(HELEMENT he, METHOD_PARAMS* params) {
  CHECK_ELEMENT(he);
  if (!params) return HLDOM_INVALID_PARAMETER;
  Holder hold;
  hold.add(n);
  // Attached handlers come first, so one that answers the method replaces the engine's own
  // handling below.
  for (const Handler& h : std::vector<Handler>(n->handlers))
    if ((h.mask & HANDLE_METHOD_CALL) && call_handler(h, n, HANDLE_METHOD_CALL, params)) return HLDOM_OK;
  if (params->methodID == SET_SCROLL_BAR_VALUES && is_scroll_bar(n)) {
    // The method id decides the record's real type: a caller that passes SET_SCROLL_BAR_VALUES
    // must pass a SCROLLBAR_VALUE_PARAMS.
    const auto* v = static_cast<const SCROLLBAR_VALUE_PARAMS*>(params);
    n->bar.value = v->value;
    n->bar.min = v->min_value;
    n->bar.max = v->max_value;
    n->bar.page = v->page_value;
    n->bar.step = v->step_value;
    relayout(n->view);
    return HLDOM_OK;
  }
  // A disabled control is not clicked, and the caller gets HLDOM_OPERATION_FAILED.
  if (params->methodID == DO_CLICK && builtin_of(n) != Builtin::none && !(n->state & STATE_DISABLED)) {
    click(n);
    return HLDOM_OK;
  }
  return HLDOM_OPERATION_FAILED;
}

// --- posted events and timers ---

unsigned HTMLayoutDoPostedEvents(HLVIEW v) {
  View* view = as_view(v);
  if (!view) return 0;
  const Spending event(view);
  // Visibility changes are told before the queue is run, so handlers hear them ahead of the events
  // already posted.
  tell_visibility(view);
  unsigned ran = 0;
  while (!view->posted.empty() && ran < kMaxPostedPerRun) {
    PostedEvent e = view->posted.front();
    // Taken off before it is sent, as a handler may post more. Those join the end of the queue and
    // run in this same loop while the limit allows.
    view->posted.pop_front();
    // An event whose target has left this view is dropped, but its uses are still given back and
    // it counts in the result.
    if (e.target->view == view) send_event(e.target, e.code, e.source, e.reason);
    unuse(e.target);
    if (e.source) unuse(e.source);
    ++ran;
  }
  // Events left over by the limit need a wake from here, because HTMLayoutPostEvent stays silent
  // while the queue is not empty.
  if (!view->posted.empty() && view->wake) view->wake(v, view->wake_param);
  return ran;
}

// Milliseconds on a clock that never goes back, with no relation to the time of day.
// HTMLayoutSetTimer stamps due times with it, so the `now` given to HTMLayoutDoTimers and
// HTMLayoutNextTimer must come from the same clock.
uint64_t HTMLayoutNow() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

unsigned HTMLayoutDoTimers(HLVIEW v, uint64_t now) {
  View* view = as_view(v);
  if (!view) return 0;
  const Spending event(view);
  // Handlers may set or stop timers and so move the entries of `view->timers`. The due elements
  // are therefore listed first, and each timer is looked up again before and after its handlers
  // run.
  std::vector<Node*> due;
  for (const Timer& t : view->timers)
    if (t.due_ms <= now) due.push_back(t.element);
  unsigned fired = 0;
  Holder hold;
  for (Node* n : due) hold.add(n);
  for (Node* n : due) {
    auto it = std::find_if(view->timers.begin(), view->timers.end(),
                           [&](const Timer& t) { return t.element == n; });
    if (it == view->timers.end() || it->due_ms > now) continue;  // stopped or re-armed meanwhile
    unsigned interval = it->interval_ms;
    TIMER_PARAMS p{0};
    bool again = false;
    // All timer handlers run, and one nonzero answer is enough to keep the timer.
    for (const Handler& h : std::vector<Handler>(n->handlers))
      if ((h.mask & HANDLE_TIMER) && call_handler(h, n, HANDLE_TIMER, &p)) again = true;
    ++fired;
    it = std::find_if(view->timers.begin(), view->timers.end(),
                      [&](const Timer& t) { return t.element == n; });
    // The handlers stopped the timer or set it anew, so their choice stands.
    if (it == view->timers.end() || it->interval_ms != interval || it->due_ms > now) continue;
    if (again) {
      // Counted from `now` and not from the missed time: a 100 ms timer due at 1000 and served at
      // 1250 is next due at 1350, without catching up.
      it->due_ms = now + interval;
    } else {
      unuse(it->element);
      view->timers.erase(it);
    }
  }
  return fired;
}

int64_t HTMLayoutNextTimer(HLVIEW v, uint64_t now) {
  View* view = as_view(v);
  if (!view || view->timers.empty()) return -1;
  uint64_t next = UINT64_MAX;
  for (const Timer& t : view->timers) next = std::min(next, t.due_ms);
  // With timers due at 1500 and 1800 and `now` at 1200 the answer is 300. An overdue timer gives
  // 0, as the unsigned subtraction would wrap; -1 is kept for no timers.
  return next <= now ? 0 : static_cast<int64_t>(next - now);
}

HLDOM_RESULT HTMLayoutSetTimer(HELEMENT he, unsigned ms) {
  CHECK_ELEMENT(he);
  View* view = n->view;
  if (!view) return HLDOM_PASSIVE_HANDLE;
  auto it =
      std::find_if(view->timers.begin(), view->timers.end(), [&](const Timer& t) { return t.element == n; });
  // An element has at most one timer, so the old one goes first together with its use. With `ms` 0
  // nothing replaces it, which is how a timer is stopped.
  if (it != view->timers.end()) {
    unuse(it->element);
    view->timers.erase(it);
  }
  if (ms > 0) {
    use(n);
    view->timers.push_back(Timer{n, ms, HTMLayoutNow() + ms});
  }
  return HLDOM_OK;
}
