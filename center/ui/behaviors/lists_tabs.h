// Behaviours that show one part of a container and hide the others: accordions of list items and
// tab strips with their panels. They keep no data per element: everything is in element states
// (current, expanded, collapsed) and attributes.
#pragma once

#include "center/ui/behaviors/behavior.h"
#include "center/ui/behaviors/dom.h"

namespace htmlayout {

// "expandable-list": the list's children are items, each with a ".caption" child that opens it;
// exactly one item is expanded. An item with the attribute `default` starts expanded.
class expandable_list : public behavior {
 public:
  expandable_list() : expandable_list("expandable-list") {}
  void attached(HELEMENT he) override;
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;
  int on_key(HELEMENT he, HELEMENT target, unsigned cmd, unsigned code, unsigned alt) override;
  int on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t reason) override;
  int handle_event(HELEMENT he, BEHAVIOR_EVENT_PARAMS& p) override {
    return on_event(he, p.he, p.cmd, p.reason);
  }
  // Makes `item` the expanded one.
  virtual void toggle(dom::element& list, dom::element& item);

 protected:
  explicit expandable_list(const char* name)
      : behavior(HANDLE_MOUSE | HANDLE_KEY | HANDLE_FOCUS | HANDLE_BEHAVIOR_EVENT, name) {}
  // The item whose caption holds `target`, or none.
  static dom::element target_item(const dom::element& list, dom::element target);
};

// "collapsible-list": the same, but choosing the expanded item again collapses it.
class collapsible_list : public expandable_list {
 public:
  collapsible_list() : expandable_list("collapsible-list") {}
  void toggle(dom::element& list, dom::element& item) override;
};

// "collapsible-by-icon": a click on the element's first ".icon" flips the icon's `state` between
// "open" and "close".
class collapsible_by_icon : public behavior {
 public:
  collapsible_by_icon() : behavior(HANDLE_MOUSE, "collapsible-by-icon") {}
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;
};

// "tabs": a ".strip" child whose children with `panel` are the tabs, and panels (children with
// `name`) of which the one named by the chosen tab is shown.
class tabs : public behavior {
 public:
  tabs() : behavior(HANDLE_MOUSE | HANDLE_KEY | HANDLE_FOCUS | HANDLE_BEHAVIOR_EVENT, "tabs") {}
  void attached(HELEMENT he) override;
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;
  int on_key(HELEMENT he, HELEMENT target, unsigned cmd, unsigned code, unsigned alt) override;
  int on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t reason) override;
  int handle_event(HELEMENT he, BEHAVIOR_EVENT_PARAMS& p) override {
    return on_event(he, p.he, p.cmd, p.reason);
  }
  // Shows the panel of `tab`; answers handled also when the panel is missing.
  static bool select_tab(const dom::element& tabs_el, const dom::element& tab);
};

}  // namespace htmlayout
