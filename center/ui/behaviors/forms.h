// "form": a container that acts as a web form without script. It keeps the values its named fields
// had when it was attached and restores them on a reset button, submits the present values to its
// `action` (GET, or POST with method="post") through the host, shows an HTML answer in place of the
// page, and clicks its default button on Enter.
#pragma once

#include <map>
#include <string>

#include "center/ui/behaviors/behavior.h"
#include "center/ui/behaviors/dom.h"

namespace htmlayout {

class form_instance : public event_handler {
 public:
  // Field names in order of their code units; the value is the engine's.
  using values = std::map<std::u16string, dom::value>;
  static constexpr size_t kUrlCapacity = 2048;

  form_instance() : event_handler(HANDLE_KEY | HANDLE_DATA_ARRIVED | HANDLE_BEHAVIOR_EVENT) {}
  void attached(HELEMENT he) override { collect(he, initial_); }
  void detached(HELEMENT) override { delete this; }
  // A button's click reaches the form with the button as its source, also when posted by Enter.
  int handle_event(HELEMENT he, BEHAVIOR_EVENT_PARAMS& p) override {
    return on_event(he, p.he, p.cmd, p.reason);
  }
  int on_event(HELEMENT he, HELEMENT button, unsigned code, uintptr_t reason) override;
  int on_key(HELEMENT he, HELEMENT target, unsigned cmd, unsigned code, unsigned alt) override;
  int on_data_arrived(HELEMENT he, HELEMENT initiator, const uint8_t* data, unsigned size,
                      unsigned type) override;

  // The values of the form's fields: the first element of each name; check boxes and radio
  // buttons as groups. False when the form has none.
  static bool collect(const dom::element& form, values& out);
  static dom::value read_field(const dom::element& field);
  static void write_field(const dom::element& field, const dom::value& v);

  const values& initial() const { return initial_; }
  const std::u16string& submit_url() const { return url_; }

 private:
  void reset(const dom::element& form) const;
  bool submit(const dom::element& form);

  values initial_;
  std::u16string url_;
};

// Registers "form": one form_instance per element.
class form : public behavior {
 public:
  form() : behavior(HANDLE_BEHAVIOR_EVENT, "form") {}
  event_handler* instance(HELEMENT) override { return new form_instance(); }
};

}  // namespace htmlayout
