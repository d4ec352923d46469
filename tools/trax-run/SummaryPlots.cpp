/*
 * Draws a run's summary plots straight into OpenCV images and saves them as PNG files. The Axes
 * class turns data coordinates into pixels and paints in call order, so later calls cover earlier
 * ones: shading goes before the grid, the grid before curves and markers, the legend after them,
 * and finish comes last with the frame. Each plot function skips trackers that lack its kind of
 * figures but takes colours from the tracker's place in the full list, so a tracker keeps its
 * colour from one picture to the next. writeSummaryPlots decides which pictures are worth drawing
 * and gathers the write errors.
 */
#include "SummaryPlots.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "TextCells.h"

namespace fs = std::filesystem;

namespace {

const cv::Scalar kWhite(255, 255, 255), kBlack(0, 0, 0), kGridGrey(225, 225, 225);
const cv::Scalar kIntervalShade(235, 225, 210);

// Distinct line colours (BGR), repeated beyond their number.
cv::Scalar colourOf(size_t i)
{
    static const cv::Scalar colours[] = {{180, 119, 31}, {14, 127, 255}, {44, 160, 44},
                                         {40, 39, 214},  {189, 103, 148}, {75, 86, 140},
                                         {194, 119, 227}, {127, 127, 127}, {34, 189, 188},
                                         {207, 190, 23}};
    // The array's own size is the modulus, so a colour can be added without another change; with
    // ten colours, index 10 gets the first one again.
    return colours[i % std::size(colours)];
}

// A plot area with linear axes, a title and a legend.
class Axes {
public:
    // The fixed margins hold the texts: 60 pixels on the left for y numbers, 48 above for title
    // and y label, 20 on the right and 50 below. A 640x480 image leaves an area of 560x382 whose
    // bottom edge is at y = 430.
    Axes(cv::Size size, double x0, double x1, double y0, double y1)
        : image(size, CV_8UC3, kWhite), area(60, 48, size.width - 80, size.height - 98),
          x0(x0), x1(x1), y0(y0), y1(y1)
    {
        // Throws cv::Exception for an empty or reversed range, which would otherwise make at()
        // divide by zero or mirror the plot, and for a size whose margins would eat up the area.
        CV_Assert(size.width >= 300 && size.height >= 240 && x1 > x0 && y1 > y0);
    }

    // Data y grows upwards and pixel y downwards, hence the subtraction from the bottom edge. In a
    // 640x480 image with both axes 0 to 1, (0.5, 0.25) gives x = 60 + 280 = 340 and y = 430 - 96 =
    // 334. Nothing is clamped here; callers do that where values may leave the range.
    cv::Point at(double x, double y) const
    {
        return cv::Point(area.x + int(std::lround((x - x0) / (x1 - x0) * area.width)),
                         area.y + area.height - int(std::lround((y - y0) / (y1 - y0) * area.height)));
    }

    // Steps must be positive or the loops never end. Adding a step such as 0.1 repeatedly is
    // inexact, so the 1e-9 tolerance keeps the last line when the sum lands just above the axis
    // end.
    void grid(double xStep, double yStep, int xDecimals, int yDecimals)
    {
        for (double x = x0; x <= x1 + 1e-9; x += xStep) {
            cv::line(image, at(x, y0), at(x, y1), kGridGrey);
            text(number(x, xDecimals), at(x, y0) + cv::Point(-10, 16));
        }
        for (double y = y0; y <= y1 + 1e-9; y += yStep) {
            cv::line(image, at(x0, y), at(x1, y), kGridGrey);
            text(number(y, yDecimals), at(x0, y) + cv::Point(-45, 4));
        }
    }

    void labels(const std::string& title, const std::string& xLabel, const std::string& yLabel)
    {
        text(title, cv::Point(area.x, 20), 1.2);
        int baseline = 0;
        // Measured with the font and scale that text() uses by default; the two must stay equal
        // for the label to be centred, and the same holds for the measurements in legend and note.
        const int width = cv::getTextSize(xLabel, cv::FONT_HERSHEY_PLAIN, 0.9, 1, &baseline).width;
        text(xLabel, cv::Point(area.x + (area.width - width) / 2, area.y + area.height + 34));
        text(yLabel, cv::Point(5, area.y - 7));
    }

    // A non-finite y breaks the curve instead of being bridged: 0.8, 0.7, NaN, 0.5 gives a line
    // through two points and a separate dot. Finite y values outside the axis are drawn on its
    // edge, but x is not clamped, so callers must keep it in range.
    void curve(const std::vector<cv::Point2d>& points, const cv::Scalar& colour)
    {
        std::vector<cv::Point> line;
        auto flush = [&] {
            // A run of one point has no segment to draw, so it becomes a small dot rather than
            // vanishing.
            if (line.size() == 1) cv::circle(image, line[0], 2, colour, cv::FILLED);
            if (line.size() > 1) cv::polylines(image, line, false, colour, 2, cv::LINE_AA);
            line.clear();
        };
        for (const cv::Point2d& p : points) {
            if (std::isfinite(p.y)) line.push_back(at(p.x, std::clamp(p.y, y0, y1)));
            else flush();
        }
        // The last run has no gap after it to trigger the flush.
        flush();
    }

    // Clamping cuts an interval that sticks out of the axis to the visible part. The fill is
    // opaque, so it has to be painted before the grid and the curves.
    void shade(double from, double to)
    {
        const double a = std::clamp(from, x0, x1), b = std::clamp(to, x0, x1);
        cv::rectangle(image, at(a, y1), at(b, y0), kIntervalShade, cv::FILLED);
    }

    void marker(double x, double y, const cv::Scalar& colour)
    {
        // A figure that could not be computed has no place on the plot, and clamping would not
        // give it one.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        cv::circle(image, at(std::clamp(x, x0, x1), std::clamp(y, y0, y1)), 6, colour, cv::FILLED,
                   cv::LINE_AA);
    }

    // One legend line per entry, in the area's lower left corner.
    void legend(const std::vector<std::pair<std::string, cv::Scalar>>& entries, bool top = false)
    {
        // Besides having nothing to draw, an empty list would make the unsigned size() - 1 below
        // wrap around.
        if (entries.empty()) return;
        const int lineHeight = 16;
        // This is the text baseline of the first entry. At the bottom it is moved up so that the
        // last entry ends 8 pixels above the edge: three entries over an edge at 430 get the
        // baselines 390, 406 and 422.
        int y = top ? area.y + 14 : area.y + area.height - 8 - lineHeight * int(entries.size() - 1);
        int width = 0, baseline = 0;
        for (const auto& e : entries)
            width = std::max(width, cv::getTextSize(e.first, cv::FONT_HERSHEY_PLAIN, 0.9, 1, &baseline).width);
        // The white box hides whatever lies under it, so that entries stay readable over curves
        // and grid; the extra 40 pixels of width cover the colour sample and its gap.
        cv::rectangle(image, cv::Rect(area.x + 5, y - 14, width + 40, lineHeight * int(entries.size()) + 4),
                      kWhite, cv::FILLED);
        for (const auto& e : entries) {
            cv::line(image, cv::Point(area.x + 10, y - 4), cv::Point(area.x + 30, y - 4), e.second, 3);
            text(e.first, cv::Point(area.x + 36, y));
            y += lineHeight;
        }
    }

    // A text broken into lines across the area's top, below a top legend of
    // legendLines entries.
    void note(const std::string& words, int legendLines)
    {
        int y = area.y + 14 + 16 * legendLines + 8, baseline = 0;
        std::string line;
        std::istringstream in(words);
        for (std::string word; in >> word;) {
            const std::string longer = line.empty() ? word : line + " " + word;
            // Words are added until the next one would overflow the line. The check for an empty
            // line lets a single word wider than the area stand on a line of its own instead of
            // first printing a blank one.
            if (!line.empty() &&
                cv::getTextSize(longer, cv::FONT_HERSHEY_PLAIN, 0.9, 1, &baseline).width > area.width - 20) {
                text(line, cv::Point(area.x + 10, y));
                y += 16;
                line = word;
            } else {
                line = longer;
            }
        }
        text(line, cv::Point(area.x + 10, y));
    }

    // The frame is drawn last so that curves and shading cannot cover it. The returned cv::Mat
    // shares its pixels with this object and keeps them alive after it is gone.
    cv::Mat finish()
    {
        cv::rectangle(image, area, kBlack);
        return image;
    }

private:
    void text(const std::string& t, cv::Point p, double scale = 0.9)
    {
        cv::putText(image, t, p, cv::FONT_HERSHEY_PLAIN, scale, kBlack, 1, cv::LINE_AA);
    }

    cv::Mat image;
    cv::Rect area;
    double x0, x1, y0, y1;
};

// A round step (1, 2 or 5 times a power of ten, at least 1) giving about 8 ticks.
double tickStep(double range)
{
    // The range must be positive for the logarithm. A range of 100 gives raw 12.5 and power 10, so
    // 1 x 10 is too small and the step is 20; a range of 700 gives raw 87.5, which even 5 x 10
    // misses, so it becomes 100. The floor of 1 keeps ticks on whole frames for short curves.
    const double raw = range / 8, power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw) return std::max(1.0, m * power);
    return std::max(1.0, 10 * power);
}

// The exact size is what allows plotSuccess to index each threshold. plotPrecision relies on the
// same test, so the precision values have to be filled whenever the success values are.
bool hasOnePass(const TrackerCurves& t) { return t.summary.onePass.success.size() == size_t(kSuccessSteps); }
bool hasReset(const TrackerCurves& t) { return t.summary.resetSequences > 0; }

// The folder must exist already. imwrite can fail by returning false or by throwing, and both end
// up as text so that the caller can go on with the next picture.
std::string writePng(const std::string& folder, const char* name, const cv::Mat& image)
{
    const std::string path = (fs::path(folder) / name).string();
    try {
        if (!cv::imwrite(path, image)) return "cannot write " + path;
    } catch (const cv::Exception& e) {
        return "cannot write " + path + ": " + e.what();
    }
    return "";
}

}  // namespace

cv::Mat plotSuccess(const std::vector<TrackerCurves>& trackers, cv::Size size)
{
    Axes axes(size, 0, 1, 0, 1);
    axes.grid(0.1, 0.1, 1, 1);
    axes.labels("Success plot (no reset)", "overlap threshold", "share of frames");
    std::vector<std::pair<std::string, cv::Scalar>> legend;
    for (size_t i = 0; i < trackers.size(); ++i) {
        if (!hasOnePass(trackers[i])) continue;
        const OnePassMeasures& m = trackers[i].summary.onePass;
        std::vector<cv::Point2d> points;
        for (int k = 0; k < kSuccessSteps; ++k) points.emplace_back(successThreshold(k), m.success[k]);
        axes.curve(points, colourOf(i));
        legend.push_back({trackers[i].label + " [AUC " + number(m.auc, 3) + "]", colourOf(i)});
    }
    axes.legend(legend);
    return axes.finish();
}

cv::Mat plotPrecision(const std::vector<TrackerCurves>& trackers, cv::Size size)
{
    // The index into the precision values is itself the threshold in pixels, so the axis ends at
    // the last index, one less than the number of steps.
    Axes axes(size, 0, kPrecisionSteps - 1, 0, 1);
    axes.grid(5, 0.1, 0, 1);
    axes.labels("Precision plot (no reset)", "centre error threshold (pixels)", "share of frames");
    std::vector<std::pair<std::string, cv::Scalar>> legend;
    for (size_t i = 0; i < trackers.size(); ++i) {
        if (!hasOnePass(trackers[i])) continue;
        const OnePassMeasures& m = trackers[i].summary.onePass;
        std::vector<cv::Point2d> points;
        for (int d = 0; d < kPrecisionSteps; ++d) points.emplace_back(d, m.precision[d]);
        axes.curve(points, colourOf(i));
        legend.push_back({trackers[i].label + " [P@20 " + number(m.precision20, 3) + "]", colourOf(i)});
    }
    axes.legend(legend, true);
    return axes.finish();
}

cv::Mat plotEao(const std::vector<TrackerCurves>& trackers, cv::Size size)
{
    // The axis must fit the longest curve of the trackers; starting at 1 keeps the subtraction
    // below from wrapping when no tracker has a curve.
    size_t longest = 1;
    for (const TrackerCurves& t : trackers) longest = std::max(longest, t.summary.eaoCurve.size());
    // The first tracker with reset figures supplies the interval and the note for the whole
    // picture, even if it is not first in the list.
    const TrackerCurves* first = nullptr;
    for (const TrackerCurves& t : trackers)
        if (hasReset(t) && !first) first = &t;
    // Stretches the axis so that the interval is shown whole when it runs past the curves: 300
    // curve values and an upper end of 356 give an axis from 0 to 356.
    if (first) longest = std::max<size_t>(longest, size_t(first->summary.eaoRange.high) + 1);
    // Axes rejects an empty range, so a curve of at most one value still gets an axis of length 1.
    const double xMax = double(longest - 1 > 0 ? longest - 1 : 1);
    Axes axes(size, 0, xMax, 0, 1);
    std::string title = "Expected average overlap (reset)";
    if (first) {
        const EaoInterval& r = first->summary.eaoRange;
        axes.shade(r.low, r.high);
        title = "EAO curve (reset), interval [" + std::to_string(r.low) + ", " +
                std::to_string(r.high) + "] shaded";
    }
    axes.grid(tickStep(xMax), 0.1, 0, 1);
    axes.labels(title, "frames after an initialisation", "expected average overlap");
    std::vector<std::pair<std::string, cv::Scalar>> legend;
    for (size_t i = 0; i < trackers.size(); ++i) {
        if (!hasReset(trackers[i])) continue;
        const std::vector<double>& c = trackers[i].summary.eaoCurve;
        std::vector<cv::Point2d> points;
        // Drawing starts at index 1; the value at index 0 is left out.
        for (size_t j = 1; j < c.size(); ++j) points.emplace_back(double(j), c[j]);
        axes.curve(points, colourOf(i));
        const double eao = trackers[i].summary.eao;
        legend.push_back({trackers[i].label + " [EAO " + (std::isnan(eao) ? "n/a" : number(eao, 3)) + "]",
                          colourOf(i)});
    }
    axes.legend(legend, true);
    // Why the score is missing, or that the interval runs past the curve.
    if (first && !first->summary.eaoNote.empty())
        axes.note("EAO " + first->summary.eaoNote, int(legend.size()));
    return axes.finish();
}

cv::Mat plotAccuracyRobustness(const std::vector<TrackerCurves>& trackers, cv::Size size)
{
    Axes axes(size, 0, 1, 0, 1);
    axes.grid(0.1, 0.1, 1, 1);
    axes.labels("Accuracy-robustness (reset)", "robustness: exp(-30 failures / frames)", "accuracy");
    std::vector<std::pair<std::string, cv::Scalar>> legend;
    for (size_t i = 0; i < trackers.size(); ++i) {
        if (!hasReset(trackers[i])) continue;
        const RunSummary& s = trackers[i].summary;
        // The marker is dropped when either figure is not finite, while the legend entry below is
        // added regardless, so the tracker is still named.
        axes.marker(s.reliability, s.accuracy, colourOf(i));
        legend.push_back({trackers[i].label + " [A " + number(s.accuracy, 3) + ", R " +
                              number(s.reliability, 3) + "]",
                          colourOf(i)});
    }
    axes.legend(legend);
    return axes.finish();
}

// An existing folder is no error. Failing to create it ends the call at once, whereas a picture
// that cannot be written only adds its message, joined with "; ", and the others are still tried.
std::string writeSummaryPlots(const std::string& folder, const std::vector<TrackerCurves>& trackers)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder + ": " + ec.message();
    std::string problems;
    auto add = [&](const std::string& p) {
        if (!p.empty()) problems += (problems.empty() ? "" : "; ") + p;
    };
    if (std::any_of(trackers.begin(), trackers.end(), hasOnePass)) {
        add(writePng(folder, "success.png", plotSuccess(trackers)));
        add(writePng(folder, "precision.png", plotPrecision(trackers)));
    }
    if (std::any_of(trackers.begin(), trackers.end(), hasReset)) {
        add(writePng(folder, "eao.png", plotEao(trackers)));
        add(writePng(folder, "ar.png", plotAccuracyRobustness(trackers)));
    }
    return problems;
}
