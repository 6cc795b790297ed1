// orbela-calc's report as PDF and ODT, read back as the text report it prints, and the
// spreadsheet of --samples, read back cell for cell as the CSV it prints.
#include "common/samples_csv.h"
#include "run_calc.h"
#include "support/read_document.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orbela::test {
namespace {

using Args = std::vector<std::string>;
using Json = nlohmann::json;

const std::string kExample = ORBELA_EXAMPLES_DIR "/calibration-example.dat";

// A line's words separated by single blanks: a PDF's text keeps no tabs, only their gaps.
std::string lineWords(const std::string &line)
{
    std::istringstream in(line);
    std::string word, out;
    while (in >> word)
        out.append(out.empty() ? "" : " ").append(word);
    return out;
}

TEST(CalcReportFormats, PdfAndOdtReadBackAsTheTextReport)
{
    TempDir dir;
    const Args report
        = {"report", "--calibration", kExample, "--aberrations", "100", "--cells", "500"};
    const CalcRun text = runCalcBinary(report);
    ASSERT_EQ(text.status, 0) << text;
    const std::vector<std::string> lines = linesOf(text.out);
    ASSERT_GT(lines.size(), 30u);

    const std::string pdf = (dir.path() / "report.pdf").string();
    const std::string odt = (dir.path() / "report.odt").string();
    Args both = report;
    both.insert(both.end(), {"--pdf", pdf, "--odt", odt});
    const CalcRun run = runCalcBinary(both);
    ASSERT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, "") << "a report written into files is not printed";
    EXPECT_EQ(run.err, "") << "Qt's messages stay out of orbela-calc's";

    std::vector<std::string> want, got;
    for (const auto &line : lines)
        want.push_back(lineWords(line));
    for (const auto &line : linesOf(programOutput({"pdftotext", "-layout", "-nopgbrk", pdf, "-"})))
        got.push_back(lineWords(line));
    EXPECT_EQ(got, want);
    EXPECT_NE(programOutput({"pdffonts", pdf}).find(" yes "), std::string::npos);

    const Json document = readDocument("odt", odt);
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(document["mimetype"], "application/vnd.oasis.opendocument.text");
    EXPECT_EQ(document["lines"].get<std::vector<std::string>>(), lines);
}

// The writers are a module orbela-calc loads from beside itself or from where it was installed:
// an orbela-calc without it still computes, and refuses a PDF with a message naming the module,
// writing no file.
TEST(CalcReportFormats, WithoutItsDocumentsModuleAPdfIsRefused)
{
    TempDir dir;
    const std::filesystem::path lone = dir.path() / "orbela-calc";
    std::filesystem::copy_file(ORBELA_CALC, lone);
    const Args report
        = {"report", "--calibration", kExample, "--aberrations", "100", "--cells", "500"};
    const CalcRun text = runCalcAt(lone.string(), report);
    EXPECT_EQ(text.status, 0) << text;
    EXPECT_EQ(text.out, runCalcBinary(report).out);

    const std::string pdf = (dir.path() / "report.pdf").string();
    Args withPdf = report;
    withPdf.insert(withPdf.end(), {"--pdf", pdf});
    const CalcRun run = runCalcAt(lone.string(), withPdf);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_NE(run.err.find("The PDF and ODT writers ("), std::string::npos) << run;
    EXPECT_NE(run.err.find("orbela-calc-documents.so) could not be loaded"), std::string::npos)
        << run;
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

// The cell a CSV field should be: none where it is empty, a number where it is one, else the
// text without the apostrophe that guards it in the CSV ("'=1+1").
Json expectedCell(const std::string &field)
{
    if (field.empty())
        return nullptr;
    char *end = nullptr;
    const double number = std::strtod(field.c_str(), &end);
    if (end == field.c_str() + field.size() && field.find_first_of("0123456789") == 0)
        return Json::array({"n", number});
    return Json::array({"s", field.front() == '\'' ? field.substr(1) : field});
}

std::string cellName(std::size_t column, std::size_t row)
{
    return std::string(1, char('A' + column)).append(std::to_string(row));
}

// Each subcommand's spreadsheet holds the CSV it prints, cell for cell, over a sheet of its
// calibration; the CSV is printed as without --xlsx.
TEST(CalcSamplesSpreadsheet, ReadsBackAsTheCsvPrinted)
{
    TempDir dir;
    const std::string samples = (dir.path() / "samples.csv").string();
    std::ofstream(samples) << "sample,aberrations,cells\n=1+1,7,1200\nB,100,500\nC,10,0\n";
    for (const char *subcommand : {"dose", "uncertainty"}) {
        SCOPED_TRACE(subcommand);
        const Args args = {subcommand, "--calibration", kExample, "--samples", samples};
        const CalcRun csv = runCalcBinary(args);
        const std::string xlsx = (dir.path() / (std::string(subcommand) + ".xlsx")).string();
        Args withXlsx = args;
        withXlsx.insert(withXlsx.end(), {"--xlsx", xlsx});
        const CalcRun run = runCalcBinary(withXlsx);
        EXPECT_EQ(run.status, csv.status) << run; // the row in error says so either way
        EXPECT_EQ(run.status, 1) << run;
        EXPECT_EQ(run.out, csv.out);
        EXPECT_EQ(run.err, csv.err);

        const Json book = readDocument("xlsx", xlsx);
        ASSERT_TRUE(book.is_object());
        Json want = Json::object();
        std::istringstream in(csv.out);
        CsvReader reader(in);
        std::vector<std::string> fields;
        std::size_t row = 0;
        for (; reader.next(fields); ++row)
            for (std::size_t column = 0; column < fields.size(); ++column) {
                const Json cell
                    = row == 0 ? Json::array({"s", fields[column]}) : expectedCell(fields[column]);
                if (!cell.is_null())
                    want[cellName(column, row + 1)] = cell;
            }
        ASSERT_EQ(row, 4u);
        EXPECT_EQ(want["A2"], Json::array({"s", "=1+1"}));
        EXPECT_EQ(want["B2"], Json::array({"n", 7}));
        EXPECT_EQ(book["Samples"]["cells"], want);
        EXPECT_EQ(book["Samples"]["freeze"], "A2");
        const Json &calibration = book["Calibration"]["cells"];
        EXPECT_EQ(calibration["B2"], Json::array({"n", 0.00287153239575}));
        EXPECT_EQ(calibration["A5"], Json::array({"s", "Var(c)"}));
        EXPECT_EQ(calibration["B5"][0], "n");
    }
    // A spreadsheet is of a batch only.
    const CalcRun usage = runCalcBinary({"dose", "--calibration", kExample, "--aberrations", "1",
                                         "--cells", "100", "--xlsx", "x.xlsx"});
    EXPECT_EQ(usage.status, 2) << usage;
}

} // namespace
} // namespace orbela::test
