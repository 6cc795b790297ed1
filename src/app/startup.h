#pragma once

#include "common/format_settings.h"

#include <QIcon>
#include <QLocale>
#include <memory>

namespace orbela {

// What start-up sets up before the main window is created, for the program and its tests alike:
// the fonts the windows ask for mapped onto the free metric-compatible ones, the number formats
// taken from the system locale, and Qt's own settings (its file dialogs remember folders) sent
// where nothing can be written, since the program writes nothing the user did not save; and the
// program's icon and desktop entry.
class ApplicationSetup
{
public:
    ApplicationSetup();
    ~ApplicationSetup();
    ApplicationSetup(const ApplicationSetup &) = delete;
    ApplicationSetup &operator=(const ApplicationSetup &) = delete;
};

// Where Qt's settings go: a path below a device, which no one can create.
inline constexpr char kNoSettingsFolder[] = "/dev/null/orbela-settings";

// The program's icon at the sizes a desktop asks for.
QIcon applicationIcon();

// The font families the windows ask for, and the free families that stand in for them.
void substituteFonts();

// The decimal and thousands separators of a locale; a decimal separator other than "," or "."
// (which the key filters would not let through) falls back to ".".
FormatSettings formatSettingsOf(const QLocale &locale);
// Sets the separators of the system locale.
void takeFormatSettingsFromLocale();

} // namespace orbela
