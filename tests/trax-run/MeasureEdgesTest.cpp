// Edge cases of the measures, as a run computes them and as a report of its
// stored files computes them again: answers without area, ground truth that
// starts after frame 1, EAO intervals the curve does not reach or only partly,
// and frames that do not decode.

#include <cmath>
#include <limits>

#include "Fixtures.h"
#include "OnePassMeasures.h"
#include "ResultFiles.h"
#include "RunArgs.h"
#include "RunSummary.h"
#include "SummaryPlots.h"

namespace fs = std::filesystem;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool sameOrBothNaN(double a, double b, double tolerance)
{
    return (std::isnan(a) && std::isnan(b)) || std::abs(a - b) <= tolerance;
}

}  // namespace

TEST(OnePassMeasures, AnswersWithoutAreaCountByTheirCentreThroughTheResultFile)
{
    TempFolder tmp;
    const cv::Rect2d truth(40, 40, 20, 20);  // centre (50, 50)
    const struct {
        cv::Rect2d answer;
        double error;
        const char* what;
    } cases[] = {
        {{50, 50, 0, 0}, 0, "a point at the centre"},
        {{53, 54, 0, 0}, 5, "a point 5 px away"},
        {{52, 52, -4, -4}, 0, "negative size: centre (50, 50)"},
        {{40, 40, 20, 0}, 10, "no height: centre (50, 40)"},
        {{60.5, 50, 0, 0}, 10.5, "a fractional point"},
        {{80, 50, 0, 0}, 30, "a point 30 px away"},
        {{0, 0, 0, 0}, std::hypot(50, 50), "all zeros is a point too"},
        {noBox(), kNaN, "no answer: a miss"},
    };
    std::vector<FrameRecord> frames(1);
    frames[0].code = FrameCode::Initialised;
    for (const auto& c : cases) {
        FrameRecord f;
        f.code = FrameCode::Tracked;
        f.box = c.answer;
        f.overlap = overlap(truth, c.answer);
        frames.push_back(f);
    }
    ASSERT_EQ(writeResultFiles(tmp / "out", "seq", frames), "");
    Annotation present;
    present.present = true;
    present.box = truth;
    const std::vector<Annotation> truths(frames.size(), present);
    std::vector<FrameRecord> back;
    ASSERT_EQ(readResultFile(tmp / "out/seq_001.txt", truths, back), "");

    std::vector<double> overlaps, errors;
    onePassInputs(back, truths, overlaps, errors);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(sameOrBothNaN(errors[i + 1], cases[i].error, 1e-9)) << cases[i].what << ": " << errors[i + 1];
        EXPECT_EQ(overlaps[i + 1], 0.0) << cases[i].what;  // no area, no overlap
    }
    // The precision curve by its definition: the initialisation frame and
    // every answer within d pixels, over all frames.
    const OnePassMeasures m = onePassMeasures(overlaps, errors);
    for (int d = 0; d < kPrecisionSteps; ++d) {
        double within = 1;
        for (const auto& c : cases) within += c.error <= d ? 1 : 0;
        EXPECT_NEAR(m.precision[size_t(d)], within / double(frames.size()), 1e-12) << "d " << d;
    }
    EXPECT_NEAR(m.precision20, 6.0 / 9, 1e-12);
    EXPECT_NEAR(m.success[0], 1.0 / 9, 1e-12);  // only the initialisation overlaps
}

// A tracker answering a point at the object's first centre, on a moving
// object: the run and a report of its files give the definition's precision.
TEST(OnePassMeasures, PointAnswersScoreTheSameInTheRunAndInItsReport)
{
    TempFolder tmp;
    const std::vector<Box> boxes = movingBoxes(20);
    writeSequence(tmp / "seq", boxes);
    const Outcome run = runTraxRun(tmp, "--no-progress -e noreset -o " + (tmp / "out") + " --json " +
                                            (tmp / "run.json") + " " + (tmp / "seq") + " -- " + FAKE_TRACKER +
                                            " point");
    ASSERT_EQ(run.status, 0) << run.err;
    const Outcome report = runTraxRun(tmp, "report " + (tmp / "out") + " --json " + (tmp / "again.json"));
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(readFile(tmp / "again.json"), readFile(tmp / "run.json"));

    const cv::Point2d start(boxes[0]->x + boxes[0]->width / 2.0, boxes[0]->y + boxes[0]->height / 2.0);
    int within = 0;
    for (const Box& b : boxes) {
        const cv::Point2d centre(b->x + b->width / 2.0, b->y + b->height / 2.0);
        within += cv::norm(centre - start) <= kPrecisionPixels ? 1 : 0;
    }
    ASSERT_GT(within, 1);
    ASSERT_LT(within, 20);
    cv::FileStorage json = parseJson(readFile(tmp / "run.json"));
    EXPECT_NEAR(double(json["summary"]["precision_20px"]), within / 20.0, 1e-6);
    EXPECT_NEAR(double(json["summary"]["auc"]), 1.0 / 20 * 20 / 21, 1e-6);  // no area after frame 1
}
