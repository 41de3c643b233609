// The shapes the Qt container paints, worked out in double before anything reaches a painter: a
// page's boxes, borders and radii are ints that reach the ends of their range, their sums overflow
// an int, and a box a million pixels wide with a 400,000-pixel corner costs Qt seconds to flatten
// and clip. So every shape is cut to the area it is painted into first: a rounded box becomes a
// polygon whose corners follow their curves closely where the area sees them and by straight
// chords elsewhere, and the polygon is clipped to that area. What reaches Qt is then never much
// larger than the window.
#pragma once

#include <QPolygonF>
#include <QRectF>

#include <litehtml.h>

namespace htmlpaint {

// How closely a corner's curve is followed where it is seen: the most the polygon strays from
// the true ellipse, in pixels (a tenth of a device pixel at 200 %).
inline constexpr double kCurveTolerance = 0.05;

// A box's corner radii, horizontal and vertical, from the top-left corner clockwise.
struct Radii {
  double x[4] = {0, 0, 0, 0};
  double y[4] = {0, 0, 0, 0};
  bool any() const;
};

// A litehtml position as a rectangle, summed in double (a negative width or height is none).
QRectF box_of(const litehtml::position& p);
// The radii litehtml gives (negative ones are none).
Radii radii_of(const litehtml::border_radiuses& r);

// The radii scaled down so that no two corner curves overlap, as CSS Backgrounds 3 ("Corner
// Overlap") has it: f is the least of each side's length over the sum of the two radii along it,
// and when f is under 1 every radius is multiplied by f.
Radii fit_radii(const QRectF& box, const Radii& r);

// The radii of the inside of a border: each radius less the width of the border on its side, not
// below 0 (CSS's inner border radius). `widths` are the top, right, bottom and left borders.
Radii inner_radii(const Radii& outer, const double (&widths)[4]);

// The outline of `box` with its corners rounded by `r` (already fitted), clockwise, as a polygon
// within `area`: the box's corners' curves are followed to `kCurveTolerance` where they pass
// through `area`, and by chords where they do not. Inside `area` the polygon covers what the
// rounded box covers; it is convex. Clip it to `area` with clip_to before painting.
QPolygonF rounded_outline(const QRectF& box, const Radii& r, const QRectF& area);

// The corners of a rectangle, clockwise.
QPolygonF rect_polygon(const QRectF& r);

// The part of `subject` (any simple polygon) inside `convex` (a convex polygon in either
// direction): an empty polygon when they do not meet or `convex` has no area.
QPolygonF clip_to(const QPolygonF& subject, const QPolygonF& convex);
QPolygonF clip_to(const QPolygonF& subject, const QRectF& area);

}  // namespace htmlpaint
