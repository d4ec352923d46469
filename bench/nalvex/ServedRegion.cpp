/*
 * Passes an annotation through the protocol's text form to get the box a served tracker would
 * start from, and folds answer boxes into a running digest.
 */
#include "ServedRegion.h"

#include <cmath>
#include <string>

#include "eval/session/TraxSession.h"
#include "trax/opencv.h"

ServedRegion servedRegion(const Annotation& annotation) {
    const trax::Region sent = toRegion(annotation).convert(trax::TRAX_REGION_RECTANGLE);
    trax::Region received;
    std::string error;
    if (!trax::Region::decode(sent.encode(), received, error)) received = trax::Region();
    return {trax::region_to_rect(received), trax::region_to_points(received)};
}

std::uint64_t addToDigest(std::uint64_t digest, const cv::Rect2d& box) {
    const double values[] = {box.x, box.y, box.width, box.height};
    for (double v : values) {
        // Rounding makes 10.4 and 10 digest alike; non-finite values count as -1. The bytes go in
        // lowest first.
        const long long n = std::isfinite(v) ? std::llround(v) : -1;
        for (int byte = 0; byte < 8; ++byte) {
            digest ^= std::uint64_t(n >> (8 * byte)) & 0xff;
            digest *= 1099511628211ull;
        }
    }
    return digest;
}
