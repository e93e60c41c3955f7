// A chapter's XHTML read as plain text: the script, style and head blocks dropped, every tag
// dropped with a paragraph break for block elements, character references decoded, and white
// space folded into paragraphs.

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "documents/epub_reader.hpp"
#include "documents/text_unicode.hpp"

namespace lyrnox::documents {

namespace {

constexpr std::array<std::string_view, 17> kBlockNames{
    "p",  "br", "hr",  "h1",     "h2",     "h3",      "h4",      "h5",         "h6",
    "li", "tr", "div", "header", "footer", "section", "article", "blockquote",
};

struct Reference {
    std::string_view written;
    std::string_view text;
};
constexpr std::array<Reference, 7> kReferences{{
    {"&nbsp;", " "},
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&#39;", "'"},
    {"&apos;", "'"},
}};

// The position of the next `needle` at or after `from`, ASCII letter case ignored. The needle
// starts with "<", which is searched for first.
std::size_t find_tag_ignore_ascii_case(std::string_view text, std::string_view needle,
                                       std::size_t from) {
    for (std::size_t at = text.find('<', from); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        if (at + needle.size() > text.size())
            return std::string_view::npos;
        if (base::equals_ascii_ci(text.substr(at, needle.size()), needle))
            return at;
    }
    return std::string_view::npos;
}

bool white_space_at(std::string_view text, std::size_t at) {
    std::size_t next = at;
    return is_unicode_white_space(next_code_point(text, next));
}

bool is_block_name(std::string_view name) {
    return std::find(kBlockNames.begin(), kBlockNames.end(), name) != kBlockNames.end();
}

// The tag name of a tag's inner text ("/P class=x" -> "p", "br/" -> "br").
std::string tag_name(std::string_view inner) {
    inner = trim_unicode_white_space(inner);
    while (!inner.empty() && inner.front() == '/')
        inner.remove_prefix(1);
    std::size_t begin = 0;
    while (begin < inner.size() && white_space_at(inner, begin)) {
        std::size_t next = begin;
        next_code_point(inner, next);
        begin = next;
    }
    std::size_t end = begin;
    while (end < inner.size() && !white_space_at(inner, end)) {
        std::size_t next = end;
        next_code_point(inner, next);
        end = next;
    }
    std::string_view word = inner.substr(begin, end - begin);
    word = word.substr(0, word.find('/'));
    return unicode_lower(word);
}

// Drops every tag, putting a paragraph break in place of block elements' tags. A "<" always
// starts a tag afresh, so a tag's text is what lies between the last "<" and the next ">".
std::string scan_tags_to_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('<', at);
        out.append(text.substr(at, open == std::string_view::npos ? open : open - at));
        if (open == std::string_view::npos)
            break;
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos)
            break;  // a tag left open at the end is dropped
        const std::size_t last_open = text.rfind('<', close);
        if (is_block_name(tag_name(text.substr(last_open + 1, close - last_open - 1))))
            out += "\n\n";
        at = close + 1;
    }
    return out;
}

// A numeric character reference at `at` ("&#8217;", "&#x4E2D;"): its length and scalar value.
std::optional<std::pair<std::size_t, char32_t>> numeric_reference(std::string_view text,
                                                                  std::size_t at) {
    std::size_t i = at + 2;
    if (i > text.size() || text[at + 1] != '#')
        return std::nullopt;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;
    const std::size_t digits_start = i;
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const int digit = hex ? base::hex_digit(c) : c >= '0' && c <= '9' ? c - '0' : -1;
        if (digit < 0)
            break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    if (i == digits_start || i >= text.size() || text[i] != ';')
        return std::nullopt;
    if (value >= 0xD800 && value <= 0xDFFF)
        return std::nullopt;
    return std::pair(i + 1 - at, static_cast<char32_t>(value));
}

std::string decode_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at)) {
        const Reference* named = nullptr;
        for (const Reference& reference : kReferences) {
            if (text.substr(at, reference.written.size()) == reference.written) {
                named = &reference;
                break;
            }
        }
        if (named) {
            out.append(text.substr(from, at - from));
            out.append(named->text);
            at += named->written.size();
            from = at;
        } else if (const auto numeric =
                       text.size() - at > 1 ? numeric_reference(text, at) : std::nullopt) {
            out.append(text.substr(from, at - from));
            base::append_utf8(out, numeric->second);
            at += numeric->first;
            from = at;
        } else {
            ++at;
        }
    }
    out.append(text.substr(from));
    return out;
}

// The white space character at `at`, if any, and its length.
std::size_t white_space_length(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80)
        return byte == ' ' || (byte >= 0x09 && byte <= 0x0D) ? 1 : 0;
    std::size_t next = at;
    return is_unicode_white_space(next_code_point(text, next)) ? next - at : 0;
}

// Splits at every "\n\n", collapses each piece's white space runs into one space without
// any at either end, drops empty pieces and joins the rest with "\n\n".
std::string form_paragraphs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t piece_start = 0;
    for (;;) {
        const std::size_t piece_end = text.find("\n\n", piece_start);
        const std::string_view piece =
            text.substr(piece_start, piece_end == std::string_view::npos ? std::string_view::npos
                                                                         : piece_end - piece_start);
        bool wrote = false;
        std::size_t at = 0;
        while (at < piece.size()) {
            const std::size_t space = white_space_length(piece, at);
            if (space > 0) {
                at += space;
                continue;
            }
            // A run of characters that are not white space.
            const std::size_t run_start = at;
            while (at < piece.size() && white_space_length(piece, at) == 0) {
                const auto byte = static_cast<unsigned char>(piece[at]);
                if (byte < 0x80) {
                    ++at;
                } else {
                    next_code_point(piece, at);
                }
            }
            if (!wrote && !out.empty())
                out += "\n\n";
            else if (wrote)
                out.push_back(' ');
            wrote = true;
            out.append(piece.substr(run_start, at - run_start));
        }
        if (piece_end == std::string_view::npos)
            break;
        piece_start = piece_end + 2;
    }
    return out;
}

}  // namespace

namespace {

// Whether the start tag whose name ends before `after` closes itself ("<head/>",
// '<script src="a.js" />'): such a tag opens no block.
bool is_self_closing(std::string_view text, std::size_t after) {
    const std::size_t end = text.find('>', after);
    return end != std::string_view::npos && end > 0 && text[end - 1] == '/';
}

}  // namespace

std::string strip_element_blocks(std::string_view text, std::string_view name) {
    std::string opening = "<";
    opening += name;
    std::string closing = "</";
    closing += name;
    closing += '>';
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (;;) {
        std::size_t open_at = from;
        for (;;) {
            open_at = find_tag_ignore_ascii_case(text, opening, open_at);
            if (open_at == std::string_view::npos)
                break;
            const std::size_t after = open_at + opening.size();
            if (after < text.size() &&
                (text[after] == '/' || text[after] == '>' || white_space_at(text, after)) &&
                !is_self_closing(text, after))
                break;
            ++open_at;
        }
        if (open_at == std::string_view::npos) {
            out.append(text.substr(from));
            return out;
        }
        out.append(text.substr(from, open_at - from));
        const std::size_t close_at = find_tag_ignore_ascii_case(text, closing, open_at);
        if (close_at == std::string_view::npos)
            return out;
        from = close_at + closing.size();
    }
}

std::string epub_chapter_text(std::string_view xhtml) {
    std::string text = strip_element_blocks(xhtml, "script");
    text = strip_element_blocks(text, "style");
    text = strip_element_blocks(text, "head");
    text = scan_tags_to_text(text);
    text = decode_references(text);
    return form_paragraphs(text);
}

}  // namespace lyrnox::documents
