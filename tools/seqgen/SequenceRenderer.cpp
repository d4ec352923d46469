/*
 * Draws the frames of a sequence. The constructor does the one-time work: it validates the
 * options, computes path and truth, and creates the object, background and occluder textures.
 * render is const and makes no random draws, so frames can be produced in any order and repeated
 * with the same result. For each frame it copies the background, warps the object texture and its
 * alpha mask with one matrix, blends them in and puts the occluder on top.
 */
#include "SequenceRenderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "Textures.h"

namespace {

// Distinct streams per texture, so that changing one option leaves the others' pictures alone.
cv::RNG streamFor(std::uint64_t seed, std::uint64_t stream)
{
    // Streams 1, 2 and 4 are used below, and the constant in objectPath corresponds to 3, so a new
    // texture needs another number. The unsigned arithmetic wraps for large seeds, which is well
    // defined.
    return cv::RNG(seed * 0x9E3779B97F4A7C15ULL + 0x5EED0000ULL + stream);
}

cv::Mat toGrey(const cv::Mat& bgr)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// dst = premultiplied + dst * (1 - alpha): the warped texture already carries its
// alpha, because the warp blends it with the zero border exactly as the mask.
void composite(const cv::Mat& premultiplied, const cv::Mat& alpha, cv::Mat dst)
{
    const int channels = dst.channels();
    for (int y = 0; y < dst.rows; ++y) {
        const uchar* src = premultiplied.ptr<uchar>(y);
        const uchar* a = alpha.ptr<uchar>(y);
        uchar* out = dst.ptr<uchar>(y);
        for (int x = 0; x < dst.cols; ++x) {
            // Adding 127 rounds the division to nearest. With alpha 128, a source of 60 and a
            // background of 200, keep is 127, the background adds 25527 / 255 = 100 and the result
            // is 160.
            const int keep = 255 - a[x];
            for (int c = 0; c < channels; ++c, ++out, ++src)
                *out = cv::saturate_cast<uchar>(*src + (*out * keep + 127) / 255);
        }
    }
}

}  // namespace

SequenceRenderer::SequenceRenderer(const SequenceOptions& o) : options(o)
{
    // Has to come before objectPath, which expects valid options.
    const std::string problem = validateOptions(options);
    if (!problem.empty())
        throw std::invalid_argument(problem);

    path = objectPath(options);
    truth.reserve(path.size());
    double largest = 1.0;
    for (const ObjectPose& pose : path) {
        truth.push_back(poseTruth(pose, options.objectSize));
        largest = std::max(largest, pose.scale);
    }

    // Drawn at the largest size reached, so a growing object is never enlarged.
    const cv::Size textureSize(cvRound(options.objectSize.width * largest),
                               cvRound(options.objectSize.height * largest));
    cv::RNG objectRng = streamFor(options.seed, 1), backgroundRng = streamFor(options.seed, 2);
    const bool textured = options.texture == SequenceTexture::Textured;
    objectTexture = textured ? texturedObject(textureSize, objectRng)
                             : lowTextureObject(textureSize, objectRng);
    background = textured ? texturedBackground(options.frameSize, backgroundRng)
                          : lowTextureBackground(options.frameSize, backgroundRng);
    // A solid mask of the texture's size, so that the same warp gives each frame pixel the share
    // the object covers.
    objectAlpha = cv::Mat(textureSize, CV_8UC1, cv::Scalar(255));

    if (options.occludeFirst > 0) {
        // A still occluder over everywhere the object goes while hidden.
        cv::Rect covered = truth[options.occludeFirst - 1].box;
        // Grows the rectangle to enclose the box of every hidden frame; frame numbers start at 1,
        // the truth entries at 0.
        for (int i = options.occludeFirst; i <= options.occludeLast; ++i)
            covered |= truth[i - 1].box;
        const int margin = 6;
        // Moving the corner by 6 and adding 12 to the size leaves 6 extra pixels on each side. The
        // intersection then clips to the frame, so the copy in render stays inside the image.
        covered -= cv::Point(margin, margin);
        covered += cv::Size(2 * margin, 2 * margin);
        occluderRect = covered & cv::Rect(cv::Point(), options.frameSize);
        cv::RNG occluderRng = streamFor(options.seed, 4);
        occluder = occluderTexture(occluderRect.size(), occluderRng);
    }

    // Converted after drawing in colour, so the random draws and the pictures are the same with
    // and without grey. The occluder is empty when there is no occlusion, and cvtColor rejects an
    // empty image.
    if (options.grey) {
        objectTexture = toGrey(objectTexture);
        background = toGrey(background);
        if (!occluder.empty())
            occluder = toGrey(occluder);
    }
}

// coverage, if given, receives the object's alpha over the whole frame. It ignores the occluder,
// so a hidden object still shows as covered.
void SequenceRenderer::render(int index, cv::Mat& frame, cv::Mat* coverage) const
{
    CV_Assert(index >= 1 && index <= options.frames);
    background.copyTo(frame);

    // The pose maps the object's own pixel-edge coordinates; the warp maps
    // texture pixel centres (at integers) to frame pixel centres, inside roi.
    const ObjectPose& pose = path[index - 1];
    const cv::Matx23d own = poseTransform(pose, options.objectSize);
    // Texture pixels are converted to object units, since the texture was drawn at the largest
    // size: 80 / 176 in the "scale" preset. The pose's own scale is already in the matrix.
    const double sx = double(options.objectSize.width) / objectTexture.cols;
    const double sy = double(options.objectSize.height) / objectTexture.rows;
    // One extra pixel on each side leaves room for the soft edge of the interpolation; warping
    // just this part saves work on large frames.
    const cv::Rect roi = (truth[index - 1].box - cv::Point(1, 1) + cv::Size(2, 2)) &
                         cv::Rect(cv::Point(), options.frameSize);
    cv::Matx23d m;
    for (int r = 0; r < 2; ++r) {
        m(r, 0) = own(r, 0) * sx;
        m(r, 1) = own(r, 1) * sy;
        // Shifts from pixel edges to pixel centres and to the roi's origin. With a factor of 0.5,
        // no rotation, an offset of 10 and roi.x = 9, texture pixel 0 has its centre at 10.25 in
        // the frame, which is pixel coordinate 9.75 and so 0.75 in the roi: 10 + 0.25 - 0.5 - 9.
        m(r, 2) = own(r, 2) + 0.5 * (m(r, 0) + m(r, 1)) - 0.5 - (r == 0 ? roi.x : roi.y);
    }

    cv::Mat warped, alpha;
    // m maps texture to frame; warpAffine inverts it itself as long as WARP_INVERSE_MAP is not
    // set. Texture and mask need the same matrix, interpolation and border for composite to hold.
    cv::warpAffine(objectTexture, warped, m, roi.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpAffine(objectAlpha, alpha, m, roi.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    composite(warped, alpha, frame(roi));

    if (coverage) {
        coverage->create(options.frameSize, CV_8UC1);
        // Clears what an earlier frame left outside the roi.
        coverage->setTo(0);
        alpha.copyTo((*coverage)(roi));
    }
    // Drawn last so that it hides the object. With the default range 0 to 0 no valid index
    // matches.
    if (index >= options.occludeFirst && index <= options.occludeLast && !occluder.empty())
        occluder.copyTo(frame(occluderRect));
}
