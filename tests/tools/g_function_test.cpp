// The G-function window on plain fields: Count with its checks and its failures, the opener,
// Clear and the report. Expected texts follow from G(x) = (e^-x + x - 1) * 2 / x^2 and from the
// main window's Count on the corrected and on the saved curve.
#include "tools/g_function.h"

#include "calibration/data_file_commands.h"
#include "calibration/main_fields.h"
#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "common/plain_fields.h"
#include "dose/count_command.h"
#include "reports/report_text.h"
#include "support/locales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace orbela {
namespace {

using namespace test; // the locales and their texts

// The message a conversion error of this text carries, as the failure message repeats it.
std::string conversionText(const std::string &text)
{
    try {
        toReal(text);
    } catch (const ConversionError &error) {
        return error.what();
    }
    ADD_FAILURE() << text << " converted";
    return {};
}

// An error's own text as the failure message ends it: with a full stop.
std::string sentence(std::string text)
{
    if (text.empty() || text.back() != '.')
        text += '.';
    return text;
}

const std::string kOverflowText
    = sentence(FloatingPointError(FloatingPointError::Kind::Overflow).what());

// Records every change of the busy state, not only the last.
class BusyLogUi : public RecordingUi
{
public:
    void setBusy(bool busy) override
    {
        changes.push_back(busy);
        RecordingUi::setBusy(busy);
    }
    std::vector<bool> changes;
};

// The window's 18 texts, Edit1 first.
std::vector<std::string> textsOf(const PlainGFunctionFields &w)
{
    std::vector<std::string> texts;
    for (const PlainTextField *f :
         {&w.Edit1, &w.Edit2, &w.Edit3, &w.Edit4, &w.Edit5, &w.Edit6, &w.Edit7, &w.Edit8, &w.Edit9,
          &w.Edit10, &w.Edit11, &w.Edit12, &w.Edit13, &w.Edit14, &w.Edit15, &w.Edit16, &w.Edit17,
          &w.Edit18})
        texts.push_back(f->text());
    return texts;
}

// The coefficients of the example fit, for 100 aberrations in 500 cells.
const char *const kC = "0.00287153239575";
const char *const kB = "0.02298132394675";
const char *const kA = "0.04285079376594";

// A main window with a curve and an observation, and the G-function window opened on it.
struct Gf
{
    explicit Gf(const std::string &c = kC, const std::string &b = kB, const std::string &a = kA,
                const std::string &aberrations = "100", const std::string &cells = "500")
    {
        setUpMainFields(main);
        plainMain.Edit1.setText(c);
        plainMain.Edit2.setText(b);
        plainMain.Edit3.setText(a);
        plainMain.Edit4.setText(aberrations);
        plainMain.Edit5.setText(cells);
        setUpGFunctionFields(fields);
        gFunctionOpen(fields, main);
    }

    void count(const std::string &t, const std::string &t0)
    {
        plain.Edit4.setText(t);
        plain.Edit5.setText(t0);
        gFunctionCountCommand(fields, main, ui, &mainUi);
    }

    std::vector<std::string> gfTexts() const { return textsOf(plain); }

    // Edit1 to Edit11.
    std::vector<std::string> mainTexts() const
    {
        std::vector<std::string> texts;
        for (const PlainTextField *f :
             {&plainMain.Edit1, &plainMain.Edit2, &plainMain.Edit3, &plainMain.Edit4,
              &plainMain.Edit5, &plainMain.Edit6, &plainMain.Edit7, &plainMain.Edit8,
              &plainMain.Edit9, &plainMain.Edit10, &plainMain.Edit11})
            texts.push_back(f->text());
        return texts;
    }

    // The number of points of each mark series: all but the curve, Series2.
    std::vector<std::size_t> markSizes() const
    {
        std::vector<std::size_t> sizes;
        for (const PlainSeries *s : {&plainMain.Series1, &plainMain.Series3, &plainMain.Series4,
                                     &plainMain.Series5, &plainMain.Series6, &plainMain.Series7})
            sizes.push_back(s->points().size());
        return sizes;
    }

    PlainMainFields plainMain;
    MainFields main = plainMain.fields();
    PlainGFunctionFields plain;
    GFunctionFields fields = plain.fields();
    BusyLogUi ui;
    RecordingUi mainUi;
};

// ---- x, G(x) and a G(x) ----

struct TableRow
{
    const char *t, *t0, *x, *g, *aG;
};

// G(1) = 2/e; G(0.5) = 8 (e^-0.5 - 0.5); G(2) = (e^-2 + 1) / 2; G(12) = (e^-12 + 11) / 72;
// G(1e-9) = 0.99999999966666666675 (mpmath, 300 digits), a G = 0.06 G.
const TableRow kTable[] = {
    {"2", "2", "1", "0.735758882342885", "0.0441455329405731"},
    {"1", "2", "0.5", "0.852245277701067", "0.051134716662064"},
    {"4", "2", "2", "0.567667641618306", "0.0340600584970984"},
    {"24", "2", "12", "0.15277786311406", "0.00916667178684363"},
    {"2e-9", "2", "1E-9", "0.999999999666667", "0.05999999998"},
};

void PrintTo(const TableRow &row, std::ostream *os)
{
    *os << "t " << row.t << ", t0 " << row.t0;
}

class GfTable : public testing::TestWithParam<std::tuple<TableRow, Locale>>
{
};

TEST_P(GfTable, ShowsXGAndTheScaledQuadraticCoefficient)
{
    const auto &[row, locale] = GetParam();
    ScopedFormatSettings settings({locale.decimalSeparator, locale.thousandsSeparator});
    Gf gf(inLocale("0.001", locale), inLocale("0.02", locale), inLocale("0.06", locale));
    gf.count(row.t, row.t0);
    EXPECT_EQ(gf.plain.Edit6.text(), inLocale(row.x, locale));
    EXPECT_EQ(gf.plain.Edit7.text(), inLocale(row.g, locale));
    EXPECT_EQ(gf.plain.Edit8.text(), inLocale("0.001", locale));
    EXPECT_EQ(gf.plain.Edit9.text(), inLocale("0.02", locale));
    EXPECT_EQ(gf.plain.Edit10.text(), inLocale(row.aG, locale));
    EXPECT_TRUE(gf.ui.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(GfRows, GfTable,
                         testing::Combine(testing::ValuesIn(kTable), testing::ValuesIn(kLocales)),
                         [](const auto &info) {
                             std::string name = std::string(std::get<0>(info.param).t) + "h"
                                 + std::get<1>(info.param).name;
                             // A test's name takes letters, digits and '_' only (2e-9 h).
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The formula as the window has always evaluated it. x comes through a volatile so the compiler
// cannot fold e^-x at build time, to other last bits than the library's at run time.
Extended literalG(Extended x)
{
    const volatile Extended v = x;
    const Extended y = v;
    return (std::exp(-y) + (y - 1)) * (2 / (y * y));
}

// From 1e-3 on, and from -1e-3 down, G is the window's literal formula to the last bit: every
// digit the window shows stays as it was.
TEST(GfFunction, IsTheLiteralFormulaBitForBitFromOneThousandth)
{
    std::vector<Extended> xs {1e-3L,
                              std::nextafter(1e-3L, 1.0L),
                              static_cast<Extended>(1e-3), // the double nearest 0.001, above 1e-3L
                              toReal("0.002") / toReal("2"), // t = 0.002 h, t0 = 2 h
                              toReal("0.003") / toReal("3"),
                              0.5L,
                              1,
                              2,
                              12,
                              1e6L,
                              11356, // e^-x underflows
                              1e300L,
                              1e2000L,
                              -1e-3L,
                              -1,
                              -10};
    // 30 points a decade from 1e-3 to 1e5.
    for (int k = 0; k <= 240; ++k)
        xs.push_back(1e-3L * std::pow(10.0L, k / 30.0L));
    for (const Extended x : xs) {
        if (std::fabs(x) < 1e-3L)
            continue; // 0.003 / 3 may round below 1e-3
        EXPECT_EQ(gFunction(x), literalG(x)) << static_cast<double>(x);
    }
}

// Below 1e-3 the literal formula cancels (at x = 1e-9 it gave 1.0842); the series gives G to
// Extended's precision, never above 1, and 1 in the limit.
TEST(GfFunction, FollowsHighPrecisionValuesBelowOneThousandth)
{
    // G = 2/x^2 (x - 1 + e^-x) by mpmath at 300 digits, at the Extended value each x literal
    // becomes (mpf of the decimal text at 64 bits' precision); "below" is 1e-3L less one unit.
    const struct
    {
        Extended x;
        Extended g;
    } cases[] = {
        {std::nextafter(1e-3L, 0.0L), 0.9996667499833361107143844153L},
        {9.999e-4L, 0.9996667833000086091036181866L},
        {5e-4L, 0.9998333541645835069320513415L},
        {2.5e-4L, 0.9999166718747395941836437234L},
        {1e-4L, 0.9999666674999833336111067618L},
        {3.7e-5L, 0.9999876667807491557885393440L},
        {1e-6L, 0.9999996666667499999833333240L},
        {1e-9L, 0.9999999996666666667500000000L},
        {1.234e-12L, 0.9999999999995886666666667936L},
        {1e-15L, 0.9999999999999996666666666667L},
        {1e-19L, 0.9999999999999999999666666667L},
    };
    for (const auto &c : cases) {
        const Extended g = gFunction(c.x);
        EXPECT_LE(std::fabs(g - c.g) / c.g, 2e-19L) << static_cast<double>(c.x);
        EXPECT_LE(g, 1) << static_cast<double>(c.x);
    }
    for (int k = 1; k <= 3000; ++k) {
        const Extended x = 1e-3L * std::pow(10.0L, -k / 100.0L); // down to 1e-33
        ASSERT_LE(gFunction(x), 1) << static_cast<double>(x);
    }
    for (const Extended x : {1e-30L, 1e-4000L, std::numeric_limits<Extended>::denorm_min()})
        EXPECT_EQ(gFunction(x), 1) << static_cast<double>(x);
}

TEST(GfFunction, FollowsItsSeriesForLongExposuresAndRefusesZero)
{
    // G(x) = 2/x - 2/x^2 + ... for long exposures.
    EXPECT_NEAR(static_cast<double>(gFunction(1e6L)), 2e-6 - 2e-12, 1e-17);
    EXPECT_THROW(gFunction(0), Error);
}

// ---- the worked example ----

TEST(GfCount, WorkedExampleGivesBothDosesAndLeavesTheMainWindowUncorrected)
{
    Gf gf;
    gf.count("2", "2");
    EXPECT_EQ(gf.plain.Edit6.text(), "1");
    EXPECT_EQ(gf.plain.Edit7.text(), "0.735758882342885");
    EXPECT_EQ(gf.plain.Edit8.text(), kC);
    EXPECT_EQ(gf.plain.Edit9.text(), kB);
    EXPECT_EQ(gf.plain.Edit10.text(), "0.0315278521287335");
    EXPECT_EQ(gf.plain.Edit13.text(), "2.1625");
    EXPECT_EQ(gf.plain.Edit14.text(), "1.9166");
    EXPECT_EQ(gf.plain.Edit15.text(), "2.4207");
    EXPECT_EQ(gf.plain.Edit16.text(), "1.8934");
    EXPECT_EQ(gf.plain.Edit17.text(), "1.6818");
    EXPECT_EQ(gf.plain.Edit18.text(), "2.1155");
    // The main window shows its own curve and the uncorrected result, marks included.
    EXPECT_EQ(gf.plainMain.Edit1.text(), kC);
    EXPECT_EQ(gf.plainMain.Edit2.text(), kB);
    EXPECT_EQ(gf.plainMain.Edit3.text(), kA);
    EXPECT_EQ(gf.plainMain.Edit6.text(), "1.8934");
    EXPECT_EQ(gf.plainMain.Edit7.text(), "1.6818");
    EXPECT_EQ(gf.plainMain.Edit8.text(), "2.1155");
    for (std::size_t size : gf.markSizes())
        EXPECT_GT(size, 0u);
    EXPECT_TRUE(gf.ui.messages.empty());
    EXPECT_TRUE(gf.mainUi.messages.empty());
    EXPECT_EQ(gf.ui.changes, (std::vector<bool> {true, false}));
}

TEST(GfCount, WorkedExampleInACommaLocale)
{
    ScopedFormatSettings settings({',', "."});
    Gf gf("0,00287153239575", "0,02298132394675", "0,04285079376594");
    gf.count("2", "2");
    EXPECT_EQ(gf.plain.Edit7.text(), "0,735758882342885");
    EXPECT_EQ(gf.plain.Edit10.text(), "0,0315278521287335");
    EXPECT_EQ(gf.plain.Edit13.text(), "2,1625");
    EXPECT_EQ(gf.plain.Edit14.text(), "1,9166");
    EXPECT_EQ(gf.plain.Edit15.text(), "2,4207");
    EXPECT_EQ(gf.plain.Edit16.text(), "1,8934");
    EXPECT_EQ(gf.plain.Edit17.text(), "1,6818");
    EXPECT_EQ(gf.plain.Edit18.text(), "2,1155");
    EXPECT_EQ(gf.plainMain.Edit3.text(), "0,04285079376594");
    EXPECT_TRUE(gf.ui.messages.empty());
}

TEST(GfCount, PutsBackTheSavedTextsNotTheirRewrittenForm)
{
    // "0.0010" is rewritten as "0.001" for the corrected run; the main window gets "0.0010" back.
    Gf gf("0.0010", "0.020", "0.060");
    gf.count("2", "2");
    EXPECT_EQ(gf.plain.Edit8.text(), "0.001");
    EXPECT_EQ(gf.plain.Edit9.text(), "0.02");
    EXPECT_EQ(gf.plainMain.Edit1.text(), "0.0010");
    EXPECT_EQ(gf.plainMain.Edit2.text(), "0.020");
    EXPECT_EQ(gf.plainMain.Edit3.text(), "0.060");
}

TEST(GfCount, TheMainCountsMessagesAppearOnceForEachRun)
{
    // More than 300 aberrations: the main Count says so in each run, and gives no dose without
    // the yield.
    Gf gf(kC, kB, kA, "301", "500");
    gf.count("2", "2");
    EXPECT_EQ(gf.mainUi.messages,
              (std::vector<std::string> {kTooManyAberrationsMessage, kTooManyAberrationsMessage}));
    EXPECT_TRUE(gf.ui.messages.empty());
    for (const PlainTextField *f : {&gf.plain.Edit13, &gf.plain.Edit14, &gf.plain.Edit15,
                                    &gf.plain.Edit16, &gf.plain.Edit17, &gf.plain.Edit18})
        EXPECT_EQ(f->text(), "0");
}

TEST(GfCount, WithoutAMainUiItsMessagesGoToTheToolsUi)
{
    Gf gf(kC, kB, kA, "301", "500");
    gf.plain.Edit4.setText("2");
    gFunctionCountCommand(gf.fields, gf.main, gf.ui);
    EXPECT_EQ(gf.ui.messages,
              (std::vector<std::string> {kTooManyAberrationsMessage, kTooManyAberrationsMessage}));
    EXPECT_FALSE(gf.ui.busy);
}

// ---- the checks ----

struct CheckCase
{
    const char *name;
    const char *t, *t0, *aberrations, *cells;
    const char *message;
};

// The messages are written out: each check must show its own sentence, word for word.
const char *const kNoTime = "Please enter a value for t (time in h over which exposure occurred).";
const char *const kNoLifetime
    = "Please enter a value for t0 (lifetime of breaks in h, default is 2).";
const char *const kNoObservation
    = "Please enter the number of observed aberrations and scored cells on the main menu.";

const CheckCase kChecks[] = {
    {"NoTime", "", "2", "100", "500", kNoTime},
    {"ZeroTime", "0", "2", "100", "500", kNoTime},
    {"TimeBeforeLifetime", "0", "0", "100", "500", kNoTime},
    {"NoLifetime", "2", "", "100", "500", kNoLifetime},
    {"ZeroLifetime", "2", "0", "100", "500", kNoLifetime},
    {"NoCells", "2", "2", "100", "", kNoObservation},
    {"ZeroCells", "2", "2", "100", "0", kNoObservation},
    {"NoAberrations", "2", "2", "", "500", kNoObservation},
};

void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.name;
}

class GfChecks : public testing::TestWithParam<CheckCase>
{
};

TEST_P(GfChecks, StopWithTheirMessageAndChangeNothing)
{
    const CheckCase &c = GetParam();
    Gf gf;
    gf.plain.Edit11.setText(c.aberrations);
    gf.plain.Edit12.setText(c.cells);
    gf.plain.Edit4.setText(c.t);
    gf.plain.Edit5.setText(c.t0);
    const auto gfBefore = gf.gfTexts();
    const auto mainBefore = gf.mainTexts();
    gFunctionCountCommand(gf.fields, gf.main, gf.ui, &gf.mainUi);
    EXPECT_EQ(gf.ui.messages, std::vector<std::string> {c.message});
    EXPECT_TRUE(gf.mainUi.messages.empty());
    EXPECT_EQ(gf.gfTexts(), gfBefore);
    EXPECT_EQ(gf.mainTexts(), mainBefore);
    EXPECT_TRUE(gf.ui.changes.empty()) << "the checks come before the busy state";
}

INSTANTIATE_TEST_SUITE_P(GfCases, GfChecks, testing::ValuesIn(kChecks),
                         [](const auto &info) { return std::string(info.param.name); });

// After a Count, a check that stops the next one leaves no result of the earlier t beside the new
// inputs, nor in the report; the dose without the G-function, which t does not change, stays.
TEST(GfChecks, LeaveNoEarlierResultBesideTheNewInputs)
{
    Gf gf;
    gf.count("24", "2");
    ASSERT_TRUE(gf.ui.messages.empty());
    const std::string withoutG = gf.plain.Edit16.text();
    ASSERT_NE(gf.plain.Edit13.text(), "0");
    gf.count("", "2");
    EXPECT_EQ(gf.ui.messages, std::vector<std::string> {kGfNoTimeMessage});
    for (const PlainTextField *f :
         {&gf.plain.Edit6, &gf.plain.Edit7, &gf.plain.Edit8, &gf.plain.Edit9, &gf.plain.Edit10,
          &gf.plain.Edit13, &gf.plain.Edit14, &gf.plain.Edit15})
        EXPECT_EQ(f->text(), "0");
    EXPECT_EQ(gf.plain.Edit16.text(), withoutG);
    ReportText report;
    writeGFunctionReport(gf.fields, "ORBELA - Brevimark", report);
    const auto lines = report.lines();
    const auto without = std::find(lines.begin(), lines.end(), "Dose estimated without G-funtion");
    const auto with = std::find(lines.begin(), lines.end(), "Dose estimated with G-function");
    ASSERT_NE(without, lines.end());
    ASSERT_NE(with, lines.end());
    EXPECT_EQ(*std::next(without), "\tEstimated dose [Gy]:   " + withoutG);
    EXPECT_EQ(*std::next(with), "\tEstimated dose [Gy]:   0");
}

TEST(GfChecks, NoAberrationsIsAnObservation)
{
    // Only empty aberrations are refused: "0" aberrations goes on to the calculation.
    Gf gf(kC, kB, kA, "0", "500");
    gf.count("2", "2");
    EXPECT_TRUE(gf.ui.messages.empty());
    EXPECT_EQ(gf.plain.Edit7.text(), "0.735758882342885");
}

// ---- failures after the checks ----

struct FailureCase
{
    const char *name;
    const char *t, *t0;
    const char *x; // Edit6 afterwards: x where it was reached, else "0"
    std::string reason;
};

const FailureCase kFailures[] = {
    {"TimeZeroOfAnotherForm", "0.0", "2", "0", "t must be greater than 0."},
    {"TimeDoubleZero", "00", "2", "0", "t must be greater than 0."},
    {"LifetimeZeroOfAnotherForm", "2", "0.0", "0", "t0 must be greater than 0."},
    {"BothZeroOfAnotherForm", "0.0", "0.0", "0", "t0 must be greater than 0."},
    {"TimeNotANumber", "2h", "2", "0", sentence(conversionText("2h"))},
    {"LifetimeNotANumber", "2", "two", "0", sentence(conversionText("two"))},
    // x itself is finite, x * x is beyond the extended range: an overflow, not a G of 0.
    {"SquareOfXOverflows", "2E2500", "1", "2E2500", kOverflowText},
    {"XOverflows", "1E4000", "1E-4000", "0", kOverflowText},
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class GfFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(GfFailure, EndsWithOneMessageAndKeepsTheRestAsItWas)
{
    const FailureCase &c = GetParam();
    Gf gf;
    gf.count("2", "2"); // the worked example first, so that every result field has a text
    ASSERT_TRUE(gf.ui.messages.empty());
    const auto gfBefore = gf.gfTexts();
    const auto mainBefore = gf.mainTexts();
    const auto marksBefore = gf.markSizes();
    gf.ui.changes.clear();

    gf.count(c.t, c.t0);
    EXPECT_EQ(gf.ui.messages, std::vector<std::string> {kGfFailedMessage + c.reason});
    EXPECT_TRUE(gf.mainUi.messages.empty());
    // x where it was reached; the results of the new t and t0 that were not reached show "0",
    // never the worked example's beside the new inputs. The dose without the G-function stays.
    auto gfAfter = gfBefore;
    gfAfter[3] = c.t;
    gfAfter[4] = c.t0;
    gfAfter[5] = c.x;
    for (std::size_t i : {6, 7, 8, 9, 12, 13, 14})
        gfAfter[i] = "0";
    EXPECT_EQ(gf.gfTexts(), gfAfter);
    // The error came before the corrected run: the main window keeps the last result.
    EXPECT_EQ(gf.mainTexts(), mainBefore);
    EXPECT_EQ(gf.markSizes(), marksBefore);
    EXPECT_EQ(gf.ui.changes, (std::vector<bool> {true, false}));
}

INSTANTIATE_TEST_SUITE_P(GfCases, GfFailure, testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GfFailure, ZeroTimeOnAFreshWindowWritesXAndZerosTheRest)
{
    Gf gf;
    gf.plain.Edit7.setText("7"); // an old text, which must not stand beside the new t
    gf.count("0.0", "2");
    EXPECT_EQ(gf.plain.Edit6.text(), "0");
    EXPECT_EQ(gf.plain.Edit7.text(), "0");
    EXPECT_EQ(gf.plain.Edit10.text(), "0");
    EXPECT_EQ(gf.plainMain.Edit3.text(), kA);
}

TEST(GfFailure, AnErrorInTheCorrectedRunRestoresAndClearsTheMainWindow)
{
    Gf gf;
    countCommand(gf.main, gf.mainUi); // results and marks the failed run must not stand beside
    const auto curve = gf.plainMain.Series2.points();
    ASSERT_FALSE(curve.empty());
    gf.plain.Edit13.setText("7"); // an old text, which must not stand beside the new run
    // The copy of the observation reads; the main window's own text does not.
    gf.plainMain.Edit4.setText("many");
    gf.count("2", "2");

    EXPECT_EQ(gf.ui.messages,
              std::vector<std::string> {kGfFailedMessage + sentence(conversionText("many"))});
    EXPECT_EQ(gf.plainMain.Edit1.text(), kC);
    EXPECT_EQ(gf.plainMain.Edit2.text(), kB);
    EXPECT_EQ(gf.plainMain.Edit3.text(), kA);
    for (const PlainTextField *f :
         {&gf.plainMain.Edit6, &gf.plainMain.Edit7, &gf.plainMain.Edit8, &gf.plainMain.Edit9,
          &gf.plainMain.Edit10, &gf.plainMain.Edit11})
        EXPECT_EQ(f->text(), "0");
    EXPECT_EQ(gf.markSizes(), (std::vector<std::size_t>(6, 0)));
    EXPECT_EQ(gf.plainMain.Series2.points().size(), curve.size()) << "the curve stays";
    // What was written before the run stays, the results it did not reach show "0".
    EXPECT_EQ(gf.plain.Edit10.text(), "0.0315278521287335");
    EXPECT_EQ(gf.plain.Edit13.text(), "0");
    EXPECT_EQ(gf.ui.changes, (std::vector<bool> {true, false}));
}

// ---- the opener ----

struct OpenerCase
{
    const char *name;
    const char *c, *b, *a;
    bool opens;
};

const OpenerCase kOpeners[] = {
    {"AllZero", "0", "0", "0", false},    {"OneZeroOfAnotherForm", "0.0", "0", "0", true},
    {"TwoZeros", "0", "0", "0.06", true}, {"NoC", "", "0.02", "0.06", false},
    {"NoB", "0.001", "", "0.06", false},  {"NoA", "0.001", "0.02", "", false},
    {"Fitted", kC, kB, kA, true},
};

void PrintTo(const OpenerCase &c, std::ostream *os)
{
    *os << c.name;
}

class GfOpener : public testing::TestWithParam<OpenerCase>
{
};

TEST_P(GfOpener, OpensOnlyOnACurve)
{
    const OpenerCase &c = GetParam();
    PlainMainFields plain;
    MainFields main = plain.fields();
    setUpMainFields(main);
    plain.Edit1.setText(c.c);
    plain.Edit2.setText(c.b);
    plain.Edit3.setText(c.a);
    RecordingUi ui;
    EXPECT_EQ(gFunctionMayOpen(main, ui), c.opens);
    EXPECT_EQ(ui.messages,
              c.opens ? std::vector<std::string> {} : std::vector<std::string> {kFitFirstMessage});
}

INSTANTIATE_TEST_SUITE_P(GfCases, GfOpener, testing::ValuesIn(kOpeners),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GfOpener, CopiesTheCurveTheObservationAndTheLastDose)
{
    PlainMainFields plain;
    MainFields main = plain.fields();
    setUpMainFields(main);
    const char *const texts[]
        = {"c1", "b2", "a3", "ab4", "ce5", "d6", "l7", "u8", "y9", "l10", "u11"};
    PlainTextField *mainFields[]
        = {&plain.Edit1, &plain.Edit2, &plain.Edit3, &plain.Edit4,  &plain.Edit5, &plain.Edit6,
           &plain.Edit7, &plain.Edit8, &plain.Edit9, &plain.Edit10, &plain.Edit11};
    for (std::size_t i = 0; i < std::size(texts); ++i)
        mainFields[i]->setText(texts[i]);
    PlainGFunctionFields window;
    GFunctionFields gf = window.fields();
    setUpGFunctionFields(gf);
    gFunctionOpen(gf, main);
    const std::vector<std::string> expected {"c1", "b2",  "a3",  "0", "2", "0", "0",  "0",  "0",
                                             "0",  "ab4", "ce5", "0", "0", "0", "d6", "l7", "u8"};
    EXPECT_EQ(textsOf(window), expected);
}

// ---- Clear ----

TEST(GfClear, ResetsTheInputAndTheCorrectedResultsOnly)
{
    Gf gf;
    gf.count("4", "3");
    ASSERT_TRUE(gf.ui.messages.empty());
    gFunctionClearCommand(gf.fields);
    const std::vector<std::string> expected {kC,  kB,  kA,  "0",      "2",      "0",
                                             "0", "0", "0", "0",      "100",    "500",
                                             "0", "0", "0", "1.8934", "1.6818", "2.1155"};
    EXPECT_EQ(gf.gfTexts(), expected);
}

// ---- the report ----

std::string reportOf(const Gf &gf)
{
    ReportText text;
    writeGFunctionReport(gf.fields, "ORBELA - Brevimark", text);
    EXPECT_EQ(text.lines().size(), 32u);
    return text.text();
}

TEST(GfReport, BeforeACountShowsTheStartTexts)
{
    Gf gf;
    EXPECT_EQ(reportOf(gf),
              "ORBELA - Brevimark\n"
              "\t\t\t\tREPORT\n"
              "\n"
              "Dose estimated without G-funtion\n"
              "\tEstimated dose [Gy]:   0\n"
              "\t95% LCL (Gy):  0\n"
              "\t95% UCL (Gy):  0\n"
              "\n"
              "Input\n"
              "\tt = 0h\n"
              "\tt0 = 2h\n"
              "\n"
              "Data on observed aberrations\n"
              "\tAberrations observed:  100\n"
              "\tCells scored:  500\n"
              "\n"
              "Fit coefficients calculated with G-function\n"
              "Y = aD^2+bD+c\n"
              "\tc =   0\n"
              "\tb =   0\n"
              "\ta =   0\n"
              "\n"
              "Values of G-function\n"
              "Y = aG(x)D^2 + bD + c\n"
              "\tx =  0\n"
              "\tG(x) =  0\n"
              "\n"
              "Dose estimated with G-function\n"
              "\tEstimated dose [Gy]:   0\n"
              "\t95% LCL (Gy):  0\n"
              "\t95% UCL (Gy):  0\n"
              "\n");
}

TEST(GfReport, AfterACountShowsBothDoses)
{
    Gf gf;
    gf.count("2", "2");
    EXPECT_EQ(reportOf(gf),
              "ORBELA - Brevimark\n"
              "\t\t\t\tREPORT\n"
              "\n"
              "Dose estimated without G-funtion\n"
              "\tEstimated dose [Gy]:   1.8934\n"
              "\t95% LCL (Gy):  1.6818\n"
              "\t95% UCL (Gy):  2.1155\n"
              "\n"
              "Input\n"
              "\tt = 2h\n"
              "\tt0 = 2h\n"
              "\n"
              "Data on observed aberrations\n"
              "\tAberrations observed:  100\n"
              "\tCells scored:  500\n"
              "\n"
              "Fit coefficients calculated with G-function\n"
              "Y = aD^2+bD+c\n"
              "\tc =   0.00287153239575\n"
              "\tb =   0.02298132394675\n"
              "\ta =   0.0315278521287335\n"
              "\n"
              "Values of G-function\n"
              "Y = aG(x)D^2 + bD + c\n"
              "\tx =  1\n"
              "\tG(x) =  0.735758882342885\n"
              "\n"
              "Dose estimated with G-function\n"
              "\tEstimated dose [Gy]:   2.1625\n"
              "\t95% LCL (Gy):  1.9166\n"
              "\t95% UCL (Gy):  2.4207\n"
              "\n");
}

} // namespace
} // namespace orbela
