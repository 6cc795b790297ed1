// The number formats' digits against the formatter they replaced, kept here as the reference:
// the 18 significant digits printed by the C++ library (long double, "%.17Le"), then the decimal
// rounding half away from zero. Every text must be the same, byte for byte.
#include "assessment/count_beyond_grid.h"
#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace orbela::test {
namespace {

__extension__ typedef unsigned __int128 Uint128;

namespace reference {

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

Decimal decompose(Extended value)
{
    if (std::isnan(value))
        throw FloatingPointError(FloatingPointError::Kind::InvalidOperation);
    if (std::isinf(value))
        throw FloatingPointError(FloatingPointError::Kind::Overflow);

    // "d.ddddddddddddddddde+XX", independent of the C locale.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                std::chars_format::scientific, kSignificantDigits - 1);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

    Decimal d;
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
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += integerDigits[i];
    }
    return out;
}

std::string formatGeneral(Extended value)
{
    Decimal d = decompose(value);
    if (d.isZero())
        return "0";
    d = roundTo(d, kGeneralDigits);
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();

    const char sep = formatSettings().decimalSeparator;
    std::string out = d.negative ? "-" : "";
    if (d.exponent >= -4 && d.exponent < 15) {
        for (int place = std::max(d.exponent, 0); place >= 0; --place)
            out += digitAt(d, place);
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

std::string formatNumber(Extended value, int decimals)
{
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

// The value of a rounded decimal as the C library reads its text.
Extended valueOf(const Decimal &d)
{
    if (d.digits.empty() || d.isZero())
        return 0;
    std::string text = d.negative ? "-" : "";
    text += d.digits[0];
    text += '.';
    text.append(d.digits, 1);
    text += 'e' + std::to_string(d.exponent);
    return std::strtold(text.c_str(), nullptr);
}

Extended roundedGeneral(Extended value)
{
    const Decimal d = decompose(value);
    return d.isZero() ? 0 : valueOf(roundTo(d, kGeneralDigits));
}

Extended roundedNumber(Extended value, int decimals)
{
    const Decimal d = decompose(value);
    if (d.exponent >= kSignificantDigits)
        return roundedGeneral(value);
    const int keep = d.exponent + 1 + decimals;
    return keep < 0 ? 0 : valueOf(roundTo(d, keep));
}

// A text as the C library reads it: the decimal separator made a full stop.
Extended read(std::string text, char separator)
{
    for (char &c : text)
        if (c == separator)
            c = '.';
    return std::strtold(text.c_str(), nullptr);
}

} // namespace reference

// Bit for bit, the sign of a zero included.
void expectSameValue(Extended value, Extended expected, const std::string &what)
{
    ASSERT_TRUE(value == expected && std::signbit(value) == std::signbit(expected))
        << what << ": " << std::hexfloat << value << " instead of " << expected;
}

// Both formats of `value` as both formatters write them: the general one, and the number format
// with the decimals the program shows (0 to 6).
void expectSameTexts(Extended value)
{
    ASSERT_EQ(formatGeneral(value), reference::formatGeneral(value)) << std::hexfloat << value;
    for (int decimals : {0, 1, 2, 3, 4, 6})
        ASSERT_EQ(formatNumber(value, decimals), reference::formatNumber(value, decimals))
            << std::hexfloat << value << " " << decimals;
}

// A million values: long doubles of random bits over every exponent the program meets and far
// beyond, doubles widened (most of the program's values), and both signs.
TEST(NumberFormatDigits, AMillionRandomValuesAsTheReference)
{
    std::mt19937_64 random(20270104);
    std::uniform_int_distribution<int> exponents(-80, 80);
    for (int i = 0; i < 1000000; ++i) {
        const std::uint64_t bits = random() | (std::uint64_t(1) << 63);
        Extended value = std::ldexp(static_cast<Extended>(bits), exponents(random) - 64);
        if (i % 3 == 1)
            value = static_cast<double>(value);
        if (i % 2 == 1)
            value = -value;
        expectSameTexts(value);
    }
    for (const Extended value :
         {Extended(0), -Extended(0), Extended(1), Extended(0.5), Extended(1e17), Extended(1e18),
          Extended(9.99999999999999999e17L), Extended(1e-21L), Extended(1e-22L), Extended(1e30L),
          std::numeric_limits<Extended>::denorm_min(), std::numeric_limits<Extended>::max(),
          std::numeric_limits<Extended>::min()})
        expectSameTexts(value);
}

// Ties of the decimal rounding: values typed with a 5 at the digit a format rounds at (the 5th
// decimal, the 16th significant digit, ...), whose 18-digit decimal is ...5000... or ...4999...
// either side of the tie; and ties of the binary value itself at the 18th digit, n + 1/2, n + 1/4
// and n + 3/4 between 1e16 and 1e18, exact in a long double and exactly half way between two
// 18-digit decimals, which the library rounds to even.
TEST(NumberFormatDigits, ConstructedTiesAsTheReference)
{
    std::mt19937_64 random(42);
    int decimalTies = 0;
    for (int i = 0; i < 200000; ++i) {
        const int before = static_cast<int>(random() % 6); // integer digits
        const int after = static_cast<int>(random() % 16) + 1; // the 5 at this decimal
        std::string text = std::to_string(1 + random() % 9);
        for (int k = 1; k < before; ++k)
            text += static_cast<char>('0' + random() % 10);
        if (before == 0)
            text = "0";
        text += '.';
        for (int k = 1; k < after; ++k)
            text += static_cast<char>('0' + random() % 10);
        text += '5';
        const Extended value = std::strtold(text.c_str(), nullptr);
        const std::string printed = reference::decompose(value).digits;
        decimalTies += printed.find("5000") != std::string::npos
            || printed.find("4999") != std::string::npos;
        expectSameTexts(value);
        expectSameTexts(-value);
        expectSameTexts(static_cast<double>(value));
    }
    EXPECT_GT(decimalTies, 100000);

    int binaryTies = 0;
    for (int i = 0; i < 200000; ++i) {
        const int denominatorBits = 1 + static_cast<int>(random() % 2); // halves or quarters
        const std::uint64_t n = 10000000000000000ULL + random() % 990000000000000000ULL;
        const std::uint64_t numerator
            = (n << denominatorBits) + 1 + random() % ((1ULL << denominatorBits) - 1);
        const Extended value = std::ldexp(static_cast<Extended>(numerator), -denominatorBits);
        // Exact: the value times 10^bits is an integer; a tie where it has 19 significant digits
        // ending in 5 once its trailing zeros go.
        Uint128 scaled = numerator;
        for (int k = 0; k < denominatorBits; ++k)
            scaled *= 5;
        while (scaled % 10 == 0)
            scaled /= 10;
        int digits = 0;
        for (Uint128 s = scaled; s > 0; s /= 10)
            ++digits;
        binaryTies += digits == 19 && scaled % 10 == 5;
        expectSameTexts(value);
    }
    EXPECT_GT(binaryTies, 10000);
}

// Every value a batch writes on the benchmarks' inputs (bench/: the counts (i 37) mod 420 in
// 200 + (i 53) mod 1800 cells on the example curve): the yield, the count's limits and the dose
// with its limits, as the batch formats them.
TEST(NumberFormatDigits, TheBatchsValuesAsTheReference)
{
    for (int i = 1; i <= 20000; ++i) {
        const int aberrations = (i * 37) % 420, cells = 200 + (i * 53) % 1800;
        const CountResult r = countBeyondGrid({"0.0012803190139270176", "0.0210387243280200226",
                                               "0.0630325340436019010", std::to_string(aberrations),
                                               std::to_string(cells)});
        expectSameTexts(r.yield.yield);
        expectSameTexts(r.yield.limits.lower);
        expectSameTexts(r.yield.limits.upper);
        for (const auto &v : {r.dose.dose, r.dose.lower, r.dose.upper})
            if (v)
                expectSameTexts(*v);
    }
}

// The values the formats stand for (the dose step goes on from the count's limits rounded as
// shown) as the C library reads the rounded decimal, over the values of the first test.
TEST(NumberFormatDigits, RoundedValuesAsTheLibraryReadsThem)
{
    std::mt19937_64 random(20270105);
    std::uniform_int_distribution<int> exponents(-80, 80);
    for (int i = 0; i < 300000; ++i) {
        const std::uint64_t bits = random() | (std::uint64_t(1) << 63);
        Extended value = std::ldexp(static_cast<Extended>(bits), exponents(random) - 64);
        if (i % 3 == 1)
            value = static_cast<double>(value);
        if (i % 2 == 1)
            value = -value;
        expectSameValue(roundedGeneral(value), reference::roundedGeneral(value), "general");
        for (int decimals : {0, 1, 4, 6})
            expectSameValue(roundedNumber(value, decimals),
                            reference::roundedNumber(value, decimals),
                            "decimals " + std::to_string(decimals));
    }
}

// Typed and read texts as the C library reads them: plain decimals of 1 to 22 digits with the
// separator anywhere or nowhere, signs, zeros, leading zeros, and exponents, in both separators.
TEST(NumberFormatDigits, TextsReadAsTheLibraryReadsThem)
{
    std::mt19937_64 random(20270106);
    const ScopedFormatSettings comma(FormatSettings {',', "."});
    for (int i = 0; i < 500000; ++i) {
        const char separator = i % 2 ? '.' : ',';
        const int digits = 1 + static_cast<int>(random() % 22);
        const int at = static_cast<int>(random() % static_cast<std::uint64_t>(digits + 2)) - 1;
        std::string text = random() % 4 == 0 ? "-" : random() % 8 == 0 ? "+" : "";
        const bool leadingZeros = random() % 5 == 0;
        for (int k = 0; k < digits; ++k) {
            if (k == at)
                text += separator;
            text += static_cast<char>('0' + (leadingZeros && k < digits / 2 ? 0 : random() % 10));
        }
        if (at == digits)
            text += separator;
        if (random() % 10 == 0)
            text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
        expectSameValue(toReal(text, separator), reference::read(text, separator), text);
        if (separator == ',')
            expectSameValue(toReal(text), reference::read(text, ','), text);
    }
    for (const char *text : {"0", "-0", "+0", "-0.0", "0.", ".0", "9999999999999999999",
                             "18446744073709551615", "0.0000000000000000001", "1.5", "-2.5"})
        expectSameValue(toReal(text, '.'), reference::read(text, '.'), text);
}

} // namespace
} // namespace orbela::test
