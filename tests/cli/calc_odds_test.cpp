// orbela-calc odds: the OR window's chances and odds ratio for a suspected dose.
#include "cli/run_calc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orbela::test {
namespace {

// The curve gives 0.0019 + 0.02*0.05 + 0.04*0.0025 = 0.003 at 0.05 Gy, which is the 3.000 expected
// per 1000 cells below.
std::vector<std::string> oddsArgs(const std::string &dose, const std::string &aberrations,
                                  const std::string &cells)
{
    // --json must stay last: the failure test takes it off with pop_back.
    return {"odds",   "--c", "0.0019",        "--b",       "0.02",    "--a", "0.04",
            "--dose", dose,  "--aberrations", aberrations, "--cells", cells, "--json"};
}

TEST(CalcOdds, GivesTheWindowsTextsAsJson)
{
    struct Case
    {
        const char *aberrations, *cells, *observed, *chanceObserved, *chanceSuspected, *ratio;
    };
    // The chances are Poisson. For 1 in 1000 they are exp(-1) = 0.3679 and 3*exp(-3) = 0.1494, and
    // the ratio is 2.46. 5 in 2000 is 2.5 per 1000: the mean stays 2.5, but the count is rounded
    // to 3, giving 2.5^3 * exp(-2.5) / 6 = 0.2138. The ratio uses unrounded chances: exp(3) =
    // 20.09, where 1 / 0.0498 would show 20.08.
    const Case cases[] = {
        {"1", "1000", "1.000", "0.3679", "0.1494", "2.46"},
        {"0", "1000", "0.000", "1.0000", "0.0498", "20.09"},
        {"5", "2000", "2.500", "0.2138", "0.2240", "0.95"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.aberrations) + " in " + c.cells);
        const CalcRun run = runCalcBinary(oddsArgs("0.05", c.aberrations, c.cells));
        ASSERT_EQ(run.status, 0) << run;
        const auto json = nlohmann::json::parse(run.out);
        EXPECT_EQ(json["observed_per_1000"], c.observed);
        EXPECT_EQ(json["expected_per_1000"], "3.000");
        EXPECT_EQ(json["chance_observed"], c.chanceObserved);
        EXPECT_EQ(json["chance_suspected"], c.chanceSuspected);
        EXPECT_EQ(json["odds_ratio"], c.ratio);
        // A run without messages still has the key, with an empty list.
        EXPECT_EQ(json["messages"], nlohmann::json::array());
    }
}

TEST(CalcOdds, FailuresPrintTheWindowsMessageAndExitOne)
{
    struct Case
    {
        std::vector<std::string> args;
        const char *message;
    };
    // At 17 Gy the yield is 0.0019 + 0.34 + 11.56 = 11.9019, or 11901.9 per 1000 cells, and
    // exp(-11901.9) is near 10^-5169, below the range even of 80-bit floating point.
    const Case cases[] = {
        {oddsArgs("17", "1", "1000"),
         "The odds ratio is too large to compute: the chance of the observed count at the "
         "suspected dose is too small to be held as a number."},
        {oddsArgs("", "1", "1000"), "Please, enter the suspected dose in Gy."},
        {oddsArgs("0.05", "1", "0"), "Please, enter the number of observed cells."},
        {{"odds", "--c", "0", "--b", "0", "--a", "0", "--dose", "1", "--aberrations", "1",
          "--cells", "100", "--json"},
         "Please first fit the coefficients to the calibration curve."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        CalcRun run = runCalcBinary(c.args);
        EXPECT_EQ(run.status, 1) << run;
        EXPECT_EQ(nlohmann::json::parse(run.out)["message"], c.message);
        // A copy, since the cases are const. Dropping the last argument works because --json ends
        // the list in all four cases.
        auto text = c.args;
        text.pop_back(); // without --json the message goes to standard error alone
        run = runCalcBinary(text);
        EXPECT_EQ(run.status, 1) << run;
        // The whole of standard error is compared, so a usage text or a second line would fail.
        EXPECT_EQ(run.err, std::string(c.message) + "\n");
    }
}

TEST(CalcOdds, FitsADataFileFirst)
{
    // The fitted curve gives 0.0028715 + 0.0229813*0.5 + 0.0428508*0.25 = 0.025075 at 0.5 Gy,
    // hence 25.075 per 1000; 10 in 500 is 20.000.
    const CalcRun run
        = runCalcBinary({"odds", "--calibration", ORBELA_EXAMPLES_DIR "/calibration-example.dat",
                         "--dose", "0.5", "--aberrations", "10", "--cells", "500"});
    ASSERT_EQ(run.status, 0) << run;
    // Comparing all lines at once also pins their order and that nothing else is printed.
    EXPECT_EQ(linesOf(run.out),
              (std::vector<std::string> {
                  "Observed dicentrics (per 1000 cells): 20.000",
                  "Expected dicentrics (per 1000 cells) for suspected dose: 25.075",
                  "Chance of observing them at the observed frequency: 0.0888",
                  "Chance of observing them at the suspected dose: 0.0511",
                  "Odds ratio: 1.74",
              }));
}

} // namespace
} // namespace orbela::test
