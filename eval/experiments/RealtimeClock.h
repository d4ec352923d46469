#pragma once
// The simulated camera of the real-time experiments: it decides which frames of
// a run reach the tracker, given how long each answer took. A frame the camera
// moved past while the tracker was busy is not sent; it repeats the last late
// answer. The first few late answers of a run are forgiven.

// One run after another; startRun() before each.
class RealtimeClock {
public:
    // interval: seconds between two camera frames (> 0); grace: late answers
    // forgiven per run (>= 0). Anything else throws std::invalid_argument.
    RealtimeClock(double interval, int grace);

    // Before a run's initialisation: nothing held, nothing late, grace anew.
    void startRun();

    // Before each frame after the initialisation: true when the frame is not
    // sent (its answer is the held one, its time 0); false when it is sent
    // (and the held answer is dropped).
    bool skipNext();

    // After the initialisation or a sent frame took seconds (>= 0): true when
    // this answer becomes the held answer.
    bool answered(double seconds);

    bool holding() const { return held; }

    double interval;      // seconds between two camera frames
    int grace;            // late answers forgiven per run
    double lateness = 0;  // seconds the tracker is still behind the camera
    int countdown = 0;    // late answers still forgiven in this run

private:
    bool held = false;
};
