/*
 * Runs SURF from input checks to final output: the image becomes a grey plane and its integral,
 * which the Hessian search and the description step both read. Detection fills the keypoint list
 * unless the caller supplies one. Description then sets angles, fills one descriptor row per
 * keypoint and flags failures through the size field, so compaction has to come last.
 */
#include "features/Surf.h"

#include "features/SurfDescriptor.h"
#include "features/SurfHessian.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

cv::Ptr<Surf> Surf::create(double hessianThreshold, int nOctaves, int nOctaveLayers,
                           bool extended, bool upright)
{
    return cv::makePtr<Surf>(hessianThreshold, nOctaves, nOctaveLayers, extended, upright);
}

Surf::Surf(double hessianThreshold_, int nOctaves_, int nOctaveLayers_, bool extended_,
           bool upright_)
    : hessianThreshold(hessianThreshold_), nOctaves(nOctaves_),
      nOctaveLayers(nOctaveLayers_), extended(extended_), upright(upright_)
{
}

void Surf::detectAndCompute(cv::InputArray image, cv::InputArray mask,
                            std::vector<cv::KeyPoint>& keypoints,
                            cv::OutputArray descriptors, bool useProvidedKeypoints)
{
    const cv::Mat img = image.getMat();
    const bool wantDescriptors = descriptors.needed();
    CV_Assert(!img.empty() && img.depth() == CV_8U &&
              (img.channels() == 1 || img.channels() == 3 || img.channels() == 4));
    CV_Assert(!useProvidedKeypoints || wantDescriptors);
    CV_Assert(mask.empty() || (mask.type() == CV_8UC1 && mask.size() == img.size()));
    CV_Assert(hessianThreshold >= 0 && nOctaves > 0 && nOctaveLayers > 0);

    cv::Mat gray = img;
    // The converted image has another type, so cvtColor gives gray its own buffer and the caller's
    // pixels stay untouched.
    if (img.channels() > 1)
        cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
    cv::Mat sum;
    cv::integral(gray, sum, CV_32S);

    if (!useProvidedKeypoints) {
        cv::Mat maskSum;
        const cv::Mat m = mask.getMat();
        // Clamping to 1 makes a box sum count mask pixels, so the search's 0.5 limit means half
        // the window: a 9x9 filter needs 41 of 81 set.
        if (!m.empty())
            cv::integral(cv::min(m, 1), maskSum, CV_32S);
        surf_detail::findHessianKeypoints(sum, maskSum, float(hessianThreshold), nOctaves,
                                          nOctaveLayers, keypoints);
        // Half coverage doesn't guarantee that the refined centre itself lies on a set mask pixel,
        // so that pixel is tested separately.
        if (!m.empty())
            keypoints.erase(std::remove_if(keypoints.begin(), keypoints.end(),
                                           [&](const cv::KeyPoint& kp) {
                                               const int x = cvRound(kp.pt.x);
                                               const int y = cvRound(kp.pt.y);
                                               return x < 0 || y < 0 || x >= m.cols ||
                                                      y >= m.rows || m.at<uchar>(y, x) == 0;
                                           }),
                            keypoints.end());
    }
    if (keypoints.empty())
        return; // the descriptor output is left as the caller passed it

    const int n = int(keypoints.size());
    cv::Mat desc;
    if (wantDescriptors) {
        // describeKeypoints picks the extended layout from the column count, 128 or 64.
        descriptors.create(n, descriptorSize(), CV_32F);
        desc = descriptors.getMat();
    }
    surf_detail::describeKeypoints(gray, sum, keypoints, wantDescriptors ? &desc : nullptr,
                                   upright);

    // Drop what could not be described, keeping the order and the pairing.
    int kept = 0;
    // With four keypoints and number 1 rejected, 2 moves to 1 and 3 to 2; kept never exceeds i, so
    // no unread row is overwritten.
    for (int i = 0; i < n; ++i) {
        if (!(keypoints[i].size > 0))
            continue;
        if (kept != i) {
            keypoints[kept] = keypoints[i];
            if (wantDescriptors)
                desc.row(i).copyTo(desc.row(kept));
        }
        ++kept;
    }
    keypoints.resize(kept);
    if (wantDescriptors && kept < n) {
        // desc shares the output's buffer, so the surviving rows are cloned before the release.
        const cv::Mat survivors = desc.rowRange(0, kept).clone();
        descriptors.release();
        survivors.copyTo(descriptors);
    }
}
