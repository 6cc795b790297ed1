// orbela-calc uncertainty's posterior: its figures in `values`, the window's texts, its settings,
// its refusals and its columns in a batch.
#include "assessment/batch_triage.h"
#include "assessment/dose_posterior.h"
#include "calibration/data_file_commands.h"
#include "calibration/main_fields.h"
#include "cli/run_calc.h"
#include "common/number_format.h"
#include "common/samples_csv.h"
#include "tools/g_function.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>

namespace orbela::test {
namespace {

// Puts the curve and its covariance before the caller's options, so a case names just what it
// varies. The coefficients travel as decimal text, as a user would type them; later tests repeat
// the same digits as numbers, and a change here must be made there too.
std::vector<std::string> iaeaArgs(std::vector<std::string> more)
{
    // The six covariance options come in the order cc, cb, ca, bb, ba, aa. The covariance lists
    // given to UncertaintyInput below follow the same order.
    std::vector<std::string> args {"uncertainty",
                                   "--c",
                                   "0.0012803190139270176",
                                   "--b",
                                   "0.0210387243280200226",
                                   "--a",
                                   "0.0630325340436019010",
                                   "--var-c",
                                   "2.2222314035235048e-07",
                                   "--cov-cb",
                                   "-9.9490438104176328e-07",
                                   "--cov-ca",
                                   "4.3799444985566825e-07",
                                   "--var-b",
                                   "2.6601012699432389e-05",
                                   "--cov-ba",
                                   "-1.5104938204460767e-05",
                                   "--var-a",
                                   "1.6059139496172697e-05"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

void expectRelative(const nlohmann::json &value, double expected, const char *what)
{
    ASSERT_TRUE(value.is_number()) << what << ": " << value;
    EXPECT_NEAR(value.get<double>() / expected, 1, 1e-9) << what;
}

// 100 in 361 on the IAEA curve: the 40-digit values of tests/assessment/
// dose_posterior_reference.py (mpmath, tanh-sinh quadrature), and the window's texts rounded.
TEST(CalcPosterior, FiguresAndTextsOfOneSample)
{
    // The threshold list has a blank after its semicolon on purpose: "1; 2" must be read as the
    // two doses 1 and 2.
    const CalcRun run = runCalcBinary(
        iaeaArgs({"--aberrations", "100", "--cells", "361", "--thresholds", "1; 2", "--json"}));
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    const auto &p = json.at("values").at("posterior");
    const std::pair<const char *, double> figures[]
        = {{"mode", 1.9310537733773110892},    {"mean", 1.9361150980311254057},
           {"sd", 0.11191523265629403432},     {"median", 1.9344240953258222651},
           {"hpd_lcl", 1.7182795038837780766}, {"hpd_ucl", 2.1567968374167287028},
           {"eq_lcl", 1.7215644852457580432},  {"eq_ucl", 2.1602827249805142302}};
    for (const auto &[key, expected] : figures)
        expectRelative(p.at(key), expected, key);
    expectRelative(p.at("p_above").at("2"), 0.28045915829787939714, "P(D > 2)");
    // Exact equality is meant. The threshold lies (1.9311 - 1) / 0.1119, about 8.3 standard
    // deviations, below the mode, so the tail under it is expected to vanish in a double.
    EXPECT_EQ(p.at("p_above").at("1").get<double>(), 1.0);
    const std::pair<const char *, const char *> texts[]
        = {{"posterior_mode", "1.9311"},    {"posterior_sd", "0.1119"},
           {"posterior_hpd_lcl", "1.7183"}, {"posterior_hpd_ucl", "2.1568"},
           {"p_above_1", "1.0000"},         {"p_above_2", "0.2805"}};
    // The texts stand at the top level of the JSON, beside "values", and carry four decimals:
    // 0.28045915... reads 0.2805.
    for (const auto &[key, text] : texts)
        EXPECT_EQ(json.at(key), text) << key;
}

TEST(CalcPosterior, SettingsReachThePosterior)
{
    // The prior cut at 1.9 Gy: the mode at the cut, said in the notes.
    CalcRun run = runCalcBinary(iaeaArgs(
        {"--aberrations", "100", "--cells", "361", "--prior-max", "1.9", "--thresholds", "1.8"}));
    ASSERT_EQ(run.status, 0) << run;
    // Without the cut the mode is 1.9311, as the test above has it, so a prior ending at 1.9
    // leaves the highest point at its edge. The line end in the text sought also pins the last
    // digit: 1.90001 would not match.
    EXPECT_NE(run.out.find("Posterior, Mode (Gy): 1.9000\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Posterior, P(D > 1.8 Gy): 0.7084\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the prior cuts the likelihood off"), std::string::npos) << run.out;
    // Another level names and moves the intervals; a threshold's key is its shortest spelling.
    run = runCalcBinary(iaeaArgs({"--aberrations", "100", "--cells", "361", "--posterior-level",
                                  "90", "--thresholds", "0.25;1.5", "--json"}));
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    const auto &p = json.at("values").at("posterior");
    // The bounds are the default level's limits from the first test, rounded. The 90% interval
    // must lie strictly inside them, so the direction of the move is checked and not a figure.
    EXPECT_GT(p.at("hpd_lcl").get<double>(), 1.7183);
    EXPECT_LT(p.at("hpd_ucl").get<double>(), 2.1568);
    EXPECT_TRUE(p.at("p_above").contains("0.25"));
    EXPECT_TRUE(p.at("p_above").contains("1.5"));
    // The text's key uses the same spelling of the threshold as the key inside p_above, after the
    // prefix "p_above_".
    EXPECT_TRUE(json.contains("p_above_1.5"));
}

// The covariance scale k of --dispersion and --overdispersion and the time factor G of --t and
// --t0 reach the posterior as they reach the other methods: the same numbers as the calculation
// given the same curve.
TEST(CalcPosterior, TheCovarianceScaleAndTheTimeFactorApply)
{
    // Pairs the options of a command line with the numbers they must lead to. The posterior
    // computed directly from those numbers is then compared with the one the program printed.
    const struct
    {
        const char *what;
        std::vector<std::string> more;
        // A value of 1 leaves the covariance or the time factor as it is. In the protracted case
        // --t 3 and --t0 2 give the G function the argument 3 / 2 = 1.5.
        double dispersion, G;
        OverdispersionMode mode;
    } cases[] = {
        {"quasi-Poisson",
         {"--dispersion", "2", "--overdispersion", "quasi"},
         2,
         1,
         OverdispersionMode::QuasiPoisson},
        {"automatic below 1", {"--dispersion", "0.5"}, 0.5, 1, OverdispersionMode::Automatic},
        {"protracted",
         {"--t", "3", "--t0", "2"},
         1,
         static_cast<double>(gFunction(1.5L)),
         OverdispersionMode::Automatic},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = iaeaArgs({"--aberrations", "100", "--cells", "361"});
        args.insert(args.end(), c.more.begin(), c.more.end());
        args.push_back("--json");
        const CalcRun run = runCalcBinary(args);
        ASSERT_EQ(run.status, 0) << run;
        const auto p = nlohmann::json::parse(run.out).at("values").at("posterior");

        // Holds the curve of iaeaArgs digit for digit. A digit that differed would show as a
        // failure below, since the results are compared without a tolerance.
        UncertaintyInput in;
        in.c = 0.0012803190139270176;
        in.b = 0.0210387243280200226;
        in.a = 0.0630325340436019010;
        in.covariance = {toReal("2.2222314035235048e-07"),  toReal("-9.9490438104176328e-07"),
                         toReal("4.3799444985566825e-07"),  toReal("2.6601012699432389e-05"),
                         toReal("-1.5104938204460767e-05"), toReal("1.6059139496172697e-05")};
        in.dispersion = c.dispersion;
        in.mode = c.mode;
        in.G = c.G;
        in.aberrations = 100;
        in.cells = 361;
        // The command was given no posterior options, so the empty braces must stand for the same
        // default settings.
        const DosePosterior expected
            = dosePosterior(evaluateUncertainty(in).curveInUse(), 100, 361, {});
        // No tolerance here: both sides must come from the same calculation on the same input, and
        // the doubles must survive being written to JSON text and read back.
        EXPECT_EQ(p.at("mode").get<double>(), expected.mode);
        EXPECT_EQ(p.at("sd").get<double>(), expected.sd);
        EXPECT_EQ(p.at("hpd_ucl").get<double>(), expected.hpdUcl);
        // Pairs a key with a position: the second of the default thresholds must be 2 Gy.
        // Reordering those defaults would break this line.
        EXPECT_EQ(p.at("p_above").at("2").get<double>(), expected.pAbove.at(1));
    }
}

TEST(CalcPosterior, RefusalsAreMessages)
{
    const struct
    {
        const char *what;
        std::vector<std::string> more;
        // Looked for in the messages after dump() has written them as JSON, so the fragment must
        // hold no character that JSON escapes, such as a quotation mark.
        const char *says;
    } cases[] = {
        {"a bad threshold",
         {"--aberrations", "100", "--cells", "361", "--thresholds", "1;x"},
         "Thresholds"},
        {"a threshold below 0 after a good one",
         {"--aberrations", "100", "--cells", "361", "--thresholds", "1;-2"},
         "The threshold -2 must be a dose above 0 Gy."},
        {"a threshold of 0",
         {"--aberrations", "100", "--cells", "361", "--thresholds", "0"},
         "The threshold 0 must be a dose above 0 Gy."},
        {"a prior beyond 100 Gy",
         {"--aberrations", "100", "--cells", "361", "--prior-max", "200"},
         "between 1 and 100 Gy"},
        {"a count far beyond the curve at D_max",
         {"--aberrations", "5000", "--cells", "500", "--prior-max", "1"},
         "Please, raise the maximum dose"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = iaeaArgs(c.more);
        args.push_back("--json");
        const CalcRun run = runCalcBinary(args);
        EXPECT_EQ(run.status, 1) << c.what << run;
        const auto json = nlohmann::json::parse(run.out);
        // The key must be present with a null value; at() would throw if a refusal left it out.
        EXPECT_TRUE(json.at("values").at("posterior").is_null()) << c.what;
        const std::string messages = json.at("messages").dump();
        EXPECT_NE(messages.find(c.says), std::string::npos) << c.what << ": " << messages;
    }
}

// The posterior's columns come after every other column, one a threshold, with the texts of the
// single run.
TEST(CalcPosterior, SamplesGainOneColumnAThreshold)
{
    TempDir dir;
    const std::string csv
        = dir.write("samples.csv", "sample,aberrations,cells\r\nP1,100,361\r\nbad,x,500\r\n");
    const CalcRun run = runCalcBinary(iaeaArgs({"--samples", csv, "--thresholds", "0.25;1;2"}));
    // The sample "bad" has the letter x for its count. One failed row is enough for status 1,
    // while the good row is still written in full.
    EXPECT_EQ(run.status, 1) << run;
    const auto lines = linesOf(run.out);
    // Splitting at LF leaves the CR of the CR LF on the line, which is why the texts compared
    // below end in \r.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0],
              "sample,aberrations,cells,yield,dose,merkle83_lcl,merkle83_ucl,"
              "merkle95_lcl,merkle95_ucl,delta_lcl,delta_ucl,error,notes,p_above_0.25,p_above_1,"
              "p_above_2\r");
    const std::string &row = lines[1];
    const std::string posterior = ",,,1.0000,1.0000,0.2805\r"; // after the empty error and notes
    // Must come before the subtraction below: on a shorter row the unsigned difference would wrap
    // around and substr would throw.
    ASSERT_GT(row.size(), posterior.size());
    EXPECT_EQ(row.substr(row.size() - posterior.size()), posterior) << row;
    // A row that gives no estimate leaves them empty.
    EXPECT_EQ(lines[2].substr(lines[2].size() - 4), ",,,\r") << lines[2];
}

// The batch window's rows and orbela-calc's on the same samples and curve: the same digits of
// P(D > t) for every band limit.
TEST(CalcPosterior, TheBatchHasTheDigitsOfOrbelaCalc)
{
    std::vector<SampleInput> samples;
    std::string csv = "sample,aberrations,cells\n";
    // The multipliers scatter the inputs without random numbers. For i = 9 the count is 333 % 320
    // = 13 and the cells are 100 + 477 % 900 = 577.
    for (int i = 0; i < 40; ++i) {
        samples.push_back({std::string("P").append(std::to_string(i)),
                           std::to_string((i * 37) % 320), std::to_string(100 + (i * 53) % 900)});
        csv += samples.back().name + "," + samples.back().aberrations + "," + samples.back().cells
            + "\n";
    }
    TempDir dir;
    const std::string path = dir.write("samples.csv", csv);
    // The same doses in the same order as --thresholds in the run below, because the columns are
    // compared by position.
    const TriageBands bands {{0.5, 1, 2.5}};
    const CalcRun run = runCalcBinary(iaeaArgs({"--samples", path, "--thresholds", "0.5;1;2.5"}));
    // Some samples may give no estimate, which is status 1. Status 2, a usage mistake, would leave
    // no batch to compare.
    ASSERT_LE(run.status, 1) << run;

    PlainMainFields plain;
    // The coefficients are typed after setUpMainFields, so nothing it puts into the fields can
    // replace them.
    MainFields main = plain.fields();
    setUpMainFields(main);
    plain.Edit1.setText("0.0012803190139270176");
    plain.Edit2.setText("0.0210387243280200226");
    plain.Edit3.setText("0.0630325340436019010");
    // The covariance as the window reads its texts back.
    UncertaintyInput curve;
    curve.c = static_cast<double>(toReal(plain.Edit1.text()));
    curve.b = static_cast<double>(toReal(plain.Edit2.text()));
    curve.a = static_cast<double>(toReal(plain.Edit3.text()));
    curve.covariance = {toReal("2.2222314035235048e-07"),  toReal("-9.9490438104176328e-07"),
                        toReal("4.3799444985566825e-07"),  toReal("2.6601012699432389e-05"),
                        toReal("-1.5104938204460767e-05"), toReal("1.6059139496172697e-05")};
    const BatchUncertainty uncertainty(curve);

    std::istringstream in(run.out);
    CsvReader reader(in);
    std::vector<std::string> record;
    // Takes the header. From here the reader and the samples advance together, one record a
    // sample, so a row lost or added would put the later comparisons out of step.
    ASSERT_TRUE(reader.next(record));
    // Thirteen columns come before the thresholds and three thresholds follow, 13 + 3 = 16, so
    // index 13 is the first P(D > t).
    ASSERT_EQ(record.size(), 16u);
    EXPECT_EQ(record[13], "p_above_0.5");
    int compared = 0;
    for (const SampleInput &sample : samples) {
        SCOPED_TRACE(sample.name);
        ASSERT_TRUE(reader.next(record));
        const BatchRow row = computeRow(plain, sample, bands, uncertainty);
        // There are no band texts to compare for this sample. Its record has already been read, so
        // skipping it keeps both sequences in step.
        if (row.pAbove.empty())
            continue;
        ++compared;
        EXPECT_EQ(std::vector<std::string>(record.begin() + 13, record.end()), row.pAbove);
    }
    // Keeps the test from passing by skipping: more than 30 of the 40 samples must really have
    // been compared.
    EXPECT_GT(compared, 30);
}

} // namespace
} // namespace orbela::test
