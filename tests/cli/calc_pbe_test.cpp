// orbela-calc pbe as a user runs it: the binary, its standard output, standard error and exit
// status. The values are the partial-body window's texts for the same counts, worked out by hand
// from the rules (the arithmetic stands beside the tool's own tests).

#include "run_calc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace orbela::test {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;
using Args = std::vector<std::string>;
using Values = std::map<std::string, std::string>;

const std::string kExample = ORBELA_EXAMPLES_DIR "/calibration-example.dat";

const char *const kPoissonian
    = "The distribution of aberrations is Poissonian, therefore no partial-body exposure occurred.";
const char *const kUnderdispersed
    = "The distribution of aberrations is significantly underdispersed. The calculation of dose "
      "to part of body is not possible.";
const char *const kMainTooManyAberrations
    = "The number of aberrations observed is too high. Please enter a number of aberrations "
      "smaller than 301.";
const char *const kNoData = "Mistake! No data entered.";
const char *const kNoAberrantCells = "Mistake! Number of scored cells must be larger than the "
                                     "number of cells without aberrations.";
const char *const kTooManyAberrations = "Number of aberrations is too large!";
const char *const kFitFirst = "Please first fit the coefficients to the calibration curve.";

struct Field
{
    const char *label; // the window's label, printed before the value and one blank
    const char *key; // the key of --json
};

const std::vector<Field> kFields {
    {"Sum of aberrations:", "sum_of_aberrations"},
    {"Mean aberrations per cell:", "mean_aberrations_per_cell"},
    {"Aberrant cells:", "aberrant_cells"},
    {"Non-aberrant cells:", "non_aberrant_cells"},
    {"Total number of cells:", "total_cells"},
    {"Dispersion index:", "dispersion_index"},
    {"u - value:", "u_value"},
    {"Distribution is Poissonian:", "poissonian"},
    {"Dose to whole body:", "whole_body_dose"},
    {"Yield to exposed fraction:", "yield_to_exposed_fraction"},
    {"Partial body dose:", "partial_body_dose"},
    {"Percent of body exposed:", "percent_of_body_exposed"},
};

// The window before any Count.
const Values kStart {{"sum_of_aberrations", "0"},
                     {"mean_aberrations_per_cell", "0"},
                     {"aberrant_cells", "0"},
                     {"non_aberrant_cells", "0"},
                     {"total_cells", "0"},
                     {"dispersion_index", "0"},
                     {"u_value", "0"},
                     {"poissonian", "Yes/No"},
                     {"whole_body_dose", "0"},
                     {"yield_to_exposed_fraction", "0"},
                     {"partial_body_dose", "0"},
                     {"percent_of_body_exposed", "0"}};

Values with(Values values, const Values &changed)
{
    for (const auto &[key, value] : changed)
        values[key] = value;
    return values;
}

// c = 0.001, b = 0.02, a = 0.06 and counts 450, 30, 12, 5, 3.
const Values kWorked = with(kStart,
                            {{"sum_of_aberrations", "81"},
                             {"mean_aberrations_per_cell", "0.1620"},
                             {"aberrant_cells", "50"},
                             {"non_aberrant_cells", "450"},
                             {"total_cells", "500"},
                             {"dispersion_index", "1.9530"},
                             {"u_value", "15.1472"},
                             {"poissonian", "No"},
                             {"whole_body_dose", "1.4799"},
                             {"yield_to_exposed_fraction", "1.060"},
                             {"partial_body_dose", "4.0378"},
                             {"percent_of_body_exposed", "44.38"}});

const Args kWorkedCurve {"--c", "0.001", "--b", "0.02", "--a", "0.06"};
const std::string kWorkedCounts = "450,30,12,5,3";

enum class Output { Text, Json };

std::string outputName(Output output)
{
    return output == Output::Text ? "Text" : "Json";
}

// What a run printed: the values by key and the messages.
struct Shown
{
    Values values;
    std::vector<std::string> messages;
};

// One "label value" line per field, in this order and nothing else; the messages are all of
// standard error, one a line. A value the window hides has no line: it counts as "", as JSON
// gives it.
Shown textShown(const CalcRun &run)
{
    Shown shown {{}, linesOf(run.err)};
    const auto lines = linesOf(run.out);
    std::size_t line = 0;
    for (const Field &field : kFields) {
        const std::string prefix = field.label + " "s;
        if (line < lines.size() && lines[line].rfind(prefix, 0) == 0)
            shown.values[field.key] = lines[line++].substr(prefix.size());
        else
            shown.values[field.key] = "";
    }
    EXPECT_EQ(line, lines.size()) << "lines that are no field, or out of order:\n" << run;
    return shown;
}

// One JSON object: every field's key with a string, the list of messages, which are also all of
// standard error, and those messages joined by " | ".
Shown jsonShown(const CalcRun &run)
{
    Shown shown;
    const auto json = nlohmann::json::parse(run.out, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        ADD_FAILURE() << "not one JSON object:\n" << run;
        return shown;
    }
    std::set<std::string> expectedKeys {"messages", "message"};
    for (const auto &field : kFields)
        expectedKeys.insert(field.key);
    std::set<std::string> keys;
    for (const auto &[key, value] : json.items()) {
        keys.insert(key);
        if (key == "messages")
            continue;
        if (!value.is_string()) {
            ADD_FAILURE() << key << " is not a string: " << value.dump();
            continue;
        }
        if (key != "message")
            shown.values[key] = value.get<std::string>();
    }
    EXPECT_EQ(keys, expectedKeys);
    const auto messages = json.value("messages", nlohmann::json());
    if (!messages.is_array()) {
        ADD_FAILURE() << "messages is not a list: " << messages.dump();
        return shown;
    }
    for (const auto &message : messages) {
        if (message.is_string())
            shown.messages.push_back(message.get<std::string>());
        else
            ADD_FAILURE() << "a message is not a string: " << message.dump();
    }
    EXPECT_EQ(linesOf(run.err), shown.messages) << run;
    std::string joined;
    for (const auto &message : shown.messages)
        joined += (joined.empty() ? "" : " | ") + message;
    EXPECT_EQ(json.value("message", "(none)"s), joined);
    return shown;
}

Shown shownBy(const CalcRun &run, Output output)
{
    return output == Output::Text ? textShown(run) : jsonShown(run);
}

struct PbeCase
{
    const char *name;
    Args args; // after "pbe"; "EXAMPLE" stands for the example calibration file
    Values values;
    std::vector<std::string> messages;
};

void PrintTo(Output output, std::ostream *os)
{
    *os << outputName(output);
}

void PrintTo(const PbeCase &c, std::ostream *os)
{
    *os << c.name;
}

Args args(const Args &calibration, const std::string &counts, const Args &more = {})
{
    Args all = calibration;
    all.insert(all.end(), {"--counts", counts});
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

const std::vector<PbeCase> kCases {
    {"WorkedExample", args(kWorkedCurve, kWorkedCounts), kWorked, {}},
    // The example file's fit shows c = 0.00287153239575, b = 0.02298132394675 and
    // a = 0.04285079376594: D = 4.705989 for Yf = 1.06, 1.677455 for the whole body's 0.162,
    // F = 50.51%.
    {"FittedFile",
     args({"--calibration", "EXAMPLE"}, kWorkedCounts),
     with(kWorked,
          {{"whole_body_dose", "1.6775"},
           {"partial_body_dose", "4.7060"},
           {"percent_of_body_exposed", "50.51"}}),
     {}},
    // lambda = 0.994252 / 1.5: p = exp(-0.662835 * 4.037828), F = 72.39%.
    {"OwnD0",
     args(kWorkedCurve, kWorkedCounts, {"--d0", "1.5"}),
     with(kWorked, {{"percent_of_body_exposed", "72.39"}}),
     {}},
    // Empty counts count as 0 and classes left out stay 0.
    {"EmptyCounts", args(kWorkedCurve, "450,30,12,5,3,,,0,"), kWorked, {}},
    // The verdict's message; the results the window hides are not printed.
    {"PoissonianVariant",
     args(kWorkedCurve, "300,150,40,8,2"),
     {{"sum_of_aberrations", "262"},
      {"mean_aberrations_per_cell", "0.5240"},
      {"aberrant_cells", "200"},
      {"non_aberrant_cells", "300"},
      {"total_cells", "500"},
      {"dispersion_index", "1.0583"},
      {"u_value", "0.9222"},
      {"poissonian", "Yes"},
      {"whole_body_dose", "2.7904"},
      {"yield_to_exposed_fraction", ""},
      {"partial_body_dose", ""},
      {"percent_of_body_exposed", ""}},
     {kPoissonian}},
    // The whole-body dose of 400 aberrations is beyond the count limits: the window says so
    // after the verdict, and the hidden results (once a percent of 990.12) are not printed.
    {"UnderdispersedVariant",
     args(kWorkedCurve, "100,400"),
     {{"sum_of_aberrations", "400"},
      {"mean_aberrations_per_cell", "0.8000"},
      {"aberrant_cells", "400"},
      {"non_aberrant_cells", "100"},
      {"total_cells", "500"},
      {"dispersion_index", "0.2004"},
      {"u_value", "-12.6459"},
      {"poissonian", "No"},
      {"whole_body_dose", "0"},
      {"yield_to_exposed_fraction", ""},
      {"partial_body_dose", ""},
      {"percent_of_body_exposed", ""}},
     {kUnderdispersed,
      "The dose to the whole body cannot be estimated from more than 300 aberrations, so it is "
      "shown as 0; the partial body result does not depend on it."}},
    // 109 aberrations, 99 alone in their cells and 10 in one: T = 1.09 lies between g(0.17) =
    // 1.08741 and g(0.18) = 1.09270, nearer the lower, so Yf = 0.17 and f = 0.218 / 0.17 > 1:
    // Dolphin's method does not apply, and no dose or percent is printed. S = 199, index
    // (199 - 109 * 0.218) / 499 / 0.218 = 1.610910, u = 9.694241; whole body
    // (sqrt(0.0004 + 0.24 * 0.217) - 0.02) / 0.12 = 1.742382.
    {"DolphinDoesNotApply",
     args(kWorkedCurve, "400,99,0,0,0,0,0,0,0,0,1"),
     {{"sum_of_aberrations", "109"},
      {"mean_aberrations_per_cell", "0.2180"},
      {"aberrant_cells", "100"},
      {"non_aberrant_cells", "400"},
      {"total_cells", "500"},
      {"dispersion_index", "1.6109"},
      {"u_value", "9.6942"},
      {"poissonian", "No"},
      {"whole_body_dose", "1.7424"},
      {"yield_to_exposed_fraction", "0.170"},
      {"partial_body_dose", ""},
      {"percent_of_body_exposed", ""}},
     {"Dolphin's method does not apply to this distribution: it puts all the scored cells or more "
      "in the exposed fraction, so no partial body dose or percent of body exposed can be given."}},
    // Three zeros are no curve: the window asks for a fit.
    {"NoCurve", args({"--c", "0", "--b", "0", "--a", "0"}, kWorkedCounts), kStart, {kFitFirst}},
    {"NoData", args(kWorkedCurve, "0"), kStart, {kNoData}},
    {"OnlyClassZero",
     args(kWorkedCurve, "500"),
     with(kStart,
          {{"non_aberrant_cells", "500"},
           {"total_cells", "500"},
           {"yield_to_exposed_fraction", "0.000"}}),
     {kNoAberrantCells}},
    // T = 451 / 100 is over 4.5: the totals stand, nothing after them.
    {"TooManyAberrations",
     args(kWorkedCurve, "0,0,0,0,49,51"),
     with(kStart,
          {{"sum_of_aberrations", "451"},
           {"aberrant_cells", "100"},
           {"non_aberrant_cells", "0"},
           {"total_cells", "100"}}),
     {kTooManyAberrations}},
    // A count that is not a whole number ends Count after its reset.
    {"CountNotANumber",
     args(kWorkedCurve, "450,abc"),
     kStart,
     {"'abc' is not a valid integer value"}},
    // The window does not open on a main window without coefficients.
    {"EmptyCoefficient",
     args({"--c", "", "--b", "0.02", "--a", "0.06"}, kWorkedCounts),
     kStart,
     {kFitFirst}},
};

class CalcPbe : public testing::TestWithParam<std::tuple<PbeCase, Output>>
{
};

TEST_P(CalcPbe, ShowsTheWindowsTexts)
{
    const auto &[c, output] = GetParam();
    Args all {"pbe"};
    for (const auto &arg : c.args)
        all.push_back(arg == "EXAMPLE" ? kExample : arg);
    if (output == Output::Json)
        all.push_back("--json");
    const CalcRun run = runCalcBinary(all);
    EXPECT_EQ(run.status, c.messages.empty() ? 0 : 1) << run;
    const Shown shown = shownBy(run, output);
    EXPECT_EQ(shown.values, c.values);
    EXPECT_EQ(shown.messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcPbe,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(Output::Text, Output::Json)),
                         [](const auto &info) {
                             return std::get<0>(info.param).name + "_"s
                                 + outputName(std::get<1>(info.param));
                         });

// A calibration file that cannot be read: its message, no Count, the window's start texts.
TEST(CalcPbeCalibration, MissingFileStopsBeforeCount)
{
    TempDir dir;
    const std::string path = (dir.path() / "no such file.dat").string();
    for (const Output output : {Output::Text, Output::Json}) {
        SCOPED_TRACE(outputName(output));
        Args all {"pbe", "--calibration", path, "--counts", kWorkedCounts};
        if (output == Output::Json)
            all.push_back("--json");
        const CalcRun run = runCalcBinary(all);
        EXPECT_EQ(run.status, 1) << run;
        const Shown shown = shownBy(run, output);
        EXPECT_EQ(shown.values, kStart);
        ASSERT_EQ(shown.messages.size(), 1u) << run;
        EXPECT_THAT(shown.messages[0], HasSubstr(path));
    }
}

struct UsageCase
{
    const char *name;
    Args args; // after "pbe"
};

void PrintTo(const UsageCase &c, std::ostream *os)
{
    *os << c.name;
}

class CalcPbeUsage : public testing::TestWithParam<UsageCase>
{
};

// Told before anything is read: the calibration file named here does not exist, so reading it
// would exit 1 instead.
TEST_P(CalcPbeUsage, MistakeExitsTwoWithTheUsage)
{
    Args all {"pbe"};
    all.insert(all.end(), GetParam().args.begin(), GetParam().args.end());
    const CalcRun run = runCalcBinary(all);
    EXPECT_EQ(run.status, 2) << run;
    EXPECT_EQ(run.out, "");
    EXPECT_GE(linesOf(run.err).size(), 2u) << run.err; // the mistake, then the usage
    EXPECT_THAT(run.err, HasSubstr("Usage"));
}

const std::string kNoFile = "/nonexistent/orbela/calibration.dat";

INSTANTIATE_TEST_SUITE_P(
    Cases, CalcPbeUsage,
    testing::Values(
        UsageCase {"TwelveCounts",
                   Args {"--calibration", kNoFile, "--counts", "1,2,3,4,5,6,7,8,9,10,11,12"}},
        UsageCase {"TwelveEmptyCounts", Args {"--calibration", kNoFile, "--counts", ",,,,,,,,,,,"}},
        UsageCase {"NoCounts", Args {"--calibration", kNoFile}},
        UsageCase {"CountsWithoutValue", Args {"--calibration", kNoFile, "--counts"}},
        UsageCase {"NoCalibration", Args {"--counts", kWorkedCounts}},
        UsageCase {"CWithoutA", Args {"--c", "0.001", "--b", "0.02", "--counts", kWorkedCounts}},
        UsageCase {"CalibrationWithC",
                   Args {"--calibration", kNoFile, "--c", "0.001", "--b", "0.02", "--a", "0.06",
                         "--counts", kWorkedCounts}},
        UsageCase {"UnknownOption",
                   Args {"--calibration", kNoFile, "--counts", kWorkedCounts, "--bogus"}},
        UsageCase {"FileArgument", Args {kNoFile, "--counts", kWorkedCounts}}),
    [](const auto &info) { return std::string(info.param.name); });

// Eleven counts are the most there are, and they are all read: the last is class 10.
TEST(CalcPbeCounts, ElevenCountsReachClassTen)
{
    const CalcRun run = runCalcBinary(
        {"pbe", "--c", "0.001", "--b", "0.02", "--a", "0.06", "--counts", "3,0,0,0,0,0,0,0,0,0,1"});
    EXPECT_EQ(run.status, 1) << run;
    const Shown shown = textShown(run);
    EXPECT_EQ(shown.values,
              with(kStart,
                   {{"sum_of_aberrations", "10"},
                    {"aberrant_cells", "1"},
                    {"non_aberrant_cells", "3"},
                    {"total_cells", "4"}}));
    EXPECT_EQ(shown.messages, std::vector<std::string> {kTooManyAberrations});
}

TEST(CalcPbeHelp, ExitsZeroAndNamesTheOptions)
{
    const CalcRun run = runCalcBinary({"pbe", "--help"});
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.err, "");
    for (const char *option : {"--calibration", "--counts", "--d0", "--json"})
        EXPECT_THAT(run.out, HasSubstr(option));
}

} // namespace
} // namespace orbela::test
