#include "common/file_input.h"

#include "common/errors.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orbela {

class FileInput::Buffer : public std::streambuf
{
public:
    explicit Buffer(const std::string &path)
        : m_path(path)
    {
        do
            m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            throw FileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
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
        setg(m_data.data(), m_data.data(), m_data.data() + got);
        return traits_type::to_int_type(m_data[0]);
    }

private:
    std::string m_path;
    int m_fd = -1;
    std::array<char, 64 * 1024> m_data {};
};

FileInput::FileInput(const std::string &path)
    : m_buffer(std::make_unique<Buffer>(path))
    , m_stream(m_buffer.get())
{ }

FileInput::~FileInput() = default;

} // namespace orbela
