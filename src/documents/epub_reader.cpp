/*
 * Reads an EPUB archive as one plain-text segment. read_epub_document opens the file and hands the
 * archive to read_epub_archive, which first asks locate_chapters_from_package for the spine's
 * chapter list (container.xml, then its full-path, then the package's manifest and spine). When
 * that list is empty it falls back to every HTML entry sorted by name. Each chapter is read under
 * a per-entry limit, decoded, turned into paragraphs by epub_chapter_text and joined with blank
 * lines, while a running byte total enforces the whole-book limit. Package and chapter reads share
 * read_epub_entry, which bounds the bytes whatever an entry's header claims.
 */
#include "documents/epub_reader.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/error.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "documents/text_decoding.hpp"
#include "documents/text_unicode.hpp"
#include "documents/workspace.hpp"

namespace lyrnox::documents {

namespace {

constexpr std::size_t kMiB = 1'048'576;

std::string exceeds_message(std::string_view name, std::size_t limit) {
    // The limit is shown in whole MiB by integer division: 2,097,152 gives "2 MiB" and 8,388,608
    // gives "8 MiB".
    return "EPUB entry " + std::string(name) + " exceeds " + std::to_string(limit / kMiB) + " MiB";
}

std::string too_many_chapters_message() {
    return "EPUB contains more than " + std::to_string(kEpubChapterCount) + " readable chapters";
}

// The entry's text when it exists, opens, fits the package limit and is UTF-8; else none.
std::optional<std::string> read_package_entry(const zip::Archive& archive, std::string_view name) {
    const auto index = archive.find(name);
    if (!index)
        return std::nullopt;
    auto entry = archive.open(*index);
    if (!entry)
        return std::nullopt;
    // A failed or oversized read becomes none rather than an error, so a bad package file leads to
    // the fallback list.
    auto bytes = read_epub_entry(*entry, kEpubPackageLimit, name);
    if (!bytes || !base::is_well_formed_utf8(*bytes))
        return std::nullopt;
    return std::move(*bytes);
}

// Calls visit with each tag that starts with `opening`, up to and including its ">".
template <class Visit>
void scan_tags(std::string_view text, std::string_view opening, Visit visit) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t begin = text.find(opening, from);
        if (begin == std::string_view::npos)
            return;
        // The search resumes after this '>', so tags never overlap; an opening with no '>' after
        // it ends the scan.
        const std::size_t end = text.find('>', begin);
        if (end == std::string_view::npos)
            return;
        visit(text.substr(begin, end - begin + 1));
        from = end + 1;
    }
}

// The chapter list from the package's manifest and spine; empty when the spine names none.
std::expected<std::vector<std::string>, std::string> spine_chapters(std::string_view package,
                                                                    std::string_view folder) {
    // id -> path; the first item with an id counts.
    std::unordered_map<std::string, std::string> manifest;
    // The "<item" prefix also matches "<itemref" tags, which are kept only if they carry both an
    // id and an HTML href.
    scan_tags(package, "<item", [&](std::string_view tag) {
        auto id = xml_attribute_value(tag, "id");
        auto href = xml_attribute_value(tag, "href");
        if (!id || !href || !is_html_entry(*href))
            return;
        // Anything from '#' on is dropped and backslashes become slashes; with the package at
        // OEBPS/content.opf, href Text/c1.xhtml becomes OEBPS/Text/c1.xhtml.
        std::string path = href->substr(0, href->find('#'));
        std::replace(path.begin(), path.end(), '\\', '/');
        if (!folder.empty())
            path = std::string(folder) + "/" + path;
        manifest.try_emplace(std::move(*id), std::move(path));
    });

    std::vector<std::string> chapters;
    std::unordered_set<std::string> seen;
    scan_tags(package, "<itemref", [&](std::string_view tag) {
        const auto idref = xml_attribute_value(tag, "idref");
        if (!idref)
            return;
        const auto item = manifest.find(*idref);
        // Spine entries whose idref has no HTML manifest item are skipped, and a path named twice
        // is listed once, at its first place in the spine.
        if (item == manifest.end() || !seen.insert(item->second).second)
            return;
        chapters.push_back(item->second);
    });
    // The count is checked after the whole spine is collected: more than 4,096 distinct chapters
    // is an error, not a truncation.
    if (chapters.size() > kEpubChapterCount)
        return std::unexpected(too_many_chapters_message());
    return chapters;
}

// Every HTML entry that opens, by name, when the package gives no chapters.
std::expected<std::vector<std::string>, std::string> fallback_chapters(
    const zip::Archive& archive) {
    std::vector<std::string> names;
    // Chapters are read by name, which finds the first entry of a name: a name that the
    // archive holds twice is listed once, so that entry is not read twice.
    std::unordered_set<std::string> seen;
    const std::uint64_t count = archive.size();
    // The loop stops as soon as one name more than the limit has been gathered, which is enough
    // for the check below to fail without walking the rest of the archive.
    for (std::uint64_t index = 0; index < count && names.size() <= kEpubChapterCount; ++index) {
        auto name = archive.name(index);
        // The opened entry is discarded; the call only tests that the entry can be opened, so each
        // listed name can later be read.
        if (!name || !is_html_entry(*name) || seen.contains(*name) || !archive.open(index))
            continue;
        seen.insert(*name);
        names.push_back(std::move(*name));
    }
    // The sort is stable, so names that compare equal keep their archive order.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return compare_names_ignore_case(a, b);
    });
    if (names.empty())
        return std::unexpected("No readable XHTML/HTML files found in EPUB");
    if (names.size() > kEpubChapterCount)
        return std::unexpected(too_many_chapters_message());
    return names;
}

// The chapters that the package file's spine names; empty when any step of finding them fails
// silently, which sends the reader to the fallback list.
std::expected<std::vector<std::string>, std::string> locate_chapters_from_package(
    const zip::Archive& archive) {
    // A missing container, a missing full-path or an unreadable package each return an empty list,
    // not an error. Only spine_chapters' error for too many chapters is passed on.
    const auto container = read_package_entry(archive, "META-INF/container.xml");
    if (!container)
        return {};
    // The first full-path anywhere in the container is taken.
    const auto package_path = xml_attribute_value(*container, "full-path");
    if (!package_path)
        return {};
    const auto package = read_package_entry(archive, *package_path);
    if (!package)
        return {};
    // "OEBPS/content.opf" gives folder "OEBPS"; "content.opf" gives an empty folder, so manifest
    // hrefs stay as written.
    const std::size_t slash = package_path->rfind('/');
    const std::string_view folder = slash == std::string::npos
                                        ? std::string_view()
                                        : std::string_view(*package_path).substr(0, slash);
    return spine_chapters(*package, folder);
}

}  // namespace

std::expected<std::string, std::string> read_epub_entry(zip::Entry& entry, std::size_t limit,
                                                        std::string_view name) {
    // The declared size refuses an entry before reading. Reading limit + 1 bytes then catches data
    // longer than declared: at limit 2,097,152 a 2,097,153-byte result fails, while exactly
    // 2,097,152 passes.
    if (entry.declared_size() > limit)
        return std::unexpected(exceeds_message(name, limit));
    auto bytes = entry.read_up_to(limit + 1);
    if (!bytes)
        return std::unexpected("Failed to read EPUB entry " + std::string(name) + ": " +
                               bytes.error().text);
    if (bytes->size() > limit)
        return std::unexpected(exceeds_message(name, limit));
    return std::move(*bytes);
}

std::string epub_archive_error_text(const zip::Error& error) {
    // The kinds that have a fixed wording get it; every other kind quotes the archive's own text.
    switch (error.kind) {
        case zip::Error::Kind::not_zip:
            return "invalid Zip archive: Could not find EOCD";
        case zip::Error::Kind::multi_disk:
            return "unsupported Zip archive: Support for multi-disk files is not implemented";
        case zip::Error::Kind::oversized_directory:
            return "unsupported Zip archive: Oversized central directory";
        case zip::Error::Kind::io:
            return "i/o error: " + base::os_error_text(error.os_error);
        default:
            return "invalid Zip archive: " + error.text;
    }
}

// The quote must follow '=' directly: full-path='a.opf' gives a.opf, but full-path = "a.opf" gives
// none. The value's closing quote is the next one of the same kind.
std::optional<std::string> xml_attribute_value(std::string_view text, std::string_view name) {
    const std::string needle = std::string(name) + "=";
    const std::size_t found = text.find(needle);
    if (found == std::string_view::npos)
        return std::nullopt;
    const std::size_t quote_at = found + needle.size();
    if (quote_at >= text.size() || (text[quote_at] != '"' && text[quote_at] != '\''))
        return std::nullopt;
    const std::size_t close = text.find(text[quote_at], quote_at + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return std::string(text.substr(quote_at + 1, close - quote_at - 1));
}

bool is_html_entry(std::string_view name) {
    // The name is lowered first, so "Ch1.XHTML" counts as HTML.
    const std::string lowered = unicode_lower(name);
    const std::string_view view(lowered);
    return view.ends_with(".xhtml") || view.ends_with(".html") || view.ends_with(".htm");
}

std::expected<TextSegment, std::string> read_epub_archive(
    const zip::Archive& archive, const std::optional<std::string>& encoding) {
    // An empty list means the package gave no chapters. The fallback then either lists every
    // openable HTML entry or fails.
    std::vector<std::string> chapters = TRY(locate_chapters_from_package(archive));
    if (chapters.empty())
        chapters = TRY(fallback_chapters(archive));

    const std::optional<std::string> requested = requested_encoding(encoding);
    TextSegment book;
    std::uint64_t content_total = 0;
    bool first = true;
    std::string content;
    for (const std::string& chapter : chapters) {
        // Chapters that cannot be found or opened are skipped silently, while a chapter over the
        // size limit fails the whole book.
        const auto index = archive.find(chapter);
        if (!index)
            continue;
        auto entry = archive.open(*index);
        if (!entry)
            continue;
        std::string bytes = TRY(read_epub_entry(*entry, kEpubChapterLimit, chapter));
        // The total counts raw entry bytes before decoding and is checked after each chapter, so
        // reading stops at the first chapter that takes the sum past 67,108,864.
        content_total += bytes.size();
        if (content_total > kEpubContentLimit)
            return std::unexpected("EPUB readable content exceeds " +
                                   std::to_string(kEpubContentLimit / kMiB) + " MiB");
        DecodedText decoded = decode_text_bytes(std::move(bytes), requested);
        // The encodings come from the first chapter read, even if its text turns out empty; a
        // requested encoding overrides the decoded one.
        if (first) {
            book.encoding = requested ? *requested : decoded.encoding;
            book.detected_encoding = decoded.detected_encoding;
            first = false;
        }
        book.had_errors = book.had_errors || decoded.had_errors;
        const std::string text = epub_chapter_text(decoded.text);
        if (text.empty())
            continue;
        // Chapters with no text were skipped above, so chapters are always separated by exactly
        // one blank line.
        if (!content.empty())
            content += "\n\n";
        content += text;
    }
    if (content.empty())
        return std::unexpected("No readable text found in EPUB");

    book.content = std::move(content);
    book.offset = book.previous_offset = 0;
    // The offsets and sizes use the raw byte total, not the length of the content text, and
    // describe the book as segment 1 of 1 with nothing after it.
    book.next_offset = book.total_bytes = book.segment_bytes = content_total;
    book.segment_index = book.total_segments = 1;
    book.is_large = false;
    book.eof = true;
    return book;
}

std::expected<TextSegment, std::string> read_epub_document(
    const std::string& path, const std::optional<std::string>& encoding) {
    auto file = base::open_for_reading(path);
    if (!file)
        return std::unexpected("Failed to open " + path + ": " + file.error().message());
    // The descriptor is released from its guard and handed to the archive.
    auto archive = zip::Archive::open_descriptor(file->release(), kEpubZipOptions);
    if (!archive)
        return std::unexpected("Failed to read EPUB archive " + path + ": " +
                               epub_archive_error_text(archive.error()));
    return read_epub_archive(*archive, encoding);
}

}  // namespace lyrnox::documents
