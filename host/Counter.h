#pragma once
// A small table of named counters held by the tracker base.

#include <map>
#include <string>

class Counter {
public:
    std::map<std::string, int> counts;
};
