/*
 * Reads the workbook globals substream record by record from the start of the Workbook stream into
 * one Globals value: the date system, number format codes, each XF's format index, the worksheets'
 * names and offsets, and the shared strings. The first record must be a BIFF8 BOF. Reading stops
 * at the first EOF, or at the end of the stream when none comes. An encrypted workbook or a shared
 * string cut short fails the whole read.
 */
#include "office/xls/globals.hpp"

#include "base/error.hpp"
#include "office/xls/records.hpp"

namespace lyrnox::office::xls {

std::expected<Globals, std::string> read_globals(Bytes stream) {
    Globals g;
    Records records(stream, 0);
    if (records.done()) {
        return std::unexpected("invalid BIFF record: the Workbook stream is empty");
    }
    auto bof = TRY(records.next());
    TRY(check_bof(bof, "the workbook globals"));
    while (!records.done()) {
        auto r = TRY(records.next());
        switch (r.type) {
            case EOF_:
                return g;
            case FILEPASS:
                return std::unexpected(
                    "invalid BIFF record: FILEPASS, the workbook is encrypted, which is not "
                    "supported");
            case DATEMODE:
                g.date1904 = le16(r.data, 0) == 1;
                break;
            case FORMAT:
                if (r.data.size() >= 5) {
                    g.formats[le16(r.data, 0)] = unicode_string(r.data, 2, false);
                }
                break;
            case XF:
                // XF records are pushed in stream order, so the XF index a cell names is its
                // position in this vector; the format index sits at byte 2.
                g.xf_formats.push_back(le16(r.data, 2));
                break;
            case BOUNDSHEET:
                // Worksheets only: charts, macro sheets and modules hold no cells to show.
                if (r.data.size() >= 8 && le8(r.data, 5) == 0) {
                    g.sheets.push_back({unicode_string(r.data, 6, true), le32(r.data, 0)});
                }
                break;
            case SST: {
                // The first 8 bytes hold the total and unique string counts; the strings start
                // after them and may run on through any number of CONTINUE records.
                std::vector<Bytes> segments{r.data.size() >= 8 ? r.data.subspan(8) : Bytes{}};
                while (records.peek() == CONTINUE) {
                    auto c = TRY(records.next());
                    segments.push_back(c.data);
                }
                const std::uint32_t unique = le32(r.data, 4);
                Continued in(std::move(segments));
                // Stops after the unique count, so trailing bytes are ignored; a table that ends
                // early simply leaves fewer strings.
                while (g.strings.size() < unique && !in.at_end()) {
                    auto s = rich_string(in);
                    if (!s) {
                        return std::unexpected(
                            fmt("corrupted data: shared string {} of {} is cut short",
                                g.strings.size(), unique));
                    }
                    g.strings.push_back(std::move(*s));
                }
                break;
            }
            default:
                break;
        }
    }
    return g;
}

}  // namespace lyrnox::office::xls
