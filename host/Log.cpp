#include "Log.h"

#include <stdexcept>

#include "ui/Pause.h"

int Log::level = 0;
std::atomic<bool> Log::verboseOn{true};

std::ostream& Log::console() {
    // A stream without a buffer writes nothing; one per thread, so that the
    // failure state each write sets is never shared.
    thread_local std::ostream discard(nullptr);
    return verbose() ? std::cout : discard;
}

void Log::fatal(const std::string& message) {
    const std::string text = "[FATAL] " + message;
    std::cout << std::endl << "=======" << std::endl << text << std::endl << "=======" << std::endl;
    sp();
    throw std::runtime_error(text);
}

void Log::warning(const std::string& message) {
    console() << std::endl
              << "=========" << std::endl
              << "[WARNING] " << message << std::endl
              << "=========" << std::endl;
}
