/*
 * Builds an HTML preview of an Office file. read_office_document checks the size on disk, parses
 * and converts the file, and hands the HTML to cap_office_html for cutting.
 */
#include "documents/office_preview.hpp"

#include "base/ascii.hpp"
#include "base/error.hpp"
#include "documents/workspace.hpp"
#include "office/converter.hpp"
#include "office/html_writer.hpp"

namespace lyrnox::documents {

OfficePreview cap_office_html(std::string html, std::string format) {
    OfficePreview preview;
    preview.format = std::move(format);
    if (html.size() > kOfficeHtmlCap) {
        std::size_t cut = kOfficeHtmlCap;
        // Stepping back over continuation bytes (10xxxxxx) puts the cut at a character's first
        // byte, so no partial UTF-8 sequence is kept.
        while (cut > 0 && (static_cast<unsigned char>(html[cut]) & 0xC0) == 0x80)
            --cut;
        html.resize(cut);
        html.append(kOfficeTruncationNotice);
        preview.truncated = true;
    }
    preview.content = std::move(html);
    return preview;
}

std::expected<OfficePreview, std::string> read_office_document(const std::string& path) {
    const std::uint64_t length = TRY(get_file_size(path));
    if (length > kOfficeInputLimit)
        return std::unexpected("Office file is too large to preview (" + std::to_string(length) +
                               " bytes; limit is " + std::to_string(kOfficeInputLimit) + " bytes)");

    auto opened = office::open(path);
    if (!opened)
        return std::unexpected("Failed to parse Office document " + path + ": " + opened.error());
    std::string format = base::ascii_lower(office::format_name(opened->format));
    std::string html = office::to_html(opened->document);
    // The parsed document is reset once converted, before the HTML is capped.
    opened->document = {};
    return cap_office_html(std::move(html), std::move(format));
}

}  // namespace lyrnox::documents
