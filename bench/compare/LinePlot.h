#pragma once
// A line chart of several named series on common axes, drawn with plain
// OpenCV drawing: the comparison's overlap-over-time and success plots.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

struct PlotSeries {
    std::string label;               // legend text
    cv::Scalar colour;               // BGR
    int thickness = 1;
    int layer = 0;                   // drawn in increasing layer, so higher ones lie on top
    std::vector<cv::Point2d> points; // in data units; a NaN y breaks the line
};

struct PlotAxes {
    std::string title, xLabel, yLabel;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;  // xMin < xMax, yMin < yMax
    std::vector<double> yMarks;      // dashed horizontal lines, e.g. a success threshold
    cv::Size size{960, 420};         // whole image, legend included
};

// The legend lists the series in their order.
cv::Mat drawLinePlot(const PlotAxes& axes, const std::vector<PlotSeries>& series);

// A step of 1, 2 or 5 times a power of ten giving about `count` ticks over span.
double niceTickStep(double span, int count);
