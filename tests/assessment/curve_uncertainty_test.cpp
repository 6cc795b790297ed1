// The dose with the curve's uncertainty: Merkle's limits, the delta method and the overdispersion
// against an independent 40-digit evaluation, the roots of the band, and the window's command on
// plain fields.
#include "assessment/count_beyond_grid.h"
#include "assessment/curve_uncertainty_command.h"
#include "assessment/heterogeneous_command.h"
#include "assessment/partial_body_limits.h"
#include "assessment/posterior_command.h"

#include "calibration/fit_command.h"
#include "calibration/main_fields.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "common/plain_fields.h"
#include "dose/count_command.h"
#include "reports/report_text.h"
#include "support/expect_relative.h"
#include "support/report_rows.h"

#include "iaea_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbela {
namespace {

UncertaintyInput iaea(std::int64_t X, std::int64_t N)
{
    UncertaintyInput in;
    in.c = kIaeaC;
    in.b = kIaeaB;
    in.a = kIaeaA;
    in.covariance = kIaeaCovariance;
    in.aberrations = X;
    in.cells = N;
    return in;
}

std::string notACovariance(const std::string &eigenvalue)
{
    return "The covariance of the coefficients is not a covariance: its smallest eigenvalue, "
        + eigenvalue
        + ", is below 0, so neither Merkle's limits nor the delta method can be computed. "
          "Please, check the covariance.";
}

// A limit that may not exist.
void expectLimit(std::optional<double> expected, std::optional<double> actual, const char *what)
{
    if (expected)
        expectRelative(*expected, actual, what);
    else
        EXPECT_FALSE(actual.has_value()) << what << ": " << *actual;
}

// The expected values of every case were computed with mpmath at 40 digits from the double
// inputs: the gamma quantiles by findroot on gammainc(s, 0, x, regularized=True), the chi-square
// quantile by findroot on gammainc(k/2, 0, x/2), the band's first crossing by a scan of
// Y(D) -/+ R sqrt(s2(D)) - y in steps of 0.001 Gy from 0 with findroot in the first bracket that
// changes sign, and the delta method from the gradient of D = (sqrt(b^2 + 4aG(y - c)) - b)/(2aG)
// (or (y - c)/b for a line) with z = sqrt(2) erfinv(0.95).
struct Expected
{
    const char *name;
    UncertaintyInput input;
    double dose;
    // An upper limit of none: the confidence set reaches 100 Gy.
    double r83, yl83, yu83, dl83;
    std::optional<double> du83;
    double r95, yl95, yu95, dl95;
    std::optional<double> du95;
    std::optional<double> deltaLcl, deltaUcl;
};

void PrintTo(const Expected &e, std::ostream *os)
{
    *os << e.name;
}

UncertaintyInput withCounts(UncertaintyInput in, std::vector<std::int64_t> counts)
{
    in.distribution = std::move(counts);
    return in;
}

UncertaintyInput quasi(UncertaintyInput in, double phi)
{
    in.dispersion = phi;
    return in;
}

UncertaintyInput turningDown()
{
    // The lower band Y - R s turns down (R sd(a) > a), so the band is below y_U at 0 and at 100
    // Gy alike: only the roots of the quartic find its crossing.
    UncertaintyInput in;
    in.c = 0.001;
    in.b = 0.05;
    in.a = 0.01;
    in.covariance = {1e-8L, 0, 0, 1e-6L, 0, 1e-4L};
    in.aberrations = 20;
    in.cells = 1000;
    return in;
}

UncertaintyInput linear()
{
    UncertaintyInput in;
    in.c = 0.001;
    in.b = 0.05;
    in.a = 0;
    in.covariance = {1e-7L, -1e-7L, 0, 4e-6L, 0, 0};
    in.aberrations = 50;
    in.cells = 1000;
    return in;
}

UncertaintyInput protracted()
{
    UncertaintyInput in = iaea(100, 500);
    in.G = 0.73575888234288464319; // 2/x^2 (x - 1 + e^-x) at x = t/t0 = 1
    return in;
}

const Expected kCases[] = {
    {"PublishedSample", withCounts(iaea(0, 0), {302, 28, 22, 8, 1}), 1.9312607309084156192,
     2.2415762563041459345, 0.23986615223277468306, 0.31874041855223640458, 1.7117271647593932784,
     2.1867307436298730297, 2.7954834829151074695, 0.2253850173155765663, 0.33691632629480994447,
     1.6382882378973368247, 2.2834750916076150818, 1.6480072804027630623, 2.2145141814140681761},
    // Its set has a second piece that reaches 100 Gy (see kMerkleSets): no upper limit.
    {"TurningBand", turningDown(), 0.35482048472403951581, 2.2415762563041459345,
     0.014200714097230552506, 0.027539541697197296305, 0.22782782421525208845, std::nullopt,
     2.7954834829151074695, 0.012216519585403944103, 0.030888377902674598856,
     0.19282007398908931663, std::nullopt, 0.19483581299199339017, 0.51480515645608564145},
    {"OverdispersedCalibration", quasi(iaea(100, 500), 2.5), 1.6165089739442657065,
     2.2415762563041459345, 0.17318336191206332117, 0.23013058219471468411, 1.3975754122363995047,
     1.8835495798336202999, 2.7954834829151074695, 0.16272798250184628087, 0.2432535875848527799,
     1.3286597523662519081, 1.9839879548191053032, 1.4163545878045103611, 1.8166633600840210518},
    {"LinearCurve", linear(), 0.98000000000000000069, 1.8825285346745080814, 0.04061874828000745864,
     0.061066314885426323616, 0.73745338614355663792, 1.2978950360372326747, 2.4477468306808165464,
     0.037110963737461863025, 0.065918766664336817053, 0.65835161535605901057,
     1.4375169076000883894, 0.69262462931315899454, 1.2673753706868410068},
    // A yield below c: below the curve at every dose, so 0 Gy (the curve's root, -0.08006 Gy,
    // is no dose).
    {"NoAberration", iaea(0, 500), 0, 2.2415762563041459345, 0, 0.0049302080449836411944, 0,
     0.16721331011513380139, 2.7954834829151074695, 0, 0.0073777589082278726057, 0,
     0.24384937331850366559, std::nullopt, std::nullopt},
    {"Protracted", protracted(), 1.8555659728315506685, 2.2415762563041459345,
     0.17318336191206332117, 0.23013058219471468411, 1.6366816757919503194, 2.1006266527357681677,
     2.7954834829151074695, 0.16272798250184628087, 0.2432535875848527799, 1.5617847680837295853,
     2.192174735860238111, 1.6399735861426043868, 2.0711583595204969501},
};

class UncertaintyValues : public testing::TestWithParam<Expected>
{
};

TEST_P(UncertaintyValues, AgreeWithTheHighPrecisionEvaluation)
{
    const Expected &e = GetParam();
    const UncertaintyResult r = evaluateUncertainty(e.input);
    expectRelative(e.dose, r.dose, "dose");
    const MerkleLimits *m[] = {&r.merkle83, &r.merkle95};
    const double values[2][4] = {{e.r83, e.yl83, e.yu83, e.dl83}, {e.r95, e.yl95, e.yu95, e.dl95}};
    const std::optional<double> upper[2] = {e.du83, e.du95};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "83 %" : "95 %");
        EXPECT_FALSE(m[i]->refused);
        expectRelative(values[i][0], m[i]->bandFactor, "band factor");
        expectRelative(values[i][1], m[i]->yieldLcl, "yield LCL");
        expectRelative(values[i][2], m[i]->yieldUcl, "yield UCL");
        expectRelative(values[i][3], m[i]->doseLcl, "dose LCL");
        expectLimit(upper[i], m[i]->doseUcl, "dose UCL");
    }
    if (e.deltaLcl) {
        ASSERT_TRUE(r.delta.has_value());
        expectRelative(*e.deltaLcl, r.delta->doseLcl, "delta LCL");
        expectRelative(*e.deltaUcl, r.delta->doseUcl, "delta UCL");
    } else {
        EXPECT_FALSE(r.delta.has_value());
    }
}

// A batch evaluates Merkle's 83 % limits alone, on a covariance checked once for the curve: the
// check of another observation on it (one aberration in one cell) gives the same limits.
TEST_P(UncertaintyValues, Merkle83AloneOnACovarianceCheckedBefore)
{
    const Expected &e = GetParam();
    UncertaintyInput other = e.input;
    other.aberrations = 1;
    other.cells = 1;
    other.distribution.clear();
    const UncertaintyResult r
        = evaluateUncertainty(e.input, checkCovariance(other), MerkleLevels::Only83);
    expectRelative(e.dose, r.dose, "dose");
    EXPECT_FALSE(r.merkle83.refused);
    expectRelative(e.r83, r.merkle83.bandFactor, "band factor");
    expectRelative(e.yl83, r.merkle83.yieldLcl, "yield LCL");
    expectRelative(e.yu83, r.merkle83.yieldUcl, "yield UCL");
    expectRelative(e.dl83, r.merkle83.doseLcl, "dose LCL");
    expectLimit(e.du83, r.merkle83.doseUcl, "dose UCL");
    // The other level is not evaluated.
    EXPECT_EQ(r.merkle95.level, 0);
    EXPECT_EQ(r.merkle95.bandFactor, 0);
    EXPECT_FALSE(r.merkle95.doseLcl.has_value() || r.merkle95.doseUcl.has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, UncertaintyValues, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A straight line (a = 0) whose covariance still has its a-terms: the dose's derivative in a,
// -G (y - c)^2 / b^3, weighs Var(a), Cov(c,a) and Cov(b,a), acute and protracted alike.
// curve_uncertainty_reference.py: 40 digits, the gradient by numerical differentiation.
TEST(Uncertainty, DeltaMethodOnALineTakesTheATerms)
{
    const struct
    {
        const char *name;
        double G;
        double lcl, ucl;
    } cases[] = {
        {"acute", 1, 0.6978055203760856885690239, 1.262194479623914312818755},
        {"protracted", 0.73575888234288464319, 0.6969135811407603989882448,
         1.263086418859239602399534},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UncertaintyInput in = linear();
        in.G = c.G;
        in.covariance = {1e-7L, -1e-7L, -1e-8L, 4e-6L, -1.5e-6L, 1e-6L};
        const UncertaintyResult r = evaluateUncertainty(in);
        expectRelative(0.9800000000000000006938894, r.dose, "dose");
        ASSERT_TRUE(r.delta.has_value());
        expectRelative(c.lcl, r.delta->doseLcl, "delta LCL");
        expectRelative(c.ucl, r.delta->doseUcl, "delta UCL");
    }
}

TEST(Uncertainty, PublishedThreeDecimalsAndTheSampleStatistics)
{
    const UncertaintyResult r = evaluateUncertainty(kCases[0].input);
    // The published three decimals come from a root finder that stops near 1e-4: the delta UCL
    // is 2.21451... (40 digits above), published as 2.214. Within 0.0006 of each.
    EXPECT_NEAR(*r.merkle83.doseLcl, 1.712, 6e-4);
    EXPECT_NEAR(*r.dose, 1.931, 6e-4);
    EXPECT_NEAR(*r.merkle83.doseUcl, 2.187, 6e-4);
    EXPECT_NEAR(r.delta->doseLcl, 1.648, 6e-4);
    EXPECT_NEAR(r.delta->doseUcl, 2.214, 6e-4);
    ASSERT_TRUE(r.sample.has_value());
    EXPECT_EQ(r.sample->cells, 361);
    EXPECT_EQ(r.sample->aberrations, 100);
    // DI = s^2/y with s^2 = (204 - 100^2/361)/360; u = (DI - 1) sqrt(360/(2 (1 - 1/100))).
    EXPECT_NEAR(*r.sample->index, 1.7678888888888887633, 1e-14);
    EXPECT_NEAR(*r.sample->u, 10.354211665518811769, 1e-12);
    EXPECT_TRUE(r.sample->poissonRejected);
    // sigma_y = sqrt(s^2 / N) for the overdispersed sample.
    EXPECT_NEAR(r.delta->sigmaYield / 0.036831574202389731031, 1, 1e-12);
}

TEST(Uncertainty, OverdispersionScalesTheCovarianceOnlyWhereChosen)
{
    struct Case
    {
        std::optional<double> phi;
        OverdispersionMode mode;
        double scale;
    } cases[] = {
        {2.5, OverdispersionMode::Automatic, 2.5},        {0.6, OverdispersionMode::Automatic, 1},
        {0.6, OverdispersionMode::QuasiPoisson, 0.6},     {2.5, OverdispersionMode::Poisson, 1},
        {std::nullopt, OverdispersionMode::Automatic, 1},
    };
    for (const Case &c : cases) {
        UncertaintyInput in = iaea(100, 500);
        in.dispersion = c.phi;
        in.mode = c.mode;
        const UncertaintyResult r = evaluateUncertainty(in);
        EXPECT_EQ(r.covarianceScale, c.scale);
        EXPECT_EQ(r.covariance.varA, kIaeaCovariance.varA * static_cast<Extended>(c.scale));
        const bool noted
            = std::find(r.notes.begin(), r.notes.end(), kUncNoDispersionNote) != r.notes.end();
        EXPECT_EQ(noted, !c.phi.has_value());
    }
}

TEST(Uncertainty, APinnedInterceptCountsAsNoCoefficient)
{
    // A c of variance far below (0.5e-9)^2, as a control row without aberrations leaves it: the
    // band has two degrees of freedom, R = sqrt(-2 ln(1 - p)) for the chi-square of 2.
    UncertaintyInput in = iaea(100, 500);
    in.covariance.varC = 1e-40L;
    in.covariance.covCB = 1e-30L;
    in.covariance.covCA = -1e-30L;
    const UncertaintyResult r = evaluateUncertainty(in);
    EXPECT_EQ(r.merkle83.coefficients, 2);
    EXPECT_NEAR(r.merkle83.bandFactor, std::sqrt(-2 * std::log(1 - 0.83)), 1e-14);
    EXPECT_EQ(r.covariance.varC, 0);
    EXPECT_EQ(r.covariance.covCB, 0);
    ASSERT_FALSE(r.notes.empty());
    EXPECT_EQ(r.notes[0],
              "The variance of c is 0: its uncertainty is not known from the fit; "
              "Cov(c,b) and Cov(c,a) are taken as 0 with it.");
}

// The verdict on a curve's covariance alone, as a batch takes it once for all its samples.
TEST(Uncertainty, CheckOfTheCovariance)
{
    const std::string noVarianceOfC = "The variance of c is 0: its uncertainty is not known from "
                                      "the fit.";
    const std::string noVarianceOfB = "The variance of b is 0: its uncertainty is not known from "
                                      "the fit.";
    struct Case
    {
        const char *name;
        CurveCovariance covariance;
        std::optional<double> dispersion;
        int coefficients;
        double scale;
        bool allZero, negative;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"Published", kIaeaCovariance, std::nullopt, 3, 1, false, false, {kUncNoDispersionNote}},
        {"Overdispersed", kIaeaCovariance, 2.5, 3, 2.5, false, false, {}},
        {"Underdispersed", kIaeaCovariance, 0.5, 3, 1, false, false, {}},
        {"Zero", {}, 1.0, 0, 1, true, false, {}},
        {"OnlyA",
         {0, 0, 0, 0, 0, 1.6e-5L},
         2.0,
         1,
         2,
         false,
         false,
         {noVarianceOfC, noVarianceOfB}},
        // The covariances that go with a variance of 0 are named, those typed as 0 are not.
        {"PinnedB",
         {1e-7L, 0, 0, 1e-30L, 2e-6L, 1e-5L},
         1.0,
         2,
         1,
         false,
         false,
         {"The variance of b is 0: its uncertainty is not known from the fit; Cov(b,a) is taken "
          "as 0 with it."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UncertaintyInput in = iaea(100, 500);
        in.covariance = c.covariance;
        in.dispersion = c.dispersion;
        const CovarianceCheck checked = checkCovariance(in);
        EXPECT_EQ(checked.coefficients, c.coefficients);
        EXPECT_EQ(checked.scale, c.scale);
        EXPECT_EQ(checked.allZero, c.allZero);
        EXPECT_EQ(checked.negative, c.negative);
        EXPECT_EQ(checked.notes, c.notes);
        EXPECT_EQ(checked.covariance.varA, c.covariance.varA * static_cast<Extended>(c.scale));
    }
}

TEST(Uncertainty, RefusesMerkleForAZeroOrIndefiniteCovariance)
{
    UncertaintyInput zero = iaea(100, 500);
    zero.covariance = {};
    const UncertaintyResult z = evaluateUncertainty(zero);
    EXPECT_TRUE(z.merkle83.refused);
    EXPECT_FALSE(z.merkle83.doseLcl.has_value());
    EXPECT_EQ(z.messages[0], kUncNoCovarianceMessage);
    // Only the yield's variance is left for the delta method: D +- z sigma_y / r.
    ASSERT_TRUE(z.delta.has_value());

    UncertaintyInput indefinite = iaea(100, 500);
    // |Cov(c,b)| far above sd(c) sd(b): an eigenvalue of -9.8678112138679963502E-4 (mpmath).
    indefinite.covariance.covCB = -1e-3L;
    const UncertaintyResult n = evaluateUncertainty(indefinite);
    EXPECT_TRUE(n.merkle95.refused);
    EXPECT_EQ(n.messages[0], notACovariance("-0.0009867811213868"));
    // A negative Var(a): -1.5428907748669160284E-5 (mpmath).
    indefinite.covariance = kIaeaCovariance;
    indefinite.covariance.varA = -1e-5L;
    EXPECT_TRUE(evaluateUncertainty(indefinite).merkle83.refused);
}

// A symmetric matrix Q diag(l) Q^T with Q the rotation about z, y and x by these angles: its
// eigenvalues are l by construction.
CurveCovariance withEigenvalues(const Extended (&l)[3], Extended z, Extended y, Extended x)
{
    using std::cos, std::sin;
    const Extended Rz[3][3] = {{cos(z), -sin(z), 0}, {sin(z), cos(z), 0}, {0, 0, 1}};
    const Extended Ry[3][3] = {{cos(y), 0, sin(y)}, {0, 1, 0}, {-sin(y), 0, cos(y)}};
    const Extended Rx[3][3] = {{1, 0, 0}, {0, cos(x), -sin(x)}, {0, sin(x), cos(x)}};
    Extended zy[3][3] = {}, q[3][3] = {}, v[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                zy[i][j] += Rz[i][k] * Ry[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                q[i][j] += zy[i][k] * Rx[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                v[i][j] += q[i][k] * l[k] * q[j][k];
    return {v[0][0], v[0][1], v[0][2], v[1][1], v[1][2], v[2][2]};
}

// A matrix whose smallest eigenvalue is below 0 beyond rounding (-1e-12 of the largest) is no
// covariance: no Merkle limits, no delta method, one message that gives the eigenvalue. One within
// rounding, or singular, is a covariance.
TEST(Uncertainty, RefusesAMatrixThatIsNoCovariance)
{
    struct Case
    {
        const char *name;
        CurveCovariance covariance;
        Extended smallest, largest; // by construction
        bool refused;
        // The eigenvalue as the message gives it, where its 15 digits are known: -2e-17 is
        // computed to about 1e-24, the rounding of the largest.
        const char *shown;
    };
    // (I - w w^T) 1e-5 - 0.99e-17 w w^T, w = (1, 1, 1)/sqrt(3): a covariance within rounding, but
    // at 1 Gy, where 1 - D - D^3 + D^4 has its minimum 0, the curve's variance is -2.97e-17 beside
    // terms of 2.67e-5 in all, below their -1e-12.
    const Extended o = -1e-5L / 3 - 0.99e-17L / 3, d = 2e-5L / 3 - 0.99e-17L / 3;
    const Case cases[] = {
        {"Correlation2", {1e-6L, 2e-6L, 0, 1e-6L, 0, 1e-6L}, -1e-6L, 3e-6L, true, "-1E-6"},
        {"Valid", withEigenvalues({2e-5L, 5e-6L, 1e-7L}, 0.3L, 1.1L, -0.7L), 1e-7L, 2e-5L, false,
         nullptr},
        {"Singular", withEigenvalues({1e-5L, 3e-6L, 0}, 0.9L, -0.4L, 2.0L), 0, 1e-5L, false,
         nullptr},
        {"TinyPositive", withEigenvalues({1e-5L, 2e-6L, 1e-20L}, -1.2L, 0.5L, 0.8L), 1e-20L, 1e-5L,
         false, nullptr},
        {"WithinRounding", withEigenvalues({1e-5L, 2e-6L, -0.5e-17L}, 0.2L, 0.6L, 1.4L), -0.5e-17L,
         1e-5L, false, nullptr},
        {"JustBeyondRounding", withEigenvalues({1e-5L, 2e-6L, -2e-17L}, 0.2L, 0.6L, 1.4L), -2e-17L,
         1e-5L, true, nullptr},
        // The tolerance is relative: the same ratio on a covariance a million times larger.
        {"LargeWithinRounding", withEigenvalues({10, 2, -0.5e-11L}, 0.2L, 0.6L, 1.4L), -0.5e-11L,
         10, false, nullptr},
        {"Negative", withEigenvalues({1e-5L, -3e-6L, 2e-6L}, 0.5L, 0.5L, 0.5L), -3e-6L, 1e-5L, true,
         "-3E-6"},
        {"CurveVarianceBelowZero", {d, o, o, d, o, d}, -0.99e-17L, 1e-5L, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UncertaintyInput in = iaea(100, 500);
        in.covariance = c.covariance;
        in.dispersion = 1;
        const CovarianceCheck checked = checkCovariance(in);
        EXPECT_NEAR(static_cast<double>(checked.smallestEigenvalue / c.largest),
                    static_cast<double>(c.smallest / c.largest), 1e-16);
        EXPECT_EQ(checked.notCovariance, c.refused);
        const UncertaintyResult r = evaluateUncertainty(in);
        if (c.refused) {
            EXPECT_TRUE(r.merkle83.refused && r.merkle95.refused);
            EXPECT_FALSE(r.merkle83.doseLcl || r.merkle83.doseUcl || r.merkle95.doseLcl
                         || r.merkle95.doseUcl);
            EXPECT_FALSE(r.delta.has_value());
            EXPECT_FALSE(r.covarianceUsable);
            ASSERT_EQ(r.messages.size(), 1u);
            EXPECT_EQ(
                r.messages[0],
                notACovariance(c.shown ? c.shown : formatGeneral(checked.smallestEigenvalue)));
        } else if (std::string(c.name) == "CurveVarianceBelowZero") {
            EXPECT_EQ(r.messages, std::vector<std::string> {kUncNotPositiveMessage});
        } else {
            EXPECT_FALSE(r.merkle83.refused || r.merkle95.refused);
            EXPECT_TRUE(r.covarianceUsable);
            EXPECT_TRUE(r.delta.has_value());
        }
    }
}

// Variances of 1e304 aborted the program in an uncaught overflow: σ²(D) beyond double somewhere
// on [0, 100 Gy] is refused, naming the covariance, and no method uses it. With Var(a) alone,
// σ²(D) = Var(a) G² D⁴, largest at 100 Gy: 1e8 Var(a) against the largest double, 1.797e308; with
// G = 1/2 the same Var(a) gives a quarter of it.
TEST(Uncertainty, RefusesACovarianceUnderWhichTheCurvesVarianceLeavesDouble)
{
    const struct
    {
        const char *name;
        CurveCovariance covariance;
        double G;
        bool tooLarge;
    } cases[] = {
        {"TheIssuesVariances", {1e304L, 0, 0, 1e304L, 0, 1e304L}, 1, true},
        {"VarAJustWithin", {0, 0, 0, 0, 0, 1.79e300L}, 1, false},
        {"VarAJustBeyond", {0, 0, 0, 0, 0, 1.8e300L}, 1, true},
        {"HalvedByG", {0, 0, 0, 0, 0, 1.8e300L}, 0.5, false},
        // At 100 Gy 2 D Cov(c,b) is 2e302 · 2e2 = 4e304 alone, but it holds with Var(c) and
        // Var(b) large enough for a covariance: σ²(100) = 1e306 + 4e304 + 1e304 · 1e4 = 1.014e308.
        {"CrossTermWithin", {1e306L, 2e302L, 0, 1e304L, 0, 0}, 1, false},
        {"VarCBeyondDouble", {1e309L, 0, 0, 1e-6L, 0, 1e-6L}, 1, true},
        {"Ordinary", {2.2e-7L, -9.9e-7L, 4.4e-7L, 2.7e-5L, -1.5e-5L, 1.6e-5L}, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UncertaintyInput in = iaea(100, 500);
        in.covariance = c.covariance;
        in.dispersion = 1;
        in.G = c.G;
        EXPECT_EQ(checkCovariance(in).tooLarge, c.tooLarge);
        const UncertaintyResult r = evaluateUncertainty(in);
        EXPECT_EQ(std::count(r.messages.begin(), r.messages.end(),
                             std::string(kUncCovarianceTooLargeMessage)),
                  c.tooLarge ? 1 : 0);
        if (c.tooLarge) {
            EXPECT_FALSE(r.covarianceUsable);
            EXPECT_TRUE(r.merkle83.refused && r.merkle95.refused);
            EXPECT_FALSE(r.delta.has_value());
        }
    }
}

TEST(Uncertainty, NoUpperLimitWhereTheBandNeverReachesTheYield)
{
    // A flat lower band: a huge Var(a) keeps Y - R s below y_U everywhere.
    UncertaintyInput in = iaea(100, 500);
    in.covariance = {1e-8L, 0, 0, 1e-6L, 0, 1.0L};
    const UncertaintyResult r = evaluateUncertainty(in);
    EXPECT_FALSE(r.merkle83.doseUcl.has_value());
    EXPECT_NE(r.messages[0].find("no upper dose limit (Merkle 83 %)"), std::string::npos);
}

// Merkle's limits are the bounds of a confidence set, the doses whose band holds a yield within
// the yield's limits: found without a dose of the yield, whatever the shape of the band, and the
// set's lowest and highest doses where it falls into pieces. The bounds are a 40-digit evaluation
// written apart (mpmath: the yield limits from the regularized gamma function, R from the
// chi-square quantile, every crossing of both bands bracketed on a grid and bisected;
// merkle_limits_reference.py computes the sets in pieces); a piece ending at 100 Gy is open
// (none).
struct MerkleSetCase
{
    const char *name;
    double c, b, a;
    CurveCovariance covariance;
    std::int64_t aberrations, cells;
    // At 83 % and at 95 %: the pieces of the set.
    std::vector<std::pair<double, double>> pieces83, pieces95;
};

const CurveCovariance kTiltedCovariance {1e-7L, -2e-7L, 1e-8L, 4e-5L, -1e-5L, 8e-6L};
const CurveCovariance kDiagonalCovariance {1e-10L, 0, 0, 1e-8L, 0, 1e-8L};
const CurveCovariance kWideCovariance {0, 0, 0, 1e-4L, -2e-4L, 9e-4L};

const MerkleSetCase kMerkleSets[] = {
    // Below the curve at every dose (no root): the set starts at 0.
    {"BelowTheCurve0",
     0.002,
     0.015,
     0.07,
     kTiltedCovariance,
     0,
     1000,
     {{0, 0.084850664437446530558}},
     {{0, 0.17187127897460309442}}},
    {"BelowTheCurve1",
     0.002,
     0.015,
     0.07,
     kTiltedCovariance,
     1,
     1000,
     {{0, 0.16491335984172654665}},
     {{0, 0.23852457744194910886}}},
    // A curve that falls before it rises: the lower band starts above yU, yet the set is not {0}.
    {"FallingFirst",
     0.01,
     -0.02,
     0.05,
     kDiagonalCovariance,
     170,
     20000,
     {{0.027696656128641408365, 0.37629701029367109975}},
     {{0.0047483661277191622694, 0.40009194683693323548}}},
    // A lower band that turns down again: a second piece, open at 100 Gy.
    {"InTwoPieces",
     0,
     0.03,
     0.05,
     kWideCovariance,
     5,
     1000,
     {{0.046666250384244357822, 0.31205190808678219324}, {6.2912518330859567069, 100}},
     {{0.029752662797563870456, 0.42144036034773969703}, {1.5944554443672507322, 100}}},
    // A large Var(c) with a negative Cov(c,b) (13 aberrations in 148 cells, as the counts 136,
    // 11, 1): three pieces, the first of which leaves out the estimate, 0.9061 Gy; the set
    // reaches 100 Gy at both levels, so there is no upper limit.
    {"ThreePiecesToTheEnd",
     8.9567970633553395e-05,
     0.068732520659294,
     0.031019532953765999,
     {0.00068642366018401805L, -0.0012988703870686509L, 0.00040954304882768398L,
      0.0031496320258432098L, -0.0010698030513252199L, 0.00038948327290358502L},
     13,
     148,
     {{0, 0.055776385969093889254},
      {0.32424850179196751773, 1.541472915097171166},
      {13.308632183167384306, 100}},
     {{0, 1.7281197577766938085}, {7.9415805543438082382, 100}}},
    // The lower band turns down and falls below yU again: a second piece to 100 Gy.
    {"TurningBand",
     0.001,
     0.05,
     0.01,
     {1e-8L, 0, 0, 1e-6L, 0, 1e-4L},
     20,
     1000,
     {{0.22782782421525209905, 0.63237461204537509544}, {3.3948226540806567159, 100}},
     {{0.19282007398908932564, 0.8764109545170915388}, {1.9084119549983412908, 100}}},
    // yU below the lower band everywhere: no dose at all, not [0, 0].
    {"Empty", 0.01, -0.02, 0.05, kDiagonalCovariance, 0, 2000, {}, {}},
};

void PrintTo(const MerkleSetCase &c, std::ostream *os)
{
    *os << c.name;
}

class MerkleSet : public testing::TestWithParam<MerkleSetCase>
{
};

TEST_P(MerkleSet, BoundsOfTheConfidenceSet)
{
    const MerkleSetCase &t = GetParam();
    UncertaintyInput in;
    in.c = t.c;
    in.b = t.b;
    in.a = t.a;
    in.covariance = t.covariance;
    in.aberrations = t.aberrations;
    in.cells = t.cells;
    const UncertaintyResult r = evaluateUncertainty(in);
    const std::pair<const MerkleLimits *, const std::vector<std::pair<double, double>> *> levels[]
        = {{&r.merkle83, &t.pieces83}, {&r.merkle95, &t.pieces95}};
    for (const auto &[m, want] : levels) {
        SCOPED_TRACE(m->level);
        ASSERT_EQ(m->pieces.size(), want->size());
        for (std::size_t i = 0; i < want->size(); ++i) {
            EXPECT_NEAR(m->pieces[i].first, (*want)[i].first, 1e-10 * (*want)[i].first);
            EXPECT_NEAR(m->pieces[i].second, (*want)[i].second, 1e-10 * (*want)[i].second);
        }
        if (want->empty()) {
            EXPECT_FALSE(m->doseLcl || m->doseUcl);
            EXPECT_EQ(std::count_if(r.messages.begin(), r.messages.end(),
                                    [](const std::string &s) {
                                        return s.rfind(kUncEmptySetMessage, 0) == 0;
                                    }),
                      2);
            continue;
        }
        // The lowest and the highest dose of the whole set; none where it reaches 100 Gy.
        ASSERT_TRUE(m->doseLcl.has_value());
        EXPECT_EQ(*m->doseLcl, m->pieces.front().first);
        const bool open = want->back().second == kMaxBandDose;
        ASSERT_EQ(m->doseUcl.has_value(), !open);
        if (!open) {
            EXPECT_EQ(*m->doseUcl, m->pieces.back().second);
        }
        const std::string level = formatNumber(m->level * 100, 0) + " %).";
        const auto said = [&](const std::vector<std::string> &texts, const std::string &text) {
            return std::count(texts.begin(), texts.end(), text);
        };
        EXPECT_EQ(said(r.messages, kUncNoUpperMessage + level), open ? 1 : 0);
        // A set in pieces is a note, not a missing limit: the note lists the pieces and the
        // doses between them.
        EXPECT_EQ(said(r.notes, merklePiecesNote(*m)), want->size() > 1 ? 1 : 0);
        EXPECT_EQ(merklePiecesNote(*m).empty(), want->size() < 2);
    }
}

// The note of a set in pieces, in the words the user reads.
TEST(Uncertainty, NoteOfASetInPieces)
{
    MerkleLimits m;
    m.level = 0.83;
    m.pieces = {{0, 0.055776385969093889254},
                {0.32424850179196751773, 1.541472915097171166},
                {13.308632183167384306, 100}};
    EXPECT_EQ(merklePiecesNote(m),
              "The curve's band allows the doses from 0.0000 to 0.0558 Gy, from 0.3242 to "
              "1.5415 Gy and from 13.3086 Gy on (Merkle 83 %): the curve is too uncertain here "
              "for one interval. The limits are the lowest and the highest of these doses; the "
              "doses from 0.0558 to 0.3242 Gy and from 1.5415 to 13.3086 Gy lie between them but "
              "outside the set.");
    m.level = 0.95;
    m.pieces = {{0.029752662797563870456, 0.42144036034773969703}, {1.5944554443672507322, 100}};
    EXPECT_EQ(merklePiecesNote(m),
              "The curve's band allows the doses from 0.0298 to 0.4214 Gy and from 1.5945 Gy on "
              "(Merkle 95 %): the curve is too uncertain here for one interval. The limits are "
              "the lowest and the highest of these doses; the doses from 0.4214 to 1.5945 Gy lie "
              "between them but outside the set.");
    m.pieces.resize(1);
    EXPECT_EQ(merklePiecesNote(m), "");
}

INSTANTIATE_TEST_SUITE_P(Sets, MerkleSet, testing::ValuesIn(kMerkleSets),
                         [](const auto &info) { return std::string(info.param.name); });

// A yield below the curve's lowest value on D >= 0 (c, or c - b^2/(4a) where the curve dips) has
// dose 0 with its note and no delta limits, never the negative root the delta method's gradient
// blows up at; two roots on D >= 0 give the larger, with a note. The cases: the negative
// roots were -0.19814 Gy (5 in 1000) and -0.09619 Gy (1 in 830, delta upper limit 1.7026 Gy), and
// on the example curve 1, 2, 3 in 1000 cells gave delta upper limits 0.4146, 0.2851, 0.2583 Gy
// falling as the count rose.
TEST(Uncertainty, AYieldBelowTheCurveHasDoseZeroAndNoDeltaLimits)
{
    const struct
    {
        const char *name;
        double c, b, a;
        std::int64_t X, N;
        bool below, larger;
        double dose; // mpmath: the larger root where there are two
    } cases[] = {
        {"above c, b > 0", 0.008507, 0.02662, 0.04502, 5, 1000, true, false, 0},
        {"1 in 830", 0.002, 0.015, 0.07, 1, 830, true, false, 0},
        {"example curve, 1 in 1000", 0.00287153239575, 0.02298132394675, 0.04285079376594, 1, 1000,
         true, false, 0},
        {"example curve, 2 in 1000", 0.00287153239575, 0.02298132394675, 0.04285079376594, 2, 1000,
         true, false, 0},
        {"dipping, below its low", 0.01, -0.02, 0.05, 7, 1000, true, false, 0},
        {"dipping, two roots", 0.01, -0.02, 0.05, 9, 1000, false, true, 0.34142135623730942925},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UncertaintyInput in;
        in.c = c.c;
        in.b = c.b;
        in.a = c.a;
        in.covariance = kTiltedCovariance;
        in.aberrations = c.X;
        in.cells = c.N;
        const UncertaintyResult r = evaluateUncertainty(in);
        ASSERT_TRUE(r.dose.has_value());
        EXPECT_EQ(r.belowCurve, c.below);
        auto noted = [&](const char *note) {
            return std::find(r.notes.begin(), r.notes.end(), note) != r.notes.end();
        };
        EXPECT_EQ(noted(kUncBelowCurveNote), c.below);
        EXPECT_EQ(noted(kLargerRootNote), c.larger);
        if (c.below) {
            EXPECT_EQ(*r.dose, 0);
            EXPECT_FALSE(r.delta.has_value());
            EXPECT_TRUE(noted(kUncDeltaBelowCurveMessage));
            EXPECT_TRUE(r.merkle83.doseUcl.has_value()) << "Merkle's set still gives its limits";
        } else {
            EXPECT_NEAR(*r.dose / c.dose, 1, 1e-10);
            EXPECT_TRUE(r.delta.has_value());
        }
    }
}

// A yield below the curve at every dose gets 0 Gy, said in the notes; the delta method, which
// needs the curve's dose, gives nothing and says why. A set in pieces is said in the notes.
TEST(Uncertainty, WhatTheWindowSaysOfAnUnusualSet)
{
    UncertaintyInput in;
    in.c = 0.002;
    in.b = 0.015;
    in.a = 0.07;
    in.covariance = kTiltedCovariance;
    in.aberrations = 1;
    in.cells = 1000; // b^2 + 4a(y - c) < 0
    UncertaintyResult r = evaluateUncertainty(in);
    ASSERT_TRUE(r.dose.has_value());
    EXPECT_EQ(*r.dose, 0);
    EXPECT_TRUE(r.belowCurve);
    EXPECT_NE(std::find(r.notes.begin(), r.notes.end(), kUncBelowCurveNote), r.notes.end());
    EXPECT_FALSE(r.delta.has_value());
    // An ordinary unexposed sample: why the delta method gives nothing is a note, not a fault.
    EXPECT_NE(std::find(r.notes.begin(), r.notes.end(), kUncDeltaBelowCurveMessage), r.notes.end());
    EXPECT_TRUE(r.messages.empty());

    in = {};
    in.b = 0.03;
    in.a = 0.05;
    in.covariance = kWideCovariance;
    in.aberrations = 5;
    in.cells = 1000;
    r = evaluateUncertainty(in);
    EXPECT_FALSE(r.belowCurve);
    // Both sets reach 100 Gy in their second piece: no upper limit, and the pieces in the notes.
    EXPECT_EQ(r.messages,
              (std::vector<std::string> {std::string(kUncNoUpperMessage) + "83 %).",
                                         std::string(kUncNoUpperMessage) + "95 %)."}));
    ASSERT_GE(r.notes.size(), 2u);
    EXPECT_EQ(
        std::vector<std::string>(r.notes.end() - 2, r.notes.end()),
        (std::vector<std::string> {merklePiecesNote(r.merkle83), merklePiecesNote(r.merkle95)}));
    EXPECT_NE(r.notes.back().find("from 0.0298 to 0.4214 Gy and from 1.5945 Gy on (Merkle 95 %)"),
              std::string::npos);

    // A curve that turns down (a < 0) and never reaches the yield: no dose, said once.
    in = {};
    in.c = 0.001;
    in.b = 0.02;
    in.a = -0.05;
    in.covariance = kIaeaCovariance;
    in.aberrations = 100;
    in.cells = 100;
    r = evaluateUncertainty(in);
    EXPECT_FALSE(r.dose.has_value());
    EXPECT_FALSE(r.belowCurve);
    EXPECT_EQ(std::count(r.messages.begin(), r.messages.end(), kUncNoDoseMessage), 1);
}

TEST(PolynomialRoots, EveryRealRootInTheInterval)
{
    // (x - 0.5)(x - 2)(x - 3)(x + 1) = x^4 - 4.5 x^3 + 3 x^2 + 5.5 x - 3
    const auto roots = polynomialRoots({-3, 5.5L, 3, -4.5L, 1}, 0, 100);
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_NEAR(static_cast<double>(roots[0]), 0.5, 1e-15);
    EXPECT_NEAR(static_cast<double>(roots[1]), 2, 1e-15);
    EXPECT_NEAR(static_cast<double>(roots[2]), 3, 1e-15);
    // x^4 + 1: none; a constant: none.
    EXPECT_TRUE(polynomialRoots({1, 0, 0, 0, 1}, 0, 100).empty());
    EXPECT_TRUE(polynomialRoots({2}, 0, 100).empty());
}

// --- The command on plain fields ---------------------------------------------------------------

class UncertaintyCommand : public testing::Test
{
protected:
    PlainCurveUncertaintyFields plain;
    CurveUncertaintyFields f = plain.fields();
    RecordingUi ui;
    void SetUp() override { setUpCurveUncertaintyFields(f); }
    void typeIaea()
    {
        f.curve.c.setText("0.0012803190139270176");
        f.curve.b.setText("0.0210387243280200226");
        f.curve.a.setText("0.0630325340436019010");
        f.curve.varC.setText("2.2222314035235048E-7");
        f.curve.covCB.setText("-9.9490438104176328E-7");
        f.curve.covCA.setText("4.3799444985566825E-7");
        f.curve.varB.setText("2.6601012699432389E-5");
        f.curve.covBA.setText("-1.5104938204460767E-5");
        f.curve.varA.setText("1.6059139496172697E-5");
        f.curve.dispersion.setText("1");
    }
};

TEST_F(UncertaintyCommand, CountShowsEveryMethodAndTheMainWindowsDigits)
{
    typeIaea();
    const std::vector<std::string> counts {"302", "28", "22", "8", "1"};
    for (int k = 0; k < 5; ++k)
        f.distribution.setCell(1, k + 1, counts[static_cast<std::size_t>(k)]);
    ASSERT_TRUE(curveUncertaintyCountCommand(f, ui).has_value());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(f.aberrations.text(), "100");
    EXPECT_EQ(f.cells.text(), "361");
    EXPECT_EQ(f.dose.text(), "1.9313");
    // Merkle 83 %: 1.7117... and 2.1867...; 95 %: 1.6383..., 2.2835...; delta 1.6480, 2.2145.
    const std::string rows[4][3] = {{"", "1.9313", ""},
                                    {"1.7117", "1.9313", "2.1867"},
                                    {"1.6383", "1.9313", "2.2835"},
                                    {"1.6480", "1.9313", "2.2145"}};
    for (int row = 2; row <= 4; ++row)
        for (int col = 1; col <= 3; ++col)
            EXPECT_EQ(f.methods.cell(col, row), rows[row - 1][col - 1]) << row << "," << col;
    EXPECT_EQ(f.dispersionIndex.text(), "1.7679");
    EXPECT_EQ(f.uValue.text(), "10.3542");
    EXPECT_NE(f.notes.text().find("whole-body estimate may not apply"), std::string::npos);
    EXPECT_FALSE(plain.chart.bandUpper.points().empty());

    // The Poisson row is the main window's own Count of 100 in 361 on this curve.
    PlainMainFields main;
    main.Edit1.setText(f.curve.c.text());
    main.Edit2.setText(f.curve.b.text());
    main.Edit3.setText(f.curve.a.text());
    main.Edit4.setText("100");
    main.Edit5.setText("361");
    MainFields mf = main.fields();
    RecordingUi mainUi;
    countCommand(mf, mainUi);
    EXPECT_EQ(f.methods.cell(1, 1), main.Edit7.text());
    EXPECT_EQ(f.methods.cell(2, 1), main.Edit6.text());
    EXPECT_EQ(f.methods.cell(3, 1), main.Edit8.text());
}

TEST_F(UncertaintyCommand, ABadFieldIsNamedAndNothingIsShown)
{
    typeIaea();
    f.aberrations.setText("100");
    f.cells.setText("500");
    const struct
    {
        TextField *field;
        const char *text;
        const char *named;
    } cases[] = {
        {&f.curve.varB, "", "\"Var(b) =\""},
        {&f.curve.covCA, "1,5", "\"Cov(c,a) =\""},
        {&f.cells, "0", "greater than 0"},
        {&f.t0, "0", "\"t [h] =\""},
        {&f.curve.dispersion, "-1", "\"Overdispersion"},
    };
    for (const auto &c : cases) {
        const std::string old = c.field->text();
        c.field->setText(c.text);
        ui.messages.clear();
        EXPECT_FALSE(curveUncertaintyCountCommand(f, ui).has_value()) << c.text;
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].find(c.named), std::string::npos) << ui.messages[0];
        EXPECT_EQ(f.dose.text(), "");
        c.field->setText(old);
    }
}

// A correlation of 2 between c and b (eigenvalues 3E-6, 1E-6 and -1E-6): no limit of the
// covariance's methods, and the reason once in the notes; the Poisson row stands.
TEST_F(UncertaintyCommand, ANoCovarianceGivesNoLimitsAndSaysWhyOnce)
{
    typeIaea();
    const std::pair<TextField *, const char *> typed[]
        = {{&f.curve.varC, "1E-6"}, {&f.curve.covCB, "2E-6"}, {&f.curve.covCA, "0"},
           {&f.curve.varB, "1E-6"}, {&f.curve.covBA, "0"},    {&f.curve.varA, "1E-6"}};
    for (const auto &[field, text] : typed)
        field->setText(text);
    f.aberrations.setText("100");
    f.cells.setText("500");
    ASSERT_TRUE(curveUncertaintyCountCommand(f, ui).has_value());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_NE(f.methods.cell(1, 1), "none");
    for (int row = 2; row <= 4; ++row) {
        EXPECT_EQ(f.methods.cell(1, row), "none") << row;
        EXPECT_EQ(f.methods.cell(3, row), "none") << row;
    }
    EXPECT_EQ(f.notes.text(), notACovariance("-1E-6"));
    EXPECT_TRUE(plain.chart.bandUpper.points().empty());
}

// Every text the Count writes, the grids cell by cell, and the chart's points.
struct CountShown
{
    std::vector<std::string> texts;
    std::vector<std::vector<ChartPoint>> chart;
};

CountShown shownBy(const PlainCurveUncertaintyFields &p)
{
    CountShown s;
    for (const PlainTextField *t :
         {&p.aberrations, &p.cells, &p.dose, &p.scaleResult, &p.dispersionIndex, &p.uValue,
          &p.notes, &p.irradiatedCells, &p.partialBodyNotes})
        s.texts.push_back(t->text());
    for (const PlainGrid *g : {&p.methods, &p.partialBody})
        for (int row = 0; row < g->rowCount(); ++row)
            for (int col = 0; col < g->columnCount(); ++col)
                s.texts.push_back(g->cell(col, row));
    for (const PlainSeries *series :
         {&p.chart.curve, &p.chart.bandUpper, &p.chart.bandLower, &p.chart.yieldLine,
          &p.chart.yieldLclLine, &p.chart.yieldUclLine, &p.chart.doseLine, &p.chart.doseLclLine,
          &p.chart.doseUclLine})
        s.chart.push_back(series->points());
    return s;
}

// Without its chart (orbela-calc, a batch) the Count and the posterior show every text they show
// with it, and compute no point of it.
TEST_F(UncertaintyCommand, LeftOutChartsChangeNoTextAndDrawNothing)
{
    const struct
    {
        const char *aberrations, *cells;
    } cases[] = {{"100", "361"}, {"3", "1000"}, {"0", "500"}, {"420", "250"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.aberrations);
        CountShown shown[2];
        std::vector<std::string> figures[2];
        std::vector<std::vector<ChartPoint>> densities[2];
        for (const Chart chart : {Chart::Drawn, Chart::LeftOut}) {
            const int k = chart == Chart::Drawn ? 0 : 1;
            PlainCurveUncertaintyFields window;
            CurveUncertaintyFields w = window.fields();
            setUpCurveUncertaintyFields(w);
            w.curve.c.setText("0.0012803190139270176");
            w.curve.b.setText("0.0210387243280200226");
            w.curve.a.setText("0.0630325340436019010");
            w.curve.varC.setText("2.2222314035235048E-7");
            w.curve.covCB.setText("-9.9490438104176328E-7");
            w.curve.covCA.setText("4.3799444985566825E-7");
            w.curve.varB.setText("2.6601012699432389E-5");
            w.curve.covBA.setText("-1.5104938204460767E-5");
            w.curve.varA.setText("1.6059139496172697E-5");
            w.curve.dispersion.setText("1");
            w.aberrations.setText(c.aberrations);
            w.cells.setText(c.cells);
            PlainPosteriorFields posterior;
            PosteriorFields p = posterior.fields();
            setUpPosteriorFields(p);
            RecordingUi windowUi;
            std::optional<UncertaintyResult> r = curveUncertaintyCountCommand(w, windowUi, chart);
            ASSERT_TRUE(r.has_value());
            posteriorCountCommand(p, w, *r, windowUi, chart);
            shown[k] = shownBy(window);
            for (int row = 0; row < posterior.figures.rowCount(); ++row)
                figures[k].push_back(posterior.figures.cell(1, row));
            figures[k].push_back(posterior.notes.text());
            figures[k].insert(figures[k].end(), windowUi.messages.begin(), windowUi.messages.end());
            densities[k] = {posterior.density.points(), posterior.hpdDensity.points()};
        }
        EXPECT_EQ(shown[1].texts, shown[0].texts);
        EXPECT_EQ(figures[1], figures[0]);
        EXPECT_FALSE(shown[0].chart[0].empty());
        EXPECT_FALSE(densities[0][0].empty());
        for (const auto &series : shown[1].chart)
            EXPECT_TRUE(series.empty());
        for (const auto &series : densities[1])
            EXPECT_TRUE(series.empty());
    }
}

// t = 0 is an acute exposure, G = 1, whatever t0 is (as long as it is one); an exposure of
// 2e-9 h is as good as acute too (G = 1 - 3e-10), to every digit shown. t0 is still required.
TEST_F(UncertaintyCommand, NoExposureTimeIsAnAcuteExposure)
{
    typeIaea();
    const char *counts[] = {"302", "28", "22", "8", "1"};
    for (int k = 0; k < 5; ++k)
        f.distribution.setCell(1, k + 1, counts[k]);
    ASSERT_TRUE(curveUncertaintyCountCommand(f, ui).has_value());
    const CountShown acute = shownBy(plain);
    ASSERT_EQ(acute.texts[2], "1.9313");

    const struct
    {
        const char *t, *t0;
        bool sameChart; // the chart's points to the last bit
    } same[] = {{"0", "2", true}, {"0.0", "0.5", true}, {"-0", "2", true}, {"2e-9", "2", false}};
    for (const auto &c : same) {
        f.t.setText(c.t);
        f.t0.setText(c.t0);
        ui.messages.clear();
        ASSERT_TRUE(curveUncertaintyCountCommand(f, ui).has_value()) << c.t;
        EXPECT_TRUE(ui.messages.empty()) << c.t;
        const CountShown shown = shownBy(plain);
        EXPECT_EQ(shown.texts, acute.texts) << c.t;
        if (c.sameChart) {
            EXPECT_EQ(shown.chart, acute.chart) << c.t;
        }
    }

    const struct
    {
        const char *t0, *message;
    } refused[] = {{"", "Please, enter a number in \"t0 [h] =\"."},
                   {"0", "\"t0 [h] =\" must be greater than 0."},
                   {"-2", "\"t0 [h] =\" must be greater than 0."}};
    for (const auto &c : refused) {
        f.t.setText("0");
        f.t0.setText(c.t0);
        ui.messages.clear();
        EXPECT_FALSE(curveUncertaintyCountCommand(f, ui).has_value()) << c.t0;
        EXPECT_EQ(ui.messages, std::vector<std::string> {c.message});
        EXPECT_EQ(f.dose.text(), "");
    }
}

// Beyond the main window's 300 aberrations its Count shows "0"s with a message: the Poisson row
// shows no limits then, and says why, while the other methods stand.
// Beyond the 300 aberrations the main window counts, the Poisson row has the closed form's
// limits, and says so: 1000 in 2000 cells on the example curve, the exact limits of the count
// (938.97301840769522, 1063.9521360163020) and their doses (2.5636542347537911,
// 2.7395267593149931; dose 2.6509040540517178) evaluated apart with mpmath at 40 digits
// (findroot on the regularized gamma function, then the curve's root).
TEST_F(UncertaintyCommand, ThePoissonRowBeyondTheMainCountHasTheClosedFormsLimits)
{
    typeIaea();
    f.aberrations.setText("1000");
    f.cells.setText("2000");
    const std::optional<UncertaintyResult> r = curveUncertaintyCountCommand(f, ui);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(f.methods.cell(1, 1), "2.5637");
    EXPECT_EQ(f.methods.cell(2, 1), "2.6509");
    EXPECT_EQ(f.methods.cell(3, 1), "2.7395");
    EXPECT_TRUE(r->messages.empty());
    EXPECT_NE(f.notes.text().find(std::string("Poisson only: ") + kClosedFormNote),
              std::string::npos)
        << f.notes.text();
}

// A distribution whose totals pass the 32 bits the main window counts in is refused with a
// message, not counted as a wrapped or refused number.
TEST_F(UncertaintyCommand, RefusesADistributionBeyondWhatTheProgramCounts)
{
    typeIaea();
    const struct
    {
        std::vector<const char *> counts;
        bool refused;
    } cases[] = {
        {{"2147483646", "0", "1"}, false}, // 2147483647 cells: the largest count
        {{"2147483647", "0", "1"}, true}, // one cell more
        {{"0", "1073741824", "536870912"},
         true}, // 1.6e9 cells, but 2^30 + 2 * 2^29 = 2^31 aberrations
    };
    for (const auto &c : cases) {
        curveUncertaintyClearCommand(f);
        for (std::size_t k = 0; k < c.counts.size(); ++k)
            f.distribution.setCell(1, static_cast<int>(k) + 1, c.counts[k]);
        ui.messages.clear();
        const bool counted = curveUncertaintyCountCommand(f, ui).has_value();
        EXPECT_EQ(counted, !c.refused) << c.counts[0] << "," << c.counts[1];
        if (c.refused) {
            EXPECT_EQ(ui.messages, std::vector<std::string> {kUncTooManyMessage});
            EXPECT_EQ(f.dose.text(), "");
        }
    }
}

TEST_F(UncertaintyCommand, OpenTakesTheCovarianceOnlyOfTheFittedCoefficients)
{
    PlainMainFields main;
    MainFields mf = main.fields();
    // The example table of five doses: fitted, so the covariance and chi-square/2 are its own.
    const char *rows[][3] = {{"0", "8", "2000"},
                             {"0.5", "20", "1000"},
                             {"1", "60", "1000"},
                             {"2", "190", "1000"},
                             {"3", "420", "1000"}};
    for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 3; ++col)
            main.StringGrid1.setCell(col, r + 1, rows[r][col]);
    RecordingUi mainUi;
    ASSERT_TRUE(fitCommand(mf, mainUi).has_value());
    main.Edit4.setText("100");
    main.Edit5.setText("500");
    curveUncertaintyOpen(f, mf);
    EXPECT_EQ(f.curve.varA.text(), formatGeneral(main.fit.VarA));
    EXPECT_EQ(f.curve.dispersion.text(), formatGeneral(main.fit.ChiSquare / 2));
    EXPECT_EQ(f.aberrations.text(), "100");
    EXPECT_EQ(f.notes.text(), "");

    // Typed by hand afterwards: the covariance of the fit is no longer theirs.
    main.Edit3.setText("0.05");
    curveUncertaintyOpen(f, mf);
    EXPECT_EQ(f.curve.varA.text(), "");
    EXPECT_EQ(f.notes.text(), kUncCovarianceUnknownNote);
}

TEST_F(UncertaintyCommand, ReportCarriesInputsTableAndSources)
{
    typeIaea();
    f.aberrations.setText("100");
    f.cells.setText("361");
    ASSERT_TRUE(curveUncertaintyCountCommand(f, ui).has_value());
    ReportText report;
    writeCurveUncertaintyReport(f, "ORBELA", report);
    std::string text;
    for (const std::string &line : report.lines())
        text += line + "\n";
    for (const char *piece : {"Var(a) = 1.6059139496172697E-5", "Merkle 1983", "ISO 19238:2023"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    // Each method a row of the table, its level in the heading, no line past the window's width.
    const auto lines = report.lines();
    for (int row = 1; row <= 4; ++row)
        EXPECT_TRUE(test::hasTableRow(lines,
                                      {f.methods.cell(0, row), f.methods.cell(1, row),
                                       f.methods.cell(2, row), f.methods.cell(3, row)}))
            << f.methods.cell(0, row) << "\n"
            << text;
    EXPECT_TRUE(test::hasTableRow(lines, {"Method", "(Gy)", "(Gy)", "(Gy)"})) << text;
    EXPECT_TRUE(test::hasTableRow(lines, {"lower", "Dose", "upper"})) << text;
    const auto heading
        = std::find(lines.begin(), lines.end(), "Estimated dose [Gy]: " + f.dose.text());
    ASSERT_NE(heading, lines.end());
    for (auto line = heading; line != lines.end() && !line->empty(); ++line)
        EXPECT_LE(characterCount(*line), kReportLineCharacters) << *line;
}

// The report prints the distribution its Dolphin, two-dose and u-test results come from: the
// cells with 0, 1, 2, ... aberrations, up to the last class with cells, an empty class as 0.
TEST_F(UncertaintyCommand, ReportPrintsTheDistributionTheResultsComeFrom)
{
    typeIaea();
    const std::vector<std::string> counts {"302", "28", "", "8", "1"};
    for (int k = 0; k < 5; ++k)
        f.distribution.setCell(1, k + 1, counts[static_cast<std::size_t>(k)]);
    ASSERT_TRUE(curveUncertaintyCountCommand(f, ui).has_value());
    ReportText report;
    writeCurveUncertaintyReport(f, "ORBELA", report);
    const auto lines = report.lines();
    const std::vector<std::string> expected {"\tCells scored: 339",
                                             "\tCells with 0, 1, 2, ... aberrations",
                                             "\tAberrations\tCells",
                                             "\t0\t\t302",
                                             "\t1\t\t28",
                                             "\t2\t\t0",
                                             "\t3\t\t8",
                                             "\t4\t\t1",
                                             "\tDispersion index: " + f.dispersionIndex.text()};
    EXPECT_NE(std::search(lines.begin(), lines.end(), expected.begin(), expected.end()),
              lines.end())
        << testing::PrintToString(lines);

    // Without a distribution, no such lines.
    curveUncertaintyClearCommand(f);
    f.aberrations.setText("100");
    f.cells.setText("361");
    ASSERT_TRUE(curveUncertaintyCountCommand(f, ui).has_value());
    ReportText plainReport;
    writeCurveUncertaintyReport(f, "ORBELA", plainReport);
    for (const std::string &line : plainReport.lines())
        EXPECT_EQ(line.find("Cells with 0, 1, 2"), std::string::npos) << line;
}

// The two-dose fit's lines show 4 decimals, as every other table of the report (the window and
// the JSON keep every digit).
TEST(HeterogeneousReport, ShowsFourDecimals)
{
    HeterogeneousOutcome outcome;
    HeterogeneousResult r;
    r.omega = 0.123456789012345;
    r.omegaLcl = 0.0500004999;
    r.lambda1 = 1.23456789;
    r.lambda2 = 3.765e-9;
    r.logLikelihood = -1234.56789;
    r.lambda2Ucl = 0.4265270000001;
    r.dose1 = 5.00006;
    r.verdict = "verdict";
    outcome.result = r;
    ReportText report;
    writeHeterogeneousReport(outcome, report);
    const auto lines = report.lines();
    for (const char *line :
         {"\tFraction of cells at \u03bb1 \u03c9: 0.1235", "\t\u03c9, lower: 0.0500",
          "\tYield \u03bb1 (aberrations/cell): 1.2346",
          "\tYield \u03bb2 (aberrations/cell): 0.0000", "\tLog-likelihood: -1,234.5679",
          "\t\u03bb2, upper: 0.4265", "\tDose D1 (Gy): 5.0001", "\tverdict"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
            << line << "\n"
            << testing::PrintToString(lines);
}

// A note that quotes the u-test's threshold writes it in the locale's decimal mark, as the u beside
// it: "u = 5,2711, above 1.96" mixed the two.
TEST(UncertaintyNotes, TheThresholdTakesTheLocalesDecimalMark)
{
    setFormatSettings(FormatSettings {',', "."});
    const struct
    {
        std::optional<double> u;
        const char *start;
    } cases[] = {
        {5.2711, "The u-test finds the distribution over-dispersed (u = 5,2711, above 1,96)"},
        {-2.5, "The u-test finds the distribution under-dispersed (u = -2,5000, below -1,96)"},
        {0.5, "The u-test finds the distribution Poisson-like (u = 0,5000, within 1,96 of 0)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(partialBodyVerdict(c.u).rfind(c.start, 0), 0u) << partialBodyVerdict(c.u);
    EXPECT_NE(uncPoissonRejectedNote().find("(|u| > 1,96)"), std::string::npos)
        << uncPoissonRejectedNote();
    setFormatSettings(FormatSettings {});
    EXPECT_NE(uncPoissonRejectedNote().find("(|u| > 1.96)"), std::string::npos);
}

} // namespace
} // namespace orbela
