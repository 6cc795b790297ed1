#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "support/locales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>

namespace orbela {
namespace {

using namespace test; // the locales and their texts

// Enough digits to tell neighbouring extended values apart in a failure message.
std::string show(Extended value)
{
    std::ostringstream out;
    out << std::setprecision(21) << value;
    return out.str();
}

// What reading a text gave: the value, or the message of the ConversionError it threw.
struct Outcome
{
    bool accepted = false;
    Extended value = 0;
    std::string message;
};

template<typename Read> Outcome outcomeOf(Read read, const std::string &text)
{
    try {
        return {true, static_cast<Extended>(read(text)), {}};
    } catch (const ConversionError &error) {
        return {false, 0, error.what()};
    }
}

void expectOutcome(const Outcome &outcome, std::optional<Extended> expected,
                   const std::string &refusal)
{
    if (expected) {
        EXPECT_TRUE(outcome.accepted) << outcome.message;
        if (outcome.accepted) {
            EXPECT_EQ(outcome.value, *expected)
                << "read " << show(outcome.value) << ", expected " << show(*expected);
        }
    } else {
        EXPECT_FALSE(outcome.accepted) << "read as " << show(outcome.value);
        if (!outcome.accepted) {
            EXPECT_EQ(outcome.message, refusal);
        }
    }
}

std::string realRefusal(const std::string &text)
{
    return "'" + text + "' is not a valid floating point value";
}

constexpr std::optional<Extended> kRefused;

// ---- Number to text -------------------------------------------------------------------------

constexpr int kGeneral = -1; // `decimals` of a row that uses formatGeneral

struct FormatCase
{
    const char *name;
    Extended value;
    int decimals;
    const char *text; // as the "." locale shows it
};

// Where an expectation needs the 18 digits, they are those of printf("%.17Le") for the value.
const FormatCase kFormatCases[] = {
    // General format: trailing zeros dropped, no thousands separator.
    {"GeneralTrailingZeros", 0.180L, kGeneral, "0.18"},
    {"GeneralTrailingZeroAfterUnit", 2.20L, kGeneral, "2.2"},
    {"GeneralWholeNumber", 1e2L, kGeneral, "100"},
    {"GeneralNoThousandsSeparator", 12345.678L, kGeneral, "12345.678"},
    {"GeneralZero", 0.0L, kGeneral, "0"},
    {"GeneralNegativeZero", -0.0L, kGeneral, "0"},
    {"GeneralNegative", -2.5L, kGeneral, "-2.5"},
    // General format: fixed from 0.0001 up to below 1e15, scientific outside.
    {"GeneralLowestFixed", 0.0001L, kGeneral, "0.0001"},
    {"GeneralBelowFixed", 0.00001L, kGeneral, "1E-5"},
    {"GeneralNegativeBelowFixed", -0.00001L, kGeneral, "-1E-5"},
    {"GeneralSmallWithFraction", 1.25e-5L, kGeneral, "1.25E-5"},
    {"GeneralSmallExponent", 1.5e-20L, kGeneral, "1.5E-20"},
    {"GeneralThreeDigitNegativeExponent", 1e-300L, kGeneral, "1E-300"},
    // 18 digits 9.99999999999994000e-05: 15 digits stay below 0.0001.
    {"GeneralJustBelowFixed", 0.0000999999999999994L, kGeneral, "9.99999999999994E-5"},
    // 18 digits 9.99999999999999990e-05: 15 digits round up to 0.0001, which is fixed.
    {"GeneralRoundsUpToFixed", 0.000099999999999999999L, kGeneral, "0.0001"},
    // 18 digits 9.99999999999999500e-05 round up at the 15th, though the value itself
    // (9.9999999999999949999...e-05) lies below that half.
    {"GeneralHalfFrom18DigitsToFixed", 0.00009999999999999995L, kGeneral, "0.0001"},
    {"GeneralLargestFixed", 999999999999999.0L, kGeneral, "999999999999999"},
    // 15 digits reach 1e15, which is scientific.
    {"GeneralRoundsUpToScientific", 999999999999999.9L, kGeneral, "1E15"},
    {"GeneralLowestScientific", 1e15L, kGeneral, "1E15"},
    {"GeneralLarge", 1.5e20L, kGeneral, "1.5E20"},
    {"GeneralNegativeLarge", -1.5e20L, kGeneral, "-1.5E20"},
    {"GeneralThreeDigitExponent", 1e100L, kGeneral, "1E100"},
    // 18 digits 1.23456789012345679e+18.
    {"GeneralLargeFifteenDigits", 1234567890123456789.0L, kGeneral, "1.23456789012346E18"},
    // General format: 15 significant digits, half away from zero.
    {"GeneralFifteenDigitsRoundUp", 123456789012345.6L, kGeneral, "123456789012346"},
    {"GeneralFifteenDigitsHalf", 0.1234567890123455L, kGeneral, "0.123456789012346"},
    {"GeneralFifteenDigitsHalfNegative", -0.1234567890123455L, kGeneral, "-0.123456789012346"},
    {"GeneralOneThird", 1.0L / 3.0L, kGeneral, "0.333333333333333"},
    {"GeneralTwoThirds", 2.0L / 3.0L, kGeneral, "0.666666666666667"},
    // A double's 18 digits are 1.00000000000000006e-01.
    {"GeneralFromDouble", Extended(0.1), kGeneral, "0.1"},
    // Below the half at the 16th digit, but its 18 digits are 1.23456789012345500e-01.
    {"GeneralHalfFrom18Digits", 0.12345678901234549999L, kGeneral, "0.123456789012346"},

    // Number format: exactly n decimals, thousands separators.
    {"NumberFourDecimals", 1.8934L, 4, "1.8934"},
    {"NumberZero", 0.0L, 4, "0.0000"},
    {"NumberNegativeZero", -0.0L, 2, "0.00"},
    {"NumberNoDecimals", 100.0L, 0, "100"},
    {"NumberThreeIntegerDigits", 999.0L, 1, "999.0"},
    {"NumberThousands", 2070.47L, 2, "2,070.47"},
    {"NumberThousandsTrailingZeros", 2070.47L, 4, "2,070.4700"},
    {"NumberSeveralGroups", 1234567.891L, 2, "1,234,567.89"},
    {"NumberNegativeGroups", -1234567.891L, 2, "-1,234,567.89"},
    {"NumberSmallStaysFixed", 0.00001L, 6, "0.000010"},
    // An all-zero text has no minus sign.
    {"NumberTinyNegative", -0.00001L, 4, "0.0000"},
    {"NumberNegativeBelowHalf", -0.00004999L, 4, "0.0000"},
    {"NumberNegativeFarBelowLastDecimal", -0.000001L, 4, "0.0000"},
    {"NumberNegativeToZeroWhole", -0.4L, 0, "0"},
    // Half away from zero, also where the binary value is exactly the half.
    {"NumberHalfLastDecimal", 0.00005L, 4, "0.0001"},
    {"NumberHalfLastDecimalNegative", -0.00005L, 4, "-0.0001"},
    {"NumberExactHalf", 0.125L, 2, "0.13"},
    {"NumberExactHalfNegative", -0.125L, 2, "-0.13"},
    {"NumberHalfToWhole", 2.5L, 0, "3"},
    {"NumberHalfToWholeNegative", -2.5L, 0, "-3"},
    {"NumberHalfBelowOne", 0.5L, 0, "1"},
    {"NumberHalfToFirstDecimal", 0.05L, 1, "0.1"},
    {"NumberHalfToWholeWithGroup", 1234.5L, 0, "1,235"},
    {"NumberCarryToTen", 9.5L, 0, "10"},
    {"NumberCarryAddsGroup", 999.9996L, 3, "1,000.000"},
    // 18 digits of 1.005L are 1.00500000000000000, those of the double 1.00499999999999989.
    {"NumberDecimalHalf", 1.005L, 2, "1.01"},
    {"NumberDecimalHalfFromDouble", Extended(1.005), 2, "1.00"},
    // Just below the half at the 19th digit: 18 digits 1.23450000000000000e-01 round up.
    {"NumberHalfFrom18Digits", 0.12344999999999999999L, 4, "0.1235"},
    {"NumberBelowHalfAt18Digits", 0.1234499999999999L, 4, "0.1234"},
    // Decimals beyond the 18 digits 1.23456712345678901e+06 are zeros.
    {"NumberDigitsBeyond18AreZero", 1234567.12345678901234L, 12, "1,234,567.123456789010"},
    {"NumberEighteenIntegerDigits", 123456789012345678.0L, 2, "123,456,789,012,345,678.00"},
    // 18 digits 1.23456789012345678e+17: the .25 takes no part.
    {"NumberFractionBeyond18Digits", 123456789012345678.25L, 1, "123,456,789,012,345,678.0"},
    // More than 18 integer digits: the general format.
    {"NumberNineteenIntegerDigits", 1234567890123456789.0L, 2, "1.23456789012346E18"},
    {"NumberNineteenIntegerDigitsNegative", -1234567890123456789.0L, 2, "-1.23456789012346E18"},
    {"NumberHuge", 1e20L, 2, "1E20"},
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class FormatTable : public testing::TestWithParam<std::tuple<Locale, FormatCase>>
{
};

TEST_P(FormatTable, ShowsText)
{
    const auto &[locale, row] = GetParam();
    const ScopedFormatSettings settings(settingsOf(locale));
    const std::string text = row.decimals == kGeneral ? formatGeneral(row.value)
                                                      : formatNumber(row.value, row.decimals);
    EXPECT_EQ(text, inLocale(row.text, locale)) << "value " << show(row.value);
}

INSTANTIATE_TEST_SUITE_P(BothLocales, FormatTable,
                         testing::Combine(testing::Values(kDotLocale, kCommaLocale),
                                          testing::ValuesIn(kFormatCases)),
                         [](const testing::TestParamInfo<FormatTable::ParamType> &info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                 + std::get<1>(info.param).name;
                         });

class InBothLocales : public testing::TestWithParam<Locale>
{
};

INSTANTIATE_TEST_SUITE_P(Locales, InBothLocales, testing::Values(kDotLocale, kCommaLocale),
                         [](const testing::TestParamInfo<Locale> &info) {
                             return std::string(info.param.name);
                         });

TEST_P(InBothLocales, FormatIntegerIsPlainDigits)
{
    const ScopedFormatSettings settings(settingsOf(GetParam()));
    const struct
    {
        std::int64_t value;
        const char *text;
    } rows[] = {
        {0, "0"},
        {42, "42"},
        {-42, "-42"},
        {1234567, "1234567"}, // no thousands separator
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(formatInteger(row.value), row.text);
}

// ---- Text to number -------------------------------------------------------------------------

struct RealCase
{
    const char *text; // as typed in the "." locale
    std::optional<Extended> value;
};

const RealCase kToRealCases[] = {
    {"0", 0.0L},
    {"7", 7.0L},
    {"+7", 7.0L},
    {"-12", -12.0L},
    {"007", 7.0L},
    {"1.5", 1.5L},
    {".5", 0.5L},
    {"5.", 5.0L},
    {"-.25", -0.25L},
    {"+0.75", 0.75L},
    // Read to the nearest extended value, not through a double.
    {"0.1", 0.1L},
    {"0.12344999999999999999", 0.12344999999999999999L},
    // Exponents, as the program itself writes them.
    {"5E-5", 5e-5L},
    {"1E-14", 1e-14L},
    {"1e3", 1000.0L},
    {"1E+3", 1000.0L},
    {"-2.5e-3", -2.5e-3L},
    {"1.5E20", 1.5e20L},
    {"1E4932", 1e4932L}, // still below the largest extended value
    // Overflow.
    {"1E5000", kRefused},
    {"-1E5000", kRefused},
    // No digit, or a broken exponent.
    {"", kRefused},
    {"+", kRefused},
    {"-", kRefused},
    {".", kRefused},
    {"-.", kRefused},
    {"E5", kRefused},
    {"e5", kRefused},
    {".E5", kRefused},
    {"1E", kRefused},
    {"1E+", kRefused},
    {"1E-", kRefused},
    {"1E--5", kRefused},
    {"1E5.5", kRefused},
    {"1E1.", kRefused},
    // Blanks.
    {" ", kRefused},
    {" 1", kRefused},
    {"1 ", kRefused},
    {"\t1", kRefused},
    {"1 000", kRefused},
    {"1E 5", kRefused},
    {"- 1", kRefused},
    // A second separator, the other locale's separator, thousands separators.
    {"1.5.2", kRefused},
    {"1..5", kRefused},
    {"1,5", kRefused},
    {",5", kRefused},
    {"1,000", kRefused},
    {"1,000.5", kRefused},
    // Signs and other notations.
    {"++1", kRefused},
    {"+-1", kRefused},
    {"1-", kRefused},
    {"1+", kRefused},
    {"inf", kRefused},
    {"-inf", kRefused},
    {"INF", kRefused},
    {"infinity", kRefused},
    {"nan", kRefused},
    {"NaN", kRefused},
    {"0x10", kRefused},
    {"0x1p3", kRefused},
    {"1d5", kRefused},
    {"1.5f", kRefused},
    {"1_000", kRefused},
    {"5%", kRefused},
};

TEST_P(InBothLocales, ToRealAcceptsOnlyPlainNumbers)
{
    const ScopedFormatSettings settings(settingsOf(GetParam()));
    for (const auto &row : kToRealCases) {
        const std::string text = inLocale(row.text, GetParam());
        SCOPED_TRACE("'" + text + "'");
        expectOutcome(outcomeOf([](const std::string &t) { return toReal(t); }, text), row.value,
                      realRefusal(text));
    }
}

TEST(ToReal, RefusalNamesTheText)
{
    const ScopedFormatSettings settings(settingsOf(kDotLocale));
    try {
        toReal("1,5");
        ADD_FAILURE() << "'1,5' was accepted";
    } catch (const ConversionError &error) {
        EXPECT_STREQ(error.what(), "'1,5' is not a valid floating point value");
    }
}

// A NUL in the text would end the message there: it shows as \0, in reals and integers alike.
TEST(ToReal, RefusalShowsANulAsBackslashZero)
{
    const ScopedFormatSettings settings(settingsOf(kDotLocale));
    const std::string text("1\0"
                           "2",
                           3);
    try {
        toReal(text);
        ADD_FAILURE() << "a NUL was accepted";
    } catch (const ConversionError &error) {
        EXPECT_STREQ(error.what(), "'1\\02' is not a valid floating point value");
    }
    try {
        toInteger(text);
        ADD_FAILURE() << "a NUL was accepted";
    } catch (const ConversionError &error) {
        EXPECT_STREQ(error.what(), "'1\\02' is not a valid integer value");
    }
}

// The separator given overrides the current settings.
TEST(ToReal, GivenSeparator)
{
    const ScopedFormatSettings settings(settingsOf(kDotLocale));
    EXPECT_EQ(toReal("1,5", ','), 1.5L);
    EXPECT_THROW(toReal("1.5", ','), ConversionError);
    EXPECT_EQ(toReal("1.5", '.'), 1.5L);
    EXPECT_THROW(toReal("1,5", '.'), ConversionError);
}

struct IntegerCase
{
    const char *text;
    std::optional<std::int32_t> value;
};

const IntegerCase kToIntegerCases[] = {
    {"0", 0},
    {"42", 42},
    {"-42", -42},
    {"+42", 42},
    {"007", 7},
    {"-0", 0},
    {"2147483647", std::numeric_limits<std::int32_t>::max()},
    {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    // Outside 32 bits.
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"4294967296", std::nullopt},
    {"99999999999999999999", std::nullopt},
    // Not an optional sign and digits alone.
    {"", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"++1", std::nullopt},
    {"1-", std::nullopt},
    {" 1", std::nullopt},
    {"1 ", std::nullopt},
    {"1.0", std::nullopt},
    {"1,0", std::nullopt},
    {"1,000", std::nullopt},
    {"1.000", std::nullopt},
    {"1e3", std::nullopt},
    {"0x10", std::nullopt},
    {"abc", std::nullopt},
};

TEST_P(InBothLocales, ToIntegerAcceptsOnlySignAndDigits)
{
    const ScopedFormatSettings settings(settingsOf(GetParam()));
    for (const auto &row : kToIntegerCases) {
        const std::string text = inLocale(row.text, GetParam());
        SCOPED_TRACE("'" + text + "'");
        try {
            const std::int32_t value = toInteger(text);
            if (row.value) {
                EXPECT_EQ(value, *row.value);
            } else {
                ADD_FAILURE() << "read as " << value;
            }
        } catch (const ConversionError &error) {
            if (row.value) {
                ADD_FAILURE() << error.what();
            } else {
                EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
            }
        }
    }
}

const RealCase kReadBackCases[] = {
    {"2,070.4700", 2070.47L},
    {"1,234,567.89", 1234567.89L},
    {"-1,234.5", -1234.5L},
    {"123,456,789,012,345,678.00", 123456789012345678.0L},
    // Texts without thousands separators, and the general format a large value falls back to.
    {"999.25", 999.25L},
    {"0.0000", 0.0L},
    {"100", 100.0L},
    {"1.5E20", 1.5e20L},
    {"-1.23456789012346E18", -1.23456789012346e18L},
    // Badly placed separators.
    {"1,23.5", kRefused},
    {"12,34", kRefused},
    {"1,2345", kRefused},
    {"1,234,56", kRefused},
    {"1234,567", kRefused},
    {",123", kRefused},
    {"-,123", kRefused},
    {"1,,234", kRefused},
    {"1,234,", kRefused},
    {"1, 234", kRefused},
    {"1,234.5,6", kRefused},
    {"1.5E1,000", kRefused},
    // Otherwise as toReal refuses.
    {"1,234.5.6", kRefused},
    {" 1,234", kRefused},
    {"1,234 ", kRefused},
    {"1,234x", kRefused},
    {"1.234,5", kRefused}, // the other locale's text
    {"", kRefused},
};

TEST_P(InBothLocales, ReadBackNumberAcceptsThousandsGroups)
{
    const ScopedFormatSettings settings(settingsOf(GetParam()));
    for (const auto &row : kReadBackCases) {
        const std::string text = inLocale(row.text, GetParam());
        SCOPED_TRACE("'" + text + "'");
        expectOutcome(outcomeOf([](const std::string &t) { return readBackNumber(t); }, text),
                      row.value, realRefusal(text));
    }
}

// What the number format writes reads back as the value, for values exact at those decimals.
TEST_P(InBothLocales, ReadBackNumberReadsFormatNumber)
{
    const ScopedFormatSettings settings(settingsOf(GetParam()));
    const struct
    {
        Extended value;
        int decimals;
    } rows[] = {
        {2070.47L, 4}, {-1234567.891L, 3}, {123456789012345678.0L, 2},
        {0.5L, 1},     {1.5e20L, 2}, // written in the general format
    };
    for (const auto &row : rows) {
        const std::string text = formatNumber(row.value, row.decimals);
        SCOPED_TRACE(text);
        expectOutcome(outcomeOf([](const std::string &t) { return readBackNumber(t); }, text),
                      row.value, realRefusal(text));
    }
}

// A system locale may group with a multi-byte separator (a narrow no-break space) or not at all.
TEST(OtherSeparators, MultiByteThousandsSeparator)
{
    const std::string nnbsp = "\xE2\x80\xAF";
    const ScopedFormatSettings settings(FormatSettings {',', nnbsp});
    EXPECT_EQ(formatNumber(1234567.5L, 1), "1" + nnbsp + "234" + nnbsp + "567,5");
    EXPECT_EQ(formatGeneral(1234567.5L), "1234567,5");
    EXPECT_EQ(readBackNumber("1" + nnbsp + "234" + nnbsp + "567,5"), 1234567.5L);
    EXPECT_THROW(readBackNumber("12" + nnbsp + "34567,5"), ConversionError);
}

TEST(OtherSeparators, NoThousandsSeparator)
{
    const ScopedFormatSettings settings(FormatSettings {'.', ""});
    EXPECT_EQ(formatNumber(1234567.5L, 1), "1234567.5");
    EXPECT_EQ(readBackNumber("1234567.5"), 1234567.5L);
    EXPECT_THROW(readBackNumber("1,234,567.5"), ConversionError);
}

// The values of the shown texts, computed without them, against the texts read back (a second
// way to the same number): carries out of the first digit, halves, tiny and huge values, both
// signs, in both locales (the thousands separators of the number format included).
TEST_P(InBothLocales, RoundedValuesAreThoseOfTheShownTexts)
{
    const ScopedFormatSettings settings(settingsOf(GetParam()));
    const Extended values[] = {0.0L,
                               -0.0L,
                               1.0L,
                               0.99995L,
                               9.99999999999999999L,
                               999999999999999.5L,
                               -0.00004L,
                               -0.00005L,
                               0.00005L,
                               81.36416438732931L,
                               2070.47001L,
                               -123456.789012345678L,
                               1.5e-7L,
                               3.4e-320L,
                               1e17L,
                               1.5e18L,
                               1.5e20L,
                               -2.675e300L,
                               1.0L / 3.0L,
                               2.0L / 3.0L};
    for (const Extended v : values) {
        for (int decimals : {0, 1, 4, 9}) {
            SCOPED_TRACE(formatGeneral(v) + " to " + std::to_string(decimals));
            const Extended rounded = roundedNumber(v, decimals);
            EXPECT_EQ(rounded, readBackNumber(formatNumber(v, decimals)));
            EXPECT_FALSE(std::signbit(rounded) && rounded == 0);
        }
        SCOPED_TRACE(formatGeneral(v));
        EXPECT_EQ(roundedGeneral(v), toReal(formatGeneral(v)));
        EXPECT_FALSE(std::signbit(roundedGeneral(v)) && roundedGeneral(v) == 0);
    }
}

} // namespace
} // namespace orbela
