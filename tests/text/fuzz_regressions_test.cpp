// Replays the fuzzers' seeds and every input they once broke on (fuzz/text/): each must give
// an answer, whatever it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "documents/epub_reader.hpp"
#include "documents/text_decoding.hpp"
#include "documents/text_document.hpp"
#include "test_support.hpp"

namespace lyrnox::documents {
namespace {

// Sizes the string from the file size and fills it with one binary read.
std::string contents(const std::filesystem::path& file) {
    std::string bytes(std::filesystem::file_size(file), '\0');
    std::ifstream(file, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The kind, a corpus directory name or a finding's name prefix, picks the entry point; a kind that
// matches none replays nothing, and nothing is checked beyond the expectations below, so passing
// mostly means giving an answer.
void replay(const std::string& kind, const std::string& bytes) {
    const auto data = testing::bytes_of(bytes);
    if (kind == "detect") {
        // The empty input returns first because subspan(1) needs at least one byte; the first byte
        // itself is never handed on.
        if (data.empty())
            return;
        const auto rest = data.subspan(1);
        const auto decoded = decode_text_bytes(rest, std::nullopt);
        // Decoding with no request must report the same encoding as detection alone on the same
        // bytes.
        EXPECT_EQ(decoded.detected_encoding, detect_encoding(rest));
    } else if (kind == "epub") {
        // Only data that opens as a zip is read, and the book that comes back is discarded.
        if (auto archive = zip::Archive::open_memory(data, kEpubZipOptions))
            (void)read_epub_archive(*archive, std::nullopt);
    } else if (kind == "segment") {
        testing::TempDir dir;
        const std::string path = dir.write("part.txt", bytes);
        for (const char* label : {"utf-8", "gbk", "big5", "utf-16le"}) {
            // Offsets cover the start, positions inside a multi-byte character, and 65,537, which
            // lies past the end of small inputs.
            for (const std::uint64_t offset : {0ul, 1ul, 3ul, 65'537ul}) {
                const auto part = read_text_segment(path, offset, 0, std::string(label));
                ASSERT_TRUE(part) << part.error();
                EXPECT_LE(part->next_offset, part->total_bytes);
            }
        }
    }
}

TEST(FuzzRegressions, SeedsAndFindingsReplay) {
    const std::filesystem::path root = LYRNOX_TEXT_FUZZ_DIR;
    std::size_t replayed = 0;
    for (const char* kind : {"detect", "epub", "segment"}) {
        const auto corpus = root / "corpus" / kind;
        if (std::filesystem::is_directory(corpus)) {
            for (const auto& file : std::filesystem::directory_iterator(corpus)) {
                replay(kind, contents(file.path()));
                ++replayed;
            }
        }
    }
    const auto findings = root / "regressions";
    if (std::filesystem::is_directory(findings)) {
        for (const auto& file : std::filesystem::directory_iterator(findings)) {
            const std::string name = file.path().filename().string();
            // The kind is the name up to its first '-'; with no '-', find gives npos and the whole
            // name is taken.
            const std::string kind = name.substr(0, name.find('-'));
            SCOPED_TRACE(name);
            replay(kind, contents(file.path()));
            ++replayed;
        }
    }
    // Fails when no directory held a file, so a wrong data path cannot pass unnoticed.
    EXPECT_GT(replayed, 0u);
}

}  // namespace
}  // namespace lyrnox::documents
