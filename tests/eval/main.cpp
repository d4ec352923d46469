/*
 * Runs the registered GoogleTest cases with OpenCV limited to one thread, returning nonzero on
 * failure.
 */
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
