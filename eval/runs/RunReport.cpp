/*
 * Answers questions about a stored run: whether it finished whole, and how its tracker command
 * reads as a line or a short label.
 */
#include "eval/runs/RunReport.h"

bool allCompleted(const RunReport& report)
{
    // Warnings do not count against completion, and a report without sequences or problems passes.
    if (!report.problems.empty()) return false;
    for (const SequenceReport& s : report.sequences) {
        if (!s.error.empty()) return false;
        for (const ExperimentReport& e : s.experiments)
            if (!e.status.ok() || !e.outputError.empty()) return false;
    }
    return true;
}

std::string joinCommand(const std::vector<std::string>& command)
{
    std::string line;
    for (const std::string& word : command) {
        if (!line.empty()) line += ' ';
        // An empty word is quoted as '' so that it stays visible in the line.
        const bool plain = !word.empty() && word.find_first_of(" \t\"'\\$") == std::string::npos;
        line += plain ? word : "'" + word + "'";
    }
    return line;
}

std::string trackerLabel(const RunReport& report)
{
    std::vector<std::string> words = report.command;
    if (words.empty()) return "(no command)";
    const size_t slash = words[0].find_last_of('/');
    // Only the program word is shortened, before quoting: "/opt/my tools/track" becomes track and
    // needs no quotes. A word ending in '/' is kept whole, as cutting it would leave nothing.
    if (slash != std::string::npos && slash + 1 < words[0].size()) words[0] = words[0].substr(slash + 1);
    return joinCommand(words);
}
