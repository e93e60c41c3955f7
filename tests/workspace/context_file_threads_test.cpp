/*
 * Eight threads each write their own text twenty times to the same workspace. Afterwards the
 * context file must hold exactly one of those texts in full, and the folder must hold no temporary
 * file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "terminal/context_file.hpp"

namespace lyrnox::terminal {
namespace {

namespace fs = std::filesystem;

TEST(ContextFileThreads, ConcurrentWritersLeaveOneWholeTextAndNoTemporaryFiles) {
    const lyrnox::testing::TempDir temp;
    const fs::path& dir = temp.path();
    std::vector<std::string> texts;
    // Lengths from 1000 to 1700 and letters 'a' to 'h' differ per text, so a mixed or cut-off
    // result matches none of them.
    for (int i = 0; i < 8; ++i)
        texts.push_back(std::string(1000 + i * 100, static_cast<char>('a' + i)));
    std::vector<std::thread> writers;
    for (const std::string& text : texts) {
        // Each thread refers to an element of texts, which is not resized while the threads run.
        writers.emplace_back([&dir, &text] {
            for (int round = 0; round < 20; ++round)
                EXPECT_TRUE(write_codex_context(dir.string(), text));
        });
    }
    for (auto& writer : writers)
        writer.join();
    const std::string content =
        lyrnox::testing::TempDir::read((dir / ".lyrnox" / "codex-context.md").string());
    EXPECT_NE(std::find(texts.begin(), texts.end(), content), texts.end());
    EXPECT_EQ(lyrnox::testing::TempDir::names_in(dir / ".lyrnox"),
              std::vector<std::string>{"codex-context.md"});
}

}  // namespace
}  // namespace lyrnox::terminal
