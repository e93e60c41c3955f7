/*
 * Rejects every DOCX input with an unsupported-feature error, without reading the data.
 */
#include "office/ooxml_readers.hpp"

namespace lyrnox::office {

std::expected<Document, std::string> read_docx(std::span<const std::uint8_t> /*data*/) {
    return std::unexpected(std::string("unsupported feature: reader not built yet"));
}

}  // namespace lyrnox::office
