#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "terminal/context_file.hpp"

namespace lyrnox::terminal {
namespace {

namespace fs = std::filesystem;

TEST(ContextFileThreads, ConcurrentWritersLeaveOneWholeTextAndNoTemporaryFiles) {
    const fs::path dir =
        fs::temp_directory_path() / ("lyrnox-context-threads-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<std::string> texts;
    for (int i = 0; i < 8; ++i)
        texts.push_back(std::string(1000 + i * 100, static_cast<char>('a' + i)));
    std::vector<std::thread> writers;
    for (const std::string& text : texts) {
        writers.emplace_back([&dir, &text] {
            for (int round = 0; round < 20; ++round)
                EXPECT_TRUE(write_codex_context(dir.string(), text));
        });
    }
    for (auto& writer : writers)
        writer.join();
    std::string content;
    if (FILE* in = std::fopen((dir / ".lyrnox" / "codex-context.md").c_str(), "rb")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, in))
            content.append(buffer, n);
        std::fclose(in);
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), content), texts.end());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / ".lyrnox"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"codex-context.md"});
    fs::remove_all(dir);
}

}  // namespace
}  // namespace lyrnox::terminal
