#pragma once

#include <string>
#include <string_view>

#include "office/model.hpp"

namespace lyrnox::office {

// The HTML fragment of the document, built in one pass into one string.
std::string to_html(const Document& document);

// Appends the text with "&", "<", ">" and the double quote escaped (the apostrophe is kept).
void append_escaped(std::string& out, std::string_view text);

}  // namespace lyrnox::office
