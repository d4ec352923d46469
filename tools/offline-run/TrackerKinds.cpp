#include "TrackerKinds.h"

#ifdef OFFLINE_RUN_HAVE_FENWIX
#include "fenwix/Fenwix.h"
#endif
#ifdef OFFLINE_RUN_HAVE_NALVEX
#include "nalvex/Nalvex.h"
#endif

std::vector<std::string> trackerKinds() {
    std::vector<std::string> kinds;
#ifdef OFFLINE_RUN_HAVE_FENWIX
    kinds.push_back("fenwix");
#endif
#ifdef OFFLINE_RUN_HAVE_NALVEX
    kinds.push_back("nalvex-hybrid");
#endif
    return kinds;
}

cv::Ptr<Tracker> makeTracker(const std::string& kind) {
#ifdef OFFLINE_RUN_HAVE_FENWIX
    if (kind == "fenwix") return cv::Ptr<Tracker>(new Fenwix());  // value-initialised
#endif
#ifdef OFFLINE_RUN_HAVE_NALVEX
    if (kind == "nalvex-hybrid") return cv::Ptr<Tracker>(new Nalvex);
#endif
    (void)kind;
    return cv::Ptr<Tracker>();
}
