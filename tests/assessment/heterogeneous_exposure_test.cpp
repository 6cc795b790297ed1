// Two doses at once against an independent 40-digit evaluation (heterogeneous_reference.py, run
// with mpmath beside this file): the fit inside and on Dolphin's boundary, its profile-likelihood
// limits, the doses on the IAEA example curve, F1 and the two boundary tests; the boundary fits
// recognised; the distributions refused.
#include "assessment/heterogeneous_exposure.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "tools/g_function.h"

#include "iaea_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace orbela {
namespace {

CurveInUse iaeaCurve(double G)
{
    return {kIaeaC, kIaeaB, kIaeaA * G, G, kIaeaCovariance, true};
}

void expectClose(double expected, std::optional<double> actual, const char *what)
{
    ASSERT_TRUE(actual.has_value()) << what;
    if (expected == 0)
        EXPECT_EQ(*actual, 0) << what;
    else
        EXPECT_NEAR(*actual / expected, 1, 1e-9) << what << ": " << formatGeneral(*actual);
}

// The reference script's values, printed to 20 digits: the inner maximum by findroot on the
// score from a floating-point EM start, Dolphin's fit by findroot on λ / (1 - e^-λ) = X / M, each
// profile as the best of its inner stationary point and a scan of its faces, each limit halved
// to 40 digits in the bracket a scan finds, the doses as roots on the curve with A = a G, and
// the p-values as erfc(sqrt(x / 2)) / 2.
struct Expected
{
    const char *name;
    std::vector<std::int64_t> counts;
    double d0, G;
    HeterogeneousFit fit;
    double omega, omegaLcl, omegaUcl, lambda1, lambda1Lcl, lambda1Ucl, lambda2, lambda2Lcl,
        lambda2Ucl, logLikelihood;
    double dose1, dose1Lcl, dose1Ucl, dose2, dose2Lcl, dose2Ucl, fraction1;
    double llWhole, llDolphin, devDW, pDW, devTD, pTD;
    const char *verdict;
};

const double kG32 = static_cast<double>(gFunction(1.5L)); // t = 3 h, t0 = 2 h

const Expected kCases[] = {
    {"TwoDoses",
     {160, 55, 19, 17, 9, 4},
     2.7,
     1,
     HeterogeneousFit::TwoDoses,
     0.27715318689674486817,
     0.17044026515698985075,
     0.4353466098968054068,
     2.1415792471280361551,
     1.5754677369965760708,
     2.8540443688722031107,
     0.22692255297922976066,
     0.086670721218794347553,
     0.36186473013916152567,
     -312.78938274586508172,
     5.6626332025976533019,
     4.8333178165958543012,
     6.562632850221599574,
     1.7324872520344928491,
     1.0089332412105410938,
     2.2307066889905331845,
     0.62174998423590583381,
     -346.9085061714314877,
     -317.0342114162301674,
     59.748589510402640597,
     5.3891195090317172146e-15,
     8.48965734073017135,
     0.0017858553513738200038,
     kHetVerdictTwo},
    {"DolphinBoundary",
     {302, 28, 22, 8, 1},
     2.7,
     1,
     HeterogeneousFit::Dolphin,
     0.23724350553360970922,
     0.15860501131319604475,
     0.31341806954860816396,
     1.1676117735078079389,
     0.8624946464293236149,
     1.5775078500248589059,
     0,
     0,
     0.046483223518855441964,
     -224.92802674932368833,
     4.1379343261992110887,
     3.5332289990086543396,
     4.8365532399582800063,
     0,
     0,
     0.69623883768128506697,
     0.59018168287282626517,
     -261.13214479097013763,
     -224.92802674932368833,
     72.408236083292898611,
     8.7491074325180122699e-18,
     0,
     0.5,
     kHetVerdictDolphin},
    // The doses of a protracted exposure read from the curve with a G; D0 of 2 Gy.
    {"TwoDosesProtracted",
     {160, 55, 19, 17, 9, 4},
     2,
     kG32,
     HeterogeneousFit::TwoDoses,
     0.27715318689674486817,
     0.17044026515698985075,
     0.4353466098968054068,
     2.1415792471280361551,
     1.5754677369965760708,
     2.8540443688722031107,
     0.22692255297922976066,
     0.086670721218794347553,
     0.36186473013916152567,
     -312.78938274586508172,
     7.013135232672830886,
     5.9790115804798254425,
     8.1354759132693209894,
     2.1145179254877005637,
     1.2151449628853521393,
     2.7348895497804893223,
     0.81618057076128953853,
     -346.9085061714314877,
     -317.0342114162301674,
     59.748589510402640597,
     5.3891195090317172146e-15,
     8.48965734073017135,
     0.0017858553513738200038,
     kHetVerdictTwo},
};

class HeterogeneousReference : public testing::TestWithParam<Expected>
{
};

TEST_P(HeterogeneousReference, MatchesTheIndependentEvaluation)
{
    const Expected &e = GetParam();
    const HeterogeneousOutcome out = evaluateHeterogeneous(e.counts, iaeaCurve(e.G), e.d0);
    ASSERT_TRUE(out.result.has_value()) << out.refusal;
    const HeterogeneousResult &r = *out.result;
    EXPECT_EQ(r.fit, e.fit);
    expectClose(e.omega, r.omega, "omega");
    expectClose(e.omegaLcl, r.omegaLcl, "omega_lcl");
    expectClose(e.omegaUcl, r.omegaUcl, "omega_ucl");
    expectClose(e.lambda1, r.lambda1, "lambda1");
    expectClose(e.lambda1Lcl, r.lambda1Lcl, "lambda1_lcl");
    expectClose(e.lambda1Ucl, r.lambda1Ucl, "lambda1_ucl");
    expectClose(e.lambda2, r.lambda2, "lambda2");
    expectClose(e.lambda2Lcl, r.lambda2Lcl, "lambda2_lcl");
    expectClose(e.lambda2Ucl, r.lambda2Ucl, "lambda2_ucl");
    expectClose(e.logLikelihood, r.logLikelihood, "loglik");
    expectClose(e.dose1, r.dose1, "dose1");
    expectClose(e.dose1Lcl, r.dose1Lcl, "dose1_lcl");
    expectClose(e.dose1Ucl, r.dose1Ucl, "dose1_ucl");
    expectClose(e.dose2, r.dose2, "dose2");
    expectClose(e.dose2Lcl, r.dose2Lcl, "dose2_lcl");
    expectClose(e.dose2Ucl, r.dose2Ucl, "dose2_ucl");
    expectClose(e.fraction1, r.fraction1, "fraction1");
    expectClose(e.llWhole, r.logLikelihoodWholeBody, "loglik_whole_body");
    expectClose(e.llDolphin, r.logLikelihoodDolphin, "loglik_dolphin");
    expectClose(e.devDW, r.devianceDolphinVsWhole, "deviance_dolphin_vs_whole");
    expectClose(e.pDW, r.pDolphinVsWhole, "p_dolphin_vs_whole");
    expectClose(e.devTD, r.devianceTwoVsDolphin, "deviance_two_vs_dolphin");
    expectClose(e.pTD, r.pTwoVsDolphin, "p_two_vs_dolphin");
    EXPECT_EQ(r.verdict, e.verdict);
    EXPECT_TRUE(r.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(IaeaCurve, HeterogeneousReference, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The samples on which the program's profiles stopped at a local maximum or handed the root
// finder an interval that did not bracket its root (the fit then aborted): each profile
// maximised globally by heterogeneous_reference.py (evaluate_global: a fine floating-point scan
// of the free parameters, refined at 40 digits, against every face), each limit where that
// profile's deviance is χ²₁(0.95). λ1's upper limit does not exist where the whole body's
// deviance stays within the bound (NaN here).
struct GlobalExpected
{
    const char *name;
    std::vector<std::int64_t> counts;
    double omega, lambda1, lambda2, logLikelihood; // ω NaN: λ1 = λ2, where ω is any
    double omegaLcl, omegaUcl, lambda1Lcl, lambda1Ucl, lambda2Lcl, lambda2Ucl;
};

const double kNone = std::nan("");

const GlobalExpected kGlobalCases[] = {
    // 3 530 cells at about 5.2 Gy on the example curve: the fit aborted in toms748_solve.
    {"ExampleCurveSample",
     {1022, 1246, 775, 332, 112, 32, 9, 2},
     0.18445895261120050989,
     1.8006666855013012547,
     1.1447287561834731984,
     -5130.4098424106542341,
     0.00091339252597357443253,
     0.99682467825744973875,
     1.2605232427445789041,
     4.7956916949504595668,
     0,
     1.2766058842940634344},
    // A Poisson sample at λ = 17 in 100 cells: aborted too.
    {"PoissonAt17",
     {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 4, 5, 7, 8, 9, 10, 10, 9, 8, 7, 6, 4, 3, 2, 2, 1, 1},
     kNone,
     16.97,
     16.97,
     -278.86145108746607748,
     0,
     1,
     16.175353273883886476,
     kNone,
     0,
     17.790255807475771079},
    // λ2's upper limit was 0.415119, inside the set, where the inner maximisation stopped at a
    // local maximum.
    {"LocalMaximumAtLambda2Upper",
     {1240, 489, 101, 14, 3, 1},
     0.011486860393856523714,
     1.7883270450041620388,
     0.38977923236625074672,
     -1534.0258710090449599,
     0,
     1,
     0.39670855429423354783,
     kNone,
     0,
     0.42652730649320357478},
    // λ2's upper limit was 1.02e-239 against 3.765e-9: the search's first step, 0.01, was a
    // million times the mean.
    {"TinyLambda2",
     {2147483640, 5, 2},
     7.9736958968237420058e-9,
     0.52559711856965215858,
     0,
     -148.38428090459408204,
     5.4612824993725181621e-10,
     4.2350675778021724282e-8,
     0.090327695378806967082,
     2.7834902786069612411,
     0,
     3.7654497541543420559e-9},
    // The slowest sample (3.4 s): its limits as they are, now found in milliseconds.
    {"SlowSample",
     {6, 29, 74, 133, 189, 220, 217, 185, 139, 93, 56, 30, 16, 7, 3},
     0.95919872520319907377,
     5.9876698275093871299,
     2.9740450065888851908,
     -3235.1400000065822164,
     0.0022849027800500541849,
     0.99997616971590012733,
     5.7928970562052869825,
     8.4081621400152009625,
     0,
     5.8696341027323915237},
};

void PrintTo(const GlobalExpected &e, std::ostream *os)
{
    *os << e.name;
}

class HeterogeneousGlobalProfile : public testing::TestWithParam<GlobalExpected>
{
};

void expectLimit(double expected, std::optional<double> actual, const char *what)
{
    if (std::isnan(expected))
        EXPECT_FALSE(actual.has_value()) << what << ": " << formatGeneral(actual.value_or(0));
    else
        expectClose(expected, actual, what);
}

TEST_P(HeterogeneousGlobalProfile, EachLimitIsWhereTheGlobalProfileReachesTheBound)
{
    const GlobalExpected &e = GetParam();
    const HeterogeneousOutcome out = evaluateHeterogeneous(e.counts, iaeaCurve(1), 2.7);
    ASSERT_TRUE(out.result.has_value()) << out.refusal;
    const HeterogeneousResult &r = *out.result;
    if (!std::isnan(e.omega))
        expectClose(e.omega, r.omega, "omega");
    expectClose(e.lambda1, r.lambda1, "lambda1");
    expectClose(e.lambda2, r.lambda2, "lambda2");
    expectClose(e.logLikelihood, r.logLikelihood, "loglik");
    expectLimit(e.omegaLcl, r.omegaLcl, "omega_lcl");
    expectLimit(e.omegaUcl, r.omegaUcl, "omega_ucl");
    expectLimit(e.lambda1Lcl, r.lambda1Lcl, "lambda1_lcl");
    expectLimit(e.lambda1Ucl, r.lambda1Ucl, "lambda1_ucl");
    expectLimit(e.lambda2Lcl, r.lambda2Lcl, "lambda2_lcl");
    expectLimit(e.lambda2Ucl, r.lambda2Ucl, "lambda2_ucl");
    // Every limit exists or is said not to: none is missing for want of a search.
    EXPECT_TRUE(r.messages.empty()) << r.messages.front();
    EXPECT_EQ(r.notes.empty(), !std::isnan(e.lambda1Ucl));
}

INSTANTIATE_TEST_SUITE_P(IssueSamples, HeterogeneousGlobalProfile, testing::ValuesIn(kGlobalCases),
                         [](const auto &info) { return std::string(info.param.name); });

// About one random realistic mixture in 100 aborted: 150 from a fixed seed each give a fit whose
// every limit is found (or said not to exist) and lies on its side of the estimate.
TEST(HeterogeneousExposure, RandomRealisticMixturesAllGetTheirLimits)
{
    std::mt19937_64 random(40);
    std::uniform_real_distribution<double> unit(0, 1);
    int fitted = 0;
    for (int sample = 0; sample < 150; ++sample) {
        const int cells = 200 + static_cast<int>(unit(random) * 2800);
        const double omega = 0.1 + 0.9 * unit(random), lambda1 = 0.1 + 5.9 * unit(random);
        const double kind = unit(random);
        const double lambda2 = kind < 0.2 ? lambda1 : kind < 0.4 ? 0 : lambda1 * unit(random);
        std::vector<std::int64_t> counts(kHeterogeneousMaxClasses, 0);
        for (int i = 0; i < cells; ++i) {
            const double lambda = unit(random) < omega ? lambda1 : lambda2;
            int k = 0;
            if (lambda > 0) {
                std::poisson_distribution<int> poisson(lambda);
                k = std::min(poisson(random), kHeterogeneousMaxClasses - 1);
            }
            ++counts[static_cast<std::size_t>(k)];
        }
        const HeterogeneousOutcome out = evaluateHeterogeneous(counts, iaeaCurve(1), 2.7);
        if (!out.result) {
            // Only the distributions the fit does not take, never a failure of its searches.
            EXPECT_NE(out.refusal, kHetFailedMessage) << sample;
            continue;
        }
        ++fitted;
        const HeterogeneousResult &r = *out.result;
        EXPECT_TRUE(r.messages.empty()) << sample << ": " << r.messages.front();
        const struct
        {
            double estimate;
            std::optional<double> lcl, ucl;
        } parameters[] = {{r.omega, r.omegaLcl, r.omegaUcl},
                          {r.lambda1, r.lambda1Lcl, r.lambda1Ucl},
                          {r.lambda2, r.lambda2Lcl, r.lambda2Ucl}};
        for (const auto &p : parameters) {
            ASSERT_TRUE(p.lcl.has_value()) << sample;
            EXPECT_LE(*p.lcl, p.estimate) << sample;
            if (p.ucl) {
                EXPECT_GE(*p.ucl, p.estimate) << sample;
            }
        }
        EXPECT_TRUE(r.omegaUcl && r.lambda2Ucl) << sample;
        EXPECT_EQ(r.lambda1Ucl.has_value(), r.notes.empty()) << sample;
    }
    EXPECT_GT(fitted, 140);
}

TEST(HeterogeneousExposure, TheLogLikelihoodKeepsTheFactorials)
{
    // One cell with 2 aberrations, one Poisson of mean 2: ln(e^-2 2^2 / 2!) = -2 + ln 2.
    EXPECT_NEAR(static_cast<double>(mixtureLogLikelihood({0, 0, 1}, {1, 2, 2})), -2 + std::log(2.0),
                1e-15);
    // λ2 = 0 puts the other cells at 0 aberrations alone.
    EXPECT_NEAR(static_cast<double>(mixtureLogLikelihood({3, 0, 1}, {0.5L, 2, 0})),
                3 * std::log(0.5 * std::exp(-2.0) + 0.5) + std::log(0.5 * std::exp(-2.0) * 2),
                1e-14);
}

TEST(HeterogeneousExposure, ClassesBeyondTheLastCellChangeNothing)
{
    const CurveInUse curve = iaeaCurve(1);
    const HeterogeneousOutcome a = evaluateHeterogeneous({160, 55, 19, 17, 9, 4}, curve, 2.7);
    std::vector<std::int64_t> padded {160, 55, 19, 17, 9, 4};
    padded.resize(kHeterogeneousMaxClasses, 0);
    const HeterogeneousOutcome b = evaluateHeterogeneous(padded, curve, 2.7);
    ASSERT_TRUE(a.result && b.result);
    EXPECT_EQ(a.result->omega, b.result->omega);
    EXPECT_EQ(a.result->lambda1Ucl, b.result->lambda1Ucl);
    EXPECT_EQ(a.result->logLikelihood, b.result->logLikelihood);
}

TEST(HeterogeneousExposure, AnUnderDispersedSampleIsTheWholeBody)
{
    // Variance below the mean: neither mixture improves on one Poisson distribution.
    const std::vector<std::int64_t> counts {100, 50, 13, 2};
    const HeterogeneousOutcome out = evaluateHeterogeneous(counts, iaeaCurve(1), 2.7);
    ASSERT_TRUE(out.result.has_value());
    const HeterogeneousResult &r = *out.result;
    const double mean = (50.0 + 26 + 6) / 165;
    EXPECT_EQ(r.fit, HeterogeneousFit::WholeBody);
    EXPECT_EQ(r.fitNote, kHetWholeBodyNote);
    EXPECT_EQ(r.omega, 1);
    EXPECT_NEAR(r.lambda1, mean, 1e-15);
    EXPECT_EQ(r.lambda1, r.lambda2);
    EXPECT_EQ(r.logLikelihood, r.logLikelihoodWholeBody);
    EXPECT_EQ(r.logLikelihoodDolphin, r.logLikelihoodWholeBody);
    EXPECT_EQ(r.pDolphinVsWhole, 0.5);
    EXPECT_EQ(r.pTwoVsDolphin, 0.5);
    EXPECT_EQ(r.verdict, kHetVerdictWhole);
    EXPECT_EQ(r.fraction1, 1);
    // λ2 may be anything up to the mean at ω = 1, so its lower limit is 0 and ω's interval whole.
    EXPECT_EQ(r.lambda2Lcl, 0);
    EXPECT_EQ(r.omegaLcl, 0);
    EXPECT_EQ(r.omegaUcl, 1);
    // A tiny share at a large λ1 costs less than the bound: λ1 has no upper limit, which is a
    // finding said as a note, not a limit the search failed to find.
    EXPECT_FALSE(r.lambda1Ucl.has_value());
    EXPECT_FALSE(r.dose1Ucl.has_value());
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(r.notes, std::vector<std::string> {kHetNoLambda1UpperNote});
}

TEST(HeterogeneousExposure, TheDolphinBoundaryIsSaid)
{
    const HeterogeneousOutcome out = evaluateHeterogeneous({302, 28, 22, 8, 1}, iaeaCurve(1), 2.7);
    ASSERT_TRUE(out.result.has_value());
    EXPECT_EQ(out.result->fitNote, kHetDolphinNote);
    const HeterogeneousOutcome inner
        = evaluateHeterogeneous({160, 55, 19, 17, 9, 4}, iaeaCurve(1), 2.7);
    ASSERT_TRUE(inner.result.has_value());
    EXPECT_EQ(inner.result->fitNote, "");
}

TEST(HeterogeneousExposure, RefusesWhatCannotBeFitted)
{
    struct Case
    {
        const char *name;
        std::vector<std::int64_t> counts;
        const char *refusal;
    };
    std::vector<std::int64_t> tooManyClasses(kHeterogeneousMaxClasses + 1, 1);
    const Case cases[] = {
        {"Empty", {}, kHetTooFewClassesMessage},
        {"OneClass", {0, 0, 40}, kHetTooFewClassesMessage},
        {"NoCellWithTwo", {500, 30}, kHetNeedsTwoMessage},
        {"TooManyCells", {2147483647, 0, 1}, kHetTooManyMessage},
        {"TooManyAberrations", {10, 0, 1073741824}, kHetTooManyMessage},
        {"TooManyClasses", tooManyClasses, kHetTooManyClassesMessage},
    };
    for (const Case &c : cases) {
        const HeterogeneousOutcome out = evaluateHeterogeneous(c.counts, iaeaCurve(1), 2.7);
        EXPECT_FALSE(out.result.has_value()) << c.name;
        EXPECT_EQ(out.refusal, c.refusal) << c.name;
    }
    EXPECT_THROW(evaluateHeterogeneous({10, -1, 2}, iaeaCurve(1), 2.7), Error);
    EXPECT_THROW(evaluateHeterogeneous({10, 1, 2}, iaeaCurve(1), 0), Error);
}

} // namespace
} // namespace orbela
