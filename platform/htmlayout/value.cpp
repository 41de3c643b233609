// The engine's variant value and the values of form controls.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/htmlayout/tree.h"
#include "platform/text.h"

namespace {

using Array = std::vector<VALUE>;
using Map = std::vector<std::pair<VALUE, VALUE>>;

// The three accessors below turn the 64-bit payload back into the heap object it points to. None
// of them checks the type, so the caller must have tested `t` first.
std::u16string* str(const VALUE* v) {
  return reinterpret_cast<std::u16string*>(static_cast<uintptr_t>(v->d));
}
Array* arr(const VALUE* v) { return reinterpret_cast<Array*>(static_cast<uintptr_t>(v->d)); }
Map* map(const VALUE* v) { return reinterpret_cast<Map*>(static_cast<uintptr_t>(v->d)); }
uint64_t store(void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// Values of different types are never equal, so an int 1 does not match a bool 1, and units are
// ignored. Strings compare by content and everything else by payload bits, which for an array or a
// map means the same storage, not the same elements.
bool equal(const VALUE& a, const VALUE& b) {
  if (a.t != b.t) return false;
  if (a.t == T_STRING) return *str(&a) == *str(&b);
  if (a.t == T_ARRAY || a.t == T_MAP) return a.d == b.d;
  return a.d == b.d;
}

std::u16string text_of(const VALUE* v) {
  switch (v->t) {
    case T_STRING:
      return *str(v);
    case T_BOOL:
      return v->d ? u"true" : u"false";
    case T_INT:
      // The int was stored as 32 bits widened with zeros, so the narrowing cast is what restores
      // the sign: 0xFFFFFFFF becomes -1.
      return htmlengine::from_utf8(std::to_string(static_cast<int>(v->d)));
    case T_FLOAT: {
      double f;
      std::memcpy(&f, &v->d, sizeof f);
      std::string s = plat::FormatDoubleC(f, "%f");
      // Six decimals are printed, then trimmed: 2.500000 becomes 2.5, while 3.000000 first becomes
      // "3." and then loses its point on the next line.
      s.erase(s.find_last_not_of('0') + 1);
      if (!s.empty() && s.back() == '.') s.pop_back();
      return htmlengine::from_utf8(s);
    }
    case T_ARRAY: {
      std::u16string out;
      // Nested arrays flatten, because each element is converted by the same function: [1,[2,3]]
      // reads "1,2,3". An undefined element or a map leaves nothing between its commas.
      for (size_t i = 0; i < arr(v)->size(); ++i) out += (i ? u"," : u"") + text_of(&(*arr(v))[i]);
      return out;
    }
    case T_NULL:
      return u"null";
    default:
      return u"";
  }
}

}  // namespace

// Overwrites whatever was there without freeing it, so it is meant for fresh storage. A value
// already in use goes through ValueClear.
unsigned ValueInit(VALUE* v) {
  if (!v) return HV_BAD_PARAMETER;
  *v = VALUE{T_UNDEFINED, 0, 0};
  return HV_OK;
}

// Frees the owned storage, elements first, and ends as undefined, so clearing twice is harmless.
// It reads the type to decide what to delete, so the value must have been initialised before.
unsigned ValueClear(VALUE* v) {
  if (!v) return HV_BAD_PARAMETER;
  if (v->t == T_STRING) delete str(v);
  if (v->t == T_ARRAY) {
    for (VALUE& e : *arr(v)) ValueClear(&e);
    delete arr(v);
  }
  if (v->t == T_MAP) {
    for (auto& [k, e] : *map(v)) {
      ValueClear(&k);
      ValueClear(&e);
    }
    delete map(v);
  }
  return ValueInit(v);
}

// Makes a deep copy: each string, array and map in the result has its own storage, and units come
// along.
unsigned ValueCopy(VALUE* dst, const VALUE* src) {
  if (!dst || !src) return HV_BAD_PARAMETER;
  if (dst == src) return HV_OK;
  VALUE out{src->t, src->u, src->d};
  if (src->t == T_STRING) out.d = store(new std::u16string(*str(src)));
  if (src->t == T_ARRAY) {
    auto* a = new Array(arr(src)->size());
    for (size_t i = 0; i < a->size(); ++i) {
      // ValueCopy clears its destination, so every new slot needs a valid type before it is copied
      // into.
      ValueInit(&(*a)[i]);
      ValueCopy(&(*a)[i], &(*arr(src))[i]);
    }
    out.d = store(a);
  }
  if (src->t == T_MAP) {
    auto* m = new Map(map(src)->size());
    for (size_t i = 0; i < m->size(); ++i) {
      ValueInit(&(*m)[i].first);
      ValueInit(&(*m)[i].second);
      ValueCopy(&(*m)[i].first, &(*map(src))[i].first);
      ValueCopy(&(*m)[i].second, &(*map(src))[i].second);
    }
    out.d = store(m);
  }
  // The old content goes only once the copy is complete, so `src` may be an element inside `dst`.
  ValueClear(dst);
  *dst = out;
  return HV_OK;
}

unsigned ValueType(const VALUE* v, unsigned* type, unsigned* units) {
  if (!v) return HV_BAD_PARAMETER;
  if (type) *type = v->t;
  if (units) *units = v->u;
  return HV_OK;
}

unsigned ValueIntData(const VALUE* v, int* data) {
  if (!v || !data) return HV_BAD_PARAMETER;
  if (v->t != T_INT && v->t != T_BOOL) return HV_INCOMPATIBLE_TYPE;
  *data = static_cast<int>(v->d);
  return HV_OK;
}

// A bool is normalised, so 7 is stored as 1. An int goes through uint32_t to keep the upper half
// of the payload zero, which lets equal compare payloads directly. A wrong type is refused before
// the old content is touched.
unsigned ValueIntDataSet(VALUE* v, int data, unsigned type, unsigned units) {
  if (!v || (type != T_INT && type != T_BOOL)) return HV_BAD_PARAMETER;
  ValueClear(v);
  *v = VALUE{type, units, static_cast<uint64_t>(static_cast<uint32_t>(type == T_BOOL ? data != 0 : data))};
  return HV_OK;
}

// Ints are widened to double, but bools are refused, unlike in ValueIntData.
unsigned ValueFloatData(const VALUE* v, double* data) {
  if (!v || !data) return HV_BAD_PARAMETER;
  if (v->t == T_INT) {
    *data = static_cast<int>(v->d);
    return HV_OK;
  }
  if (v->t != T_FLOAT) return HV_INCOMPATIBLE_TYPE;
  std::memcpy(data, &v->d, sizeof *data);
  return HV_OK;
}

unsigned ValueFloatDataSet(VALUE* v, double data, unsigned, unsigned units) {
  if (!v) return HV_BAD_PARAMETER;
  ValueClear(v);
  *v = VALUE{T_FLOAT, units, 0};
  std::memcpy(&v->d, &data, sizeof data);
  return HV_OK;
}

// The pointer is borrowed from the value and lasts only until that value is changed or cleared.
unsigned ValueStringData(const VALUE* v, const char16_t** chars, unsigned* length) {
  if (!v || !chars) return HV_BAD_PARAMETER;
  if (v->t != T_STRING) return HV_INCOMPATIBLE_TYPE;
  *chars = str(v)->c_str();
  if (length) *length = static_cast<unsigned>(str(v)->size());
  return HV_OK;
}

unsigned ValueStringDataSet(VALUE* v, const char16_t* chars, unsigned length, unsigned units) {
  if (!v) return HV_BAD_PARAMETER;
  // Built before the clear because `chars` may point into the string that `v` holds now. Null
  // `chars` gives an empty string whatever the length says.
  auto* s = new std::u16string(chars ? std::u16string(chars, length) : std::u16string());
  ValueClear(v);
  *v = VALUE{T_STRING, units, store(s)};
  return HV_OK;
}

// Converts in place. A string keeps its units, while any other type becomes a string with units 0.
unsigned ValueToString(VALUE* v, unsigned) {
  if (!v) return HV_BAD_PARAMETER;
  if (v->t == T_STRING) return HV_OK;
  std::u16string text = text_of(v);
  return ValueStringDataSet(v, text.data(), static_cast<unsigned>(text.size()), 0);
}

unsigned ValueElementsCount(const VALUE* v, int* count) {
  if (!v || !count) return HV_BAD_PARAMETER;
  *count = v->t == T_ARRAY ? static_cast<int>(arr(v)->size())
           : v->t == T_MAP ? static_cast<int>(map(v)->size())
                           : 0;
  return HV_OK;
}

unsigned ValueNthElementValue(const VALUE* v, int n, VALUE* out) {
  if (!v || !out) return HV_BAD_PARAMETER;
  int count = 0;
  ValueElementsCount(v, &count);
  // Scalars count 0 elements, so this test refuses them too and the next line sees only arrays and
  // maps. For a map, the n-th value is returned, not its key.
  if (n < 0 || n >= count) return HV_BAD_PARAMETER;
  return ValueCopy(out, v->t == T_ARRAY ? &(*arr(v))[n] : &(*map(v))[n].second);
}

unsigned ValueNthElementValueSet(VALUE* v, int n, const VALUE* element) {
  if (!v || !element) return HV_BAD_PARAMETER;
  if (v->t != T_ARRAY) {
    ValueClear(v);
    *v = VALUE{T_ARRAY, 0, store(new Array)};
  }
  Array& a = *arr(v);
  if (n < 0 || static_cast<size_t>(n) > a.size()) return HV_BAD_PARAMETER;
  // An index equal to the size appends: with 3 elements, 3 adds a fourth and 4 is refused. The
  // undefined placeholder gives ValueCopy a valid destination.
  if (static_cast<size_t>(n) == a.size()) a.push_back(VALUE{T_UNDEFINED, 0, 0});
  return ValueCopy(&a[n], element);
}

unsigned ValueGetValueOfKey(const VALUE* v, const VALUE* key, VALUE* out) {
  if (!v || !key || !out) return HV_BAD_PARAMETER;
  if (v->t != T_MAP) return HV_INCOMPATIBLE_TYPE;
  for (auto& [k, e] : *map(v))
    if (equal(k, *key)) return ValueCopy(out, &e);
  // A missing key is not an error: the caller gets HV_OK and an undefined value.
  ValueClear(out);
  return HV_OK;
}

// A linear search replaces the value of an equal key, otherwise the pair is appended, so pairs
// keep their insertion order.
unsigned ValueSetValueToKey(VALUE* v, const VALUE* key, const VALUE* value) {
  if (!v || !key || !value) return HV_BAD_PARAMETER;
  if (v->t != T_MAP) {
    ValueClear(v);
    *v = VALUE{T_MAP, 0, store(new Map)};
  }
  for (auto& [k, e] : *map(v))
    if (equal(k, *key)) return ValueCopy(&e, value);
  map(v)->push_back({VALUE{T_UNDEFINED, 0, 0}, VALUE{T_UNDEFINED, 0, 0}});
  ValueCopy(&map(v)->back().first, key);
  return ValueCopy(&map(v)->back().second, value);
}

// --- form controls ---

namespace {

using htmlengine::Node;

// A missing type counts as "text", and lowercasing lets "CHECKBOX" match the comparisons made by
// the callers.
std::string type_of(const Node* n) {
  const std::u16string* t = htmlengine::attribute(n, "type");
  return t ? htmlengine::lower(htmlengine::to_utf8(*t)) : "text";
}

void set_string(VALUE* v, const std::u16string& s) {
  ValueStringDataSet(v, s.data(), static_cast<unsigned>(s.size()), 0);
}

}  // namespace

HLDOM_RESULT HTMLayoutControlGetValue(HELEMENT he, VALUE* value) {
  if (!htmlengine::alive(he) || he->is_text) return HLDOM_INVALID_HANDLE;
  if (!value) return HLDOM_INVALID_PARAMETER;
  ValueClear(value);
  Node* n = he;
  if (n->tag == "input") {
    std::string t = type_of(n);
    if (t == "checkbox" || t == "radio")
      return ValueIntDataSet(value, (n->state & STATE_CHECKED) != 0, T_BOOL, 0), HLDOM_OK;
    // These buttons report the undefined value left by the clear above.
    if (t == "button" || t == "submit" || t == "reset") return HLDOM_OK;
    const std::u16string* v = htmlengine::attribute(n, "value");
    set_string(value, v ? *v : u"");
  } else if (n->tag == "textarea") {
    set_string(value, htmlengine::inner_text(n));
  } else if (n->tag == "select") {
    // The loop does not stop at a match, so the last selected option wins. With none selected the
    // value stays undefined.
    for (Node* o : htmlengine::element_children(n))
      if (o->tag == "option" && htmlengine::attribute(o, "selected")) {
        const std::u16string* v = htmlengine::attribute(o, "value");
        set_string(value, v ? *v : htmlengine::inner_text(o));
      }
  } else {
    ValueCopy(value, &n->value);
  }
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutControlSetValue(HELEMENT he, const VALUE* value) {
  if (!htmlengine::alive(he) || he->is_text) return HLDOM_INVALID_HANDLE;
  if (!value) return HLDOM_INVALID_PARAMETER;
  Node* n = he;
  VALUE text{T_UNDEFINED, 0, 0};
  // The text form is made on a private copy, since ValueToString converts in place and the
  // caller's value is const.
  ValueCopy(&text, value);
  ValueToString(&text, 0);
  std::u16string s = text.t == T_STRING ? *str(&text) : u"";
  ValueClear(&text);
  if (n->tag == "input") {
    std::string t = type_of(n);
    if (t == "checkbox" || t == "radio") {
      int on = 0;
      // Ints and bools decide by number, anything else by its text. A float 0.0 becomes "0" and so
      // means off, as do an empty string and "false".
      if (ValueIntData(value, &on) != HV_OK) on = !s.empty() && s != u"false" && s != u"0";
      // A radio button turned on turns the others of its name off, as a click does.
      const std::u16string* name = htmlengine::attribute(n, "name");
      htmlengine::View* view = htmlengine::view_of(n);
      if (on && t == "radio" && name && view && view->root) {
        // Walks the whole tree from the root with an explicit stack, so radios match by name
        // wherever they sit in the document.
        std::vector<Node*> pending{view->root};
        while (!pending.empty()) {
          Node* o = pending.back();
          pending.pop_back();
          for (Node* c : htmlengine::element_children(o)) pending.push_back(c);
          const std::u16string* other = htmlengine::attribute(o, "name");
          if (o != n && o->tag == "input" && type_of(o) == "radio" && other && *other == *name)
            HTMLayoutSetElementState(o, 0, STATE_CHECKED, 1);
        }
      }
      HTMLayoutSetElementState(he, on ? unsigned{STATE_CHECKED} : 0u, on ? 0u : unsigned{STATE_CHECKED}, 1);
      return HLDOM_OK;
    }
    HTMLayoutSetAttributeByName(he, "value", s.c_str());
  } else if (n->tag == "textarea") {
    HTMLayoutSetElementInnerText16(he, s.data(), static_cast<unsigned>(s.size()));
  } else if (n->tag == "select") {
    for (Node* o : htmlengine::element_children(n)) {
      if (o->tag != "option") continue;
      const std::u16string* v = htmlengine::attribute(o, "value");
      bool chosen = (v ? *v : htmlengine::inner_text(o)) == s;
      std::u16string empty;
      // The empty string marks an option as chosen, because reading back tests only that the
      // attribute is present. Options sharing the value are all marked, and reading still returns
      // that same value.
      htmlengine::set_attribute(o, "selected", chosen ? &empty : nullptr);
    }
    HTMLayoutUpdateElement(he, 1);
  } else {
    // Any other element keeps the value as it is given (an array of a chart's data, say).
    ValueCopy(&n->value, value);
  }
  return HLDOM_OK;
}
