#include "platform/htmlayout/qt/qt_shapes.h"

#include <algorithm>
#include <cmath>

namespace htmlpaint {

namespace {

// Halving a quarter of an ellipse this many times gives pieces of about 1e-7 of a radian: chords
// within the tolerance for any radius an int holds.
constexpr int kMaxHalvings = 26;

enum Corner { kTopLeft, kTopRight, kBottomRight, kBottomLeft };

// Appends the points of a quarter of the ellipse around `c` from angle a0 to a1 (radians, y
// downwards), after its first point: halved while a piece's chord strays from the curve more than
// the tolerance and the piece's bounds meet `area`. A piece that does not meet `area` takes its
// chord, which stays within the piece's bounds, so nothing changes inside `area`.
void add_arc(QPolygonF& out, QPointF c, double rx, double ry, double a0, double a1, const QRectF& area,
             int halvings) {
  const QPointF from(c.x() + rx * std::cos(a0), c.y() + ry * std::sin(a0));
  const QPointF to(c.x() + rx * std::cos(a1), c.y() + ry * std::sin(a1));
  // The chord's greatest distance from the arc of a circle of the larger radius: r (1 - cos(d/2)).
  const double half = std::sin((a1 - a0) / 4);
  const double strays = 2 * std::max(rx, ry) * half * half;
  const QRectF bounds = QRectF(from, to).normalized();
  const bool seen = bounds.left() <= area.right() && bounds.right() >= area.left() &&
                    bounds.top() <= area.bottom() && bounds.bottom() >= area.top();
  if (!seen || strays <= kCurveTolerance || halvings >= kMaxHalvings) {
    out << to;
    return;
  }
  const double middle = (a0 + a1) / 2;
  add_arc(out, c, rx, ry, a0, middle, area, halvings + 1);
  add_arc(out, c, rx, ry, middle, a1, area, halvings + 1);
}

double cross(QPointF a, QPointF b, QPointF p) {
  return (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
}

// Twice the signed area of a polygon (positive when it runs clockwise on the screen).
double signed_area(const QPolygonF& p) {
  double sum = 0;
  for (qsizetype i = 0, n = p.size(); i < n; ++i) {
    const QPointF& a = p[i];
    const QPointF& b = p[(i + 1) % n];
    sum += a.x() * b.y() - b.x() * a.y();
  }
  return sum;
}

// The part of `in` on the side of the line a -> b where `side` * cross > 0 (one pass of
// Sutherland and Hodgman's clipping).
QPolygonF clip_half(const QPolygonF& in, QPointF a, QPointF b, double side) {
  QPolygonF out;
  const qsizetype n = in.size();
  if (n == 0) return out;
  out.reserve(n + 4);
  auto add = [&out](QPointF p) {
    if (out.isEmpty() || out.back() != p) out << p;
  };
  for (qsizetype i = 0; i < n; ++i) {
    const QPointF& p = in[i];
    const QPointF& q = in[(i + 1) % n];
    const double dp = side * cross(a, b, p), dq = side * cross(a, b, q);
    if (dp >= 0) add(p);
    if ((dp >= 0) != (dq >= 0)) {
      const double t = dp / (dp - dq);
      add(QPointF(p.x() + t * (q.x() - p.x()), p.y() + t * (q.y() - p.y())));
    }
  }
  if (out.size() > 1 && out.front() == out.back()) out.removeLast();
  return out;
}

}  // namespace

bool Radii::any() const {
  for (int i = 0; i < 4; ++i)
    if (x[i] > 0 && y[i] > 0) return true;
  return false;
}

QRectF box_of(const litehtml::position& p) {
  return QRectF(double(p.x), double(p.y), std::max(0.0, double(p.width)), std::max(0.0, double(p.height)));
}

Radii radii_of(const litehtml::border_radiuses& r) {
  Radii out;
  const int xs[] = {r.top_left_x, r.top_right_x, r.bottom_right_x, r.bottom_left_x};
  const int ys[] = {r.top_left_y, r.top_right_y, r.bottom_right_y, r.bottom_left_y};
  for (int i = 0; i < 4; ++i) {
    out.x[i] = std::max(0.0, double(xs[i]));
    out.y[i] = std::max(0.0, double(ys[i]));
  }
  return out;
}

Radii fit_radii(const QRectF& box, const Radii& r) {
  double f = 1;
  auto side = [&f](double length, double a, double b) {
    if (a + b > 0) f = std::min(f, length / (a + b));
  };
  side(box.width(), r.x[kTopLeft], r.x[kTopRight]);
  side(box.width(), r.x[kBottomLeft], r.x[kBottomRight]);
  side(box.height(), r.y[kTopLeft], r.y[kBottomLeft]);
  side(box.height(), r.y[kTopRight], r.y[kBottomRight]);
  Radii out = r;
  if (f < 1) {
    for (int i = 0; i < 4; ++i) {
      out.x[i] *= f;
      out.y[i] *= f;
    }
  }
  return out;
}

Radii inner_radii(const Radii& outer, const double (&widths)[4]) {
  const double top = widths[0], right = widths[1], bottom = widths[2], left = widths[3];
  const double xs[] = {left, right, right, left};
  const double ys[] = {top, top, bottom, bottom};
  Radii out;
  for (int i = 0; i < 4; ++i) {
    out.x[i] = std::max(0.0, outer.x[i] - xs[i]);
    out.y[i] = std::max(0.0, outer.y[i] - ys[i]);
  }
  return out;
}

QPolygonF rounded_outline(const QRectF& box, const Radii& r, const QRectF& area) {
  QPolygonF out;
  if (box.isEmpty()) return out;
  const double left = box.left(), top = box.top(), right = box.right(), bottom = box.bottom();
  // Each corner: where its curve's ellipse has its centre, and the angle its quarter starts at.
  const QPointF corner_points[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  const double sx[] = {1, -1, -1, 1}, sy[] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    const double rx = r.x[i], ry = r.y[i];
    if (rx <= 0 || ry <= 0) {
      out << corner_points[i];
      continue;
    }
    const QPointF centre(corner_points[i].x() + sx[i] * rx, corner_points[i].y() + sy[i] * ry);
    const double start = M_PI * (1 + 0.5 * i), end = start + M_PI / 2;
    out << QPointF(centre.x() + rx * std::cos(start), centre.y() + ry * std::sin(start));
    add_arc(out, centre, rx, ry, start, end, area, 0);
  }
  return out;
}

QPolygonF rect_polygon(const QRectF& r) {
  return QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()});
}

QPolygonF clip_to(const QPolygonF& subject, const QPolygonF& convex) {
  const double area = signed_area(convex);
  if (area == 0 || subject.size() < 3) return QPolygonF();
  const double side = area > 0 ? 1 : -1;
  QPolygonF out = subject;
  for (qsizetype i = 0, n = convex.size(); i < n && out.size() >= 3; ++i)
    out = clip_half(out, convex[i], convex[(i + 1) % n], side);
  if (out.size() < 3 || signed_area(out) == 0) return QPolygonF();
  return out;
}

QPolygonF clip_to(const QPolygonF& subject, const QRectF& area) {
  if (area.isEmpty()) return QPolygonF();
  return clip_to(subject, rect_polygon(area));
}

}  // namespace htmlpaint
