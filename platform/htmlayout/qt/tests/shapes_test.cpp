// The shapes the Qt container paints: corner radii scaled down as CSS has it, rounded outlines cut
// to the area they are painted into (covering there what the rounded box covers, with few points
// whatever the box's size) and polygons clipped to convex areas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/htmlayout/qt/qt_shapes.h"

namespace {

using htmlpaint::Radii;

Radii Uniform(double x, double y) {
  Radii r;
  for (int i = 0; i < 4; ++i) {
    r.x[i] = x;
    r.y[i] = y;
  }
  return r;
}

std::string Describe(const Radii& r) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += std::to_string(r.x[i]) + "/" + std::to_string(r.y[i]) + " ";
  return out;
}

// CSS Backgrounds 3, "Corner Overlap": f = min(side length / sum of the radii along it), and all
// radii are multiplied by f when it is under 1, so that neighbouring curves meet and never cross.
TEST(PaintingShapes, RadiiAreScaledDownByOneFactorSoThatNoCurvesOverlap) {
  Radii mixed;  // top-left 60 x 10, top-right 60 x 10, the bottom ones 10 x 40
  mixed.x[0] = mixed.x[1] = 60;
  mixed.y[0] = mixed.y[1] = 10;
  mixed.x[2] = mixed.x[3] = 10;
  mixed.y[2] = mixed.y[3] = 40;
  const struct {
    const char* name;
    QRectF box;
    Radii radii;
    double factor;  // what every radius is multiplied by
  } cases[] = {
      {"radii that fit are kept", QRectF(0, 0, 100, 50), Uniform(20, 20), 1},
      {"a pill: two radii as high as the box", QRectF(0, 0, 100, 50), Uniform(25, 25), 1},
      {"half the height too much", QRectF(0, 0, 100, 50), Uniform(50, 50), 0.5},
      {"the shortest side rules", QRectF(0, 0, 100, 50), Uniform(100, 100), 0.25},
      {"one side's pair", QRectF(0, 0, 100, 50), mixed, 100.0 / 120},
      {"a million px box with 400,000 px corners", QRectF(0, 0, 1e6, 1e6), Uniform(4e5, 4e5), 1},
      {"a box of 10 px with 3e9 px corners", QRectF(-5, -5, 10, 10), Uniform(3e9, 3e9), 10 / 6e9},
      {"a box with no width", QRectF(0, 0, 0, 50), Uniform(10, 10), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Radii fitted = htmlpaint::fit_radii(c.box, c.radii);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(fitted.x[i], c.radii.x[i] * c.factor, 1e-9 * c.radii.x[i]) << Describe(fitted);
      EXPECT_NEAR(fitted.y[i], c.radii.y[i] * c.factor, 1e-9 * c.radii.y[i]) << Describe(fitted);
    }
    // No two neighbouring curves overlap.
    EXPECT_LE(fitted.x[0] + fitted.x[1], c.box.width() * (1 + 1e-12));
    EXPECT_LE(fitted.x[3] + fitted.x[2], c.box.width() * (1 + 1e-12));
    EXPECT_LE(fitted.y[0] + fitted.y[3], c.box.height() * (1 + 1e-12));
    EXPECT_LE(fitted.y[1] + fitted.y[2], c.box.height() * (1 + 1e-12));
  }
}

// The inside of a border: each radius less its side's border, never below nothing.
TEST(PaintingShapes, InnerRadiiAreTheOuterLessTheBorders) {
  Radii outer = Uniform(10, 10);
  outer.x[2] = 30;
  const double widths[4] = {2, 4, 12, 3};  // top, right, bottom, left
  const Radii inner = htmlpaint::inner_radii(outer, widths);
  EXPECT_EQ(Describe(inner), Describe([] {
              Radii r;
              const double xs[] = {7, 6, 26, 7}, ys[] = {8, 8, 0, 0};
              for (int i = 0; i < 4; ++i) r.x[i] = xs[i], r.y[i] = ys[i];
              return r;
            }()));
}

// Whether a point lies inside a box rounded by (fitted) radii: inside the box, and inside each
// corner's ellipse where it lies in that corner's square.
bool InsideRoundedBox(const QRectF& box, const Radii& r, QPointF p, double slack) {
  if (p.x() < box.left() - slack || p.x() > box.right() + slack || p.y() < box.top() - slack ||
      p.y() > box.bottom() + slack)
    return false;
  const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
  const double sx[] = {1, -1, -1, 1}, sy[] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    if (r.x[i] <= 0 || r.y[i] <= 0) continue;
    const double cx = corners[i].x() + sx[i] * r.x[i], cy = corners[i].y() + sy[i] * r.y[i];
    const double dx = p.x() - cx, dy = p.y() - cy;
    if (dx * sx[i] > 0 || dy * sy[i] > 0) continue;  // not in the corner's square
    // Distance from the curve, near enough: radial, scaled by the radii.
    const double u = dx / r.x[i], v = dy / r.y[i];
    const double reach = std::sqrt(u * u + v * v);
    if ((reach - 1) * std::min(r.x[i], r.y[i]) > slack) return false;
  }
  return true;
}

// A rounded box's outline cut to an area covers there what the box covers, to within the curve's
// tolerance, however large the box and its radii: a grid of points of the area is inside the
// polygon exactly when inside the box (points within half a pixel of the curve aside), the polygon
// lies within the area, and it holds few points.
TEST(PaintingShapes, RoundedOutlinesCutToTheAreaCoverWhatTheBoxCovers) {
  const QRectF window(-4, -4, 720, 493);
  const struct {
    const char* name;
    QRectF box;
    Radii radii;
  } cases[] = {
      {"a small card inside the window", QRectF(10, 10, 64, 28), Uniform(8, 8)},
      {"a pill", QRectF(100, 100, 200, 40), Uniform(20, 20)},
      {"an ellipse of a box", QRectF(50, 60, 300, 200), Uniform(150, 100)},
      {"a box past the window's corner", QRectF(600, 400, 300, 300), Uniform(120, 60)},
      {"a million px box whose corner crosses the window", QRectF(-116801, -882603, 1000006, 1000000),
       Uniform(400000, 400000)},
      {"the same box's curves far from the window", QRectF(-500000, -500000, 1000000, 1000000),
       Uniform(400000, 400000)},
      {"radii of two billion px on a box of four billion", QRectF(-2e9, -2e9, 4e9, 4e9), Uniform(2e9, 2e9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Radii radii = htmlpaint::fit_radii(c.box, c.radii);
    const QPolygonF outline = htmlpaint::clip_to(htmlpaint::rounded_outline(c.box, radii, window), window);
    EXPECT_LT(outline.size(), 2000);
    const QRectF bounds = outline.boundingRect();
    EXPECT_TRUE(outline.isEmpty() || window.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(bounds));
    int wrong = 0, inside = 0;
    std::string first;
    for (double y = window.top() + 0.25; y < window.bottom(); y += 3.5) {
      for (double x = window.left() + 0.25; x < window.right(); x += 3.5) {
        const QPointF p(x, y);
        const bool in_box = InsideRoundedBox(c.box, radii, p, -0.5);
        const bool near = InsideRoundedBox(c.box, radii, p, 0.5) && !in_box;
        if (near) continue;
        const bool in_outline = outline.containsPoint(p, Qt::OddEvenFill);
        inside += in_box;
        if (in_outline != in_box) {
          if (!wrong++)
            first = std::to_string(x) + "," + std::to_string(y) + (in_box ? " in the box" : " outside");
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "first at " << first;
    EXPECT_GT(inside, 0) << "the case shows some of the box";
  }
}

// Clipping to a convex area keeps what lies inside it, in either direction of the area's corners,
// and gives nothing for an area without one.
TEST(PaintingShapes, PolygonsAreClippedToConvexAreas) {
  const QPolygonF square = htmlpaint::rect_polygon(QRectF(0, 0, 10, 10));
  const QPolygonF triangle({QPointF(5, -5), QPointF(15, 5), QPointF(5, 15)});
  const struct {
    const char* name;
    QPolygonF subject, area;
    double area_expected;
  } cases[] = {
      {"a square by a triangle over its right half", square, triangle, 50},
      {"the same, the triangle the other way round", square,
       QPolygonF({QPointF(5, 15), QPointF(15, 5), QPointF(5, -5)}), 50},
      {"a square by a triangle across its corner", square,
       QPolygonF({QPointF(4, 10), QPointF(10, 4), QPointF(10, 10)}), 18},
      {"inside whole", square, htmlpaint::rect_polygon(QRectF(-1, -1, 12, 12)), 100},
      {"apart", square, htmlpaint::rect_polygon(QRectF(20, 20, 5, 5)), 0},
      {"an area of no width", square, htmlpaint::rect_polygon(QRectF(5, 0, 0, 10)), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QPolygonF out = htmlpaint::clip_to(c.subject, c.area);
    double twice = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
      const QPointF a = out[i], b = out[(i + 1) % out.size()];
      twice += a.x() * b.y() - b.x() * a.y();
    }
    EXPECT_NEAR(std::abs(twice) / 2, c.area_expected, 1e-9);
  }
}

}  // namespace
