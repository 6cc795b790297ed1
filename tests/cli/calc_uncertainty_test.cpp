// orbela-calc uncertainty: the window's texts and every number of the evaluation.
#include "assessment/curve_uncertainty.h"
#include "cli/run_calc.h"
#include "common/samples_csv.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <sstream>

namespace orbela::test {
namespace {

// The command stays at index 0 and the curve's options follow it, each with its value in the next
// element. Tests rely on this layout when they overwrite args[0] with another command or replace
// one option's value by name.
std::vector<std::string> iaeaArgs(std::vector<std::string> more)
{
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

// One run is checked twice over: the top-level members are texts rounded to four decimals, while
// "values" holds unrounded numbers. For Merkle's lower limit at 83 %, the text is 1.7117 and the
// number 1.71172716...
TEST(CalcUncertainty, PublishedSampleAsJson)
{
    // The n-th count is the number of cells with n aberrations, starting at 0. So there are 302 +
    // 28 + 22 + 8 + 1 = 361 cells with 28 + 2*22 + 3*8 + 4*1 = 100 aberrations, the totals
    // expected under "sample" below.
    const CalcRun run = runCalcBinary(iaeaArgs({"--counts", "302,28,22,8,1", "--json"}));
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["dose"], "1.9313");
    EXPECT_EQ(json["merkle83_lcl"], "1.7117");
    EXPECT_EQ(json["merkle83_ucl"], "2.1867");
    EXPECT_EQ(json["delta_lcl"], "1.6480");
    EXPECT_EQ(json["delta_ucl"], "2.2145");
    // The 40-digit values of the high-precision evaluation (mpmath: the band equation's root,
    // the delta method's gradient), to 1e-10.
    const auto &v = json["values"];
    EXPECT_NEAR(v["merkle83"]["dose_lcl"].get<double>(), 1.7117271647593932784, 2e-10);
    EXPECT_NEAR(v["merkle95"]["dose_ucl"].get<double>(), 2.2834750916076150818, 2e-10);
    EXPECT_NEAR(v["delta"]["dose_ucl"].get<double>(), 2.2145141814140681761, 2e-10);
    EXPECT_EQ(v["sample"]["cells"], 361);
    EXPECT_EQ(v["sample"]["aberrations"], 100);
    // Without --dispersion the covariance is used as typed, although this sample is overdispersed
    // enough for the u-test to reject it.
    EXPECT_EQ(v["covariance_scale"], 1);
}

// The option's value replaced.
std::vector<std::string> with(std::vector<std::string> args, const std::string &option,
                              const std::string &value)
{
    *(std::find(args.begin(), args.end(), option) + 1) = value;
    // The list was taken by value, so the caller's copy keeps its old value and calls can be
    // nested. The option must already be in the list with a value after it, because the search
    // result is used unchecked.
    return args;
}

// What the window notes beside its results is printed after the values, and in JSON as "notes"
// beside "messages"; notes alone leave the exit status 0.
TEST(CalcUncertainty, TheWindowsNotesArePrintedAndLeaveTheStatusZero)
{
    // These are the same totals as the counts in the first case, but without the distribution over
    // cells. The u-test note is therefore not expected, and only the curve's own notes remain.
    const std::vector<std::string> observed {"--aberrations", "100", "--cells", "361"};
    const struct
    {
        const char *name;
        std::vector<std::string> args;
        std::vector<std::string> notes;
    } cases[] = {
        {"PoissonRejected",
         iaeaArgs({"--counts", "302,28,22,8,1"}),
         {"The u-test rejects the Poisson distribution of this sample (|u| > 1.96): a whole-body "
          "estimate may not apply to it."}},
        {"MistypedExponent",
         with(iaeaArgs(observed), "--var-c", "5.1E-60"),
         {"The variance of c is 0: its uncertainty is not known from the fit; Cov(c,b) and "
          "Cov(c,a) are taken as 0 with it."}},
        // Cov(c,b) typed as 0 is not named.
        {"OneCovarianceDropped",
         with(with(iaeaArgs(observed), "--var-b", "1E-30"), "--cov-cb", "0"),
         {"The variance of b is 0: its uncertainty is not known from the fit; Cov(b,a) is taken "
          "as 0 with it."}},
    };
    // The order matters, and one list serves every case: a sample given only as totals must still
    // show the keys for dispersion, u and the posterior.
    const std::vector<std::string> keys {"aberrations",
                                         "cells",
                                         "dose",
                                         "poisson_lcl",
                                         "poisson_ucl",
                                         "merkle83_lcl",
                                         "merkle83_ucl",
                                         "merkle95_lcl",
                                         "merkle95_ucl",
                                         "delta_lcl",
                                         "delta_ucl",
                                         "overdispersion",
                                         "dispersion_index",
                                         "u",
                                         "posterior_mode",
                                         "posterior_mean",
                                         "posterior_sd",
                                         "posterior_median",
                                         "posterior_hpd_lcl",
                                         "posterior_hpd_ucl",
                                         "posterior_eq_lcl",
                                         "posterior_eq_ucl",
                                         "p_above_1",
                                         "p_above_2",
                                         "notes",
                                         "messages",
                                         "values"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The option goes onto a copy, so that c.args can be run again below for the text output.
        std::vector<std::string> jsonArgs = c.args;
        jsonArgs.push_back("--json");
        const CalcRun json = runCalcBinary(jsonArgs);
        ASSERT_EQ(json.status, 0) << json;
        // ordered_json keeps the keys as they were printed. Plain nlohmann::json would sort them
        // by name, and the comparison with the expected order would fail.
        const auto object = nlohmann::ordered_json::parse(json.out);
        std::vector<std::string> shownKeys;
        for (const auto &item : object.items())
            shownKeys.push_back(item.key());
        EXPECT_EQ(shownKeys, keys);
        EXPECT_EQ(object["notes"].get<std::vector<std::string>>(), c.notes);
        // A note must not turn up among the messages as well; in the test of a missing limit
        // below, a message goes with exit status 1.
        EXPECT_TRUE(object["messages"].empty());

        const CalcRun text = runCalcBinary(c.args);
        ASSERT_EQ(text.status, 0) << text;
        EXPECT_EQ(text.err, "");
        const auto lines = linesOf(text.out);
        // This has to stop the test on failure: the index and iterator arithmetic below needs at
        // least one line before the notes, and the unsigned subtraction would wrap around
        // otherwise.
        ASSERT_GT(lines.size(), c.notes.size());
        // The notes follow the values, the posterior's last.
        EXPECT_EQ(lines[lines.size() - c.notes.size() - 1].rfind("Posterior, P(D > 2 Gy):", 0), 0u);
        EXPECT_EQ(std::vector<std::string>(lines.end() - c.notes.size(), lines.end()), c.notes);
    }
}

TEST(CalcUncertainty, ALimitThatDoesNotExistIsNullAndExitsOne)
{
    // A yield beyond the curve's band at 100 Gy: Merkle's upper limits do not exist.
    const CalcRun run
        = runCalcBinary(iaeaArgs({"--aberrations", "60000", "--cells", "100", "--json"}));
    EXPECT_EQ(run.status, 1) << run;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_TRUE(json["values"]["merkle83"]["dose_ucl"].is_null());
    EXPECT_TRUE(json["values"]["merkle95"]["dose_ucl"].is_null());
    EXPECT_FALSE(json["values"]["merkle83"]["dose_lcl"].is_null());
    EXPECT_FALSE(json["messages"].empty());
}

// A yield below the curve's lowest value (here c, no aberration at all) has dose 0, the note and
// no delta limits, and is no error: the values are 0 and null, never the negative root.
TEST(CalcUncertainty, AYieldBelowTheCurveHasDoseZeroAndExitsZero)
{
    const CalcRun run = runCalcBinary(iaeaArgs({"--aberrations", "0", "--cells", "500", "--json"}));
    EXPECT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["values"]["dose"], 0.0);
    EXPECT_TRUE(json["values"]["delta"]["dose_lcl"].is_null());
    EXPECT_TRUE(json["values"]["delta"]["dose_ucl"].is_null());
    EXPECT_EQ(json["values"]["merkle83"]["dose_lcl"], 0);
    EXPECT_TRUE(json["messages"].empty());
    const auto &notes = json["notes"];
    EXPECT_NE(std::find(notes.begin(), notes.end(), kUncBelowCurveNote), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), kUncDeltaBelowCurveMessage), notes.end());
}

// The typed 2.5 multiplies the covariance, so standard errors derived from it grow by the square
// root, about 1.58. Both Merkle limits are compared because the scaling moves each of them.
TEST(CalcUncertainty, QuasiPoissonScalesByTheTypedDispersion)
{
    const CalcRun run = runCalcBinary(
        iaeaArgs({"--aberrations", "100", "--cells", "500", "--dispersion", "2.5", "--json"}));
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["values"]["covariance_scale"], 2.5);
    // mpmath, covariance times 2.5: Merkle 83 % 1.3975754122363995047 .. 1.8835495798336202999.
    EXPECT_NEAR(json["values"]["merkle83"]["dose_lcl"].get<double>(), 1.3975754122363995047, 2e-10);
    EXPECT_NEAR(json["values"]["merkle83"]["dose_ucl"].get<double>(), 1.8835495798336202999, 2e-10);
}

// --t 0 is an acute exposure: the output is the one without --t and --t0, to the byte.
TEST(CalcUncertainty, NoExposureTimeGivesTheAcuteOutput)
{
    // The cases cover the text output, the JSON output and a second command, so the equality is
    // not tied to one way of printing.
    const struct
    {
        const char *command;
        std::vector<std::string> observation;
    } cases[] = {{"uncertainty", {"--aberrations", "100", "--cells", "361"}},
                 {"uncertainty", {"--counts", "302,28,22,8,1", "--json"}},
                 {"dolphin", {"--counts", "302,28,22,8,1"}}};
    for (const auto &c : cases) {
        std::vector<std::string> acuteArgs = iaeaArgs(c.observation);
        // iaeaArgs puts "uncertainty" first; replacing that element runs the same curve under the
        // case's command.
        acuteArgs[0] = c.command;
        std::vector<std::string> timedArgs = acuteArgs;
        // With --t at 0 the value of --t0 must have no effect, hence a --t0 other than 0.
        timedArgs.insert(timedArgs.end(), {"--t", "0", "--t0", "2"});
        const CalcRun acute = runCalcBinary(acuteArgs);
        const CalcRun timed = runCalcBinary(timedArgs);
        // The reference run must succeed first, or two runs failing with the same message would
        // count as equal.
        ASSERT_EQ(acute.status, 0) << acute;
        EXPECT_EQ(timed.status, 0) << timed;
        EXPECT_EQ(timed.out, acute.out) << c.command;
        EXPECT_EQ(timed.err, acute.err) << c.command;
    }
}

// Exit status 2 sets this refusal of the arguments apart from status 1, which stands for a run
// that gave output but lacks a limit or a row.
TEST(CalcUncertainty, TypedCoefficientsNeedTheirCovariance)
{
    const CalcRun run = runCalcBinary({"uncertainty", "--c", "0.001", "--b", "0.02", "--a", "0.06",
                                       "--aberrations", "10", "--cells", "100"});
    EXPECT_EQ(run.status, 2) << run;
}

// A batch: one row a sample with Merkle's limits at both levels and the delta method, as the
// single run gives them (100 in 361 on the IAEA curve: 1.7117 - 2.1867 and 1.6383 - 2.2835 Gy,
// the 40-digit values of the uncertainty tests rounded); a bad row says why in its own error
// column and the others are still computed.
TEST(CalcUncertaintySamples, OneRowASampleAndABadRowFailsAlone)
{
    // The folder is removed when this object goes, so it must live until the run has read its
    // file.
    TempDir dir;
    const std::string csv = dir.write("samples.csv",
                                      "sample,aberrations,cells\r\n"
                                      "P1,100,361\r\n"
                                      "bad,x,500\r\n"
                                      "P3,100,361\r\n");
    const CalcRun run = runCalcBinary(iaeaArgs({"--samples", csv}));
    EXPECT_EQ(run.status, 1) << run;
    const auto lines = linesOf(run.out);
    // Three samples and the header make four lines: the bad row keeps its place in the output
    // instead of being dropped. linesOf removes only the LF, which is why the expected header
    // still ends in a CR.
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0],
              "sample,aberrations,cells,yield,dose,merkle83_lcl,merkle83_ucl,"
              "merkle95_lcl,merkle95_ucl,delta_lcl,delta_ucl,error,notes,p_above_1,p_above_2\r");
    // The yield is 100 / 361 = 0.27701, printed as 0.2770. Only the start of the row is compared,
    // up to the limits at 95 %.
    EXPECT_EQ(lines[1].rfind("P1,100,361,0.2770,1.9313,1.7117,2.1867,1.6383,2.2835,", 0), 0u)
        << lines[1];
    // substr(2) drops the name "P1", so the third row must equal the first in everything but its
    // name. This shows that the failed row between them leaves nothing behind.
    EXPECT_EQ(lines[3], "P3" + lines[1].substr(2));
    EXPECT_NE(lines[2].find("'x' is not a valid integer value"), std::string::npos) << lines[2];
    EXPECT_NE(run.err.find("1 of 3 samples could not be estimated"), std::string::npos) << run;
}

// --methods: the columns of a method left out are absent, every other cell is the full run's (the
// error column less the messages of the methods left out); a method that is none is a usage
// mistake.
TEST(CalcUncertaintySamples, MethodsLeftOutHaveNoColumns)
{
    TempDir dir;
    const std::string csv = dir.write("samples.csv",
                                      "sample,aberrations,cells\r\n"
                                      "P1,100,361\r\n"
                                      "bad,x,500\r\n"
                                      "P3,0,500\r\n"
                                      "P4,1200,2000\r\n"
                                      "P5,3,1000\r\n");
    using Table = std::vector<std::vector<std::string>>;
    auto tableOf = [](const std::string &out) {
        std::istringstream in(out);
        CsvReader reader(in);
        Table table;
        std::vector<std::string> record;
        while (reader.next(record))
            table.push_back(record);
        return table;
    };
    const CalcRun whole = runCalcBinary(iaeaArgs({"--samples", csv}));
    ASSERT_LT(whole.status, 2) << whole;
    const Table all = tableOf(whole.out);
    ASSERT_EQ(all.size(), 6u);
    const std::map<std::string, std::vector<std::string>> columnsOf {
        {"merkle", {"merkle83_lcl", "merkle83_ucl", "merkle95_lcl", "merkle95_ucl"}},
        {"delta", {"delta_lcl", "delta_ucl"}},
        {"posterior", {"p_above_1", "p_above_2"}}};
    const struct
    {
        const char *methods;
        std::vector<std::string> kept;
    } cases[] = {{"merkle,delta", {"merkle", "delta"}},
                 {"posterior", {"posterior"}},
                 {"delta,merkle,posterior", {"merkle", "delta", "posterior"}},
                 {"merkle", {"merkle"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.methods);
        const CalcRun run = runCalcBinary(iaeaArgs({"--samples", csv, "--methods", c.methods}));
        ASSERT_LT(run.status, 2) << run;
        const Table some = tableOf(run.out);
        ASSERT_EQ(some.size(), all.size());
        std::vector<std::string> header;
        for (const std::string &key : all[0]) {
            bool leftOut = false;
            for (const auto &[method, keys] : columnsOf)
                if (std::find(keys.begin(), keys.end(), key) != keys.end())
                    leftOut = std::find(c.kept.begin(), c.kept.end(), method) == c.kept.end();
            if (!leftOut)
                header.push_back(key);
        }
        EXPECT_EQ(some[0], header);
        for (std::size_t row = 1; row < all.size(); ++row)
            for (std::size_t col = 0; col < header.size(); ++col) {
                const std::size_t wholeCol = static_cast<std::size_t>(
                    std::find(all[0].begin(), all[0].end(), header[col]) - all[0].begin());
                if (header[col] == "error" || header[col] == "notes") {
                    // Only messages and notes of the full run's, none of a method left out (the
                    // note of a yield below the curve names Merkle's limits only with them).
                    if (!some[row][col].empty()) {
                        const std::string said = some[row][col] == kUncBelowCurveWithoutMerkleNote
                            ? std::string(kUncBelowCurveNote)
                            : some[row][col];
                        EXPECT_NE(all[row][wholeCol].find(said), std::string::npos)
                            << some[row][col];
                    }
                    continue;
                }
                EXPECT_EQ(some[row][col], all[row][wholeCol]) << row << " " << header[col];
            }
    }
    // No aberration in 500 cells: the yield lies below the curve, and the whole run's notes say
    // that the delta method gives no limits there (naming Merkle's); the posterior alone says
    // nothing of either.
    const std::size_t notesCol = static_cast<std::size_t>(
        std::find(all[0].begin(), all[0].end(), "notes") - all[0].begin());
    ASSERT_LT(notesCol, all[0].size());
    EXPECT_NE(all[3][notesCol].find(kUncDeltaBelowCurveMessage), std::string::npos)
        << all[3][notesCol];
    const CalcRun posterior = runCalcBinary(iaeaArgs({"--samples", csv, "--methods", "posterior"}));
    EXPECT_EQ(posterior.out.find("Merkle"), std::string::npos) << posterior.out;

    for (const char *bad : {"bayes", "merkle,", "", "merkle,,delta"}) {
        SCOPED_TRACE(bad);
        const CalcRun run = runCalcBinary(iaeaArgs({"--samples", csv, "--methods", bad}));
        EXPECT_EQ(run.status, 2) << run;
        EXPECT_EQ(run.out, "");
    }
    const CalcRun one
        = runCalcBinary(iaeaArgs({"--aberrations", "100", "--cells", "361", "--methods", "delta"}));
    EXPECT_EQ(one.status, 2) << "--methods needs --samples";
}

// The curve's notes go with every row, in their own column: not an error.
TEST(CalcUncertaintySamples, ARowCarriesTheCurvesNotes)
{
    TempDir dir;
    const std::string csv = dir.write("samples.csv", "sample,aberrations,cells\r\nP1,100,361\r\n");
    // The tiny variance counts as 0 and causes the note, as in the MistypedExponent case above.
    const CalcRun run = runCalcBinary(with(iaeaArgs({"--samples", csv}), "--var-c", "5.1E-60"));
    EXPECT_EQ(run.status, 0) << run;
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    // The notes column, then the posterior's columns.
    const std::string after = lines[1].substr(lines[1].find(",,") + 2);
    // The first ",," in the row is the empty error field, so the text after it starts at the
    // notes. The two nested rfind calls locate the second comma from the end, which cuts off
    // p_above_1, p_above_2 and the final CR. The note is in quotes because "Cov(c,b)" holds a
    // comma.
    EXPECT_EQ(after.substr(0, after.rfind(',', after.rfind(',') - 1)),
              "\"The variance of c is 0: its uncertainty is not known from the fit; Cov(c,b) "
              "and Cov(c,a) are taken as 0 with it.\"");
}

// Variances of 1e304 made σ²(D) overflow double and ended the program in an uncaught digamma
// overflow (exit 134); with --samples one such row ended the whole batch. Refused, naming the
// covariance: one observation exits 1 with every limit missing, a batch before its first row.
TEST(CalcUncertainty, ACovarianceBeyondDoubleIsRefusedNamingIt)
{
    const char *const variances[] = {"1e304", "1e200"};
    for (const char *v : variances) {
        SCOPED_TRACE(v);
        std::vector<std::string> args {"uncertainty", "--c",      "0.001",   "--b",     "0.02",
                                       "--a",         "0.06",     "--var-c", v,         "--cov-cb",
                                       "0",           "--cov-ca", "0",       "--var-b", v,
                                       "--cov-ba",    "0",        "--var-a", v};
        std::vector<std::string> one = args;
        one.insert(one.end(), {"--aberrations", "100", "--cells", "500", "--json"});
        const CalcRun run = runCalcBinary(one);
        // 1e200: σ²(100 Gy) near 1e208 is a number, and the methods run (their limits reach the
        // end of the range).
        const bool tooLarge = std::string(v) == "1e304";
        EXPECT_LT(run.status, 2) << run;
        const nlohmann::json j = nlohmann::json::parse(run.out);
        const std::string messages = j["messages"].dump();
        EXPECT_EQ(messages.find("The covariance of the coefficients is too large")
                      != std::string::npos,
                  tooLarge)
            << messages;
        if (tooLarge) {
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(j["values"]["merkle83"]["dose_lcl"].is_null());
            EXPECT_TRUE(j["values"]["delta"]["dose_lcl"].is_null());
        }

        TempDir dir;
        const std::string csv
            = dir.write("samples.csv", "sample,aberrations,cells\r\nP1,100,361\r\nP2,5,500\r\n");
        std::vector<std::string> batch = args;
        batch.insert(batch.end(), {"--samples", csv});
        const CalcRun rows = runCalcBinary(batch);
        EXPECT_LT(rows.status, 2) << rows;
        if (tooLarge) {
            EXPECT_EQ(rows.status, 1);
            EXPECT_EQ(rows.out, "") << "no row before the refusal";
            EXPECT_NE(rows.err.find("The covariance of the coefficients is too large"),
                      std::string::npos)
                << rows;
        } else {
            EXPECT_EQ(linesOf(rows.out).size(), 3u) << rows;
        }
    }
}

} // namespace
} // namespace orbela::test
