/*
 * Converts images and regions between the protocol's types and OpenCV's, in both directions.
 * Images on their way to OpenCV become 8-bit BGR, with an empty matrix standing for one that
 * cannot be read; the way back copies the pixels into a memory image with packed rows. Region
 * coordinates become integers through one rounding helper. served_rect passes a box through the
 * message text first and then uses the same region conversions, so its result includes what
 * encoding does to the numbers.
 */
#include "trax/opencv.h"

#include "trax/codes.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <stdexcept>
#include <unistd.h>

namespace trax {

namespace {

constexpr int kReadFlags = cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION;

cv::Mat memoryToMat(const Image& image)
{
    // A read-only header on the image's bytes; every branch writes a new matrix.
    void* data = const_cast<uint8_t*>(image.data().data());
    // Stays empty for an unlisted pixel format, which the caller sees as an unreadable image.
    cv::Mat bgr;
    switch (image.format()) {
    case TRAX_IMAGE_MEMORY_RGB:
        cv::cvtColor(cv::Mat(image.height(), image.width(), CV_8UC3, data), bgr, cv::COLOR_RGB2BGR);
        break;
    case TRAX_IMAGE_MEMORY_GRAY8:
        cv::cvtColor(cv::Mat(image.height(), image.width(), CV_8UC1, data), bgr, cv::COLOR_GRAY2BGR);
        break;
    case TRAX_IMAGE_MEMORY_GRAY16: {
        cv::Mat grey;
        // The conversion rounds and saturates: 65535 / 256 is about 255.996, which rounds to 256
        // and is held at 255.
        cv::Mat(image.height(), image.width(), CV_16UC1, data).convertTo(grey, CV_8U, 1.0 / 256);
        cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
        break;
    }
    default:
        break;
    }
    return bgr;
}

// Rounds half away from zero; non-finite values give 0, huge ones are clamped.
int roundCoordinate(float value)
{
    if (!std::isfinite(value))
        return 0;
    // 2^30 is exact as a float and fits an int, so the cast cannot overflow. Within the limit 2.5
    // gives 3 and -2.5 gives -3.
    const float limit = 1 << 30;
    return static_cast<int>(std::lround(std::max(-limit, std::min(limit, value))));
}

}  // namespace

cv::Mat image_to_mat(const Image& image)
{
    try {
        switch (image.type()) {
        case TRAX_IMAGE_PATH:
            // Checked first so that a missing file does not also make OpenCV warn.
            return ::access(image.path().c_str(), R_OK) == 0 ? cv::imread(image.path(), kReadFlags) : cv::Mat();
        case TRAX_IMAGE_MEMORY:
            return memoryToMat(image);
        case TRAX_IMAGE_BUFFER:
            // The encoded bytes are wrapped as a one-row matrix without a copy; imdecode
            // recognises the file format from their content.
            return cv::imdecode(cv::Mat(1, static_cast<int>(image.data().size()), CV_8UC1,
                                        const_cast<uint8_t*>(image.data().data())),
                                kReadFlags);
        default:
            return cv::Mat();
        }
    } catch (const cv::Exception&) {
        return cv::Mat();  // a decoder that gives up on bad data
    }
}

Image mat_to_image(const cv::Mat& mat)
{
    int format = 0;
    cv::Mat converted;
    if (mat.type() == CV_8UC3) {
        format = TRAX_IMAGE_MEMORY_RGB;
        cv::cvtColor(mat, converted, cv::COLOR_BGR2RGB);
    } else if (mat.type() == CV_8UC1) {
        format = TRAX_IMAGE_MEMORY_GRAY8;
        // The copy at the end reads the pixels as one unbroken run, so a matrix with gaps between
        // its rows, such as a view into a larger one, is first cloned into packed form.
        converted = mat.isContinuous() ? mat : mat.clone();
    } else if (mat.type() == CV_16UC1) {
        format = TRAX_IMAGE_MEMORY_GRAY16;
        converted = mat.isContinuous() ? mat : mat.clone();
    }
    if (!format || mat.empty())
        throw std::invalid_argument("trax::mat_to_image: needs a non-empty 8-bit BGR, 8-bit grey or "
                                    "16-bit grey matrix");
    const uint8_t* begin = converted.ptr<uint8_t>();
    return Image::createMemory(mat.cols, mat.rows, format,
                               std::vector<uint8_t>(begin, begin + converted.total() * converted.elemSize()));
}

bool load_image(const std::string& path, int format, Image& image, std::string& error)
{
    if (format != TRAX_IMAGE_MEMORY)
        return Image::fromFile(path, format, image, error);
    const cv::Mat mat = cv::imread(path, kReadFlags);
    if (mat.empty()) {
        error = "cannot read image " + path;
        return false;
    }
    // kReadFlags makes imread deliver 8-bit BGR whatever the file holds, so a grey file also
    // becomes an rgb image here.
    image = mat_to_image(mat);
    return true;
}

cv::Rect region_to_rect(const Region& region)
{
    const Rectangle box = region.bounds();
    // Width and height are rounded by themselves, not derived from rounded edges: x 0.4 and width
    // 1.4 give 0 and 1, although the right edge at 1.8 would round to 2.
    return cv::Rect(roundCoordinate(box.x), roundCoordinate(box.y), roundCoordinate(box.width),
                    roundCoordinate(box.height));
}

std::vector<cv::Point2f> region_to_points(const Region& region)
{
    std::vector<cv::Point2f> points;
    for (const Point& p : region.corners())
        points.emplace_back(p.x, p.y);
    return points;
}

Region rect_to_region(const cv::Rect& rect)
{
    // A float holds integers exactly up to 16777216 in magnitude; larger coordinates may shift to
    // a neighbouring value.
    return Region::createRectangle(static_cast<float>(rect.x), static_cast<float>(rect.y),
                                   static_cast<float>(rect.width), static_cast<float>(rect.height));
}

bool served_rect(const cv::Rect2d& box, cv::Rect& rect, std::vector<cv::Point2f>& corners)
{
    // The test is a negated <= because comparisons with NaN are false, so NaN is refused too. It
    // runs on the doubles, before they are narrowed to float.
    for (const double v : {box.x, box.y, box.width, box.height})
        if (!(std::abs(v) <= TRAX_MAX_COORDINATE)) return false;
    const Region sent = Region::createRectangle(static_cast<float>(box.x), static_cast<float>(box.y),
                                                static_cast<float>(box.width),
                                                static_cast<float>(box.height));
    Region received;
    std::string error;
    // rect and corners are assigned only after the round trip succeeds, so they keep their old
    // values when the result is false.
    if (!Region::decode(sent.encode(), received, error)) return false;
    rect = region_to_rect(received);
    corners = region_to_points(received);
    return true;
}

Region points_to_region(const std::vector<cv::Point2f>& points)
{
    std::vector<Point> polygon;
    polygon.reserve(points.size());
    for (const cv::Point2f& p : points)
        polygon.push_back({p.x, p.y});
    return Region::createPolygon(std::move(polygon));
}

}  // namespace trax
