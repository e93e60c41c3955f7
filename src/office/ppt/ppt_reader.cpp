/*
 * Extracts slide texts from a binary PowerPoint compound file, one section per slide. read() picks
 * the storage holding the document stream and takes the newest edit offset from "Current User".
 * Reader then follows the chain of UserEditAtoms, or scans all top-level records when that chain
 * fails, to map persist ids to stream offsets. That map locates the Document container, whose
 * slide list gives each slide's persist id and any texts kept there; each slide's drawing is
 * walked for text boxes, and add_blocks turns the UTF-16 texts into paragraphs and headings. Each
 * header read charges a shared budget that bounds the work on corrupt input.
 */
#include "office/ppt/ppt_reader.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "office/cfb/compound_file.hpp"
#include "office/cfb/text.hpp"

namespace lyrnox::office::ppt {
namespace {

constexpr std::uint16_t kDocument = 0x03E8;
constexpr std::uint16_t kSlide = 0x03EE;
constexpr std::uint16_t kSlidePersistAtom = 0x03F3;
constexpr std::uint16_t kPlaceholderAtom = 0x0BC3;
constexpr std::uint16_t kTextHeaderAtom = 0x0F9F;
constexpr std::uint16_t kOutlineTextRefAtom = 0x0F9E;
constexpr std::uint16_t kTextCharsAtom = 0x0FA0;
constexpr std::uint16_t kTextBytesAtom = 0x0FA8;
constexpr std::uint16_t kSlideListWithText = 0x0FF0;
constexpr std::uint16_t kUserEditAtom = 0x0FF5;
constexpr std::uint16_t kCurrentUserAtom = 0x0FF6;
constexpr std::uint16_t kPersistDirectoryAtom = 0x1772;
constexpr std::uint16_t kCryptSession = 0x2F14;
constexpr std::uint16_t kSpContainer = 0xF004;
constexpr std::uint16_t kClientTextbox = 0xF00D;

constexpr std::uint32_t kHeaderToken = 0xE391C05F;
constexpr std::uint32_t kEncryptedHeaderToken = 0xF3D1C4DF;
// Deepest container nesting walked in a drawing; kMaxEdits bounds how many edits are followed.
constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxEdits = 4096;

constexpr std::string_view kDocumentStream = "PowerPoint Document";
constexpr std::string_view kCurrentUserStream = "Current User";
constexpr std::string_view kDualStorage = "PP97_DUALSTORAGE";

// A decoded 8-byte record header: version in the low 4 bits of the first 16-bit word, instance in
// its upper 12, then the type and a 32-bit body length.
struct Header {
    std::uint16_t version;
    std::uint16_t instance;
    std::uint16_t type;
    std::size_t body;  // offset of the record's body
    std::size_t size;  // length of the body
    // Only records with version 0xF hold child records.
    bool container() const { return version == 0xF; }
    std::size_t end() const { return body + size; }
};

struct TextItem {
    std::u16string text;
    bool title = false;
};

// One text of the slide list: the TextHeaderAtom's type and its characters.
struct ListText {
    // Text read before any TextHeaderAtom keeps type 4, which title_text_type does not treat as a
    // title.
    std::uint32_t type = 4;
    std::u16string text;
};

// A slide of the slide list: its persist id and the texts that follow its SlidePersistAtom up to
// the next one.
struct SlideEntry {
    std::uint32_t persist_id = 0;
    std::vector<ListText> texts;
};

bool title_text_type(std::uint32_t t) {
    return t == 0 || t == 6;
}

bool title_placeholder(std::uint8_t p) {
    // Title, centred title and vertical title (and their master forms).
    return p == 0x0D || p == 0x0F || p == 0x11 || p == 0x01 || p == 0x03;
}

// A TextCharsAtom is read as little-endian 16-bit units, dropping an odd last byte, so a 5-byte
// body gives 2 units; any other atom is read as 8-bit characters. The header must already have
// been checked against s.
std::u16string atom_text(Bytes s, const Header& h) {
    std::u16string out;
    const Bytes b = s.subspan(h.body, h.size);
    if (h.type == kTextCharsAtom) {
        out.reserve(b.size() / 2);
        for (std::size_t i = 0; i + 2 <= b.size(); i += 2) {
            out.push_back(static_cast<char16_t>(le16(b, i)));
        }
    } else {
        // Each byte is the low byte of a UTF-16 code unit.
        out.reserve(b.size());
        for (std::uint8_t c : b) {
            out.push_back(c);
        }
    }
    return out;
}

class Reader {
  public:
    // The budget starts at four times the stream size plus 65536 bytes, so a 1000-byte stream
    // allows 69,536 bytes of headers and atom bodies.
    explicit Reader(Bytes stream) : s_(stream), budget_(4 * stream.size() + 65536) {}

    // The record header at `at`, which must lie within [at, limit).
    std::expected<Header, std::string> header(std::size_t at, std::size_t limit) {
        // The header must fit before limit, and limit itself must lie within the stream.
        if (at > limit || limit - at < 8 || limit > s_.size()) {
            return std::unexpected(
                fmt("invalid record: a record header at offset {} is cut short", at));
        }
        const std::uint16_t vi = le16(s_, at);
        Header h{static_cast<std::uint16_t>(vi & 0xF), static_cast<std::uint16_t>(vi >> 4),
                 le16(s_, at + 2), at + 8, le32(s_, at + 4)};
        // A body running past its container's end, or the stream's end, fails rather than being
        // clipped.
        if (h.size > limit - h.body) {
            return std::unexpected(
                fmt("invalid record: record {} at offset {} claims {} bytes, beyond its container",
                    hex(h.type, 4), at, h.size));
        }
        // Containers cost only their header because their children are charged when visited;
        // offsets that make records overlap or repeat use up the budget and end the read with an
        // error instead of looping.
        const std::size_t cost = 8 + (h.container() ? 0 : h.size);
        if (cost > budget_) {
            return std::unexpected(
                "corrupted data: the records overlap so much that reading them would not end");
        }
        budget_ -= cost;
        return h;
    }

    // Calls f(header) for each record directly inside [begin, end).
    template <class F>
    std::expected<void, std::string> each(std::size_t begin, std::size_t end, F&& f) {
        // Steps from each record to the one after its body; every record spans at least its 8-byte
        // header, so the walk always advances, and trailing bytes too short for a header fail it.
        // The first error returned by f stops the walk.
        std::size_t at = begin;
        while (at < end) {
            auto h = TRY(header(at, end));
            if (auto r = f(h); !r) {
                return r;
            }
            at = h.end();
        }
        return {};
    }

    // The persist directory of the newest edit, following the UserEditAtom chain from
    // `edit_offset`; also gives the Document container's persist id.
    std::expected<void, std::string> persist_chain(std::size_t edit_offset) {
        std::set<std::size_t> seen;
        bool newest = true;
        std::size_t at = edit_offset;
        while (true) {
            // Revisiting an offset, or following more than kMaxEdits edits, ends the chain as
            // corrupt.
            if (!seen.insert(at).second || seen.size() > kMaxEdits) {
                return std::unexpected(
                    fmt("corrupted data: the chain of edits loops at offset {}", at));
            }
            auto h = TRY(header(at, s_.size()));
            // At least 28 body bytes are required so that the offsets read below lie inside the
            // atom.
            if (h.type != kUserEditAtom || h.size < 28) {
                return std::unexpected(fmt("invalid record: no UserEditAtom at offset {}", at));
            }
            const std::uint32_t last_edit = le32(s_, h.body + 8);
            const std::uint32_t directory = le32(s_, h.body + 12);
            // Only the newest edit names the Document container and the encryption state.
            if (newest) {
                document_persist_id_ = le32(s_, h.body + 16);
                if (h.size >= 32 && le32(s_, h.body + 28) != 0) {
                    // encryptSessionPersistIdRef is only written for encrypted documents.
                    encrypted_ = true;
                }
                newest = false;
            }
            // Directories are read newest first; since emplace keeps the first entry for an id,
            // older edits only add ids not yet mapped.
            if (auto r = read_directory(directory); !r) {
                return r;
            }
            // A previous-edit offset of 0 ends the chain.
            if (last_edit == 0) {
                return {};
            }
            at = last_edit;
        }
    }

    std::expected<void, std::string> read_directory(std::size_t at) {
        auto h = TRY(header(at, s_.size()));
        if (h.type != kPersistDirectoryAtom) {
            return std::unexpected(fmt("invalid record: no PersistDirectoryAtom at offset {}", at));
        }
        // Each entry is a 32-bit word holding the first persist id in its low 20 bits and a count
        // in its high 12, followed by that many 32-bit offsets: 0x00300001 maps ids 1, 2 and 3 to
        // the next three words. A count that runs past the atom stops at its end.
        std::size_t p = h.body;
        while (p + 4 <= h.end()) {
            const std::uint32_t entry = le32(s_, p);
            const std::uint32_t first = entry & 0xFFFFF;
            const std::uint32_t count = entry >> 20;
            p += 4;
            for (std::uint32_t i = 0; i < count && p + 4 <= h.end(); ++i, p += 4) {
                // Newer edits come first and win.
                persist_.emplace(first + i, le32(s_, p));
            }
        }
        return {};
    }

    // Reads the slide list (instance 0) of the Document container at `at`.
    std::expected<void, std::string> read_document(std::size_t at) {
        auto doc = TRY(header(at, s_.size()));
        if (doc.type != kDocument) {
            return std::unexpected(fmt("invalid record: no Document container at offset {}", at));
        }
        return each(doc.body, doc.end(), [&](const Header& h) -> std::expected<void, std::string> {
            // Only the slide list with instance 0 is read; other records of the Document container
            // are passed over.
            if (h.type != kSlideListWithText || h.instance != 0 || !h.container()) {
                return {};
            }
            // If several such lists appear, the last one replaces the earlier.
            slides_.clear();
            return each(h.body, h.end(), [&](const Header& a) -> std::expected<void, std::string> {
                if (a.type == kSlidePersistAtom) {
                    slides_.push_back({le32(s_, a.body), {}});
                } else if (slides_.empty()) {
                    return {};
                } else if (a.type == kTextHeaderAtom) {
                    slides_.back().texts.push_back({le32(s_, a.body), {}});
                } else if (a.type == kTextCharsAtom || a.type == kTextBytesAtom) {
                    // Characters with no TextHeaderAtom before them start a text of the default
                    // type.
                    if (slides_.back().texts.empty()) {
                        slides_.back().texts.emplace_back();
                    }
                    // Consecutive character atoms are joined into the last text.
                    slides_.back().texts.back().text += atom_text(s_, a);
                }
                return {};
            });
        });
    }

    // The texts of a slide's drawing, in shape order; outline references resolve into `list`.
    std::expected<void, std::string> drawing_texts(std::size_t begin, std::size_t end, int depth,
                                                   const std::vector<ListText>& list,
                                                   std::vector<TextItem>& out, bool& referenced) {
        return each(begin, end, [&](const Header& h) -> std::expected<void, std::string> {
            // Atoms are ignored, and containers at kMaxDepth or deeper are skipped silently rather
            // than failing.
            if (!h.container() || depth >= kMaxDepth) {
                return {};
            }
            if (h.type == kSpContainer) {
                return shape_texts(h, depth, list, out, referenced);
            }
            // Any other container is searched one level deeper for shapes.
            return drawing_texts(h.body, h.end(), depth + 1, list, out, referenced);
        });
    }

    std::expected<void, std::string> shape_texts(const Header& shape, int depth,
                                                 const std::vector<ListText>& list,
                                                 std::vector<TextItem>& out, bool& referenced) {
        // The placeholder kind (in the client data) and the text box, in either order.
        bool title = false;
        // Items are held back until the whole shape is walked, so a placeholder atom that comes
        // after the text box still marks them as titles.
        std::vector<TextItem> items;
        // visit is a generic lambda that passes itself in order to recurse; it walks the shape's
        // nested containers but does not enter nested SpContainers.
        auto visit = [&](auto&& self, std::size_t b, std::size_t e,
                         int d) -> std::expected<void, std::string> {
            return each(b, e, [&](const Header& h) -> std::expected<void, std::string> {
                if (h.type == kPlaceholderAtom && h.size >= 8) {
                    title = title || title_placeholder(le8(s_, h.body + 4));
                } else if (h.type == kClientTextbox && h.container()) {
                    // Each text box starts with type 4 until a TextHeaderAtom sets the type for
                    // the atoms that follow it.
                    std::uint32_t type = 4;
                    return each(
                        h.body, h.end(), [&](const Header& a) -> std::expected<void, std::string> {
                            if (a.type == kTextHeaderAtom) {
                                type = le32(s_, a.body);
                            } else if (a.type == kTextCharsAtom || a.type == kTextBytesAtom) {
                                items.push_back({atom_text(s_, a), title_text_type(type)});
                            } else if (a.type == kOutlineTextRefAtom) {
                                // Set even when the index is out of range, which still keeps
                                // slide_texts from prepending the whole slide list.
                                referenced = true;
                                const std::uint32_t index = le32(s_, a.body);
                                if (index < list.size()) {
                                    items.push_back(
                                        {list[index].text, title_text_type(list[index].type)});
                                }
                            }
                            return {};
                        });
                } else if (h.container() && h.type != kSpContainer && d < kMaxDepth) {
                    return self(self, h.body, h.end(), d + 1);
                }
                return {};
            });
        };
        if (auto r = visit(visit, shape.body, shape.end(), depth + 1); !r) {
            return r;
        }
        for (TextItem& item : items) {
            item.title = item.title || title;
            out.push_back(std::move(item));
        }
        return {};
    }

    // list is this slide's slide-list texts, used to resolve outline references or, when no text
    // box refers to them, placed in front of the drawing's texts.
    std::expected<std::vector<TextItem>, std::string> slide_texts(
        std::size_t at, const std::vector<ListText>& list) {
        auto h = TRY(header(at, s_.size()));
        if (h.type != kSlide || !h.container()) {
            return std::unexpected(fmt("invalid record: no Slide container at offset {}", at));
        }
        std::vector<TextItem> items;
        bool referenced = false;
        TRY(drawing_texts(h.body, h.end(), 0, list, items, referenced));
        if (!referenced && !list.empty()) {
            // Placeholder texts kept only in the slide list come first.
            std::vector<TextItem> all;
            for (const ListText& t : list) {
                all.push_back({t.text, title_text_type(t.type)});
            }
            all.insert(all.end(), items.begin(), items.end());
            return all;
        }
        return items;
    }

    std::expected<Document, std::string> read(std::optional<std::size_t> current_edit) {
        bool found = false;
        if (current_edit) {
            // Any failure along the chain, not only a missing Current User, falls back to the
            // scan.
            found = persist_chain(*current_edit).has_value();
        }
        if (!found) {
            // Scan the top-level records for the persist directories and the last edit.
            persist_.clear();
            std::vector<std::size_t> directories;
            std::optional<std::size_t> last_edit;
            // Here the whole stream must parse as a sequence of records; a malformed top-level
            // record fails the read.
            TRY(each(0, s_.size(), [&](const Header& h) -> std::expected<void, std::string> {
                if (h.type == kPersistDirectoryAtom) {
                    // h.body - 8 is the record's own offset, which read_directory expects.
                    directories.push_back(h.body - 8);
                } else if (h.type == kUserEditAtom && h.size >= 28) {
                    last_edit = h.body - 8;
                } else if (h.type == kCryptSession) {
                    encrypted_ = true;
                }
                return {};
            }));
            // Directories are applied from the last in the stream to the first; with emplace
            // keeping the first mapping, later directories win.
            for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
                TRY(read_directory(*it));
            }
            if (last_edit) {
                // The last UserEditAtom in stream order names the Document container: its body
                // starts 8 bytes past the record, and the id lies 16 bytes into the body.
                document_persist_id_ = le32(s_, *last_edit + 8 + 16);
            }
        }
        if (encrypted_) {
            return std::unexpected(
                "corrupted data: the presentation is encrypted, which is not supported");
        }
        auto doc_at = persist_.find(document_persist_id_);
        if (doc_at == persist_.end()) {
            return std::unexpected(
                fmt("corrupted data: the persist directory does not locate the document (persist "
                    "id {})",
                    document_persist_id_));
        }
        TRY(read_document(doc_at->second));
        Document doc;
        // An offset already read for one slide is not read again; a repeated slide falls back to
        // its slide-list texts.
        std::set<std::uint32_t> seen_offsets;
        for (const SlideEntry& slide : slides_) {
            Section section;
            // Slides are titled by position, from "Slide 1" onward.
            section.title = "Slide " + std::to_string(doc.sections.size() + 1);
            auto at = persist_.find(slide.persist_id);
            std::vector<TextItem> items;
            if (at != persist_.end() && seen_offsets.insert(at->second).second) {
                auto texts = TRY(slide_texts(at->second, slide.texts));
                items = std::move(texts);
            } else {
                for (const ListText& t : slide.texts) {
                    items.push_back({t.text, title_text_type(t.type)});
                }
            }
            for (const TextItem& item : items) {
                add_blocks(item, section.blocks);
            }
            doc.sections.push_back(std::move(section));
        }
        return doc;
    }

  private:
    // Splits a text into paragraphs at CR (0x0D) and into line breaks at vertical tab (0x0B),
    // drops every other control character except tab, and joins surrogate pairs into code points.
    // A paragraph made only of spaces, tabs and breaks is dropped, and title items become level-3
    // headings. For "Hi\rThere\vyou" it yields the paragraph "Hi", then "There", a break and
    // "you".
    static void add_blocks(const TextItem& item, std::vector<Block>& blocks) {
        // Paragraphs end at CR; a vertical tab is a line break inside one.
        std::vector<Inline> runs;
        std::string pending;
        // Flushes pending text into runs, emits the paragraph unless it is blank, and clears runs
        // for the next one; it runs at each CR and once at the end.
        auto end_paragraph = [&] {
            if (!pending.empty()) {
                append_text(runs, pending, {});
                pending.clear();
            }
            const bool empty = std::all_of(runs.begin(), runs.end(), [](const Inline& r) {
                return r.kind == Inline::Kind::LineBreak ||
                       r.text.find_first_not_of(" \t") == std::string::npos;
            });
            if (!empty) {
                blocks.push_back(item.title ? Block::heading(3, std::move(runs))
                                            : Block::paragraph(std::move(runs)));
            }
            runs.clear();
        };
        const std::u16string& t = item.text;
        for (std::size_t i = 0; i < t.size(); ++i) {
            std::uint32_t c = t[i];
            if (c == 0x0D) {
                end_paragraph();
                continue;
            }
            if (c == 0x0B) {
                // Pending text is flushed first so that the break lands after it.
                if (!pending.empty()) {
                    append_text(runs, pending, {});
                    pending.clear();
                }
                runs.push_back(Inline::line_break());
                continue;
            }
            if (c < 0x20 && c != 0x09) {
                continue;
            }
            // A high surrogate followed by a low one is combined: 0xD83D, 0xDE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600; an unpaired surrogate is passed to append_utf8 as it
            // is.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 &&
                t[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00U);
                ++i;
            }
            base::append_utf8(pending, c);
        }
        end_paragraph();
    }

    Bytes s_;
    std::size_t budget_;
    // Persist id to stream offset; the first mapping stored for an id is kept.
    std::map<std::uint32_t, std::uint32_t> persist_;
    std::uint32_t document_persist_id_ = 0;
    bool encrypted_ = false;
    std::vector<SlideEntry> slides_;
};

}  // namespace

// Opens the compound file, picks the storage whose "PowerPoint Document" stream is read, and
// passes on the newest edit offset from "Current User" only when that stream carries the plain
// header token.
std::expected<Document, std::string> read(Bytes data) {
    auto file = cfb::CompoundFile::open(data);
    if (!file) {
        return std::unexpected(cfb::reader_error(file.error()));
    }
    // A deck saved for PowerPoint 95 and 97 at once keeps the 97 copy in a storage of its own.
    std::uint32_t storage = 0;
    if (auto dual = file->find(kDualStorage);
        dual && file->entries()[*dual].type == cfb::EntryType::storage &&
        file->has_stream(kDocumentStream, *dual)) {
        storage = *dual;
    }
    auto stream = TRY(cfb::required_stream(*file, kDocumentStream, storage));
    // "Current User" names the newest edit; without it (or when it names none in this stream)
    // the stream is scanned.
    std::optional<std::size_t> current_edit;
    // When the chosen storage has no Current User stream, the root storage's is used instead.
    if (!file->has_stream(kCurrentUserStream, storage))
        storage = 0;
    if (file->has_stream(kCurrentUserStream, storage)) {
        auto user = file->read_stream(kCurrentUserStream, storage);
        if (!user) {
            return std::unexpected(cfb::reader_error(user.error()));
        }
        const Bytes u(*user);
        // The record type at offset 2 must be CurrentUserAtom, and the stream at least 20 bytes
        // long, for the token at 12 and the edit offset at 16 to be used.
        if (le16(u, 2) == kCurrentUserAtom && u.size() >= 20) {
            const std::uint32_t token = le32(u, 12);
            if (token == kEncryptedHeaderToken) {
                return std::unexpected(
                    "corrupted data: the presentation is encrypted, which is not supported");
            }
            // Any other token leaves current_edit empty, so the stream is scanned.
            if (token == kHeaderToken) {
                current_edit = le32(u, 16);
            }
        }
    }
    Reader reader(stream);
    return reader.read(current_edit);
}

}  // namespace lyrnox::office::ppt
