#pragma once

#include "assessment/batch_window.h"
#include "reports/report_window.h"
#include "widgets/window_lifecycle.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <string>
#include <vector>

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

// n samples "S0", "S1", ... of 0 to 299 aberrations in 1000 cells: a batch long enough to be
// cancelled or reported while it runs.
inline std::vector<SampleInput> generatedSamples(int n)
{
    std::vector<SampleInput> samples;
    for (int i = 0; i < n; ++i)
        samples.push_back(
            {std::string("S").append(std::to_string(i)), std::to_string(i % 300), "1000"});
    return samples;
}

// View report of the batch window, once prepared: the report window, or nullptr.
inline TForm2 *viewBatchReport(BatchWindow *window)
{
    window->ReportButton->click();
    waitForBatch(window);
    return existingWindowAs<TForm2>(WindowKind::Report);
}

} // namespace orbela::test
