#include "documents/office_preview.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "office/converter.hpp"
#include "office/html_writer.hpp"
#include "platform/error_text.hpp"

namespace lyrnox::documents {

OfficePreview cap_office_html(std::string html, std::string format) {
    OfficePreview preview;
    preview.format = std::move(format);
    if (html.size() > kOfficeHtmlCap) {
        std::size_t cut = kOfficeHtmlCap;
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
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::unexpected("Failed to read metadata " + path + ": " +
                               platform::last_os_error_text());
    auto length = static_cast<std::uint64_t>(info.st_size);
    if (length > kOfficeInputLimit)
        return std::unexpected("Office file is too large to preview (" + std::to_string(length) +
                               " bytes; limit is " + std::to_string(kOfficeInputLimit) + " bytes)");

    auto opened = office::open(path);
    if (!opened)
        return std::unexpected("Failed to parse Office document " + path + ": " + opened.error());
    std::string format(office::format_name(opened->format));
    for (char& c : format)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::string html = office::to_html(opened->document);
    opened->document = {};
    return cap_office_html(std::move(html), std::move(format));
}

}  // namespace lyrnox::documents
