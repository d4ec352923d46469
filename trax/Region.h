// A region of a TraX message: special code, rectangle, polygon or mask, with
// the text encoding of the protocol and the conversions between kinds that
// the protocol's clients perform. Coordinates are single precision, as on the
// wire; rectangles and polygons print with four decimals, codes and masks as
// integers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trax {

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

struct Rectangle {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rectangle& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// A binary mask over the box (x, y, width, height): run lengths alternating
// background, foreground, background, ... in row-major order, starting with
// background; pixels after the last run are background.
struct Mask {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> runs;
    bool operator==(const Mask& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height && runs == o.runs;
    }
};

// Coordinates beyond this magnitude are refused when a server parses a region:
// far outside any image, and they keep every conversion to int pixels well
// defined. A client takes any number (see Region::decode).
constexpr double TRAX_MAX_COORDINATE = 1e7;

class Region {
public:
    Region() = default;  // empty: "no region"

    static Region createSpecial(int code);
    static Region createRectangle(float x, float y, float width, float height);
    static Region createPolygon(std::vector<Point> points);  // at least 3 points
    static Region createMask(Mask mask);

    int type() const { return kind; }  // TRAX_REGION_*
    bool empty() const { return kind == 0; }

    int code() const { return specialCode; }                          // special
    const Rectangle& rectangle() const { return rect; }              // rectangle
    const std::vector<Point>& points() const { return polygon; }     // polygon
    const Mask& mask() const { return maskData; }                    // mask

    // Axis-aligned bounds: polygon min/max (no +1), mask foreground box
    // (inclusive, +1), the rectangle itself; zeros for special and empty.
    Rectangle bounds() const;

    // Polygon view: polygons unchanged; a rectangle as its four pixel corners
    // (x, y), (x+w-1, y), (x+w-1, y+h-1), (x, y+h-1); a mask as the corners of
    // its foreground box; nothing for special and empty.
    std::vector<Point> corners() const;

    // This region as one of the kinds in formats (a TRAX_REGION_* set): itself
    // when its kind is in the set, otherwise polygon, then rectangle, then mask
    // (a mask from the bounding box). Special converts to nothing but itself;
    // empty when no kind fits.
    Region convert(int formats) const;

    std::string encode() const;
    void appendTo(std::string& out) const;

    // Parses the text form. An empty text gives an empty region. A NaN
    // anywhere gives special 0 (or, for four numbers whose last one is a
    // number, special minus that number). Returns false with a reason for
    // anything else that is not a region, a rectangle or polygon coordinate
    // beyond limit in magnitude included (a client's limit of infinity takes
    // any number: beyond float's range it becomes an infinity).
    static bool decode(std::string_view text, Region& region, std::string& error,
                       double limit = TRAX_MAX_COORDINATE);

    bool operator==(const Region& o) const;
    bool operator!=(const Region& o) const { return !(*this == o); }

private:
    int kind = 0;
    int specialCode = 0;
    Rectangle rect;
    std::vector<Point> polygon;
    Mask maskData;
};

}  // namespace trax
