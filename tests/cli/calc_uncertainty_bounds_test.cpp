// orbela-calc uncertainty at the bounds of its limits: the numbers themselves, not only the texts,
// stop at 0, and Merkle's set in pieces or empty reaches the JSON as such.
#include "cli/run_calc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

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
    // The limits bound the whole set, which reaches 100 Gy: no upper limit.
    EXPECT_NEAR(v.at("merkle95").at("dose_lcl").get<double>(), 0.029752662797563870456, 1e-10);
    EXPECT_TRUE(v.at("merkle95").at("dose_ucl").is_null());

    v = valuesOf({"uncertainty", "--c",           "0.01",  "--b",      "-0.02", "--a",
                  "0.05",        "--var-c",       "1e-10", "--cov-cb", "0",     "--cov-ca",
                  "0",           "--var-b",       "1e-8",  "--cov-ba", "0",     "--var-a",
                  "1e-8",        "--aberrations", "0",     "--cells",  "2000",  "--json"});
    EXPECT_TRUE(v.at("merkle83").at("pieces").empty());
    EXPECT_TRUE(v.at("merkle83").at("dose_lcl").is_null());
    EXPECT_TRUE(v.at("merkle83").at("dose_ucl").is_null());
}

// A large Var(c) with a negative Cov(c,b): the 83 % set is [0, 0.0558] u [0.3242, 1.5415] u
// [13.3086 Gy, ...), whose first piece leaves out the estimate 0.9061 Gy. The limits are the
// set's lowest and highest doses, 0 and none, in the texts, the JSON and a --samples row; the note
// lists the pieces and the doses between them (merkle_limits_reference.py).
TEST(CalcUncertaintyBounds, ASetInPiecesIsBoundedAsAWhole)
{
    const std::vector<std::string> curve = {"uncertainty",
                                            "--c",
                                            "8.9567970633553395e-05",
                                            "--b",
                                            "0.068732520659294",
                                            "--a",
                                            "0.031019532953765999",
                                            "--var-c",
                                            "0.00068642366018401805",
                                            "--cov-cb",
                                            "-0.0012988703870686509",
                                            "--cov-ca",
                                            "0.00040954304882768398",
                                            "--var-b",
                                            "0.0031496320258432098",
                                            "--cov-ba",
                                            "-0.0010698030513252199",
                                            "--var-a",
                                            "0.00038948327290358502"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = curve;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    CalcRun run = runCalcBinary(with({"--counts", "136,11,1", "--json"}));
    // The missing upper limits make it exit 1, as any missing limit does.
    EXPECT_EQ(run.status, 1) << run;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json.at("dose"), "0.9061");
    EXPECT_EQ(json.at("merkle83_lcl"), "0.0000");
    EXPECT_EQ(json.at("merkle83_ucl"), "none");
    EXPECT_EQ(json.at("merkle95_lcl"), "0.0000");
    EXPECT_EQ(json.at("merkle95_ucl"), "none");
    const auto &v = json.at("values");
    const std::vector<std::vector<double>> want[]
        = {{{0, 0.055776385969093889254},
            {0.32424850179196751773, 1.541472915097171166},
            {13.308632183167384306, 100}},
           {{0, 1.7281197577766938085}, {7.9415805543438082382, 100}}};
    const char *levels[] = {"merkle83", "merkle95"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(levels[i]);
        const auto &m = v.at(levels[i]);
        EXPECT_EQ(m.at("dose_lcl").get<double>(), 0);
        EXPECT_TRUE(m.at("dose_ucl").is_null());
        const auto &pieces = m.at("pieces");
        ASSERT_EQ(pieces.size(), want[i].size());
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            EXPECT_NEAR(pieces[k][0].get<double>(), want[i][k][0], 1e-10 * want[i][k][0]);
            if (k + 1 < pieces.size())
                EXPECT_NEAR(pieces[k][1].get<double>(), want[i][k][1], 1e-10 * want[i][k][1]);
            else
                EXPECT_TRUE(pieces[k][1].is_null());
        }
    }
    const std::string note83
        = "The curve's band allows the doses from 0.0000 to 0.0558 Gy, from 0.3242 to 1.5415 Gy "
          "and from 13.3086 Gy on (Merkle 83 %): the curve is too uncertain here for one "
          "interval. The limits are the lowest and the highest of these doses; the doses from "
          "0.0558 to 0.3242 Gy and from 1.5415 to 13.3086 Gy lie between them but outside the "
          "set.";
    const auto &notes = json.at("notes");
    EXPECT_NE(std::find(notes.begin(), notes.end(), note83), notes.end()) << notes;
    const auto &messages = json.at("messages");
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "The lower band of the curve lies below the upper limit of the yield at "
                        "100 Gy, the end of the doses searched, so there is no upper dose limit "
                        "(Merkle 83 %)."),
              messages.end())
        << messages;

    // The text output: "none", and the note after the values.
    run = runCalcBinary(with({"--counts", "136,11,1"}));
    EXPECT_NE(run.out.find("Merkle 83 %/83 %, lower (Gy): 0.0000\nMerkle 83 %/83 %, upper (Gy): "
                           "none\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(note83), std::string::npos) << run.out;

    // A --samples row: the missing upper limits are empty fields, the note in the notes column.
    TempDir dir;
    const std::string path = dir.write("rows.csv", "sample,aberrations,cells\nS,13,148\n");
    run = runCalcBinary(with({"--samples", path}));
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_NE(run.out.find("\r\nS,13,148,0.0878,0.9061,0.0000,,0.0000,,"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(note83), std::string::npos) << run.out;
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
