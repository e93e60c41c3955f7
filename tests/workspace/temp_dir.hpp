/*
 * Test fixture that gives each test an empty temporary folder and removes it afterwards. It also
 * has helpers to build paths in it, to make files with byte-exact content and to read files back.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace lyrnox::testing {

// A fresh folder per test, removed afterwards.
class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite name, test name and process id keep concurrent runs apart.
        dir = std::filesystem::temp_directory_path() /
              ("lyrnox-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
               std::to_string(getpid()));
        // Clears leftovers from an earlier run with the same name.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing in TearDown.
        std::filesystem::remove_all(dir, ignored);
    }

    std::string path(std::string_view name) const { return (dir / name).string(); }

    std::string make_file(std::string_view name, std::string_view content = "") const {
        const auto file = dir / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

    static std::string read(const std::string& file) {
        std::string content;
        if (FILE* in = std::fopen(file.c_str(), "rb")) {
            char buffer[4096];
            while (std::size_t n = std::fread(buffer, 1, sizeof buffer, in))
                content.append(buffer, n);
            std::fclose(in);
        }
        // Empty when the file cannot be opened.
        return content;
    }

    std::filesystem::path dir;
};

}  // namespace lyrnox::testing
