/*
 * Reads the CLX from the table stream. It skips the Prc property blocks, reads the PlcPcd that
 * follows the 0x02 marker, and turns each piece descriptor into a CP range with its byte position
 * in the WordDocument stream and whether it holds 8-bit text. Each piece's bytes are checked
 * against the stream size, and the characters of all pieces together may not exceed the stream's
 * byte count.
 */
#include "office/doc/piece_table.hpp"

namespace lyrnox::office::doc {
namespace {

// A piece descriptor's file position: the flag for 8-bit text, and the position itself (of
// 8-bit text, twice the position).
constexpr std::uint32_t kPieceCompressed = 0x40000000;
// Keeps the low 30 bits, dropping the compressed flag and the bit above it.
constexpr std::uint32_t kPieceFcMask = 0x3FFFFFFF;

}  // namespace

std::expected<std::vector<Piece>, std::string> read_pieces(Bytes word, Bytes table,
                                                           std::uint32_t fc, std::uint32_t lcb) {
    auto clx = slice(table, fc, lcb);
    // A CLX of zero bytes is rejected as well, since it cannot hold a piece table.
    if (!clx || lcb == 0) {
        return std::unexpected(
            fmt("invalid piece table: the CLX ({} bytes at {}) lies outside the table stream", lcb,
                fc));
    }
    std::size_t at = 0;
    // Skip the Prc blocks (0x01, cbGrpprl, grpprl).
    while (at < clx->size() && (*clx)[at] == 0x01) {
        // cbGrpprl is signed; a negative value is read as 0, so that block advances by its 3
        // header bytes only.
        const std::size_t cb =
            static_cast<std::int16_t>(le16(*clx, at + 1)) < 0 ? 0 : le16(*clx, at + 1);
        at += 3 + cb;
    }
    // After the Prc blocks, the Pcdt must begin with 0x02.
    if (at >= clx->size() || (*clx)[at] != 0x02) {
        return std::unexpected("invalid piece table: no piece descriptor table in the CLX");
    }
    // The PlcPcd size is the 4 bytes right after the 0x02.
    const std::size_t plc_size = le32(*clx, at + 1);
    auto plc = slice(*clx, at + 5, plc_size);
    // A PlcPcd holds n+1 four-byte CPs and n eight-byte descriptors, so its size is 4 + 12n; one
    // piece needs 16 bytes. A size of 40 gives n = 3.
    if (!plc || plc_size < 16 || (plc_size - 4) % 12 != 0) {
        return std::unexpected(fmt("invalid piece table: a piece table of {} bytes", plc_size));
    }
    const std::size_t n = (plc_size - 4) / 12;
    std::vector<Piece> pieces;
    pieces.reserve(n);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t a = le32(*plc, 4 * i);
        const std::uint32_t b = le32(*plc, 4 * (i + 1));
        if (b < a) {
            return std::unexpected(fmt(
                "invalid piece table: piece {} ends (CP {}) before it starts (CP {})", i, b, a));
        }
        // The descriptors follow the n+1 CPs; each one's fc field sits at offset 2 of its 8 bytes.
        const std::size_t pcd = 4 * (n + 1) + 8 * i;
        const std::uint32_t raw = le32(*plc, pcd + 2);
        Piece p{a, b, raw & kPieceFcMask, (raw & kPieceCompressed) != 0};
        if (p.compressed) {
            // For 8-bit text the stored value is twice the byte position: a raw value of
            // 0x40000800 gives position 0x800 / 2 = 0x400.
            p.fc /= 2;
        }
        // 16-bit text takes two bytes per character.
        const std::uint64_t bytes = static_cast<std::uint64_t>(b - a) * (p.compressed ? 1 : 2);
        // The remaining size is compared by subtraction, so a large fc cannot wrap the sum.
        if (p.fc > word.size() || bytes > word.size() - p.fc) {
            return std::unexpected(
                fmt("invalid piece table: piece {} ({} bytes at {}) lies outside the WordDocument "
                    "stream",
                    i, bytes, p.fc));
        }
        // Each character takes at least one byte, so more characters than stream bytes cannot all
        // be real.
        total += b - a;
        if (total > word.size()) {
            return std::unexpected(
                "invalid piece table: the pieces hold more text than the WordDocument stream");
        }
        pieces.push_back(p);
    }
    return pieces;
}

}  // namespace lyrnox::office::doc
