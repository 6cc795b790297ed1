// orbela-calc heterogeneous as a user runs it: the two-dose check values against the independent
// 40-digit evaluation (tests/assessment/heterogeneous_reference.py), the boundary fits said, null
// values, and usage mistakes.
#include "cli/run_calc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace orbela::test {
namespace {

using testing::HasSubstr;
using Args = std::vector<std::string>;

// The IAEA (2011) curve and its covariance, as the uncertainty tests type them.
Args curveArgs()
{
    // The subcommand has to come first, since the callers append their own options behind this
    // list. The numbers are strings, so the digits reach the program just as they are typed here,
    // without passing through a double.
    return {"heterogeneous",           "--c",      "0.0012803190139270176",   "--b",
            "0.0210387243280200226",   "--a",      "0.0630325340436019010",   "--var-c",
            "2.2222314035235048e-07",  "--cov-cb", "-9.9490438104176328e-07", "--cov-ca",
            "4.3799444985566825e-07",  "--var-b",  "2.6601012699432389e-05",  "--cov-ba",
            "-1.5104938204460767e-05", "--var-a",  "1.6059139496172697e-05"};
}

// Runs the typed curve with the extra options and hands back the parsed JSON, while the status and
// standard error come out through run. Parsing throws if standard output is not JSON, which fails
// the calling test, so even a refusal that exits 1 has to print a complete document.
nlohmann::json runJson(Args extra, CalcRun &run)
{
    Args args = curveArgs();
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("--json");
    run = runCalcBinary(args);
    return nlohmann::json::parse(run.out);
}

// One sample with the numbers and the note its JSON must contain. The keys are looked up under
// "values" in a const document, where operator[] does not insert missing members, so a key listed
// here has to be one the program prints.
struct Case
{
    const char *name;
    Args extra;
    std::vector<std::pair<const char *, double>> values; // from the reference script
    const char *note;
};

// TwoDoses and Protracted share their counts, so what differs between them comes from --t, --t0
// and --d0 alone: dose1 goes from 5.66 to 7.01 and fraction1 from 0.62 to 0.82. DolphinBoundary
// puts λ2 on its lower boundary, where the deviance is 0 and the p-value is 0.5, not 1.
const Case kCases[] = {
    {"TwoDoses",
     {"--counts", "160,55,19,17,9,4"},
     {{"omega", 0.27715318689674486817},
      {"omega_lcl", 0.17044026515698985075},
      {"lambda1", 2.1415792471280361551},
      {"lambda2_ucl", 0.36186473013916152567},
      {"loglik", -312.78938274586508172},
      {"dose1", 5.6626332025976533019},
      {"dose2", 1.7324872520344928491},
      {"fraction1", 0.62174998423590583381},
      {"p_two_vs_dolphin", 0.0017858553513738200038}},
     "two doses"},
    // t = 3 h, t0 = 2 h: the doses on the curve with its G, as the window reads them; D0 2 Gy.
    {"Protracted",
     {"--counts", "160,55,19,17,9,4", "--t", "3", "--t0", "2", "--d0", "2"},
     {{"dose1", 7.013135232672830886},
      {"dose2_lcl", 1.2151449628853521393},
      {"fraction1", 0.81618057076128953853}},
     "two doses"},
    {"DolphinBoundary",
     {"--counts", "302,28,22,8,1"},
     {{"omega", 0.23724350553360970922},
      {"omega_lcl", 0.15860501131319604475},
      {"lambda1", 1.1676117735078079389},
      {"lambda2", 0},
      {"lambda2_lcl", 0},
      {"lambda2_ucl", 0.046483223518855441964},
      {"dose2_ucl", 0.69623883768128506697},
      {"deviance_two_vs_dolphin", 0},
      {"p_two_vs_dolphin", 0.5}},
     "λ2 = 0"},
};

// Compares a selection of the values with the reference, and the size of the whole object, so that
// a value added to or dropped from the output shows up here as well.
TEST(CalcHeterogeneous, GivesTheReferenceValues)
{
    for (const Case &c : kCases) {
        CalcRun run;
        const nlohmann::json j = runJson(c.extra, run);
        EXPECT_EQ(run.status, 0) << c.name << run;
        // Null members count towards the size too, so the number does not depend on which limits a
        // sample has.
        EXPECT_EQ(j["values"].size(), 23u) << c.name;
        for (const auto &[key, expected] : c.values) {
            // A null cannot be converted to double and would throw on the next line. The assertion
            // ends the test with the case and key in its message instead.
            ASSERT_TRUE(j["values"][key].is_number()) << c.name << ' ' << key;
            const double actual = j["values"][key];
            // The tolerance is relative, and a ratio to 0 means nothing, so the boundary values λ2
            // = 0 and deviance 0 have to match exactly.
            if (expected == 0)
                EXPECT_EQ(actual, 0) << c.name << ' ' << key;
            else
                EXPECT_NEAR(actual / expected, 1, 1e-9) << c.name << ' ' << key;
        }
        // The notes are searched as one dumped string, so their order and number do not matter.
        // dump() leaves λ as UTF-8 by default, which is why "λ2 = 0" can be found in it.
        EXPECT_THAT(j["notes"].dump(), HasSubstr(c.note)) << c.name;
    }
}

TEST(CalcHeterogeneous, AnUpperLimitThatDoesNotExistIsNullSaidAndExitsZero)
{
    // Under-dispersed: the whole body, and λ1 has no upper limit. That is a finding about the
    // data, said in the notes, not a failure of the program.
    CalcRun run;
    // These 165 cells carry 50 + 2·13 + 3·2 = 82 aberrations: the mean is 0.497 and the variance
    // 0.483, so the variance lies below the mean that a single Poisson distribution would share
    // with it.
    const nlohmann::json j = runJson({"--counts", "100,50,13,2"}, run);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_TRUE(j["values"]["lambda1_ucl"].is_null());
    EXPECT_TRUE(j["values"]["dose1_ucl"].is_null());
    // An exact comparison: the fraction sits on its boundary and is not merely close to it.
    EXPECT_EQ(j["values"]["omega"], 1.0);
    EXPECT_THAT(j["notes"].dump(), HasSubstr("no evidence of two doses"));
    EXPECT_THAT(j["notes"].dump(), HasSubstr("λ1 has no upper limit"));
    // Findings belong in "notes". A missing limit reported in "messages" would make an ordinary
    // result look like an error, so that list has to stay empty here.
    EXPECT_TRUE(j["messages"].empty()) << j["messages"].dump();
    EXPECT_THAT(run.err, testing::Not(HasSubstr("not found")));
}

// The samples of the issue on which the fit aborted (toms748_solve handed an interval that did
// not bracket its root), stopped at a local maximum, or took seconds: each runs to its end with
// its limits (against heterogeneous_reference.py's evaluate_global), exit 0, and a verdict that
// says its tests are approximate.
TEST(CalcHeterogeneous, TheIssuesSamplesRunToTheirEnd)
{
    // Whole command lines, because the samples use different curves and cannot go through
    // curveArgs. The counts of TinyLambda2 add up to 2147483640 + 5 + 2 = 2147483647, the largest
    // signed 32-bit integer, so one more cell would overflow an int total.
    const struct
    {
        const char *name;
        Args args;
        std::vector<std::pair<const char *, double>> values; // NaN: null
    } cases[] = {
        {"ExampleCurveSample",
         {"heterogeneous", "--calibration", ORBELA_EXAMPLES_DIR "/calibration-example.dat",
          "--counts", "1022,1246,775,332,112,32,9,2"},
         {{"omega_lcl", 0.00091339252597357443253},
          {"lambda1_ucl", 4.7956916949504595668},
          {"lambda2_ucl", 1.2766058842940634344}}},
        {"PoissonAt17",
         {"heterogeneous", "--calibration", ORBELA_EXAMPLES_DIR "/calibration-example.dat",
          "--counts", "0,0,0,0,0,0,0,0,1,1,2,4,5,7,8,9,10,10,9,8,7,6,4,3,2,2,1,1"},
         {{"lambda1_lcl", 16.175353273883886476},
          {"lambda1_ucl", std::nan("")},
          {"lambda2_ucl", 17.790255807475771079}}},
        {"LocalMaximumAtLambda2Upper",
         {"heterogeneous",
          "--c",
          "0.002255",
          "--b",
          "0.00873",
          "--a",
          "0.0456",
          "--var-c",
          "6.972606181738328e-07",
          "--cov-cb",
          "-1.6975991628252345e-06",
          "--cov-ca",
          "4.44274837614922e-07",
          "--var-b",
          "3.891319930500832e-05",
          "--cov-ba",
          "-1.2678127951288168e-05",
          "--var-a",
          "6.355735731831143e-06",
          "--counts",
          "1240,489,101,14,3,1",
          "--d0",
          "3.5"},
         {{"lambda2_ucl", 0.42652730649320357478}, {"lambda1_ucl", std::nan("")}}},
        {"TinyLambda2",
         {"heterogeneous",
          "--c",
          "0.002255",
          "--b",
          "0.00873",
          "--a",
          "0.0456",
          "--var-c",
          "6.972606181738328e-07",
          "--cov-cb",
          "-1.6975991628252345e-06",
          "--cov-ca",
          "4.44274837614922e-07",
          "--var-b",
          "3.891319930500832e-05",
          "--cov-ba",
          "-1.2678127951288168e-05",
          "--var-a",
          "6.355735731831143e-06",
          "--counts",
          "2147483640,5,2"},
         {{"lambda2_ucl", 3.7654497541543420559e-9}, {"lambda1_lcl", 0.090327695378806967082}}},
        {"SlowSample",
         {"heterogeneous", "--calibration", ORBELA_EXAMPLES_DIR "/calibration-example.dat",
          "--counts", "6,29,74,133,189,220,217,185,139,93,56,30,16,7,3"},
         {{"lambda1_ucl", 8.4081621400152009625}, {"lambda2_ucl", 5.8696341027323915237}}},
    };
    for (const auto &c : cases) {
        Args args = c.args;
        args.push_back("--json");
        const CalcRun run = runCalcBinary(args);
        // An assertion returns from the whole test, so the samples after a failing one are not
        // run. Parsing output after a failure would say less than the status and the run printed
        // here.
        ASSERT_EQ(run.status, 0) << c.name << run;
        const nlohmann::json j = nlohmann::json::parse(run.out);
        for (const auto &[key, expected] : c.values) {
            // NaN has to be sorted out first: it compares unequal to everything, itself included,
            // and as a divisor it would make the check below fail whatever the program printed.
            if (std::isnan(expected)) {
                EXPECT_TRUE(j["values"][key].is_null()) << c.name << ' ' << key;
                continue;
            }
            ASSERT_TRUE(j["values"][key].is_number()) << c.name << ' ' << key;
            // The relative comparison matters for TinyLambda2: with an expected 3.77e-9, an
            // absolute tolerance of 1e-9 would accept values from 2.77e-9 to 4.77e-9.
            EXPECT_NEAR(j["values"][key].get<double>() / expected, 1, 1e-9) << c.name << ' ' << key;
        }
        EXPECT_THAT(j["notes"].dump(), HasSubstr("The tests are approximate")) << c.name;
        EXPECT_THAT(run.err, testing::Not(HasSubstr("toms748"))) << c.name;
    }
}

// A refusal is told in three places at once: exit status 1, the reason on standard error, and a
// JSON document whose values are null, so that a reader of the JSON cannot take a leftover number
// for a result.
TEST(CalcHeterogeneous, RefusalsLeaveEveryValueNull)
{
    // The first two samples are well formed but cannot be fitted: "500,30" has no cell beyond one
    // aberration, and "0,0,40" fills a single class. The other two fail as input, one as text that
    // is no integer and one as a negative count.
    const std::pair<const char *, const char *> cases[] = {
        {"500,30", "two or more aberrations"},
        {"0,0,40", "at least two classes"},
        {"10,x,2", "'x' is not a valid integer value"},
        {"10,-1,2", "must not be negative"},
    };
    for (const auto &[counts, message] : cases) {
        CalcRun run;
        const nlohmann::json j = runJson({"--counts", counts}, run);
        EXPECT_EQ(run.status, 1) << counts << run;
        EXPECT_THAT(run.err, HasSubstr(message)) << counts;
        for (const auto &value : j["values"])
            EXPECT_TRUE(value.is_null()) << counts;
    }
    // One class to start with and 50 more give 51, one above the limit named in the message.
    std::string fiftyOne = "1";
    for (int i = 0; i < 50; ++i)
        fiftyOne += ",1";
    CalcRun run;
    // The returned JSON is not looked at, but it is still parsed, so this refusal must print a
    // valid document too.
    runJson({"--counts", fiftyOne}, run);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("at most 50 classes"));
}

TEST(CalcHeterogeneous, UsageMistakesExitTwo)
{
    // In order: a typed curve without its covariance, a curve without counts, counts without a
    // curve, and a word that --overdispersion does not accept. Status 2 keeps such command lines
    // apart from data that is refused with 1.
    const Args cases[] = {
        {"heterogeneous", "--c", "0.001", "--b", "0.02", "--a", "0.06", "--counts", "5,1,1"},
        {"heterogeneous", "--calibration", ORBELA_EXAMPLES_DIR "/calibration-example.dat"},
        {"heterogeneous", "--counts", "5,1,1"},
        {"heterogeneous", "--calibration", ORBELA_EXAMPLES_DIR "/calibration-example.dat",
         "--counts", "5,1,1", "--overdispersion", "sometimes"},
    };
    for (const Args &args : cases) {
        const CalcRun run = runCalcBinary(args);
        EXPECT_EQ(run.status, 2) << run;
    }
}

// The sample whose JSON has a null upper limit for λ1, now as text: the line is left out
// altogether, while the lower limit is still printed.
TEST(CalcHeterogeneous, TextLinesLeaveOutMissingValues)
{
    Args args = curveArgs();
    args.insert(args.end(), {"--counts", "100,50,13,2"});
    const CalcRun run = runCalcBinary(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("λ1, lower: 0.39702113117794"));
    // The label is matched with its comma and colon, so a note that λ1 has no upper limit would
    // not trip the check.
    EXPECT_THAT(run.out, testing::Not(HasSubstr("λ1, upper:")));
}

} // namespace
} // namespace orbela::test
