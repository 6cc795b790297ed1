#pragma once

#include "support/scripted_dialogs.h"

#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace orbela {
class TForm1;
}

namespace orbela::test {

// The fixture of every window test: scripted dialogs in place, a "." locale, and a watchdog that
// fails the test at once (and closes the window) when a real modal window appears.
class WindowTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The main window, created and shown on first use.
    TForm1 &mainWindow();

    ScriptedDialogs dialogs;

private:
    QTimer m_watchdog;
    std::unique_ptr<TForm1> m_main;
};

// Lets queued events (activation, focus, deferred deletes) run.
void processEvents();

// Makes `window` the active one, as a click on it would, so its shortcuts take keys; whether it
// became active.
bool activate(QWidget *window);

} // namespace orbela::test
