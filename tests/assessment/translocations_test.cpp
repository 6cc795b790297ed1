// Translocations by FISH: the genome factor, the background model and the dose with its limits
// against values computed apart (translocations_reference.py, mpmath at 40 digits), the
// published check values, and the window's command on plain fields with its refusals.
#include "assessment/translocations_command.h"

#include "assessment/curve_uncertainty_command.h"
#include "calibration/main_fields.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/plain_fields.h"
#include "reports/report_text.h"
#include "support/expect_relative.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbela {
namespace {

// --- The genome factor -------------------------------------------------------------------------

struct FactorCase
{
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores
    // alone and must differ from the other cases' names.
    const char *name;
    // The inner lists are the colours, and their order is that of the fractions below. A
    // chromosome stands in one colour at most.
    std::vector<std::vector<Chromosome>> colours;
    Sex sex;
    DnaTable table;
    double factor;
    // One entry for each colour, an empty one included, whose fraction is 0.
    std::vector<double> fractions;
};

// GoogleTest finds this by the type of its argument and prints the case's name in its messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const FactorCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr Chromosome X = kChromosomeX, Y = kChromosomeY;

// From translocations_reference.py: the fraction of each colour, copies times DNA content over
// the genome's, then (2/0.974)[sum f(1 - f) - sum fi fj].
const FactorCase kFactorCases[] = {
    {"TwoColoursMaleMorton",
     {{1, 2, 4}, {3, 5, 6}},
     Sex::Male,
     DnaTable::Morton,
     0.58473425757112888415,
     {0.22712238147739801544, 0.18617105055914317215}},
    {"OneColourFemaleMorton",
     {{1, 4, 11}},
     Sex::Female,
     DnaTable::Morton,
     0.31477966266676305552,
     {0.18903005887821506043}},
    {"TwoColoursMaleGrch38",
     {{1, 2, 4}, {3, 5, 6}},
     Sex::Male,
     DnaTable::Grch38,
     0.58453346549358966092,
     {0.22852037599897554486, 0.18467708890377622081}},
    {"ThreeColoursWithXAndYMaleMorton",
     {{1, X}, {2, Y}, {22}},
     Sex::Male,
     DnaTable::Morton,
     0.37484099496689899822,
     {0.10867853205229169948, 0.089620412663411560876, 0.017640573318632855568}},
    {"ThreeColoursWithXFemaleGrch38",
     {{1, X}, {2}, {22}},
     Sex::Female,
     DnaTable::Grch38,
     0.39324696097634469108,
     {0.13361651250029339329, 0.079904368095156221629, 0.016766003575198400135}},
    // An empty colour paints nothing and changes nothing.
    {"EmptyColourSkipped",
     {{}, {1, 4, 11}, {}},
     Sex::Female,
     DnaTable::Morton,
     0.31477966266676305552,
     {0, 0.18903005887821506043, 0}},
};

class GenomeFactorCases : public testing::TestWithParam<FactorCase>
{
};

TEST_P(GenomeFactorCases, AgreesWithTheReference)
{
    const FactorCase &c = GetParam();
    const GenomeFactor g = genomeFactor(c.colours, c.sex, c.table);
    expectRelative(c.factor, g.factor, "F");
    // The sizes are compared first and with an ASSERT, because the loop indexes both lists up to
    // the expected size.
    ASSERT_EQ(g.fractions.size(), c.fractions.size());
    for (std::size_t i = 0; i < c.fractions.size(); ++i)
        expectRelative(c.fractions[i], g.fractions[i], "fraction");
}

// The last argument names each instance after its case, so a single painting can be picked out
// with a filter and a failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(Paintings, GenomeFactorCases, testing::ValuesIn(kFactorCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GenomeFactor, PublishedValuesToTheirSixDecimals)
{
    // The IAEA manual's 0.585 for 1, 2, 4 and 3, 5, 6 in a male, Morton's contents.
    EXPECT_EQ(
        formatNumber(genomeFactor({{1, 2, 4}, {3, 5, 6}}, Sex::Male, DnaTable::Morton).factor, 6),
        "0.584734");
    // 0.31477966 rounds to 0.314780, and the final zero is kept: the format pads to the number of
    // decimals asked for.
    EXPECT_EQ(formatNumber(genomeFactor({{1, 4, 11}}, Sex::Female, DnaTable::Morton).factor, 6),
              "0.314780");
}

TEST(GenomeFactor, ChromosomesReadFromATextOfAColour)
{
    // Commas, semicolons and spaces all separate, in any mix, and x is read like X. The order of
    // the text is kept in the list.
    EXPECT_EQ(paintedChromosomes("1, 2,4", 1), (std::vector<Chromosome> {1, 2, 4}));
    EXPECT_EQ(paintedChromosomes(" x;Y 22 ", 2), (std::vector<Chromosome> {X, Y, 22}));
    // An empty text is an empty colour and no error, so a user may leave colours unused.
    EXPECT_TRUE(paintedChromosomes("", 3).empty());
    EXPECT_EQ(chromosomeName(X), "X");
    EXPECT_EQ(chromosomeName(Y), "Y");
    EXPECT_EQ(chromosomeName(7), "7");
}

// --- The background model ----------------------------------------------------------------------

TEST(SigurdsonBackground, AgreesWithTheReference)
{
    struct Case
    {
        // The ages differ from case to case, so the age alone is enough to tell the cases apart in
        // a failure's trace.
        double age;
        Sex sex;
        bool smoker;
        double rate;
    };
    // e^-7.925 + e^-9.284 age e^(0.01062 age), times 0.92 for a female, 1.19 for a smoker.
    const Case cases[] = {
        {0, Sex::Male, false, 0.00036158984983022607594},
        {45, Sex::Male, true, 0.0084529602501482152162},
        {60, Sex::Female, false, 0.010030648634492442241},
        {120, Sex::Female, true, 0.044046542426783674997},
        {37.5, Sex::Male, false, 0.0055495791911175081816},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.age);
        // At age 0 the second term vanishes and e^-7.925 = 0.00036159 is left. At 60 the sum is
        // 0.00036159 + 0.0105413 = 0.0109029, and 0.92 of it for a female gives 0.0100306.
        expectRelative(c.rate, sigurdsonBackground(c.age, c.sex, c.smoker), "rate");
    }
}

// --- The evaluation ----------------------------------------------------------------------------

// A published full-genome curve and its covariance.
UncertaintyInput publishedCurve()
{
    // The coefficients are those of Y = c + b D + a D^2. At 2.6130 Gy the terms are 0.00656 +
    // 0.07107 + 0.39589 = 0.47352, the yield of the first case below.
    UncertaintyInput curve;
    curve.c = 0.006560406;
    curve.b = 0.027197296;
    curve.a = 0.057982322;
    // The order is Var(c), Cov(c,b), Cov(c,a), Var(b), Cov(b,a), Var(a), the upper triangle row by
    // row. Two entries swapped would still compile and would shift the limits without a word.
    curve.covariance
        = {4.214126e-6L, -1.085032e-5L, 3.085987e-6L, 9.844959e-5L, -3.545193e-5L, 2.144548e-5L};
    curve.dispersion = 1;
    return curve;
}

struct Limits
{
    // A limit that does not exist is left unset, which is not the same as a limit of 0 Gy: the
    // cases below have both.
    std::optional<double> lcl, ucl;
};

// The cases are filled by position and most members are doubles, so a member added or moved here
// means going through the whole table. The compiler would not notice two values exchanged.
struct EvaluationCase
{
    const char *name;
    double factor, rate, sd;
    std::int64_t X, N;
    // X/(N F) less the background, before any clamping: 100/(361 x 0.585) = 0.47352, and 40/(500 x
    // 0.3) - 0.005 = 0.26167. It can be negative, as 2/(1000 x 0.3) - 0.02 = -0.01333 shows.
    double yield;
    double dose;
    // R is the square root of a chi-square quantile. Its degrees of freedom are the coefficients
    // in use: three with the curve's own c, giving 2.2416 at 83 %, and two when the dose is read
    // off b D + a D^2, giving 1.8825.
    double r83, yl83, yu83;
    Limits d83;
    // The same quantities at 95 %, where R is 2.7955 with three coefficients and 2.4477 with two.
    double r95, yl95, yu95;
    Limits d95;
    // The error joins that of the count with that of the background: in the third case
    // sqrt(40)/150 = 0.042164 and 0.002 give 0.042211. The limits lie 1.96 errors to either side,
    // here 0.26167 - 0.08273 = 0.17893, and stop at 0.
    double sigmaYield, yieldLcl, yieldUcl;
    // Unset where the count lies below the background: the delta method then gives no error of the
    // dose, although the error of the yield is still there.
    std::optional<double> sigmaDose;
    Limits delta;
};

void PrintTo(const EvaluationCase &c, std::ostream *os)
{
    *os << c.name;
}

// From translocations_reference.py: the gamma quantiles and the band's crossings by bisection,
// the delta method's gradient by numerical differentiation. The second case's F and r are the
// painting's and the model's (45 years, male, smoker) as doubles.
const EvaluationCase kEvaluationCases[] = {
    {"PublishedCase",
     0.585,
     0,
     0,
     100,
     361,
     0.47351847905864529239,
     2.6130049601622083591,
     2.2415762563041459345,
     0.41002761065431572243,
     0.54485541632860927169,
     {2.2971528445549700404, 2.9828521015856949723},
     2.7954834829151074695,
     0.3852735338727804786,
     0.57592534409369224774,
     {2.1926877119747612494, 3.1224032167595472046},
     0.047351847905864529239,
     0.38071056256173242668,
     0.5663263955555581581,
     0.15556388847893858392,
     {2.3081053414484832552, 2.917904578875933463}},
    {"PaintedWithTheAgeModel",
     0.58473425757112884593,
     0.0084529602501482153237,
     0,
     100,
     361,
     0.4652807173351972088,
     2.6079208114076104137,
     1.8825285346745080814,
     0.4017609944258297658,
     0.53665007488964578722,
     {2.3070493510031000745, 2.9506352998964587359},
     2.4477468306808165464,
     0.37699566773306867397,
     0.56773412291185794129,
     {2.1996822748887180445, 3.0883531517937204279},
     0.047373367758534542413,
     0.37243062270209850915,
     0.55813081196829590846,
     0.15611903001479228355,
     {2.3019331352772898073, 2.9139084875379310201}},
    {"TypedBackgroundWithItsDeviation",
     0.3,
     0.005,
     0.002,
     40,
     500,
     0.26166666666666667643,
     1.9027277102112478121,
     1.8825285346745080814,
     0.2059754560708019685,
     0.32866678653177221695,
     {1.5775378855791203931, 2.2616663531114203963},
     2.4477468306808165464,
     0.18551057627859309188,
     0.35812431309322720123,
     {1.4572535655752178742, 2.4042032013891429885},
     0.04221110964873794821,
     0.17893441200766911833,
     0.34439892132566423453,
     0.17729358942711134429,
     {1.5552386602442782302, 2.2502167601782173939}},
    // The background above the count: the yield is negative, the dose 0; at 83 % the yield's
    // limits, both clamped to 0, meet the induced part's band only in its point at 0 Gy, which
    // the band's search does not take for a set (the reference's bisection does: 0 to 0), so no
    // limits; at 95 % the set runs from 0.
    {"BelowTheBackground",
     0.3,
     0.02,
     0,
     2,
     1000,
     -0.013333333333333333503,
     0,
     1.8825285346745080814,
     0,
     0,
     {},
     2.4477468306808165464,
     0,
     0.0040822922257465365251,
     {0, 0.22690413473009727515},
     0.0047140452079103170038,
     0,
     0,
     std::nullopt,
     {}},
    // A man of 60 at his expected background (the model's, as a double): the dose read off the
    // induced part is near 0 Gy with limits, where reading it off c + b D + a D^2 found no dose
    // compatible with the band up to 100 Gy.
    {"AtTheExpectedBackground",
     0.585,
     0.010902878950535262875,
     0,
     128,
     20000,
     0.000037291989635677960084,
     0.0013671804030928293667,
     1.8825285346745080814,
     0,
     0.0014785148794034839966,
     {0, 0.099084518348414273887},
     2.4477468306808165464,
     0,
     0.0021050200594539727508,
     {0, 0.15732383781816058628},
     0.00096698363239185992115,
     0,
     0.0019325450827634427867,
     0.035351817561847953545,
     {0, 0.070655469612345409607}},
};

class TranslocationsEvaluation : public testing::TestWithParam<EvaluationCase>
{
};

// An expected limit that is unset demands that the result has none either. A 0 in its place would
// fail, so "no limit" and "limit at 0 Gy" cannot be confused.
void expectLimits(const Limits &expected, const std::optional<double> &lcl,
                  const std::optional<double> &ucl, const char *what)
{
    SCOPED_TRACE(what);
    if (expected.lcl)
        expectRelative(*expected.lcl, lcl, "lower");
    else
        EXPECT_FALSE(lcl.has_value());
    if (expected.ucl)
        expectRelative(*expected.ucl, ucl, "upper");
    else
        EXPECT_FALSE(ucl.has_value());
}

TEST_P(TranslocationsEvaluation, AgreesWithTheReference)
{
    // The cases go through the evaluation itself, without fields or texts, so they are compared at
    // the reference's precision and not at the few decimals shown in the window.
    const EvaluationCase &c = GetParam();
    TranslocationsInput in;
    in.curve = publishedCurve();
    in.genomeFactor = c.factor;
    in.backgroundRate = c.rate;
    in.backgroundSd = c.sd;
    in.translocations = c.X;
    in.cells = c.N;
    const TranslocationsResult r = evaluateTranslocations(in);
    expectRelative(c.yield, r.yield, "yield");
    expectRelative(c.dose, r.dose, "dose");
    // The flag follows the sign of the unclamped yield, while the dose of such a case is reported
    // as 0. The dose alone therefore does not tell that the count was below the background.
    EXPECT_EQ(r.belowBackground, c.yield < 0);
    expectRelative(c.r83, r.merkle83.bandFactor, "R 83");
    expectRelative(c.yl83, r.merkle83.yieldLcl, "yield lower 83");
    expectRelative(c.yu83, r.merkle83.yieldUcl, "yield upper 83");
    expectLimits(c.d83, r.merkle83.doseLcl, r.merkle83.doseUcl, "Merkle 83");
    expectRelative(c.r95, r.merkle95.bandFactor, "R 95");
    expectRelative(c.yl95, r.merkle95.yieldLcl, "yield lower 95");
    expectRelative(c.yu95, r.merkle95.yieldUcl, "yield upper 95");
    expectLimits(c.d95, r.merkle95.doseLcl, r.merkle95.doseUcl, "Merkle 95");
    expectRelative(c.sigmaYield, r.delta.sigmaYield, "sigma of the yield");
    expectRelative(c.yieldLcl, r.delta.yieldLcl, "delta yield lower");
    expectRelative(c.yieldUcl, r.delta.yieldUcl, "delta yield upper");
    // expectRelative needs a number to compare with, so a missing expectation takes its own
    // branch, as in expectLimits.
    if (c.sigmaDose)
        expectRelative(*c.sigmaDose, r.delta.sigmaDose, "sigma of the dose");
    else
        EXPECT_FALSE(r.delta.sigmaDose.has_value());
    expectLimits(c.delta, r.delta.doseLcl, r.delta.doseUcl, "delta");
    // The background's deviation enters the delta method alone, and the notes say so.
    const bool noted = std::find(r.notes.begin(), r.notes.end(), kFishMerkleKnownBackgroundNote)
        != r.notes.end();
    // Checked in both directions: the note is there in the one case with a deviation and absent
    // from the others, including those whose background has none.
    EXPECT_EQ(noted, c.sd > 0);
}

// The prefix "Cases/" keeps these instances apart from the plain tests below, which use the same
// suite name.
INSTANTIATE_TEST_SUITE_P(Cases, TranslocationsEvaluation, testing::ValuesIn(kEvaluationCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The same numbers as the case BelowTheBackground, this time for what the user is told.
TEST(TranslocationsEvaluation, BelowTheBackgroundSaysWhyLimitsAreMissing)
{
    TranslocationsInput in;
    in.curve = publishedCurve();
    in.genomeFactor = 0.3;
    in.backgroundRate = 0.02;
    in.translocations = 2;
    in.cells = 1000;
    const TranslocationsResult r = evaluateTranslocations(in);
    // An unexposed person's count: no fault, only notes; the dose read off the induced part.
    const std::vector<std::string> expected {kFishBelowBackgroundNote, kFishInducedPartNote,
                                             std::string(kUncEmptySetMessage) + "83 %).",
                                             kFishBelowBackgroundDeltaMessage};
    // The whole list is compared, so its order counts too and an additional note would fail. The
    // empty set is reported for 83 % alone, because at 95 % a set exists, from 0 to 0.2269 Gy.
    EXPECT_EQ(r.notes, expected);
    EXPECT_TRUE(r.messages.empty());
    // Marks that the dose was read off b D + a D^2 without c, as happens once a background is
    // subtracted.
    EXPECT_TRUE(r.inducedPart);
}

// The yield's standard error is sqrt(X)/(N F), not sqrt(X / F)/N: the painted fraction scales
// the error as it scales the yield.
TEST(TranslocationsEvaluation, TheYieldsErrorScalesWithTheGenomeFactor)
{
    TranslocationsInput in;
    in.curve = publishedCurve();
    in.translocations = 100;
    in.cells = 361;
    in.genomeFactor = 1;
    // sqrt(100)/361 = 0.0277 with the whole genome painted, where both formulas agree. That is why
    // the comparison needs the second evaluation with a smaller factor.
    const double whole = evaluateTranslocations(in).delta.sigmaYield;
    in.genomeFactor = 0.25;
    const TranslocationsResult painted = evaluateTranslocations(in);
    // A quarter of the genome gives 4 x 0.0277 = 0.1108. With F under the root the factor would be
    // 1/sqrt(0.25) = 2, so the test tells the two formulas apart.
    EXPECT_DOUBLE_EQ(painted.delta.sigmaYield, 4 * whole);
    EXPECT_DOUBLE_EQ(painted.yield, 4 * 100.0 / 361);
}

TEST(TranslocationsEvaluation, RefusesWhatIsNoObservation)
{
    struct Case
    {
        double factor, rate, sd;
        std::int64_t X, N;
        const char *message;
    };
    // Each row spoils a single input and leaves the others acceptable, so the message can come
    // from that input alone. The upper bound of F is tried at 1.5, since 1 itself is accepted, as
    // the test above shows.
    const Case cases[] = {
        {0.5, 0, 0, 10, 0, "The number of cells scored must be greater than 0."},
        {0.5, 0, 0, -1, 100, "The number of translocations must not be negative."},
        {0, 0, 0, 10, 100, "The genome factor F must be greater than 0 and at most 1."},
        {1.5, 0, 0, 10, 100, "The genome factor F must be greater than 0 and at most 1."},
        {0.5, -0.1, 0, 10, 100, "The expected background must not be negative."},
        {0.5, 0.1, -0.1, 10, 100, "The standard deviation of the background must not be negative."},
    };
    for (const Case &c : cases) {
        TranslocationsInput in;
        in.curve = publishedCurve();
        in.genomeFactor = c.factor;
        in.backgroundRate = c.rate;
        in.backgroundSd = c.sd;
        in.translocations = c.X;
        in.cells = c.N;
        try {
            evaluateTranslocations(in);
            // Reached when nothing was thrown. An exception of another type is not caught here and
            // fails the test on its own.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// --- The command on plain fields ---------------------------------------------------------------

// The window as a user fills it for the published case: the curve and its covariance typed, F
// typed, no background.
void typePublishedCase(PlainTranslocationsFields &w)
{
    // The fields refer to the plain widgets in w and do not copy them: what is typed into w later
    // is seen through them. So w has to live as long as they are used.
    TranslocationsFields f = w.fields();
    // Set up before the typing, so that nothing it fills in can take the place of a typed value.
    setUpTranslocationsFields(f);
    w.curve.c.setText("0.006560406");
    w.curve.b.setText("0.027197296");
    w.curve.a.setText("0.057982322");
    // The same six numbers in the same order as in publishedCurve(), as texts. The two have to be
    // changed together, since the tests below expect the values of the reference cases.
    w.curve.varC.setText("4.214126e-6");
    w.curve.covCB.setText("-1.085032e-5");
    w.curve.covCA.setText("3.085987e-6");
    w.curve.varB.setText("9.844959e-5");
    w.curve.covBA.setText("-3.545193e-5");
    w.curve.varA.setText("2.144548e-5");
    w.curve.dispersion.setText("1");
    // Makes the command read the typed F. With false it reads the colours instead and pays no
    // attention to the text in the field.
    w.typedFactor.setValue(true);
    w.genomeFactor.setText("0.585");
    w.translocations.setText("100");
    w.cells.setText("361");
}

TEST(TranslocationsCommand, PublishedCaseShowsTheFullGenomeYieldAndTheDose)
{
    PlainTranslocationsFields w;
    typePublishedCase(w);
    TranslocationsFields f = w.fields();
    // Collects the messages that would be boxes on the screen, so a test can compare them and does
    // not wait for a click.
    RecordingUi ui;
    const std::optional<TranslocationsResult> r = translocationsCountCommand(f, ui);
    // An ASSERT, since the result is dereferenced further down.
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(ui.messages.empty());
    // A published 0.4735 and 2.613 Gy.
    EXPECT_EQ(w.yield.text(), "0.4735");
    EXPECT_EQ(w.dose.text(), "2.6130");
    EXPECT_EQ(w.factorResult.text(), "0.585000");
    // 361 times the double nearest 0.585, a little below it: 211.18499...
    EXPECT_EQ(w.cellEquivalents.text(), "211.18");
    EXPECT_EQ(w.backgroundResult.text(), "0.000000");
    // The columns are the method, the yield's lower and upper limit, and the dose's lower and
    // upper limit, with the reference values of PublishedCase rounded to four decimals.
    const std::vector<std::vector<std::string>> rows {
        {kMethodMerkle83, "0.4100", "0.5449", "2.2972", "2.9829"},
        {kMethodMerkle95, "0.3853", "0.5759", "2.1927", "3.1224"},
        {kMethodDelta, "0.3807", "0.5663", "2.3081", "2.9179"},
    };
    // cell() takes the column first. Grid row 0 is not part of the results, so row 1 of the grid
    // is compared with entry 0 of the table above.
    for (int row = 1; row <= 3; ++row)
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(w.methods.cell(column, row),
                      rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column)])
                << row << ", " << column;
    // No background: the curve's own c is it, and the note says so.
    EXPECT_EQ(w.notes.text(), kFishCurveInterceptNote);
    // The chart: the curve to 1.5 times the dose (beyond 1.25 times the 83 % upper limit), the
    // marks at the limits.
    ASSERT_EQ(w.chart.curve.points().size(), 201u);
    // 1.5 x 2.6130 = 3.9195 Gy is the larger here, against 1.25 x 2.9829 = 3.7286 Gy. With a wide
    // interval the upper limit would decide the range instead.
    EXPECT_DOUBLE_EQ(w.chart.curve.points().back().x, *r->dose * 1.5);
    // The dose limits are upright lines, so their place is read from x, and the yield limits are
    // level lines, read from y.
    EXPECT_EQ(w.chart.doseLclLine.points().front().x, *r->merkle83.doseLcl);
    EXPECT_EQ(w.chart.yieldUclLine.points().front().y, r->merkle83.yieldUcl);
    // Changing the text draws nothing by itself on plain fields. The chart is drawn again from the
    // result in hand, without another Count.
    w.chart.level.setText("95 %");
    drawCurveChart(f.chart, r->curveInUse(), r->yield, r->dose, r->merkle83, r->merkle95);
    EXPECT_EQ(w.chart.doseUclLine.points().front().x, *r->merkle95.doseUcl);

    ReportText report;
    // The report is written from the fields, not from r, so it has to come before the Clear below
    // takes their texts away.
    writeTranslocationsReport(f, "ORBELA", report);
    const auto lines = report.lines();
    for (const char *line :
         {"\tGenome factor F typed: 0.585", "\tFull-genome yield X/(N F) - r: 0.4735",
          "Estimated dose [Gy]: 2.6130", "Merkle 83 %/83 %\t0.4100\t0.5449\t2.2972\t2.9829"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

    // Empties results, table and chart through the same fields, while the count of 100 must
    // survive for a next try.
    translocationsClearCommand(f);
    EXPECT_TRUE(w.dose.text().empty());
    EXPECT_TRUE(w.methods.cell(3, 1).empty());
    EXPECT_TRUE(w.chart.curve.points().empty());
    EXPECT_EQ(w.translocations.text(), "100") << "Clear keeps the inputs";
}

TEST(TranslocationsCommand, PaintingAndAgeModelGiveTheirValuesAndNotes)
{
    PlainTranslocationsFields w;
    typePublishedCase(w);
    // The typed 0.585 stays in its field and must be ignored now: the factor shown below is
    // 0.584734, from the chromosomes.
    w.typedFactor.setValue(false);
    w.colour1.setText("1, 2, 4");
    w.colour2.setText("3, 5, 6");
    w.background.setText(kFishBackgroundModel);
    w.age.setText("45");
    w.smoker.setValue(true);
    TranslocationsFields f = w.fields();
    RecordingUi ui;
    const std::optional<TranslocationsResult> r = translocationsCountCommand(f, ui);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(w.factorResult.text(), "0.584734");
    EXPECT_EQ(w.backgroundResult.text(), "0.008453");
    // The values of the case PaintedWithTheAgeModel, reached here from texts: 100/(361 x 0.584734)
    // = 0.473734, less 0.008453, is 0.465281.
    expectRelative(0.4652807173351972088, r->yield, "yield");
    expectRelative(2.6079208114076104137, r->dose, "dose");
    // The notes stand one to a line in the order in which they arise. The first tells how the dose
    // was read, the second concerns the model's deviation.
    EXPECT_EQ(w.notes.text(), std::string(kFishInducedPartNote) + "\n" + kFishModelSdNote);
    ReportText report;
    writeTranslocationsReport(f, "ORBELA", report);
    const auto lines = report.lines();
    for (const char *line :
         {"\tColour 1: chromosomes 1, 2, 4", "\tSex: Male\tDNA content: Morton (1991)",
          "\tAge: 45 years; sex: Male; ever-smoker"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// A curve that turns down before it reaches the yield gives it no dose: the message box says so,
// the table stays empty and the notes keep what else the evaluation found.
TEST(TranslocationsCommand, ACurveWithoutADoseForTheYieldSaysSo)
{
    PlainTranslocationsFields w;
    typePublishedCase(w);
    // With b = 0.2 and a = -0.05 the curve peaks at 0.2/(2 x 0.05) = 2 Gy with 0.00656 + 0.4 - 0.2
    // = 0.20656, well short of the yield of 0.4735.
    w.curve.b.setText("0.2");
    w.curve.a.setText("-0.05");
    TranslocationsFields f = w.fields();
    RecordingUi ui;
    const std::optional<TranslocationsResult> r = translocationsCountCommand(f, ui);
    // A result comes back although there is no dose. An empty return is kept for inputs that were
    // refused, and here the yield is still worth showing.
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->dose.has_value());
    EXPECT_EQ(ui.messages, std::vector<std::string> {kUncNoDoseMessage});
    EXPECT_EQ(w.yield.text(), "0.4735");
    EXPECT_TRUE(w.dose.text().empty());
    EXPECT_TRUE(w.methods.cell(3, 1).empty());
    // Without a dose the chart is left empty, its range being taken from the dose.
    EXPECT_TRUE(w.chart.curve.points().empty());
}

TEST(TranslocationsCommand, BadInputsAreNamed)
{
    struct Case
    {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing: they change the
        // fields they are handed.
        void (*change)(PlainTranslocationsFields &);
        const char *message;
    };
    const Case cases[] = {
        {"F above 1", [](PlainTranslocationsFields &w) { w.genomeFactor.setText("1.2"); },
         "\"F =\" must be greater than 0 and at most 1."},
        {"F of 0", [](PlainTranslocationsFields &w) { w.genomeFactor.setText("0"); },
         "\"F =\" must be greater than 0 and at most 1."},
        {"F not a number", [](PlainTranslocationsFields &w) { w.genomeFactor.setText("0,5"); },
         "\"F =\": '0,5' is not a valid floating point value."},
        {"no painted chromosome",
         [](PlainTranslocationsFields &w) { w.typedFactor.setValue(false); },
         "No chromosome is painted: please, give the chromosomes of at least one colour, or type "
         "the genome factor F."},
        {"painted twice",
         [](PlainTranslocationsFields &w) {
             // The typed factor must be switched off in the painting cases, otherwise the colours
             // would not be read and the Count would succeed.
             w.typedFactor.setValue(false);
             w.colour1.setText("1, 2, 4");
             w.colour3.setText("4");
         },
         "Chromosome 4 is painted twice, in colour 1 and in colour 3."},
        {"named twice in a colour",
         [](PlainTranslocationsFields &w) {
             w.typedFactor.setValue(false);
             // The second x is in lower case, so the doubles have to be looked for after the names
             // are read and not in the text.
             w.colour2.setText("X, 7, x");
         },
         "Chromosome X is named twice in colour 2."},
        {"Y for a female",
         [](PlainTranslocationsFields &w) {
             w.typedFactor.setValue(false);
             w.sex.setText(kFishFemale);
             w.colour1.setText("1, Y");
         },
         "Chromosome Y is painted, but a female has no Y chromosome."},
        {"no chromosome",
         [](PlainTranslocationsFields &w) {
             w.typedFactor.setValue(false);
             w.colour1.setText("1, 23");
         },
         "\"23\" in colour 1 is no chromosome: give 1 to 22, X or Y."},
        {"no cells", [](PlainTranslocationsFields &w) { w.cells.setText("0"); },
         "\"Cells scored:\" must be greater than 0."},
        {"negative cells", [](PlainTranslocationsFields &w) { w.cells.setText("-5"); },
         "\"Cells scored:\" must be a whole number of 0 or more."},
        {"negative count", [](PlainTranslocationsFields &w) { w.translocations.setText("-1"); },
         "\"Translocations observed:\" must be a whole number of 0 or more."},
        {"empty count", [](PlainTranslocationsFields &w) { w.translocations.setText(""); },
         "Please, enter a whole number in \"Translocations observed:\"."},
        {"age above 120",
         [](PlainTranslocationsFields &w) {
             w.background.setText(kFishBackgroundModel);
             // The first whole age past the end of the range. 120 itself is within it.
             w.age.setText("121");
         },
         "\"Age [years]:\" must be between 0 and 120 years."},
        {"negative age",
         [](PlainTranslocationsFields &w) {
             w.background.setText(kFishBackgroundModel);
             w.age.setText("-1");
         },
         "\"Age [years]:\" must be between 0 and 120 years."},
        {"no age", [](PlainTranslocationsFields &w) { w.background.setText(kFishBackgroundModel); },
         "Please, enter a number in \"Age [years]:\"."},
        {"negative background",
         [](PlainTranslocationsFields &w) {
             w.background.setText(kFishBackgroundTyped);
             w.backgroundRate.setText("-0.001");
         },
         "\"Background per cell:\" must not be negative."},
        {"negative deviation",
         [](PlainTranslocationsFields &w) {
             w.background.setText(kFishBackgroundTyped);
             // A valid rate goes in along with the bad deviation, as an empty rate would be
             // refused in its place.
             w.backgroundRate.setText("0.001");
             w.backgroundSd.setText("-0.001");
         },
         "\"Its standard deviation:\" must not be negative."},
        {"no covariance", [](PlainTranslocationsFields &w) { w.curve.varB.setText(""); },
         "Please, enter a number in \"Var(b) =\"."},
        {"overdispersion of 0",
         [](PlainTranslocationsFields &w) { w.curve.dispersion.setText("0"); },
         "\"Overdispersion (chi-square/df) =\" must be greater than 0."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlainTranslocationsFields w;
        typePublishedCase(w);
        // Applied after the published case is typed, so each row describes its difference from
        // inputs that are known to be accepted.
        c.change(w);
        TranslocationsFields f = w.fields();
        RecordingUi ui;
        EXPECT_FALSE(translocationsCountCommand(f, ui).has_value());
        // One message and no more: the Count stops at the first input it refuses and does not go
        // on to report others.
        EXPECT_EQ(ui.messages, std::vector<std::string> {c.message});
        // Neither a dose nor a curve may appear for refused inputs.
        EXPECT_TRUE(w.dose.text().empty());
        EXPECT_TRUE(w.chart.curve.points().empty());
    }
}

TEST(TranslocationsCommand, OpeningTakesTheCurveButItsCovarianceOnlyFromItsFit)
{
    PlainMainFields main;
    MainFields m = main.fields();
    PlainTranslocationsFields w;
    TranslocationsFields f = w.fields();
    setUpTranslocationsFields(f);
    // Opened with the main window's fields still empty. The window must cope with that, say that
    // there is no curve and start the overdispersion at 1.
    translocationsOpen(f, m);
    EXPECT_EQ(w.notes.text(), kCurveNoCurveNote);
    EXPECT_EQ(w.curve.dispersion.text(), "1");
    // The main window's start: three "0"s, no curve either.
    for (PlainTextField *e : {&main.Edit1, &main.Edit2, &main.Edit3})
        e->setText("0");
    translocationsOpen(f, m);
    // The zeros are not carried over. A field showing 0 would look like a coefficient someone had
    // fitted or typed.
    EXPECT_EQ(w.curve.a.text(), "");
    EXPECT_EQ(w.notes.text(), kCurveNoCurveNote);

    main.Edit1.setText("0.001");
    main.Edit2.setText("0.02");
    main.Edit3.setText("0.06");
    main.Edit4.setText("12");
    // The third coefficient of the fit is 0.07 and that of the main window 0.06. One difference is
    // enough for the covariance to be taken as another curve's.
    main.fit.fittedCoefficients = {"0.001", "0.02", "0.07"}; // another curve's fit
    main.fit.VarB = 1e-5L;
    translocationsOpen(f, m);
    EXPECT_EQ(w.curve.b.text(), "0.02");
    // The fit does hold a Var(b) by now, so an empty field shows that it was held back and not
    // merely missing.
    EXPECT_EQ(w.curve.varB.text(), "");
    EXPECT_EQ(w.notes.text(), kUncCovarianceUnknownNote);
    EXPECT_EQ(w.translocations.text(), "") << "the main window's count is of dicentrics";

    // Now the three coefficients agree with the main window's, and the same covariance is accepted
    // without any other change to the curve.
    main.fit.fittedCoefficients = {"0.001", "0.02", "0.06"};
    main.fit.dispersion = 1.5L;
    translocationsOpen(f, m);
    EXPECT_EQ(w.curve.varB.text(), "1E-5");
    EXPECT_EQ(w.curve.dispersion.text(), "1.5");
    // Opening again also removes the note of the opening before, which no longer applies.
    EXPECT_TRUE(w.notes.text().empty());
}

} // namespace
} // namespace orbela
