#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "office/model.hpp"

// The readers of the Office Open XML formats (ZIP packages of XML parts).
namespace lyrnox::office {

std::expected<Document, std::string> read_docx(std::span<const std::uint8_t> data);
std::expected<Document, std::string> read_xlsx(std::span<const std::uint8_t> data);
std::expected<Document, std::string> read_pptx(std::span<const std::uint8_t> data);

}  // namespace lyrnox::office
