// Interactive keyboard control of the debug switches and the listing of the
// training pool, for examining a run from a debug display.

#include <iostream>

#include "Helper/helper.h"
#include "host/Log.h"
#include "nalvex/Nalvex.h"
#include "ui/Display.h"

// Prints a line per sample and then the pool totals, all from one pass over trainingPool; nothing
// in the pool changes.
void Nalvex::debugTrains(bool all, std::string /*text*/) {
    Log::console() << std::endl << std::endl << "= Training image usage: [imageIdx]=>[count]" << std::endl;
    size_t keypoints = 0, negativeKeypointsListed = 0, usageSum = 0;
    int negatives = 0, keyImages = 0;
    for (size_t i = 0; i < trainingPool.size(); ++i) {
        const MultiImage& s = trainingPool[i];
        // One list per engine: a sample with 40 keypoints in one engine and 60 in the other adds
        // 100.
        for (const std::vector<cv::KeyPoint>& k : s.keypoints) {
            keypoints += k.size();
            if (s.negative) negativeKeypointsListed += k.size();
        }
        if (s.negative)
            negatives += 1;
        else
            usageSum += size_t(s.usage);
        // The keypoint and negative tallies above come first so that skipped samples still count.
        // Without `all`, 150 samples give lines for 0 to 100, one "..." at 101 and nothing for the
        // other 48.
        if (i > 100 && !all) {
            if (i == 101) Log::console() << "..." << std::endl;
            continue;
        }
        Log::console() << "ImageIdx: " << i << " used " << s.usage << " times ";
        if (s.negative) Log::console() << "(negative) ";
        if (s.keySample) {
            Log::console() << "(KEY) ";
            keyImages += 1;
        }
        if (!s.label.empty()) Log::console() << "(" << s.label << ") ";
        Log::console() << "added at: " << s.addedAt << std::endl;
    }
    Log::console() << "Total training images: " << trainingPool.size()
              << " (positive key: " << keySampleCount << ") with negative images: " << negatives
              << std::endl;
    Log::console() << "Total keypoint found: " << keypoints << ", negatives: " << negativeKeypointsListed
              << std::endl;
    Log::console() << std::endl << "Total frame covered: " << usageSum << std::endl;
    Log::console() << "Total key images " << keyImages << std::endl << std::endl;
    display::waitKey(0);
}

void Nalvex::cset(std::string text) {
    Log(1) << "Setting [" << text << "]" << std::endl;
    // Holds up the caller for this wait; a key pressed meanwhile is not acted on, as the result is
    // dropped.
    display::waitKey(500);
}

bool Nalvex::keyboardCallback(int waitMs) {
    // Only the low byte counts, read unsigned: no key (-1) becomes 255.
    const unsigned char key = static_cast<unsigned char>(display::waitKey(waitMs) & 0xFF);
    // 255 matches no case, so a call without a key press changes nothing and returns true.
    switch (key) {
    case 'p':
        Log::console() << std::endl << "======" << std::endl << "Paused" << std::endl;
        // The key that ends the pause is dropped too: Escape here resumes and does not quit.
        display::waitKey(0);
        break;
    case 27:
        return false;
    case 'f':
        intelligentFallback = !intelligentFallback;
        cset("Intelligent Fallback:" + toString(int(intelligentFallback)));
        break;
    case '\'':
        debugLevel -= 1;
        cset("Lowering Debug level:" + toString(debugLevel));
        // Keeps the level from staying below -1; the next case caps it at 3.
        if (debugLevel < -1) debugLevel = -1;
        break;
    // This byte can match only because `key` is unsigned: as a signed char it would be -20.
    case 236:  // i with grave accent
        debugLevel += 1;
        cset("Increasing Debug level:" + toString(debugLevel));
        if (debugLevel > 3) debugLevel = 3;
        break;
    case 'd':
        // setDebug also sets debugLevel to 1 or 0 and switches drawKeyPoint, so it overrides what
        // the other keys chose for those two.
        setDebug(!debug);
        cset("Toggle debug, now: " + toString(int(debug)));
        break;
    case 's':
        debugScale = !debugScale;
        cset("Debug Scale:" + toString(int(debugScale)));
        break;
    case 't':
        debugTrains(true, "now");
        display::waitKey(0);
        break;
    case 'k':
        drawKeyPoint = !drawKeyPoint;
        cset("Toggle DrawKeyPoint");
        break;
    case 'j':
        drawKPNegativeDiscarded = !drawKPNegativeDiscarded;
        cset("Toggle drawKPNegativeDiscarded");
        break;
    case 'h':
        houghDebug = !houghDebug;
        cset("Toggle Hough Debug");
        break;
    default:
        break;
    }
    return true;
}
