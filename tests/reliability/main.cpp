#include <signal.h>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    // A tracker that is gone must show as a failed write, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
