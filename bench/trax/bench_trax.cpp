// Prints what the protocol costs per message (reading a frame request,
// writing a state) next to what decoding its 1280x720 JPEG costs, so that
// protocol overhead can be judged against the work it carries.
#include "trax/Image.h"
#include "trax/Message.h"
#include "trax/Region.h"
#include "trax/codes.h"
#include "trax/opencv.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Median over batches of the time of one call, in microseconds.
double microseconds(const std::function<void()>& call, double budgetSeconds = 0.3)
{
    using Clock = std::chrono::steady_clock;
    // This call and the next one run before the batches. The first absorbs one-off costs such as
    // first allocations, and the second gives the estimate that sizes a batch.
    call();  // warm up
    const auto first = Clock::now();
    call();
    const double once = std::chrono::duration<double>(Clock::now() - first).count();
    // Each of the nine batches gets a ninth of the budget, about 33 ms by default. A 10 us call is
    // repeated some 3333 times per batch, while a 50 ms call rounds down to 0 and is raised to 1,
    // so slow calls overrun the budget. The 1e-9 floor prevents a division by zero and keeps the
    // count within int.
    const int perBatch = std::max(1, static_cast<int>(budgetSeconds / 9 / std::max(once, 1e-9)));
    std::vector<double> batches;
    for (int b = 0; b < 9; ++b) {
        const auto start = Clock::now();
        for (int i = 0; i < perBatch; ++i)
            call();
        batches.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / perBatch);
    }
    // Only the middle element has to be in its sorted place. Index 4 of 9 is the median, so a few
    // batches disturbed by other load do not shift the result.
    std::nth_element(batches.begin(), batches.begin() + 4, batches.end());
    return batches[4];
}

// Reads one complete message from bytes and returns its first argument.
std::string readMessage(const std::string& bytes)
{
    trax::MessageReader reader;
    trax::MessageReader::Result result;
    // The whole message is handed over in one piece, so anything but Complete means the prepared
    // bytes are malformed. Aborting keeps a failed parse from being timed as a fast one.
    reader.consume(bytes.data(), bytes.size(), result);
    if (result != trax::MessageReader::Complete || reader.message().arguments.empty())
        std::abort();
    return std::move(reader.message().arguments[0]);
}

trax::Image decodeImage(const std::string& text)
{
    trax::Image image;
    std::string error;
    if (!trax::Image::decode(text, image, error))
        std::abort();
    return image;
}

// Sets origin to the text shown in the report header, so that a reader can tell which of the two
// frames the figures belong to.
cv::Mat sourceFrame(std::string& origin)
{
    const std::string path = std::string(SHARED_DATA_DIR) + "/ball1/00000001.jpg";
    cv::Mat frame = cv::imread(path, cv::IMREAD_COLOR);
    if (!frame.empty()) {
        origin = "ball1 frame 1";
        return frame;
    }
    // A synthetic frame: smooth shading plus noise, as hard to compress as a photograph.
    frame.create(720, 1280, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
    // Noise is cut to a quarter, at most about 64, before the ramps are added. The horizontal ramp
    // peaks at 1279 / 7 = 182 and the vertical one at 719 / 4 = 179, so no channel reaches 255 and
    // saturates.
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x)
            frame.at<cv::Vec3b>(y, x) = (frame.at<cv::Vec3b>(y, x) / 4) + cv::Vec3b(uchar(x / 7), uchar(y / 4), 90);
    origin = "synthetic";
    return frame;
}

void row(const char* what, size_t bytes, double us)
{
    // The rate is derived from the time: 250 us per call is shown as 4000 calls per second.
    std::printf("| %-44s | %10zu | %12.2f | %12.0f |\n", what, bytes, us, 1e6 / us);
}

}  // namespace

int main()
{
    cv::setNumThreads(1);
    std::string origin;
    const cv::Mat frame = sourceFrame(origin);
    std::vector<uint8_t> jpeg;
    // A frame loaded from a JPEG is encoded again here, so the size in the header and both JPEG
    // decoding rows refer to these bytes.
    cv::imencode(".jpg", frame, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95});
    const std::string jpegPath = "/tmp/bench_trax_frame.jpg";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the imread row opens it.
    std::ofstream(jpegPath, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());

    // This path serves only as message text. The row that loads a file uses jpegPath instead.
    const std::string pathFrame =
        trax::formatMessage(trax::TRAX_FRAME, {trax::Image::createPath("/data/sequences/ball1/00000042.jpg").encode()});
    const std::string bufferFrame =
        trax::formatMessage(trax::TRAX_FRAME, {trax::Image::createBuffer(jpeg).encode()});
    // Raw pixels make this the largest message: 1280 x 720 x 3 is 2764800 bytes, which base64
    // turns into 3686400 characters.
    const trax::Image memory = trax::mat_to_image(frame);
    const std::string memoryFrame = trax::formatMessage(trax::TRAX_FRAME, {memory.encode()});
    const trax::Region box = trax::Region::createRectangle(493, 402, 47, 46);
    const std::string state = trax::formatMessage(trax::TRAX_STATE, {box.encode()});

    std::printf("TraX per-message cost against decoding a %dx%d JPEG (%s, quality 95, %zu bytes), one thread\n\n",
                frame.cols, frame.rows, origin.c_str(), jpeg.size());
    std::printf("| %-44s | %10s | %12s | %12s |\n", "operation", "bytes", "us / call", "calls / s");
    std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(12, '-').c_str(),
                std::string(14, '-').c_str(), std::string(14, '-').c_str());
    // Shared by the writing rows. Clearing it usually keeps its capacity, so after the warm-up the
    // calls measure formatting rather than growth of the buffer.
    std::string out;
    row("write state (rectangle, 4 decimals)", state.size(), microseconds([&] {
        out.clear();
        trax::appendMessage(out, trax::TRAX_STATE, {box.encode()}, trax::Properties());
    }));
    row("read state + parse region", state.size(), microseconds([&] {
        trax::Region region;
        std::string error;
        trax::Region::decode(readMessage(state), region, error);
    }));
    row("read frame, path image", pathFrame.size(), microseconds([&] { decodeImage(readMessage(pathFrame)); }));
    // Request and answer are timed together in one call, and the result is kept because the
    // closing percentage needs it.
    const double protocolPath = microseconds([&] {
        decodeImage(readMessage(pathFrame));
        out.clear();
        trax::appendMessage(out, trax::TRAX_STATE, {box.encode()}, trax::Properties());
    });
    row("  path frame: read request + write answer", pathFrame.size() + state.size(), protocolPath);
    row("read frame, buffer image (base64 JPEG)", bufferFrame.size(),
        microseconds([&] { decodeImage(readMessage(bufferFrame)); }));
    row("read frame, memory image (base64 RGB)", memoryFrame.size(),
        microseconds([&] { decodeImage(readMessage(memoryFrame)); }));
    // Encoding the pixels is part of the timed call, since a client has to do it again for every
    // frame it sends.
    row("write frame, memory image (as the client)", memoryFrame.size(), microseconds([&] {
        std::vector<std::string> arguments;
        arguments.push_back(memory.encode());
        trax::formatMessage(trax::TRAX_FRAME, arguments);
    }));
    // Both images are parsed once, outside the timing, so the bridge rows show the conversion to a
    // matrix alone.
    const trax::Image bufferImage = decodeImage(readMessage(bufferFrame));
    const trax::Image memoryImage = decodeImage(readMessage(memoryFrame));
    row("bridge: memory image to BGR matrix", memory.data().size(), microseconds([&] { trax::image_to_mat(memoryImage); }));
    const double decodeBuffer = microseconds([&] { trax::image_to_mat(bufferImage); });
    row("bridge: decode buffer JPEG (imdecode)", jpeg.size(), decodeBuffer);
    // Unlike the buffer row, this one includes opening and reading the file in every call.
    row("bridge: decode path JPEG (imread)", jpeg.size(),
        microseconds([&] { trax::image_to_mat(trax::Image::createPath(jpegPath)); }));
    // The divisor is the decode from memory, so file access does not flatter the protocol: 5 us of
    // messages against a 5000 us decode prints 0.1000%.
    std::printf("\nProtocol work per path frame is %.4f%% of decoding its JPEG.\n", 100 * protocolPath / decodeBuffer);
    std::remove(jpegPath.c_str());
    return 0;
}
