/*
 * Turns the frame records of an experiment into pictures: a chart of overlap against frame number,
 * and copies of the sequence's images with the boxes and a caption drawn on. The two drawing
 * functions work on images in memory; the two write functions create the folders, call them and
 * save the result, and hand a problem back as text. Both pictures are painted back to front, so
 * the order of the drawing steps decides what stays visible. A NaN overlap marks a frame that is
 * not scored, in the chart and in the caption alike.
 */
#include "Plot.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Overlap.h"

namespace fs = std::filesystem;

namespace {

// Colours are in OpenCV's channel order, blue, green, red: kRed has its 230 in the last place.
const cv::Scalar kWhite(255, 255, 255), kBlack(0, 0, 0), kGrey(200, 200, 200);
const cv::Scalar kGreen(0, 170, 0), kRed(0, 0, 230), kBlue(220, 90, 0), kYellow(0, 220, 255);
const cv::Scalar kSkipShade(215, 215, 255), kCurve(40, 40, 40);

cv::Point toPixel(const cv::Point2d& p)
{
    return cv::Point(cvRound(p.x), cvRound(p.y));
}

// Leaves the image as it is for a box without area, so callers may pass noBox() or a box with
// non-finite coordinates, which could not be rounded to pixels.
void drawBox(cv::Mat& image, const cv::Rect2d& box, const cv::Scalar& colour, int thickness)
{
    if (!hasArea(box)) return;
    cv::rectangle(image, toPixel(box.tl()), toPixel(box.br()), colour, thickness, cv::LINE_AA);
}

const char* codeText(FrameCode code)
{
    switch (code) {
    case FrameCode::Initialised: return "initialised";
    case FrameCode::Failed: return "FAILURE";
    case FrameCode::Skipped: return "skipped";
    case FrameCode::Tracked: return "tracked";
    default: return "not reached";
    }
}

}  // namespace

cv::Mat plotOverlaps(const std::vector<FrameRecord>& frames, const std::string& title,
                     double successThreshold, cv::Size size)
{
    // Leaves at least 135 x 60 pixels for the plot area once the margins are taken off. A smaller
    // size throws cv::Exception.
    CV_Assert(size.width >= 200 && size.height >= 120);
    cv::Mat plot(size, CV_8UC3, kWhite);
    const int left = 50, right = 15, top = 30, bottom = 30;
    const cv::Rect area(left, top, size.width - left - right, size.height - top - bottom);
    // At least 1, so that xOf has no division by zero when there are no frames.
    const int n = std::max<int>(1, int(frames.size()));
    // Left edge of a 0-based frame's column; frame n gives the right border. With the default 900
    // pixels and 100 frames the area is 835 wide from x = 50, so frame 0 starts at 50, frame 1 at
    // 58 and frame 100 is 885.
    auto xOf = [&](double frame) { return area.x + int(std::lround(frame * area.width / n)); };
    // Image rows grow downwards, so the value is subtracted from the bottom edge: at the default
    // height of 300, overlap 0 is row 270, 0.5 is row 150 and 1 is row 30.
    auto yOf = [&](double value) {
        return area.y + area.height - int(std::lround(value * area.height));
    };

    // Backgrounds first: frames without ground truth and skipped frames.
    for (int i = 0; i < int(frames.size()); ++i) {
        const FrameRecord& f = frames[i];
        cv::Scalar shade;
        if (f.code == FrameCode::Skipped) shade = kSkipShade;
        else if (f.code == FrameCode::Tracked && std::isnan(f.overlap)) shade = kGrey;
        else continue;
        // cv::rectangle fills both corners, hence the - 1 to stop short of the next frame's
        // column. With more frames than pixels two edges can coincide; the max then still shades
        // one column.
        cv::rectangle(plot, cv::Point(xOf(i), area.y), cv::Point(std::max(xOf(i + 1), xOf(i) + 1) - 1,
                      area.y + area.height), shade, cv::FILLED);
    }
    // Five grid lines, 0.00 to 1.00, drawn over the shading and under the curve.
    for (double v = 0; v <= 1.0001; v += 0.25) {
        cv::line(plot, cv::Point(area.x, yOf(v)), cv::Point(area.x + area.width, yOf(v)),
                 cv::Scalar(235, 235, 235));
        char label[16];
        std::snprintf(label, sizeof label, "%.2f", v);
        cv::putText(plot, label, cv::Point(5, yOf(v) + 4), cv::FONT_HERSHEY_PLAIN, 0.9, kBlack);
    }
    for (int x = area.x; x < area.x + area.width; x += 10)  // dashed success threshold
        cv::line(plot, cv::Point(x, yOf(successThreshold)),
                 cv::Point(std::min(x + 5, area.x + area.width), yOf(successThreshold)), kGreen);

    // The curve, broken wherever a frame is not scored.
    cv::Point previous(-1, -1);
    for (int i = 0; i < int(frames.size()); ++i) {
        const FrameRecord& f = frames[i];
        // Middle of the frame's column, so marks and curve points sit centred on the shading.
        const int xMid = (xOf(i) + xOf(i + 1)) / 2;
        if (f.code == FrameCode::Initialised) {
            cv::line(plot, cv::Point(xMid, area.y + area.height), cv::Point(xMid, area.y + area.height - 12),
                     kBlue, 2);
        } else if (f.code == FrameCode::Failed) {
            cv::line(plot, cv::Point(xMid, area.y), cv::Point(xMid, area.y + area.height), kRed, 1);
        }
        if (std::isnan(f.overlap)) {
            // A negative x means there is no point to join to, so the next scored frame starts a
            // new piece of curve.
            previous = cv::Point(-1, -1);
            continue;
        }
        const cv::Point p(xMid, yOf(f.overlap));
        // The first point of a piece is drawn as a dot; without it a single scored frame between
        // two gaps would not show.
        if (previous.x >= 0) cv::line(plot, previous, p, kCurve, 1, cv::LINE_AA);
        else cv::circle(plot, p, 1, kCurve, cv::FILLED);
        // The curve runs up to a failed frame's own overlap and breaks after it, so no line joins
        // a failure to what follows.
        previous = f.code == FrameCode::Failed ? cv::Point(-1, -1) : p;
    }
    cv::rectangle(plot, area, kBlack);

    char axis[64];
    std::snprintf(axis, sizeof axis, "frame 1 .. %d", int(frames.size()));
    cv::putText(plot, axis, cv::Point(area.x, size.height - 9), cv::FONT_HERSHEY_PLAIN, 1.0, kBlack);
    cv::putText(plot, title, cv::Point(area.x, 20), cv::FONT_HERSHEY_PLAIN, 1.1, kBlack);
    return plot;
}

void drawFrame(cv::Mat& image, int frameNumber, const Annotation& truth, const FrameRecord& frame)
{
    // Grows with the shorter side: 1 pixel for 640 x 480, 3 for 1920 x 1080.
    const int thickness = std::max(1, std::min(image.cols, image.rows) / 300);
    if (truth.present) {
        if (truth.polygon.size() >= 3) {
            std::vector<cv::Point> corners;
            for (const cv::Point2d& p : truth.polygon) corners.push_back(toPixel(p));
            cv::polylines(image, corners, true, kGreen, thickness, cv::LINE_AA);
        }
        drawBox(image, truth.box, kGreen, 1);
    }
    // For the other codes no tracker box is drawn. This one comes after the ground truth and is a
    // pixel thicker, so it stays visible where the two coincide.
    if (frame.code == FrameCode::Tracked || frame.code == FrameCode::Failed)
        drawBox(image, frame.box, frame.code == FrameCode::Failed ? kRed : kYellow, thickness + 1);

    char caption[128];
    if (!std::isnan(frame.overlap))
        std::snprintf(caption, sizeof caption, "#%d %s  overlap %.3f", frameNumber,
                      codeText(frame.code), frame.overlap);
    else
        std::snprintf(caption, sizeof caption, "#%d %s%s", frameNumber, codeText(frame.code),
                      truth.present ? "" : "  (no ground truth)");
    // Text size follows the image width but stays readable on small images: 1600 pixels give 2.0,
    // and 320 give the floor of 0.4.
    const double scale = std::max(0.4, image.cols / 800.0);
    int baseline = 0;
    const cv::Size textSize = cv::getTextSize(caption, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline);
    cv::rectangle(image, cv::Rect(0, 0, textSize.width + 8, textSize.height + baseline + 8), kBlack,
                  cv::FILLED);
    // The origin is the left end of the text's baseline, so the text height plus a margin of 4 is
    // its row; the box behind it also has room for the descenders, which baseline measures.
    cv::putText(image, caption, cv::Point(4, textSize.height + 4), cv::FONT_HERSHEY_SIMPLEX, scale,
                kWhite, 1, cv::LINE_AA);
}

std::string writeOverlapPlot(const std::string& folder, const std::vector<FrameRecord>& frames,
                             const std::string& title, double successThreshold)
{
    std::error_code ec;
    // The error code is not looked at here: a folder that could not be made shows up when the
    // image is written.
    fs::create_directories(folder, ec);
    const std::string path = (fs::path(folder) / "overlap.png").string();
    // Also catches the exceptions of plotOverlaps, so drawing and encoding problems both come back
    // as text.
    try {
        if (!cv::imwrite(path, plotOverlaps(frames, title, successThreshold)))
            return "cannot write " + path;
    } catch (const cv::Exception& e) {
        return "cannot write " + path + ": " + e.what();
    }
    return "";
}

std::string writeAnnotatedFrames(const std::string& folder, const Sequence& sequence,
                                 const std::vector<FrameRecord>& frames)
{
    const fs::path dir = fs::path(folder) / "frames";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return "cannot create " + dir.string() + ": " + ec.message();
    // Frame i uses the image, the truth and the record of the same index, so sequence.truth must
    // reach as far as the frames drawn. The first problem ends the loop and leaves the pictures
    // written so far in place.
    for (size_t i = 0; i < frames.size() && i < sequence.frames.size(); ++i) {
        if (frames[i].code == FrameCode::NotReached) break;
        // IMREAD_COLOR gives three channels even for a grey image, so the coloured boxes show.
        cv::Mat image = cv::imread(sequence.frames[i], cv::IMREAD_COLOR);
        if (image.empty()) return "cannot read " + sequence.frames[i];
        drawFrame(image, int(i) + 1, sequence.truth[i], frames[i]);
        char name[32];
        // Eight digits with leading zeros make the names sort in frame order: index 11 becomes
        // 00000012.jpg.
        std::snprintf(name, sizeof name, "%08d.jpg", int(i) + 1);
        const std::string path = (dir / name).string();
        try {
            if (!cv::imwrite(path, image)) return "cannot write " + path;
        } catch (const cv::Exception& e) {
            return "cannot write " + path + ": " + e.what();
        }
    }
    return "";
}
