#include "platform/htmlayout/qt/qt_container.h"

#include <QFontMetrics>
#include <QPainterPath>

namespace {

QColor qcolor(const litehtml::web_color& c) { return QColor(c.red, c.green, c.blue, c.alpha); }
QRect qrect(const litehtml::position& p) { return QRect(p.x, p.y, p.width, p.height); }

bool rounded(const litehtml::border_radiuses& r) {
  return r.top_left_x > 0 || r.top_left_y > 0 || r.top_right_x > 0 || r.top_right_y > 0 ||
         r.bottom_right_x > 0 || r.bottom_right_y > 0 || r.bottom_left_x > 0 || r.bottom_left_y > 0;
}

// The outline of a box with its four corners rounded by their own horizontal and vertical radii.
// Radii that together are longer than a side are shrunk in proportion, all by the same factor, so
// neighbouring corners meet instead of crossing (a box as high as two radii becomes a pill, a square
// with half its side as radius a circle).
QPainterPath rounded_box(const QRectF& box, const litehtml::border_radiuses& r) {
  struct Corner {
    double x, y;
  } tl{double(std::max(0, r.top_left_x)), double(std::max(0, r.top_left_y))},
      tr{double(std::max(0, r.top_right_x)), double(std::max(0, r.top_right_y))},
      br{double(std::max(0, r.bottom_right_x)), double(std::max(0, r.bottom_right_y))},
      bl{double(std::max(0, r.bottom_left_x)), double(std::max(0, r.bottom_left_y))};
  double f = 1;
  auto fit = [&](double side, double a, double b) {
    if (a + b > side && a + b > 0) f = std::min(f, side / (a + b));
  };
  fit(box.width(), tl.x, tr.x);
  fit(box.width(), bl.x, br.x);
  fit(box.height(), tl.y, bl.y);
  fit(box.height(), tr.y, br.y);
  for (Corner* c : {&tl, &tr, &br, &bl}) c->x *= f, c->y *= f;
  QPainterPath path;
  const double left = box.left(), top = box.top(), right = left + box.width(), bottom = top + box.height();
  path.moveTo(left + tl.x, top);
  path.lineTo(right - tr.x, top);
  if (tr.x > 0 && tr.y > 0) path.arcTo(QRectF(right - 2 * tr.x, top, 2 * tr.x, 2 * tr.y), 90, -90);
  path.lineTo(right, bottom - br.y);
  if (br.x > 0 && br.y > 0)
    path.arcTo(QRectF(right - 2 * br.x, bottom - 2 * br.y, 2 * br.x, 2 * br.y), 0, -90);
  path.lineTo(left + bl.x, bottom);
  if (bl.x > 0 && bl.y > 0) path.arcTo(QRectF(left, bottom - 2 * bl.y, 2 * bl.x, 2 * bl.y), 270, -90);
  path.lineTo(left, top + tl.y);
  if (tl.x > 0 && tl.y > 0) path.arcTo(QRectF(left, top, 2 * tl.x, 2 * tl.y), 180, -90);
  path.closeSubpath();
  return path;
}

// The clip of the elements being drawn inside (those whose overflow is hidden) for one drawing
// call: each box, rounded by its corner radii where it has them, so what lies inside a rounded box
// stays within its round corners. The painter is as it was afterwards.
class ClipScope {
 public:
  ClipScope(QPainter* p, const std::vector<HTMLayoutQtContainer::Clip>& clips) : p_(p) {
    if (!p_ || clips.empty()) return;
    p_->save();
    saved_ = true;
    for (const HTMLayoutQtContainer::Clip& c : clips) {
      // The first call replaces a painter without a clip; later ones narrow what it has.
      if (rounded(c.radii))
        p_->setClipPath(rounded_box(QRectF(qrect(c.box)), c.radii), Qt::IntersectClip);
      else
        p_->setClipRect(qrect(c.box), Qt::IntersectClip);
    }
  }
  ~ClipScope() {
    if (saved_) p_->restore();
  }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  QPainter* p_;
  bool saved_ = false;
};

bool visible(const litehtml::border& s) {
  return s.width > 0 && s.style != litehtml::border_style_none && s.style != litehtml::border_style_hidden;
}

// A rounded box's borders: the ring between its outline and the outline of its padding box, whose
// corners are rounded by what is left of the radii inside the borders. One colour fills the whole
// ring; sides of different colours each take the part of the ring towards their edge.
void draw_rounded_borders(QPainter* p, const litehtml::borders& b, const litehtml::position& pos) {
  const int top = visible(b.top) ? b.top.width : 0, right = visible(b.right) ? b.right.width : 0,
            bottom = visible(b.bottom) ? b.bottom.width : 0, left = visible(b.left) ? b.left.width : 0;
  const QRectF outer(pos.x, pos.y, pos.width, pos.height);
  const QRectF inner = outer.adjusted(left, top, -right, -bottom);
  litehtml::border_radiuses in = b.radius;
  in.top_left_x -= left, in.top_left_y -= top;
  in.top_right_x -= right, in.top_right_y -= top;
  in.bottom_right_x -= right, in.bottom_right_y -= bottom;
  in.bottom_left_x -= left, in.bottom_left_y -= bottom;
  in.fix_values();
  QPainterPath ring = rounded_box(outer, b.radius);
  if (inner.width() > 0 && inner.height() > 0) ring = ring.subtracted(rounded_box(inner, in));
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
    p->fillPath(ring, qcolor(first->color));
  } else {
    // Each side's part: the triangle from its edge to the middle of the box.
    const QPointF c = outer.center();
    const QPointF corners[] = {outer.topLeft(), outer.topRight(), outer.bottomRight(), outer.bottomLeft()};
    for (int i = 0; i < 4; ++i) {
      if (!visible(*sides[i])) continue;
      QPainterPath part;
      part.addPolygon(QPolygonF({corners[i], corners[(i + 1) % 4], c}));
      part.closeSubpath();
      p->fillPath(ring.intersected(part), qcolor(sides[i]->color));
    }
  }
  p->restore();
}

}  // namespace

litehtml::uint_ptr HTMLayoutQtContainer::create_font(const litehtml::tchar_t* face, int size, int weight,
                                                     litehtml::font_style italic, unsigned int decoration,
                                                     litehtml::font_metrics* fm) {
  auto* f = new Font;
  QStringList families;
  for (const QString& name : QString::fromUtf8(face).split(',')) {
    QString n = name.trimmed();
    n.remove('"');
    n.remove('\'');
    if (!n.isEmpty()) families << n;
  }
  families << QString::fromStdString(family_);
  f->font.setFamilies(families);
  f->font.setPixelSize(std::min(size > 0 ? size : size_, kHTMLayoutMaxFontPixels));
  f->font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  f->font.setItalic(italic == litehtml::fontStyleItalic);
  f->font.setUnderline(decoration & litehtml::font_decoration_underline);
  f->font.setStrikeOut(decoration & litehtml::font_decoration_linethrough);
  f->decoration = decoration;
  if (fm) {
    QFontMetrics m(f->font);
    fm->ascent = m.ascent();
    fm->descent = m.descent();
    fm->height = m.height();
    fm->x_height = m.xHeight();
    // Spaces carry the underline or strike-out between words, and the slant of italic text.
    fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
  }
  return reinterpret_cast<litehtml::uint_ptr>(f);
}

void HTMLayoutQtContainer::delete_font(litehtml::uint_ptr font) { delete reinterpret_cast<Font*>(font); }

int HTMLayoutQtContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) {
  return QFontMetrics(reinterpret_cast<Font*>(font)->font).horizontalAdvance(QString::fromUtf8(text));
}

void HTMLayoutQtContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text,
                                     litehtml::uint_ptr font, litehtml::web_color color,
                                     const litehtml::position& pos) {
  QPainter* p = painter(hdc);
  if (!p) return;
  ClipScope clip(p, clips_);
  const QFont& f = reinterpret_cast<Font*>(font)->font;
  p->setFont(f);
  p->setPen(qcolor(color));
  p->drawText(pos.x, pos.y + QFontMetrics(f).ascent(), QString::fromUtf8(text));
}

void HTMLayoutQtContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  QPainter* p = painter(hdc);
  if (!p) return;
  ClipScope clip(p, clips_);
  if (!marker.image.empty()) {
    const QImage& img = image(marker.image, marker.baseurl ? marker.baseurl : "");
    if (!img.isNull()) {
      p->drawImage(qrect(marker.pos), img);
      return;
    }
  }
  QRect r = qrect(marker.pos);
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
  if (it != images_.end()) return it->second;
  QImage img = images_source_ ? images_source_(src) : QImage();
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

void HTMLayoutQtContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  QPainter* p = painter(hdc);
  if (!p) return;
  ClipScope clip(p, clips_);
  p->save();
  p->setClipRect(qrect(bg.clip_box), Qt::IntersectClip);
  if (rounded(bg.border_radius)) {
    // The background stays inside the rounded border box: its colour with smooth edges, a
    // picture clipped to the same outline.
    QPainterPath outline = rounded_box(QRectF(qrect(bg.border_box)), bg.border_radius);
    QPainterPath clip_box;
    clip_box.addRect(QRectF(qrect(bg.clip_box)));
    outline = outline.intersected(clip_box);
    if (bg.color.alpha) {
      p->setRenderHint(QPainter::Antialiasing);
      p->fillPath(outline, qcolor(bg.color));
    }
    p->setClipPath(outline, Qt::IntersectClip);
  } else if (bg.color.alpha) {
    p->fillRect(qrect(bg.border_box), qcolor(bg.color));
  }
  if (!bg.image.empty()) {
    const QImage& img = image(bg.image, bg.baseurl);
    if (!img.isNull()) {
      QRect target(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height);
      if (bg.repeat == litehtml::background_repeat_no_repeat)
        p->drawImage(target, img);
      else
        p->drawTiledPixmap(qrect(bg.clip_box), QPixmap::fromImage(img.scaled(target.size())),
                           QPoint(bg.clip_box.x - bg.position_x, bg.clip_box.y - bg.position_y));
    }
  }
  p->restore();
}

void HTMLayoutQtContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b,
                                        const litehtml::position& pos, bool) {
  QPainter* p = painter(hdc);
  if (!p) return;
  ClipScope clip(p, clips_);
  if (rounded(b.radius)) {
    draw_rounded_borders(p, b, pos);
    return;
  }
  auto side = [&](const litehtml::border& s, QRect r) {
    if (visible(s)) p->fillRect(r, qcolor(s.color));
  };
  side(b.top, QRect(pos.x, pos.y, pos.width, b.top.width));
  side(b.bottom, QRect(pos.x, pos.bottom() - b.bottom.width, pos.width, b.bottom.width));
  side(b.left, QRect(pos.x, pos.y, b.left.width, pos.height));
  side(b.right, QRect(pos.right() - b.right.width, pos.y, b.right.width, pos.height));
}

void HTMLayoutQtContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radii,
                                    bool, bool) {
  clips_.push_back(Clip{pos, radii});
}

void HTMLayoutQtContainer::del_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

void HTMLayoutQtContainer::draw_caret(litehtml::uint_ptr hdc, const litehtml::position& pos,
                                      litehtml::web_color color) {
  QPainter* p = painter(hdc);
  if (!p) return;
  ClipScope clip(p, clips_);
  p->fillRect(qrect(pos), qcolor(color));
}

void HTMLayoutQtContainer::draw_mark(litehtml::uint_ptr hdc, const litehtml::position& pos,
                                     litehtml::web_color color, bool round) {
  QPainter* p = painter(hdc);
  if (!p) return;
  ClipScope clip(p, clips_);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(qrect(pos)).adjusted(2, 2, -2, -2);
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
  if (!p) return;
  ClipScope clip(p, clips_);
  p->save();
  const QRect box = qrect(bar.box);
  p->fillRect(box, QColor(0xee, 0xf0, 0xf4));
  p->setPen(QColor(0xb8, 0xc0, 0xcc));
  p->drawLine(box.topLeft(), box.bottomLeft());
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(Qt::NoPen);
  const QColor ink(0x70, 0x78, 0x88);
  p->setBrush(ink);
  // The arrows: a small triangle pointing up in the top square, down in the bottom one.
  const double cx = box.left() + box.width() / 2.0, half = std::max(2.0, box.width() / 4.0);
  if (bar.track_top > box.top() + 2) {
    const double cy = (box.top() + bar.track_top) / 2.0;
    const QPointF up[] = {{cx - half, cy + half / 2}, {cx + half, cy + half / 2}, {cx, cy - half / 2}};
    p->drawPolygon(up, 3);
  }
  if (bar.track_bottom < box.top() + box.height() - 2) {
    const double cy = (bar.track_bottom + box.top() + box.height()) / 2.0;
    const QPointF down[] = {{cx - half, cy - half / 2}, {cx + half, cy - half / 2}, {cx, cy + half / 2}};
    p->drawPolygon(down, 3);
  }
  if (bar.thumb_bottom > bar.thumb_top) {
    p->setBrush(QColor(0xa4, 0xac, 0xbc));
    p->drawRoundedRect(
        QRectF(box.left() + 2.5, bar.thumb_top + 1, box.width() - 4, bar.thumb_bottom - bar.thumb_top - 2), 3,
        3);
  }
  p->restore();
}
