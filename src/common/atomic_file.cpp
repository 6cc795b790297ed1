#include "common/atomic_file.h"

#include "common/errors.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orbela {

namespace {

[[noreturn]] void fail(const std::string &path, const std::string &reason)
{
    throw FileError("Cannot create file \"" + path + "\". " + reason);
}

[[noreturn]] void failWith(const std::string &path, int error)
{
    fail(path, std::strerror(error));
}

class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd)
        : m_fd(fd)
    { }
    Descriptor(Descriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    { }
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now, so that a late write error is seen.
    int close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd = -1;
};

// The kernel's own bound on a chain of links.
constexpr int kMaxLinks = 40;

std::pair<std::string, std::string> folderAndName(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The name the save replaces or creates, and the folder that holds it.
struct Target
{
    Descriptor folder; // opened as a path only: the save needs no right to read the folder
    std::string name;
    bool exists = false;
    struct stat status
    {
    };
};

Descriptor openFolder(int at, const std::string &folder, const std::string &path)
{
    int fd;
    do
        fd = ::openat(at, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        failWith(path, errno);
    return Descriptor(fd);
}

// Follows links of the last name one by one, as the kernel would (the folders on the way are the
// kernel's to follow, with its own protection), so that every link is judged where it lies.
Target resolve(const std::string &path)
{
    if (path.empty())
        failWith(path, ENOENT);
    auto [folder, name] = folderAndName(path);
    Target target;
    target.folder = openFolder(AT_FDCWD, folder, path);
    for (int links = 0;; ++links) {
        if (name.empty() || name == "." || name == "..")
            failWith(path, EISDIR);
        struct stat status
        {
        };
        if (::fstatat(target.folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                failWith(path, errno);
            target.name = name; // a new file, or the missing target of a link
            return target;
        }
        if (!S_ISLNK(status.st_mode)) {
            if (S_ISDIR(status.st_mode))
                failWith(path, EISDIR);
            if (!S_ISREG(status.st_mode))
                fail(path, "It exists and is not a regular file");
            // A rename would replace even a file the user may not write; refuse what could not
            // be written in place.
            if (::faccessat(target.folder.get(), name.c_str(), W_OK, AT_EACCESS) != 0)
                failWith(path, errno);
            target.name = name;
            target.exists = true;
            target.status = status;
            return target;
        }
        if (links == kMaxLinks)
            failWith(path, ELOOP);

        // A link planted in a shared sticky folder (the system temporary folder) by another user
        // may point anywhere: followed only when the user or the folder's owner owns it.
        struct stat folderStatus
        {
        };
        if (::fstat(target.folder.get(), &folderStatus) != 0)
            failWith(path, errno);
        const bool shared
            = (folderStatus.st_mode & S_ISVTX) != 0 && (folderStatus.st_mode & S_IWOTH) != 0;
        if (shared && status.st_uid != ::geteuid() && status.st_uid != folderStatus.st_uid)
            fail(path,
                 "It is a symbolic link in a shared folder, owned by another user, and is not "
                 "followed");

        std::array<char, 4096> text {};
        const ssize_t length
            = ::readlinkat(target.folder.get(), name.c_str(), text.data(), text.size());
        if (length < 0)
            failWith(path, errno);
        if (static_cast<std::size_t>(length) >= text.size())
            failWith(path, ENAMETOOLONG);
        const std::string link(text.data(), static_cast<std::size_t>(length));
        auto [linkFolder, linkName] = folderAndName(link);
        target.folder
            = openFolder(link.front() == '/' ? AT_FDCWD : target.folder.get(), linkFolder, path);
        name = linkName;
    }
}

// A hidden name beside the target, shortened where needed so that it stays within the folder's
// name limit, which the target's own name may fill up.
std::string temporaryName(int folder, const std::string &name)
{
    static constexpr char kLetters[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::size_t kRandom = 6;
    long limit = ::fpathconf(folder, _PC_NAME_MAX);
    if (limit < 16)
        limit = 255; // unknown, or too small to be true
    const std::size_t room = static_cast<std::size_t>(limit) - 2 - kRandom;
    static std::mt19937 random {std::random_device {}()};
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    std::string result = "." + name.substr(0, room) + ".";
    for (std::size_t i = 0; i < kRandom; ++i)
        result += kLetters[letter(random)];
    return result;
}

void writeAll(int fd, std::string_view bytes)
{
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw errno;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Gives the content the mode (and owner) it must have and syncs it. Throws the errno.
void finish(int fd, const Target &target, mode_t mode)
{
    if (target.exists) {
        // Before the mode: a change of owner clears the set-id bits. Only root may give a file
        // away, and a user only to a group of theirs, so a refusal leaves the user's own.
        if (::fchown(fd, target.status.st_uid, target.status.st_gid) != 0) {
            if (::fchown(fd, static_cast<uid_t>(-1), target.status.st_gid) != 0) { }
        }
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        throw errno;
}

std::string selfPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

std::atomic<bool> g_forceNamed {false};

} // namespace

bool forceNamedTemporaryFile(bool force)
{
    return g_forceNamed.exchange(force);
}

struct PendingFile::State
{
    std::string path;
    Target target;
    mode_t mode = 0666;
    Descriptor file;
    std::string temporary; // the named way's hidden name; empty for an unnamed file
    bool committed = false;
};

PendingFile::PendingFile(const std::string &path)
    : m(new State)
{
    m->path = path;
    m->target = resolve(path);
    // The mode of the file being replaced; a new file gets the usual one.
    if (m->target.exists) {
        m->mode = m->target.status.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        m->mode = 0666 & ~mask;
    }
    const int folder = m->target.folder.get();
    // The unnamed way: nothing has a name until the content is complete. It needs the file
    // system's support, and /proc to give the file its name.
    if (!g_forceNamed) {
        m->file = Descriptor(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!m->file.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            failWith(path, errno);
        if (m->file.valid() && ::access(selfPath(m->file.get()).c_str(), F_OK) == 0)
            return;
    }
    m->file = Descriptor();
    // The fallback: a hidden named file beside the target, renamed over it once complete.
    for (int attempt = 0; !m->file.valid(); ++attempt) {
        m->temporary = temporaryName(folder, m->target.name);
        m->file = Descriptor(
            ::openat(folder, m->temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!m->file.valid() && (errno != EEXIST || attempt >= 100))
            failWith(path, errno);
    }
}

PendingFile::~PendingFile()
{
    if (!m->committed && !m->temporary.empty())
        ::unlinkat(m->target.folder.get(), m->temporary.c_str(), 0);
}

int PendingFile::descriptor() const
{
    return m->file.get();
}

std::string PendingFile::contentPath() const
{
    if (m->temporary.empty())
        return selfPath(m->file.get());
    return selfPath(m->target.folder.get()) + '/' + m->temporary;
}

std::string PendingFile::folderPath() const
{
    return selfPath(m->target.folder.get());
}

void PendingFile::fail(const std::string &reason) const
{
    orbela::fail(m->path, reason);
}

void PendingFile::commit()
{
    const Target &target = m->target;
    const int folder = target.folder.get();
    try {
        finish(m->file.get(), target, m->mode);
    } catch (int error) {
        failWith(m->path, error);
    }
    if (!m->temporary.empty()) {
        if (m->file.close() != 0
            || ::renameat(folder, m->temporary.c_str(), folder, target.name.c_str()) != 0)
            failWith(m->path, errno);
    } else {
        const std::string self = selfPath(m->file.get());
        auto link = [&](const std::string &name) {
            return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        // A new file takes its name at once; a file being replaced gets a hidden name for the
        // moment of the rename, which replaces it in one step.
        bool named = !target.exists && link(target.name);
        if (!named && !target.exists && errno != EEXIST)
            failWith(m->path, errno);
        for (int attempt = 0; !named; ++attempt) {
            const std::string temporary = temporaryName(folder, target.name);
            if (!link(temporary)) {
                if (errno == EEXIST && attempt < 100)
                    continue;
                failWith(m->path, errno);
            }
            if (::renameat(folder, temporary.c_str(), folder, target.name.c_str()) != 0) {
                const int error = errno;
                ::unlinkat(folder, temporary.c_str(), 0);
                failWith(m->path, error);
            }
            named = true;
        }
    }
    m->committed = true;
    // The new name itself survives a crash once the folder is synced too.
    Descriptor synced(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.valid())
        ::fsync(synced.get());
}

void writeFileAtomically(const std::string &path, std::string_view bytes)
{
    PendingFile file(path);
    try {
        writeAll(file.descriptor(), bytes);
    } catch (int error) {
        file.fail(std::strerror(error));
    }
    file.commit();
}

} // namespace orbela
