#pragma once
// VOT's pixel overlap of two regions, exactly as its current toolkit counts
// it: coordinates stored as float32 and rounded half to even, a box filled as
// whole pixels, a polygon filled by the toolkit's scan line (crossings cut
// toward zero), both counted on the joint box of the two regions only, and
// that box cut to the image when bounds are given. Its quirks are kept: a
// joint box one pixel wide or high gives 1, a cut box one pixel wide or high
// gives 0, and without bounds a box is cut short where the joint box starts
// at a negative coordinate.

#include <opencv2/core.hpp>

#include "eval/regions/Region.h"

// Shared pixels over pixels covered by either, 0 when none is covered. A
// region with a coordinate that is not finite (no answer) covers no pixel.
// Empty bounds: no image to cut to.
double rasterOverlap(const Region& a, const Region& b, cv::Size bounds);
