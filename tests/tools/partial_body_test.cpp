// The partial-body exposure window on plain fields: Count, Clear, the opener and the report.
// Expected texts follow from the rules by hand (Dolphin's equation, the u-test, the curve and the
// D0 correction worked out to more digits than shown); the arithmetic stands beside the rows.
#include "tools/partial_body.h"

#include "calibration/data_file_commands.h"
#include "calibration/fit.h"
#include "calibration/main_fields.h"
#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "common/plain_fields.h"
#include "dose/count_command.h"
#include "reports/report_text.h"
#include "support/locales.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace orbela {
namespace {

using namespace test; // the locales and their texts

using testing::ElementsAre;
using Texts = std::map<std::string, std::string>;

Texts inLocale(const Texts &dotTexts, const Locale &locale)
{
    Texts texts;
    for (const auto &[name, text] : dotTexts)
        texts[name] = inLocale(text, locale);
    return texts;
}

struct Curve
{
    std::string c, b, a;
};

const Curve kWorkedCurve {"0.001", "0.02", "0.06"};
const std::vector<std::string> kWorkedCounts {"450", "30", "12", "5", "3"};

std::string seriesText(const SeriesField &series)
{
    const auto points = series.points();
    if (points.empty())
        return "empty";
    std::ostringstream text;
    text << points.size() << " points, (" << points.front().x << ", " << points.front().y
         << ") to (" << points.back().x << ", " << points.back().y << ")";
    return text.str();
}

// The main window and the partial-body window, opened as the "PBE" button opens it on a main
// window whose coefficients were typed.
class Windows
{
public:
    explicit Windows(const Curve &curve)
    {
        setUpMainFields(main);
        plainMain.Edit1.setText(curve.c);
        plainMain.Edit2.setText(curve.b);
        plainMain.Edit3.setText(curve.a);
        setUpPbeFields(pbe);
        pbeOpen(pbe, main);
    }
    Windows(const Windows &) = delete;
    Windows &operator=(const Windows &) = delete;

    // Rows 1 .. 11 from the top: counts (missing ones "0") and, after a drag, other labels.
    void setRows(const std::vector<std::string> &counts,
                 const std::vector<std::string> &labels = {})
    {
        for (int row = 1; row <= kPbeClasses; ++row) {
            const auto i = static_cast<std::size_t>(row - 1);
            plainPbe.StringGrid1.setCell(0, row,
                                         labels.empty() ? std::to_string(row - 1) : labels[i]);
            plainPbe.StringGrid1.setCell(1, row, i < counts.size() ? counts[i] : "0");
        }
    }

    // The texts of an earlier Count in every output and a stale search position, so whatever a
    // Count fails to reset shows.
    void markOutputs()
    {
        for (TextField *field : outputs())
            field->setText("9.99");
        plainPbe.Edit21.setText("No");
        plainPbe.resultsVisible.setValue(false);
        plainPbe.candidatePosition = 17;
    }

    // An observation, its estimate and its marks in the main window, and the curve of the
    // coefficients, so whatever a command leaves alone shows.
    void markMain()
    {
        int i = 4;
        for (TextField *field :
             {&plainMain.Edit4, &plainMain.Edit5, &plainMain.Edit6, &plainMain.Edit7,
              &plainMain.Edit8, &plainMain.Edit9, &plainMain.Edit10, &plainMain.Edit11})
            field->setText(std::to_string(i++) + "5");
        for (SeriesField *series : {&plainMain.Series1, &plainMain.Series3, &plainMain.Series4,
                                    &plainMain.Series5, &plainMain.Series6, &plainMain.Series7})
            series->replace({{0.5, 1.0}, {1.5, 2.0}});
        plainMain.Series2.replace(calibrationCurve(toReal(plainMain.Edit3.text()),
                                                   toReal(plainMain.Edit2.text()),
                                                   toReal(plainMain.Edit1.text())));
    }

    void count() { pbeCountCommand(pbe, main, ui, &mainUi); }

    std::vector<TextField *> outputs()
    {
        return {&plainPbe.Edit1,  &plainPbe.Edit18, &plainPbe.Edit11, &plainPbe.Edit3,
                &plainPbe.Edit2,  &plainPbe.Edit23, &plainPbe.Edit14, &plainPbe.Edit16,
                &plainPbe.Edit10, &plainPbe.Edit6,  &plainPbe.Edit17};
    }

    // Every text field of the window by name.
    Texts texts() const
    {
        const PlainPbeFields &w = plainPbe;
        return {
            {"Edit1", w.Edit1.text()},   {"Edit2", w.Edit2.text()},   {"Edit3", w.Edit3.text()},
            {"Edit6", w.Edit6.text()},   {"Edit10", w.Edit10.text()}, {"Edit11", w.Edit11.text()},
            {"Edit14", w.Edit14.text()}, {"Edit16", w.Edit16.text()}, {"Edit17", w.Edit17.text()},
            {"Edit18", w.Edit18.text()}, {"Edit19", w.Edit19.text()}, {"Edit21", w.Edit21.text()},
            {"Edit23", w.Edit23.text()}};
    }

    std::vector<std::string> column(int column) const
    {
        std::vector<std::string> cells;
        for (int row = 1; row <= kPbeClasses; ++row)
            cells.push_back(plainPbe.StringGrid1.cell(column, row));
        return cells;
    }

    // Every field of the main window, the series by their extent.
    Texts mainState() const
    {
        const PlainMainFields &m = plainMain;
        Texts state {{"Edit1", m.Edit1.text()},          {"Edit2", m.Edit2.text()},
                     {"Edit3", m.Edit3.text()},          {"Edit4", m.Edit4.text()},
                     {"Edit5", m.Edit5.text()},          {"Edit6", m.Edit6.text()},
                     {"Edit7", m.Edit7.text()},          {"Edit8", m.Edit8.text()},
                     {"Edit9", m.Edit9.text()},          {"Edit10", m.Edit10.text()},
                     {"Edit11", m.Edit11.text()},        {"Edit12", m.Edit12.text()},
                     {"Series1", seriesText(m.Series1)}, {"Series2", seriesText(m.Series2)},
                     {"Series3", seriesText(m.Series3)}, {"Series4", seriesText(m.Series4)},
                     {"Series5", seriesText(m.Series5)}, {"Series6", seriesText(m.Series6)},
                     {"Series7", seriesText(m.Series7)}};
        std::string table;
        for (int row = 0; row < m.StringGrid1.rowCount(); ++row)
            for (int column = 0; column < m.StringGrid1.columnCount(); ++column)
                table += m.StringGrid1.cell(column, row) + "|";
        state["table"] = table;
        return state;
    }

    PlainMainFields plainMain;
    MainFields main = plainMain.fields();
    PlainPbeFields plainPbe;
    PbeFields pbe = plainPbe.fields();
    RecordingUi ui;
    RecordingUi mainUi;
};

// The window's texts before any Count: "0" everywhere, no verdict, D0 as the opener sets it.
Texts startTexts()
{
    return {{"Edit1", "0"},  {"Edit2", "0"},  {"Edit3", "0"},    {"Edit6", "0"},
            {"Edit10", "0"}, {"Edit11", "0"}, {"Edit14", "0"},   {"Edit16", "0"},
            {"Edit17", "0"}, {"Edit18", "0"}, {"Edit19", "2.7"}, {"Edit21", "Yes/No"},
            {"Edit23", "0"}};
}

Texts withTexts(Texts texts, const Texts &changed)
{
    for (const auto &[name, text] : changed)
        texts[name] = text;
    return texts;
}

// A main window after a Count that got past the statistics: no observation, estimate or marks,
// the coefficients and the curve as they were.
Texts cleaned(Texts main)
{
    for (const char *name :
         {"Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "Edit9", "Edit10", "Edit11"})
        main[name] = "0";
    for (const char *name : {"Series1", "Series3", "Series4", "Series5", "Series6", "Series7"})
        main[name] = "empty";
    return main;
}

// ---------------------------------------------------------------------------------------------
// The calculations

// Dolphin's g(y) = y / (1 - e^-y), evaluated apart in 30 digits: g(0.01) = 1.005008,
// g(0.17) = 1.087407, g(0.18) = 1.092699, g(1.05) = 1.615230, g(1.06) = 1.621926,
// g(4.44) = 4.492999, g(4.45) = 4.502584.
TEST(DolphinGridSearch, TakesTheNearerCandidateAroundT)
{
    const struct
    {
        double T;
        const char *yield;
        std::size_t position;
    } cases[] = {
        {1.62, "1.06", 105}, // 0.0048 above g(1.05), 0.0019 below g(1.06)
        {1.09, "0.17", 17}, // 0.0026 above g(0.17), 0.0027 below g(0.18)
        {4.5, "4.45", 444}, // the grid's end: 0.0070 above g(4.44), 0.0026 below g(4.45)
        {1.0, "0.01", 1}, // below g(0.01): the first candidate
        {1.005, "0.01", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.T);
        const DolphinSearch search = dolphinGridSearch(c.T);
        EXPECT_EQ(pbeCandidates()[search.winner], c.yield);
        EXPECT_EQ(search.yield, std::stod(c.yield));
        EXPECT_EQ(search.position, c.position);
    }
}

// Against the same sums in 30 digits: the worked example (X = 81, N = 500, S = 171) gives
// s^2 = 0.3163888, index 1.9530171454019, u = 15.147239938534; 400 single aberrations in 500
// cells index 0.2004008016032, u = -12.645941628814; X = 1 has no q, so u is 0.
TEST(DispersionTest, GivesTheIndexAndTheUOfTheDistribution)
{
    const struct
    {
        std::int64_t X, N;
        double S;
        double index, u;
    } cases[] = {
        {81, 500, 171, 1.95301714540191494, 15.1472399385337203},
        {400, 500, 400, 0.200400801603206413, -12.6459416288135190},
        {1, 2, 1, 1.0, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.X);
        const double mean = static_cast<double>(static_cast<Extended>(c.X) / c.N);
        const DispersionTest t = dispersionTest(c.X, c.N, c.S, mean);
        EXPECT_NEAR(static_cast<double>(t.index), c.index, 1e-12 * c.index);
        EXPECT_NEAR(static_cast<double>(t.u), c.u, 1e-12 * std::fabs(c.u));
        if (c.u == 0) {
            EXPECT_EQ(t.u, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Count

enum class MainAfter { Untouched, Clean };

struct CountCase
{
    const char *name;
    std::vector<std::string> counts; // rows 1 .. from the top; "" is an emptied cell
    Texts expected; // the outputs that differ from the start texts
    std::vector<std::string> messages;
    bool resultsVisible = true;
    MainAfter main = MainAfter::Clean;
    std::optional<std::vector<std::string>> mainMessages = std::vector<std::string> {};
    Curve curve = kWorkedCurve;
    std::optional<std::string> d0 = std::nullopt; // typed into D0 before Count
    std::vector<std::string> labels = {}; // rows dragged: the class labels from the top
};

void PrintTo(const CountCase &c, std::ostream *os)
{
    *os << c.name;
}

// The worked example: X = 30 + 24 + 15 + 12 = 81, N = 500, N0 = 450, S = 30 + 48 + 45 + 48 = 171;
// T = 81 / 50 = 1.62 between g(1.05) = 1.6152 and g(1.06) = 1.6219, nearer the upper;
// s^2 = (171 - 81 * 0.162) / 499 = 0.316389, index 1.953017; q = 998 (1 - 1/81),
// u = 499 * 0.953017 / sqrt(985.679) = 15.147240; D = (sqrt(0.0004 + 0.24 * 1.059) - 0.02) / 0.12
// = 4.037828; f = 0.162 / 1.06, p = exp(-0.368242 * 4.037828) = 0.226085, F = 0.443819; the main
// window's dose for 0.162: (sqrt(0.0004 + 0.24 * 0.161) - 0.02) / 0.12 = 1.479879.
const Texts kWorkedResults {{"Edit1", "81"},      {"Edit2", "500"},      {"Edit3", "450"},
                            {"Edit11", "50"},     {"Edit18", "0.1620"},  {"Edit10", "1.060"},
                            {"Edit23", "1.9530"}, {"Edit14", "15.1472"}, {"Edit21", "No"},
                            {"Edit16", "1.4799"}, {"Edit6", "4.0378"},   {"Edit17", "44.38"}};

Texts workedWith(const Texts &changed)
{
    return withTexts(kWorkedResults, changed);
}

const std::vector<CountCase> kCountCases {
    {"WorkedExample", kWorkedCounts, kWorkedResults, {}},
    // X = 150 + 80 + 24 + 8 = 262, S = 414, T = 1.31 -> 0.57; index 1.058269, u = 0.922157.
    {"PoissonianVariant",
     {"300", "150", "40", "8", "2"},
     {{"Edit1", "262"},
      {"Edit2", "500"},
      {"Edit3", "300"},
      {"Edit11", "200"},
      {"Edit18", "0.5240"},
      {"Edit10", "0.570"},
      {"Edit23", "1.0583"},
      {"Edit14", "0.9222"},
      {"Edit21", "Yes"},
      {"Edit16", "2.7904"},
      {"Edit6", "2.9173"},
      {"Edit17", "97.09"}},
     {kPbePoissonianMessage},
     false},
    // X = S = 400, T = 1 -> 0.01; s^2 = 80 / 499, index 0.200401; u = -399 / sqrt(995.505). The
    // whole-body dose of 400 aberrations is beyond the main window's limit of 300, which this
    // window says in its own words. f = 0.8 / 0.01 = 80: Dolphin's method does not apply.
    {"UnderdispersedVariant",
     {"100", "400"},
     {{"Edit1", "400"},
      {"Edit2", "500"},
      {"Edit3", "100"},
      {"Edit11", "400"},
      {"Edit18", "0.8000"},
      {"Edit10", "0.010"},
      {"Edit23", "0.2004"},
      {"Edit14", "-12.6459"},
      {"Edit21", "No"},
      {"Edit16", "0"},
      {"Edit6", ""},
      {"Edit17", ""}},
     {kPbeUnderdispersedMessage, kPbeWholeBodyTooManyMessage},
     false,
     MainAfter::Clean,
     std::vector<std::string> {}},
    // T = 450 / 100 = 4.5 exactly: g(4.44) = 4.4930, g(4.45) = 4.5026, the upper is nearer.
    {"TIsFourAndAHalf",
     {"10", "0", "0", "0", "50", "50"},
     {{"Edit1", "450"},
      {"Edit2", "110"},
      {"Edit3", "10"},
      {"Edit11", "100"},
      {"Edit18", "4.0909"},
      {"Edit10", "4.450"},
      {"Edit23", "0.4689"},
      {"Edit14", "-3.9251"},
      {"Edit21", "No"},
      {"Edit16", "0"},
      {"Edit6", "8.4460"},
      {"Edit17", "99.61"}},
     {kPbeUnderdispersedMessage, kPbeWholeBodyTooManyMessage},
     false,
     MainAfter::Clean,
     std::vector<std::string> {}},
    // T = (49 * 4 + 51 * 5) / 100 = 4.51: the nearest step above 4.5 stops before the search.
    {"TJustAboveFourAndAHalf",
     {"0", "0", "0", "0", "49", "51"},
     {{"Edit1", "451"}, {"Edit2", "100"}, {"Edit3", "0"}, {"Edit11", "100"}},
     {kPbeTooManyAberrationsMessage},
     true,
     MainAfter::Untouched,
     std::vector<std::string> {}},
    {"TFarAboveFourAndAHalf",
     {"3", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1"},
     {{"Edit1", "10"}, {"Edit2", "4"}, {"Edit3", "3"}, {"Edit11", "1"}},
     {kPbeTooManyAberrationsMessage},
     true,
     MainAfter::Untouched},
    {"OnlyClassZero",
     {"500"},
     {{"Edit2", "500"}, {"Edit3", "500"}, {"Edit10", "0.000"}},
     {kPbeNoAberrantCellsMessage}},
    {"NoData", {}, {}, {kPbeNoDataMessage}, true, MainAfter::Untouched},
    // X = 1 makes q = 0, so u = 0; s^2 = (1 - 1/N) / (N - 1) = 1/N = mean. T = 1 -> 0.01.
    // N = 3 and 7 give a mean 1/N that is no exact double. f = mean / 0.01 is far above 1: no
    // partial body dose or percent (the hidden results say nothing).
    {"OneAberrationInTwoCells",
     {"1", "1"},
     {{"Edit1", "1"},
      {"Edit2", "2"},
      {"Edit3", "1"},
      {"Edit11", "1"},
      {"Edit18", "0.5000"},
      {"Edit10", "0.010"},
      {"Edit23", "1.0000"},
      {"Edit14", "0.0000"},
      {"Edit21", "Yes"},
      {"Edit16", "2.7220"},
      {"Edit6", ""},
      {"Edit17", ""}},
     {kPbePoissonianMessage},
     false},
    {"OneAberrationInThreeCells",
     {"2", "1"},
     {{"Edit1", "1"},
      {"Edit2", "3"},
      {"Edit3", "2"},
      {"Edit11", "1"},
      {"Edit18", "0.3333"},
      {"Edit10", "0.010"},
      {"Edit23", "1.0000"},
      {"Edit14", "0.0000"},
      {"Edit21", "Yes"},
      {"Edit16", "2.1927"},
      {"Edit6", ""},
      {"Edit17", ""}},
     {kPbePoissonianMessage},
     false},
    {"OneAberrationInSevenCells",
     {"6", "1"},
     {{"Edit1", "1"},
      {"Edit2", "7"},
      {"Edit3", "6"},
      {"Edit11", "1"},
      {"Edit18", "0.1429"},
      {"Edit10", "0.010"},
      {"Edit23", "1.0000"},
      {"Edit14", "0.0000"},
      {"Edit21", "Yes"},
      {"Edit16", "1.3800"},
      {"Edit6", ""},
      {"Edit17", ""}},
     {kPbePoissonianMessage},
     false},
    // u = (N S / X - X - (N - 1)) / sqrt(2 (N - 1)(X - 1) / X) with N = 501, X = 361, S = 665:
    // (333165 / 361 - 861) / (11400 / 361) = 22344 / 11400 = 1.96 exactly, in rationals, and
    // Poissonian. Counts reach |u| = 1.96 only in rationals (this is the one case up to N = 400000
    // with X < 60000 and none on the negative side): the rounded mean and variance leave the
    // computed u a rounding away from 1.96, so this row cannot tell "u > 1.96" from "u >= 1.96".
    // The rows after it hold the threshold from both sides, for both signs, within 0.001.
    {"UIsExactlyTheThreshold",
     {"292", "57", "152"},
     {{"Edit1", "361"},
      {"Edit2", "501"},
      {"Edit3", "292"},
      {"Edit11", "209"},
      {"Edit18", "0.7206"},
      {"Edit10", "1.210"},
      {"Edit23", "1.1238"},
      {"Edit14", "1.9600"},
      {"Edit21", "Yes"},
      {"Edit16", "0"},
      {"Edit6", "4.3253"},
      {"Edit17", "87.86"}},
     {kPbePoissonianMessage, kPbeWholeBodyTooManyMessage},
     false,
     MainAfter::Clean,
     std::vector<std::string> {}},
    // u = 1.960839: just over the threshold.
    {"UJustAboveTheThreshold",
     {"280", "64", "149", "7"},
     {{"Edit1", "383"},
      {"Edit2", "500"},
      {"Edit3", "280"},
      {"Edit11", "220"},
      {"Edit18", "0.7660"},
      {"Edit10", "1.230"},
      {"Edit23", "1.1240"},
      {"Edit14", "1.9608"},
      {"Edit21", "No"},
      {"Edit16", "0"},
      {"Edit6", "4.3623"},
      {"Edit17", "89.16"}},
     {kPbeWholeBodyTooManyMessage},
     true,
     MainAfter::Clean,
     std::vector<std::string> {}},
    // u = 1.959438: just under it.
    {"UJustBelowTheThreshold",
     {"304", "79", "117"},
     {{"Edit1", "313"},
      {"Edit2", "500"},
      {"Edit3", "304"},
      {"Edit11", "196"},
      {"Edit18", "0.6260"},
      {"Edit10", "1.020"},
      {"Edit23", "1.1239"},
      {"Edit14", "1.9594"},
      {"Edit21", "Yes"},
      {"Edit16", "0"},
      {"Edit6", "3.9578"},
      {"Edit17", "87.22"}},
     {kPbePoissonianMessage, kPbeWholeBodyTooManyMessage},
     false,
     MainAfter::Clean,
     std::vector<std::string> {}},
    // u = -1.959964 and -1.960034 both show as -1.9600; the verdict goes by the value.
    {"UJustInsideTheNegativeThreshold",
     {"206", "130", "149", "15"},
     {{"Edit1", "473"},
      {"Edit2", "500"},
      {"Edit3", "206"},
      {"Edit11", "294"},
      {"Edit18", "0.9460"},
      {"Edit10", "1.040"},
      {"Edit23", "0.8760"},
      {"Edit14", "-1.9600"},
      {"Edit21", "Yes"},
      {"Edit16", "0"},
      {"Edit6", "3.9980"},
      {"Edit17", "97.77"}},
     {kPbePoissonianMessage, kPbeWholeBodyTooManyMessage},
     false,
     MainAfter::Clean,
     std::vector<std::string> {}},
    {"UJustBeyondTheNegativeThreshold",
     {"191", "134", "148", "27"},
     {{"Edit1", "511"},
      {"Edit2", "500"},
      {"Edit3", "191"},
      {"Edit11", "309"},
      {"Edit18", "1.0220"},
      {"Edit10", "1.110"},
      {"Edit23", "0.8760"},
      {"Edit14", "-1.9600"},
      {"Edit21", "No"},
      {"Edit16", "0"},
      {"Edit6", "4.1358"},
      {"Edit17", "98.16"}},
     {kPbeUnderdispersedMessage, kPbeWholeBodyTooManyMessage},
     false,
     MainAfter::Clean,
     std::vector<std::string> {}},
    // A single cell with aberrations has no variance: the yield is searched (T = 2 lies between
    // g(1.59) = 1.9973 and g(1.60) = 2.0048, nearer the lower), nothing after it.
    {"SingleAberrantCell",
     {"0", "0", "1"},
     {{"Edit1", "2"}, {"Edit2", "1"}, {"Edit3", "0"}, {"Edit11", "1"}, {"Edit10", "1.590"}},
     {kPbeSingleCellMessage}},
    {"SingleCellWithoutAberrations",
     {"1"},
     {{"Edit2", "1"}, {"Edit3", "1"}, {"Edit10", "0.000"}},
     {kPbeNoAberrantCellsMessage}},
    // The curve reaches Yf = 0.01 only at a negative dose: D = (sqrt(0.0004 - 0.24 * 0.001) - 0.02)
    // / 0.12 = -0.061257 shows as "0"; p = exp(0.368242 * 0.061257) = 1.022814 and f = 0.5, so
    // F = 1 / (1 + p) = 49.44% (50.00% from a dose of 0). The main window's curve never comes
    // down to the whole-body yield 0.005 (its lowest point is 0.011 - 0.0004 / 0.24 = 0.0093).
    {"NegativePartialBodyDose",
     {"995", "5"},
     {{"Edit1", "5"},
      {"Edit2", "1000"},
      {"Edit3", "995"},
      {"Edit11", "5"},
      {"Edit18", "0.0050"},
      {"Edit10", "0.010"},
      {"Edit23", "0.9960"},
      {"Edit14", "-0.1001"},
      {"Edit21", "Yes"},
      {"Edit16", "0"},
      {"Edit6", "0"},
      {"Edit17", "49.44"}},
     {kPbePoissonianMessage},
     false,
     MainAfter::Clean,
     std::vector<std::string> {kDataTooSmallMessage},
     {"0.011", "0.02", "0.06"}},
    // A straight line: D = (0.01 - 0.02) / 0.1 = -0.1, p = exp(0.0368242) = 1.037511,
    // F = 1 / (1 + p) = 49.08%.
    {"NegativePartialBodyDoseOnALine",
     {"995", "5"},
     {{"Edit1", "5"},
      {"Edit2", "1000"},
      {"Edit3", "995"},
      {"Edit11", "5"},
      {"Edit18", "0.0050"},
      {"Edit10", "0.010"},
      {"Edit23", "0.9960"},
      {"Edit14", "-0.1001"},
      {"Edit21", "Yes"},
      {"Edit16", "0"},
      {"Edit6", "0"},
      {"Edit17", "49.08"}},
     {kPbePoissonianMessage},
     false,
     MainAfter::Clean,
     std::vector<std::string> {},
     {"0.02", "0.1", "0"}},
    // D = -0.00004 shows as "0.0000", which does not read as below 0, so it stays.
    {"NegativeDoseThatRoundsToZero",
     {"995", "5"},
     {{"Edit1", "5"},
      {"Edit2", "1000"},
      {"Edit3", "995"},
      {"Edit11", "5"},
      {"Edit18", "0.0050"},
      {"Edit10", "0.010"},
      {"Edit23", "0.9960"},
      {"Edit14", "-0.1001"},
      {"Edit21", "Yes"},
      {"Edit16", "0"},
      {"Edit6", "0.0000"},
      {"Edit17", "50.00"}},
     {kPbePoissonianMessage},
     false,
     MainAfter::Clean,
     std::vector<std::string> {},
     {"0.01004", "1", "0"}},
    // A falling curve never reaches 1.06 (0.01 - 0.04 * 1.06 < 0), but reaches the whole-body
    // yield 0.162: (sqrt(0.00352) - 0.1) / -0.02 = 2.033518. The dose and percent stay "0".
    {"YieldBelowTheCurve",
     kWorkedCounts,
     workedWith({{"Edit16", "2.0335"}, {"Edit6", "0"}, {"Edit17", "0"}}),
     {kPbeBelowCurveMessage},
     true,
     MainAfter::Clean,
     std::nullopt,
     {"0", "0.1", "-0.01"}},
    // D = 1.06 / 0.001 = 1060 Gy: grouped, and read back as positive. p is tiny, so F = 100%.
    {"ThousandsOfGray",
     kWorkedCounts,
     workedWith({{"Edit16", "162.0000"}, {"Edit6", "1,060.0000"}, {"Edit17", "100.00"}}),
     {},
     true,
     MainAfter::Clean,
     std::vector<std::string> {},
     {"0", "0.001", "0"}},
    // No slope and no curvature: D = 0, p = 1, F = f = 0.162 / 1.06.
    {"FlatCurve",
     kWorkedCounts,
     workedWith({{"Edit16", "0.0000"}, {"Edit6", "0.0000"}, {"Edit17", "15.28"}}),
     {},
     true,
     MainAfter::Clean,
     std::vector<std::string> {},
     {"0.001", "0", "0"}},
    // D0 = 1.5: lambda = 0.662835, p = exp(-lambda * 4.037828) = 0.068810, F = 72.39%.
    {"OwnD0",
     kWorkedCounts,
     workedWith({{"Edit19", "1.5"}, {"Edit17", "72.39"}}),
     {},
     true,
     MainAfter::Clean,
     std::vector<std::string> {},
     kWorkedCurve,
     "1.5"},
    {"EmptyD0",
     kWorkedCounts,
     kWorkedResults,
     {},
     true,
     MainAfter::Clean,
     std::vector<std::string> {},
     kWorkedCurve,
     ""},
    {"ZeroD0",
     kWorkedCounts,
     kWorkedResults,
     {},
     true,
     MainAfter::Clean,
     std::vector<std::string> {},
     kWorkedCurve,
     "0"},
    {"NegativeD0",
     kWorkedCounts,
     kWorkedResults,
     {},
     true,
     MainAfter::Clean,
     std::vector<std::string> {},
     kWorkedCurve,
     "-1.5"},
    {"EmptyCountCells", {"450", "30", "12", "5", "3", "", "", "0", "", "", ""}, kWorkedResults, {}},
    // Rows dragged, class 0 still on top: the sums follow the labels, so nothing changes.
    {"DraggedRowsClassZeroOnTop",
     {"450", "3", "5", "12", "30"},
     kWorkedResults,
     {},
     true,
     MainAfter::Clean,
     std::vector<std::string> {},
     kWorkedCurve,
     std::nullopt,
     {"0", "4", "3", "2", "1", "5", "6", "7", "8", "9", "10"}},
    // Class 2 dragged to the top: its 12 cells count as without aberrations, and the other rows
    // carry their own labels: X = 450 * 0 + 30 * 1 + 5 * 3 + 3 * 4 = 57, S = 123, N - N0 = 488.
    // T = 0.1168 is below g(0.01), so Yf = 0.01; s^2 = (123 - 57 * 0.114) / 499, index 2.0480.
    // f = 0.114 / 0.01 is above 1: Dolphin's method does not apply, and the window says so.
    {"DraggedRowsOtherClassOnTop",
     {"12", "450", "30", "5", "3"},
     {{"Edit1", "57"},
      {"Edit2", "500"},
      {"Edit3", "12"},
      {"Edit11", "488"},
      {"Edit18", "0.1140"},
      {"Edit10", "0.010"},
      {"Edit23", "2.0480"},
      {"Edit14", "16.7008"},
      {"Edit21", "No"},
      {"Edit16", "1.2158"},
      {"Edit6", ""},
      {"Edit17", ""}},
     {kPbeDolphinNotApplicableMessage},
     true,
     MainAfter::Clean,
     std::vector<std::string> {},
     kWorkedCurve,
     std::nullopt,
     {"2", "0", "1", "3", "4", "5", "6", "7", "8", "9", "10"}},
    // Class 1 on top and class 0 below it: 100 "aberrant" cells with no aberrations at all.
    {"DraggedRowsAberrantCellsWithoutAberrations",
     {"5", "100"},
     {{"Edit2", "105"}, {"Edit3", "5"}, {"Edit11", "100"}, {"Edit10", "0.000"}},
     {kPbeNoAberrationsMessage},
     true,
     MainAfter::Clean,
     std::vector<std::string> {},
     kWorkedCurve,
     std::nullopt,
     {"1", "0", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    // A negative count, or a total beyond 32 bits (summed in 64, not wrapped), is refused as soon
    // as the totals are read: the sum stays "0" and the main window is not touched.
    {"NegativeCount",
     {"450", "30", "-3", "5"},
     {},
     {kPbeNegativeCountMessage},
     true,
     MainAfter::Untouched},
    {"NegativeCountInClassZero",
     {"-1", "30"},
     {},
     {kPbeNegativeCountMessage},
     true,
     MainAfter::Untouched},
    {"TotalOfCellsOverThirtyTwoBits",
     {"2147483647", "1"},
     {},
     {kPbeTooLargeMessage},
     true,
     MainAfter::Untouched},
    {"TotalOfAberrationsOverThirtyTwoBits",
     {"0", "2", "1073741823"},
     {},
     {kPbeTooLargeMessage},
     true,
     MainAfter::Untouched},
    // The largest totals that fit: N = 2^31 - 1 with X = 1 (q = 0 again), and X = 2^31 - 1.
    {"LargestTotalOfCells",
     {"2147483646", "1"},
     {{"Edit1", "1"},
      {"Edit2", "2147483647"},
      {"Edit3", "2147483646"},
      {"Edit11", "1"},
      {"Edit18", "0.0000"},
      {"Edit10", "0.010"},
      {"Edit23", "1.0000"},
      {"Edit14", "0.0000"},
      {"Edit21", "Yes"},
      {"Edit16", "0"},
      {"Edit6", "0.2550"},
      {"Edit17", "0.00"}},
     {kPbePoissonianMessage},
     false,
     MainAfter::Clean,
     std::nullopt},
    {"LargestTotalOfAberrations",
     {"0", "1", "1073741823"},
     {{"Edit1", "2147483647"},
      {"Edit2", "1073741824"},
      {"Edit3", "0"},
      {"Edit11", "1073741824"},
      {"Edit18", "2.0000"},
      {"Edit10", "1.590"},
      {"Edit23", "0.0000"},
      {"Edit14", "-23,170.4750"},
      {"Edit21", "No"},
      {"Edit16", "0"},
      {"Edit6", ""},
      {"Edit17", ""}},
     {kPbeUnderdispersedMessage, kPbeWholeBodyTooManyMessage},
     false,
     MainAfter::Clean,
     std::vector<std::string> {}},
};

class PbeCount : public testing::TestWithParam<std::tuple<CountCase, Locale>>
{
};

TEST_P(PbeCount, ShowsTheRulesResults)
{
    const auto &[c, locale] = GetParam();
    ScopedFormatSettings settings({locale.decimalSeparator, locale.thousandsSeparator});
    Windows w(
        {inLocale(c.curve.c, locale), inLocale(c.curve.b, locale), inLocale(c.curve.a, locale)});
    w.setRows(c.counts, c.labels);
    if (c.d0)
        w.plainPbe.Edit19.setText(inLocale(*c.d0, locale));
    w.markOutputs();
    w.markMain();
    const Texts mainBefore = w.mainState();
    const std::vector<std::string> labelsBefore = w.column(0);

    w.count();

    EXPECT_EQ(w.texts(), inLocale(withTexts(startTexts(), c.expected), locale));
    EXPECT_EQ(w.ui.messages, c.messages);
    if (c.mainMessages) {
        EXPECT_EQ(w.mainUi.messages, *c.mainMessages);
    }
    EXPECT_EQ(w.plainPbe.resultsVisible.value(), c.resultsVisible);
    EXPECT_EQ(w.plainPbe.candidatePosition, 0u);
    EXPECT_EQ(w.mainState(), c.main == MainAfter::Clean ? cleaned(mainBefore) : mainBefore);
    // The labels never move, and every emptied count is now "0".
    EXPECT_EQ(w.column(0), labelsBefore);
    std::vector<std::string> counts = c.counts;
    counts.resize(kPbeClasses, "0");
    for (auto &count : counts)
        if (count.empty())
            count = "0";
    EXPECT_EQ(w.column(1), counts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PbeCount, testing::Combine(testing::ValuesIn(kCountCases), testing::ValuesIn(kLocales)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

struct BadTextCase
{
    const char *name;
    std::vector<std::string> counts;
    std::optional<std::string> d0;
    std::optional<std::string> c; // typed over c after the curve was drawn
};

void PrintTo(const BadTextCase &c, std::ostream *os)
{
    *os << c.name;
}

class PbeCountBadText : public testing::TestWithParam<std::tuple<BadTextCase, Locale>>
{
};

// A text that does not read as its number ends Count with a conversion error before the main
// window is touched.
TEST_P(PbeCountBadText, IsAConversionError)
{
    const auto &[c, locale] = GetParam();
    ScopedFormatSettings settings({locale.decimalSeparator, locale.thousandsSeparator});
    Windows w({inLocale(kWorkedCurve.c, locale), inLocale(kWorkedCurve.b, locale),
               inLocale(kWorkedCurve.a, locale)});
    w.setRows(c.counts);
    w.markMain();
    if (c.d0)
        w.plainPbe.Edit19.setText(inLocale(*c.d0, locale));
    if (c.c)
        w.plainMain.Edit1.setText(inLocale(*c.c, locale));
    const Texts mainBefore = w.mainState();
    EXPECT_THROW(w.count(), ConversionError);
    EXPECT_EQ(w.mainState(), mainBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PbeCountBadText,
    testing::Combine(
        testing::Values(
            BadTextCase {"CountNotANumber", {"450", "abc"}, std::nullopt, std::nullopt},
            BadTextCase {"CountWithDecimals", {"450", "1.5"}, std::nullopt, std::nullopt},
            BadTextCase {"CountBeyondThirtyTwoBits", {"2147483648"}, std::nullopt, std::nullopt},
            BadTextCase {"D0WithTheOtherSeparator", kWorkedCounts, "2,7", std::nullopt},
            BadTextCase {"D0WithTwoSeparators", kWorkedCounts, "2.7.1", std::nullopt},
            BadTextCase {"CoefficientNotANumber", kWorkedCounts, std::nullopt, "abc"}),
        testing::ValuesIn(kLocales)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

class PbeCountHugeCoefficient : public testing::TestWithParam<int>
{
};

// A coefficient that reads but lies beyond the double range is an overflow, not an infinity
// that would go on into the doses.
TEST_P(PbeCountHugeCoefficient, IsAnOverflow)
{
    Windows w(kWorkedCurve);
    w.setRows(kWorkedCounts);
    w.markMain();
    TextField *coefficients[] = {&w.plainMain.Edit1, &w.plainMain.Edit2, &w.plainMain.Edit3};
    coefficients[GetParam()]->setText("1e309");
    const Texts mainBefore = w.mainState();
    try {
        w.count();
        ADD_FAILURE() << "no error";
    } catch (const FloatingPointError &error) {
        EXPECT_EQ(error.kind(), FloatingPointError::Kind::Overflow);
    }
    EXPECT_EQ(w.mainState(), mainBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, PbeCountHugeCoefficient, testing::Values(0, 1, 2),
                         [](const auto &info) { return std::string(1, "cba"[info.param]); });

// The main window's Count failing on its way: its busy cursor is the first thing it sets.
class FailingBusyUi : public RecordingUi
{
public:
    void setBusy(bool busy) override
    {
        if (busy)
            throw FloatingPointError(FloatingPointError::Kind::InvalidOperation);
        RecordingUi::setBusy(busy);
    }
};

TEST(PbeCountMainError, LeavesTheMainWindowCleanAndPropagates)
{
    Windows w(kWorkedCurve);
    w.setRows(kWorkedCounts);
    w.markMain();
    const Texts mainBefore = w.mainState();
    FailingBusyUi failing;
    EXPECT_THROW(pbeCountCommand(w.pbe, w.main, w.ui, &failing), FloatingPointError);
    EXPECT_EQ(w.mainState(), cleaned(mainBefore));
    // The steps before the main window's Count stand; the whole-body dose and the mean do not.
    EXPECT_EQ(w.texts(), withTexts(startTexts(), workedWith({{"Edit16", "0"}, {"Edit18", "0"}})));
    EXPECT_EQ(w.plainPbe.candidatePosition, 0u);
}

// Without a ui of its own, the main window's Count shows its messages through the window's,
// after this window's own. The curve 0.1 D - 0.1 D^2 peaks at 0.025: it reaches neither
// Yf = 1.06 nor the whole-body yield 0.162.
TEST(PbeCountMainMessages, FollowTheWindowsOwnWithoutAMainUi)
{
    Windows w({"0", "0.1", "-0.1"});
    w.setRows(kWorkedCounts);
    pbeCountCommand(w.pbe, w.main, w.ui);
    EXPECT_THAT(w.ui.messages, ElementsAre(kPbeBelowCurveMessage, kDataTooSmallMessage));
    EXPECT_EQ(w.plainPbe.Edit16.text(), "0");
}

// Records what the window showed when each message came up.
class SnapshotUi : public RecordingUi
{
public:
    explicit SnapshotUi(const PlainPbeFields &pbe)
        : m_pbe(pbe)
    { }
    void message(const std::string &text) override
    {
        RecordingUi::message(text);
        shownWith.push_back(
            {m_pbe.Edit21.text(), m_pbe.Edit14.text(), m_pbe.Edit6.text(), m_pbe.Edit16.text()});
    }
    std::vector<std::vector<std::string>> shownWith;

private:
    const PlainPbeFields &m_pbe;
};

// The verdict's message comes up once the verdict is written, and before either dose is.
TEST(PbeCountVerdict, IsShownBeforeTheResults)
{
    Windows w(kWorkedCurve);
    w.setRows({"300", "150", "40", "8", "2"});
    SnapshotUi ui(w.plainPbe);
    pbeCountCommand(w.pbe, w.main, ui, &w.mainUi);
    EXPECT_THAT(ui.messages, ElementsAre(kPbePoissonianMessage));
    EXPECT_THAT(ui.shownWith, ElementsAre(ElementsAre("Yes", "0.9222", "0", "0")));
    EXPECT_EQ(w.plainPbe.Edit6.text(), "2.9173");
}

// A second Count of other counts starts from nothing of the first.
TEST(PbeCountAgain, DependsOnTheNewCountsAlone)
{
    Windows w(kWorkedCurve);
    w.setRows({"300", "150", "40", "8", "2"});
    w.count();
    w.setRows(kWorkedCounts);
    w.count();
    EXPECT_EQ(w.texts(), withTexts(startTexts(), kWorkedResults));
    EXPECT_TRUE(w.plainPbe.resultsVisible.value());
    EXPECT_EQ(w.ui.messages, std::vector<std::string> {kPbePoissonianMessage});
}

TEST(PbeCandidates, AreTheHundredthsUpToFourPointFiftyOne)
{
    for (const Locale &locale : kLocales) {
        SCOPED_TRACE(locale.name);
        ScopedFormatSettings settings({locale.decimalSeparator, locale.thousandsSeparator});
        const auto &candidates = pbeCandidates();
        ASSERT_EQ(candidates.size(), 451u);
        EXPECT_EQ(candidates.front(), inLocale("0.01", locale));
        EXPECT_EQ(candidates[99], "1");
        EXPECT_EQ(candidates[105], inLocale("1.06", locale));
        EXPECT_EQ(candidates.back(), inLocale("4.51", locale));
    }
}

// ---------------------------------------------------------------------------------------------
// Clear, the opener and the start state

TEST(PbeClear, RestoresTheStartTextsButKeepsD0AndTheRowOrder)
{
    Windows w(kWorkedCurve);
    // The Poissonian variant with classes 1 and 2 dragged past each other: the verdict hides the
    // results, which Clear shows again.
    const std::vector<std::string> labels {"0", "2", "1", "3", "4", "5", "6", "7", "8", "9", "10"};
    w.setRows({"300", "40", "150", "8", "2"}, labels);
    w.plainPbe.Edit19.setText("1.5");
    w.count();
    ASSERT_FALSE(w.plainPbe.resultsVisible.value());
    ASSERT_EQ(w.plainPbe.Edit21.text(), "Yes");
    w.markMain();
    w.plainPbe.candidatePosition = 17;
    Texts mainAfter = w.mainState();
    for (const char *name :
         {"Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "Edit9", "Edit10", "Edit11"})
        mainAfter[name] = "0";
    mainAfter["Series1"] = mainAfter["Series3"] = "empty"; // the others keep their marks

    pbeClearCommand(w.pbe, w.main);

    EXPECT_EQ(w.texts(), withTexts(startTexts(), {{"Edit19", "1.5"}}));
    EXPECT_EQ(w.column(0), labels);
    EXPECT_EQ(w.column(1), std::vector<std::string>(kPbeClasses, "0"));
    EXPECT_TRUE(w.plainPbe.resultsVisible.value());
    EXPECT_EQ(w.plainPbe.candidatePosition, 0u);
    EXPECT_EQ(w.mainState(), mainAfter);
}

class PbeOpen : public testing::TestWithParam<Locale>
{
};

TEST_P(PbeOpen, SetsD0AndClearsTheMainObservation)
{
    const Locale &locale = GetParam();
    ScopedFormatSettings settings({locale.decimalSeparator, locale.thousandsSeparator});
    Windows w({inLocale(kWorkedCurve.c, locale), inLocale(kWorkedCurve.b, locale),
               inLocale(kWorkedCurve.a, locale)});
    w.plainPbe.Edit19.setText("1");
    w.markMain();
    Texts mainAfter = w.mainState();
    for (const char *name :
         {"Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "Edit9", "Edit10", "Edit11"})
        mainAfter[name] = "0";
    mainAfter["Series1"] = mainAfter["Series3"] = "empty";

    pbeOpen(w.pbe, w.main);

    EXPECT_EQ(w.plainPbe.Edit19.text(), inLocale("2.7", locale));
    EXPECT_EQ(w.mainState(), mainAfter);
}

INSTANTIATE_TEST_SUITE_P(Locales, PbeOpen, testing::ValuesIn(kLocales),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PbeClear, SetUpGivesTheStartContents)
{
    PlainPbeFields plain;
    for (TextField *field :
         {&plain.Edit1, &plain.Edit2, &plain.Edit3, &plain.Edit6, &plain.Edit10, &plain.Edit11,
          &plain.Edit14, &plain.Edit16, &plain.Edit17, &plain.Edit18, &plain.Edit21, &plain.Edit23})
        field->setText("x");
    plain.resultsVisible.setValue(false);
    plain.candidatePosition = 5;
    PbeFields pbe = plain.fields();
    setUpPbeFields(pbe);

    EXPECT_EQ(plain.StringGrid1.cell(0, 0), "Class");
    EXPECT_EQ(plain.StringGrid1.cell(1, 0), "Number of cells");
    for (int row = 1; row <= kPbeClasses; ++row) {
        EXPECT_EQ(plain.StringGrid1.cell(0, row), std::to_string(row - 1));
        EXPECT_EQ(plain.StringGrid1.cell(1, row), "0");
    }
    for (const TextField *field :
         {&plain.Edit1, &plain.Edit2, &plain.Edit3, &plain.Edit6, &plain.Edit10, &plain.Edit11,
          &plain.Edit14, &plain.Edit16, &plain.Edit17, &plain.Edit18, &plain.Edit23})
        EXPECT_EQ(field->text(), "0");
    EXPECT_EQ(plain.Edit21.text(), "Yes/No");
    EXPECT_TRUE(plain.resultsVisible.value());
    EXPECT_EQ(plain.candidatePosition, 0u);
}

// ---------------------------------------------------------------------------------------------
// The report

const char *const kCaption = "ORBELA - Brevimark";

// Lines 1 to 11 for the worked curve.
const std::string kReportHead = "ORBELA - Brevimark\n"
                                "\t\t\t\tREPORT\n"
                                "\n"
                                "PBE - partial body exposure\n"
                                "\n"
                                "Coefficients:\n"
                                "\tc =  0.001\n"
                                "\tb =  0.02\n"
                                "\ta =  0.06\n"
                                "\n"
                                "\tClass\t\tNumber of cells\n";

// Lines 25 to 42 after the worked example.
const std::string kWorkedReportTail = "\tD0 = 2.7\n"
                                      "\n"
                                      "Statistics of the observed distribution\n"
                                      "\tSum of aberrations: 81\n"
                                      "\tMean aberrations per cell: 0.1620\n"
                                      "\tAberrant cells: 50\n"
                                      "\tNon-aberrant cells: 450\n"
                                      "\tTotal number of cells: 500\n"
                                      "\n"
                                      "\tDispersion index: 1.9530\n"
                                      "\tu - value: 15.1472\n"
                                      "\tDistribution is Poissonian: No\n"
                                      "\tDose to whole body: 1.4799\n"
                                      "\n"
                                      "Results\n"
                                      "\tYield to exposed fraction: 1.060\n"
                                      "\tPartial body dose: 4.0378\n"
                                      "\tPercent of body exposed: 44.38\n";

struct ReportCase
{
    const char *name;
    std::function<void(Windows &)> act;
    std::string text;
};

void PrintTo(const ReportCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::vector<ReportCase> kReportCases {
    {"AtStart", [](Windows &) {},
     kReportHead
         + "\t0\t\t0\t\t\n"
           "\t1\t\t0\t\t\n"
           "\t2\t\t0\t\t\n"
           "\t3\t\t0\t\t\n"
           "\t4\t\t0\t\t\n"
           "\t5\t\t0\t\t\n"
           "\t6\t\t0\t\t\n"
           "\t7\t\t0\t\t\n"
           "\t8\t\t0\t\t\n"
           "\t9\t\t0\t\t\n"
           "\t10\t\t0\t\t\n"
           "\n"
           "\n"
           "\tD0 = 2.7\n"
           "\n"
           "Statistics of the observed distribution\n"
           "\tSum of aberrations: 0\n"
           "\tMean aberrations per cell: 0\n"
           "\tAberrant cells: 0\n"
           "\tNon-aberrant cells: 0\n"
           "\tTotal number of cells: 0\n"
           "\n"
           "\tDispersion index: 0\n"
           "\tu - value: 0\n"
           "\tDistribution is Poissonian: Yes/No\n"
           "\tDose to whole body: 0\n"
           "\n"
           "Results\n"
           "\tYield to exposed fraction: 0\n"
           "\tPartial body dose: 0\n"
           "\tPercent of body exposed: 0\n"},
    {"AfterTheWorkedExample",
     [](Windows &w) {
         w.setRows(kWorkedCounts);
         w.count();
     },
     kReportHead
         + "\t0\t\t450\t\t\n"
           "\t1\t\t30\t\t\n"
           "\t2\t\t12\t\t\n"
           "\t3\t\t5\t\t\n"
           "\t4\t\t3\t\t\n"
           "\t5\t\t0\t\t\n"
           "\t6\t\t0\t\t\n"
           "\t7\t\t0\t\t\n"
           "\t8\t\t0\t\t\n"
           "\t9\t\t0\t\t\n"
           "\t10\t\t0\t\t\n"
           "\n"
           "\n"
         + kWorkedReportTail},
    // The rows in the order they were dragged into.
    {"AfterDraggedRows",
     [](Windows &w) {
         w.setRows({"450", "3", "5", "12", "30"},
                   {"0", "4", "3", "2", "1", "5", "6", "7", "8", "9", "10"});
         w.count();
     },
     kReportHead
         + "\t0\t\t450\t\t\n"
           "\t4\t\t3\t\t\n"
           "\t3\t\t5\t\t\n"
           "\t2\t\t12\t\t\n"
           "\t1\t\t30\t\t\n"
           "\t5\t\t0\t\t\n"
           "\t6\t\t0\t\t\n"
           "\t7\t\t0\t\t\n"
           "\t8\t\t0\t\t\n"
           "\t9\t\t0\t\t\n"
           "\t10\t\t0\t\t\n"
           "\n"
           "\n"
         + kWorkedReportTail},
    // The hidden results are left out.
    {"AfterAPoissonianVerdict",
     [](Windows &w) {
         w.setRows({"300", "150", "40", "8", "2"});
         w.count();
     },
     kReportHead
         + "\t0\t\t300\t\t\n"
           "\t1\t\t150\t\t\n"
           "\t2\t\t40\t\t\n"
           "\t3\t\t8\t\t\n"
           "\t4\t\t2\t\t\n"
           "\t5\t\t0\t\t\n"
           "\t6\t\t0\t\t\n"
           "\t7\t\t0\t\t\n"
           "\t8\t\t0\t\t\n"
           "\t9\t\t0\t\t\n"
           "\t10\t\t0\t\t\n"
           "\n"
           "\n"
           "\tD0 = 2.7\n"
           "\n"
           "Statistics of the observed distribution\n"
           "\tSum of aberrations: 262\n"
           "\tMean aberrations per cell: 0.5240\n"
           "\tAberrant cells: 200\n"
           "\tNon-aberrant cells: 300\n"
           "\tTotal number of cells: 500\n"
           "\n"
           "\tDispersion index: 1.0583\n"
           "\tu - value: 0.9222\n"
           "\tDistribution is Poissonian: Yes\n"
           "\tDose to whole body: 2.7904\n"
           "\n"},
    // After the worked example, the counts taken away: nothing of it is left.
    {"AfterNoData",
     [](Windows &w) {
         w.setRows(kWorkedCounts);
         w.count();
         w.setRows({});
         w.count();
     },
     kReportHead
         + "\t0\t\t0\t\t\n"
           "\t1\t\t0\t\t\n"
           "\t2\t\t0\t\t\n"
           "\t3\t\t0\t\t\n"
           "\t4\t\t0\t\t\n"
           "\t5\t\t0\t\t\n"
           "\t6\t\t0\t\t\n"
           "\t7\t\t0\t\t\n"
           "\t8\t\t0\t\t\n"
           "\t9\t\t0\t\t\n"
           "\t10\t\t0\t\t\n"
           "\n"
           "\n"
           "\tD0 = 2.7\n"
           "\n"
           "Statistics of the observed distribution\n"
           "\tSum of aberrations: 0\n"
           "\tMean aberrations per cell: 0\n"
           "\tAberrant cells: 0\n"
           "\tNon-aberrant cells: 0\n"
           "\tTotal number of cells: 0\n"
           "\n"
           "\tDispersion index: 0\n"
           "\tu - value: 0\n"
           "\tDistribution is Poissonian: Yes/No\n"
           "\tDose to whole body: 0\n"
           "\n"
           "Results\n"
           "\tYield to exposed fraction: 0\n"
           "\tPartial body dose: 0\n"
           "\tPercent of body exposed: 0\n"},
    // The totals written before the stop stand.
    {"AfterTooManyAberrations",
     [](Windows &w) {
         w.setRows({"0", "0", "0", "0", "49", "51"});
         w.count();
     },
     kReportHead
         + "\t0\t\t0\t\t\n"
           "\t1\t\t0\t\t\n"
           "\t2\t\t0\t\t\n"
           "\t3\t\t0\t\t\n"
           "\t4\t\t49\t\t\n"
           "\t5\t\t51\t\t\n"
           "\t6\t\t0\t\t\n"
           "\t7\t\t0\t\t\n"
           "\t8\t\t0\t\t\n"
           "\t9\t\t0\t\t\n"
           "\t10\t\t0\t\t\n"
           "\n"
           "\n"
           "\tD0 = 2.7\n"
           "\n"
           "Statistics of the observed distribution\n"
           "\tSum of aberrations: 451\n"
           "\tMean aberrations per cell: 0\n"
           "\tAberrant cells: 100\n"
           "\tNon-aberrant cells: 0\n"
           "\tTotal number of cells: 100\n"
           "\n"
           "\tDispersion index: 0\n"
           "\tu - value: 0\n"
           "\tDistribution is Poissonian: Yes/No\n"
           "\tDose to whole body: 0\n"
           "\n"
           "Results\n"
           "\tYield to exposed fraction: 0\n"
           "\tPartial body dose: 0\n"
           "\tPercent of body exposed: 0\n"},
    // The count of class 2 emptied after the worked example: the table stops at that cell, the
    // eight rows after it add their leading tabs to its line, and one empty line follows.
    {"WithAnEmptiedCountCell",
     [](Windows &w) {
         w.setRows(kWorkedCounts);
         w.count();
         w.plainPbe.StringGrid1.setCell(1, 3, "");
     },
     kReportHead
         + "\t0\t\t450\t\t\n"
           "\t1\t\t30\t\t\n"
           "\t2\t\t"
           "\t\t\t\t\t\t\t\t\n"
           "\n"
         + kWorkedReportTail},
};

class PbeReport : public testing::TestWithParam<ReportCase>
{
};

TEST_P(PbeReport, WritesTheFieldsAsShown)
{
    Windows w(kWorkedCurve);
    GetParam().act(w);
    ReportText report;
    writePbeReport(w.pbe, w.main, kCaption, report);
    EXPECT_EQ(report.text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, PbeReport, testing::ValuesIn(kReportCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Where Dolphin's method does not apply the report says so in place of the dose and percent:
// 99 cells with one aberration and one with ten give f = 0.218 / 0.17 > 1 (a percent of 114).
TEST(PbeReportDolphin, SaysWhereTheMethodDoesNotApply)
{
    Windows w(kWorkedCurve);
    w.setRows({"400", "99", "0", "0", "0", "0", "0", "0", "0", "0", "1"});
    w.count();
    EXPECT_EQ(w.ui.messages, std::vector<std::string> {kPbeDolphinNotApplicableMessage});
    EXPECT_EQ(w.plainPbe.Edit6.text(), "");
    EXPECT_EQ(w.plainPbe.Edit17.text(), "");
    ReportText report;
    writePbeReport(w.pbe, w.main, kCaption, report);
    const auto lines = report.lines();
    const auto results = std::find(lines.begin(), lines.end(), "Results");
    ASSERT_NE(results, lines.end());
    ASSERT_EQ(lines.end() - results, 3);
    EXPECT_EQ(results[1], "\tYield to exposed fraction: 0.170");
    EXPECT_EQ(results[2],
              "\tDolphin's method does not apply to this distribution: it puts all the scored "
              "cells or more in the exposed fraction, so no partial body dose or percent of body "
              "exposed can be given.");

    // A new Count of a distribution it fits shows its results again.
    w.setRows(kWorkedCounts);
    w.count();
    EXPECT_EQ(w.plainPbe.Edit17.text(), "44.38");
    ReportText again;
    writePbeReport(w.pbe, w.main, kCaption, again);
    EXPECT_EQ(again.lines().back(), "\tPercent of body exposed: 44.38");
}

// With no curve (three zeros) the Count asks for a fit and changes nothing.
TEST(PbeCountNoCurve, AsksForAFit)
{
    Windows w({"0", "0", "0"});
    w.setRows(kWorkedCounts);
    const Texts before = w.texts();
    w.count();
    EXPECT_EQ(w.ui.messages,
              std::vector<std::string> {"Please first fit the coefficients to the calibration "
                                        "curve."});
    EXPECT_EQ(w.texts(), before);
}

// The report reads the fields, it does not compute: the window and the main window are left as
// they were.
TEST(PbeReportReadsOnly, LeavesTheFieldsAlone)
{
    Windows w(kWorkedCurve);
    w.setRows({"450", "", "12"});
    const Texts before = w.texts();
    const Texts mainBefore = w.mainState();
    ReportText report;
    writePbeReport(w.pbe, w.main, kCaption, report);
    EXPECT_EQ(w.texts(), before);
    EXPECT_EQ(w.column(1),
              (std::vector<std::string> {"450", "", "12", "0", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(w.mainState(), mainBefore);
}

} // namespace
} // namespace orbela
