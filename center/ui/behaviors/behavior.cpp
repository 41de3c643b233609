/*
 * Joins the engine's one callback to handler objects. Constructing a behaviour links it into a
 * process-wide list; attach_behavior searches that list by name and gives the engine element_proc
 * with the chosen handler as its tag. For each later event the engine passes the tag back, and
 * element_proc casts it to the handler and calls the operation for the event's group. The texts
 * behaviours write come from one replaceable lookup, also shared by the whole process.
 */
#include "center/ui/behaviors/behavior.h"

#include <cstring>

namespace htmlayout {

namespace {
phrase_source& installed_phrases() {
  static phrase_source source;
  return source;
}
}  // namespace

// An empty source, such as nullptr, brings the English texts back. A lookup that captures objects
// by reference must be replaced this way before those objects go, as ShowGallery does.
void set_phrase_source(phrase_source source) { installed_phrases() = std::move(source); }

std::u16string phrase(const char16_t* name, const char16_t* english) {
  if (const phrase_source& source = installed_phrases()) {
    std::u16string text = source(name);
    if (!text.empty() && text != name) return text;
  }
  return english;
}

// The head of the list, defined beside the registered behaviours (registry.cpp) so that every
// program that looks a behaviour up links them too.
behavior*& registry_head();

int element_proc(void* tag, HELEMENT he, unsigned evtg, void* prms) {
  auto* h = static_cast<event_handler*>(tag);
  if (!h) return 0;
  switch (evtg) {
    case HANDLE_INITIALIZATION: {
      // Commands other than attach and detach reach no handler but are still answered with 1.
      auto* p = static_cast<INITIALIZATION_PARAMS*>(prms);
      if (p->cmd == BEHAVIOR_DETACH)
        h->detached(he);
      else if (p->cmd == BEHAVIOR_ATTACH)
        h->attached(he);
      return 1;
    }
    case HANDLE_MOUSE:
      return h->handle_mouse(he, *static_cast<MOUSE_PARAMS*>(prms));
    case HANDLE_KEY:
      return h->handle_key(he, *static_cast<KEY_PARAMS*>(prms));
    case HANDLE_FOCUS:
      return h->handle_focus(he, *static_cast<FOCUS_PARAMS*>(prms));
    case HANDLE_SCROLL:
      return h->handle_scroll(he, *static_cast<SCROLL_PARAMS*>(prms));
    case HANDLE_TIMER:
      return h->handle_timer(he, *static_cast<TIMER_PARAMS*>(prms));
    case HANDLE_SIZE:
      h->handle_size(he);
      return 0;
    case HANDLE_DRAW:
      return h->handle_draw(he, *static_cast<DRAW_PARAMS*>(prms));
    case HANDLE_DATA_ARRIVED:
      return h->handle_data_arrived(he, *static_cast<DATA_ARRIVED_PARAMS*>(prms));
    case HANDLE_BEHAVIOR_EVENT:
      return h->handle_event(he, *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms));
    case HANDLE_METHOD_CALL: {
      auto* p = static_cast<METHOD_PARAMS*>(prms);
      // The method number is read through the common METHOD_PARAMS part first; only XCALL marks
      // the record as the larger XCALL_PARAMS.
      if (p->methodID == XCALL) return h->handle_scripting_call(he, *static_cast<XCALL_PARAMS*>(p));
      return h->handle_method_call(he, *p);
    }
    default:
      return 0;
  }
}

// The old head is stored in next before this object becomes the head, so registering A and then B
// gives the walk B, A. Nothing unlinks an entry and the name is kept as a bare pointer, so both
// must last as long as the list is used.
behavior::behavior(unsigned subscription, const char* css_name)
    : event_handler(subscription), next(registry_head()), name(css_name) {
  registry_head() = this;
}

behavior* behavior::first() { return registry_head(); }

event_handler* behavior::find(const char* wanted, HELEMENT he) {
  if (!wanted) return nullptr;
  // With two entries of one name the one registered last wins, since it stands nearer the head.
  for (behavior* b = registry_head(); b; b = b->next)
    if (std::strcmp(b->name, wanted) == 0) return b->instance(he);
  return nullptr;
}

bool attach_behavior(NMHL_ATTACH_BEHAVIOR* request) {
  event_handler* h = behavior::find(request->behaviorName, request->element);
  if (!h) return false;
  request->elementProc = &element_proc;
  request->elementTag = h;
  // Read from the handler that instance() answered, which may be another object than the registry
  // entry.
  request->elementEvents = h->subscribed_to;
  return true;
}

}  // namespace htmlayout
