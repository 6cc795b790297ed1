// The minimum-number-of-cells Count on plain fields: where an error inside the main window's
// Count leaves it, and the marks of a huge dose.
#include "calibration/data_file_commands.h"
#include "common/errors.h"
#include "tools/minimum_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbela {
namespace {

struct Mcell
{
    Mcell(const char *c = "0.001", const char *b = "0.02", const char *a = "0.06")
    {
        setUpMainFields(main);
        plainMain.Edit1.setText(c);
        plainMain.Edit2.setText(b);
        plainMain.Edit3.setText(a);
        plain.coefficients = takeMcellCoefficients(main);
        mcellOpen(fields, main);
    }

    PlainMainFields plainMain;
    MainFields main = plainMain.fields();
    PlainMcellFields plain;
    McellFields fields = plain.fields();
    RecordingUi ui;
};

TEST(McellCount, AnErrorInsideTheMainCountEndsItWithTheCountHandedOn)
{
    Mcell m;
    m.plain.Edit1.setText("1");
    m.plain.Edit2.setText("500");
    m.plainMain.Edit2.setText("b"); // the main Count reads its own coefficient fields
    EXPECT_THROW(mcellCountCommand(m.fields, m.main, m.ui), ConversionError);
    EXPECT_EQ(m.plain.Edit3.text(), "0.081");
    EXPECT_EQ(m.plain.Edit4.text(), "0");
    EXPECT_EQ(m.plain.Edit5.text(), "0");
    EXPECT_TRUE(m.plain.Series1.points().empty());
    EXPECT_EQ(m.plainMain.Edit4.text(), "40") << "the main window keeps what was handed on";
    EXPECT_EQ(m.plainMain.Edit5.text(), "500");
}

TEST(McellCount, UsesTheCopyTakenAtOpening)
{
    Mcell m;
    m.plainMain.Edit3.setText("0.5"); // changed after the copy: the window does not see it
    m.plain.Edit1.setText("1");
    m.plain.Edit2.setText("100");
    mcellCountCommand(m.fields, m.main, m.ui);
    EXPECT_EQ(m.plain.Edit3.text(), "0.081");
}

TEST(McellCount, MarksOfAHugeDoseEndBeyondTheChart)
{
    // No cells: nothing is expected, so the dose passes; its marks must still end.
    Mcell m;
    m.plain.Edit1.setText("1000000000");
    m.plain.Edit2.setText("0");
    mcellCountCommand(m.fields, m.main, m.ui);
    const auto line = m.plain.Series3.points();
    ASSERT_FALSE(line.empty());
    EXPECT_LE(line.size(), 1002u);
    EXPECT_LE(line.back().x, 10.0);
    EXPECT_LE(m.plain.Series1.points().size(), 1002u);
}

// With a = b = 0.25 and c = 0 the yield at 1 Gy is exactly 0.5, so the expected count Y N is exact
// and the refusal can be tested on the bound itself.
TEST(McellCount, RefusesAnExpectedCountFrom301On)
{
    struct Case
    {
        const char *cells;
        const char *yield; // Edit3 afterwards
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"600", "0.5", {}}, // 300
        {"601", "0.5", {}}, // 300.5, handed on as 300
        {"602",
         "0",
         {"Either the dose or the number of cells is too high. Please use Method 1 to "
          "estimate."}}, // exactly 301
        {"603",
         "0",
         {"Either the dose or the number of cells is too high. Please use Method 1 to "
          "estimate."}}, // 301.5
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cells);
        Mcell m("0", "0.25", "0.25");
        m.plain.Edit1.setText("1");
        m.plain.Edit2.setText(c.cells);
        mcellCountCommand(m.fields, m.main, m.ui);
        EXPECT_EQ(m.ui.messages, c.messages);
        EXPECT_EQ(m.plain.Edit3.text(), c.yield);
        if (c.messages.empty()) {
            EXPECT_NE(m.plain.Edit4.text(), "0") << "the main Count gave dose limits";
            EXPECT_NE(m.plain.Edit5.text(), "0");
        } else {
            EXPECT_EQ(m.plain.Edit4.text(), "0");
            EXPECT_EQ(m.plain.Edit5.text(), "0");
            EXPECT_EQ(m.plainMain.Edit4.text(), "0") << "nothing was handed on";
            EXPECT_TRUE(m.plain.Series1.points().empty());
        }
    }
}

} // namespace
} // namespace orbela
