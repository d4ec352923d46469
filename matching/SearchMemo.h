#pragma once
// The query rows of a pool's last search and what it found for each, so that
// a later search of the same pool answers a row with the same bytes without
// scanning the pool again (learning's filter meets many of the frame's rows).

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

class SearchMemo {
public:
    // Keeps copies of the rows and their nearest pool row and distance.
    void remember(const cv::Mat& queries, const int* rows, const float* distances);
    // Drops everything: the pool changed.
    void forget();
    // For every row of `queries`: where a remembered row has exactly its
    // bytes (and the width and type of the remembered rows), that row's
    // nearest pool row and distance into nearestRows[i] and
    // nearestDistances[i]; otherwise its index i appended to `fresh`.
    void recall(const cv::Mat& queries, int* nearestRows, float* nearestDistances,
                std::vector<int>& fresh) const;

private:
    cv::Mat queries;  // continuous
    std::vector<int> rows;
    std::vector<float> distances;
    // Open addressing over the rows' hashes: a remembered row's hash and
    // index, row -1 where free; empty when nothing is remembered.
    struct Slot {
        uint64_t hash;
        int row;
    };
    std::vector<Slot> slots;
    static uint64_t hashOf(const uchar* bytes, size_t rowBytes);
};
