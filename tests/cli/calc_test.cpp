// orbela-calc as a user runs it: the binary on files, its standard output, standard error and exit
// status. The values it prints are the window's texts for the same inputs.

#include "calibration/fit_summary.h"
#include "common/csv_writer.h"
#include "common/samples_csv.h"
#include "run_calc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace orbela::test {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using Args = std::vector<std::string>;
using Record = std::vector<std::string>;
using Values = std::map<std::string, std::string>;

// The folder is a string literal supplied by the build and joined to the file name at compile
// time, so the test does not depend on the directory it is started in.
const std::string kExample = ORBELA_EXAMPLES_DIR "/calibration-example.dat";

std::string fixture(const std::string &name)
{
    return ORBELA_FIXTURES_DIR "/" + name;
}

// The window's texts for the example file and for the observations below.
const char *const kC = "0.00287153239575";
const char *const kB = "0.02298132394675";
const char *const kA = "0.04285079376594";
const char *const kTooManyAberrations = "The number of aberrations observed is too high. Please "
                                        "enter a number of aberrations smaller than 301.";
// There is no blank after "small." because the text is compared byte for byte with what a single
// observation prints.
const char *const kTooFewCells
    = "The number of cells observed is too small.Please, change the number of cells.";
// The same in a batch's error column, which puts in the space its sentences lack.
const char *const kTooFewCellsInBatch
    = "The number of cells observed is too small. Please, change the number of cells.";
const char *const kNotANumber = "'abc' is not a valid floating point value";
const char *const kFormatError = "Error in data format! Change commas(,) to dots(.) in the data "
                                 "file. Please refer to the help menu for more details.";
const char *const kNoData = "There is not of data in file. Please select other file.";

// The yield is 100 / 500 = 0.2000. These maps may be partial: expectValues checks the keys they
// hold and no others.
const Values kHundredIn500 {{"yield", "0.2000"}, {"count_lcl", "81.364"}, {"count_ucl", "121.627"},
                            {"dose", "1.8934"},  {"dose_lcl", "1.6818"},  {"dose_ucl", "2.1155"}};
// The yield is 20 / 500 = 0.0400. The dose and its limits are left out, so a test that uses this
// map does not check them.
const Values kTwentyIn500 {{"yield", "0.0400"}, {"count_lcl", "12.217"}, {"count_ucl", "30.889"}};
// With no aberrations the exact Poisson limits are 0 and -ln(0.025) = 3.689, the upper value
// expected here.
const Values kNoneIn500 {{"count_lcl", "0"}, {"count_ucl", "3.689"}, {"dose", "0"}};

// Takes the place of --calibration with a file. CalcDoseAgreement checks that both ways of giving
// the curve lead to the same texts.
const Args kTypedCoefficients {"--c", kC, "--b", kB, "--a", kA};

// Ties a line of the text output to a key of the JSON output. One table thus drives both parsers,
// and the values of the two outputs can be compared as equal maps.
struct Field
{
    const char *label; // the window's label, printed before the value and one blank
    const char *key; // the key of --json
};

// The order is that of the printed lines: textValues walks this table and the output side by side,
// so a field printed in another place is reported. For JSON the keys serve as a set and their
// order does not matter.
const std::vector<Field> kFitFields {
    {"c =", "c"},
    {"b =", "b"},
    {"a =", "a"},
    {"sd(c) =", "sd_c"},
    {"sd(b) =", "sd_b"},
    {"sd(a) =", "sd_a"},
    {"Chi-square =", "chi_square"},
    {"Degrees of freedom =", "degrees_of_freedom"},
    {"Level of significance = 5%   :", "critical_value"},
    {"Calibration points =", "points"},
    {"Estimates =", "estimates"},
    {"Var(c) =", "var_c"},
    {"Var(b) =", "var_b"},
    {"Var(a) =", "var_a"},
    {"Cov(c,b) =", "cov_cb"},
    {"Cov(c,a) =", "cov_ca"},
    {"Cov(b,a) =", "cov_ba"},
    {"Dispersion (phi) =", "dispersion"},
};

// The order counts twice: for the printed lines, and for the samples output, where these six
// fields fill columns 3 to 8 and are matched by position. The blank that ends the dose label
// belongs to it; textValues adds another, so two blanks stand before the dose.
const std::vector<Field> kDoseFields {
    {"Aberrations per cell:", "yield"},
    {"95% LCL of aberrations:", "count_lcl"},
    {"95% UCL of aberrations:", "count_ucl"},
    {"Estimated dose [Gy]: ", "dose"},
    {"95% LCL (Gy):", "dose_lcl"},
    {"95% UCL (Gy):", "dose_ucl"},
};

// Ten columns: three inputs at 0 to 2, the fields of kDoseFields at 3 to 8, and the error at 9.
// The row checks below use these indexes as plain numbers, so a new column means changing them
// too.
const Record kSamplesHeader {"sample",    "aberrations", "cells",    "yield",    "count_lcl",
                             "count_ucl", "dose",        "dose_lcl", "dose_ucl", "error"};

enum class Output { Text, Json };

// Also used to build test names, in which GoogleTest accepts letters, digits and underscores, so
// the result must hold no blanks or signs.
std::string outputName(Output output)
{
    return output == Output::Text ? "Text" : "Json";
}

// GoogleTest finds this overload by the argument's type and uses it to show the parameter in its
// reports. The same holds for the other PrintTo functions here; without them a struct would be
// shown as raw bytes.
void PrintTo(Output output, std::ostream *os)
{
    *os << outputName(output);
}

// What a run printed: the values by key, and the messages.
struct Shown
{
    Values values;
    std::vector<std::string> messages;
};

// One "label value" line per field, in this order and nothing else. A value the window would
// not show has no line: it counts as "", as JSON gives it.
Values textValues(const std::string &out, const std::vector<Field> &fields)
{
    const auto lines = linesOf(out);
    Values values;
    // Moves on when a label matches and stays in place when one does not, so the line is then
    // tried against the next field. A line that matches no remaining field holds it there to the
    // end.
    std::size_t line = 0;
    for (const Field &field : fields) {
        const std::string prefix = field.label + " "s;
        if (line < lines.size() && lines[line].rfind(prefix, 0) == 0)
            values[field.key] = lines[line++].substr(prefix.size());
        else
            values[field.key] = "";
    }
    // Shows what was left over. If the output is the line of b and then that of c, field c does
    // not match, field b takes the first line, and nothing after it matches the second: the index
    // stops at 1 of 2 lines.
    EXPECT_EQ(line, lines.size()) << "lines that are no field, or out of order:\n" << out;
    return values;
}

// One JSON object: every field's key with a string, and the list of messages.
Shown jsonShown(const std::string &out, const std::vector<Field> &fields)
{
    Shown shown;
    // The last argument turns exceptions off: a text that is no JSON gives a discarded value, so
    // the failure below can show the whole output.
    const auto json = nlohmann::json::parse(out, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        // ADD_FAILURE and a return, because the ASSERT macros can be used only in functions that
        // return void.
        ADD_FAILURE() << "not one JSON object:\n" << out;
        return shown;
    }
    // The messages list must be present even when it is empty. Comparing the two sets at the end
    // catches a missing key as well as one the table does not know.
    std::set<std::string> expectedKeys {"messages"};
    for (const auto &field : fields)
        expectedKeys.insert(field.key);
    std::set<std::string> keys;
    for (const auto &[key, value] : json.items()) {
        keys.insert(key);
        if (key == "messages")
            continue;
        // Numbers must come as strings too, since the tests compare exact texts. A value of
        // another type is reported and left out of the map.
        if (!value.is_string()) {
            ADD_FAILURE() << key << " is not a string: " << value.dump();
            continue;
        }
        shown.values[key] = value.get<std::string>();
    }
    EXPECT_EQ(keys, expectedKeys);
    // An absent key gives null here, which then fails the check for a list instead of throwing.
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
    return shown;
}

// The values and the messages of a run; the messages are also, one a line, all of standard
// error.
Shown shownBy(const CalcRun &run, const std::vector<Field> &fields, Output output)
{
    // In text output standard error is the one source of the messages. In JSON they come twice,
    // and the list must equal the lines of standard error, which requires that no message holds a
    // line end.
    if (output == Output::Text)
        return {textValues(run.out, fields), linesOf(run.err)};
    Shown shown = jsonShown(run.out, fields);
    EXPECT_EQ(linesOf(run.err), shown.messages) << run;
    return shown;
}

Args withOutput(Args args, Output output)
{
    if (output == Output::Json)
        args.push_back("--json");
    return args;
}

std::string valueOf(const Values &values, const std::string &key)
{
    // An absent key reads "(none)", so it cannot pass for a field that is there with an empty
    // text.
    const auto found = values.find(key);
    return found == values.end() ? "(none)" : found->second;
}

// Checks only the values given: the others are not known here.
void expectValues(const Values &actual, const Values &known)
{
    for (const auto &[key, value] : known)
        EXPECT_EQ(valueOf(actual, key), value) << key;
}

// Reads the output back with CsvReader, the reader of the samples files. An exception becomes a
// test failure and the records read so far are returned, so callers check the number of records
// before they index them.
std::vector<Record> csvRecords(const std::string &text)
{
    std::istringstream in(text);
    CsvReader reader(in);
    std::vector<Record> records;
    Record record;
    try {
        while (reader.next(record))
            records.push_back(record);
    } catch (const std::exception &error) {
        ADD_FAILURE() << "the output is no CSV: " << error.what();
    }
    return records;
}

// Every record of the output ends in CR LF; `lineEnds` counts the line ends expected, so that a
// field holding a line end is not mistaken for a bare LF.
void expectCrLfRecords(const std::string &out, std::size_t lineEnds)
{
    std::size_t lf = 0, bare = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] == '\n') {
            ++lf;
            // A LF at the very start has nothing before it and counts as bare; testing for that
            // first also keeps the index from going below 0.
            if (i == 0 || out[i - 1] != '\r')
                ++bare;
        }
    EXPECT_EQ(lf, lineEnds);
    EXPECT_EQ(bare, 0u);
    // The last record must be closed like the others. The size is tested first, because on a
    // shorter text the unsigned subtraction would wrap around and compare would throw.
    EXPECT_TRUE(out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0);
}

// Puts " | " between the texts, the separator problemWith expects in a batch's error column when a
// row has more than one message.
std::string joined(const std::vector<std::string> &texts)
{
    std::string all;
    for (const auto &text : texts)
        all += (all.empty() ? "" : " | ") + text;
    return all;
}

// Reads in binary mode so that CR LF and a byte-order mark arrive as they are on the disk. A file
// that cannot be opened gives an empty text and no failure of its own, so callers compare the
// result with what they expect.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// ---------------------------------------------------------------------------------------------
// fit

class CalcFitExample : public testing::TestWithParam<bool>
{
};

// The worked example, from the examples folder and from a copy whose path holds blanks.
TEST_P(CalcFitExample, PrintsTheWindowsFit)
{
    TempDir dir;
    // The blanks in the copy's name check that the path reaches the program as one argument and is
    // opened whole.
    const std::string file = GetParam() ? dir.copy(kExample, "my calibration.dat") : kExample;
    // Keeps the values of both outputs, so that at the end they are compared for all fields, also
    // those with no expected value in this test, such as the covariance.
    std::map<Output, Values> byOutput;
    for (const Output output : {Output::Text, Output::Json}) {
        SCOPED_TRACE(outputName(output));
        const CalcRun run = runCalcBinary(withOutput({"fit", file}, output));
        EXPECT_EQ(run.status, 0) << run;
        const Shown shown = shownBy(run, kFitFields, output);
        EXPECT_THAT(shown.messages, IsEmpty());
        // Six points less three coefficients leave 3 degrees of freedom, and 7.8147 is the 5%
        // point of chi-square for 3. The fit's 3.7454 lies below it.
        expectValues(shown.values,
                     {{"c", kC},
                      {"b", kB},
                      {"a", kA},
                      {"chi_square", "3.7454"},
                      {"degrees_of_freedom", "3"},
                      {"critical_value", "7.8147"},
                      {"sd_c", "0.002258151"},
                      {"sd_b", "0.013870379"},
                      {"sd_a", "0.008446108"},
                      {"points", "6"},
                      {"estimates", "21"}});
        byOutput[output] = shown.values;
    }
    EXPECT_EQ(byOutput[Output::Text], byOutput[Output::Json]);
}

INSTANTIATE_TEST_SUITE_P(Paths, CalcFitExample, testing::Bool(), [](const auto &info) {
    return info.param ? "CopyInAPathWithBlanks" : "ExamplesFolder";
});

// An empty text means that the field must not be shown: textValues gives "" for a line that is
// missing, and the JSON must hold "" under the key.
struct FewPointsCase
{
    const char *fixture;
    const char *points;
    const char *degreesOfFreedom;
    const char *criticalValue;
    const char *sdC;
};

void PrintTo(const FewPointsCase &c, std::ostream *os)
{
    *os << c.fixture;
}

class CalcFitFewPoints : public testing::TestWithParam<FewPointsCase>
{
};

// No degrees of freedom are left to test the fit, and the output says so in words. Three points
// are met exactly: c = 1/507, whose Poisson variance (1/507)/507 gives sd(c) = 1/507. Two points
// are refused: no statistic of the unfinished fit is printed.
TEST_P(CalcFitFewPoints, HaveNoCriticalValue)
{
    const FewPointsCase &c = GetParam();
    for (const Output output : {Output::Text, Output::Json}) {
        SCOPED_TRACE(outputName(output));
        const CalcRun run = runCalcBinary(withOutput({"fit", fixture(c.fixture)}, output));
        // The degrees of freedom are the points less 3, so three points give 0 and two give -1.
        // For three points sd(c) is 1 / 507, which prints as 0.001972387.
        expectValues(shownBy(run, kFitFields, output).values,
                     {{"critical_value", c.criticalValue},
                      {"sd_c", c.sdC},
                      {"points", c.points},
                      {"degrees_of_freedom", c.degreesOfFreedom}});
    }
}

// The fit's covariance and overdispersion, to type back into `uncertainty`: the example's
// covariance as the program's documents give it, phi = 3.74538426700134 / 3; none after a refusal.
TEST(CalcFitCovariance, IsPrintedForTheFitJustMade)
{
    for (const Output output : {Output::Text, Output::Json}) {
        SCOPED_TRACE(outputName(output));
        CalcRun run = runCalcBinary(withOutput({"fit", kExample}, output));
        ASSERT_EQ(run.status, 0) << run;
        // The variances are the squares of the standard errors the fit prints: the root of
        // 5.09924789455529E-6 is 0.002258151, the sd(c) of this example. They are therefore not
        // multiplied by the dispersion, which is printed beside them.
        expectValues(shownBy(run, kFitFields, output).values,
                     {{"var_c", "5.09924789455529E-6"},
                      {"cov_cb", "-1.63090628695253E-5"},
                      {"cov_ca", "7.20734358615141E-6"},
                      {"var_b", "0.00019238742655954"},
                      {"cov_ba", "-0.000104139655289424"},
                      {"var_a", "7.13367362298806E-5"},
                      {"dispersion", "1.24846142233378"}});
        // Two points cannot settle three coefficients, so there is no covariance to print, and
        // both texts must be empty.
        run = runCalcBinary(withOutput({"fit", fixture("cli-two-points.dat")}, output));
        expectValues(shownBy(run, kFitFields, output).values, {{"var_c", ""}, {"dispersion", ""}});
    }
}

// A control row without aberrations fits (its covariance has a rounding below zero for c,
// printed as 0); a fit that does not converge keeps its coefficients, says so and exits 1.
TEST(CalcFitHardTables, ZeroControlFitsAndNonConvergenceIsAFailure)
{
    for (const Output output : {Output::Text, Output::Json}) {
        SCOPED_TRACE(outputName(output));
        CalcRun run = runCalcBinary(withOutput({"fit", fixture("fit-zero-control.dat")}, output));
        EXPECT_EQ(run.status, 0) << run;
        Shown shown = shownBy(run, kFitFields, output);
        expectValues(shown.values,
                     {{"c", "0"},
                      {"b", "0.02778586828455"},
                      {"a", "0.06671297812861"},
                      {"sd_c", "0.000000000"},
                      {"sd_b", "0.007571641"},
                      {"sd_a", "0.010846533"},
                      {"estimates", "16"}});
        EXPECT_TRUE(shown.messages.empty());

        run = runCalcBinary(withOutput({"fit", fixture("fit-not-converging.dat")}, output));
        EXPECT_EQ(run.status, 1) << run;
        shown = shownBy(run, kFitFields, output);
        // The 31 estimates are one more than the 30 refinement passes the message names. The
        // standard errors are still expected, unlike after a refusal, where no statistic is shown.
        expectValues(shown.values,
                     {{"sd_c", "0.003093979"},
                      {"sd_b", "0.004039575"},
                      {"sd_a", "0.000746089"},
                      {"estimates", "31"}});
        EXPECT_NE(shown.values["c"], "0");
        EXPECT_EQ(shown.messages,
                  std::vector<std::string> {
                      "The fit did not converge: after 30 refinement passes the coefficients "
                      "still changed. The coefficients shown may be inaccurate; please check the "
                      "calibration data."});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalcFitFewPoints,
    testing::Values(FewPointsCase {"cli-three-points.dat", "3", "0",
                                   "none (3 calibration points or fewer)", "0.001972387"},
                    FewPointsCase {"cli-two-points.dat", "2", "-1", "", ""}),
    [](const auto &info) { return std::string(info.param.points) + "Points"; });

// Having no critical value is a property of the table and no error: the status is 0 and standard
// error stays empty.
TEST(CalcFit, ThreePointsFitWithoutMessages)
{
    const CalcRun run = runCalcBinary({"fit", fixture("cli-three-points.dat")});
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.err, "");
}

struct UnreadableCase
{
    const char *name;
    const char *fixture; // nullptr: a file that does not exist
    std::vector<std::string> messages; // empty: one message naming the file
};

void PrintTo(const UnreadableCase &c, std::ostream *os)
{
    *os << c.name;
}

// The missing file is named inside the test's own folder, so it is absent on any machine. The
// blanks in its name must come through in the message as well.
std::string unreadablePath(const UnreadableCase &c, const TempDir &dir)
{
    return c.fixture ? fixture(c.fixture) : (dir.path() / "no such file.dat").string();
}

// For a file that exists, the messages must match whole. For a missing one just the path is
// required, since the rest of the sentence may hold the system's own wording. The ASSERT guards
// the index below it.
void expectUnreadableMessages(const std::vector<std::string> &messages, const UnreadableCase &c,
                              const std::string &path)
{
    if (c.fixture) {
        EXPECT_EQ(messages, c.messages);
    } else {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_THAT(messages[0], HasSubstr(path));
    }
}

class CalcFitUnreadable : public testing::TestWithParam<UnreadableCase>
{
};

// The window's message for the file, exit 1, and still every field.
TEST_P(CalcFitUnreadable, ShowsTheMessageAndTheFields)
{
    TempDir dir;
    const std::string path = unreadablePath(GetParam(), dir);
    for (const Output output : {Output::Text, Output::Json}) {
        SCOPED_TRACE(outputName(output));
        const CalcRun run = runCalcBinary(withOutput({"fit", path}, output));
        EXPECT_EQ(run.status, 1) << run;
        const Shown shown = shownBy(run, kFitFields, output);
        EXPECT_EQ(shown.values.size(), kFitFields.size());
        expectUnreadableMessages(shown.messages, GetParam(), path);
    }
}

// A dose needs the fit first: the same messages, and no count, in every form of output.
TEST_P(CalcFitUnreadable, StopsTheDose)
{
    TempDir dir;
    const std::string path = unreadablePath(GetParam(), dir);
    const Args calibration {"dose", "--calibration", path};
    for (const Output output : {Output::Text, Output::Json}) {
        SCOPED_TRACE(outputName(output));
        Args args = calibration;
        args.insert(args.end(), {"--aberrations", "100", "--cells", "500"});
        const CalcRun run = runCalcBinary(withOutput(args, output));
        EXPECT_EQ(run.status, 1) << run;
        const Shown shown = shownBy(run, kDoseFields, output);
        EXPECT_EQ(shown.values.size(), kDoseFields.size());
        expectUnreadableMessages(shown.messages, GetParam(), path);
    }
    // The batch form does not go with --json, which CalcUsage checks, so it is run once outside
    // the loop and its messages are read from standard error.
    SCOPED_TRACE("samples");
    Args args = calibration;
    args.insert(args.end(),
                {"--samples",
                 dir.write("samples.csv",
                           "sample,aberrations,cells\n"
                           "x,100,500\n")});
    const CalcRun run = runCalcBinary(args);
    EXPECT_EQ(run.status, 1) << run;
    expectUnreadableMessages(linesOf(run.err), GetParam(), path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalcFitUnreadable,
    testing::Values(UnreadableCase {"CommaInANumber", "cli-comma.dat", {kFormatError}},
                    UnreadableCase {"OneRow", "cli-one-row.dat", {kNoData}},
                    UnreadableCase {"Missing", nullptr, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A message holding a file name that is not UTF-8 must not break the JSON.
TEST(CalcFit, JsonSurvivesAFileNameNotInUtf8)
{
    TempDir dir;
    // The byte E9 followed by a blank is not valid UTF-8, and nlohmann's dump() throws on such
    // bytes unless it is told how to handle them. The blank also ends the escape: a hexadecimal
    // digit there would be read as part of it.
    const std::string path = (dir.path() / "caf\xE9 missing.dat").string();
    const CalcRun run = runCalcBinary({"fit", path, "--json"});
    EXPECT_EQ(run.status, 1) << run;
    const auto json = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(json.is_object()) << run;
    EXPECT_EQ(json.value("messages", nlohmann::json()).size(), 1u) << run.out;
    // Standard error must carry the path with its raw byte. In the JSON the byte cannot stand as
    // it is, so there the test asks for one message and not for its text.
    EXPECT_THAT(run.err, HasSubstr(path));
}

// ---------------------------------------------------------------------------------------------
// dose

enum class Calibration { File, Typed };

void PrintTo(Calibration calibration, std::ostream *os)
{
    *os << (calibration == Calibration::File ? "File" : "Typed");
}

struct DoseCase
{
    const char *name;
    std::string aberrations, cells;
    // An empty map checks no value, which suits the cases where the message is what counts.
    Values known;
    // Also decides the expected status: 0 when the list is empty, 1 otherwise.
    std::vector<std::string> messages;
};

void PrintTo(const DoseCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::vector<DoseCase> kDoseCases {
    {"HundredIn500", "100", "500", kHundredIn500, {}},
    {"TwentyIn500", "20", "500", kTwentyIn500, {}},
    {"NoneIn500", "0", "500", kNoneIn500, {}},
    // No yield, so no dose: nothing is printed but the message.
    {"OverThreeHundred",
     "301",
     "500",
     {{"yield", ""},
      {"count_lcl", ""},
      {"count_ucl", ""},
      {"dose", ""},
      {"dose_lcl", ""},
      {"dose_ucl", ""}},
     {kTooManyAberrations}},
    {"NoCells", "10", "0", {}, {kTooFewCells}},
    {"NotANumber", "abc", "500", {}, {kNotANumber}},
};

// For a file, the example is copied into the caller's folder, so that folder must still be there
// when the program runs.
Args calibrationArgs(Calibration calibration, const TempDir &dir)
{
    if (calibration == Calibration::Typed)
        return kTypedCoefficients;
    return {"--calibration", dir.copy(kExample, "my calibration.dat")};
}

Args doseArgs(const Args &calibration, const std::string &aberrations, const std::string &cells)
{
    Args args {"dose"};
    args.insert(args.end(), calibration.begin(), calibration.end());
    args.insert(args.end(), {"--aberrations", aberrations, "--cells", cells});
    return args;
}

// Combines the six observations with both ways of giving the curve and both outputs, 6 x 2 x 2 =
// 24 runs. The expected texts do not depend on the last two.
class CalcDose : public testing::TestWithParam<std::tuple<DoseCase, Calibration, Output>>
{
};

TEST_P(CalcDose, ShowsTheWindowsTexts)
{
    const auto &[c, calibration, output] = GetParam();
    TempDir dir;
    const CalcRun run = runCalcBinary(
        withOutput(doseArgs(calibrationArgs(calibration, dir), c.aberrations, c.cells), output));
    EXPECT_EQ(run.status, c.messages.empty() ? 0 : 1) << run;
    const Shown shown = shownBy(run, kDoseFields, output);
    EXPECT_EQ(shown.values.size(), kDoseFields.size());
    expectValues(shown.values, c.known);
    EXPECT_EQ(shown.messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcDose,
                         testing::Combine(testing::ValuesIn(kDoseCases),
                                          testing::Values(Calibration::File, Calibration::Typed),
                                          testing::Values(Output::Text, Output::Json)),
                         [](const auto &info) {
                             return std::get<0>(info.param).name
                                 + (std::get<1>(info.param) == Calibration::File ? "_File_"s
                                                                                 : "_Typed_"s)
                                 + outputName(std::get<2>(info.param));
                         });

// Fitting the file and typing the coefficients its fit shows give the same texts, in both
// outputs, also where no value is known here.
TEST(CalcDoseAgreement, FileAndTypedCoefficientsGiveTheSameTexts)
{
    TempDir dir;
    const std::string file = dir.copy(kExample, "my calibration.dat");
    // The coefficients are taken as the texts the fit shows and typed back without further
    // rounding. The typed runs know nothing more, so a value shown after fitting the file must not
    // depend on digits these texts leave out.
    const CalcRun fit = runCalcBinary({"fit", file, "--json"});
    const Shown fitted = jsonShown(fit.out, kFitFields);
    const Args typed {"--c", fitted.values.at("c"), "--b", fitted.values.at("b"),
                      "--a", fitted.values.at("a")};
    // Includes the last count a single observation accepts, 300, and the first it refuses, 301, as
    // well as 0 aberrations and 0 cells. The messages are thus compared between the two ways too.
    const std::vector<std::pair<std::string, std::string>> observations {
        {"100", "500"}, {"20", "500"},  {"0", "500"},   {"7", "1000"},
        {"300", "500"}, {"301", "500"}, {"250", "100"}, {"10", "0"}};
    for (const auto &[aberrations, cells] : observations) {
        SCOPED_TRACE(aberrations + " in " + cells);
        // The first of the four runs, the file with text output, sets what the other three must
        // repeat in values, messages and status.
        std::optional<Shown> first;
        std::optional<int> firstStatus;
        for (const Args &calibration : {Args {"--calibration", file}, typed})
            for (const Output output : {Output::Text, Output::Json}) {
                const CalcRun run
                    = runCalcBinary(withOutput(doseArgs(calibration, aberrations, cells), output));
                const Shown shown = shownBy(run, kDoseFields, output);
                if (!first) {
                    first = shown;
                    firstStatus = run.status;
                    continue;
                }
                EXPECT_EQ(shown.values, first->values) << outputName(output);
                EXPECT_EQ(shown.messages, first->messages) << outputName(output);
                EXPECT_EQ(run.status, *firstStatus);
            }
    }
}

// ---------------------------------------------------------------------------------------------
// dose --samples

// The single observation of the same inputs, which every samples row must repeat.
class SingleRuns
{
public:
    // Keeps the calibration arguments for all the runs it makes, so they must give the same curve
    // as the batch whose rows are compared.
    explicit SingleRuns(Args calibration)
        : m_calibration(std::move(calibration))
    { }

    // Starts the program once for a pair of texts and answers later calls from the map. The key is
    // the text as typed, so "7" and "07" would be two runs. Adding an element to a std::map does
    // not move the others, so a reference returned earlier stays valid.
    const Shown &of(const std::string &aberrations, const std::string &cells)
    {
        const auto key = std::make_pair(aberrations, cells);
        auto found = m_runs.find(key);
        if (found == m_runs.end()) {
            const CalcRun run = runCalcBinary(
                withOutput(doseArgs(m_calibration, aberrations, cells), Output::Json));
            found = m_runs.emplace(key, jsonShown(run.out, kDoseFields)).first;
        }
        return found->second;
    }

    // A row with messages has them all in "error" and no results; any other has the results.
    std::string problemWith(const Record &row)
    {
        // The width comes first because fixed indexes follow. A problem comes back as a sentence
        // and agreement as an empty text, which is why the tests compare the result with "".
        if (row.size() != kSamplesHeader.size())
            return "has " + std::to_string(row.size()) + " fields";
        const Shown &single = of(row[1], row[2]);
        for (std::size_t i = 0; i < kDoseFields.size(); ++i) {
            // One message is enough to empty all six results in a batch row, whatever the single
            // run still shows beside its message.
            const std::string expected
                = single.messages.empty() ? single.values.at(kDoseFields[i].key) : "";
            if (row[3 + i] != expected)
                return kDoseFields[i].key + " is \""s + row[3 + i] + "\", not \"" + expected + "\"";
        }
        // The batch puts in the space the window's "too small.Please" lacks.
        std::string error = joined(single.messages);
        // Position at + 6 is just behind "small.". The search goes on from the same place; after
        // the insertion the text there reads "small. Please" and no longer matches, so the loop
        // moves on and ends.
        for (auto at = error.find("small.Please"); at != std::string::npos;
             at = error.find("small.Please", at))
            error.insert(at + 6, " ");
        if (row[9] != error)
            return "error is \"" + row[9] + "\", not \"" + error + "\"";
        return {};
    }

private:
    Args m_calibration;
    std::map<std::pair<std::string, std::string>, Shown> m_runs;
};

Args samplesArgs(const Args &calibration, const std::string &samples)
{
    Args args {"dose"};
    args.insert(args.end(), calibration.begin(), calibration.end());
    args.insert(args.end(), {"--samples", samples});
    return args;
}

// Brings columns 3 to 8 into the map form of a single run. A row that is too short gives fewer
// keys instead of being read past its end, and expectValues then reports "(none)" for them.
Values rowValues(const Record &row)
{
    Values values;
    for (std::size_t i = 0; i < kDoseFields.size() && 3 + i < row.size(); ++i)
        values[kDoseFields[i].key] = row[3 + i];
    return values;
}

TEST(CalcSamples, BatchOfGoodAndBadRows)
{
    const std::string batch = fixture("cli-samples-batch.csv");
    // The fixture must keep its bytes: a byte-order mark and CR LF line ends.
    const std::string bytes = readFile(batch);
    ASSERT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
    ASSERT_THAT(bytes, HasSubstr("\r\n\r\n"));

    TempDir dir;
    const Args calibration {"--calibration", dir.copy(kExample, "my calibration.dat")};
    const CalcRun run = runCalcBinary(samplesArgs(calibration, batch));
    EXPECT_EQ(run.status, 1) << run;
    // The rows that failed, and the one beyond 300 whose limits are the closed form's.
    EXPECT_EQ(linesOf(run.err).size(), 2u) << run.err;
    // The header and eight samples make nine line ends. The two-line note of the last sample must
    // not add one, since the output has no column for it.
    expectCrLfRecords(run.out, 9);

    // Describes one output row: its three inputs, the results known for it, the error, and whether
    // a single observation of the same inputs can serve as a second check.
    struct Row
    {
        std::string sample, aberrations, cells;
        Values known;
        std::optional<std::string> error; // nullopt: any text, no single run to compare with
        bool asSingleRun = true; // the single observation refuses beyond 300 aberrations
    };
    const std::vector<Row> expected {
        {"good", "100", "500", kHundredIn500, ""},
        {"a, \"quoted\" name", "20", "500", kTwentyIn500, ""},
        {"none", "0", "500", kNoneIn500, ""},
        // mpmath, 40 digits: the Garwood limits of 301 are 267.95272730049516 and
        // 336.99758108054940.
        {"over",
         "301",
         "500",
         {{"yield", "0.6020"},
          {"count_lcl", "267.952727300495"},
          {"count_ucl", "336.997581080549"}},
         "",
         false},
        {"zero cells", "10", "0", {}, kTooFewCellsInBatch},
        {"nan", "abc", "500", {}, kNotANumber},
        {"short", "", "500", {}, std::nullopt},
        {"after a two-line note", "7", "1000", {}, ""},
    };
    const auto records = csvRecords(run.out);
    ASSERT_EQ(records.size(), expected.size() + 1) << run.out;
    EXPECT_EQ(records[0], kSamplesHeader);
    SingleRuns single(calibration);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Record &row = records[i + 1];
        const Row &want = expected[i];
        SCOPED_TRACE(want.sample);
        // ASSERT and not EXPECT, because the iterator range and index 9 below need the full width.
        ASSERT_EQ(row.size(), kSamplesHeader.size());
        EXPECT_EQ(Record(row.begin(), row.begin() + 3),
                  (Record {want.sample, want.aberrations, want.cells}));
        expectValues(rowValues(row), want.known);
        if (want.error) {
            EXPECT_EQ(row[9], *want.error);
            if (want.asSingleRun) {
                EXPECT_EQ(single.problemWith(row), "");
            }
        } else {
            // The wording is left open for the record that is too short; what matters is that it
            // has an error and shows none of the six results.
            EXPECT_NE(row[9], "");
            EXPECT_EQ(rowValues(row),
                      (Values {{"yield", ""},
                               {"count_lcl", ""},
                               {"count_ucl", ""},
                               {"dose", ""},
                               {"dose_lcl", ""},
                               {"dose_ucl", ""}}));
        }
    }
}

TEST(CalcSamples, EveryMessageOfARowIsInItsError)
{
    // A falling curve: some observations show a message of the count, some of the dose.
    const Args calibration {"--c", "0", "--b", "0.1", "--a", "-0.01"};
    // The yield 0.1 D - 0.01 D^2 peaks at 5 Gy with 0.25. For 50 in 500 the yield of 0.1 and its
    // upper limit stay below the peak. For 120 in 500 the yield is 0.24, but the upper count
    // limit, about 143, gives 0.287, which the curve does not reach. The count 2.5 is no whole
    // number.
    SingleRuns single(calibration);
    // Makes sure first that the inputs give the messages this test is about. Otherwise the batch
    // could agree with the single runs on rows that show no message at all.
    ASSERT_EQ(single.of("2.5", "500").messages.size(), 1u);
    ASSERT_EQ(single.of("120", "500").messages.size(), 1u);
    ASSERT_EQ(single.of("50", "500").messages.size(), 0u);

    TempDir dir;
    const CalcRun run
        = runCalcBinary(samplesArgs(calibration,
                                    dir.write("s.csv",
                                              "sample,aberrations,cells\n"
                                              "half,2.5,500\none,120,500\nnone,50,500\n")));
    EXPECT_EQ(run.status, 1) << run;
    const auto records = csvRecords(run.out);
    ASSERT_EQ(records.size(), 4u) << run.out;
    for (std::size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(single.problemWith(records[i]), "") << records[i][0];
}

// The counterpart of the mixed batch: with no failed row, the line that sums up the failures must
// not appear.
TEST(CalcSamples, AllGoodRowsExitZeroInSilence)
{
    TempDir dir;
    const CalcRun run = runCalcBinary(
        samplesArgs(kTypedCoefficients,
                    dir.write("all good.csv", "sample,aberrations,cells\nA,100,500\nB,20,500\n")));
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.err, "");
    const auto records = csvRecords(run.out);
    ASSERT_EQ(records.size(), 3u) << run.out;
    expectValues(rowValues(records[1]), kHundredIn500);
    expectValues(rowValues(records[2]), kTwentyIn500);
}

struct HeaderCase
{
    const char *name;
    // The variants differ in their bytes and mean the same sample, so one set of expected results
    // serves them all.
    std::string bytes; // one sample "x", 100 aberrations in 500 cells
};

void PrintTo(const HeaderCase &c, std::ostream *os)
{
    *os << c.name;
}

class CalcSamplesHeader : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(CalcSamplesHeader, FindsTheColumns)
{
    TempDir dir;
    const CalcRun run
        = runCalcBinary(samplesArgs(kTypedCoefficients, dir.write("s.csv", GetParam().bytes)));
    EXPECT_EQ(run.status, 0) << run;
    const auto records = csvRecords(run.out);
    ASSERT_EQ(records.size(), 2u) << run.out;
    EXPECT_EQ(records[0], kSamplesHeader);
    EXPECT_EQ(Record(records[1].begin(), records[1].begin() + 3), (Record {"x", "100", "500"}));
    expectValues(rowValues(records[1]), kHundredIn500);
}

// A byte-order mark left in place would become part of the first name, and "sample" would not be
// found. In the last case a quoted comma stands in an extra column before the aberrations: a
// reader that split at it would take the wrong column. That row also ends in an empty field.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalcSamplesHeader,
    testing::Values(
        HeaderCase {"LfLines", "sample,aberrations,cells\nx,100,500\n"},
        HeaderCase {"CrLfLines", "sample,aberrations,cells\r\nx,100,500\r\n"},
        HeaderCase {"CrLines", "sample,aberrations,cells\rx,100,500\r"},
        HeaderCase {"NoFinalLineEnd", "sample,aberrations,cells\nx,100,500"},
        HeaderCase {"ByteOrderMark", "\xEF\xBB\xBFsample,aberrations,cells\r\nx,100,500\r\n"},
        HeaderCase {"ByteOrderMarkAndQuotedNames",
                    "\xEF\xBB\xBF\"sample\",\"aberrations\",\"cells\"\r\nx,100,500\r\n"},
        HeaderCase {"QuotedValues", "sample,aberrations,cells\n\"x\",\"100\",\"500\"\n"},
        HeaderCase {"BlankLinesFirst", "\r\n\r\nsample,aberrations,cells\r\nx,100,500\r\n"},
        HeaderCase {"BlankLinesLast", "sample,aberrations,cells\r\nx,100,500\r\n\r\n\n\r"},
        HeaderCase {"NamesInAnyCase", "Sample,ABERRATIONS,Cells\nx,100,500\n"},
        HeaderCase {"OtherOrderAndExtraColumns",
                    "cells,extra,aberrations,sample,more\n500,\"1,2\",100,x,\n"}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefusedCase
{
    const char *name;
    std::optional<std::string> bytes; // nullopt: no such file
    // When this is empty, any message contains it, so the test asks just for status 1 and some
    // text on standard error. For a missing file the path is looked for instead.
    std::string named; // what the message must name
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.name;
}

class CalcSamplesRefused : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(CalcSamplesRefused, IsAnErrorOnStandardError)
{
    const RefusedCase &c = GetParam();
    TempDir dir;
    // The missing file gets a path inside the fresh folder, and its blank must survive into the
    // message.
    const std::string path
        = c.bytes ? dir.write("s.csv", *c.bytes) : (dir.path() / "no such.csv").string();
    const CalcRun run = runCalcBinary(samplesArgs(kTypedCoefficients, path));
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_NE(run.err, "");
    EXPECT_THAT(run.err, HasSubstr(c.bytes ? c.named : path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalcSamplesRefused,
    testing::Values(RefusedCase {"NoSampleColumn", "name,aberrations,cells\nx,1,2\n", "sample"},
                    RefusedCase {"NoAberrationsColumn", "sample,cells\nx,2\n", "aberrations"},
                    RefusedCase {"NoCellsColumn", "sample,aberrations\nx,1\n", "cells"},
                    RefusedCase {"Empty", "", ""}, RefusedCase {"OnlyBlankLines", "\r\n\r\n", ""},
                    RefusedCase {"MalformedHeader", "\"sample\"x,aberrations,cells\r\nx,1,2\r\n",
                                 "line 1: a quoted field is followed by more text"},
                    RefusedCase {"Missing", std::nullopt, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// One malformed record fails alone: its row says why, and the batch goes on after it. A quote
// never closed takes the rest of the file with it: its lines are not samples.
TEST(CalcSamples, AMalformedRecordFailsAloneAndTheBatchGoesOn)
{
    const std::string csv = "sample,aberrations,cells\n"
                            "first,100,500\n"
                            "\"Smith\" J,10,500\n"
                            "after text after a quote,20,500\n"
                            "long,"
        + std::string(1 << 20, '7')
        + ",500\n"
          "after a long record,0,500\n"
          "\"unclosed,20,500\n"
          "after an unclosed quote,100,500\n";
    TempDir dir;
    const CalcRun run = runCalcBinary(samplesArgs(kTypedCoefficients, dir.write("s.csv", csv)));
    EXPECT_EQ(run.status, 1) << run.err;
    // Six samples and not seven: the unclosed quote makes the last line part of its own record, so
    // that line is neither counted nor written.
    EXPECT_EQ(run.err, "3 of 6 samples could not be estimated; see their error column\n");
    const auto records = csvRecords(run.out);
    ASSERT_EQ(records.size(), 7u) << run.out.substr(0, 2000);
    // The row of a malformed record does not even hold its sample name: nine empty fields, then
    // the error.
    const Record failed(9, "");
    auto failedWith = [&](const std::string &error) {
        Record row = failed;
        row.push_back(error);
        return row;
    };
    EXPECT_EQ(records[2], failedWith("line 3: a quoted field is followed by more text"));
    EXPECT_EQ(records[4], failedWith("line 5: the record is longer than 1 MiB"));
    EXPECT_EQ(records[6], failedWith("line 7: a quoted field is not closed"));
    const std::pair<std::size_t, const char *> good[]
        = {{1, "first"}, {3, "after text after a quote"}, {5, "after a long record"}};
    for (const auto &[row, sample] : good) {
        SCOPED_TRACE(sample);
        ASSERT_EQ(records[row].size(), kSamplesHeader.size());
        EXPECT_EQ(records[row][0], sample);
        EXPECT_EQ(records[row][9], "");
    }
    expectValues(rowValues(records[1]), kHundredIn500);
    expectValues(rowValues(records[3]), kTwentyIn500);
}

// A name (or a count as typed) that a spreadsheet would evaluate as a formula is written as text.
TEST(CalcSamples, FormulaLikeCellsAreWrittenAsText)
{
    const struct
    {
        // Already in CSV form, with quotes doubled where needed, because it goes into the file as
        // it is.
        std::string inFile; // as the samples file holds it
        // What makes a text a formula is its first character: =, +, -, @, a tab or a CR. Such a
        // text gets an apostrophe in front and quotes around it. In "a=b" the sign comes later, so
        // the text stays unchanged.
        std::string written; // the output's bytes for it
    } names[] = {
        {"\"=HYPERLINK(\"\"http://x\"\",\"\"a\"\")\"",
         "\"'=HYPERLINK(\"\"http://x\"\",\"\"a\"\")\""},
        {"+1", "\"'+1\""},
        {"-1+2", "\"'-1+2\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\"\tTAB\"", "\"'\tTAB\""},
        {"\"\rCR\"", "\"'\rCR\""},
        {"a=b", "a=b"},
        {"plain", "plain"},
    };
    std::string csv = "sample,aberrations,cells\n";
    for (const auto &name : names)
        csv += name.inFile + ",100,500\n";
    csv += "counts,=1+1,-500\n";
    TempDir dir;
    const CalcRun run = runCalcBinary(samplesArgs(kTypedCoefficients, dir.write("s.csv", csv)));
    // The CR LF before the name ties the match to the start of a row, and the text after it checks
    // that the counts were left as they are.
    for (const auto &name : names)
        EXPECT_THAT(run.out, HasSubstr("\r\n" + name.written + ",100,500,")) << name.written;
    // A count is written as the integer read, a negative one too: it is no formula.
    EXPECT_THAT(run.out, HasSubstr("\r\ncounts,\"'=1+1\",-500,,,,,,,"));
    const auto records = csvRecords(run.out);
    // Eight names, the row "counts" and the header make ten records. The CR inside a quoted name
    // must not split its row.
    ASSERT_EQ(records.size(), std::size(names) + 2);
    // Reading the CSV takes the quotes away but not the apostrophe, which is part of the written
    // value.
    EXPECT_EQ(records[2][0], "'+1");
    EXPECT_EQ(records[7][0], "a=b");
}

// Nothing lost: every row of a large batch comes out, in order, with its own inputs and the
// results those inputs give alone.
TEST(CalcSamples, TenThousandRowsAllThere)
{
    constexpr int kRows = 10000;
    struct Input
    {
        std::string sample, aberrations, cells;
    };
    std::vector<Input> inputs;
    std::string csv = "sample,aberrations,cells\n";
    for (int i = 0; i < kRows; ++i) {
        Input in;
        // One name in ten holds a comma and quotes, so it has to be quoted in the input and come
        // back unchanged from the output.
        in.sample = "s" + std::to_string(i) + (i % 10 == 3 ? ", \"q\"" : "");
        in.aberrations = std::to_string(i % 311); // up to 310, over the limit of 300
        // Rows 5, 102, 199 and so on have no cells and must fail. The others alternate between
        // 1000 and 500, so the same inputs return after 311 x 2 = 622 rows, which gives repeated
        // rows to compare.
        in.cells = i % 97 == 5 ? "0" : (i % 2 ? "500" : "1000");
        csv += csvField(in.sample) + "," + in.aberrations + "," + in.cells + "\n";
        inputs.push_back(in);
    }
    TempDir dir;
    const CalcRun run = runCalcBinary(samplesArgs(kTypedCoefficients, dir.write("big.csv", csv)));
    EXPECT_EQ(run.status, 1) << run.err; // some rows have no cells
    // Those rows, and the ones over 300 whose limits are the closed form's.
    EXPECT_EQ(linesOf(run.err).size(), 2u) << run.err;
    expectCrLfRecords(run.out, kRows + 1);
    const auto records = csvRecords(run.out);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kRows) + 1);
    EXPECT_EQ(records[0], kSamplesHeader);

    const std::map<std::pair<std::string, std::string>, Values> known {
        {{"100", "500"}, kHundredIn500}, {{"20", "500"}, kTwentyIn500}, {{"0", "500"}, kNoneIn500}};
    // Holds the results of the first row met for a pair of inputs, against which later rows with
    // the same pair are compared.
    std::map<std::pair<std::string, std::string>, Record> firstRowOf;
    std::vector<std::string> problems;
    long problemCount = 0, knownRows = 0;
    // Counts all the problems but keeps the texts of the first 20, so one fault common to all rows
    // does not fill the report with thousands of lines.
    auto problem = [&](int i, const std::string &what) {
        if (++problemCount <= 20)
            problems.push_back("row " + std::to_string(i) + ": " + what);
    };
    for (int i = 0; i < kRows; ++i) {
        const Record &row = records[static_cast<std::size_t>(i) + 1];
        const Input &in = inputs[static_cast<std::size_t>(i)];
        // A row of the wrong width is reported and left, since the indexes below would reach past
        // its end.
        if (row.size() != kSamplesHeader.size()) {
            problem(i, "has " + std::to_string(row.size()) + " fields");
            continue;
        }
        if (Record(row.begin(), row.begin() + 3) != Record {in.sample, in.aberrations, in.cells})
            problem(i, "is for " + row[0] + "," + row[1] + "," + row[2]);
        const std::string error = in.cells == "0" ? kTooFewCellsInBatch : "";
        if (row[9] != error)
            problem(i, "error \"" + row[9] + "\", not \"" + error + "\"");
        // Compares two conditions: a result must be empty exactly when the row has an error. Rows
        // with 301 to 310 aberrations have no error, so they must show all six results.
        for (std::size_t k = 3; k < 9; ++k)
            if (row[k].empty() != !error.empty())
                problem(i, kSamplesHeader[k] + " is \"" + row[k] + "\"");
        const auto key = std::make_pair(in.aberrations, in.cells);
        if (const auto found = known.find(key); found != known.end()) {
            ++knownRows;
            const Values values = rowValues(row);
            for (const auto &[k, v] : found->second)
                if (values.at(k) != v)
                    problem(i, k + " is \"" + values.at(k) + "\", not \"" + v + "\"");
        }
        // A row depends on its inputs alone, never on the rows before it.
        const Record results(row.begin() + 3, row.end());
        // emplace leaves an existing entry as it is, so the first row with these inputs remains
        // the one the later ones are measured against.
        const auto [first, inserted] = firstRowOf.emplace(key, results);
        if (!inserted && first->second != results)
            problem(i, "differs from an earlier row with the same inputs");
    }
    EXPECT_EQ(problemCount, 0) << testing::PrintToString(problems);
    // Shows that the known inputs really occurred. For 100 in 500 the first is row 411: 411 % 311
    // = 100, and an odd row has 500 cells.
    EXPECT_GT(knownRows, 0);

    // A spread of inputs, row by row as a single observation gives them (it refuses over 300).
    SingleRuns single(kTypedCoefficients);
    // A single run starts the program anew, so just a few rows are checked this way. The step of
    // 853 picks 12 rows, from 0 to 9383; row 3412 is passed over because 3412 % 311 = 302.
    for (int i = 0; i < kRows; i += 853)
        if (std::stoi(inputs[static_cast<std::size_t>(i)].aberrations) <= 300) {
            EXPECT_EQ(single.problemWith(records[static_cast<std::size_t>(i) + 1]), "")
                << "row " << i;
        }
}

// ---------------------------------------------------------------------------------------------
// usage

struct UsageCase
{
    const char *name;
    Args args;
};

void PrintTo(const UsageCase &c, std::ostream *os)
{
    *os << c.name;
}

class CalcUsage : public testing::TestWithParam<UsageCase>
{
};

// Told before anything is read: files named in these mistakes do not exist, so reading one
// would exit 1 instead.
TEST_P(CalcUsage, MistakeExitsTwoWithTheUsage)
{
    const CalcRun run = runCalcBinary(GetParam().args);
    EXPECT_EQ(run.status, 2) << run;
    // The usage text must not land on standard output, where a script would keep it as results.
    EXPECT_EQ(run.out, "");
    EXPECT_GE(linesOf(run.err).size(), 2u) << run.err; // the mistake, then the usage
    EXPECT_THAT(run.err, HasSubstr("Usage"));
}

const std::string kNoFile = "/nonexistent/orbela/calibration.dat";
const std::string kNoSamples = "/nonexistent/orbela/samples.csv";

// The coefficients go together: c alone, or c and b, is a mistake, and so is giving them beside a
// calibration file. An observation likewise needs both its counts, or a samples file in their
// place.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalcUsage,
    testing::Values(
        UsageCase {"NoSubcommand", {}}, UsageCase {"UnknownSubcommand", {"plot", kNoFile}},
        UsageCase {"UnknownOption", {"fit", kNoFile, "--bogus"}},
        UsageCase {"UnknownOptionFirst", {"--bogus", "fit", kNoFile}},
        UsageCase {"FitWithoutFile", {"fit"}},
        UsageCase {"FitWithTwoFiles", {"fit", kNoFile, kNoFile}},
        UsageCase {"CWithoutB", {"dose", "--c", kC, "--aberrations", "1", "--cells", "2"}},
        UsageCase {"CAndBWithoutA",
                   {"dose", "--c", kC, "--b", kB, "--aberrations", "1", "--cells", "2"}},
        UsageCase {"CalibrationWithC",
                   {"dose", "--calibration", kNoFile, "--c", kC, "--b", kB, "--a", kA,
                    "--aberrations", "1", "--cells", "2"}},
        UsageCase {"NoCalibration", {"dose", "--aberrations", "1", "--cells", "2"}},
        UsageCase {"NoObservation", {"dose", "--calibration", kNoFile}},
        UsageCase {"AberrationsWithoutCells",
                   {"dose", "--calibration", kNoFile, "--aberrations", "1"}},
        UsageCase {"SamplesWithAberrations",
                   {"dose", "--calibration", kNoFile, "--samples", kNoSamples, "--aberrations", "1",
                    "--cells", "2"}},
        UsageCase {"SamplesWithJson",
                   {"dose", "--calibration", kNoFile, "--samples", kNoSamples, "--json"}},
        UsageCase {"OptionWithoutValue",
                   {"dose", "--aberrations", "1", "--cells", "2", "--calibration"}},
        // Every subcommand that starts from a curve asks for one.
        UsageCase {"ReportWithoutCalibration", {"report", "--aberrations", "1", "--cells", "2"}},
        UsageCase {"PbeWithoutCalibration", {"pbe", "--counts", "450,30"}},
        UsageCase {"McellWithoutCalibration", {"mcell", "--dose", "1", "--cells", "500"}},
        UsageCase {"GfunctionWithoutCalibration",
                   {"gfunction", "--t", "2", "--t0", "2", "--aberrations", "1", "--cells", "2"}},
        UsageCase {"OddsWithoutCalibration",
                   {"odds", "--dose", "0.05", "--aberrations", "1", "--cells", "1000"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The program's help lists its subcommands in the order a user meets them.
TEST(CalcHelp, ListsTheSubcommandsInOrder)
{
    const CalcRun run = runCalcBinary({"--help"});
    ASSERT_EQ(run.status, 0) << run;
    // The search for a name starts behind the place of the one before, so a subcommand listed too
    // early counts as missing.
    std::size_t at = 0;
    for (const char *name : {"fit", "dose", "report", "pbe", "mcell", "gfunction", "odds"}) {
        // The line end and two blanks in front, and the blank behind, match an entry of the list
        // and not a mention within a sentence.
        const std::size_t found = run.out.find("\n  "s + name + " ", at);
        ASSERT_NE(found, std::string::npos) << name << " is missing or out of order:\n" << run.out;
        at = found + 1;
    }
}

class CalcInfo : public testing::TestWithParam<Args>
{
};

TEST_P(CalcInfo, ExitsZeroOnStandardOutput)
{
    const CalcRun run = runCalcBinary(GetParam());
    // Help that was asked for is a result: it goes to standard output with status 0, while the
    // usage after a mistake goes to standard error with status 2.
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_NE(run.out, "");
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcInfo,
                         testing::Values(Args {"--help"}, Args {"--version"},
                                         Args {"fit", "--help"}, Args {"dose", "--help"}),
                         [](const auto &info) {
                             // Keeps letters and digits, so {"fit", "--help"} becomes "fithelp", a
                             // name GoogleTest accepts. The cast to unsigned char is needed
                             // because std::isalnum is undefined for negative values.
                             std::string name;
                             for (const auto &arg : info.param)
                                 for (char ch : arg)
                                     if (std::isalnum(static_cast<unsigned char>(ch)))
                                         name += ch;
                             return name;
                         });

TEST(CalcInfoText, HelpNamesBothSubcommands)
{
    const CalcRun run = runCalcBinary({"--help"});
    EXPECT_THAT(run.out, HasSubstr("fit"));
    EXPECT_THAT(run.out, HasSubstr("dose"));
}

// ---------------------------------------------------------------------------------------------
// output that cannot be written

struct LostCase
{
    const char *name;
    Args args; // a last "SAMPLES" stands for a file of one good sample
};

void PrintTo(const LostCase &c, std::ostream *os)
{
    *os << c.name;
}

class CalcOutputLost : public testing::TestWithParam<LostCase>
{
};

// A script must learn that its results were not written: a full disk is no success.
TEST_P(CalcOutputLost, IsAnError)
{
    // On Linux each write to this device fails with ENOSPC, as on a full disk. Where the device
    // does not exist, the test is skipped.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    // A copy, because the parameter is const and the word SAMPLES has to be replaced by a path
    // that does not exist before the test has its folder.
    Args args = GetParam().args;
    if (args.back() == "SAMPLES")
        args.back() = dir.write("s.csv", "sample,aberrations,cells\nA,100,500\n");
    const CalcRun run = runCalcBinary(args, "/dev/full");
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_NE(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalcOutputLost,
    testing::Values(LostCase {"Fit", {"fit", kExample}},
                    LostCase {"FitJson", {"fit", kExample, "--json"}},
                    LostCase {"Dose", doseArgs(kTypedCoefficients, "100", "500")},
                    LostCase {"Samples", samplesArgs(kTypedCoefficients, "SAMPLES")}),
    [](const auto &info) { return std::string(info.param.name); });

// A batch into a full disk stops at the first write that fails. Its samples come through a FIFO
// that stays open: a batch that went on would wait for more of them and not end.
TEST(CalcSamples, StopsAtTheFirstFailedWrite)
{
    TempDir dir;
    const std::string fifo = (dir.path() / "samples.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Runs on another thread because opening a FIFO for reading waits until someone opens it for
    // writing, which this thread does below.
    auto done = std::async(std::launch::async, [&] {
        return runCalcBinary(samplesArgs(kTypedCoefficients, fifo), "/dev/full");
    });
    int writer = -1;
    // A non-blocking open for writing fails as long as the program has not opened its end. A
    // thousand tries 10 ms apart give it about 10 seconds.
    for (int i = 0; i < 1000 && writer < 0; ++i) {
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); // ENXIO until the batch reads
        if (writer < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(writer, 0) << "orbela-calc never opened its samples";
    std::string csv = "sample,aberrations,cells\n";
    for (int i = 0; i < 2000; ++i) // far more output than one buffer holds
        csv += "s" + std::to_string(i) + ",100,500\n";
    // The descriptor is non-blocking, so the text must fit into the pipe at once. It has 26915
    // bytes, the header's 25 included, against the 64 KiB a Linux pipe holds by default; a much
    // longer text could be taken in part and fail here.
    ASSERT_EQ(::write(writer, csv.data(), csv.size()), static_cast<ssize_t>(csv.size()));
    // Decided while the writing end is still open. The program has seen no end of its samples, so
    // if it has ended by now, the failed write ended it.
    const bool stopped = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    ::close(writer);
    // With the writing end closed, the batch meets the end of its samples, so this wait also ends
    // for a program that had gone on.
    const CalcRun run = done.get();
    EXPECT_TRUE(stopped) << "the batch went on after its output failed";
    EXPECT_EQ(run.status, 1) << run;
    // The number of samples is left out of the text sought, as it depends on how much output is
    // gathered before a write. The next test fixes it.
    EXPECT_THAT(run.err, HasSubstr("the output could not be written after ")) << run;
}

// A file-size limit for the programs started while it stands, as `ulimit -f` sets one; a write
// beyond it fails (EFBIG) instead of ending the program by SIGXFSZ.
class ScopedFileSizeLimit
{
public:
    // The limit holds for the whole test process and is inherited by the programs it starts. An
    // object of this class should therefore live just around the run it is meant for.
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_previous), 0);
        // Comes before the limit is set, so no write can meet the limit with the default action in
        // force. An ignored signal stays ignored across exec, which is how the started program
        // gets the error instead of being ended.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        // Lowers the soft limit and leaves the hard one: a process without privileges may raise
        // its soft limit again up to the hard one, and the destructor relies on that.
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    // Undoes the steps in reverse order. If the handler came first, a write of this process beyond
    // the limit could end it before the limit is lifted.
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_previous {};
    void (*m_handler)(int) = SIG_DFL;
};

// A write that fails after k rows: the message counts the k samples written, and the output
// holds the header and exactly those k rows. The limit ends the file at a row's end.
TEST(CalcSamples, AFailedWriteSaysAfterHowManySamples)
{
    TempDir dir;
    std::string csv = "sample,aberrations,cells\n";
    // The counts run from 5 to 185, all accepted, so the unlimited run ends with status 0 and any
    // failure further down comes from the limit.
    for (int i = 0; i < 10; ++i)
        csv.append("s")
            .append(std::to_string(i))
            .append(",")
            .append(std::to_string(20 * i + 5))
            .append(",500\n");
    const Args args = samplesArgs(kTypedCoefficients, dir.write("s.csv", csv));
    const CalcRun whole = runCalcBinary(args);
    ASSERT_EQ(whole.status, 0) << whole;
    // The rows as the unlimited run wrote them, each with its CR LF.
    std::vector<std::string> rows;
    // Cuts the output behind each CR LF, so the rows put together again give the same bytes and
    // their sizes can serve as the limit.
    for (std::size_t at = 0; at < whole.out.size();) {
        const std::size_t end = whole.out.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        rows.push_back(whole.out.substr(at, end + 2 - at));
        at = end + 2;
    }
    ASSERT_EQ(rows.size(), 11u) << "the header and ten samples";
    // From the header alone, k = 0, to all samples but the last, k = 9. With k = 10 the limit
    // would equal the whole output and no write would fail.
    for (const std::size_t k : {0, 1, 4, 9}) {
        SCOPED_TRACE(k);
        std::string expected;
        // Runs up to and including k because rows[0] is the header: k = 1 gives the header and one
        // sample.
        for (std::size_t i = 0; i <= k; ++i)
            expected += rows[i];
        const std::string out = dir.write("out-" + std::to_string(k) + ".csv", "");
        CalcRun run;
        {
            // The limit is exactly the size of the rows expected, so the first byte of the next
            // row is beyond it. It ends with this block, before the test reads the file back.
            const ScopedFileSizeLimit limit(expected.size());
            run = runCalcBinary(args, out);
        }
        EXPECT_EQ(run.status, 1) << run;
        EXPECT_THAT(run.err,
                    HasSubstr("the output could not be written after " + std::to_string(k)
                              + " samples; the batch stopped there"))
            << run;
        // Compared byte for byte, so part of a further row, or one row too few, is a failure even
        // when the message has the right number.
        EXPECT_EQ(readFile(out), expected);
    }
}

// A FIFO or a device as a file to read or to save: refused at once, with what it is.
TEST(CalcFiles, AFifoOrADeviceIsRefusedAtOnce)
{
    TempDir dir;
    const std::string fifo = (dir.path() / "data.dat").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        Args args;
        // A whole line of standard error, compared for equality. It tells reading, "Cannot open",
        // from saving, "Cannot create".
        std::string message;
    } cases[] = {
        {{"fit", fifo}, "Cannot open file \"" + fifo + "\". It is not a regular file"},
        {{"fit", "/dev/zero"}, "Cannot open file \"/dev/zero\". It is not a regular file"},
        {{"report", "--c", kC, "--b", kB, "--a", kA, "--aberrations", "100", "--cells", "500",
          "--rtf", fifo},
         "Cannot create file \"" + fifo + "\". It exists and is not a regular file"},
        {{"report", "--c", kC, "--b", kB, "--a", kA, "--aberrations", "100", "--cells", "500",
          "--pdf", fifo},
         "Cannot create file \"" + fifo + "\". It exists and is not a regular file"},
        {{"report", "--c", kC, "--b", kB, "--a", kA, "--aberrations", "100", "--cells", "500",
          "--odt", fifo},
         "Cannot create file \"" + fifo + "\". It exists and is not a regular file"},
        {{"dose", "--c", kC, "--b", kB, "--a", kA, "--samples",
          ORBELA_EXAMPLES_DIR "/samples-example.csv", "--xlsx", fifo},
         "Cannot create file \"" + fifo + "\". It exists and is not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        // Runs on another thread so that the wait can have a limit: a program that opened the FIFO
        // would wait for a partner that does not come.
        auto done = std::async(std::launch::async, [&] { return runCalcBinary(c.args); });
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Opening the FIFO for reading and writing below gives a blocked program its partner,
            // and the close then lets it go on to its end. Without this, done.get() would wait
            // with it.
            ADD_FAILURE() << "still running after 10 seconds";
            ::close(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
            if (c.args.back() == "/dev/zero")
                std::abort(); // nothing would end it
        }
        const CalcRun run = done.get();
        EXPECT_EQ(run.status, 1) << run;
        EXPECT_THAT(linesOf(run.err), testing::Contains(c.message)) << run;
    }
    // A refused save must leave the target as it was: the path still names a FIFO and has not been
    // replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

} // namespace
} // namespace orbela::test
