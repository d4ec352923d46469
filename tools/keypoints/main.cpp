// keypoints IMAGE OUT.yml --engine orb|surf [--grid] [--time N]
//
// Detects and describes keypoints of one image with the tracker's ORB or SURF
// engine settings (optionally through the tracker's detection grid) and
// writes them with cv::FileStorage: metadata, count, "keypoints" as
// [x, y, size, angle, response, octave, class_id] and "descriptors".
// With --time N it also prints the median single-thread detect+compute time
// of the chosen engine and of the tracker's ORB engine (built with the same
// options) over N runs, so that any image can be timed against a reference.
#include "features/GridAdaptedFeatureDetector.h"
#include "features/Surf.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "usage: keypoints IMAGE OUT.yml --engine orb|surf [--grid] [--time N]";

// The tracker's detection grid: images above this area are split into cells
// of about this side, each allowed this many keypoints.
const int kGridMinArea = 129600;
const int kGridCellSide = 250;
const int kGridKeypointsPerCell = 400;

struct Options {
    std::string image, output, engine;
    bool grid = false;
    bool help = false;
    int timeRuns = 0; // 0: no timing
};

// One engine as the tracker builds it: separate detector and extractor objects
// with the same settings, the detector behind the detection grid if asked for
// and the image is large enough (limit > 0).
struct Engine {
    std::string name;
    cv::Ptr<cv::Feature2D> detector, extractor;
    int gridRows = 0, gridCols = 0, limit = 0;
};

int usageError(const std::string& message)
{
    std::cerr << "keypoints: " << message << "\n" << kUsage << std::endl;
    return 2;
}

bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Reads the number of timed runs: a positive integer, nothing else.
std::string parseRuns(const std::string& value, int& runs)
{
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, runs);
    if (ec != std::errc() || ptr != end || runs <= 0)
        return "--time needs a positive whole number of runs, got '" + value + "'";
    return "";
}

// Returns an empty string on success, the error otherwise.
std::string parse(int argc, char** argv, Options& o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--grid")
            o.grid = true;
        else if (a == "-h" || a == "--help")
            o.help = true;
        else if (a == "--engine") {
            if (i + 1 >= argc)
                return "--engine needs a value (orb or surf)";
            o.engine = argv[++i];
        } else if (a.rfind("--engine=", 0) == 0)
            o.engine = a.substr(9);
        else if (a == "--time" || a.rfind("--time=", 0) == 0) {
            if (a == "--time" && i + 1 >= argc)
                return "--time needs a value (a positive number of runs)";
            const std::string value = a == "--time" ? argv[++i] : a.substr(7);
            const std::string error = parseRuns(value, o.timeRuns);
            if (!error.empty())
                return error;
        } else if (a.rfind("-", 0) == 0 && a != "-")
            return "unknown option '" + a + "'";
        else
            positional.push_back(a);
    }
    if (o.help)
        return "";
    if (positional.size() != 2)
        return "expected IMAGE and OUT.yml, got " + std::to_string(positional.size()) +
               " file argument(s)";
    o.image = positional[0];
    o.output = positional[1];
    if (o.engine.empty())
        return "--engine is required";
    if (o.engine != "orb" && o.engine != "surf")
        return "unknown engine '" + o.engine + "' (expected orb or surf)";
    if (!(endsWith(o.output, ".yml") || endsWith(o.output, ".yaml") ||
          endsWith(o.output, ".yml.gz") || endsWith(o.output, ".yaml.gz")))
        return "output '" + o.output + "' must end in .yml or .yaml (optionally .gz)";
    return "";
}

Engine makeEngine(const std::string& engine, bool grid, cv::Size imageSize)
{
    Engine e;
    if (engine == "orb") {
        e.name = "ORB";
        e.detector = cv::ORB::create(500, 1.2f, 8, 14, 0, 2, cv::ORB::HARRIS_SCORE, 14, 20);
        e.extractor = cv::ORB::create(500, 1.2f, 8, 14, 0, 2, cv::ORB::HARRIS_SCORE, 14, 20);
    } else {
        e.name = "SURF";
        e.detector = Surf::create(200.0, 2, 2, true, false);
        e.extractor = Surf::create(200.0, 2, 2, true, false);
    }
    if (grid && (long long)imageSize.width * imageSize.height > kGridMinArea) {
        e.gridRows = std::max(1, imageSize.height / kGridCellSide);
        e.gridCols = std::max(1, imageSize.width / kGridCellSide);
        e.limit = e.gridRows * e.gridCols * kGridKeypointsPerCell;
        e.detector =
            GridAdaptedFeatureDetector::create(e.detector, e.limit, e.gridRows, e.gridCols);
    }
    return e;
}

void detectAndCompute(const Engine& e, const cv::Mat& image, std::vector<cv::KeyPoint>& keypoints,
                      cv::Mat& descriptors)
{
    e.detector->detect(image, keypoints);
    if (!keypoints.empty())
        e.extractor->compute(image, keypoints, descriptors);
}

double detectAndComputeMs(const Engine& e, const cv::Mat& image)
{
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    const auto start = std::chrono::steady_clock::now();
    detectAndCompute(e, image, keypoints, descriptors);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

double median(std::vector<double> values)
{
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + mid, values.end());
    if (values.size() % 2)
        return values[mid];
    return (values[mid] + *std::max_element(values.begin(), values.begin() + mid)) / 2;
}

// Prints "engine_ms X orb_ms Y ratio Z": medians over `runs` runs, the two
// engines interleaved so that a slow spell of the machine hits both, each
// warmed by one untimed run. main() has already limited OpenCV to one thread.
void printTiming(const Engine& engine, const Engine& orb, const cv::Mat& image, int runs)
{
    detectAndComputeMs(engine, image);
    detectAndComputeMs(orb, image);
    std::vector<double> engineMs, orbMs;
    for (int i = 0; i < runs; ++i) {
        engineMs.push_back(detectAndComputeMs(engine, image));
        orbMs.push_back(detectAndComputeMs(orb, image));
    }
    const double x = median(engineMs), y = median(orbMs);
    // The clock ticks in nanoseconds, so y is positive for any real run.
    std::printf("engine_ms %.3f orb_ms %.3f ratio %.3f\n", x, y, y > 0 ? x / y : 0.0);
    std::fflush(stdout);
}

int run(const Options& o)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(o.image, ec)) {
        std::cerr << "keypoints: no such image file: " << o.image << std::endl;
        return 1;
    }
    const cv::Mat image = cv::imread(o.image, cv::IMREAD_GRAYSCALE | cv::IMREAD_IGNORE_ORIENTATION);
    if (image.empty()) {
        std::cerr << "keypoints: cannot decode image: " << o.image << std::endl;
        return 1;
    }

    cv::FileStorage fs(o.output, cv::FileStorage::WRITE);
    if (!fs.isOpened()) {
        std::cerr << "keypoints: cannot write " << o.output << std::endl;
        return 1;
    }

    const Engine engine = makeEngine(o.engine, o.grid, image.size());
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    detectAndCompute(engine, image, keypoints, descriptors);

    fs << "tool" << "keypoints";
    fs << "image" << o.image;
    fs << "load_flag" << "IMREAD_GRAYSCALE | IMREAD_IGNORE_ORIENTATION";
    fs << "rows" << image.rows << "cols" << image.cols << "channels" << image.channels();
    fs << "engine" << engine.name;
    if (o.engine == "orb")
        fs << "nfeatures" << 500 << "scaleFactor" << 1.2 << "nlevels" << 8 << "edgeThreshold"
           << 14 << "firstLevel" << 0 << "WTA_K" << 2 << "scoreType" << "HARRIS_SCORE"
           << "patchSize" << 14 << "fastThreshold" << 20;
    else
        fs << "hessianThreshold" << 200.0 << "nOctaves" << 2 << "nOctaveLayers" << 2
           << "extended" << 1 << "upright" << 0;
    fs << "grid" << (engine.limit > 0 ? 1 : 0);
    if (engine.limit > 0)
        fs << "gridRows" << engine.gridRows << "gridCols" << engine.gridCols
           << "maxTotalKeypoints" << engine.limit;
    fs << "count" << int(keypoints.size());
    cv::write(fs, "keypoints", keypoints);
    fs << "descriptors" << descriptors;
    fs.release();

    std::cout << engine.name << ": " << keypoints.size() << " keypoints";
    if (engine.limit > 0)
        std::cout << " (grid " << engine.gridRows << "x" << engine.gridCols << ", at most "
                  << engine.limit << ")";
    else if (o.grid)
        std::cout << " (no grid: the image has at most " << kGridMinArea << " pixels)";
    std::cout << " -> " << o.output << std::endl;
    if (o.timeRuns > 0)
        printTiming(engine, makeEngine("orb", o.grid, image.size()), image, o.timeRuns);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    Options options;
    const std::string error = parse(argc, argv, options);
    if (!error.empty())
        return usageError(error);
    if (options.help) {
        std::cout << kUsage << std::endl;
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << "keypoints: " << e.what() << std::endl;
        return 1;
    }
}
