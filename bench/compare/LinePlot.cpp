/*
 * Draws a line chart into a new BGR image. drawLinePlot() first measures the legend, gives the
 * remaining width to the plot area, and maps data units to pixels with px and py. It then paints
 * from back to front: grid and tick labels, dashed marks, frame, series by layer, and last the
 * title, axis labels and legend. Tick spacing comes from niceTickStep(), and tickText() picks the
 * decimals to match it.
 */
#include "LinePlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

namespace {

const cv::Scalar kWhite(255, 255, 255), kBlack(0, 0, 0), kGrid(228, 228, 228), kMark(120, 120, 120);
const int kFont = cv::FONT_HERSHEY_SIMPLEX;
const double kFontScale = 0.42;

std::string tickText(double value, double step)
{
    // Just enough decimals to tell neighbouring ticks apart, three at most: a step of 0.2 gives
    // ceil(0.699) = 1 and 0.05 gives ceil(1.301) = 2. Subtracting 1e-9 keeps rounding noise at
    // exact powers of ten, such as 0.1, from adding a digit.
    const int decimals = step >= 1 ? 0 : std::min(3, int(std::ceil(-std::log10(step) - 1e-9)));
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

cv::Size textSize(const std::string& text)
{
    int baseline = 0;
    return cv::getTextSize(text, kFont, kFontScale, 1, &baseline);
}

void dashedLine(cv::Mat& image, cv::Point a, cv::Point b, const cv::Scalar& colour)
{
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Dashes of 5 pixels with gaps of 5, the last one cut at the end point: a length of 12 gives 0
    // to 5 and 10 to 12. A zero length skips the loop, and with it the division by length.
    for (double s = 0; s < length; s += 10) {
        const double e = std::min(length, s + 5);
        cv::line(image, a + cv::Point(cvRound((b.x - a.x) * s / length), cvRound((b.y - a.y) * s / length)),
                 a + cv::Point(cvRound((b.x - a.x) * e / length), cvRound((b.y - a.y) * e / length)), colour);
    }
}

}  // namespace

// Rounds span / count up to the next 1, 2 or 5 times a power of ten, so there are about count
// ticks or fewer. A span of 300 with count 10 gives raw 30 and power 10, hence 50; raw 70 passes
// all three and gives 100. The small factor keeps a raw value that rounding left just above a step
// from jumping to the next one.
double niceTickStep(double span, int count)
{
    CV_Assert(span > 0 && count > 0);
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power * 1.0000001) return m * power;
    return 10 * power;
}

cv::Mat drawLinePlot(const PlotAxes& axes, const std::vector<PlotSeries>& series)
{
    CV_Assert(axes.xMin < axes.xMax && axes.yMin < axes.yMax);
    CV_Assert(axes.size.width >= 320 && axes.size.height >= 160);
    cv::Mat image(axes.size, CV_8UC3, kWhite);

    int legendWidth = 0;
    // The widest label sets the right margin, plus 50 pixels for the line sample and spacing. Long
    // labels therefore narrow the plot, and the check on area fails once 50 pixels or fewer
    // remain.
    for (const PlotSeries& s : series) legendWidth = std::max(legendWidth, textSize(s.label).width);
    legendWidth = series.empty() ? 0 : legendWidth + 50;
    const int left = 52, right = 12 + legendWidth, top = 30, bottom = 42;
    const cv::Rect area(left, top, axes.size.width - left - right, axes.size.height - top - bottom);
    CV_Assert(area.width > 50 && area.height > 50);

    auto px = [&](double x) {
        return area.x + cvRound((x - axes.xMin) / (axes.xMax - axes.xMin) * area.width);
    };
    // Image rows grow downwards, so y is subtracted from the bottom edge: yMin lands on the bottom
    // of the area and yMax on its top.
    auto py = [&](double y) {
        return area.y + area.height - cvRound((y - axes.yMin) / (axes.yMax - axes.yMin) * area.height);
    };

    // Grid and tick labels.
    const double xStep = niceTickStep(axes.xMax - axes.xMin, 10);
    // Starts at the first multiple of the step not below xMin. Repeated addition gathers rounding
    // error, and the slack of a millionth of a step keeps the tick at xMax from being lost to it.
    for (double x = std::ceil(axes.xMin / xStep) * xStep; x <= axes.xMax + xStep * 1e-6; x += xStep) {
        cv::line(image, {px(x), area.y}, {px(x), area.y + area.height}, kGrid);
        const std::string t = tickText(x, xStep);
        cv::putText(image, t, {px(x) - textSize(t).width / 2, area.y + area.height + 16}, kFont,
                    kFontScale, kBlack, 1, cv::LINE_AA);
    }
    const double yStep = niceTickStep(axes.yMax - axes.yMin, 5);
    for (double y = std::ceil(axes.yMin / yStep) * yStep; y <= axes.yMax + yStep * 1e-6; y += yStep) {
        cv::line(image, {area.x, py(y)}, {area.x + area.width, py(y)}, kGrid);
        const std::string t = tickText(y, yStep);
        cv::putText(image, t, {area.x - 6 - textSize(t).width, py(y) + 5}, kFont, kFontScale, kBlack, 1,
                    cv::LINE_AA);
    }
    for (double y : axes.yMarks)
        if (y >= axes.yMin && y <= axes.yMax) dashedLine(image, {area.x, py(y)}, {area.x + area.width, py(y)}, kMark);
    cv::rectangle(image, area, kBlack);

    // Series, clipped to the plot area and broken at NaN values.
    cv::Mat inside = image(area);
    // inside is a view on the same pixels, and cv::line clips at its borders, so values beyond the
    // axes cannot run over the labels. Its origin is the area's corner, hence the shift.
    const cv::Point shift(-area.x, -area.y);
    std::vector<size_t> order(series.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices, not the series, because the legend below still needs the given order. Being
    // stable, the sort keeps that order within a layer too, so a later series covers an earlier
    // one.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return series[a].layer < series[b].layer; });
    for (size_t index : order) {
        const PlotSeries& s = series[index];
        bool previous = false;
        cv::Point last;
        for (const cv::Point2d& p : s.points) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                previous = false;
                continue;
            }
            const cv::Point here = cv::Point(px(p.x), py(p.y)) + shift;
            // The first point after a break is drawn as a line to itself, so a lone value between
            // two NaNs still shows as a dot.
            if (previous) cv::line(inside, last, here, s.colour, s.thickness, cv::LINE_8);
            else cv::line(inside, here, here, s.colour, s.thickness, cv::LINE_8);
            last = here;
            previous = true;
        }
    }

    // Labels and legend.
    cv::putText(image, axes.title, {area.x, 20}, kFont, 0.55, kBlack, 1, cv::LINE_AA);
    cv::putText(image, axes.xLabel, {area.x + area.width / 2 - textSize(axes.xLabel).width / 2,
                axes.size.height - 8}, kFont, kFontScale, kBlack, 1, cv::LINE_AA);
    cv::putText(image, axes.yLabel, {4, 20}, kFont, kFontScale, kBlack, 1, cv::LINE_AA);
    int y = area.y + 10;
    for (const PlotSeries& s : series) {
        const int x = area.x + area.width + 14;
        // At least 2 thick, so that the colour of a thin series can still be recognised in the
        // legend.
        cv::line(image, {x, y - 4}, {x + 24, y - 4}, s.colour, std::max(2, s.thickness), cv::LINE_AA);
        cv::putText(image, s.label, {x + 30, y}, kFont, kFontScale, kBlack, 1, cv::LINE_AA);
        y += 20;
    }
    return image;
}
