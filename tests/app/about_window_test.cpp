// The About window: its picture built into the program, and the version of the build beside the
// help window's.
#include "app/about_window.h"
#include "app/help_window.h"
#include "app/main_window.h"
#include "common/version.h"
#include "support/window_test.h"

#include <QLabel>
#include <QPushButton>

namespace orbela::test {
namespace {

using AboutWindow = WindowTest;

TEST_F(AboutWindow, ShowsItsPictureBuiltIntoTheProgramStretched)
{
    TAboutBox about;
    const QPixmap picture = about.ProgramIcon->pixmap();
    ASSERT_FALSE(picture.isNull()) << "the JPEG resource and its image plugin";
    EXPECT_TRUE(about.ProgramIcon->hasScaledContents());
    EXPECT_EQ(about.ProgramIcon->size(), QSize(193, 177));
    EXPECT_TRUE(about.OKButton->isDefault());
    // "Brevimark" lies across the lower part of the picture.
    EXPECT_EQ(about.ProductName->text().remove(QLatin1Char('\n')), "Brevimark");
    EXPECT_EQ(about.ProductName->text().count(QLatin1Char('\n')), 1);
    const QRect name = about.ProductName->geometry();
    const QRect icon = about.ProgramIcon->geometry();
    EXPECT_TRUE(icon.contains(name));
    EXPECT_EQ(name.bottom(), icon.bottom());
}

TEST_F(AboutWindow, BothWindowsShowTheVersionOfTheBuild)
{
    // One version, set in the build: orbela-calc prints it whole, the windows its major.minor.
    const QString version = QLatin1String(kVersion);
    ASSERT_TRUE(version.startsWith(QStringLiteral("2.0."))) << kVersion;
    TAboutBox about;
    EXPECT_EQ(about.Version->text(), "ORBELA  Version 2.0");
    TForm4 help;
    EXPECT_EQ(help.Label2->text(), "ORBELA version 2.0");
}

} // namespace
} // namespace orbela::test
