// The behaviours' access to the document: an element handle wrapper that takes and releases its own
// reference, selection with callbacks, navigation, attributes, states with their names, and content.
#pragma once

#include <string>
#include <vector>

#include "center/ui/behaviors/text_utils.h"
#include "platform/htmlayout/htmlayout.h"

namespace htmlayout::dom {

// The state bit of a name of the state table ("current", "expanded", ...); a leading "!" is
// skipped; 0 for an unknown name.
unsigned state_from_name(std::string_view name);

class element;

// A variant value of the engine, given back when the wrapper goes.
class value {
 public:
  value() { ValueInit(&v_); }
  value(const value& other) : value() { ValueCopy(&v_, &other.v_); }
  value& operator=(const value& other) {
    ValueCopy(&v_, &other.v_);
    return *this;
  }
  ~value() { ValueClear(&v_); }
  static value from_string(std::u16string_view text);
  static value from_int(int number);
  static value from_bool(bool flag);

  unsigned type() const { return v_.t; }
  // A string as it is; any other value converted to text on a copy.
  std::u16string to_string() const;
  VALUE* get() { return &v_; }
  const VALUE* get() const { return &v_; }

 private:
  VALUE v_;
};

// A selection callback: offered each matching element in document order; true stops the walk.
class callback {
 public:
  virtual ~callback() = default;
  virtual bool on_element(HELEMENT he) = 0;
};

class element {
 public:
  element() = default;
  element(HELEMENT h) { set(h); }  // NOLINT: handles from the engine wrap implicitly
  element(const element& other) { set(other.he_); }
  element& operator=(HELEMENT h) {
    set(h);
    return *this;
  }
  element& operator=(const element& other) {
    set(other.he_);
    return *this;
  }
  ~element() { set(nullptr); }

  operator HELEMENT() const { return he_; }  // NOLINT
  bool is_valid() const { return he_ != nullptr; }
  bool operator==(const element& o) const { return he_ == o.he_; }
  bool operator==(HELEMENT h) const { return he_ == h; }

  // Navigation; an invalid element answers none.
  element parent() const;
  element root() const;
  unsigned children_count() const;
  element child(unsigned index) const;
  unsigned index() const;
  element next_sibling() const;
  element prev_sibling() const;
  element first_sibling() const;
  element last_sibling() const;
  // The child of `container` on the way up from `descendant`, or none when it is not inside.
  static element child_containing(const element& container, const element& descendant);
  // This element is `other` or lies inside it.
  bool is_inside(const element& other) const;

  // Attributes; text values are UTF-16.
  const char16_t* get_attribute(const char* name) const;
  int get_attribute_int(const char* name, int fallback) const;
  void set_attribute(const char* name, const char16_t* value) const;  // null removes it
  // For a name beginning with "-", the attribute without the "-" first, then the style property.
  long attribute_or_style_int(const char* name, long fallback) const;
  utils::color attribute_or_style_color(const char* name, utils::color fallback) const;
  std::u16string get_style_attribute(const char* name) const;
  void set_style_attribute(const char* name, const char16_t* value) const;

  unsigned get_state() const;
  bool get_state(unsigned bits) const { return (get_state() & bits) != 0; }
  void set_state(unsigned set, unsigned clear = 0, bool update = true) const;
  bool visible() const;
  bool enabled() const;
  std::string get_element_type() const;
  HL_RECT get_location(unsigned kind) const;

  std::u16string text() const;
  void set_text(std::u16string_view text) const;
  std::string get_html(bool outer) const;  // UTF-8
  // UTF-8 HTML; `where` 0 replaces the content, 2 appends after the last child. Empty input
  // empties the element.
  void set_html(std::string_view utf8, unsigned where = SIH_REPLACE_CONTENT) const;

  static element create(const char* tag, const char16_t* text = nullptr);
  void insert(const element& child, unsigned index = 0x7fffffff) const;
  void destroy();  // removes the element from its document and releases this wrapper

  unsigned control_type() const;
  value get_value() const;
  void set_value(const value& v) const;

  // Selection inside this element. The selector is formatted printf-style into
  // utils::kSelectorCapacity characters (longer results are cut); values read from a document go
  // in through utils::css_string.
  void select_all(callback* cb, const char* format, ...) const __attribute__((format(printf, 3, 4)));
  element find_first(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  std::vector<element> find_all(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  bool test(const char* selector) const;                    // the element itself matches
  element find_nearest_parent(const char* selector) const;  // itself or the nearest ancestor

  // Events and engine services.
  void post_event(unsigned code, uintptr_t reason = 0, HELEMENT source = nullptr) const;
  bool send_event(unsigned code, uintptr_t reason = 0, HELEMENT source = nullptr) const;
  bool call_behavior_method(METHOD_PARAMS* params) const;  // true when the behaviour performed it
  void set_timer(unsigned milliseconds) const;
  void set_capture() const;
  void release_capture() const;
  void scroll_to_view(unsigned flags = 0) const;
  void update() const;

 private:
  void set(HELEMENT h);
  HELEMENT he_ = nullptr;
};

// Stores the first element offered and stops.
class find_first_callback : public callback {
 public:
  bool on_element(HELEMENT he) override {
    found = he;
    return true;
  }
  HELEMENT found = nullptr;
};

// Collects every element offered, each with its own reference.
class selected_cb : public callback {
 public:
  explicit selected_cb(std::vector<element>& out) : elements(out) {}
  bool on_element(HELEMENT he) override {
    elements.emplace_back(he);
    return false;
  }
  std::vector<element>& elements;
};

}  // namespace htmlayout::dom
