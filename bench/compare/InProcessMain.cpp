// compare_inproc_<tracker>: the worker that runs one of our methods inside
// its own process for the comparison's tracking rate. One program per method,
// since the two Nalvex variants share their class names.

#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "CompareJob.h"
#include "HostedTracker.h"

#if defined(COMPARE_FENWIX)
#include "fenwix/Fenwix.h"
#else
#include "nalvex/Nalvex.h"
#endif

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return jobMain(args, [](const std::string& name) -> cv::Ptr<FrameTracker> {
        if (name != COMPARE_TRACKER_NAME) return {};
#if defined(COMPARE_FENWIX)
        return cv::makePtr<HostedTracker>(cv::Ptr<Tracker>(new Fenwix()));
#else
        return cv::makePtr<HostedTracker>(cv::Ptr<Tracker>(new Nalvex()));
#endif
    });
}
