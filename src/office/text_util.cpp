/*
 * ASCII-only case folding: bytes outside A-Z, including every byte of a multibyte UTF-8 character,
 * pass through unchanged, so non-ASCII text is never altered.
 */
#include "office/text_util.hpp"

namespace lyrnox::office {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lower_ascii_char(c);
    return out;
}

bool starts_with_ascii_ci(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower_ascii_char(text[at + i]) != lower_ascii_char(word[i]))
            return false;
    return true;
}

}  // namespace lyrnox::office
