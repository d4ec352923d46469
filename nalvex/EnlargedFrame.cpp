#include "nalvex/EnlargedFrame.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

// A region is enlarged by the arithmetic of OpenCV's 8-bit bilinear resize:
// per enlarged column the two source columns and 11-bit weights computed from
// the column's position in the whole frame (so that a region's pixel is the
// whole frame's pixel), an exact integer horizontal pass, and the vertical
// pass with the same shifts and rounding as OpenCV's. The whole frame is
// enlarged by cv::resize itself.

namespace {

// Fixed-point scale of the weights.
const int kWeightScale = 1 << 11;

void release(cv::Mat& m) {
    if (m.u && m.u->refcount > 1) m.release();
}

// One source row enlarged horizontally: output pixel x of `count` from
// source pixels first[x] and second[x] with their weights.
template <int cn>
__attribute__((always_inline)) inline void horizontalRow(const uchar* source, const int* first,
                                                         const int* second, const int* w0,
                                                         const int* w1, int count, int* out) {
    for (int x = 0; x < count; ++x) {
        const uchar* a = source + first[x] * cn;
        const uchar* b = source + second[x] * cn;
        for (int c = 0; c < cn; ++c) out[x * cn + c] = a[c] * w0[x] + b[c] * w1[x];
    }
}

// Two horizontally enlarged rows blended into one output row, with
// OpenCV's shifts and rounding for 8-bit pixels.
__attribute__((always_inline)) inline void verticalRow(const int* s0, const int* s1, int b0,
                                                       int b1, int count, uchar* out) {
    for (int x = 0; x < count; ++x)
        out[x] = uchar((((b0 * (s0[x] >> 4)) >> 16) + ((b1 * (s1[x] >> 4)) >> 16) + 2) >> 2);
}

// Both passes for a channel count the compiler unrolls (1, 3 or 4), built
// for generic x86-64 and, where the processor has them, 256-bit vectors.
#define ENLARGED_FRAME_PASSES(suffix)                                                          \
    void horizontal##suffix(int cn, const uchar* source, const int* first, const int* second,  \
                            const int* w0, const int* w1, int count, int* out) {               \
        if (cn == 1) return horizontalRow<1>(source, first, second, w0, w1, count, out);      \
        if (cn == 3) return horizontalRow<3>(source, first, second, w0, w1, count, out);      \
        horizontalRow<4>(source, first, second, w0, w1, count, out);                           \
    }                                                                                          \
    void vertical##suffix(const int* s0, const int* s1, int b0, int b1, int count,             \
                          uchar* out) {                                                        \
        verticalRow(s0, s1, b0, b1, count, out);                                               \
    }

ENLARGED_FRAME_PASSES(Portable)
#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("avx2")
ENLARGED_FRAME_PASSES(Avx2)
#pragma GCC pop_options
bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
bool hasAvx2() { return false; }
#define horizontalAvx2 horizontalPortable
#define verticalAvx2 verticalPortable
#endif

void horizontalPass(int cn, const uchar* source, const int* first, const int* second,
                    const int* w0, const int* w1, int count, int* out) {
    (hasAvx2() ? horizontalAvx2 : horizontalPortable)(cn, source, first, second, w0, w1, count,
                                                      out);
}

void verticalPass(const int* s0, const int* s1, int b0, int b1, int count, uchar* out) {
    (hasAvx2() ? verticalAvx2 : verticalPortable)(s0, s1, b0, b1, count, out);
}

}  // namespace

void EnlargedFrame::computeTaps(int sourceLength, int factor, Taps& taps) {
    // Columns and rows alike; they differ only at the borders, below.
    const int length = sourceLength * factor;
    taps.first.resize(size_t(length));
    taps.second.resize(size_t(length));
    taps.weightFirst.resize(size_t(length));
    taps.weightSecond.resize(size_t(length));
    const double scale = 1.0 / double(factor);
    for (int d = 0; d < length; ++d) {
        float f = float((d + 0.5) * scale - 0.5);
        int s = cvFloor(f);
        f -= float(s);
        taps.first[size_t(d)] = s;
        taps.weightFirst[size_t(d)] = cv::saturate_cast<short>((1.f - f) * float(kWeightScale));
        taps.weightSecond[size_t(d)] = cv::saturate_cast<short>(f * float(kWeightScale));
    }
}

void EnlargedFrame::reset(const cv::Mat& frame, int enlargement) {
    CV_Assert(!frame.empty() && frame.dims == 2 && frame.depth() == CV_8U &&
              (frame.channels() == 1 || frame.channels() == 3 || frame.channels() == 4) &&
              enlargement >= 1);
    source = frame;
    factor = enlargement;
    enlargedSize = cv::Size(frame.cols * factor, frame.rows * factor);
    colourDone.clear();
    greyDone.clear();

    // A buffer still held elsewhere (a learned sample, the first frame) keeps
    // its pixels: the new frame gets a buffer of its own.
    if (greyPixels.data == colourPixels.data) greyPixels.release();
    release(colourPixels);
    release(greyPixels);
    if (factor == 1) {
        colourPixels = frame;
        colourDone.push_back(cv::Rect(cv::Point(), enlargedSize));
    } else {
        colourPixels.create(enlargedSize, frame.type());
    }
    if (frame.channels() == 1)
        greyPixels = colourPixels;
    else
        greyPixels.create(enlargedSize, CV_8UC1);

    if (factor > 1 && (tapsSource != frame.size() || tapsFactor != factor)) {
        tapsSource = frame.size();
        tapsFactor = factor;
        computeTaps(frame.cols, factor, columns);
        computeTaps(frame.rows, factor, rows);
        // Columns: a tap before the first column or on the last one reads
        // that column alone, at full weight. Rows: the weights stay, the row
        // indices are clamped to the frame.
        const int lastColumn = frame.cols - 1, lastRow = frame.rows - 1;
        for (size_t d = 0; d < columns.first.size(); ++d) {
            int& s = columns.first[d];
            if (s < 0 || s >= lastColumn) {
                s = std::clamp(s, 0, lastColumn);
                columns.weightFirst[d] = kWeightScale;
                columns.weightSecond[d] = 0;
            }
            columns.second[d] = std::min(s + 1, lastColumn);
        }
        for (size_t d = 0; d < rows.first.size(); ++d) {
            const int s = rows.first[d];
            rows.first[d] = std::clamp(s, 0, lastRow);
            rows.second[d] = std::clamp(s + 1, 0, lastRow);
        }
    }
}

void EnlargedFrame::releaseFrame() {
    if (greyPixels.data == source.data) greyPixels.release();
    if (colourPixels.data == source.data) colourPixels.release();
    source.release();
    colourDone.clear();
    greyDone.clear();
}

bool EnlargedFrame::covered(const std::vector<cv::Rect>& done, const cv::Rect& region) {
    for (const cv::Rect& d : done)
        if ((d & region) == region) return true;
    return false;
}

const cv::Mat& EnlargedFrame::colourRegion(const cv::Rect& wanted) {
    const cv::Rect region = wanted & cv::Rect(cv::Point(), enlargedSize);
    if (region.empty() || covered(colourDone, region)) return colourPixels;
    const int cn = source.channels();
    const int width = region.width * cn;
    rowBuffers.resize(size_t(2) * size_t(width));
    int* const buffer[2] = {rowBuffers.data(), rowBuffers.data() + width};
    int held[2] = {-1, -1};  // the source row each buffer holds

    // The source row enlarged horizontally over the region's columns, in the
    // buffer that does not hold `keep` (the other row of the output row).
    const size_t x = size_t(region.x);
    const auto load = [&](int sourceRow, int keep) -> const int* {
        for (int b = 0; b < 2; ++b)
            if (held[b] == sourceRow) return buffer[b];
        const int slot = held[0] == keep ? 1 : 0;
        held[slot] = sourceRow;
        horizontalPass(cn, source.ptr<uchar>(sourceRow), &columns.first[x], &columns.second[x],
                       &columns.weightFirst[x], &columns.weightSecond[x], region.width,
                       buffer[slot]);
        return buffer[slot];
    };

    for (int y = region.y; y < region.y + region.height; ++y) {
        const size_t d = size_t(y);
        const int r0 = rows.first[d], r1 = rows.second[d];
        const int* s0 = load(r0, r1);
        const int* s1 = load(r1, r0);
        verticalPass(s0, s1, rows.weightFirst[d], rows.weightSecond[d], width,
                     colourPixels.ptr<uchar>(y) + region.x * cn);
    }
    colourDone.push_back(region);
    return colourPixels;
}

const cv::Mat& EnlargedFrame::greyRegion(const cv::Rect& wanted) {
    const cv::Rect region = wanted & cv::Rect(cv::Point(), enlargedSize);
    if (region.empty() || covered(greyDone, region)) return greyPixels;
    colourRegion(region);
    if (source.channels() > 1) {
        cv::Mat out = greyPixels(region);
        cv::cvtColor(colourPixels(region), out, cv::COLOR_RGB2GRAY);
        CV_DbgAssert(out.data == greyPixels(region).data);
    }
    greyDone.push_back(region);
    return greyPixels;
}

const cv::Mat& EnlargedFrame::wholeColour() {
    const cv::Rect all(cv::Point(), enlargedSize);
    if (!covered(colourDone, all)) {
        cv::Mat out = colourPixels;
        cv::resize(source, out, cv::Size(), factor, factor, cv::INTER_LINEAR);
        CV_Assert(out.data == colourPixels.data);
        colourDone.assign(1, all);
    }
    return colourPixels;
}

const cv::Mat& EnlargedFrame::wholeGrey() {
    const cv::Rect all(cv::Point(), enlargedSize);
    if (!covered(greyDone, all)) {
        wholeColour();
        if (source.channels() > 1) {
            cv::Mat out = greyPixels;
            cv::cvtColor(colourPixels, out, cv::COLOR_RGB2GRAY);
            CV_Assert(out.data == greyPixels.data);
        }
        greyDone.assign(1, all);
    }
    return greyPixels;
}
