// orbela-calc micronuclei: the issue's check values and every number of the evaluation in JSON
// (micronuclei_reference.py, tests/assessment), the same curve from a curve file, nulls where a
// limit does not exist, the refusals and the usage mistakes.
#include "assessment/curve_unit.h"
#include "assessment/micronuclei.h"
#include "calibration/curve_file.h"
#include "cli/run_calc.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orbela::test {
namespace {

// The Poisson fit of Mayakannan et al. (2018) with its Pearson phi, from the reference script.
const char *const kC = "0.022304969056299369", *const kB = "0.027791355655264342",
                  *const kA = "0.0033327786915544172";
// The order is var c, cov cb, cov ca, var b, cov ba, var a, which the pointer table in the curve
// file test follows. The elements are not yet scaled by phi. typedArgs repeats the same numbers as
// text, so a change here has to be made there as well.
const double kCovariance[6]
    = {1.9996439776661633e-6, -2.6296605050906468e-6, 4.4764132574199425e-7,
       1.4381262681402833e-5, -2.8684801909008422e-6, 6.5304841571645704e-7};
// Also written out as text behind --dispersion in typedArgs; the two have to stay equal, since the
// typed run is checked against this constant.
const double kPhi = 1.3470812607299607;

// Gives the curve with its unscaled covariance and phi as a separate option, then appends the
// options of the test. Called with an empty list, it is a complete curve without counts.
std::vector<std::string> typedArgs(std::vector<std::string> more)
{
    std::vector<std::string> args {"micronuclei",
                                   "--c",
                                   kC,
                                   "--b",
                                   kB,
                                   "--a",
                                   kA,
                                   "--var-c",
                                   "1.9996439776661633e-6",
                                   "--cov-cb",
                                   "-2.6296605050906468e-6",
                                   "--cov-ca",
                                   "4.4764132574199425e-7",
                                   "--var-b",
                                   "1.4381262681402833e-5",
                                   "--cov-ba",
                                   "-2.8684801909008422e-6",
                                   "--var-a",
                                   "6.5304841571645704e-7",
                                   "--dispersion",
                                   "1.3470812607299607"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// An expected nullopt means the JSON must hold null, and an expected 0 must be met exactly because
// no ratio can be formed. Other values are compared by ratio. The assertion returns from this
// helper only.
void expectClose(const nlohmann::json &value, std::optional<double> expected, const char *what)
{
    if (!expected) {
        EXPECT_TRUE(value.is_null()) << what << ": " << value;
        return;
    }
    ASSERT_TRUE(value.is_number()) << what << ": " << value;
    if (*expected == 0)
        EXPECT_EQ(value.get<double>(), 0) << what;
    else
        EXPECT_NEAR(value.get<double>() / *expected, 1, 1e-10) << what;
}

// The issue's sample on the quasi-Poisson curve: every value of the reference script.
void expectIssueSample(const nlohmann::json &v, double scale)
{
    // From the counts 820,130,35,10,4,1: the cells add up to 1000, and 130 + 2·35 + 3·10 + 4·4 +
    // 5·1 = 251 micronuclei.
    EXPECT_EQ(v["cells"], 1000);
    EXPECT_EQ(v["aberrations"], 251);
    expectClose(v["yield"], 0.251, "yield");
    // The sum of squares is 130 + 140 + 90 + 64 + 25 = 449, so the variance is (449 - 251²/1000) /
    // 999 = 0.38639. Divided by the yield 0.251, it gives the dispersion index 1.5394.
    expectClose(v["variance"], 0.38638538538538538539, "variance");
    expectClose(v["dispersion_index"], 1.5393840055194636868, "DI");
    expectClose(v["u"], 12.079046878500593321, "u");
    // The one value that depends on how the curve came in: phi for the typed curve, 1 for a file
    // whose covariance already contains it. The other checks are the same for both, which is what
    // shows that the two routes agree.
    expectClose(v["covariance_scale"], scale, "scale");
    // The standard error takes the observed variance and not the Poisson one: sqrt(0.38639 / 1000)
    // = 0.01966.
    expectClose(v["sigma_yield"], 0.019656688057386101415, "sigma_y");
    // Put back into the curve, the dose returns the yield: 0.022305 + 0.027791·5.1044 +
    // 0.0033328·5.1044² = 0.2510.
    expectClose(v["dose"], 5.1044262353210462016, "dose");
    expectClose(v["delta"]["sigma_dose"], 0.34639325160645381576, "sigma_D");
    // The delta limits lie symmetrically about the dose, at 1.96 standard errors: 5.1044 -
    // 1.96·0.3464 = 4.4255.
    expectClose(v["delta"]["dose_lcl"], 4.4255079376846754381, "delta lower");
    expectClose(v["delta"]["dose_ucl"], 5.7833445329574169651, "delta upper");
    const struct
    {
        const char *key;
        double yl, yu, lo, hi;
    } merkle[] = {{"merkle83", 0.22450350079121935836, 0.28002448483518727803,
                   4.4159599958514871183, 6.0070055151138591507},
                  {"merkle95", 0.2139516923455553314, 0.29262049482511232638, 4.1849330664955564048,
                   6.4032875867256650589}};
    for (const auto &m : merkle) {
        SCOPED_TRACE(m.key);
        const auto &j = v[m.key];
        expectClose(j["dispersion_used"], 1.5393840055194636868, "f");
        expectClose(j["yield_lcl"], m.yl, "yield lower");
        expectClose(j["yield_ucl"], m.yu, "yield upper");
        expectClose(j["dose_lcl"], m.lo, "lower");
        expectClose(j["dose_ucl"], m.hi, "upper");
        // The size is asserted before the first piece is read. With a single piece, its ends must
        // be the same numbers as the overall dose limits.
        ASSERT_EQ(j["pieces"].size(), 1u);
        expectClose(j["pieces"][0][0], m.lo, "piece from");
        expectClose(j["pieces"][0][1], m.hi, "piece to");
    }
}

// Checks the rounded texts at the top level first, then the full numbers under "values". Comparing
// the whole notes array also fixes that the overdispersion note is the sole one.
TEST(CalcMicronuclei, IssueSampleAsJson)
{
    const CalcRun run = runCalcBinary(typedArgs({"--counts", "820,130,35,10,4,1", "--json"}));
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["dose"], "5.1044");
    EXPECT_EQ(json["dispersion_index"], "1.5394");
    EXPECT_EQ(json["merkle83_lcl"], "4.4160");
    EXPECT_EQ(json["merkle83_ucl"], "6.0070");
    EXPECT_EQ(json["delta_lcl"], "4.4255");
    EXPECT_EQ(json["delta_ucl"], "5.7833");
    EXPECT_TRUE(json["messages"].empty());
    EXPECT_EQ(json["notes"], nlohmann::json::array({kMnOverdispersedNote}));
    expectIssueSample(json["values"], kPhi);
}

// Writes the same curve to a file and expects the same doses and limits as from the typed options.
// The coefficients are read from the same strings, so no digits are lost between the two routes.
TEST(CalcMicronuclei, CurveFileGivesTheTypedCurvesLimits)
{
    ScratchFolder folder("orbela-micronuclei");
    CurveFile file;
    file.c = std::stod(kC);
    file.b = std::stod(kB);
    file.a = std::stod(kA);
    // Stored as it is to be used: the quasi-Poisson fit has scaled it by phi already.
    double *elements[] = {&file.covariance.varC, &file.covariance.covCB, &file.covariance.covCA,
                          &file.covariance.varB, &file.covariance.covBA, &file.covariance.varA};
    // The pointer table and kCovariance share one order; swapping two entries in either would
    // write a different curve.
    for (int i = 0; i < 6; ++i)
        *elements[i] = kCovariance[i] * kPhi;
    file.fit = "quasi";
    file.dispersionApplied = kPhi;
    file.source = "Mayakannan et al. (2018)";
    file.assay = CurveAssay::Micronuclei;
    const std::string path = folder.file("mayakannan.orbela-curve");
    writeCurveFile(path, file);
    const CalcRun run = runCalcBinary(
        {"micronuclei", "--curve", path, "--counts", "820,130,35,10,4,1", "--json"});
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    // Scale 1 shows that phi is not applied a second time, which would widen the delta and Merkle
    // limits checked in the helper.
    expectIssueSample(json["values"], 1);
    EXPECT_EQ(json["notes"][0], kCurveFromFileNote);

    // A curve of another assay is used, and said.
    file.assay = CurveAssay::Dicentrics;
    // Overwrites the same file with nothing changed but the assay. The run goes without --json, so
    // the remark is looked for in the printed text.
    writeCurveFile(path, file);
    const CalcRun other = runCalcBinary({"micronuclei", "--curve", path, "--counts", "820,130"});
    EXPECT_EQ(other.status, 0) << other;
    EXPECT_NE(other.out.find("holds a curve of dicentrics"), std::string::npos) << other;
}

// Ten micronuclei in 1000 cells are a yield of 0.01, below the curve's value of 0.0223 at dose 0.
// The dose is therefore set to 0 and no standard error exists for it. The wider 95 % interval
// still reaches the curve's band, up to a dose of 0.0200, while the 83 % one misses it.
TEST(CalcMicronuclei, BelowTheCurveHasNullsWhereNoLimitExists)
{
    const CalcRun run = runCalcBinary(typedArgs({"--counts", "990,10", "--json"}));
    // No dose at 83 % is compatible with the band: a message, status 1.
    EXPECT_EQ(run.status, 1) << run;
    const auto v = nlohmann::json::parse(run.out)["values"];
    expectClose(v["dose"], 0, "dose");
    expectClose(v["delta"]["sigma_dose"], std::nullopt, "sigma_D");
    expectClose(v["delta"]["dose_lcl"], std::nullopt, "delta lower");
    expectClose(v["merkle83"]["dose_lcl"], std::nullopt, "83 lower");
    expectClose(v["merkle83"]["dose_ucl"], std::nullopt, "83 upper");
    // No compatible dose is told in two ways that must agree: null limits and an empty list of
    // pieces.
    EXPECT_TRUE(v["merkle83"]["pieces"].empty());
    expectClose(v["merkle95"]["dose_lcl"], 0, "95 lower");
    expectClose(v["merkle95"]["dose_ucl"], 0.020034082642087346629, "95 upper");
    expectClose(v["merkle95"]["yield_ucl"], 0.01839035604201777872, "95 yield upper");
}

// Messages name the class in words, such as "Cells with 1 micronucleus" for the second count, so
// the check also proves that the right position is reported.
TEST(CalcMicronuclei, BadInputsAreRefusedWithMessages)
{
    // A string of 100 commas followed by a 1 makes 101 classes, well over the 50 allowed. The row
    // that gives both --curve and typed coefficients expects 2 although the test writes no such
    // file, so the conflict has to be reported ahead of the file. A missing file on its own gives
    // 1.
    const struct
    {
        std::vector<std::string> args;
        int status;
        const char *said; // in standard error
    } cases[] = {
        {typedArgs({"--counts", "100,-3,2"}), 1, "\"Cells with 1 micronucleus\" must be a whole"},
        {typedArgs({"--counts", "100,x"}), 1, "Cells with 1 micronucleus"},
        {typedArgs({"--counts", "0,0"}), 1, "the distribution holds no cell"},
        {typedArgs({"--counts", std::string(50 * 2, ',') + "1"}), 1, "at most 50 classes"},
        {{"micronuclei", "--c", kC, "--b", kB, "--a", kA, "--counts", "10,1"}, 2, "--var-c"},
        {{"micronuclei", "--curve", "x.orbela-curve", "--c", kC, "--b", kB, "--a", kA, "--counts",
          "10,1"},
         2,
         "excludes"},
        {{"micronuclei", "--curve", "/nonexistent/x.orbela-curve", "--counts", "10,1"},
         1,
         "cannot be used"},
        {typedArgs({}), 2, "--counts"},
    };
    for (const auto &c : cases) {
        const CalcRun run = runCalcBinary(c.args);
        EXPECT_EQ(run.status, c.status) << run;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run;
    }
}

} // namespace
} // namespace orbela::test
