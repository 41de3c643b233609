// Behaviours of option lists and popups: a select whose options are edited in place, two lists
// that trade options, a tree of options with tri-state check marks, popups that close on a click or
// on loss of focus, dropdowns that open their popup, and a list that mirrors a rich-text element's
// current objects.
#pragma once

#include "center/ui/behaviors/behavior.h"
#include "center/ui/behaviors/dom.h"

namespace htmlayout {

// The sound of a refused key (the desktop's alert). The host installs it; none by default, so
// headless pages stay quiet.
using alert_sound_fn = void (*)();
void set_alert_sound(alert_sound_fn fn);
void play_alert_sound();

// The phrase names of the editable select's captions, with their English texts.
inline constexpr char16_t kPhraseListModify[] = u"Behaviors.EditableSelect.Modify";
inline constexpr char16_t kPhraseListSave[] = u"Behaviors.EditableSelect.Save";
inline constexpr char16_t kPhraseListAddNew[] = u"Behaviors.EditableSelect.AddNew";

// "editable-select": the options of the "select,[type='select']" inside the element are added,
// edited and removed in place. Enter or Down on the last option adds a blank one; leaving a blank
// option removes it; buttons with `action` "edit-list", "save-list" and "add-new" switch the mode.
// The captions it writes ("Modify", "Save", "Add new item here...") are the page's phrases.
class editable_select : public behavior {
 public:
  editable_select() : behavior(HANDLE_KEY | HANDLE_FOCUS | HANDLE_BEHAVIOR_EVENT, "editable-select") {}
  int on_key(HELEMENT he, HELEMENT target, unsigned cmd, unsigned code, unsigned alt) override;
  int on_focus(HELEMENT he, HELEMENT target, unsigned cmd) override;
  int on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t reason) override;
};

// "select-buddy": a "[role='source']" and a "[role='destination']" list with buttons that move
// options between them. A moved option remembers its former place in `-srcindex`.
class select_buddy : public behavior {
 public:
  select_buddy() : behavior(HANDLE_BEHAVIOR_EVENT, "select-buddy") {}
  int on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t reason) override;
};

// "select-checkmark": options and option groups with `check` "on", "off" or "mixed"; a group shows
// the sum of its children.
class select_checkmark : public behavior {
 public:
  select_checkmark() : behavior(HANDLE_MOUSE | HANDLE_KEY | HANDLE_FOCUS, "select-checkmark") {}
  void attached(HELEMENT he) override;
  int handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override;
  int handle_key(HELEMENT he, KEY_PARAMS& p) override;
  // Flips `item` (an option or a group) and recomputes the groups above it up to `el`.
  static void toggle_checkmark(const dom::element& el, const dom::element& item);
};

// "popup": hides the popup on a button release inside it, on a click of a button or link in it,
// and when the focus leaves it.
class popup : public behavior {
 public:
  popup() : behavior(HANDLE_MOUSE | HANDLE_FOCUS | HANDLE_BEHAVIOR_EVENT, "popup") {}
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;
  int on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t reason) override;
  int on_focus(HELEMENT he, HELEMENT target, unsigned cmd) override;
};

// "dropdown": a button press on the element shows its first ".popup,popup" below it.
class dropdown : public behavior {
 public:
  dropdown() : behavior(HANDLE_MOUSE | HANDLE_BEHAVIOR_EVENT, "dropdown") {}
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;
};

// Fills a list with the objects its rich-text element reports as current, each time they change.
class current_objects_updater : public event_handler {
 public:
  explicit current_objects_updater(const dom::element& list)
      : event_handler(HANDLE_BEHAVIOR_EVENT), list_(list) {}
  int on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t reason) override;
  void detached(HELEMENT he) override;

 private:
  dom::element list_;
};

// "richtext-current-objects": the element's `objects-list` selects the list (anywhere in the
// document) that a current_objects_updater of the element fills.
class richtext_current_objects : public behavior {
 public:
  richtext_current_objects() : behavior(HANDLE_BEHAVIOR_EVENT, "richtext-current-objects") {}
  event_handler* instance(HELEMENT he) override;
};

}  // namespace htmlayout
