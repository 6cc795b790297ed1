#include "app/main_window.h"
#include "app/startup.h"
#include "widgets/window_lifecycle.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A termination request (the session ending, `kill`) closes the main window as "Close program"
// does (or, while the main window is disabled, quits), so the program ends through its own close
// path with status 0. The handler only writes a byte; the event loop does the closing.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
}

void closeOnTerminationSignals(QWidget &mainWindow)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, &mainWindow, [&mainWindow] {
        char byte;
        [[maybe_unused]] const auto got = ::read(g_signalPipe[1], &byte, 1);
        orbela::endProgramOnRequest(mainWindow);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORBELA"));
    orbela::ApplicationSetup setup;

    orbela::TForm1 mainWindow;
    closeOnTerminationSignals(mainWindow);
    mainWindow.show();
    return QApplication::exec();
}
