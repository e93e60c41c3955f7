// EPUB reading of arbitrary archives held in memory: any answer is fine, a crash, a hang or an
// unbounded read is not.
#include <cstdint>
#include <span>

#include "documents/epub_reader.hpp"
#include "zip/archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto archive = lyrnox::zip::Archive::open_memory(std::span(data, size),
                                                     lyrnox::documents::kEpubZipOptions);
    if (!archive)
        return 0;
    (void)lyrnox::documents::read_epub_archive(*archive, std::nullopt);
    return 0;
}
