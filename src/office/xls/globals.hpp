#pragma once

// The workbook globals: the sheets and where they start, the shared strings, the number
// formats of the cell formats (XF), the date system.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "office/cfb/bytes.hpp"

namespace lyrnox::office::xls {

struct SheetInfo {
    std::string name;
    std::uint32_t position;
};

struct Globals {
    bool date1904 = false;
    std::map<std::uint16_t, std::string> formats;
    std::vector<std::uint16_t> xf_formats;
    std::vector<std::string> strings;
    std::vector<SheetInfo> sheets;
};

// Reads the globals substream at the start of the Workbook stream.
std::expected<Globals, std::string> read_globals(Bytes stream);

}  // namespace lyrnox::office::xls
