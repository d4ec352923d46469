/*
 * Holds a region as a tagged value: the kind field decides which member carries the data, and the
 * switches here go by it. Decoding splits the text at commas, checks the numbers and passes them
 * to the same create functions that callers use. Conversion reduces a shape to its outline with
 * corners() or its box with bounds(), then builds the new kind from that. Mask runs alternate
 * background and foreground along the rows, background first; bounds() and convert() both depend
 * on that order.
 */
#include "trax/Region.h"

#include "trax/codes.h"
#include "trax/text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace trax {

namespace {

// The pieces are views into text, so its characters must outlive the result. Empty pieces are
// kept: "1,,2" gives three pieces and an empty text gives one, so the count is never zero.
std::vector<std::string_view> splitCommas(std::string_view text)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos)
            return pieces;
        start = comma + 1;
    }
}

// Parses as a double and accepts only whole values. NaN fails the floor comparison because it is
// unequal even to itself, and infinity fails the range check. The range is checked before the cast
// because converting a double that does not fit is undefined. On false, value is left untouched.
bool parseInteger(std::string_view text, long long minimum, long long maximum, long long& value)
{
    double number = 0;
    if (!parseNumber(text, number) || number != std::floor(number) || number < double(minimum) ||
        number > double(maximum))
        return false;
    value = static_cast<long long>(number);
    return true;
}

// Assigns region only after every check has passed, so a failed call leaves it as it was. The
// checks cover what createMask demands, so bad input yields an error text here and not an
// exception.
bool decodeMask(std::string_view body, Region& region, std::string& error)
{
    const std::vector<std::string_view> pieces = splitCommas(body);
    if (pieces.size() < 4) {
        error = "mask region needs x, y, width and height";
        return false;
    }
    const long long limit = static_cast<long long>(TRAX_MAX_COORDINATE);
    long long header[4];
    for (int i = 0; i < 4; ++i) {
        // The position (first two numbers) may be negative, the size may not.
        if (!parseInteger(pieces[i], i < 2 ? -limit : 0, limit, header[i])) {
            error = "mask region: bad header number " + excerpt(pieces[i]);
            return false;
        }
    }
    Mask mask;
    mask.x = static_cast<int>(header[0]);
    mask.y = static_cast<int>(header[1]);
    mask.width = static_cast<int>(header[2]);
    mask.height = static_cast<int>(header[3]);
    // Multiplied as long long because the product of two int sizes can exceed int: 65536 x 65536
    // is already 2^32.
    const long long area = header[2] * header[3];
    long long covered = 0;
    mask.runs.reserve(pieces.size() - 4);
    for (size_t i = 4; i < pieces.size(); ++i) {
        long long run = 0;
        if (!parseInteger(pieces[i], 0, std::numeric_limits<uint32_t>::max(), run)) {
            error = "mask region: bad run length " + excerpt(pieces[i]);
            return false;
        }
        covered += run;
        // Runs may stop short of the box but not pass it. In a 4x2 box, runs 3,2 cover 5 of 8
        // pixels and are accepted, while 3,6 reach 9 and are refused.
        if (covered > area) {
            error = "mask region: runs cover more than its " + std::to_string(header[2]) + "x" +
                    std::to_string(header[3]) + " box";
            return false;
        }
        mask.runs.push_back(static_cast<uint32_t>(run));
    }
    region = Region::createMask(std::move(mask));
    return true;
}

}  // namespace

Region Region::createSpecial(int code)
{
    Region region;
    region.kind = TRAX_REGION_SPECIAL;
    region.specialCode = code;
    return region;
}

Region Region::createRectangle(float x, float y, float width, float height)
{
    Region region;
    region.kind = TRAX_REGION_RECTANGLE;
    region.rect = {x, y, width, height};
    return region;
}

Region Region::createPolygon(std::vector<Point> points)
{
    if (points.size() < 3)
        throw std::invalid_argument("trax::Region: a polygon needs at least 3 points");
    Region region;
    region.kind = TRAX_REGION_POLYGON;
    region.polygon = std::move(points);
    return region;
}

Region Region::createMask(Mask mask)
{
    // Must come before the area check: a negative size cast to unsigned would become huge and let
    // almost any runs through.
    if (mask.width < 0 || mask.height < 0)
        throw std::invalid_argument("trax::Region: negative mask size");
    unsigned long long covered = 0;
    for (const uint32_t run : mask.runs)
        covered += run;
    if (covered > static_cast<unsigned long long>(mask.width) * static_cast<unsigned long long>(mask.height))
        throw std::invalid_argument("trax::Region: mask runs exceed the mask box");
    Region region;
    region.kind = TRAX_REGION_MASK;
    region.maskData = std::move(mask);
    return region;
}

// A polygon's size is the difference of its extreme coordinates, while a mask's size counts
// pixels, hence the + 1 there.
Rectangle Region::bounds() const
{
    switch (kind) {
    case TRAX_REGION_RECTANGLE:
        return rect;
    case TRAX_REGION_POLYGON: {
        float left = polygon[0].x, right = left, top = polygon[0].y, bottom = top;
        for (const Point& p : polygon) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        return {left, top, right - left, bottom - top};
    }
    case TRAX_REGION_MASK: {
        const long long width = maskData.width;
        long long minRow = std::numeric_limits<long long>::max(), maxRow = -1;
        long long minCol = std::numeric_limits<long long>::max(), maxCol = -1;
        long long position = 0;
        for (size_t i = 0; i < maskData.runs.size(); ++i) {
            const long long length = maskData.runs[i];
            // Odd indexes are foreground. Skipping zero lengths keeps position + length - 1 inside
            // the run, and since createMask keeps runs within the box, a non-empty run also means
            // that width is not zero.
            if (i % 2 == 1 && length > 0) {  // foreground run
                // Positions count pixels row by row. With width 4 and runs 5,2 the foreground is
                // positions 5 to 6: row 1, columns 1 to 2, so a 2x1 box at offset (1, 1).
                const long long firstRow = position / width, lastRow = (position + length - 1) / width;
                minRow = std::min(minRow, firstRow);
                maxRow = std::max(maxRow, lastRow);
                if (firstRow == lastRow) {
                    minCol = std::min(minCol, position % width);
                    maxCol = std::max(maxCol, (position + length - 1) % width);
                } else {
                    // A run that passes a row end touches both the last column and column 0, so it
                    // spans the full width. With width 4, runs 3,2 cover column 3 of row 0 and
                    // column 0 of row 1.
                    minCol = 0;
                    maxCol = width - 1;
                }
            }
            position += length;
        }
        // No foreground was found, so the minimums still hold their start values and must not be
        // used.
        if (maxRow < 0)
            return {float(maskData.x), float(maskData.y), 0, 0};
        return {float(maskData.x + minCol), float(maskData.y + minRow), float(maxCol - minCol + 1),
                float(maxRow - minRow + 1)};
    }
    default:
        return {};
    }
}

std::vector<Point> Region::corners() const
{
    switch (kind) {
    case TRAX_REGION_POLYGON:
        return polygon;
    case TRAX_REGION_RECTANGLE:
    case TRAX_REGION_MASK: {
        const Rectangle b = bounds();
        if (kind == TRAX_REGION_MASK && b.width == 0)
            return {};
        // Corners are the last pixels inside the box, not the edge beyond it: a rectangle
        // 10,20,30,40 gives right 39 and bottom 59.
        const float right = b.x + b.width - 1, bottom = b.y + b.height - 1;
        return {{b.x, b.y}, {right, b.y}, {right, bottom}, {b.x, bottom}};
    }
    default:
        return {};
    }
}

// Returns the region unchanged if its kind is accepted, otherwise tries polygon, rectangle, mask
// and special in that order. An empty result means that no conversion was possible, so callers
// have to check for it.
Region Region::convert(int formats) const
{
    if (kind & formats)
        return *this;
    if (kind == TRAX_REGION_EMPTY || kind == TRAX_REGION_SPECIAL)
        return Region();
    if (formats & TRAX_REGION_POLYGON) {
        std::vector<Point> points = corners();
        // A mask without foreground has no corners; it falls through to the other formats because
        // createPolygon would throw.
        if (points.size() >= 3)
            return createPolygon(std::move(points));
    }
    const Rectangle b = bounds();
    if (formats & TRAX_REGION_RECTANGLE)
        return createRectangle(b.x, b.y, b.width, b.height);
    if (formats & TRAX_REGION_MASK) {
        Mask mask;
        // The casts drop fractions towards zero, so 10.7 becomes 10.
        mask.x = static_cast<int>(b.x);
        mask.y = static_cast<int>(b.y);
        mask.width = std::max(0, static_cast<int>(b.width));
        mask.height = std::max(0, static_cast<int>(b.height));
        const unsigned long long area =
            static_cast<unsigned long long>(mask.width) * static_cast<unsigned long long>(mask.height);
        // The whole box becomes a single run, which has to fit in 32 bits.
        if (area > std::numeric_limits<uint32_t>::max())
            return Region();
        // The leading 0 is an empty background run that puts the area at the foreground index: a
        // 3x2 box becomes 0,6.
        if (area > 0)
            mask.runs = {0, static_cast<uint32_t>(area)};
        return createMask(std::move(mask));
    }
    if (formats & TRAX_REGION_SPECIAL)
        return createSpecial(0);
    return Region();
}

// Appends without clearing out, and an empty region adds nothing, which decode() reads back as
// empty. Apart from masks no prefix is written, since decode() tells the kinds apart by how many
// numbers there are.
void Region::appendTo(std::string& out) const
{
    switch (kind) {
    case TRAX_REGION_SPECIAL:
        appendInt(out, specialCode);
        break;
    case TRAX_REGION_RECTANGLE:
        appendFixed(out, rect.x, 4);
        out += ',';
        appendFixed(out, rect.y, 4);
        out += ',';
        appendFixed(out, rect.width, 4);
        out += ',';
        appendFixed(out, rect.height, 4);
        break;
    case TRAX_REGION_POLYGON:
        for (size_t i = 0; i < polygon.size(); ++i) {
            if (i)
                out += ',';
            appendFixed(out, polygon[i].x, 4);
            out += ',';
            appendFixed(out, polygon[i].y, 4);
        }
        break;
    case TRAX_REGION_MASK:
        // The prefix is required: a mask without runs has four numbers and would otherwise read as
        // a rectangle.
        out += "mask:";
        appendInt(out, maskData.x);
        out += ',';
        appendInt(out, maskData.y);
        out += ',';
        appendInt(out, maskData.width);
        out += ',';
        appendInt(out, maskData.height);
        for (const uint32_t run : maskData.runs) {
            out += ',';
            appendInt(out, run);
        }
        break;
    default:
        break;
    }
}

std::string Region::encode() const
{
    std::string out;
    appendTo(out);
    return out;
}

// Writes region only on success; on false, error holds the reason. limit bounds rectangle and
// polygon coordinates, not masks or special codes.
bool Region::decode(std::string_view text, Region& region, std::string& error, double limit)
{
    if (text.empty()) {
        region = Region();
        return true;
    }
    // Optional kind prefix: up to 16 lower-case letters and a colon.
    int wanted = 0;
    std::string_view body = text;
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos && colon > 0 && colon <= 16 &&
        std::all_of(text.begin(), text.begin() + colon, [](char c) { return c >= 'a' && c <= 'z'; })) {
        const std::string_view scheme = text.substr(0, colon);
        body = text.substr(colon + 1);
        if (scheme == "mask")
            return decodeMask(body, region, error);
        if (scheme == "rect")
            wanted = TRAX_REGION_RECTANGLE;
        else if (scheme == "poly")
            wanted = TRAX_REGION_POLYGON;
        else if (scheme == "special")
            wanted = TRAX_REGION_SPECIAL;
        else {
            error = "unknown region kind " + excerpt(scheme);
            return false;
        }
    }
    const std::vector<std::string_view> pieces = splitCommas(body);
    const size_t count = pieces.size();
    // The count alone selects the kind: 1 is special, 4 a rectangle, 6, 8, 10 and so on a polygon.
    const int found = count == 1 ? TRAX_REGION_SPECIAL
                    : count == 4 ? TRAX_REGION_RECTANGLE
                    : (count >= 6 && count % 2 == 0) ? TRAX_REGION_POLYGON : 0;
    // A prefix can only confirm the kind found by counting, so "poly:1,2,3,4" is refused.
    if (!found || (wanted && wanted != found)) {
        error = "region of " + std::to_string(count) + " numbers " + excerpt(text) +
                " (expected 1, 4, or an even number of at least 6)";
        return false;
    }
    std::vector<double> values(count);
    bool hasNaN = false;
    for (size_t i = 0; i < count; ++i) {
        if (!parseNumber(pieces[i], values[i])) {
            error = "region number " + excerpt(pieces[i]) + " is not a number";
            return false;
        }
        // NaN has to be caught before the range test, whose negated comparison would reject it.
        // The loop goes on afterwards, so the remaining numbers are still checked.
        if (std::isnan(values[i])) {
            hasNaN = true;
        } else if (!(std::fabs(values[i]) <= (found == TRAX_REGION_SPECIAL ? TRAX_MAX_COORDINATE : limit))) {
            error = "region number " + excerpt(pieces[i]) + " is out of range";
            return false;
        }
    }
    if (hasNaN) {  // the protocol's way of saying "no position"
        // With four numbers the last one may carry a negated code: nan,nan,nan,-2 gives special
        // code 2. If it is NaN itself the comparison is false and the code is 0. The bound is
        // tested again because limit may be larger than it.
        const bool legacyCode = count == 4 && std::fabs(values[3]) <= TRAX_MAX_COORDINATE;
        region = createSpecial(legacyCode ? -static_cast<int>(values[3]) : 0);
        return true;
    }
    if (found == TRAX_REGION_SPECIAL) {
        region = createSpecial(static_cast<int>(values[0]));
    } else if (found == TRAX_REGION_RECTANGLE) {
        region = createRectangle(float(values[0]), float(values[1]), float(values[2]), float(values[3]));
    } else {
        std::vector<Point> points(count / 2);
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = {float(values[2 * i]), float(values[2 * i + 1])};
        // At least six numbers were required above, so there are three points or more and
        // createPolygon does not throw.
        region = createPolygon(std::move(points));
    }
    return true;
}

// Compares only the member that belongs to the kind; two empty regions are equal.
bool Region::operator==(const Region& o) const
{
    if (kind != o.kind)
        return false;
    switch (kind) {
    case TRAX_REGION_SPECIAL: return specialCode == o.specialCode;
    case TRAX_REGION_RECTANGLE: return rect == o.rect;
    case TRAX_REGION_POLYGON: return polygon == o.polygon;
    case TRAX_REGION_MASK: return maskData == o.maskData;
    default: return true;
    }
}

}  // namespace trax
