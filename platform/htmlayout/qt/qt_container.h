// The engine's document container over Qt: text measured with QFontMetrics and drawn with QPainter
// (the painter handle litehtml passes is a QPainter*), backgrounds, borders, list markers and images
// from an image source the host supplies (its resource libraries).
//
// Painting is bounded by what is shown: every shape is worked out in double and cut to the window
// (the container's size, in the painter's coordinates) before Qt sees it (qt_shapes.h), a
// background picture is scaled once per size, never larger than the area it fills, and tiled with
// a brush, and a box whose overflow is hidden sets the painter's clip once, at the first drawing
// under it. The work of one paint is bounded too, whatever a page piles up where the window shows:
// each drawing is counted for what of it shows, as what Qt takes to paint that (paint_cost.h), and
// past a first bound drawings are plain (no smoothed edges, rounded corners nor pictures), past a
// second they are not drawn. A page of ours stays far within the first.
//
// Every call litehtml makes is metered, weighed by what it costs Qt (paint_cost.h): those of a
// layout (fonts, text widths, pictures) spend from one budget per layout, those of a paint from the
// paint's work, text by its glyphs and the area of each. Past a budget each answer is cheap and
// still sound (the nearest font already made, a width from the font's average advance, nothing
// more drawn), and the log says so once. A page has at most htmlpaint::kMaxFonts distinct fonts,
// each of the first kHTMLayoutMaxFontFamilies names of its family list, and the widths of the
// texts measured are kept, whatever their length, within a bound.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/htmlayout/render.h"

class HTMLayoutQtContainer : public HTMLayoutFixedContainer {
 public:
  // The picture at an address (already resolved against the base), or a null image.
  using ImageSource = std::function<QImage(const std::string& url)>;

  void set_image_source(ImageSource source) { images_source_ = std::move(source); }
  void set_default_font(const std::string& family, int pixel_size) {
    family_ = family;
    size_ = pixel_size;
  }
  static QPainter* painter(litehtml::uint_ptr hdc) { return reinterpret_cast<QPainter*>(hdc); }

  litehtml::uint_ptr create_font(const litehtml::tchar_t* face, int size, int weight,
                                 litehtml::font_style italic, unsigned int decoration,
                                 litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr font) override;
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
  // From one layout of the text with Qt (its own hit test of a line), charged as one measuring of
  // it; past the layout's budget, from the font's average advance.
  size_t index_at(std::u16string_view text, litehtml::uint_ptr font, int x) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int get_default_font_size() const override { return size_; }
  const litehtml::tchar_t* get_default_font_name() const override { return family_.c_str(); }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override;
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                      litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& pos,
                    bool root) override;
  void draw_caret(litehtml::uint_ptr hdc, const litehtml::position& pos, litehtml::web_color color) override;
  void draw_mark(litehtml::uint_ptr hdc, const litehtml::position& pos, litehtml::web_color color,
                 bool round) override;
  void draw_scroll_bar(litehtml::uint_ptr hdc, const Bar& bar) override;
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override;
  void del_clip() override;

  void begin_paint() override;
  void begin_layout() override;

  // The bytes of the largest background picture scaled so far (each is kept for its size).
  int64_t largest_scaled_picture_bytes() const { return largest_scaled_bytes_; }
  // What the last paint did: its work, in fills of the window with an opaque colour, and how many
  // drawings it made plain and how many it left out once past its bounds.
  struct PaintWork {
    double windows = 0;
    double text = 0;  // of text, which has a budget of its own (paint_cost.h)
    int plain = 0;
    int skipped = 0;
  };
  const PaintWork& paint_work() const { return work_; }
  // What the last layout did: its work, in microseconds of Qt's (paint_cost.h), and how many of
  // litehtml's calls it answered cheaply once past its budget.
  struct LayoutWork {
    double microseconds = 0;
    // Of them, what measuring Qt's search for fallback font engines added to (or took from) what
    // was charged before it: the part that is the machine's time rather than the meter's count.
    double measured = 0;
    int searches = 0;  // through every font, for scripts no font of whose writing system is installed
                       // but some font has the tables of (paint_cost.h)
    int cheap = 0;
  };
  const LayoutWork& layout_work() const { return layout_; }
  // The distinct fonts the page has now.
  size_t fonts() const { return fonts_.size(); }
  // Whether the budgets of a layout and of a paint hold (they always do in the product): a test
  // draws a page without them to show that they change nothing of it. Its work is counted still.
  void set_metered(bool metered) { metered_ = metered; }

 private:
  // A font of the page, shared by litehtml's handles of every face, size, weight and style that
  // comes to it (the list of faces cut, the size clamped, or the nearest font past the bound).
  struct Font {
    std::string key;  // its faces, size, weight, style and decoration
    QString faces;    // the names of its families, separated by commas
    QFont font;
    QFont boxes;  // for the runs of its texts in scripts no installed font shapes
    unsigned decoration;
    bool italic;
    int weight;
    litehtml::font_metrics metrics;
    double average;         // its average advance
    uint32_t number;        // its texts' widths are kept under this number
    std::set<int> scripts;  // scripts beyond its own measured with it (QChar::Script)
    int handles = 0;        // litehtml's
  };
  // The scripts of `chars` beyond the font's own (Latin) that no text measured with it had.
  static std::set<int> scripts_beyond(const Font& font, const std::vector<char32_t>& chars);
  Font* nearest_font(const QString& families, int pixels, int weight, bool italic, unsigned decoration);
  // Spends `microseconds` of the layout's budget and `searches` of its searches for fonts; false,
  // spending nothing, when that would be past either (the log says so at the first of a run of
  // layouts past it).
  bool afford(double microseconds, int searches = 0);
  // A box whose overflow is hidden, cut by the boxes around it and by the window: what is drawn
  // inside stays within it, rounded by the corner radii the layout gives with it. `square` when
  // no box of the stack is rounded (the painter then clips to `bounds`, a rectangle).
  struct Clip {
    QPolygonF shape;
    QRectF bounds;
    bool square;
  };
  const QImage& image(const std::string& src, const std::string& base);
  // The window in the painter's coordinates, with a margin for smoothed edges.
  QRectF window() const;
  // Where drawing can show: the window, within the innermost clip.
  QRectF shown() const;
  // Gives `p` the clips of the boxes whose overflow is hidden that it does not hold yet; false
  // when nothing drawn under the innermost can show.
  bool enter(QPainter* p);
  // The picture scaled to `width` x `height` and repeated `columns` x `rows` times, made once for
  // the size and kept.
  const QImage& scaled(const std::string& src, const QImage& picture, int width, int height, int columns,
                       int rows);
  // How the next drawing is made: as the page has it, plainly, or not at all, by the work the
  // paint has done so far.
  enum class Detail { full, plain, none };
  Detail detail();
  // Says in the log that the paint went past its bounds, at the first drawing it makes plain or
  // leaves out, unless the paint before did too.
  void past_paint_bounds();
  // The pixels of `r` that show.
  double shows(const QRectF& r) const;
  // Counts a drawing over `pixels` at `cost` each (paint_cost.h).
  void spend(double pixels, double cost);
  void paint_picture(QPainter* p, const litehtml::background_paint& bg, const QPolygonF& outline,
                     const QRectF& area, bool round);

  ImageSource images_source_;
  std::map<std::string, QImage> images_;
  std::string family_ = "DejaVu Sans";
  int size_ = 13;
  std::vector<Clip> clips_;
  QPainter* clipped_ = nullptr;  // the painter enter() clipped last
  size_t applied_ = 0;           // how many clips of the stack it holds, outermost first
  using ScaledKey = std::tuple<std::string, int, int, int, int>;
  std::map<ScaledKey, QImage> scaled_;
  std::deque<ScaledKey> scaled_order_;  // oldest first
  int64_t scaled_bytes_ = 0;
  int64_t largest_scaled_bytes_ = 0;
  PaintWork work_;
  bool paint_ran_out_ = false;  // the paint before this one went past its first bound
  std::map<std::string, std::unique_ptr<Font>> fonts_;
  LayoutWork layout_;
  bool layout_ran_out_ = false;  // the layout before this one went past its budget
  bool metered_ = true;
  // The widths of the texts measured so far, by their font's number and the text: litehtml
  // measures each word of a page as it builds the document, again when the page changes, and a
  // page is mostly the same few words (blanks above all: each is a word of its own). Numbers are
  // never given twice, so a width is never taken for another font's.
  std::unordered_map<std::string, int> widths_;
  size_t widths_bytes_ = 0;
  std::unordered_map<std::string, uint32_t> font_numbers_;
  // The characters Qt has done something with for each font (by its key), which costs most the
  // first time: up to htmlpaint::kKeptGlyphs of them, all forgotten past that.
  class Seen {
   public:
    // How many of `chars` are new for the font.
    size_t fresh(const std::string& font, const std::vector<char32_t>& chars);
    void add(const std::string& font, const std::vector<char32_t>& chars);

   private:
    std::unordered_map<std::string, std::unordered_set<char32_t>> by_font_;
    size_t count_ = 0;
  };
  // What Qt took to find each script's fallback font engine for the last font that needed one, in
  // microseconds (QChar::Script): what the next font's first text of it is charged, unless Qt looks
  // through every font for it.
  std::map<int, double> script_costs_;
  Seen measured_;  // characters whose width Qt has measured with each font
  Seen drawn_;     // and whose glyphs it has drawn with each font it keeps them drawn for
  uint32_t next_font_number_ = 0;
};
