// Elements reached through handles: their use counts, navigation through the tree, selection by CSS
// selectors, their layout (locations, updates, scrolling) and the painting handlers take over.
#include <algorithm>

#include "platform/htmlayout/engine_internal.h"
#include "platform/htmlayout/graphics.h"

using namespace htmlengine;

// --- handles ---

HLDOM_RESULT HTMLayout_UseElement(HELEMENT he) {
  CHECK_ELEMENT(he);
  use(n);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayout_UnuseElement(HELEMENT he) {
  CHECK_ELEMENT(he);
  // A count already at zero is refused, so an unbalanced call answers HLDOM_OPERATION_FAILED and
  // never reaches unuse.
  if (n->uses == 0) return HLDOM_OPERATION_FAILED;
  unuse(n);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetUseCount(HELEMENT he, unsigned* count) {
  CHECK_ELEMENT(he);
  *count = n->uses;
  return HLDOM_OK;
}

size_t HTMLayoutUsesHeld() { return uses_held(); }
size_t HTMLayoutElementsAlive() { return nodes_alive(); }

// --- navigation ---

HLDOM_RESULT HTMLayoutGetRootElement(HLVIEW v, HELEMENT* root) {
  *root = nullptr;
  if (!v) return HLDOM_INVALID_VIEW;
  *root = as_view(v)->root;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetParentElement(HELEMENT he, HELEMENT* parent) {
  *parent = nullptr;
  CHECK_ELEMENT(he);
  *parent = n->parent;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetChildrenCount(HELEMENT he, unsigned* count) {
  *count = 0;
  CHECK_ELEMENT(he);
  *count = static_cast<unsigned>(element_children(n).size());
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetNthChild(HELEMENT he, unsigned i, HELEMENT* child) {
  *child = nullptr;
  CHECK_ELEMENT(he);
  auto kids = element_children(n);
  // An element without children refuses even index 0, and `child` stays null.
  if (i >= kids.size()) return HLDOM_INVALID_PARAMETER;
  *child = kids[i];
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementIndex(HELEMENT he, unsigned* index) {
  *index = 0;
  CHECK_ELEMENT(he);
  // An element without a parent answers 0, the same as a first child, so the index alone does not
  // tell the two apart.
  if (!n->parent) return HLDOM_OK;
  auto kids = element_children(n->parent);
  *index = static_cast<unsigned>(std::find(kids.begin(), kids.end(), n) - kids.begin());
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementHwnd(HELEMENT he, void** host, int) {
  *host = nullptr;
  CHECK_ELEMENT(he);
  if (!n->view) return HLDOM_PASSIVE_HANDLE;
  *host = n->view->host;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementView(HELEMENT he, HLVIEW* v) {
  *v = nullptr;
  // An element in no view is a success here with a null view, whereas HTMLayoutGetElementHwnd
  // answers HLDOM_PASSIVE_HANDLE for it.
  CHECK_ELEMENT(he);
  *v = as_hlview(n->view);
  return HLDOM_OK;
}

// --- selection ---

HLDOM_RESULT HTMLayoutSelectElements(HELEMENT he, const char* css, HTMLayoutElementCallback cb, void* param) {
  CHECK_ELEMENT(he);
  if (!css || !cb) return HLDOM_INVALID_PARAMETER;
  auto sel = parse_selector(css);
  if (!sel) return HLDOM_INVALID_PARAMETER;
  std::vector<Node*> all;
  all_elements(n, all);
  if (!all.empty()) all.erase(all.begin());  // not the element selected from
  const std::vector<Node*> found = matching(*sel, all, n);
  // The matches are fixed before the first callback runs, and a callback may change the tree. The
  // holder keeps every match alive until the loop ends, and the `in_tree` test passes over those
  // an earlier callback took out. A callback that returns nonzero ends the walk, which is still a
  // success.
  Holder hold;
  for (Node* f : found) hold.add(f);
  for (Node* f : found) {
    if (f->in_tree && cb(f, param)) break;
  }
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSelectElementsW(HELEMENT he, const char16_t* css, HTMLayoutElementCallback cb,
                                      void* param) {
  // A null selector is refused before the conversion, and so before the handle is looked at. The
  // converted string is a temporary that lives until the call below returns, so it outlasts all
  // the callbacks.
  if (!css) return HLDOM_INVALID_PARAMETER;
  return HTMLayoutSelectElements(he, to_utf8(css).c_str(), cb, param);
}

HLDOM_RESULT HTMLayoutSelectParent(HELEMENT he, const char* css, unsigned depth, HELEMENT* found) {
  *found = nullptr;
  CHECK_ELEMENT(he);
  auto sel = css ? parse_selector(css) : nullptr;
  if (!sel) return HLDOM_INVALID_PARAMETER;
  Node* scope = n->view ? n->view->root : nullptr;
  unsigned level = 0;
  for (Node* p = n; p; p = p->parent) {
    // The element itself counts as the first level and 0 means no limit. With depth 2 the element
    // and its parent are tested, and the grandparent finds `level` at 2 and ends the loop. Finding
    // nothing is still HLDOM_OK, with `found` null.
    if (depth != 0 && level++ >= depth) break;
    if (matches(*sel, p, scope)) {
      *found = p;
      break;
    }
  }
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutVisitElements(HELEMENT he, const char* tag, const char* name, const char16_t* value,
                                    HTMLayoutElementCallback cb, void* param, unsigned) {
  CHECK_ELEMENT(he);
  std::vector<Node*> all;
  all_elements(n, all);
  std::vector<Node*> found;
  for (Node* e : all) {
    // A null or empty tag lets every element through. The element the visit starts from is a
    // candidate too, unlike in HTMLayoutSelectElements.
    if (tag && *tag && e->tag != lower(tag)) continue;
    if (name && *name) {
      // With a null `value` it is enough that the attribute exists; otherwise its text must be
      // equal, case included. Without a name, `value` is ignored.
      const std::u16string* a = attribute(e, lower(name));
      if (!a || (value && *a != value)) continue;
    }
    found.push_back(e);
  }
  Holder hold;
  for (Node* f : found) hold.add(f);
  for (Node* f : found)
    if (cb(f, param)) break;
  return HLDOM_OK;
}

// --- layout ---

HLDOM_RESULT HTMLayoutGetElementLocation(HELEMENT he, HL_RECT* rect, unsigned areas) {
  *rect = HL_RECT{0, 0, 0, 0};
  CHECK_ELEMENT(he);
  View* view = n->view;
  // Without a view or a layout the call still succeeds and the rectangle stays all zero.
  if (view && view->layout) view->layout->location(as_hlview(view), n, areas, rect);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutUpdateElement(HELEMENT he, int) {
  CHECK_ELEMENT(he);
  invalidate(n->view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutUpdateElementEx(HELEMENT he, unsigned) { return HTMLayoutUpdateElement(he, 1); }

HLDOM_RESULT HTMLayoutUpdateWindow(HLVIEW v) {
  if (!v) return HLDOM_INVALID_VIEW;
  invalidate(as_view(v));
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutScrollToView(HELEMENT he, unsigned flags) {
  CHECK_ELEMENT(he);
  if (n->view && n->view->layout) n->view->layout->scroll_to_view(as_hlview(n->view), n, flags);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutFindElement(HLVIEW v, HL_POINT pt, HELEMENT* found) {
  *found = nullptr;
  View* view = as_view(v);
  if (!view) return HLDOM_INVALID_VIEW;
  const Spending event(view);
  // The hit goes through element(), so a text node or nothing under the point gives null, still
  // with HLDOM_OK.
  if (view->layout) *found = element(view->layout->hit_test(v, pt));
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetScrollInfo(HELEMENT he, HL_POINT* scroll_pos, HL_RECT* view_rect,
                                    HL_SIZE* content_size) {
  CHECK_ELEMENT(he);
  if (!scroll_pos || !view_rect || !content_size) return HLDOM_INVALID_PARAMETER;
  *scroll_pos = n->scroll;
  *view_rect = HL_RECT{0, 0, 0, 0};
  *content_size = HL_SIZE{0, 0};
  View* view = n->view;
  if (!view || !view->layout) return HLDOM_OK;
  HLVIEW hv = as_hlview(view);
  // The visible part is the padding box in the element's own coordinates. If the layout has no
  // location for the element, both sizes stay zero and only the scroll position is told.
  if (!view->layout->location(hv, n, SELF_RELATIVE | PADDING_BOX, view_rect)) return HLDOM_OK;
  // When the layout gives no content size, the content counts as exactly as large as the visible
  // part, which leaves nothing to scroll.
  if (!view->layout->content_size(hv, n, content_size))
    *content_size = HL_SIZE{view_rect->right - view_rect->left, view_rect->bottom - view_rect->top};
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSetScrollPos(HELEMENT he, HL_POINT pos, int) {
  CHECK_ELEMENT(he);
  HL_POINT now{};
  HL_RECT viewed{};
  HL_SIZE content{};
  // The result can be ignored because the handle is already checked and the three records start at
  // zero. Without a layout both limits below become 0 and the position goes back to the origin.
  HTMLayoutGetScrollInfo(he, &now, &viewed, &content);
  // Content 500 wide in a visible width of 200 gives a limit of 300, so 350 becomes 300 and -48
  // becomes 0. Content smaller than the visible part would give a negative limit, and std::clamp
  // needs its upper bound not below its lower one, hence the max with 0.
  int max_x = std::max(0, content.cx - (viewed.right - viewed.left));
  int max_y = std::max(0, content.cy - (viewed.bottom - viewed.top));
  n->scroll = HL_POINT{std::clamp(pos.x, 0, max_x), std::clamp(pos.y, 0, max_y)};
  relayout(n->view);
  return HLDOM_OK;
}

namespace {
// One pointer for the whole process, null until it is set. It is only stored here and not deleted
// when replaced.
HTMLayoutGraphics* g_graphics = nullptr;
}  // namespace

void HTMLayoutSetGraphics(HTMLayoutGraphics* graphics) { g_graphics = graphics; }
HTMLayoutGraphics* HTMLayoutGetGraphics() { return g_graphics; }

int HTMLayoutDrawElement(HELEMENT he, DRAW_PARAMS* params) {
  Node* n = element(he);
  if (!n || !params) return 0;
  Holder hold;
  hold.add(n);
  // The foreground goes also to the handlers that draw only over the element.
  const unsigned takers = params->cmd == DRAW_FOREGROUND ? HANDLE_DRAW | HANDLE_DRAW_FOREGROUND : HANDLE_DRAW;
  // The loop runs over a copy because a handler may attach or detach handlers while it runs. The
  // first one that returns nonzero has done the painting and the rest are not asked. A handler
  // taken for its foreground bit is still called with the group HANDLE_DRAW.
  for (const Handler& h : std::vector<Handler>(n->handlers))
    if ((h.mask & takers) && call_handler(h, n, HANDLE_DRAW, params)) return 1;
  return 0;
}
