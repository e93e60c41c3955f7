/*
 * Writes ZIP archives from ZipItems. build emits each item's local header and data, gathers a
 * matching central-directory entry for it, then appends the directory and the end record. Each
 * item's overrides, and the builder's disk numbers and directory size, go into the headers in
 * place of the true values. make_zip turns name and content pairs into items that share one
 * deflate and encrypt setting.
 */
#include "support/zip_writer.hpp"

#include <zlib.h>

namespace lyrnox::testing {

namespace {

// Low byte first: ZIP fields are little-endian.
void put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

std::string raw_deflate(std::string_view data) {
    z_stream stream{};
    // windowBits -15 gives raw deflate with no zlib header or trailer, as ZIP method 8 stores it.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound plus slack lets a single Z_FINISH call finish the whole input; the string is
    // then cut to total_out.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string ZipBuilder::build() const {
    std::string out;
    std::string directory;
    for (const ZipItem& item : items_) {
        const std::string stored = item.deflate ? raw_deflate(item.data) : item.data;
        // The CRC is taken over the uncompressed bytes, whether or not they are stored deflated.
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(item.data.data()),
                                             static_cast<uInt>(item.data.size())));
        const std::uint16_t method = item.method_override != 0xFFFF ? item.method_override
                                     : item.deflate                 ? 8
                                                                    : 0;
        // Bit 11 (0x800) marks the names as UTF-8; bit 0 is the encryption flag.
        const std::uint16_t flags = (item.encrypted ? 1 : 0) | 0x800;
        // Only the uncompressed size can be misstated; the compressed size written is always the
        // true stored length.
        const auto size = static_cast<std::uint32_t>(
            item.declared_size != ~std::uint64_t{0} ? item.declared_size : item.data.size());
        // Where this local header starts; the directory entry points back to it.
        const auto offset = static_cast<std::uint32_t>(out.size());

        put32(out, 0x04034b50);
        // Version needed to extract 2.0; the two zeros after the method are modification time and
        // date.
        put16(out, 20);
        put16(out, flags);
        put16(out, method);
        put16(out, 0);
        put16(out, 0);
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(stored.size()));
        put32(out, size);
        put16(out, static_cast<std::uint16_t>(item.name.size()));
        // No extra field, so the name is followed directly by the data.
        put16(out, 0);
        out += item.name;
        out += stored;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, flags);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(stored.size()));
        put32(directory, size);
        put16(directory, static_cast<std::uint16_t>(item.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        // External attributes, then the local header's offset.
        put32(directory, 0);
        put32(directory, offset);
        directory += item.name;
    }
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, this_disk_);
    put16(out, directory_disk_);
    put16(out, static_cast<std::uint16_t>(items_.size()));
    put16(out, static_cast<std::uint16_t>(items_.size()));
    // Zero means no override, so a declared size of 0 cannot be written.
    put32(out, directory_size_override_ ? directory_size_override_
                                        : static_cast<std::uint32_t>(directory.size()));
    put32(out, directory_offset);
    // No archive comment.
    put16(out, 0);
    return out;
}

std::vector<std::uint8_t> make_zip(const ZipEntries& entries, ZipOptions options) {
    ZipBuilder builder;
    for (const auto& [name, content] : entries) {
        ZipItem item{name, content, options.deflate};
        item.encrypted = options.encrypt;
        builder.add(std::move(item));
    }
    const std::string bytes = builder.build();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace lyrnox::testing
