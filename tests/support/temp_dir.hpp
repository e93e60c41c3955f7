#pragma once

// Temporary folders for tests: a fresh folder under the system's temporary folder, removed
// with everything in it when the holder goes.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lyrnox::testing {

// Creates the file (and the folders on its way) holding exactly these bytes.
void write_file(const std::filesystem::path& file, std::string_view content);

// A file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& file);

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // The path of a name inside the folder; nothing is created.
    std::string path(std::string_view name) const;

    // Creates the file (and the folders on its way) holding exactly these bytes; its path.
    std::string write(std::string_view name, std::string_view content = {}) const;

    // A file's bytes; empty when it cannot be read.
    static std::string read(const std::string& file);

    // The names of a folder's entries, sorted.
    static std::vector<std::string> names_in(const std::filesystem::path& folder);

  private:
    std::filesystem::path path_;
};

}  // namespace lyrnox::testing
