#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "office/model.hpp"

// The readers of the binary formats (compound files). Each parses the whole file held in
// memory and answers the document or the error text of its format ("CFB error: …",
// "corrupted data: …", …).
namespace lyrnox::office {

std::expected<Document, std::string> read_doc(std::span<const std::uint8_t> data);
std::expected<Document, std::string> read_xls(std::span<const std::uint8_t> data);
std::expected<Document, std::string> read_ppt(std::span<const std::uint8_t> data);

}  // namespace lyrnox::office
