#pragma once
// A fixed-capacity ring of elements (the camera runner's trail of centres).
// Reading restarts two slots past the last element written.

#include <cstddef>
#include <memory>

#include <opencv2/core.hpp>

template <class T>
class CircularBuffer {
public:
    explicit CircularBuffer(size_t capacity)
        : buffer(new T[capacity]()), writeIndex(0), readIndex(0), capacity(capacity) {
        CV_Assert(capacity > 0);
    }
    CircularBuffer(const CircularBuffer&) = delete;
    CircularBuffer& operator=(const CircularBuffer&) = delete;

    void append(T element) {
        if (size_t(writeIndex) >= capacity) writeIndex = 0;
        buffer[writeIndex] = element;
        ++writeIndex;
        readIndex = writeIndex + 1;
    }

    T get() {
        if (size_t(readIndex) >= capacity) readIndex = 0;
        return buffer[readIndex++];
    }

    std::unique_ptr<T[]> buffer;
    int writeIndex;
    int readIndex;
    size_t capacity;
};
