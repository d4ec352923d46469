/*
 * Starts a neighbouring executable in place of the current process, taking the folder from
 * /proc/self/exe, which ties the lookup to Linux.
 */
#include "SiblingProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

int runSibling(const std::string& name, char** argv, const std::string& tool) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string sibling = name;
    if (n > 0) {
        // readlink writes no terminating zero, so n gives the length.
        const std::string path(self, size_t(n));
        sibling = path.substr(0, path.rfind('/') + 1) + name;
    }
    execv(sibling.c_str(), argv);
    std::cerr << tool << ": cannot start " << sibling << ": " << std::strerror(errno) << "\n";
    return 1;
}
