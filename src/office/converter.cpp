/*
 * Turns a file name and its bytes into a parsed document. The extension picks a Format,
 * correct_format lets the first four bytes swap an OOXML format for its binary counterpart or
 * back, and read_chosen runs that format's reader. The extension's format is carried beside the
 * corrected one, so a failure caused by an encrypted package is worded for the kind of file the
 * name promised.
 */
#include "office/converter.hpp"

#include <algorithm>
#include <cstring>

#include "base/ascii.hpp"
#include "base/error.hpp"
#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "office/binary_readers.hpp"
#include "office/cfb/compound_file.hpp"
#include "office/ooxml_readers.hpp"

namespace lyrnox::office {

std::string_view format_name(Format format) {
    switch (format) {
        case Format::Docx:
            return "Docx";
        case Format::Xlsx:
            return "Xlsx";
        case Format::Pptx:
            return "Pptx";
        case Format::Doc:
            return "Doc";
        case Format::Xls:
            return "Xls";
        case Format::Ppt:
            return "Ppt";
    }
    // Reached only for a value outside the enumerators, which no case covers.
    return "Docx";
}

namespace {

// The answer for a compound file that holds an encrypted Office Open XML package (the
// "EncryptedPackage" stream), in the words of the format that the extension names.
std::string encrypted_package_text(Format by_extension) {
    // The three OOXML formats share the "unsupported feature:" prefix, and each binary format has
    // its own.
    switch (by_extension) {
        case Format::Docx:
            return "unsupported feature: the document is encrypted, which is not supported";
        case Format::Xlsx:
            return "unsupported feature: the workbook is encrypted, which is not supported";
        case Format::Pptx:
            return "unsupported feature: the presentation is encrypted, which is not supported";
        case Format::Doc:
            return "invalid FIB: the document is encrypted, which is not supported";
        case Format::Xls:
            return "invalid BIFF record: the workbook is encrypted, which is not supported";
        case Format::Ppt:
            return "corrupted data: the presentation is encrypted, which is not supported";
    }
    return {};
}

bool is_encrypted_package(std::span<const std::uint8_t> data) {
    auto file = cfb::CompoundFile::open(data);
    // A buffer that does not open as a compound file counts as not encrypted; open's error is
    // dropped.
    return file && file->has_stream("EncryptedPackage");
}

// Reads the bytes as the chosen format; a file that fails because it is an encrypted package
// says so.
std::expected<Document, std::string> read_chosen(Format by_extension, Format format,
                                                 std::span<const std::uint8_t> data) {
    auto document = read_as(format, data);
    // The check runs only after the reader failed, so a readable file is parsed once, and any
    // other failure keeps the reader's own error. An encrypted "a.docx" is a compound file, so it
    // is read as Doc and fails, and the Docx wording is chosen from by_extension.
    if (!document && is_encrypted_package(data))
        return std::unexpected(encrypted_package_text(by_extension));
    return document;
}

}  // namespace

std::expected<Format, std::string> format_from_file_name(std::string_view file_name) {
    // The last dot counts: "a.b.xlsx" gives "xlsx", while "notes." gives an empty extension, which
    // matches no format.
    std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || !base::is_well_formed_utf8(file_name))
        return std::unexpected(std::string("unsupported format: (none)"));
    std::string_view extension = file_name.substr(dot + 1);
    // Only the copy used for comparison is lowered, so the error quotes the extension as written,
    // e.g. "unsupported format: TXT".
    std::string lowered = base::ascii_lower(extension);
    if (lowered == "docx")
        return Format::Docx;
    if (lowered == "xlsx")
        return Format::Xlsx;
    if (lowered == "pptx")
        return Format::Pptx;
    if (lowered == "doc")
        return Format::Doc;
    if (lowered == "xls")
        return Format::Xls;
    if (lowered == "ppt")
        return Format::Ppt;
    return std::unexpected("unsupported format: " + std::string(extension));
}

Format correct_format(Format by_extension, std::span<const std::uint8_t> head) {
    // Fewer than four bytes cannot hold a signature, so the extension decides.
    if (head.size() < 4)
        return by_extension;
    static constexpr std::uint8_t kCompound[4] = {0xD0, 0xCF, 0x11, 0xE0};
    static constexpr std::uint8_t kZip[4] = {0x50, 0x4B, 0x03, 0x04};
    // Only the OOXML formats move, because a binary extension on a compound file is already right:
    // "report.xlsx" holding compound bytes is read as Xls.
    if (std::memcmp(head.data(), kCompound, 4) == 0) {
        switch (by_extension) {
            case Format::Docx:
                return Format::Doc;
            case Format::Xlsx:
                return Format::Xls;
            case Format::Pptx:
                return Format::Ppt;
            default:
                return by_extension;
        }
    }
    // The mirror case: "old.doc" holding a ZIP archive is read as Docx, and OOXML extensions stay.
    if (std::memcmp(head.data(), kZip, 4) == 0) {
        switch (by_extension) {
            case Format::Doc:
                return Format::Docx;
            case Format::Xls:
                return Format::Xlsx;
            case Format::Ppt:
                return Format::Pptx;
            default:
                return by_extension;
        }
    }
    return by_extension;
}

std::expected<Document, std::string> read_as(Format format, std::span<const std::uint8_t> data) {
    switch (format) {
        case Format::Docx:
            return read_docx(data);
        case Format::Xlsx:
            return read_xlsx(data);
        case Format::Pptx:
            return read_pptx(data);
        case Format::Doc:
            return read_doc(data);
        case Format::Xls:
            return read_xls(data);
        case Format::Ppt:
            return read_ppt(data);
    }
    // Reached only for a value outside the enumerators; it gives the same text as a name without
    // an extension.
    return std::unexpected(std::string("unsupported format: (none)"));
}

std::expected<OpenedDocument, std::string> open_bytes(std::string_view file_name,
                                                      std::span<const std::uint8_t> data) {
    const Format by_extension = TRY(format_from_file_name(file_name));
    const Format format =
        correct_format(by_extension, data.first(std::min<std::size_t>(4, data.size())));
    return OpenedDocument{format, TRY(read_chosen(by_extension, format, data))};
}

std::expected<OpenedDocument, std::string> open(const std::filesystem::path& path) {
    const Format by_extension = TRY(format_from_file_name(path.filename().native()));
    auto data = base::read_whole_file_bytes(path.native());
    if (!data)
        return std::unexpected("I/O error: " + data.error().message());
    // The whole buffer is passed, and correct_format compares only its first four bytes.
    const Format format = correct_format(by_extension, *data);
    return OpenedDocument{format, TRY(read_chosen(by_extension, format, *data))};
}

}  // namespace lyrnox::office
