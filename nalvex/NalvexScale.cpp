// Scale estimation: follows an object that grows or shrinks by comparing
// distances between matched keypoints in the frame and in the training image.

#include <iostream>

#include "Helper/helper.h"
#include "host/Log.h"
#include "nalvex/Nalvex.h"
#include "ui/Display.h"

// Averages the distance ratios within each training image, applies that mean to the image's size,
// then averages the sizes over the images. The result is written to bucket.meanTrainSize, which is
// what frameLoop goes on to use; it ignores the returned ratio.
cv::Size2f Nalvex::calcScale(LHTBucket& bucket) {
    std::vector<cv::Size2f> sizes;
    for (const auto& entry : bucket.imagePoints) {
        const size_t index = entry.first;
        const std::vector<cv::Point2f>& train = entry.second.first;
        const std::vector<cv::Point2f>& query = entry.second.second;
        const cv::Mat& image = trainingPool[index].image;
        const size_t n = train.size();
        if (debugScale)
            Log::console() << std::endl
                      << "Parsing image: " << index << ", size: " << image.size()
                      << ", with: " << n << " matches";
        // A single point gives no distance to compare.
        if (n <= 1) continue;

        // Only consecutive votes of the same image form a pair.
        float sum = 0;
        int count = 0;
        // n points give n - 1 pairs, so 5 votes yield at most 4 ratios.
        for (size_t j = 0; j + 1 < n; ++j) {
            const float dT = euclideanDist(train[j], train[j + 1]);
            const float dQ = euclideanDist(query[j], query[j + 1]);
            // Over very short distances a small shift of a keypoint changes the ratio a lot. This
            // also keeps dT from being zero in the division.
            if (dT < 4.0f || dQ < 4.0f) continue;
            const float r = dQ / dT;
            // Ratios outside 0.4 to 1.4 are treated as mismatches. Distances of 20 in training and
            // 24 in the frame give 1.2 and count; 20 and 30 give 1.5 and do not.
            if (r < 0.4f || r > 1.4f) continue;
            sum += r;
            count += 1;
            if (debugScale) {
                cv::Mat trainView = image.clone(), queryView = frame.clone();
                drawCircle(trainView, train[j], cv::Scalar(0, 255, 0));
                drawCircle(trainView, train[j + 1], cv::Scalar(0, 255, 0));
                drawCircle(queryView, query[j], cv::Scalar(0, 255, 0));
                drawCircle(queryView, query[j + 1], cv::Scalar(0, 255, 0));
                showImage(trainView, "train");
                showImage(queryView, "query");
                display::waitKey(10);
                Log::console() << std::endl << "Image[" << index << "] Scale factor (" << r << ") ";
                keyboardCallback(0);
            }
        }
        const float mean = count > 0 ? sum / float(count) : 0.f;
        // A 100x60 image with a mean of 1.2 contributes 120x72. Each image weighs the same,
        // however many pairs it had.
        if (count > 0)
            sizes.emplace_back(float(image.cols) * mean, float(image.rows) * mean);
        if (debugScale) {
            Log::console() << std::endl << " Mean Scale: " << mean << std::endl;
            // Accepted ratios are at least 0.4, so a nonzero mean implies that a size was just
            // pushed and back() is valid.
            if (mean != 0) Log::console() << " Scaled size: " << sizes.back() << std::endl;
        }
    }

    // Taken before the update, as the returned ratio compares new width with old. Without any
    // usable pair the size stays unchanged.
    const cv::Size2f previous = bucket.meanTrainSize;
    if (!sizes.empty()) {
        cv::Size2f mean(0, 0);
        for (const cv::Size2f& s : sizes) {
            mean.width += s.width;
            mean.height += s.height;
        }
        bucket.meanTrainSize =
            cv::Size2f(mean.width / float(sizes.size()), mean.height / float(sizes.size()));
    }
    Log(2) << "Final Size: " << toString(bucket.meanTrainSize) << " with count: " << sizes.size()
           << "\n"
           << std::endl;
    const float ratio = bucket.meanTrainSize.width / previous.width;
    return cv::Size2f(ratio, ratio);
}
