/*
 * Appends little-endian integers, doubles and text to a growing byte vector. Every method returns
 * the writer so calls chain, as in w.u16(1).u32(2).
 */
#pragma once

// Little-endian byte building for hand-made test records.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace lyrnox::office::testing {

struct ByteWriter {
    std::vector<std::uint8_t> out;

    ByteWriter& u8(std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // Low byte first: u16(0x1234) appends 34 12, and any bits of v above 16 are dropped.
    ByteWriter& u16(std::uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    ByteWriter& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    ByteWriter& f64(double d) {
        const auto bits = std::bit_cast<std::uint64_t>(d);
        // The IEEE bits go low word first, so 1.0 (0x3FF0000000000000) appends 00 00 00 00 00 00
        // F0 3F.
        return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
    }
    // Latin-1 text, one byte per character.
    ByteWriter& latin1(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    ByteWriter& utf16(const std::u16string& s) {
        for (char16_t c : s) {
            // Each UTF-16 code unit becomes two bytes, low byte first; no terminator is added.
            u16(c);
        }
        return *this;
    }
    ByteWriter& bytes(const std::vector<std::uint8_t>& b) {
        out.insert(out.end(), b.begin(), b.end());
        return *this;
    }
};

}  // namespace lyrnox::office::testing
