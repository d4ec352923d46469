#include "Log.h"

#include <stdexcept>

#include "ui/Pause.h"

int Log::level = 0;

void Log::fatal(const std::string& message) {
    const std::string text = "[FATAL] " + message;
    std::cout << std::endl << "=======" << std::endl << text << std::endl << "=======" << std::endl;
    sp();
    throw std::runtime_error(text);
}

void Log::warning(const std::string& message) {
    std::cout << std::endl
              << "=========" << std::endl
              << "[WARNING] " << message << std::endl
              << "=========" << std::endl;
}
