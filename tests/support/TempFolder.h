#pragma once
// A fresh folder under the system's temporary folder, removed again at the end
// of the test; named after the running test so parallel runs do not collide.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

struct TempFolder {
    TempFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() /
               (std::string("nalvex-test-") + info->test_suite_name() + "-" + info->name() + "-" +
                std::to_string(getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;
};
