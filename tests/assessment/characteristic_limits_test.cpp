// The characteristic limits: the exact two-sided tests, the decision threshold, the detection limit
// and their doses against independent 50-digit evaluations, and the Count, Clear and report on
// plain fields.
#include "assessment/characteristic_limits.h"
#include "support/report_rows.h"

#include "calibration/data_file_commands.h"
#include "calibration/main_fields.h"
#include "common/number_format.h"
#include "common/plain_fields.h"
#include "reports/report_text.h"
#include "support/locales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace orbela {
namespace {

using namespace test; // the locales and their texts

// Within a relative 1e-10 of an independent value.
void expectClose(double actual, double expected)
{
    EXPECT_NEAR(actual, expected, 1e-10 * std::fabs(expected)) << "expected " << expected;
}

// The reference p-values sum the probability of every outcome (all 0..n, or 0 to far beyond the
// mean) in mpmath at 50 digits, keeping those at most (1 + 1e-7) times the observed one:
//   sum(v for v in pmf if v <= pmf[x] * (1 + mpf('1e-7'))), capped at 1,
// with the probability given as the double the code receives.
TEST(CharacteristicLimitsTest, BinomialPValueIsTheSumOfTheLessProbableOutcomes)
{
    struct Case
    {
        std::int64_t x, n;
        double p, expected;
    };
    const Case cases[] = {
        {2, 6, 20.0 / 1020, 0.0054720519514648962179},
        {13, 17, 0.5, 0.049041748046875}, // a symmetric tie on the other side
        {0, 10, 0.3, 0.038839603300000002148},
        {7, 20, 0.3, 0.62949796667667766998},
        {1, 4, 0.5, 0.625},
        {3, 3, 0.5, 0.25},
        {50, 120, 0.37, 0.29909931217955185042},
        {5, 300, 0.004975124378109453, 0.017936924807229518427},
        {3, 7, 500.0 / 1500, 0.69272976680384086939},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " of " << c.n << " at " << c.p);
        expectClose(binomialTestPValue(c.x, c.n, c.p), c.expected);
    }
}

TEST(CharacteristicLimitsTest, PoissonPValueIsTheSumOfTheLessProbableOutcomes)
{
    struct Case
    {
        std::int64_t x;
        double mean, expected;
    };
    const Case cases[] = {
        {2, 0.08, 0.0030343459024333545794},
        {0, 3.5, 0.056936305513638189055},
        {9, 3.5, 0.0098736580561048140102},
        {1, 2.0, 1.0}, // P(1) = P(2): the mode is a tie
        {4, 2.0, 0.14287653950145295134},
        {30, 12.25, 0.000017769745503588547669},
        {0, 0.001, 1.0},
        {20, 100.0, 3.381610582031648283e-22}, // far below the mean: the upper tail is long
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " at mean " << c.mean);
        expectClose(poissonTestPValue(c.x, c.mean), c.expected);
    }
    EXPECT_EQ(poissonTestPValue(0, 0), 1);
    EXPECT_EQ(poissonTestPValue(3, 0), 0) << "no count but 0 at a mean of 0";
}

// The published check: a control of 4 aberrations in 1000 cells, alpha 0.05, beta 0.1 and the
// curve c, b, a below. The 50-digit references search y with the binomial sum above, solve
// sum(exp(-m) m^j / j!, j = 0..y_d) = 0.1 for m with mpmath's findroot, and take the root
// (-b + sqrt(b^2 + 4 a (y - c))) / (2 a) of each yield.
TEST(CharacteristicLimitsTest, PublishedControlTableComesOutExactly)
{
    const double c = 0.0012803190139270176, b = 0.0210387243280200226, a = 0.0630325340436019010;
    const Background control {.isRate = false, .controlAberrations = 4, .controlCells = 1000};
    struct Case
    {
        double cells;
        int threshold;
        double limit, minimumDose, detectionDose;
        const char *limitText, *minimumText, *detectionText; // the published three decimals
    };
    const Case cases[] = {
        {20, 1, 3.8897201698674290579, 1.0956579484906908284, 1.5918121615164970076, "3.890",
         "1.096", "1.592"},
        {50, 1, 3.8897201698674290579, 0.63444384236863302081, 0.94744334989980998914, "3.890",
         "0.634", "0.947"},
        {100, 2, 5.3223203378342099044, 0.52844246292223791946, 0.7561052542962787435, "5.322",
         "0.528", "0.756"},
        {200, 3, 6.6807830682558636377, 0.40305601193743213349, 0.56624703594908462867, "6.681",
         "0.403", "0.566"},
        {500, 7, 11.770914461548055895, 0.34436229417200012828, 0.45038558847128265784, "11.771",
         "0.344", "0.450"},
        {1000, 12, 17.781585635961730866, 0.29547806325051122587, 0.37129543889909918024, "17.782",
         "0.295", "0.371"},
        {7, 0, 2.302585092994045684, 1.3410719958838329328, 2.1191843472896458621, "2.303", "1.341",
         "2.119"},
        {3000, 33, 41.65395118982595554, 0.26594105864354648078, 0.31041400487228972942, "41.654",
         "0.266", "0.310"},
    };
    const ScopedFormatSettings dot(settingsOf(kDotLocale));
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.cells << " cells");
        const CharacteristicLimitsRow row
            = characteristicLimitsRow(control, k.cells, 0.05, 0.1, a, b, c);
        ASSERT_EQ(row.decisionThreshold, k.threshold);
        ASSERT_TRUE(row.detectionLimit && row.minimumResolvableDose && row.doseAtDetectionLimit);
        expectClose(*row.detectionLimit, k.limit);
        expectClose(*row.minimumResolvableDose, k.minimumDose);
        expectClose(*row.doseAtDetectionLimit, k.detectionDose);
        EXPECT_EQ(formatNumber(*row.detectionLimit, 3), k.limitText);
        EXPECT_EQ(formatNumber(*row.minimumResolvableDose, 3), k.minimumText);
        EXPECT_EQ(formatNumber(*row.doseAtDetectionLimit, 3), k.detectionText);
    }
}

// A rate of 0.004 per cell taken as known: the Poisson test. References as above with the
// Poisson sum at mean 0.004 n: the threshold's count is the first below alpha, the one before it
// is not.
TEST(CharacteristicLimitsTest, FixedRateUsesThePoissonTest)
{
    const Background rate {.isRate = true, .rate = 0.004};
    struct Case
    {
        double cells;
        int threshold;
        double pAbove, pAt;
    };
    const Case cases[] = {
        {20, 1, 0.0030343459024333545794, 0.076883653613364218627},
        {500, 5, 0.016563608480614440406, 0.052653017343711160498},
        {1000, 8, 0.021363434487984165896, 0.069449254681581522732},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.cells << " cells");
        EXPECT_EQ(decisionThreshold(rate, k.cells, 0.05), k.threshold);
        expectClose(backgroundTestPValue(rate, k.threshold + 1, k.cells), k.pAbove);
        expectClose(backgroundTestPValue(rate, k.threshold, k.cells), k.pAt);
    }
    // Below the background a count is never a dose, however improbable.
    EXPECT_FALSE(aboveBackground(rate, 2, 1000));
    EXPECT_TRUE(aboveBackground(rate, 5, 1000));
    const Background control {.controlAberrations = 4, .controlCells = 1000};
    EXPECT_FALSE(aboveBackground(control, 2, 500)) << "2 in 500 is the control's own rate";
    EXPECT_TRUE(aboveBackground(control, 3, 500));
    // A zero background: the first aberration is already significant.
    EXPECT_EQ(decisionThreshold(Background {.isRate = true, .rate = 0}, 100, 0.05), 0);
}

// Thresholds far above 100, the p-values at the threshold and one above, against mpmath at 40
// digits: an upward search over every count y above the background, each p-value the sum of
// every outcome's probability at most (1 + 1e-7) times the observed one's (all 0..y + y0 for the
// control; for the rate 0 to mean + 60 sqrt(mean) + 300, by the recurrence m / (k + 1)). For the
// rates of 2 and 2.147 per cell in 1e9 cells each tail is summed term by term from its inner end
// until the terms fall below 1e-45 of the sum, the other tail's cut found by bisection on mpmath's
// log probability, and the threshold bisected on whole counts, as the p-value of a single Poisson
// distribution falls strictly above its mean. A control of 1 in 1 cell against 5 cells shows
// why the control's search may not bisect: 29 is below alpha, 30 is not.
TEST(CharacteristicLimitsTest, ThresholdIsFoundHoweverLarge)
{
    struct Case
    {
        Background background;
        double cells, alpha;
        int threshold;
        double pAt, pAbove;
    };
    const Background rate005 {.isRate = true, .rate = 0.05};
    const Background control30 {.controlAberrations = 30, .controlCells = 1000};
    const Case cases[] = {
        {rate005, 2000, 0.05, 120, 0.050879570607121303085, 0.040120651594628121684},
        {rate005, 2000, 0.01, 126, 0.012270312911311943084, 0.00920262066582811994},
        {control30, 5000, 0.05, 221, 0.050840813003232758536, 0.042353136049442309861},
        {control30, 5000, 0.01, 243, 0.011535531774898645882, 0.0093829497352100245021},
        {{.isRate = true, .rate = 1},
         1000,
         0.05,
         1062,
         0.05176912951929251779,
         0.048078598505791219955},
        {{.isRate = true, .rate = 1},
         100000,
         0.05,
         100620,
         0.050108864129251914959,
         0.049739695578753227519},
        {{.isRate = true, .rate = 0.5},
         1e6,
         0.05,
         501386,
         0.050066734431140965935,
         0.04990147097796697901},
        {{.isRate = true, .rate = 2},
         1e9,
         0.05,
         2000087652,
         0.050001970930946662343,
         0.049999357158863914819},
        {{.isRate = true, .rate = 2.147},
         1e9,
         0.05,
         2147090816,
         0.050002181257124859303,
         0.049999658540009039805}, // just below the largest count
        {{.controlAberrations = 3000, .controlCells = 1000},
         2000,
         0.05,
         6266,
         0.051136460765927534664,
         0.049857023092915237691},
        {{.controlAberrations = 500, .controlCells = 100},
         1000,
         0.05,
         5482,
         0.050366905481866657332,
         0.047845090603652730208},
        {{.controlAberrations = 1, .controlCells = 1},
         5,
         0.05,
         28,
         0.075683572940322677495,
         0.049195325400579759433},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.threshold);
        EXPECT_EQ(decisionThreshold(k.background, k.cells, k.alpha), k.threshold);
        expectClose(backgroundTestPValue(k.background, k.threshold, k.cells), k.pAt);
        expectClose(backgroundTestPValue(k.background, k.threshold + 1, k.cells), k.pAbove);
    }
    const Background control1 {.controlAberrations = 1, .controlCells = 1};
    expectClose(backgroundTestPValue(control1, 30, 5), 0.050125817564959353811);
}

// Where even the largest count the program holds in 32 bits is consistent with the background:
// a mean of 2.1474e9 puts 2147483647 at an mpmath p-value of 0.0711 (tail sums as above), and a
// control of 1e9 aberrations in one cell a rate of 1e9 per cell.
TEST(CharacteristicLimitsTest, NoThresholdBeyondTheLargestCount)
{
    const Background rate {.isRate = true, .rate = 2.1474};
    EXPECT_EQ(decisionThreshold(rate, 1e9, 0.05), std::nullopt);
    expectClose(backgroundTestPValue(rate, kClMaxSearchedCount, 1e9), 0.071065516677776732117);
    EXPECT_EQ(
        decisionThreshold(Background {.controlAberrations = 1e9, .controlCells = 1}, 1e9, 0.05),
        std::nullopt);
}

// The search against trying every count in turn, for backgrounds small enough to try them all,
// among them controls whose p-value rises again past the first count below alpha.
TEST(CharacteristicLimitsTest, SearchEqualsTryingEveryCount)
{
    auto literal = [](const Background &background, double cells, double alpha) -> int {
        for (int y = 1; y < 20000; ++y)
            if (aboveBackground(background, y, cells)
                && backgroundTestPValue(background, y, cells) < alpha)
                return y - 1;
        ADD_FAILURE() << "no threshold below 20000";
        return -1;
    };
    std::vector<Background> backgrounds;
    for (double y0 : {0.0, 1.0, 4.0, 30.0})
        for (double n0 : {1.0, 100.0, 1000.0})
            if (y0 / n0 <= 1) // a count per cell a laboratory meets, and quick to try through
                backgrounds.push_back({.controlAberrations = y0, .controlCells = n0});
    for (double rate : {0.0, 0.004, 0.3})
        backgrounds.push_back({.isRate = true, .rate = rate});
    for (const Background &background : backgrounds)
        for (double cells : {1.0, 5.0, 20.0, 500.0})
            for (double alpha : {0.2, 0.05, 0.001}) {
                SCOPED_TRACE(testing::Message()
                             << background.isRate << " " << background.rate << " "
                             << background.controlAberrations << "/" << background.controlCells
                             << " " << cells << " " << alpha);
                EXPECT_EQ(decisionThreshold(background, cells, alpha),
                          literal(background, cells, alpha));
            }
}

// The detection limit is the chi-squared quantile halved; for a threshold of 0 it has the closed
// form -ln(beta).
TEST(CharacteristicLimitsTest, DetectionLimitOfThresholdZeroIsMinusLnBeta)
{
    for (double beta : {0.5, 0.1, 0.05, 1e-6}) {
        SCOPED_TRACE(beta);
        expectClose(detectionLimit(0, beta), -std::log(beta));
    }
}

// Roots against mpmath's (-b + sqrt(b^2 + 4 a (y - c))) / (2 a) at 50 digits on the doubles.
TEST(CharacteristicLimitsTest, DoseOnCurveIsTheSmallestRootAtFullPrecision)
{
    // b^2 dwarfs 4 a (y - c): the textbook form loses most of its digits.
    expectClose(*doseOnCurve(0.002, 1e-9, 0.05, 0.001), 0.019999999991999999313);
    expectClose(*doseOnCurve(0.002, 1e-15, 0.05, 0.001), 0.019999999999999991306);
    expectClose(*doseOnCurve(0.1, 0.05, -0.01, 0.002), 1.5035668847618199598);
    // A curve that turns down: the nearer of its two crossings, 5 - sqrt(5).
    expectClose(*doseOnCurve(0.2, -0.01, 0.1, 0), 2.7639320225002102443);
    EXPECT_EQ(doseOnCurve(0.3, -0.01, 0.1, 0), std::nullopt) << "its maximum is 0.25";
    // A straight line, and a yield at or below the curve's start.
    expectClose(*doseOnCurve(0.05, 0, 0.02, 0.01), 2.0);
    EXPECT_EQ(doseOnCurve(0.05, 0, -0.02, 0.01), std::nullopt);
    EXPECT_EQ(doseOnCurve(0.001, 0.06, 0.02, 0.001), 0.0);
    EXPECT_EQ(doseOnCurve(0.0005, 0.06, 0.02, 0.001), 0.0);
}

class CharacteristicLimitsCommand : public testing::Test
{
protected:
    void SetUp() override
    {
        setUpMainFields(main);
        main.Edit1.setText("0.0012803190139270176");
        main.Edit2.setText("0.0210387243280200226");
        main.Edit3.setText("0.0630325340436019010");
        main.Edit4.setText("13");
        main.Edit5.setText("1000");
        setUpCharacteristicLimitsFields(fields);
        ASSERT_TRUE(characteristicLimitsMayOpen(main, ui));
        characteristicLimitsOpen(fields, main);
        window.ControlAberrations.setText("4");
        window.ControlCells.setText("1000");
    }

    std::vector<std::string> row(int r) const
    {
        std::vector<std::string> texts;
        for (int column = 0; column < 5; ++column)
            texts.push_back(window.Table.cell(column, r));
        return texts;
    }

    const ScopedFormatSettings dot {settingsOf(kDotLocale)};
    PlainMainFields plainMain;
    MainFields main = plainMain.fields();
    PlainCharacteristicLimitsFields window;
    CharacteristicLimitsFields fields = window.fields();
    RecordingUi ui;
};

TEST_F(CharacteristicLimitsCommand, CountFillsTheTableTheChartAndTheVerdict)
{
    ASSERT_TRUE(characteristicLimitsCountCommand(fields, ui));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(row(0)[1], kClThresholdHeading);
    EXPECT_EQ(row(1), (std::vector<std::string> {"20", "1", "3.890", "1.0957", "1.5918"}));
    EXPECT_EQ(row(6), (std::vector<std::string> {"1000", "12", "17.782", "0.2955", "0.3713"}));
    EXPECT_EQ(row(7), (std::vector<std::string> {"", "", "", "", ""}));
    ASSERT_EQ(window.MinimumDoseSeries.points().size(), 6U);
    EXPECT_EQ(window.MinimumDoseSeries.points()[0].x, 20);
    expectClose(window.DetectionDoseSeries.points()[5].y, 0.37129543889909918024);
    // 13 in 1000 against 4 in 1000: the binomial test of 13 in 17 at 1/2, 0.049041748046875.
    EXPECT_EQ(window.Verdict.text(),
              "The observation, 13 aberrations in 1000 cells, exceeds the decision threshold of "
              "12 for this number of cells (exact p-value 0.04904).");

    window.ObservedAberrations.setText("12");
    ASSERT_TRUE(characteristicLimitsCountCommand(fields, ui));
    EXPECT_NE(window.Verdict.text().find("does not exceed the decision threshold of 12"),
              std::string::npos)
        << window.Verdict.text();

    characteristicLimitsClearCommand(fields);
    EXPECT_EQ(row(1), (std::vector<std::string> {"", "", "", "", ""}));
    EXPECT_EQ(row(0)[0], kClCellsHeading) << "the headings stay";
    EXPECT_TRUE(window.Verdict.text().empty());
    EXPECT_TRUE(window.MinimumDoseSeries.points().empty());
}

TEST_F(CharacteristicLimitsCommand, BadInputsAreNamedAndNothingIsCounted)
{
    struct Case
    {
        const char *field, *text, *message;
    };
    const Case cases[] = {
        {"control cells", "0", kClNoControlCellsMessage},
        {"control cells", "12.5",
         "The control cells must be a whole number of 1 or more (at most 1E9), not \"12.5\". "
         "Please, change it."},
        {"control aberrations", "-1",
         "The control aberrations must be a whole number of 0 or more (at most 1E9), not \"-1\". "
         "Please, change it."},
        {"alpha", "0",
         "Alpha must be a number between 0 and 1, both excluded, not \"0\". Please, "
         "change it."},
        {"alpha", "1",
         "Alpha must be a number between 0 and 1, both excluded, not \"1\". Please, "
         "change it."},
        {"beta", "1.5",
         "Beta must be a number between 0 and 1, both excluded, not \"1.5\". "
         "Please, change it."},
        {"beta", "x",
         "Beta must be a number between 0 and 1, both excluded, not \"x\". Please, "
         "change it."},
        {"cells", "20, 50.5",
         "The number of cells must be a whole number of 1 or more (at most 1E9), not \"50.5\". "
         "Please, change it."},
        {"cells", " , ", kClNoCellNumbersMessage},
        {"cells", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21",
         kClTooManyCellNumbersMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        ui.messages.clear();
        const std::string field = c.field;
        TextField &target = field == "control cells" ? fields.ControlCells
            : field == "control aberrations"         ? fields.ControlAberrations
            : field == "alpha"                       ? fields.Alpha
            : field == "beta"                        ? fields.Beta
                                                     : fields.CellNumbers;
        target.setText(c.text);
        EXPECT_FALSE(characteristicLimitsCountCommand(fields, ui));
        EXPECT_EQ(ui.messages, std::vector<std::string> {c.message});
        EXPECT_EQ(window.Table.cell(0, 1), "");
        EXPECT_TRUE(window.Verdict.text().empty());
    }
}

TEST_F(CharacteristicLimitsCommand, RateModeAndRowsWithoutAThresholdOrADose)
{
    window.UseRate.setValue(true);
    window.BackgroundRate.setText("");
    EXPECT_FALSE(characteristicLimitsCountCommand(fields, ui));
    ASSERT_EQ(ui.messages.size(), 1U);
    EXPECT_NE(ui.messages[0].find("background rate"), std::string::npos) << ui.messages[0];

    ui.messages.clear();
    // 439 by the mpmath search above; the detection limit by findroot on the regularized
    // upper incomplete gamma Q(440, m) = 0.1, 467.08707476665649922, and the doses as below.
    window.BackgroundRate.setText("0.004");
    window.CellNumbers.setText("20; 100000");
    ASSERT_TRUE(characteristicLimitsCountCommand(fields, ui));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(row(1)[1], "1");
    EXPECT_EQ(row(2), (std::vector<std::string> {"100000", "439", "467.087", "0.1112", "0.1188"}));

    // No threshold within 32 bits: 1e10 expected in 1e9 cells.
    window.BackgroundRate.setText("10");
    window.CellNumbers.setText("1000000000");
    window.ObservedCells.setText("1000000000");
    ASSERT_TRUE(characteristicLimitsCountCommand(fields, ui));
    EXPECT_EQ(row(1),
              (std::vector<std::string> {"1000000000", "none up to 2147483647", "", "", ""}));
    EXPECT_EQ(ui.messages,
              std::vector<std::string> {
                  "No count up to 2147483647 aberrations, the most the program counts, differs "
                  "from the background for 1000000000 cells."});
    EXPECT_EQ(window.Verdict.text().find("The observation, 13 aberrations in 1000000000 cells: "
                                         "no count up to 2147483647 aberrations exceeds"),
              0U)
        << window.Verdict.text();

    // A curve that turns down below the limits' yields: no dose, said once.
    ui.messages.clear();
    window.CoefficientA.setText("-0.5");
    window.CellNumbers.setText("20");
    ASSERT_TRUE(characteristicLimitsCountCommand(fields, ui));
    EXPECT_EQ(row(1)[3], kClNotReachedText);
    EXPECT_EQ(ui.messages, std::vector<std::string> {kClNotReachedMessage});
    EXPECT_TRUE(window.MinimumDoseSeries.points().empty());
}

TEST_F(CharacteristicLimitsCommand, ReportRepeatsTheInputsAndTheTable)
{
    ASSERT_TRUE(characteristicLimitsCountCommand(fields, ui));
    ReportText report;
    writeCharacteristicLimitsReport(fields, "ORBELA", report);
    const std::string text = report.text();
    for (const char *expected :
         {"Control count:  4 aberrations in 1000 cells", "Alpha:  0.05    Beta:  0.1",
          "exceeds the decision threshold of 12"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    const auto lines = report.lines();
    EXPECT_TRUE(test::hasTableRow(lines, {"20", "1", "3.890", "1.0957", "1.5918"})) << text;
    EXPECT_TRUE(test::hasTableRow(lines, {"1000", "12", "17.782", "0.2955", "0.3713"})) << text;
    // The table's lines, from its heading on, fit the report window's lines.
    const auto heading = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
        return line.find("Decision") != std::string::npos;
    });
    ASSERT_NE(heading, lines.end());
    for (auto line = heading; line != lines.end() && !line->empty(); ++line)
        EXPECT_LE(characterCount(*line), kReportLineCharacters) << *line;
}

} // namespace
} // namespace orbela
