#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace lyrnox::documents {

// The answer of read_office_document.
struct OfficePreview {
    std::string content;  // the HTML fragment
    std::string format;   // "docx", "xlsx", "pptx", "doc", "xls" or "ppt"
    bool truncated = false;
};

// Office files longer than this are refused before anything is read.
inline constexpr std::uint64_t kOfficeInputLimit = 134'217'728;
// HTML longer than this is cut and followed by kOfficeTruncationNotice.
inline constexpr std::size_t kOfficeHtmlCap = 8'388'608;
inline constexpr std::string_view kOfficeTruncationNotice =
    "<p class=\"office-truncated\"><em>Preview truncated because the converted Office document "
    "is very large.</em></p>";

// Reads an Office document (DOCX, XLSX, PPTX, DOC, XLS, PPT) and converts it to HTML.
std::expected<OfficePreview, std::string> read_office_document(const std::string& path);

// Caps converted HTML at kOfficeHtmlCap bytes, cutting at the start of a UTF-8 character and
// appending the notice.
OfficePreview cap_office_html(std::string html, std::string format);

}  // namespace lyrnox::documents
