/*
 * Looks up embedded interface files by path and decompresses a file's brotli stream into a string
 * of exactly its recorded length.
 */
#include "desktop/assets.hpp"

#include <brotli/decode.h>

namespace lyrnox::desktop {

// Linear scan for an exact path match; with duplicate paths the earliest entry wins, and an absent
// path gives null.
const EmbeddedFile* AssetRecord::find(std::string_view path) const {
    for (const EmbeddedFile& file : files)
        if (file.path == path)
            return &file;
    return nullptr;
}

std::expected<std::string, std::string> decompress(const EmbeddedFile& file) {
    std::string out(file.size, '\0');
    std::size_t size = out.size();
    // One spare byte tells a longer stream from one of the recorded length.
    out.push_back('\0');
    // The capacity goes in as file.size + 1 and comes back as the bytes written. With a recorded
    // size of 100, a stream of 101 or more bytes either fails or reports 101, and the length check
    // rejects it.
    size = out.size();
    BrotliDecoderResult result =
        BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &size,
                                reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return std::unexpected("Failed to decompress " + std::string(file.path));
    if (size != file.size)
        return std::unexpected("Embedded file " + std::string(file.path) +
                               " does not have its recorded length");
    out.resize(size);
    return out;
}

}  // namespace lyrnox::desktop
