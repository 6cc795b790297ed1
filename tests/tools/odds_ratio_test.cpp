// The odds-ratio window on plain fields: the chance routine against its literal loops, the Count,
// the plot, the opener's checks, Clear and the report.
#include "tools/odds_ratio.h"

#include "calibration/data_file_commands.h"
#include "calibration/main_fields.h"
#include "common/errors.h"
#include "common/format_settings.h"
#include "common/plain_fields.h"
#include "dose/count_command.h"
#include "reports/report_text.h"
#include "support/locales.h"
#include "tools/literal_chance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace orbela {
namespace {

using namespace test; // the locales and their texts

using test::literalChance;
using test::literalCurve;

// Tests the odds-ratio logic without any widgets: plain field objects stand for the main window
// and the odds-ratio window, and a recording object collects the messages. A test usually calls
// open(), which fills the main fields and copies them over, then count(), which sets the dose and
// runs the command, and then compares results() and the plotted points. The chance routine and the
// curve are held against the slow literal loops bit for bit. Both helpers can be called repeatedly
// in one test, but the recorded messages pile up until a test clears them.
class OddsRatio : public testing::Test
{
protected:
    // The window as the opener leaves it, on a = 0.04, b = 0.02, c = 0.0019.
    void open(const std::string &aberrations, const std::string &cells)
    {
        setUpMainFields(main);
        // The coefficients are written through local() so that the comma-locale test can use the
        // same helper; a fixed full stop would not read as a decimal separator there.
        main.Edit1.setText(local("0.0019"));
        main.Edit2.setText(local("0.02"));
        main.Edit3.setText(local("0.04"));
        main.Edit4.setText(aberrations);
        main.Edit5.setText(cells);
        setUpOddsRatioFields(odds);
        // The fatal assertion leaves only this helper, not the calling test. The check runs before
        // the copy, in the order the opener needs: a refused observation must not reach
        // oddsRatioOpen.
        ASSERT_TRUE(oddsRatioMayOpen(main, ui));
        oddsRatioOpen(odds, main);
    }

    bool count(const std::string &dose)
    {
        window.Edit13.setText(dose);
        return oddsRatioCountCommand(odds, ui);
    }

    // The visible results, in the window's order.
    std::vector<std::string> results() const
    {
        // Edit7 and Edit4 are the observed frequency, Edit15 and Edit8 the expected one, Edit14
        // and Edit5 the chances of the suspected and the observed frequency, and Edit6 their
        // ratio.
        return {window.Edit7.text(), window.Edit4.text(),  window.Edit15.text(),
                window.Edit8.text(), window.Edit14.text(), window.Edit5.text(),
                window.Edit6.text()};
    }

    // Members are initialised in the order of declaration, so plainMain must stand before main and
    // window before odds, which are built from them.
    PlainMainFields plainMain;
    MainFields main = plainMain.fields();
    PlainOddsRatioFields window;
    OddsRatioFields odds = window.fields();
    RecordingUi ui;
};

TEST(OddsRatioChance, IsTheLiteralLoopToTheLastBit)
{
    for (double m : {0.0, 1e-9, 0.0019, 0.003, 0.2, 1.0, 2.5, 11.0})
        for (int k : {0, 1, 2, 3, 7, 40, 300, 1000, 1754}) {
            // The loop's NaN is the sign that a step left the range, and there the fast routine
            // must throw. For m = 1 and k = 1754 the power 1000^1754 is about 1e5262 and
            // overflows; for m = 0.2 the power 200^1754, about 1e4036, still fits.
            SCOPED_TRACE(testing::Message() << "m " << m << " k " << k);
            const Extended expected = literalChance(m, k, 1000);
            if (std::isnan(expected))
                EXPECT_THROW(poissonChance(m, k, 1000), Error);
            else
                EXPECT_EQ(poissonChance(m, k, 1000), expected);
        }
    // 1754 is the largest count whose factorial fits. The small m keeps the power at 1, so the
    // factorial alone causes the refusal.
    EXPECT_THROW(poissonChance(0.001, 1755, 1000), Error) << "1755! is beyond the range";
    EXPECT_THROW(poissonChance(0.001, 1e12L, 1000), Error) << "refused at once, not looped";
}

TEST(OddsRatioChance, RoundsHalvesUpward)
{
    // 2.5 and 0.5 tell this rule from rounding halves to even, which would give 2 and 0. The value
    // just below a half must still go down.
    const Extended cases[][2] = {{2.5L, 3}, {1.25L, 1}, {0.5L, 1}, {0.4999L, 0}, {3, 3}, {0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(roundHalfUp(c[0]), c[1]) << static_cast<double>(c[0]);
}

TEST_F(OddsRatio, CountGivesTheChancesAndTheRatioOfEachObservation)
{
    struct Case
    {
        const char *aberrations, *cells;
        std::vector<std::string> expected; // Edit7, Edit4, Edit15, Edit8, Edit14, Edit5, Edit6
    };
    // At 0.05 Gy the expected frequency is 1000 (0.04 * 0.0025 + 0.02 * 0.05 + 0.0019) = 3. For 5
    // in 4000 the observed one is 1.25, so k = 1: 3 e^-3 = 0.1494, 1.25 e^-1.25 = 0.3581, ratio
    // 2.40. For 5 in 2000 it is 2.5, so k = 3, and the ratio falls below 1.
    const Case cases[] = {
        {"1", "1000", {"1.000", "1.000", "3.000", "3.000", "0.1494", "0.3679", "2.46"}},
        {"0", "1000", {"0.000", "0.000", "3.000", "3.000", "0.0498", "1.0000", "20.09"}},
        {"3", "1000", {"3.000", "3.000", "3.000", "3.000", "0.2240", "0.2240", "1.00"}},
        {"5", "4000", {"1.250", "1.250", "3.000", "3.000", "0.1494", "0.3581", "2.40"}},
        {"5", "2000", {"2.500", "2.500", "3.000", "3.000", "0.2240", "0.2138", "0.95"}},
        // 1000 / 2000 is exactly a half and rounds up to k = 1: 3 e^-3 = 0.149361,
        // 0.5 e^-0.5 = 0.303265, ratio 2.030416 (A / N * 1000 falls a rounding below a half and
        // would give k = 0, 0.0498 and 1.0000 instead).
        {"1", "2000", {"0.500", "0.500", "3.000", "3.000", "0.1494", "0.3033", "2.03"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.aberrations) + " in " + c.cells);
        open(c.aberrations, c.cells);
        EXPECT_TRUE(count("0.05"));
        EXPECT_EQ(results(), c.expected);
        EXPECT_TRUE(ui.messages.empty());
        // Steps of 0.001 from -5 to 6 would give 11001 points, but the accumulated sum passes 6
        // just before the last one, so the curve ends at 5.999.
        EXPECT_EQ(window.Series2.points().size(), 11000u);
    }
}

// 63 in 2000 is 31.5 per 1000, k = 32: 31.5^32 e^-31.5 / 32! = 0.0700632 (k = 31 would give
// 0.0711753), 3^32 e^-3 / 32! = 3.5061e-22, and their ratio 1.99831908434624484e20, beyond 18
// digits and so in the general format. The chart's count is the same k.
TEST_F(OddsRatio, AHalfPerThousandRoundsUpInTheFiguresAndTheChart)
{
    open("63", "2000");
    ASSERT_TRUE(count("0.05"));
    EXPECT_EQ(window.Edit4.text(), "31.500");
    EXPECT_EQ(window.Edit14.text(), "0.0000");
    EXPECT_EQ(window.Edit5.text(), "0.0701");
    // The leading digits and the exponent are compared apart, which leaves the last digits of the
    // long mantissa open.
    EXPECT_EQ(window.Edit6.text().substr(0, 11), "1.998319084") << window.Edit6.text();
    EXPECT_EQ(window.Edit6.text().substr(window.Edit6.text().size() - 3), "E20");
    EXPECT_EQ(window.Series2.points(), literalCurve(0.04L, 0.02L, 0.0019L, 32));

    // The smallest half, 0.5 per 1000, must give k = 1 in the chart as it does in the figures; k =
    // 0 would draw a different curve.
    open("1", "2000");
    ASSERT_TRUE(count("0.05"));
    EXPECT_EQ(window.Series2.points(), literalCurve(0.04L, 0.02L, 0.0019L, 1));
}

TEST_F(OddsRatio, NoAberrationsMakeTheObservedChanceExactlyOne)
{
    open("0", "1000");
    ASSERT_TRUE(count("0.05"));
    // With k = 0 the power and the factorial are both 1, so the chance is the bare exponential and
    // can be compared exactly.
    EXPECT_EQ(poissonChance(0.25, 0, 1000), std::exp(-250.0L));
    EXPECT_EQ(window.Edit5.text(), "1.0000");
    // Edit7 is "0.000", so the plot is e^(-1000 Y(D)): 1 where the curve is 0.
    const auto points = window.Series2.points();
    ASSERT_EQ(points.size(), 11000u);
    // Index 5000 is 5000 steps of 0.001 above -5. The sum is accumulated, so D is close to 0 but
    // need not be 0 exactly; there Y is c and the chance e^-1.9.
    EXPECT_NEAR(points[5000].x, 0.0, 1e-15);
    EXPECT_NEAR(points[5000].y, static_cast<double>(std::exp(-1.9L)), 1e-15);
}

TEST_F(OddsRatio, ThePlotIsTheLiteralCurve)
{
    open("1", "1000");
    ASSERT_TRUE(count("0.05"));
    const auto points = window.Series2.points();
    ASSERT_EQ(points.size(), 11000u);
    EXPECT_EQ(points.front().x, -5.0);
    EXPECT_NEAR(points.back().x, 5.999, 1e-9);
    const auto literal = literalCurve(0.04L, 0.02L, 0.0019L, 1);
    ASSERT_EQ(literal.size(), points.size());
    // Compares the first point, the one near 0.05 Gy and the last one singly, so that a mismatch
    // is reported with its index before the whole curves are compared. The size assertion above
    // keeps the indices within both.
    for (std::size_t i : {std::size_t(0), std::size_t(5050), points.size() - 1})
        EXPECT_EQ(points[i], literal[i]) << i;
    EXPECT_EQ(points, literal);

    // The lanes of the fast powers hold for a long power and a curve that ends part-way.
    for (int k : {7, 650, 1754}) {
        SCOPED_TRACE(k);
        const ChanceCurve curve = chanceCurve(0.04L, 0.02L, 0.0019L, k);
        // For k = 1754 the first point is already out of range: 1000 Y is 901.9 at D = -5, and
        // 901.9^1754 is about 1e5183. Both curves are then empty and complete must be false.
        const auto expected = literalCurve(0.04L, 0.02L, 0.0019L, k);
        EXPECT_EQ(curve.points, expected);
        EXPECT_EQ(curve.complete, expected.size() == 11000u);
    }
}

// No dose asks for one; a dose that does not read is named. Either way no result of the earlier
// dose stays beside the new text; the chart keeps its curve.
TEST_F(OddsRatio, AnEmptyOrBadDoseSaysSoAndLeavesNoEarlierResult)
{
    struct Case
    {
        const char *dose, *message;
    };
    const Case cases[] = {
        {"", "Please, enter the suspected dose in Gy."},
        {"-1", "Please, enter the suspected dose in Gy."},
        {"0,05", "The chances could not be computed: '0,05' is not a valid floating point value."},
        {"0.05.1",
         "The chances could not be computed: '0.05.1' is not a valid floating point value."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dose);
        // A good count comes first in each case, so there are results that the bad dose has to
        // remove. Edit7 keeps 1.000 because it depends on the observation and not on the dose.
        open("1", "1000");
        ASSERT_TRUE(count("0.05"));
        ui.messages.clear();
        EXPECT_FALSE(count(c.dose));
        EXPECT_EQ(ui.messages, std::vector<std::string> {c.message});
        EXPECT_EQ(results(), (std::vector<std::string> {"1.000", "0", "0", "0", "0", "0", "0"}));
        EXPECT_EQ(window.Series2.points().size(), 11000u);
        // The busy state must be lifted on the early returns too, not just after a finished count.
        EXPECT_FALSE(ui.busy);
    }
}

TEST_F(OddsRatio, FailuresSayWhyAndKeepWhatWasWritten)
{
    // A suspected dose so large that its chance is 0: the chances stand, the ratio cannot.
    open("1", "1000");
    ASSERT_TRUE(count("0.05"));
    // At 17 Gy the yield is 11.56 + 0.34 + 0.0019 = 11.9019. The chance 11901.9 e^-11901.9 is
    // below the smallest Extended number and becomes 0, which cannot divide the observed chance.
    EXPECT_FALSE(count("17"));
    EXPECT_EQ(ui.messages, std::vector<std::string> {kOrTooLargeMessage});
    EXPECT_EQ(window.Edit14.text(), "0.0000");
    EXPECT_EQ(window.Edit15.text(), "11,901.900");
    EXPECT_EQ(window.Edit5.text(), "0.3679");
    EXPECT_EQ(window.Edit6.text(), "0") << "not the 0.05 Gy ratio; the message says why";
    EXPECT_FALSE(ui.busy);

    // A count whose factorial is beyond the range: nothing written.
    open("2000", "1000");
    ui.messages.clear();
    EXPECT_FALSE(count("0.05"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              std::string(kOrFailedMessage)
                  + "a count of more than 1754 per 1000 cells is beyond the range "
                    "of numbers.");
    EXPECT_EQ(window.Edit14.text(), "0");
    EXPECT_EQ(window.Edit7.text(), "2,000.000");
}

TEST_F(OddsRatio, ANegativeYieldAtTheDoseIsRefused)
{
    open("1", "1000");
    // Changes the window's own copy of c after opening. The yield at 0.05 Gy is then 0.0011 - 0.5
    // = -0.4989.
    window.Edit1.setText("-0.5"); // a curve below zero at small doses
    EXPECT_FALSE(count("0.05"));
    EXPECT_EQ(ui.messages, std::vector<std::string> {kOrNegativeYieldMessage});
    EXPECT_EQ(window.Edit14.text(), "0");
}

TEST_F(OddsRatio, APlotThatFailsPartWayKeepsItsPointsAndSaysWhere)
{
    // From about 1 Gy down, 1000 Y exceeds 650 and its 1754th power the range.
    open("1754", "1000");
    window.Edit3.setText("10");
    ui.messages.clear();
    EXPECT_FALSE(oddsRatioPlot(odds, ui));
    ASSERT_EQ(ui.messages.size(), 1u);
    // rfind from position 0 finds a match at the start or none, so this tests the prefix with the
    // dose and leaves the reason after it open.
    EXPECT_EQ(ui.messages[0].rfind(kOrPlotFailedMessage + std::string("-5.000 Gy on: "), 0), 0u)
        << ui.messages[0];
    EXPECT_TRUE(window.Series2.points().empty()) << "the first point already fails";

    window.Edit3.setText("0.04");
    window.Edit1.setText("-0.0019");
    window.Edit2.setText("0");
    // Edit7 still shows the frequency of 1754 aberrations, for which this curve would fail at D =
    // -5. That the plot succeeds shows that it takes its count from Edit11.
    window.Edit11.setText("0");
    // k = 0: e^(-1000 Y) for Y = 0.04 D^2 - 0.0019 stays in range: the whole curve.
    ui.messages.clear();
    EXPECT_TRUE(oddsRatioPlot(odds, ui));
    EXPECT_TRUE(ui.messages.empty());

    // The exponent is now 12000 - 40 D^2, and e^x overflows above about 11356.52. D = -4.011 gives
    // 11356.48 and still fits; D = -4.010 gives 11356.80 and does not.
    window.Edit1.setText("-12");
    ui.messages.clear();
    EXPECT_FALSE(oddsRatioPlot(odds, ui)) << "e^(-1000 Y) overflows from D = -4.01 on";
    const auto points = window.Series2.points();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind(kOrPlotFailedMessage + std::string("-4.010 Gy on: "), 0), 0u)
        << ui.messages[0];
    EXPECT_EQ(points.size(), 990u); // -5 to -4.011
    EXPECT_EQ(points, literalCurve(0.04L, 0, -12, 0));
}

TEST_F(OddsRatio, AGroupedObservedFrequencyIsStillPlotted)
{
    open("1500", "1000");
    EXPECT_EQ(window.Edit7.text(), "1,500.000");
    // Puts a single point in first, so the curve found afterwards must come from this call. The
    // largest power, 1561.9^1500 near 6 Gy, is about 1e4790 and still in range.
    window.Series2.replace({{0, 0}});
    EXPECT_TRUE(oddsRatioPlot(odds, ui)) << ui.messages.size();
    EXPECT_EQ(window.Series2.points(), literalCurve(0.04L, 0.02L, 0.0019L, 1500));
}

TEST_F(OddsRatio, TheOpenerChecksTheMainWindow)
{
    struct Case
    {
        const char *c, *b, *a, *aberrations, *cells, *message; // nullptr: opens
    };
    // Three texts "0" count as no fit, but "0.0" passes, so the check looks at the texts and not
    // at their values. Cells must be a positive whole number, aberrations a whole number from 0
    // up.
    const Case cases[] = {
        {"", "0.02", "0.04", "1", "1000", kFitFirstMessage},
        {"0", "0", "0", "1", "1000", kFitFirstMessage},
        {"0.0", "0", "0", "1", "1000", nullptr},
        {"0.0019", "0.02", "0.04", "1", "0", kOrNoCellsMessage},
        {"0.0019", "0.02", "0.04", "1", "-1000", kCellsNegativeMessage},
        {"0.0019", "0.02", "0.04", "1", "10.5", kCellsNegativeMessage},
        {"0.0019", "0.02", "0.04", "-1", "1000", kAberrationsNotWholeMessage},
        {"0.0019", "0.02", "0.04", "1.5", "1000", kAberrationsNotWholeMessage},
        {"0.0019", "0.02", "0.04", "x", "1000", nullptr}, // its error comes with the copy
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.c) + "/" + c.aberrations + "/" + c.cells);
        ui.messages.clear();
        main.Edit1.setText(c.c);
        main.Edit2.setText(c.b);
        main.Edit3.setText(c.a);
        main.Edit4.setText(c.aberrations);
        main.Edit5.setText(c.cells);
        EXPECT_EQ(oddsRatioMayOpen(main, ui), c.message == nullptr);
        EXPECT_EQ(ui.messages,
                  c.message ? std::vector<std::string> {c.message} : std::vector<std::string> {});
    }
    // Unlike the aberrations, a cells text that does not read throws in the check itself, before
    // anything is copied.
    main.Edit5.setText("many");
    EXPECT_THROW(oddsRatioMayOpen(main, ui), ConversionError);

    // An aberrations text that does not read fails after the copies, with Edit7 at "0".
    setUpOddsRatioFields(odds);
    main.Edit4.setText("x");
    main.Edit5.setText("1000");
    // The copies are written before the frequency is computed, so they stay in place when the
    // conversion throws.
    EXPECT_THROW(oddsRatioOpen(odds, main), ConversionError);
    EXPECT_EQ(window.Edit11.text(), "x");
    EXPECT_EQ(window.Edit12.text(), "1000");
    EXPECT_EQ(window.Edit1.text(), "0.0019"); // the last case's coefficients
    EXPECT_EQ(window.Edit7.text(), "0");
}

TEST_F(OddsRatio, ClearKeepsTheObservationAndTheCopies)
{
    open("5", "4000");
    ASSERT_TRUE(count("0.05"));
    oddsRatioClearCommand(odds);
    // Clear removes what a Count wrote, the dose and the curve. The frequency and the copies must
    // stay, or a new Count would have no observation to work on.
    EXPECT_EQ(results(), (std::vector<std::string> {"1.250", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(window.Edit13.text(), "0");
    EXPECT_EQ(window.Edit11.text(), "5");
    EXPECT_TRUE(window.Series2.points().empty());
}

TEST_F(OddsRatio, TheReportPutsEachChanceBeforeItsNumber)
{
    open("1", "1000");
    ReportText before;
    // A report can be written before any Count; it then shows the dose as 0 beside the observed
    // frequency.
    writeOddsRatioReport(odds, "ORBELA - Brevimark", before);
    EXPECT_EQ(before.lines()[5], "\tSuspected dose [Gy]:   0");
    EXPECT_EQ(before.lines()[4], "\tObserved dicentrics (per 1000 cells):   1.000");

    ASSERT_TRUE(count("0.05"));
    ReportText report;
    writeOddsRatioReport(odds, "ORBELA - Brevimark", report);
    // The chance stands inside the sentence and the frequency after the colon. The spacing is part
    // of the comparison: two spaces come before the observed chance and three before the suspected
    // one.
    const std::vector<std::string> expected = {
        "ORBELA - Brevimark",
        "\t\t\t\tREPORT",
        "\t\t\t\tOdds ratio",
        "",
        "\tObserved dicentrics (per 1000 cells):   1.000",
        "\tSuspected dose [Gy]:   0.05",
        "\tExpected dicentrics (per 1000 cells) for suspected dose:   3.000",
        "",
        "\tChance of observing  0.3679  dicentric(s) per 1000 cells:   1.000",
        "\tChance of observing   0.1494  dicentric(s) per 1000 cells:   3.000",
        "",
        "\tOdds ratio:   2.46",
        "",
    };
    EXPECT_EQ(report.lines(), expected);
}

TEST_F(OddsRatio, TheCommaLocaleGroupsWithFullStops)
{
    // The settings must be in force before open(), which writes the coefficients in them, and they
    // last until the end of the test.
    const ScopedFormatSettings settings({',', "."});
    open("5", "4000");
    ASSERT_TRUE(count("0,05"));
    EXPECT_EQ(results(),
              (std::vector<std::string> {"1,250", "1,250", "3,000", "3,000", "0,1494", "0,3581",
                                         "2,40"}));
    open("1500", "1000");
    EXPECT_EQ(window.Edit7.text(), "1.500,000");
    EXPECT_TRUE(oddsRatioPlot(odds, ui));
    EXPECT_EQ(window.Series2.points().size(), 11000u);
}

} // namespace
} // namespace orbela
