/*
 * Gives each window test scripted dialogs and fixed number separators, and resets both afterwards.
 * The main window is built when a test first asks for it, then reused until teardown. Meanwhile a
 * timer fails the test and dismisses a real dialog that would wait for a user.
 */
#include "support/window_test.h"

#include "app/main_window.h"
#include "assessment/tool_window.h"
#include "common/format_settings.h"
#include "widgets/window_lifecycle.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

namespace orbela::test {

void processEvents()
{
    // processEvents() alone leaves deleteLater() requests pending here, so they are sent
    // explicitly; the second pass takes those made by the events handled in between.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool activate(QWidget *window)
{
    window->activateWindow();
    const bool active = QTest::qWaitForWindowActive(window);
    processEvents();
    return active;
}

void WindowTest::SetUp()
{
    setDialogServices(&dialogs);
    setFormatSettings(FormatSettings {'.', ","});
    forgetWindowSizes();
    forgetKeptInputs();
    // The timer keeps firing inside a modal dialog's own event loop, so it can end one that blocks
    // the test body.
    m_watchdog.setInterval(20);
    QObject::connect(&m_watchdog, &QTimer::timeout, [] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            // A visible dialog counts even when it is not modal; of several, the last is closed
            // and the others wait for later ticks.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->isVisible() && qobject_cast<QDialog *>(top))
                    modal = top;
        }
        if (modal) {
            ADD_FAILURE() << "a real modal window appeared: " << modal->metaObject()->className()
                          << " \"" << modal->windowTitle().toStdString() << "\"";
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        }
    });
    m_watchdog.start();
}

void WindowTest::TearDown()
{
    m_watchdog.stop();
    // Windows go while the scripted dialogs are still installed, so nothing they ask on the way
    // out reaches a user.
    m_main.reset();
    destroySecondaryWindows();
    processEvents();
    setDialogServices(nullptr);
    setFormatSettings(FormatSettings {});
}

TForm1 &WindowTest::mainWindow()
{
    if (!m_main) {
        m_main = std::make_unique<TForm1>();
        m_main->show();
        m_main->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_main.get()));
    }
    return *m_main;
}

} // namespace orbela::test
