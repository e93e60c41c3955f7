#pragma once

// The PowerPoint 97-2003 presentation reader: the "PowerPoint Document" stream of a compound
// file, found through "Current User" and the persist directory.

#include <expected>
#include <string>

#include "office/cfb/bytes.hpp"
#include "office/model.hpp"

namespace lyrnox::office::ppt {

// Parses the file's bytes into one section per slide in slide order, titled "Slide <n>", with
// the slide's texts as paragraphs and its title as a heading of level 3; or answers the
// format's error text ("CFB error: ...", "missing stream: ...", "invalid record: ...",
// "corrupted data: ...", "I/O error: ...").
std::expected<Document, std::string> read(Bytes data);

}  // namespace lyrnox::office::ppt
