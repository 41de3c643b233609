// The engine's views and their documents: a view's callbacks and media, pages loaded from HTML, a
// file or the host's data, the behaviours the style attaches and the native controls the host makes
// for an element, and the data elements ask for.
#include <algorithm>

#include "platform/htmlayout/engine_internal.h"
#include "platform/log.h"

using namespace htmlengine;

namespace {

// Fills in the record's view, so callers leave it null. Without a view or a callback the answer is
// 0 and the record's out fields stay as the caller set them.
uintptr_t notify(View* view, NMHL_HEADER* record) {
  if (!view || !view->callback) return 0;
  record->view = as_hlview(view);
  return view->callback(record, view->callback_param);
}

// Cuts the first name out of a list parted by blanks or commas: for "  form, hover" b is 2 and e
// is 6, giving "form". Blanks alone give an empty name.
std::string first_word(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_first_of(" \t,", b);
  return s.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// The initial states of built-in controls from attributes.
void initial_state(Node* n) {
  if (attribute(n, "disabled")) n->state |= STATE_DISABLED;
  if (attribute(n, "readonly")) n->state |= STATE_READONLY;
  Builtin b = builtin_of(n);
  if ((b == Builtin::checkbox || b == Builtin::radio) && attribute(n, "checked")) n->state |= STATE_CHECKED;
  if (b == Builtin::link) n->state |= STATE_LINK;
}

// Elements for which the host makes a native control: frames and the "sys-" control types.
bool wants_control(const Node* n) {
  if (n->tag == "iframe") return true;
  const std::u16string* type = attribute(n, "type");
  return type && type->rfind(u"sys-", 0) == 0;
}

}  // namespace

namespace htmlengine {

View* view_of(const Node* n) { return n ? n->view : nullptr; }

void invalidate(View* view) {
  if (!view) return;
  restyle(view);
  relayout(view);
}

void relayout(View* view) {
  if (!view) return;
  view->visibility_stale = true;
  if (view->layout) view->layout->invalidate(reinterpret_cast<HLVIEW>(view));
}

// Lists the subtree in document order, a parent before its children. Callers walk this list and
// not the tree, because the host's code they call may change the tree meanwhile.
void all_elements(Node* n, std::vector<Node*>& out) {
  if (n->is_text) return;
  spend(1);
  out.push_back(n);
  for (Node* c : n->nodes) all_elements(c, out);
}

int call_handler(const Handler& h, Node* n, unsigned group, void* record) {
  return h.proc ? h.proc(h.tag, n, group, record) : 0;
}

void detach_behaviors(Node* n) {
  std::vector<Node*> all;
  all_elements(n, all);
  for (Node* e : all) {
    if (e->control) {
      NMHL_CREATE_CONTROL rq{
          {nullptr, HLN_DESTROY_CONTROL}, e, e->view ? e->view->host : nullptr, e->control};
      // Cleared before the host is told, so its code finds no control here; the record has its own
      // copy.
      e->control = nullptr;
      notify(e->view, &rq.hdr);
    }
    // Copied and emptied first, so a handler that changes the element's handlers while being
    // detached does not disturb the loop.
    auto handlers = e->handlers;
    e->handlers.clear();
    INITIALIZATION_PARAMS p{BEHAVIOR_DETACH};
    for (const Handler& h : handlers) call_handler(h, e, HANDLE_INITIALIZATION, &p);
  }
}

// Attaches the behaviours the style names to every element of the subtree not yet resolved.
void attach_behaviors(View* view, Node* subtree) {
  std::vector<Node*> all;
  all_elements(subtree, all);
  Holder hold;
  // Host code runs in the loops below and may take elements out of the tree, so each is held; the
  // tests on e->view skip those that left this view.
  for (Node* e : all) hold.add(e);
  // Every element has its initial state before any behaviour hears of its attachment, so a
  // container's behaviour sees its children's states (a form its checked boxes).
  for (Node* e : all)
    if (!e->behavior_resolved && e->view == view) initial_state(e);
  // The states just set can make other rules match, and the behaviour names are read from the
  // computed style below.
  restyle(view);
  for (Node* e : all) {
    if (e->behavior_resolved || e->view != view) continue;
    // Set before the host is asked, so that a nested or later call does not ask again, even when
    // the host gave no procedure.
    e->behavior_resolved = true;
    std::string name = first_word(computed_style(view, e, "behavior"));
    if (name.empty() || name == "none") continue;
    e->behavior = name;
    NMHL_ATTACH_BEHAVIOR rq{{nullptr, HLN_ATTACH_BEHAVIOR}, e, e->behavior.c_str(), nullptr, nullptr, 0};
    notify(view, &rq.hdr);
    if (!rq.elementProc) continue;
    Handler h{rq.elementProc, rq.elementTag, rq.elementEvents};
    e->handlers.push_back(h);
    INITIALIZATION_PARAMS p{BEHAVIOR_ATTACH};
    call_handler(h, e, HANDLE_INITIALIZATION, &p);
  }
  for (Node* e : all) {
    // Guarded by the control itself and not by behavior_resolved: an element whose host made none
    // is asked about again at the next call over its subtree.
    if (e->control || e->view != view || !wants_control(e)) continue;
    NMHL_CREATE_CONTROL rq{{nullptr, HLN_CREATE_CONTROL}, e, view->host, nullptr};
    notify(view, &rq.hdr);
    // The value 1 tells that the host made no control.
    if (!rq.outControl || rq.outControl == reinterpret_cast<void*>(1)) continue;
    e->control = rq.outControl;
    NMHL_CREATE_CONTROL made{{nullptr, HLN_CONTROL_CREATED}, e, view->host, e->control};
    notify(view, &made.hdr);
  }
}

Node* element(HELEMENT he) { return alive(he) && !he->is_text ? he : nullptr; }

std::string html_of(const uint8_t* html, size_t size) {
  // Past the bound only its first byte is kept: the parse refuses the page by its size, and a page
  // of any size costs no more than one at the bound.
  return html ? std::string(reinterpret_cast<const char*>(html), std::min(size, kHTMLayoutMaxPageBytes + 1))
              : std::string();
}

std::u16string from_wide(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace htmlengine

namespace {

// Gives back the references held by posted events, timers and the four fields below. A second call
// finds none left, so HTMLayoutDestroyView can call it after drop_document, which returns early
// without a root.
void drop_view_refs(View* view) {
  for (PostedEvent& p : view->posted) {
    unuse(p.target);
    if (p.source) unuse(p.source);
  }
  view->posted.clear();
  for (Timer& t : view->timers) unuse(t.element);
  view->timers.clear();
  hold(view->capture, nullptr);
  hold(view->hover, nullptr);
  hold(view->focus, nullptr);
  hold(view->pressed, nullptr);
}

void drop_document(View* view) {
  if (!view->root) return;
  Node* old = view->root;
  // Comes while the root and the elements' views are still set, because notify reaches the host
  // through them; the nodes are released last.
  detach_behaviors(old);
  drop_view_refs(view);
  view->root = nullptr;
  view->rules.clear();
  rules_changed(view);
  release_subtree(old);
}

bool load_document(View* view, const std::string& html, const std::u16string* base) {
  const Spending event(view);
  // Parsed first: a page that is refused leaves the document that was shown.
  std::string refused;
  Node* root = parse_document(html, &refused);
  std::vector<StyleRule> rules;
  SelectorTally tally;
  if (root) {
    rules = parse_style_sheet(style_text(root), 0, to_utf8(view->media));
    MatchingShape shape;
    add_matching_shape(shape, root, 1);
    shape.tally = &tally;
    // An empty answer means that the rules fit. Otherwise clearing root sends this case through
    // the same exit as a page the parser refused.
    refused = matching_fits(rules, shape);
    if (!refused.empty()) {
      release_subtree(root);
      root = nullptr;
    }
  }
  if (!root) {
    plat::LogWarning("htmlayout", "a page is refused: %s", refused.c_str());
    return false;
  }
  drop_document(view);
  root->in_tree = true;
  set_view(root, view);
  view->root = root;
  // Without a base the former page's address stays in force, as with HTMLayoutLoadHtml;
  // HTMLayoutLoadHtmlEx passes a string even for a null base and so clears it.
  if (base) view->base_url = *base;
  view->rules = std::move(rules);
  view->styled_states = states_tested(view->rules);
  view->styled_attributes = attributes_tested(view->rules, &view->styled_emptiness);
  view->state_types = state_types(view->rules);
  rules_changed(view);
  // What the check counted over the page holds for it, until it changes.
  if (!tally.selected.empty()) {
    view->tally = std::move(tally);
    view->tally_generation = view->generation;
  }
  // Needs the view, root and rules set above. The host hears HLN_DOCUMENT_COMPLETE last, after it
  // was asked for behaviours and controls.
  attach_behaviors(view, root);
  invalidate(view);
  NMHL_HEADER done{nullptr, HLN_DOCUMENT_COMPLETE};
  notify(view, &done);
  return true;
}

}  // namespace

// --- views ---

HLVIEW HTMLayoutCreateView() { return as_hlview(new View); }

void HTMLayoutDestroyView(HLVIEW v) {
  View* view = as_view(v);
  if (!view) return;
  drop_document(view);
  drop_view_refs(view);
  delete view;
}

// To be set before a page is loaded: elements met without a callback are marked resolved, and
// attach_behaviors does not ask about their behaviours again. The view must not be null here.
void HTMLayoutSetCallback(HLVIEW v, HTMLayoutNotifyCallback cb, void* param) {
  as_view(v)->callback = cb;
  as_view(v)->callback_param = param;
}

void HTMLayoutSetWakeCallback(HLVIEW v, HTMLayoutWakeCallback cb, void* param) {
  as_view(v)->wake = cb;
  as_view(v)->wake_param = param;
}

void HTMLayoutSetViewHost(HLVIEW v, void* host) { as_view(v)->host = host; }

// The view keeps the pointer and relayout calls it, so the layout must outlive the view or be
// replaced first; null takes it away.
void HTMLayoutSetLayout(HLVIEW v, HTMLayoutLayout* layout) {
  as_view(v)->layout = layout;
  invalidate(as_view(v));
}

HLDOM_RESULT HTMLayoutWindowAttachEventHandler(HLVIEW v, ElementEventProc proc, void* tag, unsigned mask) {
  if (!v) return HLDOM_INVALID_VIEW;
  as_view(v)->window_handlers.push_back(Handler{proc, tag, mask});
  return HLDOM_OK;
}

// Compares proc and tag but not the mask, so one call removes repeated entries too. Finding none
// is still HLDOM_OK.
HLDOM_RESULT HTMLayoutWindowDetachEventHandler(HLVIEW v, ElementEventProc proc, void* tag) {
  if (!v) return HLDOM_INVALID_VIEW;
  auto& hs = as_view(v)->window_handlers;
  hs.erase(
      std::remove_if(hs.begin(), hs.end(), [&](const Handler& h) { return h.proc == proc && h.tag == tag; }),
      hs.end());
  return HLDOM_OK;
}

// load_document reads the style sheet for the media of that moment, so the type has to be set
// before the page is loaded.
int HTMLayoutSetMediaType(HLVIEW v, const char16_t* media) {
  if (!v || !media) return 0;
  as_view(v)->media = media;
  return 1;
}

const char16_t* HTMLayoutGetMediaType(HLVIEW v) { return v ? as_view(v)->media.c_str() : nullptr; }

uint64_t HTMLayoutStyleMatches(HLVIEW v) { return v ? as_view(v)->style_matches : 0; }

uint64_t HTMLayoutEngineSteps(HLVIEW v) { return v ? as_view(v)->meter.steps : 0; }

int HTMLayoutLoadHtml(HLVIEW v, const uint8_t* html, size_t size) {
  if (!v) return 0;
  return load_document(as_view(v), html_of(html, size), nullptr);
}

int HTMLayoutLoadHtmlEx(HLVIEW v, const uint8_t* html, size_t size, const char16_t* base) {
  if (!v) return 0;
  std::u16string b = from_wide(base);
  return load_document(as_view(v), html_of(html, size), &b);
}

// Takes the page from the first source that has it: data put into the record, data handed to
// HTMLayoutDataReady during the callback, then the file itself for a "file:" address. With none,
// it returns 0 and the shown document stays.
int HTMLayoutLoadFile(HLVIEW v, const char16_t* url) {
  View* view = as_view(v);
  if (!view || !url) return 0;
  std::u16string address = url;
  // Set before the host is asked, so that HTMLayoutDataReady called from inside the callback knows
  // its data for this page's.
  view->awaited_uri = address;
  view->awaited_data.clear();
  view->awaited_ready = false;
  NMHL_LOAD_DATA rq{{nullptr, HLN_LOAD_DATA}, address.c_str(), nullptr, 0, 0, nullptr};
  uintptr_t answer = notify(view, &rq.hdr);
  std::string data;
  bool have = false;
  if (answer == LOAD_DISCARD) {
    view->awaited_uri.clear();
    return 0;
  }
  if (rq.outData) {
    data.assign(reinterpret_cast<const char*>(rq.outData), rq.outDataSize);
    have = true;
  } else if (view->awaited_ready) {
    data = view->awaited_data;
    have = true;
  } else if (address.rfind(u"file:", 0) == 0) {
    have = HTMLayoutReadFile(address, &data);
  }
  view->awaited_uri.clear();
  view->awaited_data.clear();
  if (!have) return 0;
  return load_document(view, data, &address);
}

int HTMLayoutDataReady(HLVIEW v, const char16_t* uri, const uint8_t* data, size_t size) {
  View* view = as_view(v);
  if (!view || !uri) return 0;
  std::u16string u = uri;
  // The answer to the page being loaded: compared without a "res:" the host may have dropped.
  std::u16string awaited = view->awaited_uri;
  // With "res:page.htm" awaited and "page.htm" answered, four characters are dropped and the two
  // match; if both have the prefix they are compared whole.
  if (awaited.rfind(u"res:", 0) == 0 && u.rfind(u"res:", 0) != 0) awaited = awaited.substr(4);
  if (!awaited.empty() && awaited == u) {
    view->awaited_data = html_of(data, size);
    view->awaited_ready = true;
    return 1;
  }
  NMHL_DATA_LOADED done{{nullptr, HLN_DATA_LOADED}, uri, data, static_cast<unsigned>(size), 0};
  notify(view, &done.hdr);
  return 1;
}

HLDOM_RESULT HTMLayoutCombineURL(HELEMENT he, char16_t* buffer, unsigned capacity) {
  CHECK_ELEMENT(he);
  if (!buffer || capacity == 0) return HLDOM_INVALID_PARAMETER;
  View* view = view_of(n);
  std::u16string rel = buffer;
  size_t colon = rel.find(u':'), slash = rel.find(u'/');
  // A colon marks a scheme only before the first slash: "res:a/b" is absolute, "a/b:c" is
  // relative.
  bool absolute = colon != std::u16string::npos && (slash == std::u16string::npos || colon < slash);
  if (absolute || !view || view->base_url.empty() || rel.rfind(u"#", 0) == 0) return HLDOM_OK;
  std::u16string base = view->base_url;
  std::u16string out;
  if (!rel.empty() && rel[0] == u'/') {
    size_t scheme = base.find(u"://");
    size_t host_end = scheme == std::u16string::npos ? std::u16string::npos : base.find(u'/', scheme + 3);
    out = (host_end == std::u16string::npos ? base : base.substr(0, host_end)) + rel;
  } else {
    // Cutting at a colon as well as at a slash lets a base without folders work: "res:a.htm" with
    // "b.css" gives "res:b.css", and "res:dir/a.htm" gives "res:dir/b.css".
    size_t cut = base.find_last_of(u"/:");
    out = (cut == std::u16string::npos ? std::u16string() : base.substr(0, cut + 1)) + rel;
  }
  // The capacity counts the closing zero: with 8, at most 7 characters are copied. A longer result
  // is cut and the answer is still HLDOM_OK.
  size_t len = std::min<size_t>(out.size(), capacity - 1);
  std::copy(out.begin(), out.begin() + len, buffer);
  buffer[len] = 0;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutElementDataReady(HELEMENT he, const uint8_t* data, size_t size, unsigned type,
                                       HELEMENT initiator) {
  CHECK_ELEMENT(he);
  Holder hold;
  hold.add(n);
  DATA_ARRIVED_PARAMS p{initiator, data, static_cast<unsigned>(size), type};
  // The first handler to return other than 0 ends the search. The loop runs over a copy, as a
  // handler may change the element's list.
  for (const Handler& h : std::vector<Handler>(n->handlers))
    if ((h.mask & HANDLE_DATA_ARRIVED) && call_handler(h, n, HANDLE_DATA_ARRIVED, &p)) return HLDOM_OK;
  // HTML no handler took becomes the element's content (a link's target shows the page).
  if (type == 0 && alive(n)) return HTMLayoutSetElementHtml(he, data, size, SIH_REPLACE_CONTENT);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutHttpRequest(HELEMENT he, const char16_t* url, unsigned type, unsigned request_type,
                                  const REQUEST_PARAM* params, unsigned count) {
  CHECK_ELEMENT(he);
  if (!url || (count && !params) || request_type > POST_ASYNC) return HLDOM_INVALID_PARAMETER;
  if (!n->view) return HLDOM_PASSIVE_HANDLE;
  Holder hold;
  hold.add(n);
  NMHL_HTTP_REQUEST rq{{nullptr, HLN_HTTP_REQUEST}, url, request_type, params, count, type, he};
  // The host's answer is not looked at: HLDOM_OK tells that it was notified, not that the request
  // was made or succeeded.
  notify(n->view, &rq.hdr);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutRequestElementData(HELEMENT he, const char16_t* url, unsigned type,
                                         HELEMENT initiator) {
  CHECK_ELEMENT(he);
  if (!url) return HLDOM_INVALID_PARAMETER;
  if (!n->view) return HLDOM_PASSIVE_HANDLE;
  Holder hold;
  hold.add(n);
  std::u16string address = url;
  NMHL_LOAD_DATA rq{{nullptr, HLN_LOAD_DATA}, address.c_str(), nullptr, 0, type, he};
  // HLDOM_OK also covers a request the host discards or leaves without data. Data given at once
  // reaches the element's handlers through HTMLayoutElementDataReady.
  if (notify(n->view, &rq.hdr) == LOAD_DISCARD || !rq.outData) return HLDOM_OK;
  return HTMLayoutElementDataReady(he, rq.outData, rq.outDataSize, type, initiator);
}
