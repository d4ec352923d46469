/*
 * Keeps one status line on standard error: update and finished change a shared map and count, then
 * call refresh, which builds the text and overwrites the old line, unless on is false.
 */
#include "ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int terminalWidth()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 10) return size.ws_col;
    return 80;
}

void writeErr(const std::string& text)
{
    size_t sent = 0;
    // write may take fewer bytes than asked, so the rest is sent again; an error drops it.
    while (sent < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + sent, text.size() - sent);
        if (n <= 0) return;
        sent += size_t(n);
    }
}

}  // namespace

ProgressLine::ProgressLine(int total, bool enabled)
    : on(enabled && ::isatty(STDERR_FILENO)), total(total)
{
}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::update(int index, const std::string& text)
{
    if (!on) return;
    running[index] = text;
    refresh();
}

void ProgressLine::finished(int index)
{
    if (!on) return;
    running.erase(index);
    ++done;
    refresh(true);
}

void ProgressLine::refresh(bool force)
{
    if (!on) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && drawn && now - last < std::chrono::milliseconds(100)) return;
    last = now;
    std::string line = "trax-run: " + std::to_string(done) + "/" + std::to_string(total) + " done";
    for (const auto& [index, text] : running) line += " | " + text;
    // The last column stays free so that the line does not wrap: at 80 columns, longer text
    // becomes 76 characters and "...".
    const size_t width = size_t(terminalWidth()) - 1;
    if (line.size() > width) line = line.substr(0, width - 3) + "...";
    writeErr("\r\033[K" + line);
    drawn = true;
}

void ProgressLine::clear()
{
    if (!on || !drawn) return;
    writeErr("\r\033[K");
    drawn = false;
}
