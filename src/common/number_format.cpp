#include "common/number_format.h"

#include "common/errors.h"
#include "common/format_settings.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace orbela {

namespace {

constexpr int kSignificantDigits = 18; // what takes part in every rounding
constexpr int kGeneralDigits = 15;

// A value as its 18 significant digits, correctly rounded: value = 0.d1d2d3... * 10^(exponent+1),
// i.e. digits[0] has the place value 10^exponent.
struct Decimal
{
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool isZero() const { return digits.find_first_not_of('0') == std::string::npos; }
};

__extension__ typedef unsigned __int128 Uint128; // GCC and Clang both have it

// 10^k for k = 0 .. 38, the powers below 2^128.
constexpr std::array<Uint128, 39> kPowersOfTen = [] {
    std::array<Uint128, 39> p {};
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k)
        p[k] = p[k - 1] * 10;
    return p;
}();

// 10^k for k = 0 .. 27 as long doubles, all exact (5^27 < 2^64): a whole number below 2^64
// divided by one, or multiplied by one, is a single rounding, and so the correctly rounded value
// of that decimal, as strtold reads it.
constexpr std::array<Extended, 28> kExactPowersOfTen = [] {
    std::array<Extended, 28> p {};
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k)
        p[k] = p[k - 1] * 10;
    return p;
}();

// The 18 significant digits of |value|, correctly rounded (ties to even, as the C library's
// printing rounds), as the integer `significand` whose first digit has the place value
// 10^decimalExponent, by exact integer arithmetic: value = m 2^q with m the 64 bits of the long
// double's significand, N = round(m 10^k 2^q) with k such that 10^17 <= N < 10^18. The product
// m 10^k takes at most 192 bits. False where the value lies outside the range that covers
// (below about 1e-21 or from 1e18 on, where the library's printing does it).
bool fastSignificand(Extended value, std::uint64_t &significand, int &decimalExponent)
{
    // |value| = m 2^(binaryExponent - 64), m's top bit set: a normal value's own significand and
    // exponent, read from its bits (the x87 format keeps the top bit), else through frexp.
    int binaryExponent = 0;
    std::uint64_t m = 0;
    std::uint64_t bits = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char *>(&value) + sizeof bits,
                sizeof signAndExponent);
    const int biased = signAndExponent & 0x7FFF;
    if (biased != 0 && biased != 0x7FFF && (bits >> 63) != 0) {
        m = bits;
        binaryExponent = biased - 16382;
    } else {
        const Extended fraction = std::frexp(std::fabs(value), &binaryExponent); // [0.5, 1)
        m = static_cast<std::uint64_t>(std::ldexp(fraction, 64)); // exact: 64 bits
    }
    const int q = binaryExponent - 64;
    // An estimate of the decimal exponent of the value, corrected below.
    int exponent
        = static_cast<int>(std::floor((binaryExponent - 1) * 0.30102999566398119521373889472449));
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int k = kSignificantDigits - 1 - exponent;
        const int shift = -q;
        if (k < 0 || k >= static_cast<int>(kPowersOfTen.size()) || shift <= 0 || shift >= 192)
            return false;
        // m 10^k as three 64-bit words, high to low.
        const Uint128 p = kPowersOfTen[static_cast<std::size_t>(k)];
        const Uint128 low = static_cast<Uint128>(m) * static_cast<std::uint64_t>(p);
        const Uint128 high
            = static_cast<Uint128>(m) * static_cast<std::uint64_t>(p >> 64) + (low >> 64);
        const std::uint64_t w0 = static_cast<std::uint64_t>(low);
        const std::uint64_t w1 = static_cast<std::uint64_t>(high);
        const std::uint64_t w2 = static_cast<std::uint64_t>(high >> 64);
        // N = product >> shift, the remainder against half of 2^shift.
        auto bit = [&](int i) -> std::uint64_t { // word i of the product, 0 above
            return i == 0 ? w0 : i == 1 ? w1 : i == 2 ? w2 : 0;
        };
        auto wordAt = [&](int from) -> std::uint64_t { // the 64 bits from bit `from` up
            const int word = from / 64, offset = from % 64;
            if (offset == 0)
                return bit(word);
            return (bit(word) >> offset) | (bit(word + 1) << (64 - offset));
        };
        if (shift + 64 < 192 && wordAt(shift + 64) != 0)
            return false; // N beyond 64 bits: cannot be with a right estimate
        std::uint64_t n = wordAt(shift);
        // The remainder's bits below `shift`: the half bit, and whether any below it is set.
        const int halfBit = shift - 1;
        const bool half = (bit(halfBit / 64) >> (halfBit % 64)) & 1;
        bool below = false;
        for (int word = 0; word * 64 < halfBit && !below; ++word) {
            const int bits = std::min(64, halfBit - word * 64);
            const std::uint64_t mask
                = bits == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1;
            below = (bit(word) & mask) != 0;
        }
        constexpr std::uint64_t kLow = 100000000000000000ULL; // 10^17
        constexpr std::uint64_t kHigh = 1000000000000000000ULL; // 10^18
        if (n >= kHigh) {
            ++exponent;
            continue;
        }
        if (n < kLow) {
            --exponent;
            continue;
        }
        if (half && (below || (n & 1)))
            ++n;
        if (n == kHigh) { // rounded up to the next power of ten
            n = kLow;
            ++exponent;
        }
        significand = n;
        decimalExponent = exponent;
        return true;
    }
    return false;
}

// The same as a Decimal.
bool fastDigits(Extended value, Decimal &d)
{
    std::uint64_t n = 0;
    int exponent = 0;
    if (!fastSignificand(value, n, exponent))
        return false;
    d.negative = std::signbit(value);
    d.digits.resize(kSignificantDigits);
    for (int i = kSignificantDigits - 1; i >= 0; --i) {
        d.digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    d.exponent = exponent;
    return true;
}

// The library's printing of the 18 digits, kept for the values the integer arithmetic does
// not cover.
Decimal decomposeByPrinting(Extended value)
{
    Decimal d;
    // "d.ddddddddddddddddde+XX", independent of the C locale.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                std::chars_format::scientific, kSignificantDigits - 1);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

    if (!text.empty() && text.front() == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.')
            d.digits.push_back(c);
    d.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    return d;
}

Decimal decompose(Extended value)
{
    if (std::isnan(value))
        throw FloatingPointError(FloatingPointError::Kind::InvalidOperation);
    if (std::isinf(value))
        throw FloatingPointError(FloatingPointError::Kind::Overflow);
    Decimal d;
    if (value != 0 && fastDigits(value, d))
        return d;
    return decomposeByPrinting(value);
}

// Rounds the digit string half away from zero to `keep` significant digits (keep >= 0); a carry
// out of the first digit raises the exponent. Digits beyond the 18 known ones are zeros.
Decimal roundTo(Decimal d, int keep)
{
    if (keep >= static_cast<int>(d.digits.size())) {
        d.digits.append(static_cast<std::size_t>(keep) - d.digits.size(), '0');
        return d;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (d.digits[static_cast<std::size_t>(i)] == '9') {
                d.digits[static_cast<std::size_t>(i)] = '0';
            } else {
                ++d.digits[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.digits.pop_back();
            if (keep == 0)
                d.digits = "1";
            ++d.exponent;
        }
    }
    return d;
}

// The digit of place value 10^place.
char digitAt(const Decimal &d, int place)
{
    // Places fall as indexes rise: with exponent 3, the tens (place 1) are at index 2. Places
    // outside the known digits read as '0', which supplies the zeros of 0.001 and of 1200 once its
    // digits are cut to "12".
    const int index = d.exponent - place;
    if (index < 0 || index >= static_cast<int>(d.digits.size()))
        return '0';
    return d.digits[static_cast<std::size_t>(index)];
}

std::string group(const std::string &integerDigits, const std::string &separator)
{
    if (separator.empty())
        return integerDigits;
    std::string out;
    const auto n = integerDigits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A separator goes before a digit when a multiple of three digits remains: in 1234567 that
        // is at indexes 1 and 4, giving 1,234,567.
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += integerDigits[i];
    }
    return out;
}

// The text as an error quotes it: a NUL would end the message where it stands, so it shows as
// "\0".
std::string quoted(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out + "'";
}

[[noreturn]] void notAReal(std::string_view text)
{
    throw ConversionError(quoted(text) + " is not a valid floating point value");
}

locale_t cLocale()
{
    // Created on the first call and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string formatGeneral(Extended value)
{
    Decimal d = decompose(value);
    // Returning before the sign is looked at makes a negative zero print as "0".
    if (d.isZero())
        return "0";
    d = roundTo(d, kGeneralDigits);
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();

    const char sep = formatSettings().decimalSeparator;
    std::string out = d.negative ? "-" : "";
    // Tested after rounding, because a carry can move the exponent: 999999999999999.9 rounds up to
    // exponent 15 and prints as 1E15.
    if (d.exponent >= -4 && d.exponent < 15) {
        for (int place = std::max(d.exponent, 0); place >= 0; --place)
            out += digitAt(d, place);
        // The place of the last digit left: 0.00012 has the digits "12" and exponent -4, so its
        // last place is -5. A result of 0 or more means there is no fraction, and no separator is
        // written.
        const int lastPlace = d.exponent - static_cast<int>(d.digits.size()) + 1;
        if (lastPlace < 0) {
            out += sep;
            for (int place = -1; place >= lastPlace; --place)
                out += digitAt(d, place);
        }
    } else {
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += sep;
            out.append(d.digits, 1);
        }
        out += 'E';
        out += std::to_string(d.exponent);
    }
    return out;
}

namespace {

// formatNumber by integer arithmetic, where the rounded value times 10^decimals has at most 18
// digits: the 18 significant digits rounded half away from zero at the last decimal kept, as
// roundTo does on their string. False where the strings must do it.
bool fastNumber(Extended value, int decimals, std::string &out)
{
    if (decimals < 0 || decimals >= kSignificantDigits || !std::isfinite(value))
        return false;
    std::uint64_t shown = 0; // the value as shown, times 10^decimals
    if (value != 0) {
        std::uint64_t n = 0;
        int exponent = 0;
        if (!fastSignificand(value, n, exponent))
            return false;
        const int keep = exponent + 1 + decimals; // the significant digits kept
        if (keep > kSignificantDigits)
            return false;
        if (keep >= 0) {
            const std::uint64_t unit
                = static_cast<std::uint64_t>(kPowersOfTen[std::size_t(kSignificantDigits - keep)]);
            shown = n / unit;
            if (unit > 1 && n % unit >= unit / 2) // the first digit dropped is 5 or more
                ++shown;
        }
    }
    const auto scale = static_cast<std::uint64_t>(kPowersOfTen[static_cast<std::size_t>(decimals)]);
    char integerDigits[24];
    const auto end
        = std::to_chars(integerDigits, integerDigits + sizeof integerDigits, shown / scale).ptr;
    const auto &settings = formatSettings();
    out.clear();
    if (std::signbit(value) && shown != 0)
        out += '-';
    out += group(std::string(integerDigits, end), settings.thousandsSeparator);
    if (decimals > 0) {
        out += settings.decimalSeparator;
        std::uint64_t fraction = shown % scale;
        const std::size_t at = out.size();
        out.append(static_cast<std::size_t>(decimals), '0');
        for (std::size_t i = out.size(); i > at && fraction > 0; fraction /= 10)
            out[--i] = static_cast<char>('0' + fraction % 10);
    }
    return true;
}

} // namespace

std::string formatNumber(Extended value, int decimals)
{
    if (std::string out; fastNumber(value, decimals, out))
        return out;
    Decimal d = decompose(value);
    if (d.exponent >= kSignificantDigits)
        return formatGeneral(value);

    const int keep = d.exponent + 1 + decimals;
    if (keep < 0)
        d.digits.assign(1, '0');
    else
        d = roundTo(d, keep);

    std::string integerDigits;
    for (int place = std::max(d.exponent, 0); place >= 0; --place)
        integerDigits += digitAt(d, place);
    std::string fraction;
    for (int place = -1; place >= -decimals; --place)
        fraction += digitAt(d, place);

    const auto &settings = formatSettings();
    std::string out = (d.negative && !d.isZero()) ? "-" : "";
    out += group(integerDigits, settings.thousandsSeparator);
    if (decimals > 0) {
        out += settings.decimalSeparator;
        out += fraction;
    }
    return out;
}

std::string formatInteger(std::int64_t value)
{
    return std::to_string(value);
}

namespace {

// The value of a rounded decimal, as strtold reads its text (correctly rounded, so the form of
// the text does not matter).
Extended valueOf(const Decimal &d)
{
    if (d.digits.empty() || d.isZero())
        return 0;
    // Up to 19 digits (their trailing zeros dropped) times a power of ten up to 10^27 either way:
    // one exact operation, the value strtold reads.
    std::size_t length = d.digits.size();
    while (d.digits[length - 1] == '0')
        --length;
    const int scale = d.exponent + 1 - static_cast<int>(length);
    if (length <= 19 && scale >= -27 && scale <= 27) {
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < length; ++i)
            n = n * 10 + static_cast<std::uint64_t>(d.digits[i] - '0');
        const Extended whole = static_cast<Extended>(n);
        const Extended value = scale < 0
            ? whole / kExactPowersOfTen[static_cast<std::size_t>(-scale)]
            : whole * kExactPowersOfTen[static_cast<std::size_t>(scale)];
        return d.negative ? -value : value;
    }
    std::string text = d.negative ? "-" : "";
    text += d.digits[0];
    text += '.';
    text.append(d.digits, 1);
    text += 'e' + std::to_string(d.exponent);
    return strtold_l(text.c_str(), nullptr, cLocale());
}

} // namespace

Extended roundedGeneral(Extended value)
{
    const Decimal d = decompose(value);
    if (d.isZero())
        return 0;
    return valueOf(roundTo(d, kGeneralDigits));
}

Extended roundedNumber(Extended value, int decimals)
{
    const Decimal d = decompose(value);
    if (d.exponent >= kSignificantDigits)
        return roundedGeneral(value);
    const int keep = d.exponent + 1 + decimals;
    if (keep < 0)
        return 0;
    return valueOf(roundTo(d, keep));
}

Extended toReal(std::string_view text)
{
    return toReal(text, formatSettings().decimalSeparator);
}

Extended toReal(std::string_view text, char decimalSeparator)
{
    // A plain decimal of up to 19 digits, as counts and most typed values are: its digits as a
    // whole number, exact, over an exact power of ten.
    {
        std::size_t i = 0;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::uint64_t n = 0;
        int digits = 0, decimals = 0;
        bool separatorSeen = false;
        for (; i < text.size() && digits <= 19; ++i) {
            const char c = text[i];
            if (isDigit(c)) {
                ++digits;
                n = n * 10 + static_cast<std::uint64_t>(c - '0');
                decimals += separatorSeen;
            } else if (c == decimalSeparator && !separatorSeen) {
                separatorSeen = true;
            } else {
                break;
            }
        }
        if (i == text.size() && digits > 0 && digits <= 19) {
            const Extended whole = static_cast<Extended>(n);
            const Extended value = decimals > 0
                ? whole / kExactPowersOfTen[static_cast<std::size_t>(decimals)]
                : whole;
            return negative ? -value : value;
        }
    }
    std::string normalized;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            normalized += '-';
        ++i;
    }
    int mantissaDigits = 0;
    bool separatorSeen = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            ++mantissaDigits;
            normalized += c;
        } else if (c == decimalSeparator && !separatorSeen) {
            separatorSeen = true;
            normalized += '.';
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        notAReal(text);
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        normalized += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            if (text[i] == '-')
                normalized += '-';
            ++i;
        }
        int exponentDigits = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            ++exponentDigits;
            normalized += text[i];
        }
        if (exponentDigits == 0)
            notAReal(text);
    }
    if (i != text.size())
        notAReal(text);

    // strtold is correctly rounded; the C locale keeps it away from the process's locale.
    const Extended value = strtold_l(normalized.c_str(), nullptr, cLocale());
    if (std::isinf(value))
        notAReal(text);
    return value;
}

std::int32_t toInteger(std::string_view text)
{
    auto fail = [&]() -> std::int32_t {
        throw ConversionError(quoted(text) + " is not a valid integer value");
    };
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return fail();
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return fail();
        magnitude = magnitude * 10 + (text[i] - '0');
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is. The bound is one above the largest positive value, to let -2147483648 through; the
        // check after the loop refuses it without the minus.
        if (magnitude > 2147483648LL)
            return fail();
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL)
        return fail();
    return static_cast<std::int32_t>(value);
}

Extended readBackNumber(std::string_view text)
{
    const auto &settings = formatSettings();
    const std::string &separator = settings.thousandsSeparator;
    // Nothing can be stripped when there is no grouping, when the separator contains the decimal
    // separator and so could not be told apart from it, or when the text has none.
    if (separator.empty() || separator.find(settings.decimalSeparator) != std::string::npos
        || text.find(separator) == std::string_view::npos)
        return toReal(text);

    // Remove the separators from the integer part, where they must stand between groups of three.
    std::size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    std::size_t end = start;
    // Steps over a separator of several bytes as a whole and stops at the first other character,
    // normally the decimal separator or the exponent.
    while (end < text.size()
           && (isDigit(text[end]) || text.compare(end, separator.size(), separator) == 0))
        end += isDigit(text[end]) ? 1 : separator.size();

    std::string integerPart;
    std::size_t groupLength = 0;
    bool grouped = false;
    for (std::size_t i = start; i < end;) {
        if (isDigit(text[i])) {
            integerPart += text[i];
            ++groupLength;
            ++i;
        } else {
            // The first group may have one to three digits, each later one exactly three: "12,345"
            // passes, "1234,567" and "12,34,567" do not.
            if ((grouped ? groupLength != 3 : (groupLength == 0 || groupLength > 3)))
                notAReal(text);
            grouped = true;
            groupLength = 0;
            i += separator.size();
        }
    }
    // The last group has no separator after it, so the loop has not checked it; this refuses
    // "1,23".
    if (grouped && groupLength != 3)
        notAReal(text);

    std::string plain(text.substr(0, start));
    plain += integerPart;
    // The rest goes over unchanged, so a grouping separator after the decimal one is left for
    // toReal() to refuse.
    plain += text.substr(end);
    try {
        return toReal(plain);
    } catch (const ConversionError &) {
        // Thrown anew so that the message quotes the text as given, not the stripped copy.
        notAReal(text);
    }
}

} // namespace orbela
