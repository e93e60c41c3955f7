// Text reading against its goals, each measured beside its peer in the same run:
//   - read_text_document of a 64 MiB UTF-8 file, call to JSON answer, under 3x the time of
//     reading the file into memory plus one UTF-8 validation pass;
//   - read_text_segment of a 384 KiB part in the middle of a 20 MiB and of a 2 GiB file (sparse
//     but for the text around the middle), median under 5 ms and alike for both sizes;
//   - read_text_document of a 100-chapter EPUB under 10% of `pandoc -f epub -t plain` on the same
//     book, when pandoc is installed (else that peer is skipped with a message).
// The files go to $TMPDIR (or /tmp) and are removed afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>

#include "app/commands.hpp"
#include "base/utf8.hpp"
#include "support/zip_writer.hpp"

namespace {

using namespace lyrnox;

// Set once in main before any benchmark runs; every benchmark file lives under it.
std::filesystem::path g_dir;
// Points at the Dispatcher on main's stack, so it is valid only while the benchmarks run.
app::Dispatcher* g_dispatcher = nullptr;

std::string path_of(const char* name) {
    return (g_dir / name).string();
}

// Chinese and Latin text with line feeds, as UTF-8.
std::string generated_text(std::size_t size, unsigned seed) {
    // Each Chinese entry is two 3-byte characters, "。" is one, and the rest are ASCII. None
    // contains '&' or '<', so the text can go into XHTML unescaped.
    static const char* const kWords[] = {"中文",    "测试",   "阅读", "文本", "编码", "the ",
                                         "reader ", "text, ", "并且", "。",   "段落", "lyrnox "};
    std::mt19937 random(seed);
    std::string text;
    // The loop overshoots by at most one word plus a line feed, so 64 spare bytes avoid a
    // reallocation.
    text.reserve(size + 64);
    while (text.size() < size) {
        text += kWords[random() % std::size(kWords)];
        // About one line feed per 24 words.
        if (random() % 24 == 0)
            text += '\n';
    }
    // Cut at a character boundary.
    std::size_t end = size;
    // Backs up over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a lead byte. For
    // "中文" with size 4: text[4] is the middle byte of 文 and text[3] its lead byte, so end is 3 and
    // the partial 文 is dropped. When size equals text.size(), text[size] is the terminating '\0',
    // which is not a continuation byte.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

void write_file(const std::string& path, const std::string& content) {
    // A temporary stream that is written and closed within this statement.
    std::ofstream(path, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A sparse file of `size` bytes with 1 MiB of text around its middle.
void write_sparse_with_text(const std::string& path, std::uint64_t size) {
    write_file(path, "");
    // Growing an empty file leaves a hole on file systems that support them, so the 2 GiB file
    // takes little disk space.
    std::filesystem::resize_file(path, size);
    const std::string text = generated_text(1 << 20, 7);
    const int fd = ::open(path.c_str(), O_WRONLY);
    // Centres the roughly 1 MiB of text. For 20 MiB the offset is 10485760 - 524288 = 9961472. A
    // failed pwrite is only reported.
    if (::pwrite(fd, text.data(), text.size(), static_cast<off_t>(size / 2 - text.size() / 2)) < 0)
        std::perror("pwrite");
    ::close(fd);
}

std::string invoke(const std::string& name, const std::string& args) {
    // answer.text holds the JSON result, or the error message when the command fails.
    auto answer = g_dispatcher->invoke({name, std::string_view(args)});
    if (!answer.ok()) {
        std::cerr << name << " failed: " << answer.text << "\n";
        // Exits the whole run, so a failing command is never timed as if it were fast.
        std::exit(1);
    }
    return std::move(answer.text);
}

void BM_ReadTextDocument64MiB(benchmark::State& state) {
    const std::string args = R"({"path":")" + path_of("whole.txt") + R"("})";
    for (auto _ : state)
        benchmark::DoNotOptimize(invoke("read_text_document", args));
    // Uses the nominal 64 MiB; the generated file can be shorter by the at most two bytes of a cut
    // character.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (64 << 20));
}

void BM_PeerReadAndValidate64MiB(benchmark::State& state) {
    const std::string path = path_of("whole.txt");
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        // Allocation, reading and validation are all inside the loop, because together they form
        // the baseline the 3x goal is measured against.
        std::string bytes(std::filesystem::file_size(path), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bool valid = base::is_well_formed_utf8(bytes);
        benchmark::DoNotOptimize(valid);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (64 << 20));
}

void read_middle_part(benchmark::State& state, const char* name, std::uint64_t size) {
    // The segment runs from 200,000 bytes before the middle to 193,216 bytes after it (393,216 =
    // 384 KiB in all). Both ends lie inside the text written around the middle (about ±524,288
    // bytes), so no hole bytes are read.
    const std::string args = R"({"path":")" + path_of(name) + R"(","offset":)" +
                             std::to_string(size / 2 - 200'000) +
                             R"(,"segmentBytes":393216,"encoding":"utf-8"})";
    for (auto _ : state)
        benchmark::DoNotOptimize(invoke("read_text_segment", args));
}
void BM_ReadTextSegment20MiB(benchmark::State& state) {
    read_middle_part(state, "part-20m.txt", 20ull << 20);
}
void BM_ReadTextSegment2GiB(benchmark::State& state) {
    read_middle_part(state, "part-2g.txt", 2ull << 30);
}

void BM_ReadEpub100Chapters(benchmark::State& state) {
    const std::string args = R"({"path":")" + path_of("book.epub") + R"("})";
    for (auto _ : state)
        benchmark::DoNotOptimize(invoke("read_text_document", args));
}

// A well-formed EPUB 3 book (the peer insists on namespaces and metadata).
std::string make_book() {
    testing::ZipBuilder book;
    // mimetype comes first, as the EPUB container format requires it to be the first entry.
    book.add("mimetype", "application/epub+zip", false)
        .add(
            "META-INF/container.xml",
            R"(<?xml version="1.0"?><container version="1.0" )"
            R"(xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>)"
            R"(<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>)"
            R"(</rootfiles></container>)");
    std::string opf =
        R"(<?xml version="1.0" encoding="utf-8"?><package xmlns="http://www.idpf.org/2007/opf" )"
        R"(version="3.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">)"
        R"(<dc:identifier id="id">lyrnox-bench</dc:identifier><dc:title>Bench</dc:title>)"
        R"(<dc:language>zh</dc:language></metadata><manifest>)";
    std::string spine;
    // Chapters c0 to c99 get a manifest item and a spine itemref in the same order.
    for (int i = 0; i < 100; ++i) {
        std::string id = "c";
        id += std::to_string(i);
        opf.append("<item id=\"")
            .append(id)
            .append("\" href=\"text/")
            .append(id)
            .append(".xhtml\" media-type=\"application/xhtml+xml\"/>");
        spine.append("<itemref idref=\"").append(id).append("\"/>");
        std::string body = R"(<?xml version="1.0" encoding="utf-8"?>)"
                           R"(<html xmlns="http://www.w3.org/1999/xhtml"><head><title>)";
        body.append(id).append("</title><style>p{margin:0}</style></head><body><h1>Chapter ");
        body.append(std::to_string(i)).append("</h1>");
        // 20,000 bytes per chapter, seeded by the chapter index, so chapters differ but are the
        // same on every run.
        const std::string text = generated_text(20'000, static_cast<unsigned>(i));
        std::size_t at = 0;
        // Each line becomes a paragraph. At the last line find gives npos, end becomes the text
        // size, and at moves past it, which ends the loop.
        while (at < text.size()) {
            const std::size_t line = text.find('\n', at);
            const std::size_t end = line == std::string::npos ? text.size() : line;
            body.append("<p class=\"x\">")
                .append(text, at, end - at)
                .append(" &amp; &#8217;</p>\n");
            at = end + 1;
        }
        book.add("OEBPS/text/" + id + ".xhtml", body + "</body></html>");
    }
    opf.append("</manifest><spine>").append(spine).append("</spine></package>");
    // content.opf is added last; container.xml points to it by path, so its place in the archive
    // does not matter.
    book.add("OEBPS/content.opf", opf);
    return book.build();
}

// Captures each benchmark's median real time (seconds per iteration).
class Capture : public benchmark::ConsoleReporter {
  public:
    // Median aggregates exist only because of Repetitions. GetAdjustedRealTime is in the run's
    // unit, here milliseconds, so 12.5 ms becomes 12.5 / 1000 = 0.0125 s.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    // Keyed by function name; a filtered-out benchmark has no entry.
    std::map<std::string, double> medians;
};

double pandoc_seconds(const std::string& book, int runs) {
    std::vector<double> times;
    const std::string command = "pandoc -f epub -t plain '" + book + "' -o /dev/null";
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // Any nonzero exit makes the whole measurement -1.
        if (std::system(command.c_str()) != 0)
            return -1;
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 5 runs this is the third-fastest time.
    return times[times.size() / 2];
}

}  // namespace

BENCHMARK(BM_ReadTextDocument64MiB)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PeerReadAndValidate64MiB)->Unit(benchmark::kMillisecond)->Repetitions(5);
// More repetitions for the segment reads, whose goal is a median.
BENCHMARK(BM_ReadTextSegment20MiB)->Unit(benchmark::kMillisecond)->Repetitions(20);
BENCHMARK(BM_ReadTextSegment2GiB)->Unit(benchmark::kMillisecond)->Repetitions(20);
BENCHMARK(BM_ReadEpub100Chapters)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    // Falls back to /tmp when TMPDIR is unset or empty. mkdtemp rewrites the XXXXXX in place,
    // which is why pattern.data() is passed.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lyrnox-text-bench-XXXXXX";
    g_dir = ::mkdtemp(pattern.data());
    // Every input is written before the benchmarks start, so file creation is never timed.
    write_file(path_of("whole.txt"), generated_text(64 << 20, 1));
    write_sparse_with_text(path_of("part-20m.txt"), 20ull << 20);
    write_sparse_with_text(path_of("part-2g.txt"), 2ull << 30);
    write_file(path_of("book.epub"), make_book());

    app::Dispatcher dispatcher;
    app::register_text_commands(dispatcher);
    g_dispatcher = &dispatcher;

    // Parses flags such as --benchmark_filter, which can leave medians missing.
    benchmark::Initialize(&argc, argv);
    Capture capture;
    benchmark::RunSpecifiedBenchmarks(&capture);

    const auto median = [&](const char* name) {
        const auto found = capture.medians.find(name);
        // -1 marks a missing median, and the checks below require values above zero.
        return found == capture.medians.end() ? -1.0 : found->second;
    };
    std::printf("\n== goals\n");
    const double whole = median("BM_ReadTextDocument64MiB");
    const double peer = median("BM_PeerReadAndValidate64MiB");
    // For example, 150 ms against 60 ms gives 2.50x, which is ok.
    if (whole > 0 && peer > 0)
        std::printf(
            "read_text_document 64 MiB: %.1f ms, read + validate %.1f ms, ratio %.2fx "
            "(goal < 3x) %s\n",
            whole * 1e3, peer * 1e3, whole / peer, whole / peer < 3 ? "ok" : "MISSED");
    const double small = median("BM_ReadTextSegment20MiB");
    const double large = median("BM_ReadTextSegment2GiB");
    if (small > 0 && large > 0)
        std::printf(
            "read_text_segment 384 KiB part: median %.2f ms in 20 MiB, %.2f ms in 2 GiB "
            "(goal < 5 ms) %s\n",
            small * 1e3, large * 1e3, std::max(small, large) < 5e-3 ? "ok" : "MISSED");
    const double epub = median("BM_ReadEpub100Chapters");
    if (epub > 0) {
        // Asks the shell whether pandoc is on PATH.
        if (std::system("command -v pandoc >/dev/null 2>&1") == 0) {
            const double theirs = pandoc_seconds(path_of("book.epub"), 5);
            if (theirs > 0)
                std::printf(
                    "read_epub_document 100 chapters: %.1f ms, pandoc %.1f ms, %.1f%% "
                    "(goal < 10%%) %s\n",
                    epub * 1e3, theirs * 1e3, 100 * epub / theirs,
                    epub / theirs < 0.1 ? "ok" : "MISSED");
            else
                std::printf(
                    "read_epub_document 100 chapters: %.1f ms; pandoc failed, peer skipped\n",
                    epub * 1e3);
        } else {
            std::printf(
                "read_epub_document 100 chapters: %.1f ms; pandoc is not installed, peer "
                "skipped (bench/text/run.sh --install-pandoc installs it)\n",
                epub * 1e3);
        }
    }
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, and this removes the 2
    // GiB file as well.
    std::filesystem::remove_all(g_dir, ignored);
    return 0;
}
