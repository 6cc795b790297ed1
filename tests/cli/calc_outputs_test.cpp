// The files orbela-calc is told to write: an empty name is a usage mistake, an output that names
// an input or another output is refused before anything is read or written, thresholds given
// twice are refused naming them, and a count is written back as the integer read.
#include "cli/run_calc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orbela::test {
namespace {

using Args = std::vector<std::string>;
const std::string kExample = ORBELA_EXAMPLES_DIR "/calibration-example.dat";

std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An empty value was taken as no option: the default thresholds, or no file written at all.
TEST(CalcOutputs, AnEmptyFileNameOrThresholdListIsAUsageMistake)
{
    TempDir dir;
    const std::string samples = dir.write("samples.csv", "sample,aberrations,cells\nA,5,100\n");
    const std::pair<Args, const char *> cases[] = {
        {{"uncertainty", "--calibration", kExample, "--aberrations", "100", "--cells", "361",
          "--thresholds", ""},
         "--thresholds"},
        {{"uncertainty", "--calibration", kExample, "--samples", samples, "--thresholds", ""},
         "--thresholds"},
        {{"dose", "--calibration", kExample, "--samples", samples, "--xlsx", ""}, "--xlsx"},
        {{"uncertainty", "--calibration", kExample, "--samples", samples, "--xlsx", ""}, "--xlsx"},
        {{"report", "--calibration", kExample, "--aberrations", "100", "--cells", "500", "--pdf",
          ""},
         "--pdf"},
        {{"report", "--calibration", kExample, "--aberrations", "100", "--cells", "500", "--rtf",
          ""},
         "--rtf"},
        {{"report", "--calibration", kExample, "--aberrations", "100", "--cells", "500", "--odt",
          ""},
         "--odt"},
    };
    for (const auto &[args, option] : cases) {
        SCOPED_TRACE(args.back() + " after " + args[args.size() - 2]);
        const CalcRun run = runCalcBinary(args);
        EXPECT_EQ(run.status, 2) << run;
        EXPECT_NE(run.err.find(option), std::string::npos) << run;
        EXPECT_NE(run.err.find("empty"), std::string::npos) << run;
        EXPECT_TRUE(run.out.empty()) << run;
    }
    EXPECT_EQ(dir.names(), Args {"samples.csv"});
}

// `--xlsx` naming the `--samples` file would replace the batch by its results; two outputs of one
// name would leave only the last. Refused as usage mistakes, under any spelling of the name,
// and nothing is written.
TEST(CalcOutputs, AnOutputNamingAnInputOrAnotherOutputIsRefused)
{
    TempDir dir;
    const std::string samplesText = "sample,aberrations,cells\nA,5,100\n";
    const std::string samples = dir.write("samples.csv", samplesText);
    const std::string data = dir.copy(kExample, "curve.dat");
    const std::string dataText = bytesOf(data);
    std::filesystem::create_symlink(samples, dir.path() / "link.csv");
    const std::string link = (dir.path() / "link.csv").string();
    const std::string x = dir.file("x");
    const std::string otherX = (dir.path() / "." / "x").string();
    const std::pair<Args, const char *> cases[] = {
        {{"dose", "--calibration", kExample, "--samples", samples, "--xlsx", samples}, "--xlsx"},
        {{"uncertainty", "--calibration", kExample, "--samples", samples, "--xlsx", samples},
         "--xlsx"},
        {{"dose", "--calibration", kExample, "--samples", samples, "--xlsx", link}, "--xlsx"},
        {{"dose", "--calibration", data, "--samples", samples, "--xlsx", data}, "--xlsx"},
        {{"report", "--calibration", kExample, "--aberrations", "100", "--cells", "500", "--rtf", x,
          "--pdf", x},
         "--pdf"},
        {{"report", "--calibration", kExample, "--aberrations", "100", "--cells", "500", "--pdf", x,
          "--odt", otherX},
         "--odt"},
        {{"report", "--calibration", data, "--aberrations", "100", "--cells", "500", "--odt", data},
         "--odt"},
    };
    for (const auto &[args, option] : cases) {
        SCOPED_TRACE(args[0] + " " + option);
        const CalcRun run = runCalcBinary(args);
        EXPECT_EQ(run.status, 2) << run;
        EXPECT_NE(run.err.find(option), std::string::npos) << run;
        EXPECT_TRUE(run.out.empty()) << run;
        EXPECT_EQ(bytesOf(samples), samplesText);
        EXPECT_TRUE(bytesOf(data) == dataText) << "the data file was changed";
        EXPECT_FALSE(std::filesystem::exists(x));
    }
    // Different files are written as before.
    const CalcRun fine = runCalcBinary({"report", "--calibration", kExample, "--aberrations", "100",
                                        "--cells", "500", "--rtf", x, "--pdf", dir.file("y")});
    EXPECT_EQ(fine.status, 0) << fine;
    EXPECT_TRUE(std::filesystem::exists(x));
}

// "1;1;0.5" gave two p_above_1 columns; each subcommand that takes thresholds refuses it, naming
// the one given twice, before any row.
TEST(CalcOutputs, AThresholdGivenTwiceIsRefusedNamingIt)
{
    TempDir dir;
    const std::string samples = dir.write("samples.csv", "sample,aberrations,cells\nA,5,100\n");
    const std::string xlsx = dir.file("out.xlsx");
    const Args cases[] = {
        {"uncertainty", "--calibration", kExample, "--aberrations", "100", "--cells", "361",
         "--thresholds", "1;1;0.5", "--json"},
        {"uncertainty", "--calibration", kExample, "--aberrations", "100", "--cells", "361",
         "--thresholds", "1;1;0.5"},
        {"uncertainty", "--calibration", kExample, "--samples", samples, "--thresholds", "1;1;0.5",
         "--xlsx", xlsx},
    };
    for (const Args &args : cases) {
        SCOPED_TRACE(args.back());
        const CalcRun run = runCalcBinary(args);
        EXPECT_EQ(run.status, 1) << run;
        EXPECT_NE(run.err.find("The threshold 1 is given more than once."), std::string::npos)
            << run;
        EXPECT_EQ(run.out.find("p_above_1,p_above_1"), std::string::npos) << run;
        EXPECT_EQ(run.out.find("\"p_above_1\""), run.out.rfind("\"p_above_1\"")) << run;
    }
    EXPECT_FALSE(std::filesystem::exists(xlsx));
}

// A count typed "+3" or "-0" is the count 3 or 0: the CSV holds the integer read, so it reads back
// as the same batch (an apostrophe-guarded "'+3" read back as no count at all).
TEST(CalcOutputs, ACountWithASignIsWrittenAsTheIntegerRead)
{
    TempDir dir;
    const std::string samples
        = dir.write("samples.csv", "sample,aberrations,cells\nA,+3,100\nB,-0,+200\nC,5,100\n");
    for (const char *subcommand : {"dose", "uncertainty"}) {
        SCOPED_TRACE(subcommand);
        const CalcRun run
            = runCalcBinary({subcommand, "--calibration", kExample, "--samples", samples});
        // Every row is there, whatever the status says of a method's limits.
        ASSERT_LE(run.status, 1) << run;
        const auto lines = linesOf(run.out);
        ASSERT_EQ(lines.size(), 4u) << run;
        EXPECT_TRUE(lines[1].starts_with("A,3,100,")) << lines[1];
        EXPECT_TRUE(lines[2].starts_with("B,0,200,")) << lines[2];
        // Read back, the results are the same rows.
        const std::string again = dir.write("again.csv", run.out);
        const CalcRun reread
            = runCalcBinary({subcommand, "--calibration", kExample, "--samples", again});
        EXPECT_EQ(reread.status, run.status) << reread;
        EXPECT_EQ(reread.out, run.out);
    }
}

} // namespace
} // namespace orbela::test
