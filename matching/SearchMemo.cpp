/*
 * Keeps one search's answers in a linearly probed hash table keyed by the bytes of the query rows.
 * remember() replaces the earlier contents and rebuilds the table, while recall() only reads it.
 * forget() empties just the slots, which is enough because recall() tests them before using the
 * other lists.
 */
#include "matching/SearchMemo.h"

#include <algorithm>
#include <cstring>

uint64_t SearchMemo::hashOf(const uchar* bytes, size_t rowBytes) {
    // The first 16 bytes tell rows apart well enough (equal hashes are
    // compared in full), in two independent products: an ORB row is 32
    // bytes, a SURF row 512.
    uint64_t words[2] = {0, 0};
    // A row shorter than 16 bytes leaves the remaining bytes zero, and the copy never reads past
    // its end.
    std::memcpy(words, bytes, std::min<size_t>(rowBytes, sizeof words));
    uint64_t h = (words[0] * 0x9E3779B97F4A7C15ull) ^ (words[1] * 0xFF51AFD7ED558CCDull) ^ rowBytes;
    h ^= h >> 32;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

void SearchMemo::remember(const cv::Mat& source, const int* nearestRows,
                          const float* nearestDistances) {
    source.copyTo(queries);  // a copy is continuous; the buffer is reused
    const size_t n = size_t(queries.rows);
    rows.assign(nearestRows, nearestRows + n);
    distances.assign(nearestDistances, nearestDistances + n);
    // A power of two lets a mask wrap the index, and at least twice the row count leaves free
    // slots to end each probe: 20 rows give 64 slots.
    size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    slots.assign(capacity, Slot{0, -1});
    const size_t rowBytes = queries.cols * queries.elemSize();
    for (int i = 0; i < queries.rows; ++i) {
        const uint64_t hash = hashOf(queries.ptr(i), rowBytes);
        // Identical rows each take a slot along the same probe path, so recall() meets the lowest
        // index first.
        size_t slot = hash & (capacity - 1);
        while (slots[slot].row >= 0) slot = (slot + 1) & (capacity - 1);
        slots[slot] = {hash, i};
    }
}

void SearchMemo::forget() { slots.clear(); }

void SearchMemo::recall(const cv::Mat& source, int* nearestRows, float* nearestDistances,
                        std::vector<int>& fresh) const {
    if (slots.empty() || source.type() != queries.type() || source.cols != queries.cols) {
        for (int i = 0; i < source.rows; ++i) fresh.push_back(i);
        return;
    }
    const size_t rowBytes = queries.cols * queries.elemSize();
    const size_t mask = slots.size() - 1;
    for (int i = 0; i < source.rows; ++i) {
        const uchar* bytes = source.ptr(i);
        const uint64_t hash = hashOf(bytes, rowBytes);
        int known = -1;
        for (size_t slot = hash & mask; slots[slot].row >= 0; slot = (slot + 1) & mask)
            if (slots[slot].hash == hash &&
                std::memcmp(queries.ptr(slots[slot].row), bytes, rowBytes) == 0) {
                known = slots[slot].row;
                break;
            }
        if (known < 0) {
            fresh.push_back(i);
            continue;
        }
        nearestRows[i] = rows[size_t(known)];
        nearestDistances[i] = distances[size_t(known)];
    }
}
