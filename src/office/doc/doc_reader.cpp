/*
 * Reads a Word 97-2003 binary document. It checks the FIB at the start of the WordDocument stream
 * and uses its (fc, lcb) pairs to find the piece table, the formatting pages, the style sheet, the
 * list tables and the text-box tables in the table stream. The main text is walked into
 * paragraphs, text-box stories are walked one by one and placed among them, and build_blocks turns
 * the result into a single section. Only the stream lookups, the FIB checks and the piece table
 * can end the read with an error; the other tables are passed on as read.
 */
#include "office/doc/doc_reader.hpp"

#include "base/error.hpp"
#include "office/cfb/compound_file.hpp"
#include "office/doc/blocks.hpp"
#include "office/doc/piece_table.hpp"
#include "office/doc/properties.hpp"
#include "office/doc/styles.hpp"
#include "office/doc/text_boxes.hpp"
#include "office/doc/text_walk.hpp"

namespace lyrnox::office::doc {
namespace {

// FibRgFcLcb97 indexes of the (fc, lcb) pairs that the reader uses.
constexpr std::size_t kStshf = 1;
// Indexes into FibRgFcLcb97, counted in 8-byte (fc, lcb) pairs.
constexpr std::size_t kPlcfBteChpx = 12;
constexpr std::size_t kPlcfBtePapx = 13;
constexpr std::size_t kClx = 33;
constexpr std::size_t kPlcSpaMom = 40;
constexpr std::size_t kPlcftxbxTxt = 56;
constexpr std::size_t kPlfLst = 73;
constexpr std::size_t kPlfLfo = 74;

// The wIdent value a Word binary file must carry, and the lowest nFib accepted.
constexpr std::uint16_t kWordIdent = 0xA5EC;
constexpr std::uint16_t kWord97Version = 0x00C1;

// FibBase flags.
constexpr std::uint16_t kFibWhichTableStream = 0x0200;  // the table stream is "1Table"
constexpr std::uint16_t kFibEncrypted = 0x0100;
constexpr std::uint16_t kFibObfuscated = 0x8000;

}  // namespace

std::expected<Document, std::string> read(Bytes data) {
    auto file = cfb::CompoundFile::open(data);
    if (!file) {
        return std::unexpected(cfb::reader_error(file.error()));
    }
    const std::vector<std::uint8_t> word_stream = TRY(cfb::required_stream(*file, "WordDocument"));
    const Bytes word(word_stream);
    // 34 bytes are the 32-byte FibBase and the csw count that follows it.
    if (word.size() < 34) {
        return std::unexpected(fmt(
            "invalid FIB: the WordDocument stream is {} bytes, too short for a FIB", word.size()));
    }
    if (le16(word, 0) != kWordIdent) {
        return std::unexpected(
            fmt("invalid FIB: identifier {} is not {}", hex(le16(word, 0), 4), hex(kWordIdent, 4)));
    }
    const std::uint16_t nfib = le16(word, 2);
    if (nfib < kWord97Version) {
        return std::unexpected(
            fmt("invalid FIB: version {} is older than Word 97 ({}) and cannot be read",
                hex(nfib, 4), hex(kWord97Version, 4)));
    }
    const std::uint16_t flags = le16(word, 10);
    if (flags & kFibEncrypted) {
        return std::unexpected("invalid FIB: the document is encrypted, which is not supported");
    }
    if (flags & kFibObfuscated) {
        return std::unexpected("invalid FIB: the document is obfuscated, which is not supported");
    }
    // FibBase (32 bytes), csw + FibRgW97, cslw + FibRgLw97, cbRgFcLcb + FibRgFcLcb.
    const std::size_t csw = le16(word, 32);
    // FibRgW97 holds csw 16-bit values, so with csw 14 cslw is at 34 + 28 = 62.
    const std::size_t lw_at = 34 + 2 * csw;
    const std::size_t cslw = le16(word, lw_at);
    // FibRgLw97 holds cslw 32-bit values; with cslw 22, cbRgFcLcb is at 62 + 2 + 88 = 152.
    const std::size_t fclcb_count_at = lw_at + 2 + 4 * cslw;
    // ccpText is the fourth value of FibRgLw97, at offset 12, so cslw must be at least 4 for it to
    // lie before cbRgFcLcb.
    if (!fits(word, fclcb_count_at, 2) || cslw < 4) {
        return std::unexpected("invalid FIB: the FIB is cut short");
    }
    const std::uint32_t ccp_text = le32(word, lw_at + 2 + 12);
    const std::size_t fclcb_count = le16(word, fclcb_count_at);
    const std::size_t fclcb_at = fclcb_count_at + 2;
    // The count must reach the CLX pair at index 33, and the first 34 pairs (272 bytes) must lie
    // in the stream.
    if (fclcb_count <= kClx || !fits(word, fclcb_at, 8 * (kClx + 1))) {
        return std::unexpected(
            fmt("invalid FIB: {} file-position pairs are too few to locate the piece table",
                fclcb_count));
    }
    // Pairs past the count read as 0, so such a table is treated as empty at position 0.
    auto fc = [&](std::size_t index) {
        return index < fclcb_count ? le32(word, fclcb_at + 8 * index) : 0U;
    };
    auto lcb = [&](std::size_t index) {
        return index < fclcb_count ? le32(word, fclcb_at + 8 * index + 4) : 0U;
    };

    // The flag bit chooses which of the two table streams holds the tables.
    const char* table_name = (flags & kFibWhichTableStream) ? "1Table" : "0Table";
    const std::vector<std::uint8_t> table_stream = TRY(cfb::required_stream(*file, table_name));
    const Bytes table(table_stream);

    // Only a bad piece table ends the read here; the formatting, style and list readers give back
    // whatever they find.
    const std::vector<Piece> pieces = TRY(read_pieces(word, table, fc(kClx), lcb(kClx)));
    const auto chpx = read_fkps(word, table, fc(kPlcfBteChpx), lcb(kPlcfBteChpx), false);
    const auto papx = read_fkps(word, table, fc(kPlcfBtePapx), lcb(kPlcfBtePapx), true);
    const auto styles = read_styles(table, fc(kStshf), lcb(kStshf));
    const auto lists = read_lists(table, fc(kPlfLst), lcb(kPlfLst), fc(kPlfLfo), lcb(kPlfLfo));

    // The main story is CP 0 up to ccpText.
    std::vector<Para> paras = walk_text(word, pieces, chpx, papx, 0, ccp_text);

    // The text-box stories follow the main text, footnotes, headers, comments and endnotes.
    if (cslw >= 10) {
        // ccpTxbx is value 9 of FibRgLw97, so it is read only when cslw is at least 10.
        auto ccp = [&](std::size_t index) { return le32(word, lw_at + 2 + 4 * index); };
        std::uint64_t base = 0;
        // The text-box stories start after the lengths at indexes 3 to 8 added up. With ccpText
        // 1000, ccpFtn 50 and the rest 0, base is 1050.
        for (std::size_t index : {3, 4, 5, 6, 7, 8}) {  // ccpText ... ccpEdn
            base += ccp(index);
        }
        const std::uint32_t ccp_txbx = ccp(9);
        // Skipped when there is no text-box text, or when the end CP would not fit in 32 bits; the
        // sum is done in 64 bits so it cannot wrap.
        if (ccp_txbx > 0 && base + ccp_txbx <= UINT32_MAX) {
            const auto boxes =
                read_text_boxes(table, fc(kPlcftxbxTxt), lcb(kPlcftxbxTxt), fc(kPlcSpaMom),
                                lcb(kPlcSpaMom), static_cast<std::uint32_t>(base), ccp_txbx);
            std::vector<std::vector<Para>> stories;
            for (const TextBoxStory& box : boxes) {
                stories.push_back(walk_text(word, pieces, chpx, papx, box.cp_from, box.cp_to));
                // A story closes with a paragraph mark of its own, which shows nothing.
                std::vector<Para>& story = stories.back();
                // Only a trailing paragraph with no runs outside a table is dropped.
                if (!story.empty() && story.back().runs.empty() && !story.back().props.in_table) {
                    story.pop_back();
                }
            }
            // The stories are passed in the same order as boxes, one for each box.
            place_text_boxes(paras, std::move(stories), boxes);
        }
    }
    Document doc;
    // The document gets a single section holding all blocks.
    doc.sections.push_back(Section{{}, build_blocks(paras, styles, lists)});
    return doc;
}

}  // namespace lyrnox::office::doc
