#pragma once
// One line on standard error that shows how far each running sequence has
// got, redrawn in place a few times a second; silent unless standard error is
// a terminal, so logs and pipes never see it.

#include <chrono>
#include <map>
#include <string>

class ProgressLine {
public:
    // enabled false (or standard error not a terminal) makes every call a no-op.
    ProgressLine(int total, bool enabled);
    ~ProgressLine();

    void update(int index, const std::string& text);
    void finished(int index);
    // Redraws when the last drawing is older than a tenth of a second.
    void refresh(bool force = false);
    // Removes the line, so that normal output starts on a clean line.
    void clear();

    bool active() const { return on; }

private:
    bool on;
    int total;
    int done = 0;
    bool drawn = false;
    std::map<int, std::string> running;  // sequence index -> its progress text
    std::chrono::steady_clock::time_point last;
};
