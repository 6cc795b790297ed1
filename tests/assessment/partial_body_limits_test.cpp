// Dolphin's method by maximum likelihood against an independent 60-digit evaluation: the yield of
// the irradiated cells, the covariance of (λ, f), the partial-body dose and the fraction of the
// body with their limits, and the distributions that give no partial-body estimate.
#include "assessment/partial_body_limits.h"

#include "assessment/curve_uncertainty.h"
#include "common/number_format.h"
#include "tools/g_function.h"

#include "iaea_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbela {
namespace {

UncertaintyInput iaea(std::vector<std::int64_t> counts)
{
    UncertaintyInput in;
    in.c = kIaeaC;
    in.b = kIaeaB;
    in.a = kIaeaA;
    in.covariance = kIaeaCovariance;
    in.distribution = std::move(counts);
    return in;
}

PartialBodyOutcome partialBody(const UncertaintyInput &in, double d0)
{
    // The curve as the whole-body evaluation uses it: its a G and its scaled covariance.
    const UncertaintyResult whole = evaluateUncertainty(in);
    return evaluatePartialBody(
        in.distribution,
        {in.c, in.b, whole.curveA, whole.g, whole.covariance, whole.covarianceUsable}, d0);
}

void expectRelative(double expected, std::optional<double> actual, const char *what)
{
    ASSERT_TRUE(actual.has_value()) << what;
    EXPECT_NEAR(*actual / expected, 1, 1e-10) << what << ": " << formatGeneral(*actual);
}

// The expected values come from mpmath at 60 digits, written apart from the program: λ and f by
// findroot on the two score equations of the log-likelihood C0 log(1 - f + f e^-λ) +
// Σ_{k>0} C_k (log f - λ + k log λ - log k!), their covariance as the inverse of its numerical
// Hessian (mp.diff), the dose's gradient over (c, b, a, λ) and F's over (D, f) by mp.diff of
// D = (sqrt(b^2 + 4aG(λ - c)) - b)/(2aG) and F = f e^(D/D0)/(1 - f + f e^(D/D0)), the variances
// as the quadratic forms over (c, b, a, λ, f) with the block-diagonal covariance (V k, cov(λ, f)),
// and z = 1.959963984540054.
struct Expected
{
    const char *name;
    UncertaintyInput input;
    double d0;
    double lambda, lambdaSd, lambdaLcl, lambdaUcl, f, fSd, covLambdaF;
    double dose, doseSd, doseLcl, doseUcl;
    double fraction, fractionSd, fractionLcl, fractionUcl;
};

void PrintTo(const Expected &e, std::ostream *os)
{
    *os << e.name;
}

UncertaintyInput protractedQuasi(UncertaintyInput in, double t, double t0, double phi)
{
    in.G = static_cast<double>(gFunction(static_cast<Extended>(t) / t0));
    in.dispersion = phi;
    in.mode = OverdispersionMode::QuasiPoisson;
    return in;
}

class PartialBodyLimitsTest : public testing::TestWithParam<Expected>
{
};

TEST_P(PartialBodyLimitsTest, AgreesWithTheIndependentEvaluation)
{
    const Expected &e = GetParam();
    const PartialBodyOutcome out = partialBody(e.input, e.d0);
    ASSERT_TRUE(out.limits.has_value()) << out.refusal;
    const PartialBodyLimits &p = *out.limits;
    EXPECT_TRUE(p.messages.empty());
    expectRelative(e.lambda, p.lambda, "lambda");
    expectRelative(e.lambdaSd, p.lambdaSd, "lambda sd");
    expectRelative(e.lambdaLcl, p.lambdaLcl, "lambda lcl");
    expectRelative(e.lambdaUcl, p.lambdaUcl, "lambda ucl");
    expectRelative(e.f, p.f, "f");
    expectRelative(e.fSd, p.fSd, "f sd");
    expectRelative(e.covLambdaF, p.covLambdaF, "cov(lambda, f)");
    expectRelative(e.dose, p.dose, "dose");
    expectRelative(e.doseSd, p.doseSd, "dose sd");
    expectRelative(e.doseLcl, p.doseLcl, "dose lcl");
    expectRelative(e.doseUcl, p.doseUcl, "dose ucl");
    expectRelative(e.fraction, p.fraction, "fraction");
    expectRelative(e.fractionSd, p.fractionSd, "fraction sd");
    expectRelative(e.fractionLcl, p.fractionLcl, "fraction lcl");
    expectRelative(e.fractionUcl, p.fractionUcl, "fraction ucl");
}

INSTANTIATE_TEST_SUITE_P(
    Distributions, PartialBodyLimitsTest,
    testing::Values(
        Expected {"Iaea302", iaea({302, 28, 22, 8, 1}), 2.7, 1.1676117735078079,
                  0.16982720548527722, 0.83475656716158148, 1.5004669798540344, 0.23724350553360971,
                  0.033602640364823517, -0.0030900893116553402, 4.1379343261992111,
                  0.32896639701070299, 3.4931720359343284, 4.7826966164640938, 0.59018168287282627,
                  0.039013605769129633, 0.51371642065828811, 0.66664694508736442},
        Expected {"Iaea160", iaea({160, 55, 19, 17, 9, 4}), 2.7, 1.4894138552805759,
                  0.13994679269711437, 1.2151231818423387, 1.7637045287188131, 0.50864019754472163,
                  0.044013859714713491, -0.0029005050565932858, 4.694884161545813,
                  0.25724138170817472, 4.1907003180644699, 5.199068005027156, 0.85488125235827045,
                  0.020028979858781856, 0.81562517318797987, 0.89413733152856102},
        // Protracted (t = t0 = 2 h: the a G rounded to 15 digits as the G-function gives it),
        // the covariance scaled by 1.5, D0 = 3.5 Gy.
        Expected {"ProtractedQuasiPoisson", protractedQuasi(iaea({302, 28, 22, 8, 1}), 2, 2, 1.5),
                  3.5, 1.1676117735078079, 0.16982720548527722, 0.83475656716158148,
                  1.5004669798540344, 0.23724350553360971, 0.033602640364823517,
                  -0.0030900893116553402, 4.7931865220959149, 0.39000994570765899,
                  4.0287810748964815, 5.5575919692953484, 0.55023743837703031, 0.039859818080967704,
                  0.47211363050801516, 0.62836124624604546},
        // Two cells with ten aberrations among 45: a large λ, a small f, a wide fraction.
        Expected {"TwoCellsOfTen", iaea({40, 3, 0, 0, 0, 0, 0, 0, 0, 0, 2}), 2.7,
                  4.5514618680691748, 0.97295173475431975, 2.6445115092549405, 6.458412226883409,
                  0.11229603277505544, 0.047362499080865226, -0.0011336504280588981,
                  8.3310929252426357, 0.9373681133860597, 6.493885182749701, 10.16830066773557,
                  0.73460042458008888, 0.11341461035212664, 0.5123118729692771,
                  0.95688897619090066}),
    [](const testing::TestParamInfo<Expected> &info) { return std::string(info.param.name); });

// The published check values, three decimals.
TEST(PartialBodyLimits, GivesThePublishedValues)
{
    struct Case
    {
        std::vector<std::int64_t> counts;
        const char *lambda[3];
        const char *dose[3];
    };
    const Case cases[] = {
        {{302, 28, 22, 8, 1}, {"0.835", "1.168", "1.500"}, {"3.493", "4.138", "4.783"}},
        {{160, 55, 19, 17, 9, 4}, {"1.215", "1.489", "1.764"}, {"4.191", "4.695", "5.199"}},
    };
    for (const Case &c : cases) {
        const PartialBodyOutcome out = partialBody(iaea(c.counts), kDefaultMeanLethalDose);
        ASSERT_TRUE(out.limits.has_value());
        const PartialBodyLimits &p = *out.limits;
        EXPECT_EQ(formatNumber(p.lambdaLcl, 3), c.lambda[0]);
        EXPECT_EQ(formatNumber(p.lambda, 3), c.lambda[1]);
        EXPECT_EQ(formatNumber(p.lambdaUcl, 3), c.lambda[2]);
        EXPECT_EQ(formatNumber(*p.doseLcl, 3), c.dose[0]);
        EXPECT_EQ(formatNumber(*p.dose, 3), c.dose[1]);
        EXPECT_EQ(formatNumber(*p.doseUcl, 3), c.dose[2]);
    }
}

// λ / (1 - e^-λ) = X / M to the last digit of a double, near r = 1 (λ ≈ 2 (r - 1)) and far from it.
TEST(PartialBodyLimits, SolvesTheYieldExactly)
{
    struct Case
    {
        std::int64_t X, M;
        double lambda; // mpmath findroot at 60 digits
    };
    const Case cases[] = {
        {2, 1, 1.5936242600400400923},
        {3, 2, 0.87421746579871707906},
        {100, 59, 1.1676117735078079389},
        {101, 100, 0.019933774543987673634},
        {1000001, 1000000, 1.9999993333337777775e-6},
        {40, 3, 13.333311738243092945},
        {1000000, 1, 1000000.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(static_cast<double>(dolphinLambda(c.X, c.M)) / c.lambda, 1, 1e-15)
            << c.X << " in " << c.M;
}

// A yield so large that e^λ overflows: e^-λ is 0 to every digit, so λ = X / M, var λ = λ / (N f)
// and var f = f (1 - f) / N exactly.
TEST(PartialBodyLimits, ALargeYieldNeitherOverflowsNorLosesDigits)
{
    std::vector<std::int64_t> counts(12001, 0);
    counts[0] = 5;
    counts[12000] = 1;
    std::string refusal;
    const std::optional<DolphinFit> fit = fitDolphin(counts, refusal);
    ASSERT_TRUE(fit.has_value()) << refusal;
    const double N = 6, lambda = 12000, f = 1.0 / 6;
    EXPECT_NEAR(static_cast<double>(fit->lambda) / lambda, 1, 1e-15);
    EXPECT_NEAR(static_cast<double>(fit->f) / f, 1, 1e-15);
    EXPECT_NEAR(static_cast<double>(fit->varLambda) / (lambda / (N * f)), 1, 1e-12);
    EXPECT_NEAR(static_cast<double>(fit->varF) / (f * (1 - f) / N), 1, 1e-12);
    EXPECT_NEAR(static_cast<double>(fit->covLambdaF), 0, 1e-300);
}

TEST(PartialBodyLimits, RefusesADistributionThatCannotBePartialBody)
{
    struct Case
    {
        const char *name;
        std::vector<std::int64_t> counts;
        std::string refusal;
    };
    const Case cases[] = {
        {"no aberration", {100}, kPbNeedsTwoMessage},
        {"single aberrations only", {90, 10}, kPbNeedsTwoMessage},
        // λ = 0.46421..., f = 50 / (100 λ) = 1.07709...
        {"Poisson-like",
         {60, 30, 10},
         std::string(kPbNotPartialStart) + "1.0771" + kPbNotPartialEnd},
        // One cell of ten: λ = 9.99954579..., f = 10/λ just above 1, in all its digits.
        {"just above 1",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         std::string(kPbNotPartialStart) + "1.00004542261847" + kPbNotPartialEnd},
    };
    for (const Case &c : cases) {
        const PartialBodyOutcome out = partialBody(iaea(c.counts), kDefaultMeanLethalDose);
        EXPECT_FALSE(out.limits.has_value()) << c.name;
        EXPECT_EQ(out.refusal, c.refusal) << c.name;
    }
}

// λ and f stand without a curve's dose: a background above λ gives none, a covariance that is
// not positive semi-definite gives the dose and fraction without limits.
TEST(PartialBodyLimits, KeepsTheYieldWhereTheDoseOrItsLimitsAreMissing)
{
    UncertaintyInput high = iaea({302, 28, 22, 8, 1});
    high.c = 2;
    PartialBodyOutcome out = partialBody(high, kDefaultMeanLethalDose);
    ASSERT_TRUE(out.limits.has_value());
    expectRelative(1.1676117735078079, out.limits->lambda, "lambda");
    EXPECT_FALSE(out.limits->dose.has_value());
    EXPECT_FALSE(out.limits->fraction.has_value());
    EXPECT_EQ(out.limits->messages, std::vector<std::string> {kPbNoDoseMessage});

    UncertaintyInput negative = iaea({302, 28, 22, 8, 1});
    negative.covariance.varA = -1e-4L;
    out = partialBody(negative, kDefaultMeanLethalDose);
    ASSERT_TRUE(out.limits.has_value());
    expectRelative(4.1379343261992111, out.limits->dose, "dose");
    expectRelative(0.59018168287282627, out.limits->fraction, "fraction");
    EXPECT_FALSE(out.limits->doseLcl.has_value());
    EXPECT_FALSE(out.limits->fractionSd.has_value());
    EXPECT_EQ(out.limits->messages, std::vector<std::string> {kPbNoDoseLimitsMessage});
}

TEST(PartialBodyLimits, TheVerdictFollowsTheSignOfU)
{
    struct Case
    {
        std::optional<double> u;
        const char *start;
    };
    const Case cases[] = {
        {3.5, "The u-test finds the distribution over-dispersed (u = 3.5000, above 1.96)"},
        {1.96, "The u-test finds the distribution Poisson-like (u = 1.9600, within 1.96 of 0)"},
        {-1.96, "The u-test finds the distribution Poisson-like (u = -1.9600"},
        {-2.5, "The u-test finds the distribution under-dispersed (u = -2.5000, below -1.96)"},
        {std::nullopt, "The u-test needs more than one cell"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(partialBodyVerdict(c.u).rfind(c.start, 0), 0u) << partialBodyVerdict(c.u);
    }
}

} // namespace
} // namespace orbela
