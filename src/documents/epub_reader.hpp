#pragma once

// EPUB books read as plain text: the chapters in reading order (package spine, or the HTML
// entries by name when the book has no usable package file), each turned into paragraphs.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/text_document.hpp"
#include "zip/archive.hpp"

namespace lyrnox::documents {

inline constexpr std::size_t kEpubPackageLimit = 2'097'152;
inline constexpr std::size_t kEpubChapterLimit = 8'388'608;
inline constexpr std::size_t kEpubChapterCount = 4'096;
inline constexpr std::uint64_t kEpubContentLimit = 67'108'864;

// How a book's archive is opened: names matched exactly, a central directory that cannot fit
// in the file refused before it is read.
inline constexpr zip::Options kEpubZipOptions{.names = zip::NameMatch::exact,
                                              .check_directory = true};

// A failure to open the archive as the messages quote it: "i/o error: <error>", "invalid Zip
// archive: <reason>" or "unsupported Zip archive: <reason>".
std::string epub_archive_error_text(const zip::Error& error);

// The whole book as one TextSegment.
std::expected<TextSegment, std::string> read_epub_document(
    const std::string& path, const std::optional<std::string>& encoding);

// The same for an archive that is already open.
std::expected<TextSegment, std::string> read_epub_archive(
    const zip::Archive& archive, const std::optional<std::string>& encoding);

// An entry's bytes, at most `limit` of them whatever its header declares.
std::expected<std::string, std::string> read_epub_entry(zip::Entry& entry, std::size_t limit,
                                                        std::string_view name);

// The value of the first `name="..."` (or '...') in the text, taken as written.
std::optional<std::string> xml_attribute_value(std::string_view text, std::string_view name);

// Whether the name ends with ".xhtml", ".html" or ".htm", letter case ignored.
bool is_html_entry(std::string_view name);

// The text without the blocks from each opening tag of the element to its closing tag.
std::string strip_element_blocks(std::string_view text, std::string_view name);

// A chapter's decoded XHTML as paragraphs of plain text joined with "\n\n".
std::string epub_chapter_text(std::string_view xhtml);

}  // namespace lyrnox::documents
