#pragma once

// The two locales every table of texts is checked in. A table is written as the "." locale shows
// and reads its texts; in the "," locale the two separators trade places, so the same row checks
// the same rule there.

#include "common/format_settings.h"

#include <ostream>
#include <string>
#include <string_view>

namespace orbela::test {

struct Locale
{
    const char *name;
    char decimalSeparator;
    const char *thousandsSeparator;
};

inline const Locale kDotLocale {"Dot", '.', ","};
inline const Locale kCommaLocale {"Comma", ',', "."};
inline const Locale kLocales[] = {kDotLocale, kCommaLocale};

inline void PrintTo(const Locale &locale, std::ostream *os)
{
    *os << locale.name;
}

inline FormatSettings settingsOf(const Locale &locale)
{
    return FormatSettings {locale.decimalSeparator, locale.thousandsSeparator};
}

// A text written with "." for the decimal and "," for the thousands, as `locale` shows it.
inline std::string inLocale(std::string_view dotText, const Locale &locale)
{
    std::string text(dotText);
    if (locale.decimalSeparator == ',') {
        for (char &c : text) {
            if (c == '.')
                c = ',';
            else if (c == ',')
                c = '.';
        }
    }
    return text;
}

// A number written with a full stop, as it is typed in the locale now in force.
inline std::string local(std::string text)
{
    for (char &c : text)
        if (c == '.')
            c = formatSettings().decimalSeparator;
    return text;
}

} // namespace orbela::test
