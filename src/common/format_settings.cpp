/*
 * Holds the one set of separators the program shares; formatSettings() returns a reference to it,
 * so a later change shows through references already taken.
 */
#include "common/format_settings.h"

namespace orbela {

namespace {
FormatSettings g_settings;
}

const FormatSettings &formatSettings()
{
    return g_settings;
}

void setFormatSettings(const FormatSettings &settings)
{
    g_settings = settings;
}

ScopedFormatSettings::ScopedFormatSettings(const FormatSettings &settings)
    : m_previous(g_settings)
{
    g_settings = settings;
}

ScopedFormatSettings::~ScopedFormatSettings()
{
    g_settings = m_previous;
}

} // namespace orbela
