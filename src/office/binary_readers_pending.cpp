// Stand-ins for the binary readers until they are built: each answers the error that its
// reader gives for a file it cannot parse. Weak, so a real reader linked beside them wins;
// delete this file when the real readers land.
#include "office/binary_readers.hpp"

namespace lyrnox::office {

__attribute__((weak)) std::expected<Document, std::string> read_doc(
    std::span<const std::uint8_t> /*data*/) {
    return std::unexpected(std::string("corrupted data: Word binary documents cannot be read yet"));
}

__attribute__((weak)) std::expected<Document, std::string> read_xls(
    std::span<const std::uint8_t> /*data*/) {
    return std::unexpected(
        std::string("corrupted data: Excel binary workbooks cannot be read yet"));
}

__attribute__((weak)) std::expected<Document, std::string> read_ppt(
    std::span<const std::uint8_t> /*data*/) {
    return std::unexpected(
        std::string("corrupted data: PowerPoint binary presentations cannot be read yet"));
}

}  // namespace lyrnox::office
