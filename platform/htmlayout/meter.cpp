// The meter of the engine's own work: the events of each view and the steps charged to them.
#include "platform/htmlayout/tree.h"

#include "platform/log.h"

namespace htmlengine {

namespace {

// The event open on this thread, whose budget the loops spend (null: none).
thread_local Meter* g_current = nullptr;
// The events of elements in no document (a fragment or element built before it is put in).
thread_local Meter g_detached;

}  // namespace

Spending::Spending(const View* view) : meter_(view ? &view->meter : &g_detached), outer_(g_current) {
  if (meter_->open++ == 0) {
    meter_->at_event = meter_->steps;
    meter_->cut_before = meter_->cut;
    meter_->cut = false;
  }
  g_current = meter_;
}

Spending::~Spending() {
  --meter_->open;
  g_current = outer_;
}

bool spend(uint64_t steps) {
  Meter* m = g_current;
  if (!m) return true;
  m->steps += steps;
  if (m->steps - m->at_event <= kHTMLayoutMaxEventSteps) return true;
  if (!m->cut) {
    m->cut = true;
    if (!m->cut_before)
      plat::LogWarning("htmlayout",
                       "an event went past its budget of the engine's own work (%.0f steps); what it "
                       "had left undone is answered plainly",
                       double(kHTMLayoutMaxEventSteps));
  }
  return false;
}

bool spent_out() { return g_current && g_current->cut; }

}  // namespace htmlengine
