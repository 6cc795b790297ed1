// orbela-calc translocations: the window's texts and every number of the evaluation, nulls where
// a limit does not exist, the refusals and the usage mistakes.
#include "assessment/translocations.h"
#include "cli/run_calc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace orbela::test {
namespace {

// A published full-genome curve with its covariance.
std::vector<std::string> publishedArgs(std::vector<std::string> more)
{
    // The subcommand must come first, and the nine coefficient and covariance options are
    // complete, so a test adds only its genome factor or painting, its background and its count.
    std::vector<std::string> args {"translocations", "--c",      "0.006560406",  "--b",
                                   "0.027197296",    "--a",      "0.057982322",  "--var-c",
                                   "4.214126e-6",    "--cov-cb", "-1.085032e-5", "--cov-ca",
                                   "3.085987e-6",    "--var-b",  "9.844959e-5",  "--cov-ba",
                                   "-3.545193e-5",   "--var-a",  "2.144548e-5"};
    // The caller's options go behind the curve's, so a case can add options but does not replace a
    // coefficient here.
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Compares one JSON number with its reference: std::nullopt demands null, 0 demands exactly 0, and
// any other value is held to a relative error of 1e-10. Because the tolerance is relative, a sigma
// of 0.0047 is checked as strictly as a dose of 2.6.
void expectClose(const nlohmann::json &value, std::optional<double> expected, const char *what)
{
    if (!expected) {
        EXPECT_TRUE(value.is_null()) << what << ": " << value;
        return;
    }
    // ASSERT leaves only this helper, before get<double>() could throw on a null or a text; the
    // calling test goes on with its next value.
    ASSERT_TRUE(value.is_number()) << what << ": " << value;
    // Zero gets its own branch because the ratio below would divide by it. It also means that a
    // tiny rounding residue in place of 0 fails.
    if (*expected == 0)
        EXPECT_EQ(value.get<double>(), 0) << what;
    else
        EXPECT_NEAR(value.get<double>() / *expected, 1, 1e-10) << what;
}

// The values of translocations_reference.py (tests/assessment), mpmath at 40 digits.
TEST(CalcTranslocations, PublishedCaseAsJson)
{
    const CalcRun run = runCalcBinary(publishedArgs(
        {"--genome-factor", "0.585", "--aberrations", "100", "--cells", "361", "--json"}));
    // Stops the test here on a failed run, since parse throws on output that is not JSON.
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    // A published full-genome yield 0.4735 and dose 2.613 Gy.
    EXPECT_EQ(json["full_genome_yield"], "0.4735");
    // The texts at the top level are rounded to four decimals, while "values" below holds the same
    // results as unrounded numbers. Both are checked because either could go wrong alone.
    EXPECT_EQ(json["dose"], "2.6130");
    EXPECT_EQ(json["merkle83_lcl"], "2.2972");
    EXPECT_EQ(json["delta_ucl"], "2.9179");
    EXPECT_TRUE(json["messages"].empty());
    // No background subtracted: the note says the curve's c is the background.
    EXPECT_EQ(json["notes"], nlohmann::json::array({kFishCurveInterceptNote}));
    const auto &v = json["values"];
    expectClose(v["genome_factor"], 0.585, "F");
    expectClose(v["background_rate"], 0, "r");
    // 100 / (361 * 0.585) = 0.47352: the yield per cell is divided by F to reach the full genome.
    // The dose is the root of c + bD + aD² at this yield: 0.00656 + 0.07107 + 0.39589 = 0.47352 at
    // D = 2.6130.
    expectClose(v["full_genome_yield"], 0.47351847905864529239, "yield");
    expectClose(v["dose"], 2.6130049601622083591, "dose");
    expectClose(v["merkle83"]["band_factor"], 2.2415762563041459345, "R 83");
    expectClose(v["merkle83"]["yield_lcl"], 0.41002761065431572243, "yield lower 83");
    expectClose(v["merkle83"]["yield_ucl"], 0.54485541632860927169, "yield upper 83");
    expectClose(v["merkle83"]["dose_lcl"], 2.2971528445549700404, "lower 83");
    expectClose(v["merkle83"]["dose_ucl"], 2.9828521015856949723, "upper 83");
    // The factor is the square root of the chi-square quantile with 3 degrees of freedom, one for
    // each coefficient: at 95 %, sqrt(7.8147) = 2.7955.
    expectClose(v["merkle95"]["band_factor"], 2.7954834829151074695, "R 95");
    // The exact Poisson limits of the count, divided like the count itself: 81.364 / 211.185 =
    // 0.38527 and, for the upper limit, 121.627 / 211.185 = 0.57593.
    expectClose(v["merkle95"]["yield_lcl"], 0.3852735338727804786, "yield lower 95");
    expectClose(v["merkle95"]["yield_ucl"], 0.57592534409369224774, "yield upper 95");
    expectClose(v["merkle95"]["dose_lcl"], 2.1926877119747612494, "lower 95");
    expectClose(v["merkle95"]["dose_ucl"], 3.1224032167595472046, "upper 95");
    // sqrt(100) / (361 * 0.585) = 0.04735. The delta limits are symmetric, the value plus and
    // minus 1.959964 sigma: 0.47352 - 0.09281 = 0.38071 for the yield, 2.6130 + 0.3049 = 2.9179
    // for the dose.
    expectClose(v["delta"]["sigma_yield"], 0.047351847905864529239, "sigma y");
    expectClose(v["delta"]["sigma_dose"], 0.15556388847893858392, "sigma D");
    expectClose(v["delta"]["yield_lcl"], 0.38071056256173242668, "delta yield lower");
    expectClose(v["delta"]["yield_ucl"], 0.5663263955555581581, "delta yield upper");
    expectClose(v["delta"]["dose_lcl"], 2.3081053414484832552, "delta lower");
    expectClose(v["delta"]["dose_ucl"], 2.917904578875933463, "delta upper");
}

TEST(CalcTranslocations, PaintingAndAgeModelAsText)
{
    // Semicolons separate the colours and commas the chromosomes of one colour, so this is a
    // painting in two colours from which F is computed. Sex, age and smoking give the background,
    // which is subtracted after the division by F: 100 / 361 / 0.584734 - 0.008453 = 0.4653.
    const CalcRun run
        = runCalcBinary(publishedArgs({"--painted", "1,2,4;3,5,6", "--sex", "male", "--age", "45",
                                       "--smoker", "--aberrations", "100", "--cells", "361"}));
    ASSERT_EQ(run.status, 0) << run;
    const std::vector<std::string> lines = linesOf(run.out);
    // Each text must equal a whole output line; the order of the lines and further lines between
    // them are not checked.
    for (const char *line :
         {"Genome factor F: 0.584734", "Expected background per cell: 0.008453",
          // Read off the curve's induced part, the background subtracted in place of c
          // (translocations_reference.py: 2.6079208, 2.3070494, 2.9139085 Gy).
          "Full-genome yield: 0.4653", "Estimated dose [Gy]: 2.6079",
          "Merkle 83 %/83 %, lower (Gy): 2.3070", "Delta method 95 %, upper (Gy): 2.9139",
          kFishInducedPartNote,
          "The background of the age model is taken as exact (standard deviation 0): a "
          "laboratory's own background with its standard deviation is better where it has one."})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << run;
    EXPECT_TRUE(run.err.empty()) << run;
}

// A female painting by GRCh38 against the male Morton F of the same run: the options reach the
// painting.
TEST(CalcTranslocations, SexAndDnaContentReachThePainting)
{
    const CalcRun run = runCalcBinary(
        publishedArgs({"--painted", "1,X;2;22", "--sex", "female", "--dna-content", "grch38",
                       "--aberrations", "50", "--cells", "500", "--json"}));
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    // The unrounded F is compared, so even a small change in the chromosome lengths or in the
    // formula shows.
    expectClose(json["values"]["genome_factor"], 0.39324696097634469108, "F");
}

// An unexposed person's count below the background is no error: exit 0, the limits that do not
// exist null, the notes say why.
TEST(CalcTranslocations, BelowTheBackgroundGivesNullsAndSaysWhy)
{
    // With F = 0.3 the 1000 cells count as 300 full-genome cells: 2 / 300 - 0.02 = -0.0133. The
    // yield keeps its sign, while the dose stops at 0.
    const CalcRun run
        = runCalcBinary(publishedArgs({"--genome-factor", "0.3", "--background-yield", "0.02",
                                       "--aberrations", "2", "--cells", "1000", "--json"}));
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_TRUE(run.err.empty()) << run;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["full_genome_yield"], "-0.0133");
    EXPECT_EQ(json["dose"], "0.0000");
    EXPECT_EQ(json["merkle83_lcl"], "none");
    const auto &v = json["values"];
    expectClose(v["full_genome_yield"], -0.013333333333333333503, "yield");
    expectClose(v["dose"], 0, "dose");
    // The upper 83 % Poisson limit of 2 is about 5.56, and 5.56 / 300 - 0.02 = -0.0015 is still
    // below 0, so no dose fits and both limits are null. At 95 % the upper limit is 7.22, which
    // gives +0.0041: the limits exist again and start at 0.
    expectClose(v["merkle83"]["dose_lcl"], std::nullopt, "lower 83");
    expectClose(v["merkle83"]["dose_ucl"], std::nullopt, "upper 83");
    expectClose(v["merkle95"]["dose_lcl"], 0, "lower 95");
    expectClose(v["merkle95"]["dose_ucl"], 0.22690413473009727515, "upper 95");
    // sqrt(2) / 300 = 0.004714: the sigma of the yield needs no dose, so it exists although the
    // sigma of the dose does not.
    expectClose(v["delta"]["sigma_yield"], 0.0047140452079103170038, "sigma y");
    expectClose(v["delta"]["sigma_dose"], std::nullopt, "sigma D");
    expectClose(v["delta"]["dose_ucl"], std::nullopt, "delta upper");
    // This note is pinned to the first place; the delta method's note below may stand anywhere in
    // the list.
    EXPECT_EQ(json["notes"][0],
              "The count does not exceed the expected background: the full-genome yield is "
              "negative, so the dose is 0 Gy.");
    EXPECT_TRUE(json["messages"].empty());
    const auto &notes = json["notes"];
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "The delta method needs a dose of the yield on the curve, and a yield "
                        "below the background has none: it gives no dose limits here."),
              notes.end());
}

TEST(CalcTranslocations, BadInputsAreNamed)
{
    struct Case
    {
        std::vector<std::string> args;
        const char *message;
    };
    // Each row is complete but for one refused value, so the message can only come from that
    // value. Colours are counted from 1 in the messages, and ";" alone is two empty colours, hence
    // no chromosome at all.
    const Case cases[] = {
        {{"--genome-factor", "1.2"}, "\"F =\" must be greater than 0 and at most 1."},
        {{"--painted", "1,2;2", "--sex", "male"},
         "Chromosome 2 is painted twice, in colour 1 and in colour 2."},
        {{"--painted", "1,Y", "--sex", "female"},
         "Chromosome Y is painted, but a female has no Y chromosome."},
        {{"--painted", "1;2;3;4", "--sex", "male"},
         "--painted takes at most three colours, separated by semicolons."},
        {{"--painted", ";", "--sex", "male"},
         "No chromosome is painted: please, give the chromosomes of at least one colour, or type "
         "the genome factor F."},
        {{"--genome-factor", "0.5", "--age", "130", "--sex", "male"},
         "\"Age [years]:\" must be between 0 and 120 years."},
        {{"--genome-factor", "0.5", "--background-yield", "0.01", "--background-yield-sd", "-1"},
         "\"Its standard deviation:\" must not be negative."},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--aberrations", "10", "--cells", "100"});
        const CalcRun run = runCalcBinary(publishedArgs(args));
        SCOPED_TRACE(c.message);
        // A well-formed command line with a refused value exits 1, and stderr holds the message
        // and nothing else.
        EXPECT_EQ(run.status, 1) << run;
        EXPECT_EQ(run.err, std::string(c.message) + "\n");
    }
    // The count itself is wrong here, so these cases cannot use the loop above, which appends a
    // valid one. std::tuple deduces const char * for each literal, which gives both elements the
    // one type the braced list needs.
    for (const auto &[x, n, message] :
         {std::tuple {"10", "0", "\"Cells scored:\" must be greater than 0."},
          std::tuple {"-1", "100",
                      "\"Translocations observed:\" must be a whole number of 0 or "
                      "more."}}) {
        const CalcRun run = runCalcBinary(
            publishedArgs({"--genome-factor", "0.5", "--aberrations", x, "--cells", n}));
        EXPECT_EQ(run.status, 1) << run;
        EXPECT_EQ(run.err, std::string(message) + "\n");
    }
}

TEST(CalcTranslocations, UsageMistakes)
{
    const std::vector<std::string> observation {"--aberrations", "10", "--cells", "100"};
    // Takes its list by value and returns it with a valid count appended, so that a missing count
    // is not a second mistake in the case.
    auto plus = [&](std::vector<std::string> args) {
        args.insert(args.end(), observation.begin(), observation.end());
        return args;
    };
    // Options that are missing, contradict each other or have nothing to act on. The last two
    // cases are built differently on purpose: plus would supply the missing cells, and
    // publishedArgs the missing covariance.
    const std::vector<std::vector<std::string>> mistakes {
        publishedArgs(plus({})), // neither a painting nor F
        publishedArgs(plus({"--painted", "1", "--genome-factor", "0.3", "--sex", "male"})),
        publishedArgs(plus({"--painted", "1"})), // no sex
        publishedArgs(plus({"--genome-factor", "0.3", "--age", "40"})), // no sex for the model
        publishedArgs(plus({"--genome-factor", "0.3", "--smoker"})),
        publishedArgs(plus({"--genome-factor", "0.3", "--background-yield-sd", "0.1"})),
        publishedArgs(plus({"--genome-factor", "0.3", "--background-yield", "0.1", "--age", "40",
                            "--sex", "male"})),
        publishedArgs(plus({"--genome-factor", "0.3", "--dna-content", "grch38"})),
        publishedArgs(plus({"--painted", "1", "--sex", "other"})),
        publishedArgs({"--genome-factor", "0.3", "--aberrations", "10"}), // no cells
        {"translocations", "--c", "0.001", "--b", "0.02", "--a", "0.06", "--genome-factor", "0.3",
         "--aberrations", "10", "--cells", "100"}, // no covariance for typed coefficients
    };
    for (const std::vector<std::string> &args : mistakes) {
        const CalcRun run = runCalcBinary(args);
        // Status 2 marks a usage mistake, as against 1 for a refused value; the wording is not
        // checked here.
        EXPECT_EQ(run.status, 2) << run;
    }
}

// A fitted file brings the fit's covariance: every limit exists.
TEST(CalcTranslocations, FittedCalibrationBringsItsCovariance)
{
    // The curve comes from the file alone, so publishedArgs, which types the coefficients, is not
    // used.
    const CalcRun run = runCalcBinary(
        {"translocations", "--calibration", ORBELA_EXAMPLES_DIR "/calibration-example.dat",
         "--genome-factor", "0.35", "--aberrations", "40", "--cells", "1000", "--json"});
    ASSERT_EQ(run.status, 0) << run;
    // Held by value: the parsed document is a temporary that ends with this statement, and a
    // reference into it would dangle.
    const auto v = nlohmann::json::parse(run.out)["values"];
    for (const char *method : {"merkle83", "merkle95", "delta"})
        for (const char *limit : {"dose_lcl", "dose_ucl"})
            EXPECT_TRUE(v[method][limit].is_number()) << method << " " << limit;
    // Only the order of limit and dose is checked, so no number here is tied to the example file's
    // fit.
    EXPECT_LT(v["merkle83"]["dose_lcl"].get<double>(), v["dose"].get<double>());
    EXPECT_GT(v["merkle83"]["dose_ucl"].get<double>(), v["dose"].get<double>());
}

} // namespace
} // namespace orbela::test
