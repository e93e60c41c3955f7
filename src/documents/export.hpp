#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace lyrnox::documents {

// Writes the exported document's text to the path the user chose: the file is created or
// truncated and receives exactly the UTF-8 bytes of `content`. Missing folders are not
// created.
std::expected<void, std::string> write_export_file(const std::string& path,
                                                   std::string_view content);

}  // namespace lyrnox::documents
