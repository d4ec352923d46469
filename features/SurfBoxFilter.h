#pragma once

#include <cstddef>

// Weighted box sums on an int32 integral image, the building block of every
// SURF filter. The evaluation order is part of the result: each box sum is
// turned into float and weighted in float, the products are accumulated in
// double in box order, and the total is rounded to float once.
namespace surf_detail {

struct WeightedBox {
    int topLeft, topRight, bottomLeft, bottomRight; // offsets from the window's top-left entry
    float weight;                                   // box weight divided by the box's own area
};

// Box [x0, x1) x [y0, y1) of a window whose top-left pixel is entry (0, 0) of
// an integral image with `stride` ints per row.
inline WeightedBox makeBox(int x0, int y0, int x1, int y1, float weight, size_t stride)
{
    const int top = int(y0 * stride), bottom = int(y1 * stride);
    return {top + x0, top + x1, bottom + x0, bottom + x1,
            weight / (float(x1 - x0) * (y1 - y0))};
}

inline int boxSum(const int* p, const WeightedBox& b)
{
    // The integral wraps around on huge images; a box sum itself always fits.
    return int(unsigned(p[b.topLeft]) + unsigned(p[b.bottomRight]) -
               unsigned(p[b.bottomLeft]) - unsigned(p[b.topRight]));
}

template <int N>
inline float evalBoxes(const int* p, const WeightedBox* boxes)
{
    double acc = 0;
    for (int k = 0; k < N; ++k)
        acc += double(float(boxSum(p, boxes[k])) * boxes[k].weight);
    return float(acc);
}

} // namespace surf_detail
