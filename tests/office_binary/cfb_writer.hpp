#pragma once

// A tiny compound-file writer for tests and fuzz seeds: root-level streams only, version 3
// (512-byte sectors), small streams in the mini stream, no DIFAT sectors. The directory tree is
// a right-leaning chain of siblings, which readers accept like any balanced tree.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lyrnox::office::testing {

struct CfbStream {
    std::string name;
    std::vector<std::uint8_t> data;
};

inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

inline std::vector<std::uint8_t> write_cfb(const std::vector<CfbStream>& streams) {
    constexpr std::uint32_t ss = 512;
    constexpr std::uint32_t end = 0xFFFFFFFE;
    std::vector<std::vector<std::uint8_t>> sectors;  // contents of sectors 0..n-1
    std::vector<std::uint32_t> fat;

    auto add_chain = [&](const std::vector<std::uint8_t>& bytes) -> std::uint32_t {
        if (bytes.empty()) {
            return end;
        }
        const auto first = static_cast<std::uint32_t>(sectors.size());
        for (std::size_t at = 0; at < bytes.size(); at += ss) {
            std::vector<std::uint8_t> s(ss, 0);
            std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() +
                          static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + ss, bytes.size())),
                      s.begin());
            sectors.push_back(std::move(s));
            fat.push_back(static_cast<std::uint32_t>(sectors.size()));
        }
        fat.back() = end;
        return first;
    };

    // Small streams go to the mini stream.
    std::vector<std::uint8_t> mini_stream;
    std::vector<std::uint32_t> mini_fat;
    std::vector<std::uint32_t> starts(streams.size(), end);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto& d = streams[i].data;
        if (d.empty() || d.size() >= 4096) {
            continue;
        }
        starts[i] = static_cast<std::uint32_t>(mini_fat.size());
        for (std::size_t at = 0; at < d.size(); at += 64) {
            std::vector<std::uint8_t> chunk(64, 0);
            std::copy(
                d.begin() + static_cast<std::ptrdiff_t>(at),
                d.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + 64, d.size())),
                chunk.begin());
            mini_stream.insert(mini_stream.end(), chunk.begin(), chunk.end());
            mini_fat.push_back(static_cast<std::uint32_t>(mini_fat.size() + 1));
        }
        mini_fat.back() = end;
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].data.size() >= 4096) {
            starts[i] = add_chain(streams[i].data);
        }
    }
    const std::uint32_t mini_stream_start = add_chain(mini_stream);
    std::vector<std::uint8_t> mini_fat_bytes(mini_fat.size() * 4);
    for (std::size_t i = 0; i < mini_fat.size(); ++i) {
        put32(mini_fat_bytes, 4 * i, mini_fat[i]);
    }
    const std::uint32_t mini_fat_start = add_chain(mini_fat_bytes);
    const auto mini_fat_sectors = static_cast<std::uint32_t>((mini_fat_bytes.size() + ss - 1) / ss);

    std::vector<std::uint8_t> dir((streams.size() + 1) * 128, 0);
    auto entry = [&](std::size_t i, const std::string& name, std::uint8_t type, std::uint32_t child,
                     std::uint32_t right, std::uint32_t start, std::uint32_t size) {
        const std::size_t at = i * 128;
        for (std::size_t c = 0; c < name.size() && c < 31; ++c) {
            put16(dir, at + 2 * c, static_cast<unsigned char>(name[c]));
        }
        put16(dir, at + 64,
              static_cast<std::uint32_t>(2 * (std::min<std::size_t>(name.size(), 31) + 1)));
        dir[at + 66] = type;
        dir[at + 67] = 1;  // black
        put32(dir, at + 68, 0xFFFFFFFF);
        put32(dir, at + 72, right);
        put32(dir, at + 76, child);
        put32(dir, at + 116, start);
        put32(dir, at + 120, size);
    };
    entry(0, "Root Entry", 5, streams.empty() ? 0xFFFFFFFF : 1, 0xFFFFFFFF, mini_stream_start,
          static_cast<std::uint32_t>(mini_stream.size()));
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto right = i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : 0xFFFFFFFF;
        entry(i + 1, streams[i].name, 2, 0xFFFFFFFF, right, starts[i],
              static_cast<std::uint32_t>(streams[i].data.size()));
    }
    const std::uint32_t dir_start = add_chain(dir);

    // FAT sectors go last; each holds 128 entries.
    std::uint32_t fat_count = 1;
    while (fat_count * 128 < sectors.size() + fat_count) {
        ++fat_count;
    }
    const auto fat_start = static_cast<std::uint32_t>(sectors.size());
    for (std::uint32_t i = 0; i < fat_count; ++i) {
        fat.push_back(0xFFFFFFFD);
    }
    fat.resize(fat_count * 128, 0xFFFFFFFF);

    std::vector<std::uint8_t> out(ss, 0);
    const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(sig, sig + 8, out.begin());
    put16(out, 24, 0x3E);
    put16(out, 26, 3);
    put16(out, 28, 0xFFFE);
    put16(out, 30, 9);
    put16(out, 32, 6);
    put32(out, 44, fat_count);
    put32(out, 48, dir_start);
    put32(out, 56, 4096);
    put32(out, 60, mini_fat_start);
    put32(out, 64, mini_fat_sectors);
    put32(out, 68, end);
    put32(out, 72, 0);
    for (std::uint32_t i = 0; i < 109; ++i) {
        put32(out, 76 + 4 * i, i < fat_count ? fat_start + i : 0xFFFFFFFF);
    }
    for (const auto& s : sectors) {
        out.insert(out.end(), s.begin(), s.end());
    }
    for (std::uint32_t i = 0; i < fat_count; ++i) {
        std::vector<std::uint8_t> s(ss, 0);
        for (std::uint32_t k = 0; k < 128; ++k) {
            put32(s, 4 * k, fat[i * 128 + k]);
        }
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

}  // namespace lyrnox::office::testing
