#pragma once

// The interface embedded in the executable: index.html, one style sheet and one script
// bundle, each one brotli stream, plus the page hashes the content security policy admits.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lyrnox::desktop {

struct EmbeddedFile {
    std::string_view path;          // "/index.html", "/assets/index-<hash>.js"
    std::string_view content_type;  // "text/html", "text/css", "text/javascript"
    std::span<const std::uint8_t> compressed;
    std::size_t size;  // decompressed
};

// The embedded-asset record: the files by path, the hashes of the scripts the framework
// adds to every page, and per HTML page the hashes of its own inline scripts and styles.
struct AssetRecord {
    std::vector<EmbeddedFile> files;
    std::vector<std::string> global_script_hashes;
    std::vector<std::pair<std::string, std::vector<std::string>>> page_hashes;

    const EmbeddedFile* find(std::string_view path) const;
};

// The record of the interface built into this executable.
AssetRecord embedded_asset_record();

// The file's content, decompressed; fails when the stream is damaged or its length is not
// the recorded one.
std::expected<std::string, std::string> decompress(const EmbeddedFile& file);

// The default window icon, 32 by 32 RGBA, rows from the top.
std::span<const std::uint8_t> default_window_icon_rgba();
inline constexpr int kWindowIconSize = 32;

// The script that makes the page's door to the native side in the main frame of the
// application's page (page_door.js).
std::string_view door_script();

}  // namespace lyrnox::desktop
