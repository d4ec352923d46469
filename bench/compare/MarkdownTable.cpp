/*
 * Collects cells and writes them as an aligned Markdown table, and formats numbers for such cells.
 * Cells are escaped on entry, so render() measures the text exactly as printed, takes the widest
 * cell of each column and pads the others to it.
 */
#include "MarkdownTable.h"

#include <cmath>
#include <cstdio>

#include <opencv2/core.hpp>

namespace {

// Display width of UTF-8 text: continuation bytes take no column.
size_t columns(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string escaped(const std::string& cell)
{
    std::string out;
    for (char c : cell) {
        if (c == '|') out += '\\';
        // A line break would end the table row early, so it becomes a space.
        out += (c == '\n') ? ' ' : c;
    }
    return out;
}

}  // namespace

MarkdownTable::MarkdownTable(std::vector<std::string> headerCells)
{
    CV_Assert(!headerCells.empty());
    for (std::string& h : headerCells) {
        const bool r = !h.empty() && h[0] == '>';
        right.push_back(r);
        headers.push_back(escaped(r ? h.substr(1) : h));
    }
}

void MarkdownTable::addRow(std::vector<std::string> cells)
{
    CV_Assert(cells.size() == headers.size());
    for (std::string& c : cells) c = escaped(c);
    rows.push_back(std::move(cells));
}

std::string MarkdownTable::render() const
{
    // Three columns is the least width, even when header and cells are shorter.
    std::vector<size_t> width(headers.size(), 3);
    for (size_t c = 0; c < headers.size(); ++c) width[c] = std::max(width[c], columns(headers[c]));
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], columns(row[c]));

    auto line = [&](const std::vector<std::string>& cells) {
        std::string out = "|";
        for (size_t c = 0; c < cells.size(); ++c) {
            // The unsigned subtraction cannot wrap, since width[c] is the maximum over these same
            // cells.
            const std::string pad(width[c] - columns(cells[c]), ' ');
            out += " " + (right[c] ? pad + cells[c] : cells[c] + pad) + " |";
        }
        return out + "\n";
    };
    std::string out = line(headers) + "|";
    // Both forms are width + 2 characters long, matching a cell with its two spaces; the closing
    // colon is Markdown's mark for right alignment.
    for (size_t c = 0; c < headers.size(); ++c)
        out += right[c] ? std::string(width[c] + 1, '-') + ":|" : std::string(width[c] + 2, '-') + "|";
    out += "\n";
    for (const auto& row : rows) out += line(row);
    return out;
}

std::string formatNumber(double value, int decimals)
{
    if (!std::isfinite(value)) return "n/a";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string formatRate(double value)
{
    if (!std::isfinite(value)) return "n/a";
    // The limit is 99.95, not 100, because that is where one decimal would round up to "100.0":
    // 99.94 prints as "99.9" and 99.96 as "100".
    return formatNumber(value, value < 99.95 ? 1 : 0);
}

std::string formatRatio(double value)
{
    if (!std::isfinite(value)) return "n/a";
    return formatNumber(value, 2) + "x";
}
