/*
 * Manages a temporary folder: the constructor creates a uniquely named folder under the system
 * temporary folder, and the destructor removes it with all its contents. The file helpers write
 * and read raw bytes at any path.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lyrnox::testing {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the string is passed as a writable buffer
    // and afterwards holds the created folder's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "lyrnox-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::path(std::string_view name) const {
    return (path_ / name).string();
}

void write_file(const std::filesystem::path& file, std::string_view content) {
    // Creates the folders on the way, so names like "a/b.txt" can be written.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TempDir::write(std::string_view name, std::string_view content) const {
    const auto file = path_ / name;
    write_file(file, content);
    return file.string();
}

std::string TempDir::read(const std::string& file) {
    return read_file(file);
}

std::vector<std::string> TempDir::names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so names are sorted to make results comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace lyrnox::testing
