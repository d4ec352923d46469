#pragma once
// Where the time of the keypoint tracker's frame loop goes, read from outside:
// the tracker's own level-1 profiling notes ("Detected", "Computed",
// "Matching", "Hough", "Frame total") and its level-1 log lines, each stamped
// with the moment its line end is written. Nothing in the tracker changes but
// the two levels; the notes cost a few microseconds per frame.

#include <chrono>
#include <streambuf>
#include <string>
#include <vector>

using SplitClock = std::chrono::steady_clock;

// One line written to std::cout while it is redirected here, with the moment
// its line end arrived.
struct NoteLine {
    SplitClock::time_point at;
    std::string text;
};

// A stream buffer that keeps every completed line with its time stamp.
class NoteRecorder : public std::streambuf {
public:
    std::vector<NoteLine> lines;

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    void put(char c);
    std::string current;
};

// Stage sums in seconds over the frames added; per-engine figures are indexed
// by the engine's place in the loop (0 ORB, 1 SURF with the default engines).
struct LoopSplit {
    static constexpr int kEngines = 2;
    int frames = 0;      // frames added (the first frame message is kept apart)
    int loopFrames = 0;  // of them, frames that ran the keypoint loop
    int prunes = 0;      // frames whose end pruned the pool
    double firstFrame = 0;  // seconds of the first frame message (learns the object)
    // Seconds decoding the frames' files as the programs' TraX server does,
    // outside track() (the first frame message's apart, as its track()).
    double decode = 0;
    double total = 0;       // seconds inside track()
    double prepare = 0;     // frame copy and enlargement, up to the "Frame #" line
    double before = 0;      // grey image, embedded Fenwix, search window (all of a Fenwix frame)
    double detect[kEngines]{};
    double describe[kEngines]{};  // with the ORB kernel filter
    double match[kEngines]{};     // with the keypoint shift into the frame
    double vote[kEngines]{};
    double learn = 0;  // decision and online learning after the last vote
    // Inside learn: detecting and describing the new samples, and matching a
    // new positive against the pool to keep only what it does not explain.
    double learnFeatures = 0;
    double learnFilter = 0;
    double prune = 0;     // pruning the pool (and the test whether it is due)
    double recovery = 0;  // searching a lost object by its template
    double keypoints[kEngines]{};  // keypoints detected, summed over loop frames
    double goodMatches[kEngines]{};
    double poolKeypoints = 0;  // pool size while matching, summed over loop frames

    double sum(const double (&perEngine)[kEngines]) const;
    // Whatever the named stages leave: pool statistics, output box, the
    // enlarged frame's shrinking back, the loop's own bookkeeping.
    double other() const;
    // What a frame cannot cost less than: decoding it, and detecting and
    // describing keypoints, the search window's and learning's.
    double limit() const;
};

// Adds one frame: its time in track() ran from start to end, its lines are
// the ones the call wrote, poolAfter the number of samples once it returned.
void addFrame(const std::vector<NoteLine>& lines, SplitClock::time_point start,
              SplitClock::time_point end, size_t poolAfter, LoopSplit& split);

// One-line text form "key=value ..." and back (false when a key is missing).
std::string encodeSplit(const LoopSplit& split);
bool decodeSplit(const std::string& text, LoopSplit& split);
