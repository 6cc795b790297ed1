#pragma once

#include <stdexcept>
#include <string>

namespace orbela {

// The errors a command does not handle itself; the application's error box shows their message.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A field text that does not read as the number it should be.
class ConversionError : public Error
{
public:
    using Error::Error;
};

// Invalid operation, division by zero or overflow: never let an infinity or NaN go on.
class FloatingPointError : public Error
{
public:
    enum class Kind { InvalidOperation, DivisionByZero, Overflow };

    explicit FloatingPointError(Kind kind);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// A file that cannot be opened, read or written; the message names the file and the cause.
class FileError : public Error
{
public:
    using Error::Error;
};

// An error's text as the end of a sentence of a message: with a full stop.
std::string sentenceEnd(const std::exception &error);

} // namespace orbela
