/*
 * Supplies the fixed message each kind of floating point error is built with, and closes an
 * error's text with a full stop for use in a longer message.
 */
#include "common/errors.h"

namespace orbela {

namespace {

const char *floatingPointMessage(FloatingPointError::Kind kind)
{
    switch (kind) {
    case FloatingPointError::Kind::InvalidOperation:
        return "Invalid floating point operation";
    case FloatingPointError::Kind::DivisionByZero:
        return "Floating point division by zero";
    case FloatingPointError::Kind::Overflow:
        return "Floating point overflow";
    }
    // Reached by a value outside the enumerators, since each of those returns above.
    return "Floating point error";
}

} // namespace

FloatingPointError::FloatingPointError(Kind kind)
    : Error(floatingPointMessage(kind))
    , m_kind(kind)
{ }

std::string sentenceEnd(const std::exception &error)
{
    std::string text = error.what();
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

} // namespace orbela
