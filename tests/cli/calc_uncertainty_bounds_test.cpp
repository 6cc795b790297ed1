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

} // namespace
} // namespace orbela::test
