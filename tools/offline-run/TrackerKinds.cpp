/*
 * Lists and constructs the trackers compiled into this build. Both functions test the same build
 * macros and kind strings, so a name that trackerKinds() returns is one that makeTracker() can
 * build.
 */
#include "TrackerKinds.h"

#ifdef OFFLINE_RUN_HAVE_FENWIX
#include "fenwix/Fenwix.h"
#endif
#ifdef OFFLINE_RUN_HAVE_NALVEX
#include "nalvex/Nalvex.h"
// The Nalvex frame loop linked into this build: "nalvex-hybrid" or "nalvex".
#ifndef OFFLINE_RUN_NALVEX_KIND
#define OFFLINE_RUN_NALVEX_KIND "nalvex-hybrid"
#endif
#endif

std::vector<std::string> trackerKinds() {
    std::vector<std::string> kinds;
#ifdef OFFLINE_RUN_HAVE_FENWIX
    kinds.push_back("fenwix");
#endif
#ifdef OFFLINE_RUN_HAVE_NALVEX
    kinds.push_back(OFFLINE_RUN_NALVEX_KIND);
#endif
    return kinds;
}

cv::Ptr<Tracker> makeTracker(const std::string& kind) {
#ifdef OFFLINE_RUN_HAVE_FENWIX
    if (kind == "fenwix") return cv::Ptr<Tracker>(new Fenwix());  // value-initialised
#endif
#ifdef OFFLINE_RUN_HAVE_NALVEX
    if (kind == OFFLINE_RUN_NALVEX_KIND) return cv::Ptr<Tracker>(new Nalvex);
#endif
    (void)kind;
    // Callers must test for this empty pointer, or check the name against trackerKinds()
    // beforehand as main does.
    return cv::Ptr<Tracker>();
}
