#include "documents/export.hpp"

#include "platform/error_text.hpp"
#include "platform/file_system.hpp"

namespace lyrnox::documents {

std::expected<void, std::string> write_export_file(const std::string& path,
                                                   std::string_view content) {
    if (auto written = platform::write_whole_file(path, content); !written)
        return std::unexpected("Failed to write " + path + ": " +
                               platform::os_error_text(written.error()));
    return {};
}

}  // namespace lyrnox::documents
