// Decoding throughput of our UTF-8, GBK and Big5 decoders against glibc iconv, on the same
// 64 MiB of generated Chinese text in each encoding, decoded to UTF-8. Prints MB/s for both and
// the ratio (ours / iconv; the goal is at least 1).

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/encoding.hpp"
#include "encoding/generated/tables.hpp"

namespace {

using lyrnox::encoding::EncodingId;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t target_size = 64U << 20;

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Converts with iconv; empty when iconv cannot convert all of it.
std::string iconv_convert(const char* to, const char* from, const std::string& input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv_open failed for ") + from);
    }
    std::string out(input.size() * 4 + 16, '\0');
    char* in_ptr = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    const std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    if (result == static_cast<std::size_t>(-1) || in_left != 0) {
        return {};
    }
    out.resize(out.size() - out_left);
    return out;
}

struct Corpus {
    std::map<EncodingId, Bytes> bytes;
};

// Chinese text from the characters that GBK and Big5 share (and glibc converts the same way as
// we do), with punctuation, some ASCII and line breaks, in each of the three encodings.
const Corpus& corpus() {
    static const Corpus c = [] {
        namespace t = lyrnox::encoding::tables;
        std::map<char32_t, std::string> gbk_of;
        for (std::size_t p = 0; p < std::size(t::gb18030); ++p) {
            const auto lead = static_cast<char>(0x81 + p / 190);
            const std::size_t trail = p % 190;
            const auto second = static_cast<char>(trail < 0x3F ? trail + 0x40 : trail + 0x41);
            gbk_of.emplace(t::gb18030[p], std::string{lead, second});
        }
        std::vector<std::pair<std::string, std::pair<std::string, std::string>>>
            chars;  // utf8, gbk, big5
        for (std::size_t p = (0xA4 - 0x81) * 157; p < (0xC6 - 0x81) * 157; ++p) {  // Big5 level 1
            const char32_t cp = t::big5[p];
            const auto gbk = gbk_of.find(cp);
            if (cp < 0x4E00 || cp > 0x9FFF || gbk == gbk_of.end()) {
                continue;
            }
            const auto trail = p % 157;
            const std::string big5{static_cast<char>(0x81 + p / 157),
                                   static_cast<char>(trail < 0x3F ? trail + 0x40 : trail + 0x62)};
            std::string utf8;
            append_utf8(utf8, cp);
            if (iconv_convert("UTF-8", "GBK", gbk->second) == utf8 &&
                iconv_convert("UTF-8", "BIG5", big5) == utf8) {
                chars.push_back({utf8, {gbk->second, big5}});
            }
        }
        // Full-width comma and full stop, same bytes' meaning in all three.
        const std::pair<std::string, std::pair<std::string, std::string>> comma{
            "\xEF\xBC\x8C", {"\xA3\xAC", "\xA1\x41"}};
        const std::pair<std::string, std::pair<std::string, std::string>> stop{
            "\xE3\x80\x82", {"\xA1\xA3", "\xA1\x43"}};
        Corpus result;
        std::string utf8;
        std::string gbk;
        std::string big5;
        std::mt19937 rng(2026);
        // Zipf-like: frequent characters come from the start of the list.
        std::geometric_distribution<std::size_t> rank(4.0 / static_cast<double>(chars.size()));
        std::size_t column = 0;
        while (utf8.size() < target_size || gbk.size() < target_size || big5.size() < target_size) {
            const auto r = rng() % 100;
            if (r < 3) {
                const auto& p = r < 2 ? comma : stop;
                utf8 += p.first;
                gbk += p.second.first;
                big5 += p.second.second;
            } else if (r < 5) {
                const std::string ascii = std::to_string(rng() % 2000) + " ";
                utf8 += ascii;
                gbk += ascii;
                big5 += ascii;
            } else {
                const auto& ch = chars[rank(rng) % chars.size()];
                utf8 += ch.first;
                gbk += ch.second.first;
                big5 += ch.second.second;
            }
            if (++column == 60) {
                column = 0;
                utf8 += '\n';
                gbk += '\n';
                big5 += '\n';
            }
        }
        const auto take = [](const std::string& s) {
            return Bytes(s.begin(),
                         s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), target_size)));
        };
        // Cut each at a line break so that every input ends whole.
        const auto cut = [&](const std::string& s) {
            const std::size_t end = s.rfind('\n', target_size - 1);
            return take(s.substr(0, end + 1));
        };
        result.bytes[EncodingId::Utf8] = cut(utf8);
        result.bytes[EncodingId::Gbk] = cut(gbk);
        result.bytes[EncodingId::Big5] = cut(big5);
        return result;
    }();
    return c;
}

const char* iconv_name(EncodingId id) {
    switch (id) {
        case EncodingId::Gbk:
            return "GBK";
        case EncodingId::Big5:
            return "BIG5";
        default:
            return "UTF-8";
    }
}

void ours(benchmark::State& state, EncodingId id) {
    const Bytes& bytes = corpus().bytes.at(id);
    const auto& encoding = lyrnox::encoding::get(id);
    for (auto _ : state) {
        auto decoded = lyrnox::encoding::decode_without_bom_handling(encoding, bytes);
        if (decoded.had_errors) {
            state.SkipWithError("unexpected replacement");
        }
        benchmark::DoNotOptimize(decoded.text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void peer_iconv(benchmark::State& state, EncodingId id) {
    const Bytes& bytes = corpus().bytes.at(id);
    iconv_t cd = iconv_open("UTF-8", iconv_name(id));
    for (auto _ : state) {
        // A fresh, uninitialised output buffer each time, as our decoder makes a new string; the
        // UTF-8 of this text is at most 1.5 times as long as its bytes.
        const std::size_t capacity = bytes.size() * 2 + 16;
        const std::unique_ptr<char[]> out(new char[capacity]);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in_ptr = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data()));
        std::size_t in_left = bytes.size();
        char* out_ptr = out.get();
        std::size_t out_left = capacity;
        if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) ||
            in_left != 0) {
            state.SkipWithError("iconv failed");
        }
        benchmark::DoNotOptimize(out_ptr);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration) {
                rates_[run.benchmark_name()] = it->second.value;
            }
        }
    }

    void print_ratios() const {
        std::printf(
            "\nDecoding 64 MiB of Chinese text to UTF-8 (MB/s = 10^6 input bytes per second):\n");
        for (const char* name : {"UTF-8", "GBK", "Big5"}) {
            const auto a = rates_.find(std::string("ours/") + name);
            const auto b = rates_.find(std::string("iconv/") + name);
            if (a == rates_.end() || b == rates_.end()) {
                continue;
            }
            std::printf("  %-6s ours %8.1f MB/s   glibc iconv %8.1f MB/s   ratio %.2f %s\n", name,
                        a->second / 1e6, b->second / 1e6, a->second / b->second,
                        a->second >= b->second ? "(goal met)" : "(SLOWER)");
        }
    }

  private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    // Both sides write a fresh output buffer of the same size in every iteration. Keep freed
    // memory in the heap instead of returning it to the system, so that what is measured is
    // decoding rather than the page faults of fresh memory (which cost both sides the same).
    // LYRNOX_BENCH_FRESH_MEMORY=1 measures with fresh memory instead.
    const char* fresh = std::getenv("LYRNOX_BENCH_FRESH_MEMORY");
    if (fresh == nullptr || std::string_view(fresh) != "1") {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    const std::pair<const char*, EncodingId> cases[] = {
        {"UTF-8", EncodingId::Utf8}, {"GBK", EncodingId::Gbk}, {"Big5", EncodingId::Big5}};
    for (const auto& [name, id] : cases) {
        benchmark::RegisterBenchmark((std::string("ours/") + name).c_str(), ours, id)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("iconv/") + name).c_str(), peer_iconv, id)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "generating the text...\n");
    for (const auto& [name, id] : cases) {
        std::fprintf(stderr, "  %s: %zu bytes\n", name, corpus().bytes.at(id).size());
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
