// The HTML engine the control center's windows draw with: a document of elements parsed from
// UTF-8 HTML, reached through reference-counted element handles and flat calls, with CSS selection,
// element states, behaviour events that sink from the root and bubble back, element timers and the
// notifications a host window answers (data requests, behaviour attachment, document complete).
//
// Everything runs on the thread that owns the view (the GUI thread). A view stands where the
// engine's window stands: it holds one document, the host's notification callback, the window-level
// event handlers, the queue of posted events and the element timers. Layout and painting are
// supplied by a layout object the host installs (see layout.h); without one, every location is empty
// and hit tests find nothing, which is how the headless tests run the DOM alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

typedef struct hl_element* HELEMENT;  // a DOM element; null means no element
typedef struct hl_view* HLVIEW;       // a view showing one document (the engine's window)

// Results of the DOM calls.
enum HLDOM_RESULT : int {
  HLDOM_OK = 0,
  HLDOM_INVALID_VIEW = 1,
  HLDOM_INVALID_HANDLE = 2,
  HLDOM_PASSIVE_HANDLE = 3,  // the element is no longer part of a document
  HLDOM_INVALID_PARAMETER = 4,
  HLDOM_OPERATION_FAILED = 5,
};

// Event groups; a handler's subscription mask is their OR.
enum HL_EVENT_GROUPS : unsigned {
  HANDLE_INITIALIZATION = 0x0,
  HANDLE_MOUSE = 0x1,
  HANDLE_KEY = 0x2,
  HANDLE_FOCUS = 0x4,
  HANDLE_SCROLL = 0x8,
  HANDLE_TIMER = 0x10,
  HANDLE_SIZE = 0x20,
  HANDLE_DRAW = 0x40,
  HANDLE_DATA_ARRIVED = 0x80,
  HANDLE_BEHAVIOR_EVENT = 0x100,
  HANDLE_METHOD_CALL = 0x200,
  HANDLE_ALL = 0x3FF,
  // Drawing over an element after the engine has drawn it whole (layer DRAW_FOREGROUND only): the
  // element keeps its own content, unlike one painted by a HANDLE_DRAW handler.
  HANDLE_DRAW_FOREGROUND = 0x400,
};

// Phase flags ORed into a command word.
constexpr unsigned SINKING = 0x8000;   // travelling from the root towards the target
constexpr unsigned HANDLED = 0x10000;  // a handler nearer the target already consumed it

enum HL_INITIALIZATION_COMMANDS : unsigned { BEHAVIOR_DETACH = 0, BEHAVIOR_ATTACH = 1 };
enum HL_MOUSE_COMMANDS : unsigned {
  MOUSE_ENTER = 0,
  MOUSE_LEAVE = 1,
  MOUSE_MOVE = 2,
  MOUSE_UP = 3,
  MOUSE_DOWN = 4,
  MOUSE_DCLICK = 5,
  MOUSE_WHEEL = 6,
};
enum HL_MOUSE_BUTTONS : unsigned { MAIN_MOUSE_BUTTON = 1, PROP_MOUSE_BUTTON = 2, MIDDLE_MOUSE_BUTTON = 4 };
enum HL_KEYBOARD_STATES : unsigned { CONTROL_KEY_PRESSED = 1, SHIFT_KEY_PRESSED = 2, ALT_KEY_PRESSED = 4 };
enum HL_KEY_COMMANDS : unsigned { KEY_DOWN = 0, KEY_UP = 1, KEY_CHAR = 2 };
enum HL_FOCUS_COMMANDS : unsigned { FOCUS_LOST = 0, FOCUS_GOT = 1 };
enum HL_DRAW_LAYERS : unsigned { DRAW_BACKGROUND = 0, DRAW_CONTENT = 1, DRAW_FOREGROUND = 2 };
enum HL_SCROLL_COMMANDS : unsigned {
  SCROLL_HOME = 0,
  SCROLL_END = 1,
  SCROLL_STEP_PLUS = 2,
  SCROLL_STEP_MINUS = 3,
  SCROLL_PAGE_PLUS = 4,
  SCROLL_PAGE_MINUS = 5,
  SCROLL_POS = 6,
};
enum HL_METHODS : unsigned { DO_CLICK = 0, SET_SCROLL_BAR_VALUES = 7, XCALL = 255 };

// Behaviour event codes.
enum HL_BEHAVIOR_EVENTS : unsigned {
  BUTTON_CLICK = 0,
  BUTTON_STATE_CHANGED = 2,
  EDIT_VALUE_CHANGED = 4,  // the text of a text field was edited
  VISIBILITY_CHANGED = 17,
  HYPERLINK_CLICK = 128,
  TABLE_HEADER_CLICK = 129,
  TABLE_ROW_CLICK = 130,
  TABLE_ROW_DBL_CLICK = 131,
  ELEMENT_COLLAPSED = 144,
  ELEMENT_EXPANDED = 145,
  ACTIVATE_CHILD = 146,
  INIT_DATA_VIEW = 147,
  ROWS_DATA_REQUEST = 148,
  UI_STATE_CHANGED = 149,  // current objects changed
};

// Element state bits.
enum HL_ELEMENT_STATE_BITS : unsigned {
  STATE_LINK = 0x1,
  STATE_HOVER = 0x2,
  STATE_ACTIVE = 0x4,
  STATE_FOCUS = 0x8,
  STATE_VISITED = 0x10,
  STATE_CURRENT = 0x20,
  STATE_CHECKED = 0x40,
  STATE_DISABLED = 0x80,
  STATE_READONLY = 0x100,
  STATE_EXPANDED = 0x200,
  STATE_COLLAPSED = 0x400,
  STATE_INCOMPLETE = 0x800,
  STATE_ANIMATING = 0x1000,
  STATE_FOCUSABLE = 0x2000,
  STATE_ANCHOR = 0x4000,
  STATE_POPUP = 0x10000,  // the element owns a shown popup
  STATE_TABFOCUS = 0x20000,
  STATE_SHOWN_POPUP = 0x40000,  // the element is shown as a popup (":popup")
  STATE_BUSY = 0x80000,
};

// Location kinds: the box (low nibble) and what the rectangle is relative to (high nibble).
enum HL_ELEMENT_AREAS : unsigned {
  ROOT_RELATIVE = 0x01,
  SELF_RELATIVE = 0x02,
  CONTAINER_RELATIVE = 0x03,
  VIEW_RELATIVE = 0x04,
  CONTENT_BOX = 0x00,
  PADDING_BOX = 0x10,
  BORDER_BOX = 0x20,
  MARGIN_BOX = 0x30,
  BACK_IMAGE_AREA = 0x40,
  FORE_IMAGE_AREA = 0x50,
  SCROLLABLE_AREA = 0x60,
};

// SetElementHtml's placement.
enum HL_SET_ELEMENT_HTML : unsigned {
  SIH_REPLACE_CONTENT = 0,
  SIH_INSERT_AT_START = 1,
  SIH_APPEND_AFTER_LAST = 2
};

// Scroll-into-view flags.
enum HL_SCROLL_FLAGS : unsigned { SCROLL_TO_TOP = 0x1, SCROLL_SMOOTH = 0x10 };

// Control types of form elements.
enum HL_CTL_TYPE : unsigned {
  CTL_NO = 0,
  CTL_UNKNOWN = 1,
  CTL_EDIT = 2,
  CTL_BUTTON = 4,
  CTL_CHECKBOX = 5,
  CTL_RADIO = 6,
  CTL_SELECT_SINGLE = 7,
  CTL_TEXTAREA = 10,
  CTL_HTMLAREA = 11,
  CTL_HYPERLINK = 22,
  CTL_FRAME = 25,
};

struct HL_POINT {
  int x;
  int y;
};
struct HL_RECT {
  int left;
  int top;
  int right;
  int bottom;
};
struct HL_SIZE {
  int cx;
  int cy;
};

// Event records, as handed to an element procedure.
struct INITIALIZATION_PARAMS {
  unsigned cmd;
};
struct MOUSE_PARAMS {
  unsigned cmd;
  HELEMENT target;
  HL_POINT pos;           // relative to the element whose handler is called
  HL_POINT pos_document;  // relative to the document
  unsigned button_state;  // MAIN_MOUSE_BUTTON...; the signed step for MOUSE_WHEEL
  unsigned alt_state;     // HL_KEYBOARD_STATES
  unsigned cursor_type;   // written by a handler
  int is_on_icon;
  HELEMENT dragging;
  unsigned dragging_mode;
};
struct KEY_PARAMS {
  unsigned cmd;
  HELEMENT target;
  unsigned key_code;  // virtual-key code, or the character for KEY_CHAR
  unsigned alt_state;
};
struct FOCUS_PARAMS {
  unsigned cmd;
  HELEMENT target;
};
struct TIMER_PARAMS {
  uintptr_t timerId;  // 0: the element's own timer
};
struct DRAW_PARAMS {
  unsigned cmd;  // HL_DRAW_LAYERS
  void* gfx;     // the painter of the layout object
  HL_RECT area;
};
struct SCROLL_PARAMS {
  unsigned cmd;
  HELEMENT target;
  int pos;
  int vertical;
};
struct METHOD_PARAMS {
  unsigned methodID;
};
struct XCALL_PARAMS : METHOD_PARAMS {
  const char* method_name;
  unsigned argc;
  void* argv;
  void* result;
};
// The values of a scroll bar (method SET_SCROLL_BAR_VALUES of a "widget[type=vscrollbar]"): its
// value runs from min_value to max_value - page_value, so the last page ends at max_value.
struct SCROLLBAR_VALUE_PARAMS : METHOD_PARAMS {
  int value;
  int min_value;
  int max_value;
  int page_value;
  int step_value;
};
struct BEHAVIOR_EVENT_PARAMS {
  unsigned cmd;       // event code, with SINKING / HANDLED
  HELEMENT heTarget;  // the element the event was raised on
  HELEMENT he;        // the source element
  uintptr_t reason;
};
struct DATA_ARRIVED_PARAMS {
  HELEMENT initiator;
  const uint8_t* data;
  unsigned dataSize;
  unsigned dataType;  // 0 = HTML
};

// An element procedure: the handler's tag, the element, the event group and its record. Non-zero
// means the event was consumed.
typedef int (*ElementEventProc)(void* tag, HELEMENT he, unsigned evtg, void* prms);

// Notifications to the host, codes 0xB00 to 0xB0F.
enum HL_NOTIFICATIONS : unsigned {
  HLN_CREATE_CONTROL = 0xB00,
  HLN_LOAD_DATA = 0xB01,
  HLN_CONTROL_CREATED = 0xB02,
  HLN_DATA_LOADED = 0xB03,
  HLN_DOCUMENT_COMPLETE = 0xB04,
  HLN_UPDATE_UI = 0xB05,
  HLN_DESTROY_CONTROL = 0xB06,
  HLN_ATTACH_BEHAVIOR = 0xB07,
  HLN_BEHAVIOR_CHANGED = 0xB08,
  HLN_DIALOG_CREATED = 0xB09,
  HLN_DIALOG_CLOSE_RQ = 0xB0A,
  HLN_HTTP_REQUEST = 0xB0C,
  HLN_DOCUMENT_LOADED = 0xB0F,
};
enum HL_LOAD_RESULTS : unsigned { LOAD_OK = 0, LOAD_DISCARD = 1 };

struct NMHL_HEADER {
  HLVIEW view;
  unsigned code;
};
struct NMHL_ATTACH_BEHAVIOR {
  NMHL_HEADER hdr;
  HELEMENT element;
  const char* behaviorName;
  ElementEventProc elementProc;  // filled by the host
  void* elementTag;              // filled by the host
  unsigned elementEvents;        // filled by the host
};
struct NMHL_LOAD_DATA {
  NMHL_HEADER hdr;
  const char16_t* uri;
  const uint8_t* outData;  // the host may answer here or through HTMLayoutDataReady
  unsigned outDataSize;
  unsigned dataType;
  HELEMENT principal;
};
struct NMHL_DATA_LOADED {
  NMHL_HEADER hdr;
  const char16_t* uri;
  const uint8_t* data;
  unsigned dataSize;
  unsigned dataType;
};
// A request the page makes of a server (a form's submission): the host sends it and hands the
// answer to HTMLayoutElementDataReady for the principal.
enum HL_REQUEST_TYPES : unsigned { GET_ASYNC = 0, POST_ASYNC = 1 };
struct REQUEST_PARAM {
  const char16_t* name;
  const char16_t* value;
};
struct NMHL_HTTP_REQUEST {
  NMHL_HEADER hdr;
  const char16_t* uri;
  unsigned requestType;  // HL_REQUEST_TYPES
  const REQUEST_PARAM* params;
  unsigned paramCount;
  unsigned dataType;
  HELEMENT principal;
};
struct NMHL_CREATE_CONTROL {
  NMHL_HEADER hdr;
  HELEMENT helement;
  void* parent;      // the host's parent window
  void* outControl;  // filled by the host; 1 means no control
};

// The host's notification callback: the record (its header gives the code) and the host's parameter.
typedef uintptr_t (*HTMLayoutNotifyCallback)(NMHL_HEADER* record, void* param);
// Called when an event was posted to a view whose queue was empty, so the host schedules
// HTMLayoutDoPostedEvents on its loop.
typedef void (*HTMLayoutWakeCallback)(HLVIEW view, void* param);

typedef int (*HTMLayoutElementCallback)(HELEMENT he, void* param);  // non-zero stops the walk
typedef int (*HTMLayoutComparator)(HELEMENT a, HELEMENT b, void* param);

// Layout and painting of a view's document, installed by the host. The engine tells it when the
// document or a state changed; it answers locations and hit tests from its last layout.
class HTMLayoutLayout {
 public:
  virtual ~HTMLayoutLayout() = default;
  // The document, an element's content or a state changed: lay out again before the next answer.
  virtual void invalidate(HLVIEW view) = 0;
  // The rectangle of an element for a location kind; false when the element has no box.
  virtual bool location(HLVIEW view, HELEMENT he, unsigned areas, HL_RECT* rect) = 0;
  // The deepest element at a point of the document, or null.
  virtual HELEMENT hit_test(HLVIEW view, HL_POINT pt) = 0;
  virtual void scroll_to_view(HLVIEW view, HELEMENT he, unsigned flags) = 0;
  // The size of what an element holds (its padding box and every box inside it); false when the
  // layout does not know it, and the element's view stands for it.
  virtual bool content_size(HLVIEW, HELEMENT, HL_SIZE*) { return false; }
  // The caret position (UTF-16 units into its text) of a text field nearest a point of the
  // document; -1 when the layout cannot tell.
  virtual int caret_at(HLVIEW, HELEMENT, HL_POINT) { return -1; }
};

// Views.
HLVIEW HTMLayoutCreateView();
void HTMLayoutDestroyView(HLVIEW view);
void HTMLayoutSetCallback(HLVIEW view, HTMLayoutNotifyCallback cb, void* param);
void HTMLayoutSetWakeCallback(HLVIEW view, HTMLayoutWakeCallback cb, void* param);
// The view's host window, handed back by HTMLayoutGetElementHwnd.
void HTMLayoutSetViewHost(HLVIEW view, void* host);
void HTMLayoutSetLayout(HLVIEW view, HTMLayoutLayout* layout);  // not owned; null removes it
HLDOM_RESULT HTMLayoutWindowAttachEventHandler(HLVIEW view, ElementEventProc proc, void* tag, unsigned mask);
HLDOM_RESULT HTMLayoutWindowDetachEventHandler(HLVIEW view, ElementEventProc proc, void* tag);
int HTMLayoutSetMediaType(HLVIEW view, const char16_t* mediaType);
const char16_t* HTMLayoutGetMediaType(HLVIEW view);
// The engine's own count of its style work in the view so far: the rules it matched against an
// element to answer a style it reads itself (a field's colour, whether an element is displayed,
// its overflow or behaviour) or a host asked for. Each element's answer is kept until something it
// depends on changes, so a paint or an event with no change between costs none.
uint64_t HTMLayoutStyleMatches(HLVIEW view);
// The engine's own count of all the work of its loops in the view so far, in steps (a compound of
// a selector tested on an element, a step to an ancestor or a sibling, a look-up among the rules,
// an element visited by a paint's walks, a scan of an attribute's characters, ...): what the meter
// charges each event, within kHTMLayoutMaxEventSteps. Tests hold it to the size of the page.
uint64_t HTMLayoutEngineSteps(HLVIEW view);

// The fuzz build of the engine (platform/htmlayout/fuzz) is compiled with
// LECTAVO_HTMLAYOUT_WORK_DIVISOR: there, each bound below on a document's size or on litehtml's
// work is that many times smaller, so that a page near them costs about that many times less and
// each input takes milliseconds under the sanitizers (pages as large as the center's own are
// refused there). The bounds of nesting (of elements, of tables, of style blocks), of a single
// selector, rule or attribute and the clamped spans and list start are as they are. Every other
// build has the product's bounds.
#ifdef LECTAVO_HTMLAYOUT_WORK_DIVISOR
inline constexpr double kHTMLayoutWorkDivisor = LECTAVO_HTMLAYOUT_WORK_DIVISOR;
static_assert(kHTMLayoutWorkDivisor >= 1);
#else
inline constexpr double kHTMLayoutWorkDivisor = 1;
#endif
// A bound of the product as the build has it.
template <typename T>
constexpr T HTMLayoutWorkBound(T product) {
  return T(double(product) / kHTMLayoutWorkDivisor);
}

// What one document may hold, so that no page or fragment, however it is made, holds the view's
// thread for more than a second of processor time or runs it out of stack. Each bound is counted on
// what litehtml is given (the copy of the document the layout writes: state pseudo-classes as
// attribute tests, renamed elements named twice) before litehtml reads any of it. A page or fragment
// past one of these bounds is refused whole (a load answers 0 and the view keeps the document it
// had, HTMLayoutSetElementHtml answers HLDOM_INVALID_PARAMETER; a line in the log says why), and so
// is content that a call would add past them; nesting the parser makes deeper on its own is
// flattened there. A selector past one of the bounds of a single selector is dropped alone from its
// rule, with a line in the log naming it. After each bound, in brackets, the largest figure among
// the control center's own pages (its Resources pages: about 12 KB, 146 elements nested 10 deep),
// which the bound leaves far behind so that none of them is ever refused.
// Bytes of a page or fragment; of one attribute's value.
inline constexpr size_t kHTMLayoutMaxPageBytes = HTMLayoutWorkBound(size_t{1} << 20);
inline constexpr size_t kHTMLayoutMaxAttributeBytes = size_t{64} << 10;
// Elements of a document [146]; attributes of one element; attributes of a document.
inline constexpr size_t kHTMLayoutMaxElements = HTMLayoutWorkBound<size_t>(4096);
inline constexpr size_t kHTMLayoutMaxAttributes = 1024;
inline constexpr size_t kHTMLayoutMaxDocumentAttributes = HTMLayoutWorkBound<size_t>(16384);
// Elements nested in one another [10].
inline constexpr int kHTMLayoutMaxDepth = 256;
// Style sheets. litehtml reads every rule of a page, whether or not an element of the page has the
// type it names; it reads a rule's declarations again for each element one of its selectors selects,
// and each selector again for each element its rightmost type may select. Each figure below drives
// its work by itself, so each has a bound; those that multiply have one on their product.
// Selectors of a page's style sheets [92]; blocks of a style sheet nested in one another [0].
inline constexpr size_t kHTMLayoutMaxStyleRules = HTMLayoutWorkBound<size_t>(512);
inline constexpr int kHTMLayoutMaxStyleNesting = 16;
// Declarations of one rule, or of one style attribute: a rule of many is read again over many
// elements (at the bound, one rule of border shorthands over 1,000 paragraphs takes 0.2 s, which
// kHTMLayoutMaxStyleWork bounds). [11]
inline constexpr size_t kHTMLayoutMaxRuleDeclarations = 64;
// Bytes of declarations litehtml holds: it keeps a rule's with each selector of its list, so 500
// selectors of a rule of 900 KB held 443 MB. [4,990]
inline constexpr size_t kHTMLayoutMaxHeldStyleBytes = HTMLayoutWorkBound(size_t{4} << 20);
// Declarations of a page: its style sheets' rules, each once, and its style attributes (litehtml
// reads 4,096 border shorthands in 0.03 s; our own style look-ups go through them). [247]
inline constexpr size_t kHTMLayoutMaxPageDeclarations = HTMLayoutWorkBound<size_t>(4096);
// One selector of a list, as litehtml reads it: its bytes (read again, each compound's, at each
// step of matching) [52]; its compounds, the steps between its combinators, so one combinator fewer
// of any kind (descendant, ">", "+", "~") [3]; its pseudo-classes and pseudo-elements with those in
// their arguments (":not(:first-child)" is two; litehtml reads the argument of ":not" again at each
// test) [0: the states our pages use are attribute tests in the copy]; the conditions of one
// compound (classes, ids, attribute tests, states) [2]. Twice our largest each, at least, and
// small enough that no selector within them costs much on one element: what it costs over the
// whole page is kHTMLayoutMaxSelectorWork's.
inline constexpr size_t kHTMLayoutMaxSelectorBytes = 256;
inline constexpr size_t kHTMLayoutMaxSelectorCompounds = 8;
inline constexpr size_t kHTMLayoutMaxSelectorPseudoClasses = 8;
inline constexpr size_t kHTMLayoutMaxCompoundConditions = 8;
// Classes of one element: litehtml compares each class a selector names with each of them. [1]
inline constexpr size_t kHTMLayoutMaxElementClasses = 32;
// litehtml tests every selector on every element (html_tag::apply_stylesheet): a step where the
// type of its rightmost compound is not the element's. Where it is, it tests that compound there,
// and each compound to its left once for every element its combinator walks to: every ancestor for
// a descendant combinator, every earlier sibling for "~"; "+" walks the siblings from the first to
// find the one before, and a pseudo-class of a child's place (":nth-child", ":last-of-type",
// ":only-child" ... also inside ":not") walks the siblings each time its compound is tested. Each
// test is a step, and its conditions a step each, besides what each takes of its own (measured in
// selectors.cpp, each as many steps as it takes the time of): a class's name and an id or the value
// of an "=" test are compared a character at a time (a class's with each class of the element with
// the most), the value of a "*=" or "~=" test is looked for through the longest value the page
// gives its attribute, and other tests of a value read up to a kilobyte of the page's longest
// value in a step; a pseudo-class is worked out again at each test, its name and argument copied
// out and looked up, and the bytes of its argument cost a step each; and a selector with
// pseudo-classes is matched twice on an element, first with each only noted. The siblings litehtml
// walks are all the children of the parent: elements, and every word and blank of their text.
// Estimated as, for each selector and each element, the steps that would take with every walk as
// long as the element's depth or the most children of one element. litehtml takes 15 to 20 ns a
// step on the plain build (a type tested on each ancestor of 3,500 paragraphs under 500 rules), 19
// to 26 ns beside a busy loop on every core: 0.25 s at the bound. [39,717]
inline constexpr double kHTMLayoutMaxSelectorWork = HTMLayoutWorkBound(10'000'000.0);
// What litehtml reads of the declarations: each rule's again for each element its selectors may
// select (by their rightmost type; where that is over the bound, by what they select in any state,
// as far as our matcher can tell), counted as the bytes of its declarations and 64 more for each
// declaration. At the bound, border shorthands (litehtml's slowest to read, 2 us each) take 0.2 s.
// [1,468,300]
inline constexpr double kHTMLayoutMaxStyleWork = HTMLayoutWorkBound(8'000'000.0);
// Words of the content style rules generate ("content", "attr()" counted as the longest attribute
// value of the element), over the elements their selectors may select: litehtml makes and lays out
// as many elements, as it does those of text (0.1 s at the bound; a table around them counts them
// in kHTMLayoutMaxTableWork). [0]
inline constexpr size_t kHTMLayoutMaxGeneratedWords = HTMLayoutWorkBound<size_t>(65536);
// Boxes laid out (each element counting as two, each word as litehtml splits a text, and generated
// content, as one), each counted once for every element it lies in: litehtml places and paints a
// box through every box around it, so 32,000 words inside 250 nested spans took it 2.7 s, and 3,700
// elements inside 250 others 0.58 s. About 200 ns for each, 0.35 s at the bound.
inline constexpr double kHTMLayoutMaxNestedBoxes = HTMLayoutWorkBound(2'000'000.0);  // [7,756]
// An inline element around a box counts this many times more: litehtml walks up through the
// inline elements around each word again to find how far its edges shift it (get_inline_shift_left
// and right) and to collect their boxes for painting, so 64,000 words inside 28 nested spans took
// it a second, and inside 28 nested divs 0.3 s.
inline constexpr double kHTMLayoutInlineWalks = 2;
// Elements that may float (by a rule that may select them, or their style attribute): litehtml
// places each float of a block past those before it, in time that grows with the cube of their
// number: 2,000 floats of 700 px took it 1.8 s, 1,000 take 0.25 s. [22]
inline constexpr size_t kHTMLayoutMaxFloats = HTMLayoutWorkBound<size_t>(1000);
// Steps litehtml walks over siblings: each word and inline box asks each inline element around it
// whether it stands first and last there, and litehtml walks that element's children without
// content from its start and from its end to answer (30,000 words after 3,000 empty elements in
// one span took it 9.5 s); each list item is numbered by walking the children before it (4,000
// items between 28,000 words, 3.7 s; a child passed there is half a step). About 50 ns a step.
// [43,362]
inline constexpr double kHTMLayoutMaxSiblingWalks = HTMLayoutWorkBound(5'000'000.0);
// Boxes painted over all the stacking passes: litehtml paints a stacking context once for each
// z-index its positioned boxes have, going through every box it holds each time (1,000 z-indexes
// beside 30,000 words took it more than a minute). Counted as the distinct z-index values of the
// page's style times its elements and words. About 85 ns a box. [0]
inline constexpr double kHTMLayoutMaxStackingPasses = HTMLayoutWorkBound(2'000'000.0);
// These seven (selector steps, declarations read, generated words, nested boxes, floats, sibling
// walks, stacking passes) also share one budget of time: each is worth the processor time
// litehtml takes at its bound on the plain build (with the shape it is slowest at), and a page may
// take no more than this many seconds of them in all, while it may take any one of them up to its
// bound.
inline constexpr double kHTMLayoutSecondsAtSelectorWork = 0.25;
inline constexpr double kHTMLayoutSecondsAtStyleWork = 0.2;
inline constexpr double kHTMLayoutSecondsAtGeneratedWords = 0.1;
inline constexpr double kHTMLayoutSecondsAtNestedBoxes = 0.35;
inline constexpr double kHTMLayoutSecondsAtFloats = 0.25;  // and as the cube of their share
inline constexpr double kHTMLayoutSecondsAtSiblingWalks = 0.25;
inline constexpr double kHTMLayoutSecondsAtStackingPasses = 0.17;
inline constexpr double kHTMLayoutMaxStyleSeconds = 0.5;  // [0.039]
// Pixels layout may add up, both directions counted together, as a page's declarations and
// attributes give them (the
// page's own lengths, over the elements its rules may select; its lines, each as tall as its
// tallest line height or twice the largest font; the spacing of its tables' rows and columns):
// litehtml adds up the pixels of boxes side by side and one under another as int, and a page
// whose lengths could take a sum past this is refused, so that no sum, nor the sum or difference
// of two, passes int. Not scaled in the fuzz build, where each length may stand for that many
// times more instead, so that its few elements reach it. [40,800,000]
inline constexpr double kHTMLayoutMaxExtent = double(1 << 30);
// Layout lays out tables nested too deeply and tables too large as plain blocks, and so floats
// and inline blocks (litehtml lays each out twice to find its width, with all it holds: 20 nested
// floats each beside a word took it 1.4 s, 250 for ever), and leaves text past its budget out. A
// table is whatever the style lays out as one: a table element, or any element whose display is a
// table kind (table, inline-table, table-row, table-cell ...), which makes the tables around it
// that it needs.
// Tables nested in one another, as tables; rows times columns of one table, as a table.
inline constexpr int kHTMLayoutMaxTableNesting = 8;
inline constexpr size_t kHTMLayoutMaxTableCells = HTMLayoutWorkBound<size_t>(65536);
// What litehtml may lay out, counting each element and word of the document (and of the content
// its style generates) once for itself and once for each element between it and the nearest part
// of a table around it, and all that again each time a table around it lays it out (three times
// per table, twice for each float or inline block): a table, float or inline block that would take
// more, nested in others around much content, is laid out as a block. Words are counted as
// litehtml splits a text: each blank (space, tab, line feed, carriage return, form feed) and each
// CJK ideograph is one of its own, and so is each run of other characters.
inline constexpr size_t kHTMLayoutMaxTableWork = HTMLayoutWorkBound<size_t>(500'000);
// Characters of text laid out, those of text nodes and those of the content style rules generate
// together (a page whose rules would generate more is refused): the words litehtml makes of them
// are never more.
inline constexpr size_t kHTMLayoutMaxLaidOutText = HTMLayoutWorkBound<size_t>(65536);
// The names of a font-family list (in a rule, a style attribute or the "font" shorthand) that
// litehtml is given and fonts are made of, in order; the others are dropped. litehtml keeps the
// list with each font it asks for, and Qt holds it again (about 200 bytes a name), so 6,000 names
// on 900 sizes held 1.1 GB. [4]
inline constexpr size_t kHTMLayoutMaxFontFamilies = 8;
// Combining marks after one another in any text litehtml is given (text, attribute values, the
// strings of generated content, the text of fields), as Unicode's Stream-Safe Text Format has them
// (UAX #15); those past it, up to the next character that is no mark, are left out. HarfBuzz
// shapes a letter with its marks as one cluster in time that grows with the square of their number
// (a letter with 30,000 acute accents took 1.5 s), and Qt fills each mark of a large font as a
// path over the glyph's whole area. [no text of our pages has two marks in a row]
inline constexpr size_t kHTMLayoutMaxMarksInARow = 30;
// A cell's spans, clamped before layout as browsers clamp them.
inline constexpr unsigned kHTMLayoutMaxColspan = 1000;
inline constexpr unsigned kHTMLayoutMaxRowspan = 65534;
// The number a list starts at ("start"), clamped either way before layout: litehtml writes a Roman
// numeral with an "m" for each thousand, so 4,000 items from 2,147,480,000 took it 37 s and 8 GB to
// paint. At the bound each has about a hundred. [no list of our pages sets it]
inline constexpr long kHTMLayoutMaxListStart = 100000;
// The steps of the engine's own loops one event may take (a load with its checks, a call of the
// host, a key or a pointer move, a paint with its rebuild): a quarter of a second of the plain
// build where the steps cost what matching an ordinary page's rules does, half a second where they
// cost most (a selection by thousands of selectors). Past it the event is cut, each loop answering
// plainly (a style not set, a rule that may select every element, content refused), with a line
// in the log. [25,365: loading, laying out and painting the gallery page together]
inline constexpr uint64_t kHTMLayoutMaxEventSteps = HTMLayoutWorkBound<uint64_t>(12'000'000);
// A "file:" address is read only when it names a regular file inside the file folder of at most
// this many bytes.
inline constexpr size_t kHTMLayoutMaxFileBytes = size_t{16} << 20;

// Documents. The bytes are UTF-8 HTML.
int HTMLayoutLoadHtml(HLVIEW view, const uint8_t* html, size_t size);
int HTMLayoutLoadHtmlEx(HLVIEW view, const uint8_t* html, size_t size, const char16_t* baseUrl);
// Asks the host for the address's data (HLN_LOAD_DATA); a "file:" address the host leaves
// unanswered is read from disk (HTMLayoutReadFile). 1 when a document was loaded.
int HTMLayoutLoadFile(HLVIEW view, const char16_t* url);
// The folder "file:" addresses may name files in: the program's resources ("Resources" beside the
// program) unless set.
void HTMLayoutSetFileFolder(const std::u16string& folder);
// The bytes of a "file:" address ("file://" and a path, or "file:" and a path) when it names a
// regular file inside the file folder (after links are followed) of at most
// kHTMLayoutMaxFileBytes; false, with nothing read, otherwise.
bool HTMLayoutReadFile(std::u16string_view address, std::string* bytes);
// The host's answer to a data request, during the notification or later.
int HTMLayoutDataReady(HLVIEW view, const char16_t* uri, const uint8_t* data, size_t size);
HLDOM_RESULT HTMLayoutCombineURL(HELEMENT he, char16_t* buffer, unsigned capacity);
// Asks the host for an address's data on behalf of an element (HLN_LOAD_DATA with the element as
// principal). Data the host answers with at once, or later through HTMLayoutElementDataReady,
// reaches the element's handlers as HANDLE_DATA_ARRIVED.
HLDOM_RESULT HTMLayoutRequestElementData(HELEMENT he, const char16_t* url, unsigned dataType,
                                         HELEMENT initiator);
// Asks the host to send a request with parameters for an element (HLN_HTTP_REQUEST); the
// parameters need only live through the call.
HLDOM_RESULT HTMLayoutHttpRequest(HELEMENT he, const char16_t* url, unsigned dataType, unsigned requestType,
                                  const REQUEST_PARAM* params, unsigned count);
// Data for an element: offered to its handlers (HANDLE_DATA_ARRIVED) until one consumes it.
HLDOM_RESULT HTMLayoutElementDataReady(HELEMENT he, const uint8_t* data, size_t size, unsigned dataType,
                                       HELEMENT initiator);

// Input from the host window. Points are in document coordinates.
int HTMLayoutMouseInput(HLVIEW view, unsigned cmd, HL_POINT pt, unsigned buttons, unsigned alt_state);
int HTMLayoutKeyInput(HLVIEW view, unsigned cmd, unsigned key_code, unsigned alt_state);
// A mouse event delivered to a given target element, as the host does after its own hit test.
int HTMLayoutTraverseMouseEvent(HELEMENT target, unsigned cmd, HL_POINT pt, unsigned buttons,
                                unsigned alt_state);
// A scroll command (HL_SCROLL_COMMANDS) delivered to a target element, as a scroll bar of the host
// reports it: sinks and bubbles like the other input. Non-zero when a handler consumed it.
int HTMLayoutTraverseScrollEvent(HELEMENT target, unsigned cmd, int pos, int vertical);
// Runs the posted events (also those posted while they run); the number run.
unsigned HTMLayoutDoPostedEvents(HLVIEW view);
// Fires the element timers due at `now_ms` (a steady clock in milliseconds); the number fired.
unsigned HTMLayoutDoTimers(HLVIEW view, uint64_t now_ms);
// Milliseconds until the next timer is due from `now_ms`, or -1 when none is armed.
int64_t HTMLayoutNextTimer(HLVIEW view, uint64_t now_ms);
uint64_t HTMLayoutNow();

// Text as UTF-8 HTML that shows it as it is: "&", "<", ">" become character references, and in an
// attribute value (attribute true) also the quotes.
std::string HTMLayoutEscapeHtml(std::u16string_view text, bool attribute);

// Handles.
HLDOM_RESULT HTMLayout_UseElement(HELEMENT he);
HLDOM_RESULT HTMLayout_UnuseElement(HELEMENT he);
// The layer's counters: uses held on one element, and on all elements of the process.
HLDOM_RESULT HTMLayoutGetUseCount(HELEMENT he, unsigned* count);
size_t HTMLayoutUsesHeld();
size_t HTMLayoutElementsAlive();

// Navigation.
HLDOM_RESULT HTMLayoutGetRootElement(HLVIEW view, HELEMENT* root);
HLDOM_RESULT HTMLayoutGetParentElement(HELEMENT he, HELEMENT* parent);
HLDOM_RESULT HTMLayoutGetChildrenCount(HELEMENT he, unsigned* count);
HLDOM_RESULT HTMLayoutGetNthChild(HELEMENT he, unsigned n, HELEMENT* child);
HLDOM_RESULT HTMLayoutGetElementIndex(HELEMENT he, unsigned* index);
// root_window 0: the element's own view; 1: the host of its document. Answers the host pointer.
HLDOM_RESULT HTMLayoutGetElementHwnd(HELEMENT he, void** host, int root_window);
HLDOM_RESULT HTMLayoutGetElementView(HELEMENT he, HLVIEW* view);

// Selection. The callback gets borrowed handles.
HLDOM_RESULT HTMLayoutSelectElements(HELEMENT he, const char* css, HTMLayoutElementCallback cb, void* param);
HLDOM_RESULT HTMLayoutSelectElementsW(HELEMENT he, const char16_t* css, HTMLayoutElementCallback cb,
                                      void* param);
// depth 0: the nearest matching element from he up to the root; depth 1: he itself; n: up to n levels.
HLDOM_RESULT HTMLayoutSelectParent(HELEMENT he, const char* css, unsigned depth, HELEMENT* found);
// Elements of the subtree whose attribute `name` is `value` (any value when null), at all depths.
HLDOM_RESULT HTMLayoutVisitElements(HELEMENT he, const char* tag, const char* name, const char16_t* value,
                                    HTMLayoutElementCallback cb, void* param, unsigned depth);

// Attributes; a value is UTF-16, valid until the element changes.
HLDOM_RESULT HTMLayoutGetAttributeByName(HELEMENT he, const char* name, const char16_t** value);
HLDOM_RESULT HTMLayoutSetAttributeByName(HELEMENT he, const char* name, const char16_t* value);
HLDOM_RESULT HTMLayoutGetAttributeCount(HELEMENT he, unsigned* count);
HLDOM_RESULT HTMLayoutGetNthAttribute(HELEMENT he, unsigned n, const char** name, const char16_t** value);
HLDOM_RESULT HTMLayoutGetStyleAttribute(HELEMENT he, const char* name, const char16_t** value);
HLDOM_RESULT HTMLayoutSetStyleAttribute(HELEMENT he, const char* name, const char16_t* value);
HLDOM_RESULT HTMLayoutGetElementType(HELEMENT he, const char** tag);

// States.
HLDOM_RESULT HTMLayoutGetElementState(HELEMENT he, unsigned* state);
HLDOM_RESULT HTMLayoutSetElementState(HELEMENT he, unsigned set, unsigned clear, int update);
HLDOM_RESULT HTMLayoutIsElementVisible(HELEMENT he, int* visible);
HLDOM_RESULT HTMLayoutIsElementEnabled(HELEMENT he, int* enabled);

// Content.
HLDOM_RESULT HTMLayoutGetElementInnerText16(HELEMENT he, char16_t** text, unsigned* length);
HLDOM_RESULT HTMLayoutSetElementInnerText16(HELEMENT he, const char16_t* text, unsigned length);
// outer 1: the element with its tag; 0: its content. The bytes stay valid until the element changes.
HLDOM_RESULT HTMLayoutGetElementHtml(HELEMENT he, const uint8_t** html, int outer);
HLDOM_RESULT HTMLayoutSetElementHtml(HELEMENT he, const uint8_t* html, size_t size, unsigned where);
HLDOM_RESULT HTMLayoutCreateElement(const char* tag, const char16_t* text, HELEMENT* created);
HLDOM_RESULT HTMLayoutInsertElement(HELEMENT he, HELEMENT parent, unsigned index);
HLDOM_RESULT HTMLayoutDeleteElement(HELEMENT he);
HLDOM_RESULT HTMLayoutSortElements(HELEMENT parent, unsigned first, unsigned end, HTMLayoutComparator cmp,
                                   void* param);

// Layout, update and scrolling.
HLDOM_RESULT HTMLayoutGetElementLocation(HELEMENT he, HL_RECT* rect, unsigned areas);
HLDOM_RESULT HTMLayoutUpdateElement(HELEMENT he, int remeasure);
HLDOM_RESULT HTMLayoutUpdateElementEx(HELEMENT he, unsigned flags);
HLDOM_RESULT HTMLayoutUpdateWindow(HLVIEW view);
HLDOM_RESULT HTMLayoutScrollToView(HELEMENT he, unsigned flags);
HLDOM_RESULT HTMLayoutFindElement(HLVIEW view, HL_POINT pt, HELEMENT* found);
// An element's scroll position, its view (the padding box, relative to the element's border box)
// and the size of its content. Without a layout all three are empty.
HLDOM_RESULT HTMLayoutGetScrollInfo(HELEMENT he, HL_POINT* scroll_pos, HL_RECT* view_rect,
                                    HL_SIZE* content_size);
// Moves an element's content; the position is kept within 0 .. content size - view size.
HLDOM_RESULT HTMLayoutSetScrollPos(HELEMENT he, HL_POINT scroll_pos, int smooth);

// Events and behaviours.
HLDOM_RESULT HTMLayoutAttachEventHandler(HELEMENT he, ElementEventProc proc, void* tag, unsigned mask);
HLDOM_RESULT HTMLayoutDetachEventHandler(HELEMENT he, ElementEventProc proc, void* tag);
HLDOM_RESULT HTMLayoutPostEvent(HELEMENT he, unsigned code, HELEMENT source, uintptr_t reason);
HLDOM_RESULT HTMLayoutSendEvent(HELEMENT he, unsigned code, HELEMENT source, uintptr_t reason, int* handled);
// 0 (HLDOM_OK) when the element's behaviour performed the method.
HLDOM_RESULT HTMLayoutCallBehaviorMethod(HELEMENT he, METHOD_PARAMS* params);
// Offers one layer of an element's painting to the element's own handlers that subscribe to
// drawing, nearest first; 1 when one of them painted it, 0 when none did.
int HTMLayoutDrawElement(HELEMENT he, DRAW_PARAMS* params);
HLDOM_RESULT HTMLayoutSetTimer(HELEMENT he, unsigned milliseconds);
HLDOM_RESULT HTMLayoutSetCapture(HELEMENT he);
void HTMLayoutReleaseCapture(HLVIEW view);
HLDOM_RESULT HTMLayoutShowPopup(HELEMENT popup, HELEMENT anchor, unsigned placement);
HLDOM_RESULT HTMLayoutHidePopup(HELEMENT popup);

// Form controls.
HLDOM_RESULT HTMLayoutControlGetType(HELEMENT he, unsigned* type);
// The value of a form control: a check box or radio button a boolean (checked), a text field its
// text, a text area its text, a select the value of its selected option; any other element the value
// last set on it as it was given (undefined until then).
struct VALUE;
HLDOM_RESULT HTMLayoutControlGetValue(HELEMENT he, VALUE* value);
HLDOM_RESULT HTMLayoutControlSetValue(HELEMENT he, const VALUE* value);
// The native control the host made for an element (HLN_CREATE_CONTROL: frames and elements whose
// type begins with "sys-"), or null. The host hears HLN_DESTROY_CONTROL when the element goes.
HLDOM_RESULT HTMLayoutGetElementControl(HELEMENT he, void** control);

// The engine's variant value. Initialise with ValueInit and give back with ValueClear; a value
// owns its string or its elements.
enum VALUE_TYPE : unsigned {
  T_UNDEFINED = 0,
  T_NULL = 1,
  T_BOOL = 2,
  T_INT = 3,
  T_FLOAT = 4,
  T_STRING = 5,
  T_ARRAY = 9,
  T_MAP = 10,
};
enum VALUE_RESULT : unsigned { HV_OK = 0, HV_BAD_PARAMETER = 1, HV_INCOMPATIBLE_TYPE = 2 };
struct VALUE {
  unsigned t;  // VALUE_TYPE
  unsigned u;  // units; unused by this engine
  uint64_t d;  // the number, or the engine's storage of a string, an array or a map
};
unsigned ValueInit(VALUE* v);
unsigned ValueClear(VALUE* v);
unsigned ValueCopy(VALUE* dst, const VALUE* src);
unsigned ValueType(const VALUE* v, unsigned* type, unsigned* units);
unsigned ValueIntData(const VALUE* v, int* data);
unsigned ValueIntDataSet(VALUE* v, int data, unsigned type, unsigned units);
unsigned ValueFloatData(const VALUE* v, double* data);
unsigned ValueFloatDataSet(VALUE* v, double data, unsigned type, unsigned units);
unsigned ValueStringData(const VALUE* v, const char16_t** chars, unsigned* length);
unsigned ValueStringDataSet(VALUE* v, const char16_t* chars, unsigned length, unsigned units);
// Turns the value into its text in place (how 0: plain).
unsigned ValueToString(VALUE* v, unsigned how);
unsigned ValueElementsCount(const VALUE* v, int* count);
unsigned ValueNthElementValue(const VALUE* v, int n, VALUE* out);
unsigned ValueNthElementValueSet(VALUE* v, int n, const VALUE* element);  // n == count appends
unsigned ValueGetValueOfKey(const VALUE* v, const VALUE* key, VALUE* out);
unsigned ValueSetValueToKey(VALUE* v, const VALUE* key, const VALUE* value);
