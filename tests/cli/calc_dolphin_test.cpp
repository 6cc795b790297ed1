// orbela-calc dolphin as a user runs it: the published partial-body check values, the numbers
// against an independent high-precision evaluation, and every text equal to what the window
// "Dose with curve uncertainty..." shows for the same input.
#include "cli/run_calc.h"

#include "assessment/curve_uncertainty_command.h"
#include "calibration/data_file_commands.h"
#include "calibration/main_fields.h"
#include "common/plain_fields.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace orbela::test {
namespace {

using testing::HasSubstr;
using Args = std::vector<std::string>;

// The IAEA (2011) curve and its covariance, as the uncertainty tests type them.
const char *const kC = "0.0012803190139270176";
const char *const kB = "0.0210387243280200226";
const char *const kA = "0.0630325340436019010";
const std::pair<const char *, const char *> kCovariance[] = {
    {"--var-c", "2.2222314035235048e-07"},   {"--cov-cb", "-9.9490438104176328e-07"},
    {"--cov-ca", "4.3799444985566825e-07"},  {"--var-b", "2.6601012699432389e-05"},
    {"--cov-ba", "-1.5104938204460767e-05"}, {"--var-a", "1.6059139496172697e-05"},
};

Args dolphinArgs(const std::string &counts, const std::optional<std::string> &d0, bool json)
{
    Args args {"dolphin", "--c", kC, "--b", kB, "--a", kA, "--counts", counts};
    for (const auto &[option, value] : kCovariance)
        args.insert(args.end(), {option, value});
    if (d0)
        args.insert(args.end(), {"--d0", *d0});
    if (json)
        args.push_back("--json");
    return args;
}

// The texts of the window after a user typed the curve into the main window, opened the window,
// typed the covariance, the distribution and D0 over it and clicked Count; and what it said.
struct WindowRun
{
    std::vector<std::pair<std::string, std::string>> texts; // JSON key, text
    std::vector<std::string> notes; // the lines of both notes, the window's and the estimate's
};

WindowRun runWindow(const std::string &counts, const std::optional<std::string> &d0)
{
    PlainMainFields plain;
    MainFields main = plain.fields();
    setUpMainFields(main);
    plain.Edit1.setText(kC);
    plain.Edit2.setText(kB);
    plain.Edit3.setText(kA);
    PlainCurveUncertaintyFields w;
    CurveUncertaintyFields f = w.fields();
    setUpCurveUncertaintyFields(f);
    curveUncertaintyOpen(f, main);
    TextField *covariance[] = {&f.curve.varC, &f.curve.covCB, &f.curve.covCA,
                               &f.curve.varB, &f.curve.covBA, &f.curve.varA};
    for (int i = 0; i < 6; ++i)
        covariance[i]->setText(kCovariance[i].second);
    std::stringstream list(counts);
    std::string item;
    for (int row = 1; std::getline(list, item, ','); ++row)
        f.distribution.setCell(1, row, item);
    if (d0)
        f.meanLethalDose.setText(*d0);
    RecordingUi ui;
    curveUncertaintyCountCommand(f, ui);
    const PlainGrid &g = w.partialBody;
    return {{{"aberrations", w.aberrations.text()},
             {"cells", w.cells.text()},
             {"dispersion_index", w.dispersionIndex.text()},
             {"u", w.uValue.text()},
             {"whole_body_dose", w.dose.text()},
             {"d0", w.meanLethalDose.text()},
             {"f", w.irradiatedCells.text()},
             {"lambda_lcl", g.cell(1, 1)},
             {"lambda", g.cell(2, 1)},
             {"lambda_ucl", g.cell(3, 1)},
             {"dose_lcl", g.cell(1, 2)},
             {"dose", g.cell(2, 2)},
             {"dose_ucl", g.cell(3, 2)},
             {"fraction_lcl", g.cell(1, 3)},
             {"fraction", g.cell(2, 3)},
             {"fraction_ucl", g.cell(3, 3)}},
            linesOf(w.notes.text() + "\n" + w.partialBodyNotes.text())};
}

// The labels of the plain text, by JSON key.
const std::pair<const char *, const char *> kLabels[] = {
    {"aberrations", "Aberrations observed:"},
    {"cells", "Cells scored:"},
    {"dispersion_index", "Dispersion index:"},
    {"u", "u - value:"},
    {"whole_body_dose", "Estimated dose [Gy]:"},
    {"d0", "D0 [Gy] ="},
    {"f", "Fraction of the cells scored that were irradiated (f):"},
    {"lambda_lcl", "Yield λ (aberrations/cell), lower:"},
    {"lambda", "Yield λ (aberrations/cell):"},
    {"lambda_ucl", "Yield λ (aberrations/cell), upper:"},
    {"dose_lcl", "Partial-body dose (Gy), lower:"},
    {"dose", "Partial-body dose (Gy):"},
    {"dose_ucl", "Partial-body dose (Gy), upper:"},
    {"fraction_lcl", "Body irradiated F (%), lower:"},
    {"fraction", "Body irradiated F (%):"},
    {"fraction_ucl", "Body irradiated F (%), upper:"},
};

const char *const kValueKeys[]
    = {"lambda",   "lambda_sd",    "lambda_lcl",  "lambda_ucl",   "f",
       "f_sd",     "cov_lambda_f", "dose",        "dose_sd",      "dose_lcl",
       "dose_ucl", "fraction",     "fraction_sd", "fraction_lcl", "fraction_ucl"};

// The plain text the window's texts give: a line a shown value, then the notes printed.
std::string expectedPlain(const WindowRun &window, const std::vector<std::string> &notes)
{
    std::string text;
    for (const auto &[key, value] : window.texts) {
        if (value.empty() && std::string(key) != "d0")
            continue;
        for (const auto &[k, label] : kLabels)
            if (key == k)
                text += std::string(label) + ' ' + value + '\n';
    }
    for (const std::string &note : notes)
        text += note + '\n';
    return text;
}

bool holds(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct Case
{
    const char *name;
    const char *counts;
    std::optional<std::string> d0;
    int status;
    const char *message; // a part of the one message on standard error; none when status is 0
};

const Case kCases[] = {
    {"PublishedFirst", "302,28,22,8,1", std::nullopt, 0, nullptr},
    {"PublishedSecond", "160,55,19,17,9,4", std::nullopt, 0, nullptr},
    {"TypedD0", "302,28,22,8,1", "3.5", 0, nullptr},
    {"ElevenClasses", "50,20,10,5,3,2,1,1,1,1,1", std::nullopt, 0, nullptr},
    {"NoCellOfTwoNoAberration", "100", std::nullopt, 1,
     "Dolphin's method needs at least one cell with two or more aberrations"},
    {"NoCellOfTwo", "90,10", std::nullopt, 1,
     "Dolphin's method needs at least one cell with two or more aberrations"},
    {"NotOverdispersedEnough", "60,30,10", std::nullopt, 1, "f = 1.0771, not below 1"},
    {"D0Zero", "302,28,22,8,1", "0", 1, "\"D0 [Gy] =\" must be greater than 0."},
    {"D0NotANumber", "302,28,22,8,1", "x", 1, "\"D0 [Gy] =\""},
    {"FiftyOneClasses",
     "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,"
     "1,"
     "1,1,1,1",
     std::nullopt, 1, "--counts takes at most 50 classes (0 to 49 aberrations)."},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class CalcDolphin : public testing::TestWithParam<Case>
{
};

// Every text of --json and every line of the plain text is the window's, digit for digit; what
// the window notes beside the estimate is a note or a message, never both; a refusal or a bad
// field is the one message, on standard error, with exit status 1.
TEST_P(CalcDolphin, TextsAreTheWindowsAndAMessageExitsOne)
{
    const Case &c = GetParam();
    const CalcRun json = runCalcBinary(dolphinArgs(c.counts, c.d0, true));
    const CalcRun plain = runCalcBinary(dolphinArgs(c.counts, c.d0, false));
    ASSERT_EQ(json.status, c.status) << json;
    ASSERT_EQ(plain.status, c.status) << plain;
    const auto object = nlohmann::json::parse(json.out);
    const bool tooMany = std::string(c.name) == "FiftyOneClasses";
    if (!tooMany) { // the window has no 51st class to type it into
        const WindowRun window = runWindow(c.counts, c.d0);
        for (const auto &[key, text] : window.texts)
            EXPECT_EQ(object.at(key), text) << key;
        const auto notes = object.at("notes").get<std::vector<std::string>>();
        const auto messages = object.at("messages").get<std::vector<std::string>>();
        for (const std::string &note : notes) {
            EXPECT_TRUE(holds(window.notes, note)) << note;
            EXPECT_FALSE(holds(messages, note)) << note;
        }
        for (const std::string &line : window.notes) {
            if (line.find("u-test") != std::string::npos) {
                EXPECT_TRUE(holds(notes, line)) << line;
            }
        }
        EXPECT_EQ(plain.out, expectedPlain(window, notes));
    }
    EXPECT_EQ(json.err, plain.err);
    if (c.message) {
        ASSERT_EQ(object.at("messages").size(), 1u) << json;
        EXPECT_THAT(object["messages"][0].get<std::string>(), HasSubstr(c.message));
        EXPECT_THAT(plain.err, HasSubstr(c.message));
        EXPECT_EQ(linesOf(plain.err).size(), 1u) << plain;
    } else {
        EXPECT_TRUE(object.at("messages").empty()) << json;
        EXPECT_EQ(plain.err, "");
    }
    // Numbers exactly where the grid shows an estimate.
    const bool estimated = !object.at("lambda").get<std::string>().empty();
    EXPECT_EQ(estimated, c.status == 0);
    for (const char *key : kValueKeys)
        EXPECT_EQ(object.at("values").at(key).is_number(), estimated) << key;
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcDolphin, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// The published three-decimal check values (D0 2.7): the yield of the irradiated cells and the
// partial-body dose, each with its 95 % limits.
struct Published
{
    const char *counts;
    double lambda[3], dose[3];
};

TEST(CalcDolphinValues, PublishedThreeDecimals)
{
    const Published cases[] = {
        {"302,28,22,8,1", {0.835, 1.168, 1.500}, {3.493, 4.138, 4.783}},
        {"160,55,19,17,9,4", {1.215, 1.489, 1.764}, {4.191, 4.695, 5.199}},
    };
    for (const Published &p : cases) {
        SCOPED_TRACE(p.counts);
        const CalcRun run = runCalcBinary(dolphinArgs(p.counts, std::nullopt, true));
        ASSERT_EQ(run.status, 0) << run;
        const auto v = nlohmann::json::parse(run.out).at("values");
        const char *lambdaKeys[] = {"lambda_lcl", "lambda", "lambda_ucl"};
        const char *doseKeys[] = {"dose_lcl", "dose", "dose_ucl"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(v.at(lambdaKeys[i]).get<double>(), p.lambda[i], 5e-4) << lambdaKeys[i];
            EXPECT_NEAR(v.at(doseKeys[i]).get<double>(), p.dose[i], 5e-4) << doseKeys[i];
        }
    }
}

// Every number against a 50-digit evaluation written apart (mpmath: the maximum of the
// zero-inflated Poisson likelihood by its score equations, the covariance as the inverse of the
// observed information, the gradients of D and F numerically), on the IAEA curve, covariance not
// scaled: the published sample at D0 2.7 and 3.5 Gy, and a distribution of all eleven classes.
struct DolphinValues
{
    const char *name, *counts, *d0;
    std::vector<std::pair<const char *, double>> values;
};

const DolphinValues kDolphinValues[] = {
    {"Published",
     "302,28,22,8,1",
     "2.7",
     {
         {"lambda", 1.1676117735078079},
         {"lambda_sd", 0.16982720548527722},
         {"lambda_lcl", 0.83475656716158144},
         {"lambda_ucl", 1.5004669798540344},
         {"f", 0.23724350553360971},
         {"f_sd", 0.033602640364823517},
         {"cov_lambda_f", -0.0030900893116553402},
         {"dose", 4.1379343261992111},
         {"dose_sd", 0.32896639701070299},
         {"dose_lcl", 3.4931720359343283},
         {"dose_ucl", 4.7826966164640939},
         {"fraction", 0.59018168287282627},
         {"fraction_sd", 0.039013605769129633},
         {"fraction_lcl", 0.5137164206582881},
         {"fraction_ucl", 0.66664694508736443},
     }},
    {"TypedD0",
     "302,28,22,8,1",
     "3.5",
     {
         {"lambda", 1.1676117735078079},
         {"lambda_sd", 0.16982720548527722},
         {"lambda_lcl", 0.83475656716158144},
         {"lambda_ucl", 1.5004669798540344},
         {"f", 0.23724350553360971},
         {"f_sd", 0.033602640364823517},
         {"cov_lambda_f", -0.0030900893116553402},
         {"dose", 4.1379343261992111},
         {"dose_sd", 0.32896639701070299},
         {"dose_lcl", 3.4931720359343283},
         {"dose_ucl", 4.7826966164640939},
         {"fraction", 0.50360373145137453},
         {"fraction_sd", 0.03979049415961413},
         {"fraction_lcl", 0.42561579597147946},
         {"fraction_ucl", 0.5815916669312696},
     }},
    {"ElevenClasses",
     "50,20,10,5,3,2,1,1,1,1,1",
     "2.7",
     {
         {"lambda", 2.3527116469227832},
         {"lambda_sd", 0.25070410986619664},
         {"lambda_lcl", 1.8613406208088649},
         {"lambda_ucl", 2.8440826730367015},
         {"f", 0.52347211736689374},
         {"f_sd", 0.058268535728687813},
         {"cov_lambda_f", -0.0034582104663735619},
         {"dose", 5.943177115777824},
         {"dose_sd", 0.36143037408801008},
         {"dose_lcl", 5.2347865996464854},
         {"dose_ucl", 6.6515676319091626},
         {"fraction", 0.90847325628833102},
         {"fraction_sd", 0.020222815911462259},
         {"fraction_lcl", 0.86883726543588144},
         {"fraction_ucl", 0.9481092471407806},
     }},
};

TEST(CalcDolphinValues, EveryNumberToTenDigits)
{
    for (const DolphinValues &c : kDolphinValues) {
        SCOPED_TRACE(c.name);
        const CalcRun run = runCalcBinary(dolphinArgs(c.counts, std::string(c.d0), true));
        ASSERT_EQ(run.status, 0) << run;
        const auto v = nlohmann::json::parse(run.out).at("values");
        ASSERT_EQ(v.size(), c.values.size());
        for (const auto &[key, value] : c.values)
            EXPECT_NEAR(v.at(key).get<double>(), value, 1e-10 * std::fabs(value)) << key;
    }
}

// The distribution is required and replaces the totals: these are usage mistakes.
TEST(CalcDolphinUsage, CountsRequiredTotalsRefused)
{
    const Args cases[] = {
        {"dolphin", "--c", kC, "--b", kB, "--a", kA, "--var-c", "1e-7", "--cov-cb", "0", "--cov-ca",
         "0", "--var-b", "1e-5", "--cov-ba", "0", "--var-a", "1e-5"},
        [] {
            Args a = dolphinArgs("302,28,22,8,1", std::nullopt, false);
            a.insert(a.end(), {"--aberrations", "100", "--cells", "361"});
            return a;
        }(),
        {"dolphin", "--c", kC, "--b", kB, "--a", kA, "--counts", "302,28,22,8,1"},
    };
    for (const Args &args : cases) {
        const CalcRun run = runCalcBinary(args);
        EXPECT_EQ(run.status, 2) << run;
        EXPECT_EQ(run.out, "") << run;
    }
}

} // namespace
} // namespace orbela::test
