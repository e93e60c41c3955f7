/*
 * Tests the documents-layer Office preview: read_office_document, its dispatcher command, and
 * cap_office_html. A fixture gives each test its own temporary folder and removes it afterwards.
 * Its helpers copy files from the data folder under new names, or make sparse files of a chosen
 * size. The tests check which format is reported, the exact error texts, the input size limit
 * taken from file metadata, and how HTML longer than the cap is cut on a UTF-8 character boundary
 * with a notice appended.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/dispatcher.hpp"
#include "documents/office_preview.hpp"

namespace lyrnox::documents {
namespace {

namespace fs = std::filesystem;

class OfficePreviewTest : public ::testing::Test {
  protected:
    // The folder name holds both the process id and the test name, so tests run in separate
    // processes and different tests in one run never share a folder.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("lyrnox-office-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // This runs even when a test fails, so copied and sparse files do not build up in the
    // temporary directory.
    void TearDown() override { fs::remove_all(dir_); }

    std::string data(const std::string& name) {
        return std::string(LYRNOX_OFFICE_DATA) + "/" + name;
    }
    // With default options copy_file throws if the target already exists, so each name may be used
    // only once per test.
    std::string copy_as(const std::string& source, const std::string& name) {
        fs::copy_file(data(source), dir_ / name);
        return (dir_ / name).string();
    }
    // ftruncate sets the length without writing any data, so a file just over the input limit
    // costs almost no disk space. EXPECT is used here rather than ASSERT because gtest's ASSERT
    // macros can only be used in functions returning void.
    std::string sparse(const std::string& name, std::uint64_t size) {
        std::string path = (dir_ / name).string();
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
        return path;
    }

    fs::path dir_;
};

// The arguments travel as JSON text. The expected answer puts content, format and truncated in
// that order, with the HTML newlines escaped as \n.
TEST_F(OfficePreviewTest, AnswersThroughTheDispatcherAsJson) {
    app::Dispatcher dispatcher;
    app::register_office_commands(dispatcher);
    nlohmann::json args = {{"path", data("styles.docx")}};
    std::string text = args.dump();
    app::InvokeAnswer answer = dispatcher.invoke(app::InvokeRequest{"read_office_document", text});
    ASSERT_TRUE(answer.ok()) << answer.text;
    EXPECT_TRUE(answer.json().starts_with("{\"content\":\"<h1>Document Title</h1>\\n<h1>Chapter"))
        << answer.json();
    EXPECT_TRUE(answer.json().ends_with("<p></p>\",\"format\":\"docx\",\"truncated\":false}"));
}

// DOCX bytes under a .doc name are still reported as "docx", and an upper-case .XLSX extension is
// accepted.
TEST_F(OfficePreviewTest, FormatFollowsTheFirstBytesAndTheExtensionIsCaseBlind) {
    auto as_doc = read_office_document(copy_as("writer.docx", "report.doc"));
    ASSERT_TRUE(as_doc) << as_doc.error();
    EXPECT_EQ(as_doc->format, "docx");
    auto upper = read_office_document(copy_as("workbook.xlsx", "BOOK.XLSX"));
    ASSERT_TRUE(upper) << upper.error();
    EXPECT_EQ(upper->format, "xlsx");
    EXPECT_FALSE(upper->truncated);
    auto deck = read_office_document(data("slides.pptx"));
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->format, "pptx");
}

// The exact messages are pinned here. A missing file fails at the metadata step with an OS-style
// error suffix. A .docm name is refused even though its bytes are a valid DOCX. A name without an
// extension reports "(none)". An empty .xlsx reaches the ZIP reader and fails there.
TEST_F(OfficePreviewTest, ErrorTexts) {
    std::string missing = (dir_ / "gone.docx").string();
    EXPECT_EQ(read_office_document(missing).error(),
              "Failed to read metadata " + missing + ": No such file or directory (os error 2)");
    std::string macro = copy_as("writer.docx", "macro.docm");
    EXPECT_EQ(read_office_document(macro).error(),
              "Failed to parse Office document " + macro + ": unsupported format: docm");
    std::string bare = copy_as("writer.docx", "README");
    EXPECT_EQ(read_office_document(bare).error(),
              "Failed to parse Office document " + bare + ": unsupported format: (none)");
    std::string empty = sparse("empty.xlsx", 0);
    EXPECT_EQ(read_office_document(empty).error(),
              "Failed to parse Office document " + empty + ": ZIP error: Not a zip archive");
}

// The sparse file holds only zero bytes, so getting the size message rather than a ZIP error shows
// that the limit is checked before the content is read. The limit is 134217728 bytes, and one byte
// over is refused.
TEST_F(OfficePreviewTest, InputLimitIsTestedOnTheMetadata) {
    std::string over = sparse("huge.docx", kOfficeInputLimit + 1);
    EXPECT_EQ(read_office_document(over).error(),
              "Office file is too large to preview (134217729 bytes; limit is 134217728 bytes)");
}

// Pads a real DOCX with a stored entry so that the file is exactly `size` bytes.
void write_padded_docx(const std::string& source, const std::string& path, std::uint64_t size) {
    // The loop adjusts the padding until the file size matches. Each attempt starts again from the
    // source, adds pad zero bytes as a stored entry, and measures the result. If a file came out
    // 500 bytes short, the next pad becomes 1500. The fixed ZIP headers stay the same from one try
    // to the next, so the second attempt normally hits the size. The ASSERTs inside only return
    // from this helper, which is why the caller checks the size again.
    std::uint64_t pad = 1000;
    for (int attempt = 0; attempt < 3; ++attempt) {
        fs::copy_file(source, path, fs::copy_options::overwrite_existing);
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), 0, &error);
        ASSERT_NE(archive, nullptr);
        std::string zeros(pad, '\0');
        // With freep set to 0, libzip does not take ownership of the buffer and reads it only when
        // zip_close writes the archive, so zeros must outlive that call.
        zip_source_t* padding = zip_source_buffer(archive, zeros.data(), zeros.size(), 0);
        zip_int64_t index = zip_file_add(archive, "padding.bin", padding, 0);
        ASSERT_GE(index, 0);
        // The entry is stored uncompressed so that the file grows by the full pad. Compressing
        // zeros would shrink the entry to almost nothing.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        ASSERT_EQ(zip_close(archive), 0);
        std::uint64_t got = fs::file_size(path);
        if (got == size)
            return;
        pad = pad + size - got;
    }
    FAIL() << "could not pad the document to " << size << " bytes";
}

// A file of exactly the limit is accepted and converted, so the rejection happens only when the
// size is above the limit.
TEST_F(OfficePreviewTest, FileOfExactlyTheLimitIsConverted) {
    std::string path = (dir_ / "exact.docx").string();
    write_padded_docx(data("styles.docx"), path, kOfficeInputLimit);
    ASSERT_EQ(fs::file_size(path), kOfficeInputLimit);
    auto preview = read_office_document(path);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_TRUE(preview->content.starts_with("<h1>Document Title</h1>"));
}

// Content of exactly kOfficeHtmlCap bytes is left whole and not marked truncated. One byte more is
// cut at the cap, and the 111-byte notice is appended.
TEST(OfficeHtmlCap, CutAtTheCapOnACharacterBoundaryWithTheNotice) {
    EXPECT_EQ(kOfficeTruncationNotice.size(), 111u);
    std::string exact(kOfficeHtmlCap, 'a');
    OfficePreview whole = cap_office_html(exact, "docx");
    EXPECT_FALSE(whole.truncated);
    EXPECT_EQ(whole.content.size(), kOfficeHtmlCap);
    EXPECT_EQ(whole.format, "docx");

    OfficePreview over = cap_office_html(exact + "b", "xlsx");
    EXPECT_TRUE(over.truncated);
    EXPECT_EQ(over.content, exact + std::string(kOfficeTruncationNotice));

    // A character of n bytes starting k bytes before the mark is cut off whole.
    struct Case {
        std::string character;
        std::size_t before_mark;
    };
    // Each case puts a multi-byte character across the cap. For example, a 3-byte euro sign
    // starting 2 bytes before the mark would occupy bytes cap-2 to cap. The cut moves back to its
    // first byte, so none of it is kept.
    const Case cases[] = {{"\xC3\xA9", 1},
                          {"\xE2\x82\xAC", 1},
                          {"\xE2\x82\xAC", 2},
                          {"\xF0\x9F\x98\x80", 1},
                          {"\xF0\x9F\x98\x80", 3}};
    for (const Case& c : cases) {
        std::string html(kOfficeHtmlCap - c.before_mark, 'a');
        html += c.character;
        html += "tail";
        OfficePreview cut = cap_office_html(html, "pptx");
        EXPECT_TRUE(cut.truncated);
        EXPECT_EQ(cut.content, std::string(kOfficeHtmlCap - c.before_mark, 'a') +
                                   std::string(kOfficeTruncationNotice));
    }
}

}  // namespace
}  // namespace lyrnox::documents
