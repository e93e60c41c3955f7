#include "terminal/context_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>

#include "base/error.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "platform/file_system.hpp"

namespace lyrnox::terminal {

namespace {

// The write lock. A holder that leaves by an exception marks it broken: the folder may
// then hold a half-done replacement, and later writes refuse to go on.
class WriteLock {
  public:
    class Guard {
      public:
        explicit Guard(WriteLock& owner)
            : owner_(owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_)
                owner_.broken_ = true;
        }
        bool broken() const { return owner_.broken_; }

      private:
        WriteLock& owner_;
        std::lock_guard<std::mutex> lock_;
        int exceptions_;
    };

  private:
    std::mutex mutex_;
    bool broken_ = false;  // guarded by mutex_
};

WriteLock write_lock;
std::atomic<std::uint64_t> write_counter{0};
// How many temporary names are tried before the write gives up.
constexpr int kTemporaryAttempts = 64;

std::string join(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && !path.ends_with('/'))
        path.push_back('/');
    path.append(name);
    return path;
}

}  // namespace

std::expected<std::string, std::string> write_codex_context(const std::string& workspace,
                                                            std::string_view content) {
    struct stat info {};
    if (stat(workspace.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::unexpected("Workspace directory does not exist: " + workspace);

    const std::string context_dir = join(workspace, ".lyrnox");
    // The folder must be the workspace's own: through a link, the file would land wherever
    // the workspace's author pointed it.
    if (struct stat link{}; lstat(context_dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        return std::unexpected("Failed to create context directory: " + context_dir +
                               " is a symbolic link, not a folder");
    }
    if (auto made = platform::create_directories(context_dir); !made)
        return std::unexpected("Failed to create context directory: " + made.error().message());

    WriteLock::Guard guard(write_lock);
    if (guard.broken())
        return std::unexpected("Codex context write lock is unavailable");

    const std::string target = join(context_dir, "codex-context.md");
    // The temporary file is always a new one: a name that exists (a planted link included)
    // is passed over for the next.
    std::string temporary;
    base::UniqueFd file;
    int open_error = EEXIST;
    for (int attempt = 0; attempt < kTemporaryAttempts && !file.valid(); ++attempt) {
        temporary = join(context_dir, ".codex-context-" + std::to_string(getpid()) + "-" +
                                          std::to_string(write_counter.fetch_add(1)) + ".tmp");
        file.reset(
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        open_error = file.valid() ? 0 : errno;
        if (open_error != 0 && open_error != EEXIST)
            break;
    }
    if (!file.valid())
        return std::unexpected("Failed to write Codex context: " + base::os_error_text(open_error));
    auto written = platform::write_all(file.get(), content);
    if (written)
        written = platform::finish_file(std::move(file), /*sync=*/false);
    if (!written) {
        unlink(temporary.c_str());
        return std::unexpected("Failed to write Codex context: " + written.error().message());
    }

    int error = 0;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        // A target that refuses to be replaced: remove it and try once more.
        if (error == EEXIST) {
            if (unlink(target.c_str()) != 0)
                error = errno;
            else if (std::rename(temporary.c_str(), target.c_str()) != 0)
                error = errno;
            else
                error = 0;
        }
    }
    if (error != 0) {
        unlink(temporary.c_str());
        return std::unexpected("Failed to replace Codex context: " + base::os_error_text(error));
    }
    return base::lossy_utf8(target);
}

}  // namespace lyrnox::terminal
