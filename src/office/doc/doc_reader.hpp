#pragma once

// The Word 97-2003 binary document reader (a compound file holding the "WordDocument" stream
// and its table stream).

#include <expected>
#include <string>

#include "office/cfb/bytes.hpp"
#include "office/model.hpp"

namespace lyrnox::office::doc {

// Parses the file's bytes into the document model, or answers the format's error text
// ("CFB error: ...", "invalid FIB: ...", "invalid piece table: ...", "missing stream: ...",
// "corrupted data: ...", "I/O error: ...").
std::expected<Document, std::string> read(Bytes data);

// The target of a HYPERLINK field code (` HYPERLINK "url" \l "anchor" `), or empty when the
// code is no hyperlink.
std::string hyperlink_target(std::u16string_view code);

}  // namespace lyrnox::office::doc
