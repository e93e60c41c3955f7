#pragma once

// The Excel 97-2003 (BIFF8) workbook reader: the "Workbook" stream of a compound file.

#include <cstdint>
#include <expected>
#include <string>

#include "office/cfb/bytes.hpp"
#include "office/model.hpp"

namespace lyrnox::office::xls {

// Parses the file's bytes into one section per worksheet (titled with the sheet's name, holding
// its used range as a table), or answers the format's error text ("CFB error: ...",
// "unsupported BIFF version: ...", "missing stream: ...", "invalid BIFF record: ...",
// "corrupted data: ...", "I/O error: ...").
std::expected<Document, std::string> read(Bytes data);

// The number stored in an RK value.
double rk_value(std::uint32_t rk);

// The text of a cell error code ("#DIV/0!", "#N/A", ...).
std::string error_text(std::uint8_t code);

}  // namespace lyrnox::office::xls
