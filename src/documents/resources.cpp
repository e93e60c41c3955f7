/*
 * Resolves a resource named by a document to a canonical path. Absolute names are used as given
 * and relative ones are joined to the base file's folder. The result must be an existing regular
 * file before realpath resolves it.
 */
#include "documents/resources.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "documents/workspace.hpp"

namespace lyrnox::documents {

namespace {

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

}  // namespace

std::expected<std::string, std::string> resolve_local_resource_path(
    const std::string& base_path, const std::string& resource_path) {
    if (!is_regular_file(base_path))
        return std::unexpected("Resource base is not a file: " + base_path);
    std::string candidate;
    if (resource_path.starts_with('/')) {
        candidate = resource_path;
    } else {
        auto folder = get_parent_dir(base_path);
        if (!folder)
            return std::unexpected("No parent directory for: " + base_path);
        candidate = *folder;
        // A slash is added only when missing: folder "/docs" and "img/a.png" give
        // "/docs/img/a.png".
        if (!candidate.empty() && !candidate.ends_with('/'))
            candidate.push_back('/');
        candidate += resource_path;
    }
    // Only messages use the lossy UTF-8 text; stat and realpath see the raw bytes.
    const std::string candidate_text = base::lossy_utf8(candidate);
    if (!is_regular_file(candidate))
        return std::unexpected("Resource is not a file: " + candidate_text);
    // realpath allocates its result with malloc, so FreeDeleter releases it with free.
    std::unique_ptr<char, FreeDeleter> canonical(realpath(candidate.c_str(), nullptr));
    if (!canonical) {
        return std::unexpected("Failed to resolve " + candidate_text + ": " +
                               base::last_os_error_text());
    }
    return base::lossy_utf8(canonical.get());
}

}  // namespace lyrnox::documents
