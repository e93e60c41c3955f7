/*
 * Turns the bytes of a BIFF8 compound file into a Document. It opens the container, refuses a file
 * that has only the older "Book" stream, and reads the workbook globals from the "Workbook"
 * stream. Each sheet the globals list is then read, in that order, by one SheetReader that shares
 * the globals and the stream. The file also decodes RK numbers and cell error codes.
 */
#include "office/xls/xls_reader.hpp"

#include <bit>

#include "base/error.hpp"
#include "office/cfb/compound_file.hpp"
#include "office/xls/globals.hpp"
#include "office/xls/sheet_reader.hpp"

namespace lyrnox::office::xls {

double rk_value(std::uint32_t rk) {
    double v = 0;
    // Bit 1 set means the upper 30 bits are a signed integer: rk 0x0F gives 0x0F >> 2 = 3.
    if (rk & 0x02) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // Otherwise the upper 30 bits are the top of a double whose low 34 bits are zero.
        v = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCU) << 32);
    }
    // Bit 0 scales by a hundredth, so rk 0x0F ends as 0.03.
    return (rk & 0x01) ? v / 100 : v;
}

std::string error_text(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        case 0x2B:
            return "#GETTING_DATA";
        default:
            return "#ERR!";
    }
}

std::expected<Document, std::string> read(Bytes data) {
    auto file = cfb::CompoundFile::open(data);
    if (!file) {
        return std::unexpected(cfb::reader_error(file.error()));
    }
    // A file with a "Workbook" stream is read even if it also has "Book".
    if (!file->has_stream("Workbook") && file->has_stream("Book")) {
        return std::unexpected(
            "unsupported BIFF version: a BIFF5 or older workbook (\"Book\" stream)");
    }
    auto stream = TRY(cfb::required_stream(*file, "Workbook"));
    auto globals = TRY(read_globals(stream));
    Document doc;
    // A single reader serves every sheet, so the workbook-wide cell count it keeps carries from
    // one sheet to the next.
    SheetReader reader(globals, stream);
    for (const SheetInfo& info : globals.sheets) {
        auto section = TRY(reader.read(info));
        doc.sections.push_back(std::move(section));
    }
    return doc;
}

}  // namespace lyrnox::office::xls
