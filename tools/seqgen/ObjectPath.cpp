/*
 * Turns sequence options into one pose per frame, and each pose into a transform and rounded
 * corners. Angle and scale follow directly from the frame index, while objectPath accumulates the
 * centre step by step and reflects it off limits that depend on the region's current extent.
 * poseTruth goes through poseTransform, the same matrix the renderer warps with, so the written
 * corners match the drawn object.
 */
#include "ObjectPath.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

// Folds position p into [lo, hi] as a ball bouncing between two walls would;
// returns true when the number of bounces is odd (the velocity turns round).
bool bounce(double& p, double lo, double hi)
{
    // Zero when the region exactly fills the free room; the midpoint is then the one place left,
    // and the division below is avoided.
    const double length = hi - lo;
    if (length <= 0) {
        p = 0.5 * (lo + hi);
        return false;
    }
    // k counts the whole lengths crossed and f is the remainder, mirrored when k is odd. With
    // walls 0 and 10, p = 13 gives k = 1, f = 0.3 and p = 7; p = -2 gives k = -1, f = 0.8 and p =
    // 2; p = 23 gives k = 2 and p = 3 with the direction kept.
    const double u = (p - lo) / length;
    const double k = std::floor(u);
    const double f = u - k;
    const bool odd = std::fmod(std::fabs(k), 2.0) == 1.0;
    p = lo + (odd ? 1.0 - f : f) * length;
    return odd;
}

double roundTo3(double v) { return std::round(v * 1000.0) / 1000.0; }

}  // namespace

// Projects the turned sides onto the axes; the absolute values make it hold in every quadrant. A
// 96x72 object at 90 degrees and scale 1 gives (36, 48).
cv::Point2d poseHalfExtent(cv::Size objectSize, double angle, double scale)
{
    const double a = angle * CV_PI / 180.0;
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    return {0.5 * scale * (objectSize.width * c + objectSize.height * s),
            0.5 * scale * (objectSize.width * s + objectSize.height * c)};
}

double frameAngle(const SequenceOptions& options, int index)
{
    return std::fmod(options.rotation * (index - 1), 360.0);
}

double frameScale(const SequenceOptions& options, int index)
{
    // Frame 1 has exponent 0 and so the original size; a factor of 1.008 reaches about 2.2 at
    // frame 100.
    return std::pow(options.scale, index - 1);
}

std::vector<ObjectPose> objectPath(const SequenceOptions& options)
{
    // Its own random stream, so the path does not change with the texture.
    cv::RNG rng(options.seed * 0x9E3779B97F4A7C15ULL + 0x5EED0003ULL);
    const double heading = rng.uniform(0.0, 2.0 * CV_PI);
    cv::Point2d velocity(options.speed * std::cos(heading), options.speed * std::sin(heading));
    const cv::Size frame = options.frameSize;

    std::vector<ObjectPose> path;
    path.reserve(options.frames);
    cv::Point2d centre;
    for (int index = 1; index <= options.frames; ++index) {
        // The centre stored here is a placeholder, replaced below; the angle and scale are needed
        // first to find the limits for this frame.
        ObjectPose pose{centre, frameAngle(options, index), frameScale(options, index)};
        const cv::Point2d half = poseHalfExtent(options.objectSize, pose.angle, pose.scale);
        const double loX = kFrameMargin + half.x, hiX = frame.width - kFrameMargin - half.x;
        const double loY = kFrameMargin + half.y, hiY = frame.height - kFrameMargin - half.y;
        // The braces fix the order of the two draws, x before y, so a seed gives the same start
        // everywhere. std::max keeps the range from being reversed if rounding puts hi just below
        // lo.
        if (index == 1)
            centre = {rng.uniform(loX, std::max(loX, hiX)), rng.uniform(loY, std::max(loY, hiY))};
        else
            centre += velocity;
        // Runs on every frame, because a growing or turning region tightens the limits and can
        // push the centre inwards even at speed 0.
        if (bounce(centre.x, loX, hiX))
            velocity.x = -velocity.x;
        if (bounce(centre.y, loY, hiY))
            velocity.y = -velocity.y;
        pose.centre = centre;
        path.push_back(pose);
    }
    return path;
}

cv::Matx23d poseTransform(const ObjectPose& pose, cv::Size objectSize)
{
    const double a = pose.angle * CV_PI / 180.0;
    const double alpha = pose.scale * std::cos(a), beta = pose.scale * std::sin(a);
    // Same sense as cv::getRotationMatrix2D: positive angles turn counter-clockwise.
    const double hx = 0.5 * objectSize.width, hy = 0.5 * objectSize.height;
    // The translation is chosen so that the object's middle (hx, hy) lands exactly on pose.centre.
    return {alpha, beta, pose.centre.x - alpha * hx - beta * hy,
            -beta, alpha, pose.centre.y + beta * hx - alpha * hy};
}

FrameTruth poseTruth(const ObjectPose& pose, cv::Size objectSize)
{
    const cv::Matx23d m = poseTransform(pose, objectSize);
    const double w = objectSize.width, h = objectSize.height;
    const cv::Point2d own[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    FrameTruth truth;
    for (const cv::Point2d& p : own) {
        const cv::Vec2d q = m * cv::Vec3d(p.x, p.y, 1.0);
        truth.corners.emplace_back(float(roundTo3(q[0])), float(roundTo3(q[1])));
    }
    truth.box = cv::boundingRect(truth.corners);
    return truth;
}
