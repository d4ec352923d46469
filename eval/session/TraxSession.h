#pragma once
// A TrackerSession over the TraX protocol: starts the tracker command as a
// client process, sends each frame's image (path, memory or buffer) and reads
// the state, and turns every way a tracker can go wrong (it cannot start,
// times out, dies, answers nonsense) into a SessionStatus instead of an
// exception. An image that does not decode is an image error whatever the
// kind sent: a path or buffer is decoded here too.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eval/session/TrackerSession.h"
#include "trax/Client.h"

struct TraxSessionOptions {
    std::vector<std::string> command;
    trax::Client::Transport transport = trax::Client::Transport::Stdio;
    double timeout = 30;   // seconds per message; 0 = no limit
    int imageFormat = 0;   // TRAX_IMAGE_*; 0: path when the tracker lists it, else its best kind
    bool restart = true;   // every initialisation starts a new tracker process
    // Called when a started tracker's hello is a few seconds late (trax::Client::Options::slowHello).
    std::function<void()> slowHello;
};

class TraxSession : public TrackerSession {
public:
    explicit TraxSession(const TraxSessionOptions& options);
    ~TraxSession() override;

    SessionStatus initialise(const std::string& image, const Annotation& region,
                             Region& answer, double& seconds) override;
    SessionStatus track(const std::string& image, Region& answer, double& seconds) override;
    void stop() override;
    TrackerInfo info() const override { return announced; }

    // Things worth telling that did not stop the experiment (a tracker that
    // had to be killed after quit, for instance).
    const std::vector<std::string>& warnings() const { return notes; }

private:
    SessionStatus start();
    SessionStatus loadImage(const std::string& path, trax::Image& image);
    SessionStatus failure(const std::string& what, double seconds) const;

    TraxSessionOptions options;
    std::unique_ptr<trax::Client> client;
    TrackerInfo announced;
    std::vector<std::string> notes;
};

// The tracker's answer as a region: a rectangle as it is, a polygon with its
// corners, a mask by its bounding box, a special region (no position) or a
// non-finite one as noBox().
Region answerRegion(const trax::Region& region);

// The ground truth as the region to send: its polygon when it has one, else
// its rectangle.
trax::Region toRegion(const Annotation& annotation);
