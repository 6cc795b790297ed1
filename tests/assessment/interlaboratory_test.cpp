// Interlaboratory comparisons: Algorithm A's robust mean and standard deviation, the scores and
// their verdicts against values computed apart (interlaboratory_reference.py, mpmath at 50 digits,
// the decimal inputs taken as decimals), the boundaries judged as decimals, s* = 0, and the
// refusals.
#include "assessment/interlaboratory.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orbela {
namespace {

using Ref = std::optional<long double>;

// Compares a computed score with its reference in two steps: first whether each exists, then by
// their ratio. The ratio is formed in long double, because the reference is one, and must lie
// within 1e-10 of 1, so the tolerance is relative and holds alike for a z of 5.06 and a z of 0.04.
void expectRelative(Ref expected, std::optional<double> actual, const std::string &what)
{
    // A score that must not exist is as much a result as a number: with s* = 0 the reference has
    // no z, and a computed one fails here. The ASSERT leaves only this helper, so the caller goes
    // on to the next score.
    ASSERT_EQ(expected.has_value(), actual.has_value()) << what;
    // Past the ASSERT both sides are present or both are absent; absent ones must not be
    // dereferenced below.
    if (!expected)
        return;
    // A reference of 0 cannot divide, so the value must be exactly 0. The first laboratory of
    // twelve_low is such a case: its dose 0.10 equals the reference 0.1, and all its scores are 0.
    if (*expected == 0)
        EXPECT_EQ(*actual, 0) << what;
    else
        EXPECT_NEAR(static_cast<double>(*actual / *expected), 1, 1e-10) << what << ": " << *actual;
}

// Reads doubles separated by blanks and stops at the first token that is no number, without an
// error, so a mistyped entry shortens the list. The text must not be null; inputOf tests for that
// before it calls.
std::vector<double> numbers(const char *text)
{
    std::vector<double> values;
    std::istringstream in(text);
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}

// One comparison in compact form. Doses and uncertainties are parallel lists, so a list of
// uncertainties needs an entry for each dose; inputOf turns the whole into an
// InterlaboratoryInput.
struct CaseInput
{
    // Null uncertainties mean that no laboratory gave one, which differs from an entry of 0:
    // three_even has a laboratory with uncertainty 0, and it still gets a zeta.
    const char *name, *doses, *uncertainties;
    // Without a reference the robust mean becomes the assigned value, as in consensus_five. A
    // reference of 0 is a given one, as in zero_reference.
    std::optional<double> reference;
    double referenceUncertainty;
    // Left empty, no z from sigma_pt is expected for any laboratory of the case.
    std::optional<double> sigmaPt;
};

// The inputs of interlaboratory_reference.py's cases, in its order.
const CaseInput kInputs[] = {
    {"rene_eleven", "1.05 1.18 1.22 1.30 0.98 1.41 1.15 1.26 1.09 1.60 2.40",
     "0.10 0.12 0.11 0.13 0.10 0.15 0.11 0.12 0.10 0.18 0.25", 1.2, 0.03, std::nullopt},
    {"triage_ties", "1.0 1.0 1.0 1.0 1.2 0.8 2.5", nullptr, 1.1, 0, 0.25},
    {"consensus_five", "2.1 1.9 2.3 2.0 3.4", "0.2 0.2 0.3 0.25 0.4", std::nullopt, 0, 0.3},
    {"three_even", "0.5 0.9 4.0", "0.1 0 0.5", 0.8, 0.05, std::nullopt},
    {"twelve_low", "0.10 0.12 0.08 0.15 0.11 0.09 0.13 0.30 0.10 0.07 0.12 0.14",
     "0.02 0.02 0.02 0.03 0.02 0.02 0.02 0.05 0.02 0.02 0.02 0.03", 0.1, 0.01, std::nullopt},
    {"zero_reference", "0 0.05 0.1 0.02", "0.01 0.02 0.05 0.01", 0, 0, 0.05},
};

// The expected scores of one laboratory, where nullopt says that the score must be absent. For
// 1.05 in rene_eleven, z = (1.05 - 1.2) / 0.23719 = -0.6324; z' adds the reference's 0.03 in
// quadrature to s*, giving -0.6274; zeta divides by sqrt(0.10² + 0.03²) = 0.1044, giving -1.4367;
// En is half of zeta.
struct LabReference
{
    Ref z, zPrime, zeta, en, zSigmaPt;
};

// The expected results of one case. Cases pair with kInputs by position and laboratories with the
// doses by position, so a case added to one table needs its partner at the same place in the
// other.
struct CaseReference
{
    const char *name;
    // Present in every case; they are optional only so that expectRelative takes them like the
    // scores. The last is 1.25 s* / sqrt(p) for p laboratories: 1.25 × 0.23719 / sqrt(11) =
    // 0.08939 in rene_eleven.
    Ref robustMean, robustSd, uRobustMean;
    std::vector<LabReference> labs;
};

// python3 tests/assessment/interlaboratory_reference.py --cpp
const CaseReference kReferences[] = {
    {"rene_eleven",
     1.2595780683537668210L,
     0.23718712235844547302L,
     0.089393260223531794224L,
     {
         {-0.63241207409782878076L, -0.62741336964658077726L, -1.4367394278317270890L,
          -0.71836971391586354448L, std::nullopt},
         {-0.084321609879710504102L, -0.083655115952877436968L, -0.16169041669088864901L,
          -0.080845208345444324506L, std::nullopt},
         {0.084321609879710504102L, 0.083655115952877436968L, 0.17541160386140584294L,
          0.087705801930702921472L, std::nullopt},
         {0.42160804939855252051L, 0.41827557976438718484L, 0.74953168899586144452L,
          0.37476584449793072226L, std::nullopt},
         {-0.92753770867681554512L, -0.92020627548165180665L, -2.1072178274865330638L,
          -1.0536089137432665319L, std::nullopt},
         {0.88537690373696029307L, 0.87837871750521308817L, 1.3728129459672882235L,
          0.68640647298364411173L, std::nullopt},
         {-0.21080402469927626025L, -0.20913778988219359242L, -0.43852900965351460736L,
          -0.21926450482675730368L, std::nullopt},
         {0.25296482963913151230L, 0.25096534785863231090L, 0.48507125007266594704L,
          0.24253562503633297352L, std::nullopt},
         {-0.46376885433840777256L, -0.46010313774082590333L, -1.0536089137432665319L,
          -0.52680445687163326595L, std::nullopt},
         {1.6864321975942100820L, 1.6731023190575487394L, 2.1919864974047638519L,
          1.0959932487023819259L, std::nullopt},
         {5.0592965927826302461L, 5.0193069571726462181L, 4.7658088247372258255L,
          2.3829044123686129128L, std::nullopt},
     }},
    {"triage_ties",
     1.0000000000000000000L,
     0.0L,
     0.0L,
     {
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, -0.40000000000000000000L},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, -0.40000000000000000000L},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, -0.40000000000000000000L},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, -0.40000000000000000000L},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.40000000000000000000L},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, -1.2000000000000000000L},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 5.6000000000000000000L},
     }},
    {"consensus_five",
     2.2781926410764834264L,
     0.54184704287062247045L,
     0.30290170531648865732L,
     {
         {-0.32886151806319023723L, -0.28705386660622029197L, -0.49092525086274166947L,
          -0.24546262543137083473L, -0.59397547025494475473L},
         {-0.69796937355766833939L, -0.60923761658836653143L, -1.0419303292958380032L,
          -0.52096516464791900162L, -1.2606421369216114214L},
         {0.040246337431287864925L, 0.035129883375925947497L, 0.051152460328907823072L,
          0.025576230164453911536L, 0.072691196411721911937L},
         {-0.51341544581042928831L, -0.44814574159729341170L, -0.70832706310399152634L,
          -0.35416353155199576317L, -0.92730880358827808806L},
         {2.0703395426509174268L, 1.8071405082777302645L, 2.2358055267350375922L,
          1.1179027633675187961L, 3.7393578630783885786L},
     }},
    {"three_even",
     1.8000000000000000000L,
     2.1724314764797530893L,
     1.5678173721770019984L,
     {
         {-0.13809411401372501665L, -0.13805755280812255997L, -2.6832815729997476357L,
          -1.3416407864998738178L, std::nullopt},
         {0.046031371337908338885L, 0.046019184269374186658L, 2.0000000000000000000L,
          1.0000000000000000000L, std::nullopt},
         {1.4730038828130668443L, 1.4726138966199739730L, 6.3682380173439304683L,
          3.1841190086719652341L, std::nullopt},
     }},
    {"twelve_low",
     0.11434761212414965325L,
     0.031882488910430790470L,
     0.011504602221795296949L,
     {
         {0.0L, 0.0L, 0.0L, 0.0L, std::nullopt},
         {0.62730359778959187877L, 0.59855212103394237658L, 0.89442719099991587856L,
          0.44721359549995793928L, std::nullopt},
         {-0.62730359778959187877L, -0.59855212103394237658L, -0.89442719099991587856L,
          -0.44721359549995793928L, std::nullopt},
         {1.5682589944739796969L, 1.4963803025848559415L, 1.5811388300841896660L,
          0.79056941504209483300L, std::nullopt},
         {0.31365179889479593939L, 0.29927606051697118829L, 0.44721359549995793928L,
          0.22360679774997896964L, std::nullopt},
         {-0.31365179889479593939L, -0.29927606051697118829L, -0.44721359549995793928L,
          -0.22360679774997896964L, std::nullopt},
         {0.94095539668438781816L, 0.89782818155091356488L, 1.3416407864998738178L,
          0.67082039324993690892L, std::nullopt},
         {6.2730359778959187877L, 5.9855212103394237658L, 3.9223227027636806385L,
          1.9611613513818403192L, std::nullopt},
         {0.0L, 0.0L, 0.0L, 0.0L, std::nullopt},
         {-0.94095539668438781816L, -0.89782818155091356488L, -1.3416407864998738178L,
          -0.67082039324993690892L, std::nullopt},
         {0.62730359778959187877L, 0.59855212103394237658L, 0.89442719099991587856L,
          0.44721359549995793928L, std::nullopt},
         {1.2546071955791837575L, 1.1971042420678847532L, 1.2649110640673517328L,
          0.63245553203367586640L, std::nullopt},
     }},
    {"zero_reference",
     0.042500000000000000000L,
     0.049321395965645579039L,
     0.030825872478528486899L,
     {
         {0.0L, 0.0L, 0.0L, 0.0L, 0.0L},
         {1.0137588164541631614L, 1.0137588164541631614L, 2.5000000000000000000L,
          1.2500000000000000000L, 1.0000000000000000000L},
         {2.0275176329083263229L, 2.0275176329083263229L, 2.0000000000000000000L,
          1.0000000000000000000L, 2.0000000000000000000L},
         {0.40550352658166526457L, 0.40550352658166526457L, 2.0000000000000000000L,
          1.0000000000000000000L, 0.40000000000000000000L},
     }},
};

// Builds the input that evaluateInterlaboratory takes. The codes L1, L2 and so on follow the order
// of the doses, and the refusal messages tested further down quote them.
InterlaboratoryInput inputOf(const CaseInput &c)
{
    InterlaboratoryInput input;
    const std::vector<double> doses = numbers(c.doses);
    // Null becomes an empty list, which the loop below reads as no uncertainty for any laboratory.
    const std::vector<double> u
        = c.uncertainties ? numbers(c.uncertainties) : std::vector<double>();
    for (std::size_t i = 0; i < doses.size(); ++i) {
        LaboratoryResult lab {"L" + std::to_string(i + 1), doses[i], std::nullopt};
        // The index is not checked against this list's own length, so a list that is not empty
        // must be as long as the doses.
        if (!u.empty())
            lab.uncertainty = u[i];
        input.laboratories.push_back(lab);
    }
    // An empty reference or sigma_pt is passed on as empty, never as 0: a sigma_pt of 0 would be
    // refused.
    input.reference = c.reference;
    input.referenceUncertainty = c.referenceUncertainty;
    input.sigmaPt = c.sigmaPt;
    return input;
}

// Runs each case through the whole evaluation and compares the robust statistics, then the five
// scores of each laboratory.
TEST(Interlaboratory, RobustStatisticsAndScoresAgreeWithTheReference)
{
    // The loop indexes both tables with one counter, so unequal lengths must stop the test before
    // it starts.
    ASSERT_EQ(std::size(kInputs), std::size(kReferences));
    for (std::size_t k = 0; k < std::size(kInputs); ++k) {
        const CaseReference &ref = kReferences[k];
        SCOPED_TRACE(ref.name);
        const InterlaboratoryResult r = evaluateInterlaboratory(inputOf(kInputs[k]));
        expectRelative(ref.robustMean, r.robustMean, "x*");
        expectRelative(ref.robustSd, r.robustSd, "s*");
        expectRelative(ref.uRobustMean, r.uRobustMean, "u(x*)");
        // Guards the indexing below, which walks the reference's laboratories and reads the
        // result's at the same index.
        ASSERT_EQ(r.laboratories.size(), ref.labs.size());
        for (std::size_t i = 0; i < ref.labs.size(); ++i) {
            const LabReference &e = ref.labs[i];
            const LaboratoryScores &s = r.laboratories[i];
            const std::string lab = "laboratory " + std::to_string(i + 1);
            expectRelative(e.z, s.z, lab + " z");
            expectRelative(e.zPrime, s.zPrime, lab + " z'");
            expectRelative(e.zeta, s.zeta, lab + " zeta");
            expectRelative(e.en, s.en, lab + " En");
            expectRelative(e.zSigmaPt, s.zSigmaPt, lab + " z from sigma_pt");
            // Every verdict follows its score, and none exists without one.
            EXPECT_EQ(s.zVerdict.has_value(), s.z.has_value());
            EXPECT_EQ(s.enVerdict.has_value(), s.en.has_value());
        }
    }
}

// Takes rene_eleven, whose scores the test above checks, and pins what is derived from them:
// verdicts, triage categories, notes and the relative deviation.
TEST(Interlaboratory, TheExercisesVerdictsAndNotes)
{
    const InterlaboratoryResult r = evaluateInterlaboratory(inputOf(kInputs[0]));
    EXPECT_FALSE(r.consensus);
    EXPECT_EQ(r.assignedValue, 1.2);
    // The outlier at 2.40 Gy: z 5.06 and zeta 4.77, both unsatisfactory; at 1.60 Gy En 1.096.
    EXPECT_EQ(*r.laboratories[10].zVerdict, Verdict::Unsatisfactory);
    EXPECT_EQ(*r.laboratories[10].zetaVerdict, Verdict::Unsatisfactory);
    // Zeta and En part here although En is half of zeta: for 1.60 Gy zeta is 2.19, between 2 and
    // 3, while En is 1.096, beyond its single limit of 1.
    EXPECT_EQ(*r.laboratories[9].zetaVerdict, Verdict::Questionable);
    EXPECT_EQ(*r.laboratories[9].enVerdict, Verdict::Unsatisfactory);
    // The size counts and not the sign: for 0.98 Gy zeta is -2.107, thus questionable.
    EXPECT_EQ(*r.laboratories[4].zetaVerdict, Verdict::Questionable);
    EXPECT_EQ(*r.laboratories[0].zVerdict, Verdict::Satisfactory);
    // Triage categories against the reference's (1.2 Gy: medium).
    EXPECT_EQ(r.referenceCategory, 1);
    // The default limits are in force. The lowest must lie above 0.98 and not above 1.05, since
    // the first laboratory's 1.05 agrees with the reference's category 1.
    EXPECT_EQ(r.laboratories[4].category, 0); // 0.98
    EXPECT_FALSE(r.laboratories[4].categoryAgrees);
    EXPECT_EQ(r.laboratories[10].category, 2); // 2.40
    EXPECT_TRUE(r.laboratories[0].categoryAgrees);
    // Comparing the whole list also shows that no other note was added. Eleven laboratories are
    // still few; the twelve below are enough.
    EXPECT_EQ(r.notes, std::vector<std::string> {kIlcFewLaboratoriesNote});
    // The deviation is a signed fraction of the reference: (1.05 - 1.2) / 1.2 = -0.125. Dividing
    // by that makes the tolerance relative and leaves room for binary rounding.
    EXPECT_NEAR(*r.laboratories[0].relativeDeviation / -0.125, 1, 1e-14);

    // Twelve laboratories: no note of too few.
    EXPECT_TRUE(evaluateInterlaboratory(inputOf(kInputs[4])).notes.empty());
}

// Four of the seven doses are 1.0, so the median is 1.0 and the median absolute deviation is 0,
// which leaves s* = 0. Dividing by it would give infinite scores, or NaN for a deviation of 0, so
// z and z' must be absent and only the z from sigma_pt remains.
TEST(Interlaboratory, MoreThanHalfTheSameDoseGivesNoInfiniteScore)
{
    const InterlaboratoryResult r = evaluateInterlaboratory(inputOf(kInputs[1]));
    EXPECT_EQ(r.robustSd, 0);
    EXPECT_EQ(r.robustMean, 1.0);
    for (const LaboratoryScores &s : r.laboratories) {
        // An optional tests true when it holds a value, even a value of 0, so this line asks for
        // absence and not for zero scores.
        EXPECT_FALSE(s.z || s.zPrime || s.zVerdict || s.zPrimeVerdict);
        ASSERT_TRUE(s.zSigmaPt);
        EXPECT_TRUE(std::isfinite(*s.zSigmaPt));
    }
    // The given reference 1.1 is used here, not the robust mean 1.0: (2.5 - 1.1) / 0.25 = 5.6, and
    // (0.8 - 1.1) / 0.25 = -1.2 for the next line.
    EXPECT_EQ(*r.laboratories[6].zSigmaPtVerdict, Verdict::Unsatisfactory); // 5.6
    EXPECT_EQ(*r.laboratories[5].zSigmaPtVerdict, Verdict::Satisfactory); // -1.2
    // The order of the notes is part of what is compared.
    EXPECT_EQ(r.notes,
              (std::vector<std::string> {kIlcFewLaboratoriesNote, kIlcZeroSdNote,
                                         kIlcZeroSdSigmaPtNote}));
    // No uncertainties, so no zeta or En.
    EXPECT_FALSE(r.laboratories[0].zeta || r.laboratories[0].en);

    // Without sigma_pt there is no z at all, and the notes say why.
    InterlaboratoryInput input = inputOf(kInputs[1]);
    // Only sigma_pt goes; the doses and so s* = 0 stay, which is why the note about sigma_pt drops
    // out and the other two remain.
    input.sigmaPt.reset();
    const InterlaboratoryResult bare = evaluateInterlaboratory(input);
    EXPECT_FALSE(bare.laboratories[6].zSigmaPt);
    EXPECT_EQ(bare.notes, (std::vector<std::string> {kIlcFewLaboratoriesNote, kIlcZeroSdNote}));
}

TEST(Interlaboratory, ScoresOnABoundaryAreJudgedAsTheDecimalsTheyAre)
{
    // (0.6 - 1.1) / 0.25 is -2.0000000000000004 in binary: satisfactory as the decimal -2.
    InterlaboratoryInput input;
    input.laboratories = {{"A", 0.6, 0.0}, {"B", 1.1, 0.0}, {"C", 1.3, 0.0}, {"D", 1.85, 0.0}};
    input.reference = 1.1;
    input.sigmaPt = 0.25;
    const InterlaboratoryResult r = evaluateInterlaboratory(input);
    // The limits are not treated alike: a score of exactly 2 still belongs to the better verdict,
    // while one of exactly 3 already belongs to the worse.
    EXPECT_EQ(*r.laboratories[0].zSigmaPtVerdict, Verdict::Satisfactory);
    EXPECT_EQ(*r.laboratories[3].zSigmaPtVerdict, Verdict::Unsatisfactory); // 3 exactly
    // Both uncertainties 0: no zeta or En.
    EXPECT_FALSE(r.laboratories[0].zeta || r.laboratories[0].en);

    // One score judged on both scales, by zVerdict with its limits 2 and 3 and by enVerdict with
    // its limit 1.
    struct Boundary
    {
        double score;
        Verdict z, en;
    };
    // The values come in pairs around the limits. Differences in the last binary digits must
    // vanish: 2.9999999999999996 counts as 3 and 0.9999999999999999 as 1. Real differences must
    // survive: 2.000000001 is above 2 and 0.99999999 is below 1. Any rounding in the verdicts has
    // to keep both.
    const Boundary boundaries[] = {
        {2.0, Verdict::Satisfactory, Verdict::Unsatisfactory},
        {-2.0000000000000004, Verdict::Satisfactory, Verdict::Unsatisfactory},
        {2.000000001, Verdict::Questionable, Verdict::Unsatisfactory},
        {2.9999999999999996, Verdict::Unsatisfactory, Verdict::Unsatisfactory},
        {0.9999999999999999, Verdict::Satisfactory, Verdict::Unsatisfactory},
        {0.99999999, Verdict::Satisfactory, Verdict::Satisfactory},
        {-0.5, Verdict::Satisfactory, Verdict::Satisfactory},
    };
    for (const Boundary &b : boundaries) {
        EXPECT_EQ(zVerdict(b.score), b.z) << b.score;
        EXPECT_EQ(enVerdict(b.score), b.en) << b.score;
    }
    // The exact boundaries of the reference cases: zeta 2 is S, En 1 is U.
    const InterlaboratoryResult even = evaluateInterlaboratory(inputOf(kInputs[3]));
    // Its dose is 0.9 with uncertainty 0, against 0.8 with 0.05: zeta is 0.1 / 0.05 = 2 and En is
    // 0.1 / (2 × 0.05) = 1. The difference 0.9 - 0.8 is not exact in binary, so the full
    // evaluation meets the rounding that the table above tests directly.
    EXPECT_EQ(*even.laboratories[1].zetaVerdict, Verdict::Satisfactory);
    EXPECT_EQ(*even.laboratories[1].enVerdict, Verdict::Unsatisfactory);
}

TEST(Interlaboratory, TheConsensusIsTheRobustMeanWithItsUncertainty)
{
    const InterlaboratoryResult r = evaluateInterlaboratory(inputOf(kInputs[2]));
    EXPECT_TRUE(r.consensus);
    // Equality is exact on purpose: the assigned value and its uncertainty have to be the robust
    // results themselves, with no further arithmetic.
    EXPECT_EQ(r.assignedValue, r.robustMean);
    EXPECT_EQ(r.assignedUncertainty, r.uRobustMean);
    // A reference at 0 has no relative deviation.
    const InterlaboratoryResult zero = evaluateInterlaboratory(inputOf(kInputs[5]));
    // The deviation is divided by the reference, so at 0 it has to be absent and not infinite. The
    // laboratory chosen has a dose of 0.05, thus a deviation that is not 0.
    EXPECT_FALSE(zero.laboratories[1].relativeDeviation);
}

TEST(Interlaboratory, CategoriesFollowTheirLimits)
{
    InterlaboratoryInput input = inputOf(kInputs[0]);
    // Three limits make four categories, numbered from 0. The reference 1.2 lies between 0.5 and
    // 1.25, so in category 1, while 1.30 and 2.40 lie between 1.25 and 2.5, in category 2.
    input.categoryLimits = {0.5, 1.25, 2.5};
    const InterlaboratoryResult r = evaluateInterlaboratory(input);
    EXPECT_EQ(r.referenceCategory, 1);
    EXPECT_EQ(r.laboratories[3].category, 2); // 1.30
    EXPECT_EQ(r.laboratories[10].category, 2); // 2.40
    // The second argument is the highest category, which equals the number of limits. With one or
    // two limits the ends are called low and high; with three, category 3 is named by its number
    // counted from 1, thus \"4\".
    EXPECT_EQ(categoryName(0, 2), "low");
    EXPECT_EQ(categoryName(2, 2), "high");
    EXPECT_EQ(categoryName(1, 1), "high");
    EXPECT_EQ(categoryName(3, 3), "4");
    // A dose at a limit is above it.
    input.categoryLimits = {1.05};
    EXPECT_EQ(evaluateInterlaboratory(input).laboratories[0].category, 1);
}

// Each refusal must come as an Error with exactly this text, so rewording a message means changing
// it here too.
TEST(Interlaboratory, BadInputsAreRefusedNamingWhatIsWrong)
{
    struct Bad
    {
        const char *what;
        // A plain function pointer, which a lambda converts to only while it captures nothing; the
        // change has to be made through the argument.
        void (*spoil)(InterlaboratoryInput &);
        const char *message;
    };
    // Each entry breaks one thing in an input that is otherwise accepted, so the message can only
    // come from that. A laboratory is named by its code, or by its row counted from 1 when the
    // code is what is missing. The dose 1e308 is itself a finite double; it is refused because the
    // calculation cannot be carried out with it.
    const Bad cases[] = {
        {"two laboratories", [](InterlaboratoryInput &in) { in.laboratories.resize(2); },
         "An interlaboratory comparison needs at least 3 laboratories; there are 2."},
        {"a code twice", [](InterlaboratoryInput &in) { in.laboratories[4].code = "L2"; },
         "Laboratory 'L2' is given twice."},
        {"no code", [](InterlaboratoryInput &in) { in.laboratories[2].code.clear(); },
         "The laboratory in row 3 has no code."},
        {"a negative dose", [](InterlaboratoryInput &in) { in.laboratories[1].dose = -0.1; },
         "The dose of laboratory 'L2' is below 0."},
        {"a negative uncertainty",
         [](InterlaboratoryInput &in) { in.laboratories[0].uncertainty = -0.01; },
         "The uncertainty of laboratory 'L1' is below 0."},
        {"a negative reference", [](InterlaboratoryInput &in) { in.reference = -1; },
         "The reference dose is below 0."},
        {"a negative reference uncertainty",
         [](InterlaboratoryInput &in) { in.referenceUncertainty = -1; },
         "The uncertainty of the reference dose is below 0."},
        {"sigma_pt 0", [](InterlaboratoryInput &in) { in.sigmaPt = 0.0; },
         "The standard deviation for proficiency assessment must be above 0."},
        {"limits not ascending",
         [](InterlaboratoryInput &in) {
             // Both limits are above 0, so only their order is wrong.
             in.categoryLimits = {2, 1};
         },
         "The category limits must be above 0 and ascending."},
        {"a dose too large", [](InterlaboratoryInput &in) { in.laboratories[0].dose = 1e308; },
         "The doses are too large for the comparison to be computed."},
    };
    for (const Bad &bad : cases) {
        // Built anew on each pass, so that one entry's damage does not carry over into the next.
        InterlaboratoryInput input = inputOf(kInputs[0]);
        bad.spoil(input);
        try {
            evaluateInterlaboratory(input);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // entries run.
            ADD_FAILURE() << bad.what << " was accepted";
        } catch (const Error &error) {
            EXPECT_EQ(std::string(error.what()), bad.message) << bad.what;
        }
    }
}

TEST(Interlaboratory, TheResultsFileReads)
{
    // The text mixes the accepted forms: a header, CRLF line ends, a quoted code with a comma in
    // it, an empty last field and a record that ends after the dose.
    std::istringstream in(
        "laboratory,dose,uncertainty\r\nA,1.05,0.10\r\n\"B, Rome\",1.2,\r\nC,0.9\r\n");
    const std::vector<LaboratoryResult> labs = readLaboratoryResults(in);
    ASSERT_EQ(labs.size(), 3u);
    EXPECT_EQ(labs[1].code, "B, Rome");
    EXPECT_EQ(labs[0].dose, 1.05);
    EXPECT_EQ(*labs[0].uncertainty, 0.10);
    // An empty field and a missing one both read as no uncertainty, not as 0.
    EXPECT_FALSE(labs[1].uncertainty);
    EXPECT_FALSE(labs[2].uncertainty);

    const char *const bad[][2] = {
        {"A,1.05,0.1\nB,one,0.1\n",
         "The record on line 2 does not read: 'one' is not a valid "
         "floating point value"},
        {"A\n", "The record on line 1 does not have the fields laboratory, dose and uncertainty."},
        {"A,1,2,3\n",
         "The record on line 1 does not have the fields laboratory, dose and uncertainty."},
    };
    for (const auto &b : bad) {
        std::istringstream text(b[0]);
        try {
            readLaboratoryResults(text);
            ADD_FAILURE() << b[0];
        } catch (const Error &error) {
            EXPECT_EQ(std::string(error.what()), b[1]);
        }
    }
}

} // namespace
} // namespace orbela
