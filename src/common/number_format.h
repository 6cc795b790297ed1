#pragma once

#include "common/extended.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orbela {

// Texts of numbers as every field and report shows them, with the current FormatSettings.
// Both formats start from the value's 18 significant digits, correctly rounded, and round that
// decimal string half away from zero.

// At most 15 significant digits, trailing zeros dropped, no thousands separator; fixed notation
// for 0.0001 <= |v| < 1e15, otherwise scientific ("1E-5", "1.5E20"); zero is "0".
std::string formatGeneral(Extended value);

// Fixed notation with exactly `decimals` decimals and thousands separators ("2,070.47");
// an all-zero text carries no minus sign. A value with more than 18 integer digits falls back to
// the general format.
std::string formatNumber(Extended value, int decimals);

std::string formatInteger(std::int64_t value);

// The values those texts stand for, for a calculation that goes on from a number as shown (the
// dose step from the count's limits in the general format, the chart from the dose in the number
// format): the same decimal rounding, read as the text would be read back, without the text.
// Zero is +0.
Extended roundedGeneral(Extended value);
Extended roundedNumber(Extended value, int decimals);

// Text to number, as typed or pasted: an optional sign, digits with at most one decimal
// separator (the locale's) and at least one digit, an optional exponent; nothing else.
// Throws ConversionError naming the text.
Extended toReal(std::string_view text);
Extended toReal(std::string_view text, char decimalSeparator);

// An optional sign and decimal digits, within 32 bits. Throws ConversionError naming the text.
std::int32_t toInteger(std::string_view text);

// Reads back a text the program wrote itself in the number format, which may carry the
// locale's thousands separators between groups of three digits ("2,070.4700").
Extended readBackNumber(std::string_view text);

} // namespace orbela
