// keypoints IMAGE OUT.yml --engine orb|surf [--grid]
//
// Detects and describes keypoints of one image with the tracker's ORB or SURF
// engine settings (optionally through the tracker's detection grid) and
// writes them with cv::FileStorage: metadata, count, "keypoints" as
// [x, y, size, angle, response, octave, class_id] and "descriptors".
#include "features/GridAdaptedFeatureDetector.h"
#include "features/Surf.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "usage: keypoints IMAGE OUT.yml --engine orb|surf [--grid]";

// The tracker's detection grid: images above this area are split into cells
// of about this side, each allowed this many keypoints.
const int kGridMinArea = 129600;
const int kGridCellSide = 250;
const int kGridKeypointsPerCell = 400;

struct Options {
    std::string image, output, engine;
    bool grid = false;
    bool help = false;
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
        else if (a.rfind("-", 0) == 0 && a != "-")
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

    // The engine: separate detector and extractor objects with the same settings.
    cv::Ptr<cv::Feature2D> detector, extractor;
    const std::string name = o.engine == "orb" ? "ORB" : "SURF";
    if (o.engine == "orb") {
        detector = cv::ORB::create(500, 1.2f, 8, 14, 0, 2, cv::ORB::HARRIS_SCORE, 14, 20);
        extractor = cv::ORB::create(500, 1.2f, 8, 14, 0, 2, cv::ORB::HARRIS_SCORE, 14, 20);
    } else {
        detector = Surf::create(200.0, 2, 2, true, false);
        extractor = Surf::create(200.0, 2, 2, true, false);
    }
    int gridRows = 0, gridCols = 0, limit = 0;
    if (o.grid && (long long)image.cols * image.rows > kGridMinArea) {
        gridRows = std::max(1, image.rows / kGridCellSide);
        gridCols = std::max(1, image.cols / kGridCellSide);
        limit = gridRows * gridCols * kGridKeypointsPerCell;
        detector = GridAdaptedFeatureDetector::create(detector, limit, gridRows, gridCols);
    }

    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    detector->detect(image, keypoints);
    if (!keypoints.empty())
        extractor->compute(image, keypoints, descriptors);

    fs << "tool" << "keypoints";
    fs << "image" << o.image;
    fs << "load_flag" << "IMREAD_GRAYSCALE | IMREAD_IGNORE_ORIENTATION";
    fs << "rows" << image.rows << "cols" << image.cols << "channels" << image.channels();
    fs << "engine" << name;
    if (o.engine == "orb")
        fs << "nfeatures" << 500 << "scaleFactor" << 1.2 << "nlevels" << 8 << "edgeThreshold"
           << 14 << "firstLevel" << 0 << "WTA_K" << 2 << "scoreType" << "HARRIS_SCORE"
           << "patchSize" << 14 << "fastThreshold" << 20;
    else
        fs << "hessianThreshold" << 200.0 << "nOctaves" << 2 << "nOctaveLayers" << 2
           << "extended" << 1 << "upright" << 0;
    fs << "grid" << (limit > 0 ? 1 : 0);
    if (limit > 0)
        fs << "gridRows" << gridRows << "gridCols" << gridCols << "maxTotalKeypoints" << limit;
    fs << "count" << int(keypoints.size());
    cv::write(fs, "keypoints", keypoints);
    fs << "descriptors" << descriptors;
    fs.release();

    std::cout << name << ": " << keypoints.size() << " keypoints";
    if (limit > 0)
        std::cout << " (grid " << gridRows << "x" << gridCols << ", at most " << limit << ")";
    else if (o.grid)
        std::cout << " (no grid: the image has at most " << kGridMinArea << " pixels)";
    std::cout << " -> " << o.output << std::endl;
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
