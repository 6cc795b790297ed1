// The calibration from cell distributions: the per-dose moments and u-test, the four fits and the
// comparison of two curves, against values computed apart with mpmath by
// cell_distributions_reference.py beside this file, and the Poisson fit against the main fit.
#include "assessment/curve_comparison.h"
#include "calibration/cell_distributions.h"
#include "calibration/fit.h"
#include "common/errors.h"
#include "common/plain_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace orbela {
namespace {

using Distributions = std::vector<DoseDistribution>;

// Each row is a dose in Gy and the number of cells by aberration count, starting from cells with
// none. At 0.25 Gy, {1987, 20, 1} means 2008 cells and 20 + 2 * 1 = 22 aberrations. The rows have
// different lengths, and the CSV test relies on that.
const Distributions kIaea = {
    {0, {4992, 8}},          {0.1, {4988, 14}},          {0.25, {1987, 20, 1}},
    {0.5, {1947, 55}},       {0.75, {1736, 92, 4}},      {1, {1064, 99, 5}},
    {1.5, {474, 76, 12}},    {2, {251, 63, 17, 2}},      {3, {104, 72, 15, 2}},
    {4, {35, 41, 21, 4, 2}}, {5, {11, 19, 11, 9, 6, 3}},
};
// Ten doses, so a fit with three free coefficients leaves 7 degrees of freedom. The dispersion
// index is below 1 at the four lowest doses and between 1.14 and 1.45 from 1 Gy up, which gives
// the three overdispersion fits something to correct.
const Distributions kMicronuclei = {
    {0, {7326, 174}},           {0.1, {2440, 60}},
    {0.25, {2865, 85}},         {0.5, {2889, 111}},
    {1, {1542, 63, 4, 1}},      {2, {1294, 101, 10, 3, 1}},
    {3, {1332, 132, 21, 5}},    {4, {1231, 180, 40, 11, 3, 1}},
    {5, {1047, 216, 42, 8, 1}}, {6, {1202, 254, 57, 19, 2, 1, 2}},
};
// A control without aberrations: the maximum lies at c <= 0.
const Distributions kZeroControl = {
    {0, {3000}},
    {0.5, {980, 20}},
    {1, {900, 60, 2}},
    {2, {700, 150, 20, 2}},
    {3, {400, 180, 50, 10, 1}},
};

// Compares by ratio, because the values checked here run from hundreds down to 1e-101 and no
// single absolute tolerance would suit them. The sign is checked too: a value of the wrong sign
// gives a ratio below 0, far from 1.
void expectRelative(double expected, double actual, double tolerance = 1e-10)
{
    // The ratio cannot be formed against 0, so an expected 0 must be met exactly. The linear fit's
    // a and its covariances, and the control held at c = 0, take this branch.
    if (expected == 0)
        EXPECT_EQ(0, actual);
    else
        EXPECT_LE(std::fabs(actual / expected - 1), tolerance)
            << "expected " << expected << ", got " << actual;
}

// Overload for results that may be absent. ASSERT_TRUE leaves only this helper, so an empty
// optional is reported without being dereferenced and the calling test goes on to its next check.
void expectRelative(double expected, const std::optional<double> &actual, double tolerance = 1e-10)
{
    ASSERT_TRUE(actual.has_value()) << "expected " << expected << ", got none";
    expectRelative(expected, *actual, tolerance);
}

// The expected numbers follow from N cells, X aberrations and S, the sum of k² times the cells
// with k aberrations. At 0.25 Gy, S = 20 + 4 * 1 = 24, so the variance is (24 - 22² / 2008) / 2007
// = 0.011838. Divided by the yield 22 / 2008 this gives DI = 1.0805, and u = (DI - 1) * sqrt(2007
// / (2 * (1 - 1 / 22))) = 2.61.
TEST(CellDistributions, MomentsAndTheUTest)
{
    struct Case
    {
        const char *name;
        DoseDistribution dose;
        double N, X, yield, variance, di, u;
    };
    const Case cases[] = {
        {"IAEA 0.25 Gy",
         {0.25, {1987, 20, 1}},
         2008,
         22,
         0.010956175298804781,
         0.011838048900561183,
         1.0804910087421298,
         2.6098031538136092},
        {"micronuclei 6 Gy",
         {6, {1202, 254, 57, 19, 2, 1, 2}},
         1537,
         450,
         0.29277813923227066,
         0.42333973785512904,
         1.4459403935185185,
         12.372017030675929},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DoseMoments m = doseMoments(c.dose);
        EXPECT_EQ(c.N, m.cells);
        // The mean is taken per cell and weighted by class: at 6 Gy, 254 + 2 * 57 + 3 * 19 + 4 * 2
        // + 5 * 1 + 6 * 2 = 450 aberrations in 1537 cells.
        EXPECT_EQ(c.X, m.aberrations);
        expectRelative(c.yield, m.yield);
        expectRelative(c.variance, m.variance);
        expectRelative(c.di, m.dispersionIndex);
        expectRelative(c.u, m.u);
    }
    // Published u-values (micronuclei after 6 MeV X-rays, 5 000 cells a dose).
    const std::pair<DoseDistribution, double> published[] = {
        {{0, {4966, 32, 2}}, 5.2799249300994084},
        {{0.1, {4934, 60, 6}}, 7.6775988639763429},
        {{5, {2470, 1881, 424, 168, 44, 10, 3}}, 3.6935896083503277},
    };
    for (const auto &[dose, u] : published)
        expectRelative(u, doseMoments(dose).u);
}

// Each moment has a divisor that can be 0: the variance divides by cells - 1, the dispersion index
// by the yield, and u by 1 - 1 / X. The cases reach these zeros one after the other, and the
// result must be an empty optional, not an infinity or NaN.
TEST(CellDistributions, MomentsThatDoNotExist)
{
    struct Case
    {
        const char *name;
        DoseDistribution dose;
        // Whether each moment is expected to exist. They depend on one another in this order:
        // without a variance there is no index, and without an index there is no u.
        bool variance, di, u;
        const char *note;
    };
    const Case cases[] = {
        {"one cell", {1, {0, 1}}, false, false, false, "One cell"},
        {"no aberrations", {0, {500}}, true, false, false, "No aberrations"},
        {"one aberration", {0, {500, 1}}, true, true, false, "One aberration"},
        {"two aberrations", {0, {500, 2}}, true, true, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DoseMoments m = doseMoments(c.dose);
        EXPECT_EQ(c.variance, m.variance.has_value());
        EXPECT_EQ(c.di, m.dispersionIndex.has_value());
        EXPECT_EQ(c.u, m.u.has_value());
        // A find result of 0 means the note must begin with the text, so the reason comes first
        // and any further wording after it is free.
        EXPECT_EQ(0u, m.note.find(c.note)) << m.note;
    }
    // Two aberrations in two of 502 cells: DI = (2 - 4/502) / 501 / (2/502), u from it.
    const double di = (2.0 - 4.0 / 502) / 501 / (2.0 / 502);
    // Here 501 is cells - 1 and 0.5 is 1 / X for two aberrations, the smallest total with a u. DI
    // is 1000 / 1002, just under 1, so u is slightly negative, about -0.045.
    expectRelative((di - 1) * std::sqrt(501 / (2 * (1 - 0.5))), doseMoments({0, {500, 2}}).u);
}

// Reference values of one fit. The constants below fill it by position, so reordering the fields
// would silently move numbers to other coefficients.
struct Expected
{
    double c, b, a;
    // The upper triangle of the symmetric 3 x 3 covariance matrix, row by row in the order c, b,
    // a.
    double varC, covCB, covCA, varB, covBA, varA;
    double chi2;
    int df;
    double p;
};

// The scale multiplies the six covariance entries only. One dispersion factor for all doses leaves
// the coefficients, chi-square and p-value of the Poisson fit as they are, so one set of reference
// values serves the Poisson, quasi-Poisson and mean-DI fits.
void expectFit(const Expected &e, const DistributionFit &fit, double scale = 1)
{
    expectRelative(e.c, fit.c);
    expectRelative(e.b, fit.b);
    expectRelative(e.a, fit.a);
    expectRelative(e.varC * scale, fit.covariance.varC);
    expectRelative(e.covCB * scale, fit.covariance.covCB);
    expectRelative(e.covCA * scale, fit.covariance.covCA);
    expectRelative(e.varB * scale, fit.covariance.varB);
    expectRelative(e.covBA * scale, fit.covariance.covBA);
    expectRelative(e.varA * scale, fit.covariance.varA);
    expectRelative(e.chi2, fit.chiSquare);
    EXPECT_EQ(e.df, fit.degreesOfFreedom);
    expectRelative(e.p, fit.pValue);
}

// Eleven doses less three coefficients leave 8 degrees of freedom. Chi-square over these, 6.577 /
// 8 = 0.822, is the dispersion that the fits of this data report.
const Expected kIaeaPoisson = {0.0012803277178046043,
                               0.02103866924147661,
                               0.06303255779692283,
                               2.222165048646837e-7,
                               -9.9487642338050806e-7,
                               4.3798209943097156e-7,
                               2.660089439600403e-5,
                               -1.510487662982913e-5,
                               1.6059105890356054e-5,
                               6.5769768017688466,
                               8,
                               0.58288256037709606};
// With a fixed at 0, its variance and covariances are exactly 0 and the degrees of freedom rise to
// 11 - 2 = 9. A chi-square of 393 shows that a straight line does not describe these doses.
const Expected kIaeaLinear = {0.00070420006326646286,
                              0.11118769222155089,
                              0,
                              1.3400631752869285e-7,
                              -2.3746264508358436e-7,
                              0,
                              1.5738567756473571e-5,
                              0,
                              0,
                              393.29208898716622,
                              9,
                              3.6959072503350496e-79};
// These are the unscaled values; the quasi-Poisson and mean-DI checks multiply the covariances by
// their own factor.
const Expected kMicronucleiPoisson = {0.022304969056299369,
                                      0.027791355655264342,
                                      0.0033327786915544172,
                                      1.9996439776661633e-6,
                                      -2.6296605050906468e-6,
                                      4.4764132574199426e-7,
                                      1.4381262681402833e-5,
                                      -2.8684801909008422e-6,
                                      6.5304841571645704e-7,
                                      9.4295688251097248,
                                      7,
                                      0.22326766052270389};
// This fit needs its own coefficients. A dispersion that changes with dose alters the weight of
// each dose relative to the others, so the maximum moves: b is 0.02709 here and 0.02779 in the
// Poisson fit.
const Expected kMicronucleiTrend = {0.022410249286481669,
                                    0.027091401294076194,
                                    0.0034929941494339904,
                                    2.0430986238665769e-6,
                                    -2.857481919611951e-6,
                                    4.9913467746445299e-7,
                                    1.6497228284243587e-5,
                                    -3.3644323505989482e-6,
                                    7.9712320301310871e-7,
                                    7.5577552467076796,
                                    7,
                                    0.37319881766873259};
// A coefficient held at 0 is no longer estimated: its variance and covariances are 0, and it does
// not count against the degrees of freedom, so five doses leave 5 - 2 = 3.
const Expected kZeroControlHeld = {0,
                                   0.016327272667953531,
                                   0.048739843202413444,
                                   0,
                                   0,
                                   0,
                                   7.4700907114369624e-5,
                                   -3.5038081948767626e-5,
                                   2.1821584250419581e-5,
                                   0.074972742692331684,
                                   3,
                                   0.99466140743382909};

// Runs each kind of fit in a block of its own, so that the SCOPED_TRACE text ends with the block
// and a failure names the right fit.
TEST(CellDistributions, TheFourFits)
{
    {
        SCOPED_TRACE("IAEA, Poisson");
        const DistributionFit fit
            = fitDistributions(kIaea, CurveForm::LinearQuadratic, DistributionFitKind::Poisson);
        expectFit(kIaeaPoisson, fit);
        expectRelative(0.82212210022110583, fit.dispersion);
        // The Poisson fit still reports its dispersion of 0.822, but the factor it applies to the
        // covariances is 1.
        expectRelative(1, fit.dispersionApplied);
        EXPECT_FALSE(fit.cHeldAtZero);
        // Index 2 is the 0.25 Gy row. The fit carries the moments of each dose along, and this is
        // the same u that the moments test expects.
        expectRelative(2.6098031538136092, fit.doses[2].u);
    }
    {
        SCOPED_TRACE("IAEA, quasi-Poisson: phi below 1 is shown and not applied");
        const DistributionFit fit = fitDistributions(kIaea, CurveForm::LinearQuadratic,
                                                     DistributionFitKind::QuasiPoisson);
        // No scale is passed: the covariances must equal the Poisson ones. Multiplying them by
        // 0.822 would make the standard errors smaller than Poisson scatter allows.
        expectFit(kIaeaPoisson, fit);
        expectRelative(0.82212210022110583, fit.dispersion);
        expectRelative(1, fit.dispersionApplied);
        ASSERT_FALSE(fit.notes.empty());
        EXPECT_NE(fit.notes.front().find("not applied"), std::string::npos);
    }
    {
        SCOPED_TRACE("IAEA, linear");
        const DistributionFit fit
            = fitDistributions(kIaea, CurveForm::Linear, DistributionFitKind::Poisson);
        expectFit(kIaeaLinear, fit);
        EXPECT_EQ(2, fit.freeCoefficients);
    }
    {
        SCOPED_TRACE("micronuclei, quasi-Poisson");
        // Chi-square over degrees of freedom of the Poisson fit: 9.42957 / 7 = 1.34708. The
        // variances grow by this factor and the standard errors by its root, about 1.16.
        const double phi = 1.3470812607299607;
        const DistributionFit fit = fitDistributions(kMicronuclei, CurveForm::LinearQuadratic,
                                                     DistributionFitKind::QuasiPoisson);
        expectFit(kMicronucleiPoisson, fit, phi);
        expectRelative(phi, fit.dispersion);
        expectRelative(phi, fit.dispersionApplied);
    }
    {
        SCOPED_TRACE("micronuclei, mean DI");
        // The plain mean of the ten dispersion indices, not weighted by cells: they add up to
        // 11.64337, and a tenth of that is 1.164337.
        const double meanDi = 1.1643370125009623;
        const DistributionFit fit = fitDistributions(kMicronuclei, CurveForm::LinearQuadratic,
                                                     DistributionFitKind::MeanDispersion);
        expectFit(kMicronucleiPoisson, fit, meanDi);
        expectRelative(meanDi, fit.dispersion);
        expectRelative(meanDi, fit.dispersionApplied);
    }
    {
        SCOPED_TRACE("micronuclei, DI trend");
        const DistributionFit fit = fitDistributions(kMicronuclei, CurveForm::LinearQuadratic,
                                                     DistributionFitKind::DispersionTrend);
        // The scale stays 1 because the dispersion of each dose already went into the weights; a
        // further factor would count it twice.
        expectFit(kMicronucleiTrend, fit);
        expectRelative(1.0019009934869602, fit.trendIntercept);
        expectRelative(0.074341427466362536, fit.trendSlope);
        expectRelative(0.0014521722822414826, fit.trendSlopeP);
        // There is no single factor to report here. The optional stays empty and the values for
        // the doses are in phi, one for each row.
        EXPECT_FALSE(fit.dispersionApplied.has_value());
        ASSERT_EQ(kMicronuclei.size(), fit.phi.size());
        // The value for a dose is read off the fitted line, not taken from that dose's own index:
        // at 6 Gy the line gives 1.0019 + 6 * 0.07434 = 1.4479, while the index itself is 1.4459.
        expectRelative(1.0019009934869602 + 6 * 0.074341427466362536, fit.phi.back());
    }
    {
        SCOPED_TRACE("a control without aberrations");
        const DistributionFit fit = fitDistributions(kZeroControl, CurveForm::LinearQuadratic,
                                                     DistributionFitKind::Poisson);
        EXPECT_TRUE(fit.cHeldAtZero);
        expectFit(kZeroControlHeld, fit);
        bool said = false;
        // The whole list is searched, so other notes may stand before or after this one.
        for (const std::string &note : fit.notes)
            said = said || note.find("held at 0") != std::string::npos;
        EXPECT_TRUE(said);
    }
}

// The main window's fit of the totals (dose, aberrations, cells), run through its own code.
struct MainFit
{
    Estimate estimate;
    FitState state;
};

// Feeds the totals to the main fit as table texts, the way typed rows reach it. Only dose,
// aberrations and cells pass through; how the aberrations were spread over the cells is lost.
MainFit mainFitOfTotals(const Distributions &doses)
{
    // Three columns and 21 rows. Data starts at row 1 and row 0 stays unused, which leaves room
    // for 20 doses.
    PlainGrid grid(3, 21);
    int row = 1;
    for (const DoseTotals &t : doseTotals(doses)) {
        char dose[64];
        // Seventeen significant digits bring a double back unchanged from text. With fewer, the
        // main fit could work on a slightly different dose and miss the tight tolerance of the
        // comparison.
        std::snprintf(dose, sizeof dose, "%.17g", t.dose);
        grid.setCell(0, row, dose);
        grid.setCell(1, row, std::to_string(t.aberrations));
        grid.setCell(2, row, std::to_string(t.cells));
        ++row;
    }
    MainFit out;
    // After the loop, row points one past the last filled row, so row - 1 is the number of doses.
    // The call also fills out.state, where the covariances are read later.
    const FitResult fit = fitRows(takeFitRows(grid, row - 1), out.state);
    out.estimate = fit.estimates.at(static_cast<std::size_t>(fit.K - 1));
    return out;
}

// The Poisson likelihood of the coefficients depends on the cells only through the totals per
// dose, so a fit of the full distributions and one of the totals must reach the same maximum and
// the same covariances.
TEST(CellDistributions, PoissonFitIsTheMainFitOfTheTotals)
{
    for (const Distributions *doses : {&kIaea, &kMicronuclei}) {
        const MainFit main = mainFitOfTotals(*doses);
        const DistributionFit fit
            = fitDistributions(*doses, CurveForm::LinearQuadratic, DistributionFitKind::Poisson);
        // A hundred times tighter than the default, since both sides are computed here and neither
        // is a typed reference value.
        const double tolerance = 1e-12;
        expectRelative(static_cast<double>(main.estimate.c), fit.c, tolerance);
        expectRelative(static_cast<double>(main.estimate.b), fit.b, tolerance);
        expectRelative(static_cast<double>(main.estimate.a), fit.a, tolerance);
        expectRelative(static_cast<double>(main.state.VarC), fit.covariance.varC, tolerance);
        expectRelative(static_cast<double>(main.state.CovCB), fit.covariance.covCB, tolerance);
        expectRelative(static_cast<double>(main.state.CovCA), fit.covariance.covCA, tolerance);
        expectRelative(static_cast<double>(main.state.VarB), fit.covariance.varB, tolerance);
        expectRelative(static_cast<double>(main.state.CovBA), fit.covariance.covBA, tolerance);
        expectRelative(static_cast<double>(main.state.VarA), fit.covariance.varA, tolerance);
    }
}

TEST(CellDistributions, BadInputsAreNamed)
{
    struct Case
    {
        const char *name;
        Distributions doses;
        CurveForm form;
        DistributionFitKind kind;
        const char *message;
    };
    // Each case is meant to reach one check. In "trend without two DI" the 0 Gy row has no
    // aberrations and the 2 Gy row has a single cell, so only 1 Gy yields an index and no line can
    // be drawn. In "too many classes" the 51 counts stand for 0 to 50 aberrations, one more class
    // than allowed. In "no curve above zero" no dose has an aberration, so the best yield is 0
    // everywhere.
    const Case cases[] = {
        {"negative count",
         {{0, {100, 2}}, {1, {90, -3}}, {2, {80, 20}}},
         CurveForm::LinearQuadratic,
         DistributionFitKind::Poisson,
         "At 1 Gy the count of cells with 1 aberrations is negative"},
        {"dose twice",
         {{0, {100, 2}}, {1, {90, 3}}, {1, {80, 20}}},
         CurveForm::LinearQuadratic,
         DistributionFitKind::Poisson,
         "The dose 1 Gy is given twice"},
        {"negative dose",
         {{-1, {100, 2}}},
         CurveForm::Linear,
         DistributionFitKind::Poisson,
         "is not a dose"},
        {"no cells",
         {{0, {100, 2}}, {1, {0, 0}}},
         CurveForm::Linear,
         DistributionFitKind::Poisson,
         "The dose 1 Gy has no cells"},
        {"fewer rows than coefficients",
         {{0, {100, 2}}, {1, {90, 10}}},
         CurveForm::LinearQuadratic,
         DistributionFitKind::Poisson,
         "needs at least 3 dose rows"},
        {"nothing", {}, CurveForm::Linear, DistributionFitKind::Poisson, "no doses"},
        {"too many classes",
         {{0, std::vector<std::int64_t>(51, 1)}},
         CurveForm::Linear,
         DistributionFitKind::Poisson,
         "more than 50 classes"},
        // DI 1.31 at 0 Gy, 0.68 at 1 Gy: the line is below 0 at 5 Gy, which has no DI itself.
        {"trend below zero",
         {{0, {1000, 20, 5}}, {1, {600, 380, 20}}, {5, {1000}}},
         CurveForm::Linear,
         DistributionFitKind::DispersionTrend,
         "not above 0"},
        {"trend without two DI",
         {{0, {1000}}, {1, {900, 50}}, {2, {1}}},
         CurveForm::Linear,
         DistributionFitKind::DispersionTrend,
         "at least two doses with a dispersion index"},
        {"no curve above zero",
         {{1, {1000}}, {2, {1000}}, {3, {1000}}},
         CurveForm::LinearQuadratic,
         DistributionFitKind::Poisson,
         "did not converge"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The result is dropped because only the throw matters. An exception that is not an
            // Error passes the handler below, and GoogleTest then reports the test as failed.
            fitDistributions(c.doses, c.form, c.kind);
            ADD_FAILURE() << "fitted without a message";
        } catch (const Error &error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(CellDistributions, CsvRoundTripAndRefusals)
{
    const std::string text = distributionsCsv(kIaea);
    // Rows shorter than the longest one are filled with zeros, so that every line has as many
    // columns as the header, here 0 to 5.
    EXPECT_EQ(0u, text.find("dose,0,1,2,3,4,5\n0,4992,8,0,0,0,0\n0.1,4988,14,0,0,0,0\n"));
    const Distributions read = parseDistributionsCsv(text);
    // Must stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(kIaea.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(kIaea[i].dose, read[i].dose);
        // Vectors are equal only if their lengths are, so the zeros added to short rows must be
        // gone after reading: 0 Gy comes back as {4992, 8}, not as six counts.
        EXPECT_EQ(kIaea[i].cells, read[i].cells);
    }
    // Texts that must not be read, with a part of the message expected. The header has to count up
    // from 0 without a gap, which is why "dose,0,2" is refused, and the last text has a quote that
    // is not closed.
    const std::pair<const char *, const char *> refused[] = {
        {"", "empty"},
        {"d,0,1\n", "header"},
        {"dose,0,2\n", "should be \"1\""},
        {"dose,0,1\n0.5,10,x\n", "line 2: the count 'x'"},
        {"dose,0,1\n0.5,10,1.5\n", "not a whole number"},
        {"dose,0,1\nabc,10,1\n", "the dose 'abc'"},
        {"dose,0,1\n1,10,1,4\n", "more cells than its header"},
        {"dose,0,1\n1,\"10\n", "not CSV"},
    };
    for (const auto &[csv, message] : refused) {
        SCOPED_TRACE(csv);
        try {
            parseDistributionsCsv(csv);
            ADD_FAILURE() << "read without a message";
        } catch (const Error &error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
    // A negative count is read, and the fit names it.
    EXPECT_EQ(-4, parseDistributionsCsv("dose,0,1\n1,10,-4\n").front().cells[1]);
}

TEST(CellDistributions, CurveFileOfAFitKeepsTheCovarianceAsUsed)
{
    const DistributionFit fit = fitDistributions(kMicronuclei, CurveForm::LinearQuadratic,
                                                 DistributionFitKind::QuasiPoisson);
    // Goes the full way from fit to curve, to text and back, so a value lost in any of these steps
    // shows up below.
    const CurveFile curve = parseCurveFile(curveFileText(curveFileOfFit(fit, kMicronuclei)));
    // The covariance is stored with the factor 1.347 already in it. The factor is kept beside it
    // as information; multiplying by it again after reading would widen the errors twice.
    EXPECT_EQ(fit.covariance.varB, curve.covariance.varB);
    EXPECT_EQ(fit.c, curve.c);
    EXPECT_EQ("quasi", curve.fit);
    EXPECT_EQ(fit.dispersionApplied, curve.dispersionApplied);
    // The source text carries the distributions as CSV, so the data behind a curve can be found in
    // its file.
    EXPECT_NE(curve.source.find("dose,0,1,2"), std::string::npos);
}

// The micronucleus quasi-Poisson curve against the IAEA Poisson curve.
TEST(CurveComparison, WaldStatisticAndDoses)
{
    const CurveFile iaea = curveFileOfFit(
        fitDistributions(kIaea, CurveForm::LinearQuadratic, DistributionFitKind::Poisson), kIaea);
    CurveFile mn = curveFileOfFit(fitDistributions(kMicronuclei, CurveForm::LinearQuadratic,
                                                   DistributionFitKind::QuasiPoisson),
                                  kMicronuclei);
    // The two numbers are yields, and the comparison gives the dose at which each curve reaches
    // them. For 0.1 the first curve needs 1.096 Gy and the second 2.210 Gy.
    const CurveComparison comparison = compareCurves(iaea, mn, {0.1, 0.5});
    EXPECT_EQ(3, comparison.degreesOfFreedom);
    // This is not the sum of the squared z-values, which is about 363. The statistic uses the
    // whole summed covariance matrix, and b and a are strongly correlated in both curves.
    expectRelative(470.27317119192397, comparison.waldChiSquare);
    expectRelative(1.3198181959736773e-101, comparison.pValue);
    // Each z is the first curve's coefficient minus the second's, over the root of the summed
    // variances: (0.00128 - 0.02230) / 0.001708 = -12.31. Swapping the curves would flip the
    // signs.
    expectRelative(-12.312388907654709, comparison.zC);
    expectRelative(-0.99591486106970325, comparison.zB);
    expectRelative(14.505450106091563, comparison.zA);
    ASSERT_EQ(2u, comparison.doses.size());
    expectRelative(1.095658093857895, comparison.doses[0].dose);
    expectRelative(2.2099649720703279, comparison.doses[0].doseWith);
    expectRelative(2.6509039707348064, comparison.doses[1].dose);
    expectRelative(8.5079934364078326, comparison.doses[1].doseWith);
    EXPECT_FALSE(comparison.approximate);
}

TEST(CurveComparison, StandardErrorsOnlyAndCoefficientsWithoutVariance)
{
    // Two linear curves through the origin: only b has a variance. T = z_b^2 in closed form.
    CurveFile one, two;
    one.form = two.form = CurveForm::Linear;
    one.b = 0.1;
    one.covariance.varB = 4e-4;
    one.covarianceKind = CurveCovarianceKind::StandardErrorsOnly;
    two.b = 0.16;
    two.covariance.varB = 5e-4;
    const CurveComparison comparison = compareCurves(one, two, {0.05, 0});
    // c and a have no variance in either curve, so they cannot be tested and drop out, leaving one
    // degree of freedom for b.
    EXPECT_EQ(1, comparison.degreesOfFreedom);
    // Variances add: 4e-4 + 5e-4 = 9e-4 with root 0.03, so z = -0.06 / 0.03 = -2 and the Wald
    // statistic is 4.
    const double z = (0.1 - 0.16) / std::sqrt(9e-4);
    expectRelative(z, comparison.zB);
    expectRelative(z * z, comparison.waldChiSquare);
    // With one degree of freedom the chi-square tail equals the two-sided normal tail, which erfc
    // gives directly: about 0.0455 for z = -2.
    expectRelative(std::erfc(std::fabs(z) / std::sqrt(2.0)), comparison.pValue);
    EXPECT_FALSE(comparison.zC.has_value());
    EXPECT_FALSE(comparison.zA.has_value());
    // One curve with standard errors only is enough to mark the result as approximate, because its
    // covariances are unknown.
    EXPECT_TRUE(comparison.approximate);
    // On a line through the origin the dose is yield / b: 0.05 / 0.1 = 0.5 Gy for the first curve
    // and 0.05 / 0.16 = 0.3125 Gy for the second.
    expectRelative(0.5, comparison.doses[0].dose);
    expectRelative(0.05 / 0.16, comparison.doses[0].doseWith);
    // A yield of 0 lies on both curves at 0 Gy.
    ASSERT_TRUE(comparison.doses[1].dose.has_value());
    EXPECT_EQ(0, *comparison.doses[1].dose);

    // A singular sum: b and a perfectly correlated in both.
    CurveFile p, q;
    p.c = q.c = 0.001;
    p.b = 0.02;
    q.b = 0.03;
    p.a = q.a = 0.05;
    // In the order varC, covCB, covCA, varB, covBA, varA, this gives b and a the correlation 1e-4
    // / sqrt(1e-4 * 1e-4) = 1. Adding the same matrix twice keeps the b-a block at determinant 0,
    // so the sum has no inverse and the comparison must throw.
    p.covariance = {1e-8, 0, 0, 1e-4, 1e-4, 1e-4};
    q.covariance = p.covariance;
    EXPECT_THROW(compareCurves(p, q, {}), Error);
}

} // namespace
} // namespace orbela
