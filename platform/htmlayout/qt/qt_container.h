// The engine's document container over Qt: text measured with QFontMetrics and drawn with QPainter
// (the painter handle litehtml passes is a QPainter*), backgrounds, borders, list markers and images
// from an image source the host supplies (its resource libraries).
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <functional>
#include <map>
#include <memory>
#include <string>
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

  // A box whose overflow is hidden: what is drawn inside it stays within the box, rounded by the
  // corner radii the layout gives with it.
  struct Clip {
    litehtml::position box;
    litehtml::border_radiuses radii;
  };

 private:
  struct Font {
    QFont font;
    unsigned decoration;
  };
  const QImage& image(const std::string& src, const std::string& base);

  ImageSource images_source_;
  std::map<std::string, QImage> images_;
  std::string family_ = "DejaVu Sans";
  int size_ = 13;
  std::vector<Clip> clips_;
};
