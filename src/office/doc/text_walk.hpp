#pragma once

// The text walk: the main text, piece by piece, turned into paragraphs of styled runs with
// their paragraph properties. Fields are resolved on the way (a HYPERLINK field links its
// result, other field codes are left out).

#include <cstdint>
#include <vector>

#include "office/cfb/bytes.hpp"
#include "office/doc/piece_table.hpp"
#include "office/doc/properties.hpp"
#include "office/model.hpp"

namespace lyrnox::office::doc {

// Characters of the text stream with a meaning of their own.
inline constexpr char16_t kCellMark = 0x07;
inline constexpr char16_t kTab = 0x09;
inline constexpr char16_t kLineBreak = 0x0B;
inline constexpr char16_t kPageOrSectionBreak = 0x0C;
inline constexpr char16_t kParagraphMark = 0x0D;
inline constexpr char16_t kFieldBegin = 0x13;
inline constexpr char16_t kFieldSeparator = 0x14;
inline constexpr char16_t kFieldEnd = 0x15;
inline constexpr char16_t kNonBreakingHyphen = 0x1E;

struct Para {
    std::vector<Inline> runs;
    ParaProps props;
    char16_t terminator = kParagraphMark;  // 0 for text after the last mark
    std::uint32_t cp = 0;                  // where the paragraph starts in the text stream
};

// The paragraphs of the characters [cp_from, cp_to) of the text stream: the main text is
// [0, ccpText); the stories that follow it (text boxes among them) come after.
std::vector<Para> walk_text(Bytes word, const std::vector<Piece>& pieces,
                            const std::vector<FcRun>& chpx, const std::vector<FcRun>& papx,
                            std::uint32_t cp_from, std::uint32_t cp_to);

}  // namespace lyrnox::office::doc
