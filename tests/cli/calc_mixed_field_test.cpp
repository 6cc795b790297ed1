// orbela-calc mixed-field: the check values in JSON at full precision (mixed_field_reference.py),
// the texts, a pure neutron field, a yield below the background, and the refusals and usage
// mistakes.
#include "cli/run_calc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orbela::test {
namespace {

std::vector<std::string> fieldArgs(std::vector<std::string> more)
{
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

void expectRelative(double expected, const nlohmann::json &actual, const char *what)
{
    ASSERT_TRUE(actual.is_number()) << what << ": " << actual;
    EXPECT_NEAR(actual.get<double>() / expected, 1, 1e-10) << what;
}

TEST(CalcMixedField, TheCheckValues)
{
    const CalcRun run = runCalcBinary(fieldArgs(
        {"--neutron-gamma-ratio", "0.56179775280898876", "--counts", "250,60,25,10,5", "--json"}));
    ASSERT_EQ(run.status, 0) << run;
    const auto json = nlohmann::json::parse(run.out);
    const auto &v = json["values"];
    EXPECT_EQ(v["cells"], 350);
    EXPECT_EQ(v["aberrations"], 160);
    expectRelative(1.6099570200573065903, v["dispersion_index"], "DI");
    expectRelative(0.89224069492322315101, v["gamma"]["dose"], "gamma dose");
    expectRelative(0.11352523705213062297, v["gamma"]["sigma"], "gamma sigma");
    expectRelative(0.50125881737259727224, v["neutron"]["dose"], "neutron dose");
    expectRelative(1.3934995122958204232, v["total"]["dose"], "total dose");
    expectRelative(1.0459911161358407919, v["total"]["lcl"], "total lcl");
    expectRelative(1.7410079084558000546, v["total"]["ucl"], "total ucl");
    EXPECT_EQ(v["neutron_quadratic_clamped"], false);
    EXPECT_EQ(json["total"]["lcl"], "1.0460");
    EXPECT_EQ(json["gamma"]["dose"], "0.8922");
}

TEST(CalcMixedField, PureNeutronsAndABackgroundYield)
{
    const CalcRun neutrons = runCalcBinary(
        fieldArgs({"--neutron-fraction", "1", "--counts", "250,60,25,10,5", "--json"}));
    ASSERT_EQ(neutrons.status, 0) << neutrons;
    const auto v = nlohmann::json::parse(neutrons.out)["values"];
    EXPECT_TRUE(v["ratio"].is_null());
    EXPECT_EQ(v["gamma"]["dose"], 0.0);
    expectRelative(0.59058809808677812055, v["neutron"]["dose"], "neutron dose");
    expectRelative(0.09093118213145460953, v["total"]["sigma"], "total sigma");

    // Below the background: doses 0 without limits, and no error.
    const CalcRun low
        = runCalcBinary(fieldArgs({"--neutron-gamma-ratio", "0.5", "--counts", "999,1", "--json"}));
    ASSERT_EQ(low.status, 0) << low;
    const auto json = nlohmann::json::parse(low.out);
    EXPECT_EQ(json["values"]["total"]["dose"], 0.0);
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

} // namespace
} // namespace orbela::test
