// The calibration fit, its goodness of fit and its curve, on the worked tables to the last digit,
// and the command behind "Fit coefficients / Plot graph" on plain fields.
#include "calibration/data_file.h"
#include "calibration/fit.h"
#include "calibration/fit_command.h"
#include "calibration/fit_summary.h"
#include "calibration/main_fields.h"
#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "common/plain_fields.h"
#include "dose/count_command.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace orbela {
namespace {

using Table = std::vector<std::array<const char *, 3>>;

const Table kExample = {{"0", "1", "507"},     {"0.18", "7", "480"},  {"0.37", "6", "535"},
                        {"0.73", "20", "500"}, {"1.47", "67", "491"}, {"2.2", "139", "539"}};

Table withRow(Table table, std::size_t index, std::array<const char *, 3> row)
{
    table[index] = row;
    return table;
}

void fill(Grid &grid, const Table &table)
{
    for (std::size_t r = 0; r < table.size(); ++r)
        for (int c = 0; c < 3; ++c)
            grid.setCell(c, static_cast<int>(r) + 1, table[r][static_cast<std::size_t>(c)]);
}

std::string general(Extended v)
{
    return formatGeneral(v);
}

// ---------------------------------------------------------------------------------------------
// The worked tables

struct WorkedTable
{
    const char *name;
    Table table;
    int K;
    int firstRow;
    const char *c, *b, *a; // as the fields show them
    const char *chiSquare;
    std::vector<const char *> terms;
};

const WorkedTable kWorkedTables[] = {
    {"Example",
     kExample,
     21,
     1,
     "0.00287153239575",
     "0.02298132394675",
     "0.04285079376594",
     "3.74538426700134",
     {"0.142742890485101", "2.18812828879437", "1.12679248089293", "0.0725667657545562",
      "0.197251596521963", "0.0179022445524214"}},
    // The control row without aberrations is taken with dose and count 1e-21; c settles near
    // -3e-23 and is cut to 0.
    {"NoControlAberrations",
     withRow(kExample, 0, {"0", "0", "507"}),
     13,
     1,
     "0",
     nullptr,
     nullptr,
     "5.08025367911798",
     {}},
    // Row 1 has a dose but no aberrations: left out of every pass, yet counted in N and in the
    // chi-square at dose 0 (its term is c * 500).
    {"FirstRowLeftOut",
     {{"0.1", "0", "500"},
      {"0.5", "5", "500"},
      {"1", "20", "500"},
      {"2", "80", "500"},
      {"3", "170", "400"}},
     12,
     2,
     "0.01202426892044",
     "-0.03044251295216",
     "0.05493322124659",
     "6.63250039855912",
     {"6.01213446022"}},
};

void PrintTo(const WorkedTable &t, std::ostream *os)
{
    *os << t.name;
}

class WorkedTables : public testing::TestWithParam<WorkedTable>
{
};

TEST_P(WorkedTables, GiveTheirCoefficientsChiSquareAndTermsToTheLastDigit)
{
    const WorkedTable &w = GetParam();
    PlainMainFields plain;
    fill(plain.StringGrid1, w.table);
    FitState state;
    const FitResult fit = fitRows(takeFitRows(plain.StringGrid1, int(w.table.size())), state);
    EXPECT_EQ(fit.K, w.K);
    EXPECT_EQ(fit.firstRow, w.firstRow);
    EXPECT_EQ(fit.estimates.size(), std::size_t(w.K));

    const GoodnessOfFit gof = goodnessOfFit(fit.rows, fit.firstRow, plain.StringGrid1,
                                            fit.truncated.a, fit.truncated.b, fit.truncated.c);
    ASSERT_EQ(gof.terms.size(), w.table.size());
    for (std::size_t i = 0; i < w.terms.size(); ++i)
        EXPECT_EQ(general(gof.terms[i]), w.terms[i]) << "term of row " << i + 1;
    EXPECT_EQ(general(gof.chiSquare), w.chiSquare);

    for (const char *locale : {".", ","}) {
        SCOPED_TRACE(locale);
        ScopedFormatSettings settings({locale[0], locale[0] == '.' ? "," : "."});
        auto inLocale = [&](std::string text) {
            for (char &ch : text)
                if (ch == '.')
                    ch = locale[0];
            return text;
        };
        PlainMainFields fields;
        for (std::size_t r = 0; r < w.table.size(); ++r)
            for (int c = 0; c < 3; ++c)
                fields.StringGrid1.setCell(c, int(r) + 1, inLocale(w.table[r][std::size_t(c)]));
        MainFields main = fields.fields();
        RecordingUi ui;
        fitCommand(main, ui);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(fields.Edit1.text(), inLocale(w.c));
        if (w.b) {
            EXPECT_EQ(fields.Edit2.text(), inLocale(w.b));
            EXPECT_EQ(fields.Edit3.text(), inLocale(w.a));
        }
        EXPECT_EQ(general(fields.fit.ChiSquare), inLocale(w.chiSquare));
        EXPECT_EQ(fields.fit.CalibPointCount, w.table.size());
        EXPECT_EQ(fields.fit.ChiSquareCritical[3], 7.8147);
        EXPECT_EQ(fields.Series2.points().size(), 1000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Fit, WorkedTables, testing::ValuesIn(kWorkedTables),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Fit, IntermediateEstimatesAndCovarianceOfTheExample)
{
    PlainGrid grid(3, 21);
    fill(grid, kExample);
    FitState state;
    const FitResult fit = fitRows(takeFitRows(grid, 6), state);
    ASSERT_GE(fit.estimates.size(), 2u);
    EXPECT_EQ(general(fit.estimates[0].c), "0.00229862464094163");
    EXPECT_EQ(general(fit.estimates[0].b), "0.0179192570174339");
    EXPECT_EQ(general(fit.estimates[0].a), "0.0457509403913583");
    EXPECT_EQ(general(fit.estimates[1].c), "0.00284621511191916");
    EXPECT_EQ(general(fit.estimates[1].b), "0.0234682151619442");
    EXPECT_EQ(general(fit.estimates[1].a), "0.0425606889289004");
    EXPECT_EQ(general(state.VarC), "5.09924789455529E-6");
    EXPECT_EQ(general(state.CovCB), "-1.63090628695253E-5");
    EXPECT_EQ(general(state.CovCA), "7.20734358615141E-6");
    EXPECT_EQ(general(state.VarB), "0.00019238742655954");
    EXPECT_EQ(general(state.CovBA), "-0.000104139655289424");
    EXPECT_EQ(general(state.VarA), "7.13367362298806E-5");
    // Estimate 21 of a is 0.04285079376594945...: cut, not rounded.
    EXPECT_EQ(general(fit.estimates[20].a).substr(0, 17), "0.042850793765949");
    EXPECT_EQ(general(fit.truncated.a), "0.04285079376594");
}

TEST(Fit, TruncationCutsTowardZero)
{
    struct Case
    {
        Extended value;
        const char *shown;
    };
    const Case cases[] = {
        {0.04285079376594945L, "0.04285079376594"},
        {-0.0304425129521611L, "-0.03044251295216"},
        {-3e-23L, "0"},
        {1.99999999999999999L, "1.99999999999999"},
        {0, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(general(truncateTo14Decimals(c.value)), c.shown) << general(c.value);
}

// The lower regularised incomplete gamma function P(s, x) by its power series, for the check of the
// critical values below (x is at most 32 there, where the series converges well).
long double lowerGammaRatio(long double s, long double x)
{
    long double term = 1 / s;
    long double sum = term;
    for (int k = 1; k < 1000 && term > sum * 1e-19L; ++k) {
        term *= x / (s + k);
        sum += term;
    }
    return sum * std::exp(s * std::log(x) - x - std::lgamma(s));
}

// The 0.95 quantile of chi-square with df degrees of freedom, by bisection on its distribution.
long double chiSquareQuantile95(int df)
{
    long double lo = 0, hi = 100;
    for (int i = 0; i < 200; ++i) {
        const long double mid = (lo + hi) / 2;
        (lowerGammaRatio(df / 2.0L, mid / 2) < 0.95L ? lo : hi) = mid;
    }
    return lo;
}

TEST(Fit, CriticalValuesAreTheFivePercentPointsOfChiSquare)
{
    // The 0.95 quantiles of chi-square as printed in the usual statistical tables, cut to at most
    // four decimals (11.07 for 11.0705); each must be the double nearest to the decimal.
    const double expected[21] = {0,       3.8414,  5.9914,  7.8147,  9.4877,  11.07,   12.5916,
                                 14.0671, 15.5073, 16.919,  18.307,  19.6752, 21.0261, 22.362,
                                 23.6848, 24.9958, 26.2962, 27.5871, 28.8693, 30.1435, 31.4104};
    const auto &v = chiSquareCriticalValues();
    ASSERT_EQ(v.size(), 21u);
    for (int df = 1; df <= 20; ++df) {
        const auto i = static_cast<std::size_t>(df);
        EXPECT_EQ(v[i], expected[i]) << "df " << df;
        // An independent quantile: the printed values are within their last shown digit of it.
        EXPECT_NEAR(v[i], static_cast<double>(chiSquareQuantile95(df)), 6e-4) << "df " << df;
    }
}

// ---------------------------------------------------------------------------------------------
// The command

class FitCommand : public testing::Test
{
protected:
    void run() { fitCommand(main, ui); }

    PlainMainFields plain;
    MainFields main = plain.fields();
    RecordingUi ui;
};

TEST_F(FitCommand, TypedCoefficientsOnlyDrawTheirCurve)
{
    plain.fit.CalibPointCount = 7;
    plain.fit.VarC = 0.5L;
    plain.Edit1.setText("0.001");
    plain.Edit2.setText("0.02");
    plain.Edit3.setText("0.05");
    for (TextField *f : {&main.Edit4, &main.Edit6, &main.Edit11})
        f->setText("12");
    plain.Series1.add(1, 1);
    plain.Series4.add(1, 1);
    run();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(plain.fit.CalibPointCount, 7);
    EXPECT_EQ(plain.fit.VarC, 0.5L);
    EXPECT_EQ(plain.Edit1.text(), "0.001");
    for (TextField *f : {&main.Edit4, &main.Edit6, &main.Edit11})
        EXPECT_EQ(f->text(), "0");
    EXPECT_TRUE(plain.Series1.points().empty());
    EXPECT_TRUE(plain.Series4.points().empty());
    EXPECT_EQ(plain.Series2.points(), calibrationCurve(0.05L, 0.02L, 0.001L));
}

TEST_F(FitCommand, CoefficientsThatDoNotReadBecomeZeroAndKeepTheChart)
{
    plain.Series2.add(0, 0.25);
    plain.Edit2.setText("");
    run();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(plain.Edit1.text(), "0");
    EXPECT_EQ(plain.Edit2.text(), "0");
    EXPECT_EQ(plain.Edit3.text(), "0");
    EXPECT_EQ(plain.Series2.points(), (std::vector<ChartPoint> {{0, 0.25}}));
}

TEST_F(FitCommand, OnlyRowOneIsNotEnough)
{
    fill(plain.StringGrid1, {{"0", "1", "507"}});
    plain.Edit1.setText("0.1");
    plain.Edit2.setText("0.2");
    plain.Edit3.setText("0.3");
    plain.fit.VarC = 0.5L;
    run();
    EXPECT_EQ(ui.messages, std::vector<std::string> {kNoDataMessage});
    EXPECT_EQ(plain.fit.CalibPointCount, 1);
    EXPECT_EQ(plain.fit.VarC, 0.5L);
    EXPECT_EQ(plain.Edit1.text(), "0.1");
}

TEST_F(FitCommand, RowsEndAtTheFirstEmptyCellsCell)
{
    Table nine = kExample;
    nine.push_back({"3", "300", "400"});
    nine.push_back({"4", "500", "300"});
    nine.push_back({"5", "600", "200"});
    nine[5][2] = ""; // row 6
    fill(plain.StringGrid1, nine);
    run();
    EXPECT_EQ(plain.fit.CalibPointCount, 5);

    PlainMainFields five;
    fill(five.StringGrid1, Table(kExample.begin(), kExample.begin() + 5));
    MainFields fiveMain = five.fields();
    fitCommand(fiveMain, ui);
    EXPECT_EQ(plain.Edit1.text(), five.Edit1.text());
    EXPECT_EQ(plain.Edit3.text(), five.Edit3.text());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FitCommand, ConversionErrorStopsAtItsRow)
{
    fill(plain.StringGrid1, withRow(kExample, 3, {"0,73", "20", "500"}));
    plain.Edit1.setText("x"); // does not read: becomes "0" in the first step
    plain.Edit4.setText("5");
    plain.fit.VarC = 0.5L;
    try {
        run();
        FAIL() << "no conversion error";
    } catch (const ConversionError &e) {
        EXPECT_STREQ(e.what(), "'0,73' is not a valid floating point value");
    }
    EXPECT_EQ(plain.Edit1.text(), "0");
    EXPECT_EQ(plain.Edit4.text(), "0");
    EXPECT_EQ(plain.fit.CalibPointCount, 6);
    EXPECT_EQ(plain.fit.VarC, 0.5L) << "no pass was completed";
}

TEST_F(FitCommand, FittingTwiceLeavesOneCurveAndTheSameTexts)
{
    fill(plain.StringGrid1, kExample);
    run();
    const std::string c = plain.Edit1.text();
    const auto curve = plain.Series2.points();
    run();
    EXPECT_EQ(plain.Edit1.text(), c);
    EXPECT_EQ(plain.Series2.points().size(), 1000u);
    EXPECT_EQ(plain.Series2.points(), curve);
}

// ---------------------------------------------------------------------------------------------
// Tables the fit must refuse or treat with care

// A control row of 0 aberrations in 500 cells enters with dose and count 1e-21; in a refinement
// pass its fitted mean c + b 1e-21 dips below zero, the weight turns negative with it and so does
// the determinant of that pass; the passes still converge, at K = 16. The fit pins c at 0: the
// Poisson fit with c held at 0, computed apart in 60-digit arithmetic, gives b =
// 0.0277858682845559, a = 0.0667129781286142, sd(b) = 0.00757164079, sd(a) = 0.0108465325. VarC is
// then a rounding below zero (about -6.7e-25), shown as the 0 it rounds to.
const Table kZeroControl = {{"0", "0", "500"},     {"0.1", "4", "2000"}, {"0.25", "21", "2000"},
                            {"0.5", "68", "2000"}, {"1", "51", "500"},   {"2", "58", "200"}};

TEST_F(FitCommand, AControlRowWithoutAberrationsFitsAndCounts)
{
    fill(plain.StringGrid1, kZeroControl);
    const auto fit = fitCommand(main, ui);
    ASSERT_TRUE(fit.has_value());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(fit->K, 16);
    EXPECT_EQ(plain.Edit1.text(), "0");
    EXPECT_EQ(plain.Edit2.text(), "0.02778586828455");
    EXPECT_EQ(plain.Edit3.text(), "0.06671297812861");
    EXPECT_LT(plain.fit.VarC, 0);
    EXPECT_GT(plain.fit.VarC, -1e-22L);
    const FitSummary summary = fitSummary(plain.fit);
    EXPECT_EQ(summary.sdC, "0.000000000");
    EXPECT_EQ(summary.sdB, "0.007571641");
    EXPECT_EQ(summary.sdA, "0.010846533");

    // And a Count gives a dose: (sqrt(b^2 + 0.8 a) - b) / (2 a) = 1.5356788 for 100 in 500.
    plain.Edit4.setText("100");
    plain.Edit5.setText("500");
    countCommand(main, ui);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(plain.Edit6.text(), "1.5357");
}

// This table needs 31 estimates: after 30 refinement passes the coefficients still move. They
// are kept, near the maximum-likelihood values computed apart (c = 0.0511946377812,
// b = -0.00657179450586, a = 0.00204784964228; sd 0.0030939785, 0.0040395746, 0.00074608910),
// and the user is told they may be inaccurate.
TEST_F(FitCommand, AFitThatDoesNotConvergeKeepsItsCoefficientsAndSaysSo)
{
    fill(plain.StringGrid1,
         {{"0", "113", "5000"},
          {"4.58", "12", "200"},
          {"2.53", "52", "1000"},
          {"1.16", "152", "5000"},
          {"0.77", "257", "200"},
          {"5.62", "260", "500"},
          {"4.99", "98", "5000"}});
    const auto fit = fitCommand(main, ui);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->K, 31);
    EXPECT_EQ(fit->estimates.size(), 31u);
    EXPECT_FALSE(fit->converged);
    EXPECT_EQ(ui.messages,
              std::vector<std::string> {
                  "The fit did not converge: after 30 refinement passes the coefficients still "
                  "changed. The coefficients shown may be inaccurate; please check the "
                  "calibration data."});
    EXPECT_NEAR(static_cast<double>(toReal(plain.Edit1.text())), 0.0511946377812, 1e-9);
    EXPECT_NEAR(static_cast<double>(toReal(plain.Edit2.text())), -0.00657179450586, 1e-9);
    EXPECT_NEAR(static_cast<double>(toReal(plain.Edit3.text())), 0.00204784964228, 1e-9);
    const FitSummary summary = fitSummary(plain.fit);
    EXPECT_EQ(summary.sdC, "0.003093979");
    EXPECT_EQ(summary.sdB, "0.004039575");
    EXPECT_EQ(summary.sdA, "0.000746089");
    EXPECT_EQ(plain.Series2.points().size(), 1000u) << "the curve of the kept coefficients";
}

// Every coefficient must settle: on this table of small doses c and b agree to 1e-14 from
// estimate 10 on, a only from estimate 11 (its change there is 1.19e-14). K = 11 comes from the
// same passes evaluated apart at a 64-bit significand (as are K = 21, 13, 12, 16 and 31 above).
TEST(Fit, ConvergenceWaitsForEveryCoefficient)
{
    PlainMainFields plain;
    fill(plain.StringGrid1,
         {{"0.15", "21", "5000"},
          {"0.25", "22", "3000"},
          {"0.4", "36", "3000"},
          {"0.6", "53", "2000"}});
    FitState state;
    const FitResult fit = fitRows(takeFitRows(plain.StringGrid1, 4), state);
    EXPECT_EQ(fit.K, 11);
    ASSERT_GE(fit.estimates.size(), 10u);
    const Estimate &e10 = fit.estimates[9], &e9 = fit.estimates[8];
    EXPECT_LT(std::fabs(e10.c - e9.c), kConvergenceTolerance);
    EXPECT_LT(std::fabs(e10.b - e9.b), kConvergenceTolerance);
    EXPECT_GT(std::fabs(e10.a - e9.a), kConvergenceTolerance) << "a alone keeps the fit going";
}

// A negative variance is rounding only while its standard deviation rounds to 0 at 9 decimals:
// below (0.5e-9)^2 = 2.5e-19 in magnitude.
TEST(FitSummary, ANegativeVarianceIsZeroOnlyWithinRounding)
{
    const struct
    {
        Extended variance;
        const char *sd; // nullptr: an error
    } cases[] = {{-6.7e-25L, "0.000000000"},
                 {-2.4e-19L, "0.000000000"},
                 {-2.6e-19L, nullptr},
                 {-1e-6L, nullptr},
                 {0.25e-18L, "0.000000001"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<double>(c.variance));
        FitState state;
        state.VarB = c.variance;
        if (c.sd)
            EXPECT_EQ(fitSummary(state).sdB, c.sd);
        else
            EXPECT_THROW(fitSummary(state), FloatingPointError);
    }
}

// A coefficient typed by hand with the other decimal mark is named, not silently made "0".
TEST_F(FitCommand, ATypedCoefficientThatDoesNotReadIsNamedAndKept)
{
    plain.Edit1.setText("0,0029");
    plain.Edit2.setText("0.023");
    plain.Edit3.setText("0.043");
    plain.Edit6.setText("1.2345");
    try {
        run();
        FAIL() << "no conversion error";
    } catch (const ConversionError &e) {
        EXPECT_STREQ(e.what(), "'0,0029' is not a valid floating point value");
    }
    EXPECT_EQ(plain.Edit1.text(), "0,0029");
    EXPECT_EQ(plain.Edit2.text(), "0.023");
    EXPECT_EQ(plain.Edit3.text(), "0.043");
}

TEST_F(FitCommand, RefusedTablesChangeNoCoefficientCovarianceOrChiSquare)
{
    struct Case
    {
        const char *name;
        Table table;
        std::string message;
    };
    const std::string tooFewDoses
        = "At least three different doses with aberrations are needed "
          "to fit the curve. Please add data for more doses to the table.";
    const Case cases[] = {
        {"TwoRows", {{"0", "1", "507"}, {"1", "20", "500"}}, tooFewDoses},
        {"TwoDistinctDoses",
         {{"0.5", "5", "500"}, {"0.5", "6", "500"}, {"1", "20", "500"}},
         tooFewDoses},
        // The third dose has no aberrations, so it is left out.
        {"ThirdDoseLeftOut",
         {{"0", "1", "507"}, {"1", "20", "500"}, {"2", "0", "500"}},
         tooFewDoses},
        {"NoCells", withRow(kExample, 2, {"0.37", "6", "0"}),
         "There are no cells scored in row 3 of the table. Please enter the number of cells."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PlainMainFields fields;
        fields.fit.VarC = 0.25L;
        fields.fit.VarA = 0.5L;
        fields.fit.ChiSquare = 3.5;
        fields.Edit1.setText("0.1");
        fields.Edit2.setText("0.2");
        fields.Edit3.setText("0.3");
        fill(fields.StringGrid1, c.table);
        MainFields m = fields.fields();
        RecordingUi messages;
        fitCommand(m, messages);
        EXPECT_EQ(messages.messages, std::vector<std::string> {c.message});
        EXPECT_EQ(fields.Edit1.text(), "0.1");
        EXPECT_EQ(fields.Edit3.text(), "0.3");
        EXPECT_EQ(fields.fit.VarC, 0.25L);
        EXPECT_EQ(fields.fit.VarA, 0.5L);
        EXPECT_EQ(fields.fit.ChiSquare, 3.5);
        EXPECT_EQ(fields.fit.CalibPointCount, c.table.size());
        // Nothing of a refused fit is shown as its statistics.
        EXPECT_TRUE(fields.fit.fitRefused);
        EXPECT_FALSE(fitSummary(fields.fit).available);
        fill(fields.StringGrid1, kExample);
        fitCommand(m, messages);
        EXPECT_FALSE(fields.fit.fitRefused) << "a completed fit has statistics again";
    }
}

TEST(Fit, ALeftOutRowAfterRowOneIsLeftOutOfEveryPassButCountsInChiSquare)
{
    const Table table = withRow(kExample, 2, {"0.37", "0", "535"});
    PlainGrid grid(3, 21);
    fill(grid, table);
    FitState state;
    const FitResult fit = fitRows(takeFitRows(grid, 6), state);

    // The same fit as without the row at all.
    Table without = kExample;
    without.erase(without.begin() + 2);
    PlainGrid other(3, 21);
    fill(other, without);
    FitState otherState;
    const FitResult otherFit = fitRows(takeFitRows(other, 5), otherState);
    EXPECT_EQ(fit.K, otherFit.K);
    EXPECT_EQ(fit.truncated.c, otherFit.truncated.c);
    EXPECT_EQ(fit.truncated.a, otherFit.truncated.a);
    EXPECT_EQ(state.VarB, otherState.VarB);

    // Its term is E = n * Y(D) at its own dose, since it has no aberrations.
    const Extended a = fit.truncated.a, b = fit.truncated.b, c = fit.truncated.c;
    const GoodnessOfFit gof = goodnessOfFit(fit.rows, fit.firstRow, grid, a, b, c);
    const double expected = 535 * static_cast<double>(((a * 0.37L) * 0.37L + b * 0.37L) + c);
    EXPECT_NEAR(gof.terms[2], expected, 1e-12);
    EXPECT_TRUE(std::isfinite(gof.chiSquare));
}

TEST(Fit, ManyCellsStillWeighRight)
{
    // 50000 * 50000 overflows 32 bits; the weight must still be n * n / X.
    PlainGrid grid(3, 21);
    fill(grid, {{"0", "50", "50000"}, {"1", "2000", "50000"}, {"2", "8000", "50000"}});
    const auto rows = takeFitRows(grid, 3);
    EXPECT_EQ(rows[1].w, 2500000000.0L / 2000 * 1);
    EXPECT_EQ(rows[1].w, 1 / (2000 / 2500000000.0L));
    FitState state;
    const FitResult fit = fitRows(rows, state);
    // Three doses: the curve goes through the three yields.
    const Extended c = fit.truncated.c, b = fit.truncated.b, a = fit.truncated.a;
    EXPECT_NEAR(static_cast<double>(c), 0.001, 1e-9);
    EXPECT_NEAR(static_cast<double>(c + b + a), 0.04, 1e-9);
    EXPECT_NEAR(static_cast<double>(c + 2 * b + 4 * a), 0.16, 1e-9);
    EXPECT_GT(state.VarC, 0);
}

TEST(Fit, ZeroOverZeroTermAddsNothing)
{
    // Row 1 left out counts at dose 0 with no aberrations; with c = 0 its term would be 0/0.
    PlainGrid grid(3, 21);
    fill(grid, {{"0.1", "0", "500"}, {"0.5", "5", "500"}, {"1", "20", "500"}, {"2", "80", "500"}});
    FitState state;
    const FitResult fit = fitRows(takeFitRows(grid, 4), state);
    const GoodnessOfFit gof = goodnessOfFit(fit.rows, fit.firstRow, grid, 0.02L, 0.001L, 0);
    EXPECT_EQ(gof.terms[0], 0);
    double sum = 0;
    for (double t : gof.terms)
        sum = static_cast<double>(static_cast<Extended>(sum) + t);
    EXPECT_EQ(gof.chiSquare, sum);
    EXPECT_TRUE(std::isfinite(gof.chiSquare));
}

TEST(CalibrationCurve, HasExactlyAThousandPointsFromAnExtendedAbscissa)
{
    const auto flat = calibrationCurve(0, 0, 0);
    ASSERT_EQ(flat.size(), 1000u);
    for (const auto &p : flat)
        EXPECT_EQ(p.y, 0);
    EXPECT_EQ(flat.front().x, 0);
    // Accumulated in doubles the sum would stop short of 10 and add a 1001st point.
    Extended x = 0;
    for (int i = 0; i < 999; ++i)
        x = x + 0.01L;
    EXPECT_EQ(flat.back().x, static_cast<double>(x));
    EXPECT_NEAR(flat.back().x, 9.99, 1e-12);

    const auto curve = calibrationCurve(0.04285079376594L, 0.02298132394675L, 0.00287153239575L);
    const Extended at = 0.01L * 0 + 0.01L; // the second point
    EXPECT_EQ(curve[1].y,
              static_cast<double>((0.02298132394675L * at + 0.00287153239575L)
                                  + (0.04285079376594L * at) * at));
}

} // namespace
} // namespace orbela
