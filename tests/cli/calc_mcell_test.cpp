// orbela-calc mcell: the window's texts for a suspected dose and a number of cells.
#include "cli/run_calc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orbela::test {
namespace {

// One run of the tool and the texts it must show. The expected values are strings because the
// window's formatting is under test, not just the numbers.
struct McellCase
{
    const char *name;
    std::vector<std::string> args;
    // A null lcl means that the case does not pin the limits. The test looks at lcl alone to
    // decide, so lcl and ucl must be set or left null together.
    const char *yield, *handedOn, *lcl, *ucl;
    std::vector<std::string> messages;
};

// Must stay above kCases, which copies it while the file's constants are initialised from top to
// bottom.
const std::string kTooHigh
    = "Either the dose or the number of cells is too high. Please use Method 1 to estimate.";

// The yield is c + b*D + a*D*D: at 1.9 Gy 0.0028715 + 0.0436645 + 0.1546914 = 0.2012274, and times
// 500 that is 100.61, handed on as 100. In TooHigh, 0.081 * 3717 = 301.077 gives 301, the first
// count refused. A failed case shows 0 for the yield and the limits but an empty text for the
// count.
const McellCase kCases[] = {
    {"TypicalExample",
     {"--c", "0.00287153239575", "--b", "0.02298132394675", "--a", "0.04285079376594", "--dose",
      "1.9", "--cells", "500"},
     "0.201227413389618",
     "100",
     "1.6818",
     "2.1155",
     {}},
    {"FromTheExampleFile",
     {"--calibration", ORBELA_EXAMPLES_DIR "/calibration-example.dat", "--dose", "1.9", "--cells",
      "500"},
     "0.201227413389618",
     "100",
     "1.6818",
     "2.1155",
     {}},
    // 0.081 * 500 = 40.5, handed on as 40; 3716 cells give 300.996, handed on as 300.
    {"Truncated",
     {"--c", "0.001", "--b", "0.02", "--a", "0.06", "--dose", "1", "--cells", "500"},
     "0.081",
     "40",
     nullptr,
     nullptr,
     {}},
    {"LargestCount",
     {"--c", "0.001", "--b", "0.02", "--a", "0.06", "--dose", "1", "--cells", "3716"},
     "0.081",
     "300",
     nullptr,
     nullptr,
     {}},
    {"TooHigh",
     {"--c", "0.001", "--b", "0.02", "--a", "0.06", "--dose", "1", "--cells", "3717"},
     "0",
     "",
     "0",
     "0",
     {kTooHigh}},
    {"TooManyCells",
     {"--c", "0.001", "--b", "0.02", "--a", "0.06", "--dose", "0", "--cells", "2000000000"},
     "0",
     "",
     "0",
     "0",
     {"Number of cells is too large!"}},
    {"NoCoefficient",
     {"--c", "", "--b", "0.02", "--a", "0.06", "--dose", "1", "--cells", "500"},
     "0",
     "",
     "0",
     "0",
     {"Please first fit the coefficients to the calibration curve."}},
    {"CoefficientNotANumber",
     {"--c", ".", "--b", "0.02", "--a", "0.06", "--dose", "1", "--cells", "500"},
     "0",
     "",
     "0",
     "0",
     {"'.' is not a valid floating point value"}},
};

// GoogleTest finds this by the argument's namespace, so it must stay beside the type; without it a
// failure would print the struct's raw bytes.
void PrintTo(const McellCase &c, std::ostream *os)
{
    *os << c.name;
}

class CalcMcell : public testing::TestWithParam<McellCase>
{
};

TEST_P(CalcMcell, GivesTheWindowsTexts)
{
    const McellCase &c = GetParam();
    std::vector<std::string> args {"mcell"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--json");
    const CalcRun run = runCalcBinary(args);
    // Ends the test with the run's own output in the message; parsing an empty text would throw
    // and hide it.
    ASSERT_NE(run.out, "") << run;
    const auto json = nlohmann::json::parse(run.out);
    // The comparison is with a JSON string, so a bare number would fail here even with the same
    // digits.
    EXPECT_EQ(json.at("aberrations_per_cell"), c.yield);
    EXPECT_EQ(json.at("aberrations"), c.handedOn);
    if (c.lcl) {
        EXPECT_EQ(json.at("dose_lcl"), c.lcl);
        EXPECT_EQ(json.at("dose_ucl"), c.ucl);
    } else {
        // Failed cases show "0" as the upper limit, so another text tells that the estimate was
        // made.
        EXPECT_NE(json.at("dose_ucl"), "0") << "a count was estimated";
    }
    EXPECT_EQ(json.at("messages").get<std::vector<std::string>>(), c.messages);
    // The status follows from the messages: one message is enough for 1.
    EXPECT_EQ(run.status, c.messages.empty() ? 0 : 1) << run;
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcMcell, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CalcMcellUsage, MistakesExitTwo)
{
    // No coefficients, c without b and a, and no dose. An option that is left out is a usage
    // mistake, whereas one given with an empty text, as in NoCoefficient, exits 1 with a message.
    const std::vector<std::vector<std::string>> mistakes = {
        {"mcell", "--dose", "1", "--cells", "500"},
        {"mcell", "--c", "0", "--dose", "1", "--cells", "500"},
        {"mcell", "--c", "0", "--b", "0", "--a", "0", "--cells", "500"},
    };
    for (const auto &args : mistakes) {
        const CalcRun run = runCalcBinary(args);
        EXPECT_EQ(run.status, 2) << run;
        EXPECT_TRUE(run.out.empty()) << run;
    }
}

} // namespace
} // namespace orbela::test
