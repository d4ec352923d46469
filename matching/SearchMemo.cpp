#include "matching/SearchMemo.h"

#include <algorithm>
#include <cstring>

uint64_t SearchMemo::hashOf(const uchar* bytes, size_t rowBytes) {
    // The first 64 bytes tell rows apart well enough (equal hashes are
    // compared in full): a SURF row is 512.
    const size_t size = std::min<size_t>(rowBytes, 64);
    uint64_t h = 0x9E3779B97F4A7C15ull ^ rowBytes;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    for (; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

void SearchMemo::remember(const cv::Mat& source, const int* nearestRows,
                          const float* nearestDistances) {
    source.copyTo(queries);  // a copy is continuous; the buffer is reused
    const size_t n = size_t(queries.rows);
    rows.assign(nearestRows, nearestRows + n);
    distances.assign(nearestDistances, nearestDistances + n);
    size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    slots.assign(capacity, -1);
    const size_t rowBytes = queries.cols * queries.elemSize();
    for (int i = 0; i < queries.rows; ++i) {
        size_t slot = hashOf(queries.ptr(i), rowBytes) & (capacity - 1);
        while (slots[slot] >= 0) slot = (slot + 1) & (capacity - 1);
        slots[slot] = i;
    }
}

void SearchMemo::forget() { slots.clear(); }

int SearchMemo::find(const cv::Mat& source, int row) const {
    if (slots.empty() || source.type() != queries.type() || source.cols != queries.cols)
        return -1;
    const size_t rowBytes = queries.cols * queries.elemSize();
    const uchar* bytes = source.ptr(row);
    const size_t mask = slots.size() - 1;
    for (size_t slot = hashOf(bytes, rowBytes) & mask; slots[slot] >= 0; slot = (slot + 1) & mask)
        if (std::memcmp(queries.ptr(slots[slot]), bytes, rowBytes) == 0) return slots[slot];
    return -1;
}
