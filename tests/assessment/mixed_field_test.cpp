// A mixed neutron and gamma field: the gamma, neutron and total doses with their delta-method
// limits against values computed apart (mixed_field_reference.py: mpmath at 50 digits, the dose
// by findroot and every derivative by numerical differentiation), the check values, pure gamma
// against the dose-uncertainty window's delta method, and the refusals.
#include "assessment/mixed_field.h"

#include "assessment/curve_uncertainty.h"
#include "common/errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orbela {
namespace {

// The tolerance is on the quotient, so a dose of 0.05 and one of 2.6 are held to the same ten
// digits. An expected 0 cannot be divided by and must come back as exactly 0. A plain double
// converts to an optional that holds a value, so this one helper serves the doses and their
// optional limits alike.
void expectRelative(double expected, std::optional<double> actual, const std::string &what)
{
    // ASSERT_TRUE leaves only this helper, not the test that called it, and it has to come before
    // the first dereference of the optional.
    ASSERT_TRUE(actual.has_value()) << what;
    if (expected == 0)
        EXPECT_EQ(*actual, 0) << what;
    else
        EXPECT_NEAR(*actual / expected, 1, 1e-10) << what << ": " << *actual;
}

MixedFieldCurve gammaCurve()
{
    MixedFieldCurve c;
    c.c = 0.0012803190139270208;
    c.b = 0.0210387243280199671;
    c.a = 0.0630325340436019427;
    // The order is Var(c), Cov(c,b), Cov(c,a), Var(b), Cov(b,a), Var(a), the upper triangle row by
    // row. A swapped pair would still compile and only show as wrong sigmas.
    c.covariance = {2.2222314035235019e-07L, -9.9490438104176222e-07L, 4.3799444985566782e-07L,
                    2.6601012699432399e-05L, -1.5104938204460778e-05L, 1.6059139496172703e-05L};
    return c;
}

// A linear neutron curve with a quasi-Poisson covariance (x phi 5.8675), used as given.
MixedFieldCurve linearNeutron()
{
    // The quadratic coefficient is left unset, and the tests count on it being 0: the check sample
    // expects a cleaned coefficient of exactly 0 without photons.
    MixedFieldCurve c;
    c.c = 0.0016659304824535677;
    c.b = 0.7718789789460808182;
    // The zeros stand at Cov(c,a), Cov(b,a) and Var(a), as a linear curve has no uncertainty in a.
    c.covariance
        = {1.6812007067047498e-07L, -2.0264975301062945e-07L, 0, 8.0944945918425149e-03L, 0, 0};
    return c;
}

// The one neutron curve here with a quadratic term of its own. The term is large enough to stay
// positive once a photon share of 0.15 is taken off, so its case reaches the quadratic solution
// without the clamp.
MixedFieldCurve quadraticNeutron()
{
    MixedFieldCurve c;
    c.c = 0.002;
    c.b = 0.6;
    c.a = 0.05;
    c.covariance = {1e-07L, -2e-07L, 1e-08L, 4e-03L, -1e-04L, 2e-04L};
    return c;
}

// The limits lie symmetrically about the dose at 1.96 sigma: in the check case 0.89224 - 1.95996 x
// 0.11353 = 0.66974. The references are filled in by position, so the order of the members must
// stay as it is.
struct DoseReference
{
    double dose, sigma, lcl, ucl;
};

// One field with its expected results, filled in by position, so a new member belongs at the end
// or in every entry.
struct Case
{
    const char *name;
    std::vector<std::int64_t> counts;
    MixedFieldCurve neutron;
    double p;
    std::optional<double> ratio; // none: a pure neutron field
    double ratioSd;
    // The standard error of the yield, sqrt(Y DI / N), with DI taken as 1 when it is smaller. The
    // check sample gives sqrt(0.457143 x 1.609957 / 350) = 0.045856; the Poisson-like one has a DI
    // of about 0.983 and gives sqrt(0.495951 / 988) = 0.022405.
    double sigmaYield;
    DoseReference gamma, neutronDose, total;
    bool clamped;
};

const double kRatio = 0.56179775280898876; // 1/1.78

// python3 tests/assessment/mixed_field_reference.py
const Case kCases[] = {
    {"check, overdispersed",
     {250, 60, 25, 10, 5},
     linearNeutron(),
     0,
     kRatio,
     0,
     0.045856308244222355174,
     {0.89224069492322315101, 0.11352523705213062297, 0.66973531896467504115,
      1.1147460708817712609},
     {0.50125881737259727224, 0.063778223062994731545, 0.37625579717116575075,
      0.62626183757402879372},
     {1.3934995122958204232, 0.17730346011512535451, 1.0459911161358407919, 1.7410079084558000546},
     false},
    {"Poisson-like",
     {600, 300, 75, 12, 1},
     linearNeutron(),
     0,
     kRatio,
     0,
     0.022404801236010784741,
     {0.96015434569163755863, 0.093016233582619083533, 0.7778458778921390775,
      1.1424628134911360398},
     {0.53941255375934693916, 0.052256311001471394867, 0.43699206623153880444,
      0.64183304128715507389},
     {1.4995668994509844978, 0.1452725445840904784, 1.2148379441236778819, 1.7842958547782911136},
     false},
    {"photons, the quadratic clamped",
     {250, 60, 25, 10, 5},
     linearNeutron(),
     0.1,
     kRatio,
     0,
     0.045856308244222355174,
     {0.82365278624916244934, 0.10767751448360537734, 0.61260873591650587888,
      1.0346968365818190198},
     {0.46272628440964182214, 0.060492985664946840766, 0.34416221118904824409,
      0.5812903576302354002},
     {1.2863790706588042715, 0.16817050014855221811, 0.95677094710555412297, 1.61598719421205442},
     true},
    {"neutron-dominated, rho 10",
     {250, 60, 25, 10, 5},
     linearNeutron(),
     0,
     10.0,
     0,
     0.045856308244222355174,
     {0.058870049453031726492, 0.0090431045889760750994, 0.041145890150209731054,
      0.07659420875585372193},
     {0.58870049453031726492, 0.090431045889760750994, 0.41145890150209731054,
      0.7659420875585372193},
     {0.64757054398334899141, 0.099474150478736826094, 0.45260479165230704159,
      0.84253629631439094123},
     false},
    {"pure gamma",
     {600, 300, 75, 12, 1},
     linearNeutron(),
     0,
     0.0,
     0,
     0.022404801236010784741,
     {2.6394836793852593436, 0.085375300213161076299, 2.4721511657981688388, 2.8068161929723498483},
     {0, 0, 0, 0},
     {2.6394836793852593436, 0.085375300213161076299, 2.4721511657981688388, 2.8068161929723498483},
     false},
    {"pure neutron",
     {250, 60, 25, 10, 5},
     linearNeutron(),
     0,
     std::nullopt,
     0,
     0.045856308244222355174,
     {0, 0, 0, 0},
     {0.59058809808677812055, 0.09093118213145460953, 0.4123662560374749837,
      0.76880994013608125739},
     {0.59058809808677812055, 0.09093118213145460953, 0.4123662560374749837,
      0.76880994013608125739},
     false},
    {"photons, a quadratic neutron curve, the ratio uncertain",
     {400, 90, 30, 8, 2},
     quadraticNeutron(),
     0.15,
     1.5,
     0.2,
     0.029950553512643298866,
     {0.30044778819486086268, 0.05328137121942973396, 0.19601821955786960544,
      0.40487735683185211991},
     {0.45067168229229129401, 0.055950126863551874941, 0.341011448709282647,
      0.56033191587529994103},
     {0.75111947048715215669, 0.09953618688432378645, 0.55603212903542944518,
      0.9462068119388748682},
     false},
};

MixedFieldInput inputOf(const Case &c)
{
    MixedFieldInput in;
    in.gamma = gammaCurve();
    in.neutron = c.neutron;
    in.photonFraction = c.p;
    // Just one of the two may be set, since an input holding both is refused. Pure neutrons have
    // no finite ratio and can only be given as a fraction of 1.
    if (c.ratio)
        in.ratio = c.ratio;
    else
        in.neutronFraction = 1.0;
    in.ratioSd = c.ratioSd;
    in.distribution = c.counts;
    return in;
}

// A sigma or limit that is missing fails here even where 0 is expected: a pure field must report 0
// for the absent radiation, not leave it empty.
void expectDose(const DoseReference &e, const MixedFieldDose &d, const std::string &what)
{
    expectRelative(e.dose, d.dose, what + " dose");
    expectRelative(e.sigma, d.sigma, what + " sigma");
    expectRelative(e.lcl, d.lcl, what + " lcl");
    expectRelative(e.ucl, d.ucl, what + " ucl");
}

// The neutron curve's own c plays no part in the dose. The pure neutron case expects (160/350 -
// 0.0012803) / 0.7718790 = 0.590588, which takes the gamma curve's c as the background.
TEST(MixedField, DosesAndLimitsAgreeWithTheReference)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const MixedFieldResult r = evaluateMixedField(inputOf(c));
        expectRelative(c.sigmaYield, r.sigmaYield, "sigma_y");
        expectDose(c.gamma, r.gamma, "gamma");
        expectDose(c.neutronDose, r.neutron, "neutron");
        expectDose(c.total, r.total, "total");
        EXPECT_EQ(r.neutronQuadraticClamped, c.clamped);
    }
}

TEST(MixedField, TheCheckSamplesFigures)
{
    // The tests pick their cases by position: 0 is the check sample, 2 the clamped one and 4 pure
    // gamma. New cases go at the end of the table.
    const MixedFieldResult r = evaluateMixedField(inputOf(kCases[0]));
    // 250 + 60 + 25 + 10 + 5 = 350 cells, and 60 x 1 + 25 x 2 + 10 x 3 + 5 x 4 = 160 aberrations.
    EXPECT_EQ(r.cells, 350);
    EXPECT_EQ(r.aberrations, 160);
    expectRelative(1.6099570201, r.dispersionIndex, "DI"); // the ten digits
    EXPECT_NEAR(r.dispersionIndex.value(), 1.6099570200573065903, 1e-15);
    // The fraction is ratio / (1 + ratio), here 0.5618 / 1.5618 = 0.3597.
    EXPECT_NEAR(r.neutronFraction, kRatio / (1 + kRatio), 1e-16);
    // The cleaning leaves a curve without photons as it is.
    EXPECT_EQ(r.neutronBClean, 0.7718789789460808182);
    EXPECT_EQ(r.neutronAClean, 0);

    // The photons' share taken off: b' = (b_n - p b_g) / (1 - p), a' clamped at 0.
    const MixedFieldResult photons = evaluateMixedField(inputOf(kCases[2]));
    // In numbers (0.771879 - 0.002104) / 0.9 = 0.855306. The neutron slope rises, because the same
    // yield is now put down to 90 % of the dose.
    EXPECT_NEAR(photons.neutronBClean, (0.7718789789460808182 - 0.1 * 0.0210387243280199671) / 0.9,
                1e-16);
    EXPECT_EQ(photons.neutronAClean, 0);
    EXPECT_NE(std::find(photons.notes.begin(), photons.notes.end(), kMixedClampNote),
              photons.notes.end());
}

TEST(MixedField, ANeutronFractionIsTheRatioItStandsFor)
{
    MixedFieldInput byRatio = inputOf(kCases[0]);
    MixedFieldInput byFraction = byRatio;
    // The copy still holds the ratio, and an input with both is refused, so it has to be cleared
    // before the fraction is set.
    byFraction.ratio.reset();
    byFraction.neutronFraction = 0.36; // rho = 0.36 / 0.64 = 0.5625
    byRatio.ratio = 0.5625;
    const MixedFieldResult a = evaluateMixedField(byRatio), b = evaluateMixedField(byFraction);
    EXPECT_NEAR(b.total.dose / a.total.dose, 1, 1e-15);
    EXPECT_NEAR(*b.total.sigma / *a.total.sigma, 1, 1e-15);
    // A fraction of 0 is pure gamma.
    byFraction.neutronFraction = 0.0;
    const MixedFieldResult gamma = evaluateMixedField(byFraction);
    EXPECT_EQ(gamma.neutron.dose, 0);
    // Equality is exact: with no neutron dose nothing may be added to the gamma dose, not even a
    // rounding error.
    EXPECT_EQ(gamma.total.dose, gamma.gamma.dose);
}

TEST(MixedField, BelowTheBackgroundTheDosesAre0WithoutLimits)
{
    MixedFieldInput in = inputOf(kCases[0]);
    in.distribution = {999, 1}; // 0.001 per cell, below c_gamma 0.00128
    const MixedFieldResult r = evaluateMixedField(in);
    EXPECT_TRUE(r.belowBackground);
    for (const MixedFieldDose *d : {&r.gamma, &r.neutron, &r.total}) {
        EXPECT_EQ(d->dose, 0);
        // Empty, not 0, unlike the absent radiation of a pure field. A 0 here would claim a dose
        // known without uncertainty.
        EXPECT_FALSE(d->sigma || d->lcl || d->ucl);
    }
    EXPECT_NE(std::find(r.notes.begin(), r.notes.end(), kMixedBelowBackgroundNote), r.notes.end());
    // A sample without a single aberration has a yield of 0 and must take the same path.
    in.distribution = {1000};
    EXPECT_TRUE(evaluateMixedField(in).belowBackground);
}

// Pure gamma on a sample with DI <= 1 is the dose-uncertainty window's delta method on the gamma
// curve, the covariance taken as Poisson.
TEST(MixedField, PureGammaIsTheUncertaintyWindowsDeltaMethod)
{
    const MixedFieldResult r = evaluateMixedField(inputOf(kCases[4]));
    UncertaintyInput u;
    const MixedFieldCurve g = gammaCurve();
    u.c = g.c;
    u.b = g.b;
    u.a = g.a;
    u.covariance = g.covariance;
    // Case 4 has a DI of about 0.983, for which the mixed field uses the plain Poisson error. The
    // other calculation has to be told the same, or the two sigmas would differ.
    u.mode = OverdispersionMode::Poisson;
    u.distribution = kCases[4].counts;
    const UncertaintyResult w = evaluateUncertainty(u);
    ASSERT_TRUE(w.delta && w.dose);
    expectRelative(*w.dose, r.gamma.dose, "dose");
    expectRelative(w.delta->sigmaDose, r.gamma.sigma, "sigma");
    expectRelative(w.delta->doseLcl, r.gamma.lcl, "lcl");
    expectRelative(w.delta->doseUcl, r.gamma.ucl, "ucl");
}

TEST(MixedField, BadInputsAreRefusedNamingWhatIsWrong)
{
    struct Bad
    {
        const char *what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*spoil)(MixedFieldInput &);
        const char *message;
    };
    // The last case's eigenvalue can be checked by hand. With Cov(b,a) = 1 beside variances of
    // 2.66e-05 and 1.61e-05, the b and a block has eigenvalues of about 2.13e-05 + 1 and 2.13e-05
    // - 1, the second being -0.9999787.
    const Bad cases[] = {
        {"p = 1", [](MixedFieldInput &in) { in.photonFraction = 1; },
         "The photon fraction of the neutron calibration's dose must be at least 0 and below 1."},
        {"p < 0", [](MixedFieldInput &in) { in.photonFraction = -0.1; },
         "The photon fraction of the neutron calibration's dose must be at least 0 and below 1."},
        {"a negative ratio", [](MixedFieldInput &in) { in.ratio = -0.5; },
         "The ratio of the neutron to the gamma dose must not be below 0."},
        {"a fraction above 1",
         [](MixedFieldInput &in) {
             // Without this the input would hold a ratio as well and be refused for that, not for
             // the range.
             in.ratio.reset();
             in.neutronFraction = 1.2;
         },
         "The neutron fraction of the dose must lie between 0 and 1."},
        {"both", [](MixedFieldInput &in) { in.neutronFraction = 0.5; },
         "Give either the ratio of the neutron to the gamma dose or the neutron fraction of the "
         "dose."},
        {"a negative ratio uncertainty", [](MixedFieldInput &in) { in.ratioSd = -1; },
         "The ratio's standard uncertainty must not be below 0."},
        {"no cells",
         [](MixedFieldInput &in) {
             in.distribution = {0, 0};
         },
         "The sample holds no cells."},
        {"a negative count",
         [](MixedFieldInput &in) {
             in.distribution = {10, -1};
         },
         "A number of cells must not be negative."},
        {"a curve without a dose",
         [](MixedFieldInput &in) {
             in.gamma.b = -0.5;
             in.gamma.a = -0.1;
             // With no neutrons only the spoilt gamma curve is left. It falls from c as the dose
             // grows and never reaches the sample's yield of 0.457.
             in.ratio = 0.0;
         },
         "The curves give no dose for this yield in this field."},
        {"a negative variance", [](MixedFieldInput &in) { in.neutron.covariance.varB = -1; },
         "A variance of the neutron curve is below 0."},
        {"a covariance that is none", [](MixedFieldInput &in) { in.gamma.covariance.covBA = 1; },
         "The gamma curve's covariance is not a covariance: its smallest eigenvalue, "
         "-0.99997866993882, is below 0. Please, check the covariance."},
    };
    for (const Bad &bad : cases) {
        // Each case starts from a fresh valid input, so the one fault it adds is the only reason
        // for a refusal.
        MixedFieldInput in = inputOf(kCases[0]);
        bad.spoil(in);
        try {
            evaluateMixedField(in);
            ADD_FAILURE() << bad.what << " was accepted";
        } catch (const Error &error) {
            // The whole message is compared, so any change of wording has to be made here too.
            EXPECT_EQ(std::string(error.what()), bad.message) << bad.what;
        }
    }
}

} // namespace
} // namespace orbela
