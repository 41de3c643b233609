// The engine's own document: elements and text nodes, their handles, and the pieces the flat calls
// share (views, style rules, selectors). Internal to the engine.
#pragma once

#include "platform/htmlayout/htmlayout.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace htmlengine {

struct Handler {
  ElementEventProc proc;
  void* tag;
  unsigned mask;
};

struct View;

}  // namespace htmlengine

// An element or a text node. Handles (HELEMENT) point at element nodes.
struct hl_element {
  bool is_text = false;
  std::string tag;                                            // lower case; empty for text
  std::vector<std::pair<std::string, std::u16string>> attrs;  // names lower case, in order
  std::u16string text;                                        // text nodes only
  std::vector<hl_element*> nodes;                             // children, text included
  hl_element* parent = nullptr;
  htmlengine::View* view = nullptr;  // the view whose document holds it; null when detached
  unsigned state = 0;
  unsigned uses = 0;     // references taken through HTMLayout_UseElement
  bool in_tree = false;  // owned by a document (the root, or a child of an owned element)
  std::vector<htmlengine::Handler> handlers;  // behaviours and attached handlers, in order
  std::string behavior;                       // the behaviour attached from the style, if any
  bool behavior_resolved = false;
  void* control = nullptr;                          // the native control the host made for the element
  std::map<std::string, std::u16string> style_set;  // properties set through SetStyleAttribute
  HL_POINT scroll{0, 0};                            // the scroll position of its content
  size_t caret = 0;                                 // a text field's caret, in UTF-16 units
  signed char shown = -1;  // whether its handlers last knew it visible (-1: not compared yet)
  // Its place among its parent's nodes when last looked up (checked before it is trusted), so that
  // a selector steps to the sibling before it at once.
  mutable size_t place = 0;
  // Where each class of its class attribute begins in the value and how long it is: split at the
  // first test of a class since the attribute last changed (classes_known), so that a test
  // compares whole classes and never scans the value again.
  mutable std::vector<std::pair<uint32_t, uint32_t>> classes;
  mutable bool classes_known = false;
  struct {
    int value = 0, min = 0, max = 0, page = 0, step = 1;
    int grab = -1;  // while its thumb is dragged: where the pointer holds it, from the thumb's top
  } bar;            // a scroll bar's values
  VALUE value{T_UNDEFINED, 0, 0};  // the value of an element that is no form control (owned)
  // Buffers behind values handed out (attribute text is stored in attrs).
  std::u16string text_out;
  std::string html_out;
  std::u16string style_out;
  std::u16string value_out;
};

namespace htmlengine {

using Node = hl_element;

class Selector;
class LitehtmlSelector;

// One parsed CSS rule set: the selector text and its declarations.
struct StyleRule {
  std::string selector;
  std::shared_ptr<Selector> parsed;  // null when the selector is not understood
  std::vector<std::pair<std::string, std::string>> declarations;
  unsigned order = 0;
  // Its list made wider (selector_in_any_state) as a whole, and each selector of it: made at the
  // first ask and kept with the rule, so that what matching them finds may be kept too.
  mutable std::optional<std::shared_ptr<Selector>> wide;
  mutable std::optional<std::vector<std::shared_ptr<Selector>>> wide_each;
  // Its list as litehtml reads it in the copy (litehtml_selector_of), kept with it the same way.
  mutable std::shared_ptr<const LitehtmlSelector> litehtml;
};

struct PostedEvent {
  Node* target;  // used while queued
  Node* source;  // used while queued (may be null)
  unsigned code;
  uintptr_t reason;
};

struct Timer {
  Node* element;  // used while armed
  unsigned interval_ms;
  uint64_t due_ms;
};

// A Bloom filter of names (of types, ids, classes and attributes): whether a set may hold all of
// another's, with no false "no". What the names of the elements around one give a selector's
// descendant combinator: a compound to its left that needs a name none of them has matches none.
struct Names {
  uint64_t bits[4] = {};
  enum Kind : char { kType = 't', kId = 'i', kClass = 'c', kAttribute = 'a' };
  template <typename Char>
  void add(Kind kind, std::basic_string_view<Char> name) {
    uint64_t h = 1469598103934665603ull ^ uint64_t(kind);
    for (const Char c : name) h = (h ^ uint64_t(c)) * 1099511628211ull;
    for (const uint64_t bit : {h & 255, (h >> 8) & 255, (h >> 16) & 255})
      bits[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  void add(const Names& other) {
    for (int i = 0; i < 4; ++i) bits[i] |= other.bits[i];
  }
  bool may_hold(const Names& needed) const {
    for (int i = 0; i < 4; ++i)
      if ((bits[i] & needed.bits[i]) != needed.bits[i]) return false;
    return true;
  }
};

// What the check counted of the elements each selector of a document's rules may select (in the
// rules' order, each list's selectors in turn): how many, and their depths added up.
struct SelectorTally {
  std::vector<double> selected, levels;
};

// The engine's own work in a view, in steps: every loop of its own (matching a selector, walking
// ancestors and siblings, scanning an attribute, looking a style up, a paint's walks over the
// elements, the check of what a page or fragment costs) charges each step it takes as it takes it.
// Each event the view takes (a call of the host, a paint, a load) has a budget of
// kHTMLayoutMaxEventSteps; past it the event is cut: each answer is the cheap one its loop gives
// (spend says where), and the log says so once for a run of events past it.
struct Meter {
  uint64_t steps = 0;     // charged so far, all events together
  uint64_t at_event = 0;  // when the event now running began
  unsigned open = 0;      // events open: a call made inside one is part of it
  bool cut = false;       // the event now running went past its budget
  bool cut_before = false;
};

struct View {
  Node* root = nullptr;
  std::u16string base_url;
  std::u16string media = u"screen";
  HTMLayoutNotifyCallback callback = nullptr;
  void* callback_param = nullptr;
  HTMLayoutWakeCallback wake = nullptr;
  void* wake_param = nullptr;
  void* host = nullptr;
  HTMLayoutLayout* layout = nullptr;
  std::vector<Handler> window_handlers;
  std::vector<StyleRule> rules;
  std::deque<PostedEvent> posted;
  std::vector<Timer> timers;
  Node* capture = nullptr;  // used while set
  Node* hover = nullptr;    // used while set
  Node* focus = nullptr;    // used while set
  Node* pressed = nullptr;  // the built-in button being pressed, used while set
  // A pending data answer for the address being loaded by HTMLayoutLoadFile.
  std::u16string awaited_uri;
  std::string awaited_data;
  bool awaited_ready = false;
  // The document changed since the elements' visibility was last compared with what their
  // handlers were told.
  bool visibility_stale = false;
  // Elements of the document and their attributes (kHTMLayoutMaxElements and
  // kHTMLayoutMaxDocumentAttributes bound them).
  size_t elements = 0;
  size_t attributes = 0;
  // The styles computed_style answered, and what else was worked out of the element's style, by
  // element: a paint, a pointer move or a wheel step asks for the same few of each field and its
  // ancestors again, and each answer matches every rule that sets the property. Forgotten where
  // something it depends on changes: all at a change of the tree or the rules (restyle), some at a
  // change of states or attributes (restyle_around). An answer of an event cut short is not kept.
  struct Computed {
    std::unordered_map<std::string, std::string> styles;     // by property
    bool own_read = false;                                   // its own declarations are in `styles`
    std::unordered_map<std::string, std::string> inherited;  // inherited_style's, by property
    signed char displayed = -1;                              // displayed's (-1: not asked)
    // What the layout's copy found of it (render.cpp): what it may be laid out as and the content
    // the rules generate on it; the font size that wins on it by our matcher, those litehtml may
    // give it by the rules it may select it with and by its own style, whether one of them surely
    // applies, and the rules that may set the font of the boxes it generates (by their place among
    // the rules setting a font) with the boxes litehtml may select with each.
    bool laid_known = false;
    unsigned may = 0;
    size_t generated = 0, generated_chars = 0;
    std::optional<std::string> font;
    std::vector<std::string> font_may, font_own;
    bool font_certain = false;
    std::vector<std::pair<uint32_t, unsigned>> generating;
    // What matching the view's kept selectors found on it (selectors.cpp), by selector part and
    // what was asked of it: an ancestor's or a sibling's answer serves every element after and
    // inside it.
    std::unordered_map<uintptr_t, bool> matched;
    // Its names and those of the elements around it (Names), once worked out.
    std::optional<Names> inside;
  };
  mutable std::unordered_map<const Node*, Computed> computed;
  // The answers of matching kept among them, at most kMaxKeptMatches (past them none is kept).
  mutable size_t kept_matches = 0;
  // Rules computed_style has matched against an element so far: the engine's own count of its
  // style work, which tests hold to the size of the page.
  mutable uint64_t style_matches = 0;
  // The states some rule of the page tests (by its pseudo-classes), the attributes its selectors
  // test (classes as "class", ids as "id") and whether one tests an element's emptiness: a change
  // of anything else leaves every style as it was.
  unsigned styled_states = ~0u;
  std::unordered_set<std::string> styled_attributes;
  bool styled_emptiness = true;
  // For each state (STATE_* bit) some rule tests, the types of the elements it tests it on ("" for
  // any): a change of it on an element of another type leaves every style as it was.
  std::unordered_map<unsigned, std::unordered_set<std::string>> state_types;
  // The rules that set each property, in their order, with the value each gives: found for a
  // property at its first look-up since the rules changed (forgotten with them), so that a look-up
  // goes through those alone.
  mutable std::unordered_map<std::string, std::vector<std::pair<const StyleRule*, const std::string*>>>
      setting;
  // Counts the changes of the tree and of attributes: what was worked out over the elements for
  // one count holds until the next.
  uint64_t generation = 0;
  // What the last check counted over the elements by each selector (SelectorTally), and the
  // generation it holds for: a fragment checked later is counted alone, over it, instead of the
  // whole document again. `checked` is the tally of the content whose check passed last, until it
  // is put in (checked_in).
  SelectorTally tally;
  uint64_t tally_generation = uint64_t(-1);
  std::optional<SelectorTally> checked;
  mutable Meter meter;
};

// An event of a view (or, for null, of elements in no document): while one is open the engine's
// loops charge their steps to it. The first opened begins the event, with a budget of its own;
// one opened inside it (a handler calling the engine back) is part of it.
class Spending {
 public:
  explicit Spending(const View* view);
  ~Spending();
  Spending(const Spending&) = delete;
  Spending& operator=(const Spending&) = delete;

 private:
  Meter* meter_;
  Meter* outer_;
};
// Charges `steps` to the event now running; false once it is past its budget, where the loop
// charging stops and gives its cheap answer. Work done with no event open is counted nowhere and
// never cut (the engine opens one at each of its doors).
bool spend(uint64_t steps);
// Whether the event now running went past its budget.
bool spent_out();
// The answers of matching a view keeps for its elements, and one selection keeps besides (each
// about 40 MB at most).
inline constexpr size_t kMaxKeptMatches = size_t{1} << 20;
// A scan of `units` characters or entries, as steps: the cost of a step is about that of comparing
// kScanPerStep of them.
inline constexpr uint64_t kScanPerStep = 64;
inline uint64_t scan_steps(size_t units) { return 1 + units / kScanPerStep; }
// A text charged as the scan of its characters that the loop reading it makes.
template <typename Text>
const Text& stepped(const Text& text) {
  spend(scan_steps(text.size()));
  return text;
}

// Forgets the styles computed for the view's elements: something they depend on changed (the
// tree, an attribute, a style set on an element, the rules). Called where the change is made,
// before anything can ask again.
inline void restyle(const View* view) {
  if (view && !view->computed.empty()) {
    view->computed.clear();
    view->kept_matches = 0;
  }
}
// The tree or an attribute of the view's document changed: its styles are forgotten, and what was
// worked out over its elements is of an earlier generation.
inline void reshaped(View* view) {
  if (!view) return;
  restyle(view);
  ++view->generation;
}
// The view's rules changed: what was found of them goes.
inline void rules_changed(View* view) {
  restyle(view);
  view->setting.clear();
  view->tally_generation = uint64_t(-1);
  view->checked.reset();
}
// Some elements' states or attributes changed, or what they hold: the styles worked out for them,
// for all inside them and for their siblings after them with all inside those (all a selector may
// reach from them) are forgotten; the others stay.
void restyle_around(const View* view, const std::vector<const Node*>& changed);
// Forgets what was worked out for one element alone.
void forget_styles(const View* view, const Node* n);
// States (STATE_*) of the `changed` elements changed: their styles and those around them are
// forgotten where some rule tests one of the states on an element of their type.
void states_changed(const View* view, unsigned states, const std::vector<const Node*>& changed);
// The text `parent` holds changed (not its elements): only its emptiness may select otherwise.
inline void text_changed(const View* view, const Node* parent) {
  if (view && parent && view->styled_emptiness) restyle_around(view, {parent});
}

// Handles.
bool alive(const Node* n);
Node* new_node();
void use(Node* n);
void unuse(Node* n);
// Replaces a held reference (either may be null).
void hold(Node*& slot, Node* n);
// Takes a subtree out of its document: every node of it becomes a detached orphan and is freed
// once no use holds it.
void release_subtree(Node* n);
size_t uses_held();
size_t nodes_alive();

// Tree helpers.
std::vector<Node*> element_children(const Node* n);
Node* element_parent(const Node* n);
// The place of `n` (which has a parent) among its parent's nodes: its hint while that holds, else
// found again with those of all its siblings (once for each change of them); npos when it is not
// there.
size_t place_of(const Node* n);
// The element before `n` among its parent's children (text passed over), or null: a step from its
// place, each node passed charged (null too once the event is past its budget: spent_out).
const Node* previous_element(const Node* n);
void append_node(Node* parent, Node* child, size_t at);
void set_view(Node* n, View* view);
const std::u16string* attribute(const Node* n, const std::string& name);
void set_attribute(Node* n, const std::string& name, const std::u16string* value);
std::string lower(std::string s);
// The names a caption outside a table and a select have while HTML parsers read them: under their
// own names a parser drops such a caption, and keeps only the options and text of a select, where
// pages put other markup too (an editable list's add row).
inline constexpr char kLooseCaption[] = "hl-caption";
inline constexpr char kLooseSelect[] = "hl-select";
// What the copy prefixes to the names of the parts of a table it lays out as blocks (a table
// nested too deep, or past the bound of the work of tables).
inline constexpr char kFlatPrefix[] = "hl-flat-";

// What one document may hold (htmlayout.h): the elements and attributes of a subtree, and whether
// content of the given roots fits under `parent` at the place `at` among its nodes (its nesting,
// its document's elements and attributes once the subtrees `leaving` it have gone, and what its
// style costs then); empty when it fits, else why not.
struct Extent {
  size_t elements = 0, attributes = 0;
};
Extent extent(const Node* n);
std::string fits(const Node* parent, const std::vector<Node*>& added, const std::vector<Node*>& leaving,
                 size_t at);
// Content that fits (when fits said so, with nothing else changed since) is in the document now:
// what its check counted holds for the document.
void checked_in(View* view);

// Parsing and serialising. A page past what a document may hold is refused: null (no nodes), with
// `refused` saying why; nesting the parser makes deeper than kHTMLayoutMaxDepth on its own is
// flattened (what lies deeper goes, in its order, into the deepest element allowed).
Node* parse_document(const std::string& html, std::string* refused = nullptr);
// The nodes of a fragment parsed in the context of `context` (a tag name such as "tbody").
std::vector<Node*> parse_fragment(const std::string& html, const std::string& context,
                                  std::string* refused = nullptr);
std::string serialize(const Node* n, bool outer);
std::u16string inner_text(const Node* n);
std::string style_text(const Node* n);  // the text of every <style> in the subtree
// Text as HTML: "&", "<", ">" (and in an attribute value '"') as character references.
void escape_html(std::string& out, const std::u16string& text, bool attribute);

// Text conversion.
std::u16string from_utf8(const std::string& s);
std::string to_utf8(const std::u16string& s);

// A look at a style sheet before it is parsed: adds its selectors (a rule of a list of them counts
// each; the rules inside "@media" blocks count whatever media they name) to `selectors`; empty
// when they and the nesting of its blocks are within the bounds, else why not.
std::string scan_style_sheet(std::string_view css, size_t& selectors);
// The text of a style as litehtml reads it (css_text.cpp): the one reader of declarations, of
// their "!important" and of a length's number and unit for every place the engine reads a page's
// style or writes the copy litehtml reads.
// litehtml's split_string(text, tokens, delims, preserved, quotes): the pieces between the
// delimiters, empty ones left out, each delimiter of `preserved` a piece of its own; a quote
// character of `quotes` runs to the next of the same, a bracket to the one that closes it (or to
// the end when none does), delimiters inside them included.
std::vector<std::string_view> css_split(std::string_view text, std::string_view delims,
                                        std::string_view quotes = "\"", std::string_view preserved = {});
// One declaration as litehtml takes it (style::parse_property): its name trimmed and in lower
// case, its value trimmed and split at '!' outside double quotes: with more than one piece, the
// first trimmed is the value and the second, in lower case, makes it important only when it is
// exactly "important"; with one, the value is the whole (any '!' kept).
struct CssDeclaration {
  std::string name, value;
  bool important = false;
};
bool read_declaration(std::string_view text, CssDeclaration& out);
// A block's declarations in order (style::parse): split at each ';' outside quotes (" or '; a quote
// never closed runs to the block's end), those without ':', name or value left out.
std::vector<CssDeclaration> read_declarations(std::string_view block);
// A value and its mark as above; and written back so that they read the same.
std::pair<std::string, bool> split_important(std::string_view value);
std::string written_value(std::string_view value, bool important);
// A length as litehtml reads one (css_length::fromString): the number is the run of digits, '.',
// '+' and '-' it starts with (read by litehtml's strtod, which stops at what is no number), the
// unit all the rest; "calc..." or a text that starts with no such character is no number.
struct CssLength {
  bool number = false;
  double value = 0;
  size_t run = 0;  // the characters of the number's run
  std::string_view unit;
};
CssLength read_css_length(std::string_view text);
// The keyword litehtml takes a property's value for (value_index over its list of them, as
// html_tag::parse_styles reads display, float and position): `value` (without its mark) when it is
// one of `keywords` (';' between them) exactly as written, "inherit" when it is that in any case
// (the parent's value, get_style_property), else `otherwise` (litehtml's default for a value it
// does not know: an inline for display, fixed for position, none for float).
std::string_view css_keyword(std::string_view value, std::string_view keywords, std::string_view otherwise);
// The step and offset of a ":nth-..." argument (in lower case) as litehtml reads them
// (html_tag::parse_nth_child_params): "odd" and "even", else the pieces split at blanks and 'n'
// outside double quotes, those between the last two 'n's joined for the step and those after the
// last for the offset, each read with atoi (here without its overflow: held at the ends of int64).
struct NthArguments {
  long long step = 0, offset = 0;
};
NthArguments read_nth_arguments(std::string_view argument);
// A list of selectors as litehtml reads it in a style sheet (css::parse_selectors,
// css_selector::parse, css_element_selector::parse, and html_tag::select for the argument of
// ":not"): the one reader of selector text. The list is split at commas outside double quotes;
// each selector at blanks, tabs, '>', '+' and '~' outside parentheses and square brackets (a run of
// them one combinator: the last of them that is no blank), each compound at '.', '#', '[' and ':'
// (a pseudo-class's argument in brackets, an attribute test's value to its ']' or in double
// quotes). A selector litehtml takes no compound of (an empty one) is not read.
struct CssSimpleSelector {
  enum Kind { kClass, kId, kAttribute, kPseudoClass, kPseudoElement } kind = kClass;
  std::string_view text;  // as written, from its '.', '#', '[' or ':' to where litehtml reads on
  // The class, the id, the attribute's name, or the pseudo-class or pseudo-element with its
  // argument, as written (litehtml takes the last two in lower case).
  std::string_view name;
  std::string_view operation, value;      // of an attribute test ("=", "~=", "|=", "^=", "$=", "*=")
  std::string_view inside_tag;            // the type in the argument of ":not"
  std::vector<CssSimpleSelector> inside;  // the rest of that argument
};
struct CssCompound {
  char combinator = 0;  // to its left: ' ', '>', '+', '~'; 0 for the first
  std::string_view text, tag;
  std::vector<CssSimpleSelector> parts;
};
struct CssSelectorRead {
  std::string_view text;  // trimmed
  bool read = false;
  std::vector<CssCompound> compounds;  // left to right
};
std::vector<CssSelectorRead> read_selector_list(std::string_view text);
// litehtml's displays (style_display_strings); one it does not know is an inline.
inline constexpr char kCssDisplays[] =
    "none;block;inline;inline-block;inline-table;list-item;table;table-caption;table-cell;table-column;"
    "table-column-group;table-footer-group;table-header-group;table-row;table-row-group;inline-text";
// Whether a display may lay an element out inline as litehtml reads it: an inline of any kind, one
// it does not know, or "inherit".
bool display_may_be_inline(std::string_view value);
// A number as litehtml's own strtod reads it (t_strtod: blanks, a sign, digits with one point, an
// exponent; no "inf", "nan" or hexadecimal): its value, the characters read (0: no number, and the
// value 0), and whether litehtml's int sums of its exponent would overflow (undefined behaviour
// there; the value is then what it would be at the largest exponent).
struct LitehtmlNumber {
  double value = 0;
  size_t read = 0;
  bool overflows = false;
};
LitehtmlNumber read_litehtml_number(std::string_view text);
// Why a declaration, a block of them (a style attribute) or a style sheet of the copy, read as
// litehtml reads them (read_declarations, and litehtml's parse_stylesheet for the rules of a sheet),
// holds what litehtml must not be given; empty when nothing is. A sheet holds no comment. A value
// holds no reference ("var("), and every number litehtml may read in it stands within its bound:
// each length at the start of a word (split at blanks, commas, '/' and brackets; outside the font
// shorthand's double-quoted strings and the addresses of properties that take them whole; none in
// generated content, font families and image addresses) at most what the copy clamps it to
// (lengths.cpp) with its unit counted as litehtml may read it, and each part from the fourth on of
// an rgb() colour, as the alpha is read (read_litehtml_number), within 0 to 1 and its exponent
// within an int.
std::string declaration_problem(std::string_view name, std::string_view value);
std::string declarations_problem(std::string_view block);
std::string style_sheet_problem(std::string_view css);
// A style sheet's text with its comments erased as litehtml erases them (parse_stylesheet): the
// first "/*" to the next "*/" after it, again from the start until none is left, so that a comment
// that an erasure forms ("/" + "/**/" + "*") goes too; one never closed runs to the end.
std::string strip_comments(std::string_view text);
// The declarations of a rule's block or a style attribute, in order, as read_declarations reads
// them: (lower-case name, value written back with its mark); a declaration holding a brace is left
// out.
std::vector<std::pair<std::string, std::string>> parse_declarations(const std::string& block);
// Style rules: parsed from the document's style sheets, matched with our selectors.
// Rules inside "@media" blocks count when the block names `media` (the view's media type) or "all".
// A selector of a list past a bound of one selector (htmlayout.h) is dropped from its rule, with a
// line in the log; a rule left without selectors goes.
std::vector<StyleRule> parse_style_sheet(const std::string& css, unsigned first_order,
                                         const std::string& media);
// Whether the rules of "@media <query>" count for `media`: an item of the list names it or "all"
// (after "only"), or holds features alone, or names another after "not"; an empty list names all.
// The features are not read (the copy holds no "@media": litehtml lays out the rules taken here).
bool media_applies(const std::string& query, const std::string& media);
// A selector as the layout gives it to litehtml: state pseudo-classes as the attributes that stand
// for them, and a list naming the elements the copy renames under their names there too.
std::string layout_selector(const std::string& selector);
// The words litehtml makes of a text: each blank and each CJK ideograph is one, and so is each run
// of other characters between them.
size_t layout_words(std::u16string_view text);
// Text made stream-safe (UAX #15): of each run of combining marks the first
// kHTMLayoutMaxMarksInARow are kept and the rest left out (stream_safe.cpp).
bool combining_mark(char32_t c);
std::u16string stream_safe(std::u16string_view text);
// A "content" declaration's value with the same done to its strings (their escapes counted as the
// characters they stand for, as litehtml reads them); `characters`, when given, gets the characters
// its strings generate then, and `attributes` the functions that put an attribute's text in
// ("attr(...)", as litehtml names them).
std::string stream_safe_content(std::string_view value, size_t* characters = nullptr,
                                size_t* attributes = nullptr);
// The classes of a class attribute, as many as litehtml may find in it.
size_t class_count(std::u16string_view value);
// The lengths a document's declarations and attributes give litehtml, as layout may add them up
// (kHTMLayoutMaxExtent): litehtml sums the pixels of boxes side by side and one under another, of
// lines, and of the spacing of a table's rows and columns, as int. Each length is counted at the
// most it may stand for (a font's em at kHTMLayoutMaxFontPixels, the window at
// kHTMLayoutMaxViewportPixels); figures of one declaration that do not add up are kept apart.
struct DeclaredLengths {
  double pixels = 0;           // margins, borders, paddings, sizes, positions ..., in pixels
  double percents = 0;         // percentages, in hundreds: each stands for a containing box
  double widening = 0;         // the log of how many times percentages widen what a box holds
  double widening_pixels = 0;  // the pixels negative margins, paddings, borders and positions add
  double widest = 0;           // the widest box a width gives
  double line_height = 0;      // the tallest line a line height gives
  double spacing = 0;          // the widest border spacing (or cellspacing) of a table
  double cell_padding = 0;     // the largest cellpadding, which a table gives each of its cells
  // Adds `other` counted `times` (a rule's, over the elements it may select).
  void add(const DeclaredLengths& other, double times);
};
// Adds what one declaration (or an attribute litehtml reads as a length, by its name), its value
// clamped as the copy writes it, gives to `sum`.
void add_declared_lengths(DeclaredLengths& sum, std::string_view property, std::string_view value);
// Adds what the attributes of `n` that litehtml reads as lengths give to `sum`.
void add_attribute_lengths(DeclaredLengths& sum, const Node* n);
// What layout may sum at most, both directions together, over a document of `elements`, `boxes`
// elements and words, `characters` of text and table cells whose spans add up to `spans`, with
// these lengths; the containing box a percentage stands for is the window, or the widest box,
// widened as `lengths` says.
double laid_out_extent(const DeclaredLengths& lengths, double elements, double boxes, double characters,
                       double spans);
// What the style costs litehtml, estimated before a page or fragment is taken in (htmlayout.h:
// kHTMLayoutMaxSelectorWork, kHTMLayoutMaxStyleWork). The shape of a tree as the estimate needs it:
// its elements at each depth (the root is 1), in all and by type, the most children of one element
// as litehtml holds them (elements, and the words and blanks of their text), and the declarations
// of its style attributes.
struct MatchingShape {
  std::unordered_map<std::string, std::vector<size_t>> by_tag;
  std::vector<size_t> all;
  size_t siblings = 0;
  size_t declarations = 0;
  size_t attribute_words = 0;                         // the words of its longest attribute value
  size_t attribute_bytes = 0;                         // the bytes of its longest attribute value
  size_t classes = 0;                                 // the most classes of one element
  std::vector<std::pair<const Node*, int>> elements;  // with their depths
  // The bytes of the longest value of each attribute, by name.
  std::unordered_map<std::string, size_t> value_bytes;
  const Node* root = nullptr;
  // Its elements (two each) and words, each times its depth, and kHTMLayoutInlineWalks times more
  // for each inline element around it; and the same with every element around it inline, which a
  // style rule may make any of them.
  double nested_boxes = 0;
  double nested_boxes_all_inline = 0;
  size_t floats = 0;  // elements its style attributes make float
  double boxes = 0;   // its elements and words, each once
  // The steps litehtml walks over siblings: for each word and element, over the children without
  // content at the start and at the end of each element around it (to find whether it stands
  // first or last there), and for each list item, over the children before it (to number it).
  double sibling_walks = 0;
  std::set<std::string> z_indexes;  // the values its style attributes give "z-index"
  DeclaredLengths lengths;          // of its style attributes, set styles and length attributes
  double spans = 0;                 // the column and row spans of its table cells, added up
  double characters = 0;            // of its text laid out
  // Of content to be added: where its elements begin among `elements` (past the end: none), its
  // roots and the element they go into; and the elements of the document whose siblings before
  // them the change may change (those after the content, or after what leaves, beside it, with
  // all inside them).
  size_t first_added = size_t(-1);
  std::vector<const Node*> added_roots;
  const Node* added_under = nullptr;
  std::unordered_set<const Node*> resiblinged;
  // The tally of the document as it is, when known: then only what the change may select is
  // counted, over it. Where the tally of what was counted goes, when given.
  const SelectorTally* prior = nullptr;
  SelectorTally* tally = nullptr;
};
// Adds the subtree of `root` (at `depth`, inside `inlines` inline elements), less the subtrees of
// `leaving`, to `shape`.
void add_matching_shape(MatchingShape& shape, const Node* root, int depth,
                        const std::unordered_set<const Node*>& leaving = {}, int inlines = 0);
// Whether an element lays out inline, as the default style sheet has it (every element it names
// no block or inline block of) or as its style attribute may have it.
bool lays_out_inline(const Node* n);
// The elements the default style sheet lays out as blocks, and as inline blocks.
bool default_block(const std::string& tag);
bool default_inline_block(const std::string& tag);
// Whether a node is text of blanks alone (litehtml holds each blank as an element of its own).
bool blank_text(const Node* n);
// The children as litehtml holds them, however many of them are elements: the elements and the
// words of the texts.
size_t layout_items(const std::vector<Node*>& nodes);
// Children (`nodes`, less those of `leaving`) as litehtml holds them: elements, and the words of
// their text; 0 when none of them is an element (a text alone is never walked as siblings).
size_t layout_children(const std::vector<Node*>& nodes, const std::unordered_set<const Node*>& leaving = {});
// The estimated steps of matching the selectors of `rules` over such a tree, and the bytes of
// declarations litehtml reads for them.
struct StyleCost {
  double selector_steps = 0;
  double declaration_bytes = 0;
  double generated_words = 0;
  double generated_chars = 0;  // of the content generated, under kHTMLayoutMaxLaidOutText
  double nested_boxes = 0;     // generated words, each times the depth of its element
  double floats = 0;           // elements the rules may make float
  double held_bytes = 0;       // of declarations litehtml holds, a rule's once for each selector
  DeclaredLengths lengths;     // of the rules' declarations, over the elements each may select
};
// The words of the content a rule generates (its "content" declarations) on one element, whose
// attribute values (which "attr()" takes) have at most `attribute_words`.
size_t generated_words(const StyleRule& rule, size_t attribute_words);
// The characters of that content, once made stream-safe, whose attribute values have at most
// `attribute_chars`.
size_t generated_chars(const StyleRule& rule, size_t attribute_chars);
StyleCost style_cost(const std::vector<StyleRule>& rules, const MatchingShape& shape);
// Whether the rules over such a tree are within the bounds of the declarations and of the work:
// empty when they are, else why not.
std::string matching_fits(const std::vector<StyleRule>& rules, const MatchingShape& shape);
// Why a page or fragment is refused whose check the event's budget cut short.
std::string checked_past_budget();
// The computed value of one property: inline style and SetStyleAttribute win, then the most
// specific matching rule (the later one among equals). Empty when none sets it.
std::string computed_style(const View* view, const Node* n, const std::string& property);
// The value of `property` the element inherits: its own, or the nearest ancestor's that is given
// and not "inherit" (empty when none is). Kept with the computed styles, so that each element's is
// worked out once for each change of the document however many elements inside it ask.
std::string inherited_style(const View* view, const Node* n, const std::string& property);
// Whether neither the element nor any element around it is laid out as `display: none`; kept so.
bool displayed(const View* view, const Node* n);
// The states (STATE_*) the pseudo-classes of the rules' selectors test.
unsigned states_tested(const std::vector<StyleRule>& rules);
// The attributes the rules' selectors test (a class as "class", an id as "id"), and whether one
// tests an element's emptiness (":empty").
std::unordered_set<std::string> attributes_tested(const std::vector<StyleRule>& rules, bool* emptiness);
// For each state the rules' selectors test, the types of element they test it on ("" for any).
std::unordered_map<unsigned, std::unordered_set<std::string>> state_types(
    const std::vector<StyleRule>& rules);

// Selectors.
std::shared_ptr<Selector> parse_selector(const std::string& text);
// The selectors of a list as litehtml reads them (read_selector_list): split at the commas outside
// double quotes, each as written.
std::vector<std::string> selector_list(const std::string& text);
// A selector (one of a list) made wider, so that what it matches is all that litehtml's matcher may
// select with it in any state: pseudo-classes and pseudo-elements left out, classes, ids and
// attribute tests only asking for the attribute. Null when our matcher cannot read it.
std::shared_ptr<Selector> selector_in_any_state(const std::string& selector);
// Whether `n` matches; `scope` is what ":root" means (the element a selection starts from, or
// the document root). A selector `kept` as long as the view's rules (one of theirs, the master
// style sheet's, or one they widen to) matched with the view's root for scope keeps what it finds
// with the elements' computed styles, so that matching it over all the elements of a page takes
// steps in proportion to the page.
bool matches(const Selector& s, const Node* n, const Node* scope, bool kept = false);
// (ids, classes/attributes/pseudo-classes, types) of the most specific alternative that matches.
bool match_specificity(const Selector& s, const Node* n, const Node* scope, unsigned* specificity,
                       bool kept = false);
// Those of `among` that match, what matching finds on one kept for the others (a selection).
std::vector<Node*> matching(const Selector& s, const std::vector<Node*>& among, const Node* scope);
// The rule's list, and each of its selectors, widened (selector_in_any_state), kept with it.
const std::shared_ptr<Selector>& widened_list(const StyleRule& rule);
const std::vector<std::shared_ptr<Selector>>& widened_each(const StyleRule& rule);

// Text fields: inputs that take text, text areas, and the options of a list being edited (inside
// an element with the attribute `editable`). The engine keeps their text and caret and edits them
// from the keyboard; the layout paints their text itself.
enum class Field { none, line, secret, lines };
Field field_of(const Node* n);
// The text a field holds: an input's `value`, the text of a text area or an option.
std::u16string field_text(const Node* n);

// Scroll bars: the engine's "widget[type=vscrollbar]", and the bars it paints at the right edge of
// an element whose content overflows with `overflow` auto or scroll. Within a bar's box (border
// box, document coordinates) arrow buttons as tall as the bar is wide sit at both ends and the
// thumb runs along the track between them, as long as the page is of the whole.
bool is_scroll_bar(const Node* n);
struct BarGeometry {
  int track_top, track_bottom;  // between the arrows
  int thumb_top, thumb_bottom;  // equal when there is nothing to scroll
};
BarGeometry bar_geometry(const HL_RECT& box, int value, int min, int max, int page);
// The value a thumb dragged to `thumb_top` stands for.
int bar_value_at(const HL_RECT& box, int thumb_top, int min, int max, int page);

// The state bit of a pseudo-class name, 0 for none.
unsigned state_of_pseudo(const std::string& name);

// Views.
View* view_of(const Node* n);
void invalidate(View* view);
// Tells the layout that the document changed in what styles do not depend on (a caret, a scroll
// position, a state whose change states_changed was told of).
void relayout(View* view);

}  // namespace htmlengine
