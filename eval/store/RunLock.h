#pragma once
// A results folder held by the one run that writes it: an exclusive lock on a
// file in the folder, taken before anything else is written and released
// when the run ends. The kernel releases it when the process dies, so a run
// that crashed leaves only a file, which the next run takes over and names.

#include <string>

// The lock file's name inside a results folder; a folder that holds only it
// is empty to a fresh run.
extern const char* const kRunLockFile;

class RunLock {
public:
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock();  // releases the lock, removing its file

    // Takes folder (which must exist) for this process. Empty text on
    // success, otherwise why not: another live run holds it. note tells of a
    // lock a dead process left behind, taken over.
    std::string take(const std::string& folder, std::string& note);

private:
    int fd = -1;
    std::string path;
};
