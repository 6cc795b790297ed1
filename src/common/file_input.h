#pragma once

#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace orbela {

// A file opened for reading, as a stream whose read errors are not mistaken for its end: opening
// and reading failures throw FileError naming the file and the cause. The file is closed when the
// object goes.
//
// Opening never waits (a FIFO without a writer would block it): the file is opened without
// blocking and then checked. By default only a regular file is accepted, so that neither a FIFO
// nor a device (/dev/zero never ends) can freeze the program; a stream that a script pipes in
// on purpose (a FIFO, a pipe) is accepted where the caller says so, a device or a folder never.
class FileInput
{
public:
    enum class Accept { RegularFile, RegularFileOrPipe };

    explicit FileInput(const std::string &path, Accept accept = Accept::RegularFile);
    ~FileInput();
    FileInput(const FileInput &) = delete;
    FileInput &operator=(const FileInput &) = delete;

    std::istream &stream() { return m_stream; }

private:
    class Buffer;
    std::unique_ptr<Buffer> m_buffer;
    std::istream m_stream;
};

} // namespace orbela
