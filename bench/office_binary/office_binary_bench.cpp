// Conversion times of the binary Office readers on the generated long documents (1,600
// paragraphs of DOC, 12,000 rows of XLS; each should convert in well under 100 ms), with the
// text-only Debian tools antiword and xls2csv timed on the same files as peers where installed.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "office/binary_readers.hpp"
#include "office/html_writer.hpp"

extern char** environ;

namespace {

std::string data_path(const char* name) {
    // Joins the data directory named by the OFFICE_BINARY_DATA macro with the file name; whether
    // the file exists is not checked here.
    return std::string(OFFICE_BINARY_DATA) + "/" + name;
}

std::vector<std::uint8_t> load(const char* name) {
    std::ifstream in(data_path(name), std::ios::binary);
    // If the file cannot be opened, the stream is in a failed state and the vector comes back
    // empty, so the reader is handed no bytes.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Read is a function passed as a template argument; its result must convert to bool, offer error()
// and dereference to the document that to_html renders. Parsing and rendering are both timed.
template <auto Read>
void convert(benchmark::State& state, const char* name) {
    const auto bytes = load(name);
    std::size_t html_bytes = 0;
    for (auto _ : state) {
        auto doc = Read(bytes);
        if (!doc) {
            // Stops at the first failed read; returning here also leaves the html_bytes counter
            // and the throughput unset for this benchmark.
            state.SkipWithError(doc.error().c_str());
            return;
        }
        std::string html = lyrnox::office::to_html(*doc);
        html_bytes = html.size();
        // Keeps the rendered HTML observable, so the conversion cannot be dropped as unused.
        benchmark::DoNotOptimize(html.data());
    }
    // Holds the output size of the last iteration, which is the same for every iteration of one
    // input.
    state.counters["html_bytes"] = static_cast<double>(html_bytes);
    // Throughput is counted in input bytes, not HTML bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_DocLong(benchmark::State& state) {
    convert<lyrnox::office::read_doc>(state, "long.doc");
}
void BM_XlsRows(benchmark::State& state) {
    convert<lyrnox::office::read_xls>(state, "rows.xls");
}
void BM_PptSlides(benchmark::State& state) {
    convert<lyrnox::office::read_ppt>(state, "presentation.ppt");
}

// Runs the program with the file as its only argument, output discarded; false when it could
// not be started or failed.
bool run_peer(const char* program, const std::string& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to /dev/null; stdin is inherited.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string prog = program;
    std::string arg = file;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for the program; a nonzero rc means it was not started.
    const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void peer(benchmark::State& state, const char* program, const char* name) {
    const std::string file = data_path(name);
    // One untimed probe run. Any failure, whether a missing program or a nonzero exit, skips the
    // peer. The message names the package antiword for antiword and catdoc for any other program,
    // which here is xls2csv.
    if (!run_peer(program, file)) {
        state.SkipWithError((std::string(program) + " is not installed (Debian package " +
                             (std::string(program) == "antiword" ? "antiword" : "catdoc") +
                             "); peer not timed")
                                .c_str());
        return;
    }
    for (auto _ : state) {
        // The exit result is ignored inside the timed loop.
        run_peer(program, file);
    }
}

void BM_PeerAntiwordLong(benchmark::State& state) {
    peer(state, "antiword", "long.doc");
}
void BM_PeerXls2csvRows(benchmark::State& state) {
    peer(state, "xls2csv", "rows.xls");
}

}  // namespace

BENCHMARK(BM_DocLong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PptSlides)->Unit(benchmark::kMillisecond);
// The work runs in a child process, so real time rather than this thread's CPU time decides the
// iteration count and the reported time.
BENCHMARK(BM_PeerAntiwordLong)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerXls2csvRows)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
