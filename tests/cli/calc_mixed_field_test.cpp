// orbela-calc mixed-field: the check values in JSON at full precision (mixed_field_reference.py),
// the texts, a pure neutron field, a yield below the background, curves from curve files, and the
// refusals and usage mistakes.
#include "calibration/curve_file.h"
#include "cli/run_calc.h"
#include "common/number_format.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orbela::test {
namespace {

// Runs the orbela-calc binary on gamma and neutron yield curves plus a dose ratio or fraction and
// dicentric counts, then checks exit status, JSON and standard error. The typed-curve tests build
// their command line with a helper that supplies both complete curves, so a case adds only the
// options it is about. Computed doses, sigmas and limits go through a relative comparison, while
// counts, zeros, nulls and texts are compared exactly. The curve-file test writes the same
// coefficients to temporary files, expects the same doses, and then retypes the curves as options
// to demand identical results.
std::vector<std::string> fieldArgs(std::vector<std::string> more)
{
    // The gamma curve has c, b and a with all six variances and covariances. The neutron curve is
    // linear: it has no a, so only its three c and b terms are given. The usage case that adds
    // --neutron-a relies on this gap.
    std::vector<std::string> args {"mixed-field",
                                   "--gamma-c",
                                   "0.0012803190139270208",
                                   "--gamma-b",
                                   "0.0210387243280199671",
                                   "--gamma-a",
                                   "0.0630325340436019427",
                                   "--gamma-var-c",
                                   "2.2222314035235019e-07",
                                   "--gamma-cov-cb",
                                   "-9.9490438104176222e-07",
                                   "--gamma-cov-ca",
                                   "4.3799444985566782e-07",
                                   "--gamma-var-b",
                                   "2.6601012699432399e-05",
                                   "--gamma-cov-ba",
                                   "-1.5104938204460778e-05",
                                   "--gamma-var-a",
                                   "1.6059139496172703e-05",
                                   "--neutron-c",
                                   "0.0016659304824535677",
                                   "--neutron-b",
                                   "0.7718789789460808182",
                                   "--neutron-var-c",
                                   "1.6812007067047498e-07",
                                   "--neutron-cov-cb",
                                   "-2.0264975301062945e-07",
                                   "--neutron-var-b",
                                   "8.0944945918425149e-03"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Divides by the expected value, so the 1e-10 tolerance is relative and means the same for a sigma
// of 0.09 as for a dose of 1.7. The expected value must not be 0, which is why zero doses are
// checked with EXPECT_EQ. A failed ASSERT leaves only this helper, before get<double> could throw
// on a null, and the calling test goes on.
void expectRelative(double expected, const nlohmann::json &actual, const char *what)
{
    ASSERT_TRUE(actual.is_number()) << what << ": " << actual;
    EXPECT_NEAR(actual.get<double>() / expected, 1, 1e-10) << what;
}

TEST(CalcMixedField, TheCheckValues)
{
    // The doses keep the ratio given: 0.501259 / 0.892241 = 0.561798. They also reproduce the
    // yield 160 / 350 = 0.457143: the gamma background 0.001280, plus 0.018772 and 0.050180 from
    // the gamma b and a terms, plus 0.386911 from the neutrons.
    const CalcRun run = runCalcBinary(fieldArgs(
        {"--neutron-gamma-ratio", "0.56179775280898876", "--counts", "250,60,25,10,5", "--json"}));
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    const auto &v = json["values"];
    EXPECT_EQ(v["cells"], 350);
    // Each count is weighted by its class, starting at 0: 60 * 1 + 25 * 2 + 10 * 3 + 5 * 4 = 160.
    EXPECT_EQ(v["aberrations"], 160);
    // The sum of squares is 60 + 100 + 90 + 80 = 330, so the variance is (330 - 160 * 0.457143) /
    // 349 = 0.735980, and divided by the mean 0.457143 it gives 1.609957.
    expectRelative(1.6099570200573065903, v["dispersion_index"], "DI");
    expectRelative(0.89224069492322315101, v["gamma"]["dose"], "gamma dose");
    expectRelative(0.11352523705213062297, v["gamma"]["sigma"], "gamma sigma");
    expectRelative(0.50125881737259727224, v["neutron"]["dose"], "neutron dose");
    expectRelative(1.3934995122958204232, v["total"]["dose"], "total dose");
    expectRelative(1.0459911161358407919, v["total"]["lcl"], "total lcl");
    expectRelative(1.7410079084558000546, v["total"]["ucl"], "total ucl");
    EXPECT_EQ(v["neutron_quadratic_clamped"], false);
    // Outside "values" the same results are texts with four decimals: 1.045991 becomes "1.0460",
    // trailing zero included.
    EXPECT_EQ(json["total"]["lcl"], "1.0460");
    EXPECT_EQ(json["gamma"]["dose"], "0.8922");
}

TEST(CalcMixedField, PureNeutronsAndABackgroundYield)
{
    const CalcRun neutrons = runCalcBinary(
        fieldArgs({"--neutron-fraction", "1", "--counts", "250,60,25,10,5", "--json"}));
    ASSERT_EQ(neutrons.status, 0) << neutrons;
    // Copied, not bound by reference as in the test above: the parsed document is a temporary that
    // ends with this statement.
    const auto v = nlohmann::json::parse(neutrons.out)["values"];
    // With a neutron fraction of 1 the gamma dose is 0, so neutron over gamma has no finite value
    // and JSON carries null.
    EXPECT_TRUE(v["ratio"].is_null());
    EXPECT_EQ(v["gamma"]["dose"], 0.0);
    // (0.457143 - 0.001280) / 0.771879 = 0.590588: the background taken off is the gamma curve's c
    // here too.
    expectRelative(0.59058809808677812055, v["neutron"]["dose"], "neutron dose");
    expectRelative(0.09093118213145460953, v["total"]["sigma"], "total sigma");

    // Below the background: doses 0 without limits, and no error.
    const CalcRun low
        = runCalcBinary(fieldArgs({"--neutron-gamma-ratio", "0.5", "--counts", "999,1", "--json"}));
    // One dicentric in 1000 cells is a yield of 0.001, under the gamma c of 0.00128.
    ASSERT_EQ(low.status, 0) << low;
    const auto json = nlohmann::json::parse(low.out);
    EXPECT_EQ(json["values"]["total"]["dose"], 0.0);
    // A missing limit is null among the values and an empty string among the texts.
    EXPECT_TRUE(json["values"]["total"]["lcl"].is_null());
    EXPECT_EQ(json["total"]["lcl"], "");
}

TEST(CalcMixedField, RefusalsAndUsageMistakes)
{
    struct Case
    {
        std::vector<std::string> args;
        int status;
        const char *says;
    };
    // Status 1 goes with a value that is refused, status 2 with options that are missing or do not
    // fit together. The curves are complete in each case, so the failure comes from the options
    // listed. In "5,x" the bad entry is the second, hence class 1 in the message.
    const Case cases[] = {
        {{"--neutron-gamma-ratio", "0.5", "--photon-fraction", "1", "--counts", "5,5"},
         1,
         "must be at least 0 and below 1"},
        {{"--neutron-gamma-ratio", "-0.5", "--counts", "5,5"}, 1, "must not be below 0"},
        {{"--neutron-fraction", "1.5", "--counts", "5,5"}, 1, "between 0 and 1"},
        {{"--neutron-gamma-ratio", "0.5", "--counts", "5,x"},
         1,
         "\"Cells with 1 dicentrics\": 'x' is not a valid integer value."},
        {{"--counts", "5,5"}, 2, "--neutron-gamma-ratio or --neutron-fraction"},
        {{"--neutron-fraction", "0.5", "--neutron-gamma-ratio", "1", "--counts", "5,5"},
         2,
         "excludes"},
        {{"--neutron-gamma-ratio", "0.5", "--neutron-a", "0.1", "--counts", "5,5"},
         2,
         "--neutron-cov-ca"},
    };
    for (const Case &c : cases) {
        const CalcRun run = runCalcBinary(fieldArgs(c.args));
        EXPECT_EQ(run.status, c.status) << run;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run;
    }
}

// The check case's curves as curve files: the same doses, each file's curve noted.
TEST(CalcMixedField, CurvesFromCurveFiles)
{
    TempDir dir;
    CurveFile gamma;
    gamma.c = 0.0012803190139270208;
    gamma.b = 0.0210387243280199671;
    gamma.a = 0.0630325340436019427;
    // Filled by position: varC, covCB, covCA, varB, covBA, varA. Swapping two entries would still
    // compile but change the sigmas and limits.
    gamma.covariance = {2.2222314035235019e-07, -9.9490438104176222e-07, 4.3799444985566782e-07,
                        2.6601012699432399e-05, -1.5104938204460778e-05, 1.6059139496172703e-05};
    gamma.fit = "poisson";
    CurveFile neutron;
    neutron.form = CurveForm::Linear;
    neutron.c = 0.0016659304824535677;
    neutron.b = 0.7718789789460808182;
    // The 0 in third place stands for covCA and keeps varB in fourth; the last two are the other
    // terms with a.
    neutron.covariance
        = {1.6812007067047498e-07, -2.0264975301062945e-07, 0, 8.0944945918425149e-03, 0, 0};
    neutron.fit = "quasi";
    neutron.dispersionApplied = 5.8675;
    const std::string gammaPath = dir.file("gamma.orbela-curve");
    const std::string neutronPath = dir.file("neutron.orbela-curve");
    writeCurveFile(gammaPath, gamma);
    writeCurveFile(neutronPath, neutron);
    // Shared by the file run and the typed run below, so that they differ only in where the curves
    // come from.
    const std::vector<std::string> field
        = {"--neutron-gamma-ratio", "0.56179775280898876", "--counts", "250,60,25,10,5", "--json"};
    std::vector<std::string> args
        = {"mixed-field", "--gamma-curve", gammaPath, "--neutron-curve", neutronPath};
    args.insert(args.end(), field.begin(), field.end());
    const CalcRun run = runCalcBinary(args);
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    const auto &v = json["values"];
    expectRelative(0.89224069492322315101, v["gamma"]["dose"], "gamma dose");
    expectRelative(0.11352523705213062297, v["gamma"]["sigma"], "gamma sigma");
    expectRelative(1.3934995122958204232, v["total"]["dose"], "total dose");
    expectRelative(1.0459911161358407919, v["total"]["lcl"], "total lcl");
    expectRelative(1.7410079084558000546, v["total"]["ucl"], "total ucl");
    // Stops the test before the two indexed reads below if a note is missing.
    ASSERT_GE(json["notes"].size(), 2u);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(json["notes"][0].get<std::string>().rfind("Gamma curve: The curve is read from a "
                                                        "curve file",
                                                        0),
              0u);
    EXPECT_EQ(json["notes"][1].get<std::string>().rfind("Neutron curve: The curve is read from a "
                                                        "curve file",
                                                        0),
              0u);
    // The file's numbers as the window shows them: what typing those texts gives, digit for digit.
    std::vector<std::string> typedArgs = {"mixed-field"};
    for (const auto &[prefix, curve] : {std::pair {"--gamma-", &gamma}, {"--neutron-", &neutron}}) {
        const CurveFileCovariance &v = curve->covariance;
        // The names complete the option prefix, as in "--gamma-" + "var-c". Both curves pass all
        // nine, so the neutron curve's covariance zeros are typed out as well.
        const std::pair<const char *, double> values[]
            = {{"c", curve->c},   {"b", curve->b},     {"a", curve->a},
               {"var-c", v.varC}, {"cov-cb", v.covCB}, {"cov-ca", v.covCA},
               {"var-b", v.varB}, {"cov-ba", v.covBA}, {"var-a", v.varA}};
        for (const auto &[name, value] : values) {
            typedArgs.push_back(std::string(prefix) + name);
            typedArgs.push_back(formatGeneral(value));
        }
    }
    typedArgs.insert(typedArgs.end(), field.begin(), field.end());
    const CalcRun typed = runCalcBinary(typedArgs);
    ASSERT_EQ(typed.status, 0) << typed;
    const auto typedJson = nlohmann::json::parse(typed.out);
    // Exact equality, without the 1e-10 tolerance: a file coefficient used with other digits than
    // formatGeneral writes could show here. The notes are not compared, since the file run has its
    // curve-file notes.
    EXPECT_EQ(json["values"], typedJson["values"]);
    EXPECT_EQ(json["total"], typedJson["total"]);
    EXPECT_EQ(json["gamma"], typedJson["gamma"]);

    // A curve given with standard errors only, and a curve of another assay, are said so.
    CurveFile published = neutron;
    published.covarianceKind = CurveCovarianceKind::StandardErrorsOnly;
    // Standard errors come without covariances, so the c and b covariance is cleared while both
    // variances stay.
    published.covariance.covCB = 0;
    published.assay = CurveAssay::Translocations;
    const std::string publishedPath = dir.file("published.orbela-curve");
    writeCurveFile(publishedPath, published);
    // Index 4 is the value after --neutron-curve; the shared options were appended behind it, so
    // it has not moved.
    args[4] = publishedPath;
    const CalcRun notes = runCalcBinary(args);
    ASSERT_EQ(notes.status, 0) << notes;
    const std::string note = nlohmann::json::parse(notes.out)["notes"][1].get<std::string>();
    EXPECT_NE(note.find("standard errors only"), std::string::npos) << note;
    EXPECT_NE(note.find("translocations"), std::string::npos) << note;

    struct Case
    {
        std::vector<std::string> args;
        int status;
        const char *says;
    };
    // In order: a curve file together with a typed coefficient of the same curve, a path that was
    // never written, and a neutron curve given neither way. Only the unreadable file exits 1; the
    // other two are usage mistakes.
    const Case refusals[] = {
        {{"mixed-field", "--gamma-curve", gammaPath, "--gamma-c", "0.001", "--neutron-curve",
          neutronPath, "--neutron-gamma-ratio", "0.5", "--counts", "5,5"},
         2,
         "excludes"},
        {{"mixed-field", "--gamma-curve", dir.file("none.orbela-curve"), "--neutron-curve",
          neutronPath, "--neutron-gamma-ratio", "0.5", "--counts", "5,5"},
         1,
         "cannot be used"},
        {{"mixed-field", "--gamma-curve", gammaPath, "--neutron-gamma-ratio", "0.5", "--counts",
          "5,5"},
         2,
         "--neutron-c"},
    };
    for (const Case &c : refusals) {
        const CalcRun refused = runCalcBinary(c.args);
        EXPECT_EQ(refused.status, c.status) << refused;
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused;
    }
}

} // namespace
} // namespace orbela::test
