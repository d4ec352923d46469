#pragma once
// Exact areas of regions and of their intersection, in double precision: the
// continuous overlap of a box or polygon with another. A polygon that is not
// convex is split into the signed triangles of a fan from its first corner,
// which is exact for any simple polygon (a self-crossing one counts each of
// its parts by its winding number).

#include <opencv2/core.hpp>

#include "eval/regions/Region.h"

// Area of the region, cut to bounds first when bounds is not empty
// ([0, width] x [0, height]). A box without a positive width and height, or
// with a coordinate that is not finite, has none.
double regionArea(const Region& region, cv::Size bounds = cv::Size());

// Area of the intersection of a and b (both cut to bounds when given).
double intersectionArea(const Region& a, const Region& b, cv::Size bounds = cv::Size());
