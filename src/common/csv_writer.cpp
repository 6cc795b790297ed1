/*
 * Turns texts and typed counts into CSV fields: a count that does not convert falls back to the
 * text rule, which falls back to plain quoting unless a formula character leads.
 */
#include "common/csv_writer.h"

#include "common/errors.h"
#include "common/number_format.h"

#include <string_view>

namespace orbela {

namespace {

std::string quoted(std::string_view prefix, const std::string &text)
{
    std::string out = "\"";
    out += prefix;
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

std::string csvField(const std::string &text)
{
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos
        || (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    return quote ? quoted("", text) : text;
}

std::string csvTextField(const std::string &text)
{
    // Emptiness is tested first because front() needs a character.
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos)
        return csvField(text);
    return quoted("'", text);
}

std::string csvCount(const std::string &typed)
{
    try {
        return formatInteger(toInteger(typed));
    } catch (const ConversionError &) {
        // Digits beyond 32 bits also land here: 3000000000 stays as typed, while -5 converts and
        // gets no apostrophe.
        return csvTextField(typed);
    }
}

} // namespace orbela
