#pragma once
// A table written as Markdown with its columns padded to one width, so that
// the same text reads well on a terminal and renders in a README.

#include <string>
#include <vector>

class MarkdownTable {
public:
    // One header per column; a header starting with '>' is right-aligned
    // (the '>' is not printed), the others left-aligned.
    explicit MarkdownTable(std::vector<std::string> headers);

    // A row of exactly one cell per column ('|' in a cell is escaped).
    void addRow(std::vector<std::string> cells);

    std::string render() const;

private:
    std::vector<std::string> headers;
    std::vector<bool> right;
    std::vector<std::vector<std::string>> rows;
};

// Cell texts: fixed decimals, "n/a" for a value that is not finite.
std::string formatNumber(double value, int decimals);
// A rate: one decimal below 100, none above; "n/a" when not finite.
std::string formatRate(double value);
// A ratio with two decimals and an "x", e.g. "2.31x"; "n/a" when not finite.
std::string formatRatio(double value);
