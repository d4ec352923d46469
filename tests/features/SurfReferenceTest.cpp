// Our SURF against keypoints and descriptors stored in the shared data folder
// (computed by the reference SURF on the same 8-bit grey images).
#include "KeypointComparison.h"
#include "features/Surf.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <string>

namespace {

const std::string kReferenceDir = std::string(SHARED_DATA_DIR) + "/surf-reference";

class SurfReference : public ::testing::TestWithParam<const char*> {};

TEST_P(SurfReference, MatchesStoredOutput)
{
    const std::string file = kReferenceDir + "/" + GetParam();
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no reference data at " << file;

    cv::FileStorage fs(file, cv::FileStorage::READ);
    ASSERT_TRUE(fs.isOpened()) << file;
    const std::string imageName = fs["image"], maskName = fs["mask"];
    const cv::Mat image = cv::imread(kReferenceDir + "/" + imageName, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(image.type(), CV_8UC1) << imageName;
    cv::Mat mask;
    if (!maskName.empty()) {
        mask = cv::imread(kReferenceDir + "/" + maskName, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(mask.type(), CV_8UC1) << maskName;
    }
    std::vector<cv::KeyPoint> refKeypoints;
    cv::Mat refDescriptors;
    cv::read(fs["keypoints"], refKeypoints);
    fs["descriptors"] >> refDescriptors;
    ASSERT_EQ(int(refKeypoints.size()), int(fs["count"]));
    ASSERT_EQ(refDescriptors.rows, int(refKeypoints.size()));

    cv::Ptr<Surf> surf = Surf::create(double(fs["hessianThreshold"]), int(fs["nOctaves"]),
                                      int(fs["nOctaveLayers"]), int(fs["extended"]) != 0,
                                      int(fs["upright"]) != 0);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    surf->detectAndCompute(image, mask, keypoints, descriptors);
    ASSERT_EQ(descriptors.rows, int(keypoints.size()));
    ASSERT_EQ(descriptors.cols, refDescriptors.cols);

    const KeypointComparison c =
        compareKeypoints(refKeypoints, refDescriptors, keypoints, descriptors);
    std::cout << "[ compare  ] " << GetParam() << ": " << c << std::endl;
    // What the tracker needs: nearly every keypoint found at the same place
    // (0.5 px, a tenth of the smallest descriptor cell), scale (1 %) and
    // direction (2 degrees, well inside one 5-degree orientation step), and a
    // descriptor within 0.05 (a third of the 0.15 distance under which the
    // tracker calls two SURF descriptors the same).
    EXPECT_GE(c.foundShare(), 0.98);
    EXPECT_LE(c.extraShare(), 0.02);
    EXPECT_LT(c.medianDescriptor, 0.05);
    // Every value follows a fixed operation order, so nearly all pairs must
    // agree to float rounding (1e-4 px, same size and Laplacian sign, 0.01
    // degree, 1e-5 relative response, descriptor L2 1e-3). The 5 % slack allows
    // for processors whose vectorised arctangent differs in the last bit; a
    // real fault (a filter weight, the interpolation, a sector bound) moves far
    // more points than that.
    EXPECT_GE(c.roundingLevel, 0.95 * c.reference);
    // The order is the documented total order, so pairs sit at the same index.
    int sameIndex = 0;
    for (size_t i = 0; i < std::min(keypoints.size(), refKeypoints.size()); ++i)
        sameIndex += cv::norm(keypoints[i].pt - refKeypoints[i].pt) < 1e-3;
    EXPECT_GE(sameIndex, 0.95 * c.reference);
}

INSTANTIATE_TEST_SUITE_P(ReferenceData, SurfReference,
                         ::testing::Values("coke_f1.design.yml.gz", "coke_f1.defaults.yml.gz",
                                           "coke_f1.mask.yml.gz",
                                           "ball1_f1_crop200.design.yml.gz",
                                           "crossing_f1.design.yml.gz",
                                           "tld_david_f100.design.yml.gz"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find(".yml"));
                             for (char& ch : name)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return name;
                         });

} // namespace
