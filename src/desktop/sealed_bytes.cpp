/*
 * Moves byte answers between processes as sealed memory files. sealed_memory_file writes the bytes
 * into a fresh memfd and seals it, and read_sealed_memory_file checks the seals and size before
 * copying the bytes out. The seal set kSeals is the shared rule: the reader accepts only a file
 * carrying all four seals, so the writer seals after its last write.
 */
#include "desktop/sealed_bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lyrnox::desktop {

namespace {

// F_SEAL_SEAL stops further seals from being added; the write and size seals leave the content
// fixed.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

std::string system_error(const char* what) {
    // errno is read first, since building the string could change it.
    const int number = errno;
    return std::string(what) + ": " + std::strerror(number) + " (os error " +
           std::to_string(number) + ")";
}

}  // namespace

std::expected<int, std::string> sealed_memory_file(std::span<const std::uint8_t> bytes) {
    // MFD_CLOEXEC keeps the descriptor out of programs this process starts; MFD_ALLOW_SEALING is
    // needed for the seals added below.
    const int fd = memfd_create("lyrnox-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return std::unexpected(system_error("cannot make a memory file"));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        // A write cut short by a signal is retried; a short write continues from where it stopped.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            std::string error = system_error("cannot fill a memory file");
            close(fd);
            return std::unexpected(std::move(error));
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
        std::string error = system_error("cannot seal a memory file");
        close(fd);
        return std::unexpected(std::move(error));
    }
    return fd;
}

std::expected<void, std::string> read_sealed_memory_file(int fd, std::span<std::uint8_t> into) {
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0)
        return std::unexpected(system_error("cannot read the seals of a memory file"));
    if ((seals & kSeals) != kSeals)
        return std::unexpected(std::string("the memory file is not sealed"));
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return std::unexpected(system_error("cannot read the size of a memory file"));
    // An empty span matches only an empty file, and then nothing is read.
    if (static_cast<std::uint64_t>(info.st_size) != into.size())
        return std::unexpected(std::string("the memory file has another size"));
    std::size_t done = 0;
    while (done < into.size()) {
        // pread at the running offset ignores the descriptor's file position, so a file already
        // read from is still read from its start.
        const ssize_t got =
            pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(system_error("cannot read a memory file"));
        if (got == 0)
            return std::unexpected(std::string("the memory file ended early"));
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace lyrnox::desktop
