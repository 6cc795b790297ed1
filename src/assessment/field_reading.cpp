/*
 * Turns the text of an input field into a number or throws a BadField ready to show. Both readers
 * check for empty text first, then convert, then check the range, and reword a ConversionError
 * with the field's label in front.
 */
#include "assessment/field_reading.h"

#include "common/errors.h"
#include "common/number_format.h"

#include <cmath>

namespace orbela {

std::string quoted(const std::string &label)
{
    return "\"" + label + "\"";
}

Extended realOf(const TextField &field, const std::string &label)
{
    const std::string text = field.text();
    if (text.empty())
        throw BadField {"Please, enter a number in " + quoted(label) + "."};
    try {
        const Extended v = toReal(text);
        // The throw passes the handler below, since BadField is no ConversionError. A value that
        // Extended holds but double cannot is refused here.
        if (!std::isfinite(static_cast<double>(v)))
            throw BadField {quoted(label) + " is too large."};
        return v;
    } catch (const ConversionError &e) {
        throw BadField {quoted(label) + ": " + sentenceEnd(e)};
    }
}

std::int64_t countOf(const std::string &text, const std::string &label)
{
    if (text.empty())
        throw BadField {"Please, enter a whole number in " + quoted(label) + "."};
    try {
        const std::int32_t v = toInteger(text);
        if (v < 0)
            throw BadField {quoted(label) + " must be a whole number of 0 or more."};
        return v;
    } catch (const ConversionError &e) {
        throw BadField {quoted(label) + ": " + sentenceEnd(e)};
    }
}

} // namespace orbela
