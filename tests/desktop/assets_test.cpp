/*
 * Checks the UI files that are compressed into the program and the window icon. Each record entry
 * stores a path, a content type, the uncompressed size and the compressed bytes. decompress must
 * give back exactly the built file of the same path, and refuse streams whose length disagrees
 * with the recorded size. The tests also check that the page links the other two files and has no
 * inline style.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/assets.hpp"
#include "support/temp_dir.hpp"

namespace lyrnox::desktop {
namespace {

namespace fs = std::filesystem;
using lyrnox::testing::read_file;

TEST(Assets, RecordHoldsThePageItsSheetAndItsScriptAsBuilt) {
    const AssetRecord record = embedded_asset_record();
    ASSERT_EQ(record.files.size(), 3u);
    std::size_t styles = 0;
    std::size_t scripts = 0;
    for (const EmbeddedFile& file : record.files) {
        SCOPED_TRACE(std::string(file.path));
        // Record paths start with '/', so substr(1) turns "/index.html" into "index.html" below
        // the build output directory.
        const fs::path built = fs::path(LYRNOX_UI_DIST) / std::string(file.path).substr(1);
        ASSERT_TRUE(fs::exists(built));
        auto content = decompress(file);
        ASSERT_TRUE(content) << content.error();
        // The size field is the uncompressed length, checked both against decompress and against
        // the built file.
        EXPECT_EQ(content->size(), file.size);
        EXPECT_EQ(*content, read_file(built));
        // Each stored stream must be smaller than its content.
        EXPECT_LT(file.compressed.size(), file.size);
        if (file.path == "/index.html") {
            EXPECT_EQ(file.content_type, "text/html");
        } else if (file.path.starts_with("/assets/") && file.path.ends_with(".css")) {
            EXPECT_EQ(file.content_type, "text/css");
            ++styles;
        } else if (file.path.starts_with("/assets/") && file.path.ends_with(".js")) {
            EXPECT_EQ(file.content_type, "text/javascript");
            ++scripts;
        } else {
            ADD_FAILURE() << "unexpected file";
        }
    }
    EXPECT_EQ(styles, 1u);
    EXPECT_EQ(scripts, 1u);
    ASSERT_NE(record.find("/index.html"), nullptr);
    EXPECT_EQ(record.find("/missing.js"), nullptr);
    // The page is listed with an empty hash list, so the page adds no hashes of its own to the
    // policy.
    EXPECT_EQ(record.page_hashes,
              (std::vector<std::pair<std::string, std::vector<std::string>>>{{"/index.html", {}}}));
}

TEST(Assets, ThePageDeclaresItsLanguageTitleAndTheTwoFilesInCorsMode) {
    const AssetRecord record = embedded_asset_record();
    const std::string page = *decompress(*record.find("/index.html"));
    EXPECT_NE(page.find("<html lang=\"zh-CN\">"), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"UTF-8\""), std::string::npos);
    EXPECT_NE(page.find("<title>Lyrnox</title>"), std::string::npos);
    EXPECT_NE(page.find("<div id=\"app\"></div>"), std::string::npos);
    for (const EmbeddedFile& file : record.files) {
        if (file.path != "/index.html") {
            // Each other file must appear as its path followed by a closing quote, that is, as the
            // value of the page's src or href attribute.
            EXPECT_NE(page.find(std::string(file.path) + "\""), std::string::npos) << file.path;
        }
    }
    EXPECT_NE(page.find("<script type=\"module\" crossorigin src="), std::string::npos);
    EXPECT_NE(page.find("<link rel=\"stylesheet\" crossorigin href="), std::string::npos);
    EXPECT_EQ(page.find("<style"), std::string::npos);
}

// A stream cut in half fails, and so does a whole stream whose recorded size is one byte off in
// either direction.
TEST(Assets, DamagedOrMislabelledStreamsAreRefused) {
    const AssetRecord record = embedded_asset_record();
    const EmbeddedFile& page = *record.find("/index.html");
    EmbeddedFile shorter = page;
    shorter.compressed = page.compressed.subspan(0, page.compressed.size() / 2);
    EXPECT_FALSE(decompress(shorter));
    EmbeddedFile longer_than_recorded = page;
    longer_than_recorded.size = page.size - 1;
    EXPECT_FALSE(decompress(longer_than_recorded));
    EmbeddedFile shorter_than_recorded = page;
    shorter_than_recorded.size = page.size + 1;
    EXPECT_FALSE(decompress(shorter_than_recorded));
}

TEST(Assets, WindowIconIsThirtyTwoSquareRgba) {
    const auto icon = default_window_icon_rgba();
    // 32 x 32 pixels at 4 bytes each gives 4096 bytes.
    ASSERT_EQ(icon.size(), 32u * 32u * 4u);
    // The picture is not empty: some pixel is opaque.
    bool opaque = false;
    // Starting at 3 and stepping by 4 visits the alpha byte of each pixel.
    for (std::size_t i = 3; i < icon.size(); i += 4)
        opaque = opaque || icon[i] == 255;
    EXPECT_TRUE(opaque);
    EXPECT_NE(door_script().find("Object.freeze"), std::string_view::npos);
}

}  // namespace
}  // namespace lyrnox::desktop
