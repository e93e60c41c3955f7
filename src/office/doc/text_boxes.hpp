#pragma once

// The text boxes of the main document: their stories in the text stream and the anchors of
// their shapes in the main text.

#include <cstdint>
#include <optional>
#include <vector>

#include "office/cfb/bytes.hpp"
#include "office/doc/text_walk.hpp"

namespace lyrnox::office::doc {

struct TextBoxStory {
    std::uint32_t cp_from;  // in the text stream
    std::uint32_t cp_to;
    std::optional<std::uint32_t> anchor;  // the shape's anchor in the main text, when known
};

// The stories of the text-box table at (txbx_fc, txbx_lcb) in the table stream, each bounded
// by the text-box text [base, base + ccp_txbx); anchors from the shape table at (spa_fc,
// spa_lcb). Reused (deleted) boxes and the closing placeholder entry are left out.
std::vector<TextBoxStory> read_text_boxes(Bytes table, std::uint32_t txbx_fc,
                                          std::uint32_t txbx_lcb, std::uint32_t spa_fc,
                                          std::uint32_t spa_lcb, std::uint32_t base,
                                          std::uint32_t ccp_txbx);

// Puts each story's paragraphs into the body: after the paragraph holding its anchor (after
// the whole table when that paragraph is in one), or after the body when it has no anchor.
void place_text_boxes(std::vector<Para>& body, std::vector<std::vector<Para>> stories,
                      const std::vector<TextBoxStory>& boxes);

}  // namespace lyrnox::office::doc
