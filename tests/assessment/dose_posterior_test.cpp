// The dose's posterior with the curve's uncertainty: every figure against an evaluation written
// apart, the published figures, the edge counts, the refusals and the threshold lists.
#include "assessment/curve_dose.h"
#include "assessment/curve_uncertainty.h"
#include "assessment/dose_posterior.h"
#include "common/errors.h"
#include "common/log_gamma.h"

#include "iaea_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace orbela {
namespace {

// The radir package's published example curve (c and its covariances 0).
const UncertaintyInput kRadirCurve = [] {
    UncertaintyInput in;
    in.b = 3.126e-3;
    in.a = 2.537e-2;
    // The first three entries are those of c. Of the other three, the negative one can only be the
    // covariance of b and a, since a variance is never negative.
    in.covariance = {0, 0, 0, 7.205e-6L, -3.438e-6L, 2.718e-6L};
    return in;
}();

// Built once and copied by the helpers below. kReference is filled at start-up from this constant
// and through exactCurve() and scaledProtracted(), and objects in one source file are initialised
// in the order they are defined, so both curves must stay above the table.
const UncertaintyInput kIaeaCurve = [] {
    UncertaintyInput in;
    in.c = kIaeaC;
    in.b = kIaeaB;
    in.a = kIaeaA;
    in.covariance = kIaeaCovariance;
    return in;
}();

// The curve as the uncertainty window uses it: k and G applied, the covariance checked.
CurveInUse curveOf(UncertaintyInput in, std::int64_t X, std::int64_t N)
{
    // The input is a copy, so writing the counts here leaves the shared curves untouched. Only the
    // curve is returned, which is why callers hand X and N to dosePosterior again.
    in.aberrations = X;
    in.cells = N;
    return evaluateUncertainty(in).curveInUse();
}

// One row of the reference table. The expected figures are matched by position, so their order has
// to stay that of the vector the test builds: eight figures, then one probability for each
// threshold in the order given.
struct ReferenceCase
{
    const char *name;
    UncertaintyInput curve;
    std::int64_t X, N;
    // Upper end of the prior in Gy. It can shape the result: with 1.9 the mode and the upper HPD
    // limit both sit exactly on 1.9.
    double priorMax;
    std::vector<double> thresholds;
    // mode, mean, sd, median, HPD lower and upper, equal-tailed lower and upper, P(D > t)...
    std::vector<double> expected;
};

// Keeps the coefficients and empties the covariance, so only the scatter of the count is left. For
// 100 in 361 the standard deviation falls from 0.1119 to 0.1047 Gy.
UncertaintyInput exactCurve()
{
    UncertaintyInput in = kIaeaCurve;
    in.covariance = {};
    return in;
}

// G = 0.5 halves the quadratic coefficient, so the same yield of 100/361 = 0.277 is reached at a
// mode of 2.64 Gy instead of 1.93 Gy. Dispersion and G take effect in curveOf; dosePosterior sees
// only the curve that results.
UncertaintyInput scaledProtracted()
{
    UncertaintyInput in = kIaeaCurve;
    in.dispersion = 2;
    in.mode = OverdispersionMode::QuasiPoisson;
    in.G = 0.5;
    return in;
}

// Computed by tests/assessment/dose_posterior_reference.py with mpmath at 40 digits: the
// likelihood written out from the negative binomial with mpmath's loggamma, its integrals by
// tanh-sinh quadrature, the mode by the root of the numerical derivative, the quantiles and the
// HPD limits by bisection polished by findroot; printed to 20 digits.
const ReferenceCase kReference[] = {
    {"IAEA 100 in 361",
     kIaeaCurve,
     100,
     361,
     10,
     {1, 2},
     {1.9310537733773110892, 1.9361150980311254057, 0.11191523265629403432, 1.9344240953258222651,
      1.7182795038837780766, 2.1567968374167287028, 1.7215644852457580432, 2.1602827249805142302,
      1.0000000000000000000, 0.28045915829787939714}},
    {"radir 102 in 1811",
     kRadirCurve,
     102,
     1811,
     10,
     {1, 2},
     {1.4301588048659645198, 1.4322261209101701569, 0.080632216493297404045, 1.4315355870160758985,
      1.2747564397912645166, 1.5908618508112123832, 1.2761131153131738666, 1.5922647854394727599,
      0.99999998628584973984, 2.5165471703967183445e-11}},
    {"IAEA none in 500",
     kIaeaCurve,
     0,
     500,
     10,
     {0.25, 1},
     {0.0, 0.059450181269184838455, 0.052032440649663426794, 0.045356216359197011155, 0.0,
      0.16347202321073080918, 0.0017820986278295159557, 0.19300452677131815328,
      0.0057171798611436089594, 4.2866884310336992057e-19}},
    {"IAEA 1 in 20",
     kIaeaCurve,
     1,
     20,
     10,
     {1, 2},
     {0.72849253282037954020, 0.84952915542176204061, 0.41962574929808341992,
      0.81097358753992789055, 0.083986439091072752825, 1.6528777319336939999,
      0.15494416193250175159, 1.7665180566211533663, 0.33585927214806153985,
      0.0083274440326204983672}},
    {"IAEA 5000 in 100000",
     kIaeaCurve,
     5000,
     100000,
     10,
     {0.7, 0.75},
     {0.72849263027995162155, 0.72834628817716560042, 0.022937520570044847296,
      0.72839484272289650503, 0.68334219641654823273, 0.77326688365736398155,
      0.68324599978248959066, 0.77317147100801680153, 0.89158136981462878463,
      0.17254909766625002970}},
    // A zero covariance: the Poisson likelihood.
    {"IAEA curve taken as exact",
     exactCurve(),
     100,
     361,
     10,
     {1, 2},
     {1.9312607309084155450, 1.9338940617667652531, 0.10466177359699407547, 1.9330165376980743400,
      1.7295643566971511553, 2.1396957737941596805, 1.7312933600761623238, 2.1414827025854895400,
      1.0000000000000000000, 0.26225185211687585877}},
    {"IAEA scaled by 2, protracted with G = 0.5",
     scaledProtracted(),
     100,
     361,
     10,
     {1.5, 3},
     {2.6432734720540301092, 2.6506603928344646086, 0.16660583483196415643, 2.6481850478672579838,
      2.3262299266546535284, 2.9792560987777380626, 2.3310472435539687371, 2.9843630626088912718,
      0.99999999999997004361, 0.020279708995144811521}},
    {"IAEA cut by the prior at 1.9 Gy",
     kIaeaCurve,
     100,
     361,
     1.9,
     {1, 1.8},
     {1.9000000000000000000, 1.8242558481863553164, 0.059059050787354921308, 1.8372697311120165867,
      1.7092881349869526124, 1.9000000000000000000, 1.6809362928894547890, 1.8972344285827774392,
      1.0000000000000000000, 0.70844772909785611942}},
};

class DosePosteriorReference : public testing::TestWithParam<ReferenceCase>
{
};

// Builds the curve, computes the posterior and lays the figures out in the order of
// ReferenceCase::expected, so that one loop can compare them all by index.
TEST_P(DosePosteriorReference, EveryFigureAgreesWithTheFortyDigitEvaluation)
{
    const ReferenceCase &c = GetParam();
    PosteriorSettings settings;
    settings.priorMax = c.priorMax;
    settings.thresholds = c.thresholds;
    const DosePosterior p = dosePosterior(curveOf(c.curve, c.X, c.N), c.X, c.N, settings);
    std::vector<double> actual {p.mode,   p.mean,   p.sd,    p.median,
                                p.hpdLcl, p.hpdUcl, p.eqLcl, p.eqUcl};
    // The probabilities follow the eight fixed figures, so a row with two thresholds gives ten
    // values, as many as there are names below.
    actual.insert(actual.end(), p.pAbove.begin(), p.pAbove.end());
    const char *names[] = {"mode",      "mean",     "sd",       "median",    "HPD lower",
                           "HPD upper", "EQ lower", "EQ upper", "P(D > t1)", "P(D > t2)"};
    // This must stop the test on a mismatch, because the loop runs over actual and uses the same
    // index in expected.
    ASSERT_EQ(actual.size(), c.expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // A ratio cannot be taken against 0, so a zero has to be met exactly, as for the mode and
        // lower HPD limit of no aberrations in 500 cells. Elsewhere the tolerance is relative: it
        // holds even 4.29e-19 to nine digits, where an absolute 1e-9 would also accept 0.
        if (c.expected[i] == 0)
            EXPECT_EQ(actual[i], 0) << names[i];
        else
            EXPECT_NEAR(actual[i] / c.expected[i], 1, 1e-9) << names[i] << ": " << actual[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DosePosteriorReference, testing::ValuesIn(kReference),
                         [](const testing::TestParamInfo<ReferenceCase> &info) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "IAEA 100 in 361" becomes IAEA_100_in_361. Names must
                             // also be unique, so two rows may not differ in punctuation alone.
                             // The cast matters because std::isalnum is undefined for negative
                             // char values.
                             for (const char *s = info.param.name; *s; ++s)
                                 name += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
                             return name;
                         });

// The figures as published, to their four decimals.
TEST(DosePosterior, GivesThePublishedFigures)
{
    const DosePosterior iaea = dosePosterior(curveOf(kIaeaCurve, 100, 361), 100, 361, {});
    // Half a unit of the fourth decimal is the most that rounding can move a figure: the mode
    // 1.93105 lies 0.46e-4 from the published 1.9311.
    EXPECT_NEAR(iaea.mode, 1.9311, 0.5e-4);
    EXPECT_NEAR(iaea.mean, 1.9361, 0.5e-4);
    EXPECT_NEAR(iaea.sd, 0.1119, 0.5e-4);
    EXPECT_NEAR(iaea.hpdLcl, 1.7183, 0.5e-4);
    EXPECT_NEAR(iaea.hpdUcl, 2.1568, 0.5e-4);
    // The settings are the defaults here, so this line relies on their second threshold being 2
    // Gy, where the reference row gives 0.28046.
    EXPECT_NEAR(iaea.pAbove.at(1), 0.2805, 0.5e-4);
    const DosePosterior radir = dosePosterior(curveOf(kRadirCurve, 102, 1811), 102, 1811, {});
    EXPECT_NEAR(radir.mode, 1.4302, 0.5e-4);
    EXPECT_NEAR(radir.hpdLcl, 1.2748, 0.5e-4);
    EXPECT_NEAR(radir.hpdUcl, 1.5909, 0.5e-4);
}

// No count, one, and thousands in a hundred thousand cells: finite figures in their order, the
// interval holding its level, the probabilities falling with the threshold.
TEST(DosePosterior, EdgeCountsGiveSanePosteriors)
{
    // The pairs run from no aberrations to one per cell. A yield of 1 occurs both with a single
    // cell and with 5000, so a very wide and a narrow posterior are tried at the same yield.
    struct Case
    {
        std::int64_t X, N;
    } cases[] = {{0, 1}, {0, 100000}, {1, 1}, {1, 100000}, {5000, 100000}, {5000, 5000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.X) + " in " + std::to_string(c.N));
        PosteriorSettings settings;
        settings.thresholds = {0.5, 1, 2, 5};
        const DosePosterior p = dosePosterior(curveOf(kIaeaCurve, c.X, c.N), c.X, c.N, settings);
        for (double v : {p.mode, p.mean, p.sd, p.median, p.hpdLcl, p.hpdUcl, p.eqLcl, p.eqUcl})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_GT(p.sd, 0);
        EXPECT_LE(0, p.hpdLcl);
        // The comparisons with the mode allow equality because the mode may lie on an end of the
        // HPD interval, as it does at 0 when nothing was counted. Those with the median are
        // strict, since the equal-tailed limits leave some probability on either side.
        EXPECT_LE(p.hpdLcl, p.mode);
        EXPECT_LE(p.mode, p.hpdUcl);
        EXPECT_LT(p.eqLcl, p.median);
        EXPECT_LT(p.median, p.eqUcl);
        EXPECT_LE(p.hpdUcl, settings.priorMax);
        // The shortest interval is no longer than the equal-tailed one.
        EXPECT_LE(p.hpdUcl - p.hpdLcl, p.eqUcl - p.eqLcl + 1e-12);
        // Writing i + 1 < size() rather than i < size() - 1 keeps an empty list from wrapping the
        // unsigned size round.
        for (std::size_t i = 0; i + 1 < p.pAbove.size(); ++i)
            EXPECT_GE(p.pAbove[i], p.pAbove[i + 1]);
        // With no aberrations the likelihood is highest at zero dose, so the mode is 0 and the
        // shortest interval starts there.
        if (c.X == 0) {
            EXPECT_EQ(p.mode, 0);
            EXPECT_EQ(p.hpdLcl, 0);
        }
        // The density integrates to one: Simpson's rule over where the mass lies.
        const CurveInUse curve = curveOf(kIaeaCurve, c.X, c.N);
        // Cutting the range at 40 standard deviations keeps the steps fine against the peak. For
        // 5000 in 100000 the top is 0.728 + 40 × 0.0229 = 1.65 Gy, so a step is 0.00008 Gy, nearly
        // 280 of them to one standard deviation.
        const double top = std::min(settings.priorMax, p.mean + 40 * p.sd);
        // Simpson's rule needs an even number of steps.
        constexpr int steps = 20000;
        double sum = 0;
        // The weights run 1, 4, 2, 4, ..., 4, 1. In the dose, top * i is worked out first as a
        // double, so dividing by steps is not an integer division.
        for (int i = 0; i <= steps; ++i)
            sum += (i == 0 || i == steps ? 1
                        : i % 2          ? 4
                                         : 2)
                * posteriorDensity(curve, c.X, c.N, settings, p, top * i / steps);
        EXPECT_NEAR(sum * top / steps / 3, 1, 1e-8);
    }
    // Thousands of aberrations pin the dose: the spread is the curve's, not the count's.
    const DosePosterior many = dosePosterior(curveOf(kIaeaCurve, 5000, 100000), 5000, 100000, {});
    // The count alone would give sqrt(5000) / 100000 = 0.0007 in yield, about 0.006 Gy at the
    // curve's slope there, while the reference row has 0.0229 Gy. The bound of 0.03 leaves a
    // little room above that.
    EXPECT_LT(many.sd, 0.03);
}

// Where the likelihood beyond 10 Gy is negligible, a prior to 100 Gy gives the same posterior as
// one to 10 Gy: however narrow its peak, it is found on the wider interval too.
TEST(DosePosterior, AWiderPriorFindsTheSameNarrowPeak)
{
    // The last pair is the hardest: its standard deviation of 0.023 Gy is less than a
    // four-thousandth of a prior reaching to 100 Gy, so a coarse search of that range could step
    // over the peak.
    const std::pair<std::int64_t, std::int64_t> counts[]
        = {{30, 1000}, {100, 5000}, {1000, 100000}, {100, 361}, {5000, 100000}};
    for (const auto &[X, N] : counts) {
        SCOPED_TRACE(std::to_string(X) + " in " + std::to_string(N));
        const CurveInUse curve = curveOf(kIaeaCurve, X, N);
        // narrow keeps the default settings; only the upper end of the prior differs between the
        // two.
        PosteriorSettings narrow, wide;
        wide.priorMax = 100;
        const DosePosterior a = dosePosterior(curve, X, N, narrow);
        const DosePosterior b = dosePosterior(curve, X, N, wide);
        const std::pair<double, double> figures[]
            = {{a.mode, b.mode},     {a.mean, b.mean},     {a.sd, b.sd},
               {a.median, b.median}, {a.hpdLcl, b.hpdLcl}, {a.hpdUcl, b.hpdUcl}};
        // The ratio needs figures above zero, so a count of 0 does not belong in this list: its
        // mode and lower HPD limit would give 0 / 0.
        for (const auto &[x, y] : figures)
            EXPECT_NEAR(y / x, 1, 1e-9);
        // Compared by difference, because a tail probability may be close to 0, where a ratio
        // would magnify rounding.
        EXPECT_NEAR(b.pAbove.at(0), a.pAbove.at(0), 1e-12);
    }
}

// A curve that falls before it rises (b < 0) reaches the yield at two doses, and the posterior
// has a peak near each. Computed by tests/assessment/dose_posterior_regions_reference.py with
// mpmath at 40 digits: the turns of the likelihood on a fine grid, the mode the highest of them,
// tanh-sinh integrals, the region's level bisected; printed to 20 digits.
UncertaintyInput twoPeakCurve()
{
    UncertaintyInput in;
    in.c = 0.01;
    in.b = -0.02;
    in.a = 0.05;
    in.covariance = {1e-10L, 0, 0, 1e-8L, 0, 1e-8L};
    return in;
}

// The example data file's fit as the uncertainty window reads its texts, the covariance scaled by
// the fit's overdispersion.
UncertaintyInput exampleFit()
{
    UncertaintyInput in;
    in.c = 0.00287153239575;
    in.b = 0.02298132394675;
    in.a = 0.04285079376594;
    in.covariance = {5.09924789455529E-6L, -1.63090628695253E-5L,  7.20734358615141E-6L,
                     0.00019238742655954L, -0.000104139655289424L, 7.13367362298806E-5L};
    in.dispersion = 1.24846142233378;
    return in;
}

using Pieces = std::vector<std::pair<double, double>>;

struct RegionCase
{
    const char *name;
    UncertaintyInput curve;
    std::int64_t X, N;
    double priorMax;
    // mode, mean, sd, median and the equal-tailed limits at 95 %
    std::vector<double> figures;
    std::vector<std::pair<double, Pieces>> regions; // a level, the HPD region's pieces
};

const RegionCase kRegions[] = {
    // The global maximum at 0.0419 Gy, not the peak at 0.3581 Gy; the region in two pieces at
    // every level, the lower one reaching 0 from 70 % on.
    {"TwoPeaks185In20000",
     twoPeakCurve(),
     185,
     20000,
     10,
     {0.041883631937503847228, 0.21135064104535110767, 0.14272053038934049472,
      0.23582731336731634964, 0.0089886714861351904933, 0.41415358125901258641},
     {{0.5,
       {{0.013315697861235436579, 0.075550659006717373954},
        {0.32449983382459098459, 0.38664194991803988975}}},
      {0.6,
       {{0.0069462277536432304311, 0.084889583120704063586},
        {0.31513095082206681215, 0.39304047895683120152}}},
      {0.7, {{0.0, 0.096377703816285034812}, {0.30361573509361351028, 0.40010088672454220817}}},
      {0.8, {{0.0, 0.11547022982169347083}, {0.28449063408794410631, 0.40999908486931952672}}},
      {0.9, {{0.0, 0.14676987220918486761}, {0.25315655354826429390, 0.42163105520729693887}}},
      {0.95, {{0.0, 0.17234715337941058857}, {0.22756366859936153684, 0.42713039624460264171}}}}},
    // Five times the cells: narrower peaks, the lower one away from 0.
    {"TwoPeaks925In100000",
     twoPeakCurve(),
     925,
     100000,
     10,
     {0.041883631937526837366, 0.20066458434714694527, 0.15597586522591410390,
      0.28748260302821310720, 0.014895507292163139708, 0.38636807534133541038},
     {{0.95,
       {{0.0067509943580308978253, 0.085211457401816039868},
        {0.31456800250742533712, 0.39346620584626956590}}}}},
    // A curve that barely falls before it rises: the peak lies between the curve's turn and the
    // dose of the yield, with a shallow trough beside it, within one step of a coarse scan.
    {"PeakBesideTheTurn",
     [] {
         UncertaintyInput in;
         in.c = 0.0177;
         in.b = -1.9e-5;
         in.a = 0.08;
         in.covariance = {6e-7L, 0, 0, 6.2e-6L, 0, 4.3e-8L};
         return in;
     }(),
     21,
     1170,
     10,
     {0.055388214958348310089, 0.14127591390811175938, 0.091848611686419574882,
      0.13133944936161977239, 0.0065367952902137039720, 0.33630145648572696678},
     {{0.95, {{0.0, 0.30604607796241486924}}}}},
    // 30 in 10 cells: the prior to 10 Gy cuts the region that reaches 10.5443 Gy under a prior to
    // 100 Gy (below).
    {"CutByThePrior",
     exampleFit(),
     30,
     10,
     10,
     {8.0825792773038691642, 8.1435784986272061137, 0.90518128993542467094, 8.1455452665230633140,
      6.3827027785415288128, 9.7991688443854149635},
     {{0.95, {{6.6046747602991431869, 9.9618824211931530264}}}}},
    {"UnderAPriorTo100Gy",
     exampleFit(),
     30,
     10,
     100,
     {8.0825792773038691642, 8.3301984122537525180, 1.1055458362252363694, 8.2449731503902986673,
      6.4094004817187813183, 10.739045802538749512},
     {{0.95, {{6.2665919997320616495, 10.544305410614635929}}}}},
};

void PrintTo(const RegionCase &c, std::ostream *os)
{
    *os << c.name;
}

void expectClose(double actual, double expected, const char *what)
{
    if (expected == 0)
        EXPECT_EQ(actual, 0) << what;
    else
        EXPECT_NEAR(actual / expected, 1, 1e-10) << what << ": " << actual;
}

class DosePosteriorRegions : public testing::TestWithParam<RegionCase>
{
};

// The mode is the highest peak, and the HPD region at each level the doses of the highest
// density: in pieces where the trough between the peaks falls below its level. The region holds
// the level, and its density is the same at every end within the prior.
TEST_P(DosePosteriorRegions, TheRegionIsTheDosesOfTheHighestDensity)
{
    const RegionCase &c = GetParam();
    const CurveInUse curve = curveOf(c.curve, c.X, c.N);
    for (const auto &[level, pieces] : c.regions) {
        SCOPED_TRACE(level);
        PosteriorSettings settings;
        settings.priorMax = c.priorMax;
        settings.level = level;
        const DosePosterior p = dosePosterior(curve, c.X, c.N, settings);
        const double figures[] = {p.mode, p.mean, p.sd, p.median};
        const char *names[] = {"mode", "mean", "sd", "median"};
        for (int i = 0; i < 4; ++i)
            expectClose(figures[i], c.figures[static_cast<std::size_t>(i)], names[i]);
        ASSERT_EQ(p.hpdPieces.size(), pieces.size());
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            expectClose(p.hpdPieces[k].first, pieces[k].first, "from");
            expectClose(p.hpdPieces[k].second, pieces[k].second, "to");
        }
        EXPECT_EQ(p.hpdLcl, p.hpdPieces.front().first);
        EXPECT_EQ(p.hpdUcl, p.hpdPieces.back().second);
        double mass = 0;
        for (const auto &[from, to] : p.hpdPieces)
            mass += posteriorAbove(p, from) - posteriorAbove(p, to);
        EXPECT_NEAR(mass, level, 1e-10);
        std::vector<double> ends;
        for (const auto &[from, to] : p.hpdPieces)
            for (double D : {from, to})
                if (D > 0 && D < c.priorMax)
                    ends.push_back(posteriorDensity(curve, c.X, c.N, settings, p, D));
        for (double density : ends)
            EXPECT_NEAR(density / ends.front(), 1, 1e-9);
        if (level == 0.95) {
            expectClose(p.eqLcl, c.figures[4], "equal-tailed lower");
            expectClose(p.eqUcl, c.figures[5], "equal-tailed upper");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DosePosteriorRegions, testing::ValuesIn(kRegions),
                         [](const auto &info) { return std::string(info.param.name); });

// Curves drawn at random, a third falling before they rise (but staying above 0 on the prior):
// the mode is the highest likelihood of a scan of 20 001 doses or higher, and the HPD region holds
// its level, to the integrals' tolerance (larger where thousands of aberrations make the
// log-likelihood's terms large).
TEST(DosePosterior, TheModeIsTheHighestPeakOfRandomCurves)
{
    std::mt19937_64 random(20270104);
    std::uniform_real_distribution<double> u(0, 1);
    int checked = 0, inPieces = 0;
    while (checked < 60) {
        UncertaintyInput in;
        in.c = 0.001 + 0.02 * u(random);
        in.b = (u(random) < 0.35 ? -1 : 1) * 0.04 * u(random);
        in.a = 0.01 + 0.08 * u(random);
        const double s = std::pow(10, -10 + 5 * u(random));
        in.covariance = {0.1 * s * u(random), 0, 0, s * u(random), 0, s * u(random)};
        const std::int64_t N = 50 + static_cast<std::int64_t>(20000 * u(random) * u(random));
        const double D = 5 * u(random);
        const double y = in.c + in.b * D + in.a * D * D;
        const std::int64_t X = std::llround(y * static_cast<double>(N) * (0.7 + 0.6 * u(random)));
        PosteriorSettings settings;
        settings.level = 0.5 + 0.499 * u(random);
        if (in.b < 0 && in.c - in.b * in.b / (4 * in.a) < 0.0005)
            continue;
        const CurveInUse curve = curveOf(in, X, N);
        SCOPED_TRACE(std::to_string(X) + " in " + std::to_string(N) + " on " + std::to_string(in.c)
                     + ", " + std::to_string(in.b) + ", " + std::to_string(in.a));
        const DosePosterior p = dosePosterior(curve, X, N, settings);
        double best = -std::numeric_limits<double>::infinity();
        for (int k = 0; k <= 20000; ++k)
            best = std::max(best,
                            posteriorLogLikelihood(curve, X, N, settings.priorMax * k / 20000));
        EXPECT_GE(posteriorLogLikelihood(curve, X, N, p.mode), best - 1e-12 * std::fabs(best));
        double mass = 0;
        for (const auto &[from, to] : p.hpdPieces)
            mass += posteriorAbove(p, from) - posteriorAbove(p, to);
        EXPECT_NEAR(mass, settings.level, 1e-9 * std::max(1.0, static_cast<double>(X) / 100));
        for (std::size_t k = 0; k + 1 < p.hpdPieces.size(); ++k)
            EXPECT_LT(p.hpdPieces[k].second, p.hpdPieces[k + 1].first);
        inPieces += p.hpdPieces.size() > 1;
        ++checked;
    }
    EXPECT_GT(inPieces, 0) << "some of the curves give a region in pieces";
}

// The prior cuts the HPD region off where, under a prior to 100 Gy, the region would reach beyond
// D_max: 30 in 10 cells, whose region ends at 9.9619 Gy under a prior to 10 Gy and at 10.5443 Gy
// under one to 100 Gy. Not where the likelihood beyond D_max is negligible, nor where the mode is
// at D_max (its own note says so).
TEST(DosePosterior, SaysWhereThePriorCutsTheRegionOff)
{
    PosteriorSettings settings;
    DosePosterior p = dosePosterior(curveOf(exampleFit(), 30, 10), 30, 10, settings);
    EXPECT_FALSE(p.modeAtPriorMax);
    ASSERT_TRUE(p.hpdUclUncut.has_value());
    expectClose(*p.hpdUclUncut, 10.544305410614635929, "upper limit under a prior to 100 Gy");
    settings.priorMax = 11;
    p = dosePosterior(curveOf(exampleFit(), 30, 10), 30, 10, settings);
    EXPECT_FALSE(p.hpdUclUncut.has_value()) << *p.hpdUclUncut;
    settings.priorMax = 100;
    p = dosePosterior(curveOf(exampleFit(), 30, 10), 30, 10, settings);
    EXPECT_FALSE(p.hpdUclUncut.has_value());

    settings = {};
    p = dosePosterior(curveOf(kIaeaCurve, 100, 361), 100, 361, settings);
    EXPECT_FALSE(p.hpdUclUncut.has_value());
    settings.priorMax = 1.9;
    p = dosePosterior(curveOf(kIaeaCurve, 100, 361), 100, 361, settings);
    EXPECT_TRUE(p.modeAtPriorMax);
    EXPECT_FALSE(p.hpdUclUncut.has_value());
}

// The log-likelihood as it was written before the covariance's products with G were taken once
// a posterior: the curve's variance by curveVariance at every dose. None where the shape is beyond
// lgamma's side (Stirling's series) or the curve not above 0.
std::optional<double> logLikelihoodByCurveVariance(const CurveInUse &k, std::int64_t X,
                                                   std::int64_t N, double D)
{
    const double mu
        = static_cast<double>(static_cast<Extended>(k.c) + k.b * static_cast<Extended>(D)
                              + k.A * static_cast<Extended>(D) * D);
    const double s2 = static_cast<double>(curveVariance(k.covariance, k.G, D));
    if (!(mu > 0) || !(s2 > 0) || !(mu * mu / s2 <= 1e4))
        return std::nullopt;
    const double r = mu * mu / s2, x = static_cast<double>(X), Nmu = static_cast<double>(N) * mu;
    double value
        = (X == 0 ? 0 : logGamma(x + r) - logGamma(r)) - logGamma(x + 1) - r * std::log1p(Nmu / r);
    if (X > 0)
        value -= x * std::log1p(r / Nmu);
    return value;
}

// The same log-likelihood to the bit on random curves, protracted ones among them, with
// covariances of either sign.
TEST(DosePosterior, TheLikelihoodKeepsTheBitsOfTheCurveVariance)
{
    std::mt19937_64 random(4242);
    std::uniform_real_distribution<double> u(0, 1);
    int compared = 0;
    for (int k = 0; k < 3000; ++k) {
        CurveInUse curve;
        curve.c = 0.02 * u(random);
        curve.b = (u(random) - 0.2) * 0.05;
        curve.G = u(random) < 0.5 ? 1 : u(random);
        curve.A = (0.005 + 0.08 * u(random)) * curve.G;
        auto element = [&](double scale) {
            return static_cast<Extended>((u(random) - 0.3) * scale * std::pow(10, -4 * u(random)));
        };
        curve.covariance = {element(1e-5), element(1e-6), element(1e-6),
                            element(1e-4), element(1e-5), element(1e-4)};
        const std::int64_t N = 1 + static_cast<std::int64_t>(20000 * u(random));
        const std::int64_t X = static_cast<std::int64_t>(3000 * u(random) * u(random));
        const double D = 20 * u(random);
        if (const auto expected = logLikelihoodByCurveVariance(curve, X, N, D)) {
            EXPECT_EQ(posteriorLogLikelihood(curve, X, N, D), *expected)
                << X << " in " << N << " at " << D << " Gy";
            ++compared;
        }
    }
    EXPECT_GT(compared, 1500);
}

// The scan's turns from the slope's sign where a digamma in double settles it, to the bit the
// turns of the slope at every point: random curves, some falling before they rise, with shapes from
// below 1e-6 (a huge variance) to Stirling's side, counts from none to thousands.
TEST(DosePosterior, TheTurnsFromTheSlopesSignAreTheTurnsOfTheSlope)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> u(0, 1);
    int turns = 0, twoPeaks = 0;
    for (int k = 0; k < 1500; ++k) {
        UncertaintyInput in;
        in.c = 0.0002 + 0.02 * u(random);
        in.b = (u(random) < 0.3 ? -0.6 : 1) * 0.05 * u(random);
        in.a = 0.005 + 0.08 * u(random);
        const double s = std::pow(10, -14 + 14 * u(random));
        in.covariance = {0.01 * s * u(random), 0, 0, s * u(random), 0, s * u(random)};
        const std::int64_t N = 1 + static_cast<std::int64_t>(100000 * std::pow(u(random), 3));
        const double D = 6 * u(random);
        const double y = std::max(0.0, in.c + in.b * D + in.a * D * D);
        const std::int64_t X = std::llround(y * static_cast<double>(N) * (0.3 + 1.4 * u(random)));
        in.aberrations = X;
        in.cells = N;
        const CurveInUse curve = evaluateUncertainty(in).curveInUse();
        for (const auto &[from, to] : {std::pair {0.0, 10.0}, std::pair {10.0, 100.0}}) {
            std::vector<double> bySign, bySlope;
            std::string signError, slopeError;
            try {
                bySign = posteriorTurns(curve, X, N, from, to, true);
            } catch (const std::exception &e) {
                signError = e.what();
            }
            try {
                bySlope = posteriorTurns(curve, X, N, from, to, false);
            } catch (const std::exception &e) {
                slopeError = e.what();
            }
            ASSERT_EQ(signError, slopeError) << X << " in " << N;
            ASSERT_EQ(bySign, bySlope) << X << " in " << N << " on [" << from << ", " << to << "]";
            turns += static_cast<int>(bySlope.size());
            twoPeaks += bySlope.size() >= 3;
            // A scan whose middle point lies on a turn, where the slope is too small for its sign
            // to come from the approximation.
            for (const double t : bySlope)
                for (const double h : {1e-4, 1e-8, 1e-12}) {
                    const double a = t - 64 * h * t, b = t + 64 * h * t;
                    ASSERT_EQ(posteriorTurns(curve, X, N, a, b, true),
                              posteriorTurns(curve, X, N, a, b, false))
                        << X << " in " << N << " about " << t;
                }
        }
    }
    EXPECT_GT(turns, 1000);
    EXPECT_GT(twoPeaks, 20);
}

// Whether D_max cuts the region off, settled first from the posterior's own masses (Bounded), and
// always from the posterior under a prior to 100 Gy (Widest), as the note was decided before the
// shortcut: the same figures to the bit, the same notes, the same refusals, on random curves and
// counts, and on priors set just below and above the widest prior's own upper limit, where only
// the widest prior can tell.
TEST(DosePosterior, TheBoundedCutCheckAgreesWithTheWidestPrior)
{
    std::mt19937_64 random(20270104);
    std::uniform_real_distribution<double> u(0, 1);
    auto evaluate = [](const CurveInUse &curve, std::int64_t X, std::int64_t N,
                       PosteriorSettings settings, UncutCheck check) {
        settings.uncutCheck = check;
        try {
            return std::pair {std::optional(dosePosterior(curve, X, N, settings)), std::string()};
        } catch (const Error &e) {
            return std::pair {std::optional<DosePosterior>(), std::string(e.what())};
        }
    };
    auto same = [](const DosePosterior &a, const DosePosterior &b) {
        return a.mode == b.mode && a.mean == b.mean && a.sd == b.sd && a.median == b.median
            && a.hpdPieces == b.hpdPieces && a.eqLcl == b.eqLcl && a.eqUcl == b.eqUcl
            && a.pAbove == b.pAbove && a.modeAtPriorMax == b.modeAtPriorMax
            && a.hpdUclUncut == b.hpdUclUncut && a.logPeak == b.logPeak
            && a.normaliser == b.normaliser;
    };
    int compared = 0, cut = 0, refused = 0;
    for (int k = 0; k < 400; ++k) {
        UncertaintyInput in;
        in.c = 0.0005 + 0.02 * u(random);
        in.b = (u(random) < 0.25 ? -0.5 : 1) * 0.05 * u(random);
        in.a = 0.005 + 0.08 * u(random);
        // A covariance L L' of a random lower triangle, each coefficient its own scale: heavy
        // tails where a's variance is large against a^2.
        const double sc = in.c * std::pow(10, -2 + 2 * u(random)),
                     sb = 0.05 * std::pow(10, -3 + 3 * u(random)),
                     sa = in.a * std::pow(10, -3 + 2.7 * u(random));
        const double l21 = u(random) - 0.5, l31 = u(random) - 0.5, l32 = u(random) - 0.5;
        in.covariance = {sc * sc,
                         sc * sb * l21,
                         sc * sa * l31,
                         sb * sb * (l21 * l21 + 1),
                         sb * sa * (l21 * l31 + l32),
                         sa * sa * (l31 * l31 + l32 * l32 + 1)};
        const std::int64_t N = 1 + static_cast<std::int64_t>(50000 * std::pow(u(random), 3));
        const double D = 8 * u(random);
        const double y = std::max(0.0, in.c + in.b * D + in.a * D * D);
        const std::int64_t X = std::llround(y * static_cast<double>(N) * (0.5 + u(random)));
        PosteriorSettings settings;
        settings.level = u(random) < 0.5 ? 0.95 : 0.5 + 0.499 * u(random);
        settings.priorMax = std::array {1.0, 2.5, 5.0, 10.0, 30.0}[k % 5];
        settings.thresholds = {0.5, 2, 7};
        in.aberrations = X;
        in.cells = N;
        const CurveInUse curve = evaluateUncertainty(in).curveInUse();
        std::vector<double> priors {settings.priorMax};
        // Priors about the widest prior's upper limit, where the margins cannot decide.
        PosteriorSettings widest = settings;
        widest.priorMax = 100;
        if (const auto w = evaluate(curve, X, N, widest, UncutCheck::Widest).first;
            w && w->hpdUcl > 1.01 && w->hpdUcl < 99)
            for (double f : {0.98, 0.999, 1.001})
                priors.push_back(std::clamp(w->hpdUcl * f, 1.0, 100.0));
        for (double priorMax : priors) {
            settings.priorMax = priorMax;
            SCOPED_TRACE(std::to_string(X) + " in " + std::to_string(N) + ", prior to "
                         + std::to_string(priorMax) + " Gy, level "
                         + std::to_string(settings.level));
            const auto bounded = evaluate(curve, X, N, settings, UncutCheck::Bounded);
            const auto full = evaluate(curve, X, N, settings, UncutCheck::Widest);
            ASSERT_EQ(bounded.second, full.second);
            ASSERT_EQ(bounded.first.has_value(), full.first.has_value());
            ++compared;
            if (!full.first) {
                ++refused;
                continue;
            }
            EXPECT_TRUE(same(*bounded.first, *full.first))
                << (bounded.first->hpdUclUncut ? "a note" : "no note") << " against "
                << (full.first->hpdUclUncut ? "a note" : "no note");
            cut += full.first->hpdUclUncut.has_value();
        }
    }
    // Both answers occur often, and the refusals are compared too.
    EXPECT_GT(cut, 50);
    EXPECT_GT(compared - refused - cut, 300);
    EXPECT_GT(refused, 0);
}

TEST(DosePosterior, RefusesWhatGivesNoPosterior)
{
    // The curve comes from valid counts, so the bad counts in the table reach dosePosterior alone
    // and the refusal is its own.
    const CurveInUse iaea = curveOf(kIaeaCurve, 100, 361);
    CurveInUse notCovariance = iaea;
    // The numbers of the covariance stay as they were; the flag by itself must be enough for a
    // refusal.
    notCovariance.covarianceUsable = false;
    // A row breaks one rule and keeps the other values valid, so the message can only be about
    // that rule. The last row has every setting in range: 5000 in 500 is 10 per cell, while the
    // curve gives about 0.085 at the 1 Gy maximum, some 43 in 500.
    struct Case
    {
        const char *what;
        CurveInUse curve;
        std::int64_t X, N;
        double priorMax, level;
        const char *says;
    } cases[] = {
        {"no cells", iaea, 1, 0, 10, 0.95, "cells scored must be greater than 0"},
        {"a negative count", iaea, -1, 10, 10, 0.95, "must not be negative"},
        {"no covariance", notCovariance, 100, 361, 10, 0.95, "no covariance"},
        {"a prior below 1 Gy", iaea, 100, 361, 0.5, 0.95, "between 1 and 100 Gy"},
        {"a prior beyond 100 Gy", iaea, 100, 361, 101, 0.95, "between 1 and 100 Gy"},
        {"a level below 50 %", iaea, 100, 361, 10, 0.4, "between 50 % and 99.9 %"},
        {"a level of 100 %", iaea, 100, 361, 10, 1, "between 50 % and 99.9 %"},
        {"a count far beyond the curve at D_max", iaea, 5000, 500, 1, 0.95,
         "Please, raise the maximum dose"},
    };
    for (const Case &c : cases) {
        PosteriorSettings settings;
        settings.priorMax = c.priorMax;
        settings.level = c.level;
        // Caught by hand rather than with EXPECT_THROW, because the text of the message is checked
        // as well as the type.
        try {
            dosePosterior(c.curve, c.X, c.N, settings);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(DosePosterior, ReadsAndNamesThresholds)
{
    const std::pair<const char *, std::vector<double>> lists[]
        = {{"1; 2", {1, 2}}, {"1;2", {1, 2}}, {" 0.5 ", {0.5}}, {"1.5;0.25; 3", {1.5, 0.25, 3}}};
    for (const auto &[text, expected] : lists)
        EXPECT_EQ(parseThresholds(text), expected) << text;
    for (const char *bad : {"", " ", "1;;2", "1;", "a", "1,5", "-1", "0"})
        EXPECT_THROW(parseThresholds(bad), Error) << bad;
    // A threshold given twice would be two columns of one name: refused, naming it.
    const std::pair<const char *, const char *> repeated[]
        = {{"1;1;0.5", "The threshold 1 is given more than once."},
           {"0.5; 2; 0.50", "The threshold 0.50 is given more than once."},
           {"1;1.0", "The threshold 1.0 is given more than once."}};
    for (const auto &[text, message] : repeated) {
        try {
            parseThresholds(text);
            ADD_FAILURE() << text << ": not refused";
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // A dose not above 0, first or after a good one, is named in the refusal.
    const std::pair<const char *, const char *> notAbove0[] = {
        {"0", "The threshold 0 must be a dose above 0 Gy."},
        {"1;-2", "The threshold -2 must be a dose above 0 Gy."},
        {"1; 0", "The threshold 0 must be a dose above 0 Gy."},
        {"-0.5;1", "The threshold -0.5 must be a dose above 0 Gy."},
    };
    for (const auto &[text, says] : notAbove0) {
        try {
            parseThresholds(text);
            ADD_FAILURE() << text << " was taken";
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), says) << text;
        }
    }
    const std::pair<double, const char *> keys[]
        = {{1, "1"}, {1.5, "1.5"}, {0.25, "0.25"}, {2.75, "2.75"}, {0.1, "0.1"}, {10, "10"}};
    for (const auto &[value, key] : keys)
        EXPECT_EQ(thresholdKey(value), key);
}

} // namespace
} // namespace orbela
