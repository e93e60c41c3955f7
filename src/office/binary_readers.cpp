#include "office/binary_readers.hpp"

#include "office/doc_reader.hpp"

namespace lyrnox::office {

std::expected<Document, std::string> read_doc(std::span<const std::uint8_t> data) {
    return doc::read(data);
}

}  // namespace lyrnox::office
