/*
 * Runs the built driver, named by LYRNOX_INVOKE, through the shell with popen and checks its exit
 * status and standard output. A single command given as arguments prints the bare answer or
 * refusal, and a refusal exits with 1. Lines from standard input are prefixed "ok" or "error".
 * Blank lines print nothing, and a numeric wait line prints nothing.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Run {
    int exit_code;
    std::string output;
};

// Runs the driver with the shell line as arguments and `input` on its standard input.
Run run_driver(const std::string& arguments, const std::string& input = "") {
    // The name includes the process id, so concurrent test processes do not share an input file.
    const fs::path input_file =
        fs::temp_directory_path() / ("lyrnox-driver-" + std::to_string(getpid()) + ".in");
    std::ofstream(input_file) << input;
    const std::string command =
        std::string(LYRNOX_INVOKE) + " " + arguments + " < " + input_file.string();
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    fs::remove(input_file);
    // pclose returns the wait status. A driver that did not exit normally reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(Driver, OneCommandPrintsTheAnswerOrTheRejection) {
    auto ok = run_driver("is_directory '{\"path\":\"/\"}'");
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_EQ(ok.output, "true\n");

    auto refused = run_driver("is_directory '{\"path\":null}'");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.output,
              "invalid args `path` for command `is_directory`: invalid type: null, expected a "
              "string\n");

    auto unknown = run_driver("Is_directory '{}'");
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.output, "Command Is_directory not found\n");
}

TEST(Driver, LinesFromStandardInputRunInOrder) {
    auto run = run_driver("",
                          "get_parent_dir {\"path\":\"/a/b\"}\n"
                          "wait 10\n"
                          "\n"
                          "get_parent_dir {\"path\":\"/\"}\n"
                          "get_file_name {\"path\":\"/a/b.md\"}\n"
                          "wait soon\n"
                          "nothing {}\n");
    // Failed lines print "error" but still leave the exit status at 0.
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output,
              "ok \"/a\"\nerror No parent directory\nok \"b.md\"\nerror invalid wait time soon\n"
              "error Command nothing not found\n");
}

}  // namespace
