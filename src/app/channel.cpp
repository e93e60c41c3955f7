/*
 * Converts between channel numbers and their reference text, which is the prefix followed by
 * decimal digits. Parsing accepts one leading '+' and refuses empty digits, non-digits and values
 * above 4,294,967,295.
 */
#include "app/channel.hpp"

namespace lyrnox::app {

std::optional<std::uint32_t> parse_channel_reference(std::string_view text) {
    if (!text.starts_with(kChannelPrefix))
        return std::nullopt;
    std::string_view digits = text.substr(kChannelPrefix.size());
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // The check runs after every digit, so the 64-bit sum never overflows. For example,
        // "4294967296" passes the limit on its last digit and gives none.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::string channel_reference(std::uint32_t id) {
    return std::string(kChannelPrefix) + std::to_string(id);
}

}  // namespace lyrnox::app
