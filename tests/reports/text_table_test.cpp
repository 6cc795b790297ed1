// Tables in a report's fixed columns: headings wrapped above their columns, numbers to the right,
// names to the left, a note running on over the empty cells of its row.
#include "reports/report_text.h"

#include <gtest/gtest.h>

namespace orbela {
namespace {

TEST(TextTable, LaysOutColumnsAsWideAsTheirCellsAndHeadingWords)
{
    struct Case
    {
        const char *what;
        std::vector<TextColumn> columns;
        std::vector<std::vector<std::string>> rows;
        std::string gap;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a heading wrapped at its blanks, at the foot of its column",
         {{"Cells"}, {"Decision threshold"}},
         {{"20", "1"}, {"1000", "12"}},
         "  ",
         {"        Decision", "Cells  threshold", "   20          1", " 1000         12"}},
        {"a name to the left, wrapped past its width; λ is one character",
         {{"Partial body", true, 8}, {"Low"}},
         {{"Yield λ (per cell)", "0.83"}, {"Dose", "3.9"}},
         " ",
         {"Partial", "body     Low", "Yield λ 0.83", "(per", "cell)", "Dose     3.9"}},
        {"a note runs on over its row's empty cells, widening no column",
         {{"n"}, {"DT"}, {"DL"}},
         {{"5", "none up to 2147483647", ""}, {"20", "1", "3.9"}},
         " ",
         {" n DT  DL", " 5 none up to 2147483647", "20  1 3.9"}},
        {"the last column's cell widens it",
         {{"n"}, {"x"}},
         {{"1", "12345"}},
         " ",
         {"n     x", "1 12345"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(textTable(c.columns, c.rows, c.gap), c.lines);
    }
}

TEST(TextTable, CountsCharactersNotBytes)
{
    EXPECT_EQ(characterCount("Yield λ"), 7u);
    EXPECT_EQ(characterCount("±1.96 µs"), 8u);
    EXPECT_EQ(characterCount(""), 0u);
}

} // namespace
} // namespace orbela
