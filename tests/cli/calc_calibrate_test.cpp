// orbela-calc calibrate, compare-curves and curve-file, and --curve FILE in place of the typed
// curve: the values of cell_distributions_reference.py (tests/calibration, mpmath at 50 digits),
// nulls where a value does not exist, the refusals and the usage mistakes.
#include "cli/run_calc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>

namespace orbela::test {
namespace {

using Json = nlohmann::json;

// Each test runs orbela-calc through runCalcBinary with files in a TempDir of its own, then reads
// the exit status, standard error and, with --json, the object on standard output. Status 0 is a
// result, 1 a message about the data or a file, and 2 a mistake in the arguments. A curve file
// written by one run, calibrate or curve-file, is the input of later runs in the same test, so the
// writing run is asserted first. Numbers go through expectClose, which also states where null is
// the right answer.
const char *const kIaeaCsv
    = "dose,0,1,2,3,4,5\n0,4992,8\n0.1,4988,14\n0.25,1987,20,1\n0.5,1947,55\n"
      "0.75,1736,92,4\n1,1064,99,5\n1.5,474,76,12\n2,251,63,17,2\n3,104,72,15,2\n"
      "4,35,41,21,4,2\n5,11,19,11,9,6,3\n";
// The header gives the aberrations per cell, and a row gives a dose and the cells counted in each
// class. A row may stop before the header does, as the one for dose 0 here. Ten doses less three
// coefficients leave 7 degrees of freedom.
const char *const kMicronucleiCsv
    = "dose,0,1,2,3,4,5,6\n0,7326,174\n0.1,2440,60\n0.25,2865,85\n0.5,2889,111\n"
      "1,1542,63,4,1\n2,1294,101,10,3,1\n3,1332,132,21,5\n4,1231,180,40,11,3,1\n"
      "5,1047,216,42,8,1\n6,1202,254,57,19,2,1,2\n";

// Holds a JSON value to a reference with a relative tolerance of 1e-10, because the values run
// from about 1e-7 to above 1 and one absolute tolerance could not suit them. An empty expected
// demands null, so a number there fails.
void expectClose(const Json &value, std::optional<double> expected, const char *what)
{
    if (!expected) {
        EXPECT_TRUE(value.is_null()) << what << ": " << value;
        return;
    }
    // ASSERT leaves this helper but not the calling test, which goes on with its next value.
    // Without it, get<double> would throw on a null.
    ASSERT_TRUE(value.is_number()) << what << ": " << value;
    // A zero cannot be a divisor, so it is compared exactly.
    if (*expected == 0)
        EXPECT_EQ(value.get<double>(), 0) << what;
    else
        EXPECT_NEAR(value.get<double>() / *expected, 1, 1e-10) << what;
}

// Needs a run made with --json. Text that is not JSON makes parse throw, which ends the test, so
// most callers assert the status first to show the run's own message.
Json jsonOf(const CalcRun &run)
{
    return Json::parse(run.out);
}

TEST(CalcCalibrate, IaeaPoissonAsJson)
{
    TempDir dir;
    const std::string csv = dir.write("iaea.csv", kIaeaCsv);
    const CalcRun run = runCalcBinary({"calibrate", "--distributions", csv, "--json"});
    ASSERT_EQ(run.status, 0) << run;
    const Json json = jsonOf(run);
    // A reference into json, which must stay alive as long as v is used. On a const Json,
    // operator[] needs a key that exists, so a key that may be absent is asked for with contains.
    const Json &v = json["values"];
    expectClose(v["c"], 0.0012803277178046043, "c");
    expectClose(v["b"], 0.02103866924147661, "b");
    expectClose(v["a"], 0.06303255779692283, "a");
    expectClose(v["sd_c"], 0.00047139845657859700, "sd c"); // sqrt of the reference's var_c
    expectClose(v["var_b"], 2.660089439600403e-5, "var b");
    expectClose(v["cov_ba"], -1.510487662982913e-5, "cov ba");
    expectClose(v["chi_square"], 6.5769768017688466, "chi2");
    // Eleven doses less the three coefficients c, b and a.
    EXPECT_EQ(v["degrees_of_freedom"], 8);
    expectClose(v["p_value"], 0.58288256037709606, "p");
    // Chi-square over the degrees of freedom: 6.57698 / 8 = 0.82212.
    expectClose(v["dispersion"], 0.82212210022110583, "phi");
    // Without --fit the covariance is not scaled: the factor applied is 1 although the dispersion
    // reported is 0.822.
    expectClose(v["dispersion_applied"], 1, "applied");
    EXPECT_FALSE(v.contains("trend_slope"));
    ASSERT_EQ(v["doses"].size(), 11u);
    // The third row, dose 0.25: 1987 + 20 + 1 = 2008 cells and 20 + 2 * 1 = 22 aberrations. The
    // variance 0.011838 over the mean 0.010956 gives the index 1.0805, and u = (1.0805 - 1) *
    // sqrt(2007 / (2 * (1 - 1/22))) = 2.61.
    const Json &d = v["doses"][2];
    expectClose(d["dose"], 0.25, "dose");
    EXPECT_EQ(d["cells"], 2008);
    EXPECT_EQ(d["aberrations"], 22);
    expectClose(d["dispersion_index"], 1.0804910087421298, "DI");
    expectClose(d["u"], 2.6098031538136092, "u");
}

TEST(CalcCalibrate, MicronucleiDispersionAndNulls)
{
    TempDir dir;
    const std::string csv = dir.write("mn.csv", kMicronucleiCsv);
    struct Case
    {
        const char *fit;
        std::optional<double> dispersion, applied;
    };
    // The overdispersed sample tells the fits apart. Both quasi and mean-di apply the dispersion
    // they report, each from its own estimate. With di-trend the dispersion is again chi-square
    // over 7 degrees of freedom, but there is no single factor to apply, hence the null.
    const Case cases[] = {
        {"quasi", 1.3470812607299607, 1.3470812607299607},
        {"mean-di", 1.1643370125009623, 1.1643370125009623},
        {"di-trend", 7.5577552467076796 / 7, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fit);
        const CalcRun run
            = runCalcBinary({"calibrate", "--distributions", csv, "--fit", c.fit, "--json"});
        ASSERT_EQ(run.status, 0) << run;
        // Copied, not bound to a reference: the object returned by jsonOf is gone at the end of
        // this statement.
        const Json v = jsonOf(run)["values"];
        expectClose(v["dispersion"], c.dispersion, "dispersion");
        expectClose(v["dispersion_applied"], c.applied, "applied");
    }
    const Json trend = jsonOf(
        runCalcBinary({"calibrate", "--distributions", csv, "--fit", "di-trend", "--json"}));
    expectClose(trend["values"]["trend_slope_p"], 0.0014521722822414826, "slope p");
    expectClose(trend["values"]["trend_intercept"], 1.0019009934869602, "intercept");
    // The linear form: a and its covariance terms are 0.
    const Json linear = jsonOf(
        runCalcBinary({"calibrate", "--distributions", csv, "--form", "linear", "--json"}));
    // The keys stay in the output with an exact 0, neither left out nor null.
    EXPECT_EQ(linear["values"]["a"], 0.0);
    EXPECT_EQ(linear["values"]["var_a"], 0.0);
    EXPECT_EQ(linear["values"]["cov_ba"], 0.0);
    // A dose with one aberration has a DI and no u; with none, neither.
    const std::string few
        = dir.write("few.csv", "dose,0,1,2\n0,500\n1,499,1\n2,400,90,10\n3,300,150,50\n");
    // Four rows, since a calibration refuses fewer than three. The first has no aberrations, so
    // its mean is 0 and variance over mean does not exist. The second has one in 500 cells: its
    // index is 1, but u divides by 1 - 1/X, which is 0 for X = 1.
    const Json nulls = jsonOf(runCalcBinary({"calibrate", "--distributions", few, "--json"}));
    EXPECT_TRUE(nulls["values"]["doses"][0]["dispersion_index"].is_null());
    EXPECT_TRUE(nulls["values"]["doses"][0]["u"].is_null());
    EXPECT_TRUE(nulls["values"]["doses"][1]["dispersion_index"].is_number());
    EXPECT_TRUE(nulls["values"]["doses"][1]["u"].is_null());
}

TEST(CalcCalibrate, RefusalsAndUsage)
{
    TempDir dir;
    // Each table is paired with a part of the message it must give. The last one has too few rows
    // as well as a cell that is no number, and the cell must be what is reported.
    const std::pair<const char *, const char *> refused[] = {
        {"dose,0,1\n0,100,2\n1,90,-3\n2,80,20\n", "negative"},
        {"dose,0,1\n0,100,2\n1,90,3\n1,80,20\n", "given twice"},
        {"dose,0,1\n0,100,2\n1,90,3\n", "at least 3 dose rows"},
        {"dose,0,1\n0,100,x\n", "not a whole number"},
    };
    for (const auto &[csv, message] : refused) {
        SCOPED_TRACE(csv);
        const std::string path = dir.write("bad.csv", csv);
        const CalcRun run = runCalcBinary({"calibrate", "--distributions", path, "--json"});
        EXPECT_EQ(run.status, 1) << run;
        EXPECT_NE(run.err.find(message), std::string::npos) << run;
        // A refusal still prints an object under --json: it has the one message and no "values"
        // key, and the same message goes to standard error.
        const Json json = jsonOf(run);
        EXPECT_FALSE(json.contains("values"));
        ASSERT_EQ(json["messages"].size(), 1u);
    }
    const CalcRun missing = runCalcBinary({"calibrate", "--distributions", dir.file("none.csv")});
    EXPECT_EQ(missing.status, 1) << missing;
    EXPECT_NE(missing.err.find("none.csv"), std::string::npos) << missing;
    // The file x.csv is not there either, so status 2 rather than 1 shows that the unknown fit is
    // found before the file is opened.
    EXPECT_EQ(runCalcBinary({"calibrate", "--distributions", "x.csv", "--fit", "gamma"}).status, 2);
}

// One calibration writes the curve file, and the same numbers are then typed as options. Both ways
// must give equal results, which shows that the dispersion is neither lost nor applied twice on
// the way through the file.
TEST(CalcCalibrate, CurveFileGivesTheLimitsOfTheTypedCurve)
{
    TempDir dir;
    const std::string csv = dir.write("mn.csv", kMicronucleiCsv);
    const std::string curve = dir.file("mn.orbela-curve");
    ASSERT_EQ(
        runCalcBinary({"calibrate", "--distributions", csv, "--fit", "quasi", "--curve-out", curve})
            .status,
        0);
    std::ifstream in(curve);
    const Json file = Json::parse(in);
    EXPECT_EQ(file["fit"], "quasi");
    expectClose(file["dispersion_applied"], 1.3470812607299607, "applied");
    // The file's covariance is the Poisson one times phi: the reference's var_b times phi.
    expectClose(file["covariance"]["var_b"], 1.4381262681402833e-5 * 1.3470812607299607, "var b");

    // Typed as the window shows a curve file's numbers: 15 significant digits.
    auto typedNumber = [](const Json &v) {
        // Room enough for a sign, 15 digits, a point and an exponent.
        char text[64];
        std::snprintf(text, sizeof text, "%.15g", v.get<double>());
        return std::string(text);
    };
    const Json &v = file["covariance"];
    const CalcRun fromFile = runCalcBinary(
        {"uncertainty", "--curve", curve, "--aberrations", "30", "--cells", "500", "--json"});
    // The typed covariance already contains phi, so the run asks for poisson: scaling for
    // overdispersion here would count it a second time.
    const CalcRun typed = runCalcBinary({"uncertainty",
                                         "--c",
                                         typedNumber(file["c"]),
                                         "--b",
                                         typedNumber(file["b"]),
                                         "--a",
                                         typedNumber(file["a"]),
                                         "--var-c",
                                         typedNumber(v["var_c"]),
                                         "--cov-cb",
                                         typedNumber(v["cov_cb"]),
                                         "--cov-ca",
                                         typedNumber(v["cov_ca"]),
                                         "--var-b",
                                         typedNumber(v["var_b"]),
                                         "--cov-ba",
                                         typedNumber(v["cov_ba"]),
                                         "--var-a",
                                         typedNumber(v["var_a"]),
                                         "--overdispersion",
                                         "poisson",
                                         "--aberrations",
                                         "30",
                                         "--cells",
                                         "500",
                                         "--json"});
    ASSERT_EQ(fromFile.status, 0) << fromFile;
    ASSERT_EQ(typed.status, 0) << typed;
    Json a = jsonOf(fromFile), b = jsonOf(typed);
    // Comes before the first a["values"], because operator[] on a Json that is not const adds a
    // null for a missing key instead of failing.
    ASSERT_TRUE(a.contains("values")) << fromFile;
    // Every limit the same; the file's curve has no dispersion of its own (it was applied).
    for (const char *key :
         {"dose", "yield", "covariance_scale", "delta", "merkle83", "merkle95", "posterior"}) {
        SCOPED_TRACE(key);
        // Whole subtrees are compared for equality with no tolerance, limits and any nested
        // members included.
        EXPECT_EQ(a["values"][key], b["values"][key]);
    }
    EXPECT_EQ(a["delta_lcl"], b["delta_lcl"]);
    EXPECT_EQ(a["merkle95_ucl"], b["merkle95_ucl"]);
    // The file's curve is said to be one, and of another assay than the translocations window's.
    ASSERT_FALSE(a["notes"].empty());
    const CalcRun fish
        = runCalcBinary({"translocations", "--curve", curve, "--genome-factor", "0.585",
                         "--aberrations", "100", "--cells", "361", "--json"});
    // A curve of another assay is allowed: the run succeeds and the mismatch is told in a note.
    ASSERT_EQ(fish.status, 0) << fish;
    bool said = false;
    // Kept in a variable because a loop straight over jsonOf(fish)["notes"] would walk an object
    // already destroyed.
    const Json fishJson = jsonOf(fish);
    for (const Json &note : fishJson["notes"])
        said = said || note.get<std::string>().find("not of translocations") != std::string::npos;
    EXPECT_TRUE(said) << fish;
    // --curve excludes the typed curve, its covariance and the overdispersion choice.
    for (const char *other : {"--c", "--var-b", "--dispersion", "--overdispersion"}) {
        SCOPED_TRACE(other);
        // The option under test is at index 3 and its value at index 4, which the overdispersion
        // case below replaces.
        std::vector<std::string> args {"uncertainty",   "--curve", curve,     other, "1",
                                       "--aberrations", "3",       "--cells", "50"};
        // Completes the typed curve, so that the clash with --curve is the mistake and not a
        // missing coefficient.
        if (std::string(other) == "--c")
            args.insert(args.end(), {"--b", "1", "--a", "1"});
        // This option takes a word, so the "1" would be a mistake of its own and hide the clash.
        if (std::string(other) == "--overdispersion")
            args[4] = "poisson";
        EXPECT_EQ(runCalcBinary(args).status, 2);
    }
    // A curve file that cannot be read is the run's message.
    const std::string bad
        = dir.write("bad.orbela-curve", "{\"format\": \"orbela-curve\", \"version\": 9}");
    // The command line is right and the format name is known, so the version alone causes the
    // refusal, with status 1 and not 2.
    const CalcRun refused
        = runCalcBinary({"dose", "--curve", bad, "--aberrations", "3", "--cells", "50"});
    EXPECT_EQ(refused.status, 1) << refused;
    EXPECT_NE(refused.err.find("newer version"), std::string::npos) << refused;
}

TEST(CalcCompareCurves, TypedCurvesAndTheirTest)
{
    TempDir dir;
    const std::string one = dir.file("one.orbela-curve"), two = dir.file("two.orbela-curve");
    // The first curve is given by standard errors, which the file keeps as variances: 0.02 squared
    // is 4e-4.
    ASSERT_EQ(runCalcBinary({"curve-file", "--c", "0", "--b", "0.1", "--a", "0", "--se-c", "0",
                             "--se-b", "0.02", "--se-a", "0", "--form", "linear", "--source",
                             "Published", "--out", one})
                  .status,
              0);
    // The second curve is given by its full covariance. Its --dispersion-applied is a record and
    // does not scale: with var_b left at 5e-4 the two variances add up to 9e-4, the square of the
    // 0.03 used below, where a factor 1.2 would give 1e-3.
    ASSERT_EQ(
        runCalcBinary(
            {"curve-file", "--c",     "0",      "--b",      "0.16",        "--a",
             "0",          "--var-c", "0",      "--cov-cb", "0",           "--cov-ca",
             "0",          "--var-b", "5e-4",   "--cov-ba", "0",           "--var-a",
             "0",          "--form",  "linear", "--assay",  "micronuclei", "--dispersion-applied",
             "1.2",        "--out",   two})
            .status,
        0);
    std::ifstream in(one);
    const Json file = Json::parse(in);
    EXPECT_EQ(file["covariance_kind"], "standard-errors");
    EXPECT_EQ(file["source"], "Published");
    expectClose(file["covariance"]["var_b"], 4e-4, "se squared");

    const CalcRun run = runCalcBinary(
        {"compare-curves", "--curve", one, "--with", two, "--yields", "0.05;0.5", "--json"});
    ASSERT_EQ(run.status, 0) << run;
    const Json v = jsonOf(run)["values"];
    // Only b has a variance: T = z_b^2, z_b = -0.06 / 0.03, p = erfc(2 / sqrt 2).
    EXPECT_EQ(v["df"], 1);
    expectClose(v["z_b"], -2, "z b");
    expectClose(v["wald_chi2"], 4, "T");
    expectClose(v["p_value"], 0.045500263896358417, "p");
    // Neither c nor a has a variance in either curve, so their z would be 0 / 0. They are null and
    // are not counted in df.
    EXPECT_TRUE(v["z_c"].is_null());
    EXPECT_TRUE(v["z_a"].is_null());
    // The first yield on the first curve: 0.05 / 0.1 = 0.5 Gy. The next line takes the second
    // yield on the second curve: 0.5 / 0.16 = 3.125 Gy.
    expectClose(v["doses"][0]["dose"], 0.5, "dose");
    expectClose(v["doses"][1]["dose_with"], 0.5 / 0.16, "dose with");
    EXPECT_FALSE(jsonOf(run)["notes"].empty()); // approximate, and of two assays

    // Usage: half a covariance, or neither covariance nor standard errors.
    EXPECT_EQ(runCalcBinary(
                  {"curve-file", "--c", "0", "--b", "1", "--a", "0", "--var-c", "1", "--out", one})
                  .status,
              2);
    EXPECT_EQ(
        runCalcBinary({"curve-file", "--c", "0", "--b", "1", "--a", "0", "--out", one}).status, 2);
    // A covariance that is not one is not written.
    const CalcRun notOne = runCalcBinary({"curve-file", "--c",     "0",
                                          "--b",        "1",       "--a",
                                          "1",          "--var-c", "1",
                                          "--cov-cb",   "2",       "--cov-ca",
                                          "0",          "--var-b", "1",
                                          "--cov-ba",   "0",       "--var-a",
                                          "1",          "--out",   dir.file("no.orbela-curve")});
    EXPECT_EQ(notOne.status, 1) << notOne;
    EXPECT_NE(notOne.err.find("correlation"), std::string::npos) << notOne;
    // The first curve exists and can be read, so the failure comes from the one named by --with.
    const CalcRun missing
        = runCalcBinary({"compare-curves", "--curve", one, "--with", dir.file("none")});
    EXPECT_EQ(missing.status, 1) << missing;
}

} // namespace
} // namespace orbela::test
