#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "office/model.hpp"

// The Office document converter: chooses a file's format, runs the reader of that format
// and gives the document model (render it with `to_html` from html_writer.hpp).
namespace lyrnox::office {

enum class Format { Docx, Xlsx, Pptx, Doc, Xls, Ppt };

// "Docx", "Xlsx", "Pptx", "Doc", "Xls", "Ppt".
std::string_view format_name(Format format);

struct OpenedDocument {
    Format format;
    Document document;
};

// The format named by the file name's extension (the text after its last dot, ASCII
// case-insensitive), or "unsupported format: <extension>" ("(none)" for a name without one
// or a name that is not valid UTF-8).
std::expected<Format, std::string> format_from_file_name(std::string_view file_name);

// Corrects a format chosen by extension with the file's first bytes: a compound file makes
// the OOXML formats their binary counterparts, a ZIP archive the other way round.
Format correct_format(Format by_extension, std::span<const std::uint8_t> head);

// Parses the bytes as the format.
std::expected<Document, std::string> read_as(Format format, std::span<const std::uint8_t> data);

// Chooses the format from the path's file name and the file's first bytes, reads the file
// and parses it. Nothing is read when the extension names no format.
std::expected<OpenedDocument, std::string> open(const std::filesystem::path& path);

// The same for bytes already in memory, `file_name` giving the extension.
std::expected<OpenedDocument, std::string> open_bytes(std::string_view file_name,
                                                      std::span<const std::uint8_t> data);

}  // namespace lyrnox::office
