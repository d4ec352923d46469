// The evaluation side of a TraX connection: starts a tracker program, reads
// its hello, and exchanges initialisations and frames for states, speaking
// whichever protocol version (1 to 4) the tracker announced.
//
//   trax::Client::Options options;
//   options.command = {"./fenwix"};
//   trax::Client client(options);                    // throws trax::ClientError
//   trax::Image image;  std::string error;
//   trax::load_image(path, client.imageFormat(), image, error);  // trax/opencv.h;
//                       // Image::fromFile does path and buffer without OpenCV
//   trax::Region state = client.initialize(image, groundTruth);
//   ... state = client.frame(nextImage); ...
//   trax::ExitStatus status = client.quit();
//
// Failures of the tracker (it cannot be started, dies, times out, quits, or
// sends something that is not a valid answer) throw ClientError with a
// message that says what happened and how the process ended; the tracker is
// then stopped and the client is no longer connected. Mistakes of the caller
// (a frame before any initialisation, an image kind or region the tracker
// does not accept) throw std::invalid_argument and leave the session intact.
#pragma once

#include "trax/Connection.h"
#include "trax/Image.h"
#include "trax/Logging.h"
#include "trax/Metadata.h"
#include "trax/Process.h"
#include "trax/Properties.h"
#include "trax/Region.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace trax {

class ClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Client {
public:
    // How the protocol stream reaches the tracker.
    enum class Transport {
        Stdio,     // the tracker's standard input and output
        Explicit,  // two extra pipes, named in TRAX_IN / TRAX_OUT
        Socket,    // TCP: we listen on 127.0.0.1 (from port 9090 up), the
                   // tracker connects to the port given in TRAX_SOCKET
    };

    struct Options {
        std::vector<std::string> command;  // program (searched in PATH) and its arguments
        Transport transport = Transport::Stdio;
        double timeout = 30;               // seconds allowed per exchange; <= 0: no limit
        int imageFormat = 0;               // TRAX_IMAGE_* to prefer; 0: the best one listed
        std::vector<std::pair<std::string, std::string>> environment;  // extra variables
        std::string directory;             // tracker's working directory; empty: ours
        Logging logging = trax_no_log;     // trace of the traffic
        // Called once when the hello has not come after helloNotice seconds
        // (and the timeout is longer), to tell a person the client still waits.
        std::function<void()> slowHello;
        double helloNotice = 5;
    };

    // Starts the tracker and reads its hello within the timeout.
    explicit Client(const Options& options);
    // Quits (empty reason) if still connected and stops the process.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // What the tracker announced.
    const Metadata& metadata() const { return server; }
    int version() const { return server.version; }
    // The channels to send, in sending order (colour, depth, IR among those listed).
    std::vector<int> channels() const;
    // The image kind to send: options.imageFormat if the tracker lists it,
    // else path, buffer, memory, URL, the first the tracker lists.
    int imageFormat() const;

    // Initialises (or re-initialises) the tracker on images (one per channel)
    // with region, converted to a kind the tracker lists when needed, and
    // returns its state. properties are the tracker parameters (sent on the
    // initialize in versions 1-3, on the frame that completes it in version 4).
    Region initialize(const std::vector<Image>& images, const Region& region,
                      const Properties& properties = Properties(), Properties* stateProperties = nullptr);
    Region initialize(const Image& image, const Region& region,
                      const Properties& properties = Properties(), Properties* stateProperties = nullptr)
    {
        return initializeWith({&image}, region, properties, stateProperties);
    }

    // Sends the next frame and returns the tracker's state.
    Region frame(const std::vector<Image>& images, const Properties& properties = Properties(),
                 Properties* stateProperties = nullptr);
    Region frame(const Image& image, const Properties& properties = Properties(),
                 Properties* stateProperties = nullptr)
    {
        return frameWith({&image}, properties, stateProperties);
    }

    // Sends quit with the reason, ends the connection's sending side, reads
    // (and drops) whatever the tracker still writes until it closes its end,
    // then waits for it to end (stopping it when it does not, all within the
    // quit grace); returns how it ended.
    ExitStatus quit(const std::string& reason = "");

    bool connected() const { return alive; }
    const ExitStatus& exitStatus() const { return process.status(); }

private:
    void startStdio(Process::Setup& setup);
    void startExplicit(Process::Setup& setup);
    void startSocket(Process::Setup& setup);
    // The work of initialize and frame, on the images without copying them.
    Region initializeWith(const std::vector<const Image*>& images, const Region& region,
                          const Properties& properties, Properties* stateProperties);
    Region frameWith(const std::vector<const Image*>& images, const Properties& properties,
                     Properties* stateProperties);
    void checkImages(const std::vector<const Image*>& images) const;
    std::vector<std::string> encodeImages(const std::vector<const Image*>& images) const;
    Region request(const std::string& bytes, Properties* stateProperties);
    void expectNothingPending();
    [[noreturn]] void fail(const std::string& what);

    Options options;
    Process process;
    Connection connection;
    Metadata server;
    bool alive = false;
    bool initialised = false;
};

}  // namespace trax
