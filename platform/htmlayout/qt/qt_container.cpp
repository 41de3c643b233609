#include "platform/htmlayout/qt/qt_container.h"

#include <QFontMetrics>

namespace {

QColor qcolor(const litehtml::web_color& c) { return QColor(c.red, c.green, c.blue, c.alpha); }
QRect qrect(const litehtml::position& p) { return QRect(p.x, p.y, p.width, p.height); }

// The clip of the elements being drawn inside (those whose overflow is hidden) for one drawing
// call; the painter is as it was afterwards.
class ClipScope {
 public:
  ClipScope(QPainter* p, const std::vector<litehtml::position>& clips) : p_(p) {
    if (!p_ || clips.empty()) return;
    QRect r = qrect(clips.front());
    for (const litehtml::position& c : clips) r &= qrect(c);
    p_->save();
    p_->setClipRect(r, Qt::IntersectClip);
    saved_ = true;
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
  f->font.setPixelSize(size > 0 ? size : size_);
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
    fm->draw_spaces = false;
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
  if (bg.color.alpha) p->fillRect(qrect(bg.border_box), qcolor(bg.color));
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
  auto side = [&](const litehtml::border& s, QRect r) {
    if (s.width > 0 && s.style != litehtml::border_style_none && s.style != litehtml::border_style_hidden)
      p->fillRect(r, qcolor(s.color));
  };
  side(b.top, QRect(pos.x, pos.y, pos.width, b.top.width));
  side(b.bottom, QRect(pos.x, pos.bottom() - b.bottom.width, pos.width, b.bottom.width));
  side(b.left, QRect(pos.x, pos.y, b.left.width, pos.height));
  side(b.right, QRect(pos.right() - b.right.width, pos.y, b.right.width, pos.height));
}

void HTMLayoutQtContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool,
                                    bool) {
  clips_.push_back(pos);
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
