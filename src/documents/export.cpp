/*
 * Writes exported text through the platform's whole-file writer. A failure becomes a message
 * naming the path and the system's error text.
 */
#include "documents/export.hpp"

#include "base/error.hpp"
#include "platform/file_system.hpp"

namespace lyrnox::documents {

std::expected<void, std::string> write_export_file(const std::string& path,
                                                   std::string_view content) {
    if (auto written = platform::write_whole_file(path, content); !written)
        return std::unexpected("Failed to write " + path + ": " + written.error().message());
    return {};
}

}  // namespace lyrnox::documents
