/*
 * Turns a CP range of the text stream into paragraphs of styled runs. The walker goes through the
 * pieces in CP order, maps each CP to a file position and decodes it as a cp1252 byte or a UTF-16
 * unit, then hands it to take. take keeps a stack of open fields, ends paragraphs on paragraph and
 * cell marks, and drops field codes, hidden field text, deleted and special characters; the rest
 * gathers as UTF-8 in pending_ under one RunStyle until the style changes. flush moves that text
 * into the open paragraph, and end_paragraph closes it with the properties of the PAPX run that
 * covers its mark.
 */
#include "office/doc/text_walk.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "base/utf8.hpp"
#include "office/cfb/text.hpp"
#include "office/doc/doc_reader.hpp"

namespace lyrnox::office::doc {
namespace {

// Bounds the field stack; fields nested deeper are only counted in overflow_fields_ so their ends
// still balance.
constexpr std::size_t kMaxFieldDepth = 64;
// Caps the code stored per field; further code characters are dropped.
constexpr std::size_t kMaxFieldCode = 4096;

struct Field {
    // False while the field's code is being read; set at its separator, after which its characters
    // are its result.
    bool separated = false;
    std::u16string code;
    // The hyperlink target parsed from the code at the separator, empty for fields that are not
    // links.
    std::string link;
};

// Turns the main text into paragraphs with their properties.
class TextWalker {
  public:
    TextWalker(Bytes word, const std::vector<Piece>& pieces, const std::vector<FcRun>& chpx,
               const std::vector<FcRun>& papx)
        : word_(word), pieces_(pieces), chpx_(chpx), papx_(papx) {}

    std::vector<Para> walk(std::uint32_t cp_from, std::uint32_t cp_to) {
        paragraph_cp_ = cp_from;
        // Pieces are in CP order: the first one that ends past cp_from starts the walk.
        auto first =
            std::upper_bound(pieces_.begin(), pieces_.end(), cp_from,
                             [](std::uint32_t cp, const Piece& p) { return cp < p.cp_end; });
        for (auto it = first; it != pieces_.end(); ++it) {
            const Piece& p = *it;
            if (p.cp_start >= cp_to) {
                break;
            }
            const std::uint32_t end = std::min(p.cp_end, cp_to);
            const std::uint32_t width = p.compressed ? 1 : 2;
            for (std::uint32_t cp = std::max(p.cp_start, cp_from); cp < end; ++cp) {
                // A cp1252 piece with fc 1000 and cp_start 50 puts CP 53 at 1003; a UTF-16 piece
                // puts it at 1006.
                const std::uint32_t fc = p.fc + (cp - p.cp_start) * width;
                const char16_t ch = p.compressed
                                        ? static_cast<char16_t>(cp1252_to_unicode(word_[fc]))
                                        : static_cast<char16_t>(le16(word_, fc));
                cp_ = cp;
                take(ch, fc, width);
            }
        }
        flush();
        // Text after the last mark becomes a paragraph with terminator 0 and default properties.
        if (!paragraph_.empty()) {
            end_paragraph(0, 0);
        }
        return std::move(paras_);
    }

  private:
    bool hidden() const {
        // While any open field is still in its code, all text is hidden, including the result of a
        // field nested inside another field's code.
        return std::any_of(fields_.begin(), fields_.end(),
                           [](const Field& f) { return !f.separated; });
    }

    RunStyle style_for(const CharProps& c) const {
        RunStyle s{c.bold, c.italic, c.strike, std::nullopt};
        // The innermost field that has a link wins.
        for (auto it = fields_.rbegin(); it != fields_.rend(); ++it) {
            if (!it->link.empty()) {
                s.link = it->link;
                break;
            }
        }
        return s;
    }

    CharProps props_at(std::uint32_t fc) {
        // The last run is cached, so find_run is called only when fc leaves its [start, end).
        if (!chpx_run_ || fc < chpx_run_->start || fc >= chpx_run_->end) {
            chpx_run_ = find_run(chpx_, fc);
            current_chars_ = chpx_run_ ? char_props(chpx_run_->grpprl) : CharProps{};
        }
        return current_chars_;
    }

    void take(char16_t ch, std::uint32_t fc, std::uint32_t width) {
        switch (ch) {
            case kFieldBegin:
                if (fields_.size() < kMaxFieldDepth) {
                    fields_.push_back({});
                } else {
                    ++overflow_fields_;
                }
                return;
            case kFieldSeparator:
                // A second separator of the same field, or one while deeper fields are only
                // counted, changes nothing.
                if (overflow_fields_ == 0 && !fields_.empty() && !fields_.back().separated) {
                    fields_.back().separated = true;
                    fields_.back().link = hyperlink_target(fields_.back().code);
                }
                return;
            case kFieldEnd:
                if (overflow_fields_ > 0) {
                    --overflow_fields_;
                } else if (!fields_.empty()) {
                    // Pending text is flushed before the pop so it keeps the link of the field it
                    // belongs to.
                    flush();
                    fields_.pop_back();
                }
                return;
            case kParagraphMark:
            case kCellMark:
                end_paragraph(ch, fc);
                return;
            case kPageOrSectionBreak: {
                // A section break ends its paragraph; a page break inside one does not.
                const FcRun* run = find_run(papx_, fc);
                // Ends the paragraph only when a PAPX run ends right after this character, that
                // is, when the break is the last character of its paragraph.
                if (run && run->end == fc + width) {
                    end_paragraph(kParagraphMark, fc);
                }
                return;
            }
            default:
                break;
        }
        // Inside fields too deep to track, every ordinary character is dropped.
        if (overflow_fields_ > 0) {
            return;
        }
        if (!fields_.empty() && !fields_.back().separated) {
            if (fields_.back().code.size() < kMaxFieldCode) {
                fields_.back().code.push_back(ch);
            }
            return;
        }
        if (hidden()) {
            return;
        }
        const CharProps c = props_at(fc);
        if (c.deleted) {
            return;
        }
        if (ch == kLineBreak) {
            flush();
            paragraph_.push_back(Inline::line_break());
            return;
        }
        if (ch < 0x20 && ch != kTab) {
            if (ch == kNonBreakingHyphen) {
                ch = u'-';
            } else {
                return;
            }
        }
        if (c.special) {
            return;  // pictures, drawn objects, footnote marks and symbols
        }
        const RunStyle style = style_for(c);
        // Consecutive characters with equal styles merge into one run; a change closes the pending
        // one.
        if (!pending_.empty() && !(style == pending_style_)) {
            flush();
        }
        pending_style_ = style;
        // A high surrogate is held until the next character; if that is not a low surrogate, the
        // held one is dropped.
        if (ch >= 0xD800 && ch <= 0xDBFF) {
            high_surrogate_ = ch;
            return;
        }
        std::uint32_t cp = ch;
        if (ch >= 0xDC00 && ch <= 0xDFFF && high_surrogate_ != 0) {
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((static_cast<std::uint32_t>(high_surrogate_) - 0xD800) << 10) +
                 (ch - 0xDC00U);
        }
        high_surrogate_ = 0;
        base::append_utf8(pending_, cp);
    }

    void flush() {
        if (!pending_.empty()) {
            append_text(paragraph_, pending_, pending_style_);
            pending_.clear();
        }
    }

    void end_paragraph(char16_t terminator, std::uint32_t fc) {
        flush();
        Para para;
        para.runs = std::move(paragraph_);
        paragraph_.clear();
        para.terminator = terminator;
        para.cp = paragraph_cp_;
        // The next paragraph starts just after this mark.
        paragraph_cp_ = cp_ + 1;
        // Properties are looked up only for paragraphs that end at a mark.
        if (terminator != 0) {
            if (const FcRun* run = find_run(papx_, fc)) {
                para.props.istd = run->istd;
                apply_para_sprms(run->grpprl, para.props);
            }
        }
        paras_.push_back(std::move(para));
    }

    Bytes word_;
    const std::vector<Piece>& pieces_;
    const std::vector<FcRun>& chpx_;
    const std::vector<FcRun>& papx_;
    const FcRun* chpx_run_ = nullptr;
    CharProps current_chars_;
    std::vector<Field> fields_;
    std::size_t overflow_fields_ = 0;
    std::vector<Inline> paragraph_;
    std::string pending_;
    RunStyle pending_style_;
    char16_t high_surrogate_ = 0;
    std::vector<Para> paras_;
    std::uint32_t cp_ = 0;            // the character being taken
    std::uint32_t paragraph_cp_ = 0;  // where the open paragraph started
};

}  // namespace

std::vector<Para> walk_text(Bytes word, const std::vector<Piece>& pieces,
                            const std::vector<FcRun>& chpx, const std::vector<FcRun>& papx,
                            std::uint32_t cp_from, std::uint32_t cp_to) {
    return TextWalker(word, pieces, chpx, papx).walk(cp_from, cp_to);
}

// Takes the first token after the keyword as the address and appends "#" and the \l argument;
// HYPERLINK "page" \l "top" gives "page#top". Returns empty when the first token is not HYPERLINK
// in any case.
std::string hyperlink_target(std::u16string_view code) {
    // Tokens: quoted texts or words separated by spaces.
    std::vector<std::u16string> tokens;
    std::size_t i = 0;
    while (i < code.size()) {
        if (code[i] == u' ' || code[i] == u'\t') {
            ++i;
            continue;
        }
        std::u16string token;
        if (code[i] == u'"') {
            ++i;
            while (i < code.size() && code[i] != u'"') {
                token.push_back(code[i++]);
            }
            // Skips the closing quote; an unclosed quote takes the rest of the code as one token.
            ++i;
        } else {
            while (i < code.size() && code[i] != u' ' && code[i] != u'\t') {
                token.push_back(code[i++]);
            }
        }
        tokens.push_back(std::move(token));
    }
    auto text = [](const std::u16string& t) {
        std::string out;
        for (char16_t c : t) {
            base::append_utf8(out, c);
        }
        return out;
    };
    if (tokens.empty()) {
        return {};
    }
    std::string keyword = text(tokens[0]);
    std::transform(keyword.begin(), keyword.end(), keyword.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (keyword != "HYPERLINK") {
        return {};
    }
    std::string url;
    std::string anchor;
    for (std::size_t t = 1; t < tokens.size(); ++t) {
        const std::u16string& tok = tokens[t];
        if (tok.size() == 2 && tok[0] == u'\\') {
            const char16_t sw = tok[1];
            if ((sw == u'l' || sw == u'L') && t + 1 < tokens.size()) {
                anchor = text(tokens[++t]);
            } else if ((sw == u'o' || sw == u't' || sw == u'O' || sw == u'T') &&
                       t + 1 < tokens.size()) {
                ++t;
            }
            continue;
        }
        // Only the first plain token is the address; later ones are ignored.
        if (url.empty()) {
            url = text(tok);
        }
    }
    if (!anchor.empty()) {
        url += "#" + anchor;
    }
    return url;
}

}  // namespace lyrnox::office::doc
