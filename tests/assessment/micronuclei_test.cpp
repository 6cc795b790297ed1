// The dose from micronuclei: every value of five samples against values computed apart
// (micronuclei_reference.py: the Mayakannan curve fitted there by Poisson maximum likelihood in
// mpmath, the samples evaluated at 40 digits), the limits continuous as the dispersion f passes
// 1, and the refusals.
#include "assessment/micronuclei.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbela {
namespace {

// Takes an optional so that plain doubles and optional fields share one check. The ASSERT returns
// from this helper alone: the calling test records the failure and goes on to its next value.
void expectRelative(double expected, std::optional<double> actual, const char *what)
{
    ASSERT_TRUE(actual.has_value()) << what;
    // A ratio to 0 is undefined, so an expected 0 must be met exactly. Anything else is held to 1
    // part in 10^10 whatever its size, which suits values from 0.003 to 26 alike.
    if (expected == 0)
        EXPECT_EQ(*actual, 0) << what;
    else
        EXPECT_NEAR(*actual / expected, 1, 1e-10) << what << ": " << *actual;
}

// The Poisson fit of Mayakannan et al. (2018) and its Pearson phi, from micronuclei_reference.py.
UncertaintyInput mayakannanCurve()
{
    UncertaintyInput in;
    in.c = 0.022304969056299369;
    in.b = 0.027791355655264342;
    in.a = 0.0033327786915544172;
    // The order is varC, covCB, covCA, varB, covBA, varA: the upper triangle row by row with the
    // coefficients taken as c, b, a. The list is positional, so a swapped pair would still
    // compile.
    in.covariance = {1.9996439776661633e-6, -2.6296605050906468e-6, 4.4764132574199425e-7,
                     1.4381262681402833e-5, -2.8684801909008422e-6, 6.5304841571645704e-7};
    in.dispersion = 1.3470812607299607;
    in.mode = OverdispersionMode::Automatic; // phi > 1 scales the covariance: the quasi-Poisson fit
    return in;
}

struct MerkleCase
{
    double yieldLcl, yieldUcl;
    // Both are set or neither is: the test looks at doseLcl alone before it reads the two.
    std::optional<double> doseLcl, doseUcl; // none: the set is empty
};

struct SampleCase
{
    const char *name;
    std::vector<std::int64_t> counts;
    std::int64_t cells, micronuclei;
    // For the first sample: 251 / 1000 = 0.251; variance (449 - 251² / 1000) / 999 = 0.38639, 449
    // being the sum of k² n; index 0.38639 / 0.251 = 1.5394; u = 0.5394 sqrt(999 / (2 (1 -
    // 1/251))) = 12.08; sigmaYield = sqrt(1.5394 × 0.251 / 1000) = 0.01966. f is the index where
    // that exceeds 1 and 1 otherwise, so the second sample, with index 0.991, has f = 1.
    double yield, variance, index, u, f, sigmaYield;
    // Must be set in each row, as the test reads it without a check; a yield under c is written as
    // 0, not as none.
    std::optional<double> dose; // 0 below the curve
    std::optional<double> sigmaDose, doseLcl, doseUcl; // none below the curve
    MerkleCase merkle83, merkle95;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SampleCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const SampleCase &c, std::ostream *os)
{
    *os << c.name;
}

// micronuclei_reference.py, 20 digits.
const SampleCase kSamples[] = {
    {"OverdispersedIssueSample",
     {820, 130, 35, 10, 4, 1},
     1000,
     251,
     0.251,
     0.38638538538538538539,
     1.5393840055194636868,
     12.079046878500593321,
     1.5393840055194636868,
     0.019656688057386101415,
     5.1044262353210462016,
     0.34639325160645381576,
     4.4255079376846754381,
     5.7833445329574169651,
     {0.22450350079121935836, 0.28002448483518727803, 4.4159599958514871183, 6.0070055151138591507},
     {0.2139516923455553314, 0.29262049482511232638, 4.1849330664955564048, 6.4032875867256650589}},
    {"UnderdispersedPoissonLimits",
     {900, 95, 5},
     1000,
     105,
     0.105,
     0.10407907907907907908,
     0.99122932456265789599,
     -0.19696033135305560822,
     1.0,
     0.010246950765959598383,
     2.3264869873109133779,
     0.26439085229540422579,
     1.8082904389700719671,
     2.8446835356517547888,
     {0.091252348969479272314, 0.12040298399380957617, 1.7510222248903803223,
      2.9329620661637536789},
     {0.08587959732027814471, 0.12710890186883583066, 1.5689582249965009781,
      3.1377130734422706851}},
    {"DispersionIndexExactlyOne",
     {361, 112, 28},
     501,
     168,
     0.33532934131736526946,
     0.33532934131736526946,
     1.0,
     0.0,
     1.0,
     0.025871220352925589744,
     6.380807252048620739,
     0.43019749491534570641,
     5.5376356557751900463,
     7.2239788483220514318,
     {0.30044612660785381586, 0.37348883127621010046, 5.5191592472991753809, 7.7045773927468003014},
     {0.28653884487899202625, 0.3900460455295777859, 5.2639159211189801952, 8.3180428148414569196}},
    // The lower band at 0 Gy lies above the 83 % upper limit of the yield: no dose at 83 %.
    {"YieldBelowTheControl",
     {990, 10},
     1000,
     10,
     0.01,
     0.0099099099099099099099,
     0.99099099099099099099,
     -0.21223817998900444078,
     1.0,
     0.003162277660168379332,
     0.0,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     {0.0060155699382800216306, 0.015785766434378479672, std::nullopt, std::nullopt},
     {0.0047953886961324336357, 0.01839035604201777872, 0.0, 0.020034082642087346629}},
    {"LargeSample",
     {30000, 14000, 4500, 1200, 250, 50},
     50000,
     27850,
     0.557,
     0.65076401528030560611,
     1.1683375498748754149,
     26.616715363206669246,
     1.1683375498748754149,
     0.0036076696502875803252,
     9.1654848489369523251,
     0.49519156810899113849,
     8.1949272099954164033,
     10.136042487878488247,
     {0.55205644864612840768, 0.56198077626806195793, 8.24950946232329978, 10.833750501225293666},
     {0.54995125526293088235, 0.56411652344336549501, 8.0693344038748874494,
      11.551881327753443974}},
};

class MicronucleiSample : public ::testing::TestWithParam<SampleCase>
{
};

TEST_P(MicronucleiSample, EveryValueMatchesTheReference)
{
    const SampleCase &c = GetParam();
    // The position in counts is the number of micronuclei in a cell: {820, 130, 35, 10, 4, 1}
    // means 820 cells with none, 130 with one, and so on up to one cell with five.
    const MicronucleiResult r = evaluateMicronuclei({mayakannanCurve(), c.counts});
    EXPECT_EQ(r.sample.cells, c.cells);
    // The shared sample type calls them aberrations; here the field holds the micronuclei, the sum
    // of k times the cells of class k: 130 + 70 + 30 + 16 + 5 = 251.
    EXPECT_EQ(r.sample.aberrations, c.micronuclei);
    expectRelative(c.yield, r.yield, "yield");
    expectRelative(c.variance, r.sample.variance, "variance");
    expectRelative(c.index, r.sample.index, "DI");
    // u is 0 where DI is 1: compared absolutely there, as its rounding is all it holds.
    ASSERT_TRUE(r.sample.u.has_value());
    if (c.u == 0)
        EXPECT_NEAR(*r.sample.u, 0, 1e-12);
    else
        expectRelative(c.u, r.sample.u, "u");
    expectRelative(c.f, r.dispersionUsed, "f");
    expectRelative(c.sigmaYield, r.sigmaYield, "sigma_y");
    // The scale belongs to the curve, not to the sample, so it is the same phi for the whole
    // table. It is separate from f, which widens the error of the yield.
    expectRelative(1.3470812607299607, r.covarianceScale, "covariance scale");
    expectRelative(*c.dose, r.dose, "dose");
    // The flag and a dose of exactly 0 go together. In the fourth sample the yield 0.01 is under c
    // = 0.0223, so no dose on the curve gives it.
    EXPECT_EQ(r.belowCurve, *c.dose == 0);
    // The three delta values are present or absent together, so sigmaDose stands for all of them.
    // Below the curve the result must hold no delta at all, rather than one filled with zeros.
    if (c.sigmaDose) {
        ASSERT_TRUE(r.delta.has_value());
        expectRelative(*c.sigmaDose, r.delta->sigmaDose, "sigma_D");
        expectRelative(*c.doseLcl, r.delta->doseLcl, "delta lower");
        expectRelative(*c.doseUcl, r.delta->doseUcl, "delta upper");
        expectRelative(c.sigmaYield, r.delta->sigmaYield, "delta's sigma_y");
    } else {
        EXPECT_FALSE(r.delta.has_value());
    }
    const std::pair<const MerkleLimits *, const MerkleCase *> levels[]
        = {{&r.merkle83, &c.merkle83}, {&r.merkle95, &c.merkle95}};
    for (const auto &[m, e] : levels) {
        SCOPED_TRACE(m->level);
        EXPECT_FALSE(m->refused);
        // The fitted curve has three coefficients, c, b and a, and the number must be the same at
        // both levels.
        EXPECT_EQ(m->coefficients, 3);
        expectRelative(e->yieldLcl, m->yieldLcl, "yield lower");
        expectRelative(e->yieldUcl, m->yieldUcl, "yield upper");
        // This asks whether a limit exists, not whether it is above 0. The 95 % limits of
        // YieldBelowTheControl come here with a lower dose of 0.0, while its 83 % limits take the
        // other branch.
        if (e->doseLcl) {
            expectRelative(*e->doseLcl, m->doseLcl, "Merkle lower");
            expectRelative(*e->doseUcl, m->doseUcl, "Merkle upper");
            ASSERT_EQ(m->pieces.size(), 1u);
        } else {
            // An empty dose set is a valid outcome: the yield limits above are still given and
            // refused stays false, but there are no dose limits and no pieces.
            EXPECT_FALSE(m->doseLcl.has_value());
            EXPECT_FALSE(m->doseUcl.has_value());
            EXPECT_TRUE(m->pieces.empty());
        }
    }
}

// The name in the row becomes part of the test name, so it must be unique in the table and hold
// letters, digits and underscores alone.
INSTANTIATE_TEST_SUITE_P(Mayakannan, MicronucleiSample, ::testing::ValuesIn(kSamples),
                         [](const auto &info) { return std::string(info.param.name); });

// Compares whole texts, so a note that merely contains the wanted one does not count.
bool hasText(const std::vector<std::string> &texts, const std::string &text)
{
    for (const std::string &t : texts)
        if (t == text)
            return true;
    return false;
}

TEST(Micronuclei, NotesSayWhatTheSampleAndTheCurveGive)
{
    // The samples are picked by position: 0, 1 and 3 are the overdispersed one, the one with index
    // 0.991 and the one below the curve. Inserting a row in kSamples before them would change what
    // these checks mean.
    const MicronucleiResult over = evaluateMicronuclei({mayakannanCurve(), kSamples[0].counts});
    EXPECT_TRUE(hasText(over.notes, kMnOverdispersedNote));
    EXPECT_TRUE(over.sample.poissonRejected);
    EXPECT_TRUE(over.messages.empty());

    const MicronucleiResult under = evaluateMicronuclei({mayakannanCurve(), kSamples[1].counts});
    EXPECT_FALSE(hasText(under.notes, kMnOverdispersedNote));

    const MicronucleiResult below = evaluateMicronuclei({mayakannanCurve(), kSamples[3].counts});
    EXPECT_TRUE(hasText(below.notes, kUncBelowCurveNote));
    EXPECT_TRUE(hasText(below.notes, kUncDeltaBelowCurveMessage));

    // Significantly under-dispersed: 500 cells with one micronucleus each.
    const MicronucleiResult flat = evaluateMicronuclei({mayakannanCurve(), {500, 500}});
    // The yield is 0.5 and the variance 250 / 999 = 0.2503, so the index is 0.5005 and u about
    // -11.2: far from 0 on the negative side, unlike the -0.197 of the sample before.
    EXPECT_TRUE(hasText(flat.notes, kMnUnderdispersedNote));

    // One micronucleus: a DI, but no u (its variance 2 (N - 1)(1 - 1/X) is 0).
    const MicronucleiResult one = evaluateMicronuclei({mayakannanCurve(), {999, 1}});
    // The yield is 0.001 and the variance (1 - 0.001) / 999 = 0.001, so the index exists and is 1;
    // only u would divide by 0.
    EXPECT_TRUE(one.sample.index.has_value());
    EXPECT_FALSE(one.sample.u.has_value());

    // No micronucleus: no DI, the Poisson variance, and Merkle's lower yield limit 0.
    const MicronucleiResult none = evaluateMicronuclei({mayakannanCurve(), {1000}});
    EXPECT_TRUE(hasText(none.notes, kMnNoDispersionNote));
    // With a yield of 0 the index would be 0 / 0. Taking f = 1 keeps the later steps defined, and
    // sigmaYield becomes sqrt(1 × 0 / 1000) = 0.
    EXPECT_EQ(none.dispersionUsed, 1.0);
    EXPECT_EQ(none.merkle83.yieldLcl, 0.0);
    EXPECT_EQ(none.sigmaYield, 0.0);
}

TEST(Micronuclei, ACurveFileCovarianceIsNotScaledAgain)
{
    UncertaintyInput curve = mayakannanCurve();
    curve.mode = OverdispersionMode::AsGiven;
    const MicronucleiResult r = evaluateMicronuclei({curve, kSamples[0].counts});
    // The input still carries the dispersion 1.347, but AsGiven leaves it unapplied, so the
    // covariance comes through unchanged.
    EXPECT_EQ(r.covarianceScale, 1.0);
    EXPECT_TRUE(r.asGiven);
    EXPECT_EQ(static_cast<double>(r.covariance.varB), 1.4381262681402833e-5);
    // The same curve typed with the scaled covariance and "Poisson" gives the same limits.
    UncertaintyInput scaled = mayakannanCurve();
    const Extended k = 1.3470812607299607;
    // A dispersion multiplies variances and covariances alike, so all six terms need it; missing
    // one would change the correlations. varB, for example, goes from 1.438e-5 to about 1.937e-5.
    for (Extended *e : {&scaled.covariance.varC, &scaled.covariance.covCB, &scaled.covariance.covCA,
                        &scaled.covariance.varB, &scaled.covariance.covBA, &scaled.covariance.varA})
        *e *= k;
    // The terms now hold phi already. Leaving the mode Automatic would apply it twice, a factor of
    // 1.347² = 1.815.
    scaled.mode = OverdispersionMode::AsGiven;
    const MicronucleiResult s = evaluateMicronuclei({scaled, kSamples[0].counts});
    expectRelative(kSamples[0].merkle83.doseLcl.value(), s.merkle83.doseLcl, "Merkle lower");
    expectRelative(kSamples[0].sigmaDose.value(), s.delta->sigmaDose, "sigma_D");
}

// The yield's limits of the equivalent Poisson sample as the dispersion f passes 1 through real
// values, which integer counts cannot sweep: at f = 1 the Poisson limits of the dose-uncertainty
// window bit for bit, and no jump on either side.
TEST(Micronuclei, LimitsAreContinuousAsTheDispersionPassesOne)
{
    const std::int64_t X = 100, N = 361;
    const UncertaintyInput typed = mayakannanCurve();
    // Evaluated just to obtain the curve with its scaled covariance. The counts are 261 + 100 =
    // 361 cells with 100 micronuclei, matching N and X, but the dispersion of this sample is not
    // used below.
    const MicronucleiResult shape = evaluateMicronuclei({typed, {261, 100}});
    const CurveInUse curve = shape.curveInUse();
    for (double level : kMerkleLevels) {
        SCOPED_TRACE(level);
        std::vector<std::string> said;
        const MerkleLimits poisson = merkleLimits(curve, level, X, N, 3, false, said);
        const YieldLimits one = equivalentPoissonYieldLimits(X, N, 1, level);
        // EXPECT_EQ on purpose: at f = 1 the equivalent sample is the real one, so even a
        // difference in the last bit means that the two routes have parted.
        EXPECT_EQ(one.lcl, poisson.yieldLcl);
        EXPECT_EQ(one.ucl, poisson.yieldUcl);
        const MerkleLimits atOne = micronucleiMerkleLimits(curve, level, X, N, 1, 3, false, said);
        ASSERT_TRUE(atOne.doseLcl && atOne.doseUcl && poisson.doseLcl && poisson.doseUcl);
        EXPECT_EQ(*atOne.doseLcl, *poisson.doseLcl);
        EXPECT_EQ(*atOne.doseUcl, *poisson.doseUcl);
        // Steps of 1e-6 in f from 0.99999 to 1.00001: each moves a limit by less than 1e-5 of
        // itself, and the widths grow with f (the equivalent sample is smaller).
        std::optional<MerkleLimits> before;
        // An integer counter makes f exactly 1 at i = 0; adding 1e-6 repeatedly would gather
        // rounding and might miss it. The 21 values give 20 comparisons of neighbours.
        for (int i = -10; i <= 10; ++i) {
            const Extended f = 1 + static_cast<Extended>(i) * 1e-6L;
            const MerkleLimits m = micronucleiMerkleLimits(curve, level, X, N, f, 3, false, said);
            ASSERT_TRUE(m.doseLcl && m.doseUcl) << i;
            if (before) {
                EXPECT_LT(std::fabs(m.yieldLcl / before->yieldLcl - 1), 1e-5) << i;
                EXPECT_LT(std::fabs(m.yieldUcl / before->yieldUcl - 1), 1e-5) << i;
                EXPECT_LT(std::fabs(*m.doseLcl / *before->doseLcl - 1), 1e-5) << i;
                EXPECT_LT(std::fabs(*m.doseUcl / *before->doseUcl - 1), 1e-5) << i;
                // The comparisons are strict on both sides of 1, so this function must use an f
                // below 1 as it stands. Raising f to at least 1 happens before it, in
                // evaluateMicronuclei; done here, it would make the first ten steps equal.
                EXPECT_LT(m.yieldLcl, before->yieldLcl) << i;
                EXPECT_GT(m.yieldUcl, before->yieldUcl) << i;
            }
            before = m;
        }
    }
}

TEST(Micronuclei, RefusesWhatIsNoSample)
{
    // Each row fails for its own reason: no classes, classes that add up to 0 cells, a negative
    // count hidden in a positive total of 102, and counts that each fit in 32 bits but add up to
    // 2147483648, one past the signed maximum.
    const struct
    {
        const char *name;
        std::vector<std::int64_t> counts;
    } bad[] = {{"empty", {}},
               {"no cell", {0, 0, 0}},
               {"negative", {100, -1, 3}},
               {"too many", {2147483647, 1}}};
    for (const auto &b : bad)
        EXPECT_THROW(evaluateMicronuclei({mayakannanCurve(), b.counts}), Error) << b.name;
}

} // namespace
} // namespace orbela
