/*
 * Holds coordinates as plain values and does the rectangle arithmetic on them. A Rect keeps its
 * origin and size as given, even a negative width or height; the min and max getters sort the two
 * ends, and the hit and overlap tests are built on those getters. Methods that move, shrink or cut
 * a Rect return a new one and leave the original alone.
 */
#pragma once
// Points, sizes, rectangles and insets in points (origin top left, y down),
// and the section/row pair that addresses a table row.
#include <algorithm>
#include <cmath>
#include <string>

namespace vond::platform {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
  Point origin;
  Size size;
  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}
  bool operator==(const Rect&) const = default;

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  // Sorted, so a negative width still gives ordered edges: origin x 10 and width -4 give minX 6
  // and maxX 10.
  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  Point center() const { return {midX(), midY()}; }
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
  // Half-open: the right and bottom edges are outside.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  // Strict comparisons: rectangles that only share an edge do not intersect, and an empty one
  // intersects nothing.
  bool intersects(const Rect& r) const {
    return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() &&
           r.minY() < maxY();
  }
  Rect intersection(const Rect& r) const {
    double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    // No common area, a shared edge included, gives the zero Rect at (0, 0), so its origin says
    // nothing about where the two met.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  // Negative amounts grow the rectangle. The size is not clamped: a width of 10 inset by 6 becomes
  // -2, which isEmpty reports as empty.
  Rect insetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
  }
  Rect inset(const EdgeInsets& e) const {
    return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom};
  }
};

inline std::string toString(const Rect& r) {
  auto n = [](double v) {
    std::string s = std::to_string(v);
    // std::to_string writes six decimals, so 12.500000 is cut to 12.5. For 100.000000 the erase
    // stops at the point, which keeps the zeros of 100.
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  };
  return "(" + n(r.x()) + ", " + n(r.y()) + ", " + n(r.width()) + ", " + n(r.height()) + ")";
}

// A table row's address.
struct IndexPath {
  int section = 0;
  int row = 0;
  bool operator==(const IndexPath&) const = default;
  // Orders by section first, then by row, following the order of the fields: {0, 5} comes before
  // {1, 0}.
  auto operator<=>(const IndexPath&) const = default;
};

}  // namespace vond::platform
