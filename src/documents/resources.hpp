#pragma once

#include <expected>
#include <string>

namespace lyrnox::documents {

// The canonical path of a resource that a document refers to: `resource_path` taken as is
// when absolute, else relative to the folder of `base_path`. Both the base and the
// resource must be existing regular files.
std::expected<std::string, std::string> resolve_local_resource_path(
    const std::string& base_path, const std::string& resource_path);

}  // namespace lyrnox::documents
