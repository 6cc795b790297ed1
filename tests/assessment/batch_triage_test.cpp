// A batch of samples: each row's Count, its triage band on the dose as computed, the band by the
// upper limit, the straddling of a band limit, the count per band, the samples reader, the CSV
// export as R, Python and the samples reader read it, and the report.
#include "assessment/batch_triage.h"
#include "assessment/posterior_command.h"

#include "assessment/iaea_curve.h"
#include "calibration/data_file_commands.h"
#include "calibration/fit_command.h"
#include "calibration/main_fields.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "dose/count_command.h"
#include "support/locales.h"
#include "support/scratch_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace orbela {
namespace {

using namespace test; // the locales
using testing::HasSubstr;
using namespace std::string_literals;

// The Count's message in a batch row, which puts in the space its sentences lack.
const char *const kTooFewCellsInBatch
    = "The number of cells observed is too small. Please, change the number of cells.";

PlainMainFields calibrated(const std::string &c, const std::string &b, const std::string &a)
{
    PlainMainFields plain;
    MainFields main = plain.fields();
    setUpMainFields(main);
    plain.Edit1.setText(c);
    plain.Edit2.setText(b);
    plain.Edit3.setText(a);
    return plain;
}

// The dose of a yield, written as 2 (y - c) / (sqrt(b^2 + 4 a (y - c)) + b): another form of the
// root than the Count's, evaluated in long double.
long double rationalisedDose(long double y, long double a, long double b, long double c)
{
    return 2 * (y - c) / (std::sqrt(b * b + 4 * a * (y - c)) + b);
}

void expectRelative(double actual, long double expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual, static_cast<double>(expected),
                tolerance * std::fabs(static_cast<double>(expected)))
        << "expected " << static_cast<double>(expected);
}

TEST(BatchCount, DoseAndLimitsAsComputed)
{
    const PlainMainFields plain = calibrated("0.001", "0.02", "0.05");
    const SampleCount count = countSample(plain, "100", "500");
    ASSERT_TRUE(count.estimated()) << count.error;
    EXPECT_EQ(count.yield, "0.2000");
    // mpmath, 50 digits: (sqrt(0.02^2 + 4*0.05*(0.2 - 0.001)) - 0.02) / (2*0.05).
    expectRelative(count.doseValue, 1.804993765576342135075873850245161L);
    EXPECT_EQ(count.dose, "1.8050");
    // The exact Garwood limits of 100 (mpmath: gammainc root finding) are 81.36399125 and
    // 121.62679379; the count's limits are read off a grid 0.001 apart.
    EXPECT_NEAR(toReal(count.countLcl), 81.36399125092314L, 1e-3);
    EXPECT_NEAR(toReal(count.countUcl), 121.6267937924264L, 1e-3);
    ASSERT_TRUE(count.lclValue && count.uclValue);
    expectRelative(*count.lclValue,
                   rationalisedDose(toReal(count.countLcl) / 500, 0.05L, 0.02L, 0.001L), 1e-13);
    expectRelative(*count.uclValue,
                   rationalisedDose(toReal(count.countUcl) / 500, 0.05L, 0.02L, 0.001L), 1e-13);
    EXPECT_EQ(count.doseLcl, formatNumber(*count.lclValue, 4));
    EXPECT_EQ(count.doseUcl, formatNumber(*count.uclValue, 4));
}

TEST(BatchCount, ABadRowSaysWhyAndGivesNoResults)
{
    const PlainMainFields plain = calibrated("0.001", "0.02", "0.05");
    struct Case
    {
        const char *aberrations, *cells, *error;
    } cases[] {
        {"10", "-5", kCellsNegativeMessage},
        {"10", "0", kTooFewCellsInBatch},
        {"2.5", "500", kAberrationsNotWholeMessage},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.aberrations + std::string(" in ") + c.cells);
        const BatchRow row = computeRow(plain, {"p", c.aberrations, c.cells}, TriageBands {});
        EXPECT_EQ(row.count.error, c.error);
        EXPECT_EQ(row.count.dose, "");
        EXPECT_EQ(row.count.yield, "");
        EXPECT_FALSE(row.band);
        EXPECT_FALSE(row.straddles);
    }
    // A text that does not read as a number: the conversion's own message.
    EXPECT_THAT(countSample(plain, "abc", "500").error, HasSubstr("abc"));
    // A calibration that no longer counts: every row says so, none is estimated.
    EXPECT_EQ(countSample(calibrated("", "0.02", "0.05"), "10", "500").error, kFitFirstMessage);
}

// Beyond the 300 aberrations the main window counts, a row gets the exact Garwood limits of its
// count and their doses by the Count's rules. mpmath, 40 digits: L and U by findroot on the
// regularized gammainc(X, 0, L) = 0.025 and gammainc(X + 1, 0, U) = 0.975; the doses
// (sqrt(b^2 + 4 a (y - c)) - b) / (2 a) at X/N, L/N and U/N.
TEST(BatchCount, BeyondThreeHundredByTheClosedForm)
{
    struct Case
    {
        const char *c, *b, *a, *aberrations, *cells;
        const char *yield, *countLcl, *countUcl, *dose, *doseLcl, *doseUcl;
        long double doseValue, lclValue, uclValue;
    } cases[] {
        {"0.001", "0.02", "0.05", "301", "1000", "0.3010", "267.952727300495", "336.997581080549",
         "2.2576", "2.1193", "2.4000", 2.257641145488901518362L, 2.119278884914425990942L,
         2.399990696447006145511L},
        {"0.001", "0.02", "0.05", "309", "1000", "0.3090", "275.503685781155", "345.445899483304",
         "2.2900", "2.1516", "2.4323", 2.289979919597746474967L, 2.151610876744514531917L,
         2.432283797326208025207L},
        {"0.001", "0.02", "0.05", "500", "800", "0.6250", "457.128576899629", "545.809268565171",
         "3.3384", "3.1835", "3.4967", 3.338361202590826509358L, 3.183521009612728366435L,
         3.496651419072304567508L},
        {"0.001", "0.02", "0.05", "5000", "4000", "1.2500", "4862.3591886949", "5140.548948535",
         "4.8020", "4.7327", "4.8718", 4.801999600159920044773L, 4.732727029085888466736L,
         4.871759531235192980854L},
        // L/N = 0.4466 lies below the curve (c = 0.5) at every dose: the lower dose is 0.
        {"0.5", "0", "0.05", "301", "600", "0.5017", "267.952727300495", "336.997581080549",
         "0.1826", "0", "1.1105", 0.1825741858350553711523L, 0, 1.110519114056565931203L},
    };
    const TriageBands bands;
    std::vector<BatchRow> rows;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.aberrations) + " in " + c.cells + " on a = " + c.a);
        rows.push_back(computeRow(calibrated(c.c, c.b, c.a), {"p", c.aberrations, c.cells}, bands));
        const BatchRow &row = rows.back();
        const SampleCount &count = row.count;
        ASSERT_TRUE(count.estimated()) << count.error;
        EXPECT_EQ(count.yield, c.yield);
        EXPECT_EQ(count.countLcl, c.countLcl);
        EXPECT_EQ(count.countUcl, c.countUcl);
        EXPECT_EQ(count.dose, c.dose);
        EXPECT_EQ(count.doseLcl, c.doseLcl);
        EXPECT_EQ(count.doseUcl, c.doseUcl);
        expectRelative(count.doseValue, c.doseValue, 1e-10);
        ASSERT_TRUE(count.lclValue && count.uclValue);
        expectRelative(*count.lclValue, c.lclValue, 1e-10);
        expectRelative(*count.uclValue, c.uclValue, 1e-10);
        EXPECT_EQ(row.note, std::string(kCovarianceNotKnownNote) + " | " + kClosedFormNote);
    }

    // A falling curve (top at 0.25) below U/N = 0.2595: the Count's message, as at 300 or fewer.
    rows.push_back(computeRow(calibrated("0", "0.1", "-0.01"), {"p", "400", "1700"}, bands));
    EXPECT_EQ(rows.back().count.error, kUpperLimitNotReachedMessage);
    EXPECT_EQ(rows.back().count.dose, "");
    // Every estimated row is counted in the band of its dose: 0.18 Gy, then 2.26 to 4.80 Gy.
    EXPECT_EQ(countPerBand(rows, bands), (std::vector<int> {1, 0, 4}));
}

// Up to 300 the row is the main window's Count, digit for digit; at 301 the closed form starts,
// noted, and with the covariance known it has its Merkle limits as any row.
TEST(BatchCount, TheClosedFormStartsAtThreeHundredAndOne)
{
    const PlainMainFields plain = calibrated("0.001", "0.02", "0.05");
    PlainMainFields main = plain;
    MainFields fields = main.fields();
    main.Edit4.setText("300");
    main.Edit5.setText("1000");
    RecordingUi ui;
    ASSERT_EQ(countEstimate(fields, ui), CountOutcome::Estimated);
    const BatchRow at300 = computeRow(plain, {"p", "300", "1000"}, TriageBands {});
    EXPECT_EQ(at300.count.countLcl, main.Edit10.text());
    EXPECT_EQ(at300.count.countUcl, main.Edit11.text());
    EXPECT_EQ(at300.count.dose, main.Edit6.text());
    EXPECT_EQ(at300.count.doseLcl, main.Edit7.text());
    EXPECT_EQ(at300.count.doseUcl, main.Edit8.text());
    EXPECT_EQ(at300.note, kCovarianceNotKnownNote);

    UncertaintyInput in;
    in.c = 0.001;
    in.b = 0.02;
    in.a = 0.05;
    in.covariance = kIaeaCovariance;
    const BatchRow at301
        = computeRow(plain, {"p", "301", "1000"}, TriageBands {}, BatchUncertainty(in));
    ASSERT_TRUE(at301.count.estimated()) << at301.count.error;
    EXPECT_EQ(at301.note, kClosedFormNote);
    ASSERT_TRUE(at301.merkleLclValue && at301.merkleUclValue);
    EXPECT_LT(*at301.merkleLclValue, at301.count.doseValue);
    EXPECT_GT(*at301.merkleUclValue, at301.count.doseValue);
}

// With the covariance of its curve, a row gets Merkle's 83 %/83 % limits: the IAEA 2011 example
// curve and 100 aberrations in 361 cells give 1.7117271647593932784 and 2.1867307436298730297 Gy
// (40-digit mpmath, as in the uncertainty tests), and the triage takes that interval.
TEST(BatchCount, MerkleLimitsWhereTheCovarianceIsKnown)
{
    PlainMainFields curve;
    MainFields main = curve.fields();
    setUpMainFields(main);
    curve.Edit1.setText("0.0012803190139270176");
    curve.Edit2.setText("0.0210387243280200226");
    curve.Edit3.setText("0.063032534043601901");
    UncertaintyInput in;
    in.c = 0.0012803190139270176;
    in.b = 0.0210387243280200226;
    in.a = 0.0630325340436019010;
    in.covariance = {2.2222314035235048e-07L, -9.9490438104176328e-07L, 4.3799444985566825e-07L,
                     2.6601012699432389e-05L, -1.5104938204460767e-05L, 1.6059139496172697e-05L};
    const TriageBands bands;
    const BatchRow row = computeRow(curve, {"P", "100", "361"}, bands, BatchUncertainty(in));
    ASSERT_TRUE(row.count.estimated()) << row.count.error;
    EXPECT_EQ(row.merkleLcl, "1.7117");
    EXPECT_EQ(row.merkleUcl, "2.1867");
    ASSERT_TRUE(row.merkleLclValue && row.merkleUclValue);
    EXPECT_NEAR(*row.merkleLclValue, 1.7117271647593932784, 1e-10 * 1.71);
    EXPECT_NEAR(*row.merkleUclValue, 2.1867307436298730297, 1e-10 * 2.19);
    EXPECT_EQ(row.note, "");
    EXPECT_EQ(row.straddles, true) << "1.71 to 2.19 Gy reaches across the limit at 2 Gy";

    // Without it, the same row has no Merkle limits and says why.
    const BatchRow unknown = computeRow(curve, {"P", "100", "361"}, bands);
    EXPECT_EQ(unknown.merkleLcl, "");
    EXPECT_EQ(unknown.note, kCovarianceNotKnownNote);
}

// One curve's uncertainty, its covariance checked once, serves every row of the batch: each row
// has its own Merkle 83 % limits (mpmath, 40 digits: 100 in 361 as above; 0 in 500 gives 0 and
// 0.16721331011513380139 Gy), and where a limit is missing the row says why at that level only.
TEST(BatchCount, OneCheckedCovarianceForEveryRow)
{
    PlainMainFields curve
        = calibrated("0.0012803190139270176", "0.0210387243280200226", "0.063032534043601901");
    struct Row
    {
        const char *aberrations, *cells, *lcl, *ucl;
        std::string note;
    };
    struct Case
    {
        const char *name;
        CurveCovariance covariance;
        std::vector<Row> rows;
    };
    CurveCovariance indefinite = kIaeaCovariance;
    indefinite.covCB = -1e-3L;
    const Case cases[] = {
        {"Published",
         kIaeaCovariance,
         {{"100", "361", "1.7117", "2.1867", ""}, {"0", "500", "0.0000", "0.1672", ""}}},
        {"Zero", {}, {{"100", "361", "", "", kUncNoCovarianceMessage}}},
        // An eigenvalue of -9.8678112138679963502E-4 (mpmath): no covariance.
        {"Indefinite",
         indefinite,
         {{"100", "361", "", "",
           "The covariance of the coefficients is not a covariance: its smallest eigenvalue, "
           "-0.0009867811213868, is below 0, so neither Merkle's limits nor the delta method can "
           "be computed. Please, check the covariance."}}},
        // A flat lower band never reaches the upper limit of the yield, at either level; the note
        // names the 83 % one alone.
        {"NoUpperLimit",
         {1e-8L, 0, 0, 1e-6L, 0, 1.0L},
         {{"100", "500", nullptr, "", std::string(kUncNoUpperMessage) + "83 %)."}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UncertaintyInput in;
        in.c = kIaeaC;
        in.b = kIaeaB;
        in.a = kIaeaA;
        in.covariance = c.covariance;
        const std::optional<BatchUncertainty> uncertainty(in);
        for (const Row &r : c.rows) {
            SCOPED_TRACE(std::string(r.aberrations) + " in " + r.cells);
            const BatchRow row
                = computeRow(curve, {"P", r.aberrations, r.cells}, TriageBands {}, uncertainty);
            ASSERT_TRUE(row.count.estimated()) << row.count.error;
            if (r.lcl) { // not known to 40 digits where it is left out
                EXPECT_EQ(row.merkleLcl, r.lcl);
            }
            EXPECT_EQ(row.merkleUcl, r.ucl);
            EXPECT_EQ(row.note, r.note);
        }
    }
}

// The covariance belongs to the coefficients only while they are the texts the last fit wrote.
TEST(BatchCount, TheFitsCovarianceOnlyForTheFitsCoefficients)
{
    PlainMainFields plain;
    MainFields main = plain.fields();
    setUpMainFields(main);
    const char *rows[][3] = {{"0", "1", "507"},     {"0.18", "7", "480"},  {"0.37", "6", "535"},
                             {"0.73", "20", "500"}, {"1.47", "67", "491"}, {"2.2", "139", "539"}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 3; ++c)
            plain.StringGrid1.setCell(c, r + 1, rows[r][c]);
    RecordingUi ui;
    fitCommand(main, ui);
    const auto known = knownCurveUncertainty(main);
    ASSERT_TRUE(known.has_value());
    EXPECT_EQ(known->c, 0.00287153239575);
    EXPECT_NEAR(static_cast<double>(known->covariance.varC), 5.09924789455529e-6, 1e-20);
    plain.Edit2.setText("0.023");
    EXPECT_FALSE(knownCurveUncertainty(main).has_value());
}

TEST(BatchBands, BandOfADoseIsHalfOpen)
{
    const TriageBands bands;
    struct Case
    {
        double dose;
        int band;
    } cases[] {{-0.5, 0}, {0, 0}, {0.99999999, 0}, {1, 1}, {1.5, 1}, {2, 2}, {1e9, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(bands.bandOf(c.dose), c.band) << c.dose;
}

// The window shows the locale's decimal mark and "\u221e", the bounds apart by "; " where the mark
// is a comma; a file gets ASCII with the full stop in either locale.
TEST(BatchBands, LabelsShownAndInFiles)
{
    const TriageBands bands {{0.5, 1500}};
    const std::vector<std::string> inFiles {"[0, 0.5) Gy", "[0.5, 1500) Gy", "[1500, inf) Gy"};
    const std::pair<Locale, std::vector<std::string>> cases[] = {
        {kDotLocale, {"[0, 0.5) Gy", "[0.5, 1500) Gy", "[1500, \u221e) Gy"}},
        {kCommaLocale, {"[0; 0,5) Gy", "[0,5; 1500) Gy", "[1500; \u221e) Gy"}},
    };
    for (const auto &[locale, shown] : cases) {
        SCOPED_TRACE(locale.name);
        const ScopedFormatSettings settings(settingsOf(locale));
        for (int band = 0; band < 3; ++band) {
            EXPECT_EQ(bands.label(band), shown[band]);
            EXPECT_EQ(bands.label(band, TriageBands::LabelText::File), inFiles[band]);
        }
        EXPECT_THROW(bands.label(3), std::out_of_range);
        EXPECT_THROW(bands.label(-1, TriageBands::LabelText::File), std::out_of_range);
    }
}

TEST(BatchBands, BandIsOnTheDoseAsComputedNotAsShown)
{
    // mpmath, 50 digits: the dose of 71 in 1000 on c = 0.0010036, b = 0.02, a = 0.05 is
    // 0.999969999624990624707, shown as "1.0000" but in the first band.
    const PlainMainFields plain = calibrated("0.0010036", "0.02", "0.05");
    const BatchRow row = computeRow(plain, {"p", "71", "1000"}, TriageBands {});
    ASSERT_TRUE(row.count.estimated()) << row.count.error;
    EXPECT_EQ(row.count.dose, "1.0000");
    expectRelative(row.count.doseValue, 0.999969999624990624707L);
    EXPECT_EQ(row.band, 0);
    EXPECT_EQ(row.bandByUpperLimit, 1);
    EXPECT_EQ(row.straddles, true);
    EXPECT_EQ(row.note, kCovarianceNotKnownNote);
    EXPECT_EQ(row.merkleLcl, "");
}

TEST(BatchBands, UpperLimitBandAndStraddling)
{
    const TriageBands bands {{1.0, 2.0, 4.0}};
    struct Case
    {
        double dose, lower, upper;
        int band, byUpper;
        bool straddles;
    } cases[] {
        {0.5, 0.2, 0.9, 0, 0, false},
        {0.8, 0.5, 1.2, 0, 1, true},
        {1.5, 1.0, 1.99, 1, 1, false}, // a limit on the band's closed end is inside it
        {1.5, 0.99, 2.0, 1, 2, true},
        {3.0, 0.5, 5.0, 2, 3, true}, // across two limits
        {5.0, 4.5, 9.0, 3, 3, false},
        {1.5, 0.9, 1.8, 1, 1, true}, // the lower limit alone in a lower band
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dose);
        BatchRow row;
        row.count.doseValue = c.dose;
        row.count.lclValue = c.lower;
        row.count.uclValue = c.upper;
        classifyRow(row, bands);
        EXPECT_EQ(row.band, c.band);
        EXPECT_EQ(row.bandByUpperLimit, c.byUpper);
        EXPECT_EQ(row.straddles, c.straddles);
    }
    // Merkle's interval, where known, decides instead of the Poisson limits.
    BatchRow row;
    row.count.doseValue = 1.5;
    row.count.lclValue = 1.2;
    row.count.uclValue = 1.8;
    row.merkleLclValue = 0.9;
    row.merkleUclValue = 2.1;
    classifyRow(row, bands);
    EXPECT_EQ(row.bandByUpperLimit, 2);
    EXPECT_EQ(row.straddles, true);
    // Merkle's lower limit alone below the dose's band, its upper limit in it, the Poisson limits
    // both in it: it straddles.
    row.merkleLclValue = 0.9;
    row.merkleUclValue = 1.8;
    classifyRow(row, bands);
    EXPECT_EQ(row.band, 1);
    EXPECT_EQ(row.bandByUpperLimit, 1);
    EXPECT_EQ(row.straddles, true);
    // And Merkle's interval inside the band decides against Poisson limits that straddle.
    row.count.lclValue = 0.9;
    row.merkleLclValue = 1.2;
    classifyRow(row, bands);
    EXPECT_EQ(row.straddles, false);
    // A straight line has no limits: no band by the upper limit, no straddling.
    row = {};
    row.count.doseValue = 1.5;
    classifyRow(row, bands);
    EXPECT_EQ(row.band, 1);
    EXPECT_FALSE(row.bandByUpperLimit);
    EXPECT_FALSE(row.straddles);
}

TEST(BatchBands, CountPerBandLeavesOutRowsNotEstimated)
{
    const TriageBands bands;
    std::vector<BatchRow> rows;
    for (const double dose : {0.1, 0.2, 1.0, 3.5, 2.0, 0.999}) {
        rows.push_back({});
        rows.back().count.doseValue = dose;
        classifyRow(rows.back(), bands);
    }
    rows.push_back({});
    rows.back().count.error = "bad";
    rows.back().count.doseValue = 0.5;
    classifyRow(rows.back(), bands);
    EXPECT_EQ(countPerBand(rows, bands), (std::vector<int> {3, 1, 2}));
}

TEST(BatchBands, LimitsAsTyped)
{
    for (const Locale &locale : kLocales) {
        SCOPED_TRACE(locale.name);
        const ScopedFormatSettings settings({locale.decimalSeparator, locale.thousandsSeparator});
        const std::string half = std::string("0") + locale.decimalSeparator + "5";
        struct Case
        {
            std::string text;
            std::vector<double> limits; // empty: refused
        } cases[] {
            {"1; 2", {1, 2}},
            {"1 2 3", {1, 2, 3}},
            {" " + half + ";3 ", {0.5, 3}},
            {"0.25; 4", {0.25, 4}}, // a full stop in either locale
            {"2; 1", {}},
            {"1; 1", {}},
            {"0; 1", {}},
            {"-1", {}},
            {"one", {}},
            {"", {}},
            {"1;;2", {1, 2}},
            {"1e400", {}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.text);
            const auto bands = parseBandLimits(c.text);
            if (c.limits.empty()) {
                EXPECT_FALSE(bands);
            } else {
                ASSERT_TRUE(bands);
                EXPECT_EQ(bands->limits, c.limits);
            }
        }
        std::string many;
        for (int i = 1; i <= 21; ++i)
            many += std::to_string(i) + " ";
        EXPECT_FALSE(parseBandLimits(many));
        EXPECT_EQ(bandLimitsText(TriageBands {{0.5, 2}}), half + "; 2");
    }
}

TEST(BatchSamples, ReaderTakesColumnsByNameAndGoesOnAfterABadLine)
{
    std::istringstream in("\xEF\xBB\xBF\r\nNote,CELLS,Sample,Aberrations\r\n"
                          "x,500,first,100\r\n"
                          "\r\n"
                          ",500,short\r\n"
                          ",500,\"open,20\r\n");
    SampleReader reader(in);
    SampleInput sample;
    std::string error;
    ASSERT_TRUE(reader.next(sample, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(sample.name, "first");
    EXPECT_EQ(sample.aberrations, "100");
    EXPECT_EQ(sample.cells, "500");
    ASSERT_TRUE(reader.next(sample, error));
    EXPECT_EQ(error, "the line has fewer fields than the header");
    EXPECT_EQ(sample.name, "short");
    ASSERT_TRUE(reader.next(sample, error));
    EXPECT_NE(error, "");
    EXPECT_FALSE(reader.next(sample, error));

    std::istringstream noCells("sample,aberrations\n1,2\n");
    EXPECT_THROW(SampleReader {noCells}, std::runtime_error);
    std::istringstream empty("\n\n");
    EXPECT_THROW(SampleReader {empty}, std::runtime_error);
}

// After a malformed record the reader goes on at the next line, and a later error names its own
// line, counted in CR LF line ends as a spreadsheet writes them.
TEST(BatchSamples, ReaderResumedAfterABadRecordNamesTheRightLine)
{
    std::istringstream in("sample,aberrations,cells\r\n"
                          "A,1,100\r\n"
                          "B,\"2\"x,100\r\n"
                          "C,3,100\r\n"
                          "\r\n"
                          "D,\"4\"y,100\r\n"
                          "E,5,100\r\n");
    SampleReader reader(in);
    SampleInput sample;
    std::string error;
    const std::pair<const char *, const char *> want[]
        = {{"A", ""}, {"B", "line 3"}, {"C", ""}, {"D", "line 6"}, {"E", ""}};
    for (const auto &[name, line] : want) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(reader.next(sample, error));
        if (*line == 0) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(sample.name, name);
        } else {
            EXPECT_EQ(error.rfind(std::string(line) + ":", 0), 0u) << error;
        }
    }
    EXPECT_FALSE(reader.next(sample, error));
}

// A header that names a column twice, or a UTF-16 or UTF-32 file (with its byte-order mark or
// without), is refused with a message that says so.
TEST(BatchSamples, ReaderRefusesAColumnTwiceAndUtf16)
{
    const std::pair<std::string, const char *> cases[] = {
        {"sample,cells,aberrations,Cells\nA,500,10,600\n",
         "the header names the column \"cells\" twice"},
        {"SAMPLE,aberrations,sample,cells\n", "the header names the column \"sample\" twice"},
        {"\xFF\xFEs\0a\0m\0p\0l\0e\0,\0"s,
         "the samples file is UTF-16; please save it as UTF-8 or ASCII CSV"},
        {"\xFE\xFF\0s\0a\0m\0p\0l\0e\0,"s,
         "the samples file is UTF-16; please save it as UTF-8 or ASCII CSV"},
        {"\xFF\xFE\"\0"s, "the samples file is UTF-16; please save it as UTF-8 or ASCII CSV"},
        // UTF-16 without a byte-order mark, either byte order, is UTF-16 too.
        {"s\0a\0m\0p\0l\0e\0,\0c\0e\0l\0l\0s\0\r\0\n\0"s,
         "the samples file is UTF-16; please save it as UTF-8 or ASCII CSV"},
        {"\0s\0a\0m\0p\0l\0e\0,\0c\0e\0l\0l\0s\0\n"s,
         "the samples file is UTF-16; please save it as UTF-8 or ASCII CSV"},
        // UTF-32, whose little-endian mark begins as UTF-16's, is not called UTF-16.
        {"\xFF\xFE\0\0s\0\0\0a\0\0\0,\0\0\0b\0\0\0\n\0\0\0"s,
         "the samples file is UTF-32; please save it as UTF-8 or ASCII CSV"},
        {"\0\0\xFE\xFF\0\0\0s\0\0\0a\0\0\0,\0\0\0b\0\0\0\n"s,
         "the samples file is UTF-32; please save it as UTF-8 or ASCII CSV"},
        {"s\0\0\0a\0\0\0,\0\0\0b\0\0\0\n\0\0\0"s,
         "the samples file is UTF-32; please save it as UTF-8 or ASCII CSV"},
    };
    for (const auto &[bytes, message] : cases) {
        SCOPED_TRACE(message);
        std::istringstream in(bytes);
        try {
            SampleReader reader(in);
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

// The lines inside a malformed record's quotes are no samples.
TEST(BatchSamples, NoSampleFromInsideAMalformedRecord)
{
    std::istringstream in("sample,aberrations,cells\n"
                          "\"line1\nline2\"x,10,500\n"
                          "B,2,100\n"
                          "\"open,1,100\nC,3,100\nD,4,100\n");
    SampleReader reader(in);
    SampleInput sample;
    std::string error;
    const std::pair<const char *, const char *> want[] = {
        {"", "line 2: a quoted field is followed by more text"},
        {"B", ""},
        {"", "line 5: a quoted field is not closed"},
    };
    for (const auto &[name, message] : want) {
        ASSERT_TRUE(reader.next(sample, error));
        EXPECT_EQ(sample.name, name);
        EXPECT_EQ(error, message);
    }
    EXPECT_FALSE(reader.next(sample, error));
}

// A sentence of a joined message always has a space after its full stop; quoted input is kept.
// A pasted block is read as a samples file is read, record by record: CSV or a spreadsheet's
// tab-separated copy (its cells trimmed by the window's rule), a line break in quotes kept in its
// cell, a malformed line an error of its own, blank lines kept as empty rows but the last.
TEST(BatchSamples, PastedRowsReadAsTheSamplesFileIs)
{
    auto trim = [](const std::string &cell) {
        const auto first = cell.find_first_not_of(' ');
        return first == std::string::npos
            ? std::string()
            : cell.substr(first, cell.find_last_not_of(' ') - first + 1);
    };
    const struct
    {
        const char *text;
        std::vector<PastedRecord> records;
    } cases[] = {
        {"A,5,1000\n\"B, b\",6,500\n", {{{"A", "5", "1000"}, ""}, {{"B, b", "6", "500"}, ""}}},
        {" A \t 5\t1000\r\n\r\nC\t7\t10\r\n   \r\n",
         {{{"A", "5", "1000"}, ""}, {{""}, ""}, {{"C", "7", "10"}, ""}}},
        {"\"two\nlines\"\t1\t2", {{{"two\nlines", "1", "2"}, ""}}},
        {"A,\"5\"x,1\nB,1,2\n",
         {{{}, "line 1: text after the closing quote of a field"}, {{"B", "1", "2"}, ""}}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<PastedRecord> records = readPastedRecords(c.text, trim);
        ASSERT_EQ(records.size(), c.records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].cells, c.records[i].cells) << i;
            EXPECT_EQ(records[i].error.empty(), c.records[i].error.empty()) << records[i].error;
        }
    }
}

TEST(BatchSamples, JoinedMessagesSpaceTheirSentences)
{
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{"The data are too small.Please, change it."},
         "The data are too small. Please, change it."},
        {{"Too small.Please.", "One. Two."}, "Too small. Please. | One. Two."},
        {{"'a.B' is not a valid integer value", "Name \"x.Y\" kept.Then"},
         "'a.B' is not a valid integer value | Name \"x.Y\" kept. Then"},
        {{"0.5 Gy.", "e.g. 3"}, "0.5 Gy. | e.g. 3"},
    };
    for (const auto &[messages, joined] : cases)
        EXPECT_EQ(joinedMessages(messages), joined);
}

// The export records the overdispersion phi and the scale k the covariance got: phi above 1
// A row as the window holds it, its numbers written as the "." locale shows them.
BatchRow shownRow(SampleInput input, std::vector<std::string> numbers, std::optional<int> band,
                  std::optional<int> byUpper, std::optional<bool> straddles, std::string note,
                  std::string error, const Locale &locale)
{
    BatchRow row;
    row.input = std::move(input);
    numbers.resize(6);
    for (std::string &number : numbers)
        number = inLocale(number, locale);
    SampleCount &c = row.count;
    std::tie(c.yield, c.dose, c.doseLcl, c.doseUcl, row.merkleLcl, row.merkleUcl)
        = std::tie(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]);
    row.band = band;
    row.bandByUpperLimit = byUpper;
    row.straddles = straddles;
    row.note = std::move(note);
    c.error = std::move(error);
    return row;
}

// One table of columns, each writer taking its own: the window's table (its headings), its CSV
// and workbook (their keys, the median rule's band too), orbela-calc's dose --samples (its own
// names for the Count's dose limits, the count's limits, no bands).
TEST(BatchExport, EachWriterTakesItsColumnsFromTheOneTable)
{
    const TriageBands bands {{0.5, 2}};
    std::vector<std::string> headings, tips;
    for (const BatchColumn &column : batchColumns(bands, BatchColumn::kTable)) {
        headings.push_back(column.heading);
        tips.push_back(column.tooltip);
    }
    EXPECT_EQ(headings,
              (std::vector<std::string> {
                  "Sample", "Aberrations", "Cells", "Yield", "Dose [Gy]", "95% LCL (Gy)",
                  "95% UCL (Gy)", "Merkle 83% LCL", "Merkle 83% UCL", "Band", "Band by upper limit",
                  "Straddles", "Note", "Error", probabilityLabel(0.5), probabilityLabel(2)}));
    EXPECT_EQ(tips[7],
              "Merkle (1983): the curve's 83 % band crossed with the yield's 83 % limits, "
              "lower; together about 95 %");
    for (const std::string &tip : tips)
        EXPECT_FALSE(tip.empty());
    EXPECT_EQ(csvHeader(batchColumns(bands)),
              "sample,aberrations,cells,yield,dose,poisson_lcl,poisson_ucl,merkle83_lcl,"
              "merkle83_ucl,band,band_by_upper_limit,straddles,note,error,p_above_0.5,p_above_2,"
              "band_by_probability");
    EXPECT_EQ(csvHeader(batchColumns(bands, BatchColumn::kDoseSamples)),
              "sample,aberrations,cells,yield,count_lcl,count_ucl,dose,dose_lcl,dose_ucl,error");
}

// The header and then the rows alone, the same bytes in either locale: numbers with the full stop
// and no grouping, unquoted; texts quoted only for a comma, a quote, a line end or a blank at
// either edge; a formula guarded by an apostrophe inside quotes; a whole count as a number (the
// one rule of orbela-calc's --samples as well).
TEST(BatchExport, HeaderThenOneLinePerRowInEitherLocale)
{
    // The posterior's columns come last, empty for rows without it.
    const std::string want
        = "sample,aberrations,cells,yield,dose,poisson_lcl,poisson_ucl,merkle83_lcl,merkle83_ucl,"
          "band,band_by_upper_limit,straddles,note,error,p_above_1,p_above_2,band_by_"
          "probability\r\n"
          "\"'=HYPERLINK(\"\"x\"\")\",100,500,0.2000,1804.9938,1.6130,2070.4700,1.5957,2.3186,"
          "\"[1, 2) Gy\",\"[2, inf) Gy\",yes,,,,,\r\n"
          "\"Ann, B.\",5,500,,,,,,,,,,\"see \"\"A\"\", line 2\",\"'-1 cells\",,,\r\n"
          "\"two\nlines\",abc,-3,,,,,,,,,,,,,,\r\n"
          "\"'=1+1\",\"'=2\",\" padded \",0.0040,0.0000,0.0000,0.1672,,,\"[0, 1) Gy\",\"[0, 1) "
          "Gy\",no,"
          "covariance not known,,,,\r\n";
    for (const Locale &locale : kLocales) {
        SCOPED_TRACE(locale.name);
        const ScopedFormatSettings settings(settingsOf(locale));
        const std::vector<BatchRow> rows {
            shownRow({"=HYPERLINK(\"x\")", "100", "500"},
                     {"0.2000", "1,804.9938", "1.6130", "2,070.4700", "1.5957", "2.3186"}, 1, 2,
                     true, "", "", locale),
            shownRow({"Ann, B.", "+5", "0500"}, {}, {}, {}, {}, "see \"A\", line 2", "-1 cells",
                     locale),
            shownRow({"two\nlines", "abc", "-3"}, {}, {}, {}, {}, "", "", locale),
            shownRow({"=1+1", "=2", " padded "}, {"0.0040", "0.0000", "0.0000", "0.1672"}, 0, 0,
                     false, "covariance not known", "", locale),
        };
        EXPECT_EQ(batchCsv(rows, TriageBands {}), want);
    }
}

// The three columns a samples file needs are the export's own, so a saved batch opens again with
// the same samples: names with commas, quotes and line ends, rows that were not estimated.
TEST(BatchExport, ReadsBackAsTheSamplesItWasCountedFrom)
{
    const std::vector<SampleInput> samples {
        {"A-17 day 2", "100", "500"}, {"Ann, B.", "20", "500"},    {"say \"hi\"", "0", "1000"},
        {"two\r\nlines", "3", "500"}, {" \u00dcmit ", "1", "200"}, {"bad", "10", "0"},
        {"worse", "abc", "500"},
    };
    for (const Locale &locale : kLocales) {
        SCOPED_TRACE(locale.name);
        const ScopedFormatSettings settings(settingsOf(locale));
        const PlainMainFields plain = calibrated("0.001", "0.02", "0.05");
        std::vector<BatchRow> rows;
        for (const SampleInput &sample : samples)
            rows.push_back(computeRow(plain, sample, TriageBands {}));
        std::istringstream in(batchCsv(rows, TriageBands {}));
        SampleReader reader(in);
        SampleInput read;
        std::string error;
        for (const SampleInput &sample : samples) {
            SCOPED_TRACE(sample.name);
            ASSERT_TRUE(reader.next(read, error));
            EXPECT_EQ(error, "");
            EXPECT_EQ(read.name, sample.name);
            EXPECT_EQ(read.aberrations, sample.aberrations);
            EXPECT_EQ(read.cells, sample.cells);
        }
        EXPECT_FALSE(reader.next(read, error));
    }
}

// What a command prints on standard output, and whether it succeeded.
std::pair<std::string, bool> output(const std::string &command)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {"", false};
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    return {text, pclose(pipe) == 0};
}

// Python's csv module and R's read.csv see every column by its name and every row, in the comma
// locale too, with the doses as numbers; Python reads the file as ASCII.
TEST(BatchExport, ReadByPythonAndR)
{
    const ScopedFormatSettings settings(settingsOf(kCommaLocale));
    const PlainMainFields curve
        = calibrated(local("0.0012803190139270176"), local("0.0210387243280200226"),
                     local("0.063032534043601901"));
    UncertaintyInput in;
    in.c = kIaeaC;
    in.b = kIaeaB;
    in.a = kIaeaA;
    in.covariance = kIaeaCovariance;
    const std::optional<BatchUncertainty> uncertainty(in);
    std::vector<BatchRow> rows;
    for (const SampleInput &sample : std::vector<SampleInput> {{"A", "100", "361"},
                                                               {"Ann, B.", "0", "500"},
                                                               {"say \"hi\"\nagain", "300", "400"},
                                                               {"# not a comment", "10", "0"},
                                                               {"=1+1", "7", "1200"}})
        rows.push_back(computeRow(curve, sample, TriageBands {{0.5, 1}}, uncertainty));
    const test::ScratchFolder folder("batch csv");
    const std::string path = folder.write("batch.csv", batchCsv(rows, TriageBands {{0.5, 1}}));
    const std::string header = "sample,aberrations,cells,yield,dose,poisson_lcl,poisson_ucl,"
                               "merkle83_lcl,merkle83_ucl,band,band_by_upper_limit,straddles,note,"
                               "error,p_above_0.5,p_above_1,band_by_probability";

    const auto python
        = output("python3 -c 'import csv, sys\n"
                 "rows = list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"ascii\")))\n"
                 "print(\",\".join(rows[0]))\n"
                 "print(len(rows) - 1, all(len(row) == len(rows[0]) for row in rows),\n"
                 "      [float(row[4]) for row in rows[1:] if row[4]])' '"
                 + path + "'");
    EXPECT_TRUE(python.second) << "python3 failed";
    // mpmath, 40 digits: the doses of 100 in 361, 300 in 400 and 7 in 1200 are 1.93126073,
    // 3.28364211 and 0.14947323; 0 in 500 is below the curve's c, shown as 0.
    EXPECT_EQ(python.first, header + "\n5 True [1.9313, 0.0, 3.2836, 0.1495]\n");

    const auto r
        = output("Rscript -e 'd <- read.csv(commandArgs(TRUE)[1], fileEncoding = \"ASCII\")' "
                 "-e 'cat(names(d), sep = \",\"); cat(\"\\n\", nrow(d), sep = \"\")' "
                 "-e 'cat(\"\", sapply(d[c(2:9)], is.numeric), \"\\n\")' '"
                 + path + "' 2>&1");
    EXPECT_TRUE(r.second) << "Rscript failed (scripts/install-deps installs r-base-core): "
                          << r.first;
    EXPECT_EQ(r.first, header + "\n5 TRUE TRUE TRUE TRUE TRUE TRUE TRUE TRUE \n");
}

TEST(BatchReport, RecordsTheCurveAndTheBands)
{
    const std::vector<std::string> lines
        = batchReportLines({}, {"0.001", "0.02", "0.05\nx", std::nullopt}, TriageBands {});
    EXPECT_THAT(lines, testing::Contains("Calibration: c = 0.001, b = 0.02, a = 0.05 x"));
    EXPECT_THAT(lines,
                testing::Contains("Covariance, phi and k: the covariance of these coefficients "
                                  "is not known; no Merkle 83% limits"));
    EXPECT_THAT(lines, testing::Contains("Bands: [0, 1) Gy; [1, 2) Gy; [2, \u221e) Gy"));
    // How the rows were sorted into the bands.
    EXPECT_THAT(lines, testing::Contains("Band rule: by dose"));
    TriageBands byProbability;
    byProbability.byProbability = true;
    EXPECT_THAT(
        batchReportLines({}, {"0.001", "0.02", "0.05", std::nullopt}, byProbability),
        testing::Contains("Band rule: by probability (the band of the posterior's median)"));
    const ScopedFormatSettings settings(settingsOf(kCommaLocale));
    EXPECT_THAT(
        batchReportLines({}, {"0,001", "0,02", "0,05", std::nullopt}, TriageBands {{0.5, 2}}),
        testing::Contains("Bands: [0; 0,5) Gy, [0,5; 2) Gy, [2; \u221e) Gy"));
}

// The report records the overdispersion phi and the scale k the covariance got: phi above 1
// scales it, phi at or below 1 leaves it (k = 1), and three points define no phi.
TEST(BatchReport, RecordsPhiAndTheScaleOfTheCovariance)
{
    const std::pair<std::optional<double>, const char *> cases[] = {
        {0.8, "phi = 0.8, k = 1"},
        {1.0, "phi = 1, k = 1"},
        {1.5, "phi = 1.5, k = 1.5"},
        {std::nullopt, "phi = not defined, k = 1"},
    };
    for (const auto &[phi, line] : cases) {
        SCOPED_TRACE(line);
        UncertaintyInput curve;
        curve.covariance = kIaeaCovariance;
        curve.dispersion = phi;
        EXPECT_THAT(batchReportLines({}, {"0.001", "0.02", "0.05", curve}, TriageBands {}),
                    testing::Contains(line));
    }
}

TEST(BatchReport, OneLinePerSampleAndTheCountPerBand)
{
    const PlainMainFields plain = calibrated("0.001", "0.02", "0.05");
    const TriageBands bands;
    const std::vector<BatchRow> rows {
        computeRow(plain, {"A", "100", "500"}, bands),
        computeRow(plain, {"B", "20", "500"}, bands),
        computeRow(plain, {"C", "10", "0"}, bands),
    };
    const auto lines = batchReportLines(rows, {"0.001", "0.02", "0.05", std::nullopt}, bands);
    EXPECT_THAT(lines,
                testing::Contains(HasSubstr("A: 100 aberrations in 500 cells; yield "
                                            "0.2000, dose 1.8050 Gy")));
    // mpmath: the dose of 20 in 500 is 0.70553851381374166.
    EXPECT_THAT(lines, testing::Contains(HasSubstr("dose 0.7055 Gy")));
    EXPECT_THAT(lines,
                testing::Contains("C: 10 aberrations in 0 cells; not estimated: "
                                  + std::string(kTooFewCellsInBatch)));
    EXPECT_THAT(lines, testing::Contains("Samples: 3, estimated: 2"));
    EXPECT_THAT(lines, testing::Contains("Band [0, 1) Gy: 1"));
    EXPECT_THAT(lines, testing::Contains("Band [1, 2) Gy: 1"));
    EXPECT_THAT(lines, testing::Contains("Band [2, \u221e) Gy: 0"));
}

} // namespace
} // namespace orbela

namespace orbela {
namespace {

// The posterior's probabilities of the band limits: those of the 40-digit evaluation in
// dose_posterior_test.cpp for 100 in 361 (P(D > 2) 0.28045915829787939714, the median
// 1.9344240953258222651 Gy); the median rule's band; new limits from the posterior kept, the same
// digits a fresh Count gives; the export and the report carry them.
TEST(BatchPosterior, ProbabilitiesOfTheBandLimits)
{
    PlainMainFields curve
        = calibrated("0.0012803190139270176", "0.0210387243280200226", "0.063032534043601901");
    UncertaintyInput in;
    in.c = 0.0012803190139270176;
    in.b = 0.0210387243280200226;
    in.a = 0.0630325340436019010;
    in.covariance = {2.2222314035235048e-07L, -9.9490438104176328e-07L, 4.3799444985566825e-07L,
                     2.6601012699432389e-05L, -1.5104938204460767e-05L, 1.6059139496172697e-05L};
    const BatchUncertainty uncertainty(in);
    BatchRow row = computeRow(curve, {"P", "100", "361"}, TriageBands {}, uncertainty);
    EXPECT_EQ(row.pAbove, (std::vector<std::string> {"1.0000", "0.2805"}));
    ASSERT_EQ(row.pAboveValues.size(), 2u);
    EXPECT_NEAR(row.pAboveValues[1] / 0.28045915829787939714, 1, 1e-9);
    EXPECT_EQ(row.bandByProbability, 1);

    // A limit between the dose (1.9313) and the median (1.9344): the rules part.
    TriageBands between {{1.933}};
    classifyRow(row, between);
    EXPECT_EQ(row.band, 0) << "by its dose";
    EXPECT_EQ(row.bandByProbability, 1);
    EXPECT_GE(row.pAboveValues.at(0), 0.5);
    between.byProbability = true;
    classifyRow(row, between);
    EXPECT_EQ(row.band, 1) << "by the median rule";
    EXPECT_EQ(countPerBand({row}, between), (std::vector<int> {0, 1}));

    const TriageBands other {{0.5, 1.5, 2.25}};
    classifyRow(row, other);
    const BatchRow fresh = computeRow(curve, {"P", "100", "361"}, other, uncertainty);
    EXPECT_EQ(row.pAboveValues, fresh.pAboveValues) << "bit for bit";
    EXPECT_EQ(row.pAbove, fresh.pAbove);

    const std::string csv = batchCsv({fresh}, other);
    EXPECT_NE(csv.find("error,p_above_0.5,p_above_1.5,p_above_2.25,band_by_probability\r\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("," + fresh.pAbove[0] + "," + fresh.pAbove[1] + "," + fresh.pAbove[2]
                       + ",\"[1.5, 2.25) Gy\"\r\n"),
              std::string::npos)
        << csv;
    const std::vector<std::string> lines = batchReportLines(
        {fresh}, {"0.0012803190139270176", "0.0210387243280200226", "0.063032534043601901", in},
        other);
    EXPECT_THAT(lines,
                testing::Contains(HasSubstr(", P(D > 2.25 Gy) " + fresh.pAbove[2]
                                            + ", by probability [1.5, 2.25) Gy")));

    // Without the covariance there is no posterior, and nothing in its columns.
    const BatchRow unknown = computeRow(curve, {"P", "100", "361"}, TriageBands {});
    EXPECT_TRUE(unknown.pAbove.empty());
    EXPECT_FALSE(unknown.bandByProbability);
}

} // namespace
} // namespace orbela
