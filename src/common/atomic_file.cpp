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

    std::string temporary = (target.parent_path().empty() ? fs::path(".") : target.parent_path())
                                .append("." + target.filename().string() + ".XXXXXX")
                                .string();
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
