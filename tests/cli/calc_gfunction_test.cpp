// orbela-calc gfunction: the GF window's texts for an exposure spread over t hours.
#include "cli/run_calc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orbela::test {
namespace {

// Option-value pairs, ready to splice into a command line. The c and b texts of kWorkedExample
// repeat these digits, and its a_g is this a times G(x), so a change here means new expected texts
// there.
const std::vector<std::string> kTyped {"--c", "0.00287153239575", "--b", "0.02298132394675",
                                       "--a", "0.04285079376594"};
// The other way to give the curve: one option naming a data file instead of three coefficients.
const std::vector<std::string> kFromFile {"--calibration",
                                          ORBELA_EXAMPLES_DIR "/calibration-example.dat"};

// Puts the subcommand first, then the curve in either form, then the exposure and a fixed sample
// of 100 aberrations in 500 cells. The tests append --json themselves when they want it.
std::vector<std::string> gfunctionArgs(const std::vector<std::string> &calibration,
                                       const std::string &t, const std::string &t0)
{
    std::vector<std::string> args {"gfunction"};
    args.insert(args.end(), calibration.begin(), calibration.end());
    args.insert(args.end(), {"--t", t, "--t0", t0, "--aberrations", "100", "--cells", "500"});
    return args;
}

// 100 aberrations in 500 cells over t = t0 = 2 h: x = 1, G = 2/e, a G = 0.04285... * 2/e.
struct Expected
{
    // One text serves both outputs: after the label in the plain report, and as the string stored
    // under the key in the JSON.
    const char *key, *label, *text;
};

const Expected kWorkedExample[] = {
    {"x", "x =", "1"},
    {"g", "G(x) =", "0.735758882342885"},
    {"c", "c = ", "0.00287153239575"},
    {"b", "b = ", "0.02298132394675"},
    {"a_g", "a = ", "0.0315278521287335"},
    {"dose_with_g", "Estimated dose with G-function [Gy]:", "2.1625"},
    {"dose_with_g_lcl", "95% LCL with G-function (Gy):", "1.9166"},
    {"dose_with_g_ucl", "95% UCL with G-function (Gy):", "2.4207"},
    {"dose_without_g", "Estimated dose without G-function [Gy]:", "1.8934"},
    {"dose_without_g_lcl", "95% LCL without G-function (Gy):", "1.6818"},
    {"dose_without_g_ucl", "95% UCL without G-function (Gy):", "2.1155"},
};

// The parameter picks the source of the curve: true for the file, false for the typed
// coefficients.
class CalcGfunctionWorkedExample : public testing::TestWithParam<bool>
{
protected:
    // The example file fits to the typed coefficients, so both give the same texts.
    std::vector<std::string> calibration() const { return GetParam() ? kFromFile : kTyped; }
};

TEST_P(CalcGfunctionWorkedExample, PrintsBothDosesAsText)
{
    const CalcRun run = runCalcBinary(gfunctionArgs(calibration(), "2", "2"));
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> expected;
    for (const auto &e : kWorkedExample)
        expected.push_back(std::string(e.label) + ' ' + e.text);
    // Comparing whole lists also catches a missing, extra or reordered line.
    EXPECT_EQ(linesOf(run.out), expected) << run;
}

TEST_P(CalcGfunctionWorkedExample, PrintsBothDosesAsJson)
{
    auto args = gfunctionArgs(calibration(), "2", "2");
    args.push_back("--json");
    const CalcRun run = runCalcBinary(args);
    ASSERT_EQ(run.status, 0) << run;
    // ordered_json keeps the keys as printed; plain nlohmann::json sorts them, which would hide
    // their order from the comparison below.
    const auto json = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    std::vector<std::string> expectedKeys;
    for (const auto &e : kWorkedExample) {
        expectedKeys.push_back(e.key);
        EXPECT_EQ(json.at(e.key), e.text) << e.key;
    }
    // Both message keys are present on success too, after the values, and empty.
    expectedKeys.insert(expectedKeys.end(), {"messages", "message"});
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_TRUE(json.at("messages").empty());
    EXPECT_EQ(json.at("message"), "");
}

INSTANTIATE_TEST_SUITE_P(Gfunction, CalcGfunctionWorkedExample, testing::Bool(),
                         [](const auto &info) {
                             return std::string(info.param ? "FromTheExampleFile" : "Typed");
                         });

struct FailureCase
{
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    std::vector<std::string> calibration;
    const char *t, *t0;
    const char *x; // as the window then shows it
    std::vector<std::string> messages;
};

// Must stay above kFailures, whose initializers read it: within a source file such objects are
// initialized in order of definition.
const std::string kFailed = "The calculation with the G-function could not be done: ";

const FailureCase kFailures[] = {
    // A zero in another form than "0" passes the check and ends the calculation.
    {"ZeroTime", kTyped, "0.0", "2", "0", {kFailed + "t must be greater than 0."}},
    {"ZeroLifetime", kTyped, "2", "0.0", "0", {kFailed + "t0 must be greater than 0."}},
    {"ZeroTimeAsTheCheckSeesIt",
     kTyped,
     "0",
     "2",
     "0",
     {"Please enter a value for t (time in h over which exposure occurred)."}},
    // The window does not open on three coefficients that are exactly "0".
    {"NoCurve",
     {"--c", "0", "--b", "0", "--a", "0"},
     "2",
     "2",
     "0",
     {"Please first fit the coefficients to the calibration curve."}},
};

// GoogleTest finds this through the argument's namespace and shows the case by name instead of
// dumping its bytes.
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class CalcGfunctionFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(CalcGfunctionFailure, ExitsOneWithTheMessage)
{
    const FailureCase &c = GetParam();
    auto args = gfunctionArgs(c.calibration, c.t, c.t0);
    args.push_back("--json");
    const CalcRun run = runCalcBinary(args);
    EXPECT_EQ(run.status, 1) << run;
    // Standard error carries the same messages as the JSON, one to a line and in the same order.
    std::string err;
    for (const auto &m : c.messages)
        err += m + '\n';
    EXPECT_EQ(run.err, err);
    // A failed calculation still prints its JSON. Stopping here keeps parse from throwing on empty
    // output.
    ASSERT_NE(run.out, "") << run;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json.at("messages").get<std::vector<std::string>>(), c.messages);
    // "message" repeats the first of "messages", so each case needs at least one.
    EXPECT_EQ(json.at("message"), c.messages.front());
    EXPECT_EQ(json.at("x"), c.x);
    EXPECT_EQ(json.at("dose_with_g"), "0") << "nothing was estimated";
}

INSTANTIATE_TEST_SUITE_P(Gfunction, CalcGfunctionFailure, testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CalcGfunctionUsage, MistakesExitTwo)
{
    auto without = [&](const std::string &option) {
        std::vector<std::string> args {"gfunction", "--c", "0.001", "--b", "0.02", "--a", "0.06"};
        const std::vector<std::string> rest {"--t",           "2",   "--t0",    "2",
                                             "--aberrations", "100", "--cells", "500"};
        // Steps over option and value together, so leaving out an option drops its value too.
        for (std::size_t i = 0; i < rest.size(); i += 2)
            if (rest[i] != option)
                args.insert(args.end(), {rest[i], rest[i + 1]});
        return args;
    };
    // The last two give no curve at all and only one of its three coefficients.
    const std::vector<std::vector<std::string>> mistakes = {
        without("--t"),
        without("--t0"),
        without("--aberrations"),
        without("--cells"),
        {"gfunction", "--t", "2", "--t0", "2", "--aberrations", "100", "--cells", "500"},
        {"gfunction", "--c", "0.001", "--t", "2", "--t0", "2", "--aberrations", "100", "--cells",
         "500"},
    };
    for (const auto &args : mistakes) {
        const CalcRun run = runCalcBinary(args);
        // A malformed command line exits with 2 and prints nothing, unlike a calculation that
        // fails, which exits with 1 and still prints its JSON.
        EXPECT_EQ(run.status, 2) << run;
        EXPECT_TRUE(run.out.empty()) << run;
    }
    // The same options, all given, are no mistake.
    EXPECT_EQ(runCalcBinary(without("")).status, 0);
}

} // namespace
} // namespace orbela::test
