#include "common/atomic_file.h"

#include "common/errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orbela {

namespace {

[[noreturn]] void fail(const std::string &path, int error)
{
    throw FileError("Cannot create file \"" + path + "\". " + std::strerror(error));
}

// The temporary file's name: the target's behind a dot, shortened where needed so that it stays
// within the directory's name limit, which the target's own name may fill up.
std::string temporaryName(const std::filesystem::path &directory, const std::string &name)
{
    constexpr std::string_view suffix = ".XXXXXX";
    long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    if (limit < 16)
        limit = 255; // unknown, or too small to be true
    const std::size_t room = static_cast<std::size_t>(limit) - 1 - suffix.size();
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// GCC 12 warns of an overlapping copy inside std::string here that cannot happen (GCC bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    return "." + name.substr(0, room) + std::string(suffix);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

} // namespace

void writeFileAtomically(const std::string &path, std::string_view bytes)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    if (fs::is_directory(target, ec))
        fail(path, EISDIR);

    // Keep the mode of the file being replaced; a new file gets the usual one.
    mode_t mode = 0666;
    struct stat existing
    {
    };
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing)
        mode = existing.st_mode & 07777;
    else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }

    const fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string temporary
        = (directory / temporaryName(directory, target.filename().string())).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        fail(path, errno);

    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(path, error);
    };
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(path, error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(path, error);
    }
}

} // namespace orbela
