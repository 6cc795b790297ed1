/*
 * Opens a file, checks that it is of an accepted kind and feeds it to a standard istream in blocks
 * of up to 64 KiB. The Buffer constructor does the opening and checking and throws on refusal, so
 * a FileInput that exists has an open descriptor. From then on the stream calls underflow() each
 * time it has used up a block.
 */
#include "common/file_input.h"

#include "common/errors.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbela {

class FileInput::Buffer : public std::streambuf
{
public:
    Buffer(const std::string &path, Accept accept)
        : m_path(path)
    {
        // A FIFO given where one is welcome is opened as a script means it: waiting for its
        // writer (opened without blocking, a FIFO without one reads as empty).
        struct stat named
        {
        };
        const bool awaitWriter = accept == Accept::RegularFileOrPipe
            && ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
        do
            m_fd = ::open(path.c_str(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | (awaitWriter ? 0 : O_NONBLOCK));
        while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            refuse(std::strerror(errno));
        struct stat status
        {
        };
        // Asks the descriptor, not the path, so the checks below judge what was really opened even
        // if the path has changed since the stat() above.
        if (::fstat(m_fd, &status) != 0)
            refuse(std::strerror(errno));
        if (S_ISDIR(status.st_mode))
            refuse(std::strerror(EISDIR));
        const bool pipe = S_ISFIFO(status.st_mode);
        if (!S_ISREG(status.st_mode) && !(pipe && accept == Accept::RegularFileOrPipe))
            refuse("It is not a regular file");
        // Reads of a pipe wait for its data, as a script that pipes in a file expects.
        if (pipe) {
            // Without this, reading a pipe that is empty for the moment would fail with EAGAIN
            // instead of waiting.
            const int flags = ::fcntl(m_fd, F_GETFL);
            if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
                refuse(std::strerror(errno));
        }
    }
    ~Buffer() override { ::close(m_fd); }

protected:
    int_type underflow() override
    {
        ssize_t got;
        do
            got = ::read(m_fd, m_data.data(), m_data.size());
        while (got < 0 && errno == EINTR);
        if (got < 0)
            throw FileError("Cannot read file \"" + m_path + "\". " + std::strerror(errno));
        if (got == 0)
            return traits_type::eof();
        // The first byte is returned but not consumed, as underflow() must do; to_int_type keeps a
        // 0xFF byte distinct from the end of file.
        setg(m_data.data(), m_data.data(), m_data.data() + got);
        return traits_type::to_int_type(m_data[0]);
    }

private:
    [[noreturn]] void refuse(const std::string &reason)
    {
        // A constructor that throws does not run its own destructor, so the descriptor must be
        // closed here.
        if (m_fd >= 0)
            ::close(m_fd);
        throw FileError("Cannot open file \"" + m_path + "\". " + reason);
    }

    std::string m_path;
    int m_fd = -1;
    std::array<char, 64 * 1024> m_data {};
};

FileInput::FileInput(const std::string &path, Accept accept)
    : m_buffer(std::make_unique<Buffer>(path, accept))
    , m_stream(m_buffer.get())
{ }

FileInput::~FileInput() = default;

} // namespace orbela
