#include "platform/htmlayout/qt/qt_container.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <string_view>

#include <hb-ot.h>

#include "platform/htmlayout/qt/paint_cost.h"
#include "platform/htmlayout/qt/qt_shapes.h"
#include "platform/htmlayout/tree.h"
#include "platform/log.h"

using htmlpaint::box_of;
using htmlpaint::clip_to;
using htmlpaint::rect_polygon;

namespace {

// How far past the window's edges a shape is kept: smoothed edges cut at the window show no seam.
constexpr double kWindowMargin = 4;
// The bytes of scaled background pictures kept for their sizes; the oldest go first. Each is no
// larger than the area it fills, a window at most.
constexpr int64_t kScaledPicturesBudget = int64_t{16} << 20;
// A small repeated picture is kept as a block of its tiles up to this many pixels each way (within
// the area it fills): Qt tiles a brush a texture's row at a time, and a tile of a pixel or two
// makes it go pixel by pixel, 30 times slower over a window.
constexpr double kTileBlock = 64;
// What a width kept costs besides its text's bytes: the font's number and the map's own.
constexpr size_t kKeptWidthOverhead = 64;

QColor qcolor(const litehtml::web_color& c) { return QColor(c.red, c.green, c.blue, c.alpha); }

// A position of the layout's own (text fields' lines, scroll bars) as an integer rectangle, its
// corners kept where QRect's sums of them fit an int.
QRect bounded_rect(const litehtml::position& p) {
  constexpr int64_t most = kHTMLayoutCoordinate;
  const int64_t x = std::clamp<int64_t>(p.x, -most, most), y = std::clamp<int64_t>(p.y, -most, most);
  const int64_t w = std::clamp<int64_t>(p.width, 0, most), h = std::clamp<int64_t>(p.height, 0, most);
  return QRect(int(x), int(y), int(w), int(h));
}

bool meets(const QRectF& a, const QRectF& b) {
  return a.left() <= b.right() && a.right() >= b.left() && a.top() <= b.bottom() && a.bottom() >= b.top();
}

QPainterPath path_of(const QPolygonF& shape) {
  QPainterPath path;
  path.addPolygon(shape);
  path.closeSubpath();
  return path;
}

double area_of(const QRectF& r) { return r.isEmpty() ? 0 : r.width() * r.height(); }

// The cost of filling with a colour: blended when it lets what is under it show.
double fill_cost(const QColor& colour) {
  return colour.alpha() == 255 ? htmlpaint::kCostOpaque : htmlpaint::kCostBlended;
}

bool visible(const litehtml::border& s) {
  return s.width > 0 && s.style != litehtml::border_style_none && s.style != litehtml::border_style_hidden;
}

// The ring between an outline and the outline inside it (none: the whole shape), in one colour.
void fill_ring(QPainter* p, const QPolygonF& outer, const QPolygonF& inner, const QColor& colour) {
  if (outer.isEmpty()) return;
  QPainterPath path = path_of(outer);
  path.setFillRule(Qt::OddEvenFill);
  if (!inner.isEmpty()) path.addPath(path_of(inner));
  p->fillPath(path, colour);
}

// A rounded box's borders within `area`: the ring between its outline and the outline of its
// padding box, whose corners are rounded by what is left of the radii inside the borders. One
// colour fills the whole ring; sides of different colours each take the part of the ring towards
// their edge.
void draw_rounded_borders(QPainter* p, const litehtml::borders& b, const QRectF& outer,
                          const htmlpaint::Radii& radii, const double (&widths)[4], const QRectF& area) {
  const QPolygonF outside = clip_to(htmlpaint::rounded_outline(outer, radii, area), area);
  if (outside.isEmpty()) return;
  const QRectF inner = outer.adjusted(widths[3], widths[0], -widths[1], -widths[2]);
  QPolygonF inside;
  if (inner.width() > 0 && inner.height() > 0)
    inside = clip_to(htmlpaint::rounded_outline(inner, htmlpaint::inner_radii(radii, widths), area), area);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const litehtml::border* sides[] = {&b.top, &b.right, &b.bottom, &b.left};
  bool one_colour = true;
  const litehtml::border* first = nullptr;
  for (const litehtml::border* s : sides) {
    if (!visible(*s)) continue;
    if (!first) first = s;
    one_colour = one_colour && qcolor(s->color) == qcolor(first->color);
  }
  if (first && one_colour) {
    fill_ring(p, outside, inside, qcolor(first->color));
  } else {
    // Each side's part: the ring within the triangle from its edge to the middle of the box. The
    // triangle clips the painter (a hard edge where two sides meet, complementary pixels, and no
    // edge of it inside the ring's hole, which smoothing would show).
    const QPointF c = outer.center();
    const QPointF corners[] = {outer.topLeft(), outer.topRight(), outer.bottomRight(), outer.bottomLeft()};
    for (int i = 0; i < 4; ++i) {
      if (!visible(*sides[i])) continue;
      const QPolygonF part = clip_to(QPolygonF({corners[i], corners[(i + 1) % 4], c}), area);
      if (part.isEmpty()) continue;
      p->save();
      p->setClipPath(path_of(part), Qt::IntersectClip);
      fill_ring(p, outside, inside, qcolor(sides[i]->color));
      p->restore();
    }
  }
  p->restore();
}

// Whether a font of a writing system of Qt's font database a script is written in is installed;
// unknown for a script of none.
std::optional<bool> writing_system_installed(QChar::Script script) {
  using W = QFontDatabase;
  static const std::multimap<QChar::Script, QFontDatabase::WritingSystem> kSystems = {
      {QChar::Script_Greek, W::Greek},
      {QChar::Script_Cyrillic, W::Cyrillic},
      {QChar::Script_Armenian, W::Armenian},
      {QChar::Script_Hebrew, W::Hebrew},
      {QChar::Script_Arabic, W::Arabic},
      {QChar::Script_Syriac, W::Syriac},
      {QChar::Script_Thaana, W::Thaana},
      {QChar::Script_Devanagari, W::Devanagari},
      {QChar::Script_Bengali, W::Bengali},
      {QChar::Script_Gurmukhi, W::Gurmukhi},
      {QChar::Script_Gujarati, W::Gujarati},
      {QChar::Script_Oriya, W::Oriya},
      {QChar::Script_Tamil, W::Tamil},
      {QChar::Script_Telugu, W::Telugu},
      {QChar::Script_Kannada, W::Kannada},
      {QChar::Script_Malayalam, W::Malayalam},
      {QChar::Script_Sinhala, W::Sinhala},
      {QChar::Script_Thai, W::Thai},
      {QChar::Script_Lao, W::Lao},
      {QChar::Script_Tibetan, W::Tibetan},
      {QChar::Script_Myanmar, W::Myanmar},
      {QChar::Script_Georgian, W::Georgian},
      {QChar::Script_Khmer, W::Khmer},
      {QChar::Script_Han, W::SimplifiedChinese},
      {QChar::Script_Han, W::TraditionalChinese},
      {QChar::Script_Han, W::Japanese},
      {QChar::Script_Han, W::Korean},
      {QChar::Script_Hiragana, W::Japanese},
      {QChar::Script_Katakana, W::Japanese},
      {QChar::Script_Hangul, W::Korean},
      {QChar::Script_Ogham, W::Ogham},
      {QChar::Script_Runic, W::Runic},
      {QChar::Script_Nko, W::Nko},
  };
  const auto [first, last] = kSystems.equal_range(script);
  if (first == last) return std::nullopt;
  return std::any_of(first, last, [](const auto& s) { return !QFontDatabase::families(s.second).isEmpty(); });
}

// HarfBuzz's name of each script Qt shapes only with a font's OpenType tables of it (those its
// font engine asks the tables for: Syriac to Sinhala in QChar's order, Khmer and N'Ko).
const std::map<QChar::Script, hb_script_t>& scripts_shaped_with_tables() {
  static const std::map<QChar::Script, hb_script_t> kScripts = {
      {QChar::Script_Syriac, HB_SCRIPT_SYRIAC},         {QChar::Script_Thaana, HB_SCRIPT_THAANA},
      {QChar::Script_Devanagari, HB_SCRIPT_DEVANAGARI}, {QChar::Script_Bengali, HB_SCRIPT_BENGALI},
      {QChar::Script_Gurmukhi, HB_SCRIPT_GURMUKHI},     {QChar::Script_Gujarati, HB_SCRIPT_GUJARATI},
      {QChar::Script_Oriya, HB_SCRIPT_ORIYA},           {QChar::Script_Tamil, HB_SCRIPT_TAMIL},
      {QChar::Script_Telugu, HB_SCRIPT_TELUGU},         {QChar::Script_Kannada, HB_SCRIPT_KANNADA},
      {QChar::Script_Malayalam, HB_SCRIPT_MALAYALAM},   {QChar::Script_Sinhala, HB_SCRIPT_SINHALA},
      {QChar::Script_Khmer, HB_SCRIPT_KHMER},           {QChar::Script_Nko, HB_SCRIPT_NKO},
  };
  return kScripts;
}

// Whether Qt looks through every font it has, loading each at the font's size, for the first text
// of the script measured with a font: a script Qt shapes only with a font's OpenType tables of it,
// when no font of its writing system is installed. For any other script Qt finds a fallback, or
// finds there is none, in about a millisecond. Asked of Qt's font database once a script for each
// thread (each has its own fonts).
bool searches_every_font(QChar::Script script) {
  thread_local std::map<QChar::Script, bool> known;
  const auto found = known.find(script);
  if (found != known.end()) return found->second;
  const bool open_type = scripts_shaped_with_tables().count(script) > 0;
  return known[script] = open_type && !writing_system_installed(script).value_or(false);
}

// The script tags of a font's GSUB table, as HarfBuzz reads them to tell Qt whether the font has a
// script's tables: the table's version 1, then the offset of its ScriptList, whose count of records
// comes first, each a tag and an offset. Empty for no table; nothing when the table is cut short
// or of another version (taken as having the tables of every script).
std::optional<std::set<hb_tag_t>> gsub_script_tags(const QByteArray& gsub) {
  std::set<hb_tag_t> tags;
  if (gsub.isEmpty()) return tags;
  const auto* bytes = reinterpret_cast<const unsigned char*>(gsub.constData());
  const size_t size = size_t(gsub.size());
  auto u16 = [&](size_t at) { return uint32_t(bytes[at]) << 8 | bytes[at + 1]; };
  if (size < 10 || u16(0) != 1) return std::nullopt;
  const size_t list = u16(4);
  if (list + 2 > size) return std::nullopt;
  const size_t count = u16(list);
  if (list + 2 + count * 6 > size) return std::nullopt;
  for (size_t i = 0; i < count; ++i) tags.insert(u16(list + 2 + i * 6) << 16 | u16(list + 4 + i * 6));
  return tags;
}

// Whether no installed font has the OpenType tables of a script Qt searches every font for: Qt
// then loads every font at the size of each font a text of the script is measured with (60 to 110
// ms here), twice, and shapes the text with a font engine of empty boxes, the same for every font
// of that size. The answer is found once for each thread, for every such script at once, by
// reading the tables Qt's engine reads (AAT's 'morx' or 'mort', or GSUB's script tags for the
// script, as HarfBuzz names them) of each style of each installed family, up to
// htmlpaint::kFontStylesLooked; past them, and for a style whose tables cannot be read, every
// script is taken as shaped by some font.
bool no_font_shapes(QChar::Script script) {
  thread_local std::optional<std::set<QChar::Script>> shaped;
  if (!searches_every_font(script)) return false;
  if (!shaped) {
    shaped.emplace();
    size_t styles = 0;
    for (const QString& family : QFontDatabase::families()) {
      for (const QString& style : QFontDatabase::styles(family)) {
        std::optional<std::set<hb_tag_t>> tags;
        if (++styles <= htmlpaint::kFontStylesLooked) {
          QFont font = QFontDatabase::font(family, style, 12);
          font.setStyleStrategy(QFont::NoFontMerging);
          const QRawFont raw = QRawFont::fromFont(font);
          if (raw.isValid() && raw.fontTable("morx").isEmpty() && raw.fontTable("mort").isEmpty())
            tags = gsub_script_tags(raw.fontTable("GSUB"));
        }
        for (const auto& [qt_script, hb_script] : scripts_shaped_with_tables()) {
          hb_tag_t wanted[HB_OT_MAX_TAGS_PER_SCRIPT];
          unsigned int count = HB_OT_MAX_TAGS_PER_SCRIPT;
          hb_ot_tags_from_script_and_language(hb_script, HB_LANGUAGE_INVALID, &count, wanted, nullptr,
                                              nullptr);
          if (!tags ||
              std::any_of(wanted, wanted + count, [&](hb_tag_t tag) { return tags->count(tag) > 0; }))
            shaped->insert(qt_script);
        }
        if (styles > htmlpaint::kFontStylesLooked) return false;
      }
    }
  }
  return !shaped->count(script);
}

// Whether a character is of a script no installed font shapes (no_font_shapes); those are all past
// U+0700, Syriac's first.
bool drawn_as_boxes(char32_t c) { return c >= 0x700 && no_font_shapes(QChar::script(c)); }

// The runs of `text` Qt shapes in a script no installed font shapes, as it divides a text into runs
// of one script each (QUnicodeTools::initScripts): common characters (blanks, digits,
// punctuation) and marks go with the run before them, those a text starts with with the first run
// of a script; each run is to be shaped with `boxes`, the font engine of empty boxes Qt would find.
QList<QTextLayout::FormatRange> box_runs(const QString& text, const QFont& boxes) {
  QList<QTextLayout::FormatRange> runs;
  qsizetype start = 0;
  QChar::Script script = QChar::Script_Common;
  auto close = [&](qsizetype end) {
    if (end > start && script > QChar::Script_Common && no_font_shapes(script)) {
      QTextLayout::FormatRange run;
      run.start = int(start);
      run.length = int(end - start);
      run.format.setFont(boxes);
      runs.append(run);
    }
  };
  for (qsizetype i = 0; i < text.size();) {
    char32_t c = text.at(i).unicode();
    qsizetype units = 1;
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      units = 2;
    }
    const QChar::Script next = QChar::script(c);
    const QChar::Category category = QChar::category(c);
    const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                      category == QChar::Mark_Enclosing;
    if (next != script && next > QChar::Script_Common && (script <= QChar::Script_Common || !mark)) {
      if (script > QChar::Script_Common) {
        close(i);
        start = i;
      }
      script = next;
    }
    i += units;
  }
  close(text.size());
  return runs;
}

// One line of `text` in `font`, its runs in scripts no installed font shapes in `boxes`, laid out
// by Qt as it lays out a text it draws.
void lay_out_line(QTextLayout& layout, const QFont& boxes) {
  layout.setFormats(box_runs(layout.text(), boxes));
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(kHTMLayoutCoordinate);
  layout.endLayout();
}

// This thread's processor time, in microseconds.
double thread_cpu_microseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// The code points of UTF-8 text (a broken sequence is its bytes, each alone).
std::vector<char32_t> code_points(const char* text, size_t length) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < length;) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    size_t k = 1;
    for (; k < n && i + k < length && (text[i + k] & 0xC0) == 0x80; ++k) c = (c << 6) | (text[i + k] & 0x3F);
    out.push_back(k == n ? c : lead);
    i += k == n ? n : 1;
  }
  return out;
}

}  // namespace

std::set<int> HTMLayoutQtContainer::scripts_beyond(const Font& font, const std::vector<char32_t>& chars) {
  std::set<int> out;
  for (const char32_t c : chars) {
    const QChar::Script script = QChar::script(c);
    // The font's own: Latin, and what belongs to the text around it (digits, blanks, punctuation,
    // marks).
    if (script == QChar::Script_Latin || script == QChar::Script_Common ||
        script == QChar::Script_Inherited || script == QChar::Script_Unknown)
      continue;
    if (!font.scripts.count(int(script))) out.insert(int(script));
  }
  return out;
}

size_t HTMLayoutQtContainer::Seen::fresh(const std::string& font, const std::vector<char32_t>& chars) {
  const auto found = by_font_.find(font);
  std::unordered_set<char32_t> fresh;
  for (const char32_t c : chars)
    if (found == by_font_.end() || !found->second.count(c)) fresh.insert(c);
  return fresh.size();
}

void HTMLayoutQtContainer::Seen::add(const std::string& font, const std::vector<char32_t>& chars) {
  if (count_ + chars.size() > htmlpaint::kKeptGlyphs) {
    by_font_.clear();
    count_ = 0;
  }
  std::unordered_set<char32_t>& seen = by_font_[font];
  for (const char32_t c : chars) count_ += seen.insert(c).second;
}

bool HTMLayoutQtContainer::afford(double microseconds, int searches) {
  if (!metered_ || (layout_.microseconds + microseconds <= htmlpaint::kLayoutBudgetMicroseconds &&
                    layout_.searches + searches <= htmlpaint::kFallbackSearches)) {
    layout_.microseconds += microseconds;
    layout_.searches += searches;
    return true;
  }
  if (layout_.cheap++ == 0 && !layout_ran_out_)
    plat::LogWarning("htmlayout",
                     "the page's layout went past its budget of the container's work (%.0f ms, %.0f "
                     "searches through every font); it shows as far as the budget went",
                     htmlpaint::kLayoutBudgetMicroseconds / 1000, htmlpaint::kFallbackSearches);
  return false;
}

void HTMLayoutQtContainer::begin_layout() {
  layout_ran_out_ = layout_.cheap > 0;
  layout_ = LayoutWork{};
}

HTMLayoutQtContainer::Font* HTMLayoutQtContainer::nearest_font(const QString& families, int pixels,
                                                               int weight, bool italic, unsigned decoration) {
  // Of the same faces first, then of the nearest size (by ratio), weight, style and decoration.
  Font* best = nullptr;
  double best_distance = 0;
  for (const auto& [key, font] : fonts_) {
    const double distance = (font->faces != families ? 1e6 : 0) +
                            std::abs(std::log(double(font->font.pixelSize()) / pixels)) * 100 +
                            std::abs(font->weight - weight) / 100.0 + (font->italic != italic ? 10 : 0) +
                            (font->decoration != decoration ? 10 : 0);
    if (!best || distance < best_distance) {
      best = font.get();
      best_distance = distance;
    }
  }
  return best;
}

litehtml::uint_ptr HTMLayoutQtContainer::create_font(const litehtml::tchar_t* face, int size, int weight,
                                                     litehtml::font_style italic, unsigned int decoration,
                                                     litehtml::font_metrics* fm) {
  // The first names of the list, as the copy counted them (at commas outside quotes, the one
  // reader's split), and the default font after them; the rest of it is not read.
  QStringList families;
  for (const std::string_view name : htmlengine::css_split(face ? face : "", ",", "\"'")) {
    if (size_t(families.size()) >= kHTMLayoutMaxFontFamilies) break;
    QString n = QString::fromUtf8(name.data(), qsizetype(name.size())).trimmed();
    n.remove('"');
    n.remove('\'');
    if (!n.isEmpty()) families << n;
  }
  families << QString::fromStdString(family_);
  const QString faces = families.join(',');
  const int pixels = std::clamp(size > 0 ? size : size_, 1, kHTMLayoutMaxFontPixels);
  const int bounded_weight = std::clamp(weight, 100, 900);
  const bool slanted = italic == litehtml::fontStyleItalic;
  const std::string key = faces.toStdString() + '/' + std::to_string(pixels) + '/' +
                          std::to_string(bounded_weight) + '/' + std::to_string(slanted) + '/' +
                          std::to_string(decoration);
  Font* f = nullptr;
  if (auto found = fonts_.find(key); found != fonts_.end()) {
    f = found->second.get();
    afford(htmlpaint::kKeptMicroseconds);
  } else if (fonts_.size() >= htmlpaint::kMaxFonts ||
             (!afford(htmlpaint::kFontMicroseconds) && !fonts_.empty())) {
    // Past the bound or the budget; the page's first font is made whatever the budget.
    f = nearest_font(faces, pixels, bounded_weight, slanted, decoration);
  } else {
    auto made = std::make_unique<Font>();
    f = made.get();
    f->key = key;
    f->faces = faces;
    f->font.setFamilies(families);
    f->font.setPixelSize(pixels);
    f->font.setWeight(static_cast<QFont::Weight>(bounded_weight));
    f->font.setItalic(slanted);
    f->font.setUnderline(decoration & litehtml::font_decoration_underline);
    f->font.setStrikeOut(decoration & litehtml::font_decoration_linethrough);
    // What Qt finds for a script no installed font shapes, found at once: of no family, merging no
    // other, and so an engine of empty boxes for every script (weight and style change nothing
    // of them).
    f->boxes.setFamilies({QString()});
    f->boxes.setStyleStrategy(QFont::NoFontMerging);
    f->boxes.setPixelSize(pixels);
    f->boxes.setUnderline(f->font.underline());
    f->boxes.setStrikeOut(f->font.strikeOut());
    f->decoration = decoration;
    f->italic = slanted;
    f->weight = bounded_weight;
    const QFontMetrics m(f->font);
    f->metrics.ascent = m.ascent();
    f->metrics.descent = m.descent();
    f->metrics.height = m.height();
    f->metrics.x_height = m.xHeight();
    // Spaces carry the underline or strike-out between words, and the slant of italic text.
    f->metrics.draw_spaces = slanted || decoration != 0;
    f->average = std::max(1, m.averageCharWidth());
    auto [number, fresh] = font_numbers_.emplace(key, next_font_number_);
    next_font_number_ += fresh;
    f->number = number->second;
    fonts_.emplace(key, std::move(made));
  }
  ++f->handles;
  if (fm) *fm = f->metrics;
  return reinterpret_cast<litehtml::uint_ptr>(f);
}

void HTMLayoutQtContainer::delete_font(litehtml::uint_ptr font) {
  Font* f = reinterpret_cast<Font*>(font);
  if (f && --f->handles == 0) fonts_.erase(f->key);
}

int HTMLayoutQtContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) {
  Font* f = reinterpret_cast<Font*>(font);
  const size_t length = std::strlen(text);
  // A text's width depends on nothing but the text and the font: each is kept, up to a bound of
  // all of them that they are let go at.
  std::string key(sizeof f->number + length, '\0');
  std::memcpy(key.data(), &f->number, sizeof f->number);
  std::memcpy(key.data() + sizeof f->number, text, length);
  if (auto kept = widths_.find(key); kept != widths_.end()) {
    afford(htmlpaint::kKeptMicroseconds);
    // The text was measured with a font of this one's key, whose fallbacks for its scripts were
    // found then: the font may have been made again since (a page built anew), and is drawn with
    // them as that one was.
    const std::set<int> scripts = scripts_beyond(*f, code_points(text, length));
    f->scripts.insert(scripts.begin(), scripts.end());
    return kept->second;
  }
  const std::vector<char32_t> chars = code_points(text, length);
  // A script the font has no glyphs of is shaped with a fallback font engine, which Qt looks for
  // among all the fonts it has at the first text of that script measured with the font: charged
  // what that took the last time, or counted where Qt loads every font it has to look in each.
  const std::set<int> fresh_scripts = scripts_beyond(*f, chars);
  double cost = htmlpaint::kWidthCallMicroseconds + double(chars.size()) * htmlpaint::kWidthCharMicroseconds +
                double(measured_.fresh(f->key, chars)) * htmlpaint::kNewCharMicroseconds;
  int searches = 0;
  double for_scripts = 0;  // what finding fallbacks is charged
  for (const int script : fresh_scripts) {
    if (searches_every_font(QChar::Script(script)) && !no_font_shapes(QChar::Script(script))) {
      ++searches;
      continue;
    }
    const auto known = script_costs_.find(script);
    for_scripts += known != script_costs_.end() ? known->second : htmlpaint::kFallbackMicroseconds;
  }
  // Past the budget: as wide as its characters are on average.
  if (!afford(cost + for_scripts, searches))
    return int(std::min(double(chars.size()) * f->average, double(kHTMLayoutCoordinate)));
  measured_.add(f->key, chars);
  const QString measured = QString::fromUtf8(text, qsizetype(length));
  const double before = thread_cpu_microseconds();
  int width = 0;
  if (std::any_of(chars.begin(), chars.end(), drawn_as_boxes)) {
    QTextLayout layout(measured, f->font);
    lay_out_line(layout, f->boxes);
    width = layout.lineCount() ? qRound(layout.lineAt(0).horizontalAdvance()) : 0;
  } else {
    width = QFontMetrics(f->font).horizontalAdvance(measured);
  }
  if (!fresh_scripts.empty()) {
    f->scripts.insert(fresh_scripts.begin(), fresh_scripts.end());
    // What finding the fallbacks took on this machine is charged in place of what was charged
    // before (4 ms for a script never measured), and what the scripts' next font is charged, shared
    // among them; unless a search through every font took part of it, which is counted instead.
    const double took = std::max(0.0, thread_cpu_microseconds() - before);
    if (searches == 0) {
      const double before = layout_.microseconds;
      layout_.microseconds = std::max(0.0, layout_.microseconds + took - for_scripts);
      layout_.measured += layout_.microseconds - before;
      for (const int script : fresh_scripts) script_costs_[script] = took / double(fresh_scripts.size());
    }
  }
  if (widths_bytes_ + key.size() + kKeptWidthOverhead > htmlpaint::kKeptWidthsBytes) {
    // Let go, and the numbers of the fonts that are gone with them; those of the page's fonts stay.
    widths_.clear();
    widths_bytes_ = 0;
    font_numbers_.clear();
    for (const auto& [font_key, page_font] : fonts_) font_numbers_.emplace(font_key, page_font->number);
  }
  if (key.size() + kKeptWidthOverhead <= htmlpaint::kKeptWidthsBytes) {
    widths_bytes_ += key.size() + kKeptWidthOverhead;
    widths_.emplace(std::move(key), width);
  }
  return width;
}

size_t HTMLayoutQtContainer::index_at(std::u16string_view text, litehtml::uint_ptr font, int x) {
  Font* f = reinterpret_cast<Font*>(font);
  const QString string = QString::fromUtf16(text.data(), qsizetype(text.size()));
  const std::string utf8 = string.toStdString();
  const std::vector<char32_t> chars = code_points(utf8.data(), utf8.size());
  const double cost = htmlpaint::kWidthCallMicroseconds +
                      double(chars.size()) * htmlpaint::kWidthCharMicroseconds +
                      double(measured_.fresh(f->key, chars)) * htmlpaint::kNewCharMicroseconds;
  if (!afford(cost)) {
    const double at = std::round(double(x) / std::max(f->average, 1.0));
    return size_t(std::clamp(at, 0.0, double(text.size())));
  }
  measured_.add(f->key, chars);
  QTextLayout layout(string, f->font);
  layout.setFormats(box_runs(string, f->boxes));
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) return 0;
  line.setNumColumns(int(text.size()) + 1);
  layout.endLayout();
  const int at = line.xToCursor(qreal(x), QTextLine::CursorBetweenCharacters);
  return size_t(std::clamp<qsizetype>(at, 0, qsizetype(text.size())));
}

void HTMLayoutQtContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text,
                                     litehtml::uint_ptr font, litehtml::web_color color,
                                     const litehtml::position& pos) {
  QPainter* p = painter(hdc);
  if (!p || !enter(p)) return;
  const Font& f = *reinterpret_cast<Font*>(font);
  // A run far outside what is shown is not drawn: Qt places glyphs in fixed point, which a page's
  // coordinates overflow. A slanted or underlined run's ink reaches a little past its box.
  const double em = std::max(1, f.font.pixelSize());
  const QRectF box = box_of(pos);
  if (!meets(box.adjusted(-em, -em, em, em), shown())) return;
  if (detail() == Detail::none) return;
  // Each glyph is weighed for itself. Qt keeps the glyphs of a font up to kCachedGlyphPixels drawn
  // once (the first drawing of each is the cost), and fills each glyph of a larger one as a path
  // over what shows of its em square (the glyphs' cells: a line's box may be lower than its font).
  const size_t length = std::strlen(text);
  const std::vector<char32_t> glyphs = code_points(text, length);
  // A text of a script no text measured with the font had (its layout went past the budget first)
  // is not drawn: Qt would look for its fallback font engine now.
  if (!scripts_beyond(f, glyphs).empty()) {
    past_paint_bounds();
    ++work_.skipped;
    return;
  }
  double cost = htmlpaint::kCostTextCall;
  const bool kept_drawn = em <= htmlpaint::kCachedGlyphPixels;
  if (!kept_drawn) {
    const double window_area = std::max(1.0, double(width_) * double(height_));
    const double height = std::max(box.height(), double(f.metrics.height));
    const double cell =
        std::min(shows(QRectF(box.left() - em, box.top(), box.width() + 2 * em, height)), em * height);
    cost += double(glyphs.size()) *
            (htmlpaint::kCostLargeGlyph + htmlpaint::kCostGlyphArea * std::min(1.0, cell / window_area));
  } else {
    const double fresh = double(drawn_.fresh(f.key, glyphs));
    cost += (double(glyphs.size()) - fresh) * htmlpaint::kCostGlyph + fresh * htmlpaint::kCostNewGlyph;
  }
  // A text is drawn whole or not at all: none past the paint's budget of text.
  if (metered_ && work_.text + cost > htmlpaint::kTextPaintWindows) {
    past_paint_bounds();
    ++work_.skipped;
    return;
  }
  work_.text += cost;
  if (kept_drawn) drawn_.add(f.key, glyphs);
  p->setFont(f.font);
  p->setPen(qcolor(color));
  const QPointF baseline(double(pos.x), double(pos.y) + f.metrics.ascent);
  const QString drawn = QString::fromUtf8(text, qsizetype(length));
  if (!std::any_of(glyphs.begin(), glyphs.end(), drawn_as_boxes)) {
    p->drawText(baseline, drawn);
    return;
  }
  QTextLayout layout(drawn, f.font);
  lay_out_line(layout, f.boxes);
  if (layout.lineCount()) layout.draw(p, baseline - QPointF(0, layout.lineAt(0).ascent()));
}

void HTMLayoutQtContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  QPainter* p = painter(hdc);
  if (!p || !enter(p)) return;
  const QRectF r = box_of(marker.pos);
  if (!meets(r, shown())) return;
  const Detail how = detail();
  if (how == Detail::none) return;
  if (how == Detail::plain) {
    spend(shows(r), fill_cost(qcolor(marker.color)));
    if (marker.marker_type != litehtml::list_style_type_none) p->fillRect(r, qcolor(marker.color));
    return;
  }
  spend(shows(r), htmlpaint::kCostBlended);
  if (!marker.image.empty()) {
    const QImage& img = image(marker.image, marker.baseurl ? marker.baseurl : "");
    if (!img.isNull()) {
      // The marker's picture is a list item's size (litehtml takes it from the picture itself).
      p->drawImage(r, img);
      return;
    }
  }
  p->setPen(qcolor(marker.color));
  if (marker.marker_type == litehtml::list_style_type_square) {
    p->fillRect(r, qcolor(marker.color));
  } else if (marker.marker_type == litehtml::list_style_type_circle) {
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(r);
  } else if (marker.marker_type != litehtml::list_style_type_none) {
    p->setBrush(qcolor(marker.color));
    p->drawEllipse(r);
  }
}

const QImage& HTMLayoutQtContainer::image(const std::string& src, const std::string&) {
  auto it = images_.find(src);
  if (it != images_.end()) {
    afford(htmlpaint::kKeptMicroseconds);
    return it->second;
  }
  // Past the layout's budget no picture is made (nor kept: a later layout may have the budget).
  static const QImage none;
  if (!afford(htmlpaint::kPictureMicroseconds)) return none;
  QImage img = images_source_ ? images_source_(src) : QImage();
  afford(double(img.width()) * img.height() * htmlpaint::kPicturePixelMicroseconds);
  return images_.emplace(src, img).first->second;
}

void HTMLayoutQtContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
  image(src ? src : "", baseurl ? baseurl : "");
}

void HTMLayoutQtContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                                          litehtml::size& sz) {
  const QImage& img = image(src ? src : "", baseurl ? baseurl : "");
  sz.width = img.width();
  sz.height = img.height();
}

QRectF HTMLayoutQtContainer::window() const {
  return QRectF(-kWindowMargin, -kWindowMargin, double(width_) + 2 * kWindowMargin,
                double(height_) + 2 * kWindowMargin);
}

QRectF HTMLayoutQtContainer::shown() const { return clips_.empty() ? window() : clips_.back().bounds; }

const QImage& HTMLayoutQtContainer::scaled(const std::string& src, const QImage& picture, int width,
                                           int height, int columns, int rows) {
  ScaledKey key{src, width, height, columns, rows};
  auto found = scaled_.find(key);
  if (found != scaled_.end()) return found->second;
  // In the painter's own format: a brush of another is converted as it is painted, pixel by pixel.
  const QImage tile = picture.scaled(width, height).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage made = tile;
  if (columns > 1 || rows > 1) {
    made = QImage(width * columns, height * rows, tile.format());
    QPainter block(&made);
    block.setCompositionMode(QPainter::CompositionMode_Source);
    block.fillRect(made.rect(), QBrush(tile));
  }
  const int64_t bytes = made.sizeInBytes();
  while (!scaled_order_.empty() && scaled_bytes_ + bytes > kScaledPicturesBudget) {
    auto oldest = scaled_.find(scaled_order_.front());
    scaled_bytes_ -= oldest->second.sizeInBytes();
    scaled_.erase(oldest);
    scaled_order_.pop_front();
  }
  scaled_bytes_ += bytes;
  largest_scaled_bytes_ = std::max(largest_scaled_bytes_, bytes);
  scaled_order_.push_back(key);
  return scaled_.emplace(std::move(key), std::move(made)).first->second;
}

// The background's picture within `outline` (the box's background area, already cut to `area`):
// tiled from its position across and down as it repeats, by a brush, so that only what shows is
// painted.
void HTMLayoutQtContainer::paint_picture(QPainter* p, const litehtml::background_paint& bg,
                                         const QPolygonF& outline, const QRectF& area, bool round) {
  const QImage& picture = image(bg.image, bg.baseurl);
  const double width = bg.image_size.width, height = bg.image_size.height;
  if (picture.isNull() || width <= 0 || height <= 0) return;
  const QRectF tile(double(bg.position_x), double(bg.position_y), width, height);
  const bool across =
      bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
  const bool down =
      bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
  QRectF region = area;
  if (!across) region = region.intersected(QRectF(tile.left(), region.top(), width, region.height()));
  if (!down) region = region.intersected(QRectF(region.left(), tile.top(), region.width(), height));
  if (region.isEmpty()) return;
  // The brush starts at the last tile's corner before the region, so its offset stays within a
  // tile of what it fills however far away the picture's position is.
  double x = tile.left(), y = tile.top();
  if (across) x += std::floor((region.left() - x) / width) * width;
  if (down) y += std::floor((region.top() - y) / height) * height;
  QBrush brush;
  if (width <= std::ceil(region.width()) + 1 && height <= std::ceil(region.height()) + 1) {
    const int columns =
        across ? std::max(1, int(std::min(kTileBlock, std::floor(region.width())) / width)) : 1;
    const int rows = down ? std::max(1, int(std::min(kTileBlock, std::floor(region.height())) / height)) : 1;
    brush = QBrush(scaled(bg.image, picture, int(width), int(height), columns, rows));
    brush.setTransform(QTransform::fromTranslate(x, y));
  } else {
    // A tile larger than what it fills is never made: the brush scales the picture itself as it
    // paints the pixels that show.
    brush = QBrush(picture);
    QTransform placed = QTransform::fromTranslate(x, y);
    placed.scale(width / picture.width(), height / picture.height());
    brush.setTransform(placed);
  }
  if (!round) {
    p->fillRect(region, brush);
    return;
  }
  // Within the rounded outline, its edge not smoothed (the colour under it is): a smoothed fill
  // with a picture costs twice as much.
  const QPolygonF shape = clip_to(outline, region);
  if (shape.isEmpty()) return;
  p->setRenderHint(QPainter::Antialiasing, false);
  p->fillPath(path_of(shape), brush);
}

void HTMLayoutQtContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  QPainter* p = painter(hdc);
  if (!p || !enter(p)) return;
  const QRectF area = box_of(bg.clip_box).intersected(shown());
  if (area.isEmpty() || (!bg.color.alpha && bg.image.empty())) return;
  const Detail how = detail();
  if (how == Detail::none) return;
  if (how == Detail::plain) {
    // Its colour over the rectangle, no picture.
    if (!bg.color.alpha) return;
    spend(area_of(area), fill_cost(qcolor(bg.color)));
    p->fillRect(area, qcolor(bg.color));
    return;
  }
  // The background stays inside the rounded border box: its colour with smooth edges, a picture
  // within the same outline.
  const QRectF border_box = box_of(bg.border_box);
  const htmlpaint::Radii radii = htmlpaint::fit_radii(border_box, htmlpaint::radii_of(bg.border_radius));
  const bool round = radii.any();
  const QPolygonF outline =
      round ? clip_to(htmlpaint::rounded_outline(border_box, radii, area), area) : rect_polygon(area);
  if (outline.isEmpty()) return;
  if (bg.color.alpha) spend(area_of(area), round ? htmlpaint::kCostSmoothed : fill_cost(qcolor(bg.color)));
  if (!bg.image.empty()) spend(area_of(area), round ? htmlpaint::kCostSmoothed : htmlpaint::kCostBlended);
  p->save();
  if (round) p->setRenderHint(QPainter::Antialiasing);
  if (bg.color.alpha) {
    if (round)
      p->fillPath(path_of(outline), qcolor(bg.color));
    else
      p->fillRect(area, qcolor(bg.color));
  }
  if (!bg.image.empty()) paint_picture(p, bg, outline, area, round);
  p->restore();
}

void HTMLayoutQtContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b,
                                        const litehtml::position& pos, bool) {
  QPainter* p = painter(hdc);
  if (!p || !enter(p)) return;
  const QRectF area = shown();
  const QRectF outer = box_of(pos);
  if (!meets(outer, area)) return;
  const litehtml::border* sides[] = {&b.top, &b.right, &b.bottom, &b.left};
  double widths[4];
  for (int i = 0; i < 4; ++i) widths[i] = visible(*sides[i]) ? double(sides[i]->width) : 0;
  if (!(widths[0] > 0 || widths[1] > 0 || widths[2] > 0 || widths[3] > 0)) return;
  const Detail how = detail();
  if (how == Detail::none) return;
  const htmlpaint::Radii radii = htmlpaint::fit_radii(outer, htmlpaint::radii_of(b.radius));
  if (radii.any() && how == Detail::full) {
    // The ring within what shows.
    const QRectF inner = outer.adjusted(widths[3], widths[0], -widths[1], -widths[2]);
    spend(std::max(0.0, area_of(outer.intersected(area)) - area_of(inner.intersected(area))),
          htmlpaint::kCostSmoothed);
    draw_rounded_borders(p, b, outer, radii, widths, area);
    return;
  }
  // Each side a band along its edge, the top and bottom ones across the corners; what shows of it.
  const QRectF bands[] = {
      QRectF(outer.left(), outer.top(), outer.width(), widths[0]),
      QRectF(outer.right() - widths[1], outer.top(), widths[1], outer.height()),
      QRectF(outer.left(), outer.bottom() - widths[2], outer.width(), widths[2]),
      QRectF(outer.left(), outer.top(), widths[3], outer.height()),
  };
  for (int i : {0, 2, 3, 1}) {
    if (widths[i] <= 0) continue;
    const QRectF band = bands[i].intersected(area);
    if (band.isEmpty()) continue;
    spend(area_of(band), fill_cost(qcolor(sides[i]->color)));
    p->fillRect(band, qcolor(sides[i]->color));
  }
}

void HTMLayoutQtContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radii,
                                    bool, bool) {
  // The box cut by the clip around it (or the window) once, here; drawing under it only sets it.
  work_.windows += htmlpaint::kCostCall;
  const QRectF box = box_of(pos);
  const htmlpaint::Radii r = htmlpaint::fit_radii(box, htmlpaint::radii_of(radii));
  const bool outermost = clips_.empty();
  const QRectF around = outermost ? window() : clips_.back().bounds;
  // Past the paint's first bound a clip is its bounds. Before, a rounded one counts as painting
  // what it holds: its outline is worked out within the clips around it, and Qt fills it once
  // more as a clip.
  const bool plain = metered_ && work_.windows >= htmlpaint::kFullPaintWindows;
  Clip clip{QPolygonF(), QRectF(), plain || (!r.any() && (outermost || clips_.back().square))};
  if (!clip.square) spend(area_of(box.intersected(around)), htmlpaint::kCostSmoothed);
  if (outermost || !clips_.back().shape.isEmpty()) {
    if (clip.square) {
      clip.bounds = box.intersected(around);
      if (!clip.bounds.isEmpty()) clip.shape = rect_polygon(clip.bounds);
    } else {
      const QPolygonF outline = r.any() ? htmlpaint::rounded_outline(box, r, around) : rect_polygon(box);
      clip.shape = outermost ? clip_to(outline, around) : clip_to(outline, clips_.back().shape);
      clip.bounds = clip.shape.boundingRect();
    }
  }
  clips_.push_back(std::move(clip));
}

void HTMLayoutQtContainer::del_clip() {
  if (clips_.empty()) return;
  // The painter goes back to the clip around this one, which it holds from its own save.
  if (applied_ == clips_.size() && clipped_) {
    clipped_->restore();
    --applied_;
  }
  clips_.pop_back();
}

void HTMLayoutQtContainer::begin_paint() {
  HTMLayoutFixedContainer::begin_paint();
  paint_ran_out_ = work_.plain > 0 || work_.skipped > 0;
  work_ = PaintWork{};
}

HTMLayoutQtContainer::Detail HTMLayoutQtContainer::detail() {
  if (!metered_ || work_.windows < htmlpaint::kFullPaintWindows) return Detail::full;
  past_paint_bounds();
  if (work_.windows < htmlpaint::kAllPaintWindows) {
    ++work_.plain;
    return Detail::plain;
  }
  ++work_.skipped;
  return Detail::none;
}

void HTMLayoutQtContainer::past_paint_bounds() {
  if (work_.plain == 0 && work_.skipped == 0 && !paint_ran_out_)
    plat::LogWarning("htmlayout", "the page's painting went past its bounds; it is drawn plainly or in part");
}

double HTMLayoutQtContainer::shows(const QRectF& r) const { return area_of(r.intersected(shown())); }

void HTMLayoutQtContainer::spend(double pixels, double cost) {
  work_.windows += pixels / std::max(1.0, double(width_) * double(height_)) * cost;
}

bool HTMLayoutQtContainer::enter(QPainter* p) {
  work_.windows += htmlpaint::kCostCall;
  // Another painter (another paint): what was set on the last one went with it.
  if (clipped_ != p) {
    clipped_ = p;
    applied_ = 0;
  }
  if (clips_.empty()) return true;
  if (clips_.back().shape.isEmpty()) return false;
  // Each clip of the stack not yet on the painter, outermost first, each under a save of its own
  // that del_clip restores.
  for (; applied_ < clips_.size(); ++applied_) {
    const Clip& c = clips_[applied_];
    p->save();
    // Past the paint's first bound a rounded clip is its bounds.
    if (c.square || (metered_ && work_.windows >= htmlpaint::kFullPaintWindows))
      p->setClipRect(c.bounds, Qt::IntersectClip);
    else
      p->setClipPath(path_of(c.shape), Qt::IntersectClip);
  }
  return true;
}

void HTMLayoutQtContainer::draw_caret(litehtml::uint_ptr hdc, const litehtml::position& pos,
                                      litehtml::web_color color) {
  QPainter* p = painter(hdc);
  if (!p || !enter(p)) return;
  const QRect caret = bounded_rect(pos);
  if (!meets(caret, shown()) || detail() == Detail::none) return;
  spend(shows(caret), fill_cost(qcolor(color)));
  p->fillRect(caret, qcolor(color));
}

void HTMLayoutQtContainer::draw_mark(litehtml::uint_ptr hdc, const litehtml::position& pos,
                                     litehtml::web_color color, bool round) {
  QPainter* p = painter(hdc);
  if (!p || !enter(p)) return;
  const QRectF r = QRectF(bounded_rect(pos)).adjusted(2, 2, -2, -2);
  if (!meets(r, shown())) return;
  const Detail how = detail();
  if (how == Detail::none) return;
  spend(shows(r), htmlpaint::kCostSmoothed);
  p->save();
  p->setRenderHint(QPainter::Antialiasing, how == Detail::full);
  if (round) {
    p->setPen(Qt::NoPen);
    p->setBrush(qcolor(color));
    p->drawEllipse(r);
  } else {
    // A tick: down from the left third, then up to the top right.
    QPen pen(qcolor(color), std::max(1.5, r.width() / 6));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p->setPen(pen);
    const QPointF points[] = {
        {r.left(), r.center().y()}, {r.left() + r.width() * 0.4, r.bottom()}, {r.right(), r.top()}};
    p->drawPolyline(points, 3);
  }
  p->restore();
}

void HTMLayoutQtContainer::draw_scroll_bar(litehtml::uint_ptr hdc, const Bar& bar) {
  QPainter* p = painter(hdc);
  if (!p || !enter(p)) return;
  const QRect box = bounded_rect(bar.box);
  if (!meets(box, shown())) return;
  const Detail how = detail();
  if (how == Detail::none) return;
  spend(shows(box), htmlpaint::kCostSmoothed);
  p->save();
  p->fillRect(box, QColor(0xee, 0xf0, 0xf4));
  p->setPen(QColor(0xb8, 0xc0, 0xcc));
  p->drawLine(box.topLeft(), box.bottomLeft());
  p->setRenderHint(QPainter::Antialiasing, how == Detail::full);
  p->setPen(Qt::NoPen);
  const QColor ink(0x70, 0x78, 0x88);
  p->setBrush(ink);
  // The arrows: a small triangle pointing up in the top square, down in the bottom one.
  const double cx = box.left() + box.width() / 2.0, half = std::max(2.0, box.width() / 4.0);
  // The renderer's places along the bar, in double: their sums and differences stay exact.
  const double top = box.top(), bottom = double(box.top()) + box.height();
  const double track_top = bar.track_top, track_bottom = bar.track_bottom;
  const double thumb_top = bar.thumb_top, thumb_bottom = bar.thumb_bottom;
  if (track_top > top + 2) {
    const double cy = (top + track_top) / 2.0;
    const QPointF up[] = {{cx - half, cy + half / 2}, {cx + half, cy + half / 2}, {cx, cy - half / 2}};
    p->drawPolygon(up, 3);
  }
  if (track_bottom < bottom - 2) {
    const double cy = (track_bottom + bottom) / 2.0;
    const QPointF down[] = {{cx - half, cy - half / 2}, {cx + half, cy - half / 2}, {cx, cy + half / 2}};
    p->drawPolygon(down, 3);
  }
  if (thumb_bottom > thumb_top) {
    p->setBrush(QColor(0xa4, 0xac, 0xbc));
    p->drawRoundedRect(QRectF(box.left() + 2.5, thumb_top + 1, box.width() - 4, thumb_bottom - thumb_top - 2),
                       3, 3);
  }
  p->restore();
}
