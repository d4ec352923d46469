#include "eval/store/RunLock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const kRunLockFile = ".trax-run.lock";

namespace {

// The lock file's text: "<pid> <host>", or empty.
std::string holderOf(int fd)
{
    char text[256] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder(text, n > 0 ? size_t(n) : 0);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0')) holder.pop_back();
    return holder;
}

// " (process <pid> on <host>)", or nothing while the holder has not written it yet.
std::string described(const std::string& holder)
{
    const size_t blank = holder.find(' ');
    if (holder.empty() || blank == std::string::npos) return "";
    return " (process " + holder.substr(0, blank) + " on " + holder.substr(blank + 1) + ")";
}

}  // namespace

RunLock::~RunLock()
{
    if (fd < 0) return;
    ::unlink(path.c_str());  // before the lock goes, so no one takes a file that is going
    ::close(fd);
}

std::string RunLock::take(const std::string& folder, std::string& note)
{
    note.clear();
    path = (std::filesystem::path(folder) / kRunLockFile).string();
    // A run that ends unlinks its file while it still holds it: one taken in
    // that moment is a file no longer there, and is taken again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (f < 0) return "cannot create " + path + ": " + std::strerror(errno);
        if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
            const std::string holder = holderOf(f);
            ::close(f);
            return "another run" + described(holder) + " holds " + folder +
                   ": wait for it to end, or give another folder (-o)";
        }
        struct stat held, named;
        if (::fstat(f, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            ::close(f);
            continue;
        }
        const std::string left = holderOf(f);
        if (!left.empty())
            note = "the lock of an earlier run" + described(left) + ", which ended without releasing it, was taken over";
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        const std::string mine = std::to_string(::getpid()) + " " + host + "\n";
        if (::ftruncate(f, 0) != 0 || ::pwrite(f, mine.data(), mine.size(), 0) != ssize_t(mine.size())) {
            ::close(f);
            return "cannot write " + path + ": " + std::strerror(errno);
        }
        fd = f;
        return "";
    }
    return "cannot take " + path + ": it keeps being replaced";
}
