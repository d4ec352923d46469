/*
 * Turns the per-frame records of one experiment into a figure of overlap over time and into
 * annotated copies of the sequence's images. overlapFigure walks the records once and fills a
 * Figure, which writeOverlapData hands to writeFigureData as data. writeAnnotatedFrames loads the
 * images one by one, has drawFrame paint on them in memory and saves the result as JPEG. Both
 * paths number frames from 1 although the vectors count from 0, and both writers report a problem
 * as text.
 */
#include "eval/figures/Plot.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "eval/regions/Overlap.h"

namespace fs = std::filesystem;

namespace {

// OpenCV orders the channels blue, green, red, so kRed has its large value last.
const cv::Scalar kWhite(255, 255, 255), kBlack(0, 0, 0);
const cv::Scalar kGreen(0, 170, 0), kRed(0, 0, 230), kYellow(0, 220, 255);

cv::Point toPixel(const cv::Point2d& p)
{
    return cv::Point(cvRound(p.x), cvRound(p.y));
}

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

Figure overlapFigure(const std::vector<FrameRecord>& frames, const std::string& title, double successThreshold)
{
    Figure f;
    f.name = "overlap";
    f.title = title;
    f.xLabel = "frame";
    f.yLabel = "overlap";
    // A frame is centred on its number and reaches half a frame to either side: 3 frames give an
    // axis from 0.5 to 3.5. An empty run still gets the width of one frame.
    f.xMin = 0.5;
    f.xMax = std::max<double>(1, double(frames.size())) + 0.5;
    f.wide = true;
    FigureSeries curve;
    curve.label = "overlap";
    FigureMarks failures{{}, "failure", "tab:red", false}, starts{{}, "initialisation", "tab:green", true};
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameRecord& r = frames[i];
        const double x = double(i + 1);
        curve.x.push_back(x);
        curve.y.push_back(r.overlap);
        if (r.code == FrameCode::Failed) failures.x.push_back(x);
        if (r.code == FrameCode::Initialised) starts.x.push_back(x);
        // The first letter of these texts picks the band's colour below, so a reworded text can
        // change the colour.
        const char* shade = r.code == FrameCode::Skipped                      ? "skipped after a failure"
                            : r.code == FrameCode::Tracked && std::isnan(r.overlap) ? "no ground truth"
                                                                                    : nullptr;
        if (!shade) continue;
        // Frames come in order, so comparing with the last band is enough to extend a run: skipped
        // frames 4, 5 and 6 become one band from 3.5 to 6.5. Comparing doubles with == works
        // because halves of whole numbers are exact.
        if (!f.bands.empty() && f.bands.back().label == shade && f.bands.back().to == x - 0.5)
            f.bands.back().to = x + 0.5;
        else
            f.bands.push_back({x - 0.5, x + 0.5, shade, *shade == 's' ? "tab:red" : "0.6"});
    }
    f.series.push_back(curve);
    for (const FigureMarks& m : {failures, starts})
        if (!m.x.empty()) f.marks.push_back(m);
    f.levels.push_back({successThreshold, "success threshold"});
    return f;
}

void drawFrame(cv::Mat& image, int frameNumber, const Annotation& truth, const FrameRecord& frame)
{
    // Follows the shorter side: a 1280x720 image gives 720 / 300 = 2, and the tracker's box is one
    // pixel thicker.
    const int thickness = std::max(1, std::min(image.cols, image.rows) / 300);
    if (truth.present) {
        if (truth.polygon.size() >= 3) {
            std::vector<cv::Point> corners;
            for (const cv::Point2d& p : truth.polygon) corners.push_back(toPixel(p));
            cv::polylines(image, corners, true, kGreen, thickness, cv::LINE_AA);
        }
        drawBox(image, truth.box, kGreen, 1);
    }
    // Drawn after the ground truth so that the tracker's box stays on top where they overlap.
    // Other codes get a caption without a box.
    if (frame.code == FrameCode::Tracked || frame.code == FrameCode::Failed)
        drawBox(image, frame.box, frame.code == FrameCode::Failed ? kRed : kYellow, thickness + 1);

    char caption[128];
    if (!std::isnan(frame.overlap))
        std::snprintf(caption, sizeof caption, "#%d %s  overlap %.3f", frameNumber,
                      codeText(frame.code), frame.overlap);
    else
        std::snprintf(caption, sizeof caption, "#%d %s%s", frameNumber, codeText(frame.code),
                      truth.present ? "" : "  (no ground truth)");
    // Text grows with the width: 1600 pixels give scale 2, and below 320 the floor of 0.4 keeps it
    // legible.
    const double scale = std::max(0.4, image.cols / 800.0);
    int baseline = 0;
    const cv::Size textSize = cv::getTextSize(caption, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline);
    // putText places the text by its baseline, so the black background needs the extra baseline
    // height for letters that reach below it.
    cv::rectangle(image, cv::Rect(0, 0, textSize.width + 8, textSize.height + baseline + 8), kBlack,
                  cv::FILLED);
    cv::putText(image, caption, cv::Point(4, textSize.height + 4), cv::FONT_HERSHEY_SIMPLEX, scale,
                kWhite, 1, cv::LINE_AA);
}

std::string writeOverlapData(const std::string& folder, const std::vector<FrameRecord>& frames,
                             const std::string& title, double successThreshold)
{
    std::string path;
    return writeFigureData(folder, overlapFigure(frames, title, successThreshold), path);
}

std::string writeAnnotatedFrames(const std::string& folder, const Sequence& sequence,
                                 const std::vector<FrameRecord>& frames)
{
    const fs::path dir = fs::path(folder) / "frames";
    // With an error code the call does not throw on a failed creation, and a folder that already
    // exists is no error.
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return "cannot create " + dir.string() + ": " + ec.message();
    for (size_t i = 0; i < frames.size() && i < sequence.frames.size(); ++i) {
        if (frames[i].code == FrameCode::NotReached) break;
        // Forces three channels, so the coloured boxes also show on grey images.
        cv::Mat image = cv::imread(sequence.frames[i], cv::IMREAD_COLOR);
        if (image.empty()) return "cannot read " + sequence.frames[i];
        drawFrame(image, int(i) + 1, sequence.truth[i], frames[i]);
        char name[32];
        std::snprintf(name, sizeof name, "%08d.jpg", int(i) + 1);
        const std::string path = (dir / name).string();
        // A failed write can come back as false or as an exception; both end as returned text.
        // Images written before it stay in the folder.
        try {
            if (!cv::imwrite(path, image)) return "cannot write " + path;
        } catch (const cv::Exception& e) {
            return "cannot write " + path + ": " + e.what();
        }
    }
    return "";
}
