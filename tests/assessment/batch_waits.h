#pragma once

#include "assessment/batch_window.h"
#include "reports/report_window.h"
#include "widgets/window_lifecycle.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace orbela::test {

// Waits for the batch window's worker to end (a Count, or the report's preparation); a hang
// fails after a generous bound.
inline void waitForBatch(BatchWindow *window)
{
    for (int i = 0; i < 1000 && (window->counting() || window->reporting()); ++i)
        QTest::qWait(10);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->counting() || window->reporting());
}

// View report of the batch window, once prepared: the report window, or nullptr.
inline TForm2 *viewBatchReport(BatchWindow *window)
{
    window->ReportButton->click();
    waitForBatch(window);
    return existingWindowAs<TForm2>(WindowKind::Report);
}

} // namespace orbela::test
