// Packs the built interface into the executable: brotli-compresses dist/index.html and its one
// style sheet and one script bundle, hashes the framework's page door script for the content
// security policy and decodes the 32-pixel window icon into RGBA. Writes one C++ source.
//
// Usage: lyrnox-pack-assets DIST_DIR DOOR_JS ICON_32_PNG OUTPUT_CPP

#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string path;  // as served: "/index.html"
    std::string content_type;
    std::string content;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream content;
    content << in.rdbuf();
    if (!in && !in.eof())
        throw std::runtime_error("cannot read " + path.string());
    return content.str();
}

std::vector<std::uint8_t> compress(const std::string& data) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    std::vector<std::uint8_t> out(size);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                               data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                               &size, out.data()))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

std::string csp_hash(const std::string& script) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()),
                      static_cast<gssize>(script.size()));
    std::uint8_t digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* base64 = g_base64_encode(digest, length);
    std::string text = "'sha256-" + std::string(base64) + "'";
    g_free(base64);
    return text;
}

// The page must load everything from its own files: an inline script or style element would
// need a hash in the policy, so the build refuses it.
void check_no_inline(const std::string& html) {
    std::string lower = html;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(g_ascii_tolower(static_cast<gchar>(c)));
    });
    for (std::size_t at = lower.find("<script"); at != std::string::npos;
         at = lower.find("<script", at + 1)) {
        std::size_t end = lower.find('>', at);
        if (lower.substr(at, end - at).find(" src=") == std::string::npos)
            throw std::runtime_error("index.html holds an inline script");
    }
    if (lower.find("<style") != std::string::npos)
        throw std::runtime_error("index.html holds an inline style");
}

std::vector<std::uint8_t> icon_rgba(const fs::path& png) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), &error);
    if (!pixbuf) {
        std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot decode " + png.string() + ": " + message);
    }
    if (!gdk_pixbuf_get_has_alpha(pixbuf)) {
        GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
        g_object_unref(pixbuf);
        pixbuf = with_alpha;
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    if (width != 32 || height != 32 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
        g_object_unref(pixbuf);
        throw std::runtime_error(png.string() + " is not a 32x32 image with 8-bit channels");
    }
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<std::uint8_t> rgba;
    rgba.reserve(32 * 32 * 4);
    for (int y = 0; y < height; ++y)
        rgba.insert(rgba.end(), pixels + y * stride, pixels + y * stride + width * 4);
    g_object_unref(pixbuf);
    return rgba;
}

void write_bytes(std::ostream& out, const std::string& name,
                 const std::vector<std::uint8_t>& bytes) {
    out << "alignas(16) constexpr std::uint8_t " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0)
            out << "\n";
        out << static_cast<unsigned>(bytes[i]) << ',';
    }
    out << "\n};\n";
}

std::string cpp_string(const std::string& text) {
    std::string out = "R\"lyrnox(" + text + ")lyrnox\"";
    if (text.find(")lyrnox\"") != std::string::npos)
        throw std::runtime_error("the text cannot be quoted raw");
    return out;
}

int pack(const fs::path& dist, const fs::path& door, const fs::path& icon, const fs::path& output) {
    std::vector<Input> inputs;
    std::size_t styles = 0;
    std::size_t scripts = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file())
            continue;
        const std::string relative = "/" + fs::relative(entry.path(), dist).generic_string();
        const std::string extension = entry.path().extension().string();
        std::string type;
        if (relative == "/index.html") {
            type = "text/html";
        } else if (relative.starts_with("/assets/") && extension == ".css") {
            type = "text/css";
            ++styles;
        } else if (relative.starts_with("/assets/") && extension == ".js") {
            type = "text/javascript";
            ++scripts;
        } else {
            throw std::runtime_error("unexpected file in the interface build: " + relative);
        }
        inputs.push_back({relative, type, read_file(entry.path())});
    }
    if (inputs.size() != 3 || styles != 1 || scripts != 1)
        throw std::runtime_error(
            "the interface build must be exactly index.html, one style sheet and one script");
    std::sort(inputs.begin(), inputs.end(),
              [](const Input& a, const Input& b) { return a.path < b.path; });
    for (const Input& input : inputs)
        if (input.path == "/index.html")
            check_no_inline(input.content);

    const std::string door_text = read_file(door);
    std::ostringstream out;
    out << "// Generated by lyrnox-pack-assets from the interface build. Do not edit.\n"
        << "#include \"desktop/assets.hpp\"\n\nnamespace lyrnox::desktop {\nnamespace {\n";
    for (std::size_t i = 0; i < inputs.size(); ++i)
        write_bytes(out, "file" + std::to_string(i), compress(inputs[i].content));
    write_bytes(out, "icon", icon_rgba(icon));
    out << "constexpr std::string_view door = " << cpp_string(door_text) << ";\n";
    out << "}  // namespace\n\nAssetRecord embedded_asset_record() {\n    AssetRecord record;\n";
    for (std::size_t i = 0; i < inputs.size(); ++i)
        out << "    record.files.push_back({\"" << inputs[i].path << "\", \""
            << inputs[i].content_type << "\", file" << i << ", " << inputs[i].content.size()
            << "});\n";
    out << "    record.global_script_hashes.push_back(\"" << csp_hash(door_text) << "\");\n"
        << "    record.page_hashes.push_back({\"/index.html\", {}});\n"
        << "    return record;\n}\n\n"
        << "std::span<const std::uint8_t> default_window_icon_rgba() { return icon; }\n\n"
        << "std::string_view door_script() { return door; }\n\n"
        << "}  // namespace lyrnox::desktop\n";

    const std::string text = out.str();
    if (!fs::exists(output) || read_file(output) != text) {
        std::ofstream file(output, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file)
            throw std::runtime_error("cannot write " + output.string());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DIST_DIR DOOR_JS ICON_32_PNG OUTPUT_CPP\n", argv[0]);
        return 2;
    }
    try {
        return pack(argv[1], argv[2], argv[3], argv[4]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lyrnox-pack-assets: %s\n", error.what());
        return 1;
    }
}
