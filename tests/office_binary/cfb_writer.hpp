/*
 * Lays out the file in one pass over shared state: the sectors and fat vectors grow together
 * through add_chain, so every sector index has its FAT entry. Small streams are first cut into
 * 64-byte mini sectors with their own mini FAT. Then the regular streams, the mini stream, the
 * mini FAT and the directory are added as chains in that order. The FAT sectors are appended last,
 * once their count is known, and the header is written to point at each chain and list the FAT
 * sectors.
 */
#pragma once

// A tiny compound-file writer for tests and fuzz seeds: streams at the root, or in a storage
// under the root when named "<storage>/<stream>"; version 3 (512-byte sectors), small streams
// in the mini stream, no DIFAT sectors. Each directory level is a right-leaning chain of
// siblings, which readers accept like any balanced tree.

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

// Writes the low 16 bits of v little-endian at offset at; b must already hold at + 2 bytes.
inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// For example, 0x12345678 becomes the bytes 78 56 34 12.
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

inline std::vector<std::uint8_t> write_cfb(const std::vector<CfbStream>& streams) {
    constexpr std::uint32_t ss = 512;
    constexpr std::uint32_t end = 0xFFFFFFFE;
    std::vector<std::vector<std::uint8_t>> sectors;  // contents of sectors 0..n-1
    // Entry i names the sector that follows sector i; it grows in step with sectors, one entry per
    // sector.
    std::vector<std::uint32_t> fat;

    // Appends the bytes as consecutive zero-padded 512-byte sectors and links each to the next.
    // For example, 9000 bytes from sector 0 fill sectors 0 to 17, with entry k holding k + 1 and
    // entry 17 holding end. Empty input adds nothing and returns end.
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
            // After the push, sectors.size() is this sector's index plus one, which is the next
            // sector of the chain.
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
        // Empty streams keep end as their start; streams of 4096 bytes and up go to regular
        // sectors, matching the cutoff written at header offset 56.
        if (d.empty() || d.size() >= 4096) {
            continue;
        }
        // The start is a mini-sector index. A 300-byte stream takes 5 mini sectors linked 0, 1, 2,
        // 3, 4, with entry 4 holding end.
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
    // Regular streams go first, so they occupy the lowest sectors, ahead of the mini stream, the
    // mini FAT and the directory.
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
    // Rounded up: 5 mini FAT entries are 20 bytes, which fit in one sector.
    const auto mini_fat_sectors = static_cast<std::uint32_t>((mini_fat_bytes.size() + ss - 1) / ss);

    // Entries: the root, the streams in the order given, then the storages.
    std::vector<std::string> storages;
    std::vector<std::string> storage_of(streams.size());
    std::vector<std::string> leaf_name(streams.size());
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const std::string& name = streams[i].name;
        const std::size_t slash = name.find('/');
        // Only the first slash splits the name, so the stream keeps any later part of it.
        leaf_name[i] = slash == std::string::npos ? name : name.substr(slash + 1);
        if (slash == std::string::npos)
            continue;
        storage_of[i] = name.substr(0, slash);
        if (std::find(storages.begin(), storages.end(), storage_of[i]) == storages.end())
            storages.push_back(storage_of[i]);
    }
    // Storage entries come after the root and all streams: with 2 streams, the first storage is
    // entry 3.
    auto storage_index = [&](const std::string& name) {
        return static_cast<std::uint32_t>(
            streams.size() + 1 +
            (std::find(storages.begin(), storages.end(), name) - storages.begin()));
    };
    // The members of each level, chained through their right siblings.
    auto members = [&](const std::string& storage) {
        // Lists the streams whose storage matches, in the order given; at the root this means the
        // streams without a slash, followed by every storage.
        std::vector<std::uint32_t> out;
        for (std::size_t i = 0; i < streams.size(); ++i)
            if (storage_of[i] == storage)
                out.push_back(static_cast<std::uint32_t>(i + 1));
        if (storage.empty())
            for (const std::string& name : storages)
                out.push_back(storage_index(name));
        return out;
    };
    // The right sibling is the next member of the same level, or 0xFFFFFFFF (none) for the last
    // member.
    auto next_of = [](const std::vector<std::uint32_t>& level, std::uint32_t index) {
        const auto it = std::find(level.begin(), level.end(), index);
        return it + 1 < level.end() ? *(it + 1) : 0xFFFFFFFF;
    };
    auto first_of = [](const std::vector<std::uint32_t>& level) {
        return level.empty() ? 0xFFFFFFFF : level.front();
    };

    std::vector<std::uint8_t> dir((streams.size() + storages.size() + 1) * 128, 0);
    auto entry = [&](std::size_t i, const std::string& name, std::uint8_t type, std::uint32_t child,
                     std::uint32_t right, std::uint32_t start, std::uint32_t size) {
        const std::size_t at = i * 128;
        // Names are cut to 31 characters, leaving room for the terminating zero. Each byte is
        // widened to one UTF-16 unit through unsigned char, so bytes above 0x7F are not
        // sign-extended.
        for (std::size_t c = 0; c < name.size() && c < 31; ++c) {
            put16(dir, at + 2 * c, static_cast<unsigned char>(name[c]));
        }
        // The length is in bytes and includes the terminator: "Root Entry" (10 characters) gives
        // 22.
        put16(dir, at + 64,
              static_cast<std::uint32_t>(2 * (std::min<std::size_t>(name.size(), 31) + 1)));
        // The types written here are 5 for the root, 2 for a stream and 1 for a storage.
        dir[at + 66] = type;
        dir[at + 67] = 1;  // black
        // No entry ever gets a left sibling.
        put32(dir, at + 68, 0xFFFFFFFF);
        put32(dir, at + 72, right);
        put32(dir, at + 76, child);
        put32(dir, at + 116, start);
        put32(dir, at + 120, size);
    };
    const std::vector<std::uint32_t> top = members("");
    // The root's start and size describe the mini stream, or end and 0 when no stream is small.
    entry(0, "Root Entry", 5, first_of(top), 0xFFFFFFFF, mini_stream_start,
          static_cast<std::uint32_t>(mini_stream.size()));
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto index = static_cast<std::uint32_t>(i + 1);
        entry(i + 1, leaf_name[i], 2, 0xFFFFFFFF, next_of(members(storage_of[i]), index), starts[i],
              static_cast<std::uint32_t>(streams[i].data.size()));
    }
    for (const std::string& name : storages) {
        const auto index = storage_index(name);
        // Storages hold no data, so their start and size are 0.
        entry(index, name, 1, first_of(members(name)), next_of(top, index), 0, 0);
    }
    const std::uint32_t dir_start = add_chain(dir);

    // FAT sectors go last; each holds 128 entries.
    std::uint32_t fat_count = 1;
    // The FAT must also cover its own sectors. For sample()'s 21 other sectors, one FAT sector of
    // 128 entries is enough; for 314 it takes 3, since 2 * 128 < 316.
    while (fat_count * 128 < sectors.size() + fat_count) {
        ++fat_count;
    }
    const auto fat_start = static_cast<std::uint32_t>(sectors.size());
    for (std::uint32_t i = 0; i < fat_count; ++i) {
        // Each FAT sector's own entry is marked 0xFFFFFFFD, and the rest of the last FAT sector is
        // padded with 0xFFFFFFFF.
        fat.push_back(0xFFFFFFFD);
    }
    fat.resize(fat_count * 128, 0xFFFFFFFF);

    std::vector<std::uint8_t> out(ss, 0);
    const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(sig, sig + 8, out.begin());
    put16(out, 24, 0x3E);
    put16(out, 26, 3);
    // Byte order goes at 28, sector shift 9 (512 bytes) at 30 and mini sector shift 6 (64 bytes)
    // at 32.
    put16(out, 28, 0xFFFE);
    put16(out, 30, 9);
    put16(out, 32, 6);
    put32(out, 44, fat_count);
    put32(out, 48, dir_start);
    put32(out, 56, 4096);
    put32(out, 60, mini_fat_start);
    put32(out, 64, mini_fat_sectors);
    // There is no DIFAT (chain start end, count 0), so the 109 header slots are the only FAT list
    // and fat_count must stay at or below 109.
    put32(out, 68, end);
    put32(out, 72, 0);
    for (std::uint32_t i = 0; i < 109; ++i) {
        put32(out, 76 + 4 * i, i < fat_count ? fat_start + i : 0xFFFFFFFF);
    }
    // Sectors follow the header in index order, so sector s lands at byte (s + 1) * 512.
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
