/*
 * Lower-cases A-Z in a copy of the text, byte by byte, whatever the locale.
 */
#include "base/ascii.hpp"

namespace lyrnox::base {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

}  // namespace lyrnox::base
