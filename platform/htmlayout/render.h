// Layout and painting of a view's document with litehtml. The view's own tree stays the document;
// litehtml lays out a copy rebuilt from it whenever it changed (states become attributes the copied
// style sheet selects on), and answers locations and hit tests for the elements of the tree.
//
// Text measuring and drawing go through a document container: HTMLayoutFixedContainer measures
// every character alike and records what it draws (headless, deterministic); a window supplies one
// over its painter and fonts.
#pragma once

#include <litehtml.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/htmlayout/htmlayout.h"

// A document container with everything but fonts and drawing answered: the view's size, media type
// "screen", no images, no clipping. Fonts measure every character as half the font size wide.
class HTMLayoutFixedContainer : public litehtml::document_container {
 public:
  struct DrawnText {
    std::string text;
    litehtml::position pos;
    litehtml::web_color color;
  };

  // A text field's caret, and the mark of a checked check box (round: of a radio button); the
  // fixed container notes where they go.
  virtual void draw_caret(litehtml::uint_ptr, const litehtml::position& pos, litehtml::web_color) {
    carets.push_back(pos);
  }
  virtual void draw_mark(litehtml::uint_ptr, const litehtml::position& pos, litehtml::web_color, bool round) {
    marks.push_back({pos, round});
  }
  // A scroll bar in its box: arrows above and below the track, the thumb on the track.
  struct Bar {
    litehtml::position box;
    int track_top, track_bottom, thumb_top, thumb_bottom;
  };
  virtual void draw_scroll_bar(litehtml::uint_ptr, const Bar& bar) { bars.push_back(bar); }
  std::vector<Bar> bars;
  struct Mark {
    litehtml::position pos;
    bool round;
  };
  std::vector<litehtml::position> carets;
  std::vector<Mark> marks;

  void set_size(int width, int height) {
    width_ = width;
    height_ = height;
  }
  int width() const { return width_; }
  int height() const { return height_; }
  // What the last draw wrote, in order.
  std::vector<DrawnText> drawn;
  // The size of each font litehtml asked for, as it asked (once for each face, size and style).
  std::vector<int> font_sizes;
  // A layout begins: the renderer calls this before it builds a document for litehtml, or lays it
  // out again at another width.
  virtual void begin_layout() {}
  // A paint begins: the renderer calls this before it draws anything. What the last one recorded
  // is forgotten.
  virtual void begin_paint() {
    drawn.clear();
    carets.clear();
    marks.clear();
    bars.clear();
  }

  litehtml::uint_ptr create_font(const litehtml::tchar_t* face, int size, int weight,
                                 litehtml::font_style italic, unsigned int decoration,
                                 litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
  void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr,
                 litehtml::web_color color, const litehtml::position& pos) override {
    drawn.push_back({text, pos, color});
  }
  // The boundary between characters of `text` (a UTF-16 index, 0 to its length) nearest the point
  // `x` pixels from where the text starts, as it is drawn with `font` (the earlier of two as near):
  // where a press in a text field puts the caret. Here found by halves over the widths of its
  // beginnings, each no narrower than a shorter one's (a few widths of the text); a container that
  // shapes text finds it from one shaping of the whole text.
  virtual size_t index_at(std::u16string_view text, litehtml::uint_ptr font, int x);
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
  void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
  void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& sz) override {
    sz.width = 0;
    sz.height = 0;
  }
  void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override {}
  void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&, bool) override {}
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
  void del_clip() override {}
  void get_client_rect(litehtml::position& client) const override;
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }

 protected:
  int width_ = 712;
  int height_ = 485;
};

// The bound of every coordinate the layout answers with (pixels either way of the document's
// origin): a difference or a sum of two of them still fits an int.
inline constexpr int kHTMLayoutCoordinate = 1 << 29;
// Fonts are made no larger than this many pixels.
inline constexpr int kHTMLayoutMaxFontPixels = 4096;
// The lengths and numbers of a page, in the copy litehtml reads (lengths.cpp): what each stands
// for is at most kHTMLayoutMaxLength pixels either way (a font's size kHTMLayoutMaxFontPixels),
// counting a font as kHTMLayoutMaxFontPixels and the window as kHTMLayoutMaxViewportPixels, and a
// percentage at most kHTMLayoutMaxPercent either way, so that litehtml's int pixels, and its sums of
// one element's margins, borders, paddings and size, stay inside int; its sums over many elements
// are bounded with the page (kHTMLayoutMaxExtent). In the fuzz build each length may stand for
// kHTMLayoutWorkDivisor times more, as that build's documents hold as many times fewer elements.
inline constexpr int kHTMLayoutMaxLength = int(1'000'000 * kHTMLayoutWorkDivisor);
static_assert(kHTMLayoutMaxLength <= (1 << 30) / 8);
inline constexpr int kHTMLayoutMaxViewportPixels = 100'000;
inline constexpr int kHTMLayoutMaxPercent = 1000;

namespace htmlengine {
// A CSS value of `property` (in lower case) with each number litehtml may read in it clamped as
// above (the arguments of rgb() and rgba() to what a colour takes) and written out without
// exponent; the strings of generated content and font families, and the numbers inside an address
// that follow no blank, as they are.
// Its var() references are written as no references (below).
std::string clamped_lengths(std::string_view property, std::string_view value);
// Text with every "var(" written "Var(". litehtml puts the text of a property the element or its
// parents have in place of "var(name)" in any value before it reads it (style::subst_vars), again
// and again while one is left: what it puts in was never clamped nor counted in the bounds, its
// values grow with each custom property that names another twice, and one that names itself makes
// it loop for ever. The copy leaves custom properties ("--name") out and references none: a value
// with a reference is one litehtml cannot read, as in CSS a reference to nothing makes it.
std::string without_references(std::string text);
// A block of declarations (a style attribute) as litehtml reads it (read_declarations), each
// written again as written_declaration writes it.
std::string clamped_declarations(std::string_view block);
// One declaration as the copy writes it into a block: "name:value;" (and its mark), the value
// clamped, its quotes closed as below; a custom property leaves nothing.
std::string written_declaration(const std::string& name, std::string_view value, bool important);
// A value as the copy writes it: litehtml splits a block at its ';' but not inside quotes, and a
// quote (" or ') runs to the next of the same, across any ';', or to the block's end. A quote the
// value does not close is closed at its end, so that what follows it in the copy (the engine's own
// declarations after a style attribute's) stays declarations of their own.
std::string quotes_closed(std::string declaration);
// A style sheet as litehtml is given it: the alpha of each rgb() colour held within 0 to 1 wherever
// litehtml may read one.
std::string clamped_colours(std::string_view css);
// An attribute's value as the copy writes it: a style attribute's declarations, and the value of an
// attribute litehtml reads as a length or number (width, height, border, cellspacing, cellpadding,
// size ...), clamped; any other as it is.
std::u16string clamped_attribute(std::string_view name, const std::u16string& value);
// A selector with the numbers of its ":nth-..." arguments clamped (litehtml subtracts and divides
// them as int).
std::string clamped_selector(std::string_view selector);
// The font size a declaration of "font-size" or "font" gives litehtml as the copy writes it (of
// "font", the last word before the family that starts with a digit, up to a '/', as
// style::parse_short_font reads it; else "medium"), without its mark.
std::string font_size_declared(const std::string& name, const std::string& value);
// The size litehtml gives an element whose font size is `value` as font_size_declared gives it, from
// its parent's size, the root's and the container's default (html_tag::init_font): of em, a
// percentage, rem, a name and a unit it does not know as litehtml computes them, of the other units
// what they stand for (litehtml converts them through the container), the window at its largest.
int64_t font_size_computed(const std::string& value, int64_t parent, int64_t root, int default_size);
// Why the copy written for litehtml (`html`, numbering `numbered` elements with
// kHTMLayoutCopyIdAttribute, its style sheet `css`) is not, as litehtml will read it, what the
// engine wrote within the bounds; empty when it is. gumbo's parse of it (as litehtml parses it)
// must give each numbered element at most once (one the parser leaves out was counted all the
// same), the sheet whole in one style element of its own in HTML, no text in any other style
// element, and no other element but those the parser makes itself without attributes (a table's
// body, a head); each style attribute and the sheet must hold nothing past the
// bounds (declarations_problem, style_sheet_problem). A copy that is not is refused, never laid out.
std::string copy_problem(const std::string& html, size_t numbered, const std::string& css);
// A rule's selector list as litehtml reads it in the copy's style sheet (litehtml_select.cpp), and
// what it may select there of an element of the tree: the element itself (kSelectsElement), or the
// box litehtml generates before or after its content (kSelectsBefore, kSelectsAfter); 0 when
// litehtml selects nothing of it. Never less than litehtml selects: pseudo-classes may select any
// element, as may what the copy writes otherwise than the tree holds it; states are those the
// element has (in any state: whatever they are). The bounds of the layout count what it says. Each
// step is charged to the event's meter, and past its budget a selector may select all of an element.
class LitehtmlSelector;
struct StyleRule;
enum : unsigned { kSelectsElement = 1, kSelectsBefore = 2, kSelectsAfter = 4 };
std::shared_ptr<const LitehtmlSelector> litehtml_selector(const std::string& selector);
// The rule's, read at the first ask and kept with the rule.
const LitehtmlSelector& litehtml_selector_of(const StyleRule& rule);
// What litehtml_may_select finds over the elements of a tree, for a walk over them while the tree
// and its states do not change: litehtml's walks up the parents and over the siblings before an
// element cover the same ground for elements inside and beside one another, and each answer is
// found once (at most kMaxKeptMatches of them are kept), so that asking of every element of a page
// takes steps in proportion to the page.
class LitehtmlMatching {
 public:
  explicit LitehtmlMatching(bool any_state) : any_state_(any_state) {}
  bool any_state() const { return any_state_; }
  // Whether `selector` (one of litehtml's, at an address of its own) answers `asked` on `n` (0, 1
  // or 2: kept apart by the address's low bits): -1 when not known.
  int find(const void* selector, uintptr_t asked, const hl_element* n) const;
  void keep(const void* selector, uintptr_t asked, const hl_element* n, bool found);

 private:
  struct KeyHash {
    size_t operator()(const std::pair<uintptr_t, const hl_element*>& k) const;
  };
  bool any_state_;
  std::unordered_map<std::pair<uintptr_t, const hl_element*>, bool, KeyHash> answers_;
};
unsigned litehtml_may_select(const LitehtmlSelector& selector, const hl_element* n,
                             LitehtmlMatching& matching);
unsigned litehtml_may_select(const LitehtmlSelector& selector, const hl_element* n, bool any_state);
}  // namespace htmlengine

// The attribute each element of the copy is numbered with.
inline constexpr char kHTMLayoutCopyIdAttribute[] = "hl-node";
// The attributes that stand for the states of an element in the copy, the state's name after this.
inline constexpr char kHTMLayoutStateAttributePrefix[] = "hl-state-";

// How a paced renderer (HTMLayoutRenderer::set_paced: a window's) spends processor time on
// rebuilding its document for paints. Every change of a page that keeps its elements (a key typed
// in a field, the pointer over a ":hover" rule, a timer setting a style) builds litehtml's
// document anew and lays it out, and each such layout has a budget of its own: a page that takes
// 300 ms to build would take three seconds of every second a user types into it. So a page may
// spend kHTMLayoutRebuildBurstMs on rebuilds at once, and then no more than kHTMLayoutRebuildShare
// of the time that passes: a paint meanwhile shows the document it has (a field's text and caret
// are drawn as they are now) and the rebuild is held back until the share allows it. The center's
// pages rebuild in a few milliseconds and are never held. The sanitizers' builds take about ten
// times the product's time, and their burst is as many times larger.
inline constexpr double kHTMLayoutRebuildShare = 0.5;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double kHTMLayoutRebuildBurstMs = 10'000;
#else
inline constexpr double kHTMLayoutRebuildBurstMs = 1'000;
#endif

// The layout of one view: install with HTMLayoutSetLayout. The container must outlive it.
class HTMLayoutRenderer : public HTMLayoutLayout {
 public:
  explicit HTMLayoutRenderer(HTMLayoutFixedContainer& container);
  ~HTMLayoutRenderer() override;

  void invalidate(HLVIEW view) override;
  bool location(HLVIEW view, HELEMENT he, unsigned areas, HL_RECT* rect) override;
  HELEMENT hit_test(HLVIEW view, HL_POINT pt) override;
  void scroll_to_view(HLVIEW view, HELEMENT he, unsigned flags) override;
  bool content_size(HLVIEW view, HELEMENT he, HL_SIZE* size) override;
  int caret_at(HLVIEW view, HELEMENT he, HL_POINT pt) override;

  // Lays the view's document out now if it changed; the height of the content.
  int layout(HLVIEW view);
  // Lays the document out for a paint: as layout, except that a paced renderer may hold back a
  // rebuild of a document whose elements stayed the same (kHTMLayoutRebuildShare).
  int paint_layout(HLVIEW view);
  // Paints the document through the container onto `gfx` (the container's painter handle), laid
  // out as paint_layout lays it out.
  void draw(HLVIEW view, litehtml::uint_ptr gfx, const HL_RECT& clip);
  // Whether paints hold rebuilds back (off until set: the answers of location, hit_test and the
  // like always come from the document as it is now) and the time rebuilds may spend at once, and
  // the clock in milliseconds the pace is kept by (HTMLayoutNow unless set).
  void set_paced(bool paced, double burst_ms = kHTMLayoutRebuildBurstMs) {
    paced_ = paced;
    burst_ms_ = burst_ms;
    allowance_at_.reset();
  }
  void set_clock(std::function<uint64_t()> now_ms) { clock_ = std::move(now_ms); }
  // Milliseconds from now until a rebuild the last paint held back may be made (0: at once), or
  // -1 when none was held back: the host paints again then, so that the page catches up.
  int64_t held_back_ms() const;
  // The processor time spent building and laying out documents so far, in milliseconds: the
  // renderer's own measure of its rebuilds, which the pace spends.
  double rebuild_ms() const { return rebuild_ms_; }
  // Documents built for litehtml so far (each change of the tree, or of a state some rule selects
  // by, makes one).
  unsigned rebuilds() const { return rebuilds_; }
  // The vertical scroll position asked for by scroll_to_view.
  int scroll_top() const { return scroll_top_; }
  // Characters of text fields measured so far (to place their text and caret, and to find where a
  // press puts the caret): the engine's own count of the work of its fields.
  size_t measured_characters() const { return measured_characters_; }
  // What the last copy written for litehtml counted of its layout work (kHTMLayoutMaxTableWork's
  // measure).
  size_t table_work() const { return table_work_; }

 private:
  // Builds litehtml's document from the view's tree anew, unless the copy came out as the one it
  // was built from, or `may_hold` and the pace holds it back (held_); whether it did.
  bool rebuild(HLVIEW view, bool may_hold);
  int lay_out(HLVIEW view, bool may_hold);
  // location and content_size in the document as it is laid out now (a paint's, which may be one
  // held back).
  bool locate(HELEMENT he, unsigned areas, HL_RECT* rect);
  bool measure_content(HELEMENT he, HL_SIZE* size);
  // The time rebuilds may spend now, after what passed since it was last worked out.
  double allowance(uint64_t now) const;
  // Where a text field's lines go: its content box (document coordinates), its font, and how far
  // its text is moved so the caret stays inside.
  struct FieldLines;
  bool field_lines(HELEMENT he, FieldLines& out);
  // The width of a field's text as shown (stream-safe), counted in measured_characters_.
  int field_width(std::u16string_view text, litehtml::uint_ptr font);
  void draw_fields(HLVIEW view, litehtml::uint_ptr gfx, const HL_RECT& clip);
  void draw_scroll_bars(HLVIEW view, litehtml::uint_ptr gfx);

  // Where litehtml placed each element, worked out once per layout in one walk: litehtml sums an
  // element's position over all its parents each time it is asked, and an element without a box of
  // its own takes the union of what it holds, so asking element by element grows with the square
  // of the nesting and more. Sums are saturated: a page's extreme margins, borders or font sizes
  // give coordinates at the bounds of kHTMLayoutCoordinate instead of overflowing.
  struct Geometry {
    int64_t x, y, width, height;  // litehtml's box of the element, in document coordinates
    bool shown;                   // it and everything around it are visible
    bool holds;                   // `held` is the union of the boxes inside it
    HL_RECT held;
  };
  const Geometry* geometry(litehtml::element* e);
  // The element's box of `kind` (CONTENT_BOX ... MARGIN_BOX), or what it holds when that is empty.
  HL_RECT box_of(litehtml::element* e, unsigned kind);
  std::unordered_map<const litehtml::element*, Geometry> geometry_;
  bool measured_ = false;

  HTMLayoutFixedContainer& container_;
  litehtml::context context_;
  litehtml::document::ptr document_;
  std::unordered_map<HELEMENT, litehtml::element*> boxes_;
  std::unordered_map<const litehtml::element*, HELEMENT> elements_;
  // The copy the document was built from, and the elements it numbers (compared, never followed).
  std::string copy_;
  std::vector<const hl_element*> copied_;
  std::string refused_;  // why the last copy was refused, if it was
  bool dirty_ = true;
  int laid_out_width_ = -1;
  bool paced_ = false;
  bool held_ = false;
  std::function<uint64_t()> clock_ = HTMLayoutNow;
  double rebuild_ms_ = 0;
  double burst_ms_ = kHTMLayoutRebuildBurstMs;
  double allowance_ms_ = 0;
  std::optional<uint64_t> allowance_at_;  // when allowance_ms_ was worked out
  unsigned rebuilds_ = 0;
  size_t measured_characters_ = 0;
  size_t table_work_ = 0;
  int scroll_top_ = 0;
};
