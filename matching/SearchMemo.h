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
    // The remembered row with exactly the bytes of `row` (as wide as the
    // remembered rows, of their type), or -1.
    int find(const cv::Mat& queries, int row) const;
    int nearestRow(int i) const { return rows[size_t(i)]; }
    float nearestDistance(int i) const { return distances[size_t(i)]; }

private:
    cv::Mat queries;  // continuous
    std::vector<int> rows;
    std::vector<float> distances;
    // Open addressing over the rows' hashes: remembered row index, -1 where
    // free; empty when nothing is remembered.
    std::vector<int> slots;
    static uint64_t hashOf(const uchar* bytes, size_t rowBytes);
};
