#pragma once

#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace orbela {

// A file opened for reading, as a stream whose read errors are not mistaken for its end: opening
// and reading failures throw FileError naming the file and the cause. The file is closed when the
// object goes.
class FileInput
{
public:
    explicit FileInput(const std::string &path);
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
