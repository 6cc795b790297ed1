// The dose's posterior with the curve's uncertainty: every figure against an evaluation written
// apart, the published figures, the edge counts, the refusals and the threshold lists.
#include "assessment/curve_uncertainty.h"
#include "assessment/dose_posterior.h"
#include "common/errors.h"

#include "iaea_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace orbela {
namespace {

// The radir package's published example curve (c and its covariances 0).
const UncertaintyInput kRadirCurve = [] {
    UncertaintyInput in;
    in.b = 3.126e-3;
    in.a = 2.537e-2;
    in.covariance = {0, 0, 0, 7.205e-6L, -3.438e-6L, 2.718e-6L};
    return in;
}();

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
    in.aberrations = X;
    in.cells = N;
    return evaluateUncertainty(in).curveInUse();
}

struct ReferenceCase
{
    const char *name;
    UncertaintyInput curve;
    std::int64_t X, N;
    double priorMax;
    std::vector<double> thresholds;
    // mode, mean, sd, median, HPD lower and upper, equal-tailed lower and upper, P(D > t)...
    std::vector<double> expected;
};

UncertaintyInput exactCurve()
{
    UncertaintyInput in = kIaeaCurve;
    in.covariance = {};
    return in;
}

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

TEST_P(DosePosteriorReference, EveryFigureAgreesWithTheFortyDigitEvaluation)
{
    const ReferenceCase &c = GetParam();
    PosteriorSettings settings;
    settings.priorMax = c.priorMax;
    settings.thresholds = c.thresholds;
    const DosePosterior p = dosePosterior(curveOf(c.curve, c.X, c.N), c.X, c.N, settings);
    std::vector<double> actual {p.mode,   p.mean,   p.sd,    p.median,
                                p.hpdLcl, p.hpdUcl, p.eqLcl, p.eqUcl};
    actual.insert(actual.end(), p.pAbove.begin(), p.pAbove.end());
    const char *names[] = {"mode",      "mean",     "sd",       "median",    "HPD lower",
                           "HPD upper", "EQ lower", "EQ upper", "P(D > t1)", "P(D > t2)"};
    ASSERT_EQ(actual.size(), c.expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (c.expected[i] == 0)
            EXPECT_EQ(actual[i], 0) << names[i];
        else
            EXPECT_NEAR(actual[i] / c.expected[i], 1, 1e-9) << names[i] << ": " << actual[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DosePosteriorReference, testing::ValuesIn(kReference),
                         [](const testing::TestParamInfo<ReferenceCase> &info) {
                             std::string name;
                             for (const char *s = info.param.name; *s; ++s)
                                 name += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
                             return name;
                         });

// The figures as published, to their four decimals.
TEST(DosePosterior, GivesThePublishedFigures)
{
    const DosePosterior iaea = dosePosterior(curveOf(kIaeaCurve, 100, 361), 100, 361, {});
    EXPECT_NEAR(iaea.mode, 1.9311, 0.5e-4);
    EXPECT_NEAR(iaea.mean, 1.9361, 0.5e-4);
    EXPECT_NEAR(iaea.sd, 0.1119, 0.5e-4);
    EXPECT_NEAR(iaea.hpdLcl, 1.7183, 0.5e-4);
    EXPECT_NEAR(iaea.hpdUcl, 2.1568, 0.5e-4);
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
        EXPECT_LE(p.hpdLcl, p.mode);
        EXPECT_LE(p.mode, p.hpdUcl);
        EXPECT_LT(p.eqLcl, p.median);
        EXPECT_LT(p.median, p.eqUcl);
        EXPECT_LE(p.hpdUcl, settings.priorMax);
        // The shortest interval is no longer than the equal-tailed one.
        EXPECT_LE(p.hpdUcl - p.hpdLcl, p.eqUcl - p.eqLcl + 1e-12);
        for (std::size_t i = 0; i + 1 < p.pAbove.size(); ++i)
            EXPECT_GE(p.pAbove[i], p.pAbove[i + 1]);
        if (c.X == 0) {
            EXPECT_EQ(p.mode, 0);
            EXPECT_EQ(p.hpdLcl, 0);
        }
        // The density integrates to one: Simpson's rule over where the mass lies.
        const CurveInUse curve = curveOf(kIaeaCurve, c.X, c.N);
        const double top = std::min(settings.priorMax, p.mean + 40 * p.sd);
        constexpr int steps = 20000;
        double sum = 0;
        for (int i = 0; i <= steps; ++i)
            sum += (i == 0 || i == steps ? 1
                        : i % 2          ? 4
                                         : 2)
                * posteriorDensity(curve, c.X, c.N, settings, p, top * i / steps);
        EXPECT_NEAR(sum * top / steps / 3, 1, 1e-8);
    }
    // Thousands of aberrations pin the dose: the spread is the curve's, not the count's.
    const DosePosterior many = dosePosterior(curveOf(kIaeaCurve, 5000, 100000), 5000, 100000, {});
    EXPECT_LT(many.sd, 0.03);
}

// Where the likelihood beyond 10 Gy is negligible, a prior to 100 Gy gives the same posterior as
// one to 10 Gy: however narrow its peak, it is found on the wider interval too.
TEST(DosePosterior, AWiderPriorFindsTheSameNarrowPeak)
{
    const std::pair<std::int64_t, std::int64_t> counts[]
        = {{30, 1000}, {100, 5000}, {1000, 100000}, {100, 361}, {5000, 100000}};
    for (const auto &[X, N] : counts) {
        SCOPED_TRACE(std::to_string(X) + " in " + std::to_string(N));
        const CurveInUse curve = curveOf(kIaeaCurve, X, N);
        PosteriorSettings narrow, wide;
        wide.priorMax = 100;
        const DosePosterior a = dosePosterior(curve, X, N, narrow);
        const DosePosterior b = dosePosterior(curve, X, N, wide);
        const std::pair<double, double> figures[]
            = {{a.mode, b.mode},     {a.mean, b.mean},     {a.sd, b.sd},
               {a.median, b.median}, {a.hpdLcl, b.hpdLcl}, {a.hpdUcl, b.hpdUcl}};
        for (const auto &[x, y] : figures)
            EXPECT_NEAR(y / x, 1, 1e-9);
        EXPECT_NEAR(b.pAbove.at(0), a.pAbove.at(0), 1e-12);
    }
}

TEST(DosePosterior, RefusesWhatGivesNoPosterior)
{
    const CurveInUse iaea = curveOf(kIaeaCurve, 100, 361);
    CurveInUse notCovariance = iaea;
    notCovariance.covarianceUsable = false;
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
