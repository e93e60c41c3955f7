/*
 * Finds the text boxes of the main document and splices their paragraphs into the body.
 * read_text_boxes reads the text-box PLC for each box's CP range and the shape PLC for each
 * shape's anchor CP, joining them by shape id. The caller walks each returned range into
 * paragraphs, and place_text_boxes then inserts those stories after the body paragraph holding
 * their anchor, in a single rebuild of the body.
 */
#include "office/doc/text_boxes.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace lyrnox::office::doc {
namespace {

constexpr std::size_t kFtxbxsSize = 22;  // a text box's entry in the text-box table
constexpr std::size_t kFspaSize = 26;    // a shape's entry in the shape table

// The (CP, data offset) layout of a PLC of `count` entries of `size` bytes at fc.
std::size_t plc_count(Bytes table, std::uint32_t fc, std::uint32_t lcb, std::size_t size) {
    // A PLC of n entries holds n + 1 CPs then n data items, so lcb = 4 + n * (4 + size); with size
    // 22 and lcb 56 that gives 2 entries, and a table too small for one entry gives 0.
    if (lcb < 4 + 4 + size || !fits(table, fc, lcb)) {
        return 0;
    }
    return (lcb - 4) / (4 + size);
}

}  // namespace

std::vector<TextBoxStory> read_text_boxes(Bytes table, std::uint32_t txbx_fc,
                                          std::uint32_t txbx_lcb, std::uint32_t spa_fc,
                                          std::uint32_t spa_lcb, std::uint32_t base,
                                          std::uint32_t ccp_txbx) {
    std::vector<TextBoxStory> out;
    const std::size_t boxes = plc_count(table, txbx_fc, txbx_lcb, kFtxbxsSize);
    if (boxes == 0 || ccp_txbx == 0) {
        return out;
    }
    // Shape id -> the CP of its anchor in the main text.
    std::map<std::uint32_t, std::uint32_t> anchors;
    const std::size_t shapes = plc_count(table, spa_fc, spa_lcb, kFspaSize);
    for (std::size_t i = 0; i < shapes; ++i) {
        const std::uint32_t cp = le32(table, spa_fc + 4 * i);
        // The shape's data items follow its shapes + 1 CPs, and the shape id is the first four
        // bytes of each; for a duplicate id, emplace keeps the first anchor.
        const std::uint32_t spid = le32(table, spa_fc + 4 * (shapes + 1) + kFspaSize * i);
        anchors.emplace(spid, cp);
    }
    // The last entry closes the table and holds no box.
    const std::size_t data_at = txbx_fc + 4 * (boxes + 1);
    std::uint32_t last_end = 0;
    // The loop stops one short of the count, so the final entry is skipped.
    for (std::size_t i = 0; i + 1 < boxes; ++i) {
        // Starting no earlier than the previous kept story keeps overlapping ranges from repeating
        // text; with CPs 0, 10, 25 and ccp_txbx 20, the boxes are [0, 10) and [10, 20).
        const std::uint32_t from = std::max(le32(table, txbx_fc + 4 * i), last_end);
        const std::uint32_t to = std::min(le32(table, txbx_fc + 4 * (i + 1)), ccp_txbx);
        const std::size_t entry = data_at + kFtxbxsSize * i;
        const bool reused = le16(table, entry + 8) != 0;
        const std::uint32_t shape = le32(table, entry + 14);
        if (reused || from >= to) {
            continue;
        }
        last_end = to;
        // base shifts box-relative CPs into positions in the whole text stream.
        TextBoxStory story{base + from, base + to, std::nullopt};
        if (auto it = anchors.find(shape); it != anchors.end()) {
            story.anchor = it->second;
        }
        out.push_back(story);
    }
    return out;
}

void place_text_boxes(std::vector<Para>& body, std::vector<std::vector<Para>> stories,
                      const std::vector<TextBoxStory>& boxes) {
    // For each story, the body paragraph it goes before (body.size() for after the body).
    std::vector<std::pair<std::size_t, std::size_t>> places;  // (before, story)
    // Only as many stories as there are both stories and boxes are placed; any extra entries on
    // either side are left out.
    for (std::size_t s = 0; s < stories.size() && s < boxes.size(); ++s) {
        std::size_t before = body.size();
        if (boxes[s].anchor) {
            const std::uint32_t anchor = *boxes[s].anchor;
            // Requires body sorted by cp: this finds the first paragraph starting after the
            // anchor, so the story goes right after the paragraph containing it.
            auto next = std::upper_bound(body.begin(), body.end(), anchor,
                                         [](std::uint32_t cp, const Para& p) { return cp < p.cp; });
            before = static_cast<std::size_t>(next - body.begin());
            // When the anchor's paragraph is in a table, the story moves past every following
            // table paragraph so it does not land between rows or cells.
            if (before > 0 && body[before - 1].props.in_table) {
                while (before < body.size() && body[before].props.in_table) {
                    ++before;
                }
            }
        }
        places.emplace_back(before, s);
    }
    // Stable, so stories placed before the same paragraph keep their story order.
    std::stable_sort(places.begin(), places.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Para> out;
    std::size_t next_place = 0;
    // Runs to body.size() inclusive so that stories placed after the last paragraph are still
    // emitted.
    for (std::size_t i = 0; i <= body.size(); ++i) {
        while (next_place < places.size() && places[next_place].first == i) {
            for (Para& p : stories[places[next_place].second]) {
                out.push_back(std::move(p));
            }
            ++next_place;
        }
        if (i < body.size()) {
            out.push_back(std::move(body[i]));
        }
    }
    body = std::move(out);
}

}  // namespace lyrnox::office::doc
