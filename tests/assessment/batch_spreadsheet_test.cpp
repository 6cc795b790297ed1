// The batch's spreadsheet read back as a spreadsheet program reads it (openpyxl): every cell of
// both sheets with its type, the frozen header and the columns' widths.
#include "assessment/batch_spreadsheet.h"

#include "assessment/iaea_curve.h"
#include "calibration/data_file_commands.h"
#include "calibration/main_fields.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "common/samples_csv.h"
#include "common/version.h"
#include "support/locales.h"
#include "support/read_document.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace orbela {
namespace {

using namespace test;
using Json = nlohmann::json;

PlainMainFields calibrated(const std::string &c, const std::string &b, const std::string &a)
{
    PlainMainFields plain;
    MainFields main = plain.fields();
    setUpMainFields(main);
    plain.Edit1.setText(c);
    plain.Edit2.setText(b);
    plain.Edit3.setText(a);
    return plain;
}

// The fit of the worked example with its covariance, and an overdispersion that scales it.
UncertaintyInput iaeaFit()
{
    UncertaintyInput in;
    in.c = kIaeaC;
    in.b = kIaeaB;
    in.a = kIaeaA;
    in.covariance = kIaeaCovariance;
    in.dispersion = 1.5;
    return in;
}

// A cell as openpyxl types it: "n" a number, "s" a text.
Json number(double value)
{
    return Json::array({"n", value});
}
Json text(const std::string &value)
{
    return Json::array({"s", value});
}

// The number a row shows, as the spreadsheet should hold it.
Json shown(const std::string &text)
{
    return number(static_cast<double>(toReal(withFullStop(text), '.')));
}

std::string cellName(int column, int row)
{
    return std::string(1, char('A' + column)).append(std::to_string(row));
}

// With a decimal comma, as a locale that writes one gives it: the cells hold numbers all the
// same. A name that reads as a formula, a count typed with a sign and a row in error are typed as
// what they are.
TEST(BatchSpreadsheet, ReadsBackCellForCell)
{
    const ScopedFormatSettings settings(settingsOf(kCommaLocale));
    const PlainMainFields curve
        = calibrated(local("0.0012803190139270176"), local("0.0210387243280200226"),
                     local("0.063032534043601901"));
    const UncertaintyInput in = iaeaFit();
    const TriageBands bands {{0.5, 1}};
    std::vector<BatchRow> rows;
    for (const SampleInput &sample : std::vector<SampleInput> {
             {"A", "100", "361"}, {"=1+1", "+7", "1200"}, {"Ann, B.", "10", "0"}})
        rows.push_back(computeRow(curve, sample, bands, BatchUncertainty(in)));
    ASSERT_TRUE(rows[0].count.estimated() && rows[1].count.estimated());
    ASSERT_FALSE(rows[2].count.estimated());
    ASSERT_FALSE(rows[0].merkleLcl.empty());
    const BatchCalibration calibration {curve.Edit1.text(), curve.Edit2.text(), curve.Edit3.text(),
                                        in};

    const ScratchFolder folder("batch xlsx");
    const std::string path = folder.file("batch.xlsx");
    batchSpreadsheet(path, rows, calibration, bands, "2026-03-14 09:26:53 UTC");
    const Json book = readDocument("xlsx", path);
    ASSERT_TRUE(book.is_object());
    EXPECT_EQ(book["sheets"], Json::array({"Samples", "Calibration"}));

    std::map<std::string, Json> samples;
    const char *const header[] = {"sample",
                                  "aberrations",
                                  "cells",
                                  "yield",
                                  "dose",
                                  "poisson_lcl",
                                  "poisson_ucl",
                                  "merkle83_lcl",
                                  "merkle83_ucl",
                                  "band",
                                  "band_by_upper_limit",
                                  "straddles",
                                  "note",
                                  "error",
                                  "p_above_0.5",
                                  "p_above_1",
                                  "band_by_probability"};
    for (int column = 0; column < 17; ++column)
        samples[cellName(column, 1)] = text(header[column]);
    const Json counts[][2]
        = {{number(100), number(361)}, {number(7), number(1200)}, {number(10), number(0)}};
    for (int i = 0; i < 3; ++i) {
        const BatchRow &row = rows[std::size_t(i)];
        const int at = i + 2;
        samples[cellName(0, at)] = text(row.input.name);
        samples[cellName(1, at)] = counts[i][0];
        samples[cellName(2, at)] = counts[i][1];
        if (!row.count.estimated()) {
            samples[cellName(13, at)] = text(row.count.error);
            continue;
        }
        const std::string *results[] = {&row.count.yield,   &row.count.dose, &row.count.doseLcl,
                                        &row.count.doseUcl, &row.merkleLcl,  &row.merkleUcl};
        for (int k = 0; k < 6; ++k)
            samples[cellName(3 + k, at)] = shown(*results[k]);
        samples[cellName(9, at)] = text(bands.label(*row.band, TriageBands::LabelText::File));
        samples[cellName(10, at)]
            = text(bands.label(*row.bandByUpperLimit, TriageBands::LabelText::File));
        samples[cellName(11, at)] = text(*row.straddles ? "yes" : "no");
        if (!row.note.empty())
            samples[cellName(12, at)] = text(row.note);
        ASSERT_TRUE(row.hasProbabilitiesOf(bands));
        samples[cellName(14, at)] = shown(row.pAbove[0]);
        samples[cellName(15, at)] = shown(row.pAbove[1]);
        samples[cellName(16, at)]
            = text(bands.label(*row.bandByProbability, TriageBands::LabelText::File));
    }
    // mpmath, 40 digits: the dose of 100 aberrations in 361 cells is 1.93126073 Gy.
    EXPECT_EQ(samples["E2"], number(1.9313));
    EXPECT_EQ(samples["J2"], text("[1, inf) Gy"));
    EXPECT_EQ(book["Samples"]["cells"], Json(samples));
    EXPECT_EQ(book["Samples"]["freeze"], "A2");
    for (const auto &[cell, value] : samples) {
        const std::string column = cell.substr(0, 1);
        const auto length = value[0] == "s" ? value[1].get<std::string>().size() : 6;
        EXPECT_GE(book["Samples"]["widths"].value(column, 0.0),
                  double(std::min<std::size_t>(length, 58)))
            << cell;
    }

    const Json calibrationCells = {
        {"A1", text("quantity")},
        {"B1", text("value")},
        {"A2", text("c")},
        {"B2", number(kIaeaC)},
        {"A3", text("b")},
        {"B3", number(kIaeaB)},
        {"A4", text("a")},
        {"B4", number(kIaeaA)},
        {"A5", text("Var(c)")},
        {"B5", number(double(kIaeaCovariance.varC))},
        {"A6", text("Cov(c,b)")},
        {"B6", number(double(kIaeaCovariance.covCB))},
        {"A7", text("Cov(c,a)")},
        {"B7", number(double(kIaeaCovariance.covCA))},
        {"A8", text("Var(b)")},
        {"B8", number(double(kIaeaCovariance.varB))},
        {"A9", text("Cov(b,a)")},
        {"B9", number(double(kIaeaCovariance.covBA))},
        {"A10", text("Var(a)")},
        {"B10", number(double(kIaeaCovariance.varA))},
        {"A11", text("phi")},
        {"B11", number(1.5)},
        {"A12", text("k")},
        {"B12", number(1.5)},
        {"A13", text("band limit 1 (Gy)")},
        {"B13", number(0.5)},
        {"A14", text("band limit 2 (Gy)")},
        {"B14", number(1)},
        {"A15", text("band 1")},
        {"B15", text("[0, 0.5) Gy")},
        {"A16", text("band 2")},
        {"B16", text("[0.5, 1) Gy")},
        {"A17", text("band 3")},
        {"B17", text("[1, inf) Gy")},
        {"A18", text("band rule")},
        {"B18", text("by dose")},
        {"A19", text("date")},
        {"B19", text("2026-03-14 09:26:53 UTC")},
        {"A20", text("program")},
        {"B20", text(std::string("ORBELA ") + kVersion)},
    };
    // libxlsxwriter writes a number to 16 significant digits, one more than the report shows:
    // the covariance and a coefficient typed to more digits read back within that.
    ASSERT_EQ(book["Calibration"]["cells"].size(), calibrationCells.size());
    for (const auto &[cell, want] : calibrationCells.items()) {
        const Json &got = book["Calibration"]["cells"][cell];
        EXPECT_EQ(got[0], want[0]) << cell;
        if (want[0] == "n")
            EXPECT_NEAR(got[1].get<double>(), want[1].get<double>(),
                        5e-16 * std::fabs(want[1].get<double>()))
                << cell;
        else
            EXPECT_EQ(got[1], want[1]) << cell;
    }
    EXPECT_EQ(book["Calibration"]["freeze"], "A2");
}

// The workbook holds the CSV's columns cell for cell: the same header, and each CSV field as the
// cell's text or number, with a covariance (Merkle's limits and the posterior's columns filled)
// and two band limits, by probability; texts guarded in the CSV are the plain texts in the sheet.
TEST(BatchSpreadsheet, HoldsTheCsvCellForCell)
{
    const PlainMainFields curve
        = calibrated("0.0012803190139270176", "0.0210387243280200226", "0.063032534043601901");
    const UncertaintyInput in = iaeaFit();
    TriageBands bands {{0.5, 1}};
    bands.byProbability = true;
    std::vector<BatchRow> rows;
    for (const SampleInput &sample : std::vector<SampleInput> {{"A", "100", "361"},
                                                               {"=1+1", "+7", "1200"},
                                                               {" B ", "2", "500"},
                                                               {"Ann, B.", "10", "0"},
                                                               {"x", "1.5", "100"}})
        rows.push_back(computeRow(curve, sample, bands, BatchUncertainty(in)));
    const std::string csv = batchCsv(rows, bands);
    const ScratchFolder folder("batch xlsx");
    const std::string path = folder.file("batch.xlsx");
    batchSpreadsheet(path, rows, {curve.Edit1.text(), curve.Edit2.text(), curve.Edit3.text(), in},
                     bands, "d");
    const Json book = readDocument("xlsx", path);
    ASSERT_TRUE(book.is_object());
    const Json &cells = book["Samples"]["cells"];

    std::istringstream stream(csv);
    CsvReader reader(stream);
    std::vector<std::string> record;
    int line = 0;
    std::size_t columns = 0;
    while (reader.next(record)) {
        ++line;
        if (line == 1)
            columns = record.size();
        ASSERT_EQ(record.size(), columns) << "line " << line;
        for (std::size_t column = 0; column < record.size(); ++column) {
            const std::string name = cellName(int(column), line);
            SCOPED_TRACE(name + " from \"" + record[column] + "\"");
            std::string field = record[column];
            if (field.empty()) {
                EXPECT_FALSE(cells.contains(name));
                continue;
            }
            ASSERT_TRUE(cells.contains(name));
            const Json &cell = cells[name];
            if (cell[0] == "n") {
                EXPECT_EQ(cell[1].get<double>(), static_cast<double>(toReal(field, '.')));
            } else {
                // The CSV's guard against formulas is the sheet's text cell.
                if (field.size() > 1 && field[0] == '\''
                    && std::string_view("=+-@\t\r").find(field[1]) != std::string_view::npos)
                    field.erase(0, 1);
                EXPECT_EQ(cell, text(field));
            }
        }
    }
    EXPECT_EQ(line, 6);
    EXPECT_EQ(columns, 17u);
    for (const auto &[name, cell] : cells.items()) {
        std::size_t row = 0;
        ASSERT_NO_THROW(row = std::stoul(name.substr(1)));
        EXPECT_LE(row, 6u) << name;
        EXPECT_LT(std::size_t(name[0] - 'A'), columns) << name;
    }
    EXPECT_EQ(book["Calibration"]["cells"]["A18"], text("band rule"));
    EXPECT_EQ(book["Calibration"]["cells"]["B18"], text(kBandRuleByProbability));
}

// A number cell shows the decimals the window shows, by its format: a dose shown 1.2345 is
// "0.0000", a coefficient typed 0.02 is "0.00", a count as it comes.
TEST(BatchSpreadsheet, EachNumberCellShowsTheDecimalsTheWindowShows)
{
    const ScopedFormatSettings settings(settingsOf(kDotLocale));
    const PlainMainFields curve = calibrated("0.001", "0.02", "0.0500");
    const std::vector<BatchRow> rows {computeRow(curve, {"A", "50", "500"}, TriageBands {}),
                                      computeRow(curve, {"B", "0", "500"}, TriageBands {})};
    ASSERT_TRUE(rows[0].count.estimated()) << rows[0].count.error;
    ASSERT_EQ(rows[0].count.yield, "0.1000");
    ASSERT_EQ(rows[1].count.yield, "0.0000");
    const ScratchFolder folder("batch xlsx");
    const std::string path = folder.file("batch.xlsx");
    batchSpreadsheet(path, rows, {"0.001", "0.02", "0.0500", std::nullopt}, TriageBands {}, "d");
    const Json book = readDocument("xlsx", path);
    ASSERT_TRUE(book.is_object());
    const Json &samples = book["Samples"]["formats"];
    for (const char *count : {"B2", "C2", "B3", "C3"})
        EXPECT_EQ(samples[count], "General") << count;
    for (const char *yield : {"D2", "D3"})
        EXPECT_EQ(samples[yield], "0.0000") << yield;
    for (const char *dose : {"E2", "F2", "G2"}) // the dose and its Poisson limits
        EXPECT_EQ(samples[dose], "0.0000") << dose;
    const Json &calibration = book["Calibration"]["formats"];
    EXPECT_EQ(calibration["B2"], "0.000"); // c, as typed
    EXPECT_EQ(calibration["B3"], "0.00"); // b
    EXPECT_EQ(calibration["B4"], "0.0000"); // a
}

// Without the fit's covariance the sheet says so, in place of the covariance, phi and k; and a
// cell's text is cut to what a cell holds, at a character's end.
TEST(BatchSpreadsheet, UnknownCovarianceAndOverlongTexts)
{
    const PlainMainFields curve = calibrated("0.001", "0.02", "0.05");
    const std::string name = std::string(32766, 'x') + "\u00e9"; // the é would end past the cell
    const std::vector<BatchRow> rows {computeRow(curve, {name, "5", "100"}, TriageBands {})};
    const ScratchFolder folder("batch xlsx");
    const std::string path = folder.file("batch.xlsx");
    batchSpreadsheet(path, rows, {"0.001", "0.02", "0.05", std::nullopt}, TriageBands {}, "d");
    const Json book = readDocument("xlsx", path);
    ASSERT_TRUE(book.is_object());
    EXPECT_EQ(book["Samples"]["cells"]["A2"], text(std::string(32766, 'x')));
    EXPECT_EQ(book["Calibration"]["cells"]["A5"], text("covariance"));
    EXPECT_EQ(book["Calibration"]["cells"]["B5"], text(kCovarianceNotKnownNote));
    EXPECT_EQ(book["Calibration"]["cells"]["A6"], text("band limit 1 (Gy)"));
}

} // namespace
} // namespace orbela
