#include "app/startup.h"
#include "app/unit1.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORBELA"));
    orbela::ApplicationSetup setup;

    orbela::TForm1 mainWindow;
    mainWindow.show();
    return QApplication::exec();
}
