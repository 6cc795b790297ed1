// The report text model and the main report, compared as whole texts.
#include "calibration/data_file_commands.h"
#include "calibration/fit_command.h"
#include "calibration/fit_summary.h"
#include "calibration/main_fields.h"
#include "common/errors.h"
#include "dose/count_command.h"
#include "reports/main_report.h"
#include "reports/report_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace orbela {
namespace {

TEST(ReportText, AddLineAndAppendTextEndLinesAsTheViewDoes)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<char, std::string>> operations; // 'L' add a line, 'T' append text
        std::string text;
    };
    // The final newline depends on what came before: an added line ends itself after a completed
    // line, but stays open when it follows open text. So 'L' "a", 'L' "b" gives "a\nb\n", while
    // 'T' "a", 'L' "b" gives "a\nb". A carriage return completes the line, which is why 'T' "a\r"
    // moves the next case back to the first form.
    const Case cases[] = {
        {"LinesEndThemselves", {{'L', "a"}, {'L', "b"}}, "a\nb\n"},
        {"EmptyLineIsALine", {{'L', ""}, {'L', "x"}}, "\nx\n"},
        {"AppendContinuesTheLastLine", {{'L', "a"}, {'T', "b"}, {'T', "c"}}, "a\nbc"},
        {"AddLineAfterOpenTextStartsANewLine", {{'T', "a"}, {'L', "b"}}, "a\nb"},
        {"CarriageReturnEndsTheLine", {{'T', "a\r"}, {'L', "b"}}, "a\nb\n"},
        {"CrLfIsOneLineEnd", {{'T', "a\r\nb\rc"}}, "a\nb\nc"},
        {"NoEmptyLineBetweenCompletedAndAddedLine", {{'T', "row\r"}, {'L', "next"}}, "row\nnext\n"},
    };
    // Each case starts from a report that was used and cleared, so text that survives clear()
    // would show up in front of the expected text.
    for (const auto &c : cases) {
        ReportText report;
        report.addLine("old");
        report.clear();
        for (const auto &[op, s] : c.operations)
            op == 'L' ? report.addLine(s) : report.appendText(s);
        EXPECT_EQ(report.text(), c.text) << c.name;
    }
    ReportText lines;
    lines.appendText("a\rb\r");
    EXPECT_EQ(lines.lines(), (std::vector<std::string> {"a", "b"})) << "no empty line at the end";
}

// n must not be negative: the cast to an unsigned size would turn it into an enormous length.
std::string tabs(int n)
{
    return std::string(static_cast<std::size_t>(n), '\t');
}

// The report's lines after the table part, with the fields as given.
std::vector<std::string> tail(const std::string &c, const std::string &b, const std::string &a,
                              const std::string &sdC, const std::string &sdB,
                              const std::string &sdA, const std::vector<std::string> &observation,
                              const std::string &chi, const std::string &df,
                              const std::string &critical)
{
    // observation needs eight entries, read without a bounds check: aberrations, cells,
    // aberrations per cell with its lower and upper limit, then the dose with its lower and upper
    // limit.
    return {"Fit coefficients",
            "aberrations/cell = aD^2+bD+c, where D is the dose",
            "\tc =  " + c + "   +/- (" + sdC + ")",
            "\tb =  " + b + "   +/- (" + sdB + ")",
            "\ta =  " + a + "   +/- (" + sdA + ")",
            "\t   [+/- (Standard deviations)]",
            "",
            "Aberration data",
            "\tAberrations observed:  " + observation[0],
            "\tCells scored:  " + observation[1],
            "",
            "Aberrations per cell:  " + observation[2],
            "95% LCL of aberrations:  " + observation[3],
            "95% UCL of aberrations:  " + observation[4],
            "",
            "\tEstimated dose [Gy]:   " + observation[5],
            "\t95% LCL (Gy):  " + observation[6],
            "\t95% UCL (Gy):  " + observation[7],
            "",
            "Goodness of fit:",
            "  Chi-square = " + chi,
            "  Degrees of freedom = " + df,
            "  Level of significance = 5%   : " + critical};
}

// These are seven lines, so the first table row is lines[7] in the tests that index the report
// directly.
std::vector<std::string> head(const std::string &fileName)
{
    return {"ORBELA - Brevimark",
            "\t\t\tREPORT",
            "",
            "\t" + fileName,
            "",
            "  Dose[Gy]   Aberrations   Cells",
            ""};
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The tests edit plain, while the commands and the report work through main, which gives access to
// those same fields. plain must stay declared before main, which is initialised from it.
class MainReportTest : public testing::Test
{
protected:
    MainReportTest() { setUpMainFields(main); }

    // Builds a new MainReport on each call, so changes made to the fields between two calls are
    // seen. A negative variance would throw here before write() is reached.
    std::vector<std::string> report()
    {
        ReportText text;
        text.addLine("left over from an earlier report");
        text.clear();
        MainReport(main).write(MainCaptions {}, text);
        return text.lines();
    }

    // Data row 0 goes to grid row 1, leaving grid row 0 untouched. Rows beyond the given ones keep
    // what an earlier fill put there.
    void fill(const std::vector<std::array<std::string, 3>> &rows)
    {
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < 3; ++c)
                plain.StringGrid1.setCell(c, int(r) + 1, rows[r][std::size_t(c)]);
    }

    PlainMainFields plain;
    MainFields main = plain.fields();
    RecordingUi ui;
};

TEST_F(MainReportTest, AtProgramStart)
{
    // The table part of an empty grid is one line of 20 tabs, one for each unfilled row. Degrees
    // of freedom are the points less the three coefficients, here 0 - 3 = -3.
    const auto expected
        = concat(concat(head("File Name"), {tabs(20)}),
                 tail("0", "0", "0", "0.000000000", "0.000000000", "0.000000000",
                      {"0", "0", "0", "0", "0", "0", "0", "0"}, "0.0000", "-3", kNoCriticalValue));
    EXPECT_EQ(report(), expected);
}

TEST_F(MainReportTest, SixCompleteRowsAfterAFitAndCount)
{
    fill({{"0", "1", "507"},
          {"0.18", "7", "480"},
          {"0.37", "6", "535"},
          {"0.73", "20", "500"},
          {"1.47", "67", "491"},
          {"2.2", "139", "539"}});
    // The fit has to run before the count, which solves the fitted curve for the dose: 100 / 500 =
    // 0.2 aberrations per cell, and 0.04285D^2 + 0.02298D + 0.00287 = 0.2 gives D = 1.8934.
    fitCommand(main, ui);
    plain.Edit12.setText("File Name: /data/example.dat");
    plain.Edit4.setText("100");
    plain.Edit5.setText("500");
    countCommand(main, ui);
    ASSERT_TRUE(ui.messages.empty());
    // Six filled rows leave 20 - 6 = 14 tabs, and 6 - 3 = 3 degrees of freedom, for which 7.8147
    // is the 5% critical value of chi-square.
    const auto expected = concat(
        concat(head("File Name: /data/example.dat"),
               {"\t0\t\t1\t\t507", "\t0.18\t\t7\t\t480", "\t0.37\t\t6\t\t535",
                "\t0.73\t\t20\t\t500", "\t1.47\t\t67\t\t491", "\t2.2\t\t139\t\t539", tabs(14)}),
        tail("0.00287153239575", "0.02298132394675", "0.04285079376594", "0.002258151",
             "0.013870379", "0.008446108",
             {"100", "500", "0.2000", "81.364", "121.627", "1.8934", "1.6818", "2.1155"}, "3.7454",
             "3", "7.8147"));
    EXPECT_EQ(report(), expected);
    EXPECT_EQ(report(), expected) << "a second report is the same, not twice the text";
}

TEST_F(MainReportTest, PartialRowFourAndAFullTable)
{
    // Row four lacks its cell count, so it is written without a line end and the tabs of the 16
    // rows below it continue the same line. The coefficients therefore follow at lines[11].
    fill({{"0", "1", "507"}, {"0.18", "7", "480"}, {"0.37", "6", "535"}, {"0.73", "20", ""}});
    auto lines = report();
    ASSERT_GT(lines.size(), 11u);
    EXPECT_EQ(lines[7], "\t0\t\t1\t\t507");
    EXPECT_EQ(lines[9], "\t0.37\t\t6\t\t535");
    EXPECT_EQ(lines[10], "\t0.73\t\t20\t\t" + tabs(16));
    EXPECT_EQ(lines[11], "Fit coefficients");

    // Twenty rows fill the table and overwrite the partial row from above. They take up lines[7]
    // to lines[26], and with no unfilled row left the closing line has no tabs.
    std::vector<std::array<std::string, 3>> full;
    for (int r = 1; r <= 20; ++r)
        full.push_back({std::to_string(r), std::to_string(r * 3), "500"});
    fill(full);
    lines = report();
    EXPECT_EQ(lines[7], "\t1\t\t3\t\t500");
    EXPECT_EQ(lines[26], "\t20\t\t60\t\t500");
    EXPECT_EQ(lines[27], "") << "an empty line after a full table";
    EXPECT_EQ(lines[28], "Fit coefficients");
}

// A refused fit leaves the covariance of its unfinished passes (or an earlier fit's): none of it
// is shown as the statistics of the coefficients beside it.
TEST_F(MainReportTest, ARefusedFitShowsNoStatistics)
{
    plain.fit.VarC = 0.25L; // as an earlier fit might have left it
    plain.fit.ChiSquare = 3.5;
    fill({{"0", "1", "507"}, {"1", "20", "500"}});
    fitCommand(main, ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    const auto lines = report();
    // Compares whole lines, so a number printed beside the "none" text would fail as well.
    auto has = [&](const std::string &line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // Two points cannot determine three coefficients, hence the refusal and 2 - 3 = -1 degrees of
    // freedom. If the variance of 0.25 set above leaked through, c would show a deviation of 0.5.
    EXPECT_TRUE(has("\tc =  0   +/- (none)"));
    EXPECT_TRUE(has("\tb =  0   +/- (none)"));
    EXPECT_TRUE(has("\ta =  0   +/- (none)"));
    EXPECT_TRUE(has("  Chi-square = none (the last fit was refused)"));
    EXPECT_TRUE(has("  Degrees of freedom = -1"));
    EXPECT_TRUE(has("  Level of significance = 5%   : none (the last fit was refused)"));
}

TEST_F(MainReportTest, NegativeVarianceEndsItBeforeAnythingIsWritten)
{
    // Even a tiny negative value must be refused, not rounded to zero. Only the constructor runs
    // here, with no ReportText involved, so the exception has to come from there and not from
    // write().
    plain.fit.VarB = -1e-9L;
    EXPECT_THROW(MainReport {main}, FloatingPointError);
}

} // namespace
} // namespace orbela
