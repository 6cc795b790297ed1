#include "fuzz/checks.h"

#include "calibration/data_file.h"
#include "cli/calc.h"
#include "common/atomic_file.h"
#include "common/csv_writer.h"
#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "common/plain_fields.h"
#include "common/samples_csv.h"
#include "common/workbook_text.h"
#include "reports/report_text.h"
#include "reports/rtf.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orbela::fuzz {

namespace {

using Lines = std::vector<std::string>;

// ---- Reporting

// The text as a C string literal would show it, cut short so a long input stays readable.
std::string shown(std::string_view text)
{
    constexpr std::size_t kShown = 300;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    out += text.size() > kShown ? "\"..." : "\"";
    return out;
}

std::string shown(const Lines &lines)
{
    std::string out = "[";
    for (std::size_t i = 0; i < lines.size() && i < 20; ++i)
        out += (i ? ", " : "") + shown(lines[i]);
    return out + (lines.size() > 20 ? ", ...]" : "]") + " (" + std::to_string(lines.size())
        + " lines)";
}

std::string shown(Extended value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", value);
    return text;
}

[[noreturn]] void violated(const std::string &what)
{
    throw PropertyViolation(what);
}

// ---- Text

// Well-formed UTF-8 as RFC 3629 defines it: shortest forms, no surrogates, at most U+10FFFF.
bool isValidUtf8(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        std::size_t length = 1;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead == 0xE0)
            length = 3, low = 0xA0;
        else if (lead == 0xED)
            length = 3, high = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF)
            length = 3;
        else if (lead == 0xF0)
            length = 4, low = 0x90;
        else if (lead == 0xF4)
            length = 4, high = 0x8F;
        else if (lead >= 0xF1 && lead <= 0xF3)
            length = 4;
        else
            return false;
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char c = byte(i + k);
            if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

std::size_t characterCount(std::string_view utf8)
{
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::vector<std::string_view> split(std::string_view text, char at)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Line ends as the readers count them: CR LF, a lone CR and a lone LF are one each.
std::size_t lineEnds(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++count;
    }
    return count;
}

bool matches(std::string_view text, const std::regex &pattern)
{
    return std::regex_match(text.begin(), text.end(), pattern);
}

// std::regex matches recursively; longer texts are checked by the other properties alone.
constexpr std::size_t kRegexLength = 512;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// ---- Numbers

const FormatSettings kSettings[] = {
    {'.', ","},
    {',', "."},
    {',', "\xE2\x80\xAF"}, // a narrow no-break space
    {'.', ""},
};

std::string bracketed(char c)
{
    return std::string("[") + c + "]";
}

// What the texts of one FormatSettings look like, as patterns written from the formats' rules.
struct NumberShapes
{
    std::regex real; // what a text to number accepts
    std::regex generalFixed;
    std::regex generalScientific;
    std::regex grouped; // a number-format integer part, grouped or not
    std::regex readBackGrouped; // what readBackNumber accepts with separators

    explicit NumberShapes(const FormatSettings &s)
    {
        const std::string sep = bracketed(s.decimalSeparator);
        real = std::regex("[+-]?([0-9]+(" + sep + "[0-9]*)?|" + sep + "[0-9]+)([eE][+-]?[0-9]+)?");
        generalFixed = std::regex("-?(0|[1-9][0-9]*)(" + sep + "[0-9]*[1-9])?");
        generalScientific = std::regex("-?[1-9](" + sep + "[0-9]*[1-9])?E-?[1-9][0-9]*");
        std::string thousands;
        for (char c : s.thousandsSeparator)
            thousands += static_cast<unsigned char>(c) < 0x80 ? bracketed(c) : std::string(1, c);
        grouped
            = std::regex(thousands.empty() ? "-?(0|[1-9][0-9]*)"
                                           : "-?(0|[1-9][0-9]{0,2}(" + thousands + "[0-9]{3})*)");
        readBackGrouped = std::regex(thousands.empty() ? "(?!)"
                                                       : "[+-]?[0-9]{1,3}(" + thousands
                                             + "[0-9]{3})+(" + sep + "[0-9]*)?([eE][+-]?[0-9]+)?");
    }
};

const NumberShapes &shapesOf(std::size_t settingsIndex)
{
    static const std::vector<NumberShapes> shapes = [] {
        std::vector<NumberShapes> all;
        for (const auto &s : kSettings)
            all.emplace_back(s);
        return all;
    }();
    return shapes[settingsIndex];
}

// A conversion error's message names the whole text, a NUL byte shown as \0.
void checkNamesText(const ConversionError &error, std::string_view text, const char *rest,
                    const char *function)
{
    std::string expected = "'";
    for (const char c : text)
        expected += c == '\0' ? std::string("\\0") : std::string(1, c);
    expected += std::string("' ") + rest;
    if (std::string_view(error.what()) != expected)
        violated(std::string(function) + "'s message does not name the text " + shown(text) + ": "
                 + shown(error.what()));
}

std::optional<Extended> tryReal(std::string_view text)
{
    try {
        return toReal(text);
    } catch (const ConversionError &error) {
        checkNamesText(error, text, "is not a valid floating point value", "toReal");
        return std::nullopt;
    }
}

std::optional<Extended> tryReadBack(std::string_view text)
{
    try {
        return readBackNumber(text);
    } catch (const ConversionError &error) {
        checkNamesText(error, text, "is not a valid floating point value", "readBackNumber");
        return std::nullopt;
    }
}

bool sameValue(Extended a, Extended b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}

// The power of ten of the first significant digit of a text that has the syntax of a real, with
// the exponent saturated; nothing for a value of zero.
std::optional<long long> decimalOrder(std::string_view text, char separator)
{
    std::size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    long long integerDigits = 0;
    long long position = 0; // of the digit among all mantissa digits
    std::optional<long long> firstSignificant;
    bool fraction = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == separator) {
            fraction = true;
            continue;
        }
        if (!fraction)
            ++integerDigits;
        if (text[i] != '0' && !firstSignificant)
            firstSignificant = position;
        ++position;
    }
    if (!firstSignificant)
        return std::nullopt;
    long long exponent = 0;
    if (i < text.size()) {
        ++i;
        const bool negative = text[i] == '-';
        if (text[i] == '+' || text[i] == '-')
            ++i;
        for (; i < text.size(); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    return integerDigits - 1 - *firstSignificant + exponent;
}

// The general format and the number format of a finite value, under the current settings.
void checkFormats(Extended value, const NumberShapes &shapes)
{
    const char separator = formatSettings().decimalSeparator;
    const std::string general = formatGeneral(value);
    const bool fixed = general.find('E') == std::string::npos;
    if (!matches(general, fixed ? shapes.generalFixed : shapes.generalScientific))
        violated("formatGeneral(" + shown(value)
                 + ") has no general-format shape: " + shown(general));
    std::size_t significant = 0;
    bool leading = true;
    for (char c : general.substr(0, general.find('E'))) {
        if (c < '0' || c > '9' || (leading && c == '0'))
            continue;
        leading = false;
        ++significant;
    }
    if (significant > 15)
        violated("formatGeneral(" + shown(value)
                 + ") has more than 15 significant digits: " + shown(general));
    if ((general == "0") != (value == 0) || (general[0] == '-') != (value < 0))
        violated("formatGeneral(" + shown(value)
                 + ") has the wrong sign or zero: " + shown(general));

    const auto back = tryReal(general);
    if (!back)
        violated("formatGeneral(" + shown(value) + ") = " + shown(general) + " does not convert");
    if (formatGeneral(*back) != general)
        violated("the general format is not stable: " + shown(general) + " reads as " + shown(*back)
                 + ", shown as " + shown(formatGeneral(*back)));
    const Extended magnitude = std::fabs(*back);
    if (fixed != (value == 0 || (magnitude >= 1e-4L && magnitude < 1e15L)))
        violated("formatGeneral(" + shown(value) + ") = " + shown(general)
                 + " has the wrong notation");
    constexpr Extended kTiny = std::numeric_limits<Extended>::denorm_min();
    if (std::fabs(*back - value) > 5.0001e-15L * std::fabs(value) + kTiny)
        violated("formatGeneral(" + shown(value) + ") = " + shown(general)
                 + " is not the value to 15 digits");

    // Values with more than 18 integer digits fall back to the general format; the exact
    // boundary depends on the rounding of a tie, so it is left out.
    constexpr Extended kLargestFixed = 999'999'999'999'999'999.5L;
    for (int decimals : {0, 1, 4, 9, 17}) {
        const std::string number = formatNumber(value, decimals);
        const std::string what = "formatNumber(" + shown(value) + ", " + std::to_string(decimals)
            + ") = " + shown(number);
        if (std::fabs(value) > kLargestFixed) {
            if (number != general)
                violated(what + " is not the general format " + shown(general));
            continue;
        }
        if (std::fabs(value) == kLargestFixed)
            continue;
        const std::size_t point = decimals > 0 ? number.rfind(separator) : number.size();
        if (point == std::string::npos || !matches(number.substr(0, point), shapes.grouped)
            || number.size() - point != static_cast<std::size_t>(decimals > 0 ? decimals + 1 : 0)
            || !std::all_of(number.begin() + static_cast<std::ptrdiff_t>(point)
                                + (decimals > 0 ? 1 : 0),
                            number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            violated(what + " has no number-format shape");
        const bool allZero = number.find_first_of("123456789") == std::string::npos;
        if ((number[0] == '-') != (value < 0 && !allZero))
            violated(what + " has the wrong sign");
        const auto readBack = tryReadBack(number);
        if (!readBack)
            violated(what + " does not read back");
        if (formatNumber(*readBack, decimals) != number)
            violated(what + " is not stable: it reads back as " + shown(*readBack));
        const Extended half = 0.5L * std::pow(10.0L, static_cast<Extended>(-decimals));
        if (std::fabs(*readBack - value) > half * (1 + 1e-15L) + 1e-17L * std::fabs(value) + kTiny)
            violated(what + " is not the value rounded to its decimals");
    }
}

void checkTextToReal(std::string_view text, const NumberShapes &shapes)
{
    const char separator = formatSettings().decimalSeparator;
    const auto value = tryReal(text);
    if (text.size() <= kRegexLength) {
        const bool syntax = matches(text, shapes.real);
        if (value && !syntax)
            violated("toReal accepts " + shown(text) + ", which is no number");
        if (syntax) {
            // A number is refused only when it is beyond the largest extended value.
            const auto order = decimalOrder(text, separator);
            if (!value && (!order || *order <= 4931))
                violated("toReal refuses the number " + shown(text));
            if (value && order && *order >= 4933)
                violated("toReal accepts the overflowing " + shown(text) + " as " + shown(*value));
        }
    }
    if (!value)
        return;
    if (text[0] != '+' && text[0] != '-') {
        const std::string negated = "-" + std::string(text);
        const auto negative = tryReal(negated);
        if (!negative || !sameValue(*negative, -*value))
            violated("toReal(" + shown(negated) + ") is not minus toReal(" + shown(text) + ")");
    }
    // The same digits with the other decimal separator, in that separator's locale.
    const char other = separator == '.' ? ',' : '.';
    if (text.find(other) == std::string_view::npos) {
        std::string swapped(text);
        std::replace(swapped.begin(), swapped.end(), separator, other);
        const auto again = [&]() -> std::optional<Extended> {
            try {
                return toReal(swapped, other);
            } catch (const ConversionError &) {
                return std::nullopt;
            }
        }();
        if (!again || !sameValue(*again, *value))
            violated("toReal(" + shown(text) + ") depends on the decimal separator");
    }
    checkFormats(*value, shapes);
}

void checkTextToInteger(std::string_view text)
{
    std::optional<std::int32_t> got;
    try {
        got = toInteger(text);
    } catch (const ConversionError &error) {
        checkNamesText(error, text, "is not a valid integer value", "toInteger");
    }
    // An optional sign and decimal digits, within 32 bits.
    std::optional<std::int32_t> expected;
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
        digits.remove_prefix(1);
    if (!digits.empty()
        && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
        std::int64_t magnitude = 0;
        if (digits.size() <= 10)
            std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        const std::int64_t value = negative ? -magnitude : magnitude;
        if (digits.size() <= 10 && value >= std::numeric_limits<std::int32_t>::min()
            && value <= std::numeric_limits<std::int32_t>::max())
            expected = static_cast<std::int32_t>(value);
    }
    if (got != expected)
        violated("toInteger(" + shown(text)
                 + ") = " + (got ? std::to_string(*got) : std::string("refused")) + ", expected "
                 + (expected ? std::to_string(*expected) : std::string("refused")));
    if (got && toInteger(formatInteger(*got)) != *got)
        violated("formatInteger(" + std::to_string(*got) + ") does not read back");
}

void checkReadBackNumber(std::string_view text, const NumberShapes &shapes)
{
    const std::string &thousands = formatSettings().thousandsSeparator;
    const auto plain = tryReal(text);
    const auto back = tryReadBack(text);
    if (plain && (!back || !sameValue(*plain, *back)))
        violated("readBackNumber(" + shown(text) + ") differs from toReal");
    if (!back || plain)
        return;
    // Accepted only for the thousands separators: between groups of three integer digits.
    if (thousands.empty() || text.find(thousands) == std::string_view::npos)
        violated("readBackNumber accepts " + shown(text) + ", which toReal refuses");
    if (text.size() <= kRegexLength && !matches(text, shapes.readBackGrouped))
        violated("readBackNumber accepts the misplaced separators of " + shown(text));
    std::string removed;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, thousands.size(), thousands) == 0) {
            i += thousands.size();
        } else {
            removed += text[i];
            ++i;
        }
    }
    const auto ungrouped = tryReal(removed);
    if (!ungrouped || !sameValue(*ungrouped, *back))
        violated("readBackNumber(" + shown(text) + ") is not the value of its digits");
}

// A finite extended value of any magnitude, denormals included, from ten bytes.
Extended valueFromBytes(std::string_view bytes)
{
    std::uint64_t significand = 0;
    std::uint16_t exponent = 0;
    std::memcpy(&significand, bytes.data(), sizeof significand);
    std::memcpy(&exponent, bytes.data() + sizeof significand, sizeof exponent);
    const Extended magnitude
        = std::ldexp(static_cast<Extended>(significand), static_cast<int>(exponent >> 1) - 16509);
    return (exponent & 1) ? -magnitude : magnitude;
}

// ---- Data files

struct Placement
{
    int column = 0;
    int row = 0;
    Extended value = 0;
    bool operator==(const Placement &other) const
    {
        return column == other.column && row == other.row && sameValue(value, other.value);
    }
};

struct DataRead
{
    DataFileRead::Outcome outcome = DataFileRead::Outcome::Loaded;
    int placedValues = 0;
    std::vector<Placement> placed;
};

const char *outcomeName(DataFileRead::Outcome outcome)
{
    switch (outcome) {
    case DataFileRead::Outcome::Loaded:
        return "Loaded";
    case DataFileRead::Outcome::FormatError:
        return "FormatError";
    case DataFileRead::Outcome::NoData:
        return "NoData";
    case DataFileRead::Outcome::NumberTooLong:
        return "NumberTooLong";
    case DataFileRead::Outcome::FileTooLarge:
        return "FileTooLarge";
    }
    return "?";
}

DataRead readData(std::string_view bytes)
{
    std::istringstream in {std::string(bytes)};
    DataRead result;
    const DataFileRead read = readDataFile(in, [&](int column, int row, Extended value) {
        result.placed.push_back({column, row, value});
    });
    result.outcome = read.outcome;
    result.placedValues = read.placedValues;
    return result;
}

// The numbers of a data file as its rules say: runs of bytes above 32, up to a Ctrl-Z.
std::vector<std::string_view> dataTokens(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\x1A'));
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < bytes.size()) {
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) <= 32)
            ++i;
        const std::size_t start = i;
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) > 32)
            ++i;
        if (i > start)
            tokens.push_back(bytes.substr(start, i - start));
    }
    return tokens;
}

std::optional<Extended> dataNumber(std::string_view token)
{
    if (token.size() > static_cast<std::size_t>(kMaxNumberLength))
        return std::nullopt;
    try {
        return toReal(token, '.');
    } catch (const ConversionError &) {
        return std::nullopt;
    }
}

// The spelling of a number, whatever its size: a sign, digits with one full stop, an exponent.
bool spellsANumber(const std::string &text)
{
    static const std::regex kNumber(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
    return std::regex_match(text, kNumber);
}

// A run too long for a number but that could still begin one: its first 65 characters spell a
// number, or do with a digit more (whether the value would fit is not the question).
bool tooLongNumber(std::string_view token)
{
    if (token.size() <= static_cast<std::size_t>(kMaxNumberLength))
        return false;
    const std::string start(token.substr(0, static_cast<std::size_t>(kMaxNumberLength) + 1));
    return spellsANumber(start) || spellsANumber(start + "0");
}

// The reading of a data file as its rules state it, on the whole split file (a byte-order mark
// at the start dropped). Inputs are far below the reader's byte bound.
DataRead modelRead(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const auto tokens = dataTokens(bytes);
    DataRead result;
    std::size_t next = 0;
    for (int row = 1; row <= kDataRows; ++row) {
        for (int column = 0; column < kDataColumns; ++column, ++next) {
            Extended value = 0; // a missing number
            if (next < tokens.size()) {
                if (tooLongNumber(tokens[next])) {
                    result.outcome = DataFileRead::Outcome::NumberTooLong;
                    return result;
                }
                const auto number = dataNumber(tokens[next]);
                if (!number) {
                    result.outcome = DataFileRead::Outcome::FormatError;
                    return result;
                }
                value = *number;
            }
            if (row == 2 && value == 0) {
                result.outcome = DataFileRead::Outcome::NoData;
                return result;
            }
            if (row == 1 || value != 0) {
                result.placed.push_back({column, row, value});
                ++result.placedValues;
            }
        }
    }
    return result;
}

// The table the loader shows: the general format of every value placed.
PlainGrid tableOf(const DataRead &read)
{
    PlainGrid table(kDataColumns, kDataRows + 1);
    for (const auto &p : read.placed)
        table.setCell(p.column, p.row, formatGeneral(p.value));
    return table;
}

std::vector<std::string> cellsInRowOrder(const Grid &table)
{
    std::vector<std::string> cells;
    for (int row = 1; row <= kDataRows; ++row)
        for (int column = 0; column < kDataColumns; ++column)
            cells.push_back(table.cell(column, row));
    return cells;
}

void checkDataFileOnce(std::string_view input, const std::vector<std::string_view> &tokens)
{
    const DataRead read = readData(input);
    const DataRead model = modelRead(input);
    if (read.outcome != model.outcome || read.placed != model.placed
        || read.placedValues != model.placedValues
        || read.placedValues != static_cast<int>(read.placed.size()))
        violated(std::string("the data file reads as ") + outcomeName(read.outcome) + " with "
                 + std::to_string(read.placedValues) + " values, its rules give "
                 + outcomeName(model.outcome) + " with " + std::to_string(model.placedValues));

    // Loaded, saved and loaded again: the same table up to the first empty cell, where saving
    // stops; and the second save writes the same bytes.
    if (read.outcome == DataFileRead::Outcome::Loaded) {
        const PlainGrid table = tableOf(read);
        const std::string saved = dataFileText(table);
        if (saved.find(',') != std::string::npos)
            violated("a saved data file holds a comma: " + shown(saved));
        const DataRead again = readData(saved);
        if (again.outcome != DataFileRead::Outcome::Loaded)
            violated("a loaded table saves as " + shown(saved) + ", which reads as "
                     + outcomeName(again.outcome));
        const auto before = cellsInRowOrder(table);
        const auto after = cellsInRowOrder(tableOf(again));
        const auto firstEmpty = std::find(before.begin(), before.end(), std::string());
        for (std::size_t i = 0; i < before.size(); ++i) {
            const bool kept = static_cast<std::ptrdiff_t>(i) < firstEmpty - before.begin();
            if (after[i] != (kept ? before[i] : std::string()))
                violated("cell " + std::to_string(i) + " of the table " + shown(before[i])
                         + " reads back from " + shown(saved) + " as " + shown(after[i]));
        }
        if (dataFileText(tableOf(again)) != saved)
            violated("saving a table read back from " + shown(saved) + " writes other bytes");
    }

    // A table typed by the user, every cell a non-zero number (with either decimal mark), is
    // saved and read back as the general format of its numbers.
    PlainGrid typed(kDataColumns, kDataRows + 1);
    std::vector<Extended> values;
    for (std::string_view token : tokens) {
        if (values.size() == static_cast<std::size_t>(kDataRows * kDataColumns))
            break;
        std::string cell(token);
        std::string withStops = cell;
        std::replace(withStops.begin(), withStops.end(), ',', '.');
        const auto value = dataNumber(withStops);
        if (!value || *value == 0)
            continue;
        const int index = static_cast<int>(values.size());
        typed.setCell(index % kDataColumns, 1 + index / kDataColumns, cell);
        values.push_back(*value);
    }
    const std::string saved = dataFileText(typed);
    const DataRead back = readData(saved);
    const auto expected = values.size() >= 2 * kDataColumns ? DataFileRead::Outcome::Loaded
                                                            : DataFileRead::Outcome::NoData;
    if (back.outcome != expected)
        violated("a typed table saves as " + shown(saved) + ", which reads as "
                 + outcomeName(back.outcome));
    if (back.outcome != DataFileRead::Outcome::Loaded)
        return;
    const auto cells = cellsInRowOrder(tableOf(back));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string want = i < values.size() ? formatGeneral(values[i]) : std::string();
        if (cells[i] != want)
            violated("typed cell " + std::to_string(i) + " reads back from " + shown(saved) + " as "
                     + shown(cells[i]) + ", not " + shown(want));
    }
}

// ---- RTF and reports

// A line as the RTF writer and reader carry it: well-formed UTF-8 as it is, any other byte as
// its Latin-1 character (as the plain-text reader reads it); a CR stays in the line.
std::string carriedLine(std::string_view line)
{
    if (isValidUtf8(line))
        return std::string(line);
    std::string out;
    bool first = true;
    for (std::string_view part : split(line, '\r')) {
        if (!first)
            out += '\r';
        first = false;
        for (const auto &read : readPlainText(part))
            out += read;
    }
    return out;
}

// RTF that any reader can parse: 7-bit text, the document one balanced group.
void checkWrittenRtf(const std::string &rtf, const Lines &lines)
{
    if (!rtf.starts_with("{\\rtf1") || rtf.back() != '}')
        violated("writeRtf(" + shown(lines) + ") is no RTF document: " + shown(rtf));
    long depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        const auto c = static_cast<unsigned char>(rtf[i]);
        if ((c < 0x20 && c != '\n') || c >= 0x7F)
            violated("writeRtf(" + shown(lines) + ") holds the byte " + std::to_string(c));
        if (c == '\\')
            ++i;
        else if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0 && i + 1 != rtf.size())
            violated("writeRtf(" + shown(lines) + ") closes its document early");
    }
    if (depth != 0)
        violated("writeRtf(" + shown(lines) + ") leaves groups open");
}

void checkReadsBack(const Lines &lines, const Lines &expected, const RtfFont &font = {})
{
    const std::string rtf = writeRtf(lines, font);
    checkWrittenRtf(rtf, lines);
    const auto read = readRtf(rtf);
    if (!read || *read != expected)
        violated("writeRtf(" + shown(lines) + ") reads back as "
                 + (read ? shown(*read) : std::string("no RTF")));
}

bool exceeds(const Lines &lines, const TextLimits &limits)
{
    return lines.size() > limits.lines
        || std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
               return characterCount(line) > limits.lineLength;
           });
}

// Read within limits, a text gives the lines it gives without them, or is refused when they
// pass the limits.
template<typename Read>
void checkLimits(const Lines &unlimited, const TextLimits &limits, Read read)
{
    std::optional<Lines> limited;
    try {
        limited = read(limits);
    } catch (const TextTooLarge &) { }
    if (exceeds(unlimited, limits) ? limited.has_value() : limited != unlimited)
        violated("within " + std::to_string(limits.lines) + " lines of "
                 + std::to_string(limits.lineLength) + " characters, "
                 + (limited ? shown(*limited) : std::string("refused")) + " is read instead of "
                 + shown(unlimited));
}

constexpr TextLimits kSmallLimits {4, 40};

// The lines of the report window after setLines(), as it saves them.
Lines asShown(const Lines &lines)
{
    ReportText text;
    text.setLines(lines);
    return text.lines();
}

void checkPlainText(std::string_view bytes, const Lines &lines)
{
    for (const auto &line : lines) {
        if (!isValidUtf8(line) || line.find_first_of("\r\n") != std::string::npos)
            violated("plain text " + shown(bytes) + " gives the line " + shown(line));
    }
    const std::size_t ends = lineEnds(bytes);
    const bool tail = !bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n';
    if (lines.size() != ends + (tail ? 1 : 0))
        violated("plain text " + shown(bytes) + " gives " + shown(lines) + " for "
                 + std::to_string(ends) + " line ends");
    if (isValidUtf8(bytes)) {
        std::string text;
        for (const auto &line : lines)
            text += line;
        std::string expected(bytes);
        std::erase_if(expected, [](char c) { return c == '\r' || c == '\n'; });
        if (text != expected)
            violated("plain text " + shown(bytes) + " loses or changes text: " + shown(lines));
    }
}

// ---- Samples CSV

using Record = std::vector<std::string>;

// The records read, and the malformed ones in their place: the reader goes on after them.
struct CsvRead
{
    std::vector<Record> records;
    std::vector<long> lines;
    // Each malformed record's message, after how many good records it came.
    std::vector<std::pair<std::size_t, std::string>> errors;
};

CsvRead readCsv(std::string_view bytes)
{
    std::istringstream in {std::string(bytes)};
    CsvReader reader(in);
    CsvRead read;
    Record record;
    for (;;) {
        try {
            if (!reader.next(record))
                break;
            read.records.push_back(record);
            read.lines.push_back(reader.recordLine());
        } catch (const CsvRecordError &error) {
            read.errors.emplace_back(read.records.size(), error.what());
        }
        if (read.records.size() + read.errors.size() > bytes.size() + 1)
            violated("the CSV reader gives more records than " + shown(bytes) + " has bytes");
    }
    return read;
}

// A malformed record's line, from its message.
long errorLine(const std::string &message)
{
    return std::stol(message.substr(message.find(' ') + 1));
}

// A field copied from the input as the batch writes it: one a spreadsheet would take for a
// formula begins with an apostrophe.
std::string asText(const std::string &field)
{
    if (!field.empty()
        && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@'
            || field[0] == '\t' || field[0] == '\r'))
        return "'" + field;
    return field;
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return text;
}

bool isBlank(const Record &record)
{
    return record.size() == 1 && record[0].empty();
}

// A file rewritten per input, for the program that reads its samples from a path.
class ScratchFile
{
public:
    ScratchFile()
    {
        std::string pattern
            = (std::filesystem::temp_directory_path() / "orbela-fuzz-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw std::runtime_error("mkstemp failed");
        ::close(fd);
        m_path = pattern;
    }
    ~ScratchFile() { std::remove(m_path.c_str()); }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    const std::string &write(std::string_view bytes)
    {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + m_path);
        return m_path;
    }

private:
    std::string m_path;
};

const char *const kBatchHeader[] = {"sample",    "aberrations", "cells",    "yield",    "count_lcl",
                                    "count_ucl", "dose",        "dose_lcl", "dose_ucl", "error"};

// orbela-calc's batch over the input as its samples file.
void checkBatch(std::string_view input, const CsvRead &read)
{
    static ScratchFile file;
    const std::string &path = file.write(input);
    const char *argv[] = {"orbela-calc", "dose", "--c",  "0.001",     "--b",
                          "0.02",        "--a",  "0.06", "--samples", path.c_str()};
    std::ostringstream out, err;
    int status = 0;
    {
        const ScopedFormatSettings keep(formatSettings()); // the program sets its own
        status = cli::runCalc(static_cast<int>(std::size(argv)), argv, out, err);
    }
    const std::string what = "orbela-calc's batch over " + shown(input);

    // The items in reading order: a good record (its index) or a malformed one (its message).
    struct Item
    {
        const Record *record = nullptr;
        const std::string *error = nullptr;
    };
    std::vector<Item> items;
    std::size_t nextError = 0;
    for (std::size_t r = 0; r <= read.records.size(); ++r) {
        while (nextError < read.errors.size() && read.errors[nextError].first == r)
            items.push_back({nullptr, &read.errors[nextError++].second});
        if (r < read.records.size())
            items.push_back({&read.records[r], nullptr});
    }
    const auto header = std::find_if(items.begin(), items.end(), [](const Item &item) {
        return !item.record || !isBlank(*item.record);
    });
    std::vector<std::size_t> columns;
    if (header != items.end() && header->record) {
        Record names;
        for (const auto &name : *header->record)
            names.push_back(lowered(name));
        for (const char *name : {"sample", "aberrations", "cells"}) {
            const auto at = std::find(names.begin(), names.end(), name);
            // A column named twice is as good as none: which copy holds the counts is unknown.
            if (at == names.end() || std::count(names.begin(), names.end(), name) > 1)
                break;
            columns.push_back(static_cast<std::size_t>(at - names.begin()));
        }
    }
    if (columns.size() < 3 || input.starts_with("\xFF\xFE") || input.starts_with("\xFE\xFF")) {
        // An empty file, a header without the columns or with one twice, a UTF-16 file, or a
        // malformed record before the header.
        if (status != 1 || !out.str().empty() || err.str().empty())
            violated(what + " writes " + shown(out.str()) + " and status " + std::to_string(status)
                     + " for a file without samples");
        return;
    }

    const CsvRead output = readCsv(out.str());
    if (!output.errors.empty() || output.records.empty()
        || output.records[0] != Record(std::begin(kBatchHeader), std::end(kBatchHeader)))
        violated(what + " writes no CSV of results: " + shown(out.str()));
    const ScopedFormatSettings stops(FormatSettings {'.', ""});
    bool failed = false;
    std::size_t row = 1;
    for (auto item = header + 1; item != items.end(); ++item) {
        if (item->record && isBlank(*item->record))
            continue;
        if (row >= output.records.size())
            violated(what + " leaves out the sample "
                     + (item->record ? shown(*item->record) : *item->error));
        const Record &result = output.records[row++];
        const std::string rowName = what + ", row " + shown(result);
        if (result.size() != std::size(kBatchHeader))
            violated(rowName + " does not have the header's fields");
        if (item->error) {
            // A malformed record fails alone, in its own row.
            if (result != Record {"", "", "", "", "", "", "", "", "", *item->error})
                violated(rowName + " is not the row of the malformed record "
                         + shown(*item->error));
            failed = true;
            continue;
        }
        const Record &sample = *item->record;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string field
                = columns[i] < sample.size() ? sample[columns[i]] : std::string();
            // The counts (not the name) are written as the integers read, where they read as one.
            std::string written = asText(field);
            if (i > 0) {
                try {
                    written = std::to_string(toInteger(field));
                } catch (const ConversionError &) { }
            }
            if (result[i] != written)
                violated(rowName + " does not repeat its sample's fields " + shown(sample));
        }
        const bool ok = result[9].empty();
        failed = failed || !ok;
        for (std::size_t i = 3; i < 9; ++i) {
            if (ok ? !tryReal(result[i]) : !result[i].empty())
                violated(rowName + ": its values are no numbers, or its error has values");
        }
    }
    if (row != output.records.size())
        violated(what + " writes more rows than there are samples");
    if (status != (failed ? 1 : 0))
        violated(what + " exits with status " + std::to_string(status));
}

} // namespace

void checkNumbers(std::string_view input)
{
    for (std::size_t s = 0; s < std::size(kSettings); ++s) {
        const ScopedFormatSettings settings(kSettings[s]);
        const NumberShapes &shapes = shapesOf(s);
        checkTextToReal(input, shapes);
        checkTextToInteger(input);
        checkReadBackNumber(input, shapes);
        if (input.size() >= 10)
            checkFormats(valueFromBytes(input), shapes);
    }
}

void checkDataFile(std::string_view input)
{
    const auto tokens = dataTokens(input);
    for (const FormatSettings &settings : {FormatSettings {'.', ","}, FormatSettings {',', "."}}) {
        const ScopedFormatSettings scoped(settings);
        checkDataFileOnce(input, tokens);
    }
}

void checkRtf(std::string_view input)
{
    const auto lines = readRtf(input);
    if (lines.has_value() != input.starts_with("{\\rtf"))
        violated("readRtf takes " + shown(input) + (lines ? " for RTF" : " for no RTF"));
    if (lines) {
        for (const auto &line : *lines) {
            if (!isValidUtf8(line))
                violated("readRtf(" + shown(input) + ") gives the line " + shown(line)
                         + ", which is not UTF-8");
        }
        checkReadsBack(*lines, *lines);
        checkLimits(*lines, kSmallLimits, [&](const TextLimits &l) { return *readRtf(input, l); });
    }

    // The input as lines of any bytes, in a font of any name and size.
    Lines written;
    Lines expected;
    for (std::string_view line : split(input, '\n')) {
        written.emplace_back(line);
        expected.push_back(carriedLine(line));
    }
    RtfFont font;
    font.family = written[0].substr(0, 40);
    font.pixelSize = input.empty() ? 0 : static_cast<signed char>(input[0]) * 41;
    checkReadsBack(written, expected, font);
}

// UTF-16 code units (big or little end first) as UTF-8, written apart from the reader: code
// points first, then their bytes. A surrogate without its partner, or an odd byte at the end,
// stands for U+FFFD.
std::string utf16AsUtf8(std::string_view bytes, bool bigEndian)
{
    std::vector<std::uint32_t> units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        const std::uint32_t lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        units.push_back(hi * 256 + lo);
    }
    std::vector<std::uint32_t> points;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            points.push_back(0x10000 + (units[i] - 0xD800) * 0x400 + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            points.push_back(high || low ? 0xFFFD : units[i]);
        }
    }
    if (bytes.size() % 2 == 1)
        points.push_back(0xFFFD);
    std::string out;
    for (std::uint32_t p : points) {
        if (p < 0x80) {
            out += static_cast<char>(p);
        } else if (p < 0x800) {
            out += static_cast<char>(0xC0 | p >> 6);
            out += static_cast<char>(0x80 | (p & 0x3F));
        } else if (p < 0x10000) {
            out += static_cast<char>(0xE0 | p >> 12);
            out += static_cast<char>(0x80 | (p >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (p & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | p >> 18);
            out += static_cast<char>(0x80 | (p >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (p >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (p & 0x3F));
        }
    }
    return out;
}

void checkReportFile(std::string_view input)
{
    // A UTF-16 text with its byte-order mark reads as the same text in UTF-8.
    std::string decoded;
    std::string_view bytes = input;
    if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE")) {
        decoded = utf16AsUtf8(bytes.substr(2), bytes[0] == '\xFE');
        bytes = decoded;
    }
    if (bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());
    const bool rtf = bytes.starts_with("{\\rtf");
    const Lines unlimited = rtf ? *readRtf(bytes) : readPlainText(bytes);
    if (readReportFile(input, TextLimits {}) != unlimited)
        violated("readReportFile(" + shown(input) + ") does not read it as "
                 + (rtf ? "RTF" : "plain text"));
    if (!rtf)
        checkPlainText(bytes, unlimited);
    checkLimits(unlimited, kSmallLimits,
                [&](const TextLimits &l) { return readReportFile(input, l); });
    checkLimits(unlimited, kReportLimits,
                [&](const TextLimits &l) { return readReportFile(input, l); });

    // Opened, saved by the window and opened again: the same lines.
    const Lines opened = asShown(unlimited);
    const std::string saved = writeRtf(opened);
    const Lines reopened = asShown(readReportFile(saved, TextLimits {}));
    if (reopened != opened)
        violated("the report " + shown(opened) + " saved and opened again is " + shown(reopened));

    // Saved as plain text by another program, with any line end: the same lines, unless its text
    // itself starts like RTF or with a byte order mark, or holds a CR.
    if (!opened.empty()
        && (opened[0].starts_with("{\\rtf") || opened[0].starts_with(kByteOrderMark)))
        return;
    if (std::any_of(opened.begin(), opened.end(),
                    [](const std::string &line) { return line.find('\r') != std::string::npos; }))
        return;
    for (const char *end : {"\r\n", "\n", "\r"}) {
        std::string text;
        for (const auto &line : opened)
            text += line + end;
        if (readReportFile(text, TextLimits {}) != opened)
            violated("the report " + shown(opened) + " as plain text does not read back");
    }
}

// Whether a text is UTF-8 of characters XML 1.0 allows, decoded apart from workbookText: each
// sequence's length from its lead byte, then its code point's range.
bool xmlUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1
            : (lead >> 5) == 0x6               ? 2
            : (lead >> 4) == 0xE               ? 3
            : (lead >> 3) == 0x1E              ? 4
                                               : 0;
        if (length == 0 || i + length > text.size())
            return false;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length])
            return false; // overlong
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD
            || (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD)
            || (code >= 0x10000 && code <= 0x10FFFF);
        if (!allowed)
            return false;
        i += length;
    }
    return true;
}

// A field as a workbook writes it: text XML allows, the same again when written twice, and
// unchanged where it was such text already.
void checkWorkbookText(const std::string &field)
{
    const std::string written = workbookText(field);
    if (!xmlUtf8(written))
        violated("the workbook text of " + shown(field) + " is " + shown(written)
                 + ", which XML does not allow");
    if (workbookText(written) != written)
        violated("the workbook text of " + shown(field) + " changes when written again");
    if (xmlUtf8(field) && written != field)
        violated("the workbook text of " + shown(field) + " changes it");
    if (written.size() > 3 * field.size())
        violated("the workbook text of " + shown(field) + " grows beyond a U+FFFD a byte");
}

void checkSamplesCsv(std::string_view input)
{
    const CsvRead read = readCsv(input);
    for (const auto &[before, error] : read.errors) {
        static const std::regex kMessage("line ([0-9]+): (a quoted field is not closed|a quoted "
                                         "field is followed by more text|the record is longer "
                                         "than 1 MiB)");
        std::smatch match;
        if (!std::regex_match(error, match, kMessage))
            violated("the CSV reader fails on " + shown(input) + " with " + shown(error));
        const long line = std::stol(match[1]);
        if (line < 1 || static_cast<std::size_t>(line) > lineEnds(input) + 1)
            violated("the CSV reader names line " + std::to_string(line) + " of " + shown(input));
    }
    // Each record starts on the line after the last line of the one before: the line ends in its
    // quoted fields count. A malformed record is skipped whole, its quoted lines with it, so what
    // follows it starts on a later line than it.
    std::vector<long> expectedLines;
    long line = 1;
    long after = 0; // after a malformed record: the line the next one must follow, else 0
    std::size_t nextError = 0;
    for (std::size_t r = 0; r <= read.records.size(); ++r) {
        for (; nextError < read.errors.size() && read.errors[nextError].first == r; ++nextError) {
            const long at = errorLine(read.errors[nextError].second);
            if (after ? at <= after : at != line)
                violated("the malformed record of " + shown(input) + " at line "
                         + std::to_string(line) + " is said to be at line " + std::to_string(at));
            after = at;
        }
        if (r == read.records.size())
            break;
        if (after) {
            if (read.lines[r] <= after)
                violated("a record of " + shown(input) + " starts inside the malformed one at line "
                         + std::to_string(after));
            line = read.lines[r];
            after = 0;
        }
        expectedLines.push_back(line);
        for (const auto &field : read.records[r])
            line += static_cast<long>(lineEnds(field));
        ++line;
    }
    if (read.lines != expectedLines)
        violated("the records of " + shown(input) + " are given the wrong lines");
    // The good records written back one after the other have their lines in sequence.
    expectedLines.clear();
    line = 1;
    for (const Record &record : read.records) {
        expectedLines.push_back(line);
        for (const auto &field : record)
            line += static_cast<long>(lineEnds(field));
        ++line;
    }

    // Written back field by field, after a byte order mark as a spreadsheet writes it: the same
    // records on the same lines.
    std::string written(kByteOrderMark);
    for (const Record &record : read.records) {
        for (std::size_t i = 0; i < record.size(); ++i)
            written += (i ? "," : "") + csvField(record[i]);
        written += "\r\n";
    }
    const CsvRead again = readCsv(written);
    if (!again.errors.empty() || again.records != read.records || again.lines != expectedLines)
        violated("the records of " + shown(input) + " written as " + shown(written)
                 + " read back otherwise"
                 + (again.errors.empty() ? std::string() : ": " + again.errors[0].second));

    for (const Record &record : read.records)
        for (const auto &field : record)
            checkWorkbookText(field);
    checkBatch(input, read);
}

// The atomic save: the first byte chooses what stands at the target (nothing, a file of one of
// several modes, a link to such a file, a folder, a FIFO), the rest is the content. Afterwards
// the target holds exactly the content, a replaced file keeps its mode, a link stays a link,
// nothing else is left in the folder, and a refusal is a FileError that quotes the path and
// changes nothing.
void checkSave(std::string_view input)
{
    namespace fs = std::filesystem;
    // One folder for every input of a run, removed with what it holds when the run ends.
    static const struct SaveFolder
    {
        fs::path path;
        SaveFolder()
        {
            std::string pattern = (fs::temp_directory_path() / "orbela-fuzz-save-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                throw std::runtime_error("mkdtemp failed");
            path = pattern;
        }
        ~SaveFolder()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } saveFolder;
    const fs::path &folder = saveFolder.path;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path(), ignored);

    const unsigned choice = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
    const std::string_view content = input.empty() ? input : input.substr(1);
    static constexpr ::mode_t kModes[] = {0644, 0640, 0600, 0664, 0604, 0400};
    const ::mode_t mode = kModes[(choice >> 3) % std::size(kModes)];
    const std::string target = (folder / "report \"x\".rtf").string();
    const std::string other = (folder / "old.rtf").string();
    enum { Nothing, File, Link, Folder, Fifo } what = static_cast<decltype(Nothing)>(choice % 5);

    auto plant = [&](const std::string &path) {
        std::ofstream(path, std::ios::binary) << "old content";
        fs::permissions(path, static_cast<fs::perms>(mode), fs::perm_options::replace);
    };
    switch (what) {
    case Nothing:
        break;
    case File:
        plant(target);
        break;
    case Link:
        plant(other);
        fs::create_symlink(other, target);
        break;
    case Folder:
        fs::create_directory(target);
        break;
    case Fifo:
        ::mkfifo(target.c_str(), 0644);
        break;
    }
    const bool refused = what == Folder || what == Fifo
        || ((what == File || what == Link) && !(mode & 0200) && ::geteuid() != 0);

    try {
        writeFileAtomically(target, content);
        if (refused)
            violated("a save over "
                     + std::string(what == Folder ? "a folder"
                                                  : "a FIFO or a "
                                                    "read-only file")
                     + " was not refused");
    } catch (const FileError &error) {
        if (!refused)
            violated(std::string("a save was refused: ") + error.what());
        if (std::string(error.what()).find("\"" + target + "\"") == std::string::npos)
            violated(std::string("a refusal does not quote the file: ") + error.what());
        return;
    }
    const std::string written = what == Link ? other : target;
    std::ifstream in(written, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (back != content)
        violated("the saved file does not hold what was saved: " + shown(content));
    if (what == Link && !fs::is_symlink(target))
        violated("the link was replaced by a file");
    if (what == File || what == Link) {
        const auto perms = fs::status(written).permissions() & fs::perms::mask;
        if (perms != static_cast<fs::perms>(mode))
            violated("a replaced file of mode " + std::to_string(mode) + " changed its mode");
    }
    const std::size_t expected = what == Link ? 2 : 1;
    std::size_t names = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(folder))
        ++names;
    if (names != expected)
        violated("the save left " + std::to_string(names - expected) + " more file(s) behind");
}

namespace {

// The input's lines as the texts typed for c, b, a, the six covariance elements, the counts and
// D0; a missing line keeps the IAEA (2011) example's value (and a distribution of its own).
std::vector<std::string> typedCurve(std::string_view input)
{
    std::vector<std::string> texts {"0.0012803190139270176",
                                    "0.0210387243280200226",
                                    "0.0630325340436019010",
                                    "2.2222314035235048e-07",
                                    "-9.9490438104176328e-07",
                                    "4.3799444985566825e-07",
                                    "2.6601012699432389e-05",
                                    "-1.5104938204460767e-05",
                                    "1.6059139496172697e-05",
                                    "160,55,19,17,9,4",
                                    "2.7"};
    std::size_t i = 0;
    for (std::string_view line : split(input, '\n')) {
        if (i >= texts.size())
            break;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A NUL cannot pass through argv; the text up to it is what a shell would pass.
        texts[i++] = std::string(line.substr(0, line.find('\0')));
    }
    return texts;
}

// Every number of a JSON value is finite (nlohmann writes a NaN or an infinity as null, so a
// number read back is one; what is checked is that each value is a number, null, or a structure
// of them, as the output documents).
void checkJsonValues(const nlohmann::json &value, const std::string &what)
{
    if (value.is_number()) {
        if (!std::isfinite(value.get<double>()))
            violated(what + " holds a value that is not finite");
    } else if (value.is_structured()) {
        for (const auto &item : value)
            checkJsonValues(item, what);
    } else if (!value.is_null() && !value.is_string() && !value.is_boolean()) {
        violated(what + " holds a value of an unexpected kind");
    }
}

void checkCurveSubcommand(std::string_view input, const char *subcommand, bool withD0)
{
    const std::vector<std::string> t = typedCurve(input);
    std::vector<std::string> args {"orbela-calc", subcommand, "--c",      t[0], "--b",      t[1],
                                   "--a",         t[2],       "--var-c",  t[3], "--cov-cb", t[4],
                                   "--cov-ca",    t[5],       "--var-b",  t[6], "--cov-ba", t[7],
                                   "--var-a",     t[8],       "--counts", t[9], "--json"};
    if (withD0)
        args.insert(args.end(), {"--d0", t[10]});
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    int status = 0;
    const std::string what = std::string("orbela-calc ") + subcommand + " on " + shown(input);
    {
        const ScopedFormatSettings keep(formatSettings());
        // Any exception escaping here is a finding of its own (the target lets it through).
        status = cli::runCalc(static_cast<int>(argv.size()), argv.data(), out, err);
    }
    if (status < 0 || status > 2)
        violated(what + " exits with status " + std::to_string(status));
    // A field's text echoed in a message is the user's own: only a library text the input does
    // not hold counts.
    for (const char *library : {"boost::", "Error in function", "terminate called"})
        if (input.find(library) == std::string_view::npos
            && (err.str().find(library) != std::string::npos
                || out.str().find(library) != std::string::npos))
            violated(what + " shows a library's own text: " + shown(err.str()));
    if (status == 2) {
        // A usage mistake (an option's value CLI11 takes for an option): nothing on stdout.
        if (!out.str().empty())
            violated(what + " writes output for a usage mistake");
        return;
    }
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(out.str());
    } catch (const nlohmann::json::exception &) {
        violated(what + " writes no JSON: " + shown(out.str()));
    }
    if (!j.is_object() || !j.contains("messages") || !j["messages"].is_array())
        violated(what + " writes JSON without its messages");
    checkJsonValues(j, what);
    // Status 1 exactly where something is said to be missing.
    const bool said = !j["messages"].empty();
    if ((status == 1) != said)
        violated(what + " exits with status " + std::to_string(status) + " beside messages "
                 + shown(j["messages"].dump()));
}

} // namespace

void checkHeterogeneous(std::string_view input)
{
    checkCurveSubcommand(input, "heterogeneous", true);
}

void checkUncertainty(std::string_view input)
{
    checkCurveSubcommand(input, "uncertainty", false);
}

} // namespace orbela::fuzz
