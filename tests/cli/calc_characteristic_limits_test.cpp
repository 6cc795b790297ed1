// orbela-calc characteristic-limits: the window's table as text and as JSON with full-precision
// values, the observation's test, and the messages and usage mistakes.
#include "cli/run_calc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace orbela::test {
namespace {

// The appended options follow a complete curve and control background, so a caller adds only what
// its own case varies. An option already in the list, such as --control-cells, would then appear
// twice; a case that needs another value there writes its whole argument list instead.
std::vector<std::string> limitsArgs(std::vector<std::string> more)
{
    std::vector<std::string> args {"characteristic-limits",
                                   "--c",
                                   "0.0012803190139270176",
                                   "--b",
                                   "0.0210387243280200226",
                                   "--a",
                                   "0.0630325340436019010",
                                   "--control-aberrations",
                                   "4",
                                   "--control-cells",
                                   "1000"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The published table (control 4 in 1000, alpha 0.05, beta 0.1), its values against 50-digit
// mpmath evaluations: the binomial sum of every outcome at most as probable as the observed one,
// findroot of the Poisson sum up to y_d equal to 0.1, and (-b + sqrt(b^2 + 4 a (y - c))) / (2 a).
TEST(CalcCharacteristicLimits, JsonRowsCarryTheTextsAndTheExactValues)
{
    // The numbers are checked against the full-precision JSON values and the texts against the
    // rounded table cells: three decimals for the detection limit, four for the doses.
    struct Row
    {
        int cells, threshold;
        double limit, minimumDose, detectionDose;
        const char *limitText, *minimumText, *detectionText;
    };
    // No --cell-numbers is passed, so these six sizes and their order are what the program uses by
    // itself. Worked for the first row: with threshold 1 the limit m solves exp(-m) * (1 + m) =
    // 0.1, giving 3.8897, and 3.8897 / 20 put through the inverse curve gives 1.5918 Gy. The
    // minimum dose is taken at the first count above the threshold, (1 + 1) / 20 = 0.1 per cell,
    // giving 1.0957 Gy. The limit depends on the threshold alone, so 20 and 50 cells share it.
    const Row rows[] = {
        {20, 1, 3.8897201698674290579, 1.0956579484906908284, 1.5918121615164970076, "3.890",
         "1.0957", "1.5918"},
        {50, 1, 3.8897201698674290579, 0.63444384236863302081, 0.94744334989980998914, "3.890",
         "0.6344", "0.9474"},
        {100, 2, 5.3223203378342099044, 0.52844246292223791946, 0.7561052542962787435, "5.322",
         "0.5284", "0.7561"},
        {200, 3, 6.6807830682558636377, 0.40305601193743213349, 0.56624703594908462867, "6.681",
         "0.4031", "0.5662"},
        {500, 7, 11.770914461548055895, 0.34436229417200012828, 0.45038558847128265784, "11.771",
         "0.3444", "0.4504"},
        {1000, 12, 17.781585635961730866, 0.29547806325051122587, 0.37129543889909918024, "17.782",
         "0.2955", "0.3713"},
    };
    const CalcRun run
        = runCalcBinary(limitsArgs({"--aberrations", "13", "--cells", "1000", "--json"}));
    // Status 0 goes with an empty message list; the assertion stops the test here, with the run
    // printed, before output that may not be JSON is parsed.
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    // The loop indexes both lists by position, so a different row count has to end the test first.
    ASSERT_EQ(json["rows"].size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row &r = rows[i];
        const auto &row = json["rows"][i];
        SCOPED_TRACE(r.cells);
        EXPECT_EQ(row["cells"], std::to_string(r.cells));
        EXPECT_EQ(row["decision_threshold"], std::to_string(r.threshold));
        EXPECT_EQ(row["detection_limit"], r.limitText);
        EXPECT_EQ(row["minimum_resolvable_dose"], r.minimumText);
        EXPECT_EQ(row["dose_at_detection_limit"], r.detectionText);
        // The same keys appear twice in a row: as strings directly in it, as the table shows them,
        // and as JSON numbers under "values".
        const auto &values = row["values"];
        EXPECT_EQ(values["cells"], r.cells);
        EXPECT_EQ(values["decision_threshold"], r.threshold);
        const auto close = [](const nlohmann::json &value, double expected) {
            // The tolerance is relative, so limits near 18 and doses near 0.3 are held to the same
            // ten or so significant digits.
            EXPECT_NEAR(value.get<double>(), expected, 1e-10 * expected);
        };
        close(values["detection_limit"], r.limit);
        close(values["minimum_resolvable_dose"], r.minimumDose);
        close(values["dose_at_detection_limit"], r.detectionDose);
    }
    // 13 in 1000 against 4 in 1000: the binomial test of 13 in 17 at 1/2, exactly
    // 2 * sum(C(17, k), k = 13..17) / 2^17.
    EXPECT_EQ(json["observation"]["exceeds_decision_threshold"], true);
    // The sum is 3214, so the p-value is 6428 / 131072, which a double holds exactly; the
    // tolerance leaves only about fourteen units in the last place. 13 is also the first count
    // above the threshold: 12 in 1000 would give 5034 / 65536 = 0.077, over alpha.
    EXPECT_NEAR(json["observation"]["p_value"].get<double>(), 0.049041748046875, 1e-16);
    EXPECT_EQ(json["messages"], nlohmann::json::array());
}

TEST(CalcCharacteristicLimits, TextIsTheTableAndTheVerdict)
{
    // The given list replaces the usual cell numbers, and the observation is judged at its own 500
    // cells, independently of the table's rows.
    const CalcRun run = runCalcBinary(
        limitsArgs({"--cell-numbers", "20,500", "--aberrations", "3", "--cells", "500"}));
    ASSERT_EQ(run.status, 0) << run;
    // The whole output is compared, so an extra line or a changed tab fails too. The chance of 1/3
    // below is 500 / (500 + 1000), the sample's share of all cells scored.
    EXPECT_EQ(linesOf(run.out),
              (std::vector<std::string> {
                  "Cells\tDecision threshold\tDetection limit\tMinimum resolvable dose "
                  "[Gy]\tDose at detection limit [Gy]",
                  "20\t1\t3.890\t1.0957\t1.5918",
                  "500\t7\t11.771\t0.3444\t0.4504",
                  // 3 in 7 at 1/3: 0.69272976680384 by the binomial sum above.
                  "The observation, 3 aberrations in 500 cells, does not exceed the decision "
                  "threshold of 7 for this number of cells (exact p-value 0.6927).",
              }));
}

// The same curve as limitsArgs but with no background, because a rate given together with a
// control is a usage mistake. The caller has to add --background-rate.
std::vector<std::string> rateArgs(std::vector<std::string> more)
{
    std::vector<std::string> args {"characteristic-limits", "--c", "0.0012803190139270176", "--b",
                                   "0.0210387243280200226", "--a", "0.0630325340436019010"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// 0.05 per cell in 2000 cells: 120 by an mpmath search over every count; 121 in 2000 has the
// Poisson p-value 0.040120651594628121684, the detection limit and doses as in the window's test.
TEST(CalcCharacteristicLimits, BackgroundRateFindsAThresholdAbove100)
{
    // The background expects 0.05 * 2000 = 100 aberrations, so the search has to go past 100 to
    // find 120. The observation of 121 is the smallest count that exceeds it.
    const CalcRun run
        = runCalcBinary(rateArgs({"--background-rate", "0.05", "--cell-numbers", "2000",
                                  "--aberrations", "121", "--cells", "2000"}));
    ASSERT_EQ(run.status, 0) << run;
    EXPECT_TRUE(run.err.empty()) << run;
    EXPECT_EQ(linesOf(run.out),
              (std::vector<std::string> {
                  "Cells\tDecision threshold\tDetection limit\tMinimum resolvable dose "
                  "[Gy]\tDose at detection limit [Gy]",
                  "2000\t120\t135.294\t0.8167\t0.8727",
                  "The observation, 121 aberrations in 2000 cells, exceeds the decision "
                  "threshold of 120 for this number of cells (exact p-value 0.04012).",
              }));
}

// What can be missing is null, never 0: a dose the curve (here turning down at 0.0015) does not
// reach, and the whole row where no count within 32 bits differs from 10 per cell in 1e9 cells.
// For 20 cells the threshold is 228 by the mpmath search and its detection limit, findroot on
// Q(229, m) = 0.1, 248.59489636613059721.
TEST(CalcCharacteristicLimits, JsonHasNullForWhatIsMissing)
{
    // With a = -0.5 the curve peaks at c + b^2 / 2 = 0.0015 per cell, while the first row needs
    // 229 / 20 = 11.45, so neither dose exists. In the second row the background alone expects
    // 1e10 aberrations, more than the 2147483647 a 32-bit count can hold.
    const CalcRun run = runCalcBinary(
        {"characteristic-limits", "--c", "0.0012803190139270176", "--b", "0.0210387243280200226",
         "--a", "-0.5", "--background-rate", "10", "--cell-numbers", "20,1000000000", "--json"});
    // Status 1 does not mean empty output here: the rows that could be computed are still written
    // and must parse.
    EXPECT_EQ(run.status, 1) << run << "the messages say what is missing";
    const auto json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json["rows"].size(), 2U);
    const auto &reached = json["rows"][0]["values"];
    EXPECT_EQ(reached["decision_threshold"], 228);
    EXPECT_NEAR(reached["detection_limit"].get<double>(), 248.59489636613059721, 1e-9);
    EXPECT_TRUE(reached["minimum_resolvable_dose"].is_null());
    EXPECT_TRUE(reached["dose_at_detection_limit"].is_null());
    // The display string says why there is no dose, where the number under "values" is null.
    EXPECT_EQ(json["rows"][0]["minimum_resolvable_dose"], "not reached");
    const auto &none = json["rows"][1];
    EXPECT_EQ(none["decision_threshold"], "none up to 2147483647");
    EXPECT_EQ(none["values"]["cells"], 1000000000);
    for (const char *key : {"decision_threshold", "detection_limit", "minimum_resolvable_dose",
                            "dose_at_detection_limit"})
        EXPECT_TRUE(none["values"][key].is_null()) << key;
    EXPECT_EQ(json["messages"].size(), 2U) << json["messages"];
    // The key is left out altogether, not set to null. It is tested with count because operator[]
    // on a const json must not be given a missing key.
    EXPECT_EQ(json.count("observation"), 0U) << "none was given";
}

TEST(CalcCharacteristicLimits, BadInputsPrintTheWindowsMessageAndExitOne)
{
    struct Case
    {
        std::vector<std::string> args;
        const char *message;
    };
    // Each case has a single mistake, since the error output is compared with exactly one message.
    // The first and last write out all their arguments because they change the control or the
    // curve itself. In "20,50.5" one bad entry rejects the whole list: no row is written for 20
    // either.
    const Case cases[] = {
        {{"characteristic-limits", "--c", "0.001", "--b", "0.02", "--a", "0.06",
          "--control-aberrations", "4", "--control-cells", "0"},
         "The control must have at least one cell scored. Please, change the control cells."},
        {limitsArgs({"--alpha", "1.5"}),
         "Alpha must be a number between 0 and 1, both excluded, not \"1.5\". Please, change it."},
        {limitsArgs({"--beta", "0"}),
         "Beta must be a number between 0 and 1, both excluded, not \"0\". Please, change it."},
        {limitsArgs({"--cell-numbers", "20,50.5"}),
         "The number of cells must be a whole number of 1 or more (at most 1E9), not \"50.5\". "
         "Please, change it."},
        {{"characteristic-limits", "--c", "0", "--b", "0", "--a", "0", "--background-rate",
          "0.001"},
         "Please first fit the coefficients to the calibration curve."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        CalcRun run = runCalcBinary(c.args);
        EXPECT_EQ(run.status, 1) << run;
        EXPECT_EQ(run.err, std::string(c.message) + "\n");
        // The second run repeats the same mistake with --json, where the message has to be in the
        // object on standard output and "rows" has to be present but empty.
        auto json = c.args;
        json.push_back("--json");
        run = runCalcBinary(json);
        EXPECT_EQ(run.status, 1) << run;
        const auto object = nlohmann::json::parse(run.out);
        EXPECT_EQ(object["messages"], nlohmann::json::array({c.message}));
        EXPECT_EQ(object["rows"], nlohmann::json::array());
    }
}

// Status 2 marks a wrong combination of options, as against 1 for a value that is refused with a
// message.
TEST(CalcCharacteristicLimits, BackgroundMustBeGivenOneWay)
{
    const std::vector<std::string> curve {
        "characteristic-limits", "--c", "0.001", "--b", "0.02", "--a", "0.06"};
    // Each call copies the curve's arguments, so no case inherits options from the one before.
    auto with = [&](std::vector<std::string> more) {
        auto args = curve;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // In order: no background at all, a control count without its cells, a control and a rate
    // together, and a valid rate whose observation lacks --cells. The last one fails on the
    // observation, not on the background.
    for (const auto &args : {with({}), with({"--control-aberrations", "4"}),
                             with({"--control-aberrations", "4", "--control-cells", "1000",
                                   "--background-rate", "0.004"}),
                             with({"--background-rate", "0.004", "--aberrations", "3"})}) {
        const CalcRun run = runCalcBinary(args);
        EXPECT_EQ(run.status, 2) << run;
    }
}

} // namespace
} // namespace orbela::test
