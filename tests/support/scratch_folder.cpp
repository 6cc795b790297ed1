/*
 * Gives a test a folder of its own and helpers to fill and list it. The constructor makes the
 * folder, the other methods build paths inside it, and the destructor restores permissions before
 * removing the tree. Setup failures throw; cleanup failures are ignored.
 */
#include "support/scratch_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace orbela::test {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const std::string &prefix)
{
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
    m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // A test may have made the folder, or a folder in it, read-only.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    // The walk enters a folder only at the next increment, after the body has made it accessible.
    // Symlinks are skipped, because permissions() would follow them and change a target outside
    // the folder.
    for (fs::recursive_directory_iterator it(m_path, ignored), end; !ignored && it != end;
         it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    ignored.clear();
    fs::remove_all(m_path, ignored);
}

std::string ScratchFolder::file(const std::string &name) const
{
    return (m_path / name).string();
}

std::string ScratchFolder::write(const std::string &name, const std::string &bytes) const
{
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check below also sees a write that fails only then.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string ScratchFolder::copy(const fs::path &from, const std::string &name) const
{
    const std::string path = file(name);
    // Throws if the name is already taken, whereas write() replaces the file.
    fs::copy_file(from, path);
    return path;
}

std::vector<std::string> ScratchFolder::names() const
{
    std::vector<std::string> result;
    for (const auto &entry : fs::directory_iterator(m_path))
        result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace orbela::test
