#include "app/startup.h"

#include "common/format_settings.h"
#include "common/version.h"

#include <QApplication>
#include <QIcon>

#include <QDir>
#include <QFont>
#include <QLocale>
#include <QSettings>

namespace orbela {

void substituteFonts()
{
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("Courier"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

FormatSettings formatSettingsOf(const QLocale &locale)
{
    FormatSettings settings;
    const QString decimal = locale.decimalPoint();
    // The key filters let only "," and "." through, so other separators would be untypeable.
    if (decimal == QLatin1String(",") || decimal == QLatin1String("."))
        settings.decimalSeparator = decimal.front().toLatin1();
    const QString group = locale.groupSeparator();
    settings.thousandsSeparator = group.contains(QChar::fromLatin1(settings.decimalSeparator))
        ? std::string()
        : group.toStdString();
    return settings;
}

void takeFormatSettingsFromLocale()
{
    setFormatSettings(formatSettingsOf(QLocale::system()));
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/orbela/icons/orbela-%1.png").arg(size), QSize(size, size));
    return icon;
}

ApplicationSetup::ApplicationSetup()
{
    // Every window and the task bar show the program's icon; the desktop finds its entry.
    QApplication::setWindowIcon(applicationIcon());
    QGuiApplication::setDesktopFileName(QLatin1String(kApplicationId));
    substituteFonts();
    takeFormatSettingsFromLocale();
    // Qt's file dialogs keep the folders they visited in its settings. A folder inside
    // /dev/null can never be created, so they are never written anywhere (not even to a folder
    // of our own that a killed run would leave behind); within a run the dialog still remembers
    // the last folder in memory.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, QString::fromLatin1(kNoSettingsFolder));
        QSettings::setPath(format, QSettings::SystemScope, QString::fromLatin1(kNoSettingsFolder));
    }
}

ApplicationSetup::~ApplicationSetup() = default;

} // namespace orbela
