#pragma once

namespace jotwing {

// Points and rectangles in the window system's space: origin at the bottom left of the primary
// screen, y upward, in points. Backends whose space is top-left convert at their edge.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    // Half-open: a point on the right or top edge belongs to the neighbour there.
    bool contains(const Point& p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool operator==(const Rect&) const = default;
};

} // namespace jotwing
