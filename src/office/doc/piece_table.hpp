#pragma once

// The piece table: where each stretch of the document's text lies in the WordDocument stream.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "office/cfb/bytes.hpp"

namespace lyrnox::office::doc {

struct Piece {
    std::uint32_t cp_start;
    std::uint32_t cp_end;
    std::uint32_t fc;  // byte position of the first character in the WordDocument stream
    bool compressed;
};

// The pieces of the CLX at (fc, lcb) in the table stream, each checked to lie inside the
// WordDocument stream; "invalid piece table: ..." otherwise.
std::expected<std::vector<Piece>, std::string> read_pieces(Bytes word, Bytes table,
                                                           std::uint32_t fc, std::uint32_t lcb);

}  // namespace lyrnox::office::doc
