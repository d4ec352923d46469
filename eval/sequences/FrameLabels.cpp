#include "eval/sequences/FrameLabels.h"

#include <fstream>

std::string readFrameLabels(const std::string& path, size_t frames, std::vector<bool>& labels)
{
    labels.clear();
    std::ifstream in(path);
    if (!in) return "cannot open " + path;
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        std::string field;
        auto take = [&]() -> std::string {
            if (field.empty()) return "";
            if (field != "0" && field != "1")
                return path + ", line " + std::to_string(number) + ": \"" + field.substr(0, 16) +
                       "\" is not a label (0 or 1)";
            labels.push_back(field == "1");
            field.clear();
            return "";
        };
        for (char c : line) {
            if (c == ',' || c == ' ' || c == '\t' || c == '\r') {
                const std::string problem = take();
                if (!problem.empty()) return problem;
            } else {
                field += c;
            }
        }
        const std::string problem = take();
        if (!problem.empty()) return problem;
    }
    if (in.bad()) return "read error in " + path;
    if (labels.size() != frames)
        return path + " holds " + std::to_string(labels.size()) + " labels for " + std::to_string(frames) +
               " frames";
    return "";
}
