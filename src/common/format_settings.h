#pragma once

#include <string>

namespace orbela {

// The only outside settings the program uses: the locale's decimal and thousands separators.
// Taken from the system locale at start-up; tests set them to a "." and a "," locale.
struct FormatSettings
{
    char decimalSeparator = '.';
    // UTF-8; may be empty (no grouping) or longer than one byte (a narrow no-break space).
    std::string thousandsSeparator = ",";
};

const FormatSettings &formatSettings();
void setFormatSettings(const FormatSettings &settings);

// Sets the separators for the lifetime of the object and restores the previous ones after.
class ScopedFormatSettings
{
public:
    explicit ScopedFormatSettings(const FormatSettings &settings);
    ~ScopedFormatSettings();
    ScopedFormatSettings(const ScopedFormatSettings &) = delete;
    ScopedFormatSettings &operator=(const ScopedFormatSettings &) = delete;

private:
    FormatSettings m_previous;
};

} // namespace orbela
