// The yield step, the dose step and the Count command with the chart marks it draws, on plain
// fields. Expected point counts follow from the stepping rules by hand; the arithmetic stands
// beside each row.
#include "calibration/main_fields.h"
#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "common/plain_fields.h"
#include "dose/count_command.h"
#include "support/locales.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ios>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace orbela {
namespace {

using namespace test; // the locales and their texts

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

// The coefficients c, b, a of the worked calibration example.
const char *const kC = "0.00287153239575";
const char *const kB = "0.02298132394675";
const char *const kA = "0.04285079376594";

// The main window as the program starts: every field "0", no marks on the chart.
class Window
{
public:
    Window()
    {
        for (TextField *field : edits())
            field->setText("0");
        plain.Edit12.setText("File Name");
    }
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    std::array<TextField *, 12> edits()
    {
        return {&plain.Edit1, &plain.Edit2,  &plain.Edit3,  &plain.Edit4,
                &plain.Edit5, &plain.Edit6,  &plain.Edit7,  &plain.Edit8,
                &plain.Edit9, &plain.Edit10, &plain.Edit11, &plain.Edit12};
    }
    std::array<SeriesField *, 7> series()
    {
        return {&plain.Series1, &plain.Series2, &plain.Series3, &plain.Series4,
                &plain.Series5, &plain.Series6, &plain.Series7};
    }

    void setCurve(const std::string &c, const std::string &b, const std::string &a)
    {
        plain.Edit1.setText(c);
        plain.Edit2.setText(b);
        plain.Edit3.setText(a);
    }
    void setCount(const std::string &aberrations, const std::string &cells)
    {
        plain.Edit4.setText(aberrations);
        plain.Edit5.setText(cells);
    }
    // Results of an earlier count in every result field and series, so whatever a command leaves
    // alone shows.
    void markResults()
    {
        TextField *results[] = {&plain.Edit6, &plain.Edit7,  &plain.Edit8,
                                &plain.Edit9, &plain.Edit10, &plain.Edit11};
        for (int i = 0; i < 6; ++i)
            results[i]->setText(std::to_string(i + 6) + ".25");
        int i = 0;
        for (SeriesField *s : series()) {
            s->replace({{0.5, 1.0 + i}, {1.5, 2.0 + i}});
            ++i;
        }
    }

    PlainMainFields plain;
    MainFields main = plain.fields();
    RecordingUi ui;
};

// ---------------------------------------------------------------------------------------------
// Every field by name, to tell which ones a command changed

std::string pointsText(const SeriesField &series)
{
    std::ostringstream out;
    out << std::hexfloat;
    for (const ChartPoint &p : series.points())
        out << p.x << ' ' << p.y << ';';
    return out.str();
}

using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(Window &w)
{
    Snapshot s;
    int i = 1;
    for (TextField *field : w.edits())
        s["Edit" + std::to_string(i++)] = field->text();
    i = 1;
    for (SeriesField *series : w.series())
        s["Series" + std::to_string(i++)] = pointsText(*series);
    return s;
}

std::set<std::string> changed(const Snapshot &before, const Snapshot &after)
{
    std::set<std::string> names;
    for (const auto &[name, value] : before)
        if (after.at(name) != value)
            names.insert(name);
    return names;
}

const std::set<std::string> kNothing;
const std::set<std::string> kYieldAndDose
    = {"Edit6", "Edit7", "Edit8", "Edit9", "Edit10", "Edit11"};

// Records every change of the busy flag, in order.
class BusyLog : public RecordingUi
{
public:
    void setBusy(bool busy) override
    {
        RecordingUi::setBusy(busy);
        changes.push_back(busy);
    }
    std::vector<bool> changes;
};

// ---------------------------------------------------------------------------------------------
// The yield step

struct ShownYield
{
    const char *aberrations, *cells;
    const char *yield, *lower, *upper; // Edit9, Edit10, Edit11
};

const ShownYield kShownYields[] = {
    {"20", "500", "0.0400", "12.217", "30.889"},
    // No aberrations: no lower search, L is 0.
    {"0", "500", "0.0000", "0", "3.689"},
    {"100", "500", "0.2000", "81.364", "121.627"},
    // The largest count with limits.
    {"300", "500", "0.6000", "267.009", "335.942"},
    // 1/3 and 2/3 rounded to 4 decimals, down and up.
    {"1", "3", "0.3333", "0.025", "5.572"},
    {"2", "3", "0.6667", "0.242", "7.225"},
    // 1/20000 is the half of the last decimal: away from zero.
    {"1", "20000", "0.0001", "0.025", "5.572"},
    // L loses its trailing zero in the general format.
    {"61", "1000", "0.0610", "46.66", "78.358"},
    // A yield of a hundred and more: fixed, 4 decimals.
    {"205", "1", "205.0000", "177.896", "235.066"},
    {"250", "100", "2.5000", "219.968", "282.988"},
};

TEST(YieldStep, ShowsYieldAndCountLimits)
{
    for (const Locale &locale : kLocales) {
        const ScopedFormatSettings settings({locale.decimalSeparator, locale.thousandsSeparator});
        for (const ShownYield &row : kShownYields) {
            SCOPED_TRACE(std::string(locale.name) + ": " + row.aberrations + " in " + row.cells);
            Window w;
            w.setCount(row.aberrations, row.cells);
            w.markResults();

            EXPECT_EQ(yieldStep(w.main, w.ui), YieldOutcome::Computed);

            EXPECT_EQ(w.plain.Edit9.text(), inLocale(row.yield, locale));
            EXPECT_EQ(w.plain.Edit10.text(), inLocale(row.lower, locale));
            EXPECT_EQ(w.plain.Edit11.text(), inLocale(row.upper, locale));
            EXPECT_THAT(w.ui.messages, IsEmpty());
            // The hourglass stays on until the dose step.
            EXPECT_TRUE(w.ui.busy);
        }
    }
}

TEST(YieldStep, MoreThan300AberrationsAreNotComputedAndClearTheLimits)
{
    Window w;
    w.setCount("301", "500");
    w.markResults();
    const Snapshot before = snapshot(w);

    // The dose step still runs after it, without limits.
    EXPECT_EQ(yieldStep(w.main, w.ui), YieldOutcome::NotComputed);

    EXPECT_EQ(changed(before, snapshot(w)), (std::set<std::string> {"Edit9", "Edit10", "Edit11"}));
    // The limits of the earlier count must not stand beside the new dose.
    EXPECT_EQ(w.plain.Edit9.text(), "0");
    EXPECT_EQ(w.plain.Edit10.text(), "0");
    EXPECT_EQ(w.plain.Edit11.text(), "0");
    EXPECT_THAT(w.ui.messages, ElementsAre(kTooManyAberrationsMessage));
    // The message comes before the hourglass.
    EXPECT_FALSE(w.ui.busy);
}

TEST(YieldStep, RefusesPastedCountsBeforeAnySearch)
{
    const struct
    {
        const char *aberrations, *cells;
        const char *message;
    } rows[] = {
        {"2.5", "500", kAberrationsNotWholeMessage},
        {"0.5", "500", kAberrationsNotWholeMessage},
        {"-1", "500", kAberrationsNotWholeMessage},
        // Not whole goes before too many.
        {"300.5", "500", kAberrationsNotWholeMessage},
        {"100", "-500", kCellsNegativeMessage},
        {"100", "-1", kCellsNegativeMessage},
        // The aberrations are checked first.
        {"-1", "-500", kAberrationsNotWholeMessage},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.aberrations) + " in " + row.cells);
        Window w;
        w.setCount(row.aberrations, row.cells);
        w.markResults();
        const Snapshot before = snapshot(w);

        EXPECT_EQ(yieldStep(w.main, w.ui), YieldOutcome::Refused);

        EXPECT_EQ(changed(before, snapshot(w)), kNothing);
        EXPECT_THAT(w.ui.messages, ElementsAre(row.message));
        EXPECT_FALSE(w.ui.busy);
    }
}

TEST(YieldStep, FieldThatDoesNotConvertStopsBeforeWriting)
{
    const struct
    {
        const char *aberrations, *cells;
    } rows[] = {
        {"", "500"},
        // "," is not the decimal separator of the "." locale.
        {"1,5", "500"},
        {"100", ""},
        // Cells are read as an integer.
        {"100", "12.5"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string("'") + row.aberrations + "' in '" + row.cells + "'");
        Window w;
        w.setCount(row.aberrations, row.cells);
        w.markResults();
        const Snapshot before = snapshot(w);

        EXPECT_THROW(yieldStep(w.main, w.ui), ConversionError);

        EXPECT_EQ(changed(before, snapshot(w)), kNothing);
        EXPECT_THAT(w.ui.messages, IsEmpty());
        EXPECT_FALSE(w.ui.busy);
    }
}

// ---------------------------------------------------------------------------------------------
// The dose step, run alone on the count limits it is given

struct DoseCase
{
    const char *name;
    const char *c, *b, *a;
    const char *aberrations, *cells;
    const char *lowerCount, *upperCount; // Edit10, Edit11
    const char *dose, *lower, *upper; // Edit6, Edit7, Edit8 as shown
    std::vector<const char *> messages;
};

const DoseCase kDoseCases[] = {
    {"Example100In500",
     kC,
     kB,
     kA,
     "100",
     "500",
     "81.36",
     "121.63",
     "1.8934",
     "1.6818",
     "2.1155",
     {}},
    {"Example10In1000", kC, kB, kA, "10", "1000", "4.8", "18.39", "0.2200", "0.0738", "0.3907", {}},
    // The root of the estimate and of the lower limit is -0.1982: shown as "0".
    {"Example0In500", kC, kB, kA, "0", "500", "0", "3.69", "0", "0", "0.1527", {}},
    // A straight line has no limits.
    {"StraightLine",
     "0.001",
     "0.05",
     "0",
     "50",
     "1000",
     "12.217",
     "30.889",
     "0.9800",
     "0",
     "0",
     {}},
    {"Constant", "0.001", "0", "0", "50", "1000", "12.217", "30.889", "0.0000", "0", "0", {}},
    // b^2 + 4a(0 - c) = 0.0001 - 0.0002 < 0.
    {"NegativeRoot",
     "0.001",
     "0.01",
     "0.05",
     "0",
     "500",
     "0",
     "3.689",
     "0",
     "0",
     "0",
     {"The data are too small. Please, change it."}},
    // The curve's lowest value c - b^2/4a = 0.0005 lies above yL = 0.025/500 = 0.00005: no dose
    // reaches the lower limit, which is then no dose at all.
    {"LowerLimitBelowTheCurve",
     "0.001",
     "0.01",
     "0.05",
     "1",
     "500",
     "0.025",
     "5.572",
     "0.0732",
     "0",
     "0.3614",
     {}},
    // A curve that turns down at its highest value c - b^2/4a = 0.201, below yU = 117/500.
    {"UpperLimitNotReached",
     "0.001",
     "0.2",
     "-0.05",
     "95",
     "500",
     "80",
     "117",
     "1.5310",
     "1.0945",
     "0",
     {kUpperLimitNotReachedMessage}},
    // Limits the step is handed above the highest value: neither is reached.
    {"NeitherLimitReached",
     "0.001",
     "0.2",
     "-0.05",
     "95",
     "500",
     "110",
     "117",
     "1.5310",
     "0",
     "0",
     {kLowerLimitNotReachedMessage, kUpperLimitNotReachedMessage}},
    // Doses of 1000 Gy and more carry the thousands separator; the clamp reads them back.
    // sqrt(4a * 0.04) / 2a = 2000.
    {"DosesWithSeparator",
     "0",
     "0",
     "0.00000001",
     "20",
     "500",
     "12.217",
     "30.889",
     "2,000.0000",
     "1,563.1379",
     "2,485.5181",
     {}},
    {"StraightLineWithSeparator",
     "0",
     "0.0001",
     "0",
     "100",
     "500",
     "0",
     "0",
     "2,000.0000",
     "0",
     "0",
     {}},
    {"NegativeDoseWithSeparator", "0", "-0.0001", "0", "100", "500", "0", "0", "0", "0", "0", {}},
    // The clamp tests the dose as shown: -0.00004 shows as "0.0000", -0.00006 as "-0.0001".
    {"RoundsToZero", "0.00004", "1", "0", "0", "1", "0", "0", "0.0000", "0", "0", {}},
    {"RoundsBelowZero", "0.00006", "1", "0", "0", "1", "0", "0", "0", "0", "0", {}},
    // 0.2 / 1e-310 is beyond a double: the step's own message, never an infinity.
    {"StraightLineOverflow",
     "0",
     "1e-310",
     "0",
     "100",
     "500",
     "0",
     "0",
     "0",
     "0",
     "0",
     {kDataTooSmallMessage}},
};

TEST(DoseStep, ShowsDoseAndLimits)
{
    for (const Locale &locale : kLocales) {
        const ScopedFormatSettings settings({locale.decimalSeparator, locale.thousandsSeparator});
        for (const DoseCase &row : kDoseCases) {
            SCOPED_TRACE(std::string(locale.name) + ": " + row.name);
            Window w;
            w.setCurve(inLocale(row.c, locale), inLocale(row.b, locale), inLocale(row.a, locale));
            w.setCount(row.aberrations, row.cells);
            w.markResults();
            w.plain.Edit10.setText(inLocale(row.lowerCount, locale));
            w.plain.Edit11.setText(inLocale(row.upperCount, locale));
            w.ui.busy = true;
            const Snapshot before = snapshot(w);

            doseStep(w.main, w.ui);

            EXPECT_EQ(w.plain.Edit6.text(), inLocale(row.dose, locale));
            EXPECT_EQ(w.plain.Edit7.text(), inLocale(row.lower, locale));
            EXPECT_EQ(w.plain.Edit8.text(), inLocale(row.upper, locale));
            EXPECT_THAT(w.ui.messages, ElementsAreArray(row.messages));
            EXPECT_FALSE(w.ui.busy);
            // The step writes its three fields and nothing else.
            EXPECT_EQ(changed(before, snapshot(w)),
                      (std::set<std::string> {"Edit6", "Edit7", "Edit8"}));
        }
    }
}

TEST(DoseStep, NoCellsGivesZerosAndReadsNothingElse)
{
    Window w;
    // Coefficients that would not convert: the step must stop before it reads them.
    w.setCurve("", "", "");
    w.setCount("100", "0");
    w.markResults();
    w.ui.busy = true;

    doseStep(w.main, w.ui);

    EXPECT_EQ(w.plain.Edit6.text(), "0");
    EXPECT_EQ(w.plain.Edit7.text(), "0");
    EXPECT_EQ(w.plain.Edit8.text(), "0");
    EXPECT_THAT(w.ui.messages, IsEmpty());
    EXPECT_FALSE(w.ui.busy);
}

TEST(DoseStep, WithoutCountLimitsShowsTheDoseAlone)
{
    // Over 300 aberrations the count limits are not computed: whatever Edit10 and Edit11 hold
    // gives no dose limits, and no message about them.
    const struct
    {
        const char *name;
        const char *c, *b, *a;
        const char *dose;
    } rows[] = {
        {"Example", kC, kB, kA, "1.8934"},
        {"UpperNotReached", "0.001", "0.2", "-0.05", "1.8586"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        w.setCurve(row.c, row.b, row.a);
        w.setCount("100", "500");
        w.plain.Edit10.setText("81.36");
        w.plain.Edit11.setText("121.63");

        doseStep(w.main, w.ui, false);

        EXPECT_EQ(w.plain.Edit6.text(), row.dose);
        EXPECT_EQ(w.plain.Edit7.text(), "0");
        EXPECT_EQ(w.plain.Edit8.text(), "0");
        EXPECT_THAT(w.ui.messages, IsEmpty());
    }
}

TEST(DoseStep, FieldThatDoesNotConvertKeepsWhatWasWritten)
{
    // The fields are read in the order c, b, a, then the lower limit, whose dose is written before
    // the upper limit is read.
    const struct
    {
        const char *name;
        PlainTextField PlainMainFields::*field;
        const char *text;
        const char *dose, *lower, *upper;
    } rows[] = {
        {"C", &PlainMainFields::Edit1, ".", "0", "0", "0"},
        {"B", &PlainMainFields::Edit2, "", "0", "0", "0"},
        {"A", &PlainMainFields::Edit3, ".", "0", "0", "0"},
        // Whole but not an integer text.
        {"Aberrations", &PlainMainFields::Edit4, "100.0", "0", "0", "0"},
        {"LowerCount", &PlainMainFields::Edit10, "", "1.8934", "0", "0"},
        {"UpperCount", &PlainMainFields::Edit11, "", "1.8934", "1.6818", "0"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        w.setCurve(kC, kB, kA);
        w.setCount("100", "500");
        w.markResults();
        w.plain.Edit10.setText("81.36");
        w.plain.Edit11.setText("121.63");
        (w.plain.*row.field).setText(row.text);

        try {
            doseStep(w.main, w.ui);
            ADD_FAILURE() << "no conversion error";
        } catch (const ConversionError &error) {
            // The message names the text.
            EXPECT_THAT(error.what(), HasSubstr(std::string("'") + row.text + "'"));
        }

        EXPECT_EQ(w.plain.Edit6.text(), row.dose);
        EXPECT_EQ(w.plain.Edit7.text(), row.lower);
        EXPECT_EQ(w.plain.Edit8.text(), row.upper);
        EXPECT_THAT(w.ui.messages, IsEmpty());
    }
}

// Coefficients past the double range (pasted, or typed with 310 digits): an overflow error, not an
// infinity that goes on into the doses and the curve.
struct OverflowCase
{
    const char *name;
    PlainTextField PlainMainFields::*field;
    std::string text;
};

const OverflowCase kOverflowCases[] = {
    {"C", &PlainMainFields::Edit1, "1e400"},
    {"B", &PlainMainFields::Edit2, "1" + std::string(309, '0')},
    {"A", &PlainMainFields::Edit3, "-1e400"},
};

TEST(DoseStep, CoefficientBeyondTheDoubleRangeIsAnOverflow)
{
    for (const OverflowCase &row : kOverflowCases) {
        SCOPED_TRACE(row.name);
        Window w;
        w.setCurve(kC, kB, kA);
        w.setCount("100", "500");
        w.plain.Edit10.setText("81.36");
        w.plain.Edit11.setText("121.63");
        (w.plain.*row.field).setText(row.text);

        try {
            doseStep(w.main, w.ui);
            ADD_FAILURE() << "no overflow error";
        } catch (const FloatingPointError &error) {
            EXPECT_EQ(error.kind(), FloatingPointError::Kind::Overflow);
        }

        EXPECT_EQ(w.plain.Edit6.text(), "0");
        EXPECT_EQ(w.plain.Edit7.text(), "0");
        EXPECT_EQ(w.plain.Edit8.text(), "0");
        EXPECT_THAT(w.ui.messages, IsEmpty());
    }
}

// ---------------------------------------------------------------------------------------------
// The Count command

TEST(CountCommand, RefusesWithMessageAndChangesNothingElse)
{
    const struct
    {
        const char *name;
        const char *c, *b, *a, *aberrations, *cells;
        const char *message;
        std::set<std::string> changes;
    } rows[] = {
        // As the program starts: three zeros are no curve, so a fit comes first, before the cells.
        {"StartFields",
         "0",
         "0",
         "0",
         "0",
         "0",
         "Please first fit the coefficients to the "
         "calibration curve.",
         {}},
        {"ZeroCurve", "0.0", "0", "0E5", "100", "500", kFitFirstMessage, {}},
        // One coefficient that is not zero is a curve.
        {"OnlyC", "0.003", "0", "0", "100", "0", kTooFewCellsMessage, {}},
        {"NoC", "", kB, kA, "100", "500", kFitFirstMessage, {}},
        {"NoB", kC, "", kA, "100", "500", kFitFirstMessage, {}},
        {"NoA", kC, kB, "", "100", "500", kFitFirstMessage, {}},
        // Empty cells become "0" first, whatever follows.
        {"NoCells", kC, kB, kA, "100", "", kTooFewCellsMessage, {"Edit5"}},
        {"NoCellsAndNoCurve", "", "", "", "100", "", kFitFirstMessage, {"Edit5"}},
        {"ZeroCells", kC, kB, kA, "100", "0", kTooFewCellsMessage, {}},
        {"AberrationsNotWhole", kC, kB, kA, "2.5", "500", kAberrationsNotWholeMessage, {}},
        {"AberrationsNegative", kC, kB, kA, "-3", "500", kAberrationsNotWholeMessage, {}},
        {"CellsNegative", kC, kB, kA, "100", "-500", kCellsNegativeMessage, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        w.setCurve(row.c, row.b, row.a);
        w.setCount(row.aberrations, row.cells);
        w.markResults();
        const Snapshot before = snapshot(w);

        countCommand(w.main, w.ui);

        EXPECT_THAT(w.ui.messages, ElementsAre(row.message));
        EXPECT_EQ(changed(before, snapshot(w)), row.changes);
        if (row.changes.count("Edit5")) {
            EXPECT_EQ(w.plain.Edit5.text(), "0");
        }
        EXPECT_FALSE(w.ui.busy);
    }
}

TEST(CountCommand, ShowsYieldLimitsDoseAndDoseLimits)
{
    const struct
    {
        const char *c, *aberrations, *cells;
        const char *yield, *lowerCount, *upperCount; // Edit9..Edit11
        const char *dose, *lower, *upper; // Edit6..Edit8
        std::vector<const char *> messages;
    } rows[] = {
        {kC, "100", "500", "0.2000", "81.364", "121.627", "1.8934", "1.6818", "2.1155", {}},
        {kC, "20", "500", "0.0400", "12.217", "30.889", "0.7005", "0.4902", "0.9346", {}},
        {kC, "0", "500", "0.0000", "0", "3.689", "0", "0", "0.1526", {}},
        // The yield lies below c: no dose.
        {kC, "1", "500", "0.0020", "0.025", "5.572", "0", "0", "0.2466", {}},
        {kC, "300", "500", "0.6000", "267.009", "335.942", "3.4744", "3.2627", "3.6922", {}},
        // No yield and no count limits are computed, so no dose either.
        {kC,
         "301",
         "500",
         "0",
         "0",
         "0",
         "0",
         "0",
         "0",
         {"The number of aberrations observed is too high. Please enter a number of aberrations "
          "smaller than 301."}},
        {"0", "301", "500", "0", "0", "0", "0", "0", "0", {kTooManyAberrationsMessage}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.aberrations) + " in " + row.cells + ", c = " + row.c);
        Window w;
        w.setCurve(row.c, kB, kA);
        w.setCount(row.aberrations, row.cells);
        w.markResults();

        countCommand(w.main, w.ui);

        EXPECT_EQ(w.plain.Edit9.text(), row.yield);
        EXPECT_EQ(w.plain.Edit10.text(), row.lowerCount);
        EXPECT_EQ(w.plain.Edit11.text(), row.upperCount);
        EXPECT_EQ(w.plain.Edit6.text(), row.dose);
        EXPECT_EQ(w.plain.Edit7.text(), row.lower);
        EXPECT_EQ(w.plain.Edit8.text(), row.upper);
        EXPECT_THAT(w.ui.messages, ElementsAreArray(row.messages));
        EXPECT_FALSE(w.ui.busy);
    }
}

TEST(CountCommand, FieldThatDoesNotConvertStopsWhereItIsRead)
{
    // After a count of 20 in 500 the user types 100 and spoils one field. The yield step reads the
    // aberrations and cells; the dose step writes its zeros, then reads the aberrations as an
    // integer and the coefficients; the chart is drawn only after both.
    const struct
    {
        const char *name;
        PlainTextField PlainMainFields::*field;
        const char *text;
        bool yieldWritten;
    } rows[] = {
        {"NoAberrations", &PlainMainFields::Edit4, "", false},
        {"CellsNotANumber", &PlainMainFields::Edit5, "5x0", false},
        {"AberrationsNotAnIntegerText", &PlainMainFields::Edit4, "100.0", true},
        {"COnlySeparator", &PlainMainFields::Edit1, ".", true},
        {"BOnlySeparator", &PlainMainFields::Edit2, ".", true},
        {"AOnlySeparator", &PlainMainFields::Edit3, ".", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        w.setCurve(kC, kB, kA);
        w.setCount("20", "500");
        countCommand(w.main, w.ui);
        w.plain.Edit4.setText("100");
        (w.plain.*row.field).setText(row.text);
        const Snapshot before = snapshot(w);

        try {
            countCommand(w.main, w.ui);
            ADD_FAILURE() << "no conversion error";
        } catch (const ConversionError &error) {
            EXPECT_THAT(error.what(), HasSubstr(std::string("'") + row.text + "'"));
        }

        // Fields already written keep their new texts; the chart keeps the earlier count.
        EXPECT_EQ(changed(before, snapshot(w)), row.yieldWritten ? kYieldAndDose : kNothing);
        if (row.yieldWritten) {
            EXPECT_EQ(w.plain.Edit9.text(), "0.2000");
            EXPECT_EQ(w.plain.Edit10.text(), "81.364");
            EXPECT_EQ(w.plain.Edit11.text(), "121.627");
            EXPECT_EQ(w.plain.Edit6.text(), "0");
            EXPECT_EQ(w.plain.Edit7.text(), "0");
            EXPECT_EQ(w.plain.Edit8.text(), "0");
        }
        EXPECT_THAT(w.ui.messages, IsEmpty());
        EXPECT_FALSE(w.ui.busy);
    }
}

TEST(CountCommand, CoefficientBeyondTheDoubleRangeStopsBeforeTheChart)
{
    for (const OverflowCase &row : kOverflowCases) {
        SCOPED_TRACE(row.name);
        Window w;
        w.setCurve(kC, kB, kA);
        w.setCount("100", "500");
        w.markResults();
        (w.plain.*row.field).setText(row.text);
        const Snapshot before = snapshot(w);

        EXPECT_THROW(countCommand(w.main, w.ui), FloatingPointError);

        EXPECT_EQ(changed(before, snapshot(w)), kYieldAndDose);
        EXPECT_THAT(w.ui.messages, IsEmpty());
        EXPECT_FALSE(w.ui.busy);
    }
}

TEST(CountCommand, BusyFromTheYieldStepToTheDoseStep)
{
    const struct
    {
        const char *name;
        const char *aberrations;
        std::vector<bool> changes;
    } rows[] = {
        {"Computed", "100", {true, false}},
        // The message comes before the hourglass; the dose step sets the default again.
        {"MoreThan300", "301", {false}},
        {"Refused", "2.5", {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        w.setCurve(kC, kB, kA);
        w.setCount(row.aberrations, "500");
        BusyLog log;

        countCommand(w.main, log);

        EXPECT_EQ(log.changes, row.changes);
        EXPECT_FALSE(log.busy);
    }
}

TEST(CountCommand, ErrorAfterTheHourglassLeavesTheDefaultCursor)
{
    Window w;
    w.setCurve(".", kB, kA);
    w.setCount("100", "500");
    BusyLog log;

    EXPECT_THROW(countCommand(w.main, log), ConversionError);

    ASSERT_FALSE(log.changes.empty());
    EXPECT_TRUE(log.changes.front());
    EXPECT_FALSE(log.busy);
}

TEST(CountCommand, CommaLocaleGivesTheSameResultsAndPicture)
{
    const struct
    {
        const char *name;
        const char *c, *b, *a;
        const char *dose; // as the "." locale shows it
    } rows[] = {
        {"Example", kC, kB, kA, "1.8934"},
        // The chart reads the dose back with the "." thousands separator.
        {"DoseWithSeparator", "0.07654322", "0.0001", "0", "1,234.5678"},
    };
    const Locale &comma = kLocales[1];
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Window dot;
        dot.setCurve(row.c, row.b, row.a);
        dot.setCount("100", "500");
        countCommand(dot.main, dot.ui);

        const ScopedFormatSettings settings({comma.decimalSeparator, comma.thousandsSeparator});
        Window w;
        w.setCurve(inLocale(row.c, comma), inLocale(row.b, comma), inLocale(row.a, comma));
        w.setCount("100", "500");

        countCommand(w.main, w.ui);

        EXPECT_EQ(dot.plain.Edit6.text(), row.dose);
        // Every text with the separators traded, every series point for point the same.
        const Snapshot commaShown = snapshot(w);
        for (const auto &[name, text] : snapshot(dot)) {
            const bool isText = name.rfind("Edit", 0) == 0;
            EXPECT_EQ(commaShown.at(name), isText ? inLocale(text, comma) : text) << name;
        }
        EXPECT_THAT(w.ui.messages, IsEmpty());
    }
}

// ---------------------------------------------------------------------------------------------
// The chart marks Count draws

// A marker line: its number of points, the coordinate that stays fixed, and where the moving
// coordinate ends (it starts at 0, always drawn).
struct Line
{
    std::size_t points;
    double fixed;
    double last;
};

enum class Moving { Y, X };

void expectLine(const SeriesField &series, Moving moving, const Line &line, const char *name)
{
    SCOPED_TRACE(name);
    const std::vector<ChartPoint> points = series.points();
    EXPECT_EQ(points.size(), line.points);
    if (points.empty())
        return;
    const auto fixedOf = [&](const ChartPoint &p) { return moving == Moving::Y ? p.x : p.y; };
    const auto movingOf = [&](const ChartPoint &p) { return moving == Moving::Y ? p.y : p.x; };
    EXPECT_DOUBLE_EQ(fixedOf(points.front()), line.fixed);
    EXPECT_EQ(movingOf(points.front()), 0.0);
    EXPECT_NEAR(movingOf(points.back()), line.last, 1e-9);
    std::size_t offTheLine = 0;
    std::size_t otherSteps = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (fixedOf(points[i]) != fixedOf(points.front()))
            ++offTheLine;
        if (std::fabs(movingOf(points[i]) - movingOf(points[i - 1]) - 0.01) > 1e-9)
            ++otherSteps;
    }
    EXPECT_EQ(offTheLine, 0U);
    EXPECT_EQ(otherSteps, 0U);
}

struct Picture
{
    const char *name;
    const char *c, *b, *a, *aberrations, *cells;
    const char *dose, *lower, *upper; // Edit6..Edit8, as the lines read them
    Line series1, series3, series4, series5, series6, series7;
};

// A vertical line's y is a double stepped by 0.01, while y <= bound in extended; a horizontal
// line's x is an extended stepped by 0.01, while x <= bound. The double sum runs a little above the
// decimals (0.01 as a double is above 0.01 in extended; 0.20000000000000004 after 20 steps), so a
// vertical line stops one step short of a bound that is a whole number of steps; the extended sum
// stays close enough that a horizontal line reaches such a bound.
const Picture kPictures[] = {
    // Yield 0.2000, count limits 81.364 and 121.627, so yields 0.162728 and 0.243254.
    {"Typical",
     kC,
     kB,
     kA,
     "100",
     "500",
     "1.8934",
     "1.6818",
     "2.1155",
     // Series1: y <= 0.2 + 0.01; the 21st step gives 0.21000000000000005 > 0.21: y = 0..0.20.
     {21, 1.8934, 0.20},
     // Series3: x <= 1.8934 + 0.01 = 1.9034: x = 0..1.90, 191 points.
     {191, 0.2, 1.90},
     // Series4: y <= 0.162728 + 0.01 = 0.172728: y = 0..0.17, 18 points.
     {18, 1.6818, 0.17},
     // Series5: y <= 0.243254 + 0.01 = 0.253254: y = 0..0.25, 26 points.
     {26, 2.1155, 0.25},
     // Series6: x <= 1.6818 + 0.01 = 1.6918: x = 0..1.69, 170 points.
     {170, 0.162728, 1.69},
     // Series7: x <= 2.1155 + 0.01 = 2.1255: x = 0..2.12, 213 points.
     {213, 0.243254, 2.12}},
    // Yield 0, count limits 0 and 3.689 (yield 0.007378); doses 0, 0, 0.1526.
    {"NoAberrations",
     kC,
     kB,
     kA,
     "0",
     "500",
     "0",
     "0",
     "0.1526",
     // Series1: y <= 0 + 0.01; the double 0.01 after one step is already above: the point at 0.
     {1, 0, 0},
     // Series3: x <= 0 + 0.01; the extended 0.01 after one step is not above: x = 0 and 0.01.
     {2, 0, 0.01},
     // Series4: as Series1, the single point at height 0.
     {1, 0, 0},
     // Series5: y <= 0.007378 + 0.01 = 0.017378: y = 0 and 0.01.
     {2, 0.1526, 0.01},
     // Series6: on the dose axis, x <= 0 + 0.01: x = 0 and 0.01.
     {2, 0, 0.01},
     // Series7: x <= 0.1526 + 0.01 = 0.1626: x = 0..0.16, 17 points.
     {17, 0.007378, 0.16}},
    // Yield 0.0020 below c: dose "0"; count limits 0.025 and 5.572 (yields 0.00005, 0.011144).
    {"DoseOfZero",
     kC,
     kB,
     kA,
     "1",
     "500",
     "0",
     "0",
     "0.2466",
     // Series1: on the vertical axis, y <= 0.002 + 0.01 = 0.012: y = 0 and 0.01.
     {2, 0, 0.01},
     // Series3: x <= 0 + 0.01: exactly x = 0 and x = 0.01.
     {2, 0.002, 0.01},
     // Series4: y <= 0.00005 + 0.01 = 0.01005: y = 0 and 0.01.
     {2, 0, 0.01},
     // Series5: y <= 0.011144 + 0.01 = 0.021144: y = 0, 0.01, 0.02.
     {3, 0.2466, 0.02},
     // Series6: x <= 0 + 0.01: x = 0 and 0.01.
     {2, 0.00005, 0.01},
     // Series7: x <= 0.2466 + 0.01 = 0.2566: x = 0..0.25, 26 points.
     {26, 0.011144, 0.25}},
    // A straight line, (0.2 - 0.07654322) / 0.0001 = 1234.5678 shown as "1,234.5678"; no limits.
    {"DoseWithSeparator",
     "0.07654322",
     "0.0001",
     "0",
     "100",
     "500",
     "1,234.5678",
     "0",
     "0",
     // Series1: as in the typical count, y = 0..0.20.
     {21, 1234.5678, 0.20},
     // Series3 would run to 1234.5778; it ends with the curve: x = 0..9.99, 1000 points (the
     // 1000th step takes the extended sum to 10 + 1.2e-16).
     {1000, 0.2, 9.99},
     // Series4 and Series5 on the vertical axis, to 0.17 and 0.25 as in the typical count.
     {18, 0, 0.17},
     {26, 0, 0.25},
     // Series6 and Series7: x <= 0 + 0.01: x = 0 and 0.01.
     {2, 0.162728, 0.01},
     {2, 0.243254, 0.01}},
};

// Over 300 aberrations there is no yield, so no dose: the estimate of an earlier count and its
// marks go, the curve stays.
TEST(CountPlot, MoreThan300AberrationsLeaveNoDoseAndNoMarks)
{
    Window w;
    w.setCurve(kC, kB, kA);
    w.setCount("100", "500");
    countCommand(w.main, w.ui);
    ASSERT_EQ(w.plain.Edit6.text(), "1.8934");
    const auto curve = w.plain.Series2.points();
    ASSERT_FALSE(curve.empty());

    w.setCount("301", "500");
    EXPECT_EQ(countCommand(w.main, w.ui), CountOutcome::NotEstimated);
    for (const PlainTextField *f : {&w.plain.Edit6, &w.plain.Edit7, &w.plain.Edit8, &w.plain.Edit9,
                                    &w.plain.Edit10, &w.plain.Edit11})
        EXPECT_EQ(f->text(), "0");
    for (const PlainSeries *s : {&w.plain.Series1, &w.plain.Series3, &w.plain.Series4,
                                 &w.plain.Series5, &w.plain.Series6, &w.plain.Series7})
        EXPECT_TRUE(s->points().empty());
    EXPECT_EQ(w.plain.Series2.points(), curve);
}

TEST(CountPlot, MarksTheDoseAndItsLimits)
{
    for (const Picture &row : kPictures) {
        SCOPED_TRACE(row.name);
        Window w;
        w.setCurve(row.c, row.b, row.a);
        w.setCount(row.aberrations, row.cells);
        w.markResults();

        countCommand(w.main, w.ui);

        EXPECT_EQ(w.plain.Edit6.text(), row.dose);
        EXPECT_EQ(w.plain.Edit7.text(), row.lower);
        EXPECT_EQ(w.plain.Edit8.text(), row.upper);
        expectLine(w.plain.Series1, Moving::Y, row.series1, "Series1");
        expectLine(w.plain.Series3, Moving::X, row.series3, "Series3");
        expectLine(w.plain.Series4, Moving::Y, row.series4, "Series4");
        expectLine(w.plain.Series5, Moving::Y, row.series5, "Series5");
        expectLine(w.plain.Series6, Moving::X, row.series6, "Series6");
        expectLine(w.plain.Series7, Moving::X, row.series7, "Series7");
        // The curve: x = 0, 0.01, ... while x < 10.
        EXPECT_EQ(w.plain.Series2.points().size(), 1000U);
    }
}

TEST(CountPlot, DrawsTheCurveOfTheCoefficientsInTheFields)
{
    // Coefficients typed by hand, never fitted.
    Window w;
    w.setCurve("0.5", "0.25", "-0.125");
    w.setCount("100", "500");

    countCommand(w.main, w.ui);

    const std::vector<ChartPoint> curve = w.plain.Series2.points();
    ASSERT_EQ(curve.size(), 1000U);
    const auto expected = [](double x) { return 0.25 * x + 0.5 + (-0.125 * x) * x; };
    for (std::size_t i : {0U, 1U, 100U, 400U, 999U}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(curve[i].x, 0.01 * static_cast<double>(i), 1e-12);
        EXPECT_NEAR(curve[i].y, expected(curve[i].x), 1e-12);
    }
    EXPECT_EQ(curve.front().x, 0.0);
    EXPECT_EQ(curve.front().y, 0.5);
}

TEST(CountPlot, CountingAgainGivesTheSamePicture)
{
    Window fresh;
    fresh.setCurve(kC, kB, kA);
    fresh.setCount("100", "500");
    countCommand(fresh.main, fresh.ui);
    const Snapshot once = snapshot(fresh);

    // Every series is emptied before it is drawn: nothing of the first run, or of an earlier
    // count with longer lines, remains.
    countCommand(fresh.main, fresh.ui);
    EXPECT_EQ(changed(once, snapshot(fresh)), kNothing);

    Window after;
    after.setCurve(kC, kB, kA);
    after.setCount("300", "500");
    countCommand(after.main, after.ui);
    after.setCount("100", "500");
    countCommand(after.main, after.ui);
    EXPECT_EQ(changed(once, snapshot(after)), kNothing);
}

// The Count without its chart: the dose and its limits of every picture, and the series of an
// earlier count left exactly as they stood.
TEST(CountEstimate, GivesTheCountsTextsAndLeavesTheChartAlone)
{
    for (const Picture &row : kPictures) {
        SCOPED_TRACE(row.name);
        Window w;
        w.setCurve(row.c, row.b, row.a);
        w.setCount(row.aberrations, row.cells);
        w.markResults();
        const Snapshot before = snapshot(w);

        EXPECT_EQ(countEstimate(w.main, w.ui), CountOutcome::Estimated);

        EXPECT_EQ(w.plain.Edit6.text(), row.dose);
        EXPECT_EQ(w.plain.Edit7.text(), row.lower);
        EXPECT_EQ(w.plain.Edit8.text(), row.upper);
        EXPECT_EQ(changed(before, snapshot(w)), kYieldAndDose);
    }
}

// The outcomes other than an estimate, with the Count's messages and its "0"s.
TEST(CountEstimate, RefusesAndStopsAsTheCountDoes)
{
    struct Case
    {
        const char *name, *aberrations, *cells;
        CountOutcome outcome;
        std::set<std::string> changes;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"NoCells", "10", "0", CountOutcome::Refused, kNothing, {kTooFewCellsMessage}},
        {"NotWhole", "1.5", "500", CountOutcome::Refused, kNothing, {kAberrationsNotWholeMessage}},
        {"Over300",
         "301",
         "500",
         CountOutcome::NotEstimated,
         kYieldAndDose,
         {kTooManyAberrationsMessage}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.setCurve(kC, kB, kA);
        w.setCount(c.aberrations, c.cells);
        w.markResults();
        const Snapshot before = snapshot(w);

        EXPECT_EQ(countEstimate(w.main, w.ui), c.outcome);

        EXPECT_EQ(w.ui.messages, c.messages);
        const Snapshot after = snapshot(w);
        EXPECT_EQ(changed(before, after), c.changes);
        for (const std::string &name : c.changes)
            EXPECT_EQ(after.at(name), "0") << name;
    }
}

} // namespace
} // namespace orbela

namespace orbela {
namespace {

TEST(CountPlotLimits, AHugeDoseDrawsItsLinesOnlyToTheCurvesEnd)
{
    // A slope this small puts the dose near 1e15 Gy: point by point to it would never end.
    PlainMainFields plain;
    MainFields main = plain.fields();
    RecordingUi ui;
    plain.Edit1.setText("0");
    plain.Edit2.setText("1E-16");
    plain.Edit3.setText("0");
    plain.Edit4.setText("100");
    plain.Edit5.setText("1000");
    countCommand(main, ui);
    ASSERT_TRUE(ui.messages.empty());
    const auto line = plain.Series3.points();
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.size(), 1000u);
    EXPECT_NEAR(line.back().x, 9.99, 1e-12);
}

// ---------------------------------------------------------------------------------------------
// The Count of values gives the window's digits and messages

// The window's Count on fields against evaluateCount on the same values, shown as the Count
// shows them. A rounding point missed (the dose limits from the count's limits as Edit10/Edit11
// show them) or a check out of order shows as a digit or a message that differs.
TEST(EvaluateCount, GivesTheTextsAndMessagesOfTheWindowsCount)
{
    const struct
    {
        const char *c, *b, *a;
    } curves[] = {
        {kC, kB, kA},
        {"0.001", "0.05", "0"}, // a straight line: no limits
        {"0", "0", "0.06"},
        {"0.01", "0.02", "0.06"}, // a yield below c for small counts
        {"0.001", "0.05", "-0.001"}, // a falling curve: limits it never reaches
        {"0.5", "0", "0"}, // a constant
        {"0", "1E-308", "0"}, // a dose beyond the double range
        {"0", "0", "0"}, // no curve
    };
    const std::pair<std::int32_t, std::int32_t> counts[] = {
        {0, 500},   {1, 1000}, {3, 7},  {100, 500}, {299, 300},        {300, 500},
        {301, 500}, {7, 0},    {7, -5}, {45, 1},    {250, 2147483647},
    };
    for (const Locale &locale : {kDotLocale, kCommaLocale}) {
        const ScopedFormatSettings settings(settingsOf(locale));
        for (const auto &curve : curves) {
            for (const auto &[X, n] : counts) {
                SCOPED_TRACE(std::to_string(X) + " in " + std::to_string(n) + " on " + curve.c
                             + ", " + curve.b + ", " + curve.a + " (" + locale.name + ")");
                Window w;
                w.setCurve(inLocale(curve.c, locale), inLocale(curve.b, locale),
                           inLocale(curve.a, locale));
                w.setCount(std::to_string(X), std::to_string(n));
                const CountOutcome outcome = countCommand(w.main, w.ui);

                CountInput in;
                in.c = static_cast<double>(toReal(w.plain.Edit1.text()));
                in.b = static_cast<double>(toReal(w.plain.Edit2.text()));
                in.a = static_cast<double>(toReal(w.plain.Edit3.text()));
                in.aberrations = X;
                in.cells = n;
                const CountResult r = evaluateCount(in);
                EXPECT_EQ(r.outcome, outcome);
                EXPECT_EQ(r.messages, w.ui.messages);
                if (outcome != CountOutcome::Estimated)
                    continue;
                EXPECT_EQ(formatNumber(r.yield.yield, 4), w.plain.Edit9.text());
                EXPECT_EQ(formatGeneral(r.yield.limits.lower), w.plain.Edit10.text());
                EXPECT_EQ(formatGeneral(r.yield.limits.upper), w.plain.Edit11.text());
                EXPECT_EQ(shownDoseText(r.dose.dose), w.plain.Edit6.text());
                EXPECT_EQ(shownDoseText(r.dose.lower), w.plain.Edit7.text());
                EXPECT_EQ(shownDoseText(r.dose.upper), w.plain.Edit8.text());
                EXPECT_EQ(shownDose(r.dose.dose), readBackNumber(w.plain.Edit6.text()));
            }
        }
    }
}

// The worked examples through the values alone (the digits of the Count's own table above).
TEST(EvaluateCount, WorkedExamples)
{
    const struct
    {
        std::int32_t aberrations, cells;
        const char *yield, *lowerCount, *upperCount, *dose, *lower, *upper;
    } rows[] = {
        {100, 500, "0.2000", "81.364", "121.627", "1.8934", "1.6818", "2.1155"},
        {20, 500, "0.0400", "12.217", "30.889", "0.7005", "0.4902", "0.9346"},
        {0, 500, "0.0000", "0", "3.689", "0", "0", "0.1526"},
        {1, 500, "0.0020", "0.025", "5.572", "0", "0", "0.2466"},
        {300, 500, "0.6000", "267.009", "335.942", "3.4744", "3.2627", "3.6922"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.aberrations) + " in " + std::to_string(row.cells));
        const CountResult r
            = evaluateCount({static_cast<double>(toReal(kC)), static_cast<double>(toReal(kB)),
                             static_cast<double>(toReal(kA)), row.aberrations, row.cells});
        ASSERT_EQ(r.outcome, CountOutcome::Estimated);
        EXPECT_TRUE(r.messages.empty());
        EXPECT_EQ(formatNumber(r.yield.yield, 4), row.yield);
        EXPECT_EQ(formatGeneral(r.yield.limits.lower), row.lowerCount);
        EXPECT_EQ(formatGeneral(r.yield.limits.upper), row.upperCount);
        EXPECT_EQ(shownDoseText(r.dose.dose), row.dose);
        EXPECT_EQ(shownDoseText(r.dose.lower), row.lower);
        EXPECT_EQ(shownDoseText(r.dose.upper), row.upper);
    }
}

// A batch row's texts read as the window reads its fields: the same refusals, and each
// conversion error where the Count meets it.
TEST(ReadCount, ReadsTextsInTheCountsOrder)
{
    const struct
    {
        CountTexts texts;
        bool beyondGrid;
        std::vector<std::string> messages; // of the refusal; empty when read through
        const char *error; // the exception's text, or null
    } rows[] = {
        {{kC, kB, kA, "100", "500"}, false, {}, nullptr},
        {{"", kB, kA, "100", "500"}, false, {kFitFirstMessage}, nullptr},
        {{"0", "0", "0", "x", "y"}, false, {kFitFirstMessage}, nullptr},
        {{kC, kB, kA, "x", ""}, false, {kTooFewCellsMessage}, nullptr},
        {{kC, kB, kA, "x", "1.5"}, false, {}, "'1.5' is not a valid integer value"},
        {{kC, kB, kA, "x", "500"}, false, {}, "'x' is not a valid floating point value"},
        {{kC, kB, kA, "-1.5", "500"}, false, {kAberrationsNotWholeMessage}, nullptr},
        {{kC, kB, kA, "3", "-5"}, false, {kCellsNegativeMessage}, nullptr},
        {{kC, kB, kA, "5.0", "500"}, false, {}, "'5.0' is not a valid integer value"},
        {{kC, kB, kA, "309.0", "500"}, false, {kTooManyAberrationsMessage}, nullptr},
        {{kC, kB, kA, "309.0", "500"}, true, {}, "'309.0' is not a valid integer value"},
        {{kC, "b", kA, "3", "500"}, false, {}, "'b' is not a valid floating point value"},
        {{kC, kB, "1E400", "3", "500"}, false, {}, "Floating point overflow"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.texts.c + ", " + row.texts.b + ", " + row.texts.a + ": "
                     + row.texts.aberrations + " in " + row.texts.cells);
        try {
            const CountRead read = readCount(row.texts, row.beyondGrid);
            EXPECT_EQ(row.error, nullptr);
            EXPECT_EQ(read.input.has_value(), row.messages.empty());
            EXPECT_EQ(read.refused.messages, row.messages);
        } catch (const std::exception &e) {
            ASSERT_NE(row.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), row.error);
        }
        // The window's Count on the same texts stops on the same error or message (it stops
        // at 300 aberrations whatever follows).
        if (row.beyondGrid)
            continue;
        Window w;
        w.setCurve(row.texts.c, row.texts.b, row.texts.a);
        w.setCount(row.texts.aberrations, row.texts.cells);
        try {
            countEstimate(w.main, w.ui);
            EXPECT_EQ(row.error, nullptr);
            EXPECT_EQ(w.ui.messages, row.messages);
        } catch (const std::exception &e) {
            ASSERT_NE(row.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), row.error);
        }
    }
}

} // namespace
} // namespace orbela
