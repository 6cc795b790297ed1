// orbela-calc uncertainty at the bounds of its limits: the numbers themselves, not only the texts,
// stop at 0, and Merkle's set in pieces or empty reaches the JSON as such.
#include "cli/run_calc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orbela::test {
namespace {

nlohmann::json valuesOf(const std::vector<std::string> &args)
{
    const CalcRun run = runCalcBinary(args);
    EXPECT_LE(run.status, 1) << run;
    return nlohmann::json::parse(run.out).at("values");
}

TEST(CalcUncertaintyBounds, LimitsBelowZeroAreZero)
{
    const std::string example = ORBELA_EXAMPLES_DIR "/calibration-example.dat";
    // 2 in 500: the delta method's dose - 1.96 sigma and yield - 1.96 sigma are below 0.
    auto v = valuesOf({"uncertainty", "--calibration", example, "--aberrations", "2", "--cells",
                       "500", "--json"});
    const auto &delta = v.at("delta");
    ASSERT_LT(v.at("dose").get<double>() - 1.96 * delta.at("sigma_dose").get<double>(), 0);
    EXPECT_EQ(delta.at("dose_lcl").get<double>(), 0);
    EXPECT_EQ(delta.at("yield_lcl").get<double>(), 0);
    EXPECT_GT(delta.at("dose_ucl").get<double>(), v.at("dose").get<double>());
    // 3 in 500: the yield's lower limit lies within the band at D = 0.
    v = valuesOf({"uncertainty", "--calibration", example, "--aberrations", "3", "--cells", "500",
                  "--json"});
    for (const char *level : {"merkle83", "merkle95"}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(v.at(level).at("dose_lcl").get<double>(), 0);
        ASSERT_EQ(v.at(level).at("pieces").size(), 1u);
        EXPECT_EQ(v.at(level).at("pieces")[0][0].get<double>(), 0);
    }
}

// The curve's band turns back: two pieces, the second open at 100 Gy (null); a yield far below
// a curve with a narrow band: no piece, no limits (null, not 0).
TEST(CalcUncertaintyBounds, SetInPiecesAndEmptySet)
{
    auto v = valuesOf({"uncertainty", "--c",           "0",    "--b",      "0.03",  "--a",
                       "0.05",        "--var-c",       "0",    "--cov-cb", "0",     "--cov-ca",
                       "0",           "--var-b",       "1e-4", "--cov-ba", "-2e-4", "--var-a",
                       "9e-4",        "--aberrations", "5",    "--cells",  "1000",  "--json"});
    const auto &pieces = v.at("merkle95").at("pieces");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(pieces[1][0].get<double>(), 1.5944554443672507322, 1e-10);
    EXPECT_TRUE(pieces[1][1].is_null());
    EXPECT_NEAR(v.at("merkle95").at("dose_ucl").get<double>(), 0.42144036034773969703, 1e-10);

    v = valuesOf({"uncertainty", "--c",           "0.01",  "--b",      "-0.02", "--a",
                  "0.05",        "--var-c",       "1e-10", "--cov-cb", "0",     "--cov-ca",
                  "0",           "--var-b",       "1e-8",  "--cov-ba", "0",     "--var-a",
                  "1e-8",        "--aberrations", "0",     "--cells",  "2000",  "--json"});
    EXPECT_TRUE(v.at("merkle83").at("pieces").empty());
    EXPECT_TRUE(v.at("merkle83").at("dose_lcl").is_null());
    EXPECT_TRUE(v.at("merkle83").at("dose_ucl").is_null());
}

// The JSON keys hold what they name: the dispersion index is the variance over the mean of the
// distribution (computed here from the counts), and a refused band has no factor (null, not 0).
TEST(CalcUncertaintyBounds, JsonKeysHoldTheirValues)
{
    const std::string example = ORBELA_EXAMPLES_DIR "/calibration-example.dat";
    CalcRun run = runCalcBinary(
        {"uncertainty", "--calibration", example, "--counts", "302,28,22,8,1", "--json"});
    ASSERT_EQ(run.status, 0) << run;
    auto json = nlohmann::json::parse(run.out);
    const double n = 361, x = 100, squares = 28 + 22 * 4 + 8 * 9 + 1 * 16;
    const double mean = x / n, variance = (squares - n * mean * mean) / (n - 1);
    EXPECT_NEAR(std::stod(json.at("dispersion_index").get<std::string>()), variance / mean, 5e-5);

    run = runCalcBinary({"uncertainty", "--c",           "0.001", "--b",      "0.02", "--a",
                         "0.05",        "--var-c",       "0",     "--cov-cb", "0",    "--cov-ca",
                         "0",           "--var-b",       "0",     "--cov-ba", "0",    "--var-a",
                         "0",           "--aberrations", "50",    "--cells",  "500",  "--json"});
    json = nlohmann::json::parse(run.out);
    EXPECT_TRUE(json.at("values").at("merkle83").at("band_factor").is_null());
    EXPECT_TRUE(json.at("values").at("merkle83").at("dose_lcl").is_null());
}

// A batch in which one row lacks a limit (a yield beyond the band at 100 Gy: no upper limit of
// Merkle's) exits 1 and says how many rows do; that row's limit is an empty field, the other rows
// complete. A row without aberrations lacks none: it lies below the curve, 0 Gy with its note.
TEST(CalcUncertaintyBounds, ABatchWithARowLackingALimitExitsOne)
{
    TempDir dir;
    const std::string path
        = dir.write("rows.csv", "sample,aberrations,cells\nA,100,500\nB,60000,100\nC,0,500\n");
    const CalcRun run
        = runCalcBinary({"uncertainty", "--calibration",
                         ORBELA_EXAMPLES_DIR "/calibration-example.dat", "--samples", path});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_NE(run.err.find("1 of 3 samples lack a limit of a method"), std::string::npos) << run;
    EXPECT_NE(run.out.find("\r\nA,100,500,0.2000,1.8934,1.5957,2.3186,"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\r\nB,60000,100,600.0000,118.0622,96.6103,,92.8326,,"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\r\nC,0,500,0.0000,0.0000,0.0000,0.2577,0.0000,0.3998,,,,\"The yield "
                           "lies below"),
              std::string::npos)
        << run.out;
}

} // namespace
} // namespace orbela::test
