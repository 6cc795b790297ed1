// orbela-calc interlaboratory: the comparison's values in JSON (full precision, null where a
// score does not exist) and its texts, the consensus, and the refusals and usage mistakes.
#include "cli/run_calc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orbela::test {
namespace {

// The test reads laboratories by position, 0 for A and 10 for K, so the order of the rows matters.
// K, at 2.40, lies far above the rest and is the result expected to be judged unsatisfactory.
const char *const kEleven = "laboratory,dose,uncertainty\n"
                            "A,1.05,0.10\nB,1.18,0.12\nC,1.22,0.11\nD,1.30,0.13\nE,0.98,0.10\n"
                            "F,1.41,0.15\nG,1.15,0.11\nH,1.26,0.12\nI,1.09,0.10\nJ,1.60,0.18\n"
                            "K,2.40,0.25\n";

// Compares by ratio, which also works for negative scores but not for an expected 0. The assertion
// leaves this helper only; the calling test carries on with its next check.
void expectRelative(double expected, const nlohmann::json &actual, const char *what)
{
    ASSERT_TRUE(actual.is_number()) << what << ": " << actual;
    EXPECT_NEAR(actual.get<double>() / expected, 1, 1e-10) << what;
}

// The check values of the exercise (mpmath, interlaboratory_reference.py).
TEST(CalcInterlaboratory, TheExerciseAgainstItsReference)
{
    TempDir dir;
    const std::string results = dir.write("results.csv", kEleven);
    // Without --sigma-pt there is no score from the organisers' standard deviation, which is why
    // z_sigma_pt and its verdict are null below.
    const CalcRun run = runCalcBinary({"interlaboratory", "--results", results, "--reference",
                                       "1.2", "--reference-u", "0.03", "--json"});
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    const auto &v = json["values"];
    expectRelative(1.259578068353766821, v["robust_mean"], "x*");
    expectRelative(0.23718712235844547302, v["robust_sd"], "s*");
    expectRelative(0.089393260223531794224, v["u_robust_mean"], "u(x*)");
    const auto &first = v["laboratories"][0];
    EXPECT_EQ(first["laboratory"], "A");
    // z' widens the robust standard deviation by the uncertainty of the reference: (1.05 - 1.2) /
    // sqrt(0.23719² + 0.03²) = -0.6274.
    expectRelative(-0.62741336964658077726, first["zprime"], "z' of A");
    EXPECT_TRUE(first["z_sigma_pt"].is_null());
    EXPECT_TRUE(first["z_sigma_pt_verdict"].is_null());
    const auto &last = v["laboratories"][10];
    // The score is taken from the given reference and not from the robust mean: (2.40 - 1.2) /
    // 0.237187 = 5.0593.
    expectRelative(5.0592965927826302461, last["z"], "z of K");
    EXPECT_EQ(last["z_verdict"], "U");
    EXPECT_EQ(last["zeta_verdict"], "U");
    EXPECT_EQ(last["category"], "high");
    EXPECT_EQ(last["category_agrees"], false);
    // The texts are the window's: 4 decimals for doses, 3 for scores.
    EXPECT_EQ(json["robust_mean"], "1.2596");
    // Numbers stand under "values" and the rounded texts at the top level, under the same names.
    // This is the 5.0593 from above, cut to three decimals.
    EXPECT_EQ(json["laboratories"][10]["z"], "5.059");
    EXPECT_EQ(json["notes"].size(), 1u);
}

// Four of the seven results are equal, so the median absolute deviation is 0 and so is the robust
// standard deviation. With a reference uncertainty of 0 as well, z and z' would both divide by 0
// and have to be null.
TEST(CalcInterlaboratory, TiedResultsGiveNoZButTheOrganisersSigma)
{
    TempDir dir;
    // This file has no header line, unlike the one of the eleven laboratories; its first row
    // counts as laboratory A.
    const std::string results
        = dir.write("ties.csv", "A,1.0\nB,1.0\nC,1.0\nD,1.0\nE,1.2\nF,0.8\nG,2.5\n");
    const CalcRun run
        = runCalcBinary({"interlaboratory", "--results", results, "--reference", "1.1",
                         "--reference-u", "0", "--sigma-pt", "0.25", "--json"});
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    const auto &labs = json["values"]["laboratories"];
    // (dose - 1.1) / 0.25 for the rows in file order: 1.0 gives -0.4, 0.8 gives -1.2 and 2.5 gives
    // 5.6.
    const double zs[] = {-0.4, -0.4, -0.4, -0.4, 0.4, -1.2, 5.6};
    for (std::size_t i = 0; i < std::size(zs); ++i) {
        EXPECT_TRUE(labs[i]["z"].is_null());
        EXPECT_TRUE(labs[i]["zprime"].is_null());
        expectRelative(zs[i], labs[i]["z_sigma_pt"], "z from sigma_pt");
    }
    EXPECT_EQ(labs[6]["z_sigma_pt_verdict"], "U");
    EXPECT_EQ(json["values"]["robust_sd"], 0.0);
    // No infinity anywhere: the JSON reads back, and no text says "inf".
    EXPECT_EQ(run.out.find("inf"), std::string::npos);
}

TEST(CalcInterlaboratory, TheConsensusTakesTheRobustMean)
{
    TempDir dir;
    const std::string results = dir.write("results.csv", kEleven);
    const CalcRun run = runCalcBinary(
        {"interlaboratory", "--results", results, "--reference", "consensus", "--json"});
    ASSERT_EQ(run.status, 0) << run;
    const auto v = nlohmann::json::parse(run.out)["values"];
    // Compared for equality and not within a tolerance: the assigned value is the robust mean
    // itself, to the last digit. The same holds for its uncertainty.
    EXPECT_EQ(v["assigned_value"], v["robust_mean"]);
    EXPECT_EQ(v["assigned_uncertainty"], v["u_robust_mean"]);
}

// Status 1 is for values and files that cannot be used, status 2 for options that do not go
// together. --reference-u shows both ways to get the latter: it is required beside a numeric
// reference and refused beside the consensus.
TEST(CalcInterlaboratory, RefusalsAndUsageMistakes)
{
    TempDir dir;
    const std::string eleven = dir.write("results.csv", kEleven);
    const std::string two = dir.write("two.csv", "A,1\nB,2\n");
    const std::string twice = dir.write("twice.csv", "A,1\nB,2\nA,3\n");
    struct Case
    {
        std::vector<std::string> args;
        int status;
        const char *says;
    };
    const Case cases[] = {
        {{"--results", two, "--reference", "1", "--reference-u", "0"},
         1,
         "at least 3 laboratories; there are 2."},
        {{"--results", twice, "--reference", "1", "--reference-u", "0"},
         1,
         "Laboratory 'A' is given twice."},
        {{"--results", eleven, "--reference", "1", "--reference-u", "0", "--sigma-pt", "-1"},
         1,
         "must be above 0"},
        {{"--results", eleven, "--reference", "1", "--reference-u", "0", "--categories", "2;1"},
         1,
         "ascending"},
        {{"--results", eleven, "--reference", "one", "--reference-u", "0"},
         1,
         "'one' is not a valid floating point value"},
        {{"--results", dir.file("missing.csv"), "--reference", "1", "--reference-u", "0"},
         1,
         "missing.csv"},
        {{"--results", eleven, "--reference", "1"}, 2, "--reference-u"},
        {{"--results", eleven, "--reference", "consensus", "--reference-u", "0.1"},
         2,
         "--reference-u"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args {"interlaboratory"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CalcRun run = runCalcBinary(args);
        EXPECT_EQ(run.status, c.status) << run;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run;
        // None of these runs asks for JSON, and then a refusal leaves standard output empty.
        EXPECT_TRUE(run.out.empty()) << run;
    }
}

} // namespace
} // namespace orbela::test
