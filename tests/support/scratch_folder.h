#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orbela::test {

// A fresh private folder under the system's temporary folder (mode 0700), removed with all it
// holds when it goes, also where a test took away its permissions. Its name begins with `prefix`,
// which may hold blanks so that paths with blanks are tried.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string &prefix = "orbela-test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // The path of a file of the folder, whether or not it exists.
    std::string file(const std::string &name) const;
    // Writes these bytes into a file of the folder and returns its path.
    std::string write(const std::string &name, const std::string &bytes) const;
    // Copies a file into the folder under a new name and returns its path.
    std::string copy(const std::filesystem::path &from, const std::string &name) const;
    // The names in the folder, sorted: to see that nothing else (a temporary file) was left.
    std::vector<std::string> names() const;

private:
    std::filesystem::path m_path;
};

} // namespace orbela::test
