// DOCX: the body of word/document.xml with its styles, numbering and relationships.
#include "office/ooxml/docx_reader.hpp"

#include "base/error.hpp"
#include "office/ooxml_readers.hpp"

namespace lyrnox::office {

namespace docx {

// Order matters: the main part's relationships are read first because read_styles and
// read_numbering find their parts through rels_, and both tables must be filled before the body,
// since paragraph_info and run consult them.
std::expected<Document, std::string> DocxReader::read() {
    auto main = TRY(package_.main_part("word/document.xml"));
    main_part_ = main;
    if (!package_.has_part(main_part_))
        return std::unexpected("missing required part: " + main_part_);
    TRY(package_.expect_content_type(main_part_, "wordprocessingml", "ms-word"));
    auto rels = TRY(package_.relationships(main_part_));
    rels_ = std::move(rels);
    if (auto error = read_styles(); !error.empty())
        return std::unexpected(error);
    if (auto error = read_numbering(); !error.empty())
        return std::unexpected(error);

    auto part = TRY(package_.xml(main_part_));
    pugi::xml_node body = child(part.root(), "body");
    if (local_name(part.root()) != "document" || !body)
        return std::unexpected(std::string("missing document body"));

    Document doc;
    // The whole body goes into one section.
    doc.sections.emplace_back();
    read_blocks(body, doc.sections.back().blocks, 0);
    return doc;
}

}  // namespace docx

// A failure to open the package returns the package's own error text; otherwise the reader's
// result is returned as is.
std::expected<Document, std::string> read_docx(std::span<const std::uint8_t> data) {
    auto package = TRY(ooxml::Package::open(data));
    return docx::DocxReader(package).read();
}

}  // namespace lyrnox::office
