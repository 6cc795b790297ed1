// The dose-uncertainty window's fit of two doses against orbela-calc heterogeneous on the same
// curve and distribution: every number, the notes and the report's lines.
#include "app/main_window.h"
#include "assessment/curve_uncertainty_window.h"
#include "assessment/heterogeneous_command.h"
#include "assessment/heterogeneous_group.h"
#include "assessment/posterior_panel.h"
#include "common/number_format.h"
#include "reports/report_window.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/window_lifecycle.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace orbela::test {
namespace {

// The example curve of the IAEA manual (2011) and its covariance.
const QStringList kCurve {
    "0.0012803190139270176",  "0.0210387243280200226",   "0.0630325340436019010",
    "2.2222314035235048e-07", "-9.9490438104176328e-07", "4.3799444985566825e-07",
    "2.6601012699432389e-05", "-1.5104938204460767e-05", "1.6059139496172697e-05"};

// A sample whose two-dose fit once aborted (3 530 cells).
const std::vector<const char *> kSlowSample {"1022", "1246", "775", "332", "112", "32", "9", "2"};

class HeterogeneousWindow : public WindowTest
{
protected:
    // The window opened on the example curve, the distribution counted: its fit may still run.
    CurveUncertaintyWindow *countStarted(const std::vector<const char *> &counts)
    {
        TForm1 &w = mainWindow();
        w.Edit1->setText(kCurve[0]);
        w.Edit2->setText(kCurve[1]);
        w.Edit3->setText(kCurve[2]);
        w.CurveUncertainty1->trigger();
        auto *window = existingWindowAs<CurveUncertaintyWindow>(WindowKind::CurveUncertainty);
        QLineEdit *covariance[] = {window->Curve->VarC, window->Curve->CovCB, window->Curve->CovCA,
                                   window->Curve->VarB, window->Curve->CovBA, window->Curve->VarA};
        for (int i = 0; i < 6; ++i)
            covariance[i]->setText(kCurve[3 + i]);
        for (std::size_t k = 0; k < counts.size(); ++k)
            window->Distribution->setCell(1, static_cast<int>(k) + 1, counts[k]);
        window->Aberrations->setText("");
        window->CountButton->click();
        return window;
    }

    CurveUncertaintyWindow *counted(const std::vector<const char *> &counts)
    {
        CurveUncertaintyWindow *window = countStarted(counts);
        // The fit runs off the window's thread: it says so until its numbers come.
        if (window->heterogeneousFitPending()) {
            EXPECT_EQ(window->Heterogeneous->Values->item(0, 1)->text(), "");
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window->heterogeneousFitPending(); }, 20000));
        }
        return window;
    }

    static QJsonObject calc(const std::vector<const char *> &counts)
    {
        QStringList counted;
        for (const char *c : counts)
            counted << QString::fromUtf8(c);
        // The strings are passed on as they are, without a detour through double, so no digit is
        // lost on the way to the program.
        const QStringList arguments {"heterogeneous", "--c",      kCurve[0],
                                     "--b",           kCurve[1],  "--a",
                                     kCurve[2],       "--var-c",  kCurve[3],
                                     "--cov-cb",      kCurve[4],  "--cov-ca",
                                     kCurve[5],       "--var-b",  kCurve[6],
                                     "--cov-ba",      kCurve[7],  "--var-a",
                                     kCurve[8],       "--counts", counted.join(QLatin1Char(',')),
                                     "--json"};
        QProcess run;
        run.start(QStringLiteral(ORBELA_CALC), arguments);
        // False if the program does not start or takes longer than a minute. The check does not
        // stop the function; unreadable output then becomes an empty object, which the caller
        // asserts against.
        EXPECT_TRUE(run.waitForFinished(60000));
        return QJsonDocument::fromJson(run.readAllStandardOutput()).object();
    }
};

TEST_F(HeterogeneousWindow, AgreesWithOrbelaCalcDigitForDigit)
{
    const struct
    {
        std::vector<const char *> counts;
        const char *omega; // the start of the fit's ω, as mpmath at 40 digits gives it
        const char *note; // a line the notes hold, where known
    } cases[] = {
        {{"160", "55", "19", "17", "9", "4"}, "0.2771531", kHetVerdictTwo},
        {{"302", "28", "22", "8", "1"}, "0.2372435", kHetDolphinNote},
        // Beyond the eleven classes in sight: the grid takes up to 50.
        {{"100", "40", "20", "10", "8", "6", "4", "3", "2", "1", "1", "1", "1", "0", "1"},
         nullptr,
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.counts.size());
        CurveUncertaintyWindow *window = counted(c.counts);
        ASSERT_NE(window, nullptr);
        const QJsonObject out = calc(c.counts);
        ASSERT_FALSE(out.isEmpty());
        const QJsonObject values = out.value("values").toObject();
        const std::vector<HeterogeneousValue> rows = heterogeneousValues(nullptr);
        QTableWidget *shown = window->Heterogeneous->Values;
        ASSERT_EQ(shown->rowCount(), static_cast<int>(rows.size()));
        for (int i = 0; i < shown->rowCount(); ++i) {
            const char *key = rows[static_cast<std::size_t>(i)].key;
            const QJsonValue v = values.value(QString::fromUtf8(key));
            const std::optional<double> expected
                = v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
            EXPECT_EQ(shown->item(i, 1)->text().toStdString(), heterogeneousValueText(expected))
                << key;
        }
        if (c.omega) {
            EXPECT_TRUE(shown->item(0, 1)->text().startsWith(QString::fromUtf8(c.omega)));
        } else {
            EXPECT_FALSE(shown->item(0, 1)->text().isEmpty());
        }
        // The notes: the window's lines are the notes and the messages orbela-calc prints.
        QStringList expectedNotes;
        for (const QJsonValue &line : out.value("notes").toArray())
            expectedNotes << line.toString();
        for (const QJsonValue &line : out.value("messages").toArray())
            expectedNotes << line.toString();
        EXPECT_EQ(window->Heterogeneous->Notes->toPlainText(), expectedNotes.join('\n'));
        if (c.note) {
            EXPECT_TRUE(expectedNotes.contains(QString::fromUtf8(c.note)));
        }

        // The report ends with the fit's lines.
        window->ReportButton->click();
        auto *report = existingWindowAs<TForm2>(WindowKind::Report);
        ASSERT_NE(report, nullptr);
        const QString text = report->RichEdit1->toPlainText();
        EXPECT_TRUE(text.contains("Heterogeneous exposure (two doses, mixed Poisson):"));
        // Its numbers at 4 decimals, as the report's other tables.
        EXPECT_TRUE(text.contains(
            QStringLiteral("\t") + QString::fromUtf8(rows[0].label) + " "
            + QString::fromStdString(formatNumber(values.value("omega").toDouble(), 4))))
            << text.toStdString();
        report->close();
        processEvents();
        window->ClearButton->click();
        EXPECT_EQ(shown->item(0, 1)->text(), "");
        window->close();
        processEvents();
    }
}

// The sample whose fit aborted (3 530 cells): the fit comes off the window's thread, the
// window saying so meanwhile, with every limit and no library text. A Count that fails then
// clears that sample's fit and posterior, which would otherwise stand beside nothing.
TEST_F(HeterogeneousWindow, TheFitRunsOffTheThreadAndAFailedCountClearsIt)
{
    CurveUncertaintyWindow *window = countStarted(kSlowSample);
    // Until the worker's outcome is taken on the window's thread, the group says it is fitting.
    ASSERT_TRUE(window->heterogeneousFitPending());
    QTableWidget *values = window->Heterogeneous->Values;
    EXPECT_EQ(values->item(0, 1)->text(), "");
    EXPECT_TRUE(window->Heterogeneous->Notes->toPlainText().startsWith("Fitting two doses"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->heterogeneousFitPending(); }, 20000));
    EXPECT_TRUE(values->item(0, 1)->text().startsWith("0.18445895"))
        << values->item(0, 1)->text().toStdString();
    const QString notes = window->Heterogeneous->Notes->toPlainText();
    EXPECT_FALSE(notes.contains("toms748")) << notes.toStdString();
    EXPECT_FALSE(notes.contains(QString::fromUtf8(kHetNoLimitMessage))) << notes.toStdString();
    EXPECT_TRUE(dialogs.errors.empty());
    ASSERT_FALSE(window->Posterior->Figures->item(0, 1)->text().isEmpty());

    // A count that is no number: the Count fails, and nothing of the last sample stays.
    window->Distribution->setCell(1, 3, "x");
    window->CountButton->click();
    processEvents();
    EXPECT_FALSE(window->heterogeneousFitPending());
    for (int i = 0; i < values->rowCount(); ++i)
        EXPECT_EQ(values->item(i, 1)->text(), "") << i;
    EXPECT_EQ(window->Heterogeneous->Notes->toPlainText(), "");
    for (int r = 0; r < window->Posterior->Figures->rowCount(); ++r)
        EXPECT_EQ(window->Posterior->Figures->item(r, 1)->text(), "") << r;
    window->close();
    processEvents();
}

// A fit still running when the window's curve is replaced belongs to the results that go: it is
// never shown beside the new curve.
TEST_F(HeterogeneousWindow, AFitRunningWhenTheCurveIsReplacedIsDropped)
{
    CurveUncertaintyWindow *window = countStarted(kSlowSample);
    ASSERT_TRUE(window->heterogeneousFitPending());
    window->Curve->TakeMainCurveButton->click();
    EXPECT_FALSE(window->heterogeneousFitPending());
    processEvents();
    QTableWidget *values = window->Heterogeneous->Values;
    for (int i = 0; i < values->rowCount(); ++i)
        EXPECT_EQ(values->item(i, 1)->text(), "") << i;
    EXPECT_EQ(window->Heterogeneous->Notes->toPlainText(), "");
    window->close();
    processEvents();
}

} // namespace
} // namespace orbela::test
