/*
 * Forwards each binary office reader to the `read` function of its format's namespace, passing the
 * whole byte span and returning that function's document or error text as it is.
 */
#include "office/binary_readers.hpp"

#include "office/doc/doc_reader.hpp"
#include "office/ppt/ppt_reader.hpp"
#include "office/xls/xls_reader.hpp"

namespace lyrnox::office {

std::expected<Document, std::string> read_doc(std::span<const std::uint8_t> data) {
    return doc::read(data);
}

std::expected<Document, std::string> read_xls(std::span<const std::uint8_t> data) {
    return xls::read(data);
}

std::expected<Document, std::string> read_ppt(std::span<const std::uint8_t> data) {
    return ppt::read(data);
}

}  // namespace lyrnox::office
